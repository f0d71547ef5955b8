#include "extract/attachment_text.h"

#include "core/text_clip.h"
#include "mail/mail_text.h"
#include "mail/mime_message.h"

#include <QStringDecoder>
#include <QStringList>
#include <QStringView>

#include <stdexcept>

// Every pass below walks its input once, left to right; none uses a regular expression, so a
// hostile attachment costs time linear in its size.

namespace AttachmentText {

namespace {

const QStringList &plainExtensions()
{
    static const QStringList list = {QStringLiteral("txt"), QStringLiteral("csv"), QStringLiteral("tsv"),
                                     QStringLiteral("log"), QStringLiteral("md"),  QStringLiteral("json"),
                                     QStringLiteral("xml"), QStringLiteral("ini"), QStringLiteral("cfg"),
                                     QStringLiteral("sql"), QStringLiteral("vcf"), QStringLiteral("ics")};
    return list;
}

const QStringList &htmlExtensions()
{
    static const QStringList list = {QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("xhtml")};
    return list;
}

const QStringList &officeExtensions()
{
    static const QStringList list = {QStringLiteral("docx"), QStringLiteral("docm"), QStringLiteral("dotx"),
                                     QStringLiteral("xlsx"), QStringLiteral("xlsm"), QStringLiteral("pptx"),
                                     QStringLiteral("pptm"), QStringLiteral("odt"),  QStringLiteral("ods"),
                                     QStringLiteral("odp")};
    return list;
}

QString extensionOf(const QString &filename)
{
    const qsizetype dot = filename.lastIndexOf(u'.');
    if (dot < 0)
        return QString();
    return filename.mid(dot + 1).toLower();
}

bool isControl(char16_t c)
{
    return c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || c == 0x7F || c == 0xFFFD;
}

// Letters and digits of a word, a surrogate pair counted once as its code point.
int letterOrDigitCount(QStringView word)
{
    int count = 0;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word[i];
        if (c.isHighSurrogate() && i + 1 < word.size() && word[i + 1].isLowSurrogate()) {
            if (QChar::isLetterOrNumber(QChar::surrogateToUcs4(c, word[i + 1])))
                ++count;
            ++i;
        } else if (c.isLetterOrNumber()) {
            ++count;
        }
    }
    return count;
}

struct WordCounts {
    qsizetype kept = 0; // words with a letter or digit
    qsizetype long_ = 0; // of those, with two or more
};

// Words are runs of anything but white space; the control characters clean() blanks out
// separate words too.
WordCounts countWords(const QString &text)
{
    WordCounts counts;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto separates = [](QChar c) { return c.isSpace() || isControl(c.unicode()); };
    while (i < n) {
        while (i < n && separates(text[i]))
            ++i;
        const qsizetype start = i;
        while (i < n && !separates(text[i]))
            ++i;
        if (i == start)
            break;
        const int letters = letterOrDigitCount(QStringView(text).mid(start, i - start));
        if (letters >= 1)
            ++counts.kept;
        if (letters >= 2)
            ++counts.long_;
    }
    return counts;
}

// Steps 1 to 4 of clean(): control characters blanked, blanks folded, at most one empty line.
// One pass over the text, writing into a buffer of its size (the result is never longer).
QString fold(const QString &text)
{
    QString out(text.size(), Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    qsizetype n = 0;     // written
    bool blank = false;  // the last written unit is a blank of a folded run
    bool afterFeed = false; // the last written unit is a line feed: one blank after it goes
    int feeds = 0;       // line feeds in a row just written
    for (QChar ch : text) {
        char16_t c = ch.unicode();
        if (isControl(c))
            c = u' ';
        if (c == u' ' || c == u'\t') {
            if (blank || afterFeed) { // a run folds to one blank; the one after a line feed goes
                afterFeed = false;
                blank = true;
                continue;
            }
            o[n++] = u' ';
            blank = true;
            continue;
        }
        if (c == u'\n') {
            if (blank && n > 0 && o[n - 1] == u' ') // the blank before a line feed goes
                --n;
            blank = false;
            // A blank run between line feeds is gone now, so the feeds meet: count them.
            if (n > 0 && o[n - 1] == u'\n')
                ++feeds;
            else
                feeds = 1;
            if (feeds <= 2)
                o[n++] = u'\n';
            afterFeed = true;
            continue;
        }
        blank = false;
        afterFeed = false;
        feeds = 0;
        o[n++] = c;
    }
    out.truncate(n);
    return out.trimmed();
}

QString judgedClean(const QString &text, const QString *judged)
{
    const QString folded = fold(text);
    if (folded.isEmpty())
        return folded;
    WordCounts counts;
    if (judged)
        counts = countWords(*judged);
    if (counts.kept == 0)
        counts = countWords(folded);
    if (counts.kept == 0)
        return QString();
    if (double(counts.long_) / double(counts.kept) >= 0.5)
        return folded;
    return QString();
}

// An XML declaration runs from "<?xml" to the first ">", which must follow a "?" (after the
// name); every ">" followed by optional white space and "<" gets a line break before the "<".
QString prepareXml(const QString &text)
{
    QString noDecl;
    noDecl.reserve(text.size());
    const QString decl = QStringLiteral("<?xml");
    qsizetype i = 0;
    qsizetype gt = -1; // the first ">" after the current declaration's name, found once per ">"
    while (i < text.size()) {
        const qsizetype at = text.indexOf(decl, i);
        if (at < 0) {
            noDecl += QStringView(text).mid(i);
            break;
        }
        if (gt < at + decl.size())
            gt = text.indexOf(u'>', at + decl.size());
        if (gt < 0) {
            noDecl += QStringView(text).mid(i);
            break;
        }
        if (gt - 1 >= at + decl.size() && text[gt - 1] == u'?') {
            noDecl += QStringView(text).mid(i, at - i);
            i = gt + 1;
        } else {
            noDecl += QStringView(text).mid(i, at + 1 - i);
            i = at + 1;
        }
    }
    QString out;
    out.reserve(noDecl.size() + noDecl.size() / 8);
    const qsizetype n = noDecl.size();
    for (qsizetype k = 0; k < n; ++k) {
        const QChar c = noDecl[k];
        out += c;
        if (c != u'>')
            continue;
        qsizetype j = k + 1;
        while (j < n && noDecl[j].isSpace())
            ++j;
        if (j < n && noDecl[j] == u'<') {
            out += u'\n';
            k = j - 1; // the "<" is read next, so it may start the next tag as usual
        }
    }
    return out;
}

bool isWordChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// "<name" + optional white space + "/>"; inner is the text between "<" and ">".
bool isEmptyTag(QStringView inner, QStringView name)
{
    if (!inner.startsWith(name) || !inner.endsWith(u'/'))
        return false;
    for (qsizetype i = name.size(); i + 1 < inner.size(); ++i) {
        if (!inner[i].isSpace())
            return false;
    }
    return inner.size() > name.size();
}

// "<name", attributes allowed, closed by "/>".
bool isEmptyTagWithAttributes(QStringView inner, QStringView name)
{
    if (!inner.startsWith(name) || inner.size() <= name.size() || !inner.endsWith(u'/'))
        return false;
    return !isWordChar(inner[name.size()]);
}

bool isEndTag(QStringView inner, QStringView name)
{
    if (!inner.startsWith(u'/') || !inner.mid(1).startsWith(name))
        return false;
    for (qsizetype i = 1 + name.size(); i < inner.size(); ++i) {
        if (!inner[i].isSpace())
            return false;
    }
    return true;
}

QChar tagReplacement(QStringView inner)
{
    if (isEmptyTag(inner, u"w:tab") || isEmptyTag(inner, u"text:tab"))
        return u'\t';
    if (isEmptyTagWithAttributes(inner, u"w:br") || isEmptyTagWithAttributes(inner, u"a:br")
        || isEmptyTagWithAttributes(inner, u"text:line-break"))
        return u'\n';
    if (inner.startsWith(u'/')) {
        for (QStringView name : {u"w:p", u"a:p", u"text:p", u"text:h", u"row", u"si"}) {
            if (isEndTag(inner, name))
                return u'\n';
        }
        if (isEndTag(inner, u"c") || isEndTag(inner, u"table:table-cell"))
            return u'\t';
    }
    return QChar();
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A numeric reference at text[at] ("&#"): appends its character and returns the index after it;
// -1 when the text there is no reference.
qsizetype numericReference(const QString &text, qsizetype at, QString &out)
{
    qsizetype i = at + 2;
    const bool hex = i < text.size() && text[i] == u'x';
    if (hex)
        ++i;
    const qsizetype digitsStart = i;
    while (i < text.size() && isHexDigit(text[i]))
        ++i;
    if (i == digitsStart || i >= text.size() || text[i] != u';')
        return -1;
    const QStringView digits = QStringView(text).mid(digitsStart, i - digitsStart);
    const int base = hex ? 16 : 10;
    char32_t code = 0;
    bool valid = true;
    bool tooBig = false;
    for (QChar d : digits) {
        int v;
        if (d >= u'0' && d <= u'9')
            v = d.unicode() - u'0';
        else if (hex)
            v = (d.unicode() | 0x20) - u'a' + 10;
        else {
            valid = false;
            break;
        }
        if (!tooBig) {
            code = code * char32_t(base) + char32_t(v);
            if (code > 0x10FFFF)
                tooBig = true;
        }
    }
    if (valid) {
        if (tooBig)
            throw std::range_error("character reference above U+10FFFF");
        if (code <= 0xFFFF)
            out += QChar(char16_t(code));
        else
            out += QString::fromUcs4(&code, 1);
    }
    return i + 1;
}

QStringDecoder utf8Decoder()
{
    return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
}

QString emlText(const QByteArray &bytes);

} // namespace

bool supports(const QString &filename, const QString &mime)
{
    const QString ext = extensionOf(filename);
    const QString type = mime.trimmed().toLower();
    return plainExtensions().contains(ext) || htmlExtensions().contains(ext) || officeExtensions().contains(ext)
        || ext == u"pdf" || ext == u"eml" || type == u"message/rfc822" || ext == u"rtf" || type.startsWith(u"text/")
        || type == u"application/pdf";
}

QString extract(const QString &filename, const QString &mime, const QByteArray &bytes)
{
    try {
        const QString ext = extensionOf(filename);
        const QString type = mime.trimmed().toLower();
        QString text;
        std::optional<QString> judged;
        if (ext == u"pdf" || type == u"application/pdf") {
            text = pdf(bytes);
        } else if (officeExtensions().contains(ext)) {
            OfficeText office = officeText(ext, bytes);
            text = std::move(office.text);
            judged = std::move(office.judged);
        } else if (ext == u"eml" || type == u"message/rfc822") {
            text = eml(bytes);
        } else if (ext == u"rtf") {
            text = rtf(utf8Decoder().decode(bytes));
        } else if (htmlExtensions().contains(ext) || type == u"text/html") {
            text = htmlToText(decodeText(bytes));
        } else if (ext == u"xml" || type.endsWith(u"/xml")) {
            text = xmlText(prepareXml(decodeText(bytes)));
        } else if (plainExtensions().contains(ext) || type.startsWith(u"text/")) {
            text = decodeText(bytes);
        } else {
            return QString(); // images, archives, signatures: their bytes are not text
        }
        return clip(judged ? clean(text, *judged) : clean(text), kMaxChars);
    } catch (...) {
        return QString();
    }
}

QString clean(const QString &text)
{
    return judgedClean(text, nullptr);
}

QString clean(const QString &text, const QString &judged)
{
    return judgedClean(text, &judged);
}

QString clip(const QString &text, int max)
{
    return clipUtf16(text, max);
}

QString xmlText(const QString &xml)
{
    QString out;
    out.reserve(xml.size() / 2);
    const QStringView view(xml);
    const qsizetype n = xml.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = xml.indexOf(u'<', i);
        if (lt < 0) {
            out += view.mid(i);
            break;
        }
        out += view.mid(i, lt - i);
        const qsizetype gt = xml.indexOf(u'>', lt + 1);
        if (gt < 0) { // no tag without its ">": the rest is text
            out += view.mid(lt);
            break;
        }
        const QChar replacement = tagReplacement(view.mid(lt + 1, gt - lt - 1));
        if (!replacement.isNull())
            out += replacement;
        i = gt + 1;
    }
    return entities(out);
}

QString decodeText(const QByteArray &bytes)
{
    QString text = utf8Decoder().decode(bytes);
    const qsizetype replaced = text.count(QChar(0xFFFD));
    if (replaced * 50 > text.size())
        return QString::fromLatin1(bytes);
    return text;
}

QString entities(const QString &text)
{
    // The named references and the numeric ones each start at an "&" and end at the first ";",
    // so they never overlap and one pass resolves them all; "&amp;" comes last in a second pass,
    // so "&amp;lt;" gives "&lt;" (and "&#38;amp;" gives "&", as in the order of replacement).
    QString first;
    first.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0) {
            first += QStringView(text).mid(i);
            break;
        }
        first += QStringView(text).mid(i, amp - i);
        const QStringView rest = QStringView(text).mid(amp);
        if (rest.startsWith(u"&lt;")) {
            first += u'<';
            i = amp + 4;
        } else if (rest.startsWith(u"&gt;")) {
            first += u'>';
            i = amp + 4;
        } else if (rest.startsWith(u"&quot;")) {
            first += u'"';
            i = amp + 6;
        } else if (rest.startsWith(u"&apos;")) {
            first += u'\'';
            i = amp + 6;
        } else if (rest.startsWith(u"&#")) {
            const qsizetype after = numericReference(text, amp, first);
            if (after < 0) {
                first += u'&';
                i = amp + 1;
            } else {
                i = after;
            }
        } else {
            first += u'&';
            i = amp + 1;
        }
    }
    if (!first.contains(u"&amp;"))
        return first;
    QString out;
    out.reserve(first.size());
    qsizetype k = 0;
    while (k < first.size()) {
        const qsizetype at = first.indexOf(u"&amp;", k);
        if (at < 0) {
            out += QStringView(first).mid(k);
            break;
        }
        out += QStringView(first).mid(k, at - k);
        out += u'&';
        k = at + 5;
    }
    return out;
}

QString natural(const QString &name)
{
    QString out;
    out.reserve(name.size() + 8);
    const qsizetype n = name.size();
    qsizetype i = 0;
    while (i < n) {
        if (name[i] >= u'0' && name[i] <= u'9') {
            const qsizetype start = i;
            while (i < n && name[i] >= u'0' && name[i] <= u'9')
                ++i;
            for (qsizetype pad = i - start; pad < 6; ++pad)
                out += u'0';
            out += QStringView(name).mid(start, i - start);
        } else {
            out += name[i++];
        }
    }
    return out;
}

QString office(const QString &extension, const QByteArray &bytes)
{
    return officeText(extension, bytes).text;
}

QString eml(const QByteArray &bytes)
{
    return emlText(bytes);
}

namespace {

// The raw bytes go to the MIME parser: each part is decoded from its own charset there, which
// decoding the whole message as one text first would spoil.
QString emlText(const QByteArray &bytes)
{
    const std::optional<MimeMessage> message = MimeMessage::parse(bytes);
    if (!message)
        throw std::runtime_error("not a mail message");
    QString body = message->textBody();
    if (body.isEmpty()) {
        const QString html = message->htmlBody();
        if (!html.isEmpty())
            body = htmlToText(html);
    }
    QStringList senders;
    for (const MimeAddress &address : message->from()) {
        if (address.name.isEmpty())
            senders << address.email;
        else
            senders << u'"' + address.name + QStringLiteral("\" <") + address.email + u'>';
    }
    QStringList pieces;
    for (const QString &piece : {message->subject(), senders.join(QStringLiteral(", ")), body}) {
        if (!piece.trimmed().isEmpty())
            pieces << piece;
    }
    return pieces.join(u'\n');
}

} // namespace

} // namespace AttachmentText
