#pragma once
// The system browser of an OAuth sign-in, for tests: handed the authorization address, it comes
// back to the redirect address with a code and the state it was given, as the provider's page
// does once the user agreed; or, with returns false, it stays away until comeBack().
#include "core/json_fwd.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <functional>

// An unsigned ID token carrying the claims.
QString unsignedIdToken(const Json &claims);

struct ReturningBrowser {
    QNetworkAccessManager network;
    bool returns = true;
    int opened = 0;
    QUrl last; // the authorization address it was handed last

    std::function<bool(QUrl)> function()
    {
        return [this](QUrl url) {
            ++opened;
            last = url;
            if (returns)
                comeBack();
            return true;
        };
    }

    // To the redirect address of the last sign-in, with a code. Later, as a browser would: the
    // sign-in is listening once openBrowser has returned.
    void comeBack()
    {
        const QUrlQuery query(last);
        QUrl back(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QUrlQuery answer;
        answer.addQueryItem(QStringLiteral("state"), query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
        answer.addQueryItem(QStringLiteral("code"), QStringLiteral("kod-1"));
        back.setQuery(answer);
        QTimer::singleShot(0, &network, [this, back] {
            QNetworkReply *reply = network.get(QNetworkRequest(back));
            QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        });
    }
};
