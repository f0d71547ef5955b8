#pragma once
#include "ai/ai_config.h"
#include "core/async.h"
#include "core/export.h"
#include "core/json_fwd.h"
#include "state/state_aspects.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>
#include <utility>
#include <qcoro/qcorotask.h>

class AppState;

// The status row of our AI service.
enum class AiStatusLook { unavailable, checking, ready };

// What the AI section shows: the chosen mode and the block that follows it, the buttons and the
// result of the last save or test.
struct AiTabSnapshot {
    AiMode mode = AiMode::off;
    // Mode tolvi: the enabled accounts of our service (their addresses), the one the AI client
    // would use with the settings as edited (an index; -1 without candidates) and whether the
    // user chooses among them (more than one).
    QStringList candidates;
    int chosen = -1;
    bool choosable = false;
    AiStatusLook status = AiStatusLook::checking;
    QString statusText;
    bool testing = false;
    bool canSave = true;
    bool canTest = false;
    std::optional<QString> result;
    bool operator==(const AiTabSnapshot &) const = default;
};

// The AI section over the state: a copy of the AI settings edited here and stored only by a
// save, the service's status read once when the section is made, and the connection test.
class TOLVI_EXPORT AiTabViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr StateAspects kAspects = StateAspect::accounts | StateAspect::services | StateAspect::settings;

    static inline const QString kTolviText = QStringLiteral(
        "Tolvi AI, mail hesabınızla otomatik bağlanır; ek bir anahtar ya da adres girmenize gerek yoktur. Şirketinize özel "
        "çalışır ve kullanım sınırı hesabınıza göre sunucuda uygulanır.");
    static inline const QString kNoAccountText = QStringLiteral("Tolvi AI için önce Tolvi Mail hesabınızı ekleyin.");
    static inline const QString kAccountLabel = QStringLiteral("Hangi hesabın şirketiyle çalışsın?");
    static inline const QString kDirectText = QStringLiteral("OpenAI uyumlu herhangi bir uç nokta. Yalnızca gelişmiş kullanım ve test içindir.");
    static inline const QString kUrlLabel = QStringLiteral("Temel adres (…/v1)");
    static inline const QString kModelLabel = QStringLiteral("Model");
    static inline const QString kKeyLabel = QStringLiteral("API anahtarı (boş bırakılırsa mevcut anahtar korunur)");
    static inline const QString kPrivacyText = QStringLiteral(
        "Gizlilik: Sınıflandırma için mail başına en fazla 1.500 karakterlik metin, asistan için de yalnızca aradığı "
        "maillerin metni Tolvi AI'a gönderilir. Asistanın araçları salt okunurdur; mail gönderemez ve silemez.");
    static inline const QString kTestPrompt = QStringLiteral("Bağlantı testi. Yalnızca \"tamam\" yaz.");
    static inline const QString kSaved = QStringLiteral("Kaydedildi.");

    // Loads the settings and asks the service for its status.
    explicit AiTabViewModel(AppState &state);
    ~AiTabViewModel() override;

    AiTabSnapshot snapshot() const;
    // The loaded address and model, for the fields.
    const QString &loadedUrl() const { return loadedUrl_; }
    const QString &loadedModel() const { return loadedModel_; }
    const AiConfig &config() const { return cfg_; }

    void chooseMode(AiMode mode);
    // An index of snapshot().candidates.
    void chooseAccount(int index);
    // Takes the fields' texts; the key is written to the secure store first when it holds more
    // than blanks. With test (and a mode other than off) one short completion follows.
    QCoro::Task<> save(QString url, QString model, QString key, bool test);

    // "Tolvi AI hazır · bugün 12 / 200 istek" and its kin; the look and the text of the row.
    static std::pair<AiStatusLook, QString> statusRow(bool unavailable, std::optional<qint64> today, std::optional<qint64> perDay);

Q_SIGNALS:
    // Something of the section's own changed (the status reply, a test, a result).
    void changed();

private:
    QList<qint64> candidateIds() const;
    QCoro::Task<> readStatus();

    AppState &state_;
    AiConfig cfg_;
    QString loadedUrl_;
    QString loadedModel_;
    bool testing_ = false;
    std::optional<QString> result_;
    std::optional<qint64> today_;
    std::optional<qint64> perDay_;
    AliveToken alive_;
};
