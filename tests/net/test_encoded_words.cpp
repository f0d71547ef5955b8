// Header text as servers and old mailers send it: encoded words split, broken or unpadded,
// Turkish text declared as ISO-8859-1, undeclared 8-bit bytes.
#include "net/imap/encoded_words.h"

#include <QTest>

using namespace imap;

class TestEncodedWords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void headerText_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain ascii") << QByteArray("Re: toplantı =? yarın") << QStringLiteral("Re: toplantı =? yarın");
        QTest::newRow("one word") << QByteArray("=?UTF-8?B?xLDFn2xlbQ==?=") << QStringLiteral("İşlem");
        // İ is C4 B0: split between two base64 words, each with its own padding.
        QTest::newRow("character split between b words") << QByteArray("=?utf-8?B?xA==?= =?utf-8?B?sMWfbA==?=")
                                                         << QStringLiteral("İşl");
        QTest::newRow("character split between q words, folded")
            << QByteArray("=?utf-8?Q?Ba=C5?=\t =?UTF-8?q?=9Fl=C4=B1k?=") << QStringLiteral("Başlık");
        QTest::newRow("base64 without padding") << QByteArray("=?utf-8?B?xLDFn2xlbQ?=") << QStringLiteral("İşlem");
        QTest::newRow("unterminated word, then a valid one")
            << QByteArray("=?utf-8?Q?bozuk =?utf-8?Q?=C3=A7ay?= saati") << QStringLiteral("=?utf-8?Q?bozuk çay saati");
        QTest::newRow("unknown encoding kept") << QByteArray("=?utf-8?X?abc?= =?utf-8?Q?d?=") << QStringLiteral("=?utf-8?X?abc?= d");
        QTest::newRow("adjacent words of two charsets")
            << QByteArray("=?iso-8859-9?Q?=DEubat?= =?utf-8?Q?_g=C3=BCn=C3=BC?=") << QStringLiteral("Şubat günü");
        QTest::newRow("text between words keeps its blanks")
            << QByteArray("Re: =?utf-8?Q?=C3=A7ay?= ve =?utf-8?Q?kahve?=") << QStringLiteral("Re: çay ve kahve");
        QTest::newRow("language suffix") << QByteArray("=?utf-8*tr?Q?g=C3=BCn?=") << QStringLiteral("gün");
        QTest::newRow("latin-1 look-alikes are windows-1254")
            << QByteArray("=?ISO-8859-1?Q?Da=F0=FDt=FDm_=DEubesi?=") << QStringLiteral("Dağıtım Şubesi");
        QTest::newRow("latin-1 without them stays latin-1") << QByteArray("=?iso-8859-1?Q?caf=E9_cr=E8me?=")
                                                            << QStringLiteral("café crème");
        QTest::newRow("undeclared windows-1254") << QByteArray("Gen\xe7 m\xfc\xfe" "teri") << QStringLiteral("Genç müşteri");
        QTest::newRow("unknown charset, utf-8 bytes") << QByteArray("=?x-none?Q?=C3=A7?=") << QStringLiteral("ç");
        QTest::newRow("empty word") << QByteArray("a =?utf-8?Q??= b") << QStringLiteral("a  b");
    }
    void headerText()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, text);
        QCOMPARE(decodeHeaderText(raw), text);
    }

    // What an address parser is given: runs become one well-formed UTF-8 word, the rest stays.
    void normalized()
    {
        QCOMPARE(normalizeEncodedWords("=?utf-8?B?xA==?= =?utf-8?B?sA==?= <a@x.com>, b@x.com"),
                 QByteArray("=?UTF-8?B?xLA=?= <a@x.com>, b@x.com"));
        QCOMPARE(normalizeEncodedWords("\"Kaya, Deniz\" <d@x.com>"), QByteArray("\"Kaya, Deniz\" <d@x.com>"));
        QCOMPARE(decodeHeaderText(normalizeEncodedWords("=?iso-8859-1?Q?Y=FDlmaz?= <y@x.com>")),
                 QStringLiteral("Yılmaz <y@x.com>"));
    }

    void charsets_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<QString>("text");
        QTest::newRow("latin1 alias with ş") << QByteArray("\xfe" "eker") << QByteArray("Latin1") << QStringLiteral("şeker");
        QTest::newRow("iso_8859-1:1987 with İ") << QByteArray("\xddzmir") << QByteArray("ISO_8859-1:1987") << QStringLiteral("İzmir");
        QTest::newRow("latin-1 plain") << QByteArray("\xe9t\xe9") << QByteArray("iso-8859-1") << QStringLiteral("été");
        QTest::newRow("iso-8859-15 untouched") << QByteArray("\xfe") << QByteArray("iso-8859-15") << QStringLiteral("þ");
        QTest::newRow("windows-1254") << QByteArray("\xf0") << QByteArray("windows-1254") << QStringLiteral("ğ");
    }
    void charsets()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, charset);
        QFETCH(QString, text);
        QCOMPARE(decodeCharset(bytes, charset), text);
    }

    // Hostile input stays linear: many word starts that never end.
    void manyBrokenWords()
    {
        const QByteArray raw = QByteArray("=?utf-8?Q?").repeated(200'000) + "=?utf-8?Q?son?=";
        const QString text = decodeHeaderText(raw);
        QVERIFY(text.endsWith(QStringLiteral("son")));
    }
};

QTEST_GUILESS_MAIN(TestEncodedWords)
#include "test_encoded_words.moc"
