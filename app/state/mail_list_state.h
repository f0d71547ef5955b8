#pragma once
#include "core/export.h"
#include "model/enums.h"
#include "model/mail_folder.h"
#include "model/mail_item.h"
#include "state/latest_read.h"
#include "state/list_source.h"
#include "state/state_part.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class AppDb;
struct ListMailsOptions;

// The message list of a window and what the sidebar shows beside it: the folders of every
// account and the smart-view counts, the list of the current source, the open mail, the bulk
// checks and the search. The local full-text search runs at once on every change of the text,
// on the store's reader (the list follows when its answer comes), the service's search after a
// pause in typing; an answer for an older text is dropped.
//
// Aspects: folders, counts, list, selection, checks, search (and accounts, as a reload reads
// the accounts again).
class TOLVI_EXPORT MailListState : private StatePart {
public:
    explicit MailListState(StateContext &context);
    ~MailListState();

    const QMap<qint64, QList<MailFolder>> &foldersByAccount() const { return foldersByAccount_; }
    const QMap<SmartView, int> &viewCounts() const { return viewCounts_; }
    const ListSource &source() const { return source_; }
    const QList<MailItem> &mails() const { return mails_; }
    const std::optional<MailItem> &selected() const { return selected_; }
    // The open mail's body is being fetched (the flag belongs to the mail being loaded).
    bool loadingBody() const;
    // The search text as typed.
    const QString &search() const { return search_; }
    // The search text the listed mails were found for: search() once the store's answer to it
    // came, empty for the plain list.
    const QString &shownSearch() const { return shownSearch_; }
    // A search list asked of the store's reader whose answer has not come yet.
    bool listReading() const { return listRead_.waiting(); }
    // The window's first list is being read on the store's reader (readFirst) and nothing has
    // been listed yet: the list is not known to be empty.
    bool firstPending() const { return firstPending_; }
    bool serverSearching() const { return serverSearching_; }
    const QSet<qint64> &serverHits() const { return serverHits_; }
    int searchGen() const { return searchGen_; }
    const QSet<qint64> &checked() const { return checked_; }

    // Reads everything again on the store's reader and notifies once it is shown (as
    // reloadOffLoop).
    QCoro::Task<> refresh();
    // The search text and the checks go at once; the new source's list is read on the store's
    // reader, and the source, its rows, the emptied search and the open mail's close are
    // notified together when the answer comes: until then the window shows the old source and
    // its rows. The task ends then; the list of a later switch or search asked meanwhile is the
    // one shown instead.
    QCoro::Task<> selectSource(ListSource source);
    void setSearch(QString text);
    void toggleCheck(const MailItem &mail);
    // Checks every listed mail. While the list still shows the rows of an older text (the
    // answer to the newest search text has not come), it checks the answer's mails when they
    // come instead of the rows on their way out.
    void checkAll();
    void clearChecks();
    // The checked mails in list order; checked mails the list no longer shows are left out.
    QList<MailItem> checkedMails() const;

    // ---- For the other parts; these mark and leave the notification to the caller.
    // The accounts, their folders, the counts and the list.
    void reload(bool keepSelection = true);
    // The same reads on the store's reader, so the window's loop does not wait for them; what
    // they found is shown when the answer comes, unless a reload on the window was shown
    // meanwhile (that one is newer); the list and the open mail are not shown either when the
    // source or the search text changed since it was asked (the read asked for the new one
    // shows them). The caller awaits it and notifies. A failed read falls back to the same
    // reads on the window.
    QCoro::Task<> reloadOffLoop(bool keepSelection = true);
    // The window's first reload, on the store's reader: the accounts are read at once (the
    // screen to show depends on them), their folders, the counts and the list come with the
    // answer, so the window builds and paints its first frame meanwhile. firstPending() holds
    // until a list is shown. The caller awaits it and notifies.
    QCoro::Task<> readFirst();
    // The list alone, on the store's reader as reloadOffLoop; with keepSelection the open mail
    // is read again, else it closes. During a search the search's list is asked at once and
    // comes with a notification of its own (the caller's notification carries the rest); the
    // open mail is not read again.
    QCoro::Task<> reloadList(bool keepSelection = true);
    // The mail becomes the open one, read again from the store with its body.
    void open(MailItem mail);
    // The mail becomes the open one as given, its body still being read (loading), until
    // endLoading brings the whole mail.
    void openPending(MailItem mail);
    void startLoading(qint64 mailId);
    // The body fetch of that mail ended: the open mail takes the loaded one if it is still
    // that mail, and the loading flag drops if it is still that mail's.
    void endLoading(qint64 mailId, const std::optional<MailItem> &loaded);
    void closeIfOpen(qint64 mailId);
    // Empties the checks, even when there are none.
    void forgetChecks();
    // A source in a folder of that account gives way to the default one.
    void leaveFolderOf(qint64 accountId);

private:
    struct ReloadAsk;
    struct Reread;
    ListMailsOptions listQuery() const;
    // Every reload reads through readReload (on the window's connection or the store's reader)
    // and shows what it read through applyReload. whole: the accounts, folders and counts as
    // well as the list.
    ReloadAsk reloadAsk(bool whole, bool keepSelection);
    static Reread readReload(AppDb &db, const ReloadAsk &ask);
    void applyReload(Reread found, const ReloadAsk &ask);
    // The reads on the window's connection, shown at once.
    void readNow(bool whole, bool keepSelection);
    // The reads on the store's reader, shown when they come (see reloadOffLoop).
    QCoro::Task<> readOffLoop(bool whole, bool keepSelection);
    // The source the list's reads are asked for: a switch's until its answer is shown.
    const ListSource &askedSource() const { return nextSource_ ? *nextSource_ : source_; }
    // The list's rows and the open mail as the store gave them (the plain list: on the
    // window's connection or the reader; a search's rows come from readSearchList).
    void showPlainList(QList<MailItem> mails);
    // Asks the reader for the list of the current search text.
    void readSearchList();
    // The listed mails are the rows of another text than the newest one typed.
    bool rowsOfOlderText() const;
    // The answer for the newest search text came: a pending checkAll() checks its mails, and
    // checks of rows the answer no longer lists go.
    void checksForNewRows(bool newText);
    QCoro::Task<std::optional<QList<MailItem>>> searchList(QString text, ListMailsOptions query, LatestRead::Ticket ticket);
    void cancelServerSearch();
    QCoro::Task<> serverSearch(QString text, int generation);

    QMap<qint64, QList<MailFolder>> foldersByAccount_;
    QMap<SmartView, int> viewCounts_;
    ListSource source_;
    QList<MailItem> mails_;
    std::optional<MailItem> selected_;
    std::optional<qint64> loadingFor_; // the mail whose body is being fetched for the pane
    QSet<qint64> checked_;
    bool firstPending_ = false;
    bool checkAllOnAnswer_ = false; // checkAll() came before the newest text's answer
    QString search_;
    QString shownSearch_;
    LatestRead listRead_{std::chrono::milliseconds(0)};
    bool serverSearching_ = false;
    QSet<qint64> serverHits_;
    int searchGen_ = 0;
    // A source switch whose list has not come yet.
    std::optional<ListSource> nextSource_;
    // Every reload takes the next number; what is shown came from shownReload_. A reload on the
    // reader whose answer is older than what is shown is dropped; one asked before listChanged_
    // (the number taken when the source or the search text last changed) shows its folders and
    // counts alone.
    quint64 reloads_ = 0;
    quint64 shownReload_ = 0;
    quint64 listChanged_ = 0;
    // The receiver of the pending server search's timer; it goes, and the search with it, when
    // the text changes or the source does.
    std::unique_ptr<QObject> pendingSearch_;
};
