// MailService: mirroring an account's folders and recent messages into the store.
#include "mail/mail_service.h"

#include "core/failure.h"
#include "mail/attachment_list.h"
#include "mail/header_fetch.h"
#include "mail/mail_service_internal.h"
#include "mail/mail_text.h"
#include "mail/mime_message.h"
#include "model/attachment_info.h"
#include "store/app_db.h"

#include <QDebug>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <stdexcept>
#include <tuple>

using namespace mail_service_internal;

namespace {

const QString kHeaderItems = QStringLiteral("(UID FLAGS RFC822.SIZE INTERNALDATE BODYSTRUCTURE BODY.PEEK[HEADER])");
// For a message whose body structure cannot be read: what a row needs besides it.
const QString kMinimalHeaderItems = QStringLiteral("(UID FLAGS RFC822.SIZE INTERNALDATE BODY.PEEK[HEADER])");
const QString kBodyItems = QStringLiteral("(UID BODY.PEEK[])");

bool hasAny(const imap::Mailbox &mailbox, std::initializer_list<const char *> attributes)
{
    for (const char *a : attributes)
        if (mailbox.hasAttribute(QString::fromLatin1(a)))
            return true;
    return false;
}

bool nameIn(const QString &lowered, std::initializer_list<const char16_t *> names)
{
    for (const char16_t *n : names)
        if (lowered == QStringView(n))
            return true;
    return false;
}

QString addressList(const QList<MimeAddress> &addresses)
{
    QStringList parts;
    for (const MimeAddress &a : addresses)
        parts << (a.name.isEmpty() ? a.email : a.name + QStringLiteral(" <") + a.email + u'>');
    return parts.join(QStringLiteral(", "));
}

UidFlags flagsOf(const imap::Message &m)
{
    UidFlags f;
    f.seen = m.hasFlag(QStringLiteral("\\Seen"));
    f.flagged = m.hasFlag(QStringLiteral("\\Flagged"));
    f.answered = m.hasFlag(QStringLiteral("\\Answered"));
    return f;
}

} // namespace

struct MailService::FolderPass {
    // One new message on its way into the store.
    struct Pending {
        imap::Message fetched; // the header-level answer
        MimeMessage header;
        std::optional<NewMail> mail; // built as soon as the whole message was parsed
    };

    Account account;
    imap::Mailbox mailbox;
    FolderRole role = FolderRole::other;
    FolderKey key; // the folder as stored before this sync
    imap::Selected selected;
    qint64 start = 0;   // new messages have UIDs above this
    qint64 highest = 0; // the folder's last UID once this sync is stored
    std::vector<Pending> pending; // in the server's order
    QHash<qint64, qsizetype> indexOfUid;
};

// ---- The pure steps

bool MailService::Detail::keepMailbox(const imap::Mailbox &mailbox, const Account &account)
{
    static const QRegularExpression gmailImportant(QStringLiteral("^\\[(Gmail|Google Mail)\\]/(Important|Önemli)$"));
    if (hasAny(mailbox, {"\\Noselect", "\\All", "\\AllMail", "\\Flagged", "\\Starred", "\\Important"}))
        return false;
    if (account.provider == QStringLiteral("gmail") && gmailImportant.match(mailbox.path).hasMatch())
        return false;
    return true;
}

FolderRole MailService::Detail::roleOf(const imap::Mailbox &mailbox)
{
    // QString::toLower is locale-independent: a capital dotted İ never becomes a plain i.
    const QString name = mailbox.name.toLower();
    if (mailbox.hasAttribute(QStringLiteral("\\Inbox")) || name == QStringLiteral("inbox")
        || mailbox.path.toUpper() == QStringLiteral("INBOX"))
        return FolderRole::inbox;
    if (hasAny(mailbox, {"\\Sent"}))
        return FolderRole::sent;
    if (hasAny(mailbox, {"\\Drafts"}))
        return FolderRole::drafts;
    if (hasAny(mailbox, {"\\Junk", "\\Spam"}))
        return FolderRole::junk;
    if (hasAny(mailbox, {"\\Trash"}))
        return FolderRole::trash;
    if (hasAny(mailbox, {"\\Archive"}))
        return FolderRole::archive;
    if (nameIn(name, {u"sent", u"sent items", u"sent messages", u"gönderilenler", u"gönderilmiş öğeler"}))
        return FolderRole::sent;
    if (nameIn(name, {u"drafts", u"taslaklar"}))
        return FolderRole::drafts;
    if (nameIn(name, {u"junk", u"spam", u"junk e-mail", u"gereksiz", u"istenmeyen"}))
        return FolderRole::junk;
    if (nameIn(name, {u"trash", u"deleted items", u"deleted messages", u"çöp kutusu", u"silinmiş öğeler"}))
        return FolderRole::trash;
    if (nameIn(name, {u"archive", u"arşiv"}))
        return FolderRole::archive;
    return FolderRole::other;
}

int MailService::Detail::rank(FolderRole role)
{
    switch (role) {
    case FolderRole::inbox: return 0;
    case FolderRole::sent: return 1;
    case FolderRole::archive: return 2;
    case FolderRole::other: return 3;
    case FolderRole::drafts: return 4;
    case FolderRole::junk: return 5;
    case FolderRole::trash: return 6;
    }
    return 3;
}

bool MailService::Detail::isBulk(const MimeMessage &header)
{
    if (header.header(QStringLiteral("List-Unsubscribe")) || header.header(QStringLiteral("List-Id")))
        return true;
    if (const auto precedence = header.header(QStringLiteral("Precedence"))) {
        const QString p = precedence->toLower();
        if (p.contains(QStringLiteral("bulk")) || p.contains(QStringLiteral("list")) || p.contains(QStringLiteral("junk")))
            return true;
    }
    if (const auto autoSubmitted = header.header(QStringLiteral("Auto-Submitted")))
        return autoSubmitted->trimmed().toLower() != QStringLiteral("no");
    return false;
}

std::pair<QString, QString> MailService::Detail::extractBody(const MimeMessage &message)
{
    QString html = message.htmlBody();
    QString text = message.textBody();
    if (text.trimmed().isEmpty() && !html.isEmpty())
        text = htmlToText(html);
    return {html, normalizeText(text)};
}

QList<AttachmentInfo> MailService::Detail::attachments(const std::optional<imap::BodyPart> &structure,
                                                       const std::optional<QString> &html)
{
    return attachmentList(structure, nullptr, html);
}

qint64 MailService::Detail::dateOf(const MimeMessage &header, const imap::Message &fetched, qint64 now)
{
    if (const std::optional<qint64> date = header.date())
        return *date;
    if (fetched.internalDate)
        return *fetched.internalDate;
    return header.receivedDate().value_or(now);
}

NewMail MailService::Detail::row(const Account &account, qint64 folderId, const imap::Message &fetched,
                                 const MimeMessage &header, const std::optional<MimeMessage> &full, qint64 now)
{
    const QList<MimeAddress> from = header.from();
    const std::optional<QString> inReplyTo = header.header(QStringLiteral("In-Reply-To"));

    NewMail mail;
    std::optional<QString> html;
    if (full) {
        std::tie(mail.bodyHtml, mail.bodyText) = extractBody(*full);
        mail.snippet = makeSnippet(mail.bodyText);
        html = mail.bodyHtml;
    }
    // Without the server's structure (one we could not read) the parsed message names the parts.
    QList<AttachmentInfo> parts = attachmentList(fetched.structure, full ? &*full : nullptr, html);
    mail.hasAttachments = std::any_of(parts.cbegin(), parts.cend(), [](const AttachmentInfo &a) { return !a.isInline; });
    const UidFlags flags = flagsOf(fetched);

    mail.accountId = account.id.value_or(0);
    mail.folderId = folderId;
    mail.uid = fetched.uid.value_or(0);
    mail.messageId = header.messageId().trimmed();
    if (inReplyTo)
        mail.inReplyTo = inReplyTo->trimmed();
    if (!from.isEmpty()) {
        mail.fromName = from.first().name;
        mail.fromEmail = from.first().email.toLower();
    }
    mail.to = addressList(header.to());
    mail.cc = addressList(header.cc());
    mail.subject = header.subject();
    mail.date = dateOf(header, fetched, now);
    mail.hasBody = full.has_value();
    mail.size = fetched.size.value_or(0);
    mail.seen = flags.seen;
    mail.flagged = flags.flagged;
    mail.answered = flags.answered;
    mail.bulk = isBulk(header);
    mail.attachments = std::move(parts);
    return mail;
}

// ---- Syncing

QCoro::Task<QList<qint64>> MailService::syncAccount(Account account, std::function<void(QString)> progress,
                                                    SyncOptions options)
{
    if (!account.id)
        throw MailServiceException::accountNotStored();
    const qint64 accountId = *account.id;
    const auto alive = alive_.guard();

    // Failures of these two steps reach the caller without touching the account row.
    const QString secret = co_await password(account);
    if (!alive)
        co_return QList<qint64>();
    std::unique_ptr<imap::Client> opened = co_await openImap(account, secret, options_.timeouts, options_.imapLimits);
    const ImapSession client(std::move(opened));
    if (!alive)
        co_return QList<qint64>();

    QList<qint64> ids;
    std::exception_ptr failure;
    try {
        QList<imap::Mailbox> mailboxes;
        {
            const QString reference, pattern = QStringLiteral("*");
            const QList<imap::Mailbox> listed = co_await client->list(reference, pattern);
            for (const imap::Mailbox &m : listed)
                if (Detail::keepMailbox(m, account))
                    mailboxes << m;
        }
        if (!alive)
            co_return QList<qint64>();
        // An empty answer says nothing about what the server holds; it must not empty the store.
        if (!options.quick && !mailboxes.isEmpty()) {
            QSet<QString> paths;
            for (const imap::Mailbox &m : mailboxes)
                paths.insert(m.path);
            db_.removeFoldersNotIn(accountId, paths);
        }
        std::stable_sort(mailboxes.begin(), mailboxes.end(), [](const imap::Mailbox &a, const imap::Mailbox &b) {
            return Detail::rank(Detail::roleOf(a)) < Detail::rank(Detail::roleOf(b));
        });
        for (const imap::Mailbox &mailbox : mailboxes) {
            const FolderRole role = Detail::roleOf(mailbox);
            if (options.quick && role != FolderRole::inbox)
                continue;
            if (role == FolderRole::trash) {
                db_.upsertFolder(accountId, mailbox.path, mailbox.name, role);
                continue;
            }
            if (progress)
                progress(account.email + QStringLiteral(" · ") + mailbox.name);
            const QList<qint64> folderIds = co_await syncFolder(client.get(), account, mailbox, role);
            if (!alive)
                co_return QList<qint64>();
            ids += folderIds;
        }
    } catch (const net::Error &e) {
        failure = std::make_exception_ptr(serverFailure(Protocol::imap, e, account.imapHost, account.imapPort));
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        // A failure that outlived the service is the caller's alone: the store went with it.
        if (!alive)
            std::rethrow_exception(failure);
        QString text;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            text = failureText(e);
        } catch (...) {
            text = QStringLiteral("Bilinmeyen hata");
        }
        db_.markAccountSync(accountId, text);
        std::rethrow_exception(failure);
    }
    db_.markAccountSync(accountId);
    co_return ids;
}

QCoro::Task<QList<qint64>> MailService::syncFolder(imap::Client *client, Account account, imap::Mailbox mailbox,
                                                   FolderRole role)
{
    const auto alive = alive_.guard();
    const Pass pass = std::make_shared<FolderPass>();
    pass->key = db_.upsertFolder(account.id.value_or(0), mailbox.path, mailbox.name, role);
    pass->account = std::move(account);
    pass->mailbox = std::move(mailbox);
    pass->role = role;

    const bool hasMessages = co_await selectFolder(client, pass);
    if (!alive || !hasMessages)
        co_return QList<qint64>();
    co_await fetchNewHeaders(client, pass);
    if (!alive)
        co_return QList<qint64>();
    co_await fetchBodies(client, pass);
    if (!alive)
        co_return QList<qint64>();
    const QList<qint64> ids = storeNew(*pass);
    co_await refreshFlags(client, pass);
    if (!alive)
        co_return QList<qint64>();
    db_.setFolderSyncState(pass->key.id, pass->highest, pass->selected.uidValidity);
    co_return ids;
}

QCoro::Task<bool> MailService::selectFolder(imap::Client *client, Pass pass)
{
    const auto alive = alive_.guard();
    pass->selected = co_await client->select(pass->mailbox.path);
    if (!alive)
        co_return false;
    const FolderKey &key = pass->key;
    const std::optional<qint64> validity = pass->selected.uidValidity;
    pass->start = key.lastUid;
    if (key.uidValidity && key.uidValidity != validity) {
        // The server renumbered the folder: what is stored names other messages now.
        db_.clearFolder(key.id);
        pass->start = 0;
    }
    if (pass->selected.exists <= 0) {
        db_.clearFolder(key.id);
        db_.setFolderSyncState(key.id, 0, validity);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> MailService::fetchNewHeaders(imap::Client *client, Pass pass)
{
    const auto alive = alive_.guard();
    HeaderFetchRequest request;
    request.items = kHeaderItems;
    request.minimalItems = kMinimalHeaderItems;
    request.aboveUid = pass->start;
    if (pass->start > 0) {
        request.set = QString::number(pass->start + 1) + QStringLiteral(":*");
        request.byUid = true;
    } else {
        const qint64 exists = pass->selected.exists;
        const qint64 window = pass->role == FolderRole::inbox ? kInboxWindow : kFolderWindow;
        const qint64 first = std::max<qint64>(1, exists - window + 1);
        request.set = QString::number(first) + u':' + QString::number(exists);
    }
    HeaderFetch fetched = co_await fetchHeaders(client, request);
    if (!alive)
        co_return;

    // New messages in the server's order. An open range always returns the newest message, and
    // unsolicited FETCH answers may ride along; both are dropped. A message that could not be
    // read at all is counted past, so it is not fetched again on every sync.
    pass->highest = pass->start;
    for (const qint64 uid : fetched.unreadable)
        pass->highest = std::max(pass->highest, uid);
    for (imap::Message &m : fetched.messages) {
        const qint64 uid = m.uid.value_or(0);
        if (uid <= pass->start || pass->indexOfUid.contains(uid) || !m.sections.contains(QStringLiteral("HEADER")))
            continue;
        pass->highest = std::max(pass->highest, uid);
        std::optional<MimeMessage> header = MimeMessage::parse(m.sections.value(QStringLiteral("HEADER")));
        if (!header) {
            qDebug() << "sync: skipping a message whose header is too large, UID" << uid << "in" << pass->mailbox.path;
            continue;
        }
        pass->indexOfUid.insert(uid, qsizetype(pass->pending.size()));
        pass->pending.push_back(FolderPass::Pending{std::move(m), std::move(*header), std::nullopt});
    }
}

QCoro::Task<> MailService::fetchBodies(imap::Client *client, Pass pass)
{
    const auto alive = alive_.guard();
    // Only the records of a batch are kept, so the raw bytes of one batch at most are held at once.
    QList<qint64> small;
    for (const FolderPass::Pending &p : pass->pending)
        if (p.fetched.size.value_or(0) <= kMaxSyncBodyBytes)
            small << *p.fetched.uid;
    for (qsizetype at = 0; at < small.size(); at += kBodyBatch) {
        const QList<qint64> batch = small.mid(at, kBodyBatch);
        const QString set = uidList(batch);
        QList<imap::Message> bodies = co_await client->uidFetch(set, kBodyItems);
        if (!alive)
            co_return;
        const qint64 now = options_.clock();
        for (const imap::Message &b : bodies) {
            const auto it = pass->indexOfUid.constFind(b.uid.value_or(0));
            if (it == pass->indexOfUid.cend() || !batch.contains(*b.uid) || !b.sections.contains(QString()))
                continue;
            FolderPass::Pending &p = pass->pending[size_t(*it)];
            if (p.mail)
                continue;
            const std::optional<MimeMessage> full = MimeMessage::parse(b.sections.value(QString()));
            if (!full)
                qDebug() << "sync: a message does not parse, stored without body, UID" << *b.uid << "in" << pass->mailbox.path;
            p.mail = Detail::row(pass->account, pass->key.id, p.fetched, p.header, full, now);
        }
    }
}

QList<qint64> MailService::storeNew(FolderPass &pass)
{
    QList<NewMail> mails;
    mails.reserve(qsizetype(pass.pending.size()));
    const qint64 now = options_.clock();
    for (FolderPass::Pending &p : pass.pending)
        mails << (p.mail ? std::move(*p.mail) : Detail::row(pass.account, pass.key.id, p.fetched, p.header, std::nullopt, now));

    QList<qint64> ids;
    const QList<std::optional<qint64>> inserted = db_.runInTransaction([&] { return db_.insertMails(mails); });
    for (const std::optional<qint64> &id : inserted)
        if (id)
            ids << *id;
    return ids;
}

QCoro::Task<> MailService::refreshFlags(imap::Client *client, Pass pass)
{
    const auto alive = alive_.guard();
    // Only a FETCH that completed cleanly gets here; a failing one throws before anything is
    // deleted.
    const std::optional<qint64> minUid = db_.minUid(pass->key.id);
    if (!minUid || pass->key.lastUid <= 0)
        co_return;
    QHash<qint64, UidFlags> flags;
    {
        const QString range = QString::number(*minUid) + QStringLiteral(":*");
        const QString items = QStringLiteral("(UID FLAGS)");
        const QList<imap::Message> answers = co_await client->uidFetch(range, items);
        if (!alive)
            co_return;
        for (const imap::Message &m : answers)
            if (m.uid && m.flags)
                flags.insert(*m.uid, flagsOf(m));
    }
    // "M:*" always names at least the newest message of a mailbox that is not empty; an answer
    // without any is incomplete and must not count as "everything was expunged".
    if (flags.isEmpty()) {
        qDebug() << "sync: the flags refresh of" << pass->mailbox.path << "returned nothing; no deletions";
        co_return;
    }
    for (const FolderPass::Pending &p : pass->pending)
        flags.insert(*p.fetched.uid, flagsOf(p.fetched));
    db_.applyFlags(pass->key.id, *minUid, flags);
}
