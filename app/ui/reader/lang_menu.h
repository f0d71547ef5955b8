#pragma once

#include "core/export.h"
#include "model/mail_item.h"

class AppState;
class QMenu;
class QWidget;
class WindowServices;

// The language menu of the translate chip and the translation bar, opened under anchor (a
// child of it, gone when it closes). Picking a language translates the mail into it;
// "Çeviri ayarları…" opens the settings at their general section.
TOLVI_EXPORT QMenu *popupLangMenu(AppState &state, WindowServices &services, const MailItem &mail, QWidget *anchor);
