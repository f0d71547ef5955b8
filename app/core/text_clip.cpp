#include "text_clip.h"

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
