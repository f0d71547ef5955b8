/*
 * Checks the messages of the editor's page and turns them into stored HTML or a toolbar snapshot.
 * A message goes through take, which validates all of it before it writes anything, so a dropped
 * one changes only the drop counter. The font and size reported by the page are brought to the
 * spelling and steps of the offered lists, and the choice functions then add a value the lists
 * lack.
 */
#include "ui/signature/signature_wysiwyg_view_model.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

// The type itself is compared, not whether the value could convert, since QVariant would readily
// turn a number into text.
bool isText(const QVariant &v) { return v.typeId() == QMetaType::QString; }
// Bool is not among the kinds, so true is no valid size or colour.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

const QStringList &SignatureWysiwygViewModel::fonts()
{
    static const QStringList list{QStringLiteral("Aptos"), QStringLiteral("Arial"), QStringLiteral("Calibri"), QStringLiteral("Cambria"),
                                  QStringLiteral("Georgia"), QStringLiteral("Segoe UI"), QStringLiteral("Tahoma"),
                                  QStringLiteral("Times New Roman"), QStringLiteral("Trebuchet MS"), QStringLiteral("Verdana"),
                                  QStringLiteral("Courier New")};
    return list;
}

const QList<double> &SignatureWysiwygViewModel::sizes()
{
    static const QList<double> list{8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36};
    return list;
}

const QList<SignatureWysiwygViewModel::Colour> &SignatureWysiwygViewModel::colours()
{
    static const QList<Colour> list{
        {0x000000, QStringLiteral("Siyah")},        {0x404040, QStringLiteral("Koyu gri")},   {0x7F7F7F, QStringLiteral("Gri")},
        {0xFFFFFF, QStringLiteral("Beyaz")},        {0xC00000, QStringLiteral("Koyu kırmızı")}, {0xFF0000, QStringLiteral("Kırmızı")},
        {0xFFC000, QStringLiteral("Turuncu")},      {0xFFFF00, QStringLiteral("Sarı")},        {0x92D050, QStringLiteral("Açık yeşil")},
        {0x00B050, QStringLiteral("Yeşil")},        {0x00B0F0, QStringLiteral("Açık mavi")},   {0x0070C0, QStringLiteral("Mavi")},
        {0x002060, QStringLiteral("Lacivert")},     {0x7030A0, QStringLiteral("Mor")},         {0x1D4ED8, QStringLiteral("Tolvi mavisi")},
        {0x0E7490, QStringLiteral("Petrol")},
    };
    return list;
}

SignatureWysiwygViewModel::Taken SignatureWysiwygViewModel::take(const QVariantMap &message)
{
    static const QSet<QString> htmlKeys{QStringLiteral("t"), QStringLiteral("html")};
    static const QSet<QString> stateKeys{QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("i"), QStringLiteral("u"),
                                         QStringLiteral("align"), QStringLiteral("font"), QStringLiteral("px"), QStringLiteral("color")};
    const auto drop = [this] {
        ++dropped_;
        return Taken::dropped;
    };
    const QVariant kind = message.value(QStringLiteral("t"));
    if (!isText(kind))
        return drop();
    const QString t = kind.toString();
    if (t == u"html") {
        // One unknown key drops the whole message, so a new key has to be added to the set before
        // the page may send it.
        for (auto it = message.cbegin(); it != message.cend(); ++it) {
            if (!htmlKeys.contains(it.key()))
                return drop();
        }
        const QVariant html = message.value(QStringLiteral("html"));
        // A missing "html" passes and is stored as empty text; a present one of another type is
        // dropped.
        if (html.isValid() && !isText(html))
            return drop();
        const QString text = html.toString();
        if (text.size() > kMaxHtmlLength)
            return drop();
        html_ = text;
        hasHtml_ = true;
        return Taken::html;
    }
    if (t != u"state")
        return drop();
    for (auto it = message.cbegin(); it != message.cend(); ++it) {
        if (!stateKeys.contains(it.key()))
            return drop();
        const QVariant &v = it.value();
        const QString &k = it.key();
        // The flags must be bool, the two names text of bounded length; what is left by then, "px"
        // and "color", must be a number.
        const bool ok = k == u"t" || ((k == u"b" || k == u"i" || k == u"u") ? v.typeId() == QMetaType::Bool
                                      : (k == u"align" || k == u"font")    ? (isText(v) && v.toString().size() <= kMaxTextLength)
                                                                            : isNumber(v));
        if (!ok)
            return drop();
    }
    // Starts from the current snapshot to keep ready and error, which no message carries. The
    // other fields are all set below, so a key left out falls back to its default and not to its
    // last value.
    WysiwygToolbarSnapshot s = toolbar_;
    s.bold = message.value(QStringLiteral("b")).toBool();
    s.italic = message.value(QStringLiteral("i")).toBool();
    s.underline = message.value(QStringLiteral("u")).toBool();
    const QString align = message.value(QStringLiteral("align")).toString();
    s.align = align.isEmpty() ? QStringLiteral("left") : align;
    s.font = fontFromList(message.value(QStringLiteral("font")).toString());
    const QVariant px = message.value(QStringLiteral("px"));
    // No "px" means no size known, which differs from the 0 a non-finite number gives.
    s.size = px.isValid() ? std::optional<double>(pointsFromPixels(px.toDouble())) : std::nullopt;
    const double colour = message.value(QStringLiteral("color")).toDouble();
    // The range is checked before the cast because converting a double that does not fit an int is
    // undefined; values outside it become black.
    s.colour = (std::isfinite(colour) && colour >= 0 && colour <= 0xFFFFFF) ? int(colour) : 0;
    toolbar_ = s;
    return Taken::state;
}

QString SignatureWysiwygViewModel::fontFromList(const QString &computed)
{
    // The page may report a whole family list: "'segoe ui', sans-serif" is cut to its first entry,
    // loses its quotes and comes back as the list's "Segoe UI".
    QString first = computed.section(QLatin1Char(','), 0, 0);
    first.remove(QLatin1Char('"')).remove(QLatin1Char('\''));
    first = first.trimmed();
    for (const QString &f : fonts()) {
        if (f.compare(first, Qt::CaseInsensitive) == 0)
            return f;
    }
    return first;
}

double SignatureWysiwygViewModel::pointsFromPixels(double px)
{
    if (!std::isfinite(px))
        return 0;
    // One CSS pixel is 0.75 point; doubling before the rounding gives half steps. 13 px is 9.75
    // pt, doubled 19.5, rounded 20, so 10 pt; 16 px is exactly 12.
    return std::round(px * 0.75 * 2) / 2;
}

QStringList SignatureWysiwygViewModel::fontChoices(const QString &current)
{
    QStringList out = fonts();
    // This comparison minds case, so current should come through fontFromList, or "arial" would be
    // listed beside "Arial".
    if (!current.isEmpty() && !out.contains(current))
        out.append(current);
    return out;
}

QList<double> SignatureWysiwygViewModel::sizeChoices(std::optional<double> current)
{
    QList<double> out = sizes();
    // Exact comparison of doubles works here because half steps have exact binary forms. A size of
    // 0, the mark of an unreadable one, is not offered.
    if (current && *current > 0 && !out.contains(*current)) {
        out.append(*current);
        std::sort(out.begin(), out.end());
    }
    return out;
}

QString SignatureWysiwygViewModel::sizeLabel(double points)
{
    // 12 gives "12" and 10.5 gives "10.5".
    return points == std::floor(points) ? QString::number(qint64(points)) : QString::number(points, 'f', 1);
}
