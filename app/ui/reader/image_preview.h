#pragma once
#include "core/export.h"

#include <QByteArray>
#include <QGraphicsView>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

class QGraphicsPixmapItem;
class QThreadPool;

// The image of the preview, fitted to the view at first; the wheel zooms around the pointer,
// dragging pans, a double click fits it again.
class TOLVI_EXPORT ImageCanvas : public QGraphicsView {
    Q_OBJECT
public:
    explicit ImageCanvas(QWidget *parent = nullptr);
    void setImage(const QImage &image);
    bool hasImage() const { return item_ != nullptr; }
    void fit();
    void zoomBy(double factor);
    double zoom() const { return transform().m11(); }

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QGraphicsPixmapItem *item_ = nullptr;
    bool fitted_ = true; // follows the view's size until the user zooms
};

// An attachment's image shown inside the window: the file name with "Farklı kaydet",
// "Dış programda aç" and "Kapat", and under a divider the image, decoded on the pool (never on
// the window's thread), or "Görsel gösterilemedi." when it cannot be decoded. At most
// 1000 × 760 with a margin of 32 to the window. Completes when it closes.
struct ImagePreviewRequest {
    QString name;
    QByteArray bytes;
    std::function<void()> save;
    std::function<void()> openExternally;
};
TOLVI_EXPORT QCoro::Task<> showImagePreview(QWidget *context, QThreadPool *pool, ImagePreviewRequest request);
