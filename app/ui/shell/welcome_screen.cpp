/*
 * Builds a scrollable page with one centred column: picture, title, lead text, three step cards
 * and the version. The constructor creates the two action buttons first, and stepCard() then moves
 * them into their cards; a click opens a dialog through the services. The picture depends on the
 * column's width, so showBrand() draws it anew on each resize that eventFilter() sees on the
 * label, and restyle() does so on palette and parent changes. brandPicture() does the scaling and
 * rounding and needs no instance.
 */
#include "ui/shell/welcome_screen.h"

#include "core/async.h"
#include "core/version.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/window_services.h"
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kMaxWidth = 580;
constexpr int kBrandRadius = 16;
constexpr int kFallbackIcon = 56;
const char kBrandPath[] = ":/tolvi/images/welcome_brand.png";

QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

WelcomeScreen::WelcomeScreen(WindowServices &services, QWidget *parent) : QWidget(parent), services_(services)
{
    setObjectName(QStringLiteral("welcome"));
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("welcome-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page grows to fill the viewport, which gives the column room to be centred; a page too
    // tall for it scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("welcome-page"));
    scroll->setWidget(page);
    auto *pageRow = new QHBoxLayout(page);
    pageRow->setContentsMargins(24, 32, 24, 32);
    auto *column = new QWidget(page);
    column->setObjectName(QStringLiteral("welcome-column"));
    column->setMaximumWidth(kMaxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    // Only the vertical alignment is set. A horizontal flag would shrink the column to its size
    // hint, while this way it fills the row up to 580: a page 500 wide leaves 500 - 48 = 452, one
    // 800 wide has 752 and the column stops at 580.
    pageRow->addWidget(column, 0, Qt::AlignVCenter);

    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    brand_ = new QLabel(column);
    brand_->setObjectName(QStringLiteral("welcome-brand"));
    brand_->setAlignment(Qt::AlignCenter);
    // Ignored lets the label become narrower than its pixmap. Otherwise the picture's width would
    // be the column's lower limit, and it could not shrink with the window.
    brand_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    brand_->installEventFilter(this);
    title_ = new QLabel(QStringLiteral("Tolvi Mail'e hoş geldiniz"), column);
    title_->setObjectName(QStringLiteral("welcome-title"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setFont(Theme::font(ThemeMetrics().type.headlineMedium, 700));
    lead_ = wrappedLabel(QStringLiteral("Tüm kurumsal mail hesaplarınız tek pencerede. Üç adımda hazırsınız."), column);
    lead_->setObjectName(QStringLiteral("welcome-lead"));
    lead_->setAlignment(Qt::AlignCenter);
    lead_->setFont(Theme::font(ThemeMetrics().type.bodyLarge));

    addAccount_ = new QPushButton(QStringLiteral("İlk hesabı ekle"), column);
    addAccount_->setObjectName(QStringLiteral("welcome-add-account"));
    import_ = new QPushButton(QStringLiteral("Outlook'tan içe aktar"), column);
    import_->setObjectName(QStringLiteral("welcome-import"));
    import_->setProperty("variant", QStringLiteral("outlined"));
    for (QPushButton *button : {addAccount_, import_}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setIconSize(QSize(18, 18));
    }
    connect(addAccount_, &QPushButton::clicked, this, [this] { fireAndForget(services_.showAccountDialog(this), QStringLiteral("Hesap ekle")); });
    connect(import_, &QPushButton::clicked, this, [this] {
        fireAndForget(services_.showOutlookImportDialog(this), QStringLiteral("İçe aktarma"));
    });

    col->addWidget(brand_);
    col->addSpacing(28);
    col->addWidget(title_);
    col->addSpacing(8);
    col->addWidget(lead_);
    col->addSpacing(28);
    cards_ = {stepCard(1, QStringLiteral("Hesabınızı ekleyin"),
                       QStringLiteral("Mail adresiniz ve parolanız yeterli; sunucu ayarı girmeniz gerekmez. Gmail ve Outlook "
                                      "hesapları da eklenebilir."),
                       addAccount_),
              stepCard(2, QStringLiteral("Tolvi AI ile tanışın"),
                       QStringLiteral("Önemli ve müşteri mailleri otomatik ayrılır; maillerinizle ilgili her şeyi Tolvi AI'a "
                                      "sorabilirsiniz."),
                       nullptr),
              stepCard(3, QStringLiteral("Eski maillerinizi getirin"),
                       QStringLiteral("Outlook ya da PST arşivinizi içe aktarın; arama tüm maillerinizde birlikte çalışır."),
                       import_)};
    for (QFrame *card : cards_) {
        col->addWidget(card);
        col->addSpacing(12);
    }
    // With the 12 after the last card, the version stands 24 pixels below it.
    col->addSpacing(12);
    version_ = new QLabel(QStringLiteral("Sürüm ") + appVersionLabel(), column);
    version_->setObjectName(QStringLiteral("welcome-version"));
    version_->setAlignment(Qt::AlignCenter);
    version_->setFont(Theme::font(ThemeMetrics().type.labelMedium));
    col->addWidget(version_);
    // Comes last, because it sets icons on the buttons and the brand label, which must exist by
    // then.
    restyle();
}

WelcomeScreen::~WelcomeScreen() = default;

QFrame *WelcomeScreen::stepCard(int number, const QString &title, const QString &text, QPushButton *button)
{
    // The column is found through brand_, so brand_ has to exist before the first card is made.
    auto *card = new QFrame(brand_->parentWidget());
    card->setObjectName(QStringLiteral("welcome-step-%1").arg(number));
    card->setProperty("role", QStringLiteral("step"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(14);
    auto *badge = new QLabel(QString::number(number), card);
    badge->setObjectName(QStringLiteral("step-number"));
    badge->setFixedSize(28, 28);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(Theme::font(ThemeMetrics().type.bodySmall, 700));
    row->addWidget(badge, 0, Qt::AlignTop);
    // This layout belongs to no widget until addLayout() below, so adding to it sets no parent;
    // its widgets get the card as parent explicitly.
    auto *body = new QVBoxLayout;
    body->setSpacing(4);
    auto *heading = new QLabel(title, card);
    heading->setObjectName(QStringLiteral("step-title"));
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(Theme::font(ThemeMetrics().type.titleSmall, 600));
    body->addWidget(heading);
    QLabel *description = wrappedLabel(text, card);
    description->setObjectName(QStringLiteral("step-text"));
    description->setContentsMargins(0, 2, 0, 0); // room for the dots of a capital Ö on the first line
    body->addWidget(description);
    if (button) {
        button->setParent(card);
        body->addSpacing(8);
        body->addWidget(button, 0, Qt::AlignLeft);
    }
    row->addLayout(body, 1);
    return card;
}

QPixmap WelcomeScreen::brandPicture(int width, qreal dpr)
{
    const QImage image(QString::fromLatin1(kBrandPath));
    if (image.isNull() || width <= 0)
        return {};
    // The height follows the picture's proportions; the double keeps the division from being cut
    // to a whole number. A 1160 x 400 picture at width 580 gives 200.
    const QSize size(width, qRound(double(width) * image.height() / image.width()));
    // The pixmap is sized in device pixels, but once the ratio is set the painter works in logical
    // ones: at 1.5, 580 x 200 becomes 870 x 300 and the corner radius is still given as 16.
    QPixmap out(size * dpr);
    out.setDevicePixelRatio(dpr);
    // A new pixmap's content is undefined, and the clip leaves the corners unpainted.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(), QSizeF(size)), kBrandRadius, kBrandRadius);
    painter.setClipPath(clip);
    painter.drawImage(QRectF(QPointF(), QSizeF(size)), image);
    return out;
}

void WelcomeScreen::restyle()
{
    const ThemeColors &c = themeOf(this).colors;
    showBrand();
    addAccount_->setIcon(themeIcon(QStringLiteral("add"), c.onPrimary));
    import_->setIcon(themeIcon(QStringLiteral("upload-file"), c.primary));
}

void WelcomeScreen::showBrand()
{
    // At least 1, because brandPicture() returns a null pixmap for width 0 and the fallback icon
    // would show although the picture loads.
    const int width = qBound(1, brand_->width(), kMaxWidth);
    const QPixmap picture = brandPicture(width, devicePixelRatioF());
    if (picture.isNull()) {
        brand_->setPixmap(themeIcon(QStringLiteral("mail-unread"), themeOf(this).colors.primary)
                              .pixmap(QSize(kFallbackIcon, kFallbackIcon), devicePixelRatioF()));
        brand_->setFixedHeight(kFallbackIcon);
        return;
    }
    brand_->setPixmap(picture);
    // height() counts device pixels: 300 at a ratio of 1.5 is 200 logical. Changing the height can
    // bring another resize event, but the same width gives the same height, so it settles.
    brand_->setFixedHeight(qRound(picture.height() / picture.devicePixelRatio()));
}

bool WelcomeScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == brand_ && event->type() == QEvent::Resize)
        showBrand(); // the picture follows the column's width; only its height changes
    return QWidget::eventFilter(watched, event);
}

void WelcomeScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        restyle();
    QWidget::changeEvent(event);
}
