/*
 * Connects the local store with the mail service for sign-in, bodies, attachments, moves, flags,
 * sending and search. A typical operation finds the mail's account and folder with where, reads
 * the session token, makes one request and then writes the outcome through the store writer. login
 * puts the token into the secure store, token reads it for the requests and logout removes it.
 * Coroutines take an alive guard before they wait and check it before using members again, since
 * the backend may be destroyed meanwhile. Flags change locally before the request, while moves and
 * deletions touch the local row only after it.
 */
#include "api/api_backend.h"

#include "core/json.h"
#include "core/redact.h"
#include "mail/answered_mark.h"
#include "mail/mail_service_exception.h"
#include "mail/mail_text.h"
#include "mail/parse_pool.h"
#include "model/account.h"
#include "platform/secure_store.h"
#include "store/app_db.h"
#include "store/store_writer.h"

#include <QDebug>

namespace {

[[noreturn]] void badShape()
{
    throw ApiFormatException();
}

// Stands for both a mail whose rows are gone and a backend destroyed during the wait: attachment
// has no neutral result to return, as empty bytes would pass for an empty file.
[[noreturn]] void messageNotFound()
{
    throw ApiException(404, QStringLiteral("not_found"), QStringLiteral("İleti bulunamadı"));
}

// toStdString yields UTF-8, the encoding the JSON library expects in its strings.
std::string s(const QString &text)
{
    return text.toStdString();
}

} // namespace

ApiBackend::ApiBackend(AppDb &db, StoreWriter &writer, SecureStore &store, TolviApiOptions apiOptions)
    : db_(db), writer_(writer), store_(store), api_(std::make_unique<TolviApi>(std::move(apiOptions)))
{
}

ApiBackend::~ApiBackend() = default;

QCoro::Task<QString> ApiBackend::token(Account account)
{
    const std::optional<QString> stored = co_await store_.read(account.tokenKey());
    // An empty stored value counts as no session. The status is 401, so a caller that tests the
    // status handles this like a session the service refused.
    if (!stored || stored->isEmpty())
        throw ApiException(401, QStringLiteral("no_session"),
                           account.email + QStringLiteral(": oturum yok, yeniden giriş yapın."));
    QString value = *stored;
    co_return value;
}

QCoro::Task<Json> ApiBackend::login(Account account, QString password)
{
    const Json answer = co_await api_->login(account.email, password);
    // Both parts are checked before anything is stored, so a half answer leaves no session.
    if (!answer.is_object())
        badShape();
    const auto token = answer.find("token");
    const auto info = answer.find("account");
    // The order of the tests matters: each iterator is compared with end() before it is
    // dereferenced, and the type is checked before get_ref, which throws on any other type.
    if (token == answer.end() || !token->is_string() || token->get_ref<const std::string &>().empty()
        || info == answer.end() || !info->is_object())
        badShape();
    // The caller receives the account object only after the token is written; if the write fails,
    // the sign-in fails with it.
    co_await store_.write(account.tokenKey(), QString::fromStdString(token->get<std::string>()));
    Json copy = *info;
    co_return copy;
}

QCoro::Task<> ApiBackend::logout(Account account)
{
    // The two steps have separate try blocks, so that a missing token or an unreachable service
    // does not skip the local removal below.
    try {
        const QString tok = co_await token(account);
        co_await api_->logout(tok);
    } catch (const std::exception &) {
        // The session may already be gone on the service; forgetting it here is what counts.
    }
    try {
        co_await store_.remove(account.tokenKey());
    } catch (const std::exception &e) {
        // The failure text passes through redactSecrets before it reaches the log.
        qWarning().noquote() << QStringLiteral("Oturum anahtarı silinemedi:") << redactSecrets(failureText(e));
    }
}

std::optional<std::pair<Account, MailFolder>> ApiBackend::where(const MailItem &mail)
{
    // Read by id from the store rather than taken from the caller, so the request uses the folder
    // path as it is stored now. Both rows are needed: the account for the token, the folder for
    // the path.
    std::optional<Account> account = db_.account(mail.accountId);
    std::optional<MailFolder> folder = db_.folder(mail.folderId);
    if (!account || !folder)
        return std::nullopt;
    return std::make_pair(std::move(*account), std::move(*folder));
}

QCoro::Task<std::optional<MailItem>> ApiBackend::ensureBody(MailItem mail)
{
    // A mail that has its body goes back as given, without a request. The same mail also comes
    // back, still without a body, when its account or folder row is gone or the backend ends
    // during a wait; a failed request throws.
    if (mail.hasBody)
        co_return mail;
    const auto found = where(mail);
    if (!found)
        co_return mail;
    const auto alive = alive_.guard();
    const QString folderPath = found->second.path;
    const QString tok = co_await token(found->first);
    if (!alive)
        co_return mail;
    Json answer = co_await api_->message(tok, folderPath, mail.uid);
    if (!alive)
        co_return mail;
    // The texts of a large mail are read and cut to a snippet on the parse pool.
    struct Body {
        QList<AttachmentInfo> attachments;
        QString html;
        QString text;
        QString snippet;
    };
    // The answer is moved into the job, which uses nothing of the backend. It can therefore finish
    // on the pool even when the backend is destroyed meanwhile.
    auto read = [answer = std::move(answer)] {
        if (!answer.is_object())
            badShape();
        Body body;
        body.text = json::text(answer, "text");
        body.html = json::text(answer, "html");
        // Missing or null means no attachments; any other type than a list fails the whole read,
        // so nothing is stored from such an answer.
        if (const auto it = answer.find("attachments"); it != answer.end() && !it->is_null()) {
            if (!it->is_array())
                badShape();
            for (const Json &element : *it)
                body.attachments.append(AttachmentInfo::fromJson(element));
        }
        body.snippet = makeSnippet(body.text);
        return body;
    };
    QCoro::Task<Body> reading = parse_pool::run<Body>(std::move(read));
    Body body = co_await std::move(reading);
    if (!alive)
        co_return mail;
    // Stored and read back on the writer: reading megabytes of HTML is no work for the loop either.
    const qint64 id = mail.id;
    // Writing and reading back form one job, so the caller gets the row as just stored. The result
    // is none when the row was deleted during the download.
    QCoro::Task<std::optional<MailItem>> storing = writer_.run([id, body = std::move(body)](AppDb &db) {
        db.setFullBody(id, body.attachments, body.html, body.snippet, body.text);
        return db.mail(id);
    });
    std::optional<MailItem> stored = co_await std::move(storing);
    if (!alive)
        co_return mail;
    co_return stored;
}

QCoro::Task<QByteArray> ApiBackend::attachment(MailItem mail, AttachmentInfo info)
{
    const auto found = where(mail);
    if (!found)
        messageNotFound();
    const auto alive = alive_.guard();
    const QString folderPath = found->second.path;
    const QString tok = co_await token(found->first);
    if (!alive)
        messageNotFound();
    // The bytes go straight to the caller and are not stored. Nothing of the backend is used after
    // this wait, so no further guard check follows.
    QByteArray bytes = co_await api_->attachment(tok, folderPath, mail.uid, info.part);
    co_return bytes;
}

QCoro::Task<> ApiBackend::moveTo(MailItem mail, MailFolder folder)
{
    const auto found = where(mail);
    // The target must differ from the mail's folder: otherwise the local row would be deleted
    // below although the mail had stayed where it was.
    if (!found || folder.id == mail.folderId)
        co_return;
    // The service moves by path within the signed-in account, so a folder of another account
    // would silently pick a namesake here.
    if (folder.accountId != mail.accountId)
        throw MailServiceException::otherAccountsFolder();
    const auto alive = alive_.guard();
    const QString from = found->second.path;
    const QString tok = co_await token(found->first);
    if (!alive)
        co_return;
    const QList<qint64> uids{mail.uid};
    // A failed request throws here, before the local row is deleted, so the mail stays visible in
    // its old folder.
    co_await api_->move(tok, from, uids, folder.path);
    if (!alive)
        co_return;
    // Only the id is captured, so the job does not depend on this coroutine or the backend.
    QCoro::Task<> removal = writer_.runFirst([id = mail.id](AppDb &db) { db.deleteMail(id); });
    co_await std::move(removal);
}

QCoro::Task<> ApiBackend::moveToTrash(MailItem mail)
{
    const auto found = where(mail);
    if (!found)
        co_return;
    const auto alive = alive_.guard();
    const QString from = found->second.path;
    const QString tok = co_await token(found->first);
    if (!alive)
        co_return;
    const QList<qint64> uids{mail.uid};
    // The request names only the source folder and the UID; unlike moveTo, no target is looked up
    // here.
    co_await api_->deleteMessages(tok, from, uids);
    if (!alive)
        co_return;
    QCoro::Task<> removal = writer_.runFirst([id = mail.id](AppDb &db) { db.deleteMail(id); });
    co_await std::move(removal);
}

QCoro::Task<> ApiBackend::setSeen(MailItem mail, bool seen)
{
    const auto alive = alive_.guard();
    // The write is awaited before the request starts, so the local state is already in place while
    // the service is being asked.
    QCoro::Task<> write = writer_.runFirst([id = mail.id, seen](AppDb &db) { db.setSeen(id, seen); });
    co_await std::move(write);
    if (!alive)
        co_return;
    // Exactly one list is filled: seen = true sends add ["\Seen"] and an empty remove list, false
    // the reverse.
    QStringList add;
    QStringList remove;
    (seen ? add : remove).append(QStringLiteral("\\Seen"));
    // Moving the mail is fine here, as the write above captured its own copy of the id.
    co_await flags(std::move(mail), add, remove);
}

QCoro::Task<> ApiBackend::setFlagged(MailItem mail, bool flagged)
{
    const auto alive = alive_.guard();
    QCoro::Task<> write = writer_.runFirst([id = mail.id, flagged](AppDb &db) { db.setFlagged(id, flagged); });
    co_await std::move(write);
    if (!alive)
        co_return;
    // "\Flagged" is the same name that row looks for when the flag comes back from the service.
    QStringList add;
    QStringList remove;
    (flagged ? add : remove).append(QStringLiteral("\\Flagged"));
    co_await flags(std::move(mail), add, remove);
}

QCoro::Task<> ApiBackend::flags(MailItem mail, QStringList add, QStringList remove)
{
    // A mail whose account or folder row is gone ends quietly, with no request. Failures of the
    // token or the request go on to the caller.
    const auto found = where(mail);
    if (!found)
        co_return;
    const auto alive = alive_.guard();
    const QString folderPath = found->second.path;
    const QString tok = co_await token(found->first);
    if (!alive)
        co_return;
    const QList<qint64> uids{mail.uid};
    co_await api_->flags(tok, folderPath, uids, add, remove);
}

QCoro::Task<> ApiBackend::send(Outgoing outgoing)
{
    // The comparison is strict, so a total of exactly 26,214,400 bytes still passes. It comes
    // first, before the token is read or anything is encoded.
    if (outgoing.attachmentBytes() > kMaxAttachmentBytes)
        throw ApiException(413, QStringLiteral("attachment_too_large"),
                           QStringLiteral("Eklerin toplamı 25 MB'ı geçemez."));
    std::optional<MailFolder> sourceFolder;
    // Read before the first wait, while the store is certain to exist. The folder may be unknown,
    // which the reply object below allows for.
    if (outgoing.source)
        sourceFolder = db_.folder(outgoing.source->folderId);
    const auto alive = alive_.guard();
    const QString tok = co_await token(outgoing.account);
    if (!alive)
        co_return;

    Json attachments = Json::array();
    for (const OutgoingAttachment &a : outgoing.attachments) {
        Json o = Json::object();
        o["filename"] = s(a.filename);
        o["mime"] = s(a.mime);
        // Base64 turns every 3 bytes into 4 characters, so the request is about a third larger
        // than the limit checked above: 300 bytes become 400 characters.
        o["data"] = a.data.toBase64().toStdString();
        attachments.push_back(std::move(o));
    }
    Json body = Json::object();
    body["from_email"] = s(outgoing.account.email);
    body["from_name"] = s(outgoing.account.displayName);
    body["to"] = s(outgoing.to);
    body["cc"] = s(outgoing.cc);
    body["bcc"] = s(outgoing.bcc);
    body["subject"] = s(outgoing.subject);
    body["text"] = s(outgoing.text);
    body["html"] = s(outgoing.html);
    body["attachments"] = std::move(attachments);
    if (outgoing.source) {
        const MailItem &source = *outgoing.source;
        Json reply = Json::object();
        // An unknown folder is sent as null; the reply still carries the source's message id and
        // references.
        reply["folder"] = sourceFolder ? Json(s(sourceFolder->path)) : Json();
        reply["uid"] = source.uid;
        reply["message_id"] = s(source.messageId);
        reply["references"] = s(source.refs);
        reply["forward"] = outgoing.forward;
        body["reply"] = std::move(reply);
    }
    // Called at the last moment before the request. A failure up to here means that nothing was
    // sent; after it, a failure no longer proves that, because the connection may break after the
    // service took the mail.
    if (outgoing.mayHaveGone)
        outgoing.mayHaveGone();
    co_await api_->send(tok, std::move(body));
    // Sent: the window that asked may be gone by now, and its store with it.
    if (!alive)
        co_return;
    // A forward leaves the source mail unmarked, since its sender got no answer.
    if (outgoing.source && !outgoing.forward) {
        QCoro::Task<> answered = storeAnswered(writer_, outgoing.source->id);
        co_await std::move(answered);
    }
}

QCoro::Task<QList<qint64>> ApiBackend::searchServer(Account account, QString query)
{
    // A search still on the wire when the window's state goes must not touch its store.
    const auto alive = alive_.guard();
    const QString tok = co_await token(account);
    if (!alive)
        co_return QList<qint64>();
    const QList<Json> hits = co_await api_->search(tok, query);
    // An account that was never stored has no id to file mails under, so its search returns
    // nothing.
    if (!alive || !account.id)
        co_return QList<qint64>();
    const qint64 accountId = *account.id;
    // One time for the whole batch; row uses it for hits without a readable date.
    const qint64 now = db_.now();
    // One transaction on the writer: every hit is looked up and, when new, stored there.
    QCoro::Task<QList<qint64>> storing = writer_.run([accountId, account, hits, now](AppDb &db) {
        QList<qint64> found;
        for (const Json &hit : hits) {
            // A malformed hit is skipped rather than failing the search, so the other results
            // still arrive.
            if (!hit.is_object())
                continue;
            const std::optional<qint64> folderId = db.folderIdByPath(accountId, json::text(hit, "folder"));
            const auto uidIt = hit.find("uid");
            const std::optional<qint64> uid = uidIt == hit.end() ? std::nullopt : json::toInt64(*uidIt);
            if (!folderId || !uid)
                continue;
            // Looked up first, so a mail already held keeps its stored row and classification. A
            // mail that the service lists twice appears twice in the result.
            std::optional<qint64> id = db.mailIdByUid(*folderId, *uid);
            if (!id) {
                // row is static, so this job needs no backend, which may be gone by the time the
                // writer runs it.
                NewMail mail = row(account, *folderId, hit, now);
                // Unclassified on purpose: the classifier takes only rows with an empty tag.
                mail.classifiedBy = QStringLiteral("arama");
                id = db.insertMail(mail);
                // When the insert gives no id, the row is looked up once more by folder and UID;
                // the hit is left out only if that finds nothing either.
                if (!id)
                    id = db.mailIdByUid(*folderId, *uid);
            }
            if (id)
                found.append(*id);
        }
        return found;
    });
    QList<qint64> ids = co_await std::move(storing);
    co_return ids;
}
