/*
 * Shows a date and an account title as rich text, on one line or two, chosen by measuring the
 * plain text. New parts and new widths both lead to fit, which records the choice in oneLine_ and
 * composes the text; heightForWidth repeats the test for widths a layout merely proposes.
 */
#include "ui/reader/sender_date_line.h"

#include "ui/widgets/line_limited_label.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace {

const QString kDateAccountSeparator = QStringLiteral("  ·  ");

} // namespace

SenderDateLine::SenderDateLine(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::RichText); // built here from escaped parts only
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask heightForWidth only of widgets whose size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SenderDateLine::setParts(const QString &date, const QString &account, const QColor &accountColor)
{
    date_ = date;
    account_ = account;
    color_ = accountColor;
    fit();
}

bool SenderDateLine::fitsOneLine(int width) const
{
    return account_.isEmpty() || fontMetrics().horizontalAdvance(date_ + kDateAccountSeparator + account_) <= width;
}

int SenderDateLine::heightForWidth(int width) const
{
    const QFontMetrics fm(font());
    if (account_.isEmpty() || fitsOneLine(width))
        return LineLimitedLabel::wrappedHeight(fm, date_ + kDateAccountSeparator + account_, width);
    return LineLimitedLabel::wrappedHeight(fm, date_, width) + LineLimitedLabel::wrappedHeight(fm, account_, width);
}

void SenderDateLine::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // The height does not affect the choice, so a change of height alone composes nothing.
    if (event->size().width() != event->oldSize().width())
        fit();
}

void SenderDateLine::fit()
{
    oneLine_ = fitsOneLine(contentsRect().width());
    const QString account = QStringLiteral("<span style=\"color:%1\">%2</span>").arg(color_.name(), account_.toHtmlEscaped());
    QString text = date_.toHtmlEscaped();
    // Rich text would collapse the separator's double spaces into one, so non-breaking spaces keep
    // the drawn line close to the measured width.
    if (!account_.isEmpty())
        text += oneLine_ ? QStringLiteral("&nbsp;&nbsp;·&nbsp;&nbsp;") + account : QStringLiteral("<br>") + account;
    // Setting a text asks for a new layout, which may resize the label and come back here; an
    // unchanged text ends that round.
    if (text != this->text())
        setText(text);
}
