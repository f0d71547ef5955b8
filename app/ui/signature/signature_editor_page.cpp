/*
 * Builds the texts the visual signature editor works with: its page, the script calls sent to it,
 * and the link addresses and point sizes used in its commands. The page is put together from Qt
 * resources read once per process, with a nonce and the signature's HTML filled in. The functions
 * share no state besides those cached texts and compiled patterns.
 */
#include "ui/signature/signature_editor_page.h"

#include "ui/web/mail_web_page_text.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace sigweb {

namespace {

// An unreadable resource gives an empty text; for the page and the editor script editorPage()
// notices it by the absent markers.
QString resourceText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

QString newNonce()
{
    QByteArray bytes(16, Qt::Uninitialized);
    // Four 32-bit numbers fill exactly the 16 bytes, which become 22 characters without padding.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString editorPage(const QString &initialHtml, const QString &nonce)
{
    static const QString page = resourceText(QStringLiteral(":/tolvi/signature/signature_editor.html"));
    static const QString editor = resourceText(QStringLiteral(":/tolvi/signature/signature_editor.js"));
    // The web channel's client script comes from Qt's own resource; the gate would refuse qrc:.
    static const QString channel = resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    // The nonce is ours (base64url), the scripts are fixed texts: only the literal is outside text,
    // and it goes in last, so nothing in it is read as a marker.
    QString head = page;
    head.replace(QLatin1String("@NONCE@"), nonce);
    const qsizetype channelAt = head.indexOf(QLatin1String("@CHANNEL@"));
    const qsizetype editorAt = head.indexOf(QLatin1String("@EDITOR@"));
    const qsizetype initialAt = editor.indexOf(QLatin1String("@INITIAL@"));
    // A resource without its marker, or with the editor's marker ahead of the channel's, gives an
    // empty page instead of a half-built one.
    if (channelAt < 0 || editorAt < channelAt || initialAt < 0)
        return {};
    QString out;
    out.reserve(head.size() + channel.size() + editor.size() + initialHtml.size() * 11 / 10 + 64);
    out += QStringView(head).left(channelAt);
    out += channel;
    // The 9 here is the length of @CHANNEL@; below, 9 is that of @INITIAL@ and 8 that of @EDITOR@.
    // A renamed marker needs its number changed too.
    out += QStringView(head).mid(channelAt + 9, editorAt - channelAt - 9);
    out += QStringView(editor).left(initialAt);
    out += mailweb::scriptString(initialHtml);
    out += QStringView(editor).mid(initialAt + 9);
    out += QStringView(head).mid(editorAt + 8);
    return out;
}

QString normalizeLink(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^(https?:|mailto:|tel:)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression address(QStringLiteral("^[^@\\s/]+@[^@\\s/]+\\.[^@\\s/]+$"));
    static const QRegularExpression phone(QStringLiteral("^\\+?[\\d\\s()-]{7,}$"));
    static const QRegularExpression phoneMarks(QStringLiteral("[\\s()-]"));
    const QString t = text.trimmed();
    if (scheme.match(t).hasMatch())
        return t;
    if (address.match(t).hasMatch())
        return QStringLiteral("mailto:") + t;
    // Seven or more digits, blanks, brackets or hyphens count as a telephone number: "0332 000 00
    // 00" becomes tel:03320000000. A leading + stays.
    if (phone.match(t).hasMatch())
        return QStringLiteral("tel:") + QString(t).remove(phoneMarks);
    return QStringLiteral("https://") + t;
}

QString commandScript(const QString &name, const QString &value)
{
    return QStringLiteral("window.tolviCmd(") + mailweb::scriptString(name) + QStringLiteral(", ") +
           (value.isEmpty() ? QStringLiteral("null") : mailweb::scriptString(value)) + QLatin1Char(')');
}

QString pointsText(double points)
{
    QString s = QString::number(points, 'f', 2);
    // 11 is written "11.00" and cut to "11.0"; 10.5 ends as "10.5".
    while (s.endsWith(QLatin1Char('0')) && !s.endsWith(QLatin1String(".0")))
        s.chop(1);
    return s;
}

} // namespace sigweb
