#pragma once
#include "core/export.h"

#include <QUrl>
#include <QWebEnginePage>

// The page of a mail body: it goes only to the address it was given to load; a click on a link
// comes out through linkClicked with the address the engine resolved and goes nowhere, and so
// does every other navigation (a form, a refresh, a link into a new window).
class TOLVI_EXPORT MailWebPage : public QWebEnginePage {
    Q_OBJECT

public:
    MailWebPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    // The one address the page may load next (the body's own page).
    void expect(const QUrl &url) { expected_ = url; }
    // A loaded page of ours whose card can take another body in place (MailWebView::showBody):
    // its address and its look (mailweb::pageHtml of an empty body); none while a load runs or
    // after the renderer went.
    void setShell(const QUrl &url, const QString &look)
    {
        shell_ = url;
        shellLook_ = look;
    }
    QUrl shell() const { return shell_; }
    // The look of such a page while it is still loading (the host's warming), else empty.
    void setShellLoading(const QString &look) { shellLoading_ = look; }
    QString shellLoading() const { return shellLoading_; }
    QString shellLook() const { return shellLook_; }
    // Navigations refused so far (for tests).
    int refusedNavigations() const { return refused_; }

Q_SIGNALS:
    void linkClicked(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    QUrl expected_;
    QUrl shell_;
    QString shellLook_;
    QString shellLoading_;
    int refused_ = 0;
};
