// Compose windows: made from their argument string with a state of their own on the same store
// file, titled once, restoring a popped-out draft with its attachments, telling the main window
// "mailSent" after a send, and staying open until a send under way has ended.
#include "compose_view_rig.h"

#include "core/json.h"
#include "ui/compose/compose_windows.h"
#include "ui/compose/handover_folder.h"
#include "ui/compose/mail_output.h"
#include "ui/program/main_channel.h"
#include "support/recording_notifier.h"
#include "ui/program/mail_notifier.h"
#include "ui/program/secondary_windows.h"
#include "ui/program/window_channel.h"

#include <QFile>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

class TestUiComposeWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<StateRig> rig;
    Account own;
    int mailSent = 0;

    // The pop-out's hand-over folder lives in the runtime folder, which the sweep empties: a
    // program of its own, so another compose test running beside this one cannot sweep it.
    QTemporaryDir runtime;

private Q_SLOTS:
    void init()
    {
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        ScreenTimings::setCurrent(ScreenTimings().scaled(0));
        rig = std::make_unique<StateRig>();
        own = rig->addAccount(AccountKind::imap, QStringLiteral("ben@ornek.test"));
        rig->start();
        StateRig *r = rig.get();
        ComposeWindows::setStateFactory(
            [r] { return AppDb::openAt(r->dataDir.file(QStringLiteral("tolvi_mail.db")), [r] { return r->now; }); }, rig->options());
        mailSent = 0;
        WindowChannel::main().setHandler([this](QString method, Json) -> QCoro::Task<ChannelReply> {
            if (method == QLatin1String("mailSent"))
                ++mailSent;
            co_return ChannelReply::ok(Json(true));
        });
    }
    void cleanup()
    {
        WindowChannel::main().setHandler({});
        QList<QPointer<ComposeWindow>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *c = qobject_cast<ComposeWindow *>(w))
                windows << c;
        for (const QPointer<ComposeWindow> &w : windows)
            delete w.data();
        rig.reset();
    }

    void titles()
    {
        QCOMPARE(ComposeWindow::titleFor(QStringLiteral("Yanıtla"), QStringLiteral("Soru")), QStringLiteral("Yanıtla: Soru — Tolvi Mail"));
        QCOMPARE(ComposeWindow::titleFor(QStringLiteral("Yeni mail"), QString()), QStringLiteral("Yeni mail — Tolvi Mail"));
    }

    // The main window's handler answers "mailSent" with true and runs its refresh.
    void mainWindowHearsMailSent()
    {
        RecordingNotifier notifier;
        int refreshed = 0;
        QStringList notes;
        MainChannelHandler handler(notifier, [] () -> QCoro::Task<> { co_return; }, [&refreshed, &notes](QString note) {
            ++refreshed;
            notes << note;
        });
        const ChannelReply reply = wait(handler(QStringLiteral("mailSent"), Json::object()));
        QCOMPARE(refreshed, 1);
        QVERIFY(reply.kind == ChannelReply::Kind::success && reply.value && *reply.value == Json(true));
        const ChannelReply other = wait(handler(QStringLiteral("bilinmeyen"), Json::object()));
        QVERIFY(other.kind == ChannelReply::Kind::success && !other.value);
        QCOMPARE(refreshed, 1);
        // What the window could not keep (its Sent copy) reaches the main window with the notice.
        wait(handler(QStringLiteral("mailSent"), *json::parse(QStringLiteral(R"({"note":"kopya yok"})"))));
        QCOMPARE(notes, (QStringList{QString(), QStringLiteral("kopya yok")}));
    }

    void popOutIntoAWindowAndSend()
    {
        HandoverFolder::sweep();
        const qint64 id = rig->addMail(*own.id, QStringLiteral("Soru"));
        ComposeOpening opening;
        opening.replyTo = rig->mail(id);
        // The main window's way to a compose window of its own.
        struct MakingWindows : RecordingWindowServices {
            QCoro::Task<> openComposeWindow(ComposeDraft draft) override { return ComposeWindows::open(std::move(draft)); }
        } services;
        ComposeViewModel dialog(*rig->state, services, opening);
        dialog.setSubject(QString()); // the window's title then takes the mail's subject
        typeBody(&dialog, QStringLiteral("Pencerede devam"));
        QVERIFY(dialog.addAttachment(QStringLiteral("a.txt"), "AAA"));
        QVERIFY(dialog.addAttachment(QStringLiteral("b.txt"), "BB"));
        QSignalSpy popped(&dialog, &ComposeViewModel::poppedOut);
        wait(dialog.popOut());
        QCOMPARE(popped.size(), 1);

        ComposeWindow *window = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *c = qobject_cast<ComposeWindow *>(w))
                window = c;
        QVERIFY(window);
        QTRY_VERIFY(window->isVisible()); // shown by its own channel
        QCOMPARE(window->windowTitle(), QStringLiteral("Yanıtla: Soru — Tolvi Mail"));
        QCOMPARE(&window->state() == rig->state.get(), false);
        ComposeViewModel *model = window->model();
        QCOMPARE(model->attachments().size(), 2);
        QCOMPARE(model->attachments().value(0).data, QByteArray("AAA"));
        QCOMPARE(documentToPlainText(model->controller()->delta()), QStringLiteral("Pencerede devam"));

        // Closing while the send runs waits for its end, then the window goes and the main
        // window hears of it.
        rig->db->setSetting(QStringLiteral("send.undo_seconds"), QStringLiteral("0"));
        rig->fake.setDelay(FakeMailBackend::Op::send, std::chrono::milliseconds(300));
        QPointer<ComposeWindow> guard(window);
        model->setSubject(QStringLiteral("Re: Soru"));
        auto sending = model->send();
        QTRY_VERIFY(model->sending());
        window->close();
        QVERIFY(guard && guard->isVisible());
        wait(std::move(sending));
        QTRY_VERIFY(!guard);
        QCOMPARE(rig->fake.sent().size(), 1);
        QCOMPARE(rig->fake.sent().value(0).attachments.size(), 2);
        QTRY_COMPARE(mailSent, 1);
    }

    void newMailWindowFromTheMainWindowsRequest()
    {
        rig->db->setSetting(QStringLiteral("compose_mode"), QStringLiteral("window"));
        QWidget main;
        ComposeRequest request;
        request.to = QStringLiteral("zeynep@ornek.test");
        request.body = QStringLiteral("Merhaba");
        ComposeDraft draft;
        draft.to = request.to;
        draft.body = request.body;
        const QString arguments = SecondaryWindows::composeArguments(draft.toJson());
        QVERIFY(arguments.contains(QStringLiteral("\"type\":\"compose\"")));
        auto *window = qobject_cast<ComposeWindow *>(SecondaryWindows::instance().open(arguments));
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Yeni mail — Tolvi Mail"));
        QCOMPARE(window->model()->to(), QStringLiteral("zeynep@ornek.test"));
        QCOMPARE(documentToPlainText(window->model()->controller()->delta()), QStringLiteral("Merhaba"));
        QVERIFY(!window->model()->canPopOut());

        // A draft naming a mail that is gone opens as a new mail.
        draft.replyToId = 987654;
        auto *orphan = qobject_cast<ComposeWindow *>(SecondaryWindows::instance().open(SecondaryWindows::composeArguments(draft.toJson())));
        QVERIFY(orphan);
        QCOMPARE(orphan->model()->title(), QStringLiteral("Yeni mail"));
        QVERIFY(!orphan->model()->source().has_value());
    }

    // The window's own frame closing a composer that carries typed text asks first, inside it.
    void frameCloseAsksWithTypedText()
    {
        ComposeDraft draft;
        draft.to = QStringLiteral("zeynep@ornek.test");
        draft.plainText = QStringLiteral("Yarım kalan taslak");
        draft.edited = true;
        QPointer<ComposeWindow> window(
            qobject_cast<ComposeWindow *>(SecondaryWindows::instance().open(SecondaryWindows::composeArguments(draft.toJson()))));
        QVERIFY(window);
        QTRY_VERIFY(window->isVisible());
        const auto asked = [&window]() -> QFrame * {
            window->close(); // again while the answer to the last question is still on its way
            for (QFrame *dialog : window->window()->findChildren<QFrame *>(QStringLiteral("compose-close-question_dialog")))
                if (dialog->isVisible())
                    return dialog;
            return nullptr;
        };
        for (const bool accept : {false, true}) {
            QPointer<QFrame> dialog;
            QTRY_VERIFY((dialog = asked()));
            QVERIFY(window->isVisible());
            dialog->findChild<QPushButton *>(accept ? QStringLiteral("compose-close-question_accept")
                                                    : QStringLiteral("compose-close-question_cancel"))
                ->click();
            if (!accept) {
                QTRY_VERIFY(!dialog || !dialog->isVisible());
                QVERIFY(window && window->isVisible());
            }
        }
        QTRY_VERIFY(!window || !window->isVisible());
    }
};

QTEST_MAIN(TestUiComposeWindow)
#include "test_ui_compose_window.moc"
