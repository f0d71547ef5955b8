/*
 * Turns raw header bytes into readable text. The header is cut into plain stretches and runs of
 * encoded words; the words of a run are parsed one by one, their bytes joined while the charset
 * stays the same, and only then decoded. One public function returns the result as text, another
 * writes each run back as a single UTF-8 word, and both rest on the same cutting step. Charset
 * decoding ends in a guess between UTF-8 and Turkish whenever the declared name is missing,
 * unknown or fails.
 */
#include "core/hex_digit.h"
#include "net/imap/encoded_words.h"

#include <QStringDecoder>
#include <optional>
#include <vector>

namespace imap {

namespace {

// A name of exactly 64 bytes still passes. The limit also bounds the scan after each "=?" that
// opens no word.
constexpr qsizetype kMaxCharsetName = 64;


bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// UTF-8 with replacements unless most of its non-ASCII text is invalid UTF-8; then the Turkish
// Windows code page, which reads every byte.
QString decodeUndeclared(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    qsizetype nonAscii = 0, bad = 0;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            ++nonAscii;
        if (c.unicode() == 0xFFFD)
            ++bad;
    }
    // U+FFFD is itself above 0x80, so a bad spot counts in both totals. Three good letters and one
    // bad give 2 < 4 and stay UTF-8; a lone byte FE among ASCII gives 2 < 1, false, and is read as
    // Turkish.
    if (bad * 2 < nonAscii)
        return text;
    QStringDecoder turkish("windows-1254");
    // Which code pages Qt knows depends on its build; Latin-1 is built in and maps every byte.
    if (turkish.isValid())
        return turkish.decode(bytes);
    return QString::fromLatin1(bytes.data(), bytes.size());
}

// Words are joined only when these names are equal, so "UTF-8" and "utf-8*tr" must both come out
// as "utf-8".
QByteArray canonicalCharset(QByteArrayView charset)
{
    QByteArray name = charset.toByteArray().trimmed().toLower();
    // RFC 2231 adds a language to the charset of an encoded word: "utf-8*tr".
    if (const qsizetype star = name.indexOf('*'); star >= 0)
        name.truncate(star);
    return name;
}

struct Word {
    QByteArray charset; // canonical
    QByteArray bytes;   // decoded, still in the charset
    qsizetype end = 0;  // just past the closing "?="
};

// The encoded word "=?charset?B|Q?text?=" that starts at i, or nothing when the text there is
// not one. The text holds no "?" (RFC 2047), so the scan stops at the first one.
std::optional<Word> wordAt(QByteArrayView raw, qsizetype i)
{
    const qsizetype n = raw.size();
    if (i + 1 >= n || raw[i] != '=' || raw[i + 1] != '?')
        return std::nullopt;
    qsizetype at = i + 2;
    const qsizetype charsetStart = at;
    while (at < n && at - charsetStart <= kMaxCharsetName && raw[at] != '?' && uchar(raw[at]) > 0x20
           && uchar(raw[at]) < 0x7f)
        ++at;
    if (at >= n || raw[at] != '?' || at == charsetStart || at - charsetStart > kMaxCharsetName)
        return std::nullopt;
    const QByteArrayView charset = raw.sliced(charsetStart, at - charsetStart);
    // The encoding is exactly one character, so the next "?" has to stand two places after the one
    // that closed the charset.
    if (at + 2 >= n || raw[at + 2] != '?')
        return std::nullopt;
    const char encoding = raw[at + 1];
    if (encoding != 'B' && encoding != 'b' && encoding != 'Q' && encoding != 'q')
        return std::nullopt;
    const qsizetype textStart = at + 3;
    qsizetype q = textStart;
    while (q < n && raw[q] != '?')
        ++q;
    if (q + 1 >= n || raw[q + 1] != '=')
        return std::nullopt;
    const QByteArrayView text = raw.sliced(textStart, q - textStart);

    Word word;
    word.charset = canonicalCharset(charset);
    // For "=?utf-8?Q?a=3Fb?=" at 0, the text starts at 10, q stops at 15 and end is 17.
    word.end = q + 2;
    if (encoding == 'B' || encoding == 'b') {
        // A missing final padding still gives every whole byte; anything else off the alphabet
        // makes the word broken.
        QByteArray padded = text.toByteArray();
        while (padded.endsWith('='))
            padded.chop(1);
        // One character left over carries six bits, less than a byte, so no padding can complete
        // it. "QQ" leaves two, becomes "QQ==" and gives "A".
        if (padded.size() % 4 == 1)
            return std::nullopt;
        while (padded.size() % 4 != 0)
            padded += '=';
        auto decoded = QByteArray::fromBase64Encoding(padded, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
            return std::nullopt;
        word.bytes = std::move(decoded.decoded);
    } else {
        word.bytes.reserve(text.size());
        for (qsizetype k = 0; k < text.size(); ++k) {
            const char c = text[k];
            // In Q text "_" stands for a space; a literal underscore arrives as "=5F".
            if (c == '_') {
                word.bytes += ' ';
            } else if (c == '=' && k + 2 < text.size() && hexDigit(text[k + 1]) >= 0 && hexDigit(text[k + 2]) >= 0) {
                word.bytes += char(hexDigit(text[k + 1]) * 16 + hexDigit(text[k + 2]));
                k += 2;
            } else {
                // An "=" without two hex digits after it lands here and is kept as text, so a bad
                // escape does not reject the word.
                word.bytes += c;
            }
        }
    }
    return word;
}

// A header value cut into plain bytes and runs of adjacent encoded words, each run decoded.
struct Segment {
    bool run = false;
    // A view into the caller's bytes, set only when run is false; the input must outlive the
    // segments.
    QByteArrayView plain;
    QString text;
};

std::vector<Segment> segments(QByteArrayView raw)
{
    std::vector<Segment> out;
    const qsizetype n = raw.size();
    qsizetype plainStart = 0;
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = raw.indexOf(QByteArrayView("=?"), i);
        if (start < 0)
            break;
        std::optional<Word> word = wordAt(raw, start);
        if (!word) {
            // plainStart stays where it is, so the broken word becomes part of the plain stretch
            // around it.
            i = start + 2;
            continue;
        }
        if (start > plainStart)
            out.push_back({false, raw.sliced(plainStart, start - plainStart), QString()});
        // The run: words with only white space between them; that white space is dropped.
        QString text;
        QByteArray charset = word->charset;
        QByteArray bytes = std::move(word->bytes);
        qsizetype end = word->end;
        for (;;) {
            qsizetype next = end;
            while (next < n && isBlank(raw[next]))
                ++next;
            std::optional<Word> following = next < n ? wordAt(raw, next) : std::nullopt;
            // end has not moved past the blanks, so white space before ordinary text is kept:
            // "=?utf-8?Q?b?= d" gives the run "b" and the plain text " d".
            if (!following)
                break;
            // Bytes of different charsets cannot share a decoder, so what has been gathered is
            // decoded before the new charset takes over.
            if (following->charset != charset) {
                text += decodeCharset(bytes, charset);
                charset = following->charset;
                bytes.clear();
            }
            bytes += following->bytes;
            end = following->end;
        }
        text += decodeCharset(bytes, charset);
        out.push_back({true, QByteArrayView(), text});
        plainStart = i = end;
    }
    if (plainStart < n)
        out.push_back({false, raw.sliced(plainStart), QString()});
    return out;
}

} // namespace

// A single pass that never rereads its output: "%2541" becomes "%41", not "A". The result is still
// bytes in whatever charset the parameter declared.
QByteArray percentDecode(QByteArrayView in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && hexDigit(in[i + 1]) >= 0 && hexDigit(in[i + 2]) >= 0) {
            out += char(hexDigit(in[i + 1]) * 16 + hexDigit(in[i + 2]));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out;
}

bool isLatin1Charset(QByteArrayView name)
{
    // The table below is written in this reduced form: "ISO_8859-1:1987" becomes "iso885911987".
    // Whole keys are compared, so "ISO-8859-15" does not match.
    QByteArray key;
    for (const char c : name) {
        if (c == '-' || c == '_' || c == ' ' || c == ':')
            continue;
        key += char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    static const char *const names[] = {"iso88591", "iso885911987", "latin1", "l1", "isoir100", "cp819", "ibm819",
                                        "csisolatin1"};
    for (const char *candidate : names)
        if (key == candidate)
            return true;
    return false;
}

QByteArray effectiveCharset(QByteArrayView declared, QByteArrayView bytes)
{
    if (!isLatin1Charset(declared.trimmed()))
        return declared.toByteArray();
    for (const char c : bytes) {
        // Plain char may be signed, and a negative value would match none of these cases.
        switch (uchar(c)) {
        case 0xF0: case 0xFD: case 0xFE: case 0xD0: case 0xDD: case 0xDE:
            return QByteArrayLiteral("windows-1254");
        default:
            break;
        }
    }
    return declared.toByteArray();
}

QString decodeCharset(QByteArrayView bytes, QByteArrayView charset)
{
    const QByteArray name = canonicalCharset(effectiveCharset(charset, bytes));
    // ASCII names go the undeclared way too, so 8-bit bytes under such a label are still read.
    if (name.isEmpty() || name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii")
        return decodeUndeclared(bytes);
    QStringDecoder decoder(name.constData());
    if (decoder.isValid()) {
        QString text = decoder.decode(bytes);
        // A decoder error discards the whole result, and the bytes are decoded again from the
        // start.
        if (!decoder.hasError())
            return text;
    }
    return decodeUndeclared(bytes);
}

QString decodeHeaderText(QByteArrayView raw)
{
    if (!raw.contains(QByteArrayView("=?")))
        return decodeUndeclared(raw);
    QString out;
    // Each plain stretch is judged on its own, so invalid bytes in one do not change how another
    // is read.
    for (const Segment &s : segments(raw))
        out += s.run ? s.text : decodeUndeclared(s.plain);
    return out;
}

QByteArray normalizeEncodedWords(QByteArrayView raw)
{
    if (!raw.contains(QByteArrayView("=?")))
        return raw.toByteArray();
    QByteArray out;
    for (const Segment &s : segments(raw)) {
        // Decoded text is never written out bare: a comma in a name such as "Ali, Can" would split
        // an address list. Runs that decode to nothing are left out.
        if (!s.run)
            out += s.plain;
        else if (!s.text.isEmpty())
            out += "=?UTF-8?B?" + s.text.toUtf8().toBase64() + "?=";
    }
    return out;
}

} // namespace imap
