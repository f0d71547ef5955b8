// Address lists as users type or paste them: splitting, parsing, and the text form written back.
#include "mail/recipient.h"

#include <QTest>

// Qt Test runs the private slots as tests. A slot with a companion named with the suffix _data
// runs once per row of that table and reads its columns by name, so column names and types must
// match on both sides. The class has no fields, so nothing passes from one test to another and
// each can be run alone.
class TestRecipient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("separators") << QStringLiteral("a@x.com, b@x.com;c@x.com\nd@x.com\re@x.com")
                                    << QStringList{"a@x.com", " b@x.com", "c@x.com", "d@x.com", "e@x.com"};
        QTest::newRow("comma in quoted name") << QStringLiteral("\"Yılmaz, Ayşe\" <ayse@x.com>, b@x.com")
                                              << QStringList{"\"Yılmaz, Ayşe\" <ayse@x.com>", " b@x.com"};
        QTest::newRow("separators in brackets") << QStringLiteral("Ali <a,b;c@x.com>; d@x.com")
                                                << QStringList{"Ali <a,b;c@x.com>", " d@x.com"};
        QTest::newRow("brackets inside quotes do not count")
            << QStringLiteral("\"a<b\" c@x.com, d@x.com") << QStringList{"\"a<b\" c@x.com", " d@x.com"};
        // Three separators give four parts, including the empty one after the final semicolon.
        QTest::newRow("empty parts kept") << QStringLiteral("a@x.com,,b@x.com;") << QStringList{"a@x.com", "", "b@x.com", ""};
        QTest::newRow("empty text") << QString() << QStringList{""};
        // A quote that never closes protects everything up to the end, so the whole text comes
        // back as one part.
        QTest::newRow("unbalanced quote") << QStringLiteral("\"Ayşe a@x.com, b@x.com; c@x.com")
                                          << QStringList{"\"Ayşe a@x.com, b@x.com; c@x.com"};
        QTest::newRow("unclosed bracket") << QStringLiteral("Ali <a@x.com, b@x.com") << QStringList{"Ali <a@x.com, b@x.com"};
        QTest::newRow("bracket closed again") << QStringLiteral("<a@x.com>,b") << QStringList{"<a@x.com>", "b"};
    }
    void split()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, parts);
        QCOMPARE(Recipient::split(text), parts);
    }

    // Kept line breaks stay inside their part; commas and semicolons still separate.
    void splitKeepingLineBreaks()
    {
        QCOMPARE(Recipient::split(QStringLiteral("a@x.com\nb@x.com, c@x.com\r\n"), Recipient::LineBreaks::keep),
                 (QStringList{"a@x.com\nb@x.com", " c@x.com\r\n"}));
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::newRow("bare, trimmed, case kept") << QStringLiteral("  Ayse@Example.COM \n") << "" << "Ayse@Example.COM";
        QTest::newRow("name and address") << QStringLiteral(" Ayşe Yılmaz  < ayse@x.com > ") << "Ayşe Yılmaz" << "ayse@x.com";
        // Blanks just inside the quotes go too, so trimming has to happen again after the quotes
        // are removed.
        QTest::newRow("quoted name") << QStringLiteral("\" Yılmaz, Ayşe \" <ayse@x.com>") << "Yılmaz, Ayşe" << "ayse@x.com";
        // A single quote character is both the first and the last character of the name. Stripping
        // a pair therefore needs at least two characters.
        QTest::newRow("lone quote is a name") << QStringLiteral("\" <ayse@x.com>") << "\"" << "ayse@x.com";
        QTest::newRow("quote only at start stays") << QStringLiteral("\"Ayşe <ayse@x.com>") << "\"Ayşe" << "ayse@x.com";
        // The name is compared with the address without regard to case, and the address keeps the
        // spelling it has in the brackets.
        QTest::newRow("name equal to address dropped") << QStringLiteral("AYSE@x.com <ayse@X.com>") << "" << "ayse@X.com";
        QTest::newRow("quoted name equal to address dropped") << QStringLiteral("\"ayse@x.com\" <ayse@x.com>") << "" << "ayse@x.com";
        QTest::newRow("last bracketed address wins") << QStringLiteral("a <b@x.com> <c@x.com>") << "a <b@x.com>" << "c@x.com";
        // Without a closing bracket at the end, the whole trimmed text becomes the email and the
        // name stays empty, so what the user typed is not lost.
        QTest::newRow("only an opening bracket") << QStringLiteral("Ali <ali@x.com") << "" << "Ali <ali@x.com";
        QTest::newRow("text after the bracket") << QStringLiteral("Ali <ali@x.com> ek") << "" << "Ali <ali@x.com> ek";
        QTest::newRow("empty brackets") << QStringLiteral("Ali <>") << "Ali" << "";
        QTest::newRow("brackets alone") << QStringLiteral("<ali@x.com>") << "" << "ali@x.com";
        QTest::newRow("name does not span lines") << QStringLiteral("Ali\nVeli <ali@x.com>") << "" << "Ali\nVeli <ali@x.com>";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, email);
        const Recipient r = Recipient::parse(text);
        QCOMPARE(r.name, name);
        QCOMPARE(r.email, email);
    }

    void parseList()
    {
        // By the rules of split() this text has six parts, four of them empty or blank. Only the
        // two with content become recipients.
        const QList<Recipient> list =
            Recipient::parseList(QStringLiteral("\"Yılmaz, Ayşe\" <ayse@x.com>;; \n , mehmet@x.com,  "));
        QCOMPARE(list, (QList<Recipient>{{QStringLiteral("Yılmaz, Ayşe"), QStringLiteral("ayse@x.com")},
                                         {QStringLiteral(""), QStringLiteral("mehmet@x.com")}}));
        QVERIFY(Recipient::parseList(QStringLiteral(" ,;\n")).isEmpty());
    }

    void addressAndLabel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("label");
        QTest::newRow("bare") << "" << "a@x.com" << "a@x.com" << "a@x.com";
        QTest::newRow("named") << "Ayşe" << "a@x.com" << "Ayşe <a@x.com>" << "Ayşe";
        // Unquoted, this comma would make split() cut the name in two when the text is read back.
        QTest::newRow("comma quoted") << "Kaya, Mehmet" << "m@x.com" << "\"Kaya, Mehmet\" <m@x.com>" << "Kaya, Mehmet";
        QTest::newRow("dot quoted") << "M. Kaya" << "m@x.com" << "\"M. Kaya\" <m@x.com>" << "M. Kaya";
        // For address() the outer blanks go, the tab becomes one space and each inner quote gets a
        // backslash. label() returns the name untouched.
        QTest::newRow("quotes escaped, blanks collapsed")
            << " Yılmaz,\t\"Ayşe\" <x>;  " << "a@x.com" << "\"Yılmaz, \\\"Ayşe\\\" <x>;\" <a@x.com>" << " Yılmaz,\t\"Ayşe\" <x>;  ";
        // A name of blanks counts as no name for address(), while label() falls back to the email
        // only when the name is really empty.
        QTest::newRow("blank name") << " \t" << "a@x.com" << "a@x.com" << " \t";
    }
    void addressAndLabel()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        const Recipient r{name, email};
        // QTEST fetches the expected value from the named column itself, which is why address and
        // label have no QFETCH.
        QTEST(r.address(), "address");
        QTEST(r.label(), "label");
    }

    // The text written by address() reads back as the same recipient, so chips survive a round trip.
    void addressRoundTrip()
    {
        for (const QString &name : {QStringLiteral("Yılmaz, Ayşe"), QStringLiteral("Can \"Cano\" Er; <x> \\ y")}) {
            const Recipient r{name, QStringLiteral("ayse@x.com")};
            // The second address shows that a real separator still works after a name full of
            // quoted ones.
            const QList<Recipient> back = Recipient::parseList(r.address() + QStringLiteral(", b@x.com"));
            // A failed QCOMPARE returns from the test, so at(0) below is not reached with an empty
            // list.
            QCOMPARE(back.size(), 2);
            QCOMPARE(back.at(0), r);
        }
    }

    // Lists that backends stored: quoted names, and rows from before names were quoted, whose
    // unquoted comma belongs to the name before "<…>".
    void parseStored_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow("quoted") << "\"Kaya, Mehmet\" <m@x.com>, a@x.com"
                                << QStringList{"\"Kaya, Mehmet\" <m@x.com>", "a@x.com"};
        QTest::newRow("unquoted comma in a name")
            << "Kaya, Mehmet <m@x.com>, Demir, Zeynep <z@x.com>, a@x.com"
            << QStringList{"\"Kaya, Mehmet\" <m@x.com>", "\"Demir, Zeynep\" <z@x.com>", "a@x.com"};
        QTest::newRow("bare addresses split") << "a@x.com, b@x.com" << QStringList{"a@x.com", "b@x.com"};
        // Nothing bracketed follows "Liste", so it stays an entry of its own.
        QTest::newRow("a name without an address stays last") << "a@x.com, Liste" << QStringList{"a@x.com", "Liste"};
    }
    void parseStored()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, addresses);
        QStringList got;
        for (const Recipient &r : Recipient::parseStored(text))
            got << r.address();
        QCOMPARE(got, addresses);
    }

    void valid_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "ayse@example.com" << true;
        QTest::newRow("sub-domain and plus") << "a.b+c@mail.example.com.tr" << true;
        // The domain needs a dot that is neither its first nor its last character. In ".x.y" the
        // first dot does not count but the second does.
        QTest::newRow("dot first in domain, another later") << "a@.x.y" << true;
        QTest::newRow("no dot after @") << "ayse@localhost" << false;
        QTest::newRow("dot only first") << "a@.com" << false;
        QTest::newRow("dot only last") << "a@com." << false;
        QTest::newRow("two @") << "a@b@x.com" << false;
        QTest::newRow("nothing before @") << "@x.com" << false;
        QTest::newRow("nothing after @") << "a@" << false;
        QTest::newRow("blank inside") << "ay se@x.com" << false;
        // The email is checked as it stands, without trimming. A regular expression ending in $
        // would let this through, because $ also matches before a final line break.
        QTest::newRow("trailing line break") << "a@x.com\n" << false;
        QTest::newRow("no-break space") << QStringLiteral("a\u00A0b@x.com") << false;
        QTest::newRow("bracket") << "<a@x.com>" << false;
        QTest::newRow("comma") << "a,b@x.com" << false;
        QTest::newRow("semicolon") << "a@x.com;" << false;
        QTest::newRow("quote") << "\"a\"@x.com" << false;
        QTest::newRow("empty") << "" << false;
    }
    void valid()
    {
        QFETCH(QString, email);
        // The name is never looked at.
        QTEST((Recipient{QStringLiteral("<bad, name>"), email}.valid()), "valid");
    }

    // Inputs that make a backtracking matcher go quadratic: these finish at once when matching is linear.
    void longInputsStayLinear()
    {
        // The blank at the very end makes the match fail only after 200000 dots have each been a
        // possible place to split the domain.
        const QString dots = QStringLiteral("a@") + QStringLiteral("b.").repeated(200000) + u' ';
        QVERIFY(!(Recipient{QString(), dots}.valid()));
        const QString brackets = QStringLiteral("<a ").repeated(200000);
        QCOMPARE(Recipient::parse(brackets).email, brackets.trimmed());
        // Every > looks like a possible end of the address, but the final x means none of them
        // closes the text, so no name is split off.
        const QString closes = QStringLiteral("<> ").repeated(200000) + u'x';
        QCOMPARE(Recipient::parse(closes).name, QString());
        QCOMPARE(Recipient::split(QStringLiteral("a@x.com,").repeated(200000)).size(), 200001);
    }
};

// The tests need no window system, so this main creates no GUI application. The .moc include is
// required because a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestRecipient)
#include "test_recipient.moc"
