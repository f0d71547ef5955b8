#pragma once
#include "core/async.h"
#include "core/export.h"
#include "model/account.h"
#include "model/signature_item.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class WindowServices;

// The composer's signature: the one selected for the sender (its default at start, the legacy
// text when it has none), the no-signature flag, the "İmza" menu's entries and what a choice
// does, and the designer over the selected signature (or a new one) whose result is stored for
// the sender. What it says goes to its composer: a failed save as the error bar's text, a change
// to be shown.
class TOLVI_EXPORT ComposeSignature {
public:
    struct Host {
        std::function<std::optional<Account>()> sender;
        std::function<void(QString)> error; // the error bar's text
        std::function<QString()> currentError;
        std::function<void()> changed;
        std::function<bool()> closed; // the composer went while the designer was open
    };

    // One entry of the menu.
    struct Entry {
        QString value; // "id:<n>", "legacy", "none", "edit", "new"; '' for the divider
        QString text;
        QString icon; // '' for none
        bool checked = false;
        bool operator==(const Entry &) const = default;
    };

    ComposeSignature(AppState &state, WindowServices &services, Host host);

    // The signature that goes out: none when the flag is set.
    std::optional<SignatureItem> selected() const { return noSignature_ ? std::nullopt : signature_; }
    bool noSignature() const { return noSignature_; }
    // The selected signature holds what a failed save left.
    bool unsaved() const { return unsaved_ && !noSignature_; }
    // Whether the preview's "Düzenle" link edits it.
    bool canEdit() const;

    // The sender's default (for a reply its reply default first), else its legacy text.
    void pickDefault(bool reply);
    // A restored draft's choice: no signature, or the stored one of that id.
    void restore(bool noSignature, std::optional<qint64> signatureId);
    void remove();

    QList<Entry> menu() const;
    QCoro::Task<> choose(QString value);
    QCoro::Task<> edit(bool createNew);

private:
    bool senderEdits() const;

    AppState &state_;
    WindowServices &services_;
    Host host_;
    std::optional<SignatureItem> signature_;
    bool noSignature_ = false;
    bool unsaved_ = false;
    AliveToken alive_;
};
