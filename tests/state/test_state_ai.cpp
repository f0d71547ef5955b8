// The AI hooks of the application state against the fake of our service and an OpenAI-compatible
// fake: per-mail tasks and translations, the assistant chat and saving the AI settings; and the
// window settings kept in the store.
#include "ai/agent_client.h"
#include "ai/ai_config.h"
#include "ai/translator.h"
#include "core/json.h"
#include "core/redact.h"
#include "state_rig.h"

namespace {

// Serves as both the service login and the mail account's user, so the token signIn issues belongs
// to the account it is stored for.
const QString kUser = QStringLiteral("ayse@tolvi.test");
// The data columns are plain QString and cannot hold an empty optional, so a dash stands in for it
// until code() turns it back into nullopt.
const QString kNone = QStringLiteral("-"); // "not given" in the data tables

// An account of our service with a live session in the secure store.
Account signIn(StateRig &rig)
{
    // The order matters: the service knows the user before it issues a token for that user, and
    // the account exists before its tokenKey() names the place in the store. Waiting for the write
    // means the session is there when this returns, so a caller can start the state straight away.
    rig.service.addAccount(kUser, QStringLiteral("gizli-parola"), QStringLiteral("Ayşe Yılmaz"));
    const Account account = rig.addAccount(AccountKind::api, kUser);
    wait(rig.store.write(account.tokenKey(), rig.service.issueToken(kUser)));
    return account;
}

// Builds the key under which taskResults() holds a task, for example "7:summarize" for mail 7. The
// word has to match the state's own: with a wrong one value() returns a default result and
// contains() is false, so a check that an entry is gone would pass without proving anything.
QString key(qint64 mailId, const QString &task)
{
    return QString::number(mailId) + QLatin1Char(':') + task;
}

// The signal's first argument is a set of flags, so callers use testFlag and do not compare for
// equality. The index is not checked here; callers compare the spy's size first or loop within it.
AppState::Aspects aspectsAt(const QSignalSpy &spy, qsizetype i)
{
    return qvariant_cast<AppState::Aspects>(spy.at(i).at(0));
}

// Returns false when there are no signals from that index on, so QTRY_VERIFY can poll it while
// signals are still arriving.
bool anyHas(const QSignalSpy &spy, AppState::Aspect aspect, qsizetype from = 0)
{
    for (qsizetype i = from; i < spy.size(); ++i)
        if (aspectsAt(spy, i).testFlag(aspect))
            return true;
    return false;
}

// Puts "> " before the user's turns and leaves the assistant's bare, so comparing one list checks
// author, order and text together.
QStringList contents(const QList<ChatTurn> &chat)
{
    QStringList texts;
    for (const ChatTurn &turn : chat)
        texts << (turn.isUser ? QStringLiteral("> ") : QString()) + turn.content;
    return texts;
}

// A missing request and a body that does not parse both give an empty object. A check that a field
// is absent would then pass too, so check the number of requests before relying on one.
Json bodyOf(const std::optional<FakeRequest> &request)
{
    return request ? json::parse(request->body).value_or(Json::object()) : Json::object();
}

// The two fields do different jobs: "error" is a fixed code, while "message" is the text the tests
// expect to see, redacted, in the task result or the chat.
FakeResponse refusal(const QString &message)
{
    Json body = Json::object();
    body["error"] = "bad_request";
    body["message"] = json::fromQString(message);
    return FakeResponse::json(json::dumpUtf8(body), 400);
}

// Only the exact dash becomes nullopt. "de" comes back as "de".
std::optional<QString> code(const QString &text)
{
    return text == kNone ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// Each test builds its own StateRig, so nothing carries over between tests. Settings, mails and
// scripted answers mostly go in before start(). Calling an AI method without waiting runs it up to
// its first suspension, which lets a test look at the running state; wait() then drives it to its
// end. Stalls on the fake service hold an answer back long enough to act in between.
class TestStateAi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- Per-mail tasks

    void taskRunsOnceAtATime()
    {
        StateRig rig;
        const Account account = signIn(rig);
        rig.db->setSetting(AiConfig::kModeKey, QStringLiteral("tolvi"));
        // has_body 0 with no text makes the task fetch the body before it can ask the AI, which
        // the bodyCalls() check below relies on.
        const qint64 id = rig.addMail(*account.id, QStringLiteral("Teklif"),
                                      {{QStringLiteral("has_body"), 0}, {QStringLiteral("body_text"), QStringLiteral("")}});
        // The spaces around the reply show that the result is trimmed: the text expected below is
        // "Kısa özet" without them.
        rig.service.setAiReply([](const Json &) { return QStringLiteral("  Kısa özet  "); });
        rig.service.stallNext(QStringLiteral("/ai/chat"), 300);
        rig.start();
        const MailItem mail = rig.mail(id);
        const QString summary = key(id, QStringLiteral("summarize"));

        QSignalSpy changed(rig.state.get(), &AppState::changed);
        // The task is kept, not waited for. The entry is already marked running when the call
        // returns, so the next line can check it without turning the event loop.
        QCoro::Task<> first = rig.state->aiTasks().runMailTask(mail, MailTask::summarize);
        QVERIFY(rig.state->aiTasks().taskResults().value(summary).running);
        QCOMPARE(rig.state->aiTasks().taskResults().value(summary).text, QString());
        // This call finds the first run's entry still running and returns without a request of its
        // own. That is why the service has seen one request, not two, once both have ended.
        wait(rig.state->aiTasks().runMailTask(mail, MailTask::summarize));
        wait(std::move(first));

        QCOMPARE(rig.service.aiRequests().size(), 1);
        // The body was fetched first and went to the AI.
        QCOMPARE(rig.fake.bodyCalls(), QList<qint64>{id});
        QVERIFY(json::dump(rig.service.aiRequests().at(0)).contains(QStringLiteral("Gövde %1").arg(id)));
        const MailAiResult result = rig.state->aiTasks().taskResults().value(summary);
        QCOMPARE(result.text, QStringLiteral("Kısa özet"));
        QVERIFY(!result.error);
        QVERIFY(!result.running);
        // One signal for the start and one for the end of the first run. The ignored second call
        // emits none, or the size would be larger.
        QCOMPARE(changed.size(), 2);
        QVERIFY(aspectsAt(changed, 0).testFlag(AppState::Aspect::mailAi));
        QVERIFY(aspectsAt(changed, 1).testFlag(AppState::Aspect::mailAi));

        // A finished result is replaced by a new request.
        wait(rig.state->aiTasks().runMailTask(rig.mail(id), MailTask::summarize));
        QCOMPARE(rig.service.aiRequests().size(), 2);
    }

    void taskFailureIsKeptRedacted()
    {
        StateRig rig;
        const Account account = signIn(rig);
        rig.db->setSetting(AiConfig::kModeKey, QStringLiteral("tolvi"));
        const qint64 id = rig.addMail(*account.id, QStringLiteral("Teklif"));
        const QString message = QStringLiteral("İstek reddedildi password=hunter2");
        // The refusal is used up by the next /ai/chat request, so it is scripted before the task
        // runs.
        rig.service.scriptNext(QStringLiteral("/ai/chat"), refusal(message));
        rig.start();

        wait(rig.state->aiTasks().runMailTask(rig.mail(id), MailTask::wants));
        const MailAiResult result = rig.state->aiTasks().taskResults().value(key(id, QStringLiteral("wants")));
        QVERIFY(!result.running);
        QCOMPARE(result.text, QString());
        // Comparing with redactSecrets() alone would also pass if that function changed nothing.
        // The next two checks therefore look at the text itself: the password is gone and the
        // readable start is still there.
        QCOMPARE(result.error, std::optional<QString>(redactSecrets(message)));
        QVERIFY(!result.error->contains(QStringLiteral("hunter2")));
        QVERIFY(result.error->startsWith(QStringLiteral("İstek reddedildi")));
        // The reading pane shows it; the error bar stays as it was.
        QVERIFY(!rig.state->bars().error());
    }

    void closedTaskDropsItsLateAnswer()
    {
        StateRig rig;
        const Account account = signIn(rig);
        rig.db->setSetting(AiConfig::kModeKey, QStringLiteral("tolvi"));
        const qint64 id = rig.addMail(*account.id, QStringLiteral("Görevler"));
        // The service keeps the callback and reads the string through the shared pointer on each
        // call, so the test can change the answer between runs without installing a new callback.
        auto reply = std::make_shared<QString>(QStringLiteral("eski yanıt"));
        rig.service.setAiReply([reply](const Json &) { return *reply; });
        rig.start();
        const MailItem mail = rig.mail(id);
        const QString todo = key(id, QStringLiteral("todo"));

        // Closed while running: the answer goes nowhere.
        rig.service.stallNext(QStringLiteral("/ai/chat"), 300);
        QCoro::Task<> closed = rig.state->aiTasks().runMailTask(mail, MailTask::todo);
        // Waits until the request has reached the service, so the task is closed with its answer
        // still pending and not before anything was sent.
        QTRY_COMPARE(rig.service.aiRequests().size(), 1);
        rig.state->aiTasks().closeMailTask(id, MailTask::todo);
        // Closing removes the entry at once. The same check after the wait shows that the late
        // answer does not put it back.
        QVERIFY(!rig.state->aiTasks().taskResults().contains(todo));
        wait(std::move(closed));
        QVERIFY(!rig.state->aiTasks().taskResults().contains(todo));

        // Closed and asked again: the older run's late answer must not overwrite the newer one.
        rig.service.stallNext(QStringLiteral("/ai/chat"), 500);
        // The stall falls on this run's request, so the newer run started below can finish first.
        // Both use the same mail and task, hence the same key, so finding an entry under that key
        // is not enough to tell a run that its answer is still wanted.
        QCoro::Task<> older = rig.state->aiTasks().runMailTask(mail, MailTask::todo);
        QTRY_COMPARE(rig.service.aiRequests().size(), 2);
        rig.state->aiTasks().closeMailTask(id, MailTask::todo);
        *reply = QStringLiteral("yeni yanıt");
        QCoro::Task<> newer = rig.state->aiTasks().runMailTask(mail, MailTask::todo);
        // The newer run is awaited first and the older one after it, so the checks below see the
        // entry after both answers have come in.
        wait(std::move(newer));
        wait(std::move(older));
        QCOMPARE(rig.service.aiRequests().size(), 3);
        QCOMPARE(rig.state->aiTasks().taskResults().value(todo).text, QStringLiteral("yeni yanıt"));
        QVERIFY(!rig.state->aiTasks().taskResults().value(todo).running);
    }

    // ---- Translations

    void translationIsShownAgainOrMadeAnew()
    {
        StateRig rig;
        const Account account = signIn(rig);
        const qint64 id = rig.addMail(*account.id, QStringLiteral("Meeting"),
                                      {{QStringLiteral("body_text"), QStringLiteral("Hello team\nSee you tomorrow")}});
        rig.start();
        const MailItem mail = rig.mail(id);
        const QString path = QStringLiteral("/translate");

        // No target: the default language, with the alternative as the fallback.
        wait(rig.state->aiTasks().translateMail(mail));
        QCOMPARE(rig.service.count(path), 1);
        // Keeping the shared pointer lets the test watch this very object: later changes to
        // showing appear through it, and comparing pointers tells a reused translation from a new
        // one.
        const std::shared_ptr<MailTranslation> first = rig.state->aiTasks().translations().value(id);
        QVERIFY(first);
        QVERIFY(!first->running);
        QVERIFY(!first->error);
        QVERIFY(first->showing);
        // requestedTarget records what the caller asked for and target what was used. With no
        // language given the first stays empty while the second is "tr".
        QVERIFY(!first->requestedTarget);
        QCOMPARE(first->target, QStringLiteral("tr"));
        QVERIFY(first->text.contains(QStringLiteral("[tr] Hello team")));
        const Json asked = bodyOf(rig.service.lastRequest(path));
        QCOMPARE(json::text(asked, "target"), QStringLiteral("tr"));
        QCOMPARE(json::text(asked, "fallback"), QStringLiteral("en"));

        // Asked again without a target: the finished one is shown again, nothing is sent.
        rig.state->aiTasks().showTranslation(id, false);
        QVERIFY(!first->showing);
        wait(rig.state->aiTasks().translateMail(mail));
        QCOMPARE(rig.service.count(path), 1);
        QCOMPARE(rig.state->aiTasks().translations().value(id), first);
        QVERIFY(first->showing);

        // Another target: a new translation replaces it, without a fallback.
        wait(rig.state->aiTasks().translateMail(mail, QStringLiteral("de")));
        QCOMPARE(rig.service.count(path), 2);
        const std::shared_ptr<MailTranslation> german = rig.state->aiTasks().translations().value(id);
        QVERIFY(german != first);
        QCOMPARE(german->target, QStringLiteral("de"));
        QCOMPARE(german->requestedTarget, std::optional<QString>(QStringLiteral("de")));
        // The count checked above proves that a second request exists, so the missing field is not
        // just the empty object bodyOf() returns when there is none.
        QVERIFY(!bodyOf(rig.service.lastRequest(path)).contains("fallback"));

        // While one runs, further requests do nothing.
        rig.service.stallNext(path, 300);
        QCoro::Task<> running = rig.state->aiTasks().translateMail(mail, QStringLiteral("en"));
        const std::shared_ptr<MailTranslation> english = rig.state->aiTasks().translations().value(id);
        QVERIFY(english->running);
        // Both forms are tried against the running translation, one with another target and one
        // with none. Neither replaces the entry or sends anything, so the count ends at 3: the
        // default, the German and the English one.
        wait(rig.state->aiTasks().translateMail(mail, QStringLiteral("tr")));
        wait(rig.state->aiTasks().translateMail(mail));
        QCOMPARE(rig.state->aiTasks().translations().value(id), english);
        wait(std::move(running));
        QCOMPARE(rig.service.count(path), 3);
        QCOMPARE(english->target, QStringLiteral("en"));
        QVERIFY(!english->running);
    }

    void failedTranslationIsMadeAgain()
    {
        StateRig rig;
        const Account account = signIn(rig);
        const qint64 id = rig.addMail(*account.id, QStringLiteral("Meeting"));
        // French is left out of the service's targets, so the request below is refused with the
        // service's own message.
        rig.service.setTranslateTargets({QStringLiteral("tr"), QStringLiteral("en")});
        rig.start();
        const MailItem mail = rig.mail(id);

        wait(rig.state->aiTasks().translateMail(mail, QStringLiteral("fr")));
        const std::shared_ptr<MailTranslation> failed = rig.state->aiTasks().translations().value(id);
        QCOMPARE(failed->error, std::optional<QString>(QStringLiteral("Bu dil çifti için çeviri desteklenmiyor.")));
        QVERIFY(!failed->running);
        QVERIFY(!rig.state->bars().error());

        // Same mail and same target as before, but an entry with an error is not reused as a
        // finished one is, so a second request goes out.
        wait(rig.state->aiTasks().translateMail(mail, QStringLiteral("fr")));
        QCOMPARE(rig.service.count(QStringLiteral("/translate")), 2);
        // The old entry is still held by failed, so its address cannot be taken by the new one and
        // the comparison is reliable.
        QVERIFY(rig.state->aiTasks().translations().value(id) != failed);
    }

    void clearedTranslationStopsAtItsNextBatch()
    {
        StateRig rig;
        const Account account = signIn(rig);
        // The body has to be long enough to be split. The 400 lines come to about 9,000
        // characters, and the first run below confirms that this makes two batches.
        QStringList lines;
        for (int i = 1; i <= 400; ++i)
            lines << QStringLiteral("Line %1 of the report").arg(i);
        const qint64 id = rig.addMail(*account.id, QStringLiteral("Report"),
                                      {{QStringLiteral("body_text"), lines.join(QLatin1Char('\n'))}});
        rig.start();
        const MailItem mail = rig.mail(id);
        const QString path = QStringLiteral("/translate");

        // Left alone, the mail takes two batches.
        wait(rig.state->aiTasks().translateMail(mail, QStringLiteral("de")));
        QCOMPARE(rig.service.count(path), 2);
        QCOMPARE(rig.state->aiTasks().translations().value(id)->total, 2);

        // Long enough that the first batch is still out when the translation is removed.
        rig.service.stallNext(path, 800);
        QCoro::Task<> running = rig.state->aiTasks().translateMail(mail, QStringLiteral("en"));
        // Two requests came from the German run, so the third is the first batch of the English
        // one. Removing the translation now catches the run between its batches.
        QTRY_COMPARE(rig.service.count(path), 3);
        rig.state->aiTasks().clearTranslation(id);
        QVERIFY(!rig.state->aiTasks().translations().contains(id));
        wait(std::move(running));
        // Had the run gone on after its first batch, the second would have made this 4.
        QCOMPARE(rig.service.count(path), 3);
        QVERIFY(!rig.state->aiTasks().translations().contains(id));
    }

    void translateChoicesFollowTheService()
    {
        StateRig rig;
        // The order differs on purpose from that of the state's own list, so the last comparison
        // shows which order wins.
        rig.service.setTranslateTargets({QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("tr")});
        rig.start();
        QVERIFY(!rig.state->aiTasks().canTranslate());
        QStringList codes;
        for (const TranslateLanguage &language : rig.state->aiTasks().translateChoices())
            codes << language.code;
        // Before the service's status has been read the whole built-in list is offered, even
        // though there is no account to translate with yet.
        QCOMPARE(codes, QStringList({"tr", "en", "de", "fr", "es", "it", "ru", "ar", "nl", "pl", "pt", "zh", "ja", "ko"}));

        signIn(rig);
        QVERIFY(rig.state->aiTasks().canTranslate());
        wait(rig.state->services().translator().refreshStatus());
        codes.clear();
        for (const TranslateLanguage &language : rig.state->aiTasks().translateChoices())
            codes << language.code;
        // The built-in list is filtered and keeps its own order: "en" drops out, and the service's
        // fr, de, tr comes back as tr, de, fr.
        QCOMPARE(codes, QStringList({"tr", "de", "fr"}));
    }

    // Each row gives the two stored values, the two arguments and the pair expected afterwards. A
    // missing argument falls back to the stored value, then to "tr" or "en". If both end up equal,
    // the second gives way: to "en", or to "tr" when the target is itself "en". In the last row
    // the target "en" meets a stored "en", so the second becomes "tr".
    void translateDefaults_data()
    {
        QTest::addColumn<QString>("storedTarget");
        QTest::addColumn<QString>("storedAlt");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("alt");
        QTest::addColumn<QString>("wantTarget");
        QTest::addColumn<QString>("wantAlt");
        QTest::newRow("en/en") << kNone << kNone << "en" << "en" << "en" << "tr";
        QTest::newRow("de/de") << kNone << kNone << "de" << "de" << "de" << "en";
        QTest::newRow("farklı") << kNone << kNone << "fr" << "de" << "fr" << "de";
        QTest::newRow("hiçbiri") << kNone << kNone << kNone << kNone << "tr" << "en";
        QTest::newRow("hedef ayardan") << "de" << kNone << kNone << "fr" << "de" << "fr";
        QTest::newRow("hedef ayardan, aynı") << "fr" << kNone << kNone << "fr" << "fr" << "en";
        QTest::newRow("ikinci ayardan, aynı") << kNone << "en" << "en" << kNone << "en" << "tr";
    }

    void translateDefaults()
    {
        QFETCH(QString, storedTarget);
        QFETCH(QString, storedAlt);
        QFETCH(QString, target);
        QFETCH(QString, alt);
        QFETCH(QString, wantTarget);
        QFETCH(QString, wantAlt);
        StateRig rig;
        rig.db->setSetting(QStringLiteral("translate.target"), code(storedTarget));
        rig.db->setSetting(QStringLiteral("translate.alt"), code(storedAlt));
        rig.start();

        QSignalSpy changed(rig.state.get(), &AppState::changed);
        rig.state->settings().setTranslateDefaults(code(target), code(alt));
        QCOMPARE(rig.db->setting(QStringLiteral("translate.target")), std::optional<QString>(wantTarget));
        QCOMPARE(rig.db->setting(QStringLiteral("translate.alt")), std::optional<QString>(wantAlt));
        QCOMPARE(rig.state->settings().translateDefault(), wantTarget);
        QCOMPARE(rig.state->settings().translateAlt(), wantAlt);
        // Two settings are written but only one signal is sent, so listeners do not see a
        // half-changed pair.
        QCOMPARE(changed.size(), 1);
        QVERIFY(aspectsAt(changed, 0).testFlag(AppState::Aspect::settings));
    }

    // ---- The chat

    void stoppedQuestionAndANewOne()
    {
        StateRig rig;
        signIn(rig);
        rig.db->setSetting(AiConfig::kModeKey, QStringLiteral("tolvi"));
        rig.service.stallNext(QStringLiteral("/ai/chat"), 400);
        rig.start();

        // The spaces around the question are trimmed before it enters the chat, as the contents
        // check below shows.
        QCoro::Task<> first = rig.state->assistant().ask(QStringLiteral("  İlk soru  "));
        QVERIFY(rig.state->assistant().asking());
        QCOMPARE(rig.state->assistant().askStatus(), QStringLiteral("Düşünüyor…"));
        QCOMPARE(contents(rig.state->assistant().chat()), QStringList{QStringLiteral("> İlk soru")});
        // One question at a time.
        wait(rig.state->assistant().ask(QStringLiteral("Araya giren")));
        // The second question is dropped, not queued: it is missing from the final chat, and the
        // service sees only two requests in all.
        QCOMPARE(rig.state->assistant().chat().size(), 1);
        QTRY_COMPARE(rig.service.aiRequests().size(), 1);

        // Stopping frees the chat at once, without waiting for the stalled answer, and leaves a
        // "Durduruldu." turn in its place.
        rig.state->assistant().stopAsk();
        QVERIFY(!rig.state->assistant().asking());
        QCOMPARE(rig.state->assistant().askStatus(), QString());
        wait(rig.state->assistant().ask(QStringLiteral("İkinci soru")));
        // Lets the stopped question run to its end before the chat is compared, so an answer of
        // its own would show up as an extra turn.
        wait(std::move(first));

        const QStringList expected{QStringLiteral("> İlk soru"), QStringLiteral("Durduruldu."), QStringLiteral("> İkinci soru"),
                                   QStringLiteral("Yanıt: İkinci soru")};
        QCOMPARE(contents(rig.state->assistant().chat()), expected);
        QVERIFY(!rig.state->assistant().asking());
        QCOMPARE(rig.state->assistant().askStatus(), QString());
        QCOMPARE(rig.service.aiRequests().size(), 2);
        // Stopping when nothing runs adds nothing.
        rig.state->assistant().stopAsk();
        QCOMPARE(rig.state->assistant().chat().size(), 4);
    }

    void failedQuestionAndClearedChat()
    {
        StateRig rig;
        signIn(rig);
        rig.db->setSetting(AiConfig::kModeKey, QStringLiteral("tolvi"));
        const QString message = QStringLiteral("Kota doldu token=abc123");
        rig.service.scriptNext(QStringLiteral("/ai/chat"), refusal(message));
        rig.start();

        // A blank question adds no turn and sends nothing, so the scripted refusal is still there
        // for the next one.
        wait(rig.state->assistant().ask(QStringLiteral("   ")));
        QVERIFY(rig.state->assistant().chat().isEmpty());

        wait(rig.state->assistant().ask(QStringLiteral("Soru")));
        QCOMPARE(rig.state->assistant().chat().size(), 2);
        QVERIFY(!rig.state->assistant().chat().at(1).isUser);
        QCOMPARE(rig.state->assistant().chat().at(1).content, QStringLiteral("⚠ ") + redactSecrets(message));
        QVERIFY(!rig.state->assistant().chat().at(1).content.contains(QStringLiteral("abc123")));
        QVERIFY(!rig.state->assistant().asking());
        QCOMPARE(rig.state->assistant().askStatus(), QString());
        // The scripted refusal answers in place of the fake AI, so the refused question is not
        // recorded here.
        QCOMPARE(rig.service.aiRequests().size(), 0);

        // Emptied while a question runs: its answer lands in the empty chat.
        rig.service.stallNext(QStringLiteral("/ai/chat"), 300);
        // Clearing, unlike stopAsk(), does not cancel the question. Its own turn is gone but the
        // answer is still added, so the chat ends with a single assistant turn.
        QCoro::Task<> running = rig.state->assistant().ask(QStringLiteral("Üçüncü"));
        rig.state->assistant().clearChat();
        QVERIFY(rig.state->assistant().chat().isEmpty());
        wait(std::move(running));
        QCOMPARE(contents(rig.state->assistant().chat()), QStringList{QStringLiteral("Yanıt: Üçüncü")});

        // The spy is created only now, so the two signals counted below come from the two toggles
        // and not from the questions before them.
        QSignalSpy changed(rig.state.get(), &AppState::changed);
        QVERIFY(!rig.state->assistant().assistantOpen());
        rig.state->assistant().toggleAssistant();
        QVERIFY(rig.state->assistant().assistantOpen());
        rig.state->assistant().toggleAssistant();
        QVERIFY(!rig.state->assistant().assistantOpen());
        QCOMPARE(changed.size(), 2);
        QVERIFY(aspectsAt(changed, 0).testFlag(AppState::Aspect::chat));
    }

    // ---- AI settings

    void savingAiConfig_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("requeues");
        QTest::newRow("kapalı → Tolvi AI") << "off" << int(AiMode::tolvi) << true;
        QTest::newRow("kapalı → doğrudan") << "off" << int(AiMode::direct) << true;
        QTest::newRow("Tolvi AI → Tolvi AI") << "tolvi" << int(AiMode::tolvi) << false;
    }

    void savingAiConfig()
    {
        QFETCH(QString, before);
        QFETCH(int, after);
        QFETCH(bool, requeues);
        StateRig rig;
        const Account account = signIn(rig);
        rig.db->setSetting(AiConfig::kModeKey, before);
        const QString subject = QStringLiteral("Sezgisel konu");
        const qint64 id = rig.addMail(*account.id, subject, {{QStringLiteral("classified_by"), QStringLiteral("heuristic")}});
        rig.start();
        QCOMPARE(rig.state->services().agent().enabled(), before != QLatin1String("off"));

        // Starts from the stored configuration and changes single fields, so the others are saved
        // back as they were.
        AiConfig config = AiConfig::load(*rig.db);
        config.mode = AiMode(after);
        // Direct mode talks to the OpenAI-compatible fake and not to the service, so it needs that
        // fake's address.
        if (config.mode == AiMode::direct)
            config.directUrl = rig.chat.baseUrl().toString();
        config.model = QStringLiteral("deneme-modeli");
        QSignalSpy changed(rig.state.get(), &AppState::changed);
        rig.state->settings().saveAiConfig(config);
        QCOMPARE(rig.db->setting(AiConfig::kModeKey), std::optional<QString>(aiModeName(config.mode)));
        QVERIFY(!changed.isEmpty());
        QVERIFY(anyHas(changed, AppState::Aspect::settings));

        if (requeues) {
            // The heuristic's guess goes back to the queue and a quiet sync has the AI classify it.
            QTRY_COMPARE(rig.fake.syncCount(*account.id), 1);
            // The mode decides which fake gets the question, so the subject is looked for in the
            // requests of both. The lambda reads them afresh each time QTRY_VERIFY calls it.
            const auto askedAbout = [&] {
                QStringList bodies;
                for (const Json &body : rig.service.aiRequests())
                    bodies << json::dump(body);
                for (const Json &body : rig.chat.bodies())
                    bodies << json::dump(body);
                return bodies.join(QLatin1Char('\n')).contains(subject);
            };
            QTRY_VERIFY(askedAbout());
        } else {
            // Without a requeue there is no sync to wait for, so the status request serves as the
            // sign that the work after saving has begun.
            QTRY_COMPARE(rig.service.count(QStringLiteral("/ai/status")), 1);
        }
        // Skips the first signal, so the services flag has to come in a later one, sent after the
        // save had already been announced.
        QTRY_VERIFY(anyHas(changed, AppState::Aspect::services, 1));
        if (!requeues) {
            // The sync would have started before that notification.
            QCOMPARE(rig.fake.syncCount(*account.id), 0);
            QCOMPARE(rig.db->classificationTag(id), std::optional<QString>(QStringLiteral("heuristic")));
        }
    }

    // ---- Window settings

    void windowSettings()
    {
        StateRig rig;
        rig.start();
        QSignalSpy changed(rig.state.get(), &AppState::changed);

        QVERIFY(!rig.state->settings().compactList());
        rig.state->settings().setCompactList(true);
        QCOMPARE(rig.db->setting(QStringLiteral("ui.density")), std::optional<QString>(QStringLiteral("compact")));
        QVERIFY(rig.state->settings().compactList());
        rig.state->settings().setCompactList(false);
        // Turning the compact list off removes the setting, while the sidebar below stores "0".
        // Both read back as false.
        QVERIFY(!rig.db->setting(QStringLiteral("ui.density")));
        QVERIFY(!rig.state->settings().compactList());

        QVERIFY(!rig.state->settings().sidebarHidden());
        rig.state->settings().toggleSidebar();
        QCOMPARE(rig.db->setting(QStringLiteral("ui.sidebar_hidden")), std::optional<QString>(QStringLiteral("1")));
        QVERIFY(rig.state->settings().sidebarHidden());
        rig.state->settings().toggleSidebar();
        QCOMPARE(rig.db->setting(QStringLiteral("ui.sidebar_hidden")), std::optional<QString>(QStringLiteral("0")));
        QVERIFY(!rig.state->settings().sidebarHidden());

        // One signal for each of the four changes; reading the settings adds none.
        QCOMPARE(changed.size(), 4);
        for (qsizetype i = 0; i < changed.size(); ++i)
            QVERIFY(aspectsAt(changed, i).testFlag(AppState::Aspect::settings));
    }

    void paneWidths_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("stored");
        QTest::newRow("yarım yukarı") << 251.5 << "252";
        // 252.5 lies exactly between two whole numbers. Rounding half to even would give 252, so
        // this row fixes that halves go up. The next one, 251.49, would become 252 if it were
        // first rounded to one decimal and then again.
        QTest::newRow("yarım, çift komşu") << 252.5 << "253";
        QTest::newRow("aşağı") << 251.49 << "251";
        QTest::newRow("tam") << 320.0 << "320";
    }

    void paneWidths()
    {
        QFETCH(double, width);
        QFETCH(QString, stored);
        StateRig rig;
        rig.start();
        QCOMPARE(rig.state->settings().paneWidth(QStringLiteral("liste"), 300), 300);

        QSignalSpy changed(rig.state.get(), &AppState::changed);
        rig.state->settings().setPaneWidth(QStringLiteral("liste"), width);
        QCOMPARE(rig.db->setting(QStringLiteral("ui.w_liste")), std::optional<QString>(stored));
        QCOMPARE(rig.state->settings().paneWidth(QStringLiteral("liste"), 300), stored.toInt());
        // Unlike the other window settings, a pane width is stored without any signal.
        QCOMPARE(changed.size(), 0);
        // Other panes keep their own fallbacks.
        QCOMPARE(rig.state->settings().paneWidth(QStringLiteral("okuma"), 480), 480);
    }

    // A stored decimal number is read and rounded as setPaneWidth rounds.
    void paneWidthDecimal()
    {
        StateRig rig;
        rig.start();
        // These texts go straight into the store, past setPaneWidth, so they test reading alone.
        // Spaces around the number and exponents are accepted, and "-0.4" rounds to 0, which
        // counts as a stored width and does not bring in the fallback of 220.
        const QList<std::pair<QString, int>> cases = {
            {QStringLiteral("250.6"), 251}, {QStringLiteral(" 250.5 "), 251}, {QStringLiteral("250.49"), 250},
            {QStringLiteral("3.2e2"), 320}, {QStringLiteral("-0.4"), 0}};
        for (const auto &[text, width] : cases) {
            rig.db->setSetting(QStringLiteral("ui.w_kenar"), text);
            QCOMPARE(rig.state->settings().paneWidth(QStringLiteral("kenar"), 220), width);
        }
    }

    void paneWidthThatIsNoNumber()
    {
        StateRig rig;
        rig.start();
        // "inf" and "nan" can parse as floating-point values, and "1e300" is a finite number far
        // beyond the range of int, so a successful parse is not enough: all of these have to give
        // the fallback. "12px" shows that a number followed by other text is refused whole.
        for (const QString &text : {QStringLiteral(""), QStringLiteral("geniş"), QStringLiteral("12px"), QStringLiteral("inf"),
                                    QStringLiteral("nan"), QStringLiteral("1e300")}) {
            rig.db->setSetting(QStringLiteral("ui.w_kenar"), text);
            QCOMPARE(rig.state->settings().paneWidth(QStringLiteral("kenar"), 220), 220);
        }
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output is included below,
// after the full definition.
QTEST_MAIN(TestStateAi)
#include "test_state_ai.moc"
