// Address look-ups of the store: suggestions, the address book and the directory; the
// Unicode lower-casing they compare with and the escaping of user text in LIKE patterns.
#include "core/text_match.h"
#include "model/contact.h"
#include "store/app_db.h"
#include "support/seeded_mailbox.h"
#include "support/temp_data_dir.h"

#include <QTest>

using Entries = QList<DirectoryEntry>;
// A table cell travels as a QVariant, so the list type is registered before QFETCH takes it back
// out.
Q_DECLARE_METATYPE(Entries)

namespace {

// Taking plain char pointers keeps the rows below short; the literals hold Turkish letters, so
// they must be decoded as UTF-8 and not as Latin-1.
DirectoryEntry entry(const char *email, const char *name)
{
    return {QString::fromUtf8(email), QString::fromUtf8(name)};
}

// Keeps the order of the contacts, so one comparison checks both which contacts were found and how
// they were sorted.
QStringList emails(const QList<Contact> &contacts)
{
    QStringList out;
    for (const Contact &c : contacts)
        out << c.email;
    return out;
}

} // namespace

// The table-driven tests come in pairs: the slot ending in _data fills the rows and QTest runs its
// partner once per row, with init() and cleanup() around each run. Every row therefore meets a
// newly seeded mailbox, and the mails one test adds or resets cannot change the result of another.
class TestMailQueriesAddresses : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> dir_;
    // Declared after dir_, so it is destroyed first even where cleanup() did not run.
    std::unique_ptr<SeededMailbox> box_;

    // Valid between init() and cleanup() only, since it reaches through box_.
    AppDb &db() { return box_->db(); }

private Q_SLOTS:
    void init()
    {
        // The directory is there before the mailbox is built, and cleanup() takes the two down in
        // the reverse order.
        dir_ = std::make_unique<TempDataDir>();
        box_ = std::make_unique<SeededMailbox>();
    }
    void cleanup()
    {
        box_.reset();
        dir_.reset();
    }

    // The choice for the Turkish I: "İ", "I", "ı" and "i" all lower to "i", so a typed
    // "ışık" or "işık" meets a stored "IŞIK", and a typed "istanbul" a stored "İSTANBUL".
    // Other letters keep their marks: "celik" does not meet "çelik".
    void lowerForMatching_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lowered");
        QTest::newRow("dotted capital I") << "ÇELİK" << "çelik";
        QTest::newRow("dotted capital I at the start") << "İstanbul" << "istanbul";
        // Both capital I's become "i" while Ş keeps its cedilla as ş, so the result is "işik" and
        // not "isik".
        QTest::newRow("dotless capital I") << "IŞIK" << "işik";
        QTest::newRow("dotless small i") << "ışık" << "işik";
        // The dot U+0307 after an i is dropped: five code points go in and the four of "ince" come
        // out. Without this, decomposed text would not meet the same word typed on a keyboard.
        QTest::newRow("i with combining dot") << "i\u0307nce" << "ince";
        QTest::newRow("decomposed dotted capital I") << "I\u0307NCE" << "ince";
        QTest::newRow("dot above on another letter stays") << "z\u0307" << "z\u0307";
        QTest::newRow("other letters keep their marks") << "ÖĞÜŞÇÂ" << "öğüşçâ";
        QTest::newRow("ASCII") << "Ozgur@Celik-Insaat.COM.tr" << "ozgur@celik-insaat.com.tr";
        QTest::newRow("empty") << "" << "";
    }
    void lowerForMatching()
    {
        QFETCH(QString, text);
        QFETCH(QString, lowered);
        // One expectation is held against three routes: the QString function, the UTF-8 function
        // and the SQL function. A pattern lowered in C++ meets a column lowered in SQL only as
        // long as they agree, so a change to one has to be made to the others.
        QCOMPARE(lowerForMatch(text), lowered);
        QCOMPARE(QString::fromStdString(lowerForMatchUtf8(text.toStdString())), lowered);
        QCOMPARE(db().db().scalar(QStringLiteral("SELECT tolvi_lower(?)"), {text}).toString(), lowered);
    }

    void likePatternsEscapeUserText()
    {
        QCOMPARE(escapeLike(QStringLiteral("%50_a\\b")), QStringLiteral("\\%50\\_a\\\\b"));
        // The outer blanks go, the text is lowered and its own "_" and "%" are escaped; the first
        // and last "%" are the wildcards added around it.
        QCOMPARE(likeContains(QStringLiteral("  ÇELİK_% ")), QStringLiteral("%çelik\\_\\%%"));
        // NULL must pass through the SQL function without an error, as a column may hold it; it
        // reads back as an empty string.
        QCOMPARE(db().db().scalar(QStringLiteral("SELECT tolvi_lower(NULL)")).toString(), QString());
    }

    void suggestions_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("limit");
        QTest::addColumn<Entries>("expected");
        // The address is in contacts, directory and senders: once, with the contact's name.
        QTest::newRow("contact wins") << "çağ" << 8 << Entries{entry("cagri@musteri.com.tr", "Çağrı Öğüt")};
        QTest::newRow("typed in capitals") << "ÇAĞ" << 8 << Entries{entry("cagri@musteri.com.tr", "Çağrı Öğüt")};
        // Contacts, then the directory in its own order, then senders by how often they wrote.
        QTest::newRow("three sources in order")
            << "tolvi" << 8
            << Entries{entry("ilker@tolvi.com.tr", "İlker Ünal"), entry("sule@tolvi.com.tr", "Şule Doğan"),
                       entry("mehmet@tolvi.com.tr", "Mehmet Kaya"), entry("ayse@tolvi.com.tr", "Ayşe Yılmaz"),
                       entry("bulten@haber.tolvi.com.tr", "Tolvi Bülten")};
        // The limit counts across the sources together: these are the first three of the five
        // entries of the row above, one contact and two from the directory.
        QTest::newRow("limit") << "tolvi" << 3
                               << Entries{entry("ilker@tolvi.com.tr", "İlker Ünal"), entry("sule@tolvi.com.tr", "Şule Doğan"),
                                          entry("mehmet@tolvi.com.tr", "Mehmet Kaya")};
        QTest::newRow("sender only") << "kerem" << 8 << Entries{entry("kerem@baska.com", "Kerem Ak")};
        // A sender stored in capitals (and a mixed-case address) is the contact already kept.
        QTest::newRow("Unicode capitals") << "çelik" << 8 << Entries{entry("ozgur@celik-insaat.com.tr", "ÖZGÜR ÇELİK")};
        QTest::newRow("dotted capital typed") << "İlker" << 8 << Entries{entry("ilker@tolvi.com.tr", "İlker Ünal")};
        // Found by the name: "ışık" and "Işık" both lower to "işik", while the address has "isik"
        // with a plain s and would not match.
        QTest::newRow("dotless i typed") << "ışık" << 8 << Entries{entry("zeynep@isik-lojistik.com", "Zeynep Işık")};
        // "_" and "%" are plain characters: "a_b" does not find axb@ornek.com.
        QTest::newRow("underscore is literal") << "a_b" << 8 << Entries{entry("a_b@ornek.com", "Alt Çizgi")};
        QTest::newRow("percent is literal") << "%" << 8 << Entries{entry("destek@ornek.com", "%100 Destek")};
        // A blank query suggests nothing. Trimmed and wrapped it would be "%%", which matches
        // every address, so it needs a case of its own; the contact search below treats blank the
        // other way.
        QTest::newRow("blank") << "   " << 8 << Entries{};
        QTest::newRow("zero limit") << "tolvi" << 0 << Entries{};
    }
    void suggestions()
    {
        QFETCH(QString, query);
        QFETCH(int, limit);
        QFETCH(Entries, expected);
        QCOMPARE(db().suggestAddresses(query, limit), expected);
    }

    void contactSearch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("emails");
        // Favourites first, then by name lowered (code point order).
        QTest::newRow("all") << "" << QStringList{"ilker@tolvi.com.tr", "cagri@musteri.com.tr", "destek@ornek.com", "a_b@ornek.com",
                                                  "zeynep@isik-lojistik.com", "ozgur@celik-insaat.com.tr"};
        // İlker and Çağrı stand before "%100 Destek" although "%" has the lowest code point here,
        // so they lead as favourites. In the rest z (U+007A) comes before ö (U+00F6), which puts
        // Zeynep ahead of Özgür, unlike a Turkish dictionary.
        QTest::newRow("blank is all") << "  " << QStringList{"ilker@tolvi.com.tr", "cagri@musteri.com.tr", "destek@ornek.com",
                                                             "a_b@ornek.com", "zeynep@isik-lojistik.com", "ozgur@celik-insaat.com.tr"};
        QTest::newRow("name typed in capitals") << "ÇAĞRI" << QStringList{"cagri@musteri.com.tr"};
        // The address spells it "insaat" with a plain s, so this hit has to come from another
        // field, the company.
        QTest::newRow("company in capitals") << "inşaat" << QStringList{"ozgur@celik-insaat.com.tr"};
        QTest::newRow("company typed in capitals") << "İNŞAAT" << QStringList{"ozgur@celik-insaat.com.tr"};
        QTest::newRow("name with dotless i") << "IŞIK" << QStringList{"zeynep@isik-lojistik.com"};
        QTest::newRow("address") << "lojistik" << QStringList{"zeynep@isik-lojistik.com"};
        QTest::newRow("percent is literal") << "%" << QStringList{"destek@ornek.com"};
        QTest::newRow("underscore is literal") << "_" << QStringList{"a_b@ornek.com"};
        // Escaped, the backslash looks for a real one, and no seeded contact has it. Left bare it
        // would escape the closing "%" of the pattern.
        QTest::newRow("backslash is literal") << "\\" << QStringList{};
    }
    void contactSearch()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, emails);
        // The fetched column hides the helper of the same name, hence the leading "::".
        QCOMPARE(::emails(db().contacts(search)), emails);
    }

    void directoryByName()
    {
        // Sorted by the lowered name in code point order: "ax b" before "ayşe", and ç (U+00E7) and
        // ş (U+015F) after every ASCII letter. Çağrı shows the directory's own name here, where
        // the suggestions prefer the contact's.
        QCOMPARE(db().directory(box_->account(QStringLiteral("api"))),
                 (Entries{entry("axb@ornek.com", "Ax B"), entry("ayse@tolvi.com.tr", "Ayşe Yılmaz"),
                          entry("ilker@tolvi.com.tr", "İlker Ünal"), entry("mehmet@tolvi.com.tr", "Mehmet Kaya"),
                          entry("cagri@musteri.com.tr", "Çağrı Öğüt (Dizin)"), entry("sule@tolvi.com.tr", "Şule Doğan")}));
        // The directory belongs to one account; the entries of "api" do not show up under "imap".
        QVERIFY(db().directory(box_->account(QStringLiteral("imap"))).isEmpty());
    }

    void senderResetMatchesUnicodeCapitals()
    {
        const qint64 inbox = box_->folder(QStringLiteral("imap"), QStringLiteral("INBOX"));
        const qint64 account = box_->account(QStringLiteral("imap"));
        const auto add = [&](qint64 uid, const char *from, const char *by) {
            return db().insertMail({{QStringLiteral("account_id"), account},
                                     {QStringLiteral("folder_id"), inbox},
                                     {QStringLiteral("uid"), uid},
                                     {QStringLiteral("from_email"), QString::fromUtf8(from)},
                                     {QStringLiteral("date"), SeededMailbox::kNow},
                                     {QStringLiteral("classified_by"), QString::fromUtf8(by)}});
        };
        const qint64 capitals = add(900, "SATIŞ@ÇELİK.COM.TR", "rule").value();
        const qint64 byUser = add(901, "destek@çelik.com.tr", "user").value();
        const qint64 sub = add(902, "info@alt.çelik.com.tr", "rule").value();
        // Reads the mail again on each call, because the resets change the stored row and not a
        // copy held by the test.
        const auto classifiedBy = [&](qint64 id) { return db().mail(id)->classifiedBy; };

        db().resetClassificationForSender(QStringLiteral("@çelik.com.tr"));
        QCOMPARE(classifiedBy(capitals), QString());
        QCOMPARE(classifiedBy(byUser), QStringLiteral("user"));
        QCOMPARE(classifiedBy(sub), QString()); // a domain rule covers its sub-domains

        // The reset above emptied the field, so it is filled again; otherwise the check after the
        // next reset would pass without that reset doing anything.
        db().setClassification(capitals, QStringLiteral("rule"), MailCategory::customer, false, false, {}, {});
        db().resetClassificationForSender(QStringLiteral("satiş@çelik.com.tr"));
        QCOMPARE(classifiedBy(capitals), QString());
    }
};

// Runs without a GUI, so no display is needed. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMailQueriesAddresses)
#include "test_mail_queries_addresses.moc"
