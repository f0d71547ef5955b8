#include "webengine/engine_web_view.h"

#include "core/async.h"
#include "ui/mail_view/mail_text_view.h"
#include "ui/mail_view/pool_task.h"
#include "ui/web/mail_web_page_text.h"
#include "webengine/engine_web_host.h"
#include "webengine/mail_web_page.h"
#include "webengine/mail_web_profile.h"

#include <QApplication>
#include <QChildEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QUrlQuery>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWheelEvent>

namespace {

// Our own scripts run in the application's world, apart from the page's (where nothing runs):
// they read the layout and move the page, and take nothing of the mail as code.
constexpr quint32 kOwnWorld = QWebEngineScript::ApplicationWorld;

// For a script where `c` is the card or null: the card's height, and the body's links as
// [[resolved, as written, text], …].
QString heightExpression()
{
    return QStringLiteral("(c?Math.ceil(c.getBoundingClientRect().bottom+window.scrollY):0)");
}

QString linksExpression()
{
    return QStringLiteral("Array.prototype.map.call(document.links,function(a){"
                          "return [a.href,a.getAttribute('href')||'',(a.textContent||'').trim()];})");
}

// [height, links] of the body shown.
QString shownExpression()
{
    return QLatin1Char('[') + heightExpression() + QLatin1Char(',') + linksExpression() + QLatin1Char(']');
}

QString cardVariable()
{
    return QStringLiteral("var c=document.getElementById('%1');").arg(QLatin1String(mailweb::kCardId));
}

QString heightScript()
{
    return QStringLiteral("(function(){%1return %2;})()").arg(cardVariable(), heightExpression());
}

QString shownScript()
{
    return QStringLiteral("(function(){%1return %2;})()").arg(cardVariable(), shownExpression());
}

} // namespace

EngineWebView::EngineWebView(MailWebHost &host, QWidget *parent) : MailWebView(parent), host_(&host)
{
    if (host.viewComing()) {
        // The window's warm-up makes the engine's view on its next turns: this view waits for
        // it, and a body given meanwhile goes into its page once loaded. Taking a view now
        // started the engine and loaded a page of its own, all on the turn of the click.
        waiting_ = true;
        connect(&host, &MailWebHost::viewReady, this, [this] {
            waiting_ = false;
            if (!host_)
                return;
            attach(host_->take());
            place();
            // A body given while the view was on its way.
            if (deferred_)
                std::exchange(deferred_, nullptr)();
        }, Qt::SingleShotConnection);
        return;
    }
    attach(host.take());
}

void EngineWebView::attach(QWebEngineView *engineView)
{
    view_ = static_cast<QWidget *>(engineView);
    if (!view_)
        return; // no engine here: showPage reports it
    view_->setParent(this);
    view_->move(0, 0);
    view_->show();
    watchInput(view_);
    // The body is no Tab stop (its render widget neither, below): the engine answers Tab inside
    // the page later, from the renderer, and then passed the focus on from the engine view past
    // the next stop or back into the page. The column around it is the keyboard's stop for
    // scrolling; a click still gives the page the focus (selecting, copying).
    view_->setFocusPolicy(Qt::ClickFocus);
    if (QWidget *proxy = engineView->focusProxy()) {
        proxy->setFocusPolicy(Qt::ClickFocus);
        watchInput(proxy);
    }
    MailWebPage *p = page();
    connect(p, &QWebEnginePage::loadFinished, this, &EngineWebView::loaded);
    connect(p, &QWebEnginePage::contentsSizeChanged, this, [this] {
        // Only a body of this view's own in place: the page handed over from the view before
        // (its card being emptied) would count as this body's first screen.
        if (!loading_ && bodyIn_)
            measure();
    });
    connect(p, &QWebEnginePage::renderProcessTerminated, this, [this](QWebEnginePage::RenderProcessTerminationStatus status) {
        if (page())
            page()->setShell({}, {});
        if (status == QWebEnginePage::NormalTerminationStatus)
            return;
        pending_ = false;
        loading_ = false;
        Q_EMIT engineFailed();
    });
    connect(p, &MailWebPage::linkClicked, this, [this](const QUrl &url) {
        const auto [address, text] = mailAddressOf(url);
        Q_EMIT linkActivated(address, text);
    });
    connect(p, &QWebEnginePage::linkHovered, this, [this](const QString &url) {
        hovered_ = url.isEmpty() ? QString() : mailAddressOf(QUrl(url)).first;
        if (hovered_.isEmpty())
            QToolTip::hideText();
    });
}

std::pair<QString, QString> EngineWebView::mailAddressOf(const QUrl &url) const
{
    const QString resolved = url.toString(QUrl::FullyEncoded);
    const auto it = links_.constFind(resolved);
    const QString text = it != links_.cend() ? it->second : QString();
    // A link the page routed to itself carries the mail's own address.
    if (url.scheme() == QLatin1String(mailweb::kPageScheme) && url.host() == pageUrl_.host()
        && url.path() == QLatin1String(mailweb::kLinkPath))
        return {QUrlQuery(url).queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded), text};
    return {it != links_.cend() ? it->first : resolved, text};
}

EngineWebView::~EngineWebView()
{
    release();
}

void EngineWebView::release()
{
    if (std::exchange(waiting_, false)) {
        if (host_)
            host_->disconnect(this);
        deferred_ = nullptr;
        pending_ = false;
    }
    if (!host_ || !view_)
        return;
    clearBody();
    MailWebPage *p = page();
    view_->removeEventFilter(this);
    for (QWidget *child : view_->findChildren<QWidget *>())
        child->removeEventFilter(this);
    p->disconnect(this);
    QWebEngineView *view = engineView();
    view_.clear();
    host_->giveBack(view);
}

void EngineWebView::clearBody()
{
    if (!host_ || !view_)
        return;
    MailWebProfile &profile = host_->profile();
    MailWebPage *p = page();
    if (!pageUrl_.isEmpty() && pageUrl_ != p->shell())
        profile.releasePage(pageUrl_);
    if (!p->shell().isEmpty()) {
        // The page stays loaded for the next body, without this mail's body and images.
        profile.resetPage(p->shell(), {}, false);
        p->runJavaScript(QStringLiteral("(function(){var c=document.getElementById('%1');if(c)c.textContent='';})()")
                             .arg(QLatin1String(mailweb::kCardId)),
                         kOwnWorld);
    }
    pageUrl_.clear();
    deferred_ = nullptr;
    ++generation_; // answers still to come are for a body no longer shown here
    pending_ = false;
    loading_ = false;
    bodyIn_ = false;
    links_.clear();
    hovered_.clear();
}

MailWebPage *EngineWebView::page() const
{
    return view_ ? EngineWebHost::pageOf(engineView()) : nullptr;
}

QWebEngineView *EngineWebView::engineView() const
{
    return static_cast<QWebEngineView *>(view_.data());
}

void EngineWebView::watchInput(QObject *target)
{
    target->installEventFilter(this);
}

void EngineWebView::showPage(const QString &pageHtml, InlineImages inlineImages, bool remoteAllowed)
{
    if (waiting_) {
        waitForView([this, pageHtml, inlineImages, remoteAllowed] { showPage(pageHtml, inlineImages, remoteAllowed); });
        return;
    }
    load(pageHtml, std::move(inlineImages), remoteAllowed, {});
}

void EngineWebView::showBody(const QString &normalizedBody, const MailPageStyle &style, InlineImages inlineImages, bool remoteAllowed)
{
    if (inlineImages.isEmpty() || !host_) {
        mailweb::CardBody card = mailweb::cardBody(normalizedBody, inlineImages);
        showBody(std::move(card), style, std::move(inlineImages), remoteAllowed);
        return;
    }
    // The card's markup reads the inline images' headers for their budget: on the pool.
    deferred_ = nullptr;
    ++generation_;
    pending_ = true;
    fireAndForget(showBodyFromPool(normalizedBody, style, std::move(inlineImages), remoteAllowed, generation_),
                  QStringLiteral("E-posta gösterimi"));
}

QCoro::Task<> EngineWebView::showBodyFromPool(QString normalizedBody, MailPageStyle style, InlineImages inlineImages, bool remoteAllowed,
                                            int generation)
{
    const QPointer<EngineWebView> self(this);
    auto making = onPool<mailweb::CardBody>(host_->pool(), [normalizedBody, inlineImages] {
        return mailweb::cardBody(normalizedBody, inlineImages);
    });
    mailweb::CardBody card = co_await std::move(making);
    // Another body given meanwhile, or this one left: its card is not shown.
    if (!self || generation != self->generation_)
        co_return;
    self->showBody(std::move(card), style, std::move(inlineImages), remoteAllowed);
}

void EngineWebView::showBody(mailweb::CardBody card, const MailPageStyle &style, InlineImages inlineImages, bool remoteAllowed)
{
    if (waiting_) {
        waitForView([this, card, style, inlineImages, remoteAllowed] { showBody(card, style, inlineImages, remoteAllowed); });
        return;
    }
    const QString look = mailweb::pageHtml({}, style);
    MailWebPage *p = view_ ? page() : nullptr;
    deferred_ = nullptr;
    if (p && !loading_ && p->shell().isEmpty() && p->shellLoading() == look) {
        // The host's page of this look is on its way: the body goes into it once it is loaded.
        pending_ = true;
        ++generation_;
        deferred_ = [this, card, style, inlineImages, remoteAllowed] { showBody(card, style, inlineImages, remoteAllowed); };
        return;
    }
    if (!host_ || !p || loading_ || p->shell().isEmpty() || p->shellLook() != look) {
        load(mailweb::pageHtml(card.body, style), std::move(inlineImages), remoteAllowed, look);
        return;
    }
    MailWebProfile &profile = host_->profile();
    QHash<QUrl, QByteArray> answers = remoteAllowed ? profile.remoteAnswers(pageUrl_) : QHash<QUrl, QByteArray>();
    if (!pageUrl_.isEmpty() && pageUrl_ != p->shell())
        profile.releasePage(pageUrl_);
    pageUrl_ = p->shell();
    profile.resetPage(pageUrl_, std::move(inlineImages), remoteAllowed);
    profile.seedRemoteAnswers(pageUrl_, std::move(answers));
    ++generation_;
    settled_ = false;
    announced_ = false;
    pending_ = true;
    bodyIn_ = false;
    links_.clear();
    hovered_.clear();
    pageTop_ = 0;
    // The body goes in as one string literal (every character that could end it escaped) and
    // becomes the card's markup in our own world: markup set so runs no script of it, its
    // handlers would run in the page's world, where JavaScript is off and the policy forbids
    // them, and the page's policy stays the one it loaded with. The same script reads the
    // height and the links: one trip to the renderer for the first screen, not three.
    const QString script = QStringLiteral("(function(){%1if(!c)return null;c.innerHTML=%2;window.scrollTo(0,0);return %3;})()")
                               .arg(cardVariable(), card.literal, shownExpression());
    card = {};
    const int generation = generation_;
    const QPointer<EngineWebView> self(this);
    p->runJavaScript(script, kOwnWorld, [self, generation](const QVariant &shown) {
        if (!self || generation != self->generation_)
            return;
        if (shown.isNull()) {
            self->pending_ = false;
            Q_EMIT self->engineFailed();
            return;
        }
        ++self->swapped_;
        self->bodyIn_ = true;
        self->takeShown(shown);
        // The first screen counts on the renderer's next answer, after it had a turn to draw
        // the body: a grab right after this answer could still show the emptied card.
        self->measure();
    });
}

void EngineWebView::waitForView(std::function<void()> show)
{
    deferred_ = std::move(show);
    ++generation_;
    pending_ = true;
}

void EngineWebView::load(const QString &pageHtml, InlineImages inlineImages, bool remoteAllowed, const QString &look)
{
    deferred_ = nullptr;
    if (!host_ || !view_) {
        // Told after the caller is done with this call, as a failed load would be.
        QMetaObject::invokeMethod(this, &EngineWebView::engineFailed, Qt::QueuedConnection);
        return;
    }
    MailWebProfile &profile = host_->profile();
    MailWebPage *p = page();
    QHash<QUrl, QByteArray> answers = remoteAllowed ? profile.remoteAnswers(pageUrl_) : QHash<QUrl, QByteArray>();
    if (!pageUrl_.isEmpty())
        profile.releasePage(pageUrl_);
    if (!p->shell().isEmpty() && p->shell() != pageUrl_)
        profile.releasePage(p->shell());
    p->setShell({}, {});
    pageUrl_ = profile.addPage(pageHtml, std::move(inlineImages), remoteAllowed);
    profile.seedRemoteAnswers(pageUrl_, std::move(answers));
    loadingLook_ = look;
    ++generation_;
    settled_ = false;
    announced_ = false;
    pending_ = true;
    loading_ = true;
    bodyIn_ = false;
    links_.clear();
    hovered_.clear();
    pageTop_ = 0;
    p->expect(pageUrl_);
    p->load(pageUrl_);
}

void EngineWebView::loaded(bool ok)
{
    if (deferred_) {
        // The host's warming page (its own handler ran first and kept it on success).
        std::exchange(deferred_, nullptr)();
        return;
    }
    if (!loading_)
        return;
    loading_ = false;
    if (!view_)
        return;
    if (!ok) {
        pending_ = false;
        Q_EMIT engineFailed();
        return;
    }
    if (!loadingLook_.isEmpty())
        page()->setShell(pageUrl_, loadingLook_);
    afterShown();
}

void EngineWebView::afterShown()
{
    bodyIn_ = true;
    const int generation = generation_;
    const QPointer<EngineWebView> self(this);
    page()->runJavaScript(shownScript(), kOwnWorld, [self, generation](const QVariant &shown) {
        if (self && generation == self->generation_)
            self->takeShown(shown);
    });
    measure();
}

void EngineWebView::takeShown(const QVariant &shown)
{
    const QVariantList parts = shown.toList();
    for (const QVariant &row : parts.value(1).toList()) {
        const QVariantList link = row.toList();
        if (link.size() == 3 && !links_.contains(link[0].toString()))
            links_.insert(link[0].toString(), {link[1].toString(), link[2].toString()});
    }
    takeHeight(parts.value(0).toInt(), false);
}

void EngineWebView::measure()
{
    if (!view_)
        return;
    const int generation = generation_;
    const QPointer<EngineWebView> self(this);
    page()->runJavaScript(heightScript(), kOwnWorld, [self, generation](const QVariant &result) {
        if (self && generation == self->generation_)
            self->takeHeight(result.toInt(), true);
    });
}

void EngineWebView::takeHeight(int measured, bool announce)
{
    const int height = std::max(1, measured);
    settled_ = true;
    if (height != contentHeight_) {
        contentHeight_ = height;
        setFixedHeight(height);
    }
    place();
    if (!announce || announced_)
        return;
    announced_ = true;
    pending_ = false;
    Q_EMIT firstScreenShown();
}

void EngineWebView::followScroll(QScrollArea *area)
{
    area_ = area;
    viewport_ = area->viewport();
    bar_ = area->verticalScrollBar();
    connect(bar_, &QScrollBar::valueChanged, this, &EngineWebView::place);
    viewport_->installEventFilter(this);
}

void EngineWebView::place()
{
    if (!view_)
        return;
    // In a column the engine view is as tall as the column shows, whatever the body's height:
    // this widget clips it to the body. Each new size of the view had its render widget make a
    // new frame buffer and draw all of it on the window's thread (a short mail after a long one,
    // the first mail after the empty page).
    const int height = viewport_ ? std::max(viewport_->height(), 1) : std::max(contentHeight_, 1);
    int top = 0;
    if (viewport_ && settled_ && viewport_->isAncestorOf(this)) {
        const int offset = mapTo(viewport_, QPoint(0, 0)).y();
        top = std::clamp(-offset, 0, std::max(0, contentHeight_ - height));
    }
    view_->setGeometry(0, top, width(), std::max(1, height));
    if (top != pageTop_) {
        pageTop_ = top;
        page()->runJavaScript(QStringLiteral("window.scrollTo(window.scrollX,%1)").arg(top), kOwnWorld);
    }
}

void EngineWebView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool EngineWebView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport_.data()) {
        if (event->type() == QEvent::Resize)
            place();
        return false;
    }
    if (event->type() == QEvent::ToolTip) {
        // Ours only: over a link its real target, never the mail's own title of an element.
        const QString tip = shownLinkTarget(hovered_);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), tip, static_cast<QWidget *>(watched));
        return true;
    }
    if (event->type() == QEvent::ChildAdded && watched == view_) {
        // The engine's render widget, where the input arrives, comes with the first page.
        watchInput(static_cast<QChildEvent *>(event)->child());
        return false;
    }
    if (event->type() == QEvent::ChildPolished && watched == view_) {
        if (auto *widget = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            widget->setFocusPolicy(Qt::ClickFocus);
        return false;
    }
    if (!area_ || !bar_)
        return false;
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Up and down move the column; sideways stays the page's (a wide table).
        if (std::abs(wheel->angleDelta().y()) >= std::abs(wheel->angleDelta().x())
            && !(wheel->modifiers() & Qt::ShiftModifier)) {
            QApplication::sendEvent(bar_, event);
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Space:
        case Qt::Key_Home:
        case Qt::Key_End:
            if (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))
                return false;
            QApplication::sendEvent(area_, event);
            return true;
        default:
            return false;
        }
    }
    return false;
}

QString EngineWebView::selectedText() const
{
    return view_ ? page()->selectedText() : QString();
}

void EngineWebView::copy()
{
    if (view_)
        page()->triggerAction(QWebEnginePage::Copy);
}

void EngineWebView::selectAll()
{
    if (!view_)
        return;
    // The engine selects in the page that has the focus; the page is no Tab stop, so it may
    // not have it yet.
    if (QWidget *proxy = engineView()->focusProxy())
        proxy->setFocus(Qt::OtherFocusReason);
    page()->triggerAction(QWebEnginePage::SelectAll);
}
