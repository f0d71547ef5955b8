/*
 * Decides where a composer appears and keeps it alive until it closes: in a top-level window with
 * its own state, or in an overlay dialog over an existing window's state. A request enters through
 * openComposeFor, which packs it into a draft for a window or into a ComposeOpening for the
 * dialog. The draft travels as JSON to build, which makes the state and the ComposeWindow that
 * owns it. Closing is the delicate part: closeEvent may refuse and start a coroutine, which later
 * calls close() again and so passes through the same checks.
 */
#include "ui/compose/compose_windows.h"

#include "core/async.h"
#include "core/failure.h"
#include "core/json.h"
#include "state/app_state.h"
#include "store/app_db.h"
#include "ui/compose/compose_mode.h"
#include "ui/compose/compose_view.h"
#include "ui/compose/compose_view_model.h"
#include "ui/compose/pending_sends.h"
#include "ui/program/native_window.h"
#include "ui/program/secondary_windows.h"
#include "ui/program/window_channel.h"
#include "ui/screen_timings.h"
#include "ui/shell/window_notice.h"
#include "ui/theme/system_scheme.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/window_opener.h"
#include "ui/widgets/window_overlay.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFrame>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

namespace {

// Process-wide settings for compose windows. An empty db function means that build opens the
// regular store through AppDb::open().
struct WindowConfig {
    bool supported = true;
    std::function<std::unique_ptr<AppDb>()> db;
    AppStateOptions options;
};

WindowConfig &config()
{
    static WindowConfig c;
    return c;
}

// The composer as a dialog in the window of context.
QCoro::Task<> showComposeDialog(QWidget *context, AppState &state, WindowServices &services, ComposeOpening opening)
{
    auto *overlay = new WindowOverlay(context, OverlayOptions{false, false});
    auto *panel = new QFrame;
    panel->setProperty("role", QStringLiteral("dialog"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    auto *model = new ComposeViewModel(state, services, std::move(opening), panel);
    auto *view = new ComposeView(model, panel);
    column->addWidget(view);
    // Runs again at every change of the model, because fullscreen can be switched while the dialog
    // is open. Normally the content is at most 980 x 840 with a margin of 28; in fullscreen the
    // margin is 0 and 100000 stands for no limit.
    const auto fit = [overlay, model] {
        const bool full = model->fullscreen();
        overlay->setWindowMargin(full ? 0 : 28);
        overlay->setMaximumContentSize(full ? QSize(100000, 100000) : QSize(980, 840));
        overlay->refit();
    };
    overlay->setFillsBounds(true);
    fit();
    QObject::connect(model, &ComposeViewModel::changed, overlay, fit);
    overlay->setContent(panel);
    QPointer<WindowOverlay> guard(overlay);
    // A request to close is ignored while a mail is being sent or its undo countdown runs, since
    // canClose() is false then.
    QObject::connect(view, &ComposeView::closeRequested, overlay, [overlay, model] {
        if (model->canClose()) {
            model->close();
            overlay->done(0);
        }
    });
    QObject::connect(model, &ComposeViewModel::sent, overlay, [overlay] { overlay->done(1); });
    QObject::connect(model, &ComposeViewModel::poppedOut, overlay, [overlay, model] {
        model->close();
        overlay->done(2);
    });
    // The overlay is opened first and awaited only afterwards, so the focus can be set in between;
    // after the await the dialog would already be over.
    auto opened = overlay->open();
    view->focusStart(); // the overlay gave the focus to its panel as it opened
    co_await std::move(opened);
}

} // namespace

bool ComposeWindows::supported()
{
    return config().supported;
}

void ComposeWindows::setSupported(bool on)
{
    config().supported = on;
}

// Affects only windows built afterwards; a window that is already open keeps its connection and
// options.
void ComposeWindows::setStateFactory(std::function<std::unique_ptr<AppDb>()> db, AppStateOptions options)
{
    config().db = std::move(db);
    config().options = std::move(options);
}

// Being a coroutine, it delivers both failures where the task is awaited, not at the call, so a
// caller's try block must contain the co_await.
QCoro::Task<> ComposeWindows::open(ComposeDraft draft)
{
    if (!supported())
        throw Failure(QStringLiteral("ayrı pencereler desteklenmiyor"));
    if (!SecondaryWindows::instance().open(SecondaryWindows::composeArguments(draft.toJson())))
        throw Failure(QStringLiteral("pencere oluşturulamadı"));
    co_return;
}

// Arguments that are no object or have no "draft" give fromJson a null value instead of failing on
// the lookup.
QWidget *ComposeWindows::build(const Json &arguments, NativeWindow &native)
{
    const ComposeDraft draft = ComposeDraft::fromJson(arguments.is_object() && arguments.contains("draft") ? arguments["draft"] : Json());
    std::unique_ptr<AppDb> db = config().db ? config().db() : AppDb::open();
    AppStateOptions options = config().options;
    // Set on a copy after the configured options are read, so it wins over whatever
    // setStateFactory was given.
    options.autoSync = false;
    auto state = std::make_unique<AppState>(std::move(db), std::move(options));
    return new ComposeWindow(std::move(state), draft, native);
}

// "Yanıtla" with the subject "Rapor" gives "Yanıtla: Rapor — Tolvi Mail"; without a subject it is
// "Yanıtla — Tolvi Mail".
QString ComposeWindow::titleFor(const QString &kind, const QString &subject)
{
    return subject.isEmpty() ? kind + QStringLiteral(" — Tolvi Mail")
                             : kind + QStringLiteral(": ") + subject + QStringLiteral(" — Tolvi Mail");
}

// The WindowDialogs base is initialised before the members, so it can still use *state; state_
// takes over the ownership after that.
ComposeWindow::ComposeWindow(std::unique_ptr<AppState> state, ComposeDraft draft, NativeWindow &native)
    : WindowDialogs(this, *state), brightness_(std::make_unique<SystemBrightness>()), state_(std::move(state)), native_(native),
      opener_(std::make_unique<WindowOpener>(this)), notice_(new WindowNotice(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    applyTheme(this, buildTheme(brightness_->current()));
    connect(brightness_.get(), &SystemBrightness::changed, this, [this](Brightness b) { applyTheme(this, buildTheme(b)); });
    ComposeOpening opening;
    if (draft.replyToId)
        opening.replyTo = state_->lookups().mail(*draft.replyToId);
    if (draft.forwardId)
        opening.forward = state_->lookups().mail(*draft.forwardId);
    opening.replyAll = draft.replyAll;
    opening.aiDraft = draft.aiDraft;
    opening.to = draft.to;
    opening.body = draft.body;
    if (!draft.edited) { // a new composer from the main window's request
        opening.cc = draft.cc;
        opening.bcc = draft.bcc;
        opening.subject = draft.subject;
    }
    opening.inWindow = true;
    const QString kind = opening.replyTo ? QStringLiteral("Yanıtla") : opening.forward ? QStringLiteral("İlet") : QStringLiteral("Yeni mail");
    // The draft's own subject comes first, then that of the replied mail, then that of the
    // forwarded one. It must be read before the draft is moved into the opening below.
    QString subject = draft.subject;
    if (subject.isEmpty())
        subject = opening.replyTo ? opening.replyTo->subject : opening.forward ? opening.forward->subject : QString();
    opening.draft = std::move(draft);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    model_ = new ComposeViewModel(*state_, *this, std::move(opening), this);
    view_ = new ComposeView(model_, this);
    layout->addWidget(view_);
    connect(view_, &ComposeView::closeRequested, this, [this] {
        if (model_->canClose()) {
            closeConfirmed_ = true; // asked already
            close();
        }
    });
    connect(model_, &ComposeViewModel::sent, this, [this] { fireAndForget(reportSent(), QStringLiteral("mailSent")); });
    const QString title = titleFor(kind, subject);
    setWindowTitle(title);
    fireAndForget(present(title), QStringLiteral("compose window"));
}

// The view is deleted by hand because QWidget deletes its children only after this class's members
// are destroyed, when state_ would already be gone. The state is disposed last, once the view no
// longer uses it.
ComposeWindow::~ComposeWindow()
{
    if (model_)
        model_->close();
    model_ = nullptr;
    delete view_; // and its model
    state_->dispose();
}

Opener &ComposeWindow::opener()
{
    return *opener_;
}

void ComposeWindow::showNotice(QString text, NoticeLength length)
{
    const ScreenTimings &timings = ScreenTimings::current();
    notice_->showText(text, length == NoticeLength::confirmation ? timings.confirmationShown : timings.noticeShown);
}

QCoro::Task<> ComposeWindow::openComposeWindow(ComposeDraft draft)
{
    return ComposeWindows::open(std::move(draft));
}

// Title and position are set before the window is shown, so it does not appear untitled or jump.
// The widget may be deleted during each await, hence the check of self before going on.
QCoro::Task<> ComposeWindow::present(QString title)
{
    QPointer<ComposeWindow> self(this);
    NativeWindow &native = native_;
    auto titled = native.setTitle(title);
    co_await std::move(titled);
    if (!self)
        co_return;
    auto centred = native.center();
    co_await std::move(centred);
    if (!self)
        co_return;
    auto shown = native.show();
    co_await std::move(shown);
}

// Closes the window whether or not the main window could be told: the mail is already sent, so a
// failed message must not keep the composer open.
QCoro::Task<> ComposeWindow::reportSent()
{
    QPointer<ComposeWindow> self(this);
    try {
        Json arguments = Json::object();
        if (!model_->sentNote().isEmpty())
            arguments["note"] = json::fromQString(model_->sentNote());
        auto told = WindowChannel::main().invoke(QStringLiteral("mailSent"), std::move(arguments));
        co_await std::move(told);
    } catch (const std::exception &) {
        // the main window catches up at its next refresh
    }
    if (self)
        self->close();
}

// Waits for the model's changed() until sending is over. The close() at the end enters closeEvent
// again, which can now ask about text that is still unsaved.
QCoro::Task<> ComposeWindow::closeAfterSend()
{
    QPointer<ComposeWindow> self(this);
    while (self && self->model_->sending()) {
        auto next = qCoro(self->model_, &ComposeViewModel::changed);
        co_await std::move(next);
    }
    if (self && !self->model_->sending() && self->closing_)
        self->close();
}

QCoro::Task<> ComposeWindow::askToClose()
{
    QPointer<ComposeWindow> self(this);
    auto asked = view_->confirmClose();
    const bool yes = co_await std::move(asked);
    if (!self)
        co_return;
    // Cleared on either answer, so that after a "no" the next attempt to close asks again.
    asking_ = false;
    if (yes) {
        closeConfirmed_ = true;
        close();
    }
}

// The question is skipped during a send, which is waited for instead. The flags asking_ and
// closing_ keep repeated close attempts from starting a second question or a second wait. An
// accepted close also deletes the window, through WA_DeleteOnClose.
void ComposeWindow::closeEvent(QCloseEvent *event)
{
    // Typed text is not thrown away without a question.
    if (model_ && !closeConfirmed_ && !model_->sending() && model_->hasTypedText()) {
        event->ignore();
        if (!asking_) {
            asking_ = true;
            fireAndForget(askToClose(), QStringLiteral("compose close"));
        }
        return;
    }
    // A send under way finishes first: the window closes when it has ended.
    if (model_ && model_->sending()) {
        event->ignore();
        if (!closing_) {
            closing_ = true;
            fireAndForget(closeAfterSend(), QStringLiteral("compose close"));
        }
        return;
    }
    // Ends a countdown that is still running, so the mail is not sent after its window has closed.
    if (model_)
        model_->close();
    QWidget::closeEvent(event);
}

QCoro::Task<> openComposeFor(QWidget *context, AppState &state, WindowServices &services, ComposeRequest request)
{
    const ComposeMode mode = ComposeModes::from(state.settings().value(QStringLiteral("compose_mode")).value_or(QString()));
    // A request that already carries a draft stays in the dialog even in window mode.
    if (mode == ComposeMode::window && ComposeWindows::supported() && !request.draft) {
        ComposeDraft draft;
        draft.to = request.to;
        draft.cc = request.cc;
        draft.bcc = request.bcc;
        draft.subject = request.subject;
        draft.body = request.body;
        // Only the ids travel; the new window looks the mails up through its own state.
        draft.replyToId = request.replyTo ? std::optional<qint64>(request.replyTo->id) : std::nullopt;
        draft.forwardId = request.forward ? std::optional<qint64>(request.forward->id) : std::nullopt;
        draft.replyAll = request.replyAll;
        draft.aiDraft = request.aiDraft;
        std::optional<QString> failure;
        try {
            // The draft is passed as a copy and the request's fields were not moved, so the dialog
            // below still has everything if this fails.
            auto opened = ComposeWindows::open(draft);
            co_await std::move(opened);
            co_return;
        } catch (const std::exception &e) {
            // The text is kept for use after the handler, since C++ does not allow co_await inside
            // a catch block and the fallback has to await.
            failure = failureText(e);
        }
        qDebug().noquote() << QStringLiteral("ayrı pencere açılamadı, uygulama içinde açılıyor: ") + *failure;
    }
    // Checked only here because a separate window needs no context; without one the dialog has
    // nowhere to appear and the request ends silently.
    if (!context)
        co_return;
    ComposeOpening opening;
    opening.replyTo = request.replyTo;
    opening.forward = request.forward;
    opening.replyAll = request.replyAll;
    opening.aiDraft = request.aiDraft;
    opening.to = request.to;
    opening.cc = request.cc;
    opening.bcc = request.bcc;
    opening.subject = request.subject;
    opening.body = request.body;
    opening.draft = std::move(request.draft);
    opening.notice = request.notice;
    // After a failed window the mode is still window, so the fallback opens at normal size.
    opening.fullscreen = mode == ComposeMode::fullscreen;
    auto shown = showComposeDialog(context, state, services, std::move(opening));
    co_await std::move(shown);
}
