#pragma once
#include "auth/oauth_config.h"
#include "core/export.h"
#include "core/json_fwd.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <qcoro/qcorotask.h>
#include <utility>

class QNetworkAccessManager;

using OAuthForm = QList<std::pair<QString, QString>>;

namespace oauth {

// application/x-www-form-urlencoded: everything but the unreserved characters is
// percent-encoded, so '+', '&', '=' and spaces in values arrive as they were.
TOLVI_EXPORT QByteArray formEncode(const OAuthForm &fields);

// POSTs client_id, client_secret (when set) and the fields to the provider's token endpoint and
// returns the answer's JSON object. The limit covers the whole request. Failures are
// OAuthExceptions with the provider's label: no answer in time, no connection, a refusal
// (invalid_grant marks the account for a new sign-in).
TOLVI_EXPORT QCoro::Task<Json> tokenRequest(QNetworkAccessManager *network, OAuthProviderConfig config,
                                            OAuthClient client, OAuthForm form, std::chrono::milliseconds limit);

} // namespace oauth
