#include "api/tolvi_api.h"
#include "core/json.h"
#include "net/http/once_body.h"
#include "net/net_failure_text.h"

#include "build_config.h"
#include "mail/parse_pool.h"
#include "core/redact.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

namespace {

// Answers larger than this are cut off as a client failure: nothing the service sends comes
// near it, and a broken or hostile peer must not exhaust memory.
constexpr qint64 kMaxBodyBytes = qint64(512) << 20;
// Deeper JSON is treated as not JSON: later steps (text of an error value) walk it recursively.
constexpr int kMaxJsonDepth = 200;
// Answers from this size on are parsed on the parse pool (a sync page of hundreds of
// messages); smaller ones parse in place, in well under the 16 ms of a frame.
constexpr qsizetype kPooledAnswerBytes = 64 * 1024;

struct LaterDeleter {
    void operator()(QObject *o) const
    {
        if (o)
            o->deleteLater();
    }
};
template <typename T> using LaterPtr = std::unique_ptr<T, LaterDeleter>;

// One connection pool: a network manager with its kept-alive connections. Every request holds
// the pool it started on, so a replaced pool lives until its last request has finished.
class Pool {
public:
    explicit Pool(std::chrono::milliseconds idle) : nam_(new QNetworkAccessManager)
    {
        nam_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        idle_.setSingleShot(true);
        idle_.setInterval(idle);
        // Only with no request running: clearing the cache tears down the manager's
        // connection thread, which would cut requests in flight.
        QObject::connect(&idle_, &QTimer::timeout, nam_, [this] {
            if (running_ == 0)
                nam_->clearConnectionCache();
        });
    }
    ~Pool()
    {
        idle_.stop();
        // Later: the last request may release the pool inside a signal of one of its replies.
        nam_->deleteLater();
    }
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;

    QNetworkAccessManager *manager() const { return nam_; }
    void begin()
    {
        ++running_;
        idle_.stop();
    }
    void end()
    {
        if (--running_ == 0)
            idle_.start();
    }

private:
    QNetworkAccessManager *nam_;
    QTimer idle_;
    int running_ = 0;
};

// Marks a pool busy for the life of one request.
class PoolUse {
public:
    explicit PoolUse(std::shared_ptr<Pool> pool) : pool_(std::move(pool)) { pool_->begin(); }
    ~PoolUse() { pool_->end(); }
    PoolUse(const PoolUse &) = delete;
    PoolUse &operator=(const PoolUse &) = delete;
    QNetworkAccessManager *manager() const { return pool_->manager(); }

private:
    std::shared_ptr<Pool> pool_;
};

struct Request {
    QByteArray verb;
    QUrl url;
    std::optional<QString> token;
    QByteArray body;
    bool withBody = false;
};

struct Answer {
    int status = 0;
    QByteArray body;
};

// A body as it came, chunk by chunk: each taken from the reply as it arrives, without a copy,
// so the window thread never copies a large answer whole; joined where it is read.
struct ReceivedBody {
    QList<QByteArray> chunks;
    qint64 size = 0;

    void take(QNetworkReply *reply)
    {
        QByteArray chunk = reply->readAll();
        if (chunk.isEmpty())
            return;
        size += chunk.size();
        chunks.append(std::move(chunk));
    }
    QByteArray joined() &&
    {
        if (chunks.size() == 1)
            return std::move(chunks.first());
        QByteArray all;
        all.reserve(size);
        for (const QByteArray &chunk : std::as_const(chunks))
            all.append(chunk);
        chunks.clear();
        return all;
    }
};

struct RawAnswer {
    int status = 0;
    ReceivedBody body;
};

enum class Outcome {
    answered,
    tls,
    timeout,
    socket, // could not connect, refused, reset, name not resolved
    client  // any other failure of the HTTP client
};

struct Attempt {
    Outcome outcome = Outcome::client;
    RawAnswer answer;
    QString reason; // the platform's text of the failure
};

bool isSocketFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

// Failures of the connection itself: with one of these a status that came is no complete answer.
bool isConnectionFailure(QNetworkReply::NetworkError error)
{
    return isSocketFailure(error) || error == QNetworkReply::SslHandshakeFailedError ||
           error == QNetworkReply::OperationCanceledError || error == QNetworkReply::ProxyAuthenticationRequiredError ||
           error == QNetworkReply::UnknownProxyError;
}

bool tokenIsSendable(const QString &token)
{
    // Visible ASCII only, so nothing from the store can break the header line.
    for (QChar c : token) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// Bracket depth of JSON text, strings skipped; stops counting once beyond the limit.
bool deeperThan(const QByteArray &text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

struct TolviApi::Impl {
    // What a request needs after it has started; shared so that a request still running when
    // the client goes away finishes safely.
    struct Shared {
        TolviApiOptions options;
        std::shared_ptr<Pool> current;
        quint64 generation = 0;

        std::shared_ptr<Pool> newClient() const { return std::make_shared<Pool>(options.idle); }
        // The new pool serves every later request; the old one is released by its requests.
        void resetPool()
        {
            current = newClient();
            ++generation;
        }
    };

    std::shared_ptr<Shared> shared;

    QUrl uri(const QString &path, const std::optional<ApiQuery> &query) const;
    static QCoro::Task<Attempt> attempt(std::shared_ptr<Shared> s, Request request);
    static QCoro::Task<RawAnswer> send(std::shared_ptr<Shared> s, Request request, bool retry);
    static Json decode(const Answer &answer);
    // The body joined, on the parse pool for an answer large enough to stall the event loop.
    static QCoro::Task<Answer> join(RawAnswer raw);
    // decode, on the parse pool for an answer large enough to stall the event loop (a page of
    // a sync holds hundreds of messages); its failure is rethrown here.
    static QCoro::Task<Json> decodeAnswer(RawAnswer raw);
};

QUrl TolviApi::Impl::uri(const QString &path, const std::optional<ApiQuery> &query) const
{
    QUrl url(shared->options.baseUrl.toString() + path);
    if (!query)
        return url;
    // Built by hand: QUrlQuery would leave '+' as is, which servers read as a space.
    QStringList parts;
    for (const auto &[name, value] : *query) {
        if (value.is_null())
            continue;
        const QString text = value.is_string() ? QString::fromStdString(value.get<std::string>()) : json::toText(value);
        parts << QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('=') +
                     QString::fromLatin1(QUrl::toPercentEncoding(text));
    }
    if (parts.isEmpty())
        url.setQuery(QString());
    else
        url.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

QCoro::Task<Attempt> TolviApi::Impl::attempt(std::shared_ptr<Shared> s, Request request)
{
    // A large body (an import batch) gets the time its upload needs on a slow line, 64 KB/s.
    const std::chrono::milliseconds total =
        s->options.total + (request.withBody ? std::chrono::milliseconds(request.body.size() / 64) : std::chrono::milliseconds(0));
    const std::chrono::milliseconds connect = s->options.connect;
    PoolUse use(s->current);

    QNetworkRequest req(request.url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // One pool serves every account: no cookie may carry one account's session into another's.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    req.setRawHeader("Accept", "application/json");
    if (request.token)
        req.setRawHeader("Authorization", "Bearer " + request.token->toUtf8());

    QNetworkReply *sent = nullptr;
    if (request.withBody) {
        req.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
        req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto *body = new OnceBody(request.body);
        sent = use.manager()->sendCustomRequest(req, request.verb, body);
        body->setParent(sent);
    } else {
        sent = use.manager()->sendCustomRequest(req, request.verb);
    }
    LaterPtr<QNetworkReply> reply(sent);

    // Flags live on the heap: the slots below may run after this frame has gone.
    struct Flags {
        bool sslErrors = false;
        bool connectTimedOut = false;
        bool oversized = false;
        ReceivedBody body;
    };
    auto flags = std::make_shared<Flags>();
    QNetworkReply *raw = reply.get();
    QObject::connect(raw, &QNetworkReply::sslErrors, raw,
                     [flags](const QList<QSslError> &) { flags->sslErrors = true; });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [flags, raw] { flags->body.take(raw); });
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [flags, raw](qint64 received, qint64 size) {
        if (received > kMaxBodyBytes || size > kMaxBodyBytes) {
            flags->oversized = true;
            raw->abort();
        }
    });

    // The connect watchdog: armed whenever the manager opens a connection for this request,
    // disarmed once the request went out; a reused connection never arms it.
    LaterPtr<QTimer> watchdog(new QTimer);
    watchdog->setSingleShot(true);
    watchdog->setInterval(connect);
    QTimer *dog = watchdog.get();
    QObject::connect(dog, &QTimer::timeout, raw, [flags, raw] {
        flags->connectTimedOut = true;
        raw->abort();
    });
    QObject::connect(raw, &QNetworkReply::socketStartedConnecting, dog, [dog] { dog->start(); });
    const auto disarm = [dog] { dog->stop(); };
    QObject::connect(raw, &QNetworkReply::requestSent, dog, disarm);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, dog, disarm);
    QObject::connect(raw, &QNetworkReply::readyRead, dog, disarm);
    QObject::connect(raw, &QNetworkReply::uploadProgress, dog, [dog](qint64 sent, qint64) {
        if (sent > 0)
            dog->stop();
    });

    bool finished = raw->isFinished();
    if (!finished)
        finished = co_await qCoro(raw).waitForFinished(total);

    Attempt result;
    if (!finished) {
        raw->disconnect();
        raw->abort();
        result.outcome = Outcome::timeout;
        co_return result;
    }
    watchdog->stop();

    const QNetworkReply::NetworkError error = raw->error();
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (flags->oversized) {
        result.outcome = Outcome::client;
        result.reason = QStringLiteral("yanıt çok büyük");
    } else if (flags->connectTimedOut) {
        result.outcome = Outcome::socket;
        result.reason = QStringLiteral("bağlantı zaman aşımına uğradı");
    } else if (error == QNetworkReply::SslHandshakeFailedError || flags->sslErrors) {
        result.outcome = Outcome::tls;
    } else if (error == QNetworkReply::ContentReSendError) {
        // The connection closed before the answer and the body was not sent again.
        result.outcome = Outcome::socket;
        result.reason = QStringLiteral("bağlantı yanıttan önce kapandı");
    } else if (status.isValid() && !isConnectionFailure(error)) {
        result.outcome = Outcome::answered;
        result.answer.status = status.toInt();
        flags->body.take(raw);
        result.answer.body = std::move(flags->body);
    } else {
        result.outcome = isSocketFailure(error) ? Outcome::socket : Outcome::client;
        result.reason = redactSecrets(net::transportFailureText(error, raw->errorString()));
    }
    co_return result;
}

QCoro::Task<RawAnswer> TolviApi::Impl::send(std::shared_ptr<Shared> s, Request request, bool retry)
{
    for (;;) {
        Attempt a = co_await attempt(s, request);
        switch (a.outcome) {
        case Outcome::answered: {
            RawAnswer answer = std::move(a.answer);
            co_return answer;
        }
        case Outcome::tls:
            throw ApiException(0, QStringLiteral("tls"), QStringLiteral("Güvenli bağlantı kurulamadı."));
        case Outcome::timeout:
            s->resetPool();
            throw ApiException(0, QStringLiteral("timeout"), QStringLiteral("Mail sunucusu zamanında yanıt vermedi."));
        case Outcome::socket:
        case Outcome::client:
            s->resetPool();
            if (retry) {
                retry = false;
                co_await QCoro::sleepFor(s->options.retryDelay);
                continue;
            }
            if (a.outcome == Outcome::socket)
                throw ApiException(0, QStringLiteral("network"),
                                   QStringLiteral("Mail sunucusuna ulaşılamadı (") + a.reason +
                                       QStringLiteral("). İnternet bağlantınızı kontrol edin."));
            throw ApiException(0, QStringLiteral("network"), QStringLiteral("Bağlantı hatası: ") + a.reason);
        }
    }
}

Json TolviApi::Impl::decode(const Answer &answer)
{
    Json value = Json::object();
    if (!answer.body.isEmpty() && !deeperThan(answer.body, kMaxJsonDepth)) {
        // The JSON parser takes only valid UTF-8, so this is also the strict decoding step.
        if (std::optional<Json> parsed = json::parse(answer.body))
            value = std::move(*parsed);
    }
    if (answer.status >= 200 && answer.status <= 299)
        return value;

    const auto member = [&value](const char *key) -> const Json * {
        if (!value.is_object())
            return nullptr;
        auto it = value.find(key);
        return it == value.end() || it->is_null() ? nullptr : &*it;
    };
    QString code = QStringLiteral("http_") + QString::number(answer.status);
    if (const Json *error = member("error"))
        code = json::toText(*error);
    QString message;
    if (const Json *text = member("message"))
        message = json::toText(*text);
    else if (answer.status == 403)
        message = QStringLiteral("Bu bağlantıya izin verilmiyor (yurt dışı erişim kapalı olabilir).");
    else
        message = QStringLiteral("Sunucu hatası (") + QString::number(answer.status) + QLatin1Char(')');
    throw ApiException(answer.status, code, message);
}

namespace {

Answer joinedAnswer(RawAnswer raw)
{
    Answer answer;
    answer.status = raw.status;
    answer.body = std::move(raw.body).joined();
    return answer;
}

} // namespace

QCoro::Task<Answer> TolviApi::Impl::join(RawAnswer raw)
{
    if (raw.body.size < kPooledAnswerBytes)
        co_return joinedAnswer(std::move(raw));
    QCoro::Task<Answer> joining = parse_pool::run<Answer>([raw = std::move(raw)]() mutable { return joinedAnswer(std::move(raw)); });
    Answer answer = co_await std::move(joining);
    co_return answer;
}

QCoro::Task<Json> TolviApi::Impl::decodeAnswer(RawAnswer raw)
{
    if (raw.body.size < kPooledAnswerBytes)
        co_return decode(joinedAnswer(std::move(raw)));
    QCoro::Task<Json> decoding =
        parse_pool::run<Json>([raw = std::move(raw)]() mutable { return decode(joinedAnswer(std::move(raw))); });
    Json value = co_await decoding;
    co_return value;
}

TolviApi::TolviApi(TolviApiOptions options) : d(std::make_unique<Impl>())
{
    if (options.baseUrl.isEmpty())
        options.baseUrl = defaultBaseUrl();
    if (options.deviceName.isEmpty())
        options.deviceName = QSysInfo::machineHostName();
    d->shared = std::make_shared<Impl::Shared>();
    d->shared->options = std::move(options);
    d->shared->current = d->shared->newClient();
}

TolviApi::~TolviApi() = default;

QUrl TolviApi::defaultBaseUrl()
{
    return QUrl(QStringLiteral("https://") + QStringLiteral(TOLVI_MAIL_HOST) + QStringLiteral("/api/v1"));
}

QUrl TolviApi::baseUrl() const { return d->shared->options.baseUrl; }

QString TolviApi::deviceName() const { return d->shared->options.deviceName; }

quint64 TolviApi::poolGeneration() const { return d->shared->generation; }

namespace {

void checkToken(const std::optional<QString> &token)
{
    if (token && !tokenIsSendable(*token))
        throw ApiException(401, QStringLiteral("invalid_token"),
                           QStringLiteral("Oturum geçersiz, yeniden giriş yapın."));
}

// Built outside the coroutines: g++ 12 mishandles braced lists inside them.
Request makeRequest(QByteArray verb, QUrl url, std::optional<QString> token, QByteArray body, bool withBody)
{
    Request r;
    r.verb = std::move(verb);
    r.url = std::move(url);
    r.token = std::move(token);
    r.body = std::move(body);
    r.withBody = withBody;
    return r;
}

} // namespace

QCoro::Task<Json> TolviApi::post(std::optional<QString> token, QString path, Json body)
{
    checkToken(token);
    Request request = makeRequest("POST", d->uri(path, std::nullopt), token, json::dumpUtf8(body), true);
    RawAnswer answer = co_await Impl::send(d->shared, std::move(request), false);
    QCoro::Task<Json> decoding = Impl::decodeAnswer(std::move(answer));
    Json value = co_await decoding;
    co_return value;
}

QCoro::Task<Json> TolviApi::put(std::optional<QString> token, QString path, Json body)
{
    checkToken(token);
    Request request = makeRequest("PUT", d->uri(path, std::nullopt), token, json::dumpUtf8(body), true);
    RawAnswer answer = co_await Impl::send(d->shared, std::move(request), false);
    QCoro::Task<Json> decoding = Impl::decodeAnswer(std::move(answer));
    Json value = co_await decoding;
    co_return value;
}

QCoro::Task<Json> TolviApi::deleteRequest(std::optional<QString> token, QString path)
{
    checkToken(token);
    Request request = makeRequest("DELETE", d->uri(path, std::nullopt), token, QByteArray(), false);
    RawAnswer answer = co_await Impl::send(d->shared, std::move(request), false);
    QCoro::Task<Json> decoding = Impl::decodeAnswer(std::move(answer));
    Json value = co_await decoding;
    co_return value;
}

QCoro::Task<Json> TolviApi::get(std::optional<QString> token, QString path, std::optional<ApiQuery> query)
{
    checkToken(token);
    Request request = makeRequest("GET", d->uri(path, query), token, QByteArray(), false);
    RawAnswer answer = co_await Impl::send(d->shared, std::move(request), true);
    QCoro::Task<Json> decoding = Impl::decodeAnswer(std::move(answer));
    Json value = co_await decoding;
    co_return value;
}

QCoro::Task<QByteArray> TolviApi::bytes(std::optional<QString> token, ApiQuery query)
{
    checkToken(token);
    Request request = makeRequest("GET", d->uri(QStringLiteral("/attachment"), query), token, QByteArray(), false);
    RawAnswer raw = co_await Impl::send(d->shared, std::move(request), true);
    QCoro::Task<Answer> joining = Impl::join(std::move(raw));
    const Answer answer = co_await std::move(joining);
    if (answer.status != 200)
        Impl::decode(answer); // raises outside 200-299
    QByteArray body = answer.body;
    co_return body;
}
