// The assistant panel and its view model on a real state (a store file, the OpenAI-compatible
// fake as the AI and our service's fake for its status), offscreen: the view model alone, the
// off and not-yet-enabled bodies, sample questions, a tool round with its labels and cited mails
// that open, stop, clear, an error answer, copy and draft, the keys of the field, updating in
// place, and screenshots of each state in both themes in <build>/screenshots/ui-reader/.
#include "ai/ai_config.h"
#include "ai/assistant.h"
#include "core/json.h"
#include "state/state_rig.h"
#include "support/recording_window_services.h"
#include "ui/commands/window_commands.h"
#include "ui/assistant/assistant_bubble.h"
#include "ui/assistant/assistant_input.h"
#include "ui/assistant/assistant_panel.h"
#include "ui/assistant/assistant_view_model.h"
#include "ui/markdown/markdown_lite.h"
#include "ui/markdown/markdown_view.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

const QString kUser = QStringLiteral("ayse@tolvi.test");
const QString kLongSubject = QStringLiteral("Mart ayı fatura ve ödeme planı hakkında bilgi"); // 45 characters
// Given as the model's reply, this asks for a mail search instead of answering, so the question
// needs a second reply to end.
const QString kToolCall = QStringLiteral(R"({"action": "tool", "tool": "mail_ara", "args": {"metin": "fatura"}})");

QString screenshotDir()
{
    const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
    QDir().mkpath(dir);
    return dir;
}

// off saves the mode off; direct talks to the chat fake; notEnabled uses the service's mode with
// an account signed in there, while the service says its AI is not enabled.
enum class Ai { off, direct, notEnabled };

// A started state with one mailbox, a themed window and the panel in it.
struct PanelRig {
    // Members go in reverse order: the window, and the panel inside it, is destroyed before the
    // services and the state the panel refers to. Keep rig and services above window.
    StateRig rig;
    RecordingWindowServices services;
    QWidget window;
    AssistantPanel *panel = nullptr;
    WindowCommands *commands = nullptr;
    qint64 invoice = 0;  // subject kLongSubject
    qint64 meeting = 0;  // subject "Toplantı"
    // Shared with the reply handler below, which lives in rig and so outlasts this member; a plain
    // list captured by reference would be gone before the handler is.
    std::shared_ptr<QStringList> replies = std::make_shared<QStringList>(); // the model's answers in turn

    // The order matters: accounts, mails and AI settings go into the store first, then the state
    // starts on them, and the panel is built last, on a state that is ready.
    explicit PanelRig(Ai ai = Ai::direct, Brightness brightness = Brightness::light)
    {
        const Account account = rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornekfirma.com.tr"));
        invoice = rig.addMail(*account.id, kLongSubject, {{QStringLiteral("body_text"), QStringLiteral("fatura ekte")}});
        meeting = rig.addMail(*account.id, QStringLiteral("Toplantı"));
        if (ai == Ai::notEnabled) {
            rig.service.addAccount(kUser, QStringLiteral("gizli-parola"), QStringLiteral("Ayşe Yılmaz"));
            const Account api = rig.addAccount(AccountKind::api, kUser);
            // The token is stored under the account's own key, so the state finds the account
            // already signed in when it starts.
            wait(rig.store.write(api.tokenKey(), rig.service.issueToken(kUser)));
            rig.service.setAiEnabled(false);
        }
        AiConfig config;
        config.mode = ai == Ai::off ? AiMode::off : ai == Ai::direct ? AiMode::direct : AiMode::tolvi;
        config.directUrl = rig.chat.baseUrl().toString();
        config.save(*rig.db);
        // Takes the queued answers one by one and falls back to "Tamam" once they run out, so a
        // test that does not care about the answer's text need not set any.
        rig.chat.setReply([replies = replies](const Json &) {
            return replies->isEmpty() ? QStringLiteral("Tamam") : replies->takeFirst();
        });
        rig.start();
        // Awaited before the panel exists, so its first body already reflects the service's
        // refusal and tests need not wait for a change.
        if (ai == Ai::notEnabled)
            wait(rig.state->services().agent().refreshStatus(true));

        applyTheme(&window, buildTheme(brightness));
        window.resize(400, 720);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        commands = new WindowCommands(*rig.state, services, &window);
        panel = new AssistantPanel(*rig.state, services, *commands, &window);
        layout->addWidget(panel);
        window.show();
        // A failure here leaves the constructor only; it is recorded, and the test body still runs
        // on the finished object.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    template <typename T>
    T *find(const QString &name) const { return panel->findChild<T *>(name); }
    QToolButton *button(const char *name) const { return find<QToolButton>(QString::fromLatin1(name)); }
    AssistantInput *input() const { return find<AssistantInput>(QStringLiteral("ai-input")); }
    QWidget *body() const { return panel->findChild<QStackedWidget *>()->currentWidget(); }
    // Tests take the list in chat order: after one question and its answer, index 0 is the
    // question and index 1 the answer.
    QList<AssistantBubble *> bubbles() const
    {
        return find<QWidget>(QStringLiteral("ai-turns"))->findChildren<AssistantBubble *>();
    }
    QScrollBar *chatBar() const { return find<QScrollArea>(QStringLiteral("ai-chat-list"))->verticalScrollBar(); }

    // Replaces whatever the field holds and presses Return without waiting, so a test can look at
    // the asking state first. If the question is refused, the text stays in the field and the test
    // clears it.
    void ask(const QString &text)
    {
        // Typed text may hold Turkish letters, which key clicks cannot send.
        input()->setFocus();
        input()->setPlainText(text);
        QTest::keyClick(input(), Qt::Key_Return);
    }
    // The answer is in and its cited mails were read.
    void waitAnswered() const
    {
        // Two separate ends: the answer's text arrives with the chat, its cited mails through a
        // read of their own, so chips looked up after the first alone could still be missing.
        QTRY_VERIFY(!rig.state->assistant().asking() && !panel->viewModel().citedRead().waiting());
    }

    // The theme only goes into the file name, as in "assistant-off-dark.png"; pass the brightness
    // the rig was built with.
    void shoot(const QString &name, Brightness brightness)
    {
        deliverQueued(); // the scroll to the newest answer is queued
        const QString file = QStringLiteral("%1/assistant-%2-%3.png")
                                 .arg(screenshotDir(), name, brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"));
        QVERIFY(window.grab().save(file));
    }
};

QStringList texts(const QList<QLabel *> &labels)
{
    QStringList out;
    for (const QLabel *label : labels)
        out << label->text();
    return out;
}

// The text as rendered, so Markdown marks such as ## or ** are gone from it; compare with the
// bubble's source for those. Empty when the bubble has no Markdown view.
QString shownMarkdown(AssistantBubble *bubble)
{
    MarkdownView *view = bubble->findChild<MarkdownView *>();
    return view ? view->document()->toPlainText() : QString();
}

} // namespace

// Tests that need a chat build their own state, and those that run in both themes build a new rig
// for each, so neither conversation nor stored settings carry over from one run to the next.
class TestUiAssistant : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- The view model's pure parts

    void shownTextAndChipLabels()
    {
        // Each [#number] goes together with the spaces before it, one or two here, so the full
        // stop closes up to "ve"; the line breaks at the end go as well.
        QCOMPARE(AssistantViewModel::shownText(QStringLiteral("İki mail var [#12] ve  [#7].\n\n")), QStringLiteral("İki mail var ve."));
        QCOMPARE(AssistantViewModel::shownText(QStringLiteral("[#3]")), QString());
        // Only a # followed by digits counts as a citation: [#x] and [12] stay in the text as they
        // are.
        QCOMPARE(AssistantViewModel::shownText(QStringLiteral("Bkz. [#x] ve [12]")), QStringLiteral("Bkz. [#x] ve [12]"));

        // The limit is 34 characters of subject: 40 letters become 34 and an ellipsis, while
        // exactly 34 stay whole.
        MailItem mail;
        mail.subject = QStringLiteral("a").repeated(40);
        QCOMPARE(AssistantViewModel::chipLabel(mail, 1), QStringLiteral("a").repeated(34) + QStringLiteral("…"));
        mail.subject = QStringLiteral("b").repeated(34);
        QCOMPARE(AssistantViewModel::chipLabel(mail, 1), mail.subject);
        mail.subject.clear();
        QCOMPARE(AssistantViewModel::chipLabel(mail, 1), QStringLiteral("(konusuz)"));
        // With no mail found the label falls back to the cited id.
        QCOMPARE(AssistantViewModel::chipLabel(std::nullopt, 999), QStringLiteral("#999"));
        // A character outside the basic plane is never cut in half.
        mail.subject = QStringLiteral("c").repeated(33) + QStringLiteral("😀 sonrası");
        // The emoji takes two UTF-16 units, the 34th and 35th. A cut after 34 would leave half of
        // it, so the label stops at 33.
        QCOMPARE(AssistantViewModel::chipLabel(mail, 1), QStringLiteral("c").repeated(33) + QStringLiteral("…"));
    }

    void viewModelFollowsTheChat()
    {
        StateRig rig;
        const Account account = rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornekfirma.com.tr"));
        // Stored without a subject, so the chip for it further down must read "(konusuz)".
        const qint64 id = rig.addMail(*account.id, QString());
        AiConfig config;
        config.mode = AiMode::direct;
        config.directUrl = rig.chat.baseUrl().toString();
        config.save(*rig.db);
        rig.chat.setReply([id](const Json &) { return QStringLiteral("Konusuz bir mail var [#%1].").arg(id); });
        rig.start();
        AssistantViewModel vm(*rig.state);

        QCOMPARE(vm.body(), AssistantViewModel::Body::empty);
        QVERIFY(vm.inputEnabled());
        QVERIFY(!vm.clearVisible());
        // Text of spaces and line breaks only is refused, and send() says so by returning false.
        QVERIFY(!vm.send(QStringLiteral(" \n ")));
        QVERIFY(vm.send(QStringLiteral("Konusuz mail var mı?")));
        QVERIFY(vm.stopVisible());
        QCOMPARE(vm.askStatus(), QStringLiteral("Düşünüyor…"));
        // One question at a time: a second one is turned down while the first waits for its
        // answer.
        QVERIFY(!vm.send(QStringLiteral("İkinci")));
        QTRY_VERIFY(!vm.asking());

        QCOMPARE(vm.body(), AssistantViewModel::Body::chat);
        QCOMPARE(vm.turnCount(), 2);
        QVERIFY(vm.bubble(0).isUser);
        // The cited mails are read on the store's reader, never on the window's connection; the
        // chips come once they arrived.
        std::optional<MailReadsOn> windowReads(std::in_place, rig.state->db());
        // Asking for a bubble starts no read by itself; until lookUpCited() has brought the mail,
        // the chip is left out rather than shown half known.
        QVERIFY(vm.bubble(1).chips.isEmpty());
        // Made before the lookup starts, so the arrival cannot slip past it.
        QSignalSpy cited(&vm.citedRead(), &LatestRead::arrived);
        vm.lookUpCited();
        QVERIFY(cited.wait());
        const AssistantViewModel::Bubble answer = vm.bubble(1);
        // The recorder was set up before the lookup and is read after the bubble with its chips
        // was built, so it covers both the read and the use of its result.
        QCOMPARE(windowReads->statements(), QStringList());
        windowReads.reset();
        QCOMPARE(answer.text, QStringLiteral("Konusuz bir mail var."));
        QCOMPARE(answer.chips, (QList<AssistantViewModel::MailChip>{{id, QStringLiteral("(konusuz)")}}));
        vm.lookUpCited(); // every cited mail is known: nothing more is read
        QVERIFY(!vm.citedRead().waiting());
        QVERIFY(answer.actions && !answer.error);
        QVERIFY(vm.clearVisible());

        vm.clear();
        QCOMPARE(vm.body(), AssistantViewModel::Body::empty);
        // The mode is changed in the store under a living view model: body() must follow the saved
        // setting without a new view model or a restart.
        config.mode = AiMode::off;
        config.save(*rig.db);
        QCOMPARE(vm.body(), AssistantViewModel::Body::off);
        QVERIFY(!vm.inputEnabled());
        QVERIFY(!vm.send(QStringLiteral("Soru")));
        // Cleared above and refused just now, so the chat must still be empty.
        QVERIFY(rig.state->assistant().chat().isEmpty());
    }

    // ---- Bodies

    void offBodies_data()
    {
        // The case travels as an int and is cast back to Ai in the test.
        QTest::addColumn<int>("ai");
        QTest::addColumn<QString>("text");
        QTest::newRow("off") << int(Ai::off) << "Tolvi AI kapalı. Akıllı kutular şu an yalnızca kurallarla çalışıyor.";
        QTest::newRow("not enabled") << int(Ai::notEnabled)
                                     << "Tolvi AI sunucuda henüz etkinleştirilmedi. Akıllı kutular şu an yalnızca kurallarla çalışıyor.";
    }

    void offBodies()
    {
        QFETCH(int, ai);
        QFETCH(QString, text);
        for (Brightness brightness : {Brightness::light, Brightness::dark}) {
            PanelRig p(Ai(ai), brightness);
            QCOMPARE(p.find<QLabel>(QStringLiteral("ai-off-text"))->text(), text);
            QVERIFY(p.find<QLabel>(QStringLiteral("ai-off-text"))->isVisible());
            QVERIFY(!p.input()->isEnabled());
            QVERIFY(!p.button("ai-send")->isEnabled());
            QVERIFY(p.button("ai-clear")->isHidden());
            // The text is put in by code, which a disabled field does not prevent; what is checked
            // is that Return then sends nothing.
            p.ask(QStringLiteral("Soru"));
            QVERIFY(p.rig.state->assistant().chat().isEmpty());
            QTest::mouseClick(p.find<QPushButton>(QStringLiteral("ai-settings")), Qt::LeftButton);
            QCOMPARE(p.services.settingsSections, QList<SettingsSection>{SettingsSection::ai});
            // The refused question is still in the field and would show in the screenshot.
            p.input()->clear();
            p.shoot(ai == int(Ai::off) ? QStringLiteral("off") : QStringLiteral("not-enabled"), brightness);
        }
    }

    void sampleQuestionRunsAToolRoundAndCitesMails()
    {
        for (Brightness brightness : {Brightness::light, Brightness::dark}) {
            PanelRig p(Ai::direct, brightness);
            QVERIFY(p.find<QLabel>(QStringLiteral("ai-intro"))->isVisible());
            QStringList samples;
            for (int i = 0; i < 4; ++i)
                samples << p.find<QPushButton>(QStringLiteral("ai-sample-%1").arg(i))->text();
            // The buttons must show the view model's questions in the same order, since the click
            // below picks one by its index.
            QCOMPARE(samples, AssistantViewModel::sampleQuestions());
            p.shoot(QStringLiteral("empty"), brightness);

            *p.replies = {kToolCall, QStringLiteral("## Fatura mailleri\nİki ilgili mail var [#%1] [#%2], biri silinmiş [#999].\n\n"
                                                    "| Gönderen | Konu |\n|---|---|\n| Muhasebe | Mart faturası |\n\n"
                                                    "- **Ödeme** 15 Mart'ta\n  - `IBAN` ekte\n\n```\nTR00 0000 0000\n```\n"
                                                    "Ayrıntı: https://portal.tolvi.com.tr/fatura.")
                                         .arg(p.meeting)
                                         .arg(p.invoice)};
            // The click sends the question at once, with no Return. The tool call is the first
            // reply taken and the Markdown answer the second, hence the two requests counted
            // below.
            QTest::mouseClick(p.find<QPushButton>(QStringLiteral("ai-sample-2")), Qt::LeftButton);
            QCOMPARE(p.rig.state->assistant().chat().value(0).content, AssistantViewModel::sampleQuestions().at(2));
            p.waitAnswered();
            QCOMPARE(p.rig.chat.requests().size(), 2);

            const QList<AssistantBubble *> bubbles = p.bubbles();
            QCOMPARE(bubbles.size(), 2);
            QCOMPARE(bubbles.at(0)->property("kind").toString(), QStringLiteral("question"));
            AssistantBubble *answer = bubbles.at(1);
            QCOMPARE(answer->property("kind").toString(), QStringLiteral("answer"));
            // The search for "fatura" finds only the invoice mail; "Toplantı" does not hold the
            // word, although the answer cites both.
            QCOMPARE(texts(answer->findChildren<QLabel *>(QStringLiteral("ai-tool"))),
                     QStringList{QStringLiteral("Mail arandı (\"fatura\") · 1 sonuç")});
            const QString shown = shownMarkdown(answer);
            // Three citations are cut from this sentence: the two before the comma and the one
            // before the full stop, each with its space.
            QVERIFY2(shown.contains(QStringLiteral("İki ilgili mail var, biri silinmiş.")), qPrintable(shown));
            QVERIFY(!shown.contains(QStringLiteral("[#")));

            // The chips in citation order; a mail no longer stored shows its id.
            QStringList chips;
            for (QToolButton *chip : answer->findChildren<QToolButton *>())
                if (chip->objectName().startsWith(QStringLiteral("ai-chip:")))
                    chips << chip->objectName() + QLatin1Char('=') + chip->text();
            // The meeting comes first because the answer names it first, though it was stored
            // after the invoice. The invoice's 45 characters are cut to "Mart ayı fatura ve ödeme
            // planı hak" and an ellipsis.
            const QStringList expected{QStringLiteral("ai-chip:%1=Toplantı").arg(p.meeting),
                                       QStringLiteral("ai-chip:%1=%2…").arg(p.invoice).arg(kLongSubject.left(34)),
                                       QStringLiteral("ai-chip:999=#999")};
            QCOMPARE(chips, expected);
            QVERIFY(answer->findChild<QToolButton *>(QStringLiteral("ai-copy")));
            QVERIFY(answer->findChild<QToolButton *>(QStringLiteral("ai-draft")));
            QVERIFY(!p.button("ai-clear")->isHidden());
            // The scroll to the end is queued and the answer is still being laid out, so the bar
            // is polled instead of read once.
            QTRY_COMPARE(p.chatBar()->value(), p.chatBar()->maximum());
            p.shoot(QStringLiteral("conversation"), brightness);

            // The answer's text leaves vertical turns of the wheel to the conversation around it
            // (Qt hands an ignored wheel event from the desktop on to the parents).
            QWidget *text = answer->findChild<MarkdownView *>()->viewport();
            const QPointF at = text->rect().center();
            // One notch of the wheel upwards, 120 in Qt's units, sent straight to the text's
            // viewport; left unaccepted, it is free for the conversation to take.
            QWheelEvent wheel(at, text->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(text, &wheel);
            QVERIFY(!wheel.isAccepted());

            QTest::mouseClick(answer->findChild<QToolButton *>(QStringLiteral("ai-chip:%1").arg(p.invoice)), Qt::LeftButton);
            // Opening the mail finishes after the click returns, so the selection is waited for.
            QTRY_VERIFY(p.rig.state->list().selected().has_value());
            QCOMPARE(p.rig.state->list().selected()->id, p.invoice);
        }
    }

    void answerActionsAndLinks()
    {
        PanelRig p;
        *p.replies = {QStringLiteral("Özet hazır [#%1]: [portal](https://portal.tolvi.com.tr/x)").arg(p.meeting)};
        p.ask(QStringLiteral("Özetle"));
        p.waitAnswered();
        // value() gives null for a missing bubble, which the next line reports; at() would stop
        // the whole program.
        AssistantBubble *answer = p.bubbles().value(1);
        QVERIFY(answer);
        // The citation is removed but the link keeps its Markdown form: copy and draft both hand
        // on the source text, not the rendered words.
        const QString shown = QStringLiteral("Özet hazır: [portal](https://portal.tolvi.com.tr/x)");

        QTest::mouseClick(answer->findChild<QToolButton *>(QStringLiteral("ai-copy")), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), shown);
        QCOMPARE(p.services.notices, QStringList{QStringLiteral("Kopyalandı")});
        QCOMPARE(p.services.noticeLengths, QList<NoticeLength>{NoticeLength::confirmation});
        QTest::mouseClick(answer->findChild<QToolButton *>(QStringLiteral("ai-draft")), Qt::LeftButton);
        QCOMPARE(p.services.composes.size(), 1);
        QCOMPARE(p.services.composes.at(0).body, shown);
        // The draft is a new mail that answers or forwards nothing.
        QVERIFY(!p.services.composes.at(0).replyTo && !p.services.composes.at(0).forward);

        // A link of the answer goes to the desktop through the opener.
        MarkdownView *view = answer->findChild<MarkdownView *>();
        // find() selects the word "portal"; two characters further in, the click falls inside the
        // link and not on its edge. cursorRect() is in the viewport's coordinates, so the viewport
        // is what gets clicked.
        QTextCursor cursor = view->document()->find(QStringLiteral("portal"));
        cursor.setPosition(cursor.selectionStart() + 2);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect(cursor).center());
        QTRY_COMPARE(p.services.recordingOpener.urls.size(), 1);
        QCOMPARE(p.services.recordingOpener.urls.at(0), QUrl(QStringLiteral("https://portal.tolvi.com.tr/x")));
    }

    void stopWhileAskingThenClear()
    {
        for (Brightness brightness : {Brightness::light, Brightness::dark}) {
            PanelRig p(Ai::direct, brightness);
            FakeResponse slow = FakeChatEndpoint::answer(QStringLiteral("geç yanıt"));
            // The delay keeps the request open long enough to check the asking state and press
            // stop before any answer can arrive.
            slow.delayMs = 400;
            p.rig.chat.queue(slow);
            p.ask(QStringLiteral("Bu hafta kim yazdı?"));
            QVERIFY(p.rig.state->assistant().asking());
            // Sending empties the field but leaves it enabled, so the next question can be typed
            // during the wait.
            QVERIFY(p.input()->toPlainText().isEmpty());
            QVERIFY(p.input()->isEnabled());
            QVERIFY(p.button("ai-stop")->isVisible());
            QVERIFY(p.button("ai-send")->isHidden());
            QVERIFY(p.find<QWidget>(QStringLiteral("ai-status"))->isVisible());
            QCOMPARE(p.find<QLabel>(QStringLiteral("ai-status-text"))->text(), QStringLiteral("Düşünüyor…"));
            // Kept to compare by pointer after the stop: a rebuilt list could show the same text
            // in a new bubble.
            AssistantBubble *question = p.bubbles().value(0);
            p.shoot(QStringLiteral("asking"), brightness);

            // A second question waits for the answer or the stop.
            p.ask(QStringLiteral("İkinci"));
            // Only the first question is in the chat; the refused one stays in the field and is
            // cleared for the steps that follow.
            QCOMPARE(p.rig.state->assistant().chat().size(), 1);
            p.input()->clear();

            // The stop shows at once, so the checks after it do not wait: the status goes, send
            // returns, and "Durduruldu." stands where the answer would.
            QTest::mouseClick(p.button("ai-stop"), Qt::LeftButton);
            QVERIFY(!p.rig.state->assistant().asking());
            QVERIFY(p.find<QWidget>(QStringLiteral("ai-status"))->isHidden());
            QVERIFY(p.button("ai-send")->isVisible());
            const QList<AssistantBubble *> bubbles = p.bubbles();
            QCOMPARE(bubbles.size(), 2);
            // Updated in place: the question's bubble is the one shown before.
            QCOMPARE(bubbles.at(0), question);
            QCOMPARE(shownMarkdown(bubbles.at(1)), QStringLiteral("Durduruldu."));
            QVERIFY(!bubbles.at(1)->findChild<QToolButton *>(QStringLiteral("ai-copy")));
            QVERIFY(!bubbles.at(1)->findChild<QToolButton *>(QStringLiteral("ai-draft")));
            // The late answer of the stopped question writes nothing.
            QTRY_COMPARE(p.rig.chat.requests().size(), 1);
            // Waits until the fake is done with the delayed request and queued events have run; an
            // answer written too late would by then have made a third bubble.
            QTRY_COMPARE(p.rig.chat.inFlight(), 0);
            deliverQueued();
            QCOMPARE(p.bubbles().size(), 2);

            QTest::mouseClick(p.button("ai-clear"), Qt::LeftButton);
            QVERIFY(p.rig.state->assistant().chat().isEmpty());
            QVERIFY(p.find<QLabel>(QStringLiteral("ai-intro"))->isVisible());
            QVERIFY(p.button("ai-clear")->isHidden());
            QVERIFY(p.bubbles().isEmpty());

            QTest::mouseClick(p.button("ai-close"), Qt::LeftButton);
            QVERIFY(p.rig.state->assistant().assistantOpen());
        }
    }

    void errorAnswerUsesTheErrorColours()
    {
        PanelRig p;
        // An HTTP error whose body carries a message: the chat must end with an answer of kind
        // "error", not stay asking.
        p.rig.chat.queue(FakeResponse::json(R"({"error": {"message": "Model bulunamadı"}})", 404));
        p.ask(QStringLiteral("Soru"));
        p.waitAnswered();
        AssistantBubble *answer = p.bubbles().value(1);
        QVERIFY(answer);
        QCOMPARE(answer->property("kind").toString(), QStringLiteral("error"));
        // The error is kept in the chat as a turn whose text starts with the warning sign.
        QVERIFY(p.rig.state->assistant().chat().at(1).content.startsWith(QStringLiteral("⚠ ")));
        QVERIFY(!answer->findChild<QToolButton *>(QStringLiteral("ai-copy")));
        QVERIFY(!answer->findChild<QToolButton *>(QStringLiteral("ai-draft")));
        const ThemeColors &colors = themeOf(p.panel).colors;
        const QImage image = answer->grab().toImage();
        // The sample lies near the top edge at mid-width, above the text, so it meets the bubble's
        // ground and not a letter. rgb() leaves transparency out of the comparison.
        QCOMPARE(image.pixelColor(image.width() / 2, 3).rgb(), colors.errorContainer.rgb());
        QCOMPARE(answer->findChild<MarkdownView *>()->palette().color(QPalette::Text).rgb(), colors.onErrorContainer.rgb());
        p.shoot(QStringLiteral("error"), Brightness::light);
    }

    void fieldKeysAndHeight()
    {
        PanelRig p;
        AssistantInput *input = p.input();
        // Measured while the field is empty, as the height it must return to once cleared.
        const int oneLine = input->height();
        // Shift+Enter is a new line; the field grows to five lines and no further.
        input->setFocus();
        // Seven words with a break after each make eight lines, the last one empty, well past the
        // limit. The word has no Turkish letters because key clicks cannot send them.
        for (int i = 0; i < 7; ++i) {
            QTest::keyClicks(input, QStringLiteral("satir"));
            QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
        }
        QVERIFY(p.rig.state->assistant().chat().isEmpty());
        QCOMPARE(input->visibleLines(), AssistantInput::kMaxLines);
        // The height follows the text through the layout, so it is polled; the line count is right
        // at once.
        QTRY_VERIFY(input->height() > oneLine);
        const int five = input->height();
        // Typing on the eighth line must not make the field any taller.
        QTest::keyClicks(input, QStringLiteral("son"));
        QCOMPARE(input->height(), five);

        // Blank text sends nothing; Enter sends the text with its lines.
        input->clear();
        QTest::keyClicks(input, QStringLiteral("   "));
        QTest::keyClick(input, Qt::Key_Return);
        QVERIFY(p.rig.state->assistant().chat().isEmpty());
        input->clear();
        QTRY_COMPARE(input->height(), oneLine);
        QTest::keyClicks(input, QStringLiteral("bir"));
        QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(input, QStringLiteral("iki"));
        // Key_Enter is the keypad's key, while ask() presses Key_Return; both must send.
        QTest::keyClick(input, Qt::Key_Enter);
        QCOMPARE(p.rig.state->assistant().chat().value(0).content, QStringLiteral("bir\niki"));
        // The next question would be refused while this one runs. Afterwards the chat holds two
        // entries, the question and "Tamam".
        p.waitAnswered();

        // While an input method composes, Enter belongs to it.
        QInputMethodEvent compose(QStringLiteral("ş"), {});
        QApplication::sendEvent(input, &compose);
        // The "ş" is only being composed, so this Return must not send and the chat stays at two.
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(p.rig.state->assistant().chat().size(), 2);
        // The commit puts the letter into the field and ends the composing, so the next Return
        // sends it as the chat's third entry.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("ş"));
        QApplication::sendEvent(input, &commit);
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_COMPARE(p.rig.state->assistant().chat().size(), 3);
    }
};

QTEST_MAIN(TestUiAssistant)
#include "test_ui_assistant.moc"
