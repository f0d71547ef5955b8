#pragma once
#include "core/export.h"
#include "model/enums.h"
#include "state/state_aspects.h"

#include <QList>
#include <QString>

class AppState;

// One sender rule as the list shows it.
struct RuleRow {
    qint64 id = 0;
    QString pattern;
    QString kindLabel;
    bool operator==(const RuleRow &) const = default;
};

struct RulesTabSnapshot {
    QList<RuleRow> rules; // by pattern; empty: the empty-list text shows
    bool operator==(const RulesTabSnapshot &) const = default;
};

// The sender rules section over the state: the rules, adding one of the chosen kind, deleting.
class TOLVI_EXPORT RulesTabViewModel {
public:
    static constexpr StateAspects kAspects = StateAspect::people;

    static inline const QString kExampleDomain = QStringLiteral("@ornekfirma.com.tr");
    static inline const QString kIntro = QStringLiteral("Kurallar yapay zekâdan önce uygulanır. Bir domainin tamamı için \"")
                                         + kExampleDomain + QStringLiteral("\" yazın.");
    static inline const QString kPatternLabel = QStringLiteral("Adres ya da @domain");
    static inline const QString kPatternHint = QStringLiteral("ali@ornekfirma.com.tr veya ") + kExampleDomain;
    static inline const QString kKindLabel = QStringLiteral("Tür");
    static inline const QString kEmpty = QStringLiteral(
        "Henüz kural yok. Okuma ekranındaki \"Müşteri\" ya da \"VIP\" düğmeleriyle de ekleyebilirsiniz.");

    explicit RulesTabViewModel(AppState &state) : state_(state) {}

    RulesTabSnapshot snapshot() const;
    RuleKind kind() const { return kind_; }
    void chooseKind(RuleKind kind) { kind_ = kind; }
    // The typed text as a rule of the chosen kind; whether it was one (then the field is emptied;
    // otherwise nothing happens and the field keeps its text).
    bool add(const QString &typed);
    void remove(qint64 id);

private:
    AppState &state_;
    RuleKind kind_ = RuleKind::customer;
};
