#pragma once
#include "core/export.h"

#include <functional>
#include <qcoro/qcorotask.h>

// What every way out of the program runs first (the tray's "Çıkış", the window closed without a
// tray, the session's end, the installer's restart): the mails in their undo delay go out now and
// the sends under way end; a send that fails stops the quit, its composer showing the failure.
// Then each open composer still holding typed text asks, as its own close does, whether the text
// may go; one answered no stops the quit. True when the program may end. reveal, when given,
// shows the main window before a question is asked there. A call made while another runs answers
// false at once.
// Whether readyToQuit has anything to do now: a mail in its undo delay or on its way, or a
// composer holding typed text.
TOLVI_EXPORT bool quitWouldLoseMail();
TOLVI_EXPORT QCoro::Task<bool> readyToQuit(std::function<void()> reveal = {});
