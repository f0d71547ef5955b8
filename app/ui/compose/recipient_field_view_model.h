#pragma once
#include "core/export.h"
#include "state/state_aspects.h"
#include "mail/recipient.h"
#include "state/latest_read.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>
#include <utility>

// One address offered while typing: (email, name), the name '' when none.
using AddressSuggestion = std::pair<QString, QString>;

// The state of one address field shown as chips: the finished addresses as chips, the text still
// being typed after them, and the suggestions for that text. The field's outer text (what the
// composer reads and sends) is always the chips' addresses followed by the trimmed typed text,
// joined by ", "; a text set from outside that differs from what the field last wrote is loaded
// into chips again. Suggestions are read off the window's connection; the newest read wins, and
// Enter or Tab use them only when they answer the text typed now.
class TOLVI_EXPORT RecipientFieldViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr StateAspects kAspects = StateAspect::none;
    // The addresses matching a query of at least two characters (the window's suggestions).
    using Suggest = std::function<QCoro::Task<QList<AddressSuggestion>>(QString query, LatestRead::Ticket ticket)>;

    explicit RecipientFieldViewModel(Suggest suggest, QObject *parent = nullptr);

    const QList<Recipient> &chips() const { return chips_; }
    const QString &input() const { return input_; }
    // The outer text as the field last wrote or loaded it.
    const QString &outerText() const { return lastText_; }
    // Without the addresses that already are chips; empty for fewer than two typed characters.
    const QList<AddressSuggestion> &suggestions() const { return suggestions_; }
    int highlighted() const { return highlighted_; }
    // A read of suggestions has not answered yet.
    bool suggestionsPending() const { return read_->waiting(); }

    // The outer text from outside (a reply, a draft, the picker): loaded when it differs from
    // the text the field wrote last.
    void setOuterText(const QString &text);
    // The user changed the typed text: what stands before a comma, semicolon or line break
    // (outside quotes and angle brackets) becomes chips.
    void typed(const QString &text);
    // The typed text becomes a chip, valid or not (leaving the field).
    void commit();
    // Enter and Tab: a partial or invalid text, or one the user moved the highlight for, takes
    // the highlighted suggestion; whatever is left becomes a chip.
    void commitOrPick();
    // Backspace in an empty input removes the last chip; false when it is the input's key.
    bool backspace();
    // Arrow Up (-1) and Down (+1): moves the highlight through the suggestions, wrapping.
    void moveHighlight(int step);
    void choose(int row);
    void remove(int index);
    // The chip goes back into the input as its address; what was typed becomes a chip first.
    void edit(int index);

    // The recipients of a text, the first of each address ignoring case.
    static QList<Recipient> uniqueRecipients(const QString &text);
    // The outer text of chips and a typed text.
    static QString joined(const QList<Recipient> &chips, const QString &input);

Q_SIGNALS:
    // The chips, the input, the suggestions or the highlight changed.
    void changed();
    // The field wrote a new outer text (not emitted for a text loaded from outside).
    void outerEdited(const QString &text);

private:
    bool add(const Recipient &recipient);
    void commitQuiet();
    void sync();
    void refreshSuggestions();

    Suggest suggest_;
    LatestRead *read_;
    QString suggestedFor_; // the trimmed input the suggestions answer
    QList<Recipient> chips_;
    QString input_;
    QString lastText_;
    QList<AddressSuggestion> suggestions_;
    int highlighted_ = 0;
    bool navigated_ = false;
};
