// The AI client against the fake of our AI service and an OpenAI-compatible fake: requests byte
// for byte, the status and usage it keeps, account choice and every failure text.
#include "ai/agent_exception.h"
#include "ai_rig.h"
#include "core/json.h"

namespace {

// A fixed system message followed by the user's text; the tests that compare request bytes spell
// out both, so a change here must be made there too.
ChatMessages question(const QString &text = QStringLiteral("Merhaba?"))
{
    return {{QStringLiteral("system"), QStringLiteral("Sen bir yardımcısın.")}, {QStringLiteral("user"), text}};
}

// 420 and 0.0 differ from the defaults of 1800 and 0.2, so a request that ignored the options
// would be noticed. A temperature of zero also shows that it is sent, not taken for unset.
CompleteOptions withKey(const QString &key)
{
    CompleteOptions o;
    o.sessionKey = key;
    o.maxTokens = 420;
    o.temperature = 0.0;
    return o;
}

} // namespace

// Tests build their own AiRig, so settings, tokens and recorded requests do not carry over from
// one to the next. A slot whose name ends in _data supplies the rows for the slot of the same
// name.
class TestAgentClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- Our AI service

    void serviceRequestAndUsage()
    {
        AiRig rig;
        // The blanks and the line break around the reply must be gone from the result: "
        // Tamam.\n" comes back as "Tamam.".
        rig.service.setAiReply([](const Json &) { return QStringLiteral("  Tamam.\n"); });
        QCOMPARE(wait(rig.agent->complete(question(), withKey(QStringLiteral("siniflandirici")))), QStringLiteral("Tamam."));
        QCOMPARE(rig.service.aiRequests().size(), 1);
        // Compared as text, so the order of the keys, the unescaped Turkish letters and the form
        // 0.0 all count.
        QCOMPARE(json::dump(rig.service.aiRequests().first()),
                 QStringLiteral(R"({"messages":[{"role":"system","content":"Sen bir yardımcısın."},)"
                                R"({"role":"user","content":"Merhaba?"}],"temperature":0.0,"max_tokens":420,)"
                                R"("session_key":"siniflandirici"})"));
        // No status request has been made yet: the completion alone sets both the availability and
        // the count for today.
        QCOMPARE(rig.agent->available(), std::optional<bool>(true));
        QCOMPARE(rig.agent->usedToday(), std::optional<qint64>(1));
        // A completion alone never knows the limit.
        QCOMPARE(rig.agent->usageLabel(), std::nullopt);

        // Without options the session key is left out altogether, not sent empty, and the default
        // temperature and token limit are used.
        wait(rig.agent->complete(question()));
        QVERIFY(!rig.service.aiRequests().last().contains("session_key"));
        // Dumped to text so that the number has to go out as 0.2, without a tail of rounding
        // digits.
        QCOMPARE(json::dump(rig.service.aiRequests().last().at("temperature")), QStringLiteral("0.2"));
        QCOMPARE(rig.service.aiRequests().last().at("max_tokens").get<int>(), 1800);

        // The status reply brings the daily limit of 100; with the two completions above the label
        // can now be formed.
        QVERIFY(wait(rig.agent->refreshStatus()).has_value());
        QCOMPARE(rig.agent->usageLabel(), QStringLiteral("Bugün 2 / 100 istek"));
    }

    void serviceRefusals()
    {
        AiRig rig;
        rig.service.setAiEnabled(false);
        QVERIFY(rig.agent->enabled()); // unknown counts as enabled
        // The refusal itself teaches the client that the service is off. The checks below see
        // enabled() turn false with no status request made.
        QCOMPARE(failureOf<AgentException>(rig.agent->complete(question())),
                 QStringLiteral("Yapay zekâ hizmeti yapılandırılmamış."));
        QVERIFY(!rig.agent->enabled());
        QVERIFY(rig.agent->serverUnavailable());
        // The refused completion also counts as a status check, made at the rig's current time.
        QCOMPARE(rig.agent->lastStatusCheck(), rig.now);
        // A reset returns the client to the unknown state, which counts as enabled, and sets the
        // time of the last check to 0.
        rig.agent->resetSession();
        QVERIFY(rig.agent->enabled());
        QCOMPARE(rig.agent->lastStatusCheck(), 0);

        rig.service.setAiEnabled(true);
        // The token is still stored here but the service no longer accepts it; the message names
        // the account so the user knows which one to sign in again.
        rig.service.revokeTokens();
        QCOMPARE(failureOf<AgentException>(rig.agent->complete(question())),
                 kAiUser + QStringLiteral(" oturumu sona ermiş, hesabı yeniden girin."));
        // No stored session at all reads the same.
        wait(rig.store.remove(rig.account.tokenKey()));
        QCOMPARE(failureOf<AgentException>(rig.agent->complete(question())),
                 kAiUser + QStringLiteral(" oturumu sona ermiş, hesabı yeniden girin."));

        // A fresh token makes the session valid again, so the next failures come from the reply
        // and not from the sign-in.
        wait(rig.store.write(rig.account.tokenKey(), rig.service.issueToken(kAiUser)));
        // The edit applies to the next reply: a reply that lacks its content field must raise an
        // error, not return empty text.
        rig.service.editNext(QStringLiteral("/ai/chat"), [](Json &o) { o.erase("content"); });
        QCOMPARE(failureOf<AgentException>(rig.agent->complete(question())),
                 QStringLiteral("Tolvi AI beklenmeyen bir yanıt verdi."));
        // For a reached limit the service's own message is shown as it stands, with no prefix or
        // status code.
        rig.service.scriptNext(QStringLiteral("/ai/chat"),
                               FakeResponse::json(R"({"error":"ai_limit","message":"Günlük sınır doldu."})", 429));
        QCOMPARE(failureOf<AgentException>(rig.agent->complete(question())), QStringLiteral("Günlük sınır doldu."));
        // A reached limit leaves the AI enabled, unlike the refusal of a service that is switched
        // off.
        QVERIFY(rig.agent->enabled());
    }

    void offAndMissingAccount()
    {
        AiRig rig;
        rig.setMode(AiMode::off);
        QVERIFY(!rig.agent->enabled());
        QCOMPARE(failureOf<AgentException>(rig.agent->complete(question())),
                 QStringLiteral("Tolvi AI kapalı. Ayarlar > Tolvi AI bölümünden açın."));

        // No "ai.mode" and only a disabled account of the service: tolvi, but nothing to use.
        rig.db->setSetting(QStringLiteral("ai.mode"), std::nullopt);
        // The account stays in the database with its token and is only disabled, so this checks
        // that the choice of account skips disabled ones.
        rig.account.enabled = false;
        rig.db->updateAccount(rig.account);
        QCOMPARE(rig.agent->config().mode, AiMode::tolvi);
        QCOMPARE(failureOf<AgentException>(rig.agent->complete(question())),
                 QStringLiteral("Tolvi AI için bir Tolvi Mail hesabı ekleyin (kendi mail adresiniz)."));
        // Even a forced refresh gives nothing without a usable account, and the count below shows
        // that no request was sent.
        QCOMPARE(wait(rig.agent->refreshStatus(true)), std::nullopt);
        QCOMPARE(rig.service.count(QStringLiteral("/ai/status")), 0);
    }

    void accountChoice()
    {
        AiRig rig;
        const QString other = QStringLiteral("mehmet@tolvi.test");
        rig.service.addAccount(other, QStringLiteral("parola"), QStringLiteral("Mehmet"));
        Account second = Account::api(0, QStringLiteral("Mehmet"), other);
        second.id = rig.db->insertAccount(second);
        const QString secondToken = rig.service.issueToken(other);
        wait(rig.store.write(second.tokenKey(), secondToken));
        // Reads the token from the header of the latest chat request. The callers compare its
        // ending, so the scheme word in front does not matter.
        auto tokenUsed = [&rig] {
            return QString::fromUtf8(rig.service.lastRequest(QStringLiteral("/ai/chat"))->headers.value("authorization"));
        };

        wait(rig.agent->complete(question()));
        QVERIFY(!tokenUsed().endsWith(secondToken)); // the first in id order

        // An account named in the settings takes precedence over the id order.
        AiConfig config = rig.agent->config();
        config.accountId = second.id;
        config.save(*rig.db);
        wait(rig.agent->complete(question()));
        QVERIFY(tokenUsed().endsWith(secondToken));

        // The settings still name the second account, but once it is disabled the client falls
        // back to the other one instead of failing.
        second.enabled = false;
        rig.db->updateAccount(second);
        wait(rig.agent->complete(question()));
        QVERIFY(!tokenUsed().endsWith(secondToken));
    }

    void statusRefresh()
    {
        AiRig rig;
        std::optional<Json> reply = wait(rig.agent->refreshStatus());
        QVERIFY(reply && reply->contains("limits"));
        QCOMPARE(rig.agent->available(), std::optional<bool>(true));
        QCOMPARE(rig.agent->perDay(), std::optional<qint64>(100));
        // The clock has not moved since the first check, so this call sends nothing, and the count
        // stays at 1.
        QCOMPARE(wait(rig.agent->refreshStatus()), std::nullopt);
        QCOMPARE(rig.service.count(QStringLiteral("/ai/status")), 1);
        // The argument true forces a request although the last check is recent, which raises the
        // count to 2.
        QVERIFY(wait(rig.agent->refreshStatus(true)).has_value());
        QCOMPARE(rig.service.count(QStringLiteral("/ai/status")), 2);

        // 600000 ms is ten minutes, after which an unforced refresh asks the service again.
        rig.now += 600000;
        rig.service.setAiEnabled(false);
        // The scripted 502 is used up by the first refresh; the second gets the fake's regular
        // answer, which now says the AI is off.
        rig.service.scriptNext(QStringLiteral("/ai/status"), FakeResponse::json("{}", 502));
        QCOMPARE(wait(rig.agent->refreshStatus()), std::nullopt);
        // A failed check leaves the status and the time as they were, so the next call asks.
        QCOMPARE(rig.agent->available(), std::optional<bool>(true));
        QVERIFY(wait(rig.agent->refreshStatus()).has_value());
        QCOMPARE(rig.agent->available(), std::optional<bool>(false));
        QVERIFY(rig.agent->serverUnavailable());

        // The service was just found unavailable, but that must not matter in direct mode: the AI
        // counts as enabled, and even a forced refresh returns nothing.
        rig.setMode(AiMode::direct);
        QCOMPARE(wait(rig.agent->refreshStatus(true)), std::nullopt);
        QVERIFY(!rig.agent->serverUnavailable());
        QVERIFY(rig.agent->enabled());
    }

    // ---- The direct endpoint

    void directRequestBytes()
    {
        AiRig rig;
        rig.setMode(AiMode::direct);
        // Replies of the direct endpoint are trimmed like those of the service.
        rig.chat.setReply([](const Json &) { return QStringLiteral("\n Yanıt burada \n"); });
        wait(rig.store.write(QStringLiteral("ai:direct_key"), QStringLiteral("sk-deneme-123456")));

        QCOMPARE(wait(rig.agent->complete(question(), withKey(QStringLiteral("asistan")))), QStringLiteral("Yanıt burada"));
        const FakeRequest sent = rig.chat.requests().first();
        QCOMPARE(sent.path, QStringLiteral("/v1/chat/completions"));
        QCOMPARE(sent.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(sent.headers.value("accept"), QByteArray("application/json"));
        QCOMPARE(sent.headers.value("authorization"), QByteArray("Bearer sk-deneme-123456"));
        // Here the session key travels as a header; in requests to the service it is a field of
        // the body.
        QCOMPARE(sent.headers.value("x-tolvi-session-key"), QByteArray("asistan"));
        // The body is compared byte for byte: it starts with the default model name and ends with
        // "stream":false, and the session key must not appear in it.
        QCOMPARE(QString::fromUtf8(sent.body),
                 QStringLiteral(R"({"model":"tolvi-ai","messages":[{"role":"system","content":"Sen bir yardımcısın."},)"
                                R"({"role":"user","content":"Merhaba?"}],"temperature":0.0,"max_tokens":420,"stream":false})"));

        // No key, no session key, a model of the user's.
        wait(rig.store.remove(QStringLiteral("ai:direct_key")));
        // Loaded from the client and saved back, so the direct mode and address set earlier stay
        // while the model changes.
        AiConfig config = rig.agent->config();
        config.model = QStringLiteral("yerel-model");
        config.save(*rig.db);
        wait(rig.agent->complete(question()));
        const FakeRequest plain = rig.chat.requests().last();
        // Without a stored key the header is left out entirely, not sent with an empty token.
        QVERIFY(!plain.headers.contains("authorization"));
        QVERIFY(!plain.headers.contains("x-tolvi-session-key"));
        QCOMPARE(json::parse(plain.body)->at("model").get<std::string>(), "yerel-model");
    }

    // Rows give the status, content type and body of one reply and the exact message expected.
    // Status 200 with an unusable body leads to the "unexpected reply" text; the other statuses
    // lead to the error text with the code in brackets.
    void directFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");

        // The body is 22 + 400 + 2 = 424 bytes long, so the cut at 300 keeps the opening 22
        // characters and 278 of the x's.
        const QByteArray longBody = QByteArray("{\"choices\":[],\"note\":\"") + QByteArray(400, 'x') + "\"}";
        QTest::newRow("empty choices, cut to 300")
            << 200 << QByteArray("application/json") << longBody
            << QStringLiteral("Tolvi AI beklenmeyen yanıt verdi: ") + QString::fromUtf8(longBody.left(300));
        // The path to the content exists, but null is not text; it must be reported with the body,
        // not returned as an empty answer.
        QTest::newRow("content not text") << 200 << QByteArray("application/json")
                                          << QByteArray(R"({"choices":[{"message":{"content":null}}]})")
                                          << QStringLiteral(R"(Tolvi AI beklenmeyen yanıt verdi: {"choices":[{"message":{"content":null}}]})");
        QTest::newRow("error object") << 401 << QByteArray("application/json")
                                      << QByteArray(R"({"error":{"message":"Invalid API key","type":"auth"}})")
                                      << QStringLiteral("Tolvi AI hatası (401): Invalid API key");
        // When both are present, the top-level message wins over the text in "error".
        QTest::newRow("message first") << 400 << QByteArray("application/json")
                                       << QByteArray(R"({"error":"kötü","message":"Model yok"})")
                                       << QStringLiteral("Tolvi AI hatası (400): Model yok");
        QTest::newRow("error text") << 429 << QByteArray("application/json") << QByteArray(R"({"error":"rate limited"})")
                                    << QStringLiteral("Tolvi AI hatası (429): rate limited");
        // With no message to pick out, the whole body is shown, so the user still sees what the
        // server said.
        QTest::newRow("error object without message")
            << 403 << QByteArray("application/json") << QByteArray(R"({"error":{"type":"yasak"}})")
            << QStringLiteral(R"(Tolvi AI hatası (403): {"error":{"type":"yasak"}})");
        // 12 + 500 + 14 = 526 characters, expected in full: the cut at 300 does not apply to error
        // statuses.
        const QByteArray page = "<html><body>" + QByteArray(500, 'y') + "</body></html>";
        QTest::newRow("html page, whole") << 500 << QByteArray("text/html") << page
                                          << QStringLiteral("Tolvi AI hatası (500): ") + QString::fromUtf8(page);
        // A bare JSON string is valid JSON but holds no fields to look up; it is shown as
        // received, quotes included.
        QTest::newRow("scalar body") << 502 << QByteArray("application/json") << QByteArray("\"kapalı\"")
                                     << QStringLiteral("Tolvi AI hatası (502): \"kapalı\"");
        // Byte FD is "ı" in ISO 8859-9 but "ý" in ISO 8859-1, so the expected text shows that the
        // charset named in the content type is the one used.
        QTest::newRow("latin-1 page") << 200 << QByteArray("text/plain; charset=iso-8859-9") << QByteArray("hata \xFD")
                                      << QStringLiteral("Tolvi AI beklenmeyen yanıt verdi: hata ı");
        // The server repeats the key in its message, and the client must mask it. The key in this
        // row has to equal the one directFailures stores, or there would be nothing to mask.
        QTest::newRow("key echoed") << 401 << QByteArray("application/json")
                                    << QByteArray(R"({"error":{"message":"Incorrect API key provided: sk-deneme-123456"}})")
                                    << QStringLiteral("Tolvi AI hatası (401): Incorrect API key provided: ••••");
    }
    void directFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        AiRig rig;
        rig.setMode(AiMode::direct);
        // Stored for all rows, though only the one with the echoed key depends on its value.
        wait(rig.store.write(QStringLiteral("ai:direct_key"), QStringLiteral("sk-deneme-123456")));
        rig.chat.queue(FakeResponse::text(body, status, contentType));
        QCOMPARE(failureOf<AgentException>(rig.agent->complete(question())), expected);
    }

    void directTransport()
    {
        AgentClientOptions options;
        // The limit of 300 ms is a tenth of the 3000 ms delay below, so the timeout comes first
        // and the test stays short.
        options.directTimeout = std::chrono::milliseconds(300);
        AiRig rig(options);
        rig.setMode(AiMode::direct);
        wait(rig.store.write(QStringLiteral("ai:direct_key"), QStringLiteral("sk-deneme-123456")));

        FakeResponse slow = FakeChatEndpoint::answer(QStringLiteral("geç"));
        slow.delayMs = 3000;
        rig.chat.queue(slow);
        // The 120 seconds are fixed wording: this run gave up after 300 ms, so the text does not
        // follow directTimeout.
        QCOMPARE(failureOf<AgentException>(rig.agent->complete(question())), QStringLiteral("Tolvi AI 120 sn içinde yanıt vermedi."));

        FakeResponse dropped;
        dropped.drop = true;
        rig.chat.queue(dropped);
        const QString broken = failureOf<AgentException>(rig.agent->complete(question()));
        // Only the beginning is compared, since the rest is the reason for the broken connection
        // and may vary.
        QVERIFY2(broken.startsWith(QStringLiteral("Tolvi AI sunucusuna ulaşılamadı: ")), qPrintable(broken));

        // A redirect is not followed: the key stays with the address the user typed.
        FakeChatEndpoint elsewhere;
        // Status 307 asks the client to repeat the same method and body at the new address, so
        // following it would send the whole request there.
        FakeResponse moved = FakeResponse::text("taşındı", 307);
        moved.headers.append({"Location", elsewhere.baseUrl().toString().toUtf8() + "/chat/completions"});
        rig.chat.queue(moved);
        QCOMPARE(failureOf<AgentException>(rig.agent->complete(question())), QStringLiteral("Tolvi AI hatası (307): taşındı"));
        // The error text alone would not prove that nothing was sent, so the second endpoint's
        // request list is checked as well.
        QCOMPARE(elsewhere.requests().size(), 0);
    }

    // Rows hold addresses that must be refused, each with one of three messages: no address, a
    // form or scheme that cannot be used, or plain http to another computer.
    void directAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        const QString invalid =
            QStringLiteral("Doğrudan bağlantı adresi geçersiz: yalnızca http:// ve https:// adresleri kullanılabilir.");
        QTest::newRow("empty") << "" << QStringLiteral("Doğrudan bağlantı adresi girilmemiş.");
        QTest::newRow("file") << "file:///etc" << invalid;
        QTest::newRow("ftp") << "ftp://llm.example.com" << invalid;
        QTest::newRow("no host") << "https://" << invalid;
        QTest::newRow("no scheme") << "llm.example.com/v1" << invalid;
        // Plain http would carry the key and the mail text in clear: only to this computer.
        const QString clear = QStringLiteral("Doğrudan bağlantı adresi güvenli değil: şifresiz http:// yalnızca bu bilgisayardaki "
                                             "adreslerle (localhost, 127.0.0.1, ::1) kullanılabilir; uzak sunucular için https:// kullanın.");
        QTest::newRow("http to a remote host") << "http://llm.example.com/v1" << clear;
        // The scheme in capitals must be recognised as http and still refused. A private network
        // address is not this computer, so it gets no exception.
        QTest::newRow("http to a private address") << "HTTP://10.0.0.7:8080" << clear;
        QTest::newRow("http to a name that starts like loopback") << "http://127.0.0.1.example.com" << clear;
        QTest::newRow("http to a subdomain of localhost") << "http://llm.localhost" << clear;
        QTest::newRow("http to a mapped address") << "http://[::ffff:10.0.0.7]" << clear;
    }

    void directAddresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        AiRig rig;
        // The settings are written by hand because setMode would replace the row's address with
        // that of the fake endpoint.
        AiConfig config;
        config.mode = AiMode::direct;
        config.directUrl = url;
        config.save(*rig.db);
        QCOMPARE(failureOf<AgentException>(rig.agent->complete(question())), expected);
    }

    // Loopback addresses pass over plain http: the request is made (and finds nobody there).
    void plainHttpToLoopback()
    {
        // The port is taken from a server that is closed at the end of the inner block, which
        // leaves a port where no one is expected to answer.
        quint16 port = 0;
        {
            FakeHttpServer gone(FakeHttpServer::Tls::off);
            port = gone.port();
        }
        // Covers a name in two letter cases, two addresses of the 127.x.x.x range, and IPv6
        // loopback in the brackets a URL needs.
        for (const char *host : {"localhost", "LocalHost", "127.0.0.1", "127.8.9.10", "[::1]"}) {
            AiRig rig;
            AiConfig config;
            config.mode = AiMode::direct;
            config.directUrl = QStringLiteral("http://%1:%2/v1").arg(QLatin1String(host)).arg(port);
            config.save(*rig.db);
            const QString failure = failureOf<AgentException>(rig.agent->complete(question()));
            // A connection error is the proof wanted here: a refused address would give another
            // message before any connection was tried. The host is added to the output because the
            // loop shares one check.
            QVERIFY2(failure.startsWith(QStringLiteral("Tolvi AI sunucusuna ulaşılamadı: ")), qPrintable(QString::fromLatin1(host) + QStringLiteral(": ") + failure));
        }
    }

    void unreachableEndpoint()
    {
        AiRig rig;
        quint16 port = 0;
        {
            FakeHttpServer gone(FakeHttpServer::Tls::off);
            port = gone.port();
        }
        AiConfig config;
        config.mode = AiMode::direct;
        config.directUrl = QStringLiteral("http://127.0.0.1:%1/v1").arg(port);
        config.save(*rig.db);
        // A port with no listener must give the same opening words as a dropped connection, so the
        // user sees one kind of message for both.
        QVERIFY(failureOf<AgentException>(rig.agent->complete(question())).startsWith(QStringLiteral("Tolvi AI sunucusuna ulaşılamadı: ")));
    }

    void clientGoneMidRequest()
    {
        auto rig = std::make_unique<AiRig>();
        rig->setMode(AiMode::direct);
        FakeResponse slow = FakeChatEndpoint::answer(QStringLiteral("geç yanıt"));
        // The delay of 200 ms keeps the request open while the client is destroyed below.
        slow.delayMs = 200;
        rig->chat.queue(slow);
        // The function is taken from the client but outlives it: a call already running must
        // finish with its answer, and a call made afterwards must fail with a message of its own.
        CompleteFn complete = rig->agent->completeFunction();
        QCoro::Task<QString> pending = complete(question(), {});
        rig->agent.reset(); // the request goes on without its client
        QCOMPARE(wait(std::move(pending)), QStringLiteral("geç yanıt"));
        QCOMPARE(failureOf<AgentException>(complete(question(), {})), QStringLiteral("Tolvi AI bu pencerede artık kullanılamıyor."));
    }
};

// Runs the slots under a QCoreApplication, with an event loop for the network but no display. The
// moc file is included below because a class with Q_OBJECT is defined in this source file, not in
// a header.
QTEST_GUILESS_MAIN(TestAgentClient)
#include "test_agent_client.moc"
