#include "ui/widgets/window_overlay.h"

#include "core/answer_once.h"
#include "ui/theme/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <qcoro/qcorosignal.h>

WindowOverlay::WindowOverlay(QWidget *context) : QWidget(context->window())
{
    setObjectName(QStringLiteral("window-overlay"));
    setAttribute(Qt::WA_StyledBackground, false);
    setFocusPolicy(Qt::StrongFocus);
    parentWidget()->installEventFilter(this);
    hide();
}

WindowOverlay::~WindowOverlay()
{
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
}

void WindowOverlay::setContent(QWidget *panel)
{
    content_ = panel;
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

QCoro::Task<int> WindowOverlay::open()
{
    auto answer = std::make_unique<AnswerOnce>(this, 0);
    connect(this, &WindowOverlay::finished, answer.get(), &AnswerOnce::answer);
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
    Q_EMIT finished(result);
    deleteLater();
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
    const int top = margin_ + int((room.height() - size.height()) * topShare_);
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
    if (!content_ || !content_->geometry().contains(event->position().toPoint()))
        done(0);
}

void WindowOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        done(0);
        return;
    }
    QWidget::keyPressEvent(event);
}

