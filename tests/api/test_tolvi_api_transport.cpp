// Transport failures of the service client: the single retry of reads, the time-out, the
// connect watchdog, refused connections and the replacement of the connection pool.
#include "test_tolvi_api_fixture.h"

#include "core/json.h"
#include "support/test_tls.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

using namespace apitest;

namespace {

using namespace std::chrono_literals;

// Runs a call in the background and keeps its outcome for a later look.
struct Pending {
    // Set last, after value or failure, so whoever sees it true can read the outcome. An exception
    // of another type leaves it false, and the waiting test then runs into its time limit.
    bool done = false;
    std::optional<Json> value;
    std::optional<ApiException> failure;
};

// A QCoro task starts running at once, so the request is under way when this returns. The lambda
// takes its data as parameters and captures nothing: parameters are kept in the coroutine's frame,
// while captures would vanish with the temporary lambda. The shared pointer keeps the outcome
// alive for both sides.
std::shared_ptr<Pending> start(QCoro::Task<Json> task)
{
    auto p = std::make_shared<Pending>();
    [](QCoro::Task<Json> t, std::shared_ptr<Pending> p) -> QCoro::Task<> {
        try {
            p->value = co_await std::move(t);
        } catch (const ApiException &e) {
            p->failure = e;
        }
        p->done = true;
    }(std::move(task), p);
    return p;
}

// Sends one more read, answered at once, and returns the server's log once it is answered.
QList<FakeRequest> followedBy(FakeHttpServer &server, TolviApi &api)
{
    // The route is set here so that this read is answered at once, even where the server's
    // fallback is slow.
    server.route("GET", QStringLiteral("/api/v1/me"), [](const FakeRequest &) { return FakeResponse::json("{}"); });
    wait(api.me(QStringLiteral("t")));
    return server.requests();
}

// Keeps the order of the log and its repeats, so a test can check sequence and count.
QStringList paths(const QList<FakeRequest> &log)
{
    QStringList out;
    for (const FakeRequest &r : log)
        out << r.path;
    return out;
}

// The length check demands a reason between the brackets; prefix and suffix alone, with nothing in
// between, do not pass.
bool isSocketMessage(const QString &message)
{
    return message.startsWith(socketPrefix) && message.endsWith(socketSuffix) &&
           message.size() > socketPrefix.size() + socketSuffix.size();
}

} // namespace

// The tests shorten the limit they examine and leave the others long enough not to interfere. The
// pool generation serves as a counter of failed attempts: 0 on a new client, one more for a failed
// write or a time-out, two more for a read whose retry fails as well. When the client's retry
// rules change, these numbers change with them.
class TestTolviApiTransport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testtls::trustTestCa(); }

    void readIsRetriedOnceOnANewPool()
    {
        FakeHttpServer server;
        TolviApiOptions options = optionsFor(server);
        options.retryDelay = 300ms;
        TolviApi api(options);
        // Dropped until the first attempt has given up (the network stack re-sends on its own
        // before that), answered on the retry.
        int calls = 0;
        server.route("GET", QStringLiteral("/api/v1/me"), [&](const FakeRequest &) {
            ++calls;
            FakeResponse r = FakeResponse::json(R"({"email":"a@b.c"})");
            // Dropping depends on the generation and not on a call count, because the first
            // attempt may reach the server more than once.
            r.drop = api.poolGeneration() == 0;
            return r;
        });

        QElapsedTimer clock;
        clock.start();
        const Json me = wait(api.me(QStringLiteral("t")));
        QCOMPARE(json::text(me, "email"), QStringLiteral("a@b.c"));
        // The elapsed time includes the retry delay of 300 ms, so an immediate retry would fail
        // here.
        QVERIFY(clock.elapsed() >= 300);
        QVERIFY(calls >= 2);
        // Only the failed first attempt replaced the pool; the successful retry leaves it alone.
        QCOMPARE(api.poolGeneration(), quint64(1));
    }

    void secondFailureOfAReadIsANetworkFailure()
    {
        FakeHttpServer server;
        int calls = 0;
        server.route("GET", QStringLiteral("/api/v1/attachment"), [&](const FakeRequest &) {
            ++calls;
            FakeResponse r;
            r.drop = true;
            return r;
        });
        TolviApi api(optionsFor(server));
        const auto failure =
            apiFailure(api.attachment(QStringLiteral("t"), QStringLiteral("INBOX"), 1, QStringLiteral("1")));
        QVERIFY(failure);
        // Status 0 marks a failure without any HTTP answer.
        QCOMPARE(failure->status(), 0);
        QCOMPARE(failure->code(), QStringLiteral("network"));
        QVERIFY2(isSocketMessage(failure->message()), qPrintable(failure->message()));
        // One replacement for the first attempt and one for the retry.
        QCOMPARE(api.poolGeneration(), quint64(2));
        const int afterRead = calls;
        QVERIFY(afterRead >= 2);

        // A write reaches the server once: neither we nor the network stack send it again.
        server.route("POST", QStringLiteral("/api/v1/messages/move"), [&](const FakeRequest &) {
            ++calls;
            FakeResponse r;
            r.drop = true;
            return r;
        });
        // Both handlers count in the same variable, so it has to be cleared before the write.
        calls = 0;
        const auto moved = apiFailure(api.move(QStringLiteral("t"), QStringLiteral("INBOX"), {1}, QStringLiteral("X")));
        QVERIFY(moved);
        QCOMPARE(moved->code(), QStringLiteral("network"));
        QVERIFY(isSocketMessage(moved->message()));
        QCOMPARE(calls, 1);
        // A failure is reported after the last attempt, never before a retry; the request after
        // it shows in the log that nothing of the write followed behind the failure.
        const QList<FakeRequest> next = followedBy(server, api);
        QCOMPARE(calls, 1);
        QCOMPARE(paths(next).count(QStringLiteral("/api/v1/messages/move")), 1);
        // The two from the read plus one for the write; the successful request in followedBy adds
        // none.
        QCOMPARE(api.poolGeneration(), quint64(3));
    }

    void timeoutIsNotRetriedAndReplacesThePool()
    {
        FakeHttpServer server;
        server.setFallback([](const FakeRequest &) {
            FakeResponse r = FakeResponse::json("{}");
            // Five times the total limit of 300 ms set below, so the answer cannot arrive in time.
            r.delayMs = 1500;
            return r;
        });
        TolviApiOptions options = optionsFor(server);
        options.total = 300ms;
        // A wrongly issued retry would follow after only 50 ms and would show up in the log.
        options.retryDelay = 50ms;
        TolviApi api(options);

        const auto failure = apiFailure(api.get(QStringLiteral("t"), QStringLiteral("/folders")));
        QVERIFY(failure);
        QCOMPARE(failure->status(), 0);
        QCOMPARE(failure->code(), QStringLiteral("timeout"));
        QCOMPARE(failure->message(), QStringLiteral("Mail sunucusu zamanında yanıt vermedi."));
        QCOMPARE(api.poolGeneration(), quint64(1));
        QCOMPARE(server.requests().size(), 1);
        // A second "/folders" entry would mean that the time-out was retried. The read that
        // follows also shows that the new pool works.
        QCOMPARE(paths(followedBy(server, api)),
                 (QStringList{QStringLiteral("/api/v1/folders"), QStringLiteral("/api/v1/me")}));
    }

    // A slow answer on an opened connection is the total limit's business, not the watchdog's.
    void slowAnswerOutlastsTheConnectLimit()
    {
        FakeHttpServer server;
        server.setFallback([](const FakeRequest &) {
            FakeResponse r = FakeResponse::json(R"({"ok":true})");
            r.delayMs = 700;
            return r;
        });
        TolviApiOptions options = optionsFor(server);
        // The answer takes 700 ms, longer than this limit but far below the total of 5 seconds. If
        // the watchdog kept running after the connection opened, it would end the call.
        options.connect = 200ms;
        TolviApi api(options);
        QVERIFY(json::isTrue(wait(api.post(QStringLiteral("t"), QStringLiteral("/ai/chat"), Json::object())), "ok"));
        QCOMPARE(api.poolGeneration(), quint64(0));
    }

    // A peer that takes the connection and never speaks TLS: the watchdog gives up.
    void connectWatchdogEndsAStalledConnection()
    {
        QTcpServer mute;
        QVERIFY(mute.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> held;
        // The loop takes all waiting connections and keeps them open, since a closed socket would
        // end the call for another reason than the watchdog. The sockets are children of the
        // server, so they are also freed if a check returns early.
        connect(&mute, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *s = mute.nextPendingConnection())
                held << s;
        });
        TolviApiOptions options = optionsFor(QUrl(QStringLiteral("https://localhost:%1").arg(mute.serverPort())));
        options.connect = 300ms;
        // Far above the 5 seconds checked below, so only the connect limit can end the call in
        // time. The code tells them apart as well: "network" here, "timeout" for the total limit.
        options.total = 10s;
        TolviApi api(options);

        QElapsedTimer clock;
        clock.start();
        const auto failure = apiFailure(api.post(QStringLiteral("t"), QStringLiteral("/send"), Json::object()));
        QVERIFY(failure);
        QCOMPARE(failure->code(), QStringLiteral("network"));
        QVERIFY2(isSocketMessage(failure->message()), qPrintable(failure->message()));
        QVERIFY(clock.elapsed() < 5000);
        // A write has a single attempt, hence one replacement.
        QCOMPARE(api.poolGeneration(), quint64(1));
        qDeleteAll(held);
    }

    void refusedPortFailsFast()
    {
        quint16 port = 0;
        {
            // The system hands out a free port, and the end of this scope closes it again, so
            // nothing listens there when the client connects.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        TolviApi api(optionsFor(QUrl(QStringLiteral("https://localhost:%1").arg(port))));
        QElapsedTimer clock;
        clock.start();
        const auto failure = apiFailure(api.get(QStringLiteral("t"), QStringLiteral("/me")));
        QVERIFY(failure);
        QCOMPARE(failure->status(), 0);
        QCOMPARE(failure->code(), QStringLiteral("network"));
        QVERIFY2(isSocketMessage(failure->message()), qPrintable(failure->message()));
        // Below the connect limit of 3 seconds from optionsFor, so the refusal itself ended both
        // attempts and not the watchdog.
        QVERIFY(clock.elapsed() < 3000);
        QCOMPARE(api.poolGeneration(), quint64(2)); // the read and its retry
    }

    // A failure elsewhere replaces the pool; a request still running on the old one finishes.
    void poolResetDoesNotCutARunningRequest()
    {
        FakeHttpServer server;
        server.route("GET", QStringLiteral("/api/v1/slow"), [](const FakeRequest &) {
            FakeResponse r = FakeResponse::json(R"({"slow":true})");
            r.delayMs = 800;
            return r;
        });
        server.route("POST", QStringLiteral("/api/v1/drop"), [](const FakeRequest &) {
            FakeResponse r;
            r.drop = true;
            return r;
        });
        server.route("GET", QStringLiteral("/api/v1/fast"),
                     [](const FakeRequest &) { return FakeResponse::json(R"({"fast":true})"); });
        TolviApi api(optionsFor(server));

        auto slow = start(api.get(QStringLiteral("t"), QStringLiteral("/slow")));
        // Waits until the slow request has reached the server. Without this, the failure could
        // come first and the slow request would start on the new pool.
        QTRY_COMPARE(server.requests().size(), 1);
        // A write is used because it is not retried, which gives exactly one replacement.
        const auto dropped = apiFailure(api.post(QStringLiteral("t"), QStringLiteral("/drop"), Json::object()));
        QVERIFY(dropped);
        QCOMPARE(api.poolGeneration(), quint64(1));
        // The slow answer takes 800 ms and must still be pending here, or the test would show
        // nothing about a running request.
        QVERIFY(!slow->done);
        QVERIFY(json::isTrue(wait(api.get(QStringLiteral("t"), QStringLiteral("/fast"))), "fast"));

        QTRY_VERIFY_WITH_TIMEOUT(slow->done, 5000);
        QVERIFY2(!slow->failure, slow->failure ? qPrintable(slow->failure->message()) : "");
        // With done set and no failure, the value is present, so it can be dereferenced.
        QVERIFY(json::isTrue(*slow->value, "slow"));
    }

    // Connections are reused between requests and closed after the idle limit.
    void keptAliveConnectionsCloseWhenIdle()
    {
        FakeHttpServer server;
        server.setFallback([](const FakeRequest &) { return FakeResponse::json("{}"); });
        TolviApiOptions options = optionsFor(server);
        options.idle = 300ms;
        TolviApi api(options);
        const QString t = QStringLiteral("t");

        wait(api.get(t, QStringLiteral("/me")));
        wait(api.post(t, QStringLiteral("/send"), Json::object()));
        wait(api.get(t, QStringLiteral("/me")));
        // Three requests, reads and a write mixed, share a single connection.
        QCOMPARE(server.connectionsAccepted(), 1);
        QCOMPARE(server.openConnections(), 1);

        // Polls until the idle limit of 300 ms has closed the connection, so the next read needs a
        // second one.
        QTRY_COMPARE(server.openConnections(), 0);
        wait(api.get(t, QStringLiteral("/me")));
        QCOMPARE(server.connectionsAccepted(), 2);
        // Closing an idle connection is no failure and does not replace the pool.
        QCOMPARE(api.poolGeneration(), quint64(0));
    }

    // The client may go away (its window closes) while a request runs.
    void requestOutlivesItsClient()
    {
        FakeHttpServer server;
        server.setFallback([](const FakeRequest &) {
            FakeResponse r = FakeResponse::json(R"({"late":true})");
            r.delayMs = 300;
            return r;
        });
        // Held by pointer so that the client can be destroyed in the middle of the request.
        auto api = std::make_unique<TolviApi>(optionsFor(server));
        auto pending = start(api->get(QStringLiteral("t"), QStringLiteral("/me")));
        // The answer is still some 300 ms away, so the rest of the call runs without the client
        // object and must not use it.
        api.reset();
        QTRY_VERIFY_WITH_TIMEOUT(pending->done, 5000);
        QVERIFY(pending->value && json::isTrue(*pending->value, "late"));
    }
};

// Runs the tests with a core application and no window system; its event loop drives the sockets
// and timers. The moc file is included below because the Q_OBJECT class is declared in this source
// file.
QTEST_GUILESS_MAIN(TestTolviApiTransport)
#include "test_tolvi_api_transport.moc"
