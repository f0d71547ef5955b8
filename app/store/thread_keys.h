#pragma once
#include "core/export.h"

#include <string>
#include <string_view>

// The keys under which the store indexes the conversation of each mail, as SQL text functions
// (UTF-8 in and out) that the schema's index and triggers call. An index holds what they gave
// when a row was written: a change to what they compute needs a REINDEX in a schema step.

// The normalised subject (normalizeSubject): mails of one conversation by subject share it.
TOLVI_EXPORT std::string threadKeyUtf8(std::string_view subject);
// The Message-ID as compared (AppDb::normalizeMessageId).
TOLVI_EXPORT std::string messageKeyUtf8(std::string_view messageId);
// The entries of a References text, each as compared and once, as a JSON array of strings.
TOLVI_EXPORT std::string referenceKeysUtf8(std::string_view refs);
