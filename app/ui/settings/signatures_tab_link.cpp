/*
 * Builds the modal link dialog by hand out of Qt widgets and returns its answer through a
 * coroutine. The panel goes into a WindowOverlay, whose done() carries 1 for "Bağla" and 0 for
 * "Vazgeç"; the coroutine waits for that number. The tick boxes and the request's targets share
 * one order, so a box's index finds its account. The answer travels in a shared
 * SignatureLinkChoice filled before the overlay closes, so no widget has to be read after the
 * wait.
 */
#include "ui/settings/signatures_tab_link.h"

#include "ui/theme/theme.h"
#include "ui/widgets/window_overlay.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The pixmap holds 40x40 device pixels at ratio 2, so painting happens in 20x20 logical units and
// the dot stays sharp on dense screens. The circle is 10 units wide and starts at 5, which leaves
// an even transparent border of 5 on each side.
QIcon accountDotIcon(const QColor &color)
{
    QPixmap pixmap(QSize(20, 20) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(5, 5, 10, 10));
    return QIcon(pixmap);
}

QCoro::Task<std::optional<SignatureLinkChoice>> askSignatureLink(QWidget *context, SignatureLinkRequest request)
{
    // Without a widget there is no window to open in, which counts as a cancelled dialog.
    if (!context)
        co_return std::nullopt;
    auto *overlay = new WindowOverlay(context);
    const Theme &theme = themeOf(context);
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("signature-link_dialog"));
    panel->setProperty("role", QStringLiteral("dialog"));
    panel->setAccessibleName(request.title);
    // The 48 is the left and right margins of 24 set below, so the content itself is 460 wide. The
    // overlay's maximum content width further down repeats the same sum and has to change with it.
    panel->setFixedWidth(460 + 48);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(12);

    auto *title = new QLabel(request.title, panel);
    title->setTextFormat(Qt::PlainText);
    title->setFont(Theme::font(theme.metrics.type.titleLarge, 600));
    title->setWordWrap(true);
    layout->addWidget(title);
    auto *text = new QLabel(QStringLiteral("Seçilen hesaplara bu imzanın bir kopyası eklenir; imzadaki e-posta adresi her hesabın kendi adresi olur."), panel);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setProperty("muted", true);
    layout->addWidget(text);

    auto *quick = new QHBoxLayout;
    auto *all = new QPushButton(QStringLiteral("Tümü"), panel);
    all->setObjectName(QStringLiteral("signature-link-all"));
    all->setProperty("variant", QStringLiteral("text"));
    auto *none = new QPushButton(QStringLiteral("Hiçbiri"), panel);
    none->setObjectName(QStringLiteral("signature-link-none"));
    none->setProperty("variant", QStringLiteral("text"));
    quick->addWidget(all);
    quick->addWidget(none);
    quick->addStretch(1);
    layout->addLayout(quick);

    auto *scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("signature-link-targets"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(260);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget;
    list->setProperty("flat", true);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    // Filled in the order of request.targets; the accept handler relies on ticks[i] belonging to
    // targets[i].
    QList<QCheckBox *> ticks;
    for (const SignatureLinkTarget &target : request.targets) {
        auto *tick = new QCheckBox(target.email, list);
        tick->setObjectName(QStringLiteral("signature-link-target:") + target.email);
        tick->setAccessibleName(target.email);
        tick->setIcon(accountDotIcon(target.color));
        rows->addWidget(tick);
        ticks.append(tick);
    }
    scroll->setWidget(list);
    layout->addWidget(scroll);

    auto *divider = new QFrame(panel);
    divider->setProperty("role", QStringLiteral("divider"));
    layout->addWidget(divider);
    auto *asNew = new QCheckBox(QStringLiteral("Bu hesaplarda yeni iletilerde varsayılan olsun"), panel);
    asNew->setObjectName(QStringLiteral("signature-link-default-new"));
    asNew->setChecked(request.defaultNew);
    auto *asReply = new QCheckBox(QStringLiteral("Bu hesaplarda yanıtlarda varsayılan olsun"), panel);
    asReply->setObjectName(QStringLiteral("signature-link-default-reply"));
    asReply->setChecked(request.defaultReply);
    layout->addWidget(asNew);
    layout->addWidget(asReply);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Vazgeç"), panel);
    cancel->setObjectName(QStringLiteral("signature-link_cancel"));
    cancel->setProperty("variant", QStringLiteral("outlined"));
    auto *accept = new QPushButton(QStringLiteral("Bağla"), panel);
    accept->setObjectName(QStringLiteral("signature-link_accept"));
    // Every box starts unticked and update only runs on a toggle, so the disabled state has to be
    // set here.
    accept->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addWidget(accept);
    layout->addLayout(buttons);

    // Captures copies of the pointers, so the lambda can outlive this scope; the boxes belong to
    // the panel, which is also the context object of the connections.
    const auto update = [ticks, accept] {
        bool any = false;
        for (QCheckBox *tick : ticks)
            any = any || tick->isChecked();
        accept->setEnabled(any);
    };
    for (QCheckBox *tick : ticks)
        QObject::connect(tick, &QCheckBox::toggled, panel, update);
    // setChecked emits toggled for each box that really changes, so "Tümü" and "Hiçbiri" switch
    // "Bağla" through update without calling it.
    QObject::connect(all, &QPushButton::clicked, panel, [ticks] {
        for (QCheckBox *tick : ticks)
            tick->setChecked(true);
    });
    QObject::connect(none, &QPushButton::clicked, panel, [ticks] {
        for (QCheckBox *tick : ticks)
            tick->setChecked(false);
    });

    // Read when "Bağla" is pressed, while the panel still lives.
    auto choice = std::make_shared<SignatureLinkChoice>();
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->done(0); });
    // The choice has to be complete before done(1), since the coroutine reads it once the wait
    // ends. The targets are captured as their own copy, and ids are appended in list order.
    QObject::connect(accept, &QPushButton::clicked, overlay, [overlay, ticks, asNew, asReply, choice, targets = request.targets] {
        for (int i = 0; i < ticks.size(); ++i) {
            if (ticks[i]->isChecked())
                choice->selected.append(targets[i].id);
        }
        choice->defaultNew = asNew->isChecked();
        choice->defaultReply = asReply->isChecked();
        overlay->done(1);
    });
    overlay->setMaximumContentSize(QSize(460 + 48, 640));
    overlay->setContent(panel);
    auto waiting = overlay->open();
    // As tall as the list in the window's fonts, up to 260; a longer one scrolls.
    scroll->setFixedHeight(qMin(260, list->sizeHint().height() + 2));
    // The scroll area's height has just changed, so the overlay has to lay itself out again. A
    // list 90 high gets 92, one 400 high stays at 260.
    overlay->refit();
    if (!ticks.isEmpty())
        ticks.first()->setFocus();
    const int answer = co_await std::move(waiting);
    // Any answer other than 1 means no choice, whatever was ticked.
    if (answer != 1)
        co_return std::nullopt;
    co_return *choice;
}
