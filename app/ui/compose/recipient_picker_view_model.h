#pragma once
#include "core/export.h"
#include "state/state_aspects.h"
#include "mail/recipient.h"

#include <QList>
#include <QObject>
#include <QString>

class AppState;
class LatestRead;

// One row of the picker's results.
struct PickerRow {
    Recipient recipient;
    bool ticked = false;
    bool operator==(const PickerRow &) const = default;
};

// What the picker shows: its rows, or the text in their place, and its main button.
struct PickerSnapshot {
    QList<PickerRow> rows;
    QString emptyText;  // shown in place of the rows when there are none
    QString acceptText; // "Ekle" or "Ekle (3)"
    bool acceptEnabled = false;
    bool operator==(const PickerSnapshot &) const = default;
};

// The address-book picker: every contact for an empty search, else the matching contacts,
// directory entries and senders (60 of each), read on the store's reader. Ticks stay across
// searches and come back in the order they were made.
class TOLVI_EXPORT RecipientPickerViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr StateAspects kAspects = StateAspect::none;
    static constexpr int kSearchLimit = 60;

    explicit RecipientPickerViewModel(AppState &state, QObject *parent = nullptr);

    PickerSnapshot snapshot() const;
    const QString &search() const { return search_; }
    // Whether the rows for the current search have arrived.
    bool loaded() const;
    void setSearch(const QString &text);
    void setTicked(const Recipient &recipient, bool ticked);
    // The ticked recipients in ticking order.
    const QList<Recipient> &selected() const { return selected_; }

Q_SIGNALS:
    void changed();

private:
    void reload();

    AppState &state_;
    LatestRead *read_;
    QString search_;
    QList<Recipient> results_;
    QList<Recipient> selected_;
    bool loaded_ = false;
};
