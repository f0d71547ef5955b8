#include "ai/chat_turn.h"

#include <QRegularExpression>

QList<qint64> ChatTurn::mailRefs() const
{
    static const QRegularExpression kRef(QStringLiteral("\\[#([0-9]+)\\]"));
    QList<qint64> out;
    for (const QRegularExpressionMatch &m : kRef.globalMatch(content)) {
        bool ok = false;
        const qint64 id = m.capturedView(1).toLongLong(&ok);
        // A run of digits beyond the 64-bit range names no mail.
        if (ok && !out.contains(id))
            out << id;
    }
    return out;
}
