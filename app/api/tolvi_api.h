#pragma once
#include "api/api_exception.h"
#include "api/tolvi_api_options.h"
#include "core/export.h"
#include "core/json_fwd.h"
#include "model/contact.h"
#include "model/signature_item.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

// Query parameters in the order they are sent; null values are left out, other non-strings
// are sent as their text.
using ApiQuery = std::vector<std::pair<QString, Json>>;

// The JSON-over-HTTPS client of our mail service. It holds no token: every call takes the
// account's session token (none: no Authorization header). Failures are ApiException (HTTP
// and transport) or ApiFormatException (a 2xx answer of the wrong shape).
class TOLVI_EXPORT TolviApi {
public:
    explicit TolviApi(TolviApiOptions options = {});
    ~TolviApi();
    TolviApi(const TolviApi &) = delete;
    TolviApi &operator=(const TolviApi &) = delete;

    // The service's address of this build: https://TOLVI_MAIL_HOST/api/v1.
    static QUrl defaultBaseUrl();
    QUrl baseUrl() const;
    // The name this computer signs in with (the options' name, else the host name).
    QString deviceName() const;
    // How many times the connection pool was replaced after a failure (tests watch resets).
    quint64 poolGeneration() const;

    // Generic calls. get and bytes retry once after a transport failure; the others never.
    QCoro::Task<Json> post(std::optional<QString> token, QString path, Json body);
    QCoro::Task<Json> put(std::optional<QString> token, QString path, Json body);
    QCoro::Task<Json> deleteRequest(std::optional<QString> token, QString path);
    QCoro::Task<Json> get(std::optional<QString> token, QString path, std::optional<ApiQuery> query = std::nullopt);
    // The raw body of GET "/attachment" with that query.
    QCoro::Task<QByteArray> bytes(std::optional<QString> token, ApiQuery query);

    // Service operations; answers as the service sends them unless said otherwise.
    QCoro::Task<Json> login(QString email, QString password); // the whole object
    QCoro::Task<> logout(QString token);
    QCoro::Task<Json> me(QString token);
    QCoro::Task<QList<Json>> folders(QString token);
    QCoro::Task<Json> sync(QString token, QString folder, qint64 lastUid, qint64 minUid, qint64 modseq,
                           qint64 uidValidity);
    QCoro::Task<Json> message(QString token, QString folder, qint64 uid);
    QCoro::Task<QByteArray> attachment(QString token, QString folder, qint64 uid, QString part);
    QCoro::Task<> flags(QString token, QString folder, QList<qint64> uids, QStringList add, QStringList remove);
    QCoro::Task<> move(QString token, QString folder, QList<qint64> uids, QString target);
    QCoro::Task<QString> deleteMessages(QString token, QString folder, QList<qint64> uids);
    QCoro::Task<> send(QString token, Json body);
    QCoro::Task<QList<Json>> search(QString token, QString q);
    QCoro::Task<QList<Json>> contacts(QString token);
    QCoro::Task<Json> saveContact(QString token, Contact contact, std::optional<qint64> remoteId); // answer's `id`
    QCoro::Task<> deleteContact(QString token, qint64 remoteId);
    QCoro::Task<QList<Json>> directory(QString token);
    QCoro::Task<QList<Json>> signatures(QString token);
    QCoro::Task<Json> saveSignature(QString token, SignatureItem signature, std::optional<qint64> remoteId);
    QCoro::Task<> deleteSignature(QString token, qint64 remoteId);
    QCoro::Task<Json> translate(QString token, QStringList texts, std::optional<QString> target,
                                std::optional<QString> fallback);
    QCoro::Task<QStringList> translateStatus(QString token);
    QCoro::Task<QSet<QString>> messageIds(QString token);
    QCoro::Task<QList<Json>> importMessages(QString token, Json messages);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
