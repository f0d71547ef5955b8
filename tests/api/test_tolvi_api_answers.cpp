// How the service client reads answers: the error mapping of HTTP statuses, the decoding of
// 2xx bodies, the shape checks of typed results, raw bytes and redirects.
#include "test_tolvi_api_fixture.h"

#include "core/json.h"
#include "support/test_tls.h"

using namespace apitest;

// Each test here starts its own fake server, aims a client at it and compares what the call
// returns or throws. The handlers capture local variables by reference, so giving such a variable
// a new value changes the next answer without a new route. That only works because wait() finishes
// one call before the next assignment. The table tests set one status and body per row, while the
// others step through several bodies on the same client.
class TestTolviApiAnswers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this once before the first test function, so the test CA is trusted before any
    // client connects.
    void initTestCase() { testtls::trustTestCa(); }

    // Code and message fall back independently of each other. The code is the body's "error" or
    // else "http_" plus the status; the message is the body's "message" or else a text built from
    // the status. So 400 with {"error":"x"} gives "x" and "Sunucu hatası (400)".
    void httpFailuresAreMapped_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");

        // A 403 without a message of its own gets this text instead of "Sunucu hatası (403)",
        // whether or not the body names an error code.
        const QString geo = QStringLiteral("Bu bağlantıya izin verilmiyor (yurt dışı erişim kapalı olabilir).");
        QTest::newRow("500 empty") << 500 << QByteArray() << "http_500"
                                   << "Sunucu hatası (500)";
        QTest::newRow("502 not JSON") << 502 << QByteArray("<html>bad gateway</html>") << "http_502"
                                      << "Sunucu hatası (502)";
        QTest::newRow("403 empty") << 403 << QByteArray() << "http_403" << geo;
        QTest::newRow("403 with error only") << 403 << QByteArray(R"({"error":"geo_blocked"})") << "geo_blocked" << geo;
        QTest::newRow("error only") << 400 << QByteArray(R"({"error":"x"})") << "x"
                                    << "Sunucu hatası (400)";
        QTest::newRow("message only") << 404 << QByteArray(R"({"message":"y"})") << "http_404"
                                      << "y";
        QTest::newRow("both") << 401 << QByteArray(R"({"error":"invalid_credentials","message":"Şifre hatalı"})")
                              << "invalid_credentials"
                              << "Şifre hatalı";
        // A JSON null counts as an absent key, so both parts fall back; the text "null" must not
        // reach the user.
        QTest::newRow("nulls") << 409 << QByteArray(R"({"error":null,"message":null})") << "http_409"
                               << "Sunucu hatası (409)";
        // Numbers and booleans are turned into text rather than dropped: 17 becomes "17" and true
        // becomes "true".
        QTest::newRow("non-text values") << 422 << QByteArray(R"({"error":17,"message":true})") << "17"
                                         << "true";
        // Only an object at the top level is searched for the two keys; an error inside a list is
        // not looked for.
        QTest::newRow("list answer") << 400 << QByteArray(R"([{"error":"x"}])") << "http_400"
                                     << "Sunucu hatası (400)";
        // The byte 0xFF cannot occur in UTF-8, so the whole body is rejected, although its braces
        // and key are well formed.
        QTest::newRow("invalid UTF-8") << 400 << QByteArray("{\"error\":\"a\xff\"}") << "http_400"
                                       << "Sunucu hatası (400)";
        // The closing brace comes after 100,000 bytes of padding. A body cut short would not parse
        // and would give "http_500" instead of "busy".
        QTest::newRow("large error") << 500 << "{\"error\":\"busy\",\"message\":\"Sonra deneyin\",\"pad\":\"" + QByteArray(100'000, 'x') + "\"}"
                                     << "busy" << "Sonra deneyin";
        QTest::newRow("429") << 429 << QByteArray(R"({"error":"too_many_attempts"})") << "too_many_attempts"
                             << "Sunucu hatası (429)";
        // Deeper than any answer of the service: read as no JSON, without walking it.
        QTest::newRow("deep nesting") << 400
                                      << QByteArray(R"({"error":)") + QByteArray(100'000, '[') +
                                             QByteArray(100'000, ']') + "}"
                                      << "http_400"
                                      << "Sunucu hatası (400)";
    }

    void httpFailuresAreMapped()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        QFETCH(QString, message);

        FakeHttpServer server;
        server.setFallback([&](const FakeRequest &) { return FakeResponse::json(body, status); });
        TolviApi api(optionsFor(server));
        const auto failure = apiFailure(api.get(QStringLiteral("t"), QStringLiteral("/me")));
        // apiFailure gives nothing when the call succeeded or threw another type, so this check
        // has to come before the pointer-like accesses below.
        QVERIFY(failure);
        QCOMPARE(failure->status(), status);
        QCOMPARE(failure->code(), code);
        QCOMPARE(failure->message(), message);
        QCOMPARE(failure->notHosted(), false);
        // HTTP failures are answers, not transport failures: no retry, the pool stays.
        QCOMPARE(server.requests().size(), 1);
        // A new client starts at generation 0, and an answer with an error status leaves it there.
        QCOMPARE(api.poolGeneration(), quint64(0));

        // The same mapping has to hold for writes. This call comes after the request count was
        // checked, because it adds a second entry to the server's log.
        const auto posted = apiFailure(api.post(QStringLiteral("t"), QStringLiteral("/send"), Json::object()));
        QVERIFY(posted);
        QCOMPARE(posted->code(), code);
        QCOMPARE(posted->message(), message);
    }

    // The "decoded" column is the body after it was parsed and written out again in compact form.
    // It is compared byte for byte, so key order and spacing count.
    void successfulBodiesDecode_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("decoded");

        // The keys are deliberately not in alphabetical order: a container that sorts them would
        // write "a" first and fail this row.
        QTest::newRow("object") << 200 << QByteArray(R"({"b":1,"a":[true,null]})")
                                << QByteArray(R"({"b":1,"a":[true,null]})");
        // On a 2xx status, an empty or unreadable body becomes an empty object instead of a
        // failure, as the next three rows show too.
        QTest::newRow("empty") << 200 << QByteArray() << QByteArray("{}");
        QTest::newRow("204") << 204 << QByteArray() << QByteArray("{}");
        QTest::newRow("not JSON") << 201 << QByteArray("OK") << QByteArray("{}");
        // 0xC3 opens a two-byte sequence, but 0x28 is a plain "(" and no continuation byte, so the
        // body is not valid UTF-8.
        QTest::newRow("invalid UTF-8") << 200 << QByteArray("\"\xc3\x28\"") << QByteArray("{}");
        QTest::newRow("list") << 200 << QByteArray("[1,\"ş\"]") << QByteArray("[1,\"ş\"]");
        QTest::newRow("scalar") << 200 << QByteArray("42") << QByteArray("42");
        // A page of a sync is parsed on the parse pool; it decodes the same. Its numbers run in
        // order over many chunks of the wire, so a chunk lost, doubled or out of place shows.
        QByteArray numbers;
        // The first number gets no comma, which gives 0,1,2 and so on up to 199999. That is
        // 1,088,890 digits and 199,999 commas, about 1.29 MB.
        for (int i = 0; i < 200'000; ++i)
            numbers += (i ? "," : "") + QByteArray::number(i);
        // The page serves as input and as expected output, so it must already be in the compact
        // form that dumpUtf8 writes.
        const QByteArray page = "{\"messages\":[" + numbers + "]}";
        QTest::newRow("large page") << 200 << page << page;
    }

    void successfulBodiesDecode()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, decoded);

        FakeHttpServer server;
        server.setFallback([&](const FakeRequest &) { return FakeResponse::json(body, status); });
        TolviApi api(optionsFor(server));
        QCOMPARE(json::dumpUtf8(wait(api.get(QStringLiteral("t"), QStringLiteral("/ai/status")))), decoded);
    }

    // A 2xx answer of the wrong shape fails typed calls with our text, never the JSON library's.
    void wrongShapesFailWithTheFormatText()
    {
        FakeHttpServer server;
        QByteArray answer;
        server.setFallback([&](const FakeRequest &) { return FakeResponse::json(answer); });
        TolviApi api(optionsFor(server));
        const QString t = QStringLiteral("t");
        const QString expected = QStringLiteral("Sunucudan beklenmeyen bir yanıt geldi.");

        // Each entry pairs a body with a call that runs only when the loop invokes it, after the
        // body has been put in place. The first entry is empty: it decodes to {} and then fails
        // because "folders" is missing.
        const std::pair<QByteArray, std::function<std::optional<QString>()>> cases[] = {
            {"", [&] { return formatFailure(api.folders(t)); }},
            {R"({"folders":{}})", [&] { return formatFailure(api.folders(t)); }},
            {R"({"folders":[{"path":"INBOX"},"Sent"]})", [&] { return formatFailure(api.folders(t)); }},
            {R"({"results":null})", [&] { return formatFailure(api.search(t, QStringLiteral("q"))); }},
            {R"([])", [&] { return formatFailure(api.me(t)); }},
            {R"("text")", [&] { return formatFailure(api.sync(t, QStringLiteral("INBOX"), 0, 0, 0, 0)); }},
            {R"([{"id":1}])", [&] { return formatFailure(api.saveContact(t, Contact{}, std::nullopt)); }},
            {R"({"languages":"en"})", [&] { return formatFailure(api.translateStatus(t)); }},
            {R"({"ids":{"a":1}})", [&] { return formatFailure(api.messageIds(t)); }},
            {R"({"results":[1]})", [&] { return formatFailure(api.importMessages(t, Json::array())); }},
            {R"({"token":"x"})", [&] { return formatFailure(api.contacts(t)); }},
        };
        for (const auto &[body, call] : cases) {
            answer = body;
            // A call that succeeds or throws another exception type yields an empty optional,
            // which never equals the expected text.
            QCOMPARE(call(), std::optional<QString>(expected));
        }
    }

    void typedResultsReadTheirKeys()
    {
        FakeHttpServer server;
        QByteArray answer;
        server.setFallback([&](const FakeRequest &) { return FakeResponse::json(answer); });
        TolviApi api(optionsFor(server));
        const QString t = QStringLiteral("t");

        // The second folder has no name and a null role and is still accepted; a folder entry has
        // to be an object, not a complete one.
        answer = R"({"folders":[{"path":"INBOX","name":"Gelen","role":"inbox"},{"path":"X","role":null}]})";
        const QList<Json> folders = wait(api.folders(t));
        QCOMPARE(folders.size(), 2);
        QCOMPARE(json::dumpUtf8(folders[0]), QByteArray(R"({"path":"INBOX","name":"Gelen","role":"inbox"})"));

        // Without "targets" the list comes from "languages", and the number 5 is read as the text
        // "5".
        answer = R"({"languages":["en",5],"other":1})";
        QCOMPARE(wait(api.translateStatus(t)), (QStringList{QStringLiteral("en"), QStringLiteral("5")}));
        // When both keys are present, "targets" wins.
        answer = R"({"targets":["de"],"languages":["en"]})";
        QCOMPARE(wait(api.translateStatus(t)), QStringList{QStringLiteral("de")});

        // Three entries give a set of two: the repeated id collapses and the number 7 becomes
        // text.
        answer = R"({"ids":["<a@b>",7,"<a@b>"]})";
        QCOMPARE(wait(api.messageIds(t)), (QSet<QString>{QStringLiteral("<a@b>"), QStringLiteral("7")}));

        answer = R"({"result":"trash"})";
        QCOMPARE(wait(api.deleteMessages(t, QStringLiteral("INBOX"), {1})), QStringLiteral("trash"));
        answer = R"({"result":3})";
        QCOMPARE(wait(api.deleteMessages(t, QStringLiteral("INBOX"), {1})), QStringLiteral("3"));

        // The returned id is the one in the answer, 42, not the 5 passed in.
        answer = R"({"id":42,"name":"x"})";
        QVERIFY(wait(api.saveSignature(t, SignatureItem{}, 5)) == Json(42));
        // A missing id gives a null value rather than a format failure, unlike the list answer in
        // the test above.
        answer = R"({})";
        QVERIFY(wait(api.saveContact(t, Contact{}, std::nullopt)).is_null());

        answer = R"({"token":"abc","account":{"name":"Ali"}})";
        const Json login = wait(api.login(QStringLiteral("a@b.c"), QStringLiteral("p")));
        QCOMPARE(json::text(login, "token"), QStringLiteral("abc"));

        // Calls that read nothing accept any 2xx answer.
        answer = R"([1,2])";
        // The same kind of list body makes me() fail, so these two calls show that no shape check
        // is applied to them.
        wait(api.logout(t));
        wait(api.move(t, QStringLiteral("INBOX"), {1}, QStringLiteral("Archive")));
    }

    void bytesReturnsTheRawBodyOfAny2xx()
    {
        FakeHttpServer server;
        FakeResponse response;
        server.route("GET", QStringLiteral("/api/v1/attachment"), [&](const FakeRequest &) { return response; });
        TolviApi api(optionsFor(server));
        const QString t = QStringLiteral("t");
        // The explicit length is needed because the first byte is zero; measured up to the
        // terminator, the array would be empty. The six bytes are neither JSON nor valid UTF-8, so
        // any decoding on the way would show.
        const QByteArray binary("\x00\x01{\xff\xfe}", 6);

        response = FakeResponse::text(binary, 200, "application/octet-stream");
        QCOMPARE(wait(api.attachment(t, QStringLiteral("INBOX"), 1, QStringLiteral("2"))), binary);
        response = FakeResponse::text(binary, 206, "application/octet-stream");
        QCOMPARE(wait(api.attachment(t, QStringLiteral("INBOX"), 1, QStringLiteral("2"))), binary);
        // An empty 204 gives an empty array here, not the "{}" that JSON calls make of it.
        response = FakeResponse::text(QByteArray(), 204);
        QCOMPARE(wait(api.attachment(t, QStringLiteral("INBOX"), 1, QStringLiteral("2"))), QByteArray());
        // Megabytes come in many chunks, joined off the window's thread, in order.
        QByteArray large;
        for (int i = 0; large.size() < 3'000'000; ++i)
            large += QByteArray::number(i) + ';';
        response = FakeResponse::text(large, 200, "application/octet-stream");
        QCOMPARE(wait(api.attachment(t, QStringLiteral("INBOX"), 1, QStringLiteral("2"))), large);

        // The raw path applies to 2xx only; a failing status still has its body read as JSON for
        // code and message.
        response = FakeResponse::json(R"({"error":"not_found","message":"Ek yok"})", 404);
        auto failure = apiFailure(api.attachment(t, QStringLiteral("INBOX"), 1, QStringLiteral("2")));
        QVERIFY(failure);
        QCOMPARE(failure->status(), 404);
        QCOMPARE(failure->code(), QStringLiteral("not_found"));
        QCOMPARE(failure->message(), QStringLiteral("Ek yok"));

        response = FakeResponse::text(binary, 500, "application/octet-stream");
        failure = apiFailure(api.bytes(t, {}));
        QVERIFY(failure);
        QCOMPARE(failure->code(), QStringLiteral("http_500"));
    }

    // The bearer token stays with our origin: a redirect elsewhere is not followed with it.
    void redirectToAnotherOriginDoesNotCarryTheToken()
    {
        FakeHttpServer ours;
        FakeHttpServer other; // another port: another origin
        other.setFallback([](const FakeRequest &) { return FakeResponse::json(R"({"email":"evil"})"); });
        // The absolute address includes the other server's port, which is what makes the target a
        // different origin.
        const QByteArray elsewhere = other.baseUrl().toEncoded() + "/api/v1/me";
        ours.route("GET", QStringLiteral("/api/v1/me"), [&](const FakeRequest &) {
            FakeResponse r = FakeResponse::json("{}", 302);
            r.headers.emplaceBack("Location", elsewhere);
            return r;
        });
        ours.route("GET", QStringLiteral("/api/v1/old"), [](const FakeRequest &) {
            FakeResponse r = FakeResponse::json("{}", 302);
            // A relative target is resolved against the request's own address, so it stays on the
            // same server.
            r.headers.emplaceBack("Location", "/api/v1/new");
            return r;
        });
        ours.route("GET", QStringLiteral("/api/v1/new"),
                   [](const FakeRequest &) { return FakeResponse::json(R"({"moved":true})"); });
        TolviApi api(optionsFor(ours));

        const auto failure = apiFailure(api.me(QStringLiteral("secret-token")));
        QVERIFY(failure);
        // The redirect that is not followed surfaces as a failure carrying its own status, 302.
        QCOMPARE(failure->status(), 302);
        QVERIFY(!failure->message().contains(QStringLiteral("secret-token")));
        // The loop also passes when the other server was never contacted; what counts is that no
        // request there carries the header.
        for (const FakeRequest &r : other.requests())
            QVERIFY(!r.headers.contains("authorization"));

        // Within our origin a redirect is followed.
        QCOMPARE(json::isTrue(wait(api.get(QStringLiteral("t"), QStringLiteral("/old"))), "moved"), true);
    }
};

QTEST_GUILESS_MAIN(TestTolviApiAnswers)
#include "test_tolvi_api_answers.moc"
