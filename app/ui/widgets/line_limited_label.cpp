/*
 * Fits a text into a limited number of wrapped lines by measuring ever different beginnings of it.
 * The full text is kept apart from the text QLabel shows, and fit() derives the second from the
 * first whenever the text, the width or the font changes. The height is computed from the full
 * text too, so it does not depend on the current cut.
 */
#include "ui/widgets/line_limited_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>
#include <algorithm>

LineLimitedLabel::LineLimitedLabel(int maxLines, QWidget *parent) : QLabel(parent), maxLines_(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets a layout ask heightForWidth for the height at the width it gives.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int LineLimitedLabel::wrappedHeight(const QFontMetrics &fm, const QString &text, int width)
{
    return fm.boundingRect(QRect(0, 0, std::max(1, width), 1'000'000), Qt::TextWordWrap, text).height();
}

void LineLimitedLabel::setFullText(const QString &text)
{
    if (text == full_ && !text.isEmpty())
        return;
    full_ = text;
    fit();
}

int LineLimitedLabel::heightForWidth(int width) const
{
    const QFontMetrics fm(font());
    const QMargins m = contentsMargins();
    const int inner = width - m.left() - m.right();
    // With 2 lines at a spacing of 18, a text that needs 54 gets 36 plus the margins.
    return std::min(wrappedHeight(fm, full_, inner), maxLines_ * fm.lineSpacing()) + m.top() + m.bottom();
}

void LineLimitedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // A new height alone leaves the wrapping as it is, so only a new width needs a fit.
    if (event->size().width() != event->oldSize().width())
        fit();
}

void LineLimitedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}

void LineLimitedLabel::fit()
{
    const QFontMetrics fm(font());
    const int width = contentsRect().width();
    const int limit = maxLines_ * fm.lineSpacing();
    QString shown = full_;
    if (width > 0 && wrappedHeight(fm, full_, width) > limit) {
        // The longest start of the text that fits with the ellipsis: a binary search over its length.
        qsizetype lo = 0, hi = full_.size();
        while (lo < hi) {
            // Rounded up so the search ends: with lo 4 and hi 5, rounding down would try 4 again
            // and again whenever it fits.
            const qsizetype mid = (lo + hi + 1) / 2;
            if (wrappedHeight(fm, full_.left(mid).trimmed() + QStringLiteral("…"), width) <= limit)
                lo = mid;
            else
                hi = mid - 1;
        }
        shown = full_.left(lo).trimmed() + QStringLiteral("…");
    }
    if (shown != text())
        setText(shown);
    setToolTip(shown == full_ ? QString() : full_);
}
