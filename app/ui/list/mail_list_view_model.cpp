/*
 * Answers what the pane shows by reading AppState afresh on each call, and turns clicks and keys
 * into calls on it. It stores nothing of the mails; its own state is the clock override and one
 * pending open. That open passes through three methods: cursorMoved remembers the mail and starts
 * a timer, listPainted cuts the wait to zero, and openMail stops the timer and starts the work.
 * Asynchronous calls are started without waiting, so their outcome shows when the getters are read
 * again.
 */
#include "ui/list/mail_list_view_model.h"

#include "core/async.h"
#include "state/app_state.h"
#include "state/list_source.h"

// The state is held by reference and has to outlive this object.
MailListViewModel::MailListViewModel(AppState &state) : state_(state)
{
    openSoon_.setSingleShot(true);
    // The timer is also the connection's context object, so the lambda, which captures this, is
    // disconnected when the timer member is destroyed.
    QObject::connect(&openSoon_, &QTimer::timeout, &openSoon_, [this] {
        // Checks may have begun meanwhile (a click, Space): then the cursor moves alone.
        if (!anyChecked())
            openMail(openSoonId_);
    });
}

bool MailListViewModel::searching() const
{
    return !state_.list().shownSearch().isEmpty();
}

QString MailListViewModel::listKey() const
{
    const ListSource &source = state_.list().source();
    // The prefixes keep a view and a folder with the same number apart, as in view:3 and folder:3.
    // A source with neither gives folder:0.
    const QString of = source.view() ? QStringLiteral("view:%1").arg(int(*source.view()))
                                     : QStringLiteral("folder:%1").arg(source.folder() ? source.folder()->id : 0);
    return of + QLatin1Char('\n') + state_.list().shownSearch();
}

QString MailListViewModel::title() const
{
    if (searching())
        return QStringLiteral("Arama sonuçları · %1").arg(state_.list().mails().size());
    return state_.list().source().title();
}

bool MailListViewModel::serverSearching() const
{
    return state_.list().serverSearching();
}

bool MailListViewModel::compact() const
{
    return state_.settings().compactList();
}

QString MailListViewModel::densityIcon() const
{
    return compact() ? QStringLiteral("density-comfortable") : QStringLiteral("density-compact");
}

QString MailListViewModel::densityTooltip() const
{
    return compact() ? QStringLiteral("Rahat görünüm") : QStringLiteral("Sıkı görünüm");
}

bool MailListViewModel::selectAllEnabled() const
{
    return !state_.list().mails().isEmpty();
}

bool MailListViewModel::anyChecked() const
{
    return !state_.list().checked().isEmpty();
}

// One checked mail is enough to switch the button to deselect. The tooltip and selectAllClicked
// use the same test, so the three have to change together.
QString MailListViewModel::selectAllIcon() const
{
    return anyChecked() ? QStringLiteral("deselect") : QStringLiteral("checklist");
}

QString MailListViewModel::selectAllTooltip() const
{
    return anyChecked() ? QStringLiteral("Seçimi kaldır") : QStringLiteral("Tümünü seç");
}

int MailListViewModel::checkedCount() const
{
    return int(state_.list().checked().size());
}

QString MailListViewModel::bulkText() const
{
    return QStringLiteral("%1 seçili").arg(checkedCount());
}

MailListViewModel::Body MailListViewModel::body() const
{
    // Mails come before every other test, so a running sync or server search does not hide rows
    // that are already there.
    if (!state_.list().mails().isEmpty())
        return Body::list;
    // The window's first list is still on its way: not known to be empty.
    if (state_.list().firstPending())
        return Body::skeleton;
    // An empty search is explained even during a sync; an empty folder or view keeps the
    // placeholder until the sync ends.
    if (searching() || !state_.sync().syncing())
        return Body::empty;
    return Body::skeleton;
}

MailListViewModel::EmptyState MailListViewModel::emptyState() const
{
    // Tested before the source, since the texts for a folder or view would call it empty when only
    // the search found nothing.
    if (searching())
        return {QStringLiteral("search-off"),
                serverSearching() ? QStringLiteral("Sunucuda da aranıyor…") : QStringLiteral("Sonuç bulunamadı"),
                QStringLiteral("Gönderen, konu, içerik ve ek adlarında aranır. Daha kısa ya da farklı bir sözcük deneyin."),
                false};
    const ListSource &source = state_.list().source();
    if (!source.view())
        return {QStringLiteral("folder-open"), QStringLiteral("Bu klasör boş"),
                QStringLiteral("Buraya taşınan ya da gelen mailler listelenir."), false};
    const SmartView view = *source.view();
    QString title;
    // There is no default, so a new view needs its own case here or its title stays empty.
    switch (view) {
    case SmartView::important: title = QStringLiteral("Önemli mail yok"); break;
    case SmartView::needsReply: title = QStringLiteral("Yanıt bekleyen mail yok"); break;
    case SmartView::customers: title = QStringLiteral("Müşteri maili yok"); break;
    case SmartView::inbox: title = QStringLiteral("Gelen kutunuz boş"); break;
    case SmartView::internal: title = QStringLiteral("Şirket içi mail yok"); break;
    case SmartView::newsletters: title = QStringLiteral("Bülten ya da bildirim yok"); break;
    case SmartView::flagged: title = QStringLiteral("Bayraklı mail yok"); break;
    }
    const QString text = state_.services().agent().enabled()
                             ? QStringLiteral("Gelen mailler Tolvi AI ve kurallarla otomatik ayrılır.")
                             : QStringLiteral("Akıllı kutular şu an yalnızca kurallarla dolar. Tolvi AI açılırsa ayrım daha isabetli olur.");
    // The inbox's own explanation offers no button, as it would lead back to the same view.
    return {smartViewIcon(view), title, text, view != SmartView::inbox};
}

QList<ListRow> MailListViewModel::rows() const
{
    RowContext context;
    context.searching = searching();
    // Calling an empty std::function throws, so it is tested before use.
    context.now = now_ ? now_() : QDateTime::currentDateTime();
    context.accounts = state_.accounts().accounts();
    context.foldersByAccount = state_.list().foldersByAccount();
    return buildRows(state_.list().mails(), context);
}

void MailListViewModel::toggleDensity()
{
    state_.settings().setCompactList(!compact());
}

void MailListViewModel::selectAllClicked()
{
    if (anyChecked())
        state_.list().clearChecks();
    else
        state_.list().checkAll();
}

void MailListViewModel::clearChecks()
{
    state_.list().clearChecks();
}

void MailListViewModel::goToInbox()
{
    fireAndForget(state_.list().selectSource(ListSource::ofView(SmartView::inbox)), QStringLiteral("liste"));
}

// Returns a copy, so callers hold no reference into a list that a call on the state may replace.
std::optional<MailItem> MailListViewModel::mailById(qint64 id) const
{
    for (const MailItem &mail : state_.list().mails())
        if (mail.id == id)
            return mail;
    return std::nullopt;
}

void MailListViewModel::rowAction(qint64 mailId, RowAction action)
{
    // The mail may have left the list since its row was painted; the click is then dropped.
    const std::optional<MailItem> mail = mailById(mailId);
    if (!mail)
        return;
    switch (action) {
    // In check mode a click on the row's body checks or unchecks it. Enter has its own way to
    // openMail and skips this test.
    case RowAction::open:
        if (anyChecked())
            state_.list().toggleCheck(*mail);
        else
            openMail(mailId);
        break;
    case RowAction::checkbox: state_.list().toggleCheck(*mail); break;
    case RowAction::toggleRead:
        // The direction comes from the mail as the state holds it now, not from the painted row.
        if (mail->seen)
            fireAndForget(state_.actions().markUnread(*mail), QStringLiteral("markUnread"));
        else
            fireAndForget(state_.actions().markRead(*mail), QStringLiteral("markRead"));
        break;
    case RowAction::toggleFlag: fireAndForget(state_.actions().toggleFlag(*mail), QStringLiteral("toggleFlag")); break;
    case RowAction::trash: fireAndForget(state_.actions().trash(*mail), QStringLiteral("trash")); break;
    }
}

void MailListViewModel::cursorMoved(qint64 mailId, CursorMove how, const QList<qint64> &range)
{
    switch (how) {
    case CursorMove::plain:
        // In check mode no open is started. A timer still running from an earlier move is left
        // alone, as its handler tests for checks again.
        if (!anyChecked()) {
            openSoonId_ = mailId;
            openSoon_.start(kOpenAfterMoveMs);
        }
        break;
    case CursorMove::cursorOnly: openSoon_.stop(); break;
    // toggleCheck flips, so mails already checked are skipped: extending over 1, 2, 3 with 2
    // checked toggles 1 and 3. Mails outside the range keep their checks.
    case CursorMove::extend:
        openSoon_.stop();
        // The range is added to the checks (a key's range is a few mails; End's at most a list).
        for (const MailItem &mail : state_.list().mails())
            if (range.contains(mail.id) && !state_.list().checked().contains(mail.id))
                state_.list().toggleCheck(mail);
        break;
    }
}

// Even a wait of zero goes through the event loop, so the open does not run inside the paint that
// reports here. The next plain move sets the full wait again.
void MailListViewModel::listPainted()
{
    // The painted cursor reaches the screen before the open's work begins.
    if (openSoon_.isActive())
        openSoon_.start(0);
}

// Stopping the timer first drops a pending open: if the cursor had just moved to mail 5 and mail 9
// is clicked, 5 would otherwise open after 9.
void MailListViewModel::openMail(qint64 mailId)
{
    openSoon_.stop();
    if (const std::optional<MailItem> mail = mailById(mailId))
        fireAndForget(state_.actions().open(*mail), QStringLiteral("open"));
}

void MailListViewModel::checkAll()
{
    state_.list().checkAll();
}

// The bulk calls pass no mail ids; which mails are meant is left to the state.
void MailListViewModel::bulkSeen(bool seen)
{
    fireAndForget(state_.actions().bulkSeen(seen), QStringLiteral("bulkSeen"));
}

void MailListViewModel::bulkFlag()
{
    fireAndForget(state_.actions().bulkFlag(), QStringLiteral("bulkFlag"));
}

void MailListViewModel::bulkTrash()
{
    fireAndForget(state_.actions().bulkTrash(), QStringLiteral("bulkTrash"));
}
