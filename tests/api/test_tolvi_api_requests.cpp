// What the service client puts on the wire for every operation: method, path, query in its
// order and encoding, body bytes in key order, and the headers.
#include "test_tolvi_api_fixture.h"

#include "core/json.h"
#include "support/test_tls.h"

#include <QSysInfo>
#include <functional>

using namespace apitest;

using Call = std::function<void(TolviApi &)>;
// Registers the function type with Qt's type system, so that a test table can hold a callable in a
// column and QFETCH can take it out again.
Q_DECLARE_METATYPE(Call)

namespace {

// One answer that has the shape every operation reads.
const QByteArray kUniversalAnswer = R"({"token":"t","account":{},"folders":[],"results":[],"contacts":[],)"
                                    R"("people":[],"signatures":[],"ids":[],"targets":[],"id":7,"result":"ok"})";

// The texts all differ, so two swapped fields show on the wire, for example phone "1" against
// mobile "2". This and kContactBody must be changed together.
Contact sampleContact()
{
    Contact c;
    c.name = QStringLiteral("Ayşe Yılmaz");
    c.email = QStringLiteral("ayse@ornek.com.tr");
    c.phone = QStringLiteral("1");
    c.mobile = QStringLiteral("2");
    c.company = QStringLiteral("Şirket");
    c.title = QStringLiteral("Müdür");
    c.notes = QStringLiteral("not");
    c.favorite = true;
    return c;
}

const QByteArray kContactBody = R"({"name":"Ayşe Yılmaz","email":"ayse@ornek.com.tr","phone":"1","mobile":"2",)"
                                R"("company":"Şirket","title":"Müdür","notes":"not","favorite":true})";

// The two default flags have different values, so exchanging them would be noticed.
SignatureItem sampleSignature()
{
    SignatureItem s;
    s.name = QStringLiteral("İş");
    s.html = QStringLiteral("<p>Saygılar</p>");
    s.plain = QStringLiteral("Saygılar");
    // This is JSON held as text. It has to arrive as a nested object under "data", not as a quoted
    // string, as kSignatureBody shows.
    s.dataJson = QStringLiteral(R"({"ops":[{"insert":"Saygılar"}]})");
    s.defaultNew = true;
    s.defaultReply = false;
    return s;
}

const QByteArray kSignatureBody = R"({"name":"İş","html":"<p>Saygılar</p>","plain":"Saygılar",)"
                                  R"("data":{"ops":[{"insert":"Saygılar"}]},"default_new":true,"default_reply":false})";

} // namespace

// The table pairs a client call with the request it must cause, and a single test function runs
// the call against a fake server and reads that server's log. Typed calls throw on an answer of
// the wrong shape, so the one canned answer has to satisfy all rows; an operation that reads a new
// key needs that key added there. Tests outside the table cover the default address and a token
// that cannot be sent.
class TestTolviApiRequests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testtls::trustTestCa(); }

    void defaultAddressIsTheBuildsHost()
    {
        const QUrl url = TolviApi::defaultBaseUrl();
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        // The host depends on the build, so only its presence is checked, while scheme and path
        // are fixed. No request is sent here.
        QVERIFY(!url.host().isEmpty());
        QCOMPARE(url.path(), QStringLiteral("/api/v1"));
        QCOMPARE(TolviApi().baseUrl(), url);
        QCOMPARE(TolviApi().deviceName(), QSysInfo::machineHostName());
    }

    // The target leaves out "/api/v1", which the test function puts in front. An empty body means
    // that no body bytes may be sent.
    void operationsSendTheDocumentedRequest_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target"); // after the base path
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("withToken");
        // Stores the call without running it, since no server exists yet. The defaults suit a read
        // with a token, so such rows stop after the target.
        const auto row = [](const char *name, Call call, QByteArray method, QByteArray target,
                            QByteArray body = QByteArray(), bool withToken = true) {
            QTest::newRow(name) << call << method << target << body << withToken;
        };
        // The calls run after this function has returned, so the lambdas must capture these
        // strings by value; a reference would dangle.
        const QString t = QStringLiteral("tok-1");
        const QString inbox = QStringLiteral("INBOX");

        // The quote in the password must be escaped for JSON, while "+" and "&" stay as they are,
        // since this is no form encoding. The device text ends with the name set in optionsFor,
        // and login sends no token.
        row(
            "login", [](TolviApi &a) { wait(a.login(QStringLiteral("ali@ornek.com.tr"), QStringLiteral("p+ss&\"ş"))); },
            "POST", "/auth/login",
            "{\"email\":\"ali@ornek.com.tr\",\"password\":\"p+ss&\\\"ş\","
            "\"device\":\"Tolvi Mail Masaüstü · test-pc\"}",
            false);
        // A write without parameters still sends an empty object, unlike the reads, whose body is
        // empty.
        row(
            "logout", [t](TolviApi &a) { wait(a.logout(t)); }, "POST", "/auth/logout", "{}");
        row(
            "me", [t](TolviApi &a) { wait(a.me(t)); }, "GET", "/me");
        row(
            "folders", [t](TolviApi &a) { wait(a.folders(t)); }, "GET", "/folders");
        // The order of arguments differs from the order on the wire: 2 is last_uid, 3 is min_uid,
        // 4 is modseq and 5 is uidvalidity. Four different numbers reveal a swapped pair. The
        // client adds limit and with_text itself.
        row(
            "sync", [t, inbox](TolviApi &a) { wait(a.sync(t, inbox, 2, 3, 4, 5)); }, "GET",
            "/sync?folder=INBOX&uidvalidity=5&modseq=4&last_uid=2&min_uid=3&limit=300&with_text=true");
        // The slash inside a value becomes %2F, and "ş" becomes its two UTF-8 bytes, %C5%9F.
        row(
            "message", [t](TolviApi &a) { wait(a.message(t, QStringLiteral("Arşiv/2024"), 9)); }, "GET",
            "/message?folder=Ar%C5%9Fiv%2F2024&uid=9");
        row(
            "attachment", [t, inbox](TolviApi &a) { wait(a.attachment(t, inbox, 9, QStringLiteral("1.2"))); }, "GET",
            "/attachment?folder=INBOX&uid=9&part=1.2");
        // An empty list is sent as [] and not left out. The flag's single backslash is doubled by
        // the JSON escaping.
        row(
            "flags",
            [t, inbox](TolviApi &a) {
                wait(a.flags(t, inbox, {1, 2}, {QStringLiteral("\\Seen")}, {}));
            },
            "POST", "/messages/flags", "{\"folder\":\"INBOX\",\"uids\":[1,2],\"add\":[\"\\\\Seen\"],\"remove\":[]}");
        row(
            "move", [t, inbox](TolviApi &a) { wait(a.move(t, inbox, {3}, QStringLiteral("Archive"))); }, "POST",
            "/messages/move", R"({"folder":"INBOX","uids":[3],"target":"Archive"})");
        row(
            "deleteMessages",
            [t, inbox](TolviApi &a) { QCOMPARE(wait(a.deleteMessages(t, inbox, {4})), QStringLiteral("ok")); }, "POST",
            "/messages/delete", R"({"folder":"INBOX","uids":[4]})");
        // The caller's object goes out unchanged and in insertion order, so "to" stays ahead of
        // "from_email".
        row(
            "send",
            [t](TolviApi &a) {
                Json body = Json::object();
                body["to"] = "b@c.d";
                body["from_email"] = "a@c.d";
                wait(a.send(t, body));
            },
            "POST", "/send", R"({"to":"b@c.d","from_email":"a@c.d"})");
        // A bare "+" could be read as a space, and "&" or "=" would split the value, so all three
        // are encoded; a space becomes %20. The folder is sent although it is empty.
        row(
            "search", [t](TolviApi &a) { wait(a.search(t, QStringLiteral("a+b & c=d"))); }, "GET",
            "/search?q=a%2Bb%20%26%20c%3Dd&folder=&limit=100");
        row(
            "contacts", [t](TolviApi &a) { wait(a.contacts(t)); }, "GET", "/contacts");
        // Without an id the contact is created by POST. With one, as in the next row, it is
        // replaced by PUT and the id moves into the path, not the body. The 7 is the id in
        // kUniversalAnswer.
        row(
            "saveContact new",
            [t](TolviApi &a) { QVERIFY(wait(a.saveContact(t, sampleContact(), std::nullopt)) == Json(7)); }, "POST",
            "/contacts", kContactBody);
        row(
            "saveContact existing", [t](TolviApi &a) { wait(a.saveContact(t, sampleContact(), 12)); }, "PUT",
            "/contacts/12", kContactBody);
        row(
            "deleteContact", [t](TolviApi &a) { wait(a.deleteContact(t, 12)); }, "DELETE", "/contacts/12");
        row(
            "directory", [t](TolviApi &a) { wait(a.directory(t)); }, "GET", "/directory");
        row(
            "signatures", [t](TolviApi &a) { wait(a.signatures(t)); }, "GET", "/signatures");
        row(
            "saveSignature new", [t](TolviApi &a) { wait(a.saveSignature(t, sampleSignature(), std::nullopt)); },
            "POST", "/signatures", kSignatureBody);
        row(
            "saveSignature existing", [t](TolviApi &a) { wait(a.saveSignature(t, sampleSignature(), 3)); }, "PUT",
            "/signatures/3", kSignatureBody);
        row(
            "deleteSignature", [t](TolviApi &a) { wait(a.deleteSignature(t, 3)); }, "DELETE", "/signatures/3");
        row(
            "translate with languages",
            [t](TolviApi &a) {
                wait(a.translate(t, {QStringLiteral("Merhaba"), QStringLiteral("Dünya")}, QStringLiteral("en"),
                                 QStringLiteral("tr")));
            },
            "POST", "/translate", R"({"texts":["Merhaba","Dünya"],"target":"en","fallback":"tr"})");
        // Absent optionals leave their keys out altogether instead of sending null.
        row(
            "translate without languages",
            [t](TolviApi &a) { wait(a.translate(t, {QStringLiteral("a")}, std::nullopt, std::nullopt)); }, "POST",
            "/translate", R"({"texts":["a"]})");
        row(
            "translateStatus", [t](TolviApi &a) { wait(a.translateStatus(t)); }, "GET", "/translate/status");
        row(
            "messageIds", [t](TolviApi &a) { wait(a.messageIds(t)); }, "GET", "/messages/ids");
        // The client wraps the caller's list under "messages" and keeps each entry's nested folder
        // and key order.
        row(
            "importMessages",
            [t](TolviApi &a) {
                Json m = Json::object();
                m["folder"] = Json::object({{"role", "inbox"}, {"path", Json::array({"Gelen"})}});
                m["raw"] = "UkZD";
                m["seen"] = true;
                m["flagged"] = false;
                m["date"] = "2024-01-02T03:04:05Z";
                wait(a.importMessages(t, Json::array({m})));
            },
            "POST", "/messages/import",
            R"({"messages":[{"folder":{"role":"inbox","path":["Gelen"]},"raw":"UkZD","seen":true,"flagged":false,)"
            R"("date":"2024-01-02T03:04:05Z"}]})");
        row(
            "ai chat",
            [t](TolviApi &a) {
                Json body = Json::object();
                body["messages"] = Json::array();
                body["temperature"] = 0.2;
                body["max_tokens"] = 800;
                wait(a.post(t, QStringLiteral("/ai/chat"), body));
            },
            "POST", "/ai/chat", R"({"messages":[],"temperature":0.2,"max_tokens":800})");
        // Null drops the parameter, whereas an empty text is kept as "e=". Booleans are written as
        // words, the order is that of insertion, and "#" must be encoded because it would
        // otherwise start the fragment and cut the query short.
        row(
            "query values",
            [t](TolviApi &a) {
                ApiQuery q;
                q.emplace_back(QStringLiteral("z"), Json(nullptr));
                q.emplace_back(QStringLiteral("b"), Json(true));
                q.emplace_back(QStringLiteral("e"), Json(""));
                q.emplace_back(QStringLiteral("n"), Json(-7));
                q.emplace_back(QStringLiteral("f"), Json(false));
                q.emplace_back(QStringLiteral("a"), Json("x y#ç"));
                wait(a.get(t, QStringLiteral("/ai/status"), q));
            },
            "GET", "/ai/status?b=true&e=&n=-7&f=false&a=x%20y%23%C3%A7");
        // When all values are dropped, no lone "?" may remain at the end.
        row(
            "query of nulls only",
            [t](TolviApi &a) {
                ApiQuery q;
                q.emplace_back(QStringLiteral("z"), Json(nullptr));
                wait(a.get(t, QStringLiteral("/ai/status"), q));
            },
            "GET", "/ai/status");
        // An absent token means no Authorization header at all, not an empty "Bearer".
        row(
            "no token", [](TolviApi &a) { wait(a.get(std::nullopt, QStringLiteral("/ai/status"))); }, "GET",
            "/ai/status", QByteArray(), false);
    }

    void operationsSendTheDocumentedRequest()
    {
        QFETCH(Call, call);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(bool, withToken);

        FakeHttpServer server;
        server.setFallback([](const FakeRequest &) { return FakeResponse::json(kUniversalAnswer); });
        TolviApi api(optionsFor(server));
        // The stored call blocks in wait() until its answer is in, so the log read next already
        // holds the request.
        call(api);

        const QList<FakeRequest> log = server.requests();
        // Besides ruling out repeats, this guards first(), which must not be called on an empty
        // list.
        QCOMPARE(log.size(), 1);
        const FakeRequest &r = log.first();
        QCOMPARE(r.method, method);
        QCOMPARE(r.target, "/api/v1" + target);
        QCOMPARE(r.body, body);
        // Both headers are expected on every row, including reads without a body.
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(r.headers.value("accept"), QByteArray("application/json"));
        QCOMPARE(r.headers.contains("authorization"), withToken);
        if (withToken)
            QCOMPARE(r.headers.value("authorization"), QByteArray("Bearer tok-1"));
    }

    // A token that would break the header line is never sent; callers see a dead session.
    void unsendableTokenIsRefusedBeforeAnyRequest()
    {
        FakeHttpServer server;
        server.setFallback([](const FakeRequest &) { return FakeResponse::json("{}"); });
        TolviApi api(optionsFor(server));
        // The line break would end the Authorization header and turn the rest of the token into a
        // header line of its own.
        const auto failure = apiFailure(api.me(QStringLiteral("abc\r\nX-Injected: 1")));
        QVERIFY(failure);
        // The server would answer 200, so this 401 can only come from the client itself.
        QCOMPARE(failure->status(), 401);
        QVERIFY(server.requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTolviApiRequests)
#include "test_tolvi_api_requests.moc"
