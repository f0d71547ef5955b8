/*
 * Ties the main window's life to a tray icon. init calls setUp at once, gives up when there is no
 * backend, or polls until a tray comes; setUp connects the icon and puts an event filter on the
 * window. From then on a close of the window ends in onWindowClose, which hides it or calls quit.
 * quit passes through readyToQuit when mail could be lost, and then reaches end. active_ says that
 * closes are caught, settling_ that a quit is being decided and quitting_ that the end has begun.
 */
#include "ui/program/app_tray.h"

#include "core/async.h"
#include "core/failure.h"
#include "platform/program_icon.h"
#include "state/app_state.h"
#include "state/window_settings.h"
#include "store/app_db.h"
#include "ui/program/mail_notifier.h"
#include "ui/program/quit_guard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QIcon>

AppTray::AppTray(AppState &state, MailNotifier &notifier, QWidget *window, std::unique_ptr<TrayBackend> backend,
                 Hooks hooks, ProgramTimings timings)
    : state_(state), notifier_(notifier), window_(window), backend_(std::move(backend)), hooks_(std::move(hooks)),
      timings_(timings)
{
}

AppTray::~AppTray()
{
    if (window_)
        window_->removeEventFilter(this);
}

QList<TrayBackend::MenuEntry> AppTray::menu()
{
    return {
        {QStringLiteral("open"), QStringLiteral("Tolvi Mail'i aç")},
        {QStringLiteral("compose"), QStringLiteral("Yeni mail")},
        {QStringLiteral("sync"), QStringLiteral("Şimdi senkronize et")},
        {QString(), QString()},
        {QStringLiteral("quit"), QStringLiteral("Çıkış")},
    };
}

QString AppTray::toolTipFor(const AppState &state)
{
    // Only inboxes count: two accounts with 3 and 4 unread there give 7, whatever their other
    // folders hold.
    qint64 unread = 0;
    for (const QList<MailFolder> &folders : state.list().foldersByAccount())
        for (const MailFolder &folder : folders)
            if (folder.role == FolderRole::inbox)
                unread += folder.unread;
    if (unread < 1)
        return QStringLiteral("Tolvi Mail");
    return QStringLiteral("Tolvi Mail · %1 okunmamış").arg(unread);
}

void AppTray::init()
{
    if (!backend_) {
        fail(QStringLiteral("sistem tepsisi yok"));
        return;
    }
    if (backend_->available()) {
        setUp();
        return;
    }
    // No tray yet: at login the panel that holds it may still be starting. Until it comes the
    // close button ends the program.
    QApplication::setQuitOnLastWindowClosed(true);
    waiting_ = true;
    poll_ = new QTimer(this);
    poll_->setInterval(timings_.trayPoll);
    connect(poll_, &QTimer::timeout, this, &AppTray::lookForTray);
    poll_->start();
    // Running out of time ends only the wait at start; poll_ goes on, so a later tray is still
    // found. startWaitOver comes once in either case, because both places check and clear
    // waiting_.
    QTimer::singleShot(timings_.trayWait, this, [this] {
        if (!waiting_)
            return;
        waiting_ = false;
        qDebug().noquote() << QStringLiteral("tepsi simgesi kurulamadı: sistem tepsisi yok");
        Q_EMIT startWaitOver();
    });
}

void AppTray::lookForTray()
{
    if (quitting_ || !backend_->available())
        return;
    // Stopped before setUp, which must run only once: a second run would connect the signals
    // twice.
    poll_->stop();
    setUp();
    if (waiting_) {
        waiting_ = false;
        Q_EMIT startWaitOver();
    }
}

void AppTray::setUp()
{
    window_->installEventFilter(this);
    backend_->setIcon(QIcon(programIconFile(QStringLiteral("tolvi-mail.ico"))));
    backend_->setMenu(menu());
    connect(backend_.get(), &TrayBackend::leftPressed, this, [this] { fireAndForget(show(), QStringLiteral("tray show")); });
    connect(backend_.get(), &TrayBackend::menuChosen, this, &AppTray::onMenu);
    connect(&state_, &AppState::changed, this, [this] { updateToolTip(); });
    updateToolTip();
    backend_->setVisible(true);
    active_ = true;
    // The last window closing (hidden to the tray) does not end the program while the tray lives.
    QApplication::setQuitOnLastWindowClosed(false);
    QTimer::singleShot(timings_.trayPromotion, this, [this] { promoteOnce(); });
}

void AppTray::fail(const QString &error)
{
    qDebug().noquote() << QStringLiteral("tepsi simgesi kurulamadı: ") + error;
    active_ = false;
    if (window_)
        window_->removeEventFilter(this);
    QApplication::setQuitOnLastWindowClosed(true);
}

bool AppTray::closeToTray() const
{
    // A setting that was never stored also differs from "0", so closing to the tray is the
    // default.
    return state_.settings().value(QStringLiteral("close_to_tray")) != QStringLiteral("0");
}

void AppTray::updateToolTip()
{
    const QString text = toolTipFor(state_);
    if (text == toolTip_)
        return;
    toolTip_ = text;
    backend_->setToolTip(text);
}

QCoro::Task<> AppTray::show()
{
    if (!window_)
        co_return;
    // showNormal would also undo a maximised window, so it is used only for a minimised one.
    if (window_->isMinimized())
        window_->showNormal();
    else
        window_->show();
    window_->raise();
    window_->activateWindow();
    co_return;
}

void AppTray::onMenu(const QString &key)
{
    if (key == QLatin1String("open")) {
        fireAndForget(show(), QStringLiteral("tray open"));
    } else if (key == QLatin1String("compose")) {
        // The pointer is a parameter, not a capture: parameters are copied into the coroutine's
        // frame, while captures would die with this temporary lambda. It is checked again after
        // the wait because the tray may be gone by then.
        fireAndForget([](QPointer<AppTray> self) -> QCoro::Task<> {
            auto shown = self->show();
            co_await std::move(shown);
            if (self && self->hooks_.openCompose)
                self->hooks_.openCompose();
        }(QPointer<AppTray>(this)), QStringLiteral("tray compose"));
    } else if (key == QLatin1String("sync")) {
        fireAndForget(state_.sync().syncAll(), QStringLiteral("tray sync"));
    } else if (key == QLatin1String("quit")) {
        quit();
    }
}

bool AppTray::eventFilter(QObject *watched, QEvent *event)
{
    // Ignoring the event keeps the window from closing, and returning true keeps the event from
    // the window's own handler. Without a tray, or once end has begun, the close goes through.
    if (watched == window_ && event->type() == QEvent::Close && active_ && !quitting_) {
        static_cast<QCloseEvent *>(event)->ignore();
        onWindowClose();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void AppTray::onWindowClose()
{
    if (!closeToTray()) {
        quit();
        return;
    }
    window_->hide();
    notifier_.setFocused(false);
    WindowSettings &settings = state_.settings();
    if (settings.value(QStringLiteral("tray_hint_shown")))
        return;
    // Stored before present is started, whose end is not awaited, so the next close finds the
    // mark.
    state_.settings().setValue(QStringLiteral("tray_hint_shown"), QStringLiteral("1"));
    NotifyItem hint;
    hint.account = QStringLiteral("saatin yanındaki simgeden açılır");
    hint.title = QStringLiteral("Tolvi Mail çalışmaya devam ediyor");
    hint.subject = QStringLiteral("Yeni mailler gelince haber vereceğim.");
    hint.preview = QStringLiteral("Tamamen kapatmak için simgeye sağ tıklayıp \"Çıkış\"ı seçin.");
    hint.date = QDateTime::currentMSecsSinceEpoch();
    hint.test = true;
    // A silent desktop alert of 8 seconds, whatever the notification settings say of sound,
    // style and display time.
    const NotifySettings style = NotifySettings::parse(settings.value(QStringLiteral("notify")))
                                     .copyWith({.style = NotifyStyle::desktop, .sound = NotifySound::none, .seconds = 8});
    fireAndForget(notifier_.present({hint}, style), QStringLiteral("tray hint"));
}

void AppTray::quit()
{
    if (!quitWouldLoseMail()) {
        end();
        return;
    }
    // A second quit while the first one waits is dropped, so the questions are not asked twice.
    if (settling_)
        return;
    settling_ = true;
    fireAndForget([](QPointer<AppTray> self) -> QCoro::Task<> {
        auto ready = readyToQuit([self] {
            if (self)
                fireAndForget(self->show(), QStringLiteral("quit"));
        });
        const bool yes = co_await std::move(ready);
        if (!self)
            co_return;
        // Cleared for both answers, so a quit that was stopped can be tried again.
        self->settling_ = false;
        if (yes)
            self->end();
    }(QPointer<AppTray>(this)), QStringLiteral("quit"));
}

bool AppTray::sessionEnding(bool canAsk)
{
    if (!canAsk || !quitWouldLoseMail())
        return false;
    quit();
    return true;
}

void AppTray::end()
{
    // Set first, so that the event filter lets closes through and lookForTray sets up no icon from
    // here on.
    quitting_ = true;
    if (active_)
        backend_->setVisible(false);
    active_ = false;
    if (window_)
        window_->hide();
    // Needed because setUp turned off quitting with the last window: hiding it alone would leave
    // the event loop running.
    QCoreApplication::exit(0);
}

void AppTray::promoteOnce()
{
    if (qEnvironmentVariableIsSet("TOLVI_DATA_DIR") || !hooks_.promote)
        return;
    try {
        if (state_.settings().value(QStringLiteral("tray_promoted")))
            return;
        // Remembered only on success; after false or an exception the next setUp tries again.
        if (hooks_.promote())
            state_.settings().setValue(QStringLiteral("tray_promoted"), QStringLiteral("1"));
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("tepsi simgesi görünür yapılamadı: ") + failureText(e);
    }
}
