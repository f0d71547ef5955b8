// MailService: mirroring an account's folders and recent messages into the store.
#include "mail/mail_service.h"

#include "core/failure.h"
#include "mail/attachment_list.h"
#include "mail/header_fetch.h"
#include "mail/large_message.h"
#include "mail/mail_service_internal.h"
#include "mail/mail_text.h"
#include "mail/mime_message.h"
#include "mail/parse_pool.h"
#include "mail/recipient.h"
#include "model/attachment_info.h"
#include "store/app_db.h"
#include "store/store_writer.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <deque>
#include <stdexcept>
#include <tuple>
#include <vector>

using namespace mail_service_internal;

namespace {

const QString kHeaderItems = QStringLiteral("(UID FLAGS RFC822.SIZE INTERNALDATE BODYSTRUCTURE BODY.PEEK[HEADER])");
// For a message whose body structure cannot be read: what a row needs besides it.
const QString kMinimalHeaderItems = QStringLiteral("(UID FLAGS RFC822.SIZE INTERNALDATE BODY.PEEK[HEADER])");
const QString kBodyItems = QStringLiteral("(UID BODY.PEEK[])");
// For a message whose header-level answer is beyond the client's limits even so: the first part
// of its header, enough for the fields a row shows.
const QString kPartialHeaderItems = QStringLiteral("(UID FLAGS RFC822.SIZE INTERNALDATE BODY.PEEK[HEADER]<0.65536>)");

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

// The list as the fields write it, a name with a comma in quotes, so it reads back whole.
QString addressListText(const QList<MimeAddress> &addresses)
{
    QList<Recipient> list;
    for (const MimeAddress &a : addresses)
        list << Recipient{a.name, a.email};
    return Recipient::listText(list);
}

UidFlags flagsOf(const imap::Message &m)
{
    UidFlags f;
    f.seen = m.hasFlag(QStringLiteral("\\Seen"));
    f.flagged = m.hasFlag(QStringLiteral("\\Flagged"));
    f.answered = m.hasFlag(QStringLiteral("\\Answered"));
    return f;
}

double elapsedMs(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

} // namespace

struct MailService::FolderPass {
    Account account;
    imap::Mailbox mailbox;
    FolderRole role = FolderRole::other;
    FolderKey key; // the folder as stored before this sync
    imap::Selected selected;
    qint64 start = 0;   // new messages have UIDs above this
    qint64 highest = 0; // the folder's last UID once this sync is stored
    // The header-level answers of the new messages, in the server's order; each is moved out
    // when its batch goes to the parse pool.
    std::vector<imap::Message> pending;
    QHash<qint64, UidFlags> newFlags; // the flags the header answers carried, by UID
    QSet<qint64> tooLarge;            // read in part: stored with a note instead of the body
};

struct MailService::FolderQueue {
    struct Folder {
        imap::Mailbox mailbox;
        FolderRole role = FolderRole::other;
    };
    Account account;
    std::function<void(QString)> progress;
    std::vector<Folder> folders; // in the order of their rank
    size_t next = 0;             // the next folder a session takes
    std::vector<QList<qint64>> ids; // the new messages' ids, per folder
    std::exception_ptr failure;     // the first failure; no session takes another folder then
    std::vector<bool> signingIn;    // per further session: not yet signed in (or refused)
};

void MailService::traceStep(const Pass &pass, const char *stage, const QElapsedTimer &timer, int messages, int batch,
                            qint64 bytes) const
{
    if (!options_.trace)
        return;
    SyncStep step;
    step.folder = pass->mailbox.path;
    step.stage = stage;
    step.batch = batch;
    step.messages = messages;
    step.bytes = bytes;
    step.ms = elapsedMs(timer);
    options_.trace(step);
}

namespace {

// A new message on its way to the parse pool: the header-level answer and, when it was
// fetched, the whole message.
struct Fetched {
    imap::Message header;
    std::optional<QByteArray> whole;
    bool tooLarge = false; // beyond what the client holds: never fetched whole
};

// One batch of the pipeline: a run of the new messages in the server's order, holding the
// SyncPipeline::batch (or, last, fewer) small ones fetched whole by one UID FETCH and the larger
// ones among them.
struct Batch {
    size_t first = 0;
    size_t end = 0;
    QList<qint64> wholeUids;
};

std::vector<Batch> planBatches(const std::vector<imap::Message> &pending, const QSet<qint64> &tooLarge,
                               qint64 maxBodyBytes, int batchSize)
{
    std::vector<Batch> batches;
    Batch current;
    for (size_t i = 0; i < pending.size(); ++i) {
        if (pending[i].size.value_or(0) <= maxBodyBytes && !tooLarge.contains(pending[i].uid.value_or(0)))
            current.wholeUids << pending[i].uid.value_or(0);
        current.end = i + 1;
        if (current.wholeUids.size() == batchSize) {
            batches.push_back(current);
            current = Batch{i + 1, i + 1, {}};
        }
    }
    if (current.end > current.first)
        batches.push_back(current);
    return batches;
}

constexpr qsizetype kMaxTextPerTransaction = 512 * 1024; // UTF-16 units of body text and HTML
constexpr qsizetype kMaxMailsPerTransaction = 25;

// Consecutive runs of the records, each holding at most maxText units of text (or one record)
// and at most maxMails records.
std::vector<QList<NewMail>> splitByText(QList<NewMail> records, qsizetype maxText, qsizetype maxMails)
{
    std::vector<QList<NewMail>> parts;
    qsizetype text = 0;
    for (NewMail &r : records) {
        const qsizetype size = r.bodyText.size() + r.bodyHtml.size();
        if (parts.empty() || parts.back().size() >= maxMails || (text + size > maxText && !parts.back().isEmpty())) {
            parts.emplace_back();
            text = 0;
        }
        text += size;
        parts.back() << std::move(r);
    }
    return parts;
}

// The record of one new message: runs on the parse pool.
std::optional<NewMail> buildRecord(const Account &account, qint64 folderId, const QString &path, Fetched f, qint64 now)
{
    const qint64 uid = f.header.uid.value_or(0);
    std::optional<MimeMessage> header = MimeMessage::parse(f.header.sections.value(QStringLiteral("HEADER")));
    if (!header) {
        // Counted past all the same, so it is not fetched again on every sync.
        qDebug() << "sync: skipping a message whose header does not parse, UID" << uid << "in" << path;
        return std::nullopt;
    }
    std::optional<MimeMessage> full;
    if (f.whole) {
        full = MimeMessage::parse(*f.whole);
        f.whole.reset();
        if (!full)
            qDebug() << "sync: a message does not parse, stored without body, UID" << uid << "in" << path;
    }
    NewMail mail = MailService::Detail::row(account, folderId, f.header, *header, full, now);
    if (f.tooLarge) {
        // Its body is never asked for again: it would be refused the same way.
        mail.bodyText = tooLargeNote();
        mail.snippet = makeSnippet(mail.bodyText);
        mail.hasBody = true;
    }
    return mail;
}

} // namespace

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
    mail.to = addressListText(header.to());
    mail.cc = addressListText(header.cc());
    if (const QList<MimeAddress> replyTo = header.replyTo(); !replyTo.isEmpty())
        mail.replyTo = addressListText(replyTo);
    if (const std::optional<QString> refs = header.header(QStringLiteral("References")))
        mail.refs = refs->simplified();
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

namespace {

// The rows a failed folder sync stored, taken out again in one transaction.
QCoro::Task<> takeOutSyncedRows(StoreWriter &writer, QList<qint64> ids)
{
    QCoro::Task<> undone = writer.run([ids](AppDb &db) {
        for (qint64 id : ids)
            db.deleteMail(id);
    });
    co_await std::move(undone);
}

} // namespace

QCoro::Task<QList<qint64>> MailService::syncAccount(Account account, std::function<void(QString)> progress,
                                                    SyncOptions options)
{
    if (!account.id)
        throw MailServiceException::accountNotStored();
    const qint64 accountId = *account.id;
    const auto alive = alive_.guard();

    // A secret that is not there is the account's last error like a failure of the sync after
    // the sign-in; a failure of the sign-in itself reaches the caller without touching the row.
    std::exception_ptr failure;
    QString secret;
    try {
        secret = co_await password(account);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive && !failure)
        co_return QList<qint64>();
    std::unique_ptr<imap::Client> opened;
    if (!failure)
        opened = co_await openImap(account, secret, options_.timeouts, options_.imapLimits);
    const ImapSession client(std::move(opened));
    if (!alive && !failure)
        co_return QList<qint64>();

    QList<qint64> ids;
    if (!failure) try {
        if (const QList<qint64> left = syncLeftovers_.value(accountId); !left.isEmpty()) {
            QCoro::Task<> undone = takeOutSyncedRows(writer_, left);
            co_await std::move(undone);
            if (!alive)
                co_return QList<qint64>();
            syncLeftovers_.remove(accountId);
        }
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
            QCoro::Task<> removed = writer_.run([accountId, paths](AppDb &db) { db.removeFoldersNotIn(accountId, paths); });
            co_await std::move(removed);
            if (!alive)
                co_return QList<qint64>();
        }
        std::stable_sort(mailboxes.begin(), mailboxes.end(), [](const imap::Mailbox &a, const imap::Mailbox &b) {
            return Detail::rank(Detail::roleOf(a)) < Detail::rank(Detail::roleOf(b));
        });
        const auto queue = std::make_shared<FolderQueue>();
        queue->account = account;
        queue->progress = progress;
        for (const imap::Mailbox &mailbox : mailboxes) {
            const FolderRole role = Detail::roleOf(mailbox);
            if (options.quick && role != FolderRole::inbox && !(options.withSent && role == FolderRole::sent))
                continue;
            queue->folders.push_back({mailbox, role});
        }
        queue->ids.resize(queue->folders.size());
        // Each folder is synced whole on one session, its rows stored before its sync state; the
        // sessions take the folders in turn, so their round trips and the writer's commits
        // overlap. The others are opened only when there are enough folders to share.
        std::vector<QCoro::Task<>> others;
        if (queue->folders.size() >= kFoldersForMoreSessions)
            for (int i = 1; i < options_.pipeline.sessions; ++i) {
                queue->signingIn.push_back(true);
                others.push_back(syncQueuedOnNewSession(account, secret, queue, others.size()));
            }
        QCoro::Task<> first = syncQueued(client.get(), queue);
        co_await std::move(first);
        // Every folder is taken now (or the sync failed), so a session still signing in would
        // take none: the sync ends without waiting for it, and it closes once it is in. The
        // sessions that hold a folder are awaited.
        for (size_t i = 0; i < others.size(); ++i) {
            QCoro::Task<> other = std::move(others[i]);
            if (queue->signingIn[i])
                fireAndForget(std::move(other), QStringLiteral("a further IMAP session"));
            else
                co_await std::move(other);
        }
        if (!alive)
            co_return QList<qint64>();
        if (queue->failure)
            std::rethrow_exception(queue->failure);
        for (const QList<qint64> &folderIds : queue->ids)
            ids += folderIds;
    } catch (const net::Error &e) {
        failure = std::make_exception_ptr(serverFailure(Protocol::imap, e, account.imapHost, account.imapPort));
    } catch (...) {
        failure = std::current_exception();
    }

    std::optional<QString> error;
    if (failure) {
        // A failure that outlived the service is the caller's alone: the store went with it.
        if (!alive)
            std::rethrow_exception(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            error = failureText(e);
        } catch (...) {
            error = QStringLiteral("Bilinmeyen hata");
        }
    }
    std::exception_ptr recordFailure;
    try {
        QCoro::Task<> marked = writer_.run([accountId, error](AppDb &db) { db.markAccountSync(accountId, error); });
        co_await std::move(marked);
    } catch (...) {
        recordFailure = std::current_exception();
    }
    // The sync's own failure is the one the caller learns; one of recording it comes second.
    if (failure)
        std::rethrow_exception(failure);
    if (recordFailure)
        std::rethrow_exception(recordFailure);
    co_return ids;
}

QCoro::Task<> MailService::syncQueued(imap::Client *client, std::shared_ptr<FolderQueue> queue)
{
    const auto alive = alive_.guard();
    const Account &account = queue->account;
    const qint64 accountId = account.id.value_or(0);
    try {
        while (!queue->failure && queue->next < queue->folders.size()) {
            const size_t n = queue->next++;
            const imap::Mailbox mailbox = queue->folders[n].mailbox;
            const FolderRole role = queue->folders[n].role;
            if (role == FolderRole::trash) {
                const QString path = mailbox.path, name = mailbox.name;
                QCoro::Task<> registered =
                    writer_.run([accountId, path, name, role](AppDb &db) { db.upsertFolder(accountId, path, name, role); });
                co_await std::move(registered);
                if (!alive)
                    co_return;
                continue;
            }
            if (queue->progress)
                queue->progress(account.email + QStringLiteral(" · ") + folderLabel(mailbox.name, role));
            QCoro::Task<QList<qint64>> synced = syncFolder(client, account, mailbox, role);
            QList<qint64> folderIds = co_await std::move(synced);
            if (!alive)
                co_return;
            queue->ids[n] = std::move(folderIds);
        }
    } catch (const net::Error &e) {
        if (!queue->failure)
            queue->failure = std::make_exception_ptr(serverFailure(Protocol::imap, e, account.imapHost, account.imapPort));
    } catch (...) {
        if (!queue->failure)
            queue->failure = std::current_exception();
    }
}

QCoro::Task<> MailService::syncQueuedOnNewSession(Account account, QString secret, std::shared_ptr<FolderQueue> queue,
                                                   size_t session)
{
    const auto alive = alive_.guard();
    std::unique_ptr<imap::Client> opened;
    try {
        opened = co_await openImap(account, secret, options_.timeouts, options_.imapLimits);
        queue->signingIn[session] = false;
    } catch (const std::exception &e) {
        queue->signingIn[session] = false;
        // A server that allows one session less than asked (or none more now): the first
        // session syncs every folder.
        qDebug() << "sync: no further IMAP session for" << account.email << "-" << failureText(e);
        co_return;
    }
    const ImapSession client(std::move(opened));
    if (!alive)
        co_return;
    QCoro::Task<> synced = syncQueued(client.get(), queue);
    co_await std::move(synced);
}

QCoro::Task<QList<qint64>> MailService::syncFolder(imap::Client *client, Account account, imap::Mailbox mailbox,
                                                   FolderRole role)
{
    const auto alive = alive_.guard();
    const Pass pass = std::make_shared<FolderPass>();
    {
        const qint64 accountId = account.id.value_or(0);
        const QString path = mailbox.path, name = mailbox.name;
        QCoro::Task<FolderKey> upserted =
            writer_.run([accountId, path, name, role](AppDb &db) { return db.upsertFolder(accountId, path, name, role); });
        pass->key = co_await std::move(upserted);
        if (!alive)
            co_return QList<qint64>();
    }
    pass->account = std::move(account);
    pass->mailbox = std::move(mailbox);
    pass->role = role;

    const bool hasMessages = co_await selectFolder(client, pass);
    if (!alive || !hasMessages)
        co_return QList<qint64>();
    co_await fetchNewHeaders(client, pass);
    if (!alive)
        co_return QList<qint64>();
    const QList<qint64> ids = co_await storeNew(client, pass);
    if (!alive)
        co_return QList<qint64>();
    const qint64 folderId = pass->key.id, highest = pass->highest;
    const imap::Selected &selected = pass->selected;
    const auto last = seen_.constFind(folderId);
    const bool unchanged = last != seen_.cend() && ids.isEmpty() && pass->pending.empty() && selected.uidNext
                           && selected.highestModseq && last->uidValidity == selected.uidValidity
                           && last->uidNext == *selected.uidNext && last->exists == selected.exists
                           && last->highestModseq == *selected.highestModseq;
    seen_.remove(folderId);
    if (!unchanged) {
        co_await refreshFlags(client, pass);
        if (!alive)
            co_return QList<qint64>();
    }
    const std::optional<qint64> validity = pass->selected.uidValidity;
    QCoro::Task<> saved =
        writer_.run([folderId, highest, validity](AppDb &db) { db.setFolderSyncState(folderId, highest, validity); });
    co_await std::move(saved);
    if (alive && pass->selected.uidNext && pass->selected.highestModseq)
        seen_.insert(folderId, FolderSeen{pass->selected.uidValidity, *pass->selected.uidNext, pass->selected.exists,
                                          *pass->selected.highestModseq});
    co_return ids;
}

QCoro::Task<bool> MailService::selectFolder(imap::Client *client, Pass pass)
{
    const auto alive = alive_.guard();
    QElapsedTimer timer;
    timer.start();
    const bool condstore = client->hasCapability(QStringLiteral("CONDSTORE"));
    pass->selected = co_await client->select(pass->mailbox.path, condstore);
    if (!alive)
        co_return false;
    traceStep(pass, "select", timer, int(pass->selected.exists));
    const FolderKey &key = pass->key;
    const std::optional<qint64> validity = pass->selected.uidValidity;
    const qint64 folderId = key.id;
    pass->start = key.lastUid;
    // The server renumbered the folder: what is stored names other messages now.
    const bool renumbered = key.uidValidity && key.uidValidity != validity;
    if (renumbered)
        pass->start = 0;
    const bool empty = pass->selected.exists <= 0;
    if (renumbered || empty)
        seen_.remove(folderId);
    if (renumbered || empty) {
        QCoro::Task<> cleared = writer_.run([folderId, empty, validity](AppDb &db) {
            db.clearFolder(folderId);
            if (empty)
                db.setFolderSyncState(folderId, 0, validity);
        });
        co_await std::move(cleared);
        if (!alive)
            co_return false;
    }
    co_return !empty;
}

QCoro::Task<> MailService::fetchNewHeaders(imap::Client *client, Pass pass)
{
    const auto alive = alive_.guard();
    HeaderFetchRequest request;
    request.items = kHeaderItems;
    request.minimalItems = kMinimalHeaderItems;
    request.partialItems = kPartialHeaderItems;
    request.aboveUid = pass->start;
    pass->highest = pass->start;
    // Every UID the server gave so far is at most the stored last one: nothing is new, and
    // nothing is asked (the open range would bring the newest message again, however large).
    const std::optional<qint64> uidNext = pass->selected.uidNext;
    if (pass->start > 0 && uidNext && *uidNext <= pass->start + 1)
        co_return;
    if (pass->start > 0) {
        request.set = QString::number(pass->start + 1) + QStringLiteral(":*");
        request.byUid = true;
    } else {
        const qint64 exists = pass->selected.exists;
        const qint64 window = pass->role == FolderRole::inbox ? options_.windows.inbox : options_.windows.folder;
        const qint64 first = std::max<qint64>(1, exists - window + 1);
        request.set = QString::number(first) + u':' + QString::number(exists);
    }
    QElapsedTimer timer;
    timer.start();
    HeaderFetch fetched = co_await fetchHeaders(client, request);
    if (!alive)
        co_return;
    traceStep(pass, "headers", timer, int(fetched.messages.size()));

    // New messages in the server's order. An open range always returns the newest message, and
    // unsolicited FETCH answers may ride along; both are dropped. A message that could not be
    // read at all is counted past, so it is not fetched again on every sync. Headers are parsed
    // on the parse pool with their bodies (storeNew).
    // The fetch named every message up to the newest, so the UIDs below UIDNEXT that it did not
    // bring are gone: counted past, the next sync asks nothing when nothing came meanwhile.
    const bool answered = !fetched.messages.isEmpty() || !fetched.unreadable.isEmpty();
    if (answered && uidNext)
        pass->highest = std::max(pass->highest, *uidNext - 1);
    for (const qint64 uid : fetched.unreadable)
        pass->highest = std::max(pass->highest, uid);
    pass->tooLarge = QSet<qint64>(fetched.partial.cbegin(), fetched.partial.cend());
    for (imap::Message &m : fetched.messages) {
        const qint64 uid = m.uid.value_or(0);
        if (uid <= pass->start || pass->newFlags.contains(uid) || !m.sections.contains(QStringLiteral("HEADER")))
            continue;
        pass->highest = std::max(pass->highest, uid);
        pass->newFlags.insert(uid, flagsOf(m));
        pass->pending.push_back(std::move(m));
    }
}

QCoro::Task<QList<qint64>> MailService::storeNew(imap::Client *client, Pass pass)
{
    const auto alive = alive_.guard();
    // A whole message must also fit one answer of the client's.
    const qint64 maxBody = std::min(kMaxSyncBodyBytes, options_.imapLimits.maxLiteral);
    const int batchSize = std::max(1, options_.pipeline.batch);
    const size_t ahead = size_t(std::max(1, options_.pipeline.inFlight));
    const std::vector<Batch> batches = planBatches(pass->pending, pass->tooLarge, maxBody, batchSize);
    const Account account = pass->account;
    const qint64 folderId = pass->key.id;
    const QString path = pass->mailbox.path;

    // The fetches of the next batches are on the wire (pipelined) while a batch is parsed and
    // stored, so the server never waits for us; at most ahead + 1 batches of raw bytes are held.
    // inFlight[i] is the fetch of batch fetchedUpTo - inFlight.size() + i (none for a batch of
    // large messages only).
    std::deque<std::optional<QCoro::Task<QList<imap::Message>>>> inFlight;
    size_t fetchedUpTo = 0;
    const auto fetchAhead = [&](size_t from) {
        while (fetchedUpTo < batches.size() && fetchedUpTo < from + ahead) {
            const Batch &b = batches[fetchedUpTo++];
            if (b.wholeUids.isEmpty())
                inFlight.emplace_back(std::nullopt);
            else
                inFlight.emplace_back(client->uidFetchPipelined(uidList(b.wholeUids), kBodyItems));
        }
    };
    // The transactions of the batches parsed, queued on the writer while the next batches arrive
    // and are parsed, at most SyncPipeline::queuedMails mails (or one batch) in all; the writer
    // takes those waiting together into one transaction (runGrouped). Awaited in order, so ids
    // keep the server's order.
    struct Storing {
        QCoro::Task<QList<std::optional<qint64>>> committed;
        int mails = 0;
        int batch = 0;
    };
    std::deque<Storing> storing;
    int storingMails = 0; // in those transactions
    const int queuedMails = std::max(1, options_.pipeline.queuedMails);
    QList<qint64> ids;
    std::exception_ptr failure;
    bool gone = false; // the service went away: stop, touching nothing of it
    try {
        fetchAhead(0);
        // Batch n's parse runs on the pool while batch n - 1's records are queued on the writer
        // (after its batch n - 2 committed); one pass more takes the last parse.
        std::optional<QCoro::Task<QList<std::optional<NewMail>>>> parsing;
        for (size_t n = 0; n <= batches.size() && !gone; ++n) {
            QElapsedTimer timer;
            timer.start();
            std::optional<QCoro::Task<QList<std::optional<NewMail>>>> started;
            if (n < batches.size()) {
                const Batch &batch = batches[n];
                QList<imap::Message> bodies;
                std::optional<QCoro::Task<QList<imap::Message>>> next = std::move(inFlight.front());
                inFlight.pop_front();
                if (next) {
                    QCoro::Task<QList<imap::Message>> arriving = std::move(*next);
                    next.reset();
                    try {
                        bodies = co_await std::move(arriving);
                    } catch (const net::Error &e) {
                        // An answer we refused was read to its end: the batch is stored without
                        // bodies, which come when each message is opened.
                        if (!e.refused())
                            throw;
                        qDebug() << "sync: the bodies of a batch in" << path << "were refused:" << e.message();
                    }
                }
                if ((gone = !alive))
                    break;
                if (options_.trace) {
                    qint64 bytes = 0;
                    for (const imap::Message &b : bodies)
                        bytes += b.sections.value(QString()).size();
                    traceStep(pass, "bodies", timer, int(bodies.size()), int(n), bytes);
                }
                fetchAhead(n + 1);

                // The whole message of each UID asked for, the first answer carrying it winning.
                QHash<qint64, QByteArray> whole;
                for (imap::Message &b : bodies) {
                    const qint64 uid = b.uid.value_or(0);
                    if (b.uid && batch.wholeUids.contains(uid) && !whole.contains(uid) && b.sections.contains(QString()))
                        whole.insert(uid, b.sections.take(QString()));
                }
                bodies.clear();
                QList<Fetched> inputs;
                inputs.reserve(qsizetype(batch.end - batch.first));
                for (size_t i = batch.first; i < batch.end; ++i) {
                    Fetched f{std::move(pass->pending[i]), std::nullopt, false};
                    f.tooLarge = pass->tooLarge.contains(f.header.uid.value_or(0));
                    if (auto it = whole.find(f.header.uid.value_or(0)); it != whole.end()) {
                        f.whole = std::move(*it);
                        whole.erase(it);
                    }
                    inputs << std::move(f);
                }
                const qint64 now = options_.clock();
                const auto build = [account, folderId, path, now](Fetched f) {
                    return buildRecord(account, folderId, path, std::move(f), now);
                };
                started.emplace(parse_pool::map<std::optional<NewMail>>(std::move(inputs), build));
            }
            if (!parsing) {
                parsing = std::move(started);
                continue;
            }
            const int parsed = int(n) - 1; // the batch whose parse is awaited now
            QCoro::Task<QList<std::optional<NewMail>>> done = std::move(*parsing);
            parsing = std::move(started);
            timer.restart();
            QList<std::optional<NewMail>> built = co_await std::move(done);
            if ((gone = !alive))
                break;
            traceStep(pass, "parse", timer, int(built.size()), parsed);
            QList<NewMail> records;
            records.reserve(built.size());
            for (std::optional<NewMail> &r : built)
                if (r)
                    records << std::move(*r);
            built.clear();
            // A transaction per few hundred kilobytes of text, so that a window write queued
            // meanwhile never waits long behind one (the search index makes large texts costly
            // to store).
            for (QList<NewMail> &part : splitByText(std::move(records), kMaxTextPerTransaction, kMaxMailsPerTransaction)) {
                const int mails = int(part.size());
                storing.push_back({writer_.runGrouped([part = std::move(part)](AppDb &db) { return db.insertMails(part); }),
                                   mails, parsed});
                storingMails += mails;
            }
            timer.restart();
            while (storingMails > queuedMails && !gone) {
                Storing oldest = std::move(storing.front());
                storing.pop_front();
                storingMails -= oldest.mails;
                const QList<std::optional<qint64>> inserted = co_await std::move(oldest.committed);
                gone = !alive;
                for (const std::optional<qint64> &id : inserted)
                    if (id)
                        ids << *id;
                if (!gone)
                    traceStep(pass, "store", timer, oldest.mails, oldest.batch);
                timer.restart();
            }
            if (gone)
                break;
        }
        // A parse still running when the loop ended early holds only its own inputs.
        if (parsing) {
            QCoro::Task<QList<std::optional<NewMail>>> left = std::move(*parsing);
            parsing.reset();
            co_await std::move(left);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Every transaction queued is awaited: the ids of those that committed are the folder's
    // (or, after a failure, to be taken out again).
    {
        QElapsedTimer timer;
        timer.start();
        while (!storing.empty()) {
            Storing oldest = std::move(storing.front());
            storing.pop_front();
            try {
                const QList<std::optional<qint64>> inserted = co_await std::move(oldest.committed);
                for (const std::optional<qint64> &id : inserted)
                    if (id)
                        ids << *id;
                if (!failure && alive)
                    traceStep(pass, "store", timer, oldest.mails, oldest.batch);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
            timer.restart();
        }
    }
    // No command may be left on the wire: the session is closed (or used again) after this.
    while (!inFlight.empty()) {
        std::optional<QCoro::Task<QList<imap::Message>>> arriving = std::move(inFlight.front());
        inFlight.pop_front();
        if (!arriving)
            continue;
        try {
            co_await std::move(*arriving);
        } catch (...) {
        }
    }
    if (gone || !alive)
        co_return ids;
    pass->pending.clear();
    if (!failure)
        co_return ids;
    if (!ids.isEmpty()) {
        // Nothing of a folder whose new messages could not all be stored stays behind; the
        // next sync fetches them again and reports them as new then. When the store refuses
        // that too (the disk is full), the account's next sync takes them out first.
        try {
            QCoro::Task<> undone = takeOutSyncedRows(writer_, ids);
            co_await std::move(undone);
        } catch (...) {
            if (alive)
                syncLeftovers_[pass->account.id.value_or(0)] += ids;
        }
    }
    std::rethrow_exception(failure);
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
    QElapsedTimer timer;
    timer.start();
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
    flags.insert(pass->newFlags);
    const qint64 folderId = pass->key.id, from = *minUid;
    const int known = int(flags.size());
    QCoro::Task<> applied = writer_.run([folderId, from, flags](AppDb &db) { db.applyFlags(folderId, from, flags); });
    co_await std::move(applied);
    if (alive)
        traceStep(pass, "flags", timer, known);
}
