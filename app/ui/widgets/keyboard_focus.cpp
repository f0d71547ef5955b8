#include "ui/widgets/keyboard_focus.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <algorithm>

namespace {

const QString kRingName = QStringLiteral("focus-ring");

bool takesTab(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
}

// The ring of window; made on first use (it lives where the frame parents itself, which may be a
// scroll area's viewport that goes with its reader).
QFocusFrame *ringOf(QWidget *window, bool make)
{
    if (auto *ring = window->findChild<QFocusFrame *>(kRingName))
        return ring;
    if (!make)
        return nullptr;
    auto *ring = new QFocusFrame(window);
    ring->setObjectName(kRingName);
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    return ring;
}

// The widgets of layout, nested layouts in place.
void layoutWidgets(QLayout *layout, QList<QWidget *> &out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *widget = item->widget())
            out.append(widget);
        else if (QLayout *inner = item->layout())
            layoutWidgets(inner, out);
    }
}

void collectStops(QWidget *widget, QList<QWidget *> &out)
{
    if (widget->isWindow())
        return; // a window of its own (a menu, a dialog) keeps its own order
    if (takesTab(widget))
        out.append(widget);
    const QList<QWidget *> all = widget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    QList<QWidget *> ordered;
    if (QLayout *layout = widget->layout())
        layoutWidgets(layout, ordered);
    ordered.removeIf([widget](QWidget *w) { return w->parentWidget() != widget; });
    QList<QWidget *> loose;
    for (QWidget *child : all)
        if (!ordered.contains(child))
            loose.append(child);
    std::stable_sort(loose.begin(), loose.end(), [](const QWidget *a, const QWidget *b) {
        const QPoint pa = a->pos(), pb = b->pos();
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    ordered += loose;
    for (QWidget *child : ordered)
        collectStops(child, out);
}

} // namespace

// A named namespace: the layers test reads a class in an anonymous one under its base's name,
// which the layer's other files use too.
namespace keyboardfocus {

class KeyboardFocus : public QObject {
public:
    static KeyboardFocus &instance()
    {
        static QPointer<KeyboardFocus> one;
        if (!one) {
            one = new KeyboardFocus(qApp);
            qApp->installEventFilter(one);
        }
        return *one;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::FocusIn)
            return false;
        // Both concern the focus widget alone, which takes its focus before its FocusIn comes.
        // The watched object is only compared, never called: the web engine's Qt Quick items get
        // these events too, and their type is one this library cannot check (the sanitizer's
        // type check fails on them).
        QWidget *focus = QApplication::focusWidget();
        if (!focus || static_cast<QObject *>(focus) != watched)
            return false;
        if (type == QEvent::KeyPress)
            return pressOnEnter(focus, static_cast<QKeyEvent *>(event));
        follow(focus, static_cast<QFocusEvent *>(event)->reason());
        return false;
    }

private:
    explicit KeyboardFocus(QObject *parent) : QObject(parent) {}

    static bool pressOnEnter(QWidget *watched, QKeyEvent *key)
    {
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->isEnabled() || !button->hasFocus())
            return false;
        // A check box or a radio button is set with Space, as everywhere.
        if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button))
            return false;
        // A dialog's push buttons take Enter themselves.
        if (auto *push = qobject_cast<QPushButton *>(button); push && (push->autoDefault() || push->isDefault()))
            return false;
        button->click();
        return true;
    }

public:
    void follow(QWidget *widget, Qt::FocusReason reason)
    {
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            keyboard_ = true;
        else if (reason == Qt::MouseFocusReason)
            keyboard_ = false;
        QWidget *window = widget->window();
        if (!window->property("keyboardFocus").toBool())
            return; // not a themed window (a menu, a tooltip)
        const bool mark = keyboard_ && wearsFocusRing(widget);
        if (QFocusFrame *ring = ringOf(window, mark)) {
            if (ring->widget() == widget)
                ring->setWidget(nullptr); // shown again (a new style hid it)
            ring->setWidget(mark ? widget : nullptr);
            // A control that takes the focus outside a scroll area's view is scrolled into it only
            // after its focus came, and the frame, hidden as lying outside, does not show again
            // when it moves: it is set once more on the next turn.
            if (mark && !ring->isVisible())
                QMetaObject::invokeMethod(ring, [ring, target = QPointer<QWidget>(widget)] {
                    if (target && ring->widget() == target && !ring->isVisible() && target->hasFocus()) {
                        ring->setWidget(nullptr);
                        ring->setWidget(target);
                    }
                }, Qt::QueuedConnection);
        }
    }

    bool keyboard_ = false;
};

} // namespace keyboardfocus

using keyboardfocus::KeyboardFocus;

void installKeyboardFocus(QWidget *window)
{
    KeyboardFocus &focus = KeyboardFocus::instance();
    window->setProperty("keyboardFocus", true);
    // A new style (a theme switch) hides the ring: shown again where the focus is.
    if (QWidget *current = QApplication::focusWidget(); current && current->window() == window)
        focus.follow(current, Qt::OtherFocusReason);
}

void releaseFocusRing(QWidget *subtree)
{
    QWidget *window = subtree->window();
    QFocusFrame *ring = ringOf(window, false);
    if (!ring)
        return;
    QWidget *marked = ring->widget();
    if (marked && (marked == subtree || subtree->isAncestorOf(marked)))
        ring->setWidget(nullptr);
    if (subtree->isAncestorOf(ring)) {
        ring->setWidget(nullptr);
        ring->setParent(window);
        ring->hide();
    }
}

bool wearsFocusRing(const QWidget *widget)
{
    if (!takesTab(widget) || widget->isWindow())
        return false;
    // Text fields mark the focus with their own frame.
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget))
        return false;
    if (auto *edit = qobject_cast<const QTextEdit *>(widget))
        return edit->isReadOnly();
    if (auto *edit = qobject_cast<const QPlainTextEdit *>(widget))
        return edit->isReadOnly();
    if (auto *combo = qobject_cast<const QComboBox *>(widget))
        return !combo->isEditable();
    return true;
}

QList<QWidget *> layoutTabStops(QWidget *root)
{
    QList<QWidget *> out;
    collectStops(root, out);
    return out;
}

void applyLayoutTabOrder(QWidget *root)
{
    const QList<QWidget *> stops = layoutTabStops(root);
    for (qsizetype i = 1; i < stops.size(); ++i)
        if (stops[i - 1]->nextInFocusChain() != stops[i])
            QWidget::setTabOrder(stops[i - 1], stops[i]);
}

namespace {

const QString kFocusLentName = QStringLiteral("focus-lent");

// Where the focus went when a busy button gave it up; gone once the focus is back. Found by its
// name (a class without its own meta-object would match any child).
class FocusLent : public QObject {
public:
    FocusLent(QWidget *button, QWidget *to) : QObject(button), to_(to) { setObjectName(kFocusLentName); }
    QWidget *to() const { return to_; }

    static FocusLent *of(QWidget *button)
    {
        return dynamic_cast<FocusLent *>(button->findChild<QObject *>(kFocusLentName, Qt::FindDirectChildrenOnly));
    }

private:
    QPointer<QWidget> to_;
};

} // namespace

void setEnabledKeepingFocus(QWidget *widget, bool enabled)
{
    if (!enabled) {
        const bool had = widget->hasFocus();
        widget->setEnabled(false);
        if (had && !FocusLent::of(widget))
            new FocusLent(widget, QApplication::focusWidget());
        return;
    }
    widget->setEnabled(true);
    FocusLent *lent = FocusLent::of(widget);
    if (!lent)
        return;
    QWidget *now = QApplication::focusWidget();
    const bool untouched = !now || now == lent->to();
    delete lent;
    if (untouched && widget->isVisible() && widget->isEnabled())
        widget->setFocus(Qt::OtherFocusReason);
}
