#pragma once
#include "core/export.h"
#include "state/state_aspects.h"
#include "model/contact.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;

// An address book the editor may store the contact in.
struct EditorAccountChoice {
    qint64 id = 0;
    QString email;
    bool operator==(const EditorAccountChoice &) const = default;
};

// What the contact editor shows beside its text fields.
struct ContactEditorSnapshot {
    QString title;     // "Yeni kişi" or "Kişiyi düzenle"
    bool showAccounts = false; // "Hangi hesabın rehberi": only with more than one account
    QList<EditorAccountChoice> accounts; // those that are not local archives
    qint64 accountId = 0;
    bool favorite = false;
    bool saving = false;
    QString error;
    bool operator==(const ContactEditorSnapshot &) const = default;
};

// The contact editor: a new contact (none, or one without an id, as the reading pane fills it)
// or a stored one. Saving checks the address, keeps the stored contact's id and remote id while
// it stays in its account's address book, and waits for the window's state to store it.
class TOLVI_EXPORT ContactEditorViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr StateAspects kAspects = StateAspect::none;
    // The keys of the seven texts.
    static const QStringList kFieldKeys;
    static inline const QString kInvalidAddress = QStringLiteral("Geçerli bir mail adresi girin");

    ContactEditorViewModel(AppState &state, std::optional<Contact> initial, QObject *parent = nullptr);

    const ContactEditorSnapshot &snapshot() const { return snapshot_; }
    QString text(const QString &key) const { return texts_.value(key); }
    void setText(const QString &key, const QString &text) { texts_[key] = text; }
    void setAccount(qint64 id);
    void setFavorite(bool favorite);
    // True when the contact was stored (the editor closes); else the error says why.
    QCoro::Task<bool> save();
    // The contact the fields describe, for the chosen account (the address trimmed and
    // lower-cased); none with an address that is not plausible.
    std::optional<Contact> contact() const;

Q_SIGNALS:
    void changed();

private:
    void set(ContactEditorSnapshot next);

    AppState &state_;
    std::optional<Contact> initial_;
    QHash<QString, QString> texts_;
    ContactEditorSnapshot snapshot_;
};
