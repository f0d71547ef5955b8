#pragma once

#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

// A value of the page read in our own script world (the page's own world may run nothing),
// waited for up to waitMs; an invalid value when the page does not answer.
inline QVariant evaluateInPage(QWebEnginePage *page, const QString &script, int waitMs = 30'000)
{
    QVariant out;
    bool done = false;
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant &v) {
        out = v;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, waitMs))
        qWarning("no answer from the page");
    return out;
}
