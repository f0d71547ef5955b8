#include "ui/program/main_start.h"

#include "core/async.h"
#include "core/failure.h"
#include "core/json.h"
#include "core/pool_task.h"
#include "import/outlook_importer.h"
#include "state/app_state.h"
#include "state/mail_lookups.h"
#include "store/app_db.h"
#include "ui/alerts/in_app_notifications.h"
#include "ui/alerts/new_mail_notifier.h"
#include "ui/compose/handover_folder.h"
#include "ui/compose/pending_send_folder.h"
#include "ui/program/app_tray.h"
#include "ui/program/demo_switches.h"
#include "ui/program/focus_tracker.h"
#include "ui/program/mail_notifier.h"
#include "ui/program/main_channel.h"
#include "ui/program/secondary_windows.h"
#include "ui/program/tray_backend.h"
#include "ui/program/window_channel.h"
#include "ui/shell/main_program.h"
#include "ui/shell/main_window.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>
#include <qcoro/qcorotimer.h>

MainStart::MainStart(std::unique_ptr<AppDb> db, MainStartOptions options) : options_(std::move(options))
{
    sweepOutlookLeftovers(); // the single instance runs no import yet: what is there was left by a crash
    program_ = std::make_unique<MainProgram>(std::move(db), options_.state);
    AppState &state = program_->state();
    MainWindow &window = program_->window();
    notifier_ = options_.notifier ? options_.notifier(state) : makeMailNotifier(state);
    state.sync().setOnNewMails([notifier = notifier_.get()](QList<qint64> ids) { return notifier->onNewMails(ids); });
    window.alerts()->setNotifier(notifier_.get());
    new FocusTracker(&window, *notifier_);
    hidden_ = startsHidden(options_.arguments);
    if (hidden_)
        notifier_->setFocused(false); // new mail is announced as if the window were behind others

    AppTray::Hooks hooks;
    hooks.openCompose = [w = QPointer<MainWindow>(&window)] {
        if (w)
            fireAndForget(w->openCompose(w, ComposeRequest{}), QStringLiteral("tray compose"));
    };
    hooks.promote = options_.promote;
    tray_ = std::make_unique<AppTray>(state, *notifier_, &window,
                                      options_.tray ? options_.tray() : systemTray(), std::move(hooks), options_.timings);
    tray_->init();
    // The session ends: a mail on its way or typed text makes it wait while the quit asks.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, tray_.get(), [tray = tray_.get()](QSessionManager &manager) {
        if (tray->sessionEnding(manager.allowsInteraction())) {
            manager.cancel();
            manager.release();
        }
    });

    WindowChannel::main().setHandler(MainChannelHandler(*notifier_, [tray = QPointer<AppTray>(tray_.get())]() -> QCoro::Task<> {
        if (tray) {
            auto shown = tray->show();
            co_await std::move(shown);
        }
    }, [state = QPointer<AppState>(&state)](QString note) {
        // A compose window sent a mail: the lists now, a quick quiet sync a little later; what
        // the window could not keep (the Sent copy) in the error bar.
        if (!state)
            return;
        if (!note.isEmpty())
            state->bars().setErrorText(note);
        fireAndForget(state->list().refresh(), QStringLiteral("lists after send"));
        QTimer::singleShot(state->timings().syncAfterSend, state, [state] {
            if (state)
                fireAndForget(state->sync().syncAll(SyncAllOptions{true, true, true}), QStringLiteral("sync after send"));
        });
    }));
    HandoverFolder::sweep(); // what a crash left between a pop-out and its window

    // Hidden only where the tray can bring the window back: a hidden start without a tray yet
    // waits for one (the panel may start after the program at login) and shows the window when
    // the wait ends without it. Placed either way, for when it shows.
    if (!hidden_ || (!tray_->active() && !tray_->waiting())) {
        program_->show();
    } else {
        program_->place();
        if (tray_->waiting())
            QObject::connect(tray_.get(), &AppTray::startWaitOver, &program_->window(), [this] {
                if (!tray_->active())
                    program_->show();
            });
    }

    fireAndForget(reopenLeftSends(), QStringLiteral("left sends"));
    if (DemoSwitches::read(options_.environment).any())
        fireAndForget(runDemos(), QStringLiteral("demo"));
}

QCoro::Task<> MainStart::reopenLeftSends()
{
    static QThreadPool *pool = newOwnPool(QStringLiteral("left-sends"), 1);
    const AliveToken::Guard alive = alive_->guard();
    auto taken = runOnPool<QList<PendingSendFolder::Left>>(*pool, [] { return PendingSendFolder::takeLeftOver(); });
    const QList<PendingSendFolder::Left> left = co_await std::move(taken);
    if (!alive || left.isEmpty())
        co_return;
    fireAndForget(bringToFront(), QStringLiteral("left sends"));
    MainWindow &window = program_->window();
    AppState &state = program_->state();
    for (const PendingSendFolder::Left &send : left) {
        ComposeRequest request;
        if (send.draft.replyToId)
            request.replyTo = state.lookups().mail(*send.draft.replyToId);
        if (send.draft.forwardId && !request.replyTo)
            request.forward = state.lookups().mail(*send.draft.forwardId);
        request.replyAll = send.draft.replyAll;
        request.draft = send.draft;
        // Nothing is sent again without the user.
        request.notice = send.mayHaveGone
                             ? QStringLiteral("Bu mail gönderilemedi; gönderilmiş olabilir. Göndermeden önce Gönderilmiş klasörünü kontrol edin.")
                             : QStringLiteral("Bu mail gönderilmedi: program, gönderim bitmeden kapandı.");
        fireAndForget(window.openCompose(&window, std::move(request)), QStringLiteral("left send"));
    }
}

MainStart::~MainStart()
{
    WindowChannel::main().setHandler({});
    alive_.reset();
    tray_.reset();
    program_.reset(); // the state closes its writer and the store
}

bool MainStart::startsHidden(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--hidden"));
}

QCoro::Task<> MainStart::bringToFront()
{
    auto shown = tray_->show();
    co_await std::move(shown);
}

QCoro::Task<> MainStart::runDemos()
{
    const AliveToken::Guard alive = alive_->guard();
    const DemoSwitches demo = DemoSwitches::read(options_.environment);
    auto pause = QCoro::sleepFor(options_.timings.demoStart);
    co_await std::move(pause);
    if (!alive)
        co_return;
    if (demo.compose) {
        MainWindow &window = program_->window();
        const auto inApp = [&window] {
            fireAndForget(window.openCompose(&window, ComposeRequest{}), QStringLiteral("demo compose"));
        };
        if (*demo.compose == QLatin1String("window")) {
            // A compose window that cannot be made falls back to the composer in the window.
            try {
                if (!SecondaryWindows::instance().open(SecondaryWindows::composeArguments(DemoSwitches::emptyDraft())))
                    inApp();
            } catch (const std::exception &e) {
                qDebug().noquote() << QStringLiteral("ayrı pencere açılamadı, uygulama içinde açılıyor: ") + failureText(e);
                inApp();
            }
        } else {
            inApp();
        }
        ++demoSteps_;
    }
    if (demo.notify) {
        notifier_->setFocused(false);
        for (int i = 0; i < demo.notifyCount; ++i) {
            auto shown = notifier_->test();
            co_await std::move(shown);
            if (!alive)
                co_return;
            ++demoSteps_;
            auto gap = QCoro::sleepFor(std::chrono::milliseconds(demo.notifyGapMs));
            co_await std::move(gap);
            if (!alive)
                co_return;
        }
    }
}
