#pragma once
#include "core/export.h"
#include "state/state_aspects.h"
#include "state/sync_health.h"
#include "ui/view_model.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

class AppState;
class QWidget;
class WindowServices;

// What the top bar shows of the state; its buttons are the window's commands.
struct TopBarSnapshot {
    bool sidebarHidden = false; // the show-sidebar button
    bool syncing = false;       // a spinner in the sync button, which cannot be pressed
    bool searchEnded = false;   // the state holds no search: a field still holding text is emptied
    bool operator==(const TopBarSnapshot &) const = default;
};

// The top bar over the state: the search field's edits and its clear button.
class TOLVI_EXPORT TopBarViewModel {
public:
    static constexpr StateAspects kAspects = StateAspect::settings | StateAspect::status | StateAspect::search;

    explicit TopBarViewModel(AppState &state) : state_(state) {}

    TopBarSnapshot snapshot() const;
    // The user's edit of the field (the whole text).
    void search(const QString &text);
    void clearSearch();

private:
    AppState &state_;
};

struct StatusBarSnapshot {
    bool syncing = false;
    SyncHealth health = SyncHealth::upToDate; // the icon beside the status: a check only when up to date
    QString status;        // when the state has none: "Güncel", or the failure's or the retry's text
    QString login;         // "2 hesapta yeniden giriş gerekli"; empty: the warning is hidden
    QString listSize;      // "120 mail · 7 okunmamış", of the list as shown
    bool aiOn = false;
    QString ai;            // "Tolvi AI hazır · …", "Tolvi AI etkin değil" or "Tolvi AI kapalı"
    bool operator==(const StatusBarSnapshot &) const = default;
};

// The status bar over the state (the import item watches its job itself); its two buttons open
// the settings at the accounts and the AI section.
class TOLVI_EXPORT StatusBarViewModel {
public:
    static constexpr StateAspects kAspects = StateAspect::status | StateAspect::accounts | StateAspect::list
                                             | StateAspect::search | StateAspect::services | StateAspect::settings
                                             | StateAspect::error;

    StatusBarViewModel(AppState &state, WindowServices &services, QWidget *context)
        : state_(state), services_(services), context_(context)
    {
    }

    StatusBarSnapshot snapshot() const;
    void openAccounts();
    void openAiSettings();

private:
    AppState &state_;
    WindowServices &services_;
    QPointer<QWidget> context_;
};

struct ErrorBarSnapshot {
    std::optional<QString> error; // none: the bar is hidden
    QStringList lines;            // the lines of the text that are not blank, each as it stands
    bool operator==(const ErrorBarSnapshot &) const = default;
};

// The error bar over the state. Whether it is expanded is the bar's own (a bar that comes back
// starts collapsed), so the text it shows is worked out here from the snapshot and that flag.
class TOLVI_EXPORT ErrorBarViewModel {
public:
    static constexpr StateAspects kAspects = StateAspect::error;

    explicit ErrorBarViewModel(AppState &state) : state_(state) {}

    ErrorBarSnapshot snapshot() const;
    // The text shown: every kept line when expanded (and there are two or more), else the first
    // line, or the text as it stands when no line is kept.
    static QString shownText(const ErrorBarSnapshot &s, bool expanded);
    // "+2 ayrıntı" or "Gizle"; empty when there is a single line or none.
    static QString toggleText(const ErrorBarSnapshot &s, bool expanded);
    static QStringList keptLines(const QString &text);

    // "Yeniden dene": clears the error and syncs.
    void retry();
    void dismiss();

private:
    AppState &state_;
};
