#pragma once

#include <QKeySequence>

// The keys that act inside an editor rather than through the window's commands: the composer
// sends its mail with composeSendKeys() (either Enter key with Ctrl), the assistant's input sends
// its question with Enter and starts a new line with Shift+Enter. The keyboard shortcuts list
// shows these beside the window's commands.
inline QKeySequence composeSendKeys() { return QKeySequence(Qt::CTRL | Qt::Key_Enter); }
inline QKeySequence assistantSendKeys() { return QKeySequence(Qt::Key_Enter); }
inline QKeySequence assistantNewLineKeys() { return QKeySequence(Qt::SHIFT | Qt::Key_Enter); }
