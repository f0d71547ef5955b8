#include "ui/web/mail_web_host.h"

#include "ui/web/mail_web_page.h"
#include "ui/web/mail_web_page_text.h"
#include "ui/web/mail_web_profile.h"

#include <QWebEngineView>
#include <unistd.h>

MailWebHost::MailWebHost(QThreadPool *pool, QObject *parent) : QObject(parent), pool_(pool) {}

MailWebHost::~MailWebHost()
{
    // The views' pages go before the profile they were made with, also those of readers that
    // outlive the host.
    delete spare_.data();
    for (const QPointer<QWidget> &view : std::as_const(lent_))
        delete view.data();
}

bool MailWebHost::available()
{
    if (geteuid() != 0)
        return true;
    return qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") == 1
           || qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox");
}

MailWebProfile &MailWebHost::profile()
{
    if (!profile_)
        profile_ = std::make_unique<MailWebProfile>(pool_);
    return *profile_;
}

QWebEngineView *MailWebHost::makeView()
{
    auto *view = new QWebEngineView();
    view->setPage(new MailWebPage(profile().profile(), view));
    view->setContextMenuPolicy(Qt::NoContextMenu);
    view->setAttribute(Qt::WA_DontShowOnScreen, false);
    return view;
}

void MailWebHost::warm()
{
    if (spare_ || !available())
        return;
    spare_ = makeView();
    MailWebProfile &p = profile();
    // The reader's empty page: its card takes the first mail's body in place.
    const QString look = mailweb::pageHtml({}, MailPageStyle::forReader());
    const QUrl empty = p.addPage(look, {}, false);
    MailWebPage *page = pageOf(static_cast<QWebEngineView *>(spare_.data()));
    page->setShellLoading(look);
    connect(page, &QWebEnginePage::loadFinished, this, [page, empty, look](bool ok) {
        const bool ours = page->shellLoading() == look;
        page->setShellLoading({});
        if (ok && ours && page->shell().isEmpty())
            page->setShell(empty, look);
    }, Qt::SingleShotConnection);
    page->expect(empty);
    page->load(empty);
}

QWebEngineView *MailWebHost::take()
{
    if (!available())
        return nullptr;
    QWebEngineView *view = spare_ ? static_cast<QWebEngineView *>(spare_.data()) : makeView();
    spare_.clear();
    lent_.removeAll(nullptr);
    lent_.append(static_cast<QWidget *>(view));
    return view;
}

void MailWebHost::giveBack(QWebEngineView *view)
{
    if (!view)
        return;
    lent_.removeAll(static_cast<QWidget *>(view));
    view->setParent(nullptr);
    if (spare_) {
        if (profile_)
            profile_->releasePage(pageOf(view)->shell());
        delete view;
        return;
    }
    spare_ = view;
}

MailWebPage *MailWebHost::pageOf(QWebEngineView *view)
{
    return static_cast<MailWebPage *>(view->page());
}
