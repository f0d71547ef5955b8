/*
 * Turns newly arrived mail ids into alerts for the user. selectAlerts looks each id up in the
 * sources it is given, drops mail that fails a check, and has alertFor build the alert; the
 * private helpers clean text, choose the colour and find the account. testAlert builds a sample
 * from the account list alone. Nothing is kept between calls, so the result depends only on the
 * arguments.
 */
#include "notify/alert_selection.h"

#include <algorithm>

namespace {

// Outside text as one line: line breaks and tabs become blanks, blanks at the ends go.
QString oneLine(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar(0x2028)
            || c == QChar(0x2029))
            c = QLatin1Char(' ');
    }
    // Blanks inside the text are kept one for one: "a\r\nb" becomes "a", two blanks, "b".
    return out.trimmed();
}

// An account stored without a colour (alpha 0) is marked in the default blue, not invisibly.
quint32 colorOf(const Account &account)
{
    const quint32 value = quint32(account.colorValue);
    return (value >> 24) == 0 ? NotifyItem::kDefaultColor : value;
}

const Account *accountById(const QList<Account> &accounts, qint64 id)
{
    for (const Account &a : accounts) {
        // An account without an id can never match, so its mail is not announced.
        if (a.id && *a.id == id)
            return &a;
    }
    return nullptr;
}

} // namespace

NotifyItem alertFor(const MailItem &mail, const Account &account, NotifyContent content)
{
    NotifyItem item;
    item.mailId = mail.id;
    item.accountId = mail.accountId;
    item.account = account.email;
    item.date = mail.date;
    item.important = mail.important;
    item.color = colorOf(account);
    // Leaves before any sender, subject or snippet is read; mailId, date and colour are already
    // set.
    if (content == NotifyContent::hidden) {
        item.title = QStringLiteral("Yeni mail");
        item.subject = account.email;
        return item;
    }
    const QString name = oneLine(mail.fromName);
    item.title = name.isEmpty() ? oneLine(mail.fromEmail) : name;
    const QString subject = oneLine(mail.subject);
    item.subject = subject.isEmpty() ? QStringLiteral("(konu yok)") : subject;
    if (content == NotifyContent::full)
        item.preview = oneLine(mail.snippet);
    return item;
}

QList<NotifyItem> selectAlerts(const QList<qint64> &ids, const AlertSources &sources, const NotifySettings &settings,
                               qint64 startedAt)
{
    QList<NotifyItem> out;
    for (qint64 id : ids) {
        const auto found = sources.mails.constFind(id);
        if (found == sources.mails.cend())
            continue;
        const MailItem &mail = *found;
        // The limit itself still passes: with startedAt 1,000,000 the cut-off is 700,000, so mail
        // dated 700,000 stays and 699,999 is dropped.
        if (mail.seen || mail.date < startedAt - kAlertMaxAgeBeforeStartMs)
            continue;
        // A folder missing from the map counts as other, so its mail is skipped.
        if (sources.folderRoles.value(mail.folderId, FolderRole::other) != FolderRole::inbox
            || !sources.folderRoles.contains(mail.folderId))
            continue;
        if (settings.mutedAccounts.count(mail.accountId))
            continue;
        const Account *account = accountById(sources.accounts, mail.accountId);
        if (!account || account->kind == AccountKind::local || !account->enabled)
            continue;
        if (settings.filter == NotifyFilter::important && !mail.important)
            continue;
        if (settings.filter == NotifyFilter::customers && mail.category != MailCategory::customer)
            continue;
        out << alertFor(mail, *account, settings.content);
    }
    // Stable, so mails with the same date keep the order of ids.
    std::stable_sort(out.begin(), out.end(), [](const NotifyItem &a, const NotifyItem &b) { return a.date > b.date; });
    return out;
}

NotifyItem testAlert(const QList<Account> &accounts, qint64 now)
{
    NotifyItem item;
    const auto first = std::find_if(accounts.cbegin(), accounts.cend(),
                                    [](const Account &a) { return a.kind != AccountKind::local; });
    if (first != accounts.cend()) {
        // Without a matching account the fields keep their defaults: id 0 and the default blue.
        item.accountId = first->id.value_or(0);
        item.account = first->email;
        item.color = colorOf(*first);
    } else {
        item.account = QStringLiteral("ornek@example.com");
    }
    item.title = QStringLiteral("Tolvi Yazılım");
    item.subject = QStringLiteral("Bildirim denemesi");
    item.preview = QStringLiteral("Yeni mail geldiğinde bildirim böyle görünür. Tıklayınca mail açılır.");
    item.date = now;
    item.test = true;
    return item;
}
