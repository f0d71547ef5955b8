#pragma once
#include "core/async.h"
#include "core/export.h"
#include "model/account.h"
#include "model/signature_item.h"
#include "signature/signature_data.h"
#include "state/state_aspects.h"
#include "ui/signature/signature_editor_view_model.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class WindowServices;

// An account a signature can be linked to, as the link dialog lists it.
struct TOLVI_EXPORT SignatureLinkTarget {
    qint64 id = 0;
    QString email;
    QColor color;
    bool operator==(const SignatureLinkTarget &) const = default;
};

// What the link dialog asks: its title, the accounts to tick and the presets of its two checks.
struct TOLVI_EXPORT SignatureLinkRequest {
    QString title;
    QList<SignatureLinkTarget> targets;
    bool defaultNew = false;
    bool defaultReply = false;
};

// What "Bağla" answered: the ticked accounts and the two checks.
struct TOLVI_EXPORT SignatureLinkChoice {
    QList<qint64> selected;
    bool defaultNew = false;
    bool defaultReply = false;
};

// The section's own dialog: the accounts to link a signature to; none unless "Bağla".
using SignatureLinkAsk = std::function<QCoro::Task<std::optional<SignatureLinkChoice>>(SignatureLinkRequest request)>;

// The section's head: the accounts offered, the one shown, the note on where signatures are kept
// and the last failure.
struct TOLVI_EXPORT SignaturesHead {
    QList<SignatureLinkTarget> accounts; // the accounts that are not local archives, in order
    int shown = -1;                      // index in accounts; -1 without any
    QString note;
    QString error;
    bool operator==(const SignaturesHead &) const = default;
};

// One card: a signature of the account shown.
struct TOLVI_EXPORT SignatureCard {
    qint64 id = 0;
    QString name;
    bool defaultNew = false;
    bool defaultReply = false;
    QString html;
    bool operator==(const SignatureCard &) const = default;
};

// The signatures section: the signatures of one account at a time, made, edited, duplicated,
// deleted (after a question) and linked to the other accounts through the state, which keeps the
// signatures of our service's accounts in step with the service. A failure of any of them is
// shown as "Kaydedilemedi: " and its text until the next action succeeds.
class TOLVI_EXPORT SignaturesTabViewModel {
public:
    static constexpr StateAspects kAspects = StateAspect::accounts | StateAspect::people;

    // The designer, the question before a delete and the notices go through services.
    SignaturesTabViewModel(AppState &state, WindowServices &services, SignatureLinkAsk link);
    ~SignaturesTabViewModel();
    SignaturesTabViewModel(const SignaturesTabViewModel &) = delete;
    SignaturesTabViewModel &operator=(const SignaturesTabViewModel &) = delete;

    // Called after a change of the section's own (its error text) that no notification of the
    // state carries.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    SignaturesHead head() const;
    QList<SignatureCard> cards() const;
    // The account shown, none without accounts to offer.
    std::optional<Account> shownAccount() const;

    void chooseAccount(qint64 accountId);
    QCoro::Task<> setDefaultNew(qint64 signatureId, bool on);
    QCoro::Task<> setDefaultReply(qint64 signatureId, bool on);
    // "Yeni imza", "HTML ile ekle", "Düzenle", "Kopyala ve düzenle".
    QCoro::Task<> create(bool freeForm = false);
    QCoro::Task<> edit(qint64 signatureId);
    QCoro::Task<> duplicate(qint64 signatureId);
    // "Sil": asks first; nothing changes unless the answer is yes.
    QCoro::Task<> remove(qint64 signatureId);
    // "Diğer hesaplara bağla".
    QCoro::Task<> link(qint64 signatureId);

private:
    QList<Account> offered() const;
    std::optional<SignatureItem> item(qint64 signatureId) const;
    QCoro::Task<> editWith(Account account, std::optional<SignatureItem> item, bool freeForm, std::optional<QString> name);
    QCoro::Task<> setFlag(qint64 signatureId, bool reply, bool on);

    // The chips pressed on a signature and not yet stored. A signature's flags are saved one
    // save at a time (on our service a save is a round trip): a chip pressed meanwhile is saved
    // next, over the row as the save before it stored it, so no press undoes another.
    struct FlagWish {
        std::optional<bool> defaultNew;
        std::optional<bool> defaultReply;
        bool operator==(const FlagWish &) const = default;
    };
    // Stores the outcome of an action: a failure's text, or none after a success.
    void settle(std::optional<QString> failure);

    AppState &state_;
    WindowServices &services_;
    SignatureLinkAsk link_;
    std::optional<qint64> chosen_;
    QString error_;
    QHash<qint64, FlagWish> wished_;
    QSet<qint64> flagSaving_; // the signatures whose flags are being saved
    std::function<void()> onChange_;
    AliveToken alive_;
};
