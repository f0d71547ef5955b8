/*
 * Converts mailbox names between QString and their form on the wire. Encoding gathers neighbouring
 * characters that are not printable ASCII into one run and writes it out when a printable one or
 * the end comes. Decoding walks the bytes once and hands each closed run to a strict decoder; when
 * that refuses, the bytes stay as text.
 */
#include "net/imap/modified_utf7.h"

#include <optional>

namespace imap {

namespace {

bool isPrintableAscii(char16_t c) { return c >= 0x20 && c <= 0x7e; }

bool base64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == ',';
}

// Writes the UTF-16 units high byte first, as base64 without padding: "ü" (U+00FC) becomes the
// bytes 00 FC and then "&APw-". An empty run must write nothing, because "&-" stands for a literal
// "&".
void flushRun(QByteArray &out, const QString &run)
{
    if (run.isEmpty())
        return;
    QByteArray utf16;
    utf16.reserve(run.size() * 2);
    for (const QChar c : run) {
        utf16.append(char(c.unicode() >> 8));
        utf16.append(char(c.unicode() & 0xff));
    }
    QByteArray encoded = utf16.toBase64(QByteArray::OmitTrailingEquals);
    encoded.replace('/', ',');
    out += '&';
    out += encoded;
    out += '-';
}

// The UTF-16 text of one base64 run, or nothing when the run is not valid.
std::optional<QString> decodeRun(QByteArrayView run)
{
    QByteArray b64 = run.toByteArray();
    b64.replace(',', '/');
    auto result = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    const QByteArray &bytes = result.decoded;
    // Each UTF-16 unit takes two bytes, so an odd count means a broken run: "&AA-" holds one byte
    // and stays as sent.
    if (bytes.isEmpty() || bytes.size() % 2 != 0)
        return std::nullopt;
    QString text;
    text.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1]))));
    return text;
}

} // namespace

QByteArray encodeMailboxName(const QString &name)
{
    QByteArray out;
    out.reserve(name.size());
    QString run;
    for (const QChar c : name) {
        if (isPrintableAscii(c.unicode())) {
            // The pending run has to go out before this character to keep the order: "Tümü" gives
            // "T&APw-m&APw-".
            flushRun(out, run);
            run.clear();
            if (c == u'&')
                out += "&-";
            else
                out += char(c.unicode());
        } else {
            run.append(c);
        }
    }
    flushRun(out, run);
    return out;
}

QString decodeMailboxName(const QByteArray &wire)
{
    QString out;
    out.reserve(wire.size());
    const qsizetype n = wire.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = wire[i];
        if (uchar(c) >= 0x80) {
            // The whole stretch of 8-bit bytes is decoded together, as a UTF-8 character spans
            // several of them.
            qsizetype j = i;
            while (j < n && uchar(wire[j]) >= 0x80)
                ++j;
            out += QString::fromUtf8(wire.constData() + i, j - i);
            i = j;
            continue;
        }
        if (c != '&') {
            out += QLatin1Char(c);
            ++i;
            continue;
        }
        // Tested before the run, since "&-" would otherwise look like an empty run and be refused.
        if (i + 1 < n && wire[i + 1] == '-') {
            out += u'&';
            i += 2;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && base64Char(wire[j]))
            ++j;
        if (j < n && wire[j] == '-') {
            if (const auto text = decodeRun(QByteArrayView(wire).sliced(i + 1, j - i - 1))) {
                out += *text;
                i = j + 1;
                continue;
            }
        }
        // Not a valid run: keep the "&" as sent and go on with what follows it.
        out += u'&';
        // Only the "&" is passed, so the characters after it are read again as ordinary text.
        ++i;
    }
    return out;
}

} // namespace imap
