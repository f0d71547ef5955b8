#pragma once
#include "core/export.h"

#include <QWidget>
#include <functional>

class QVariantAnimation;

// The 7-pixel strip between two panes of the main window: a horizontal drag reports each move's
// distance, the end of a drag and a double click; the pane row decides what they change. A thin
// line in its middle widens and takes the primary colour while the pointer is over it or a drag
// runs.
class TOLVI_EXPORT PaneSplitter : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(double dx)> dragged; // by dx pixels since the last report (right positive)
        std::function<void()> dragEnded;
        std::function<void()> doubleTapped;
    };

    PaneSplitter(const QString &key, Callbacks callbacks, QWidget *parent = nullptr);
    ~PaneSplitter() override;

    bool hovered() const { return hovered_; }
    bool dragging() const { return dragging_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void setHighlighted();
    void endDrag();

    Callbacks callbacks_;
    bool hovered_ = false;
    bool dragging_ = false;
    bool pressed_ = false;
    double lastX_ = 0;
    double pressX_ = 0;
    double emphasis_ = 0; // 0 the resting line, 1 the highlighted one
    QVariantAnimation *animation_;
};
