// The composer's screen in both themes: a new mail, a reply with its AI field, attachment cards
// and an error, the undo countdown, the drop area, the forwarded mail's files loading, and the
// composer as a dialog in its window; its keys and its light/dark switch; the dialog by the
// keyboard alone (the Tab order, the focus marked, a recipient, a file, send and close).
#include "compose_view_rig.h"
#include "support/test_paths.h"

#include "state/people_state.h"
#include "support/real_dialog_services.h"
#include "ui/compose/compose_view.h"
#include "ui/compose/compose_windows.h"
#include "ui/compose/rich_body.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/keyboard_focus.h"
#include "ui/widgets/window_overlay.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFocusFrame>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QToolButton>

namespace {

// The modifiers that move the focus on by Tab from widget: Ctrl in the body, where Tab indents
// or types a tab.
Qt::KeyboardModifiers tabModifiers(const QWidget *widget, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A null widget falls through with the modifiers unchanged. The bitwise or keeps what the
    // caller passed, so Shift for the way back becomes Ctrl+Shift in the body.
    if (widget && widget->objectName() == QLatin1String("compose-editor"))
        return modifiers | Qt::ControlModifier;
    return modifiers;
}

// The names of the focus's stops as Tab (or Shift+Tab) walks count steps from where it is.
QStringList walk(int count, bool back = false)
{
    // The stop the walk starts from is not in the list: it holds the stop reached after each key,
    // so it is always count names long.
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // The focus is read again at each step, because every key must go to the widget that the
        // key before it moved to. Some widget has to hold the focus before the first step.
        QWidget *from = QApplication::focusWidget();
        QTest::keyClick(from, back ? Qt::Key_Backtab : Qt::Key_Tab, tabModifiers(from, back ? Qt::ShiftModifier : Qt::NoModifier));
        QApplication::processEvents();
        QWidget *focus = QApplication::focusWidget();
        // A lost focus is written down instead of skipped, so a later comparison shows at which
        // step it went.
        names << (focus ? focus->objectName() : QStringLiteral("(none)"));
    }
    return names;
}

// Shows window in the light theme at the size the dialog is seen in, as the active window.
bool showDialogWindow(QWidget &window)
{
    // Callers get the result of the exposure wait back and check it themselves, since a QVERIFY in
    // here would only leave this helper and not the test.
    applyTheme(&window, buildTheme(Brightness::light));
    window.resize(1280, 900);
    window.show();
    const bool exposed = QTest::qWaitForWindowExposed(&window);
    // Qt reports a focus widget only for the active window, so without this the keyboard tests
    // would have nothing to send keys to.
    QApplication::setActiveWindow(&window);
    return exposed;
}

} // namespace

// Each slot, and each row of a slot with a _data function, runs between its own init() and
// cleanup(), so mails, settings and signatures made in one row never reach the next. Inside one
// row everything shares the same rig, so blocks of a long test do see the settings left by the
// blocks before them.
class TestUiComposeScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<StateRig> rig;
    // Filled anew by init() for each row. Its id is dereferenced without a check by the helpers
    // and tests, so it must come from addAccount() on the current rig.
    Account own;

    // Stores a new mail on each call and opens on it. The mail went to the own address and to
    // Zeynep, so a reply to all has someone beside the sender to deal with.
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

    void addSignature()
    {
        // Makes a second call on the same rig do nothing, so the account does not end up with two
        // default signatures.
        if (!rig->db->signatures(*own.id).isEmpty())
            return;
        SignatureItem signature;
        signature.accountId = *own.id;
        signature.name = QStringLiteral("Kurumsal");
        signature.html = QStringLiteral("<p><b>Deneme Kişi</b><br>Satış Müdürü · Örnek A.Ş.<br>+90 212 555 01 01</p>");
        // Default for both kinds, so that a reply also starts with the signature block, whose
        // preview links the Tab order of the reply row expects.
        signature.defaultNew = signature.defaultReply = true;
        // The save is waited for, so a composer built right after this call finds the signature
        // stored.
        wait(rig->state->people().saveSignature(signature));
    }

private Q_SLOTS:
    // The order matters: the rig must exist before the account is added, and the account is in
    // place before start() runs.
    void init()
    {
        rig = std::make_unique<StateRig>();
        own = rig->addAccount(AccountKind::imap, QStringLiteral("ben@ornek.test"));
        rig->start();
    }
    // Runs after the test function has returned, so the hosts, windows and services that live on
    // its stack and refer to the rig's state are gone before the rig is.
    void cleanup() { rig.reset(); }

    void states_data()
    {
        // The brightness sets the theme of the host, while the text beside it only ends the
        // screenshot's name, so the two rows write different pictures.
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << Brightness::light << QStringLiteral("light");
        QTest::newRow("dark") << Brightness::dark << QStringLiteral("dark");
    }
    // Goes through four composers on one rig, each in its own block, so that one is destroyed
    // before the next opens and cannot take its focus.
    void states()
    {
        QFETCH(Brightness, brightness);
        QFETCH(QString, theme);
        // Added before the first composer is built, so that both the new mail and the reply are
        // pictured with it.
        addSignature();
        {
            ComposeOpening opening;
            opening.to = QStringLiteral("zeynep@ornek.test");
            opening.subject = QStringLiteral("Toplantı notları");
            opening.body = QStringLiteral("Merhaba Zeynep,\n\nyarınki toplantının notlarını paylaşıyorum.\n\nSelamlar");
            ComposerHost host(*rig->state, opening, nullptr, brightness);
            QVERIFY(host.show());
            QVERIFY(host.view->toField()->hasFocus()); // a new mail starts in To
            QVERIFY(!host.view->aiField()->isVisible());
            host.screenshot(QStringLiteral("composer-new-") + theme);
        }
        {
            // The files go in before the window is shown, so the cards, their summary and the
            // error are already there at the first layout.
            ComposerHost host(*rig->state, replyOpening(), nullptr, brightness);
            for (const auto &[name, size] : std::vector<std::pair<QString, int>>{
                     {QStringLiteral("teklif-2026-son-hali-imzali.pdf"), 482000},
                     {QStringLiteral("fiyat listesi.xlsx"), 38000},
                     {QStringLiteral("ofis.jpg"), 1900000}})
                QVERIFY(host.model->addAttachment(name, QByteArray(size, 'x')));
            // The file alone is as large as the limit, so with three files already in, the total
            // goes over it. The return value is not needed here, as the error row and the
            // unchanged count of three are checked below.
            host.model->addAttachment(QStringLiteral("dev.iso"), QByteArray(ComposeViewModel::kAttachmentLimit, 'x'));
            QVERIFY(host.show());
            QVERIFY(host.view->body()->hasFocus()); // a reply starts in the body
            QVERIFY(host.view->aiField()->isVisible());
            QVERIFY(host.view->findChild<QWidget *>(QStringLiteral("compose-error"))->isVisible());
            // The sum counts in units of 1024: 482000 + 38000 + 1900000 = 2420000 bytes, and
            // divided by 1048576 that is 2.31, shown as 2.3. The refused file is not in the count
            // or the sum.
            QCOMPARE(host.view->findChild<QLabel *>(QStringLiteral("compose-attachment-summary"))->text(),
                     QStringLiteral("3 ek · 2.3 MB / 25 MB"));
            host.screenshot(QStringLiteral("composer-reply-") + theme);
            // The drop area is switched on through the model, without a drag event. The way from a
            // real drag to this flag is covered by filesDroppedOnTheBody().
            host.model->setDragging(true);
            QVERIFY(host.view->findChild<QWidget *>(QStringLiteral("compose-drop-overlay"))->isVisible());
            host.screenshot(QStringLiteral("composer-drop-") + theme);
        }
        {
            // Twenty seconds leave enough time for the checks and the screenshot before the
            // countdown could run out. It is set before send(), which has to find it.
            rig->db->setSetting(QStringLiteral("send.undo_seconds"), QStringLiteral("20"));
            ComposeOpening opening;
            opening.to = QStringLiteral("zeynep@ornek.test");
            opening.subject = QStringLiteral("Notlar");
            opening.body = QStringLiteral("Notlar ekte.");
            ComposerHost host(*rig->state, opening, nullptr, brightness);
            QVERIFY(host.show());
            // This wait ends while the countdown is still running, which is why undoing() can be
            // checked straight after it.
            wait(host.model->send());
            QVERIFY(host.model->undoing());
            host.model->setDragging(true); // no drop area during a countdown
            QVERIFY(!host.view->findChild<QWidget *>(QStringLiteral("compose-drop-overlay"))->isVisible());
            QVERIFY(!host.view->findChild<QToolButton *>(QStringLiteral("compose-close"))->isEnabled());
            QVERIFY(host.view->findChild<QWidget *>(QStringLiteral("compose-blocker"))->isVisible());
            host.screenshot(QStringLiteral("composer-countdown-") + theme);
            // Undo gives the same composer back for writing, and the block goes on to send from it
            // a second time.
            host.model->undo();
            QVERIFY(!host.view->findChild<QWidget *>(QStringLiteral("compose-blocker"))->isVisible());
            // Sending: the spinner stands in the Send button and the button takes no press.
            rig->db->setSetting(QStringLiteral("send.undo_seconds"), QStringLiteral("0"));
            // Without a delay the fake backend could finish before the sending state is seen. The
            // 400 ms hold it open for the checks and the picture.
            rig->fake.setDelay(FakeMailBackend::Op::send, std::chrono::milliseconds(400));
            // The result is kept and not waited for yet, because the checks below have to run
            // while the mail is on its way.
            auto sending = host.model->send();
            QTRY_VERIFY(host.model->sending());
            QApplication::processEvents(); // the layout without the undo bar
            QVERIFY(!host.view->findChild<QToolButton *>(QStringLiteral("compose-send"))->isEnabled());
            QVERIFY(host.view->findChild<BusySpinner *>(QStringLiteral("compose-send-progress"))->isVisible());
            host.screenshot(QStringLiteral("composer-sending-") + theme);
            // The send has to end inside this block, while the host and its model still exist.
            wait(std::move(sending));
            // The rig is shared with the block below, so the delay is taken off again.
            rig->fake.setDelay(FakeMailBackend::Op::send, std::chrono::milliseconds(0));
        }
        {
            // The mail is listed with an attachment but without a stored body, so forwarding it
            // has to fetch the content first. That fetch is what brings up the loading row.
            const qint64 id = rig->addMail(*own.id, QStringLiteral("Sözleşme"),
                                           {{QStringLiteral("has_body"), 0}, {QStringLiteral("has_attachments"), 1},
                                            {QStringLiteral("attachments"), QStringLiteral("[{\"part\":\"2\",\"filename\":\"sozlesme.pdf\",\"mime\":\"application/pdf\",\"size\":3}]")}});
            // Held before the composer is built, since the fetch might otherwise be over before
            // the loading row could be found.
            rig->fake.holdBody(id);
            ComposeOpening opening;
            opening.forward = rig->mail(id);
            ComposerHost host(*rig->state, opening, nullptr, brightness);
            QVERIFY(host.show());
            QWidget *loading = nullptr;
            // The assignment sits inside the retried condition, so the search is repeated until
            // the row exists, and the pointer then serves the next check.
            QTRY_VERIFY((loading = host.view->findChild<QWidget *>(QStringLiteral("compose-loading-files"))));
            QTRY_VERIFY(loading->findChild<BusySpinner *>() && loading->findChild<BusySpinner *>()->isVisible()); // its small circle
            QVERIFY(!host.view->findChild<QToolButton *>(QStringLiteral("compose-send"))->isEnabled());
            host.screenshot(QStringLiteral("composer-forward-loading-") + theme);
            // From here the fetch can finish. The model's flag is waited for first, and only then
            // is the layout without the row looked at.
            rig->fake.releaseBody(id);
            QTRY_VERIFY(!host.model->loadingFiles());
            QApplication::processEvents(); // the layout without the loading row
            QVERIFY(host.view->findChild<QWidget *>(QStringLiteral("compose-quote-preview"))->isVisible());
            host.screenshot(QStringLiteral("composer-forward-") + theme);
        }
    }

    // A composer closed while its body has the focus: the body gives the focus up as it is
    // deleted, after the rows before it, and the focus change must not reach those rows.
    void deletedWithTheFocusInTheBody()
    {
        // The host is on the heap and outlives its view here: only the view is deleted by hand
        // below, while the window around it stays.
        auto host = std::make_unique<ComposerHost>(*rig->state, ComposeOpening{});
        QVERIFY(host->show());
        // A widget has the focus only in an active window. Without this the body would not hold
        // it, and the deletion would not go through the focus change under test.
        QApplication::setActiveWindow(&host->window);
        host->view->body()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(host->view->body()->hasFocus());
        // The main thing tested is that this line returns: the focus leaves the body in the middle
        // of the view's destruction, when part of its children are already gone.
        delete host->view;
        // Either no widget has the focus now or one in the same window does. Both are accepted, as
        // where it lands is not the point.
        QVERIFY(!QApplication::focusWidget() || QApplication::focusWidget()->window() == &host->window);
    }

    // Files dropped on the body become attachments; the body does not take their paths.
    void filesDroppedOnTheBody()
    {
        // The folder and its file are removed when the object goes out of scope, so it has to live
        // until the attachment has been read.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rapor.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("rapor") == 5);
        // Closing writes the buffered bytes out, so the drop finds the complete file.
        file.close();
        ComposerHost host(*rig->state, {});
        QVERIFY(host.show());
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // The path is offered as plain text too, which a text editor would gladly insert. This
        // gives the last check, that the body stays empty, something to catch.
        data.setText(path);
        // A scroll area receives drag events through its viewport, so the events are sent there
        // and not to the body itself.
        QWidget *target = host.view->body()->viewport();
        const QPointF at(40, 20);
        // The enter event comes before the drop as in a real drag: it turns the model's dragging
        // flag on, and the drop has to turn it off again.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(host.model->dragging());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        // Retried, so the test also holds if the file is added a moment after the drop event
        // returns.
        QTRY_COMPARE(host.model->attachments().size(), 1);
        QCOMPARE(host.model->attachments().value(0).filename, QStringLiteral("rapor.txt"));
        QVERIFY(!host.model->dragging());
        QCOMPARE(host.view->body()->toPlainText(), QString());
    }

    // The dialog by the keyboard alone: Tab goes round its controls in reading order and back,
    // each stop marked by the ring or its own frame.
    void tabOrder_data()
    {
        QTest::addColumn<bool>("reply"); // with files, the Cc row, a signature and an error
        QTest::addColumn<QStringList>("expected"); // from the stop after the first to the first
        // The groups both rows share are written once. Each row then adds the stops that only its
        // state has, so a changed title bar or toolbar is corrected in one place.
        const QStringList title{QStringLiteral("compose-fullscreen"), QStringLiteral("compose-popout"), QStringLiteral("compose-close")};
        const QStringList ribbon{QStringLiteral("compose-attach"), QStringLiteral("compose-signature")};
        QStringList toolbar;
        for (const char *name : {"font-size", "bold", "italic", "underline", "strike", "text-color", "background-color", "clear-format",
                                 "align-left", "align-center", "align-right", "heading", "ordered-list", "bullet-list", "quote",
                                 "indent", "link"})
            toolbar << QStringLiteral("rich-") + QLatin1String(name);
        // The group ends at the To field. A new mail starts there, so for that row it closes the
        // round: 4 + 3 + 2 + 17 + 3 = 29 stops.
        const QStringList sender{QStringLiteral("compose-send"), QStringLiteral("compose-from"), QStringLiteral("compose-to")};
        QTest::newRow("new mail") << false
                                  << QStringList{QStringLiteral("compose-show-cc"), QStringLiteral("compose-show-bcc"),
                                                 QStringLiteral("compose-subject"), QStringLiteral("compose-editor")}
                + title + ribbon + toolbar + sender;
        // Under the body the previews' links and the error bar; the cards after the AI field.
        QTest::newRow("reply") << true
                               << QStringList{QStringLiteral("compose-signature-preview-edit"), QStringLiteral("compose-signature-preview-remove"),
                                              QStringLiteral("compose-quote-remove"), QStringLiteral("compose-error-close")}
                + title + ribbon + QStringList{QStringLiteral("compose-quote")} + toolbar + sender
                + QStringList{QStringLiteral("compose-show-bcc"), QStringLiteral("compose-cc"), QStringLiteral("compose-subject"),
                              QStringLiteral("compose-ai-instruction"), QStringLiteral("compose-attachment-remove"),
                              QStringLiteral("compose-attachment-remove"), QStringLiteral("compose-editor")};
    }
    // Opens the real dialog, brings it to the state of the row, then presses Tab once for each
    // expected stop and compares the whole round at the end.
    void tabOrder()
    {
        QFETCH(bool, reply);
        QFETCH(QStringList, expected);
        QWidget window;
        QVERIFY(showDialogWindow(window));
        RealDialogServices services(&window, *rig->state);
        ComposeRequest request;
        if (reply) {
            addSignature();
            // Only the mail is taken over from the opening, not its reply to all, so the Cc row is
            // opened by hand further down.
            request.replyTo = replyOpening().replyTo;
        } else {
            request.to = QStringLiteral("zeynep@ornek.test");
        }
        auto opened = openComposeFor(&window, *rig->state, services, request);
        QTRY_VERIFY(window.findChild<ComposeView *>() && window.findChild<ComposeView *>()->isVisible());
        ComposeView *view = window.findChild<ComposeView *>();
        // Runs on every way out, a failed check included. Being declared after the window and the
        // services, it runs before they are destroyed, so the dialog is closed and its result
        // waited for while both still exist.
        const auto closing = qScopeGuard([&] {
            view->findChild<QToolButton *>(QStringLiteral("compose-close"))->click();
            if (reply) // its files are typed content: the question comes first
                QTRY_VERIFY(window.findChild<QPushButton *>(QStringLiteral("compose-close-question_accept")));
            if (auto *accept = window.findChild<QPushButton *>(QStringLiteral("compose-close-question_accept")))
                accept->click();
            wait(std::move(opened));
        });
        // The cast gives both arms of the conditional one type, as the body and the To field are
        // different classes.
        QWidget *start = reply ? static_cast<QWidget *>(view->body()) : view->toField();
        QTRY_VERIFY(start->hasFocus());
        if (reply) {
            view->model()->showCc();
            QVERIFY(view->model()->addAttachment(QStringLiteral("teklif.pdf"), QByteArray(48000, 'x')));
            QVERIFY(view->model()->addAttachment(QStringLiteral("fiyatlar.xlsx"), QByteArray(9000, 'x')));
            // Refused on purpose: the error bar it raises has the close button that the expected
            // order names after the quote's link.
            QVERIFY(!view->model()->addAttachment(QStringLiteral("dev.iso"), QByteArray(ComposeViewModel::kAttachmentLimit, 'x')));
            // processEvents() alone does not carry out deleteLater(), so the replaced cards would
            // still be children of the view. They are deleted here, before the walk starts.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the cards made before
            QApplication::processEvents();
        }
        QStringList names;
        for (int i = 0; i < expected.size(); ++i) {
            // One step at a time, so that the marking of each stop can be checked while it has the
            // focus.
            names += walk(1);
            QWidget *focus = QApplication::focusWidget();
            // Catches a Tab that leaves the dialog for something else in the window, at the step
            // where it happens.
            QVERIFY(focus && view->isAncestorOf(focus));
            if (!wearsFocusRing(focus))
                continue; // a text field's own frame
            auto *ring = window.findChild<QFocusFrame *>(QStringLiteral("focus-ring"));
            QVERIFY2(ring && ring->isVisible(), qPrintable(focus->objectName()));
        }
        QCOMPARE(names, expected);
        // After the full round the focus is back on the last expected name, so two steps back give
        // the two before it. For the new mail these are compose-from and then compose-send.
        QCOMPARE(walk(2, true), (QStringList{expected[expected.size() - 2], expected[expected.size() - 3]}));
        QDir().mkpath(testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA));
        QVERIFY(window.grab().save(testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA) + QStringLiteral("/composer-keys-%1.png")
                                                                                      .arg(reply ? QStringLiteral("reply") : QStringLiteral("new"))));
    }

    // The dialog's work by the keyboard alone: a recipient typed becomes a chip, the Cc row
    // opens from its link, Enter in the subject goes to the body, a file comes through the file
    // dialog, Ctrl+Enter sends; a second one is closed from its close button after the question.
    void actionsByKeys()
    {
        // With no seconds to undo, Ctrl+Enter sends at once and the dialog can close without a
        // countdown.
        rig->db->setSetting(QStringLiteral("send.undo_seconds"), QStringLiteral("0"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rapor.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("rapor") == 5);
        file.close();
        QWidget window;
        QVERIFY(showDialogWindow(window));
        RealDialogServices services(&window, *rig->state);
        // Gives an empty string when nothing has the focus, so it can be polled while a dialog is
        // opening or closing.
        const auto focusName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
        const auto typeHere = [](const QString &text) { QTest::keyClicks(QApplication::focusWidget(), text); };
        // Tab and Backtab pass through tabModifiers(), so they also leave the body. Other keys go
        // out with just the modifiers given.
        const auto key = [](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
            QWidget *from = QApplication::focusWidget();
            QTest::keyClick(from, k, k == Qt::Key_Tab || k == Qt::Key_Backtab ? tabModifiers(from, mods) : mods);
            QApplication::processEvents();
        };
        // Presses nothing if the stop already has the focus. The bound of 60 is above the 29 stops
        // of a new mail's round, so a stop that cannot be reached ends in a failed comparison and
        // not in an endless loop.
        const auto tabTo = [&](const QString &name) {
            for (int i = 0; i < 60 && focusName() != name; ++i)
                key(Qt::Key_Tab);
            QCOMPARE(focusName(), name);
        };
        // The state in both themes, switched while open, the light one last.
        const auto shoot = [&](const QString &name) {
            QDir().mkpath(testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA));
            // Light comes last because the test goes on after each picture, and the window was
            // shown in light.
            for (Brightness brightness : {Brightness::dark, Brightness::light}) {
                applyTheme(&window, buildTheme(brightness));
                QApplication::processEvents();
                QVERIFY(window.grab().save(testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA) + QStringLiteral("/composer-keys-%1-%2.png")
                                                                                              .arg(name, brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"))));
            }
        };
        {
            auto opened = openComposeFor(&window, *rig->state, services, ComposeRequest{});
            QTRY_VERIFY(window.findChild<ComposeView *>() && window.findChild<ComposeView *>()->isVisible());
            ComposeView *view = window.findChild<ComposeView *>();
            QTRY_COMPARE(focusName(), QStringLiteral("compose-to"));
            typeHere(QStringLiteral("zeynep@ornek.test"));
            // Return turns the typed address into a chip and leaves the focus in the field, ready
            // for the next recipient.
            key(Qt::Key_Return);
            QVERIFY(view->findChild<QWidget *>(QStringLiteral("recipient-chip:zeynep@ornek.test")));
            QCOMPARE(focusName(), QStringLiteral("compose-to"));
            tabTo(QStringLiteral("compose-show-cc"));
            key(Qt::Key_Space);
            QTRY_VERIFY(view->findChild<QWidget *>(QStringLiteral("compose-cc"))->isVisible());
            QCOMPARE(focusName(), QStringLiteral("compose-cc")); // on into the row the link opened
            shoot(QStringLiteral("chip-cc"));
            tabTo(QStringLiteral("compose-subject"));
            typeHere(QStringLiteral("Rapor"));
            key(Qt::Key_Return);
            QVERIFY(view->body()->hasFocus());
            typeHere(QStringLiteral("Rapor ekte."));
            // Back to the ribbon and its file dialog, by keys.
            for (int i = 0; i < 60 && focusName() != QLatin1String("compose-attach"); ++i)
                key(Qt::Key_Backtab);
            QCOMPARE(focusName(), QStringLiteral("compose-attach"));
            key(Qt::Key_Return);
            // A guarded pointer becomes null when the dialog is deleted, which is how the test
            // later knows that it is gone.
            QPointer<QFileDialog> dialog;
            QTRY_VERIFY((dialog = window.findChild<QFileDialog *>()) && dialog->isVisible());
            // Typing goes to whatever has the focus, so the path would land in the composer if the
            // test did not wait for the focus to be inside the file dialog.
            QTRY_VERIFY(QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()));
            typeHere(path);
            key(Qt::Key_Return);
            QTRY_COMPARE(view->model()->attachments().size(), 1);
            QCOMPARE(view->model()->attachments().value(0).filename, QStringLiteral("rapor.txt"));
            // The window, active again, has the focus where it was.
            QTRY_VERIFY(!dialog);
            // The window remembers its own focus child even while it is not active, so this can be
            // checked before the window is activated again.
            QCOMPARE(window.focusWidget()->objectName(), QStringLiteral("compose-attach"));
            QApplication::setActiveWindow(&window); // no window manager offscreen
            QTRY_COMPARE(focusName(), QStringLiteral("compose-attach"));
            shoot(QStringLiteral("attached"));
            // Pressed while the attach button has the focus, which shows that the shortcut does
            // not depend on being in the body.
            key(Qt::Key_Return, Qt::ControlModifier);
            // The result of openComposeFor() is ready once the composer is done, so this wait also
            // shows that sending closed it.
            wait(std::move(opened));
            QTRY_COMPARE(rig->fake.sent().size(), 1);
        }
        {
            auto opened = openComposeFor(&window, *rig->state, services, ComposeRequest{});
            QTRY_VERIFY(window.findChild<ComposeView *>() && window.findChild<ComposeView *>()->isVisible());
            ComposeView *view = window.findChild<ComposeView *>();
            QTRY_COMPARE(focusName(), QStringLiteral("compose-to"));
            tabTo(QStringLiteral("compose-subject"));
            // The typed subject is what makes closing ask. A composer with nothing typed would not
            // lead to the question tested here.
            typeHere(QStringLiteral("Taslak"));
            tabTo(QStringLiteral("compose-close"));
            key(Qt::Key_Return);
            QTRY_COMPARE(focusName(), QStringLiteral("compose-close-question_cancel")); // the safe answer first
            shoot(QStringLiteral("close-question"));
            key(Qt::Key_Return); // keeps writing
            QTRY_VERIFY(view->isVisible() && view->isAncestorOf(QApplication::focusWidget()));
            // After the question is dismissed the focus returns to the button that raised it, so
            // the next Return asks again.
            QCOMPARE(focusName(), QStringLiteral("compose-close"));
            key(Qt::Key_Return);
            QTRY_COMPARE(focusName(), QStringLiteral("compose-close-question_cancel"));
            key(Qt::Key_Tab);
            QCOMPARE(focusName(), QStringLiteral("compose-close-question_accept"));
            key(Qt::Key_Return);
            wait(std::move(opened));
            // Still the one mail of the first block: the composer given up here sent nothing.
            QCOMPARE(rig->fake.sent().size(), 1);
        }
    }

    void asDialogInItsWindow()
    {
        QWidget window;
        QVERIFY(showDialogWindow(window));
        RealDialogServices services(&window, *rig->state);
        ComposeRequest request;
        request.to = QStringLiteral("zeynep@ornek.test");
        request.subject = QStringLiteral("Toplantı");
        auto opened = openComposeFor(&window, *rig->state, services, request);
        QTRY_VERIFY(window.findChild<ComposeView *>());
        ComposeView *view = window.findChild<ComposeView *>();
        QTRY_VERIFY(view->isVisible());
        QCOMPARE(view->toField()->text(), QStringLiteral("zeynep@ornek.test"));
        QVERIFY(view->window()->findChild<WindowOverlay *>());
        // The window is 1280 wide, so this shows that the dialog keeps to its own limit and does
        // not fill the window.
        QVERIFY(view->width() <= 980);
        QDir().mkpath(testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA));
        QApplication::processEvents(); // the page laid out again after the dialog's last fit
        // A short mail has to fit into the 900 high window without scrolling.
        QVERIFY(!view->findChild<QScrollArea *>(QStringLiteral("compose-scroll"))->verticalScrollBar()->isVisible());
        QVERIFY(window.grab().save((testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA) + QStringLiteral("/composer-dialog-light.png"))));
        // Light and dark switched while it is open.
        applyTheme(&window, buildTheme(Brightness::dark));
        QVERIFY(window.grab().save((testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA) + QStringLiteral("/composer-dialog-dark.png"))));
        // No question is waited for: the recipient and subject came with the request and nothing
        // was typed, so the click alone has to end the dialog.
        view->findChild<QToolButton *>(QStringLiteral("compose-close"))->click();
        wait(std::move(opened));
        // The view may be deleted already or only hidden, and either counts as closed.
        QVERIFY(!window.findChild<ComposeView *>() || !window.findChild<ComposeView *>()->isVisible());
    }
    // A link of the body opens on Ctrl+click as one of a mail does: the question first when its
    // text names another site, the composer for a mail link; a plain click only places the caret.
    void linksOpenOnCtrlClick_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::KeyboardModifiers>("keys");
        // This column and the two after it are the expected numbers of links opened, questions
        // asked and composers requested. At most one of them is 1 in a row.
        QTest::addColumn<int>("opened");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("composed");
        // The modifiers are wrapped in their flags type because the value put into a row must have
        // exactly the type its column was declared with.
        QTest::newRow("web link") << "https://ornek.test/rapor" << "rapor" << Qt::KeyboardModifiers(Qt::ControlModifier) << 1 << 0 << 0;
        QTest::newRow("text names another site") << "https://kotu.test/giris" << "www.banka.com.tr"
                                                 << Qt::KeyboardModifiers(Qt::ControlModifier) << 0 << 1 << 0;
        QTest::newRow("mail link") << "mailto:zeynep@ornek.test" << "Zeynep" << Qt::KeyboardModifiers(Qt::ControlModifier) << 0 << 0 << 1;
        QTest::newRow("plain click") << "https://ornek.test/rapor" << "rapor" << Qt::KeyboardModifiers() << 0 << 0 << 0;
    }
    void linksOpenOnCtrlClick()
    {
        QFETCH(QString, href);
        QFETCH(QString, text);
        QFETCH(Qt::KeyboardModifiers, keys);
        QFETCH(int, opened);
        QFETCH(int, asked);
        QFETCH(int, composed);
        ComposerHost host(*rig->state, ComposeOpening{});
        QVERIFY(host.show());
        QTextCursor cursor(host.model->controller()->document());
        cursor.insertText(QStringLiteral("Ayrıntılar: "));
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(href);
        // Taken before the link is inserted, so it is the position of its first letter: 12, after
        // the twelve characters put into the empty body.
        const int start = cursor.position();
        cursor.insertText(text, link);
        // The empty format ends the link. Without it the text after the link would carry on with
        // the link's format.
        cursor.insertText(QStringLiteral(" burada."), QTextCharFormat());
        RichBody *body = host.view->body();
        QTextCursor inside(body->document());
        // Two letters into the link, position 14 for a link starting at 12, so the point lies well
        // inside it and not on its edge.
        inside.setPosition(start + 2);
        const QPoint at = body->cursorRect(inside).center();
        // Makes sure first that the point really is on the link. Otherwise the plain click row,
        // which expects nothing to happen, would pass on a miss.
        QCOMPARE(body->linkAt(at), std::make_pair(href, text));
        QTest::mouseClick(body->viewport(), Qt::LeftButton, keys, at);
        // Waits on the sum, so any of the three outcomes ends the wait, and the lines after it
        // tell which one it was. For the plain click the sum is 0 from the start, so there is no
        // waiting.
        QTRY_COMPARE(host.ownServices.recordingOpener.urls.size() + host.ownServices.questions.size()
                         + host.ownServices.composes.size(),
                     opened + asked + composed);
        QCOMPARE(host.ownServices.recordingOpener.urls.size(), opened);
        QCOMPARE(host.ownServices.questions.size(), asked);
        QCOMPARE(host.ownServices.composes.size(), composed);
        // The composer is asked for with the bare address, the mailto: prefix taken off.
        if (composed)
            QCOMPARE(host.ownServices.composes.front().to, QStringLiteral("zeynep@ornek.test"));
    }
};

// Supplies a main() with a QApplication, which the widgets need. The moc output is included after
// it because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestUiComposeScreen)
#include "test_ui_compose_screen.moc"
