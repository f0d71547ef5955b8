// The fake service's endpoints beyond mail sync, as the AI client, the translator, the
// import and the address book reach them through the backend's client.
#include "test_api_backend_fixture.h"

// Calls the fake service through the backend's TolviApi and checks its answers, so that tests
// built on the fake can rely on them. Each test makes a BackendRig, takes a token straight from
// the service instead of logging in, and then alternates between client calls and looks at the
// service's own records. Switches such as the import quota or the translation targets are changed
// midway, so the order of the steps within a test matters.
class TestApiBackendFakeService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot once before the first test, so it has taken effect by the time a rig
    // opens a connection.
    void initTestCase() { testtls::trustTestCa(); }

    void addressBookAndSignaturesRoundTrip()
    {
        BackendRig rig;
        const QString tok = rig.service.issueToken(kUser);
        TolviApi &api = rig.backend->api();
        Contact c;
        c.name = QStringLiteral("Can");
        c.email = QStringLiteral("can@ornek.com");
        // No id creates a contact; passing the id, as further down, changes that one.
        const Json created = wait(api.saveContact(tok, c, std::nullopt));
        // The answer may be an object with an "id" or the bare number. Anything else becomes 0,
        // which the next check refuses.
        const qint64 id = json::toInt64(created.is_object() ? created.value("id", Json()) : created).value_or(0);
        QVERIFY(id > 0);
        c.name = QStringLiteral("Can Demir");
        wait(api.saveContact(tok, c, id));
        QCOMPARE(json::text(rig.service.contacts(kUser).first(), "name"), QStringLiteral("Can Demir"));
        wait(api.deleteContact(tok, id));
        // Also shows that the save with an id added no second contact, which would still be here.
        QVERIFY(rig.service.contacts(kUser).isEmpty());
        QCOMPARE(apiFailure(api.deleteContact(tok, id))->status(), 404);

        SignatureItem sig;
        sig.name = QStringLiteral("İş");
        wait(api.saveSignature(tok, sig, std::nullopt));
        QCOMPARE(wait(api.signatures(tok)).size(), 1);
    }

    void aiTranslationAndImport()
    {
        BackendRig rig;
        const QString tok = rig.service.issueToken(kUser);
        TolviApi &api = rig.backend->api();

        Json chat = Json::object();
        // Pairs that start with a string make a Json object, so this is an array holding one
        // message object.
        chat["messages"] = Json::array({Json{{"role", "user"}, {"content", "Merhaba"}}});
        QCOMPARE(json::text(wait(api.post(tok, QStringLiteral("/ai/chat"), chat)), "content"), QStringLiteral("Yanıt: Merhaba"));
        QCOMPARE(rig.service.aiRequests().size(), 1);
        QCOMPARE(wait(api.get(tok, QStringLiteral("/ai/status")))["used"]["day"].get<int>(), 1);
        rig.service.setAiEnabled(false);
        QCOMPARE(apiFailure(api.post(tok, QStringLiteral("/ai/chat"), chat))->code(), QStringLiteral("ai_not_configured"));

        const Json translated = wait(api.translate(tok, {QStringLiteral("Hello")}, QStringLiteral("de"), std::nullopt));
        QCOMPARE(json::toText(translated["items"][0]), QStringLiteral("[de] Hello"));
        // "fr" is not among the fake's targets, which the status call below lists as tr, en and
        // de.
        QCOMPARE(apiFailure(api.translate(tok, {QStringLiteral("x")}, QStringLiteral("fr"), std::nullopt))->code(),
                 QStringLiteral("translate_unsupported"));
        QCOMPARE(wait(api.translateStatus(tok)), QStringList({"tr", "en", "de"}));
        rig.service.setTranslateTargets({});
        QCOMPARE(apiFailure(api.translate(tok, {QStringLiteral("x")}, std::nullopt, std::nullopt))->code(),
                 QStringLiteral("translate_not_configured"));

        // Room for one message, so of the two identical items below the first is stored and the
        // second gets over_quota.
        rig.service.setImportQuota(1);
        const QByteArray raw = "Message-ID: <imp@x>\r\nSubject: Eski\r\n\r\nGovde";
        Json item = Json::object();
        item["folder"] = Json{{"role", "other"}, {"path", Json::array({"Arşiv", "2019"})}};
        item["raw"] = raw.toBase64().toStdString();
        item["seen"] = true;
        item["flagged"] = false;
        item["date"] = "2019-05-01T10:00:00Z";
        const QList<Json> results = wait(api.importMessages(tok, Json::array({item, item})));
        // One result per item, in the order sent: a refused item is reported in its place and does
        // not fail the whole call.
        QCOMPARE(results.size(), 2);
        QVERIFY(json::isTrue(results[0], "ok"));
        QCOMPARE(json::text(results[1], "error"), QStringLiteral("over_quota"));
        // The path parts "Arşiv" and "2019" are joined with a slash into one folder path.
        const auto folder = rig.service.folder(kUser, QStringLiteral("Arşiv/2019"));
        QVERIFY(folder);
        // seen gives the flag and flagged, being false, adds none.
        QCOMPARE(folder->messages.first().flags, QStringList({QStringLiteral("\\Seen")}));
        QVERIFY(wait(api.messageIds(tok)).contains(QStringLiteral("<imp@x>")));
    }

    void tokensScriptsAndStop()
    {
        BackendRig rig;
        TolviApi &api = rig.backend->api();
        QCOMPARE(apiFailure(api.me(QStringLiteral("uydurma")))->status(), 401);
        const QString tok = rig.service.issueToken(kUser);
        QCOMPARE(json::text(wait(api.me(tok)), "email"), kUser);

        rig.service.scriptNext(QStringLiteral("/me"), FakeResponse::json("", 403), 2);
        QCOMPARE(apiFailure(api.me(tok))->status(), 403);
        QCOMPARE(apiFailure(api.me(tok))->status(), 403);
        QCOMPARE(json::text(wait(api.me(tok)), "email"), kUser);
        // One refused token, one good answer, two scripted 403s and one more good answer make 5.
        QCOMPARE(rig.service.count("GET", QStringLiteral("/me")), 5);
        QCOMPARE(rig.service.countsByPath().value(QStringLiteral("/me")), 5);

        rig.service.stop();
        // No HTTP answer came at all, which the client reports as status 0.
        QCOMPARE(apiFailure(api.me(tok))->status(), 0);
    }
};

QTEST_GUILESS_MAIN(TestApiBackendFakeService)
#include "test_api_backend_fake_service.moc"
