// The classifier on a real store with our AI service's fake: rules and word lists with AI off,
// AI batches (their requests and how answers are read), failures falling back to the word
// lists, one run at a time, and sender rules applied afterwards.
// Local times are checked in Istanbul time (UTC+3 all year).
#include "ai/classifier.h"
#include "ai/prompt_text.h"
#include "ai_rig.h"
#include "core/json.h"
#include "model/sender_rule.h"
#include "store/db.h"

#include <QThread>
#include <atomic>
#include <memory>
#include <ctime>

namespace {

// The end of the system prompt: a sample of the answer object with the keys the model has to use.
// aiBatchesOfTen() checks that the prompt ends with exactly this text.
const QString kProbeSuffix = QStringLiteral(R"({"id": 1, "category": "customer", "important": true, "needs_reply": true, )"
                                            R"("summary": "...", "reason": "..."})");

// The request's second message holds the mails as JSON inside a string, so that content has to be
// parsed once more after the body itself.
Json userList(const Json &body)
{
    return json::parse(json::text(body.at("messages").at(1), "content")).value();
}

// Keeps the order of the request, which lets the tests check how the mails were sorted and split
// into batches.
QList<qint64> idsOf(const Json &body)
{
    QList<qint64> ids;
    for (const Json &o : userList(body))
        ids << o.at("id").get<qint64>();
    return ids;
}

// Returns the keys in the object's own order, so a comparison also checks the order in which the
// model sees the fields.
QStringList keysOf(const Json &object)
{
    QStringList out;
    for (const auto &item : object.items())
        out << QString::fromStdString(item.key());
    return out;
}

// Builds one well-formed answer. By default both flags are false, so a test can tell this answer
// from the word lists when those would set a flag.
Json entry(qint64 id, const char *category = "customer", bool important = false, bool needsReply = false)
{
    return Json{{"id", id},
                {"category", category},
                {"important", important},
                {"needs_reply", needsReply},
                {"summary", "Ali teklif istiyor."},
                {"reason", "Teklif talebi."}};
}

// Answers every id of the request with make(id), as a bare list.
std::function<QString(const Json &)> answerEach(std::function<Json(qint64)> make)
{
    // The returned function holds its own copy of make, since the fake service calls it later,
    // when the arguments of this call are gone.
    return [make](const Json &body) {
        // Starts as an explicit array so that a request without ids would give [] and not null.
        Json list = Json::array();
        for (qint64 id : idsOf(body))
            list.push_back(make(id));
        return json::dump(list);
    };
}

// Returns once the running classifier's read has been made on the reader (its jobs run in
// order), while its answer still waits in the event queue. Await the task at the end.
QCoro::Task<> runsReadMade(AiRig &rig)
{
    // The flag is shared because the job sets it on the reader while this function polls it; the
    // job's copy of the pointer keeps it alive for as long as the job exists. It is atomic because
    // two threads touch it.
    auto read = std::make_shared<std::atomic<bool>>(false);
    QCoro::Task<> marker = rig.reader->run([read](AppDb &) { *read = true; });
    // Sleeps without running the event loop on purpose. Waiting through the event loop would
    // deliver the classifier's own answer and let it go on, and the moment the tests want to catch
    // would be over.
    while (!*read)
        QThread::msleep(1);
    return marker;
}

// Stores a choice as the user would make it. Supplier and important differ from the defaults of
// entry(), so an overwritten choice shows up in the category.
void markByHand(AppDb &db, qint64 id)
{
    db.setClassification(id, QStringLiteral("user"), MailCategory::supplier, true, false, QStringLiteral("elle"), {});
}

} // namespace

class TestClassifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The dates sent to the AI are written in local time, so the zone has to be fixed before
        // the first test.
        qputenv("TZ", "Europe/Istanbul");
        tzset();
    }

    void aiOffUsesRulesAndWords()
    {
        AiRig rig;
        rig.setMode(AiMode::off);
        // A rule that decides the mail for good: the category and importance come from it, and the
        // subject's words cannot change them.
        rig.db->upsertRule(QStringLiteral("sessiz@firma.com"), RuleKind::mute);
        const qint64 bounce = rig.addMail(QStringLiteral("Undelivered"), QStringLiteral("MAILER-DAEMON@mx.ornek.com"));
        const qint64 muted = rig.addMail(QStringLiteral("ACİL fatura"), QStringLiteral("sessiz@firma.com"));
        // The sender is in the user's own company domain and the body asks a question. The first
        // gives the category internal, the second needs_reply.
        const qint64 own = rig.addMail(QStringLiteral("Öğle yemeği"), QStringLiteral("ekip@tolvi.test"),
                                       QStringLiteral("Yarın gelir misin?"));
        const qint64 invoice = rig.addMail(QStringLiteral("Mart faturası"), QStringLiteral("ali@ornek.com"));
        Classifier classifier(*rig.reader, *rig.writer, *rig.agent);
        QList<int> progress;
        // The window's connection reads no mail and no rule: that is the reader's work.
        QStringList windowReads;
        // Installed after the setup, whose statements would otherwise be recorded too. It collects
        // each statement of this connection that mentions mails or rules while the run is going
        // on.
        rig.db->db().watchQueries([&windowReads](const QString &sql) {
            if (sql.contains(QLatin1String("mails")) || sql.contains(QLatin1String("rules")))
                windowReads << sql;
        });
        QCOMPARE(wait(classifier.run([&progress](int n) { progress << n; })), 4);
        // Removed before the checks below read mails themselves, which would otherwise add to the
        // list.
        rig.db->db().watchQueries({});
        QCOMPARE(windowReads, QStringList());
        // One round held all four mails, so there is a single report, with the total so far.
        QCOMPARE(progress, (QList<int>{4}));
        QCOMPARE(rig.service.count(QStringLiteral("/ai/chat")), 0);
        QVERIFY(!classifier.lastError());

        // Recognised by its sender, with no stored rule: the decision is marked as made by a rule
        // and is important without needing a reply.
        MailItem m = rig.mail(bounce);
        QCOMPARE(m.classifiedBy, QStringLiteral("rule"));
        QCOMPARE(m.category, MailCategory::notification);
        QVERIFY(m.important);
        QVERIFY(!m.needsReply);
        QCOMPARE(m.aiReason, QStringLiteral("Teslim edilemeyen mail bildirimi"));

        // A final decision keeps its own importance; the urgent word only shows in the reason.
        m = rig.mail(muted);
        QCOMPARE(m.classifiedBy, QStringLiteral("rule"));
        QCOMPARE(m.category, MailCategory::other);
        QVERIFY(!m.important);
        QCOMPARE(m.aiReason, QStringLiteral("Önemsiz olarak işaretlenmiş gönderici · konu önemli kelime içeriyor"));

        m = rig.mail(own);
        QCOMPARE(m.classifiedBy, QStringLiteral("heuristic"));
        QCOMPARE(m.category, MailCategory::internal);
        QVERIFY(!m.important);
        QVERIFY(m.needsReply);
        QCOMPARE(m.aiReason, QStringLiteral("Şirket domaini"));
        QCOMPARE(m.aiSummary, QString());

        // No rule and no known domain apply, so the category falls to other. The subject's word
        // alone makes it important, and the reason names just that.
        m = rig.mail(invoice);
        QCOMPARE(m.classifiedBy, QStringLiteral("heuristic"));
        QCOMPARE(m.category, MailCategory::other);
        QVERIFY(m.important);
        QCOMPARE(m.aiReason, QStringLiteral("konu önemli kelime içeriyor"));
    }

    void roundsOfFortyUntilNothingWaits()
    {
        AiRig rig;
        rig.setMode(AiMode::off);
        // 45 mails need two rounds, 40 and then 5. The progress values are running totals, not the
        // size of each round.
        for (int i = 0; i < 45; ++i)
            rig.addMail(QStringLiteral("Konu %1").arg(i), QStringLiteral("ali@ornek.com"));
        Classifier classifier(*rig.reader, *rig.writer, *rig.agent);
        QList<int> progress;
        QCOMPARE(wait(classifier.run([&progress](int n) { progress << n; })), 45);
        QCOMPARE(progress, (QList<int>{40, 45}));
        QVERIFY(rig.db->unclassified().isEmpty());
        QVERIFY(!classifier.busy());
    }

    void aiBatchesOfTen()
    {
        AiRig rig;
        rig.service.setAiReply(answerEach([](qint64 id) { return entry(id, "customer", true, true); }));
        // A newsletter rule for a whole domain is a final decision, like the delivery failure
        // below, so these two mails take no place in a batch.
        rig.db->upsertRule(QStringLiteral("@bulten.com"), RuleKind::newsletter);
        // Final decisions never reach the AI.
        rig.addMail(QStringLiteral("Teslim edilemedi"), QStringLiteral("postmaster@ornek.com"));
        rig.addMail(QStringLiteral("Mart sayısı"), QStringLiteral("haber@bulten.com"));
        QList<qint64> ids;
        for (int i = 0; i < 23; ++i)
            ids << rig.addMail(QStringLiteral("Konu %1").arg(i), QStringLiteral("kisi%1@ornek.com").arg(i));

        Classifier classifier(*rig.reader, *rig.writer, *rig.agent);
        QList<int> progress;
        QCOMPARE(wait(classifier.run([&progress](int n) { progress << n; })), 25);
        // The two mails decided by rule plus the first batch of ten give 12, the second batch
        // gives 22, the last three give 25. One more report with the same total follows at the
        // end.
        QCOMPARE(progress, (QList<int>{12, 22, 25, 25}));
        QVERIFY(!classifier.lastError());

        const QList<Json> requests = rig.service.aiRequests();
        QCOMPARE(requests.size(), 3);
        QList<qint64> sent;
        // 23 mails are left for the AI after the two rule decisions: two full batches and a rest
        // of three.
        const QList<int> sizes{10, 10, 3};
        for (int i = 0; i < 3; ++i) {
            const Json &body = requests[i];
            QCOMPARE(keysOf(body), (QStringList{"messages", "temperature", "max_tokens", "session_key"}));
            // Compared as text because 0 and 0.0 would be equal as numbers; the request must carry
            // a floating-point value.
            QCOMPARE(json::dump(body.at("temperature")), QStringLiteral("0.0"));
            // The room for the answer grows with the batch: ten mails give 220 * 10 + 200 = 2400
            // tokens, three give 860.
            QCOMPARE(body.at("max_tokens").get<int>(), 220 * sizes[i] + 200);
            QCOMPARE(json::text(body, "session_key"), QStringLiteral("siniflandirici"));
            const Json &messages = body.at("messages");
            QCOMPARE(messages.size(), std::size_t(2));
            QCOMPARE(json::text(messages.at(0), "role"), QStringLiteral("system"));
            QVERIFY(json::text(messages.at(0), "content").endsWith(kProbeSuffix));
            QCOMPARE(json::text(messages.at(1), "role"), QStringLiteral("user"));
            const Json list = userList(body);
            QCOMPARE(int(list.size()), sizes[i]);
            // No rule touches these senders, so the two optional keys for a forced importance and
            // a fixed category must be absent, not present with an empty value.
            for (const Json &o : list)
                QCOMPARE(keysOf(o), (QStringList{"id", "kimden", "kime", "konu", "tarih", "ek_var", "toplu_gonderim", "metin"}));
            sent << idsOf(body);
        }
        // Newest first (the rig dates each mail before the previous one), each mail once.
        QCOMPARE(sent, ids);

        const MailItem m = rig.mail(ids.first());
        QCOMPARE(m.classifiedBy, QStringLiteral("ai"));
        QCOMPARE(m.category, MailCategory::customer);
        QVERIFY(m.important);
        QVERIFY(m.needsReply);
        QCOMPARE(m.aiSummary, QStringLiteral("Ali teklif istiyor."));
        QCOMPARE(m.aiReason, QStringLiteral("Teklif talebi."));
    }

    void batchObjectAndAnswerReading()
    {
        AiRig rig;
        // The two rules bind different fields: vip forces the importance and leaves the category
        // to the AI, customer fixes the category and leaves the importance to the AI.
        rig.db->upsertRule(QStringLiteral("vip@firma.com"), RuleKind::vip);
        rig.db->upsertRule(QStringLiteral("@musteri.com"), RuleKind::customer);
        // 2025-03-03 12:00 in Istanbul.
        const qint64 date = AiRig::kNow;
        const QString longTo = QString(250, u'x');
        // Has no body, only a snippet, and a recipient list over the limit, so one mail covers
        // both the fallback and the cut. Its date makes it the first in the batch.
        const qint64 vip = rig.addMail(QStringLiteral("Haftalık duyuru"), QStringLiteral("vip@firma.com"), QString(),
                                       {{QStringLiteral("from_name"), QStringLiteral("Ali Veli")},
                                        {QStringLiteral("to_list"), longTo},
                                        {QStringLiteral("date"), date},
                                        {QStringLiteral("snippet"), QStringLiteral("Kısa önizleme")},
                                        {QStringLiteral("has_attachments"), 1},
                                        {QStringLiteral("is_bulk"), 1}});
        // The dates step back by one minute from mail to mail. That fixes the order in the
        // request, and the checks on list.at(0) and list.at(1) rely on it.
        const qint64 customer = rig.addMail(QStringLiteral("Teklif"), QStringLiteral("satin@musteri.com"),
                                            QString(2000, u'a'), {{QStringLiteral("date"), date - AiRig::kMinute}});
        const qint64 odd = rig.addMail(QStringLiteral("Merhaba"), QStringLiteral("ali@ornek.com"), QStringLiteral("Selam"),
                                       {{QStringLiteral("date"), date - 2 * AiRig::kMinute}});
        const qint64 missing = rig.addMail(QStringLiteral("Soru"), QStringLiteral("veli@ornek.com"),
                                           QStringLiteral("Fiyat nedir?"), {{QStringLiteral("date"), date - 3 * AiRig::kMinute}});

        // The ids are captured by copy, as the function is called later, during the run. Each
        // entry is wrong or unusual in its own way, and one mail gets none.
        rig.service.setAiReply([=](const Json &) {
            Json list = Json::array();
            // Says the vip mail is not important, against its rule, and gives texts longer than
            // the store keeps.
            Json v = entry(vip, "supplier", false, false);
            v["summary"] = std::string(1000, 's');
            v["reason"] = std::string(500, 'r');
            list.push_back(v);
            // Names another category than the customer rule does. The reply flag is not bound by
            // the rule and should come through.
            list.push_back(entry(customer, "internal", false, true));
            // The category is not one the program knows, so it becomes other, while the important
            // flag of the same entry is still used.
            Json o = entry(odd, "spam", true, false);
            o["id"] = double(odd) + 0.7; // truncated to the id
            list.push_back(o);
            // An element that is no object and an id that was not in the request are both skipped
            // without spoiling the rest of the list.
            list.push_back("kein Objekt");
            list.push_back(entry(999999, "customer"));
            // The list is wrapped in three ways at once: an introductory sentence, a code fence
            // and an object with a results key. The reader has to find the JSON inside the text.
            return QStringLiteral("İşte sonuç:\n```json\n") + json::dump(Json{{"results", list}}) + QStringLiteral("\n```");
        });
        Classifier classifier(*rig.reader, *rig.writer, *rig.agent);
        QCOMPARE(wait(classifier.run()), 4);
        QVERIFY(!classifier.lastError());

        const Json list = userList(rig.service.aiRequests().first());
        QCOMPARE(int(list.size()), 4);
        const Json &v = list.at(0);
        // The forced importance is a key of its own, placed before the text, and appears for this
        // mail because of its vip rule.
        QCOMPARE(keysOf(v), (QStringList{"id", "kimden", "kime", "konu", "tarih", "ek_var", "toplu_gonderim",
                                         "zorunlu_onemli", "metin"}));
        QCOMPARE(v.at("id").get<qint64>(), vip);
        QCOMPARE(json::text(v, "kimden"), QStringLiteral("Ali Veli <vip@firma.com>"));
        // 250 characters are cut to 200 and the ellipsis is added after them.
        QCOMPARE(json::text(v, "kime"), QString(200, u'x') + QStringLiteral("…"));
        QCOMPARE(json::text(v, "tarih"), QStringLiteral("2025-03-03T12:00:00.000"));
        QVERIFY(json::isTrue(v, "ek_var"));
        QVERIFY(json::isTrue(v, "toplu_gonderim"));
        QVERIFY(json::isTrue(v, "zorunlu_onemli"));
        QCOMPARE(json::text(v, "metin"), QStringLiteral("Kısa önizleme")); // no body: the snippet
        const Json &c = list.at(1);
        QCOMPARE(keysOf(c), (QStringList{"id", "kimden", "kime", "konu", "tarih", "ek_var", "toplu_gonderim",
                                         "sabit_kategori", "metin"}));
        // An empty name leaves the joining space in front of the bracket, the same form the
        // assistant's tools use.
        QCOMPARE(json::text(c, "kimden"), QStringLiteral(" <satin@musteri.com>"));
        QCOMPARE(json::text(c, "kime"), kAiUser);
        QCOMPARE(json::text(c, "sabit_kategori"), QStringLiteral("customer"));
        // The body of 2000 characters is cut to 1500 plus the ellipsis.
        QCOMPARE(json::text(c, "metin"), QString(1500, u'a') + QStringLiteral("…"));
        QVERIFY(!json::isTrue(c, "ek_var"));

        // The rule's importance and category hold whatever the answer says; texts are clamped.
        MailItem m = rig.mail(vip);
        QCOMPARE(m.classifiedBy, QStringLiteral("ai"));
        QCOMPARE(m.category, MailCategory::supplier);
        QVERIFY(m.important);
        QCOMPARE(m.aiSummary.size(), kMaxStoredSummary);
        QCOMPARE(m.aiReason.size(), kMaxStoredReason);
        m = rig.mail(customer);
        QCOMPARE(m.classifiedBy, QStringLiteral("ai"));
        QCOMPARE(m.category, MailCategory::customer);
        // The answer's false stands here. The customer rule makes a mail important when the word
        // lists decide, as applySenderRule() shows, but it does not force the flag on the AI.
        QVERIFY(!m.important);
        QVERIFY(m.needsReply);
        m = rig.mail(odd);
        QCOMPARE(m.classifiedBy, QStringLiteral("ai"));
        QCOMPARE(m.category, MailCategory::other);
        QVERIFY(m.important);
        // Left out of the answer: the word lists decide.
        m = rig.mail(missing);
        QCOMPARE(m.classifiedBy, QStringLiteral("heuristic"));
        QVERIFY(m.needsReply);
        QCOMPARE(m.aiSummary, QString());
    }

    void nineOfTen()
    {
        AiRig rig;
        QList<qint64> ids;
        for (int i = 0; i < 10; ++i)
            ids << rig.addMail(QStringLiteral("Konu %1").arg(i), QStringLiteral("kisi%1@ornek.com").arg(i));
        const qint64 left = ids.last(); // the oldest, last in the batch
        // Answers nine of the ten ids. The entries that did arrive are kept, and just the missing
        // mail goes to the word lists, not the whole batch.
        rig.service.setAiReply([left](const Json &body) {
            Json list = Json::array();
            for (qint64 id : idsOf(body))
                if (id != left)
                    list.push_back(entry(id, "internal"));
            return json::dump(list);
        });
        Classifier classifier(*rig.reader, *rig.writer, *rig.agent);
        QCOMPARE(wait(classifier.run()), 10);
        for (qint64 id : ids)
            QCOMPARE(rig.mail(id).classifiedBy, id == left ? QStringLiteral("heuristic") : QStringLiteral("ai"));
    }

    void failedBatchFallsBack_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // '' : any text
        // The error column is empty because the text comes from the service's reply; the test then
        // asks only that some message is there.
        QTest::newRow("server error") << QByteArray(R"({"error":"boom","message":"Sunucu hatası"})") << 500 << "";
        // The request itself succeeds and the content is plain prose, so the failure arises while
        // the answer is read.
        QTest::newRow("answer not JSON") << QByteArray(R"({"content":"Üzgünüm, yapamam."})") << 200
                                         << "Sınıflandırma yanıtı JSON değil";
        // The content is valid JSON but an object without results. It counts as unusable, the same
        // as prose, and not as an empty list of answers.
        QTest::newRow("object without results") << QByteArray("{\"content\":\"{\\\"items\\\": []}\"}") << 200
                                                << "Sınıflandırma yanıtı JSON değil";
    }
    void failedBatchFallsBack()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        AiRig rig;
        QList<qint64> ids;
        // The subject contains words that the lists rate as important and in need of a reply,
        // while entry() answers false for both. The flags therefore show who decided a mail.
        for (int i = 0; i < 15; ++i)
            ids << rig.addMail(QStringLiteral("Fiyat teklifi %1").arg(i), QStringLiteral("kisi%1@ornek.com").arg(i));
        // The scripted response serves the first request only; the next request falls through to
        // the reply set below.
        rig.service.scriptNext(QStringLiteral("/ai/chat"), FakeResponse::json(body, status));
        rig.service.setAiReply(answerEach([](qint64 id) { return entry(id); }));
        Classifier classifier(*rig.reader, *rig.writer, *rig.agent);
        // Mails of the failed batch count as classified, since the word lists decided them.
        QCOMPARE(wait(classifier.run()), 15);
        QVERIFY(classifier.lastError());
        QVERIFY(!classifier.lastError()->isEmpty());
        if (!error.isEmpty())
            QCOMPARE(*classifier.lastError(), error);
        // The next batch still asked the AI.
        QCOMPARE(rig.service.count(QStringLiteral("/ai/chat")), 2);
        for (int i = 0; i < 15; ++i) {
            const MailItem m = rig.mail(ids[i]);
            // The newest ten formed the failed batch.
            QCOMPARE(m.classifiedBy, i < 10 ? QStringLiteral("heuristic") : QStringLiteral("ai"));
        }
        const MailItem estimated = rig.mail(ids.first());
        QVERIFY(estimated.important);
        QVERIFY(estimated.needsReply);

        // A clean run forgets the failure.
        rig.addMail(QStringLiteral("Yeni"), QStringLiteral("yeni@ornek.com"));
        // lastError() describes the latest run, so a run without a failure has to clear what the
        // one before left.
        QCOMPARE(wait(classifier.run()), 1);
        QVERIFY(!classifier.lastError());
    }

    void refusedServiceTurnsAiOffForLaterRounds()
    {
        AiRig rig;
        // The service now refuses AI requests. Twelve mails make two batches, ten and two, so the
        // test can see whether the second one is still sent.
        rig.service.setAiEnabled(false);
        for (int i = 0; i < 12; ++i)
            rig.addMail(QStringLiteral("Konu %1").arg(i), QStringLiteral("kisi%1@ornek.com").arg(i));
        Classifier classifier(*rig.reader, *rig.writer, *rig.agent);
        QCOMPARE(wait(classifier.run()), 12);
        QCOMPARE(*classifier.lastError(), QStringLiteral("Yapay zekâ hizmeti yapılandırılmamış."));
        // The client knows it after the first batch: the round's second one asks nobody.
        QCOMPARE(rig.service.count(QStringLiteral("/ai/chat")), 1);

        // Nor does the next run, and it reports no failure.
        const qint64 later = rig.addMail(QStringLiteral("Sonra"), QStringLiteral("sonra@ornek.com"));
        // The AI is known to be unavailable before this run starts, so nothing is asked and
        // nothing fails; the word lists are then the normal way and not a fallback.
        QCOMPARE(wait(classifier.run()), 1);
        QCOMPARE(rig.service.count(QStringLiteral("/ai/chat")), 1);
        QVERIFY(!classifier.lastError());
        QCOMPARE(rig.mail(later).classifiedBy, QStringLiteral("heuristic"));
    }

    // AI switched off in the settings after a round's first batch: the round's other batches
    // go to the word lists without a request, and that is no failure.
    void aiSwitchedOffReachesTheNextBatch()
    {
        AiRig rig;
        rig.service.setAiReply(answerEach([](qint64 id) { return entry(id); }));
        QList<qint64> ids;
        for (int i = 0; i < 15; ++i)
            ids << rig.addMail(QStringLiteral("Konu %1").arg(i), QStringLiteral("kisi%1@ornek.com").arg(i));
        Classifier classifier(*rig.reader, *rig.writer, *rig.agent);
        // The first report comes after the first batch, with n at 10, so the mode changes between
        // two batches of the same round. The setting has to be read again before each batch and
        // not once per run.
        QCOMPARE(wait(classifier.run([&rig](int n) {
                     if (n == 10)
                         rig.setMode(AiMode::off);
                 })),
                 15);
        QCOMPARE(rig.service.aiRequests().size(), 1);
        QVERIFY(!classifier.lastError());
        // ids[9] closes the first batch and ids[10] opens the second, so these two mark the exact
        // border of the change.
        QCOMPARE(rig.mail(ids[9]).classifiedBy, QStringLiteral("ai"));
        QCOMPARE(rig.mail(ids[10]).classifiedBy, QStringLiteral("heuristic"));
        QCOMPARE(rig.mail(ids[14]).classifiedBy, QStringLiteral("heuristic"));
    }

    void oneRunAtATime()
    {
        AiRig rig;
        rig.service.setAiReply(answerEach([](qint64 id) { return entry(id); }));
        const qint64 id = rig.addMail(QStringLiteral("Konu"), QStringLiteral("ali@ornek.com"));
        Classifier classifier(*rig.reader, *rig.writer, *rig.agent);
        // The run starts at the call, before anybody waits for the task, so busy() is already true
        // on the next line.
        auto first = classifier.run();
        QVERIFY(classifier.busy());
        QCOMPARE(wait(classifier.run()), 0);
        // The refused call must not clear the flag that belongs to the run still in progress.
        QVERIFY(classifier.busy());
        QCOMPARE(wait(std::move(first)), 1);
        QVERIFY(!classifier.busy());
        QCOMPARE(rig.mail(id).classifiedBy, QStringLiteral("ai"));
    }

    // A call while the running one's last read is on its way back: the mail that came after
    // that read is still classified before the run ends (the caller was told 0 and relies on it).
    void callAfterTheLastReadIsServed()
    {
        AiRig rig;
        rig.setMode(AiMode::off);
        Classifier classifier(*rig.reader, *rig.writer, *rig.agent);
        // The store holds no mail yet, so this run's first read finds nothing, and the run would
        // end as soon as that answer is delivered.
        auto first = classifier.run();
        QCoro::Task<> read = runsReadMade(rig);
        const qint64 late = rig.addMail(QStringLiteral("Geç gelen"), QStringLiteral("ali@ornek.com"));
        // The call returns 0 at once but leaves a request behind: the running one reads again
        // before it ends, and the next line counts the late mail there.
        QCOMPARE(wait(classifier.run()), 0);
        QCOMPARE(wait(std::move(first)), 1);
        QCOMPARE(rig.mail(late).classifiedBy, QStringLiteral("heuristic"));
        // The marker task is awaited last, so it is finished before the rig it belongs to goes
        // away.
        wait(std::move(read));
    }

    // A rule changed, and the sender's mail set waiting, after the running round read the old
    // rules: the round's decision for that mail is not stored over the reset; the mail is
    // decided again with the new rule.
    void ruleChangedAfterTheRoundsRead()
    {
        AiRig rig;
        rig.setMode(AiMode::off);
        const qint64 ali = rig.addMail(QStringLiteral("Merhaba"), QStringLiteral("ali@ornek.com"));
        Classifier classifier(*rig.reader, *rig.writer, *rig.agent);
        auto first = classifier.run();
        // From here on the round holds the mail together with the old rules, under which the word
        // lists would decide it.
        QCoro::Task<> read = runsReadMade(rig);
        rig.db->upsertRule(QStringLiteral("ali@ornek.com"), RuleKind::mute);
        // Puts the sender's mail back among the waiting ones. Storing the round's decision after
        // this would hide the mail from the next read and the new rule would not reach it.
        rig.db->resetClassificationForSender(QStringLiteral("ali@ornek.com"));
        // Refused as busy, yet it makes the running task take another round, which reads the new
        // rule.
        QCOMPARE(wait(classifier.run()), 0);
        wait(std::move(first));
        const MailItem m = rig.mail(ali);
        // Mute is a final decision, so "rule" proves the second round decided the mail; the old
        // rules would have left "heuristic".
        QCOMPARE(m.classifiedBy, QStringLiteral("rule"));
        QCOMPARE(m.category, MailCategory::other);
        wait(std::move(read));
    }

    void handChoiceDuringRequestIsKept()
    {
        AiRig rig;
        const qint64 byHand = rig.addMail(QStringLiteral("Konu 1"), QStringLiteral("ali@ornek.com"));
        const qint64 other = rig.addMail(QStringLiteral("Konu 2"), QStringLiteral("veli@ornek.com"));
        const auto answer = answerEach([](qint64 id) { return entry(id); });
        // The fake calls this while the classifier is waiting for its answer, so the hand choice
        // is stored between the round's read and its write.
        rig.service.setAiReply([&rig, byHand, answer](const Json &body) {
            markByHand(*rig.db, byHand); // while the request is out
            return answer(body);
        });
        Classifier classifier(*rig.reader, *rig.writer, *rig.agent);
        // Both mails are counted, although the AI's decision for the first is not stored over the
        // user's.
        QCOMPARE(wait(classifier.run()), 2);
        const MailItem m = rig.mail(byHand);
        QCOMPARE(m.classifiedBy, QStringLiteral("user"));
        QCOMPARE(m.category, MailCategory::supplier);
        QCOMPARE(rig.mail(other).classifiedBy, QStringLiteral("ai"));
    }

    void destroyedDuringRequest()
    {
        AiRig rig;
        const qint64 id = rig.addMail(QStringLiteral("Konu"), QStringLiteral("ali@ornek.com"));
        auto classifier = std::make_unique<Classifier>(*rig.reader, *rig.writer, *rig.agent);
        const auto answer = answerEach([](qint64 id) { return entry(id); });
        // Captures the pointer by reference so that the classifier can be destroyed from inside
        // the reply. The answer is still delivered, and the suspended run has to notice that its
        // object is gone.
        rig.service.setAiReply([&classifier, answer](const Json &body) {
            classifier.reset(); // while the request is out
            return answer(body);
        });
        auto running = classifier->run();
        // The task outlives the classifier and must end normally with 0, neither hanging nor
        // touching the destroyed object.
        QCOMPARE(wait(std::move(running)), 0);
        QCOMPARE(rig.service.aiRequests().size(), 1);
        // Nothing was stored, so the mail still waits and a later classifier can take it.
        QCOMPARE(rig.mail(id).classifiedBy, QString());
    }

    void storeFailureClearsBusy()
    {
        AiRig rig;
        rig.setMode(AiMode::off);
        rig.addMail(QStringLiteral("Konu"), QStringLiteral("ali@ornek.com"));
        // Without the table, reading the rules fails in the store. The error has to travel through
        // the task to whoever waits for it.
        rig.db->db().exec(QStringLiteral("DROP TABLE rules"));
        Classifier classifier(*rig.reader, *rig.writer, *rig.agent);
        QVERIFY_THROWS_EXCEPTION(SqliteError, wait(classifier.run()));
        // The flag must be cleared on the way out of an exception too; if it stayed set, each
        // later run would return 0 at once.
        QVERIFY(!classifier.busy());
        // Not refused as busy: the next run meets the same failure.
        QVERIFY_THROWS_EXCEPTION(SqliteError, wait(classifier.run()));
    }

    void applySenderRule()
    {
        AiRig rig;
        rig.setMode(AiMode::off);
        // The address is stored with capitals while the rule is in lower case, so matching has to
        // ignore case both for the reset and for the rule.
        const qint64 ali = rig.addMail(QStringLiteral("Merhaba"), QStringLiteral("Ali@Ornek.com"));
        const qint64 byHand = rig.addMail(QStringLiteral("Merhaba"), QStringLiteral("can@ornek.com"));
        // Its domain begins with the rule's domain but goes on after it. It checks that the
        // pattern is matched as a whole domain and not as a prefix.
        const qint64 elsewhere = rig.addMail(QStringLiteral("Merhaba"), QStringLiteral("ali@ornek.com.tr"));
        Classifier classifier(*rig.reader, *rig.writer, *rig.agent);
        QCOMPARE(wait(classifier.run()), 3);
        // Marked by hand before the rule is applied: the reset has to leave the user's own choice
        // alone.
        markByHand(*rig.db, byHand);

        // The pattern is trimmed and put in lower case before it is stored. Waiting for this task
        // is enough to see the mail decided again; no separate run() is needed.
        wait(classifier.applySenderRule(QStringLiteral("  @Ornek.com "), RuleKind::customer));
        const QList<SenderRule> rules = rig.db->rules();
        QCOMPARE(rules.size(), 1);
        QCOMPARE(rules.first().pattern, QStringLiteral("@ornek.com"));
        MailItem m = rig.mail(ali);
        // A customer rule fixes the category without being final, so the mail still passes through
        // the word lists and is marked as theirs.
        QCOMPARE(m.classifiedBy, QStringLiteral("heuristic"));
        QCOMPARE(m.category, MailCategory::customer);
        QVERIFY(m.important);
        QCOMPARE(m.aiReason, QStringLiteral("Müşteri listesinde"));
        // The reset reaches the domain itself; a new mail of a sub-domain meets the rule.
        const qint64 fresh = rig.addMail(QStringLiteral("Merhaba"), QStringLiteral("yeni@satis.ornek.com"));
        QCOMPARE(wait(classifier.run()), 1);
        QCOMPARE(rig.mail(fresh).category, MailCategory::customer);
        QCOMPARE(rig.mail(byHand).classifiedBy, QStringLiteral("user"));
        QCOMPARE(rig.mail(byHand).category, MailCategory::supplier);
        QCOMPARE(rig.mail(elsewhere).category, MailCategory::other);

        // An address rule beats the domain rule and replaces nothing else.
        wait(classifier.applySenderRule(QStringLiteral("ali@ornek.com"), RuleKind::mute));
        QCOMPARE(rig.db->rules().size(), 2);
        m = rig.mail(ali);
        QCOMPARE(m.classifiedBy, QStringLiteral("rule"));
        QCOMPARE(m.category, MailCategory::other);
        QVERIFY(!m.important);
        QCOMPARE(rig.mail(fresh).category, MailCategory::customer);

        // The same pattern again only changes its kind.
        wait(classifier.applySenderRule(QStringLiteral("ali@ornek.com"), RuleKind::newsletter));
        QCOMPARE(rig.db->rules().size(), 2);
        QCOMPARE(rig.mail(ali).category, MailCategory::newsletter);
    }

    void requeueHeuristic()
    {
        AiRig rig;
        rig.setMode(AiMode::off);
        const qint64 recent = rig.addMail(QStringLiteral("Konu"), QStringLiteral("ali@ornek.com"));
        // Forty days old, past the age up to which requeueHeuristic() puts mails back, so it keeps
        // its estimate.
        const qint64 old = rig.addMail(QStringLiteral("Eski"), QStringLiteral("ali@ornek.com"), QStringLiteral("Merhaba"),
                                       {{QStringLiteral("date"), AiRig::kNow - 40 * AiRig::kDay}});
        const qint64 bounce = rig.addMail(QStringLiteral("Teslim edilemedi"), QStringLiteral("postmaster@ornek.com"));
        Classifier classifier(*rig.reader, *rig.writer, *rig.agent);
        QCOMPARE(wait(classifier.run()), 3);

        rig.setMode(AiMode::tolvi);
        rig.service.setAiReply(answerEach([](qint64 id) { return entry(id); }));
        // This only puts mails back among the waiting ones; the run on the next line decides them.
        // One mail qualifies: the old one is out of range and the bounce was decided by a rule.
        wait(classifier.requeueHeuristic());
        QCOMPARE(wait(classifier.run()), 1);
        QCOMPARE(rig.mail(recent).classifiedBy, QStringLiteral("ai"));
        QCOMPARE(rig.mail(old).classifiedBy, QStringLiteral("heuristic"));
        QCOMPARE(rig.mail(bounce).classifiedBy, QStringLiteral("rule"));
    }
};

QTEST_GUILESS_MAIN(TestClassifier)
#include "test_classifier.moc"
