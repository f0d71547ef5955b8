// The tray of the main window, on a fake tray: menu, tooltip, closing to the tray with its
// one-time hint, quitting, and the one-time promotion.
#include "mail/mail_service_exception.h"
#include "ui/compose/compose_view.h"
#include "ui/compose/compose_view_model.h"
#include "program_rig.h"
#include "support/statements_on.h"

#include "ui/shell/window_notice.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTest>

namespace {

// Notes whether a widget was ever shown.
class ShowSpy : public QObject {
public:
    ShowSpy(QWidget *widget, bool *shown) : shown_(shown) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            *shown_ = true;
        return false;
    }

private:
    bool *shown_;
};

} // namespace

class TestProgramTray : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuAndIcon()
    {
        ProgramRig p;
        p.run();
        QVERIFY(p.start->tray().active());
        QVERIFY(p.tray.visible);
        QVERIFY(p.tray.hasIcon);
        QStringList menu;
        for (const TrayBackend::MenuEntry &entry : p.tray.menu)
            menu << entry.key + u'=' + entry.label;
        QCOMPARE(menu, (QStringList{"open=Tolvi Mail'i aç", "compose=Yeni mail", "sync=Şimdi senkronize et", "=", "quit=Çıkış"}));
    }

    // Only unread mail in the inboxes counts; the tooltip is set again only when it changes.
    void toolTipCountsUnreadInboxes()
    {
        ProgramRig p;
        const Account account = p.rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ornek.test"));
        p.rig.addMail(*account.id, QStringLiteral("Çöpte"), {}, p.rig.trashOf(*account.id));
        p.run();
        QCOMPARE(p.tray.toolTip, QStringLiteral("Tolvi Mail"));
        p.rig.addMail(*account.id, QStringLiteral("Bir"));
        p.rig.addMail(*account.id, QStringLiteral("İki"));
        wait(p.state().list().refresh());
        QTRY_COMPARE(p.tray.toolTip, QStringLiteral("Tolvi Mail · 2 okunmamış"));
        const int set = p.tray.toolTips.size();
        wait(p.state().list().refresh());
        QCOMPARE(p.tray.toolTips.size(), set);
        QCOMPARE(p.tray.toolTips, (QStringList{"Tolvi Mail", "Tolvi Mail · 2 okunmamış"}));
    }

    void closeHidesToTrayWithOneHint()
    {
        ProgramRig p;
        // The user's own settings change nothing of the hint: silent, a desktop alert, 8 seconds.
        p.rig.db->setSetting(QStringLiteral("notify"), QStringLiteral(R"({"style":"inApp","sound":"kristal","seconds":0})"));
        p.run();
        QVERIFY(p.window().isVisible());
        QVERIFY(!QApplication::quitOnLastWindowClosed());
        std::optional<WindowWritesOn> windowWrites(std::in_place, *p.rig.db);
        QVERIFY(!p.window().close()); // the close button only hides
        QVERIFY(!p.window().isVisible());
        QVERIFY(!p.notifier->focused());
        QCOMPARE(p.notifier->presented.size(), 1);
        const NotifyItem &hint = p.notifier->presented[0];
        QCOMPARE(hint.title, QStringLiteral("Tolvi Mail çalışmaya devam ediyor"));
        QCOMPARE(hint.account, QStringLiteral("saatin yanındaki simgeden açılır"));
        QCOMPARE(hint.preview, QStringLiteral("Tamamen kapatmak için simgeye sağ tıklayıp \"Çıkış\"ı seçin."));
        QVERIFY(hint.test);
        QCOMPARE(hint.mailId, 0);
        QCOMPARE(hint.color, 0xff1d4ed8u);
        QCOMPARE(p.notifier->styles[0].sound, NotifySound::none);
        QCOMPARE(p.notifier->styles[0].style, NotifyStyle::desktop);
        QCOMPARE(p.notifier->styles[0].seconds, 8);
        QCOMPARE(p.rig.db->setting(QStringLiteral("tray_hint_shown")), QStringLiteral("1"));
        // Stored through the store's writer, never on the window's connection.
        const std::unique_ptr<AppDb> committed = AppDb::openAt(p.rig.db->path());
        QTRY_COMPARE(committed->setting(QStringLiteral("tray_hint_shown")), QStringLiteral("1"));
        QCOMPARE(windowWrites->statements(), QStringList());
        windowWrites.reset();
        // A left press brings it back; the second close shows no hint.
        p.fakeTray->pressLeft();
        QTRY_VERIFY(p.window().isVisible());
        p.window().close();
        QVERIFY(!p.window().isVisible());
        QCOMPARE(p.notifier->presented.size(), 1);
    }

    void closeQuitsWhenTurnedOff()
    {
        ProgramRig p;
        p.rig.db->setSetting(QStringLiteral("close_to_tray"), QStringLiteral("0"));
        p.run();
        QVERIFY(!p.start->tray().closeToTray());
        p.window().close();
        QVERIFY(!p.tray.visible); // the icon went first
        QVERIFY(!p.start->tray().active());
        QVERIFY(p.notifier->presented.isEmpty());
    }

    // Without a tray the window is shown once the wait for one at start is over, even for
    // --hidden, and its close button ends the program; a tray that comes later still gets the icon.
    void withoutTrayClosingQuits()
    {
        ProgramRig p;
        p.tray.available = false;
        p.run({QStringLiteral("--hidden")});
        QTRY_VERIFY(p.window().isVisible());
        QVERIFY(!p.start->tray().waiting());
        QVERIFY(!p.start->tray().active());
        QVERIFY(QApplication::quitOnLastWindowClosed());
        QVERIFY(p.window().close());
        QVERIFY(!p.window().isVisible());
        QVERIFY(p.notifier->presented.isEmpty());

        p.window().show();
        p.tray.available = true;
        QTRY_VERIFY(p.start->tray().active());
        QVERIFY(p.tray.visible);
        QVERIFY(!p.window().close()); // now it hides to the tray
        QVERIFY(!p.window().isVisible());
    }

    // Started at login before the panel: the hidden window waits for the tray, which then gets
    // the icon; the window never showed, and its close button hides it.
    void hiddenStartWaitsForTheTray()
    {
        ProgramRig p;
        p.tray.available = false;
        MainStartOptions options = p.options({QStringLiteral("--hidden")});
        options.timings.trayWait = std::chrono::hours(1);
        options.timings.trayPoll = std::chrono::milliseconds(1);
        p.run(std::move(options));
        QVERIFY(p.start->tray().waiting());
        QVERIFY(!p.tray.visible);
        bool everShown = false;
        ShowSpy spy(&p.window(), &everShown);
        QCoreApplication::processEvents();
        QVERIFY(!p.window().isVisible());
        p.tray.available = true;
        QTRY_VERIFY(p.start->tray().active());
        QVERIFY(!p.start->tray().waiting());
        QVERIFY(p.tray.visible);
        QVERIFY(p.tray.hasIcon);
        QVERIFY(!everShown);
        QVERIFY(!QApplication::quitOnLastWindowClosed());
        p.fakeTray->pressLeft();
        QTRY_VERIFY(p.window().isVisible());
        QVERIFY(!p.window().close());
        QVERIFY(!p.window().isVisible());
        QCOMPARE(p.notifier->presented.size(), 1);
    }

    void menuChoices()
    {
        ProgramRig p;
        p.run({QStringLiteral("--hidden")});
        QVERIFY(!p.window().isVisible());
        p.fakeTray->choose(QStringLiteral("open"));
        QTRY_VERIFY(p.window().isVisible());
        p.window().showMinimized();
        QTRY_VERIFY(p.window().isMinimized());
        p.fakeTray->choose(QStringLiteral("open"));
        QTRY_VERIFY(!p.window().isMinimized());
        // "Yeni mail" on a hidden window: shown first, then the composer.
        p.window().hide();
        p.fakeTray->choose(QStringLiteral("compose"));
        QTRY_VERIFY(p.window().isVisible());
        QTRY_VERIFY(p.window().findChild<ComposeView *>());
        p.fakeTray->choose(QStringLiteral("quit"));
        QVERIFY(!p.tray.visible);
        QVERIFY(!p.window().isVisible());
    }

    // Every way out asks about typed text as the composer's own close does: the tray's "Çıkış"
    // (the hidden window shown for the question) and the session's end; "Yazmaya devam et" keeps
    // the program and the text. A send that fails while quitting stops the quit and shows why.
    void quitAsksAboutTypedText()
    {
        ProgramRig p;
        p.rig.addAccount(AccountKind::imap, QStringLiteral("ayse@example.com"));
        p.rig.db->setSetting(QStringLiteral("send.undo_seconds"), QStringLiteral("600"));
        p.run({QStringLiteral("--hidden")});
        p.fakeTray->choose(QStringLiteral("compose"));
        QTRY_VERIFY(p.window().findChild<ComposeView *>());
        QPointer<ComposeViewModel> composer = p.window().findChild<ComposeView *>()->model();
        composer->setSubject(QStringLiteral("Yarım kalan"));
        p.window().hide();
        QVERIFY(!p.start->tray().sessionEnding(false)); // nothing may be asked: the session goes on
        const auto answer = [&p](const char *button) {
            const QString name = QStringLiteral("compose-close-question_") + QLatin1String(button);
            QTRY_VERIFY(p.window().findChild<QPushButton *>(name));
            QTest::mouseClick(p.window().findChild<QPushButton *>(name), Qt::LeftButton);
            QTRY_VERIFY(!p.window().findChild<QPushButton *>(name));
        };

        p.fakeTray->choose(QStringLiteral("quit"));
        QTRY_VERIFY(p.window().isVisible());
        answer("cancel");
        QTRY_VERIFY(!p.start->tray().quitting());
        QVERIFY(p.tray.visible);
        QVERIFY(composer);
        QCOMPARE(composer->subject(), QStringLiteral("Yarım kalan"));

        // A countdown whose send fails: the quit stops before any question, the error shown.
        composer->setTo(QStringLiteral("mehmet@example.com"));
        // (Not wait(): an earlier case's quit ended the event loop, so a nested exec returns at once.)
        fireAndForget(composer->send(), QStringLiteral("send"));
        QTRY_VERIFY(composer->undoing());
        p.rig.fake.failNext(FakeMailBackend::Op::send,
                            std::make_exception_ptr(MailServiceException(QStringLiteral("Gönderilemedi: 550 kutu dolu"))));
        p.fakeTray->choose(QStringLiteral("quit"));
        QTRY_COMPARE(composer->error(), QStringLiteral("Gönderilemedi: 550 kutu dolu"));
        QTRY_VERIFY(!p.start->tray().quitting());
        QVERIFY(!p.window().findChild<QPushButton *>(QStringLiteral("compose-close-question_accept")));
        QVERIFY(p.tray.visible);

        // The session's end waits and asks; agreeing ends the program.
        QVERIFY(p.start->tray().sessionEnding(true));
        answer("accept");
        QTRY_VERIFY(!p.tray.visible);
    }

    void syncFromTheMenu()
    {
        ProgramRig p;
        const Account account = p.rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ornek.test"));
        p.run();
        p.fakeTray->choose(QStringLiteral("sync"));
        QTRY_COMPARE(p.rig.fake.syncCount(*account.id), 1);
    }

    void promotionOnce()
    {
        // Skipped for good while TOLVI_DATA_DIR is present.
        {
            ProgramRig p;
            p.run();
            QTest::qWait(0);
            QCoreApplication::processEvents();
            QCOMPARE(p.promotions, 0);
        }
        ProgramRig p;
        const QByteArray dataDir = qgetenv("TOLVI_DATA_DIR");
        qunsetenv("TOLVI_DATA_DIR");
        p.promoteAnswer = false;
        p.run();
        QTRY_COMPARE(p.promotions, 1);
        QVERIFY(!p.rig.db->setting(QStringLiteral("tray_promoted"))); // tried again next start
        p.start.reset();
        ProgramRig q;
        qunsetenv("TOLVI_DATA_DIR");
        q.run();
        QTRY_COMPARE(q.promotions, 1);
        QCOMPARE(q.rig.db->setting(QStringLiteral("tray_promoted")), QStringLiteral("1"));
        qputenv("TOLVI_DATA_DIR", dataDir);
    }
};

QTEST_MAIN(TestProgramTray)
#include "test_program_tray.moc"
