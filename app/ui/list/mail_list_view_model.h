#pragma once
#include "core/export.h"
#include "state/state_aspects.h"
#include "model/mail_item.h"
#include "ui/list/mail_list_rows.h"
#include "ui/list/mail_row_layout.h"

#include <QDateTime>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class AppState;

// What the message list shows and does, computed from the window's AppState without widgets:
// the header, the bulk bar, which body shows (list, explanation or placeholder), the texts of
// the explanation, the rows, and the calls a click makes (each handed to the state without
// waiting in the pane).
class TOLVI_EXPORT MailListViewModel {
public:
    static constexpr StateAspects kAspects = StateAspect::list | StateAspect::search | StateAspect::accounts | StateAspect::folders
                                              | StateAspect::checks | StateAspect::selection | StateAspect::settings
                                              | StateAspect::status | StateAspect::services;
    enum class Body { list, empty, skeleton };

    struct EmptyState {
        QString icon;
        QString title;
        QString text;
        bool inboxButton = false; // "Tüm gelenlere git"
        bool operator==(const EmptyState &other) const = default;
    };

    explicit MailListViewModel(AppState &state);

    // "now" for the date groups; the clock when unset (tests pin it).
    void setNow(std::function<QDateTime()> now) { now_ = std::move(now); }

    QString title() const;
    bool serverSearching() const;
    bool compact() const;
    QString densityIcon() const;    // the density the button switches to
    QString densityTooltip() const; // "Rahat görünüm" while compact, else "Sıkı görünüm"
    bool selectAllEnabled() const;
    bool anyChecked() const;
    QString selectAllIcon() const;
    QString selectAllTooltip() const;
    int checkedCount() const;
    QString bulkText() const; // "3 seçili"
    Body body() const;
    EmptyState emptyState() const;
    QList<ListRow> rows() const;
    // The rows are a search's (its list has come; the text typed may be newer).
    bool searching() const;
    // Which list the rows are: the source and the search text they were found for. A reload
    // keeps it; another folder, view or search is another list.
    QString listKey() const;

    // ---- What the pane's controls do
    void toggleDensity();
    void selectAllClicked();
    void clearChecks();
    void goToInbox();
    // A click on a mail row at the given part.
    void rowAction(qint64 mailId, RowAction action);
    // The keyboard's cursor moved onto a mail. A plain move opens it, except in check mode, where
    // (as with a Ctrl move) only the cursor moves; a Shift move checks every mail of range. The
    // open waits until the list has painted the cursor (listPainted), or kOpenAfterMoveMs when no
    // paint comes, and of moves made before then (a held key) only the last one opens.
    void cursorMoved(qint64 mailId, CursorMove how, const QList<qint64> &range);
    void listPainted();
    static constexpr int kOpenAfterMoveMs = 30;
    // Enter on a mail opens it, also in check mode.
    void openMail(qint64 mailId);
    void checkAll();
    void bulkSeen(bool seen);
    void bulkFlag();
    void bulkTrash();

private:
    std::optional<MailItem> mailById(qint64 id) const;

    AppState &state_;
    std::function<QDateTime()> now_;
    QTimer openSoon_;
    qint64 openSoonId_ = 0;
};
