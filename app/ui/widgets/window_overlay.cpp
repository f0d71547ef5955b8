#include "ui/widgets/window_overlay.h"

#include "core/answer_once.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <qcoro/qcorosignal.h>

namespace {

bool takesTabFocus(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() && w->isEnabled() && !w->focusProxy();
}

} // namespace

WindowOverlay::WindowOverlay(QWidget *context, OverlayOptions options) : QWidget(context->window()), options_(options)
{
    setObjectName(QStringLiteral("window-overlay"));
    setAttribute(Qt::WA_StyledBackground, false);
    // A click on the backdrop leaves the focus in the panel; code may still give it the focus.
    setFocusPolicy(Qt::NoFocus);
    parentWidget()->installEventFilter(this);
    hide();
}

WindowOverlay::~WindowOverlay()
{
    // The panel's widgets are deleted by ~QWidget, after this object stopped being an overlay;
    // a focus change they cause then must not reach keepFocus.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
}

void WindowOverlay::setContent(QWidget *panel)
{
    content_ = panel;
    // Taking in a panel made elsewhere polishes its whole tree again; one made here is kept.
    if (panel->parentWidget() != this)
        panel->setParent(this);
    place();
}

void WindowOverlay::setMaximumContentSize(QSize size)
{
    maximum_ = size;
    place();
}

void WindowOverlay::setWindowMargin(int margin)
{
    margin_ = margin;
    place();
}

void WindowOverlay::setFillsBounds(bool fills)
{
    fills_ = fills;
    place();
}

void WindowOverlay::setBackdropOpacity(double opacity)
{
    backdropOpacity_ = opacity;
    update();
}

void WindowOverlay::setTopShare(double share)
{
    topShare_ = std::clamp(share, 0.0, 1.0);
    place();
}

void WindowOverlay::setKeepsTop(bool keeps)
{
    keepsTop_ = keeps;
    place();
}

QCoro::Task<int> WindowOverlay::open()
{
    auto answer = std::make_unique<AnswerOnce>(this, 0);
    connect(this, &WindowOverlay::finished, answer.get(), &AnswerOnce::answer);
    // Whatever had the focus gets it back at the end: the screen behind, or the overlay below.
    returnFocus_ = QApplication::focusWidget();
    connect(qApp, &QApplication::focusChanged, this, &WindowOverlay::keepFocus);
    place();
    show();
    raise();
    if (content_)
        content_->setFocus();
    else
        setFocus();
    const int result = co_await qCoro(answer.get(), &AnswerOnce::answered);
    co_return result;
}

void WindowOverlay::done(int result)
{
    if (done_)
        return;
    done_ = true;
    hide();
    QWidget *back = returnFocus_.data();
    if (back && back->isVisible() && back->isEnabled() && back->window() == window())
        back->setFocus(Qt::OtherFocusReason);
    else if (WindowOverlay *below = topOf(window()))
        below->firstFocusable()->setFocus(Qt::OtherFocusReason);
    Q_EMIT finished(result);
    deleteLater();
}

WindowOverlay *WindowOverlay::topOf(const QWidget *window)
{
    if (!window)
        return nullptr;
    // raise() keeps the children in stacking order, the top one last.
    const QObjectList &children = window->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto *overlay = qobject_cast<WindowOverlay *>(*it);
        if (overlay && !overlay->isHidden() && !overlay->done_)
            return overlay;
    }
    return nullptr;
}

QWidget *WindowOverlay::firstFocusable()
{
    for (QWidget *w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && takesTabFocus(w))
            return w;
    }
    return content_ ? content_ : this;
}

void WindowOverlay::keepFocus(QWidget *old, QWidget *now)
{
    // Focus moved behind the top overlay (by code; clicks and Tab cannot) comes back into it.
    // Popups (menus of the panel) are windows of their own and keep it.
    if (!now || now == this || isAncestorOf(now) || now->window() != window() || topOf(window()) != this)
        return;
    QWidget *back = old && isAncestorOf(old) && old->isVisible() ? old : firstFocusable();
    back->setFocus(Qt::OtherFocusReason);
}

bool WindowOverlay::focusNextPrevChild(bool next)
{
    // Closing: Qt moves the focus out of the hidden overlay as usual, before done() returns it.
    if (done_)
        return QWidget::focusNextPrevChild(next);
    // Tab and Shift+Tab go round the panel's own widgets; the window's focus chain is a ring.
    QWidget *start = QApplication::focusWidget();
    if (!start || !isAncestorOf(start))
        start = this;
    for (QWidget *w = next ? start->nextInFocusChain() : start->previousInFocusChain(); w != start;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (w != this && isAncestorOf(w) && takesTabFocus(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

void WindowOverlay::place()
{
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    if (!content_)
        return;
    const QSize room(std::max(0, width() - 2 * margin_), std::max(0, height() - 2 * margin_));
    QSize size = fills_ ? maximum_ : content_->sizeHint().expandedTo(content_->minimumSizeHint());
    if (!fills_ && content_->hasHeightForWidth())
        size.setHeight(content_->heightForWidth(std::min(size.width(), room.width())));
    size = size.boundedTo(maximum_).boundedTo(room);
    const int placedHeight = keepsTop_ ? std::min(maximum_.height(), room.height()) : size.height();
    const int top = margin_ + int((room.height() - placedHeight) * topShare_);
    content_->setGeometry(QRect(QPoint((width() - size.width()) / 2, top), size));
}

bool WindowOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void WindowOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::alpha(themeOf(this).colors.scrim, backdropOpacity_));
}

void WindowOverlay::mousePressEvent(QMouseEvent *event)
{
    // The backdrop takes the click either way: nothing behind it sees one.
    event->accept();
    if (options_.closeOnOutsideClick && (!content_ || !content_->geometry().contains(event->position().toPoint())))
        done(0);
}

void WindowOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // not to the window behind, also when it does not close
        if (options_.closeOnEscape)
            done(0);
        return;
    }
    // Enter that no control of the panel took (a field's, a time's) presses the panel's default
    // button, as in a dialog; a focused button takes Enter itself before.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && content_) {
        for (QPushButton *button : content_->findChildren<QPushButton *>()) {
            if (button->isDefault() && button->isVisible() && button->isEnabled()) {
                event->accept();
                button->click();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

