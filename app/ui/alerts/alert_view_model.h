#pragma once
#include "core/export.h"
#include "notify/alert_timers.h"
#include "notify/notify_item.h"
#include "state/state_aspects.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QRectF>
#include <memory>
#include <optional>

// One card of the alert window: the alert and the identity of this card.
struct AlertEntry {
    quint64 key = 0;
    NotifyItem item;
    bool operator==(const AlertEntry &) const = default;
};

// The alerts of the desktop alert window, newest first, each with its own display timer. A
// timer that ends while the pointer is over the window starts again for a full period.
class TOLVI_EXPORT AlertViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr StateAspects kAspects = StateAspect::none; // the alert window has no AppState
    static constexpr int kShownCards = 3;

    explicit AlertViewModel(std::shared_ptr<AlertTimers> timers);
    ~AlertViewModel() override;

    const QList<AlertEntry> &items() const { return items_; }
    int seconds() const { return seconds_; }
    const QString &position() const { return position_; }
    bool hovered() const { return hovered_; }

    // The batch goes to the front in its own order; an alert of a mail already shown replaces it.
    void add(const QList<NotifyItem> &items, int seconds, const QString &position);
    void remove(quint64 key);
    void clear();
    void setHovered(bool hovered);

Q_SIGNALS:
    void changed();

private:
    void arm(quint64 key);

    std::shared_ptr<AlertTimers> timers_;
    QList<AlertEntry> items_;
    QHash<quint64, AlertTimers::Id> timerOf_;
    int seconds_ = 8;
    QString position_ = QStringLiteral("bottomRight");
    bool hovered_ = false;
    quint64 lastKey_ = 0;
};

// The alert window's size and place for count alerts on the work area (logical pixels): at most
// three cards of 104 with gaps of 8, a footer of 30 when more are held, a margin of 1 around;
// 382 wide, 14 in from the right edge, 16 from the bottom (or from the top with "topRight").
// None for no alerts.
TOLVI_EXPORT std::optional<QRectF> alertWindowBounds(int count, const QString &position, const QRectF &workArea);
