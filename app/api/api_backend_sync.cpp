// The paged cursor sync of the service backend, the directory data and the row builders.
#include "api/api_backend.h"

#include "core/json.h"
#include "core/redact.h"
#include "mail/mail_service_exception.h"
#include "mail/mail_text.h"
#include "mail/parse_pool.h"
#include "mail/recipient.h"
#include "model/account.h"
#include "model/contact.h"
#include "model/signature_item.h"
#include "store/app_db.h"
#include "store/store_writer.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <cstdio>
#include <algorithm>
#include <exception>

namespace {

[[noreturn]] void badSyncShape()
{
    throw ApiFormatException();
}

// A required number of an object.
qint64 requiredInt(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        badSyncShape();
    const std::optional<qint64> v = json::toInt64(*it);
    if (!v)
        badSyncShape();
    return *v;
}

// An optional boolean: missing or null is false; another type is a format failure.
bool optionalBool(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return false;
    if (!it->is_boolean())
        badSyncShape();
    return it->get<bool>();
}

// A required list of objects.
const Json &requiredObjects(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        badSyncShape();
    for (const Json &element : *it) {
        if (!element.is_object())
            badSyncShape();
    }
    return *it;
}

QStringList flagTexts(const Json &flags)
{
    QStringList out;
    if (flags.is_array()) {
        for (const Json &f : flags)
            out.append(json::toText(f));
    }
    return out;
}

qint64 accountIdOf(const Account &account)
{
    if (!account.id)
        throw MailServiceException::accountNotStored();
    return *account.id;
}

qint64 parseDate(const QString &text, qint64 now)
{
    if (text.isEmpty())
        return now;
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    return dt.isValid() ? dt.toMSecsSinceEpoch() : now;
}

struct SyncTarget {
    qint64 id = 0;
    QString path;
    FolderRole role = FolderRole::other;
    QString label; // the folder's name as the sidebar shows it
};

struct ChangedFlags {
    qint64 uid = 0;
    bool seen = false;
    bool flagged = false;
    bool answered = false;
};

// One page of /sync, checked whole before anything of it is written.
struct SyncPage {
    bool reset = false;
    bool more = false;
    QList<NewMail> mails;
    QList<qint64> addedUids;
    QList<ChangedFlags> changed;
    std::optional<QString> present; // none: the service sent no present set
    qint64 lastUid = 0;
    qint64 minUid = 0; // read only with reset
    qint64 uidValidity = 0;
    qint64 modseq = 0;
};

SyncPage readPage(const Json &answer, const Account &account, qint64 folderId, qint64 now)
{
    if (!answer.is_object())
        badSyncShape();
    SyncPage p;
    p.reset = optionalBool(answer, "reset");
    p.more = optionalBool(answer, "more");
    for (const Json &message : requiredObjects(answer, "added")) {
        p.mails.append(ApiBackend::row(account, folderId, message, now));
        p.addedUids.append(requiredInt(message, "uid"));
    }
    for (const Json &change : requiredObjects(answer, "changed")) {
        const auto flags = change.find("flags");
        if (flags == change.end() || !flags->is_array())
            badSyncShape();
        const QStringList names = flagTexts(*flags);
        p.changed.append({requiredInt(change, "uid"), names.contains(QStringLiteral("\\Seen")),
                          names.contains(QStringLiteral("\\Flagged")), names.contains(QStringLiteral("\\Answered"))});
    }
    if (const auto it = answer.find("present"); it != answer.end() && !it->is_null()) {
        if (!it->is_string())
            badSyncShape();
        p.present = QString::fromStdString(it->get<std::string>());
    }
    p.lastUid = requiredInt(answer, "last_uid");
    p.uidValidity = requiredInt(answer, "uidvalidity");
    p.modseq = requiredInt(answer, "modseq");
    if (p.reset)
        p.minUid = requiredInt(answer, "min_uid");
    return p;
}

} // namespace

UidSet parseUidSet(const QString &text)
{
    UidSet set;
    for (const QString &raw : text.split(u',', Qt::SkipEmptyParts)) {
        const QStringList ends = raw.trimmed().split(u':');
        bool okLow = false;
        bool okHigh = false;
        const qint64 low = ends.value(0).trimmed().toLongLong(&okLow);
        const qint64 high = ends.size() > 1 ? ends.value(1).trimmed().toLongLong(&okHigh) : low;
        if (ends.size() == 1)
            okHigh = okLow;
        // UIDs are positive; clamping keeps the set's range arithmetic clear of overflow.
        constexpr qint64 kMaxUid = qint64(1) << 62;
        if (okLow && okHigh && high >= low && high >= 0 && low <= kMaxUid)
            set.addRange(std::max<qint64>(low, 0), std::min(high, kMaxUid));
    }
    return set;
}

QString ApiBackend::addrs(const Json &list)
{
    if (!list.is_array())
        return QString();
    QList<Recipient> pieces;
    for (const Json &element : list) {
        if (element.is_object())
            pieces.append(Recipient{json::text(element, "name"), json::text(element, "email")});
    }
    return Recipient::listText(pieces);
}

NewMail ApiBackend::row(const Account &account, qint64 folderId, const Json &message, qint64 now)
{
    if (!message.is_object())
        badSyncShape();
    const auto value = [&](const char *key) {
        const auto it = message.find(key);
        return it == message.end() ? Json() : *it;
    };
    const Json from = value("from");
    const QStringList flags = flagTexts(value("flags"));

    NewMail mail;
    mail.accountId = account.id.value_or(0);
    mail.folderId = folderId;
    mail.uid = requiredInt(message, "uid");
    mail.messageId = json::text(message, "message_id");
    mail.inReplyTo = json::text(message, "in_reply_to");
    mail.fromName = json::text(from, "name");
    mail.fromEmail = json::text(from, "email").toLower();
    mail.to = addrs(value("to"));
    mail.cc = addrs(value("cc"));
    mail.replyTo = addrs(value("reply_to"));
    mail.refs = json::text(message, "references");
    mail.subject = json::text(message, "subject");
    mail.date = parseDate(json::text(message, "date"), now);
    mail.bodyText = json::text(message, "text");
    if (mail.bodyText.isEmpty())
        mail.bodyText = json::text(message, "preview");
    mail.snippet = makeSnippet(mail.bodyText);
    mail.size = json::toInt64(value("size")).value_or(0);
    mail.hasAttachments = json::isTrue(message, "has_attachments");
    mail.seen = flags.contains(QStringLiteral("\\Seen"));
    mail.flagged = flags.contains(QStringLiteral("\\Flagged"));
    mail.answered = flags.contains(QStringLiteral("\\Answered"));
    mail.bulk = json::isTrue(message, "is_bulk");
    return mail;
}

QCoro::Task<QList<qint64>> ApiBackend::syncAccount(Account account, std::function<void(QString)> progress,
                                                   SyncOptions options)
{
    const auto alive = alive_.guard();
    // No session is the caller's business (it asks for a new sign-in), not a sync error.
    const QString tok = co_await token(account);
    if (!alive)
        co_return QList<qint64>();
    const qint64 accountId = accountIdOf(account);
    std::exception_ptr failure;
    try {
        QList<SyncTarget> targets;
        if (options.quick) {
            if (const std::optional<qint64> inbox = db_.folderIdByRole(accountId, FolderRole::inbox)) {
                if (const std::optional<MailFolder> f = db_.folder(*inbox))
                    targets.append({f->id, f->path, FolderRole::inbox, f->label()});
                // After a send the Sent folder too, when the account has one.
                if (const std::optional<qint64> sent = options.withSent ? db_.folderIdByRole(accountId, FolderRole::sent) : std::nullopt)
                    if (const std::optional<MailFolder> f = db_.folder(*sent))
                        targets.append({f->id, f->path, FolderRole::sent, f->label()});
            }
        }
        if (targets.isEmpty()) {
            const QList<Json> folders = co_await api_->folders(tok);
            if (!alive)
                co_return QList<qint64>();
            struct Listed {
                QString path;
                QString name;
                FolderRole role;
            };
            QList<Listed> listed;
            for (const Json &f : folders) {
                const auto path = f.is_object() ? f.find("path") : f.end();
                if (!f.is_object() || path == f.end() || !path->is_string() || path->get_ref<const std::string &>().empty())
                    badSyncShape();
                const QString p = QString::fromStdString(path->get<std::string>());
                listed.append({p, json::text(f, "name", p), folderRoleFromName(json::text(f, "role"))});
            }
            // An empty list is more likely a fault of the service than an account without
            // folders; deleting every local folder (and its mail) on it would be irreversible.
            // One transaction for the whole folder list.
            QCoro::Task<QList<SyncTarget>> registering = writer_.run([accountId, listed](AppDb &db) {
                if (!listed.isEmpty()) {
                    QSet<QString> paths;
                    for (const Listed &l : listed)
                        paths.insert(l.path);
                    db.removeFoldersNotIn(accountId, paths);
                }
                QList<SyncTarget> registered;
                for (const Listed &l : listed)
                    registered.append({db.upsertFolder(accountId, l.path, l.name, l.role).id, l.path, l.role, folderLabel(l.name, l.role)});
                return registered;
            });
            targets = co_await std::move(registering);
            if (!alive)
                co_return QList<qint64>();
        }

        QList<qint64> ids;
        for (const SyncTarget &target : targets) {
            if (target.role == FolderRole::trash)
                continue; // registered, never synced
            if (progress)
                progress(account.email + QStringLiteral(" · ") + target.label);
            const QList<qint64> added = co_await syncFolder(tok, account, target.id, target.path);
            if (!alive)
                co_return QList<qint64>();
            ids += added;
        }
        if (!options.quick) {
            co_await syncDirectoryData(tok, account);
            if (!alive)
                co_return QList<qint64>();
        }
        QCoro::Task<> marked = writer_.run([accountId](AppDb &db) { db.markAccountSync(accountId); });
        co_await std::move(marked);
        co_return ids;
    } catch (const nlohmann::json::exception &) {
        // A JSON access of the wrong type: the answer's shape, reported in our words.
        failure = std::make_exception_ptr(ApiFormatException());
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure that outlived the backend is the caller's alone: the store went with it.
    if (!alive)
        std::rethrow_exception(failure);
    QString error = QStringLiteral("Bilinmeyen hata");
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        error = failureText(e);
    } catch (...) {
    }
    try {
        QCoro::Task<> marked = writer_.run([accountId, error](AppDb &db) { db.markAccountSync(accountId, error); });
        co_await std::move(marked);
    } catch (...) {
        // The sync's own failure is the one the caller learns.
    }
    std::rethrow_exception(failure);
}

QCoro::Task<QList<qint64>> ApiBackend::syncFolder(QString token, Account account, qint64 folderId, QString path)
{
    const auto alive = alive_.guard();
    QList<qint64> ids;
    for (int page = 0; page < kMaxPagesPerSync; ++page) {
        // Re-read every page: another run of the same folder may have moved the cursor.
        const FolderState state = db_.folderState(folderId);
        Json answer = co_await api_->sync(token, path, state.lastUid, state.minUid, state.modseq,
                                          state.uidValidity.value_or(0));
        if (!alive)
            co_return ids;
        // The page's records are built on the parse pool and stored on the writer.
        const qint64 now = db_.now();
        auto read = [answer = std::move(answer), account, folderId, now] {
            return readPage(answer, account, folderId, now);
        };
        QCoro::Task<SyncPage> reading = parse_pool::run<SyncPage>(std::move(read));
        SyncPage p = co_await std::move(reading);
        if (!alive)
            co_return ids;

        qint64 minUid = p.reset ? p.minUid : state.minUid;
        if (minUid == 0 && !p.addedUids.isEmpty())
            minUid = *std::min_element(p.addedUids.begin(), p.addedUids.end());
        const bool more = p.more;

        // The page is stored in short transactions of kPageChunk mails, so that a write of
        // the window never waits long behind it; its flags, vanished mail and cursor commit
        // with the last. A failure half-way leaves the cursor as it was: the next sync asks
        // for the same page again, and the mails stored before only take its flags then. A
        // page asked from a cursor that another run of the same folder (another window) moved
        // meanwhile is dropped and asked again from the new one: stored, its cursor would move
        // that run's back, and its reset would clear the mails the other run stored past its
        // page, which the other run's cursor already counts.
        const QList<NewMail> mails = std::move(p.mails);
        p.mails.clear();
        const qsizetype chunks = std::max<qsizetype>(1, (mails.size() + kPageChunk - 1) / kPageChunk);
        bool dropped = false;
        for (qsizetype c = 0; c < chunks && !dropped; ++c) {
            const bool first = c == 0, last = c + 1 == chunks;
            QList<NewMail> part = mails.mid(c * kPageChunk, kPageChunk);
            using Stored = std::optional<QList<std::optional<qint64>>>;
            QCoro::Task<Stored> storing = writer_.run(
                [folderId, state, minUid, first, last, part = std::move(part), page = p](AppDb &db) -> Stored {
                    if (first || last) {
                        const FolderState current = db.folderState(folderId);
                        if (current.lastUid != state.lastUid || current.minUid != state.minUid
                            || current.modseq != state.modseq || current.uidValidity != state.uidValidity)
                            return std::nullopt;
                    }
                    if (first && page.reset)
                        db.clearFolder(folderId);
                    QList<std::optional<qint64>> result = db.insertMails(part);
                    if (!last)
                        return result;
                    for (const ChangedFlags &f : page.changed)
                        db.setFlagsByUid(folderId, f.uid, f.seen, f.flagged, f.answered);
                    // Without a present set the service said nothing about vanished mail.
                    if (!page.reset && page.present && state.minUid > 0 && state.lastUid > 0)
                        db.applyPresent(folderId, state.minUid, state.lastUid, parseUidSet(*page.present));
                    db.saveFolderState(folderId, page.uidValidity, page.lastUid, page.modseq, minUid);
                    return result;
                });
            const Stored inserted = co_await std::move(storing);
            if (!alive)
                co_return ids;
            dropped = !inserted;
            for (const std::optional<qint64> &id : inserted.value_or(QList<std::optional<qint64>>()))
                if (id)
                    ids.append(*id);
        }
        if (dropped)
            continue;
        if (!more)
            break;
    }
    co_return ids;
}

QCoro::Task<> ApiBackend::syncDirectoryData(QString token, Account account)
{
    const qint64 accountId = accountIdOf(account);
    const auto alive = alive_.guard();
    try {
        const QList<Json> contacts = co_await api_->contacts(token);
        if (!alive)
            co_return;
        QList<Contact> contactList;
        for (const Json &c : contacts)
            contactList.append(Contact::fromApi(accountId, c));
        QCoro::Task<> contactsStored =
            writer_.run([accountId, contactList](AppDb &db) { db.replaceContacts(accountId, contactList); });
        co_await std::move(contactsStored);
        if (!alive)
            co_return;

        const QList<Json> people = co_await api_->directory(token);
        if (!alive)
            co_return;
        QList<DirectoryEntry> entries;
        for (const Json &p : people)
            entries.append({json::text(p, "email"), json::text(p, "name")});
        QCoro::Task<> directoryStored =
            writer_.run([accountId, entries](AppDb &db) { db.replaceDirectory(accountId, entries); });
        co_await std::move(directoryStored);
        if (!alive)
            co_return;

        const QList<Json> signatures = co_await api_->signatures(token);
        if (!alive)
            co_return;
        QList<SignatureItem> items;
        for (const Json &sig : signatures)
            items.append(SignatureItem::fromApi(accountId, sig));
        QCoro::Task<> signaturesStored =
            writer_.run([accountId, items](AppDb &db) { db.replaceSignatures(accountId, items); });
        co_await std::move(signaturesStored);
    } catch (const std::exception &e) {
        // Address book and signatures are extras of a sync; the mail itself is in already.
        qDebug().noquote() << QStringLiteral("Rehber verisi eşitlenemedi:") << redactSecrets(failureText(e));
    }
}
