#include "ui/reader/browser_page.h"

#include "html/dom.h"
#include "html/parser.h"
#include "html/serializer.h"
#include "mail/mail_text.h"
#include "ui/theme/dates.h"

namespace {

// Elements that load, run or send something in a browser, removed with their content; and the
// SVG and MathML subtrees, whose markup a browser's parser may build into something else than
// ours did (the classic way a serialised tree turns into live elements on a second parse).
constexpr QStringView kRemoved =
    u"script, meta, base, iframe, frame, frameset, object, embed, applet, noscript, link, portal, svg, math";

// What must not be found in the written page once it is parsed again, beyond the page's own two
// meta elements: anything of kRemoved, a form, or an event attribute.
constexpr QStringView kForbidden = u"script, meta, base, iframe, frame, frameset, object, embed, applet, noscript, "
                                   u"link, portal, svg, math, form";

// The body's own markup, made inert: the removed elements go (collected first and removed
// together: a query's results may lie inside each other), a form gives way to its content (so
// its fields can no longer submit anywhere), event attributes go, and the document's style
// sheets stay in front.
QString inertBody(const QString &prepared)
{
    std::unique_ptr<html::Document> doc = html::parse(prepared);
    html::removeAll(doc->querySelectorAll(kRemoved));
    // A form's children move out before it dies, so a form inside another is still alive when
    // its own turn comes.
    for (html::Element *form : doc->querySelectorAll(u"form"))
        if (form->parent())
            form->replaceWith(form->takeChildren());
    html::removeEventAttributes(*doc);
    QString out;
    for (html::Element *style : doc->querySelectorAll(u"head style"))
        out += html::outerHtml(*style);
    if (html::Element *body = doc->body())
        out += html::innerHtml(*body);
    return out;
}

QString contentPolicy(bool remoteAllowed)
{
    return QStringLiteral("default-src 'none'; img-src data: cid:%1; style-src 'unsafe-inline'; "
                          "base-uri 'none'; form-action 'none'")
        .arg(remoteAllowed ? QStringLiteral(" https: http:") : QString());
}

QString plainBody(const QString &text)
{
    return QStringLiteral("<pre style=\"white-space:pre-wrap;font-family:Segoe UI,Arial,sans-serif\">") + text.toHtmlEscaped()
           + QStringLiteral("</pre>");
}

QString page(const MailItem &mail, bool remoteAllowed, const QString &body)
{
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

} // namespace

bool browserPageIsInert(const QString &page)
{
    std::unique_ptr<html::Document> doc = html::parse(page);
    // The page's own character set and security policy lead its head.
    html::Element *head = doc->head();
    html::Element *charset = head ? head->firstElementChild() : nullptr;
    html::Element *policy = charset ? charset->nextElementSibling() : nullptr;
    if (!charset || !charset->is(u"meta") || charset->attributes().size() != 1 || !charset->hasAttribute(u"charset")
        || !policy || !policy->is(u"meta") || policy->attributes().size() != 2
        || policy->attribute(u"http-equiv") != u"Content-Security-Policy")
        return false;
    charset->remove();
    policy->remove();
    if (!doc->querySelectorAll(kForbidden).empty())
        return false;
    for (html::Node *n = doc.get(); n; n = n->nextInOrder(nullptr)) {
        if (const html::Element *e = n->asElement()) {
            for (const html::Attribute &a : e->attributes()) {
                if (html::isEventAttribute(a.name))
                    return false;
            }
        }
    }
    return true;
}

QString browserPage(const MailItem &mail, const InlineImages &inlineImages, bool remoteAllowed)
{
    if (mail.bodyHtml.isEmpty())
        return page(mail, remoteAllowed, plainBody(mail.bodyText));
    const QString written = page(mail, remoteAllowed, inertBody(prepareHtml(mail.bodyHtml, inlineImages, remoteAllowed).html));
    // The browser parses the page again: a tree that would come back with something that acts
    // is never written; the mail's text is shown instead.
    if (browserPageIsInert(written))
        return written;
    return page(mail, remoteAllowed, plainBody(mail.bodyText.isEmpty() ? htmlToText(mail.bodyHtml) : mail.bodyText));
}

QString browserPageName(const MailItem &mail)
{
    return QStringLiteral("ileti-%1.html").arg(mail.id);
}
