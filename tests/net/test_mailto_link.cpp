// What a mailto: link asks of the composer: every recipient of every list, the subject and the
// body, percent-decoded; and the links that ask nothing because they cannot be read.
#include "net/mailto_link.h"

#include <QTest>

// Lets QVariant carry a MailtoLink, which QTest needs for the "expected" column. The macro has to
// stand at global scope and before the first use of the type in addColumn or QFETCH, so it cannot
// move into the namespace below.
Q_DECLARE_METATYPE(MailtoLink)

namespace {

// The defaults let a row spell out just the fields it expects to be filled. A field left out is
// expected to be empty, and a null QString compares equal to an empty one, so these rows do not
// tell the two apart.
MailtoLink mail(QStringList to, QStringList cc = {}, QStringList bcc = {}, QString subject = {}, QString body = {})
{
    // The values are matched to the members by position. The three lists share one type, as do the
    // two texts, so a swapped pair would still compile.
    return {std::move(to), std::move(cc), std::move(bcc), std::move(subject), std::move(body)};
}

} // namespace

class TestMailtoLink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheLink_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<MailtoLink>("expected");
        const QStringList ali{QStringLiteral("ali@ornek.test")};
        QTest::newRow("bare: a new mail") << "mailto:" << mail({});
        QTest::newRow("one address") << "mailto:ali@ornek.test" << mail(ali);
        // The escaped blank after the comma is trimmed once decoded, and the empty entries left by
        // the two trailing commas are skipped rather than refused, so two addresses remain.
        QTest::newRow("several addresses")
            << "mailto:ali@ornek.test,%20veli@ornek.test,,"
            << mail({QStringLiteral("ali@ornek.test"), QStringLiteral("veli@ornek.test")});
        // Recipients from the path come before those of the to field. The comma list in cc is
        // split, %C4%B1 decodes as one UTF-8 letter, and each CR LF pair in the body becomes a
        // single \n.
        QTest::newRow("every field")
            << "mailto:ali@ornek.test?to=veli@ornek.test&cc=ayse@ornek.test,can@ornek.test&bcc=gizli@ornek.test"
               "&subject=Teklif%20hakk%C4%B1nda&body=Merhaba%2C%0D%0A%0D%0Ateklif%20ekte."
            << mail({QStringLiteral("ali@ornek.test"), QStringLiteral("veli@ornek.test")},
                    {QStringLiteral("ayse@ornek.test"), QStringLiteral("can@ornek.test")}, {QStringLiteral("gizli@ornek.test")},
                    QStringLiteral("Teklif hakkında"), QStringLiteral("Merhaba,\n\nteklif ekte."));
        QTest::newRow("fields only") << "mailto:?to=ali@ornek.test&subject=x" << mail(ali, {}, {}, QStringLiteral("x"));
        QTest::newRow("field names in any case") << "mailto:?TO=ali@ornek.test&Subject=x" << mail(ali, {}, {}, QStringLiteral("x"));
        // In web forms a plus stands for a blank; in a mailto link it is an ordinary character.
        QTest::newRow("plus is no blank") << "mailto:?subject=a+b" << mail({}, {}, {}, QStringLiteral("a+b"));
        // Repeats are found without regard to case, and the first spelling is the one kept.
        QTest::newRow("repeats dropped") << "mailto:ali@ornek.test?to=ALI@ornek.test" << mail(ali);
        QTest::newRow("first subject and body") << "mailto:?subject=a&subject=b&body=c&body=d"
                                                << mail({}, {}, {}, QStringLiteral("a"), QStringLiteral("c"));
        QTest::newRow("other fields dropped") << "mailto:ali@ornek.test?attach=/etc/passwd&in-reply-to=%3Cx%3E" << mail(ali);
        QTest::newRow("utf-8 address") << "mailto:%C3%BCmit@ornek.test" << mail({QStringLiteral("ümit@ornek.test")});
        // CR, LF, NUL and the blank all sit at the ends here, so a good address is left after they
        // go.
        QTest::newRow("controls out of addresses") << "mailto:%0D%0Aali@ornek.test%00%20" << mail(ali);
        QTest::newRow("bidi override out") << "mailto:ali@ornek%E2%80%AE.test" << mail(ali);
        // The CR LF pair is removed without a blank in its place, so "Selam" and "Bcc:" run
        // together and stay subject text.
        QTest::newRow("no line break in the subject") << "mailto:?subject=Selam%0D%0ABcc:%20x@y.test"
                                                      << mail({}, {}, {}, QStringLiteral("SelamBcc: x@y.test"));
        QTest::newRow("scheme in capitals") << " MAILTO:ali@ornek.test " << mail(ali);
    }
    void readsTheLink()
    {
        QFETCH(QString, url);
        QFETCH(MailtoLink, expected);
        const std::optional<MailtoLink> got = parseMailtoLink(url);
        // QVERIFY leaves the function when it fails, so the lines below never read an empty
        // optional.
        QVERIFY(got);
        QCOMPARE(got->to, expected.to);
        QCOMPARE(got->cc, expected.cc);
        QCOMPARE(got->bcc, expected.bcc);
        QCOMPARE(got->subject, expected.subject);
        QCOMPARE(got->body, expected.body);
    }

    void refusesWhatCannotBeRead_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("no mail address") << "mailto:ali";
        // One unreadable address refuses the whole link; the good one is not passed on alone.
        QTest::newRow("one bad among good") << "mailto:ali@ornek.test,veli";
        QTest::newRow("bad cc") << "mailto:ali@ornek.test?cc=x";
        QTest::newRow("header smuggled into the address") << "mailto:ali@ornek.test%0D%0ABcc:%20x@y.test";
        QTest::newRow("malformed escape") << "mailto:ali%zz@ornek.test";
        QTest::newRow("cut escape") << "mailto:ali@ornek.test%4";
        QTest::newRow("malformed escape in the body") << "mailto:ali@ornek.test?body=%G0";
        // The byte FF cannot occur in UTF-8, so the escape is well formed but its text is not.
        QTest::newRow("not utf-8") << "mailto:%FFali@ornek.test";
        QTest::newRow("another scheme") << "https://ornek.test/?to=ali@ornek.test";
    }
    void refusesWhatCannotBeRead()
    {
        QFETCH(QString, url);
        QVERIFY(!parseMailtoLink(url));
    }
};

QTEST_GUILESS_MAIN(TestMailtoLink)
#include "test_mailto_link.moc"
