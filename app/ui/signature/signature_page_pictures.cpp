/*
 * Swaps base64 pictures in signature HTML for short addresses and back again. setAside finds them
 * in the parsed HTML and registers each through add; putBack reads the number in an address as an
 * index into sources_. Entries are only ever appended, so a number once given stays valid as long
 * as the object lives. Nothing here locks, so setAside or add must not overlap other calls on the
 * same object.
 */
#include "ui/signature/signature_page_pictures.h"

#include "html/dom.h"
#include "html/parser.h"
#include "html/serializer.h"

#include <QRandomGenerator>

namespace {

const QLatin1StringView kShortScheme("cid:");

QString freshPictureToken()
{
    // 16 bytes are the four quint32 filled below, so the two counts change together. They become
    // 32 hex digits, which leaves '-' free to separate the token from the number.
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
    return QString::fromLatin1(bytes.toHex());
}

QString escapedForAttribute(QString value)
{
    // The ampersand goes first; the other way round, the & of a fresh &quot; would be escaped
    // again.
    return value.replace(u'&', QLatin1StringView("&amp;")).replace(u'"', QLatin1StringView("&quot;"));
}

} // namespace

SignaturePagePictures::SignaturePagePictures() : token_(freshPictureToken()) {}

InlineImage SignaturePagePictures::decode(const QString &dataUri)
{
    // Whitespace, such as line breaks in wrapped base64, is dropped first, because the strict
    // decoding below would reject it.
    QString compact;
    compact.reserve(dataUri.size());
    for (QChar c : dataUri)
        if (!c.isSpace())
            compact += c;
    const qsizetype comma = compact.indexOf(u',');
    if (comma < 0 || !compact.startsWith(QLatin1StringView("data:image/"), Qt::CaseInsensitive))
        return {};
    const QStringView header = QStringView(compact).first(comma);
    if (!header.endsWith(QLatin1StringView(";base64"), Qt::CaseInsensitive))
        return {};
    // Cuts "data:" (5) and ";base64" (7): the 21 characters of "data:image/png;base64" leave 9,
    // "image/png". Further parameters stay in the string and make the type check fail.
    const QString mime = header.sliced(5, header.size() - 5 - 7).toString().toLower();
    const auto decoded = QByteArray::fromBase64Encoding(QStringView(compact).sliced(comma + 1).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // The types the sanitiser keeps for a signature's pictures, and no other (an SVG is none).
    static const QStringList kinds{QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/jpg"),
                                   QStringLiteral("image/gif"), QStringLiteral("image/webp"), QStringLiteral("image/bmp")};
    if (!decoded || decoded.decoded.isEmpty() || !kinds.contains(mime))
        return {};
    return InlineImage{*decoded, mime};
}

QString SignaturePagePictures::add(const QString &dataUri, const InlineImage &image)
{
    // The id takes the list's size before the append, so its number is the source's index: with
    // two pictures held, the next ends in -2. The same picture added twice gets two entries.
    const QString id = token_ + u'-' + QString::number(sources_.size());
    sources_.append(dataUri);
    images_.insert(id, image);
    size_ += dataUri.size();
    return id;
}

QString SignaturePagePictures::setAside(const QString &cleanHtml)
{
    if (!cleanHtml.contains(QLatin1StringView("data:"), Qt::CaseInsensitive))
        return cleanHtml;
    html::NodeList nodes = html::parseFragment(cleanHtml, u"body");
    bool changed = false;
    for (const std::unique_ptr<html::Node> &top : nodes) {
        for (html::Node *n = top.get(); n; n = n->nextInOrder(top.get())) {
            html::Element *e = n->asElement();
            if (!e || !e->is(u"img") || e->ns() != html::Namespace::Html)
                continue;
            const QString source = e->attribute(u"src");
            if (source.isNull())
                continue;
            const InlineImage image = decode(source);
            if (image.bytes.isEmpty())
                continue;
            e->setAttribute(QStringLiteral("src"), kShortScheme + add(source, image));
            changed = true;
        }
    }
    // With nothing replaced the input goes back as it came, not re-serialised.
    if (!changed)
        return cleanHtml;
    QString out;
    for (const std::unique_ptr<html::Node> &top : nodes)
        out += html::outerHtml(*top);
    return out;
}

bool SignaturePagePictures::heldIn(const QString &html) const
{
    // Only the token is looked for, so an address with a number out of range counts as held too.
    return !sources_.isEmpty() && html.contains(kShortScheme + token_);
}

QString SignaturePagePictures::putBack(const QString &html) const
{
    if (!heldIn(html))
        return html;
    const QString mark = kShortScheme + token_ + u'-';
    QString out;
    out.reserve(html.size() + size_);
    qsizetype copied = 0;
    // The search is textual, so an address outside an attribute is replaced as well. copied marks
    // where the input not yet written to out begins.
    for (qsizetype at = html.indexOf(mark); at >= 0; at = html.indexOf(mark, at + 1)) {
        qsizetype end = at + mark.size();
        // isDigit also accepts digits of other scripts, hence the ASCII limit. All digits are
        // taken, so -12 is never read as picture 1.
        while (end < html.size() && html.at(end).isDigit() && html.at(end).unicode() < 128)
            ++end;
        bool ok = false;
        const qsizetype index = QStringView(html).sliced(at + mark.size(), end - at - mark.size()).toLongLong(&ok);
        // No digits, an overflow or an unknown number: copied stays put, so the address is later
        // written out unchanged.
        if (!ok || index < 0 || index >= sources_.size())
            continue;
        out += QStringView(html).sliced(copied, at - copied);
        out += escapedForAttribute(sources_.at(index));
        copied = end;
        // The loop's at + 1 then resumes exactly at end.
        at = end - 1;
    }
    out += QStringView(html).sliced(copied);
    return out;
}
