/*
 * Answers the shortcut-override query for Ctrl+K itself and hands every other event to QLineEdit.
 */
#include "ui/shell/search_field.h"

#include <QKeyEvent>

SearchField::SearchField(QWidget *parent) : QLineEdit(parent) {}

bool SearchField::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Apart from the keypad flag, Ctrl must be the only modifier: Ctrl+Shift+K still goes to
        // QLineEdit.
        if (key->key() == Qt::Key_K && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            event->ignore(); // not overridden: the shortcut of the window fires
            return true;
        }
    }
    return QLineEdit::event(event);
}
