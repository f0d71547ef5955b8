#pragma once
#include "core/export.h"

class AppDb;

// What the store writer's connection sets for its batches, beside the checkpoints it takes
// over (store_thread.cpp): the statement journal in memory. A statement inside the job's
// transaction keeps the pages it changes in that journal, which SQLite otherwise writes to a
// temporary file beyond 64 KiB; a batch of mails with its index, counts and vocabulary passes
// that in every insert, and the writer spent a fifth of its insert time creating, writing and
// deleting the file. In memory it holds what one statement changed of the pages before it (a
// few hundred for a batch). store_bench sets up its writer's scenario the same way.
TOLVI_EXPORT void setUpWriterConnection(AppDb &db);
