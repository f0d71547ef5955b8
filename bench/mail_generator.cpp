/*
 * Builds synthetic Turkish e-mail as raw MIME bytes, one message per next() call. Each call
 * advances the shared counter and clock, then draws flags, subject and text, wraps the text in
 * zero, one or two multipart layers, and puts the header block in front last. The counter also
 * ends up in boundaries, ids and links. Every choice comes from the one random_ stream, so adding,
 * removing or moving a draw changes everything generated after it.
 */
#include "mail_generator.h"

#include "bench_support.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>

namespace {

const char *const kWords[] = {
    "toplantı", "teklif", "fatura", "sözleşme", "müşteri", "tedarikçi", "ödeme", "sipariş", "güncelleme",
    "değişiklik", "onay", "rapor", "bütçe", "çeyrek", "şube", "genel", "müdürlük", "İstanbul", "İzmir", "Ankara",
    "ürün", "hizmet", "kargo", "teslimat", "iade", "garanti", "destek", "talep", "şikâyet", "görüşme", "yarın",
    "bugün", "haftaya", "öğleden", "sonra", "lütfen", "teşekkürler", "bilgilerinize", "sunarım", "ekte", "dosya",
    "ilgili", "konu", "hakkında", "acil", "önemli", "proje", "aşama", "süreç", "kapsam", "çıktı", "imza", "vergi",
    "muhasebe", "yazılım", "sunucu", "yedekleme", "erişim", "güvenlik", "kullanıcı", "hesap", "kayıt", "işlem",
    "belge", "örnek", "taslak", "ışık", "çiçek", "eğitim", "katılım", "ve", "ile", "için", "bu", "bir", "da",
};

const char *const kPeople[][2] = {
    {"Mehmet Kaya", "mehmet.kaya@ornek.com.tr"},   {"Ayşe Demir", "ayse.demir@ornek.com.tr"},
    {"Çağla Öztürk", "cagla@tedarik.com.tr"},      {"Şükrü Yıldız", "sukru.yildiz@musteri.com"},
    {"İpek Şahin", "ipek@danisman.com.tr"},        {"Gülşen Çelik", "gulsen.celik@ornek.com.tr"},
    {"Oğuz Aydın", "oguz@kargo.com.tr"},           {"Işıl Koç", "isil.koc@banka.com.tr"},
    {"Ümit Arslan", "umit.arslan@belediye.gov.tr"}, {"Barış Kurt", "baris@yazilim.io"},
    {"Bülten Ekibi", "bulten@haberler.com.tr"},    {"Destek", "destek@hizmet.com.tr"},
};

// Only the name and media type come from here. The content is random bytes from base64Lines(), so
// no attachment opens as the type it declares.
const char *const kAttachments[][2] = {
    {"teklif.pdf", "application/pdf"},
    {"fatura-2024-06.pdf", "application/pdf"},
    {"sözleşme taslağı.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"bütçe.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"fotoğraf.jpg", "image/jpeg"},
    {"ekran görüntüsü.png", "image/png"},
};

// An encoded word per few characters keeps each one under the 75-character limit.
QByteArray encodedWords(const QString &text)
{
    // Twelve UTF-16 units of the text used here take at most 36 UTF-8 bytes, thus 48 base64
    // characters, 60 with the wrapper. The line break and space between words are dropped by
    // decoders, so the pieces join without a gap. The cut ignores surrogate pairs, so text must
    // stay within the basic plane. Empty text gives an empty result.
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); i += 12) {
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + text.mid(i, 12).toUtf8().toBase64() + "?=";
    }
    return out;
}

QByteArray address(const char *const person[2])
{
    return encodedWords(QString::fromUtf8(person[0])) + " <" + person[1] + ">";
}

QByteArray htmlEscape(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// The kind keeps the two boundaries of one message apart when multipart/alternative sits inside
// multipart/mixed. Message 26 gets "=_alt_1a_sinir" and "=_mix_1a_sinir".
QByteArray boundary(const char *kind, qint64 n)
{
    return "=_" + QByteArray(kind) + "_" + QByteArray::number(n, 16) + "_sinir";
}

} // namespace

MailGenerator::MailGenerator(std::uint64_t seed, qint64 firstDateMs) : random_(seed), dateMs_(firstDateMs) {}

QString MailGenerator::sentence(int words)
{
    QStringList parts;
    for (int i = 0; i < words; ++i)
        parts.append(QString::fromUtf8(random_.pick(kWords)));
    // The Turkish locale matters for the first letter: "iade" has to become "İade", not "Iade".
    return capitalized(parts.join(QLatin1Char(' ')), QLocale(QLocale::Turkish)) + QLatin1Char('.');
}

QString MailGenerator::paragraph()
{
    QStringList sentences;
    const int n = int(random_.range(2, 7));
    for (int i = 0; i < n; ++i)
        sentences.append(sentence(int(random_.range(5, 16))));
    return sentences.join(QLatin1Char(' '));
}

QByteArray MailGenerator::base64Lines(qint64 bytes)
{
    QByteArray data;
    data.reserve(bytes + 8);
    // Each draw adds eight bytes, so the buffer can overshoot and is cut back afterwards. For 100
    // bytes, 13 draws give 104, cut to 100, which encode to 136 characters on lines of 76 and 60.
    while (data.size() < bytes) {
        const std::uint64_t v = random_.next();
        data.append(reinterpret_cast<const char *>(&v), sizeof v);
    }
    data.truncate(bytes);
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    // Two line-end bytes per 76 characters is one per 38; the extra 2 covers a short last line.
    out.reserve(encoded.size() + encoded.size() / 38 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

// Returns the header lines without the blank line that ends them. The body appended by next() has
// to supply it, and may first add further header lines.
QByteArray MailGenerator::headers(const QString &subject, const QByteArray &contentType)
{
    const auto &from = random_.pick(kPeople);
    QByteArray h;
    h += "Return-Path: <" + QByteArray(from[1]) + ">\r\n";
    h += "Received: from mx.ornek.com.tr (mx.ornek.com.tr [192.0.2.10])\r\n\tby imap.example.com with ESMTPS id " +
         QByteArray::number(count_, 36) + "\r\n\tfor <ayse@example.com>; " +
         QDateTime::fromMSecsSinceEpoch(dateMs_, QTimeZone(3 * 3600)).toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    h += "From: " + address(from) + "\r\n";
    h += "To: " + encodedWords(QStringLiteral("Ayşe Yılmaz")) + " <ayse@example.com>\r\n";
    if (random_.chance(30))
        h += "Cc: " + address(random_.pick(kPeople)) + ", " + address(random_.pick(kPeople)) + "\r\n";
    h += "Subject: " + encodedWords(subject) + "\r\n";
    h += "Date: " + QDateTime::fromMSecsSinceEpoch(dateMs_, QTimeZone(3 * 3600)).toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    h += "Message-ID: <" + QByteArray::number(count_) + "." + QByteArray::number(random_.next() % 1000000000) +
         "@ornek.com.tr>\r\n";
    // The first message has nothing earlier to answer, and the guard also keeps the range from
    // running from 1 down to 0.
    if (count_ > 1 && random_.chance(25))
        h += "In-Reply-To: <" + QByteArray::number(random_.range(1, count_ - 1)) + ".1@ornek.com.tr>\r\n";
    // The list headers depend on the sender's address prefix, so changing that address in kPeople
    // removes them.
    if (QByteArray(from[1]).startsWith("bulten")) {
        h += "List-Unsubscribe: <https://haberler.com.tr/abonelik/iptal?k=" + QByteArray::number(count_) + ">\r\n";
        h += "List-Id: <bulten.haberler.com.tr>\r\n";
    }
    h += "MIME-Version: 1.0\r\n";
    h += "Content-Type: " + contentType + "\r\n";
    return h;
}

GeneratedMessage MailGenerator::next()
{
    ++count_;
    // Moves the clock forward by minutes, in milliseconds, before it is used, so the first message
    // is already later than firstDateMs.
    dateMs_ += random_.range(1, 180) * 60'000;
    GeneratedMessage m;
    if (random_.chance(60))
        m.flags.append(QStringLiteral("\\Seen"));
    if (random_.chance(5))
        m.flags.append(QStringLiteral("\\Flagged"));
    if (random_.chance(10))
        m.flags.append(QStringLiteral("\\Answered"));

    const QString subject = (random_.chance(25) ? QStringLiteral("Ynt: ") : QString()) + sentence(int(random_.range(2, 8)));
    QString text;
    const int paragraphs = int(random_.range(1, 12));
    for (int i = 0; i < paragraphs; ++i)
        text += paragraph() + QStringLiteral("\r\n\r\n");
    text += QStringLiteral("Saygılarımla,\r\n") + QString::fromUtf8(random_.pick(kPeople)[0]) + QStringLiteral("\r\n");

    // One draw decides the whole shape, so the cases nest: large implies attachments, and
    // attachments imply HTML. A value of 300 is plain text, 700 adds HTML, 900 adds attachments
    // and 990 makes the attachment large.
    const qint64 kind = random_.range(0, 999);
    const bool html = kind >= 550;       // 45 %: text and HTML
    const bool attach = kind >= 860;     // 14 %: with attachments
    const bool large = kind >= 985;      // 1.5 %: above the whole-message limit
    // The part carries its own headers, so it can serve as a nested part or as the whole body.
    QByteArray textPart = "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
                          text.toUtf8() + "\r\n";
    QByteArray body;
    if (html) {
        QByteArray h = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>p{margin:0 0 12px}"
                       "td{padding:4px 8px;border:1px solid #ddd}</style></head><body>\r\n";
        h += "<div style=\"font-family:Arial,sans-serif;font-size:14px;color:#222\">\r\n";
        // Splits on the same blank line that ended each paragraph above; the closing signature
        // becomes the last piece. Three paragraphs therefore give four p elements.
        for (const QString &p : text.split(QStringLiteral("\r\n\r\n"), Qt::SkipEmptyParts))
            h += "<p>" + htmlEscape(p) + "</p>\r\n";
        if (random_.chance(50)) {
            h += "<table>\r\n";
            const int rows = int(random_.range(3, 40));
            for (int r = 0; r < rows; ++r)
                h += "<tr><td>" + htmlEscape(QString::fromUtf8(random_.pick(kWords))) + "</td><td>" +
                     QByteArray::number(random_.range(10, 99999)) + ",00 TL</td></tr>\r\n";
            h += "</table>\r\n";
        }
        h += "<p><a href=\"https://ornek.com.tr/kampanya?id=" + QByteArray::number(count_) +
             "\">Ayrıntılar</a></p></div></body></html>\r\n";
        const QByteArray b = boundary("alt", count_);
        body = "--" + b + "\r\n" + textPart + "--" + b +
               "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + h + "--" + b +
               "--\r\n";
        // After this the HTML case starts with a Content-Type line just as the plain case does,
        // which both branches below rely on.
        body.prepend("Content-Type: multipart/alternative; boundary=\"" + b + "\"\r\n\r\n");
        ++stats_.html;
    } else {
        body = textPart;
    }

    QByteArray contentType;
    if (attach) {
        const QByteArray b = boundary("mix", count_);
        // The body goes in as the first part with its own headers. Every piece ends in a line
        // break, because a boundary is recognised only at the start of a line.
        QByteArray mixed = "--" + b + "\r\n" + body;
        const int n = large ? 1 : int(random_.range(1, 2));
        for (int i = 0; i < n; ++i) {
            const auto &a = random_.pick(kAttachments);
            // Base64 and line ends enlarge these sizes: two ordinary attachments of 220,000 bytes
            // come to 602,112, while the smallest large one comes to 656,844.
            const qint64 bytes = large ? random_.range(480'000, 700'000) : random_.range(8'000, 220'000);
            const QString name = QString::fromUtf8(a[0]);
            mixed += "--" + b + "\r\nContent-Type: " + QByteArray(a[1]) + "; name=\"" + encodedWords(name) +
                     "\"\r\nContent-Disposition: attachment; filename*=utf-8''" + QUrl::toPercentEncoding(name) +
                     "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64Lines(bytes);
        }
        mixed += "--" + b + "--\r\n";
        contentType = "multipart/mixed; boundary=\"" + b + "\"";
        // The leading line break is the blank line that closes the header block.
        body = "\r\n" + mixed;
        ++stats_.withAttachments;
    } else {
        // The body already starts with its own Content-Type header; move it into the headers.
        const qsizetype end = body.indexOf("\r\n");
        // Plain text yields "text/plain; charset=utf-8" here. What stays in the body then begins
        // with the Content-Transfer-Encoding line, which still belongs to the headers, followed by
        // the blank line. For multipart/alternative only the blank line is left in front.
        contentType = body.mid(14, end - 14); // after "Content-Type: "
        body = body.mid(end + 2);
    }
    m.raw = headers(subject, contentType) + body;
    ++stats_.messages;
    stats_.bytes += m.raw.size();
    // Counted by the finished size, not by the large flag. The counters overlap: a message with
    // attachments is also counted as HTML.
    if (m.raw.size() > kLargeBytes)
        ++stats_.large;
    return m;
}
