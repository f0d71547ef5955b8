#include "core/redact.h"

#include <QTest>

namespace {

struct Case {
    const char *name;
    QString input;
    QString expected; // null: only the secrets are checked (the exact form is not the point)
    QStringList secrets;
};

QString operator""_s(const char16_t *text, std::size_t size)
{
    return QString::fromUtf16(text, qsizetype(size));
}

// One list for the exact forms and for the sweep that no secret survives.
const QList<Case> &cases()
{
    static const QList<Case> all = {
        // Bearer tokens: 8 characters or more.
        {"bearer token of 8", u"İstek: Bearer abcdefgh gönderildi"_s, u"İstek: Bearer *** gönderildi"_s, {u"abcdefgh"_s}},
        {"bearer token of 7 stays", u"İstek: Bearer abcdefg gönderildi"_s, u"İstek: Bearer abcdefg gönderildi"_s, {}},
        // The key-value rule then masks the word Bearer as the value of Authorization.
        {"authorization header", u"Authorization: Bearer ya29.a0AfH6SM"_s, u"Authorization: *** ***"_s, {u"ya29.a0AfH6SM"_s}},

        // Key-value secrets.
        {"query string password", u"GET /giris?user=ali&password=G1zl1!x&lang=tr HTTP/1.1"_s,
         u"GET /giris?user=ali&password=***&lang=tr HTTP/1.1"_s, {u"G1zl1!x"_s}},
        {"json token member", u"{\"token\": \"tk_93jd83\", \"name\": \"Ali\"}"_s,
         u"{\"token\": \"***\", \"name\": \"Ali\"}"_s, {u"tk_93jd83"_s}},
        {"quoted value with blanks, comma and escaped quote", u"{\"password\": \"gizli \\\"söz\\\", tamam\", \"n\": 1}"_s,
         u"{\"password\": \"***\", \"n\": 1}"_s, {u"gizli"_s, u"söz"_s, u"tamam"_s}},
        {"single-quoted value", u"parola='bir iki'; sonra"_s, u"parola='***'; sonra"_s, {u"bir iki"_s}},
        {"server error code", u"NO [AUTHENTICATIONFAILED] error code: 4031"_s, u"NO [AUTHENTICATIONFAILED] error code: ***"_s, {u"4031"_s}},
        {"json code number", u"{\"code\": 123, \"message\": \"geçersiz\"}"_s, u"{\"code\": ***, \"message\": \"geçersiz\"}"_s, {u"123"_s}},
        {"turkish keys, any case", u"Şifre: gizli1 ve ŞİFRE=gizli2, PAROLA=gizli3"_s, u"Şifre: *** ve ŞİFRE=***, PAROLA=***"_s,
         {u"gizli1"_s, u"gizli2"_s, u"gizli3"_s}},
        {"oauth form", u"grant_type=refresh_token&refresh_token=1//0gAbc-d&client_secret=Xy9z&code_verifier=k3y"_s,
         u"grant_type=refresh_token&refresh_token=***&client_secret=***&code_verifier=***"_s,
         {u"1//0gAbc-d"_s, u"Xy9z"_s, u"k3y"_s}},

        // Unicode white space separates as ASCII blanks do (no-break, narrow no-break, ideographic).
        {"bearer after no-break space", u"İstek: Bearer\u00a0abcdefgh9 gönderildi"_s, u"İstek: Bearer\u00a0*** gönderildi"_s,
         {u"abcdefgh9"_s}},
        {"key value around no-break spaces", u"parola\u00a0:\u202fG1zl1!x ve token=\u3000tk_93jd83"_s,
         u"parola\u00a0:\u202f*** ve token=\u3000***"_s, {u"G1zl1!x"_s, u"tk_93jd83"_s}},
        {"value ends at a no-break space", u"password=gizli\u00a0sonra"_s, u"password=***\u00a0sonra"_s, {u"gizli"_s}},
        {"quoted value after no-break space", u"\"password\":\u00a0\"gizli söz\""_s, u"\"password\":\u00a0\"***\""_s,
         {u"gizli söz"_s}},
        {"sasl argument after no-break space", u"AUTH\u00a0PLAIN\u00a0AGFsaQBnaXpsaQ=="_s, u"AUTH\u00a0PLAIN\u00a0***"_s,
         {u"AGFsaQBnaXpsaQ=="_s}},

        // SASL arguments.
        {"authenticate xoauth2", u"a1 AUTHENTICATE XOAUTH2 dXNlcj1hbGkBYXV0aD1CZWFyZXIgeWEyOQEB"_s, u"a1 AUTHENTICATE XOAUTH2 ***"_s,
         {u"dXNlcj1hbGkBYXV0aD1CZWFyZXIgeWEyOQEB"_s}},
        {"auth plain", u"AUTH PLAIN AGFsaQBnaXpsaQ=="_s, u"AUTH PLAIN ***"_s, {u"AGFsaQBnaXpsaQ=="_s}},
        {"auth login", u"auth login YWxp"_s, u"auth login ***"_s, {u"YWxp"_s}},

        // JSON web tokens anywhere.
        {"jwt", u"kimlik eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJhbGkiLCJpYXQiOjE1MTYyMzkwMjJ9.c2lnbmF0dXJlLXBhcnQ bitti"_s,
         u"kimlik *** bitti"_s, {u"eyJzdWIiOiJhbGkiLCJpYXQiOjE1MTYyMzkwMjJ9"_s}},

        // Texts without secrets come back unchanged.
        {"plain status", u"Gelen kutusu eşitlendi: 12 yeni ileti"_s, u"Gelen kutusu eşitlendi: 12 yeni ileti"_s, {}},
        {"imap capability", u"* CAPABILITY IMAP4rev1 AUTH=PLAIN AUTH=LOGIN STARTTLS ID"_s,
         u"* CAPABILITY IMAP4rev1 AUTH=PLAIN AUTH=LOGIN STARTTLS ID"_s, {}},
        {"login in prose", u"Could not login to server imap.example.com"_s, u"Could not login to server imap.example.com"_s, {}},
        {"url without password", u"https://mail.example.com:8443/giris?dil=tr"_s, u"https://mail.example.com:8443/giris?dil=tr"_s, {}},
        {"idle is no sasl exchange", u"C: a5 IDLE\nS: + idling\nC: DONE"_s, u"C: a5 IDLE\nS: + idling\nC: DONE"_s, {}},
        {"base64 line without challenge", u"S: 250 OK\nC: YWxp"_s, u"S: 250 OK\nC: YWxp"_s, {}},

        // IMAP LOGIN: the user stays, the password goes.
        {"login atom", u"a1 LOGIN ali@example.com G1zl1"_s, u"a1 LOGIN ali@example.com ***"_s, {u"G1zl1"_s}},
        {"login quoted with escaped quote", u"C: a2 LOGIN \"ali\" \"s\\\"ec ret\""_s, u"C: a2 LOGIN \"ali\" \"***\""_s,
         {u"s\\\"ec"_s, u"ec ret"_s}},
        {"login lower case after a tag", u"> 3 login ali hunter22"_s, u"> 3 login ali ***"_s, {u"hunter22"_s}},
        {"login inside an error text", u"Komut reddedildi: A0001 LOGIN ali gizli99 (NO)"_s,
         u"Komut reddedildi: A0001 LOGIN ali *** (NO)"_s, {u"gizli99"_s}},
        // SMTP mechanism lists are not LOGIN commands; the SASL rule masks the word after the mechanism.
        {"ehlo auth list", u"250-AUTH LOGIN PLAIN CRAM-MD5"_s, u"250-AUTH LOGIN *** CRAM-MD5"_s, {}},
        {"ehlo auth list with login inside", u"250 AUTH PLAIN LOGIN XOAUTH2 OAUTHBEARER"_s,
         u"250 AUTH PLAIN *** XOAUTH2 OAUTHBEARER"_s, {}},
        {"login password literal", u"C: a4 LOGIN ali {8}\r\nS: + Ready\r\nC: şifre12\r\nS: a4 OK"_s,
         u"C: a4 LOGIN ali {8}\r\nS: + Ready\r\nC: ***\r\nS: a4 OK"_s, {u"şifre12"_s}},
        {"login non-synchronizing literals", u"a5 LOGIN {3+}\r\nali {9+}\r\ngizli 123\r\na5 OK"_s,
         u"a5 LOGIN {3+}\r\nali {9+}\r\n***\r\na5 OK"_s, {u"gizli 123"_s}},
        // "çay" is 4 bytes in UTF-8: the quoted password begins after them.
        {"login user literal then quoted password", u"a6 LOGIN {4}\n+ OK\nçay \"gizli\"\na6 OK"_s,
         u"a6 LOGIN {4}\n+ OK\nçay \"***\"\na6 OK"_s, {u"gizli"_s}},

        // SASL responses on lines of their own.
        {"smtp auth login exchange", u"S: 334 VXNlcm5hbWU6\nC: YWxpQGV4YW1wbGUuY29t\nS: 334 UGFzc3dvcmQ6\nC: Z2l6bGkxMjM=\nS: 235 2.7.0 ok"_s,
         u"S: 334 VXNlcm5hbWU6\nC: ***\nS: 334 UGFzc3dvcmQ6\nC: ***\nS: 235 2.7.0 ok"_s,
         {u"YWxpQGV4YW1wbGUuY29t"_s, u"Z2l6bGkxMjM="_s}},
        {"smtp response with arrows", u"< 334 \r\n> AGFsaQBnaXpsaQ==\r\n< 235 ok"_s, u"< 334 \r\n> ***\r\n< 235 ok"_s, {u"AGFsaQBnaXpsaQ=="_s}},
        {"imap continuation response", u"< + \n> AGFsaQBnaXpsaQ==\n< a2 OK"_s, u"< + \n> ***\n< a2 OK"_s, {u"AGFsaQBnaXpsaQ=="_s}},

        // Basic credentials and passwords in URLs.
        {"authorization basic", u"Authorization: Basic YWxpOmdpemxp"_s, u"Authorization: *** ***"_s, {u"YWxpOmdpemxp"_s}},
        {"authorization basic in json", u"{\"Authorization\": \"Basic YWxpOmdpemxp\"}"_s, u"{\"Authorization\": \"***\"}"_s,
         {u"YWxpOmdpemxp"_s}},
        {"url user information", u"imaps://ali:G1zl1@mail.example.com:993/INBOX"_s, u"imaps://ali:***@mail.example.com:993/INBOX"_s,
         {u"G1zl1"_s}},
        {"url password with at sign, in json", u"{\"url\": \"https://ali:p@ss@host/x\", \"to\": \"a@b\"}"_s,
         u"{\"url\": \"https://ali:***@host/x\", \"to\": \"a@b\"}"_s, {u"p@ss"_s}},

        // Whole transcripts and mixed texts: only that nothing secret is left.
        {"smtp session", u"C: EHLO tolvi\r\nS: 250-AUTH LOGIN PLAIN\r\nC: AUTH LOGIN\r\nS: 334 VXNlcm5hbWU6\r\nC: YWxp\r\n"
                         u"S: 334 UGFzc3dvcmQ6\r\nC: R2l6bGkxMjM=\r\nS: 235 ok\r\n"_s,
         QString(), {u"YWxp"_s, u"R2l6bGkxMjM="_s}},
        {"imap session", u"a1 CAPABILITY\r\n* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\na1 OK\r\na2 AUTHENTICATE PLAIN\r\n+ \r\n"
                         u"AGFsaQBnaXpsaQ==\r\na2 OK\r\na3 LOGIN \"ali\" {6}\r\n+ go\r\nk3y\"=2\r\n"_s,
         QString(), {u"AGFsaQBnaXpsaQ=="_s, u"k3y\"=2"_s}},
        {"token endpoint answer", u"Yenileme başarısız: {\"access_token\":\"ya29.A0x\",\"id_token\":\"eyJhbGciOiJSUzI1NiJ9."
                                  u"eyJzdWIiOiJhbGkifQ.c2lnbmF0dXJl\",\"refresh_token\":\"1//0g\"}"_s,
         QString(), {u"ya29.A0x"_s, u"eyJzdWIiOiJhbGkifQ"_s, u"c2lnbmF0dXJl"_s, u"1//0g"_s}},
    };
    return all;
}

} // namespace

class TestRedact : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void redacts_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        for (const Case &c : cases()) {
            if (!c.expected.isNull())
                QTest::newRow(c.name) << c.input << c.expected;
        }
    }

    void redacts()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(redactSecrets(input), expected);
    }

    // Every input of the list: no secret is left, and redacting again changes nothing.
    void noSecretSurvives()
    {
        for (const Case &c : cases()) {
            const QString once = redactSecrets(c.input);
            for (const QString &secret : c.secrets) {
                if (once.contains(secret))
                    QFAIL(qPrintable(QStringLiteral("%1: \"%2\" left in %3").arg(QLatin1String(c.name), secret, once)));
            }
            QCOMPARE(redactSecrets(once), once);
        }
    }
};

QTEST_GUILESS_MAIN(TestRedact)
#include "test_redact.moc"
