/*
 * Holds the state behind an address field: finished recipients as chips, the text being typed, and
 * the suggestions for it. Each user action changes chips_ or input_ and ends in sync, which
 * refreshes the suggestions, reports a changed outer text and then emits changed. lastText_ is the
 * outer text last set or reported; it keeps the field and its owner from echoing each other.
 * Suggestions arrive later through read_, so suggestedFor_ records which query they answer.
 */
#include "ui/compose/recipient_field_view_model.h"

#include <QSet>
#include <algorithm>
#include <iterator>
#include <QStringList>

namespace {

bool hasListSeparator(const QString &text)
{
    for (QChar ch : text) {
        if (ch == QLatin1Char(',') || ch == QLatin1Char(';') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r'))
            return true;
    }
    return false;
}

// Only the front is trimmed: a blank at the end may be the middle of a name still being typed.
QString withoutLeadingBlanks(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    return text.mid(start);
}

} // namespace

RecipientFieldViewModel::RecipientFieldViewModel(Suggest suggest, QObject *parent)
    : QObject(parent), suggest_(std::move(suggest)), read_(new LatestRead(std::chrono::milliseconds(0), this))
{
}

// Addresses are compared without regard to case, and the first entry wins with its name and
// spelling.
QList<Recipient> RecipientFieldViewModel::uniqueRecipients(const QString &text)
{
    QList<Recipient> out;
    QSet<QString> seen;
    for (const Recipient &r : Recipient::parseList(text)) {
        const QString key = r.email.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out << r;
    }
    return out;
}

// Text not yet made into a chip counts too, so two chips and a typed word give three parts and
// nothing is missing from the outer text.
QString RecipientFieldViewModel::joined(const QList<Recipient> &chips, const QString &input)
{
    QStringList parts;
    for (const Recipient &r : chips)
        parts << r.address();
    const QString typed = input.trimmed();
    if (!typed.isEmpty())
        parts << typed;
    return parts.join(QStringLiteral(", "));
}

void RecipientFieldViewModel::setOuterText(const QString &text)
{
    // The owner may set the very text it was just told about; without this the chips would be
    // rebuilt and the input emptied while the user types.
    if (text == lastText_)
        return;
    chips_ = uniqueRecipients(text);
    input_.clear();
    lastText_ = text;
    navigated_ = false;
    refreshSuggestions();
    Q_EMIT changed();
}

// Returns false for an empty or already present address. The callers here ignore that, so a
// duplicate simply disappears.
bool RecipientFieldViewModel::add(const Recipient &recipient)
{
    if (recipient.email.isEmpty())
        return false;
    const QString key = recipient.email.toLower();
    for (const Recipient &chip : chips_) {
        if (chip.email.toLower() == key)
            return false;
    }
    chips_ << recipient;
    return true;
}

void RecipientFieldViewModel::sync()
{
    const QString text = joined(chips_, input_);
    refreshSuggestions();
    if (text != lastText_) {
        // Stored before the signal, so a listener that calls setOuterText with the same text
        // returns at once.
        lastText_ = text;
        Q_EMIT outerEdited(text);
    }
    Q_EMIT changed();
}

void RecipientFieldViewModel::refreshSuggestions()
{
    const QString query = input_.trimmed();
    if (query.size() < 2 || !suggest_) {
        read_->cancel();
        suggestions_.clear();
        // Forgotten as well, so typing the same query again asks anew.
        suggestedFor_.clear();
        highlighted_ = 0;
        return;
    }
    // The chips are left out now and again when the answer comes.
    const auto notChips = [this](const AddressSuggestion &s) {
        const QString key = s.first.toLower();
        return std::none_of(chips_.cbegin(), chips_.cend(), [&](const Recipient &chip) { return chip.email.toLower() == key; });
    };
    QList<AddressSuggestion> kept;
    std::copy_if(suggestions_.cbegin(), suggestions_.cend(), std::back_inserter(kept), notChips);
    if (kept.size() != suggestions_.size()) {
        // A recipient just added leaves the shown list at once, without waiting for a new answer.
        suggestions_ = kept;
        highlighted_ = 0;
    }
    if (query == suggestedFor_)
        return;
    // suggest and the query are copied into the request, so it does not read the view model's
    // members.
    read_->request<QList<AddressSuggestion>>([suggest = suggest_, query](LatestRead::Ticket ticket) { return suggest(query, ticket); },
                                             [this, query, notChips](QList<AddressSuggestion> found) {
                                                 suggestions_.clear();
                                                 std::copy_if(found.cbegin(), found.cend(), std::back_inserter(suggestions_), notChips);
                                                 // Set only with the answer. While "ali" is pending,
                                                 // the list for "al" stays up but does not count as
                                                 // current in commitOrPick.
                                                 suggestedFor_ = query;
                                                 highlighted_ = 0;
                                                 navigated_ = false;
                                                 Q_EMIT changed();
                                             });
}

void RecipientFieldViewModel::typed(const QString &text)
{
    navigated_ = false;
    // Blanks before the first character are no part of an address (the one after ", ").
    input_ = withoutLeadingBlanks(text);
    if (hasListSeparator(text)) {
        const QStringList parts = Recipient::split(text);
        // The last part stays in the input: "a, b, c" adds a and b and leaves "c" to be typed on.
        // Blank parts, as from ",,", add nothing.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            if (!parts.at(i).trimmed().isEmpty())
                add(Recipient::parse(parts.at(i)));
        }
        input_ = withoutLeadingBlanks(parts.last());
    }
    sync();
}

// Emits nothing, so edit can use it halfway through its own change and sync once at the end.
void RecipientFieldViewModel::commitQuiet()
{
    const QString typed = input_.trimmed();
    if (typed.isEmpty())
        return;
    add(Recipient::parse(typed));
    input_.clear();
}

void RecipientFieldViewModel::commit()
{
    if (input_.trimmed().isEmpty())
        return;
    commitQuiet();
    sync();
}

void RecipientFieldViewModel::commitOrPick()
{
    if (input_.trimmed().isEmpty())
        return;
    const bool current = suggestedFor_ == input_.trimmed();
    // A typed valid address stands as it is unless the arrow keys were used; incomplete text such
    // as "ali" takes the highlighted row. choose empties the input, so the commit below then finds
    // nothing to do.
    if ((navigated_ || !Recipient::parse(input_).valid()) && current && !suggestions_.isEmpty())
        choose(highlighted_);
    navigated_ = false;
    commit();
}

bool RecipientFieldViewModel::backspace()
{
    // False tells the field that the key belongs to the line edit or that there is nothing to
    // remove.
    if (!input_.isEmpty() || chips_.isEmpty())
        return false;
    chips_.removeLast();
    sync();
    return true;
}

void RecipientFieldViewModel::moveHighlight(int step)
{
    navigated_ = true;
    if (suggestions_.isEmpty())
        return;
    const int count = int(suggestions_.size());
    // Wraps round at both ends. The added count is needed because C++ remainders can be negative:
    // with three rows, -1 from row 0 gives (-1 + 3) % 3 = 2.
    highlighted_ = ((highlighted_ + step) % count + count) % count;
    Q_EMIT changed();
}

void RecipientFieldViewModel::choose(int row)
{
    if (row < 0 || row >= suggestions_.size())
        return;
    const AddressSuggestion chosen = suggestions_.at(row);
    input_.clear();
    // A suggestion holds the address first and the name second; Recipient takes them the other way
    // round.
    add(Recipient{chosen.second, chosen.first});
    sync();
}

void RecipientFieldViewModel::remove(int index)
{
    if (index < 0 || index >= chips_.size())
        return;
    chips_.removeAt(index);
    sync();
}

void RecipientFieldViewModel::edit(int index)
{
    if (index < 0 || index >= chips_.size())
        return;
    commitQuiet(); // a chip made of the typed text goes at the end, after index
    const Recipient chip = chips_.at(index);
    // With chips A and B and "c" typed, editing A gives B and C as chips and A's address in the
    // input.
    chips_.removeAt(index);
    input_ = chip.address();
    sync();
}
