#pragma once
#include "core/async.h"
#include "core/export.h"
#include "state/state_aspects.h"
#include "model/account.h"
#include "model/mail_item.h"
#include "model/outgoing.h"
#include "model/signature_item.h"
#include "ui/compose/compose_attachments.h"
#include "ui/compose/compose_bodies.h"
#include "ui/compose/compose_draft.h"
#include "ui/compose/compose_signature.h"
#include "ui/signature/signature_editor_view_model.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class WindowServices;
class RichTextController;

// What a composer opens with.
struct ComposeOpening {
    std::optional<MailItem> replyTo;
    std::optional<MailItem> forward; // used only without replyTo
    bool replyAll = false;
    bool aiDraft = false;
    QString to;
    QString cc;      // from a mailto: link, like subject
    QString bcc;
    QString subject;
    QString body;
    bool fullscreen = false;
    std::optional<ComposeDraft> draft; // a compose window's draft
    bool inWindow = false;
};

// The composer's regions as its screen shows them, each compared on its own: a keystroke of the
// subject touches the title bar alone, a tick of the countdown the undo bar alone.

// The undo bar of a countdown; while it runs the form is covered.
struct ComposeUndoBar {
    bool undoing = false;
    int secondsLeft = 0;
    int secondsAtStart = 0;
    bool operator==(const ComposeUndoBar &) const = default;
};

// The title bar (not in a compose window): the title and the window controls.
struct ComposeTitleBar {
    QString title; // the trimmed subject, " — " and the kind (title()), or the kind alone
    bool inWindow = false;
    bool fullscreen = false;
    bool windowsSupported = false;
    bool canPopOut = false;
    bool canClose = true;
    bool undoing = false;
    bool operator==(const ComposeTitleBar &) const = default;
};

// The ribbon: attach, the signature menu, the quote switch of a reply.
struct ComposeRibbon {
    bool canAttach = true;
    bool canChooseSignature = true;
    bool reply = false;
    bool includeQuote = true;
    bool operator==(const ComposeRibbon &) const = default;
};

// The address block: the sender, the address rows and their pickers, the AI instruction of a
// reply, the Send button.
struct ComposeAddressBlock {
    std::optional<qint64> senderId;
    bool ccShown = false;
    bool bccShown = false;
    bool reply = false;
    bool canDraftWithAi = false;
    bool aiAvailable = false;
    bool aiDrafting = false;
    bool canSend = false;
    bool sending = false;
    bool undoing = false;
    bool operator==(const ComposeAddressBlock &) const = default;
};

// One attachment's card: its file, the very bytes by their place in memory (a card is made again
// only for other bytes).
struct ComposeFileCard {
    QString filename;
    QString mime;
    qsizetype size = 0;
    const char *bytes = nullptr;
    bool operator==(const ComposeFileCard &) const = default;
};

// The attachments' row of the address block.
struct ComposeAttachmentRow {
    QList<ComposeFileCard> files;
    bool loadingFiles = false;
    bool removable = true;
    bool operator==(const ComposeAttachmentRow &) const = default;
};

// The page under the body: the previews of signature and quote.
struct ComposePage {
    // The signature preview: shown with a name and HTML; its "Düzenle" link with canEditSignature.
    bool signatureShown = false;
    QString signatureName; // '' without a signature
    QString signatureHtml;
    bool canEditSignature = false;
    bool signatureUnsaved = false;
    // The quote preview: its caption, header line and first lines ("…" after them when cut).
    bool quoteShown = false;
    bool reply = false;
    QString quoteCaption;
    QString quoteHeader;
    QString quoteLines;
    bool operator==(const ComposePage &) const = default;
};

// The error bar ('' hides it) and the status bar.
struct ComposeFooter {
    QString error;
    bool reply = false;
    QString attachmentSummary; // "2 ek · 3.4 MB / 25 MB", '' without attachments
    bool operator==(const ComposeFooter &) const = default;
};

// One open composer over its window's AppState: how it fills itself in (new mail, reply, reply to
// all, forward, AI draft, a draft restored in a compose window), the attachments within 25 MB,
// the send command with its undo countdown, the delivery, the pop-out into a compose window.
// The screen shows its regions and calls the commands; changed() follows every change.
class TOLVI_EXPORT ComposeViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr StateAspects kAspects = StateAspect::none;
    static constexpr qint64 kAttachmentLimit = ComposeAttachments::kLimit;

    // The composer asks its window's services (the question about an empty subject, the address
    // picker, the signature designer, the compose window of a pop-out, the notice after a send).
    ComposeViewModel(AppState &state, WindowServices &services, ComposeOpening opening, QObject *parent = nullptr);
    AppState &state() const { return state_; }
    WindowServices &services() const { return services_; }
    ~ComposeViewModel() override;

    RichTextController *controller() const { return controller_; }
    ComposeUndoBar undoBar() const;
    ComposeTitleBar titleBar() const;
    ComposeRibbon ribbon() const;
    ComposeAddressBlock addressBlock() const;
    ComposeAttachmentRow attachmentRow() const;
    ComposePage page() const;
    ComposeFooter footer() const;
    bool dragging() const { return dragging_; }
    bool fullscreen() const { return fullscreen_; }
    bool includeQuote() const { return includeQuote_; }
    bool canClose() const { return !sending_ && !undoing(); }
    bool canSend() const { return sender_.has_value() && !busy(); }
    bool canPopOut() const;
    bool loadingFiles() const { return files_.loading(); }
    QString title() const;
    const ComposeOpening &opening() const { return opening_; }
    std::optional<MailItem> source() const;
    std::optional<Account> sender() const { return sender_; }
    // The accounts that may send: every one that is not a local archive.
    QList<Account> senders() const;
    std::optional<SignatureItem> signature() const { return signature_.selected(); }
    const QList<OutgoingAttachment> &attachments() const { return files_.files(); }
    QString error() const { return error_; }
    bool undoing() const { return timer_ != nullptr; }
    bool sending() const { return sending_; }
    bool busy() const { return sending_ || aiDrafting_ || files_.loading(); }

    // The text fields as typed.
    QString to() const { return to_; }
    QString cc() const { return cc_; }
    QString bcc() const { return bcc_; }
    QString subject() const { return subject_; }
    QString aiInstruction() const { return aiInstruction_; }
    void setTo(const QString &text);
    void setCc(const QString &text);
    void setBcc(const QString &text);
    void setSubject(const QString &text);
    void setAiInstruction(const QString &text);
    void showCc();
    void showBcc();
    void setSender(qint64 accountId);
    void setIncludeQuote(bool on);
    void removeSignature();
    void setFullscreen(bool on);
    void setDragging(bool on);
    void clearError() { setError(QString()); }

    // The address rows and their picker: the row's text, then the picked address forms.
    enum class AddressRow { to, cc, bcc };
    static QString rowLabel(AddressRow row);
    QString addressText(AddressRow row) const;
    void setAddressText(AddressRow row, const QString &text);
    QCoro::Task<> pickFor(AddressRow row);
    static QString withPicked(const QString &text, const QStringList &picked);

    // Whether closing would lose something the user typed or chose: fields or body edited,
    // attachments added, or a draft carried over from another composer.
    bool hasTypedText() const;

    // The signature menu (ComposeSignature): its entries for the sender at this moment, and what
    // a choice does (nothing while sending).
    using SignatureEntry = ComposeSignature::Entry;
    QList<SignatureEntry> signatureMenu() const { return signature_.menu(); }
    QCoro::Task<> chooseSignature(QString value);
    // The designer over the selected signature (or a new one), its result stored for the sender.
    QCoro::Task<> editSignature(bool createNew = false) { return signature_.edit(createNew); }

    // What runs after the composer's first frame: the AI draft of a reply, the forwarded
    // mail's attachments.
    QCoro::Task<> afterFirstFrame();

    // Attachments (ComposeAttachments), refused while sending or counting down.
    bool addAttachment(const QString &name, QByteArray bytes);
    QCoro::Task<> attachChosen(QStringList paths);
    QCoro::Task<> attachPaths(QStringList paths);
    void removeAttachment(int index);
    QCoro::Task<> loadForwardFiles();

    // The AI draft of a reply: replaces the whole body, as one undoable edit.
    QCoro::Task<> draftWithAi();

    // Sending.
    QCoro::Task<> send();
    void sendNow();
    void undo();
    QCoro::Task<> deliver();
    // The two bodies at this moment; the quoted HTML is made safe off the GUI thread.
    QCoro::Task<compose::Bodies> bodies();

    // The draft of a pop-out (its attachments written to the hand-over folder), then the window.
    ComposeDraft popOutDraft();
    QCoro::Task<> popOut();

    // The composer goes away: a countdown ends without sending.
    void close();
    bool closed() const { return closed_; }


Q_SIGNALS:
    void changed();
    // A successful send: the screen closes the composer (a compose window tells the main one).
    void sent();
    // A pop-out's window was made: the composer closes.
    void poppedOut();

private:
    void start();
    void restore(const ComposeDraft &draft);
    void setError(const QString &text);
    void tick();
    void stopTimer();
    void notify() { Q_EMIT changed(); }

    AppState &state_;
    ComposeOpening opening_;
    WindowServices &services_;
    RichTextController *controller_;
    std::optional<Account> sender_;
    bool edited_ = false;
    bool delivered_ = false;
    bool includeQuote_ = true;
    bool ccShown_ = false;
    bool bccShown_ = false;
    bool fullscreen_ = false;
    QString to_, cc_, bcc_, subject_, aiInstruction_;
    ComposeAttachments files_;
    ComposeSignature signature_;
    QString error_;
    bool sending_ = false;
    bool aiDrafting_ = false;
    bool aiAvailable_ = false;
    bool dragging_ = false;
    bool closed_ = false;
    bool poppingOut_ = false;
    std::unique_ptr<QTimer> timer_;
    int secondsLeft_ = 0;
    int secondsAtStart_ = 0;
    AliveToken alive_;
};
