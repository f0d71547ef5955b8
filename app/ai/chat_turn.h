#pragma once
#include "core/export.h"

#include <QList>
#include <QString>
#include <QStringList>

// One message of the assistant conversation.
struct TOLVI_EXPORT ChatTurn {
    bool isUser = false;
    QString content = QStringLiteral(""); // Markdown; an error answer begins with "⚠"
    QStringList tools;                    // progress labels of the tools run for this answer

    // Every "[#<digits>]" of the content as a number, without repeats, in order of first appearance.
    QList<qint64> mailRefs() const;
};
