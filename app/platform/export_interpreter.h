#pragma once
#include "core/export.h"

#include <QString>

// The program that runs the Outlook export script, by absolute path, never looked up on PATH:
// on Windows the system's own Windows PowerShell under the system folder. Elsewhere there is no
// Outlook; the path of a stand-in that speaks the script's protocol may be configured in
// TOLVI_OUTLOOK_EXPORTER (an absolute path; anything else counts as none). '' when there is none.
TOLVI_EXPORT QString exportInterpreterPath();
