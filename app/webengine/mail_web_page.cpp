#include "webengine/mail_web_page.h"

#include <QColor>
#include <QPointer>

namespace {

// Stands in for the window a link with a target would open: its first navigation is the
// link's address, which goes to the mail page as a click; the stand-in loads nothing.
class WindowStandIn : public QWebEnginePage {
public:
    WindowStandIn(QWebEngineProfile *profile, MailWebPage *owner) : QWebEnginePage(profile, owner), owner_(owner) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool) override
    {
        if (owner_ && type == NavigationTypeLinkClicked)
            Q_EMIT owner_->linkClicked(url);
        deleteLater();
        return false;
    }

private:
    QPointer<MailWebPage> owner_;
};

} // namespace

MailWebPage::MailWebPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent)
{
    // The card has rounded corners over the reading pane's surface.
    setBackgroundColor(Qt::transparent);
}

bool MailWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (isMainFrame && url == expected_ && type != NavigationTypeLinkClicked && type != NavigationTypeFormSubmitted) {
        expected_.clear();
        return true;
    }
    ++refused_;
    if (type == NavigationTypeLinkClicked)
        Q_EMIT linkClicked(url);
    return false;
}

QWebEnginePage *MailWebPage::createWindow(WebWindowType)
{
    ++refused_;
    return new WindowStandIn(profile(), this);
}
