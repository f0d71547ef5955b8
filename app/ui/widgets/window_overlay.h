#pragma once
#include "core/export.h"

#include <QSize>
#include <QWidget>
#include <qcoro/qcorotask.h>

// A dialog inside its window: a child of the top-level window that covers it with a dimmed
// backdrop and holds one content panel in the middle, at most maximumContentSize and keeping a
// margin to the window's edges. It is awaited (open) instead of running an event loop of its own;
// Esc and a click on the backdrop close it with result 0, and so does the window going away.
class TOLVI_EXPORT WindowOverlay : public QWidget {
    Q_OBJECT

public:
    // Placed on the window of context.
    explicit WindowOverlay(QWidget *context);
    ~WindowOverlay() override;

    // The panel becomes the overlay's child.
    void setContent(QWidget *panel);
    QWidget *content() const { return content_; }
    void setMaximumContentSize(QSize size);
    void setWindowMargin(int margin);
    // The panel takes the whole bounded size rather than its size hint.
    void setFillsBounds(bool fills);
    // The opacity of the backdrop's scrim colour (0.45 unless set).
    void setBackdropOpacity(double opacity);
    // Where the panel's top lies within the height left free beside it: 0 at the top, 0.5
    // centred (the default).
    void setTopShare(double share);
    // Places the panel again, after its size hint changed.
    void refit() { place(); }

    // Shows the overlay and waits until it is done; the result given to done(), 0 when closed
    // otherwise. The overlay deletes itself afterwards. Touch nothing of it after the wait.
    QCoro::Task<int> open();
    void done(int result);

Q_SIGNALS:
    void finished(int result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void place();

    QWidget *content_ = nullptr;
    QSize maximum_{560, 400};
    int margin_ = 32;
    bool fills_ = false;
    double backdropOpacity_ = 0.45;
    double topShare_ = 0.5;
    bool done_ = false;
};
