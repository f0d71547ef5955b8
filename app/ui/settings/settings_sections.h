#pragma once
#include "core/export.h"

class AppState;
class MailNotifier;
class QWidget;
class UpdateController;
class WindowCommands;
class WindowServices;

// What the settings dialog takes from the window it opens over, handed to it when it is made:
// the update check of its header, the window's commands (the shortcuts section lists their
// keys) and the notifier whose settings the notifications section edits. Each may be none (a
// window without it): the header then offers no check, the shortcuts list only the editors'
// keys, and the notifications section edits the stored setting through a notifier of its own.
struct SettingsWindowParts {
    UpdateController *updates = nullptr;
    WindowCommands *commands = nullptr;
    MailNotifier *notifier = nullptr;
};

// What a section of the settings dialog is built with: the window's state, services and parts,
// and the dialog's panel, over which a section's own confirmations and pickers open.
struct SettingsEnvironment {
    AppState &state;
    WindowServices &services;
    QWidget *dialog = nullptr;
    SettingsWindowParts window = {};
};

// The content of each section, in the order of the dialog's navigation. The dialog makes a
// section afresh whenever it is selected, so the section reads its settings anew each time, and
// deletes it when another is selected or the dialog closes. A section stores its changes itself.
TOLVI_EXPORT QWidget *makeAccountsTab(const SettingsEnvironment &env, QWidget *parent);
TOLVI_EXPORT QWidget *makeSignaturesTab(const SettingsEnvironment &env, QWidget *parent);
TOLVI_EXPORT QWidget *makeAiTab(const SettingsEnvironment &env, QWidget *parent);
TOLVI_EXPORT QWidget *makeNotifySettingsTab(const SettingsEnvironment &env, QWidget *parent);
TOLVI_EXPORT QWidget *makeRulesTab(const SettingsEnvironment &env, QWidget *parent);
TOLVI_EXPORT QWidget *makeGeneralTab(const SettingsEnvironment &env, QWidget *parent);
TOLVI_EXPORT QWidget *makeShortcutsTab(const SettingsEnvironment &env, QWidget *parent);
