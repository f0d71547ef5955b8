/*
 * Holds the state of one mail being written and carries it from opening to delivery. The
 * constructor runs start(), which fills sender, addresses, subject, signature and body from the
 * ComposeOpening, or hands an edited draft to restore(). Setters change that state, and snapshot
 * methods such as titleBar() and page() turn it into plain structs for the view. Sending goes
 * through send(), an optional countdown driven by tick(), and deliver(), which gets its text from
 * bodies(). Long-running coroutines hold an AliveToken guard because the composer can be destroyed
 * while they wait; closed_ marks one that is closed but still exists.
 */
#include "ui/compose/compose_view_model.h"

#include "ai/agent_client.h"
#include "ai/assistant.h"
#include "core/async.h"
#include "core/failure.h"
#include "mail/mail_service.h"
#include "mail/parse_pool.h"
#include "mail/recipient.h"
#include "model/attachment_info.h"
#include "render/quoted_html.h"
#include "state/app_state.h"
#include "store/app_db.h"
#include "ui/compose/compose_windows.h"
#include "ui/compose/handover_folder.h"
#include "ui/compose/mail_output.h"
#include "ui/compose/pending_sends.h"
#include "ui/compose/rich_text_controller.h"

#include <QDebug>
#include <QSet>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

} // namespace

// The attachments and the signature are separate objects that reach back through these callbacks.
// The files report an error through setError(), which notifies at once; the signature writes
// error_ directly and has its own notify callback, so it can change several things before one
// refresh.
ComposeViewModel::ComposeViewModel(AppState &state, WindowServices &services, ComposeOpening opening, QObject *parent)
    : QObject(parent), state_(state), opening_(std::move(opening)), services_(services),
      controller_(newRichPasteController(this)), fullscreen_(opening_.fullscreen),
      files_({[this](QString text) { setError(text); },
              [this](bool added) {
                  // Sticky: a report without an added file must not clear an edit made earlier.
                  edited_ = edited_ || added;
                  notify();
              },
              [this] { return closed_; }}),
      signature_(state, services,
                 {[this] { return sender_; },
                  [this](QString text) { error_ = std::move(text); },
                  [this] { return error_; },
                  [this] { notify(); },
                  [this] { return closed_; }})
{
    start();
}

// Closing here ends a running countdown, so a composer destroyed before the last second does not
// send, and PendingSends is told that the countdown is over.
ComposeViewModel::~ComposeViewModel()
{
    close();
}

// The mail being answered or forwarded. A reply wins if both are set, the same precedence that
// title(), start() and page() use; a new mail gives nullopt.
std::optional<MailItem> ComposeViewModel::source() const
{
    return opening_.replyTo ? opening_.replyTo : opening_.forward;
}

QString ComposeViewModel::title() const
{
    if (opening_.replyTo)
        return QStringLiteral("Yanıtla");
    if (opening_.forward)
        return QStringLiteral("İlet");
    return QStringLiteral("Yeni mail");
}

void ComposeViewModel::start()
{
    aiAvailable_ = state_.services().agent().enabled(); // read once: snapshots follow each keystroke
    const std::optional<MailItem> from = source();
    if (from) {
        // A mail in a local account cannot be answered from that account, so sender_ stays empty
        // here and the default sender below takes over.
        std::optional<Account> account = state_.accounts().accountOf(*from);
        if (account && account->kind != AccountKind::local)
            sender_ = account;
    }
    if (!sender_)
        sender_ = state_.accounts().defaultSender();
    // Needs sender_ to be settled first, since the signature object reads it through its callback.
    signature_.pickDefault(source().has_value());
    to_ = opening_.to;
    cc_ = opening_.cc;
    bcc_ = opening_.bcc;
    subject_ = opening_.subject;
    ccShown_ = !cc_.isEmpty();
    bccShown_ = !bcc_.isEmpty();
    if (opening_.replyTo) {
        const MailItem &mail = *opening_.replyTo;
        // A reply replaces the To and subject of the opening. Cc is replaced only for a reply to
        // all; otherwise the opening's own Cc stays.
        to_ = compose::replyAddress(mail);
        if (opening_.replyAll) {
            const QStringList kept = compose::replyAllCc(mail, state_.accounts().accounts());
            cc_ = kept.join(QStringLiteral(", "));
            ccShown_ = !kept.isEmpty();
        }
        subject_ = compose::replySubject(mail.subject);
    } else if (opening_.forward) {
        subject_ = compose::forwardSubject(opening_.forward->subject);
    }
    // Comes after the defaults so that an edited draft overwrites them, while anything it cannot
    // supply, such as a sender that no longer exists, keeps its default.
    if (opening_.draft && opening_.draft->edited) {
        restore(*opening_.draft);
        return;
    }
    if (!opening_.body.isEmpty()) {
        controller_->restore(documentFromText(opening_.body));
        // Without this, the first undo would take away the text the composer opened with.
        controller_->document()->clearUndoRedoStacks();
    }
    // Text put in by the opening is not typed text: hasTypedText() relies on this flag to let an
    // untouched composer close without a question.
    controller_->document()->setModified(false);
}

// Rebuilds the composer from what popOutDraft() packed. A field that is added to one of the two
// has to be added to the other, or it is lost when the composer moves to its own window.
void ComposeViewModel::restore(const ComposeDraft &draft)
{
    // If the id is unset, unknown or belongs to a local account, the loop changes nothing and the
    // sender chosen by start() remains.
    for (const Account &account : state_.accounts().accounts()) {
        if (draft.fromId && account.id == draft.fromId && account.kind != AccountKind::local) {
            sender_ = account;
            signature_.pickDefault(source().has_value());
            break;
        }
    }
    to_ = draft.to;
    cc_ = draft.cc;
    bcc_ = draft.bcc;
    subject_ = draft.subject;
    ccShown_ = !cc_.isEmpty();
    bccShown_ = !bcc_.isEmpty();
    includeQuote_ = draft.includeQuote;
    if (draft.delta && !draft.delta->isEmpty())
        controller_->restore(*draft.delta);
    else if (!draft.plainText.isEmpty()) // the body's text when its inserts could not be read
        controller_->restore(documentFromText(draft.plainText));
    controller_->document()->clearUndoRedoStacks();
    // Must follow pickDefault() above, which would otherwise replace the signature carried by the
    // draft.
    signature_.restore(draft.noSignature, draft.signatureId);
    QStringList failed;
    for (const QMap<QString, QString> &file : draft.attachments) {
        const QString path = file.value(QStringLiteral("path"));
        const QString name = file.contains(QStringLiteral("filename")) ? ComposeAttachments::fileNameOf(file.value(QStringLiteral("filename")))
                                                                       : ComposeAttachments::fileNameOf(path);
        // A file that cannot be taken is skipped and its name collected, so the remaining files
        // still arrive and a single message lists all that failed.
        const std::optional<QByteArray> bytes = HandoverFolder::take(path);
        if (!bytes) {
            failed << name;
            continue;
        }
        files_.append(OutgoingAttachment{
            name, file.value(QStringLiteral("mime"), QStringLiteral("application/octet-stream")), *bytes});
    }
    if (!failed.isEmpty())
        error_ = QStringLiteral("Bir ek yeni pencereye taşınamadı: ") + failed.join(QStringLiteral(", "));
}

ComposeUndoBar ComposeViewModel::undoBar() const
{
    return {undoing(), secondsLeft_, secondsAtStart_};
}

// Refused when already in a window of its own, and during work or a countdown, because the draft
// handed over carries no running send. poppingOut_ blocks a second window while the first is still
// opening.
bool ComposeViewModel::canPopOut() const
{
    return ComposeWindows::supported() && !opening_.inWindow && !busy() && !undoing() && !poppingOut_;
}

ComposeTitleBar ComposeViewModel::titleBar() const
{
    ComposeTitleBar s;
    const QString subject = subject_.trimmed();
    // The subject "Rapor" in a reply gives "Rapor — Yanıtla"; a blank subject gives just
    // "Yanıtla".
    s.title = subject.isEmpty() ? title() : subject + QStringLiteral(" — ") + title();
    s.inWindow = opening_.inWindow;
    s.fullscreen = fullscreen_;
    s.windowsSupported = ComposeWindows::supported();
    s.canPopOut = canPopOut();
    s.canClose = canClose();
    s.undoing = undoing();
    return s;
}

ComposeRibbon ComposeViewModel::ribbon() const
{
    // Filled by position, so the order must match the fields of ComposeRibbon. The first two flags
    // go off together while sending or counting down.
    return {!sending_ && !undoing(), !sending_ && !undoing(), opening_.replyTo.has_value(), includeQuote_};
}

ComposeAddressBlock ComposeViewModel::addressBlock() const
{
    ComposeAddressBlock s;
    if (sender_)
        s.senderId = sender_->id;
    s.ccShown = ccShown_;
    s.bccShown = bccShown_;
    s.reply = opening_.replyTo.has_value();
    s.canDraftWithAi = opening_.replyTo.has_value() && sender_.has_value();
    s.aiAvailable = aiAvailable_;
    s.aiDrafting = aiDrafting_;
    s.canSend = canSend();
    s.sending = sending_;
    s.undoing = undoing();
    return s;
}

ComposeAttachmentRow ComposeViewModel::attachmentRow() const
{
    ComposeAttachmentRow s;
    // Carries the size and the address of the bytes instead of a copy. The address is good only as
    // long as the attachment's data lives, so it must not be kept beyond that.
    for (const OutgoingAttachment &file : files_.files())
        s.files.append({file.filename, file.mime, file.data.size(), file.data.constData()});
    s.loadingFiles = files_.loading();
    s.removable = !sending_ && !undoing();
    return s;
}

ComposePage ComposeViewModel::page() const
{
    ComposePage s;
    s.reply = opening_.replyTo.has_value();
    const bool forward = !s.reply && opening_.forward.has_value();
    const std::optional<SignatureItem> sig = signature();
    if (sig)
        s.signatureName = sig->name;
    // A signature with blank HTML still passes on its name but gets no preview and no edit
    // control.
    if (sig && !sig->html.trimmed().isEmpty()) {
        s.signatureShown = true;
        s.signatureHtml = sig->html;
        s.canEditSignature = signature_.canEdit();
    }
    s.signatureUnsaved = signature_.unsaved();
    // A reply shows its quote only while the switch is on; a forward shows it regardless. bodies()
    // applies the same test, so the two must change together or the preview will differ from the
    // mail sent.
    if (const std::optional<MailItem> from = source(); from && (includeQuote_ || forward)) {
        constexpr int kShownLines = 14;
        s.quoteShown = true;
        s.quoteCaption = (s.reply ? QStringLiteral("Önceki ileti") : QStringLiteral("İletilen ileti")) +
                         QStringLiteral(" · gönderilen mailde tamamı yer alır");
        s.quoteHeader = compose::quoteHeader(*from, forward);
        // Uses the snippet when the mail has no text body, for example before loadForwardFiles()
        // has fetched it.
        const QString body = from->bodyText.trimmed().isEmpty() ? from->snippet.trimmed() : from->bodyText.trimmed();
        const QStringList lines = body.split(QLatin1Char('\n'));
        s.quoteLines = lines.mid(0, kShownLines).join(QLatin1Char('\n'));
        // A body of 20 lines shows the first 14 and then "…"; one of exactly 14 lines is shown
        // whole, without the mark.
        if (lines.size() > kShownLines)
            s.quoteLines += QStringLiteral("\n…");
    }
    return s;
}

ComposeFooter ComposeViewModel::footer() const
{
    return {error_, opening_.replyTo.has_value(), files_.files().isEmpty() ? QString() : ComposeAttachments::summaryOf(files_.files())};
}

// Does not notify, as none of the snapshots carries the address text. Code that changes an address
// from outside its field has to notify itself, as pickFor() does. The same goes for setCc() and
// setBcc().
void ComposeViewModel::setTo(const QString &text)
{
    to_ = text;
    edited_ = true;
}

void ComposeViewModel::setCc(const QString &text)
{
    cc_ = text;
    edited_ = true;
}

void ComposeViewModel::setBcc(const QString &text)
{
    bcc_ = text;
    edited_ = true;
}

void ComposeViewModel::setSubject(const QString &text)
{
    subject_ = text;
    edited_ = true;
    notify(); // the title follows the subject
}

// Leaves edited_ alone, so an instruction by itself does not make hasTypedText() true.
void ComposeViewModel::setAiInstruction(const QString &text) { aiInstruction_ = text; }

QString ComposeViewModel::rowLabel(AddressRow row)
{
    switch (row) {
    case AddressRow::to:
        return QStringLiteral("Kime");
    case AddressRow::cc:
        return QStringLiteral("Bilgi");
    case AddressRow::bcc:
        break;
    }
    return QStringLiteral("Gizli");
}

QString ComposeViewModel::addressText(AddressRow row) const
{
    return row == AddressRow::to ? to_ : row == AddressRow::cc ? cc_ : bcc_;
}

void ComposeViewModel::setAddressText(AddressRow row, const QString &text)
{
    if (row == AddressRow::to)
        setTo(text);
    else if (row == AddressRow::cc)
        setCc(text);
    else
        setBcc(text);
}

// Keeps the typed text as it stands, apart from trimming, and appends the new picks. Addresses are
// compared in lower case: with A in the field, picking A in capitals and B gives "A, B".
QString ComposeViewModel::withPicked(const QString &text, const QStringList &picked)
{
    QStringList parts;
    if (!text.trimmed().isEmpty())
        parts << text.trimmed();
    // A person already in the field is not added again: one chip is one address sent.
    QSet<QString> present;
    for (const Recipient &r : Recipient::parseList(text))
        present.insert(r.email.toLower());
    for (const QString &address : picked)
        if (const QString key = Recipient::parse(address).email.toLower(); !present.contains(key)) {
            // Also catches the same address picked twice in one go.
            present.insert(key);
            parts << address;
        }
    return parts.join(QStringLiteral(", "));
}

QCoro::Task<> ComposeViewModel::pickFor(AddressRow row)
{
    const AliveToken::Guard alive = alive_.guard();
    auto picking = services_.pickRecipients(nullptr, rowLabel(row) + QStringLiteral(": rehberden seç"));
    const QStringList picked = co_await std::move(picking);
    // alive has to be tested first: if the composer was destroyed while the picker was open,
    // reading closed_ would touch freed memory. An empty pick leaves the field and edited_ as they
    // were.
    if (!alive || closed_ || picked.isEmpty())
        co_return;
    // The field is read only now, after the wait, so text typed while the picker was open is kept.
    setAddressText(row, withPicked(addressText(row), picked));
    notify();
}

// Decides whether closing needs a question. A closed or delivered composer has nothing to lose; a
// changed field, an added file or a restored draft counts at once; otherwise the body must be
// modified and hold more than white space.
bool ComposeViewModel::hasTypedText() const
{
    if (closed_ || delivered_)
        return false;
    if (edited_ || (opening_.draft && opening_.draft->edited))
        return true;
    const QTextDocument *document = controller_->document();
    return document->isModified() && !document->toPlainText().trimmed().isEmpty();
}

void ComposeViewModel::showCc()
{
    ccShown_ = true;
    notify();
}

void ComposeViewModel::showBcc()
{
    bccShown_ = true;
    notify();
}

QList<Account> ComposeViewModel::senders() const
{
    QList<Account> out;
    for (const Account &account : state_.accounts().accounts())
        if (account.kind != AccountKind::local)
            out.append(account);
    return out;
}

// Also goes back to the default signature for the new sender. An id that is unknown or belongs to
// a local account changes nothing and does not notify.
void ComposeViewModel::setSender(qint64 accountId)
{
    for (const Account &account : state_.accounts().accounts()) {
        if (account.id == accountId && account.kind != AccountKind::local) {
            sender_ = account;
            signature_.pickDefault(source().has_value());
            notify();
            return;
        }
    }
}

void ComposeViewModel::setIncludeQuote(bool on)
{
    includeQuote_ = on;
    notify();
}

void ComposeViewModel::removeSignature()
{
    signature_.remove();
}

QCoro::Task<> ComposeViewModel::chooseSignature(QString value)
{
    // This is not a coroutine itself, so it returns an already finished task that the caller can
    // await like the real one. The lambda captures nothing, so nothing dangles once it is gone.
    // The two attach methods do the same.
    if (sending_)
        return []() -> QCoro::Task<> { co_return; }();
    return signature_.choose(std::move(value));
}

void ComposeViewModel::setFullscreen(bool on)
{
    fullscreen_ = on;
    notify();
}

void ComposeViewModel::setDragging(bool on)
{
    // A drag cannot be switched on while sending or counting down. Repeated events with the same
    // result end at the check below and cause no refresh.
    on = on && !sending_ && !undoing();
    if (dragging_ == on)
        return;
    dragging_ = on;
    notify();
}

void ComposeViewModel::setError(const QString &text)
{
    error_ = text;
    notify();
}

// Starts the slow work the opening asked for: the AI draft of a reply or the files of a forward.
// An edited draft skips both, since its body and files came with restore(); running them would
// overwrite the text or attach the files twice.
QCoro::Task<> ComposeViewModel::afterFirstFrame()
{
    if (opening_.draft && opening_.draft->edited)
        co_return;
    const AliveToken::Guard alive = alive_.guard();
    if (opening_.replyTo && opening_.aiDraft) {
        auto drafted = draftWithAi();
        co_await std::move(drafted);
        if (!alive)
            co_return;
    }
    if (!opening_.replyTo && opening_.forward) {
        auto loaded = loadForwardFiles();
        co_await std::move(loaded);
    }
}

// ---- Attachments

bool ComposeViewModel::addAttachment(const QString &name, QByteArray bytes)
{
    return files_.add(name, std::move(bytes));
}

void ComposeViewModel::removeAttachment(int index)
{
    if (!sending_)
        files_.remove(index);
}

QCoro::Task<> ComposeViewModel::attachChosen(QStringList paths)
{
    if (sending_ || undoing() || paths.isEmpty())
        return []() -> QCoro::Task<> { co_return; }();
    return files_.attachChosen(std::move(paths));
}

QCoro::Task<> ComposeViewModel::attachPaths(QStringList paths)
{
    if (sending_ || undoing() || paths.isEmpty())
        return []() -> QCoro::Task<> { co_return; }();
    return files_.attachPaths(std::move(paths));
}

// Fetches the forwarded mail's body if needed, then downloads its files one after another and
// attaches them in order. If one fails, those already attached stay, the rest are not tried, and
// the error is shown.
QCoro::Task<> ComposeViewModel::loadForwardFiles()
{
    if (!opening_.forward)
        co_return;
    const AliveToken::Guard alive = alive_.guard();
    files_.setLoading(true);
    // A copy in the coroutine's own frame, so the loop over its files does not depend on opening_
    // across the waits.
    MailItem mail = *opening_.forward;
    try {
        if (!mail.hasBody) {
            const std::optional<Account> account = state_.accounts().accountOf(mail);
            if (!account)
                throw Failure(QStringLiteral("Hesap bulunamadı"));
            auto fetched = state_.accounts().backendFor(*account).ensureBody(mail);
            std::optional<MailItem> body = co_await std::move(fetched);
            if (!alive)
                co_return;
            if (body) {
                mail = *body;
                opening_.forward = mail; // the quote is of the downloaded body
            }
        }
        for (const AttachmentInfo &info : mail.files()) {
            auto download = state_.actions().attachment(mail, info);
            QByteArray bytes = co_await std::move(download);
            if (!alive)
                co_return;
            files_.append(OutgoingAttachment{ComposeAttachments::fileNameOf(info.filename), info.mime, std::move(bytes)});
        }
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        error_ = QStringLiteral("Orijinal ekler alınamadı: ") + failureText(e);
    }
    // Reached after success and failure alike, so the loading state always ends while the composer
    // lives. The early returns skip it because files_ is gone by then.
    files_.setLoading(false);
}

// ---- The AI draft

QCoro::Task<> ComposeViewModel::draftWithAi()
{
    // aiDrafting_ is set before the first wait, so a second request during a running one returns
    // here.
    if (!opening_.replyTo || !sender_ || aiDrafting_)
        co_return;
    const AliveToken::Guard alive = alive_.guard();
    aiDrafting_ = true;
    error_.clear();
    notify();
    try {
        auto asked = state_.services().assistant().draftReply(*opening_.replyTo, *sender_, aiInstruction_.trimmed());
        const QString text = co_await std::move(asked);
        if (!alive)
            co_return;
        // One step of the document's history: one undo brings back the text typed before.
        controller_->restore(documentFromText(text));
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        error_ = QStringLiteral("Taslak üretilemedi: ") + failureText(e);
    }
    aiAvailable_ = state_.services().agent().enabled(); // the answer may have turned it off
    aiDrafting_ = false;
    notify();
}

// ---- Sending

QCoro::Task<> ComposeViewModel::send()
{
    // Sending again during the countdown means "now": it skips the remaining seconds and all the
    // checks below, which passed before the countdown began.
    if (undoing()) {
        sendNow();
        co_return;
    }
    if (!sender_ || busy())
        co_return;
    // An address the backend would refuse stops the send now, not after the countdown.
    QString refused;
    try {
        if (MailService::parseAddresses(to_).isEmpty())
            refused = QStringLiteral("En az bir alıcı girin");
        // Cc and Bcc may be empty, so their result is dropped; the call matters for the exception
        // it throws on a bad address. Only To must hold at least one recipient.
        for (const QString *list : {&cc_, &bcc_})
            if (refused.isEmpty())
                MailService::parseAddresses(*list);
    } catch (const std::exception &e) {
        refused = failureText(e);
    }
    if (!refused.isEmpty()) {
        setError(refused);
        co_return;
    }
    const AliveToken::Guard alive = alive_.guard();
    if (subject_.trimmed().isEmpty()) {
        ConfirmRequest question;
        question.title = QStringLiteral("Konu boş");
        question.text = QStringLiteral("Bu ileti konusuz gönderilsin mi?");
        question.acceptText = QStringLiteral("Gönder");
        question.key = QStringLiteral("compose-empty-subject");
        auto asked = services_.confirm(nullptr, std::move(question));
        const bool yes = co_await std::move(asked);
        // The question may outlive the composer, so alive comes first; a composer closed in the
        // meantime must not start a countdown.
        if (!alive || !yes || closed_)
            co_return;
    }
    bool ok = false;
    // The 10 passed to toInt() is the number base, not a fallback. The fallback is on the next
    // line: a missing or unreadable setting gives 10 seconds, "5" gives 5, and "0" or a negative
    // number sends without a countdown.
    const int delay = state_.settings().value(QStringLiteral("send.undo_seconds")).value_or(QString()).toInt(&ok, 10);
    const int seconds = ok ? delay : 10;
    if (seconds < 1) {
        auto delivered = deliver();
        co_await std::move(delivered);
        co_return;
    }
    error_.clear();
    secondsAtStart_ = seconds;
    secondsLeft_ = seconds;
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(1000);
    connect(timer_.get(), &QTimer::timeout, this, &ComposeViewModel::tick);
    timer_->start();
    PendingSends::instance().countdownStarted(this);
    notify();
}

// Runs once a second. With 3 seconds the first tick leaves 2, the second leaves 1, and the third
// sends, so the count never shows 0 while waiting.
void ComposeViewModel::tick()
{
    if (closed_) {
        stopTimer();
        return;
    }
    if (secondsLeft_ > 1) {
        --secondsLeft_;
        notify();
        return;
    }
    sendNow();
}

// Ends the countdown without deciding what follows: undo() goes back to editing, sendNow()
// delivers, close() drops the send. With no timer it does nothing, so each countdownStarted() is
// matched by one countdownEnded().
void ComposeViewModel::stopTimer()
{
    if (!timer_)
        return;
    timer_->stop();
    timer_.release()->deleteLater(); // may be inside its own timeout
    secondsLeft_ = 0;
    PendingSends::instance().countdownEnded(this);
}

// The timer check makes one countdown deliver at most once: stopTimer() empties timer_, so a later
// call returns. The delivery is not awaited, since tick() is a plain timer slot.
void ComposeViewModel::sendNow()
{
    if (!timer_)
        return;
    stopTimer();
    fireAndForget(deliver(), QStringLiteral("send"));
}

void ComposeViewModel::undo()
{
    stopTimer();
    notify();
}

// Text, signature and quote choice are read before the only wait, so typing while the quote is
// being cleaned does not get into this mail.
QCoro::Task<compose::Bodies> ComposeViewModel::bodies()
{
    const Delta document = controller_->delta();
    const std::optional<SignatureItem> sig = signature();
    std::optional<compose::Quote> quote;
    const std::optional<MailItem> from = source();
    if (from && (includeQuote_ || (!opening_.replyTo && opening_.forward))) {
        quote = compose::Quote{*from, !opening_.replyTo, QString()};
        if (!from->bodyHtml.isEmpty()) {
            // The lambda takes its own copy of the HTML, so the work in the pool does not touch
            // the composer or the mail.
            auto cleaned = parse_pool::run<QString>([html = from->bodyHtml] { return sanitizeQuotedHtml(html); });
            quote->safeHtml = co_await std::move(cleaned);
        }
    }
    co_return compose::buildBodies(document, sig, quote);
}

QCoro::Task<> ComposeViewModel::deliver()
{
    // sending_ goes up before the first wait, which keeps a second delivery of the same mail out.
    if (!sender_ || sending_)
        co_return;
    const AliveToken::Guard alive = alive_.guard();
    sending_ = true;
    error_.clear();
    PendingSends::instance().sendStarted();
    notify();
    // The exception is kept rather than handled in the catch, so that success and failure both
    // pass through sendEnded() and the alive check below.
    std::exception_ptr failure;
    try {
        auto built = bodies();
        const compose::Bodies b = co_await std::move(built);
        Outgoing outgoing;
        outgoing.account = *sender_;
        outgoing.to = to_;
        outgoing.cc = cc_;
        outgoing.bcc = bcc_;
        outgoing.subject = subject_.trimmed();
        outgoing.text = b.plain;
        outgoing.html = b.html;
        outgoing.attachments = files_.files();
        outgoing.source = source();
        outgoing.forward = !opening_.replyTo && opening_.forward.has_value();
        auto sentTask = state_.actions().send(std::move(outgoing));
        co_await std::move(sentTask);
    } catch (...) {
        failure = std::current_exception();
    }
    // Must come before the alive check: the singleton outlives the composer, and returning first
    // would leave it counting a send that is over.
    PendingSends::instance().sendEnded();
    if (!alive)
        co_return;
    sending_ = false;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            error_ = failureText(e);
        }
        notify();
        co_return;
    }
    // Set before sent() is emitted, so a receiver that closes the composer meets no question.
    // After a failure it stays false and the text remains for another try.
    delivered_ = true; // nothing typed is left to lose
    notify();
    if (!opening_.inWindow)
        services_.showNotice(QStringLiteral("Mail gönderildi"));
    Q_EMIT sent();
}

// ---- Pop-out

ComposeDraft ComposeViewModel::popOutDraft()
{
    ComposeDraft d;
    d.attachments = HandoverFolder::write(files_.files());
    d.fromId = sender_ ? sender_->id : std::nullopt;
    d.to = to_;
    d.cc = cc_;
    d.bcc = bcc_;
    d.subject = subject_;
    d.delta = controller_->delta();
    // The fallback that restore() uses when the delta is missing or empty.
    d.plainText = documentToPlainText(*d.delta);
    const std::optional<SignatureItem> sig = signature();
    d.signatureId = sig ? sig->id : std::nullopt;
    // Sent beside the id because an empty id alone cannot tell a signature removed on purpose from
    // one without an id.
    d.noSignature = signature_.noSignature();
    d.includeQuote = includeQuote_;
    // The source mail travels only as an id, so whoever opens the window has to load it again.
    d.replyToId = opening_.replyTo ? std::optional<qint64>(opening_.replyTo->id) : std::nullopt;
    d.forwardId = opening_.forward ? std::optional<qint64>(opening_.forward->id) : std::nullopt;
    d.replyAll = opening_.replyAll;
    // Set even if nothing was typed: this makes start() in the new composer take the restore path
    // and stops afterFirstFrame() from drafting or downloading again.
    d.edited = true;
    return d;
}

QCoro::Task<> ComposeViewModel::popOut()
{
    if (!canPopOut())
        co_return;
    const AliveToken::Guard alive = alive_.guard();
    poppingOut_ = true;
    notify();
    std::optional<QString> failure;
    try {
        // The draft is built inside the try, so a failure to write the attachments is reported
        // like a window that would not open, and this composer stays usable.
        auto opened = services_.openComposeWindow(popOutDraft());
        co_await std::move(opened);
    } catch (const std::exception &e) {
        failure = failureText(e);
    }
    if (!alive)
        co_return;
    poppingOut_ = false;
    if (failure) {
        setError(QStringLiteral("Ayrı pencere açılamadı: ") + *failure);
        co_return;
    }
    notify();
    // Emitted only once the window has opened, so the text is never given up here before it exists
    // there.
    Q_EMIT poppedOut();
}

// closed_ is set first so that waiting coroutines and the helpers' callbacks see it. A pending
// countdown is dropped without sending, but deliver() does not read closed_, so a delivery already
// under way carries on.
void ComposeViewModel::close()
{
    closed_ = true;
    stopTimer();
}
