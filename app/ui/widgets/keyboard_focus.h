#pragma once
#include "core/export.h"

#include <QList>

class QWidget;

// What the keyboard needs beyond Qt's defaults, for every themed window:
// - the focus mark: a ring drawn around the control that has the keyboard focus (a QFocusFrame
//   that the theme's one style sheet draws). It shows once the focus moved by Tab and stays
//   while it moves by the keyboard or the program; a click hides it until the next Tab. Text
//   fields are left out: their own frame marks the focus.
// - Enter and Return press a focused button, as Space does (a Qt button only takes Space); a
//   check box or radio button keeps to Space.
// Installs once per window, the key handling once per application; called again after the
// window's style changed (which hides the ring), it shows the ring again.
TOLVI_EXPORT void installKeyboardFocus(QWidget *window);

// Whether widget wears the focus ring when it has the focus.
TOLVI_EXPORT bool wearsFocusRing(const QWidget *widget);

// The Tab stops under root in the order the screen shows them: depth first, the children of a
// widget in the order of its layout (nested layouts in place), children outside any layout by
// their place (top to bottom, then left to right). Hidden stops are listed too, so that they
// stand in their place once shown.
TOLVI_EXPORT QList<QWidget *> layoutTabStops(QWidget *root);

// Links the Tab stops under root into the focus chain in layoutTabStops order.
TOLVI_EXPORT void applyLayoutTabOrder(QWidget *root);
// Before subtree goes (a step of a dialog replaced while shown): the focus ring leaves it, so that
// it neither goes with it nor watches widgets on their way out.
TOLVI_EXPORT void releaseFocusRing(QWidget *subtree);

// Enables or disables a button that is busy while its work runs ("Kaydet"): disabled while it
// has the focus, it passes the focus on (as Qt does) and takes it back when enabled again, unless
// the user moved the focus meanwhile.
TOLVI_EXPORT void setEnabledKeepingFocus(QWidget *widget, bool enabled);
