#include "webengine/engine_web_host.h"

#include "webengine/engine_web_view.h"

#include "ui/web/mail_web_page_text.h"
#include "webengine/mail_web_page.h"
#include "webengine/mail_web_profile.h"

#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace {

// The size the spare view is first drawn at: a reading pane's, roughly.
constexpr QSize kWarmSize(800, 600);

} // namespace

EngineWebHost::EngineWebHost(QThreadPool *pool, QObject *parent) : MailWebHost(pool, parent) {}

EngineWebHost::~EngineWebHost()
{
    // A warm-up still running ends here without a word: its page's last signals, sent while the
    // spare goes, must not announce a warm engine (the reading pane would build on it).
    warm_ = Warm::done;
    // The views' pages go before the profile they were made with, also those of readers that
    // outlive the host.
    delete spare_.data();
    for (const QPointer<QWidget> &view : std::as_const(lent_))
        delete view.data();
}

MailWebView *EngineWebHost::makeView(QWidget *parent)
{
    return new EngineWebView(*this, parent);
}

MailWebProfile &EngineWebHost::profile()
{
    if (!profile_)
        profile_ = std::make_unique<MailWebProfile>(pool());
    return *profile_;
}

QWebEngineView *EngineWebHost::makeEngineView()
{
    auto *view = new QWebEngineView();
    view->setPage(new MailWebPage(profile().profile(), view));
    view->setContextMenuPolicy(Qt::NoContextMenu);
    view->setAttribute(Qt::WA_DontShowOnScreen, false);
    return view;
}

void EngineWebHost::warm()
{
    if (warm_ != Warm::idle)
        return;
    if (!available()) {
        endWarm();
        return;
    }
    warm_ = Warm::profile;
    QTimer::singleShot(0, this, &EngineWebHost::warmStep);
}

void EngineWebHost::warmStep()
{
    switch (warm_) {
    case Warm::profile:
        profile(); // the engine starts with its first profile: the longest step
        warm_ = Warm::view;
        QTimer::singleShot(0, this, &EngineWebHost::warmStep);
        return;
    case Warm::view: {
        if (spare_ || !lent_.isEmpty()) {
            // A reader came first: its view loads a page of its own.
            endWarm();
            return;
        }
        spare_ = makeEngineView();
        warm_ = Warm::loading;
        MailWebProfile &p = profile();
        // The reader's empty page: its card takes the first mail's body in place.
        const QString look = mailweb::pageHtml({}, MailPageStyle::forReader());
        const QUrl empty = p.addPage(look, {}, false);
        MailWebPage *page = pageOf(static_cast<QWebEngineView *>(spare_.data()));
        page->setShellLoading(look);
        connect(page, &QWebEnginePage::loadFinished, this, [this, page, empty, look](bool ok) {
            const bool ours = page->shellLoading() == look;
            page->setShellLoading({});
            if (ok && ours && page->shell().isEmpty())
                page->setShell(empty, look);
            if (!ok) {
                endWarm();
                return;
            }
            // The view drawn once where no one sees it: the engine's render widget makes its
            // scene and paints its first frame (tens of milliseconds on the window's thread)
            // now, not on the first mail's click.
            if (spare_ && !spare_->isVisible()) {
                spare_->setAttribute(Qt::WA_DontShowOnScreen, true);
                spare_->resize(kWarmSize);
                spare_->show();
            }
            // One answer of a script in our own world (the world the body is set in, made on
            // its first use): the first body's script waits for none of that.
            page->runJavaScript(QStringLiteral("document.readyState"), QWebEngineScript::ApplicationWorld,
                                [self = QPointer<EngineWebHost>(this)](const QVariant &) {
                                    if (self)
                                        self->endWarm();
                                });
        }, Qt::SingleShotConnection);
        page->expect(empty);
        page->load(empty);
        Q_EMIT viewReady();
        return;
    }
    case Warm::idle:
    case Warm::loading:
    case Warm::done:
        return;
    }
}

void EngineWebHost::endWarm()
{
    if (warm_ == Warm::done)
        return;
    warm_ = Warm::done;
    if (spare_)
        putAway(spare_);
    Q_EMIT warmed();
}

void EngineWebHost::putAway(QWidget *view)
{
    // A view drawn off screen would stay off screen in the reader that takes it.
    if (!view->testAttribute(Qt::WA_DontShowOnScreen))
        return;
    view->hide();
    view->setAttribute(Qt::WA_DontShowOnScreen, false);
}

QWebEngineView *EngineWebHost::take()
{
    if (!available())
        return nullptr;
    QWebEngineView *view = spare_ ? static_cast<QWebEngineView *>(spare_.data()) : makeEngineView();
    spare_.clear();
    putAway(view);
    lent_.removeAll(nullptr);
    lent_.append(static_cast<QWidget *>(view));
    return view;
}

void EngineWebHost::giveBack(QWebEngineView *view)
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

MailWebPage *EngineWebHost::pageOf(QWebEngineView *view)
{
    return static_cast<MailWebPage *>(view->page());
}
