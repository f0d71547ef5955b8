/*
 * Keeps the search results and the ticks as two separate lists and joins them only when a snapshot
 * is taken. A new search replaces the results when its read answers but leaves the ticks alone, so
 * people ticked under one search stay selected under the next. Both a finished read and a changed
 * tick emit changed(), after which the view asks for a new snapshot.
 */
#include "ui/compose/recipient_picker_view_model.h"

#include "state/app_state.h"
#include "state/latest_read.h"

#include <algorithm>

namespace {

QString pickerKey(const Recipient &r)
{
    return r.email.toLower();
}

} // namespace

RecipientPickerViewModel::RecipientPickerViewModel(AppState &state, QObject *parent)
    : QObject(parent), state_(state), read_(new LatestRead(std::chrono::milliseconds(0), this))
{
    reload();
}

bool RecipientPickerViewModel::loaded() const
{
    // loaded_ stays true after the first answer; waiting() makes this false again during later
    // reads.
    return loaded_ && !read_->waiting();
}

void RecipientPickerViewModel::setSearch(const QString &text)
{
    if (text == search_)
        return;
    search_ = text;
    reload();
}

void RecipientPickerViewModel::reload()
{
    const QString query = search_.trimmed();
    AppState *state = &state_;
    // The read works on its own copy of the query, so typing on does not alter it. The old results
    // stay in place until the second callback swaps them.
    read_->request<QList<Recipient>>(
        [state, query](LatestRead::Ticket ticket) -> QCoro::Task<QList<Recipient>> {
            QList<Recipient> out;
            if (query.isEmpty()) {
                auto read = state->lookups().contacts(QString(), ticket);
                for (const Contact &c : co_await std::move(read))
                    out << Recipient{c.name, c.email};
            } else {
                auto read = state->lookups().addresses(query, kSearchLimit, ticket);
                for (const auto &[email, name] : co_await std::move(read))
                    out << Recipient{name, email};
            }
            co_return out;
        },
        [this](QList<Recipient> rows) {
            results_ = std::move(rows);
            loaded_ = true;
            Q_EMIT changed();
        });
}

void RecipientPickerViewModel::setTicked(const Recipient &recipient, bool ticked)
{
    const QString key = pickerKey(recipient);
    const auto at = std::find_if(selected_.begin(), selected_.end(), [&](const Recipient &r) { return pickerKey(r) == key; });
    // Already in the wanted state: a second tick neither duplicates the person nor changes the
    // order. Unticking and ticking again moves them to the end.
    if (ticked == (at != selected_.end()))
        return;
    if (ticked)
        selected_ << recipient;
    else
        selected_.erase(at);
    // Comes last because recipient may refer into the view's rows, which the view replaces while
    // handling this signal.
    Q_EMIT changed();
}

PickerSnapshot RecipientPickerViewModel::snapshot() const
{
    PickerSnapshot s;
    for (const Recipient &r : results_) {
        const QString key = pickerKey(r);
        const bool ticked = std::any_of(selected_.cbegin(), selected_.cend(), [&](const Recipient &x) { return pickerKey(x) == key; });
        s.rows << PickerRow{r, ticked};
    }
    // Before the first answer there are neither rows nor a text, so the empty message does not
    // flash while reading.
    if (s.rows.isEmpty() && loaded_)
        s.emptyText = search_.trimmed().isEmpty() ? QStringLiteral("Rehberiniz boş. Aramak için yazın.") : QStringLiteral("Eşleşen kişi yok");
    s.acceptEnabled = !selected_.isEmpty();
    s.acceptText = selected_.isEmpty() ? QStringLiteral("Ekle") : QStringLiteral("Ekle (%1)").arg(selected_.size());
    return s;
}
