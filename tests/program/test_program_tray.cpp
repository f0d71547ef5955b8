// The tray of the main window, on a fake tray: menu, tooltip, closing to the tray with its
// one-time hint, quitting, and the one-time promotion.
#include "ui/compose/compose_view.h"
#include "program_rig.h"
#include "support/statements_on.h"

#include "ui/shell/window_notice.h"

#include <QCloseEvent>
#include <QTest>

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
        p.state().list().refresh();
        QTRY_COMPARE(p.tray.toolTip, QStringLiteral("Tolvi Mail · 2 okunmamış"));
        const int set = p.tray.toolTips.size();
        p.state().list().refresh();
        QCOMPARE(p.tray.toolTips.size(), set);
        QCOMPARE(p.tray.toolTips, (QStringList{"Tolvi Mail", "Tolvi Mail · 2 okunmamış"}));
    }

    void closeHidesToTrayWithOneHint()
    {
        ProgramRig p;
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

    // Without a tray the window is shown even for --hidden, and its close button ends the program.
    void withoutTrayClosingQuits()
    {
        ProgramRig p;
        p.tray.available = false;
        p.run({QStringLiteral("--hidden")});
        QVERIFY(!p.start->tray().active());
        QVERIFY(p.window().isVisible());
        QVERIFY(QApplication::quitOnLastWindowClosed());
        QVERIFY(p.window().close());
        QVERIFY(!p.window().isVisible());
        QVERIFY(p.notifier->presented.isEmpty());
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
