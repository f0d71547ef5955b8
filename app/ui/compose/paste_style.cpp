/*
 * Reads inline CSS and turns it into values a document can use. styleMap splits a style attribute
 * into lower-case pairs, which alignOf and zeroBottomMargin look up by lower-case names. Colours
 * pass as 0xRRGGBB numbers: readColor makes them, the neutral checks judge them, and editorColor
 * writes them in the document's form. No result depends on an earlier call.
 */
#include "ui/compose/paste_style.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace paste_style {

StyleMap styleMap(const QString &style)
{
    StyleMap map;
    static const QRegularExpression important(QStringLiteral("!important"), QRegularExpression::CaseInsensitiveOption);
    for (const QString &part : style.split(QLatin1Char(';'))) {
        // Skips parts without a colon and parts with nothing before it, such as the empty one
        // behind a final ";".
        const qsizetype colon = part.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        QString value = part.mid(colon + 1);
        // Left in, the mark would spoil the comparisons made later: "TEXT-ALIGN: Right !important"
        // has to end up as "text-align" with "right".
        value.remove(important);
        map.insert(part.left(colon).trimmed().toLower(), value.trimmed().toLower());
    }
    return map;
}

namespace {

int clampedComponent(const QString &digits)
{
    bool ok = false;
    const qlonglong n = digits.toLongLong(&ok);
    return ok ? int(std::clamp<qlonglong>(n, 0, 255)) : 255; // too many digits to read: beyond 255
}

} // namespace

// Hex and rgb forms are found anywhere in the value, so a shorthand such as "1px solid #c00"
// works; a colour name must be the whole value.
std::optional<quint32> readColor(const QString &text)
{
    const QString value = text.trimmed().toLower();
    if (value.isEmpty())
        return std::nullopt;
    static const QRegularExpression six(QStringLiteral("#([0-9a-f]{6})\\b"));
    // The word boundary stops "#cc0000" from being read as "#cc0". Eight digits match neither hex
    // pattern and give no colour.
    static const QRegularExpression three(QStringLiteral("#([0-9a-f]{3})\\b"));
    static const QRegularExpression rgb(QStringLiteral("rgba?\\(\\s*(\\d+)[\\s,]+(\\d+)[\\s,]+(\\d+)(?:[\\s,/]+([\\d.]+%?))?"));
    if (const auto m = six.match(value); m.hasMatch())
        return m.captured(1).toUInt(nullptr, 16);
    if (const auto m = three.match(value); m.hasMatch()) {
        const QString d = m.captured(1);
        // Each digit is doubled: "#c30" reads as cc3300.
        const QString doubled = QString(d[0]) + d[0] + d[1] + d[1] + d[2] + d[2];
        return doubled.toUInt(nullptr, 16);
    }
    if (const auto m = rgb.match(value); m.hasMatch()) {
        if (m.hasCaptured(4)) {
            QString alphaText = m.captured(4);
            const bool percent = alphaText.endsWith(QLatin1Char('%'));
            if (percent)
                alphaText.chop(1);
            bool ok = false;
            double alpha = alphaText.toDouble(&ok);
            if (ok && percent)
                alpha /= 100;
            // The result has no room for alpha, so a mostly transparent colour counts as none and
            // the rest as opaque: "40%" becomes 0.4 and is dropped, 0.5 is kept. An alpha that
            // can't be read leaves the colour in.
            if (ok && alpha < 0.5)
                return std::nullopt;
        }
        // Components above 255 are capped: rgb(300, 0, 16) gives 0xff0010.
        return quint32(clampedComponent(m.captured(1))) << 16 | quint32(clampedComponent(m.captured(2))) << 8
            | quint32(clampedComponent(m.captured(3)));
    }
    static const QHash<QString, quint32> names{
        {QStringLiteral("black"), 0x000000},  {QStringLiteral("white"), 0xffffff},  {QStringLiteral("red"), 0xff0000},
        {QStringLiteral("blue"), 0x0000ff},   {QStringLiteral("green"), 0x008000},  {QStringLiteral("navy"), 0x000080},
        {QStringLiteral("maroon"), 0x800000}, {QStringLiteral("gray"), 0x808080},   {QStringLiteral("grey"), 0x808080},
        {QStringLiteral("orange"), 0xffa500}, {QStringLiteral("purple"), 0x800080}, {QStringLiteral("yellow"), 0xffff00},
        {QStringLiteral("teal"), 0x008080},   {QStringLiteral("silver"), 0xc0c0c0}, {QStringLiteral("windowtext"), 0x000000},
    };
    if (const auto it = names.constFind(value); it != names.constEnd())
        return *it;
    return std::nullopt;
}

namespace {

// Both run from 0 to 255. Saturation here is the gap between the largest and smallest component,
// not a percentage.
struct Shade {
    int saturation;
    int brightness;
};

Shade shadeOf(quint32 rgb)
{
    const int r = int(rgb >> 16 & 0xff), g = int(rgb >> 8 & 0xff), b = int(rgb & 0xff);
    // The weights add up to 1000, so a grey's brightness equals its component value.
    return {std::max({r, g, b}) - std::min({r, g, b}), (299 * r + 587 * g + 114 * b) / 1000};
}

} // namespace

bool isNeutralText(quint32 rgb)
{
    const Shade s = shadeOf(rgb);
    // Both tests are needed: pure red has a brightness of only 76 but a saturation of 255, so it
    // is not neutral. Middle greys such as 0x808080 aren't neutral either.
    return s.saturation < 24 && (s.brightness < 80 || s.brightness > 200);
}

bool isNeutralBackground(quint32 rgb)
{
    const Shade s = shadeOf(rgb);
    // The limits lie further out than for text: 0xdcdcdc, brightness 220, is neutral as text but
    // not as a background.
    return s.saturation < 24 && (s.brightness < 60 || s.brightness > 225);
}

QString editorColor(quint32 rgb)
{
    // Padded to six digits behind an opaque alpha: 0x000080 gives "#FF000080".
    return QStringLiteral("#FF") + QStringLiteral("%1").arg(rgb & 0xffffff, 6, 16, QLatin1Char('0')).toUpper();
}

QString alignOf(const QString &tag, const QString &alignAttribute, const StyleMap &style)
{
    QString value = style.value(QStringLiteral("text-align"));
    // A text-align in the style hides the attribute and the tag even when its value is dropped
    // below, so "left" on a center tag gives no alignment. An attribute that is present but empty
    // likewise overrides the tag.
    if (!style.contains(QStringLiteral("text-align")))
        value = !alignAttribute.isNull() ? alignAttribute : tag == QLatin1String("center") ? QStringLiteral("center") : QString();
    value = value.trimmed().toLower();
    if (value == QLatin1String("center") || value == QLatin1String("right") || value == QLatin1String("justify"))
        return value;
    return {};
}

bool zeroBottomMargin(const StyleMap &style)
{
    QString value;
    // margin-bottom wins over the margin shorthand, whichever came first in the style.
    if (const auto bottom = style.constFind(QStringLiteral("margin-bottom")); bottom != style.constEnd()) {
        value = *bottom;
    } else if (const auto margin = style.constFind(QStringLiteral("margin")); margin != style.constEnd()) {
        const QStringList parts = margin->trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            return false;
        // With one or two values the first covers the bottom; with three or four the third does.
        // "0 auto" gives "0", "0 0 8px" gives "8px".
        value = parts.size() <= 2 ? parts.first() : parts.at(2);
    } else {
        return false;
    }
    // Accepts zero with or without a unit, such as "0", "0.0pt" or "0%", but not "0.5em".
    static const QRegularExpression zero(QStringLiteral("^0(\\.0+)?([a-z]+|%)?$"));
    return zero.match(value.trimmed()).hasMatch();
}

} // namespace paste_style
