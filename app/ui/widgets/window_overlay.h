#pragma once
#include "core/export.h"

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <qcoro/qcorotask.h>

// How an overlay may be closed besides its own buttons.
struct OverlayOptions {
    bool closeOnOutsideClick = true; // a click on the backdrop closes it with result 0
    bool closeOnEscape = true;       // so does Esc
};

// A dialog inside its window: a child of the top-level window that covers it with a dimmed
// backdrop and holds one content panel in the middle, at most maximumContentSize and keeping a
// margin to the window's edges. It is awaited (open) instead of running an event loop of its own;
// Esc and a click on the backdrop close it with result 0 (as its options allow), and so does the
// window going away. Enter that no control of the panel takes presses the panel's default
// button (QPushButton::setDefault), as in a dialog.
//
// What lies behind is inert while it is open: the backdrop takes every click, the keyboard focus
// stays inside the panel (Tab and Shift+Tab cycle through it; focus moved behind it by code comes
// back), so no shortcut of a screen behind fires. Overlays stack: a later one lies over the one
// before, Esc closes only the top one, and closing it gives the focus back to where it was when
// it opened.
class TOLVI_EXPORT WindowOverlay : public QWidget {
    Q_OBJECT

public:
    // Placed on the window of context.
    explicit WindowOverlay(QWidget *context, OverlayOptions options = {});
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
    // The panel's top stays where it lies at the panel's largest height, so a panel whose
    // height follows its content (a list of results) grows and shrinks downwards only.
    void setKeepsTop(bool keeps);
    // Places the panel again, after its size hint changed.
    void refit() { place(); }

    // Shows the overlay and waits until it is done; the result given to done(), 0 when closed
    // otherwise. The overlay deletes itself afterwards. Touch nothing of it after the wait.
    QCoro::Task<int> open();
    void done(int result);

    // The overlay that lies on top in window, null when none is open.
    static WindowOverlay *topOf(const QWidget *window);

Q_SIGNALS:
    void finished(int result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void place();
    void keepFocus(QWidget *old, QWidget *now);
    // The first widget of the panel that takes focus by Tab; the overlay itself without one.
    QWidget *firstFocusable();

    QWidget *content_ = nullptr;
    QSize maximum_{560, 400};
    int margin_ = 32;
    bool fills_ = false;
    double backdropOpacity_ = 0.45;
    double topShare_ = 0.5;
    bool keepsTop_ = false;
    OverlayOptions options_;
    QPointer<QWidget> returnFocus_; // where the focus goes back when it closes
    bool done_ = false;
};
