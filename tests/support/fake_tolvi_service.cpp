/*
 * Answers HTTP requests as a mail web service would, from mailboxes held in memory. handle()
 * strips the path prefix, takes the first script queued for the path, checks the bearer token and
 * passes the request to login() or dispatch(), which read or change the state and build a JSON
 * answer; an edit or stall script then alters that answer. Tests change the same mailboxes
 * directly, so both sides share the UID and modseq counters from which sync() works out its pages.
 * An account has to be added before its folders, and a folder before its messages, because calls
 * for an unknown address or path are ignored.
 */
#include "fake_tolvi_records.h"

#include "core/json.h"

#include <QRandomGenerator>
#include <algorithm>

namespace {

const QString kPrefix = QStringLiteral("/api/v1");

FakeResponse jsonAnswer(const Json &value, int status = 200)
{
    return FakeResponse::json(json::dumpUtf8(value), status);
}

// The error shape of the service: a fixed code for the client to branch on and a message for the
// user.
FakeResponse error(int status, const char *code, const QString &message)
{
    Json o = Json::object();
    o["error"] = code;
    o["message"] = message.toStdString();
    return jsonAnswer(o, status);
}

FakeResponse okAnswer()
{
    Json o = Json::object();
    o["ok"] = true;
    return jsonAnswer(o);
}

Json arrayOf(const QList<Json> &items)
{
    Json a = Json::array();
    for (const Json &item : items)
        a.push_back(item);
    return a;
}

std::string s(const QString &text)
{
    return text.toStdString();
}

QString fieldText(const Json &object, const char *key)
{
    return json::text(object, key);
}

// A missing parameter and one that is not a number both give the fallback, since toLongLong()
// clears ok in either case.
qint64 queryInt(const FakeRequest &request, const QString &key, qint64 fallback = 0)
{
    bool ok = false;
    const qint64 v = request.queryValue(key).toLongLong(&ok);
    return ok ? v : fallback;
}

// Returns an empty list when "uids" is missing or no array, and drops entries that are not
// integers. The callers then change nothing and still answer with success.
QList<qint64> uidList(const Json &body)
{
    QList<qint64> out;
    const auto it = body.find("uids");
    if (it == body.end() || !it->is_array())
        return out;
    for (const Json &v : *it) {
        if (const auto uid = json::toInt64(v))
            out.append(*uid);
    }
    return out;
}

QStringList textList(const Json &body, const char *key)
{
    QStringList out;
    const auto it = body.find(key);
    if (it == body.end() || !it->is_array())
        return out;
    for (const Json &v : *it)
        out.append(json::toText(v));
    return out;
}

} // namespace

// The state of one account. Folder pointers point into the folders list, so they hold only until a
// folder is added or removed. modseq is one counter for the whole mailbox, and importedCount is
// what the import quota is measured against.
struct FakeTolviService::Mailbox {
    QString email;
    QString password;
    QString name;
    QList<Folder> folders;
    QList<Json> contacts;
    QList<Json> people;
    QList<Json> signatures;
    qint64 modseq = 1;
    int importedCount = 0;
};

// One scripted change to the answers of a path. kind decides which of response, edit and delayMs
// is used; the others keep their defaults.
struct FakeTolviService::Script {
    enum class Kind { replace, edit, stall };
    Kind kind = Kind::replace;
    FakeResponse response;
    std::function<void(Json &)> edit;
    int delayMs = 0;
    int remaining = 1; // < 0: until cleared
};

FakeTolviService::Message FakeTolviService::Message::simple(const QString &subject, const QString &fromEmail,
                                                            const QString &text, const QString &date)
{
    Message m;
    Json from = Json::object();
    from["name"] = "";
    from["email"] = s(fromEmail);
    // Derived from subject and date alone, so two messages that share both also share their
    // message_id. Tests that need distinct ids must vary one of the two or set the field.
    m.fields["message_id"] = s(QStringLiteral("<%1@ornek.com>").arg(QString::number(qHash(subject + date), 16)));
    m.fields["from"] = from;
    m.fields["subject"] = s(subject);
    m.fields["date"] = s(date);
    m.text = text;
    return m;
}

FakeTolviService::FakeTolviService(QObject *parent)
    : QObject(parent), server_(std::make_unique<FakeHttpServer>(FakeHttpServer::Tls::on))
{
    // Kept apart from the server, so baseUrl() still gives the address after stop() and a client
    // can be pointed at a server that is gone.
    QUrl base = server_->baseUrl();
    base.setPath(kPrefix);
    baseUrl_ = base;
    // The server gets this one handler; paths, scripts and tokens are all sorted out in handle().
    server_->setFallback([this](const FakeRequest &request) { return handle(request); });
}

FakeTolviService::~FakeTolviService() = default;

QUrl FakeTolviService::baseUrl() const
{
    return baseUrl_;
}

TolviApiOptions FakeTolviService::clientOptions(std::chrono::milliseconds total) const
{
    TolviApiOptions options;
    options.baseUrl = baseUrl();
    options.total = total;
    // Short, so a test that makes the client retry does not wait long.
    options.retryDelay = std::chrono::milliseconds(20);
    options.deviceName = QStringLiteral("deneme");
    return options;
}

void FakeTolviService::stop()
{
    // The record of requests goes with the server: afterwards requests() and the counts built on
    // it are empty.
    server_.reset();
}

// ---- Accounts and sign-in

void FakeTolviService::addAccount(const QString &email, const QString &password, const QString &name,
                                  bool withDefaultFolders)
{
    auto box = std::make_shared<Mailbox>();
    box->email = email;
    box->password = password;
    box->name = name;
    // Keyed in lower case, as box() looks it up. Adding an address again replaces its mailbox,
    // folders and messages included.
    boxes_.insert(email.toLower(), box);
    // Registers the part after the last @, without which login() would answer not_hosted for this
    // account.
    addHostedDomain(email.section(u'@', -1));
    if (withDefaultFolders) {
        addFolder(email, QStringLiteral("INBOX"), QStringLiteral("INBOX"), QStringLiteral("inbox"));
        addFolder(email, QStringLiteral("Sent"), QStringLiteral("Sent"), QStringLiteral("sent"));
        addFolder(email, QStringLiteral("Trash"), QStringLiteral("Trash"), QStringLiteral("trash"));
    }
}

void FakeTolviService::addHostedDomain(const QString &domain)
{
    hostedDomains_.insert(domain.toLower());
}

void FakeTolviService::setGeoBlocked(bool blocked)
{
    geoBlocked_ = blocked;
}

void FakeTolviService::setMaxLoginAttempts(int attempts)
{
    maxLoginAttempts_ = attempts;
}

QString FakeTolviService::issueToken(const QString &email)
{
    // The serial alone keeps tokens distinct within one service. The random part, padded to 16 hex
    // digits, makes them differ between services as well.
    const QString token = QStringLiteral("tok-%1-%2")
                              .arg(++tokenSerial_)
                              .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    // The account need not exist: handle() answers 401 for a token whose mailbox is not found.
    tokens_.insert(token, email.toLower());
    return token;
}

void FakeTolviService::revokeTokens(const QString &email)
{
    // erase() returns the next position, so the iterator is advanced only when the entry stays. An
    // empty email revokes the tokens of every account.
    for (auto it = tokens_.begin(); it != tokens_.end();) {
        if (email.isEmpty() || it.value() == email.toLower())
            it = tokens_.erase(it);
        else
            ++it;
    }
}

QStringList FakeTolviService::liveTokens() const
{
    return tokens_.keys();
}

// ---- Mailbox model

FakeTolviService::Mailbox *FakeTolviService::box(const QString &email)
{
    const auto it = boxes_.find(email.toLower());
    return it == boxes_.end() ? nullptr : it.value().get();
}

const FakeTolviService::Mailbox *FakeTolviService::box(const QString &email) const
{
    const auto it = boxes_.find(email.toLower());
    return it == boxes_.end() ? nullptr : it.value().get();
}

FakeTolviService::Folder *FakeTolviService::findFolder(Mailbox &box, const QString &path)
{
    for (Folder &f : box.folders) {
        if (f.path == path)
            return &f;
    }
    return nullptr;
}

FakeTolviService::Folder *FakeTolviService::folderByRole(Mailbox &box, const QString &role)
{
    for (Folder &f : box.folders) {
        if (f.role == role)
            return &f;
    }
    return nullptr;
}

void FakeTolviService::stamp(Mailbox &box, Message &message)
{
    // Gives the message the next number of the mailbox. sync() reports a known message as changed
    // when its number is above the one the client sends, so a change made without this call stays
    // invisible to clients.
    message.modseq = ++box.modseq;
}

void FakeTolviService::addFolder(const QString &email, const QString &path, const QString &name,
                                 std::optional<QString> role)
{
    Mailbox *b = box(email);
    // A path is unique within a mailbox: adding it again leaves the existing folder, its name and
    // its role alone.
    if (!b || findFolder(*b, path))
        return;
    Folder f;
    f.path = path;
    f.name = name;
    f.role = std::move(role);
    b->folders.append(f);
}

void FakeTolviService::removeFolder(const QString &email, const QString &path)
{
    // The folder's messages go with it, and pointers to other folders of this mailbox are no
    // longer valid.
    if (Mailbox *b = box(email))
        b->folders.removeIf([&](const Folder &f) { return f.path == path; });
}

qint64 FakeTolviService::addMessage(const QString &email, const QString &path, Message message)
{
    Mailbox *b = box(email);
    Folder *f = b ? findFolder(*b, path) : nullptr;
    // 0 tells the caller that nothing was stored; a stored message has a UID above 0.
    if (!f)
        return 0;
    // A UID given by the test is kept, and replaces a message that already has it.
    if (message.uid <= 0)
        message.uid = f->nextUid;
    // Keeps nextUid above every UID used so far: with nextUid 4, a message with UID 10 raises it
    // to 11, while one with UID 2 leaves it at 4.
    f->nextUid = std::max(f->nextUid, message.uid + 1);
    // Before the insert, because the map stores a copy.
    stamp(*b, message);
    f->messages.insert(message.uid, message);
    return message.uid;
}

void FakeTolviService::expunge(const QString &email, const QString &path, const QList<qint64> &uids)
{
    Mailbox *b = box(email);
    if (Folder *f = b ? findFolder(*b, path) : nullptr) {
        // No modseq is stamped for a removal. Clients learn of it because the UID is missing from
        // the "present" set of the next sync.
        for (qint64 uid : uids)
            f->messages.remove(uid);
    }
}

void FakeTolviService::setFlags(const QString &email, const QString &path, qint64 uid, const QStringList &flags)
{
    Mailbox *b = box(email);
    Folder *f = b ? findFolder(*b, path) : nullptr;
    // Tested first because operator[] on the map would create an empty message for an unknown UID.
    if (!f || !f->messages.contains(uid))
        return;
    Message &m = f->messages[uid];
    m.flags = flags;
    // Stamped even when the flags are the same as before, unlike in flagsAnswer().
    stamp(*b, m);
}

void FakeTolviService::bumpUidValidity(const QString &email, const QString &path)
{
    Mailbox *b = box(email);
    // The messages keep their UIDs. A client that still sends the old value gets a reset page from
    // sync() and starts over.
    if (Folder *f = b ? findFolder(*b, path) : nullptr)
        ++f->uidValidity;
}

// Returns a copy, so it shows the folder at the time of the call and does not follow later
// changes.
std::optional<FakeTolviService::Folder> FakeTolviService::folder(const QString &email, const QString &path) const
{
    if (const Mailbox *b = box(email)) {
        for (const Folder &f : b->folders) {
            if (f.path == path)
                return f;
        }
    }
    return std::nullopt;
}

qint64 FakeTolviService::modseq(const QString &email) const
{
    const Mailbox *b = box(email);
    // 0 stands for an unknown account, since the counter of a real mailbox starts at 1.
    return b ? b->modseq : 0;
}

// ---- Address book, directory, signatures

void FakeTolviService::addContact(const QString &email, Json contact)
{
    Mailbox *b = box(email);
    if (!b)
        return;
    // An id given by the test is kept as it is, with no check for duplicates. Otherwise the
    // highest existing id plus one is used: contacts 2 and 7 give 8, and an empty list gives 1.
    if (!contact.contains("id")) {
        qint64 next = 1;
        for (const Json &c : b->contacts)
            next = std::max(next, json::toInt64(c.value("id", Json())).value_or(0) + 1);
        contact["id"] = next;
    }
    b->contacts.append(std::move(contact));
}

void FakeTolviService::addPerson(const QString &email, const QString &personEmail, const QString &personName)
{
    if (Mailbox *b = box(email)) {
        Json p = Json::object();
        p["email"] = s(personEmail);
        p["name"] = s(personName);
        b->people.append(p);
    }
}

void FakeTolviService::addSignature(const QString &email, Json signature)
{
    Mailbox *b = box(email);
    if (!b)
        return;
    // Numbered like the contacts, but from the signatures' own ids.
    if (!signature.contains("id")) {
        qint64 next = 1;
        for (const Json &c : b->signatures)
            next = std::max(next, json::toInt64(c.value("id", Json())).value_or(0) + 1);
        signature["id"] = next;
    }
    b->signatures.append(std::move(signature));
}

QList<Json> FakeTolviService::contacts(const QString &email) const
{
    const Mailbox *b = box(email);
    return b ? b->contacts : QList<Json>();
}

QList<Json> FakeTolviService::signatures(const QString &email) const
{
    const Mailbox *b = box(email);
    return b ? b->signatures : QList<Json>();
}

// ---- What the service received

QList<Json> FakeTolviService::sent(const QString &email) const
{
    QList<Json> out;
    for (const auto &[who, body] : sent_) {
        // Addresses are recorded in lower case, so the argument is lowered to match. An empty one
        // selects every account.
        if (email.isEmpty() || who == email.toLower())
            out.append(body);
    }
    return out;
}

QList<Json> FakeTolviService::imported(const QString &email) const
{
    QList<Json> out;
    for (const auto &[who, message] : imported_) {
        if (email.isEmpty() || who == email.toLower())
            out.append(message);
    }
    return out;
}

QList<Json> FakeTolviService::aiRequests() const
{
    return aiRequests_;
}

// Turns "/api/v1/sync" into "/sync", the form in which scripts and request counts are keyed. The
// slash is part of the test, so "/api/v10/sync" is not taken for a path under the prefix.
QString FakeTolviService::relativePath(const QString &path)
{
    if (path == kPrefix)
        return QStringLiteral("/");
    if (path.startsWith(kPrefix + u'/'))
        return path.mid(kPrefix.size());
    return path;
}

QList<FakeRequest> FakeTolviService::requests(const QString &path) const
{
    QList<FakeRequest> out;
    if (!server_)
        return out;
    // Works on a copy of each request, so shortening the path does not alter the server's own
    // record.
    for (FakeRequest r : server_->requests()) {
        r.path = relativePath(r.path);
        if (path.isEmpty() || r.path == path)
            out.append(r);
    }
    return out;
}

int FakeTolviService::count(const QString &path) const
{
    return int(requests(path).size());
}

int FakeTolviService::count(const QByteArray &method, const QString &path) const
{
    const QList<FakeRequest> list = requests(path);
    return int(std::count_if(list.begin(), list.end(), [&](const FakeRequest &r) { return r.method == method; }));
}

QHash<QString, int> FakeTolviService::countsByPath() const
{
    QHash<QString, int> out;
    for (const FakeRequest &r : requests())
        ++out[r.path];
    return out;
}

std::optional<FakeRequest> FakeTolviService::lastRequest(const QString &path) const
{
    const QList<FakeRequest> list = requests(path);
    if (list.isEmpty())
        return std::nullopt;
    return list.last();
}

void FakeTolviService::clearRequests()
{
    if (server_)
        server_->clearRequests();
}

// ---- AI and translation

void FakeTolviService::setAiEnabled(bool enabled)
{
    aiEnabled_ = enabled;
}

void FakeTolviService::setAiReply(std::function<QString(const Json &)> reply)
{
    // With an empty function the chat answer falls back to echoing the last message.
    aiReply_ = std::move(reply);
}

void FakeTolviService::setAiLimit(int perDay)
{
    aiLimit_ = perDay;
}

void FakeTolviService::setTranslateTargets(QStringList targets)
{
    translateTargets_ = std::move(targets);
}

void FakeTolviService::setMaxPageSize(int messages)
{
    // Caps the limit that a client asks for, which forces several sync pages with few messages.
    // Zero or less means no cap.
    maxPageSize_ = messages;
}

void FakeTolviService::setImportQuota(int messages)
{
    // Counts messages per mailbox over all import requests, not per request. A negative value
    // means no quota.
    importQuota_ = messages;
}

// ---- Scripts

void FakeTolviService::scriptNext(const QString &path, FakeResponse response, int times)
{
    // Scripts are keyed by path without regard to the method and wait in one queue per path,
    // whatever their kind. Only the first acts on a request; the next one gets its turn when the
    // first is used up.
    auto script = std::make_shared<Script>();
    script->kind = Script::Kind::replace;
    script->response = std::move(response);
    script->remaining = times;
    scripts_[path].append(script);
}

void FakeTolviService::editNext(const QString &path, std::function<void(Json &)> edit, int times)
{
    auto script = std::make_shared<Script>();
    // The edit runs on the finished answer, so the request has already had its effect on the
    // mailbox.
    script->kind = Script::Kind::edit;
    script->edit = std::move(edit);
    script->remaining = times;
    scripts_[path].append(script);
}

void FakeTolviService::stallNext(const QString &path, int delayMs, int times)
{
    auto script = std::make_shared<Script>();
    script->kind = Script::Kind::stall;
    script->delayMs = delayMs;
    script->remaining = times;
    scripts_[path].append(script);
}

void FakeTolviService::clearScripts()
{
    scripts_.clear();
}

// Writes runs of consecutive UIDs as ranges: 1, 2, 3, 5 becomes "1:3,5". The list must be in
// ascending order for runs to be found, as map iteration delivers it; an empty list gives an empty
// text.
QString FakeTolviService::uidSetText(const QList<qint64> &uids)
{
    QStringList pieces;
    for (qsizetype i = 0; i < uids.size();) {
        qsizetype j = i;
        // Moves j to the last UID of the run that starts at i, so i == j means a single number.
        while (j + 1 < uids.size() && uids[j + 1] == uids[j] + 1)
            ++j;
        pieces.append(i == j ? QString::number(uids[i])
                             : QString::number(uids[i]) + u':' + QString::number(uids[j]));
        i = j + 1;
    }
    return pieces.join(u',');
}

// ---- Serving

FakeResponse FakeTolviService::handle(const FakeRequest &request)
{
    // Nothing outside the prefix is served, and such a request does not use up a script.
    if (request.path != kPrefix && !request.path.startsWith(kPrefix + u'/'))
        return error(404, "not_found", QStringLiteral("Bulunamadı."));
    const QString path = relativePath(request.path);

    // A shared_ptr, so the script can still be applied below after its last use has removed it
    // from the queue.
    std::shared_ptr<Script> script;
    if (auto it = scripts_.find(path); it != scripts_.end() && !it->isEmpty()) {
        script = it->first();
        // A script with remaining = 2 serves two requests and leaves the queue on the second. A
        // negative count is not lowered, so that script stays until clearScripts().
        if (script->remaining > 0 && --script->remaining == 0)
            it->removeFirst();
    }
    // Returned before the token is checked and before anything is handled: a replaced /send
    // records no mail, and a replaced login issues no token.
    if (script && script->kind == Script::Kind::replace)
        return script->response;

    FakeResponse response;
    if (request.method == "POST" && path == QStringLiteral("/auth/login")) {
        response = login(request);
    } else {
        const QByteArray auth = request.headers.value("authorization");
        // Skips the 7 characters of "Bearer ". Any other scheme, or no header, gives an empty
        // token, which is not found below.
        const QString token = auth.startsWith("Bearer ") ? QString::fromUtf8(auth.mid(7)) : QString();
        Mailbox *b = tokens_.contains(token) ? box(tokens_.value(token)) : nullptr;
        // Covers an unknown or revoked token as well as one whose account does not exist.
        if (!b)
            response = error(401, "unauthorized", QStringLiteral("Oturum geçersiz, yeniden giriş yapın."));
        else if (request.method == "POST" && path == QStringLiteral("/auth/logout")) {
            // Only the token used for this request ends; others of the same account stay valid.
            // Handled here because dispatch() is not given the token.
            tokens_.remove(token);
            response = okAnswer();
        } else
            response = dispatch(request, path, b);
    }

    if (script && script->kind == Script::Kind::edit) {
        // An answer that is not JSON, such as attachment bytes, is edited as an empty object. Only
        // the body is replaced, so an error keeps its status.
        Json value = json::parse(response.body).value_or(Json::object());
        script->edit(value);
        response.body = json::dumpUtf8(value);
    } else if (script && script->kind == Script::Kind::stall) {
        response.delayMs = script->delayMs;
    }
    return response;
}

FakeResponse FakeTolviService::login(const FakeRequest &request)
{
    const std::optional<Json> body = json::parse(request.body);
    // Gives a value only for a non-empty string. A body that cannot be parsed, a missing key, a
    // number and "" all lead to the same invalid_input answer.
    const auto textOf = [&](const char *key) -> std::optional<QString> {
        if (!body || !body->is_object())
            return std::nullopt;
        const auto it = body->find(key);
        if (it == body->end() || !it->is_string() || it->get_ref<const std::string &>().empty())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    const std::optional<QString> email = textOf("email");
    const std::optional<QString> password = textOf("password");
    if (!email || !password)
        return error(400, "invalid_input", QStringLiteral("E-posta ve parola gerekli."));
    // The order of the checks decides which error a test sees: location first, then domain, then
    // the number of attempts, and the password last.
    if (geoBlocked_)
        return error(403, "geo_blocked", QStringLiteral("Bu konumdan giriş kapalı."));
    const QString key = email->toLower();
    if (!hostedDomains_.contains(key.section(u'@', -1)))
        return error(404, "not_hosted", QStringLiteral("Bu adres hizmetimizde barındırılmıyor."));
    // Tested before the password: with a limit of 3, three wrong passwords get 401 and the fourth
    // try gets 429 even if its password is right.
    if (failedLogins_.value(key) >= maxLoginAttempts_)
        return error(429, "too_many_attempts", QStringLiteral("Çok fazla deneme yapıldı, biraz sonra tekrar deneyin."));
    Mailbox *b = box(key);
    // An unknown address on a hosted domain gets the same answer as a wrong password and is
    // counted in the same way.
    if (!b || b->password != *password) {
        ++failedLogins_[key];
        return error(401, "invalid_credentials", QStringLiteral("E-posta adresi veya parola hatalı."));
    }
    // A successful sign-in starts the count again from zero.
    failedLogins_.remove(key);
    Json account = Json::object();
    account["email"] = s(b->email);
    account["name"] = s(b->name);
    Json answer = Json::object();
    answer["token"] = s(issueToken(key));
    answer["account"] = account;
    return jsonAnswer(answer);
}

// Builds the form of a message that sync and search share. The HTML body and the attachment list
// are left out; messageAnswer() gives those.
Json FakeTolviService::messageObject(const Folder &folder, const Message &message, bool withText) const
{
    Q_UNUSED(folder);
    Json o = Json::object();
    o["uid"] = message.uid;
    // Counted in UTF-8 bytes, not characters: the text "Merhaba" with one attachment of 100 bytes
    // gives 107.
    qint64 size = message.text.toUtf8().size() + message.html.toUtf8().size();
    bool hasFiles = false;
    for (const Attachment &a : message.attachments) {
        size += a.data.size();
        // Inline parts add to the size but do not make the message one with attachments.
        hasFiles = hasFiles || !a.isInline;
    }
    o["size"] = size;
    o["has_attachments"] = hasFiles;
    Json flags = Json::array();
    for (const QString &f : message.flags)
        flags.push_back(s(f));
    o["flags"] = flags;
    if (withText)
        o["text"] = s(message.text);
    // Copied last, so a field set by the test replaces a derived one such as size or
    // has_attachments.
    for (auto it = message.fields.begin(); it != message.fields.end(); ++it)
        o[it.key()] = it.value();
    return o;
}

// Routes a signed-in request by method and path. Anything that matches no branch falls through to
// the 404 at the end, including a known path with the wrong method, except for contacts and
// signatures, whose handler answers 405.
FakeResponse FakeTolviService::dispatch(const FakeRequest &request, const QString &path, Mailbox *b)
{
    const QByteArray &method = request.method;
    Json body = Json::object();
    // Checked before the routing, so the handlers can rely on an object. A POST without a JSON
    // object gets 400 even if its path does not exist.
    if (method == "POST" || method == "PUT") {
        const std::optional<Json> parsed = json::parse(request.body);
        if (!parsed || !parsed->is_object())
            return error(400, "invalid_input", QStringLiteral("İstek gövdesi okunamadı."));
        body = *parsed;
    }

    if (method == "GET" && path == QStringLiteral("/me")) {
        Json o = Json::object();
        o["email"] = s(b->email);
        o["name"] = s(b->name);
        return jsonAnswer(o);
    }
    if (method == "GET" && path == QStringLiteral("/folders")) {
        Json list = Json::array();
        for (const Folder &f : b->folders) {
            Json o = Json::object();
            o["path"] = s(f.path);
            o["name"] = s(f.name);
            // A folder without a role sends an explicit null; the key is not left out.
            o["role"] = f.role ? Json(s(*f.role)) : Json();
            list.push_back(o);
        }
        Json o = Json::object();
        o["folders"] = list;
        return jsonAnswer(o);
    }
    if (method == "GET" && path == QStringLiteral("/sync"))
        return sync(request, *b);
    if (method == "GET" && path == QStringLiteral("/message"))
        return messageAnswer(request, *b);
    if (method == "GET" && path == QStringLiteral("/attachment"))
        return attachmentAnswer(request, *b);
    if (method == "POST" && path == QStringLiteral("/messages/flags"))
        return flagsAnswer(body, *b);
    if (method == "POST" && path == QStringLiteral("/messages/move"))
        return moveAnswer(body, *b);
    if (method == "POST" && path == QStringLiteral("/messages/delete"))
        return deleteAnswer(body, *b);
    if (method == "POST" && path == QStringLiteral("/send")) {
        sent_.append({b->email.toLower(), body});
        Json o = Json::object();
        o["ok"] = true;
        // The number of mails sent so far by all accounts together, so the first one gets id 1.
        o["id"] = qint64(sent_.size());
        return jsonAnswer(o);
    }
    if (method == "GET" && path == QStringLiteral("/search"))
        return searchAnswer(request, *b);
    if (path == QStringLiteral("/contacts") || path.startsWith(QStringLiteral("/contacts/")))
        return listCrud(method, path, body, b->contacts, "contacts", QStringLiteral("/contacts"));
    if (path == QStringLiteral("/signatures") || path.startsWith(QStringLiteral("/signatures/")))
        return listCrud(method, path, body, b->signatures, "signatures", QStringLiteral("/signatures"));
    if (method == "GET" && path == QStringLiteral("/directory")) {
        Json o = Json::object();
        o["people"] = arrayOf(b->people);
        return jsonAnswer(o);
    }
    if (method == "GET" && path == QStringLiteral("/messages/ids")) {
        Json ids = Json::array();
        for (const Folder &f : b->folders) {
            // Goes through all folders without removing repeats, so a message that lies in two
            // folders lists its id twice.
            for (const Message &m : f.messages) {
                // The service lists ids as the import compares them: no brackets, lower case.
                QString id = fieldText(m.fields, "message_id").trimmed();
                if (id.startsWith(u'<') && id.endsWith(u'>'))
                    id = id.mid(1, id.size() - 2);
                if (!id.isEmpty())
                    ids.push_back(s(id.toLower()));
            }
        }
        Json o = Json::object();
        o["ids"] = ids;
        return jsonAnswer(o);
    }
    if (method == "POST" && path == QStringLiteral("/messages/import"))
        return importAnswer(body, *b);
    if (method == "GET" && path == QStringLiteral("/translate/status")) {
        Json o = Json::object();
        Json targets = Json::array();
        for (const QString &t : translateTargets_)
            targets.push_back(s(t));
        o["targets"] = targets;
        return jsonAnswer(o);
    }
    if (method == "POST" && path == QStringLiteral("/translate")) {
        // An empty target list stands for a service without translation, which status reports as
        // an empty "targets".
        if (translateTargets_.isEmpty())
            return error(503, "translate_not_configured", QStringLiteral("Çeviri hizmeti yapılandırılmamış."));
        const QString target = json::text(body, "target", QStringLiteral("tr"));
        // The form is tested before the list: "english" is an unknown language, while "fr" is
        // unsupported when it is not among the targets.
        if (target.size() != 2 || !target.front().isLetter())
            return error(400, "translate_unknown_language", QStringLiteral("Bilinmeyen dil: ") + target);
        if (!translateTargets_.contains(target))
            return error(400, "translate_unsupported", QStringLiteral("Bu dile çeviri desteklenmiyor."));
        Json items = Json::array();
        for (const QString &t : textList(body, "texts"))
            items.push_back(s(u'[' + target + QStringLiteral("] ") + t));
        Json o = Json::object();
        o["items"] = items;
        o["source"] = "en";
        o["target"] = s(target);
        o["same"] = false;
        return jsonAnswer(o);
    }
    if (method == "GET" && path == QStringLiteral("/ai/status")) {
        Json o = Json::object();
        o["enabled"] = aiEnabled_;
        o["used"] = Json{{"day", aiUsed_}};
        o["limits"] = Json{{"per_day", aiLimit_}};
        return jsonAnswer(o);
    }
    if (method == "POST" && path == QStringLiteral("/ai/chat")) {
        if (!aiEnabled_)
            return error(503, "ai_not_configured", QStringLiteral("Yapay zekâ hizmeti yapılandırılmamış."));
        // The count is shared by all accounts. With a limit of 2 the third chat gets 429, and
        // refused requests are neither counted nor recorded.
        if (aiUsed_ >= aiLimit_)
            return error(429, "ai_limit", QStringLiteral("Günlük yapay zekâ sınırına ulaşıldı."));
        aiRequests_.append(body);
        ++aiUsed_;
        QString reply;
        if (aiReply_) {
            reply = aiReply_(body);
        } else {
            QString last;
            // A missing or empty message list leaves the echo with nothing after its prefix.
            if (auto it = body.find("messages"); it != body.end() && it->is_array() && !it->empty())
                last = json::text(it->back(), "content");
            reply = QStringLiteral("Yanıt: ") + last;
        }
        Json o = Json::object();
        o["content"] = s(reply);
        o["used"] = Json{{"day", aiUsed_}};
        return jsonAnswer(o);
    }
    return error(404, "not_found", QStringLiteral("Bulunamadı."));
}

// Answers one page of a folder's changes: messages above last_uid as added, and for the range the
// client already holds, new flags and the UIDs that still exist. The client passes last_uid,
// modseq and uidvalidity back on its next call.
FakeResponse FakeTolviService::sync(const FakeRequest &request, Mailbox &b)
{
    Folder *f = findFolder(b, request.queryValue(QStringLiteral("folder")));
    if (!f)
        return error(404, "folder_not_found", QStringLiteral("Klasör bulunamadı."));
    // A missing uidvalidity reads as 0 and so differs from a folder's starting value of 1, which
    // makes a client's first sync a reset too.
    const bool reset = queryInt(request, QStringLiteral("uidvalidity")) != f->uidValidity;
    // On a reset the client's UIDs mean nothing any more, so the page starts from the lowest UID
    // in the folder.
    const qint64 lastUid = reset ? 0 : queryInt(request, QStringLiteral("last_uid"));
    const qint64 minUid = reset ? 0 : queryInt(request, QStringLiteral("min_uid"));
    const qint64 clientModseq = queryInt(request, QStringLiteral("modseq"));
    qint64 limit = queryInt(request, QStringLiteral("limit"), 300);
    if (limit <= 0)
        limit = 300;
    // Applied after the default, so it also limits a request that gave no limit of its own.
    if (maxPageSize_ > 0)
        limit = std::min<qint64>(limit, maxPageSize_);
    const bool withText = request.queryValue(QStringLiteral("with_text")) == QStringLiteral("true");

    Json added = Json::array();
    qint64 newLast = lastUid;
    // The map is ordered by UID, so pages go upwards. With UIDs 1 to 5, last_uid 3 and limit 1,
    // this adds 4 and sets newLast to 4; "more" is then true because of 5.
    for (auto it = f->messages.upperBound(lastUid); it != f->messages.end() && qint64(added.size()) < limit; ++it) {
        added.push_back(messageObject(*f, *it, withText));
        newLast = it.key();
    }
    Json changed = Json::array();
    QList<qint64> present;
    // Left out on a reset, as the client has no valid messages to compare.
    if (!reset) {
        // Covers min_uid to last_uid, both included. If 2 of the UIDs 1 to 3 was expunged, present
        // becomes "1,3" and the client can drop 2. Messages added on this page are not in it.
        for (auto it = f->messages.lowerBound(minUid); it != f->messages.end() && it.key() <= lastUid; ++it) {
            present.append(it.key());
            // A client that sends modseq 7 gets the flags of a message stamped 8, but not of one
            // stamped 7.
            if (it->modseq > clientModseq) {
                Json c = Json::object();
                c["uid"] = it.key();
                Json flags = Json::array();
                for (const QString &flag : it->flags)
                    flags.push_back(s(flag));
                c["flags"] = flags;
                changed.push_back(c);
            }
        }
    }
    Json page = Json::object();
    page["reset"] = reset;
    page["added"] = added;
    page["changed"] = changed;
    page["present"] = s(uidSetText(present));
    page["last_uid"] = newLast;
    // After a reset the client's range begins at the first message of this page, or at 0 if the
    // folder is empty. Otherwise the client's own value is sent back.
    page["min_uid"] = reset ? (added.empty() ? qint64(0) : added.front()["uid"].get<qint64>()) : minUid;
    page["uidvalidity"] = f->uidValidity;
    // The counter of the whole mailbox, so it also rises with changes in other folders.
    page["modseq"] = b.modseq;
    page["more"] = f->messages.upperBound(newLast) != f->messages.end();
    return jsonAnswer(page);
}

FakeResponse FakeTolviService::messageAnswer(const FakeRequest &request, Mailbox &b)
{
    Folder *f = findFolder(b, request.queryValue(QStringLiteral("folder")));
    const qint64 uid = queryInt(request, QStringLiteral("uid"));
    // Tested before operator[] below, which would otherwise insert an empty message under the
    // unknown UID.
    if (!f || !f->messages.contains(uid))
        return error(404, "not_found", QStringLiteral("İleti bulunamadı."));
    const Message &m = f->messages[uid];
    Json attachments = Json::array();
    for (const Attachment &a : m.attachments) {
        Json o = Json::object();
        o["part"] = s(a.part);
        o["filename"] = s(a.filename);
        o["mime"] = s(a.mime);
        // The attachment data itself is not sent here; a client fetches it by part through
        // attachmentAnswer().
        o["size"] = qint64(a.data.size());
        o["inline"] = a.isInline;
        o["cid"] = s(a.cid);
        attachments.push_back(o);
    }
    Json o = Json::object();
    o["uid"] = uid;
    o["text"] = s(m.text);
    o["html"] = s(m.html);
    o["attachments"] = attachments;
    return jsonAnswer(o);
}

FakeResponse FakeTolviService::attachmentAnswer(const FakeRequest &request, Mailbox &b)
{
    Folder *f = findFolder(b, request.queryValue(QStringLiteral("folder")));
    const qint64 uid = queryInt(request, QStringLiteral("uid"));
    const QString part = request.queryValue(QStringLiteral("part"));
    // A wrong folder, UID or part all end in the same 404.
    if (f && f->messages.contains(uid)) {
        for (const Attachment &a : f->messages[uid].attachments) {
            if (a.part == part)
                return FakeResponse::text(a.data, 200, a.mime.toUtf8());
        }
    }
    return error(404, "not_found", QStringLiteral("Ek bulunamadı."));
}

FakeResponse FakeTolviService::flagsAnswer(const Json &body, Mailbox &b)
{
    Folder *f = findFolder(b, fieldText(body, "folder"));
    if (!f)
        return error(404, "folder_not_found", QStringLiteral("Klasör bulunamadı."));
    const QStringList add = textList(body, "add");
    const QStringList remove = textList(body, "remove");
    for (qint64 uid : uidList(body)) {
        // Unknown UIDs are skipped, and the answer is still a success.
        if (!f->messages.contains(uid))
            continue;
        Message &m = f->messages[uid];
        QStringList flags = m.flags;
        for (const QString &flag : add) {
            if (!flags.contains(flag))
                flags.append(flag);
        }
        // Removal comes after adding, so a flag named in both lists ends up removed.
        for (const QString &flag : remove)
            flags.removeAll(flag);
        // Stamped only on a real change: marking a message as seen twice is reported by sync()
        // once.
        if (flags != m.flags) {
            m.flags = flags;
            stamp(b, m);
        }
    }
    return okAnswer();
}

FakeResponse FakeTolviService::moveAnswer(const Json &body, Mailbox &b)
{
    Folder *from = findFolder(b, fieldText(body, "folder"));
    Folder *to = findFolder(b, fieldText(body, "target"));
    if (!from || !to)
        return error(404, "folder_not_found", QStringLiteral("Klasör bulunamadı."));
    for (qint64 uid : uidList(body)) {
        // A move within one folder is skipped, or the message would get a new UID there for
        // nothing.
        if (from == to || !from->messages.contains(uid))
            continue;
        Message m = from->messages.take(uid);
        // The message gets a fresh UID in the target: with nextUid 4 it becomes 4 and nextUid 5.
        // Clients see it vanish from one folder and appear as new in the other.
        m.uid = to->nextUid++;
        stamp(b, m);
        to->messages.insert(m.uid, m);
    }
    return okAnswer();
}

FakeResponse FakeTolviService::deleteAnswer(const Json &body, Mailbox &b)
{
    Folder *from = findFolder(b, fieldText(body, "folder"));
    if (!from)
        return error(404, "folder_not_found", QStringLiteral("Klasör bulunamadı."));
    Folder *trash = folderByRole(b, QStringLiteral("trash"));
    // Without a trash folder, or when the messages are in it already, deletion is final. This is
    // decided once for the whole request and named in "result".
    const bool forGood = !trash || trash == from;
    for (qint64 uid : uidList(body)) {
        if (!from->messages.contains(uid))
            continue;
        // Taken out in both cases; when the deletion is final, the copy is simply dropped.
        Message m = from->messages.take(uid);
        if (!forGood) {
            m.uid = trash->nextUid++;
            stamp(b, m);
            trash->messages.insert(m.uid, m);
        }
    }
    Json o = Json::object();
    o["result"] = forGood ? "deleted" : "moved";
    return jsonAnswer(o);
}

FakeResponse FakeTolviService::searchAnswer(const FakeRequest &request, Mailbox &b)
{
    const QString q = request.queryValue(QStringLiteral("q")).toLower();
    const QString only = request.queryValue(QStringLiteral("folder"));
    const qint64 limit = queryInt(request, QStringLiteral("limit"), 100);
    Json results = Json::array();
    for (const Folder &f : b.folders) {
        if (!only.isEmpty() && f.path != only)
            continue;
        for (const Message &m : f.messages) {
            // Ends the loop over this folder only, but the remaining ones stop here at once too,
            // so the limit holds for the whole answer.
            if (qint64(results.size()) >= limit)
                break;
            const Json from = m.fields.value("from", Json::object());
            // Joined with line breaks, so a query on one line cannot match across the end of one
            // field and the start of the next. HTML is not searched.
            const QString hay = (fieldText(m.fields, "subject") + u'\n' + m.text + u'\n' + json::text(from, "name")
                                 + u'\n' + json::text(from, "email"))
                                    .toLower();
            // An empty query finds nothing; it does not list the whole mailbox.
            if (q.isEmpty() || !hay.contains(q))
                continue;
            Json o = messageObject(f, m, true);
            o["folder"] = s(f.path);
            results.push_back(o);
        }
    }
    Json o = Json::object();
    o["results"] = results;
    return jsonAnswer(o);
}

FakeResponse FakeTolviService::importAnswer(const Json &body, Mailbox &b)
{
    const auto it = body.find("messages");
    if (it == body.end() || !it->is_array())
        return error(400, "invalid_input", QStringLiteral("İleti listesi gerekli."));
    // One result per item in the same order, so the client can match them by position. A bad item
    // does not stop the ones after it.
    Json results = Json::array();
    for (const Json &item : *it) {
        Json r = Json::object();
        // Tested for each item: with a quota of 2 and an empty count, three good messages give two
        // successes and one over_quota.
        if (importQuota_ >= 0 && b.importedCount >= importQuota_) {
            r["ok"] = false;
            r["error"] = "over_quota";
            results.push_back(r);
            continue;
        }
        // Missing, empty or undecodable raw data comes out as an empty array and is refused below.
        const QByteArray raw = QByteArray::fromBase64(json::text(item, "raw").toLatin1());
        if (!item.is_object() || raw.isEmpty()) {
            r["ok"] = false;
            r["error"] = "invalid_message";
            results.push_back(r);
            continue;
        }
        // The target folder: its role when it has one, else its path of names.
        const Json folder = item.value("folder", Json::object());
        const QString role = json::text(folder, "role");
        QStringList names;
        if (auto p = folder.find("path"); folder.is_object() && p != folder.end() && p->is_array()) {
            for (const Json &n : *p)
                names.append(json::toText(n));
        }
        // "other" counts as no role. A role that no folder has gives null, and the path is used
        // instead.
        Folder *target = (!role.isEmpty() && role != QStringLiteral("other")) ? folderByRole(b, role) : nullptr;
        if (!target) {
            // The names Work and 2024 become the path "Work/2024", and a folder created for it is
            // named 2024. Without names the message goes to INBOX.
            const QString path = names.isEmpty() ? QStringLiteral("INBOX") : names.join(u'/');
            target = findFolder(b, path);
            if (!target) {
                // The new folder takes the requested role, so later items with that role find it
                // through folderByRole().
                addFolder(b.email, path, names.isEmpty() ? path : names.last(),
                          role.isEmpty() || role == QStringLiteral("other") ? std::nullopt : std::optional(role));
                // Looked up again because addFolder() returns nothing, and appending may have
                // moved the folders in memory.
                target = findFolder(b, path);
            }
        }
        // Just enough of the RFC 822 head for tests: Message-ID, Subject, From.
        Message m;
        // The first empty line ends the head. Without one, everything is read as head and the text
        // stays empty.
        const qsizetype headEnd = raw.indexOf("\r\n\r\n");
        const QByteArray head = headEnd < 0 ? raw : raw.left(headEnd);
        m.text = headEnd < 0 ? QString() : QString::fromUtf8(raw.mid(headEnd + 4));
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            // Skips lines without a header name, such as a folded continuation that has no colon.
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            // Splitting at "\n" leaves a "\r" at the end of each line, which trimmed() removes.
            const std::string value = line.mid(colon + 1).trimmed().toStdString();
            if (name == "message-id")
                m.fields["message_id"] = value;
            else if (name == "subject")
                m.fields["subject"] = value;
            else if (name == "from")
                m.fields["from"] = Json{{"name", ""}, {"email", value}};
        }
        // Comes from the item and not from the message's own Date header, which is not read.
        m.fields["date"] = s(json::text(item, "date"));
        if (json::isTrue(item, "seen"))
            m.flags.append(QStringLiteral("\\Seen"));
        if (json::isTrue(item, "flagged"))
            m.flags.append(QStringLiteral("\\Flagged"));
        if (keepImported_)
            addMessage(b.email, target->path, m);
        // Counted whether or not the message is kept, so the quota works the same in both cases.
        ++b.importedCount;
        if (keepImported_)
            imported_.append({b.email.toLower(), item});
        r["ok"] = true;
        results.push_back(r);
    }
    Json o = Json::object();
    o["results"] = results;
    return jsonAnswer(o);
}

// Serves both contacts and signatures, which differ only in list, key and prefix. The bare prefix
// lists and creates; prefix plus id replaces and deletes.
FakeResponse FakeTolviService::listCrud(const QByteArray &method, const QString &path, const Json &body,
                                        QList<Json> &items, const char *listKey, const QString &prefix)
{
    if (path == prefix) {
        if (method == "GET") {
            Json o = Json::object();
            o[listKey] = arrayOf(items);
            return jsonAnswer(o);
        }
        if (method == "POST") {
            // The highest id plus one: ids 1 and 3 give 4, so the gap at 2 is not filled. The
            // number of a deleted last entry can come up again.
            qint64 next = 1;
            for (const Json &item : items)
                next = std::max(next, json::toInt64(item.value("id", Json())).value_or(0) + 1);
            Json item = Json::object();
            item["id"] = next;
            for (auto it = body.begin(); it != body.end(); ++it)
                item[it.key()] = it.value();
            // Set again after the copy, so an id in the client's body does not win over the
            // assigned one.
            item["id"] = next;
            items.append(item);
            return jsonAnswer(Json{{"id", next}});
        }
        return error(405, "method_not_allowed", QStringLiteral("Yöntem desteklenmiyor."));
    }
    bool ok = false;
    // For "/contacts/12" this skips the prefix and the slash and reads 12.
    const qint64 id = path.mid(prefix.size() + 1).toLongLong(&ok);
    const auto found = std::find_if(items.begin(), items.end(), [&](const Json &item) {
        // ok is needed because a text that is no number reads as 0 and could match an entry with
        // id 0.
        return ok && json::toInt64(item.value("id", Json())) == id;
    });
    // Tested before the method, so an unknown id gets 404 and not 405 whatever the method is.
    if (found == items.end())
        return error(404, "not_found", QStringLiteral("Kayıt bulunamadı."));
    if (method == "PUT") {
        // Built from nothing: PUT replaces the whole entry, and keys missing from the body are
        // lost, not kept from the old one.
        Json item = Json::object();
        item["id"] = id;
        for (auto it = body.begin(); it != body.end(); ++it)
            item[it.key()] = it.value();
        // The id in the path wins over one in the body, so an update cannot renumber an entry.
        item["id"] = id;
        *found = item;
        return jsonAnswer(Json{{"id", id}});
    }
    if (method == "DELETE") {
        items.erase(found);
        return okAnswer();
    }
    return error(405, "method_not_allowed", QStringLiteral("Yöntem desteklenmiyor."));
}
