/*
 * Derives the subject, recipients and quoted text of a reply or forward from the original mail,
 * and assembles the outgoing mail as matching HTML and plain bodies. buildBodies() joins the
 * document, the signature and the quote in that order in both versions. Text without HTML of its
 * own passes through textToHtml(), which escapes it before adding markup.
 */
#include "ui/compose/compose_bodies.h"

#include "mail/recipient.h"
#include "ui/compose/mail_output.h"
#include "ui/theme/dates.h"

#include <QRegularExpression>

namespace compose {

QString textToHtml(const QString &text)
{
    QString escaped = text;
    // The ampersand has to go first, or the "&" of a fresh "&lt;" would be escaped again. "a<b"
    // becomes "a&lt;b".
    escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    // Runs on escaped text, so an address written between angle brackets has to stop at "&lt;" or
    // "&gt;"; the lookahead does that while still letting "&amp;" through.
    static const QRegularExpression link(QStringLiteral("https?://(?:(?!&lt;|&gt;)[^\\s<\"'])*"));
    QString out;
    qsizetype at = 0;
    for (auto it = link.globalMatch(escaped); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Copies the text between the previous link and this one; at then moves past the link, and
        // the tail is added after the loop.
        out += QStringView(escaped).mid(at, m.capturedStart() - at);
        out += QStringLiteral("<a href=\"") + m.captured() + QStringLiteral("\">") + m.captured() + QStringLiteral("</a>");
        at = m.capturedEnd();
    }
    out += QStringView(escaped).mid(at);
    return out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

QString replySubject(const QString &subject)
{
    // The colon is required, so "Report" becomes "Re: Report", while "RE : Plan" is kept. A
    // forward prefix does not count here: "Fw: Plan" becomes "Re: Fw: Plan".
    static const QRegularExpression prefix(QStringLiteral("^(re|yn|ynt)\\s*:"), QRegularExpression::CaseInsensitiveOption);
    return prefix.match(subject).hasMatch() ? subject : QStringLiteral("Re: ") + subject;
}

QString forwardSubject(const QString &subject)
{
    static const QRegularExpression prefix(QStringLiteral("^(fw|fwd|ilt)\\s*:"), QRegularExpression::CaseInsensitiveOption);
    return prefix.match(subject).hasMatch() ? subject : QStringLiteral("Fw: ") + subject;
}

QString replyAddress(const MailItem &mail)
{
    if (!mail.replyTo.trimmed().isEmpty()) {
        const QList<Recipient> list = Recipient::parseStored(mail.replyTo);
        // A Reply-To that yields no recipient is passed on as it was stored rather than replaced
        // by the sender.
        return list.isEmpty() ? mail.replyTo : Recipient::listText(list);
    }
    return Recipient{mail.fromName, mail.fromEmail}.address();
}

QStringList replyAllCc(const MailItem &mail, const QList<Account> &own)
{
    QStringList ownAddresses;
    for (const Account &account : own)
        ownAddresses << account.email.trimmed().toLower();
    QStringList kept;
    // To comes before Cc, and the result keeps that order.
    const QString all = mail.cc.isEmpty() ? mail.to : mail.to + QStringLiteral(", ") + mail.cc;
    for (const Recipient &r : Recipient::parseStored(all)) {
        if (ownAddresses.contains(r.email.trimmed().toLower()))
            continue;
        kept << r.address();
    }
    return kept;
}

QString quoteHeader(const MailItem &mail, bool forward)
{
    const QString date = longDate(mail.dateTime());
    // The line breaks serve the plain body directly and become <br> when buildBodies() passes the
    // header through textToHtml().
    if (forward)
        return QStringLiteral("---------- İletilen ileti ----------\nKimden: ") + mail.fromName + QStringLiteral(" <") +
               mail.fromEmail + QStringLiteral(">\nTarih: ") + date + QStringLiteral("\nKonu: ") + mail.subject +
               QStringLiteral("\nKime: ") + mail.to;
    return date + QStringLiteral(" tarihinde ") + (mail.fromName.isEmpty() ? mail.fromEmail : mail.fromName) +
           QStringLiteral(" <") + mail.fromEmail + QStringLiteral("> yazdı:");
}

std::optional<SignatureItem> legacySignature(const Account &account)
{
    if (account.signature.isEmpty())
        return std::nullopt;
    SignatureItem item;
    item.accountId = account.id.value_or(0);
    item.name = QStringLiteral("Eski imza");
    item.plain = account.signature;
    // Built from the same text as the plain form, so both bodies carry the same signature.
    item.html = textToHtml(account.signature);
    item.dataJson = QStringLiteral("{}");
    return item;
}

Bodies buildBodies(const Delta &document, const std::optional<SignatureItem> &signature, const std::optional<Quote> &quote)
{
    Bodies out;
    out.plain = documentToPlainText(document);
    out.html = QStringLiteral("<div style=\"font-family:Segoe UI,Arial,sans-serif;font-size:14px;color:#1f2937\">") +
               documentToEmailHtml(document) + QStringLiteral("</div>");
    if (signature) {
        // "-- " with its trailing blank, alone on a line, is the customary mark by which mail
        // programs recognise a signature. A signature without plain text is represented by its
        // name.
        out.plain += QStringLiteral("\n\n-- \n") + (signature->plain.isEmpty() ? signature->name : signature->plain);
        out.html += QStringLiteral("<div style=\"margin-top:18px\">") + signature->html + QStringLiteral("</div>");
    }
    if (quote) {
        const QString header = quoteHeader(quote->mail, quote->forward);
        QStringList lines = quote->mail.bodyText.split(QLatin1Char('\n'));
        // For a reply, the lines "a" and "b" become "> a" and "> b"; a forwarded text keeps its
        // lines as they are.
        if (!quote->forward)
            for (QString &line : lines)
                line.prepend(QStringLiteral("> "));
        out.plain += QStringLiteral("\n\n") + header + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
        // safeHtml is inserted unescaped, so the caller must have sanitised it. When it is empty,
        // the mail's plain text is escaped and used instead.
        const QString inner = !quote->safeHtml.isEmpty() ? quote->safeHtml : textToHtml(quote->mail.bodyText);
        out.html += QStringLiteral("<div style=\"margin-top:18px;padding-top:8px;border-top:1px solid #d1d5db;color:#4b5563;"
                                   "font-family:Segoe UI,Arial,sans-serif;font-size:13px\">") +
                    textToHtml(header) +
                    QStringLiteral("</div><blockquote style=\"margin:8px 0 0 4px;padding-left:10px;border-left:3px solid #d1d5db\">") +
                    inner + QStringLiteral("</blockquote>");
    }
    return out;
}

} // namespace compose
