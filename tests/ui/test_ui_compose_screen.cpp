// The composer's screen in both themes: a new mail, a reply with its AI field, attachment cards
// and an error, the undo countdown, the drop area, the forwarded mail's files loading, and the
// composer as a dialog in its window; its keys and its light/dark switch.
#include "compose_view_rig.h"
#include "support/test_paths.h"

#include "state/people_state.h"
#include "support/recording_window_services.h"
#include "ui/compose/compose_view.h"
#include "ui/compose/compose_windows.h"
#include "ui/compose/rich_body.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/window_overlay.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

class TestUiComposeScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<StateRig> rig;
    Account own;

    ComposeOpening replyOpening()
    {
        const qint64 id = rig->addMail(*own.id, QStringLiteral("Teklif hakkında"),
                                       {{QStringLiteral("from_name"), QStringLiteral("Mehmet Kaya")},
                                        {QStringLiteral("from_email"), QStringLiteral("mehmet@ornek.test")},
                                        {QStringLiteral("to_list"), QStringLiteral("ben@ornek.test, Zeynep <zeynep@ornek.test>")}});
        ComposeOpening opening;
        opening.replyTo = rig->mail(id);
        opening.replyAll = true;
        return opening;
    }

private Q_SLOTS:
    void init()
    {
        rig = std::make_unique<StateRig>();
        own = rig->addAccount(AccountKind::imap, QStringLiteral("ben@ornek.test"));
        rig->start();
    }
    void cleanup() { rig.reset(); }

    void states_data()
    {
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << Brightness::light << QStringLiteral("light");
        QTest::newRow("dark") << Brightness::dark << QStringLiteral("dark");
    }
    void states()
    {
        QFETCH(Brightness, brightness);
        QFETCH(QString, theme);
        if (rig->db->signatures(*own.id).isEmpty()) {
            SignatureItem signature;
            signature.accountId = *own.id;
            signature.name = QStringLiteral("Kurumsal");
            signature.html = QStringLiteral("<p><b>Deneme Kişi</b><br>Satış Müdürü · Örnek A.Ş.<br>+90 212 555 01 01</p>");
            signature.defaultNew = signature.defaultReply = true;
            wait(rig->state->people().saveSignature(signature));
        }
        {
            ComposeOpening opening;
            opening.to = QStringLiteral("zeynep@ornek.test");
            opening.subject = QStringLiteral("Toplantı notları");
            opening.body = QStringLiteral("Merhaba Zeynep,\n\nyarınki toplantının notlarını paylaşıyorum.\n\nSelamlar");
            ComposerHost host(*rig->state, opening, {}, brightness);
            QVERIFY(host.show());
            QVERIFY(host.view->toField()->hasFocus()); // a new mail starts in To
            QVERIFY(!host.view->aiField()->isVisible());
            host.screenshot(QStringLiteral("composer-new-") + theme);
        }
        {
            ComposerHost host(*rig->state, replyOpening(), {}, brightness);
            for (const auto &[name, size] : std::vector<std::pair<QString, int>>{
                     {QStringLiteral("teklif-2026-son-hali-imzali.pdf"), 482000},
                     {QStringLiteral("fiyat listesi.xlsx"), 38000},
                     {QStringLiteral("ofis.jpg"), 1900000}})
                QVERIFY(host.model->addAttachment(name, QByteArray(size, 'x')));
            host.model->addAttachment(QStringLiteral("dev.iso"), QByteArray(ComposeViewModel::kAttachmentLimit, 'x'));
            QVERIFY(host.show());
            QVERIFY(host.view->body()->hasFocus()); // a reply starts in the body
            QVERIFY(host.view->aiField()->isVisible());
            QVERIFY(host.view->findChild<QWidget *>(QStringLiteral("compose-error"))->isVisible());
            QCOMPARE(host.view->findChild<QLabel *>(QStringLiteral("compose-attachment-summary"))->text(),
                     QStringLiteral("3 ek · 2.3 MB / 25 MB"));
            host.screenshot(QStringLiteral("composer-reply-") + theme);
            host.model->setDragging(true);
            QVERIFY(host.view->findChild<QWidget *>(QStringLiteral("compose-drop-overlay"))->isVisible());
            host.screenshot(QStringLiteral("composer-drop-") + theme);
        }
        {
            rig->db->setSetting(QStringLiteral("send.undo_seconds"), QStringLiteral("20"));
            ComposeOpening opening;
            opening.to = QStringLiteral("zeynep@ornek.test");
            opening.subject = QStringLiteral("Notlar");
            opening.body = QStringLiteral("Notlar ekte.");
            ComposerHost host(*rig->state, opening, {}, brightness);
            QVERIFY(host.show());
            wait(host.model->send());
            QVERIFY(host.model->undoing());
            host.model->setDragging(true); // no drop area during a countdown
            QVERIFY(!host.view->findChild<QWidget *>(QStringLiteral("compose-drop-overlay"))->isVisible());
            QVERIFY(!host.view->findChild<QToolButton *>(QStringLiteral("compose-close"))->isEnabled());
            QVERIFY(host.view->findChild<QWidget *>(QStringLiteral("compose-blocker"))->isVisible());
            host.screenshot(QStringLiteral("composer-countdown-") + theme);
            host.model->undo();
            QVERIFY(!host.view->findChild<QWidget *>(QStringLiteral("compose-blocker"))->isVisible());
            // Sending: the spinner stands in the Send button and the button takes no press.
            rig->db->setSetting(QStringLiteral("send.undo_seconds"), QStringLiteral("0"));
            rig->fake.setDelay(FakeMailBackend::Op::send, std::chrono::milliseconds(400));
            auto sending = host.model->send();
            QTRY_VERIFY(host.model->sending());
            QApplication::processEvents(); // the layout without the undo bar
            QVERIFY(!host.view->findChild<QToolButton *>(QStringLiteral("compose-send"))->isEnabled());
            QVERIFY(host.view->findChild<BusySpinner *>(QStringLiteral("compose-send-progress"))->isVisible());
            host.screenshot(QStringLiteral("composer-sending-") + theme);
            wait(std::move(sending));
            rig->fake.setDelay(FakeMailBackend::Op::send, std::chrono::milliseconds(0));
        }
        {
            const qint64 id = rig->addMail(*own.id, QStringLiteral("Sözleşme"),
                                           {{QStringLiteral("has_body"), 0}, {QStringLiteral("has_attachments"), 1},
                                            {QStringLiteral("attachments"), QStringLiteral("[{\"part\":\"2\",\"filename\":\"sozlesme.pdf\",\"mime\":\"application/pdf\",\"size\":3}]")}});
            rig->fake.holdBody(id);
            ComposeOpening opening;
            opening.forward = rig->mail(id);
            ComposerHost host(*rig->state, opening, {}, brightness);
            QVERIFY(host.show());
            QTRY_VERIFY(host.view->findChild<QLabel *>(QStringLiteral("compose-loading-files")));
            QVERIFY(!host.view->findChild<QToolButton *>(QStringLiteral("compose-send"))->isEnabled());
            host.screenshot(QStringLiteral("composer-forward-loading-") + theme);
            rig->fake.releaseBody(id);
            QTRY_VERIFY(!host.model->snapshot().loadingFiles);
            QApplication::processEvents(); // the layout without the loading row
            QVERIFY(host.view->findChild<QWidget *>(QStringLiteral("compose-quote-preview"))->isVisible());
            host.screenshot(QStringLiteral("composer-forward-") + theme);
        }
    }

    // A composer closed while its body has the focus: the body gives the focus up as it is
    // deleted, after the rows before it, and the focus change must not reach those rows.
    void deletedWithTheFocusInTheBody()
    {
        auto host = std::make_unique<ComposerHost>(*rig->state, ComposeOpening{});
        QVERIFY(host->show());
        QApplication::setActiveWindow(&host->window);
        host->view->body()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(host->view->body()->hasFocus());
        delete host->view;
        QVERIFY(!QApplication::focusWidget() || QApplication::focusWidget()->window() == &host->window);
    }

    // Files dropped on the body become attachments; the body does not take their paths.
    void filesDroppedOnTheBody()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rapor.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("rapor") == 5);
        file.close();
        ComposerHost host(*rig->state, {});
        QVERIFY(host.show());
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        data.setText(path);
        QWidget *target = host.view->body()->viewport();
        const QPointF at(40, 20);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(host.model->snapshot().dragging);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QTRY_COMPARE(host.model->attachments().size(), 1);
        QCOMPARE(host.model->attachments().value(0).filename, QStringLiteral("rapor.txt"));
        QVERIFY(!host.model->snapshot().dragging);
        QCOMPARE(host.view->body()->toPlainText(), QString());
    }

    void asDialogInItsWindow()
    {
        QWidget window;
        applyTheme(&window, buildTheme(Brightness::light));
        window.resize(1280, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        RecordingWindowServices services;
        ComposeRequest request;
        request.to = QStringLiteral("zeynep@ornek.test");
        request.subject = QStringLiteral("Toplantı");
        auto opened = openComposeFor(&window, *rig->state, services, request);
        QTRY_VERIFY(window.findChild<ComposeView *>());
        ComposeView *view = window.findChild<ComposeView *>();
        QTRY_VERIFY(view->isVisible());
        QCOMPARE(view->toField()->text(), QStringLiteral("zeynep@ornek.test"));
        QVERIFY(view->window()->findChild<WindowOverlay *>());
        QVERIFY(view->width() <= 980);
        QDir().mkpath(testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA));
        QApplication::processEvents(); // the page laid out again after the dialog's last fit
        QVERIFY(!view->findChild<QScrollArea *>(QStringLiteral("compose-scroll"))->verticalScrollBar()->isVisible());
        QVERIFY(window.grab().save((testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA) + QStringLiteral("/composer-dialog-light.png"))));
        // Light and dark switched while it is open.
        applyTheme(&window, buildTheme(Brightness::dark));
        QVERIFY(window.grab().save((testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA) + QStringLiteral("/composer-dialog-dark.png"))));
        view->findChild<QToolButton *>(QStringLiteral("compose-close"))->click();
        wait(std::move(opened));
        QVERIFY(!window.findChild<ComposeView *>() || !window.findChild<ComposeView *>()->isVisible());
    }
};

QTEST_MAIN(TestUiComposeScreen)
#include "test_ui_compose_screen.moc"
