#include "ui/web/mail_web_view.h"

#include "ui/mail_view/mail_text_view.h"
#include "ui/web/mail_web_host.h"
#include "ui/web/mail_web_page.h"
#include "ui/web/mail_web_page_text.h"
#include "ui/web/mail_web_profile.h"

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QUrlQuery>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QHelpEvent>
#include <QWheelEvent>

namespace {

// Our own scripts run in the application's world, apart from the page's (where nothing runs):
// they read the layout and move the page, and take nothing of the mail as code.
constexpr quint32 kOwnWorld = QWebEngineScript::ApplicationWorld;

QString heightScript()
{
    return QStringLiteral("(function(){var c=document.getElementById('%1');"
                          "return c?Math.ceil(c.getBoundingClientRect().bottom+window.scrollY):0;})()")
        .arg(QLatin1String(mailweb::kCardId));
}

QString linksScript()
{
    return QStringLiteral("Array.prototype.map.call(document.links,function(a){"
                          "return [a.href,a.getAttribute('href')||'',(a.textContent||'').trim()];})");
}

} // namespace

MailWebView::MailWebView(MailWebHost &host, QWidget *parent)
    : QWidget(parent), host_(&host), view_(static_cast<QWidget *>(host.take()))
{
    setFocusPolicy(Qt::NoFocus);
    if (!view_)
        return; // no engine here: showPage reports it
    view_->setParent(this);
    view_->move(0, 0);
    view_->show();
    watchInput(view_);
    if (QWidget *proxy = engineView()->focusProxy())
        watchInput(proxy);
    MailWebPage *p = page();
    connect(p, &QWebEnginePage::loadFinished, this, &MailWebView::loaded);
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

std::pair<QString, QString> MailWebView::mailAddressOf(const QUrl &url) const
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

MailWebView::~MailWebView()
{
    release();
}

void MailWebView::release()
{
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

void MailWebView::clearBody()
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

MailWebPage *MailWebView::page() const
{
    return view_ ? MailWebHost::pageOf(engineView()) : nullptr;
}

QWebEngineView *MailWebView::engineView() const
{
    return static_cast<QWebEngineView *>(view_.data());
}

void MailWebView::watchInput(QObject *target)
{
    target->installEventFilter(this);
}

void MailWebView::showPage(const QString &pageHtml, InlineImages inlineImages, bool remoteAllowed)
{
    load(pageHtml, std::move(inlineImages), remoteAllowed, {});
}

void MailWebView::showBody(const QString &normalizedBody, const MailPageStyle &style, InlineImages inlineImages, bool remoteAllowed)
{
    // Each body's parts by a name of its own (mailweb::tagInlineParts).
    static quint64 bodies = 0;
    const QString body = mailweb::tagInlineParts(normalizedBody, ++bodies);
    const QString look = mailweb::pageHtml({}, style);
    MailWebPage *p = view_ ? page() : nullptr;
    deferred_ = nullptr;
    if (p && !loading_ && p->shell().isEmpty() && p->shellLoading() == look) {
        // The host's page of this look is on its way: the body goes into it once it is loaded.
        pending_ = true;
        ++generation_;
        deferred_ = [this, body, style, inlineImages, remoteAllowed] { showBody(body, style, inlineImages, remoteAllowed); };
        return;
    }
    if (!host_ || !p || loading_ || p->shell().isEmpty() || p->shellLook() != look) {
        load(mailweb::pageHtml(body, style), std::move(inlineImages), remoteAllowed, look);
        return;
    }
    MailWebProfile &profile = host_->profile();
    if (!pageUrl_.isEmpty() && pageUrl_ != p->shell())
        profile.releasePage(pageUrl_);
    pageUrl_ = p->shell();
    profile.resetPage(pageUrl_, std::move(inlineImages), remoteAllowed);
    ++generation_;
    settled_ = false;
    pending_ = true;
    bodyIn_ = false;
    links_.clear();
    hovered_.clear();
    pageTop_ = 0;
    // The body goes in as one string literal (every character that could end it escaped) and
    // becomes the card's markup in our own world: markup set so runs no script of it, its
    // handlers would run in the page's world, where JavaScript is off and the policy forbids
    // them, and the page's policy stays the one it loaded with.
    const QString script = QStringLiteral("(function(){var c=document.getElementById('%1');if(!c)return false;"
                                          "c.innerHTML=%2;window.scrollTo(0,0);return true;})()")
                               .arg(QLatin1String(mailweb::kCardId), mailweb::scriptString(mailweb::cardHtml(body)));
    const int generation = generation_;
    const QPointer<MailWebView> self(this);
    p->runJavaScript(script, kOwnWorld, [self, generation](const QVariant &done) {
        if (!self || generation != self->generation_)
            return;
        if (!done.toBool()) {
            self->pending_ = false;
            Q_EMIT self->engineFailed();
            return;
        }
        ++self->swapped_;
        self->afterShown();
    });
}

void MailWebView::load(const QString &pageHtml, InlineImages inlineImages, bool remoteAllowed, const QString &look)
{
    deferred_ = nullptr;
    if (!host_ || !view_) {
        // Told after the caller is done with this call, as a failed load would be.
        QMetaObject::invokeMethod(this, &MailWebView::engineFailed, Qt::QueuedConnection);
        return;
    }
    MailWebProfile &profile = host_->profile();
    MailWebPage *p = page();
    if (!pageUrl_.isEmpty())
        profile.releasePage(pageUrl_);
    if (!p->shell().isEmpty() && p->shell() != pageUrl_)
        profile.releasePage(p->shell());
    p->setShell({}, {});
    pageUrl_ = profile.addPage(pageHtml, std::move(inlineImages), remoteAllowed);
    loadingLook_ = look;
    ++generation_;
    settled_ = false;
    pending_ = true;
    loading_ = true;
    bodyIn_ = false;
    links_.clear();
    hovered_.clear();
    pageTop_ = 0;
    p->expect(pageUrl_);
    p->load(pageUrl_);
}

void MailWebView::loaded(bool ok)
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

void MailWebView::afterShown()
{
    bodyIn_ = true;
    const int generation = generation_;
    const QPointer<MailWebView> self(this);
    page()->runJavaScript(linksScript(), kOwnWorld, [self, generation](const QVariant &result) {
        if (!self || generation != self->generation_)
            return;
        for (const QVariant &row : result.toList()) {
            const QVariantList link = row.toList();
            if (link.size() == 3 && !self->links_.contains(link[0].toString()))
                self->links_.insert(link[0].toString(), {link[1].toString(), link[2].toString()});
        }
    });
    measure();
}

void MailWebView::measure()
{
    if (!view_)
        return;
    const int generation = generation_;
    const QPointer<MailWebView> self(this);
    page()->runJavaScript(heightScript(), kOwnWorld, [self, generation](const QVariant &result) {
        if (!self || generation != self->generation_)
            return;
        const int height = std::max(1, result.toInt());
        const bool first = !self->settled_;
        self->settled_ = true;
        self->pending_ = false;
        if (height != self->contentHeight_) {
            self->contentHeight_ = height;
            self->setFixedHeight(height);
        }
        self->place();
        if (first)
            Q_EMIT self->firstScreenShown();
    });
}

void MailWebView::followScroll(QScrollArea *area)
{
    area_ = area;
    viewport_ = area->viewport();
    bar_ = area->verticalScrollBar();
    connect(bar_, &QScrollBar::valueChanged, this, &MailWebView::place);
    viewport_->installEventFilter(this);
}

void MailWebView::place()
{
    if (!view_)
        return;
    // Until the page's height is known the view shows its top at the column's height.
    const int visibleHeight = viewport_ ? viewport_->height() : std::max(contentHeight_, 1);
    const int height = settled_ ? std::min(contentHeight_, visibleHeight) : visibleHeight;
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

void MailWebView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool MailWebView::eventFilter(QObject *watched, QEvent *event)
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

QString MailWebView::selectedText() const
{
    return view_ ? page()->selectedText() : QString();
}

void MailWebView::copy()
{
    if (view_)
        page()->triggerAction(QWebEnginePage::Copy);
}

void MailWebView::selectAll()
{
    if (view_)
        page()->triggerAction(QWebEnginePage::SelectAll);
}
