#include "core/text_clip.h"

#include <QDateTime>

QString clipUtf16(const QString &text, qsizetype maxUnits)
{
    if (maxUnits <= 0)
        return QString();
    if (text.size() <= maxUnits)
        return text;
    qsizetype cut = maxUnits;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

QString clipMarked(const QString &text, qsizetype maxUnits)
{
    return text.size() > maxUnits ? clipUtf16(text, maxUnits) + QStringLiteral("…") : text;
}

QString localIsoText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}
