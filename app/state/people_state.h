#pragma once
#include "core/export.h"
#include "model/contact.h"
#include "model/enums.h"
#include "model/mail_item.h"
#include "model/sender_rule.h"
#include "model/signature_item.h"
#include "store/app_db.h"
#include "state/state_part.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class MailListState;

// A correction by hand; a value not given keeps the mail's current one.
struct ManualClassification {
    std::optional<MailCategory> category;
    std::optional<bool> important;
    std::optional<bool> needsReply;
};

// What the window keeps beside the mail: contacts and signatures (on our service first for its
// accounts), address suggestions, sender rules and corrections of the classification by hand.
//
// What the signature designer made of a signature: its name, both bodies and its document.
struct DesignedSignature {
    QString name;
    QString html;
    QString plain;
    QString dataJson;
};

// A designed signature stored (item, with its id) or not (item as built, failure its text).
struct SignatureSaving {
    SignatureItem item;
    std::optional<QString> failure;
};

// Aspects: people (and the list and status, when a rule classifies mails again).
class TOLVI_EXPORT PeopleState : private StatePart {
public:
    PeopleState(StateContext &context, MailListState &list) : StatePart(context), list_(list) {}

    // The account's signatures in the store's order, and its default one for new mail or, with
    // reply, for replies (a handful of rows of the window's connection).
    QList<SignatureItem> signatures(qint64 accountId);
    std::optional<SignatureItem> defaultSignature(qint64 accountId, bool reply);
    // Stores what the designer made over edited, or as a new signature of the account (the default
    // for new mail and replies when the account has none yet). A failure does not throw: its text
    // comes back with the item as built.
    QCoro::Task<SignatureSaving> saveDesigned(qint64 accountId, std::optional<SignatureItem> edited, DesignedSignature designed);

    // On our service first for its accounts; the stored item (with its id and remote id).
    QCoro::Task<SignatureItem> saveSignature(SignatureItem item);
    QCoro::Task<> deleteSignature(SignatureItem item);
    QCoro::Task<Contact> saveContact(Contact contact);
    QCoro::Task<> deleteContact(Contact contact);
    QList<DirectoryEntry> suggest(const QString &query);
    QCoro::Task<> markSender(MailItem mail, RuleKind kind, bool wholeDomain = false);
    // Stores the correction on the writer, then reads the list again; a failed write shows in
    // the error bar and changes nothing.
    QCoro::Task<> setManualClassification(MailItem mail, ManualClassification values);

    // The sender rules, ordered by pattern.
    QList<SenderRule> rules();
    // Stores the rule of typed (SenderRule::patternOf; a pattern that exists already gets the
    // new kind) on the writer and notifies once it landed; then the mail of that sender is
    // classified again, in the background. False, and nothing stored, when typed is no pattern.
    bool addRule(const QString &typed, RuleKind kind);
    // Deletes the rule on the writer and notifies, then classifies the sender's mail again.
    QCoro::Task<> deleteRule(SenderRule rule);

private:
    // Runs write on the writer's window lane; whether it landed with the state still live. A
    // failed write shows in the error bar.
    QCoro::Task<bool> writeFirst(std::function<void(AppDb &)> write);
    // Runs write (of pattern's rule) on the writer's window lane, notifies and classifies the
    // sender's mail again; a failed write shows in the error bar and changes nothing.
    QCoro::Task<> changeRule(QString pattern, std::function<void(AppDb &)> write);
    // Resets what the rules decided for pattern's mail (not the user's own choices), runs the
    // classifier and shows the list again.
    QCoro::Task<> reclassifySender(QString pattern);

    MailListState &list_;
};
