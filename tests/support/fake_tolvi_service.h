#pragma once
#include "api/tolvi_api.h"
#include "core/json_fwd.h"
#include "fake_http_server.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

// A fake of our mail service: the whole "/api/v1" JSON interface over HTTPS (the loopback
// certificate of the test CA; call testtls::trustTestCa() first), backed by an in-memory
// model of mailboxes that tests fill and change between calls.
//
// Model. Each account (addAccount) has a password, a display name, folders (path, name,
// role; UIDVALIDITY and the next UID), messages per folder, contacts, a company directory,
// signatures and a modseq counter. Every change of a message (added, flags changed) stamps
// it with the next modseq of its account; /sync reports the counter as the folder's modseq.
//
// Sign-in. POST /auth/login answers {"token", "account": {"email", "name"}} for a known
// address and password. Errors, each {"error": code, "message": Turkish text}:
//   400 "invalid_input"       email or password missing, not text or empty;
//   403 "geo_blocked"         setGeoBlocked(true);
//   404 "not_hosted"          the address's domain is not hosted (see addHostedDomain);
//   429 "too_many_attempts"   after maxLoginAttempts failed attempts for the address;
//   401 "invalid_credentials" unknown user of a hosted domain or wrong password.
// Every other path needs "Authorization: Bearer <token>" of a live token, else
// 401 {"error": "unauthorized", ...}. POST /auth/logout ends the token.
//
// Paged sync. GET /sync?folder&uidvalidity&modseq&last_uid&min_uid&limit&with_text:
//   - uidvalidity differs from the folder's: reset = true and the client's cursor counts as
//     empty (last_uid 0), min_uid = the smallest UID sent in added (0 when none);
//   - added: the messages with UID above last_uid, ascending, at most limit (default 300),
//     with their text only when with_text is "true" (setMaxPageSize caps the page);
//   - changed (not on reset): {uid, flags} of the messages within [min_uid, last_uid] whose
//     modseq is above the client's;
//   - present (not on reset): the UID-set text ("1:3,7") of the messages that exist within
//     [min_uid, last_uid] of the request, '' when none;
//   - last_uid: the highest UID sent, else the client's; more: messages above it remain;
//     uidvalidity and modseq: the folder's now.
//
// Other calls: GET /me, /folders, /message, /attachment (raw bytes), /search (q matched in
// subject, text, sender; folder '' for all; limit), /contacts, /directory, /signatures,
// /messages/ids, /translate/status, /ai/status; POST /messages/flags, /messages/move,
// /messages/delete (moved to the trash folder, or removed for good in trash or without one:
// {"result": "moved"|"deleted"}), /send (the body is recorded, see sent()), /contacts,
// /signatures, /translate, /messages/import, /ai/chat; PUT and DELETE /contacts/<id> and
// /signatures/<id>. Unknown paths answer 404 {"error": "not_found"}.
//
// Scripts. scriptNext replaces the next answers of one path (statuses such as 401 or 403
// without a message, 429, 5xx, empty, non-JSON or wrong-shape bodies, delays, dropped
// connections) without touching the model; editNext lets the model answer and then edits
// its JSON; stallNext delays the model's answer. Paths are relative to "/api/v1", as in
// "/sync" or "/contacts/7". A script with times < 0 stays until clearScripts().
class FakeTolviService : public QObject {
    Q_OBJECT

public:
    struct Attachment {
        QString part;
        QString filename;
        QString mime = QStringLiteral("application/octet-stream");
        QByteArray data;
        bool isInline = false;
        QString cid;
    };

    // A message and a folder of the model (support/fake_tolvi_records.h, which brings in the
    // whole JSON library for the message's further keys).
    struct Message;
    struct Folder;

    explicit FakeTolviService(QObject *parent = nullptr);
    ~FakeTolviService() override;

    // "https://localhost:<port>/api/v1"; stays the same after stop().
    QUrl baseUrl() const;
    // Options of a service client that talks to this fake: its address, a short retry delay, a
    // fixed device name and the given limit for one request.
    TolviApiOptions clientOptions(std::chrono::milliseconds total = std::chrono::milliseconds(5000)) const;
    // Stops listening and cuts every open connection; later requests are refused. The request
    // log goes with the server, so read it before.
    void stop();

    // ---- Accounts and sign-in
    // A hosted account with the folders INBOX (inbox), Sent (sent) and Trash (trash) unless
    // withDefaultFolders is false. Its domain becomes hosted.
    void addAccount(const QString &email, const QString &password, const QString &name = QStringLiteral("Deneme Kişi"),
                    bool withDefaultFolders = true);
    void addHostedDomain(const QString &domain);
    void setGeoBlocked(bool blocked);
    void setMaxLoginAttempts(int attempts); // default 5
    // A live token for the account without a login request.
    QString issueToken(const QString &email);
    void revokeTokens(const QString &email = {}); // '' : every token
    QStringList liveTokens() const;

    // ---- Mailbox model
    void addFolder(const QString &email, const QString &path, const QString &name,
                   std::optional<QString> role = std::nullopt);
    void removeFolder(const QString &email, const QString &path);
    // The stored message's UID.
    qint64 addMessage(const QString &email, const QString &path, Message message);
    void expunge(const QString &email, const QString &path, const QList<qint64> &uids);
    void setFlags(const QString &email, const QString &path, qint64 uid, const QStringList &flags);
    // A new UIDVALIDITY; the messages keep their UIDs, so a client must start the folder again.
    void bumpUidValidity(const QString &email, const QString &path);
    // The folder as held now, or none.
    std::optional<Folder> folder(const QString &email, const QString &path) const;
    qint64 modseq(const QString &email) const;

    // ---- Address book, directory, signatures (as the service sends them)
    void addContact(const QString &email, Json contact); // an "id" is assigned when missing
    void addPerson(const QString &email, const QString &personEmail, const QString &personName);
    void addSignature(const QString &email, Json signature);
    QList<Json> contacts(const QString &email) const;
    QList<Json> signatures(const QString &email) const;

    // ---- What the service received
    QList<Json> sent(const QString &email = {}) const;       // bodies of /send, in order
    QList<Json> imported(const QString &email = {}) const;   // messages of /messages/import
    QList<Json> aiRequests() const;                          // bodies of /ai/chat
    QList<FakeRequest> requests(const QString &path = {}) const; // '' : all; paths relative to /api/v1
    int count(const QString &path) const;
    int count(const QByteArray &method, const QString &path) const;
    QHash<QString, int> countsByPath() const;
    std::optional<FakeRequest> lastRequest(const QString &path) const;
    void clearRequests();

    // ---- AI and translation
    void setAiEnabled(bool enabled);                              // default true; off: 503 "ai_not_configured"
    void setAiReply(std::function<QString(const Json &body)> reply); // default: "Yanıt: " + last message
    void setAiLimit(int perDay);                                  // default 100
    void setTranslateTargets(QStringList targets);                // default tr, en, de; empty: not configured
    void setImportQuota(int messages);                            // default unlimited (-1)
    // Off: imported messages are counted and answered but not kept (benchmarks of large imports).
    void setKeepImported(bool keep) { keepImported_ = keep; }
    // The service sends at most this many messages per /sync page, whatever limit asks.
    void setMaxPageSize(int messages);

    // ---- Scripts
    void scriptNext(const QString &path, FakeResponse response, int times = 1);
    void editNext(const QString &path, std::function<void(Json &)> edit, int times = 1);
    void stallNext(const QString &path, int delayMs, int times = 1);
    void clearScripts();

    // UID-set text of ascending UIDs: "1:3,7".
    static QString uidSetText(const QList<qint64> &uids);

private:
    struct Mailbox;
    struct Script;

    FakeResponse handle(const FakeRequest &request);
    FakeResponse dispatch(const FakeRequest &request, const QString &path, Mailbox *box);
    FakeResponse login(const FakeRequest &request);
    FakeResponse sync(const FakeRequest &request, Mailbox &box);
    FakeResponse messageAnswer(const FakeRequest &request, Mailbox &box);
    FakeResponse attachmentAnswer(const FakeRequest &request, Mailbox &box);
    FakeResponse flagsAnswer(const Json &body, Mailbox &box);
    FakeResponse moveAnswer(const Json &body, Mailbox &box);
    FakeResponse deleteAnswer(const Json &body, Mailbox &box);
    FakeResponse searchAnswer(const FakeRequest &request, Mailbox &box);
    FakeResponse importAnswer(const Json &body, Mailbox &box);
    FakeResponse listCrud(const QByteArray &method, const QString &path, const Json &body, QList<Json> &items,
                          const char *listKey, const QString &prefix);
    Json messageObject(const Folder &folder, const Message &message, bool withText) const;
    Mailbox *box(const QString &email);
    const Mailbox *box(const QString &email) const;
    Folder *findFolder(Mailbox &box, const QString &path);
    Folder *folderByRole(Mailbox &box, const QString &role);
    void stamp(Mailbox &box, Message &message);
    static QString relativePath(const QString &path);

    std::unique_ptr<FakeHttpServer> server_;
    QUrl baseUrl_;
    QMap<QString, std::shared_ptr<Mailbox>> boxes_; // by lower-cased address
    QSet<QString> hostedDomains_;
    QHash<QString, QString> tokens_;                // token -> lower-cased address
    QHash<QString, int> failedLogins_;
    bool geoBlocked_ = false;
    int maxLoginAttempts_ = 5;
    int tokenSerial_ = 0;
    QList<std::pair<QString, Json>> sent_;
    QList<std::pair<QString, Json>> imported_;
    QList<Json> aiRequests_;
    bool aiEnabled_ = true;
    int aiLimit_ = 100;
    int aiUsed_ = 0;
    std::function<QString(const Json &)> aiReply_;
    QStringList translateTargets_{QStringLiteral("tr"), QStringLiteral("en"), QStringLiteral("de")};
    int importQuota_ = -1;
    bool keepImported_ = true;
    int maxPageSize_ = 0; // 0: the request's limit
    QHash<QString, QList<std::shared_ptr<Script>>> scripts_;
};
