/*
 * Lays a label over its window and hides it by a single-shot timer. showText() sets the text
 * before place() measures it, and starting the timer again gives a new notice its full time. The
 * event filter places a visible notice anew when the window is resized.
 */
#include "ui/shell/window_notice.h"

#include "ui/screen_timings.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTimer>

WindowNotice::WindowNotice(QWidget *window) : QLabel(window), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("window-notice"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &QWidget::hide);
    window->installEventFilter(this);
    hide();
}

void WindowNotice::showText(const QString &text, std::optional<std::chrono::milliseconds> shown)
{
    setText(text);
    place();
    show();
    raise();
    timer_->start(shown.value_or(ScreenTimings::current().noticeShown));
}

bool WindowNotice::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize && isVisible())
        place();
    return false;
}

void WindowNotice::place()
{
    const QWidget *window = parentWidget();
    const int maxWidth = std::min(560, window->width() - 48);
    // One line when it fits (a wrapping label's size hint is narrower than its text).
    const int padding = 2 * 16 + 4;
    const int w = std::min(maxWidth, QFontMetrics(font()).horizontalAdvance(text()) + padding);
    const int h = heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height();
    // In a window 800 wide, a text of 300 gets min(560, 300 + 36) = 336 pixels and starts at (800
    // - 336) / 2 = 232; the bottom edge stays 40 above the window's.
    setGeometry((window->width() - w) / 2, window->height() - h - 40, w, h);
}
