/*
 * Shows one image in an overlay over a window and lets the user zoom and pan it. showImagePreview
 * builds the panel, opens the overlay on a spinner page, has the bytes decoded through the thread
 * pool and then turns the stack to the canvas or to the failure text. It finishes after the
 * overlay has closed, so a caller that awaits it resumes then. The canvas keeps its zoom in the
 * view's transform, beside a flag that says whether a resize should fit the image again.
 */
#include "ui/reader/image_preview.h"

#include "core/neutral_name.h"
#include "ui/mail_view/pool_task.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/window_overlay.h"

#include <QFrame>
#include <QGraphicsPixmapItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

ImageCanvas::ImageCanvas(QWidget *parent) : QGraphicsView(parent)
{
    setObjectName(QStringLiteral("image-preview-canvas"));
    setScene(new QGraphicsScene(this));
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(Qt::NoBrush);
    setStyleSheet(QStringLiteral("background: transparent;"));
}

void ImageCanvas::setImage(const QImage &image)
{
    // Clearing the scene deletes the old pixmap item, so item_ dangles until the next line
    // replaces it; nothing that reads item_ may come between the two.
    scene()->clear();
    item_ = scene()->addPixmap(QPixmap::fromImage(image));
    item_->setTransformationMode(Qt::SmoothTransformation);
    // A scene's automatic rectangle grows but does not shrink, so without this a small image after
    // a large one would keep the old scroll area.
    scene()->setSceneRect(item_->boundingRect());
    fit();
}

void ImageCanvas::fit()
{
    // The transform goes back to 1:1 before measuring. In a 1000 × 700 viewport a 2000 × 1000
    // image is then scaled to about half, while a 200 × 100 one stays at 1:1.
    fitted_ = true;
    resetTransform();
    if (!item_)
        return;
    const QRectF bounds = item_->boundingRect();
    // Fitted, but a small image is not blown up.
    if (bounds.width() > viewport()->width() || bounds.height() > viewport()->height())
        fitInView(item_, Qt::KeepAspectRatio);
}

void ImageCanvas::zoomBy(double factor)
{
    // scale() multiplies the present transform, so it gets the ratio to the clamped target: at
    // zoom 10 a factor of 2 asks for 20, is cut to 16 and scales by 1.6. At a limit the ratio is
    // 1.
    const double next = std::clamp(zoom() * factor, 0.05, 16.0);
    fitted_ = false;
    scale(next / zoom(), next / zoom());
}

void ImageCanvas::wheelEvent(QWheelEvent *event)
{
    if (!item_)
        return;
    // The two factors are reciprocal (1.25 × 0.8 = 1), so a step in and a step out cancel unless
    // the clamp cut one of them.
    zoomBy(event->angleDelta().y() > 0 ? 1.25 : 0.8);
    event->accept();
}

void ImageCanvas::mouseDoubleClickEvent(QMouseEvent *)
{
    fit();
}

void ImageCanvas::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // This also corrects a fit that setImage made while the canvas was still a hidden page with
    // another size.
    if (fitted_)
        fit();
}

// request is taken by value and lives in the coroutine's frame; context and the theme reference
// are used only before the first co_await.
QCoro::Task<> showImagePreview(QWidget *context, QThreadPool *pool, ImagePreviewRequest request)
{
    if (!context)
        co_return;
    const Theme &theme = themeOf(context);
    auto *overlay = new WindowOverlay(context);
    overlay->setMaximumContentSize(QSize(1000, 760));
    overlay->setWindowMargin(32);
    overlay->setFillsBounds(true);

    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("image-preview"));
    panel->setProperty("role", QStringLiteral("dialog"));
    panel->setAccessibleName(neutralName(request.name));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 10, 10, 10);
    header->setSpacing(4);
    auto *name = new ElidedLabel(panel);
    name->setObjectName(QStringLiteral("image-preview-name"));
    name->setText(neutralName(request.name));
    name->setFont(Theme::font(15, 600));
    header->addWidget(name, 1);
    auto button = [&](const QString &key, const QString &icon, const QString &tip) {
        auto *b = new QToolButton(panel);
        b->setObjectName(key);
        b->setIcon(themeIcon(icon, theme.colors.onSurfaceVariant));
        b->setIconSize(QSize(20, 20));
        b->setFixedSize(34, 34);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        header->addWidget(b);
        return b;
    };
    QToolButton *save = button(QStringLiteral("image-preview-save"), QStringLiteral("download"), QStringLiteral("Farklı kaydet"));
    QToolButton *external =
        button(QStringLiteral("image-preview-open"), QStringLiteral("open-in-browser"), QStringLiteral("Dış programda aç"));
    QToolButton *close = button(QStringLiteral("image-preview-close"), QStringLiteral("close"), QStringLiteral("Kapat"));
    layout->addLayout(header);
    auto *divider = new QFrame(panel);
    divider->setProperty("role", QStringLiteral("divider"));
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    auto *stack = new QStackedWidget(panel);
    auto *waiting = new QWidget(stack);
    auto *waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(new BusySpinner(28, waiting), 0, Qt::AlignCenter);
    auto *canvas = new ImageCanvas(stack);
    auto *failed = new QLabel(QStringLiteral("Görsel gösterilemedi."), stack);
    failed->setObjectName(QStringLiteral("image-preview-failed"));
    failed->setAlignment(Qt::AlignCenter);
    failed->setFont(Theme::font(theme.metrics.bodyPx));
    // The first page added becomes the current one, so the spinner shows until the decoding ends.
    stack->addWidget(waiting);
    stack->addWidget(canvas);
    stack->addWidget(failed);
    layout->addWidget(stack, 1);

    // An empty std::function throws when called, hence the check in both handlers.
    QObject::connect(save, &QToolButton::clicked, panel, [save = request.save] {
        if (save)
            save();
    });
    QObject::connect(external, &QToolButton::clicked, panel, [open = request.openExternally] {
        if (open)
            open();
    });
    QObject::connect(close, &QToolButton::clicked, overlay, [overlay] { overlay->done(0); });
    overlay->setContent(panel);
    // Opened before the decoding starts and awaited last, so the user can close the preview while
    // the image is still being decoded.
    auto closed = overlay->open();

    // The panel may be gone when the decoding ends. canvas and failed are children of the stack,
    // so this one pointer answers for all three.
    const QPointer<QStackedWidget> alive(stack);
    auto decoding = onPool<QImage>(pool, [bytes = request.bytes] { return QImage::fromData(bytes); });
    const QImage image = co_await std::move(decoding);
    if (alive) {
        // Empty or unreadable bytes give a null image, which leads to the failure page.
        if (image.isNull()) {
            alive->setCurrentWidget(failed);
        } else {
            canvas->setImage(image);
            alive->setCurrentWidget(canvas);
        }
    }
    co_await std::move(closed);
}
