#include "ui/reader/browser_page.h"

#include "html/dom.h"
#include "html/parser.h"
#include "html/serializer.h"
#include "ui/theme/dates.h"

namespace {

// Elements that load, run or send something in a browser; removed with their content.
constexpr QStringView kRemoved[] = {u"script", u"meta", u"base", u"iframe", u"frame", u"frameset",
                                    u"object", u"embed", u"applet", u"noscript", u"link", u"portal"};

// The body's own markup, made inert: the removed elements go, a form gives way to its content
// (so its fields can no longer submit anywhere), and the document's style sheets stay in front.
QString inertBody(const QString &prepared)
{
    std::unique_ptr<html::Document> doc = html::parse(prepared);
    for (QStringView name : kRemoved)
        for (html::Element *element : doc->querySelectorAll(name))
            if (element->parent())
                element->remove();
    for (html::Element *form : doc->querySelectorAll(u"form"))
        if (form->parent())
            form->replaceWith(form->takeChildren());
    QString out;
    for (html::Element *style : doc->querySelectorAll(u"head style"))
        out += html::outerHtml(*style);
    if (html::Element *body = doc->querySelector(u"body"))
        out += html::innerHtml(*body);
    return out;
}

QString contentPolicy(bool remoteAllowed)
{
    return QStringLiteral("default-src 'none'; img-src data: cid:%1; style-src 'unsafe-inline'; "
                          "base-uri 'none'; form-action 'none'")
        .arg(remoteAllowed ? QStringLiteral(" https: http:") : QString());
}

} // namespace

QString browserPage(const MailItem &mail, const InlineImages &inlineImages, bool remoteAllowed)
{
    QString body;
    if (!mail.bodyHtml.isEmpty()) {
        body = inertBody(prepareHtml(mail.bodyHtml, inlineImages, remoteAllowed).html);
    } else {
        body = QStringLiteral("<pre style=\"white-space:pre-wrap;font-family:Segoe UI,Arial,sans-serif\">")
               + mail.bodyText.toHtmlEscaped() + QStringLiteral("</pre>");
    }
    const QString subject = mail.subject.toHtmlEscaped();
    const QString from = (mail.fromName + QStringLiteral(" <") + mail.fromEmail + QStringLiteral(">")).toHtmlEscaped();
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">"
                          "<meta http-equiv=\"Content-Security-Policy\" content=\"%1\">"
                          "<title>%2</title></head>"
                          "<body style=\"font-family:Segoe UI,Arial,sans-serif;max-width:960px;margin:24px auto;padding:0 16px\">"
                          "<h2>%2</h2><p style=\"color:#555\"><b>Kimden:</b> %3<br><b>Kime:</b> %4<br><b>Tarih:</b> %5</p>"
                          "<hr>%6</body></html>")
        .arg(contentPolicy(remoteAllowed), subject, from, mail.to.toHtmlEscaped(), longDate(mail.dateTime()).toHtmlEscaped(),
             body);
}

QString browserPageName(const MailItem &mail)
{
    return QStringLiteral("ileti-%1.html").arg(mail.id);
}
