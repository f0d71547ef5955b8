#pragma once
#include "core/export.h"

#include <QString>
#include <QStringList>

// Helpers for the texts put into prompts.

// Mail text placed between a prompt's own marker lines: every line that, trimmed, begins with one
// of the markers (compared case-insensitively after foldText) gets "> " in front, so a mail
// cannot end its own section or start a new one. Other lines stay as they are.
TOLVI_EXPORT QString neutralizeMarkers(const QString &text, const QStringList &markers);

// A header field on one prompt line: line breaks become blanks, so it cannot open a line of its own.
TOLVI_EXPORT QString oneLine(QString text);

// "name <address>" ("" as the name when there is none), as the prompts write a person.
TOLVI_EXPORT QString addressLine(const QString &name, const QString &email);

// Stored AI texts are held to sane lengths whatever the model answers.
inline constexpr qsizetype kMaxStoredSummary = 400;
inline constexpr qsizetype kMaxStoredReason = 200;
