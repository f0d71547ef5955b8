#pragma once
// What the tests of the sync engine share: texts, failures, scripted syncs and a log of the
// status texts the state showed. Local times are read in UTC, where the rig's clock reads 09:00.
#include "ai/ai_config.h"
#include "state_rig.h"
#include "store/db.h"

#include <QObject>
#include <QStringList>

namespace sync_test {

using Op = FakeMailBackend::Op;

inline const QString kSyncing = QStringLiteral("Senkronize ediliyor…");
inline const QString kClassifying = QStringLiteral("Sınıflandırılıyor…");
inline const QString kRetrying = QStringLiteral("Bağlantı yeniden deneniyor…");
inline const QString kUpToDate = QStringLiteral("Güncel · 09:00");

// AI off: the classifier uses its rules and word lists and nothing asks a service.
inline void startWithAiOff(StateRig &rig, bool autoSync = false)
{
    rig.db->setSetting(AiConfig::kModeKey, aiModeName(AiMode::off));
    rig.start(autoSync);
}

inline SyncAllOptions quietPass(bool quick = false)
{
    SyncAllOptions options;
    options.quiet = true;
    options.quick = quick;
    return options;
}

inline std::exception_ptr unreachable()
{
    return FakeMailBackend::mailFailure(QStringLiteral("Sunucuya ulaşılamadı"));
}

inline std::exception_ptr refused(const QString &message = QStringLiteral("Kullanıcı adı veya parola yanlış"))
{
    return FakeMailBackend::authFailure(message);
}

// A sync that stores `count` new mails and returns their ids; with `reported` below count, only
// that many of them are returned (the rest counts as found again).
inline FakeMailBackend::SyncScript bringing(StateRig &rig, int count, int reported = -1)
{
    FakeMailBackend::SyncScript script;
    script.produce = [&rig, count, reported](AppDb &, const Account &account) {
        QList<qint64> ids;
        for (int i = 0; i < count; ++i)
            ids << rig.addMail(*account.id, QStringLiteral("Yeni %1").arg(i + 1));
        return reported < 0 ? ids : ids.mid(0, reported);
    };
    return script;
}

inline QCoro::Task<> done()
{
    co_return;
}

inline QCoro::Task<> failing(QString message)
{
    throw Failure(message);
    co_return;
}

// The status texts the state showed, in order, each once while it stayed.
class StatusLog {
public:
    explicit StatusLog(AppState &state)
    {
        QObject::connect(&state, &AppState::changed, &context_, [this, &state](AppState::Aspects) {
            if (texts.isEmpty() || texts.last() != state.bars().status())
                texts << state.bars().status();
        });
    }
    QStringList texts;

private:
    QObject context_;
};

// Whether expected appears in seen in this order (other texts may come between).
inline bool inOrder(const QStringList &seen, const QStringList &expected)
{
    qsizetype at = 0;
    for (const QString &text : seen)
        if (at < expected.size() && text == expected.at(at))
            ++at;
    return at == expected.size();
}

inline QString shown(const QStringList &texts)
{
    return texts.join(QStringLiteral(" | "));
}

// The error bar's text, "(yok)" when it is empty.
inline QString errorOf(StateRig &rig)
{
    return rig.state->bars().error().value_or(QStringLiteral("(yok)"));
}

inline int attState(StateRig &rig, qint64 mailId)
{
    return rig.db->db().scalar(QStringLiteral("SELECT att_state FROM mails WHERE id = ?"), {mailId}).toInt();
}

} // namespace sync_test
