#pragma once
#include "core/export.h"
#include "core/json_fwd.h"
#include "state/state_options.h"
#include "ui/compose/compose_draft.h"
#include "ui/window_dialogs.h"
#include "ui/window_services.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class AppDb;
class AppState;
class ComposeView;
class ComposeViewModel;
class NativeWindow;
class SystemBrightness;
class WindowNotice;
class WindowOpener;

// Compose windows: top-level windows of this process, each with its own store connection and its
// own AppState without automatic sync, made from a draft by SecondaryWindows' "compose" builder.
// A sent mail is told to the main window as "mailSent" on "tolvi_mail/main".
class TOLVI_EXPORT ComposeWindows {
public:
    // False where windows of their own cannot be made; the composers then open in the window
    // and offer no pop-out.
    static bool supported();
    static void setSupported(bool on);
    // The store connection a compose window opens (AppDb::open unless set) and the options of its
    // state (automatic sync is always off).
    static void setStateFactory(std::function<std::unique_ptr<AppDb>()> db, AppStateOptions options);
    // Creates a compose window for the draft; a failure to create it propagates.
    static QCoro::Task<> open(ComposeDraft draft);
    // The compose window's screen, built from its arguments ({"type":"compose","draft":{…}}).
    static QWidget *build(const Json &arguments, NativeWindow &native);
};

// A compose window's content: its state, the composer over it, and the services its composer
// asks (questions, files, the address picker and the designer in this window; the main window's
// dialogs are not offered here).
class TOLVI_EXPORT ComposeWindow : public QWidget, public WindowDialogs {
    Q_OBJECT
public:
    ComposeWindow(std::unique_ptr<AppState> state, ComposeDraft draft, NativeWindow &native);
    ~ComposeWindow() override;

    ComposeViewModel *model() const { return model_; }
    ComposeView *view() const { return view_; }
    AppState &state() { return *state_; }
    // The title set once: the kind, the subject (the draft's or the mail's) and " — Tolvi Mail".
    static QString titleFor(const QString &kind, const QString &subject);

    Opener &opener() override;
    void showNotice(QString text, NoticeLength length = NoticeLength::usual) override;
    QCoro::Task<> openComposeWindow(ComposeDraft draft) override;
    QCoro::Task<> openCompose(QWidget *, ComposeRequest) override { co_return; }
    QCoro::Task<> showContactEditor(QWidget *, std::optional<Contact>) override { co_return; }
    QCoro::Task<> showSettingsDialog(QWidget *, SettingsSection) override { co_return; }
    QCoro::Task<> showAccountDialog(QWidget *) override { co_return; }
    QCoro::Task<> showContactsPage(QWidget *) override { co_return; }
    QCoro::Task<> showOutlookImportDialog(QWidget *) override { co_return; }
    QCoro::Task<> showCommandPalette(QWidget *) override { co_return; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QCoro::Task<> present(QString title);
    QCoro::Task<> reportSent();
    QCoro::Task<> closeAfterSend();
    QCoro::Task<> askToClose();

    std::unique_ptr<SystemBrightness> brightness_;
    std::unique_ptr<AppState> state_;
    NativeWindow &native_;
    std::unique_ptr<WindowOpener> opener_;
    WindowNotice *notice_;
    ComposeViewModel *model_ = nullptr;
    ComposeView *view_ = nullptr;
    bool closing_ = false;
    bool asking_ = false;
    bool closeConfirmed_ = false;
};

// Opens the composer for the request from the main window: a compose window when the setting
// "compose_mode" is "window" and windows are supported (falling back to the composer in the
// window when one cannot be made), else the composer as a dialog in context's window (full
// screen for "fullscreen"). Ends when the dialog closes or the window was made.
TOLVI_EXPORT QCoro::Task<> openComposeFor(QWidget *context, AppState &state, WindowServices &services, ComposeRequest request);
