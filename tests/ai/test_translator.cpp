// The translation service's client against the fake service: the request it sends, the reply it
// reads, the texts of its failures, the account it uses and the status it keeps; and the fixed
// language table.
#include "ai/agent_exception.h"
#include "ai/mail_translation.h"
#include "ai/translate_language.h"
#include "ai/translator.h"
#include "ai_rig.h"
#include "core/json.h"

namespace {

// Runs the translator against a fake service whose next answer can be scripted, and compares
// results, failure texts and recorded requests. The tests that talk to the service build their own
// AiRig with a Translator over its database and backend, and drive each call to its end with wait.
// A rig lives for one test, so request counts and scripted answers do not carry over to the next.
// keysOf lists keys in the object's own order, so comparing a body's keys also fixes their order.
// The language table is tested without a rig.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// Gives an empty Json when no request came or the body does not parse, so a comparison of keys
// fails on an empty list instead of reading a request that is not there.
Json lastBody(FakeTolviService &service, const QString &path)
{
    const auto request = service.lastRequest(path);
    return request ? json::parse(request->body).value_or(Json()) : Json();
}

} // namespace

class TestTranslator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void requestAndReply()
    {
        AiRig rig;
        Translator translator(*rig.db, *rig.backend);
        const TranslateResult r = wait(translator.call({QStringLiteral("Hello"), QStringLiteral("World")},
                                                       QStringLiteral("de"), QStringLiteral("en")));
        QCOMPARE(r.items, QStringList({QStringLiteral("[de] Hello"), QStringLiteral("[de] World")}));
        QCOMPARE(r.source, QStringLiteral("en"));
        QCOMPARE(r.target, QStringLiteral("de"));
        QVERIFY(!r.same);
        const Json body = lastBody(rig.service, QStringLiteral("/translate"));
        // Compared before "fallback" is read below: QCOMPARE leaves the test when it fails, so the
        // index is not reached with the key absent.
        QCOMPARE(keysOf(body), QStringList({"texts", "target", "fallback"}));
        QCOMPARE(body["fallback"].get<std::string>(), "en");

        // Neither target nor fallback: only the texts go.
        wait(translator.call({QStringLiteral("Hi")}));
        // The second call replaces the first as the last request. The two unset arguments leave
        // their keys out altogether; they are not sent as null or as empty text.
        QCOMPARE(keysOf(lastBody(rig.service, QStringLiteral("/translate"))), QStringList({"texts"}));
        // "Bearer " is 7 characters with its space, so the scheme is checked and the token's value
        // is left open.
        QCOMPARE(rig.service.lastRequest(QStringLiteral("/translate"))->headers.value("authorization").left(7),
                 QByteArray("Bearer "));
    }

    // Items that are not text are read as their text; missing fields read as empty.
    void looseReplyFields()
    {
        AiRig rig;
        Translator translator(*rig.db, *rig.backend);
        // The reply has no source and no target, and its four items are a text, a number, a
        // boolean and null.
        rig.service.scriptNext(QStringLiteral("/translate"),
                               FakeResponse::json(R"({"items":["Merhaba",12,true,null],"same":true})"));
        const TranslateResult r = wait(translator.call({"a", "b", "c", "d"}, QStringLiteral("tr")));
        QCOMPARE(r.items, QStringList({"Merhaba", "12", "true", ""}));
        QVERIFY(r.same);
        QCOMPARE(r.source, QString());
        // Empty although "tr" was asked for: the result's target is read from the reply, not
        // copied from the request.
        QCOMPARE(r.target, QString());
    }

    // Each row is one scripted answer, as status and body, with the text the caller must get for
    // it.
    void failureTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // For this code and the three after it the service's own "x" is dropped in favour of the
        // client's text.
        QTest::newRow("not configured") << 503 << QByteArray(R"({"error":"translate_not_configured","message":"x"})")
                                        << QStringLiteral("Çeviri hizmeti henüz etkinleştirilmedi.");
        QTest::newRow("unsupported") << 400 << QByteArray(R"({"error":"translate_unsupported","message":"x"})")
                                     << QStringLiteral("Bu dil çifti için çeviri desteklenmiyor.");
        QTest::newRow("unknown language")
            << 400 << QByteArray(R"({"error":"translate_unknown_language","message":"x"})")
            << QStringLiteral("Mailin dili anlaşılamadı.");
        // This text names the account's address, so that a user with several accounts knows which
        // one to enter again.
        QTest::newRow("session ended") << 401 << QByteArray(R"({"error":"unauthorized","message":"x"})")
                                       << QStringLiteral("ayse@tolvi.test oturumu sona ermiş, hesabı yeniden girin.");
        // A code without a text of its own lets the service's message through unchanged.
        QTest::newRow("own message") << 429 << QByteArray(R"({"error":"rate_limited","message":"Çok fazla istek."})")
                                     << QStringLiteral("Çok fazla istek.");
        // With neither code nor message in the body, the status is all that is left to show: 500
        // gives "Sunucu hatası (500)".
        QTest::newRow("no message") << 500 << QByteArray("{}") << QStringLiteral("Sunucu hatası (500)");
    }

    void failureTexts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        AiRig rig;
        Translator translator(*rig.db, *rig.backend);
        // Scripted before the call starts, since the script answers the next request to this path.
        rig.service.scriptNext(QStringLiteral("/translate"), FakeResponse::json(body, status));
        QCOMPARE(failureOf<AgentException>(translator.call({QStringLiteral("Hello")}, QStringLiteral("de"))), message);
    }

    // The first enabled account of the service, in id order; none at all is its own failure,
    // and a missing session reads as an ended one.
    void accountChoice()
    {
        AiRig rig;
        Translator translator(*rig.db, *rig.backend);
        QVERIFY(translator.available());
        QCOMPARE(translator.account()->id, rig.account.id);

        Account second = Account::api(0xFF00AA00, QStringLiteral("İkinci"), QStringLiteral("ikinci@tolvi.test"));
        // The second account is stored but given no session, which the failure below depends on.
        second.id = rig.db->insertAccount(second);
        rig.account.enabled = false;
        // The translator was built before this change and must follow it, so the choice has to
        // come from the stored accounts and not from one remembered at construction.
        rig.db->updateAccount(rig.account);
        QCOMPARE(translator.account()->id, second.id);
        QCOMPARE(failureOf<AgentException>(translator.call({QStringLiteral("Hello")})),
                 QStringLiteral("ikinci@tolvi.test oturumu sona ermiş, hesabı yeniden girin."));
        // The call failed before anything was sent: without a session there is no token to send.
        QCOMPARE(rig.service.count(QStringLiteral("/translate")), 0);

        // The first account is still stored but disabled, so having no account here means having
        // no enabled one.
        rig.db->deleteAccount(*second.id);
        QVERIFY(!translator.available());
        QVERIFY(!translator.account());
        QCOMPARE(failureOf<AgentException>(translator.call({QStringLiteral("Hello")})),
                 QStringLiteral("Çeviri için bir Tolvi Mail hesabı ekleyin."));
        QVERIFY(!translator.targets());
        // Unlike call, a status refresh without an account ends quietly; wait would pass a failure
        // on and end the test.
        wait(translator.refreshStatus());
        QCOMPARE(rig.service.count(QStringLiteral("/translate/status")), 0);
    }

    // The function taken from callFunction may be kept longer than the translator, so it must
    // notice that its translator is gone and fail with a text.
    void boundCallOutlivingTheTranslator()
    {
        AiRig rig;
        auto translator = std::make_unique<Translator>(*rig.db, *rig.backend);
        const TranslateFn call = translator->callFunction();
        QCOMPARE(wait(call({QStringLiteral("Hi")}, QStringLiteral("en"), std::nullopt)).items,
                 QStringList({QStringLiteral("[en] Hi")}));
        translator.reset();
        QCOMPARE(failureOf<AgentException>(call({QStringLiteral("Hi")}, std::nullopt, std::nullopt)),
                 QStringLiteral("Çeviri bu pencerede artık kullanılamıyor."));
        // Still the one request from before the reset; the late call sent nothing.
        QCOMPARE(rig.service.count(QStringLiteral("/translate")), 1);
    }

    // Asked once per interval after a success; a failure or an empty list changes nothing, and
    // a failure lets the next call ask again.
    void statusInterval()
    {
        AiRig rig;
        Translator translator(*rig.db, *rig.backend, std::chrono::minutes(1));
        const QString path = QStringLiteral("/translate/status");
        // 0 stands for no successful check yet.
        QCOMPARE(translator.lastStatusCheck(), 0);

        rig.service.scriptNext(path, FakeResponse::json(R"({"error":"boom"})", 500));
        wait(translator.refreshStatus());
        QVERIFY(!translator.targets());
        // The failed check leaves the time at 0, which is why the next refresh asks again with the
        // clock unmoved.
        QCOMPARE(translator.lastStatusCheck(), 0);

        wait(translator.refreshStatus());
        QCOMPARE(rig.service.count(path), 2);
        QCOMPARE(translator.targets(), std::optional<QStringList>(QStringList({"tr", "en", "de"})));
        QCOMPARE(translator.lastStatusCheck(), rig.now);

        // 59,000 ms after the success is one second short of the interval, so the count stays at
        // 2.
        rig.now += 59 * 1000;
        wait(translator.refreshStatus());
        QCOMPARE(rig.service.count(path), 2);

        // Now exactly 60,000 ms have passed, and the refresh asks: the end of the interval already
        // counts as due.
        rig.now += 1000;
        rig.service.scriptNext(path, FakeResponse::json(R"({"targets":[],"languages":["fr"]})"));
        wait(translator.refreshStatus());
        QCOMPARE(rig.service.count(path), 3);
        // The empty "targets" keeps the old list, and "languages" does not step in for it. The
        // check still succeeded, so its time moves on.
        QCOMPARE(translator.targets(), std::optional<QStringList>(QStringList({"tr", "en", "de"})));
        QCOMPARE(translator.lastStatusCheck(), rig.now);

        rig.now += AiRig::kMinute;
        rig.service.scriptNext(path, FakeResponse::json(R"({"languages":["fr","it"]})"));
        wait(translator.refreshStatus());
        // With no "targets" key at all, the list is taken from "languages".
        QCOMPARE(translator.targets(), std::optional<QStringList>(QStringList({"fr", "it"})));
    }

    void languageTable()
    {
        QStringList codes;
        for (const TranslateLanguage &l : translateLanguages())
            codes << l.code;
        // A list comparison, so the order of the table is fixed as well as its codes.
        QCOMPARE(codes,
                 QStringList({"tr", "en", "de", "fr", "es", "it", "ru", "ar", "nl", "pl", "pt", "zh", "ja", "ko"}));
        QCOMPARE(translateLanguage(QStringLiteral("ko"))->fromForm, QStringLiteral("Koreceden"));
        QVERIFY(!translateLanguage(QStringLiteral("xx")));
        QCOMPARE(langName(QStringLiteral("es")), QStringLiteral("İspanyolca"));
        // A code outside the table is shown as it is, so a caller has something to display; the
        // empty code below likewise stays empty.
        QCOMPARE(langName(QStringLiteral("sv")), QStringLiteral("sv"));
        QCOMPARE(langTo(QStringLiteral("de")), QStringLiteral("Almancaya"));
        QCOMPARE(langTo(QStringLiteral("")), QStringLiteral(""));
        QCOMPARE(langFrom(QStringLiteral("tr")), QStringLiteral("Türkçeden"));
        MailTranslation t;
        t.target = QStringLiteral("pl");
        // The label is the target's "to" form, as langTo gives it, not the plain name.
        QCOMPARE(t.targetLabel(), QStringLiteral("Lehçeye"));
    }
};

QTEST_GUILESS_MAIN(TestTranslator)
#include "test_translator.moc"
