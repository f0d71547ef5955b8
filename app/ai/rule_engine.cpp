/*
 * Classifies a mail by its sender and subject with fixed rules and word lists, without asking a
 * model. The constructor normalises the own domains and sender rules into lookups that evaluate
 * reads. Evaluate produces a decision in which the first matching check wins, starting with the
 * user's sender rules. Heuristic then takes that decision together with the mail and fills in what
 * is still open: a default category, importance, the need for a reply and a readable reason.
 */
#include "ai/rule_engine.h"

#include "core/fold.h"
#include "core/text_clip.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// How much of the body is searched for a request, the limit given to clipUtf16.
constexpr qsizetype kAskBodyUnits = 800;

// Word lists are compared folded on both sides, so Turkish capitals and marks do not matter
// ("SİPARİŞ" folds to "siparis", as does the listed "sipariş").
QRegularExpression foldedWords(const QString &pattern)
{
    // Folding runs over the regex syntax too, so an upper-case class such as \W would turn into
    // \w; keep the patterns to syntax that folding leaves alone.
    return QRegularExpression(foldText(pattern), QRegularExpression::UseUnicodePropertiesOption);
}

// Address patterns run on the lower-cased address as they stand; \w covers non-ASCII letters.
QRegularExpression addressPattern(const QString &pattern)
{
    // No case-insensitive option is set, so the patterns must be written in lower case and the
    // caller must lower the address first.
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

// Searched in the subject and the start of the body. A single question mark is enough to match.
const QRegularExpression &askWords()
{
    static const QRegularExpression re = foldedWords(QStringLiteral(
        "(\\?|rica ederim|rica ediyoruz|dönüş|geri dönüş|teyit|onay|bilgi verir|iletebilir|gönderebilir|fiyat|teklif|"
        "please (advise|confirm|send)|let me know|could you|can you)"));
    return re;
}

// Searched in the subject only. There are no word boundaries, so suffixed Turkish forms match as
// well: "faturası" contains "fatura".
const QRegularExpression &urgentWords()
{
    static const QRegularExpression re = foldedWords(QStringLiteral(
        "(acil|urgent|ivedi|önemli|important|asap|teklif|sipariş|order|fatura|invoice|ödeme|payment|sözleşme|contract|"
        "şikayet|şikâyet|complaint|iade|arıza|hata|sorun)"));
    return re;
}

// Consulted only for bulk or automatic senders, where a hit turns the mail into a notification
// instead of a final bulk decision.
const QRegularExpression &alertWords()
{
    static const QRegularExpression re = foldedWords(QStringLiteral(
        "(güvenlik|security|şifre|parola|password|giriş|sign-?in|ödeme|payment|başarısız|failed|askıya|suspend|uyarı|"
        "alert|tebligat|icra|vergi|son gün|deadline|expire|süresi dol)"));
    return re;
}

// The prefix may be followed by more word characters, dots, pluses or hyphens before the @, so
// "noreply-orders" matches while "orders-noreply" does not.
const QRegularExpression &noReplySenders()
{
    static const QRegularExpression re = addressPattern(QStringLiteral(
        "^(no-?reply|do-?not-?reply|noreply|bildirim|notifications?|notify|alerts?|mailer)[\\w.+-]*@"));
    return re;
}

const QRegularExpression &marketingSenders()
{
    static const QRegularExpression re = addressPattern(QStringLiteral(
        "^(newsletter|bulten|bülten|kampanya|marketing|news|promo|firsat|fırsat)[\\w.+-]*@"));
    return re;
}

const QRegularExpression &deliveryReports()
{
    static const QRegularExpression re = addressPattern(QStringLiteral("^(mailer-daemon|postmaster)@"));
    return re;
}

bool matchesFolded(const QRegularExpression &re, const QString &text)
{
    return re.match(foldText(text)).hasMatch();
}

// Takes what follows the last @; an address without one gives an empty domain, which the callers
// treat as no match.
QString domainOf(const QString &lowerAddress)
{
    const qsizetype at = lowerAddress.lastIndexOf(u'@');
    return at < 0 ? QString() : lowerAddress.mid(at + 1);
}

// Translates a user's rule into a decision. Only newsletter and mute are final.
RuleDecision decisionFor(RuleKind kind)
{
    RuleDecision d;
    switch (kind) {
    case RuleKind::customer:
        d.category = MailCategory::customer;
        d.reason = QStringLiteral("Müşteri listesinde");
        break;
    case RuleKind::vip:
        // The category stays unset here, so heuristic files a VIP's mail under other while still
        // marking it important.
        d.forceImportant = true;
        d.reason = QStringLiteral("VIP gönderici");
        break;
    case RuleKind::internal:
        d.category = MailCategory::internal;
        d.reason = QStringLiteral("Şirket içi");
        break;
    case RuleKind::supplier:
        d.category = MailCategory::supplier;
        d.reason = QStringLiteral("Tedarikçi / iş ortağı");
        break;
    case RuleKind::newsletter:
        d.category = MailCategory::newsletter;
        d.isFinal = true;
        d.reason = QStringLiteral("Bülten olarak işaretlenmiş gönderici");
        break;
    case RuleKind::mute:
        d.category = MailCategory::other;
        d.isFinal = true;
        d.reason = QStringLiteral("Önemsiz olarak işaretlenmiş gönderici");
        break;
    }
    return d;
}

} // namespace

// Everything is stored trimmed and in lower case, because the lookups compare against lower-cased
// addresses. Blank domains and patterns, and a lone "@", are dropped.
RuleEngine::RuleEngine(QSet<QString> ownDomains, const QList<SenderRule> &rules)
{
    for (const QString &domain : ownDomains) {
        const QString d = domain.trimmed().toLower();
        if (!d.isEmpty())
            ownDomains_.insert(d);
    }
    for (const SenderRule &rule : rules) {
        const QString pattern = rule.pattern.trimmed().toLower();
        if (pattern.startsWith(u'@')) {
            const QString domain = pattern.mid(1);
            if (!domain.isEmpty())
                domainRules_.insert(domain, rule);
        } else if (!pattern.isEmpty()) {
            // A pattern without a leading @ must equal the whole address to match, even if it
            // looks like a domain.
            addressRules_.insert(pattern, rule);
        }
    }
}

// An exact address rule beats a domain rule, and the closest domain beats its parents. For
// "eu.mail.example.com" the lookups are that domain, "mail.example.com" and "example.com"; "com"
// is not tried.
std::optional<SenderRule> RuleEngine::ruleFor(const QString &address) const
{
    const QString lower = address.toLower();
    if (auto it = addressRules_.constFind(lower); it != addressRules_.constEnd())
        return *it;
    QString domain = domainOf(lower);
    while (!domain.isEmpty()) {
        if (auto it = domainRules_.constFind(domain); it != domainRules_.constEnd())
            return *it;
        // Walk up to the parent domain, but never down to the top-level label alone.
        const qsizetype dot = domain.indexOf(u'.');
        if (dot < 0)
            break;
        domain = domain.mid(dot + 1);
        if (!domain.contains(u'.'))
            break;
    }
    return std::nullopt;
}

// The order of the checks decides: a sender rule returns at once, so a customer's mail stays
// customer even when it is bulk.
RuleDecision RuleEngine::evaluate(const MailItem &mail) const
{
    if (const auto rule = ruleFor(mail.fromEmail))
        return decisionFor(rule->kind);

    const QString address = mail.fromEmail.toLower();
    RuleDecision d;
    // Must come before the automatic-sender check, since "mailer-daemon" also matches the "mailer"
    // prefix in noReplySenders and would end up as ordinary bulk mail.
    if (deliveryReports().match(address).hasMatch()) {
        d.category = MailCategory::notification;
        d.isFinal = true;
        d.important = true;
        d.reason = QStringLiteral("Teslim edilemeyen mail bildirimi");
        return d;
    }
    // Own domains are compared whole; unlike in ruleFor, a subdomain does not inherit from its
    // parent.
    const QString domain = domainOf(address);
    if (!domain.isEmpty() && ownDomains_.contains(domain)) {
        d.category = MailCategory::internal;
        d.reason = QStringLiteral("Şirket domaini");
        return d;
    }
    const bool marketing = marketingSenders().match(address).hasMatch();
    const bool noReply = noReplySenders().match(address).hasMatch();
    if (mail.bulk || marketing || noReply) {
        // Marketing senders are never alerts, whatever their subject says.
        if (!marketing && matchesFolded(alertWords(), mail.subject)) {
            d.category = MailCategory::notification;
            d.reason = QStringLiteral("Otomatik uyarı");
            return d;
        }
        // Bulk mail from an ordinary address counts as a newsletter; only a no-reply sender
        // without a marketing prefix becomes a notification.
        d.category = (marketing || !noReply) ? MailCategory::newsletter : MailCategory::notification;
        d.isFinal = true;
        d.reason = QStringLiteral("Toplu / otomatik gönderim");
    }
    return d;
}

HeuristicResult RuleEngine::heuristic(const MailItem &mail, const RuleDecision &decision) const
{
    HeuristicResult r;
    r.category = decision.category.value_or(MailCategory::other);
    const bool urgent = matchesFolded(urgentWords(), mail.subject);
    // Customers and forced decisions are important whatever the subject says; for others an urgent
    // word decides.
    r.important = (decision.forceImportant || r.category == MailCategory::customer) ? true : urgent;
    // Bulk mail, notifications and newsletters never ask for a reply, so a question mark in an
    // advertisement has no effect. The line break below keeps the subject's last word from merging
    // with the body's first.
    if (mail.bulk || r.category == MailCategory::notification || r.category == MailCategory::newsletter)
        r.needsReply = false;
    else
        r.needsReply = matchesFolded(askWords(), mail.subject + u'\n' + clipUtf16(mail.bodyText, kAskBodyUnits));

    QStringList parts;
    if (!decision.reason.isEmpty())
        parts << decision.reason;
    if (urgent)
        parts << QStringLiteral("konu önemli kelime içeriyor");
    // The generic text appears only when neither the decision nor an urgent word supplied a
    // reason.
    r.reason = parts.isEmpty() ? QStringLiteral("Kural tahmini") : parts.join(QStringLiteral(" · "));
    return r;
}
