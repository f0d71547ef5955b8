// The main window's start-up in its order, with and without accounts and hidden, and the
// demonstration switches.
#include "ui/compose/compose_view.h"
#include "core/failure.h"
#include "program_rig.h"
#include "core/json.h"
#include "ui/program/demo_switches.h"
#include "ui/program/native_window.h"
#include "ui/program/secondary_windows.h"
#include "ui/alerts/in_app_notifications.h"
#include "ui/assistant/assistant_panel.h"
#include "ui/commands/window_commands.h"
#include "ui/list/list_empty_state.h"
#include "ui/list/mail_list_model.h"
#include "ui/list/mail_list_pane.h"
#include "ui/list/mail_list_view.h"
#include "ui/program/window_channel.h"
#include "ui/shell/home_shell.h"
#include "ui/shell/welcome_screen.h"
#include "ui/shell/window_notice.h"
#include "ui/update/update_controller.h"
#include "ui/update/update_gate.h"
#include "store/db.h"

#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

namespace {

// Starts the main window in this process through ProgramRig, and runs the real executable as a
// child where the start must fail before a window exists. A test prepares accounts, mails and
// options first, then calls run(), and lets the event loop turn to see what follows: the first
// list, the sync, the demonstrations. Each rig belongs to its test, but WindowChannel::main() and
// SecondaryWindows::instance() are shared by the whole process, so a handler or builder left on
// them would reach later tests. The environments built here hold just the pairs given, so the
// shell's variables cannot leak into a row.
QProcessEnvironment environmentOf(const QStringList &pairs)
{
    QProcessEnvironment environment;
    // The name ends at the first "=" and the rest, further signs included, is the value.
    // "TOLVI_DATA_DIR=" thus makes a variable that exists and is empty, which differs from one
    // that is absent.
    for (const QString &pair : pairs)
        environment.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    return environment;
}

} // namespace

class TestProgramStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutAccountsShowsWelcome()
    {
        ProgramRig p;
        p.run();
        QVERIFY(p.window().isVisible());
        QVERIFY(p.window().shell()->welcome() && p.window().shell()->welcome()->isVisible());
        QVERIFY(!p.start->hidden());
        QVERIFY(p.notifier->focused());
        // Placed at (10, 10) with 1480 × 900 where that fits, kept inside the work area (here
        // smaller) with its frame (the platform's margins) as far as the window's minimum size
        // lets it.
        const QRect area = p.window().screen()->availableGeometry();
        // QRect::right() is the last pixel inside, hence the + 1. On a 1920 × 1080 area at the
        // origin x may go up to 1920 - 1480 = 440 and y up to 180, so both stay 10. On a 1280 ×
        // 720 area the size shrinks to 1280 × 720 and the upper bounds are 0, so the window goes
        // to the corner.
        const QRect asked(QPoint(qBound(area.x(), 10, area.right() + 1 - qMin(1480, area.width())),
                                 qBound(area.y(), 10, area.bottom() + 1 - qMin(900, area.height()))),
                          QSize(qMin(1480, area.width()), qMin(900, area.height())));
        // The window's size excludes the frame and frameGeometry includes it; the difference is
        // added to the minimum size so that both sides of the comparison include the frame.
        const QSize frame = p.window().frameGeometry().size() - p.window().size();
        QCOMPARE(p.window().pos(), asked.topLeft());
        QCOMPARE(p.window().frameGeometry().size(), asked.size().expandedTo(p.window().minimumSizeHint() + frame));
    }

    // The shell is the window's content through the update gate and the in-app alert layer, which
    // let it fill the window while there is no update and no card; the controller is made once.
    void shellShowsThroughTheGateAndAlerts()
    {
        ProgramRig p;
        p.run();
        MainWindow &window = p.window();
        QWidget *shell = window.shell();
        // The cast gives null for a parent of another type, so these steps prove the nesting from
        // the inside out: shell, alerts, gate, window.
        auto *alerts = qobject_cast<InAppNotifications *>(shell->parentWidget());
        QVERIFY(alerts);
        auto *gate = qobject_cast<UpdateGate *>(alerts->parentWidget());
        QVERIFY(gate);
        QCOMPARE(gate->parentWidget(), &window);
        // Comparing the addresses of two calls shows that the second returns the same controller
        // and does not make another.
        QCOMPARE(&window.updates(), &window.updates());
        QCOMPARE(window.updates().phase(), UpdateController::Phase::idle);
        // A change reported while the phase is idle must not make the gate cover the shell.
        Q_EMIT window.updates().changed();
        QTRY_VERIFY(shell->isVisible());
        // The shell's rectangle in window coordinates equals the whole window, so neither layer
        // adds a margin.
        QCOMPARE(QRect(shell->mapTo(&window, QPoint(0, 0)), shell->size()), window.rect());
    }

    // With an account the start-up sync runs and hands its new mail to the notifier.
    void withAccountsSyncsIntoTheNotifier()
    {
        ProgramRig p;
        const Account account = p.rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ornek.test"));
        FakeMailBackend::SyncScript script;
        // The scripted sync stores a real mail and returns its id as the new one. The lambda may
        // hold p by reference because the fake backend belongs to the same rig.
        script.produce = [&p](AppDb &, const Account &a) { return QList<qint64>{p.rig.addMail(*a.id, QStringLiteral("Yeni"))}; };
        p.rig.fake.script(*account.id, script);
        MainStartOptions o = p.options();
        // The options are changed before run() takes them; this one makes the start-up sync run.
        o.state.autoSync = true;
        p.run(std::move(o));
        QTRY_COMPARE(p.rig.fake.syncCount(*account.id), 1);
        QTRY_COMPARE(p.notifier->calls, QStringList{QStringLiteral("new 1")});
        QVERIFY(p.window().shell()->working() && p.window().shell()->working()->isVisible());
    }

    // The window is built and shown before its first list is read (on the store's reader): the
    // list shows its placeholder, never "no mail", until the rows and counts come. The assistant
    // panel is made only when it is opened.
    void firstListComesAfterTheWindow()
    {
        ProgramRig p;
        const Account account = p.rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ornek.test"));
        // The first view lists important mail, so without this flag the three mails would be
        // stored but not shown there.
        for (int i = 0; i < 3; ++i)
            p.rig.addMail(*account.id, QStringLiteral("İleti %1").arg(i), {{QStringLiteral("important"), 1}});
        p.run();
        HomeShell *shell = p.window().shell();
        MailListPane *list = shell->listPane();
        QVERIFY(shell->working() && shell->working()->isVisible());
        // These checks must follow run() directly: a wait or a QTRY macro turns the event loop,
        // which could deliver the first rows and end the pending state.
        QVERIFY(p.state().list().firstPending());
        QCOMPARE(list->model()->rowCount(), 0);
        QVERIFY(!list->findChild<ListEmptyState *>()->isVisible());
        QVERIFY(!shell->assistantPanel());

        QTRY_VERIFY(list->view()->isVisible());
        QVERIFY(!p.state().list().firstPending());
        QCOMPARE(p.state().list().mails().size(), 3);
        // The model may have more rows than there are mails, so the exact number is checked on the
        // state's list and only a lower bound here.
        QVERIFY(list->model()->rowCount() >= 3);
        QCOMPARE(p.state().list().viewCounts().value(SmartView::inbox), 3);
        QVERIFY(p.state().list().foldersByAccount().contains(*account.id));

        // The panel did not exist before this command, so finding it afterwards shows that the
        // command made it.
        shell->commands()->action(QStringLiteral("assistant"))->trigger();
        QTRY_VERIFY(shell->assistantPanel() && shell->assistantPanel()->isVisible());
    }

    void hiddenStart_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("hidden") << QStringList{"--hidden"} << true;
        QTest::newRow("among others") << QStringList{"-x", "--hidden"} << true;
        // The switch must be a whole argument, at any position: one that merely starts or ends
        // with it, as in this row and the next, does not hide the window.
        QTest::newRow("only contains it") << QStringList{"--hidden=1"} << false;
        QTest::newRow("inside another") << QStringList{"x--hidden"} << false;
        QTest::newRow("none") << QStringList{} << false;
    }
    void hiddenStart()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, hidden);
        ProgramRig p;
        p.run(arguments);
        QCOMPARE(p.start->hidden(), hidden);
        QCOMPARE(p.window().isVisible(), !hidden);
        QCOMPARE(p.notifier->focused(), !hidden);
        if (!hidden)
            return;
        // The flag turns on only when the window first gains the focus; shown, the window is where
        // a start that was not hidden puts it.
        wait(p.start->bringToFront());
        QVERIFY(p.window().isVisible());
        const QRect area = p.window().screen()->availableGeometry();
        const QSize frame = p.window().frameGeometry().size() - p.window().size();
        QCOMPARE(p.window().frameGeometry().size(),
                 QSize(qMin(1480 + frame.width(), area.width()), qMin(900 + frame.height(), area.height()))
                     .expandedTo(p.window().minimumSizeHint() + frame));
        // Activates the window from code, so the focus flag does not depend on a window manager
        // giving it the focus.
        QApplication::setActiveWindow(&p.window());
        QTRY_VERIFY(p.notifier->focused());
        // The flag also goes back: a minimized window no longer counts as focused.
        p.window().showMinimized();
        QTRY_VERIFY(!p.notifier->focused());
    }

    // The main channel reaches this window's notifier and brings the window to the front.
    void mainChannelOpensMail()
    {
        ProgramRig p;
        // The start is hidden so that a visible window afterwards can only come from the openMail
        // call.
        p.run({QStringLiteral("--hidden")});
        Json arguments = Json::object();
        arguments["mailId"] = 9;
        const ChannelReply reply = wait(WindowChannel::main().invoke(QStringLiteral("openMail"), arguments));
        QCOMPARE(reply.kind, ChannelReply::Kind::success);
        QVERIFY(p.window().isVisible());
        QCOMPARE(p.notifier->calls, QStringList{QStringLiteral("open 9")});
        // Ending the start takes its handler off the shared channel. If it stayed, a later call
        // would reach a notifier and a window that are gone.
        p.start.reset();
        QCOMPARE(wait(WindowChannel::main().invoke(QStringLiteral("openMail"), arguments)).code, QStringLiteral("no_handler"));
    }

    // A failure before the window exists is printed (redacted) and ends the program with 1.
    void failureBeforeTheWindow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("printed");
        QTest::newRow("corrupt store") << "corrupt" << "Tolvi Mail başlatılamadı: file is not a database";
        // The expected text stops after the colon, as the test checks only that the message begins
        // this way.
        QTest::newRow("data folder is a file") << "file" << "Tolvi Mail başlatılamadı: Veri klasörü oluşturulamadı: ";
        // Nothing retries a start: the lock's text says what to do.
        QTest::newRow("store locked") << "locked"
                                      << "Tolvi Mail başlatılamadı: Veritabanı başka bir işlem tarafından kilitli. Veritabanını "
                                         "kullanan öteki programı (ya da Tolvi Mail'in öteki kopyasını) kapatıp Tolvi Mail'i yeniden açın.";
        // The data folder on a full tmpfs of its own (in a mount namespace).
        QTest::newRow("disk full") << "full" << "Tolvi Mail başlatılamadı: Disk dolu: {folder} klasöründe yer açın.";
    }
    void failureBeforeTheWindow()
    {
        QFETCH(QString, kind);
        QFETCH(QString, printed);
        QTemporaryDir folder;
        QString dataDir = folder.path();
        // Declared after the folder and alive to the end of the test: the lock lasts while the
        // program runs, and the connection closes before the folder is removed. It is filled in
        // the "locked" row alone.
        std::optional<Db> holder;
        if (kind == QLatin1String("corrupt") || kind == QLatin1String("file")) {
            // In the "corrupt" row the file takes the database's own name inside the data folder;
            // in the "file" row it becomes the data folder's path itself.
            QFile file(kind == QLatin1String("corrupt") ? folder.filePath(QStringLiteral("tolvi_mail.db")) : folder.filePath(QStringLiteral("veri")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A run of one repeated byte has no SQLite header, so opening it as a database must
            // fail.
            file.write(QByteArray(4096, '\x5a'));
            file.close();
            if (kind == QLatin1String("file"))
                dataDir = file.fileName();
        } else if (kind == QLatin1String("locked")) {
            // Another program holds the file locked for writing and reading.
            holder.emplace(folder.filePath(QStringLiteral("tolvi_mail.db")));
            // The transaction is left open on purpose: the exclusive lock ends with a commit or
            // with the connection, and neither comes before the program has ended.
            holder->exec(QStringLiteral("CREATE TABLE held (a); BEGIN EXCLUSIVE; INSERT INTO held VALUES (1)"));
        }
        QString program = QStringLiteral(TOLVI_MAIL_EXE);
        QStringList arguments;
        if (kind == QLatin1String("full")) {
            // Tries the namespace with a harmless command first. -r maps the user to root inside
            // it, which the mount needs; where the system refuses, or unshare is missing, the row
            // is skipped and does not fail.
            if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")}) != 0)
                QSKIP("no mount namespace here for a small tmpfs");
            // The shell mounts 64 KiB over the data folder and fills it by trying to write 1 MiB,
            // whose error is dropped. A failed mount ends with 77, which cannot pass for the
            // expected 1. In sh -c the argument after the script is $0, here the program; exec
            // replaces the shell with it, so the exit code is the program's own.
            arguments = {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("mount -t tmpfs -o size=64k tolvi \"$TOLVI_DATA_DIR\" || exit 77; "
                                        "head -c 1048576 /dev/zero > \"$TOLVI_DATA_DIR/ballast\" 2>/dev/null; exec \"$0\""),
                         program};
            // This must come after the arguments were built, because they take the executable's
            // path from the same variable.
            program = QStringLiteral("unshare");
        }
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TOLVI_DATA_DIR"), dataDir);
        // The offscreen platform lets the child start without a display, so that a missing one is
        // not the failure seen.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        run.setProcessEnvironment(environment);
        run.start(program, arguments);
        QVERIFY(run.waitForFinished(60000));
        // The failure has to be a regular exit with 1; a crash would also print something but is
        // not accepted.
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 1);
        const QString expected = QString(printed).replace(QStringLiteral("{folder}"), dataDir);
        const QString told = QString::fromUtf8(run.readAllStandardError());
        // The message may stand among other output, so it is searched for, and on failure the
        // whole output is shown.
        QVERIFY2(told.contains(expected), qPrintable(told));
    }

    void demoSwitchesRead_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("compose");
        QTest::addColumn<QString>("composeValue");
        QTest::addColumn<bool>("notify");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("gap");
        QTest::newRow("nothing") << QStringList{"TOLVI_DATA_DIR=/v"} << false << "" << false << 1 << 600;
        // Without TOLVI_DATA_DIR the other switches are ignored and the defaults stay: one
        // notification, a gap of 600 ms.
        QTest::newRow("without data dir") << QStringList{"TOLVI_NOTIFY_DEMO=1", "TOLVI_DEMO_COMPOSE=window"} << false << "" << false << 1 << 600;
        // Presence decides, not content: the empty data folder enables the switches, and the empty
        // compose switch is on with an empty value.
        QTest::newRow("empty data dir") << QStringList{"TOLVI_DATA_DIR=", "TOLVI_DEMO_COMPOSE="} << true << "" << false << 1 << 600;
        QTest::newRow("window") << QStringList{"TOLVI_DATA_DIR=/v", "TOLVI_DEMO_COMPOSE=window"} << true << "window" << false << 1 << 600;
        // Each number falls back on its own: the gap "x" becomes 600 while the count 3 is kept.
        QTest::newRow("notify, bad gap") << QStringList{"TOLVI_DATA_DIR=/v", "TOLVI_NOTIFY_DEMO=1", "TOLVI_NOTIFY_COUNT=3", "TOLVI_NOTIFY_GAP_MS=x"}
                                         << false << "" << true << 3 << 600;
        // Only the exact value 1 turns the notifications on; otherwise the count is not taken over
        // either and stays 1.
        QTest::newRow("notify, not exactly 1") << QStringList{"TOLVI_DATA_DIR=/v", "TOLVI_NOTIFY_DEMO=yes", "TOLVI_NOTIFY_COUNT=3"}
                                               << false << "" << false << 1 << 600;
        // 2.5 is not a whole number, so the count falls back to 1 and is not cut to 2; the valid
        // gap of 50 remains.
        QTest::newRow("notify, bad count") << QStringList{"TOLVI_DATA_DIR=/v", "TOLVI_NOTIFY_DEMO=1", "TOLVI_NOTIFY_COUNT=2.5", "TOLVI_NOTIFY_GAP_MS=50"}
                                           << false << "" << true << 1 << 50;
    }
    void demoSwitchesRead()
    {
        QFETCH(QStringList, environment);
        QFETCH(bool, compose);
        QFETCH(QString, composeValue);
        QFETCH(bool, notify);
        QFETCH(int, count);
        QFETCH(int, gap);
        const DemoSwitches demo = DemoSwitches::read(environmentOf(environment));
        // The optional tells a switch that is absent from one that is set but empty; comparing the
        // value alone would mix the two.
        QCOMPARE(demo.compose.has_value(), compose);
        QCOMPARE(demo.compose.value_or(QString()), composeValue);
        QCOMPARE(demo.notify, notify);
        QCOMPARE(demo.notifyCount, count);
        QCOMPARE(demo.notifyGapMs, gap);
    }

    void demosRun()
    {
        ProgramRig p;
        MainStartOptions o = p.options();
        o.environment = environmentOf({"TOLVI_DATA_DIR=", "TOLVI_DEMO_COMPOSE=", "TOLVI_NOTIFY_DEMO=1",
                                       "TOLVI_NOTIFY_COUNT=3", "TOLVI_NOTIFY_GAP_MS=0"});
        p.run(std::move(o));
        // Four steps: three notifications and one composer. The gap of 0 keeps the test from
        // waiting between them.
        QTRY_COMPARE(p.start->demoSteps(), 4);
        QCOMPARE(p.notifier->tests, 3);
        // Announced as if the window were behind others (until it gains the focus again).
        QCOMPARE(p.notifier->focusAtTests.value(0, true), false);
        // The composer in the window.
        QTRY_VERIFY(p.window().findChild<ComposeView *>());
    }

    // "window" asks for a compose window with the empty draft; when the compose window is
    // refused the composer of the main window opens instead.
    void demoComposeWindow()
    {
        // The text is compared as a whole, so the order of the keys counts, and empty fields must
        // be written too.
        const QString expected = QStringLiteral(
            "{\"type\":\"compose\",\"draft\":{\"fromId\":null,\"to\":\"\",\"body\":\"\",\"cc\":\"\",\"bcc\":\"\","
            "\"subject\":\"\",\"delta\":null,\"signatureId\":null,\"noSignature\":false,\"includeQuote\":true,"
            "\"replyToId\":null,\"forwardId\":null,\"replyAll\":false,\"aiDraft\":false,\"attachments\":[],\"edited\":false}}");
        QCOMPARE(SecondaryWindows::composeArguments(DemoSwitches::emptyDraft()), expected);
        {
            ProgramRig p;
            MainStartOptions o = p.options();
            o.environment = environmentOf({"TOLVI_DATA_DIR=/v", "TOLVI_DEMO_COMPOSE=window"});
            // The return type is spelled out because the body only throws; a deduced one would be
            // void and would not fit a builder that returns a widget.
            SecondaryWindows::instance().setBuilder(QStringLiteral("compose"), [](const Json &, NativeWindow &) -> QWidget * {
                throw Failure(QStringLiteral("pencere yok"));
            });
            // Must be set before run(). Qt Test also fails the test if this message never comes,
            // so it proves that the refusal was logged.
            QTest::ignoreMessage(QtDebugMsg, "ayrı pencere açılamadı, uygulama içinde açılıyor: pencere yok");
            p.run(std::move(o));
            // The refused window and the composer opened in its place count as one step.
            QTRY_COMPARE(p.start->demoSteps(), 1);
            QTRY_VERIFY(p.window().findChild<ComposeView *>());
        }
        // With a compose window to make, that window gets the draft and the composer stays shut.
        QStringList seen;
        // Both variables live outside the block because the builder on the shared instance refers
        // to them. The widget is owned here; the builder hands out a plain pointer.
        std::unique_ptr<QWidget> made;
        SecondaryWindows::instance().setBuilder(QStringLiteral("compose"), [&](const Json &arguments, NativeWindow &) {
            seen << json::dump(arguments);
            made = std::make_unique<QWidget>();
            return made.get();
        });
        {
            ProgramRig p;
            MainStartOptions o = p.options();
            o.environment = environmentOf({"TOLVI_DATA_DIR=/v", "TOLVI_DEMO_COMPOSE=window"});
            p.run(std::move(o));
            QTRY_COMPARE(p.start->demoSteps(), 1);
            QCOMPARE(seen, QStringList{expected});
            // An empty notice means the user was told of no failure, as the separate window
            // opened.
            QVERIFY(p.window().findChild<WindowNotice *>()->text().isEmpty());
        }
        // Registers the program's own builders again, so that no later test reaches the builder
        // above, whose captured variables end with this function.
        SecondaryWindows::instance().addProgramTypes();
    }
};

QTEST_MAIN(TestProgramStart)
#include "test_program_start.moc"
