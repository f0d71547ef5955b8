#pragma once
#include "core/export.h"

class AppState;
class QWidget;
class WindowServices;

// What a section of the settings dialog is built with: the window's state and services, and the
// dialog's panel, over which a section's own confirmations and pickers open.
struct SettingsEnvironment {
    AppState &state;
    WindowServices &services;
    QWidget *dialog = nullptr;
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
