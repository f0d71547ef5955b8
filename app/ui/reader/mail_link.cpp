#include "ui/reader/mail_link.h"

#include "core/link_scheme.h"
#include "core/neutral_name.h"
#include "net/host_domain.h"
#include "platform/file_actions.h"
#include "platform/opener.h"
#include "ui/window_services.h"

#include <QUrl>

namespace {

// The host a link's visible text names: the text is one address ("www.banka.com.tr",
// "https://banka.com.tr/giris", "banka.com.tr:8080/a"), with or without a web scheme, whose host
// ends in a listed public suffix. Empty for any other text ("buraya tıklayın", "rapor.pdf").
QString hostShownBy(const QString &text)
{
    QString shown = neutralName(text).trimmed();
    // Punctuation around an address in running text is no part of it.
    while (!shown.isEmpty() && QStringView(u"<>()[]\"'.,;:!?").contains(shown.back()))
        shown.chop(1);
    while (!shown.isEmpty() && QStringView(u"<>()[]\"'").contains(shown.front()))
        shown.remove(0, 1);
    if (shown.isEmpty() || shown.size() > 2048)
        return {};
    for (const QChar c : shown)
        if (c.isSpace())
            return {};
    QString scheme = linkScheme(shown);
    if (!scheme.isEmpty() && scheme != u"http" && scheme != u"https") {
        // "banka.com.tr:8080/a" reads as a scheme, but is a host and its port.
        const qsizetype colon = scheme.size();
        if (!scheme.contains(u'.') || colon + 1 >= shown.size() || !shown.at(colon + 1).isDigit())
            return {};
        scheme.clear();
    }
    const QUrl url(scheme.isEmpty() ? QStringLiteral("http://") + shown : shown);
    const QString host = url.host();
    if (!url.isValid() || host.isEmpty() || !host.contains(u'.'))
        return {};
    if (scheme.isEmpty() && !hasListedSuffix(host))
        return {};
    return host;
}

// Two hosts are one site when their registrable domains agree (hosts without one: when equal).
bool sameSite(const QString &a, const QString &b)
{
    const QString domainA = registrableDomain(a);
    const QString domainB = registrableDomain(b);
    if (domainA.isEmpty() || domainB.isEmpty())
        return QUrl::toAce(a).toLower() == QUrl::toAce(b).toLower();
    return domainA == domainB;
}

} // namespace

MailLink classifyMailLink(const QString &url)
{
    if (!hasLinkScheme(cleanLink(url), QLatin1StringView("mailto")))
        return {MailLink::Kind::external, url};
    std::optional<MailtoLink> mail = parseMailtoLink(url);
    if (!mail)
        return {};
    return {MailLink::Kind::compose, QString(), std::move(*mail)};
}

std::optional<LinkMismatch> linkMismatch(const QString &href, const QString &text)
{
    const QString link = cleanLink(href);
    if (!isWebLink(link))
        return std::nullopt;
    const QString target = QUrl(link).host();
    if (target.isEmpty())
        return std::nullopt;
    const QString shown = hostShownBy(text);
    if (shown.isEmpty() || sameSite(shown, target))
        return std::nullopt;
    // Named as the hover names them: a look-alike international host in its xn-- form.
    return LinkMismatch{shownHostName(shown), shownHostName(target)};
}

ConfirmRequest linkMismatchQuestion(const LinkMismatch &mismatch)
{
    ConfirmRequest request;
    request.title = QStringLiteral("Bağlantı başka bir adrese gidiyor");
    request.text = QStringLiteral("Bağlantının metni %1 adresini gösteriyor, ama sizi %2 adresine götürüyor. "
                                  "Yine de açılsın mı?")
                       .arg(isolatedName(mismatch.shownHost), isolatedName(mismatch.targetHost));
    request.acceptText = QStringLiteral("Yine de aç");
    request.key = QStringLiteral("link_mismatch");
    return request;
}

QCoro::Task<> openMailLink(WindowServices &services, QPointer<QWidget> context, QString url, QString text,
                           std::function<bool()> wanted)
{
    const auto live = [&] { return context && (!wanted || wanted()); };
    const MailLink link = classifyMailLink(url);
    if (link.kind == MailLink::Kind::ignored || !context)
        co_return;
    if (link.kind == MailLink::Kind::compose) {
        const QString separator = QStringLiteral(", ");
        ComposeRequest request;
        request.to = link.mail.to.join(separator);
        request.cc = link.mail.cc.join(separator);
        request.bcc = link.mail.bcc.join(separator);
        request.subject = link.mail.subject;
        request.body = link.mail.body;
        auto opening = services.openCompose(context, std::move(request));
        co_await std::move(opening);
        co_return;
    }
    if (const std::optional<LinkMismatch> mismatch = linkMismatch(url, text)) {
        auto asking = services.confirm(context, linkMismatchQuestion(*mismatch));
        const bool confirmed = co_await std::move(asking);
        if (!confirmed || !live())
            co_return;
    }
    auto opening = openExternal(services.opener(), url);
    const bool opened = co_await std::move(opening);
    if (!opened && live())
        services.showNotice(QStringLiteral("Bağlantı açılamadı: ") + neutralName(url));
}
