#pragma once

#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <memory>

// A value of the page read in our own script world (the page's own world may run nothing),
// waited for up to waitMs; an invalid value when the page does not answer. The answer's place is
// shared with the callback, which a page may call after the wait has given up.
inline QVariant evaluateInPage(QWebEnginePage *page, const QString &script, int waitMs = 30'000)
{
    struct Answer {
        QVariant value;
        bool done = false;
    };
    const auto answer = std::make_shared<Answer>();
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [answer](const QVariant &v) {
        answer->value = v;
        answer->done = true;
    });
    if (!QTest::qWaitFor([&answer] { return answer->done; }, waitMs))
        qWarning("no answer from the page");
    return answer->value;
}
