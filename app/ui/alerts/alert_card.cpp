/*
 * Builds and paints one alert card. The constructor lays out the text labels and buttons and fixes
 * the height; the coloured bar and the badge or mail symbol are no widgets but are painted by
 * paintEvent() into room that the layout's left margin keeps free. A click or a key on the card
 * becomes activated(), and the buttons have signals of their own, so the owner decides what each
 * of them does.
 */
#include "ui/alerts/alert_card.h"

#include "core/neutral_name.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/buttons.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kAlertBarWidth = 4;
constexpr int kAlertBadge = 36;
constexpr int kAlertMailIcon = 22;
constexpr int kPreviewLine = 17; // one more line of the preview's text

// Every text label of the card comes from here, so outside text passes through neutralName()
// before it is shown. The key becomes the object name.
ElidedLabel *line(const QString &key, const QString &text, QWidget *parent)
{
    auto *label = new ElidedLabel(parent);
    label->setObjectName(key);
    label->setText(neutralName(text));
    // Clicks on a text go through to the card, so the whole surface acts as one target.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QColor accountColor(const NotifyItem &item)
{
    return QColor::fromRgba(item.color);
}

} // namespace

AlertCard::AlertCard(Kind kind, const NotifyItem &item, QWidget *parent) : QFrame(parent), kind_(kind), item_(item)
{
    setObjectName(kind == Kind::desktop ? QStringLiteral("notify-card") : QStringLiteral("inapp-notification"));
    setProperty("role", "alert-card");
    setCursor(Qt::PointingHandCursor);
    // Only the in-app card can be reached with Tab, which is what brings keys to keyPressEvent().
    // The desktop card and its buttons take no focus.
    setFocusPolicy(kind == Kind::inApp ? Qt::TabFocus : Qt::NoFocus);
    // The program's own alerts (the tray's hint, a test) explain something: their preview
    // takes two lines, so an instruction is read whole. The desktop card keeps its height with
    // narrower margins; the in-app card grows by the line.
    const bool twoLines = item.test && !item.preview.isEmpty();
    // 104 is also the card height alertWindowBounds() counts with, so the two change together. The
    // in-app card is 84 high, or 84 + 17 = 101 with a second preview line.
    setFixedHeight(kind == Kind::desktop ? 104 : 84 + (twoLines ? kPreviewLine : 0));
    setAccessibleName(neutralName(item.title) + QStringLiteral(": ") + neutralName(item.subject));

    auto *row = new QHBoxLayout(this);
    // The painted bar and badge stand in this margin, with 12 before and after the badge: 4 + 12 +
    // 36 + 12 = 64 on the desktop, 4 + 12 + 22 + 12 = 50 in the app. badgeRect() uses the same
    // numbers.
    const int lead = kAlertBarWidth + 12 + (kind == Kind::desktop ? kAlertBadge : kAlertMailIcon) + 12;
    // Halving the margins to 5 wins 10 pixels of height for the second preview line, as the
    // desktop card does not grow.
    const int edge = twoLines && kind == Kind::desktop ? 5 : 10;
    row->setContentsMargins(lead, edge, 6, edge);
    row->setSpacing(6);

    auto *column = new QVBoxLayout;
    column->setSpacing(twoLines && kind == Kind::desktop ? 1 : 2);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    if (item.important) {
        auto *mark = new QLabel(this);
        mark->setObjectName(QStringLiteral("alert-important"));
        mark->setToolTip(QStringLiteral("Önemli"));
        followTheme(mark, [mark](const Theme &theme) {
            mark->setPixmap(themeIcon(QStringLiteral("priority"), theme.colors.error).pixmap(16, 16));
        });
        first->addWidget(mark);
    }
    title_ = line(QStringLiteral("alert-title"), item.title, this);
    first->addWidget(title_, 1);
    time_ = line(QStringLiteral("alert-time"), QLocale(QStringLiteral("tr_TR")).toString(
                                                   QDateTime::fromMSecsSinceEpoch(item.date).time(), QStringLiteral("HH:mm")),
                 this);
    // The time keeps its full width; the title takes the rest through its stretch of 1 and is the
    // one to be shortened.
    time_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    first->addWidget(time_);
    column->addLayout(first);
    column->addWidget(line(QStringLiteral("alert-subject"), item.subject, this));
    if (!item.preview.isEmpty()) {
        ElidedLabel *preview = line(QStringLiteral("alert-preview"), item.preview, this);
        if (twoLines)
            preview->setMaximumLines(2);
        column->addWidget(preview);
    }
    column->addStretch(1);
    if (kind == Kind::desktop) {
        auto *footer = new QHBoxLayout;
        footer->setSpacing(4);
        auto *mail = new QLabel(this);
        followTheme(mail, [mail](const Theme &theme) {
            mail->setPixmap(themeIcon(QStringLiteral("mail"), theme.colors.onSurfaceVariant).pixmap(14, 14));
        });
        footer->addWidget(mail);
        footer->addWidget(line(QStringLiteral("alert-account"), QStringLiteral("Tolvi Mail · ") + item.account, this), 1);
        // A test alert has no mail behind it that could be marked as read.
        if (!item.test) {
            auto *read = new QPushButton(QStringLiteral("Okundu"), this);
            read->setObjectName(QStringLiteral("alert-read"));
            read->setFocusPolicy(Qt::NoFocus);
            read->setCursor(Qt::PointingHandCursor);
            connect(read, &QPushButton::clicked, this, &AlertCard::readClicked);
            footer->addWidget(read);
        }
        column->addLayout(footer);
    }
    row->addLayout(column, 1);

    QToolButton *close = iconToolButton(QStringLiteral("alert-close"), QStringLiteral("Kapat"), this);
    close->setIconSize(QSize(16, 16));
    close->setFocusPolicy(kind == Kind::inApp ? Qt::TabFocus : Qt::NoFocus);
    followTheme(close, [close](const Theme &theme) { close->setIcon(themeIcon(QStringLiteral("close"), theme.colors.onSurfaceVariant)); });
    connect(close, &QToolButton::clicked, this, &AlertCard::closeClicked);
    row->addWidget(close, 0, Qt::AlignTop);
}

QString AlertCard::titleText() const
{
    return title_->text();
}

QString AlertCard::timeText() const
{
    return time_->text();
}

// Works on the neutralised, trimmed title, so leading spaces do not become the badge's letter, and
// a title of nothing but spaces gives "?".
QString AlertCard::initialOf(const QString &title)
{
    const QString trimmed = neutralName(title).trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // A letter outside the basic plane is two code units: take both.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    // The Turkish locale matters here: a title starting with "i" gives "İ", not "I".
    return QLocale(QStringLiteral("tr_TR")).toUpper(trimmed.left(length));
}

QRectF AlertCard::badgeRect() const
{
    const int size = kind_ == Kind::desktop ? kAlertBadge : kAlertMailIcon;
    // The desktop badge hangs at a fixed 12 from the top, beside the first lines of text. The
    // in-app symbol is centred: at a height of 84 it starts at (84 - 22) / 2 = 31.
    return QRectF(kAlertBarWidth + 12, kind_ == Kind::desktop ? 12 : (height() - size) / 2.0, size, size);
}

void AlertCard::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    const Theme &theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accountColor(item_);
    // The bar at the left edge, inside the card's rounded corners.
    QPainterPath clip;
    // Half a pixel inward on each side, so the path runs through pixel centres, where a one-pixel
    // border line lies.
    clip.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme.metrics.cardRadius, theme.metrics.cardRadius);
    // The clip must end with the bar; restore() lifts it before the badge is drawn.
    p.save();
    p.setClipPath(clip);
    p.fillRect(QRectF(0, 0, kAlertBarWidth, height()), accent);
    p.restore();
    const QRectF badge = badgeRect();
    if (kind_ == Kind::desktop) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::alpha(accent, theme.dark() ? 0.32 : 0.16));
        p.drawEllipse(badge);
        QFont font = Theme::font(theme.metrics.type.titleMedium, 600);
        p.setFont(font);
        // The opacities repeat those of the circle's fill above, so the ink is chosen for the tint
        // really behind the letter. Change both places together.
        p.setPen(theme.readableInk(accent, theme.dark() ? 0.32 : 0.16));
        p.drawText(badge, Qt::AlignCenter, initialOf(item_.title));
    } else {
        paintIcon(p, badge, QStringLiteral("mail"), accent);
    }
}

// The release has to fall inside the card: pressing, dragging off and letting go outside activates
// nothing.
void AlertCard::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // Last: a receiver may take the card away (it is deleted later, never inside this handler).
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT activated();
}

void AlertCard::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter are separate keys in Qt, the second being the one on the number pad.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT activated();
        return;
    }
    QFrame::keyPressEvent(event);
}
