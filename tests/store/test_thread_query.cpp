// Conversation threading: subject normalisation, the pairwise rule and the conversation of
// a stored mail.
#include "store/app_db.h"
#include "store/thread_query.h"
#include "support/seeded_mailbox.h"
#include "support/temp_data_dir.h"

#include <QTest>

// Lets whole MailItem values travel through the QVariant cells of the pairs table, which
// addColumn<MailItem> and QFETCH rely on.
Q_DECLARE_METATYPE(MailItem)

namespace {

constexpr qint64 kDay = SeededMailbox::kDay;
// A compile-time constant rather than the clock, so the gaps between mails are the same on
// whichever day the tests run.
constexpr qint64 kBase = SeededMailbox::kNow;

MailItem mailFrom(qint64 id, const char *from, const char *to, const char *subject, qint64 date)
{
    MailItem m;
    m.id = id;
    m.messageId = QStringLiteral("<m%1@ornek.com>").arg(id);
    m.fromEmail = QString::fromUtf8(from);
    m.to = QString::fromUtf8(to);
    m.subject = QString::fromUtf8(subject);
    m.date = date;
    return m;
}

// Ali writes to Veli; Veli answers a day later.
MailItem ali() { return mailFrom(1, "ali@ornek.com", "Veli Kaya <veli@ornek.com>", "Fiyat teklifi", kBase); }
// Carries no refs, so it can join Ali's mail only through the subject, the people and the date.
MailItem veli() { return mailFrom(2, "veli@ornek.com", "ali@ornek.com", "Re: Fiyat teklifi", kBase + kDay); }

} // namespace

// The pure functions normalizeSubject and sameThread are checked with table rows, while the other
// tests run ThreadQuery and AppDb against a seeded mailbox. Mails are named by the mailbox's
// string keys where they have one and by row id where a test inserts its own.
class TestThreadQuery : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> dir_;
    // Declared after dir_, so it is also destroyed first when the object goes away, the same order
    // that cleanup() uses.
    std::unique_ptr<SeededMailbox> box_;

    // Loads the mail behind the key, asks for its conversation and turns the result back into
    // keys. The lists are compared element by element, so the order of the conversation is tested
    // along with its members.
    QStringList threadOf(const QString &key) { return box_->keys(ThreadQuery::thread(box_->db(), box_->item(key))); }

private Q_SLOTS:
    // Qt Test calls this before every test function and again before each data row. Mails inserted
    // by one row are therefore gone in the next, which lets longConversation insert the same uids
    // for each of its rows.
    void init()
    {
        dir_ = std::make_unique<TempDataDir>();
        box_ = std::make_unique<SeededMailbox>();
    }
    void cleanup()
    {
        box_.reset();
        dir_.reset();
    }

    void subjects_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("empty") << "" << "";
        // Nothing is left once the prefix is gone. Such a subject cannot identify a conversation;
        // subjectTooShortIsAloneEvenWithReferences covers what follows from that.
        QTest::newRow("prefix only") << "Re:" << "";
        // Prefixes are removed repeatedly, not just once, and runs of blanks shrink to one: "Re:",
        // "Fwd:" and "AW:" go, then "Proje   planı" becomes "proje planı".
        QTest::newRow("stacked prefixes, blanks collapsed") << "  Re: Fwd: AW:  Proje   planı " << "proje planı";
        // A blank before the colon ("Cevap :") and a missing blank after it ("Yan:Bütçe") must not
        // stop the stripping.
        QTest::newRow("Turkish prefixes") << "YNT: Cevap : Yan:Bütçe" << "bütçe";
        // Turkish lower-casing turns "İLT" into "ilt" but the "ILT" of the next row into "ılt", so
        // both spellings have to be known as the prefix.
        QTest::newRow("forward with dotted capital I") << "İLT: Sözleşme" << "sözleşme";
        QTest::newRow("forward with plain capitals") << "ILT: Sözleşme" << "sözleşme";
        // The bracketed counter belongs to the prefix and may have more than one digit.
        QTest::newRow("counter") << "Re[2]: RE[10]: teklif" << "teklif";
        QTest::newRow("Nordic and German") << "SV: VS: WG: Fw: sipariş" << "sipariş";
        // "Reklam" begins with the letters "Re", but no colon follows them directly, so only the
        // case changes.
        QTest::newRow("a word that starts like a prefix") << "Reklam: indirim" << "reklam: indirim";
        QTest::newRow("prefix later in the text stays") << "Teklif Re: fiyat" << "teklif re: fiyat";
        // U+00A0 has to count as a blank both after the prefix and between words, or this subject
        // would differ from the same one typed with ordinary spaces.
        QTest::newRow("no-break space") << "Re:\u00A0Proje\u00A0planı" << "proje planı";
        // Lower-cased by the Turkish rules: capitals meet their lower-case replies, and the
        // dotted and the dotless i stay two letters.
        QTest::newRow("Turkish capitals") << "İNŞAAT IŞIK" << "inşaat ışık";
        QTest::newRow("dotless small i") << "inşaat ışık" << "inşaat ışık";
        QTest::newRow("dotless is not dotted") << "Sıkı" << "sıkı";
        QTest::newRow("dotted is not dotless") << "SİKİ" << "siki";
    }
    void subjects()
    {
        QFETCH(QString, subject);
        QFETCH(QString, normalized);
        QCOMPARE(normalizeSubject(subject), normalized);
    }

    // Each row is meant to turn on one condition: where false is expected, the other conditions
    // are mostly kept satisfied, so the row shows what that condition alone decides.
    void pairs_data()
    {
        QTest::addColumn<MailItem>("a");
        QTest::addColumn<MailItem>("b");
        QTest::addColumn<bool>("same");

        QTest::newRow("reply") << ali() << veli() << true;
        // Sender, subject and date all differ. The id is the same, and so is the Message-ID that
        // mailFrom derives from it.
        QTest::newRow("same row") << ali() << mailFrom(1, "x@y.com", "", "Başka", 0) << true;

        // Stranger, other subject and 400 days apart: none of the subject, people or date
        // conditions holds, so only the reference can join this mail to Ali's.
        MailItem refersToAli = mailFrom(3, "kemal@baska.com", "", "Tamamen başka konu", kBase + 400 * kDay);
        refersToAli.refs = QStringLiteral("<other@x>\n <M1@Ornek.COM>");
        QTest::newRow("b refers to a") << ali() << refersToAli << true;
        // The same two mails swapped: the rule has to look at the references of both sides, not
        // just those of its second argument.
        QTest::newRow("a refers to b") << refersToAli << ali() << true;
        MailItem emptyRefs = mailFrom(4, "kemal@baska.com", "", "Tamamen başka konu", kBase);
        emptyRefs.refs = QStringLiteral("<>");
        // Once brackets and blanks are removed, this id and the reference "<>" are both empty.
        // Comparing them as ordinary strings would join any two mails that lack a proper id.
        MailItem emptyId = ali();
        emptyId.messageId = QStringLiteral(" <> ");
        QTest::newRow("empty ids never match") << emptyId << emptyRefs << false;

        // Ali's mail is dated exactly kBase, so the argument is the whole distance between the two
        // mails; a negative one puts the answer before the question.
        const auto apart = [](qint64 ms) { MailItem m = veli(); m.date = kBase + ms; return m; };
        QTest::newRow("180 days later") << ali() << apart(180 * kDay) << true;
        // One step short of 181 days, which is still 180 when counted in whole days. The next row
        // adds that step and falls outside, so the two rows together pin the limit to a single
        // unit.
        QTest::newRow("180 days and 23 hours later") << ali() << apart(181 * kDay - 1) << true;
        QTest::newRow("181 days later") << ali() << apart(181 * kDay) << false;
        // The distance counts in both directions, so a mail dated before the other is held to the
        // same limit.
        QTest::newRow("181 days earlier") << ali() << apart(-181 * kDay) << false;
        QTest::newRow("180 days earlier") << ali() << apart(-180 * kDay) << true;

        // People and dates fit and both subjects normalise to "ab", so the two-letter subject is
        // what keeps these mails apart.
        QTest::newRow("short subject") << mailFrom(1, "ali@ornek.com", "veli@ornek.com", "Re: ab", kBase)
                                       << mailFrom(2, "veli@ornek.com", "ali@ornek.com", "ab", kBase) << false;
        // The normalised subjects must be equal. Finding one inside the other is enough to be a
        // candidate from the store, but not to belong to the conversation.
        QTest::newRow("subject only contained")
            << ali() << mailFrom(2, "veli@ornek.com", "ali@ornek.com", "Fiyat teklifi (revize)", kBase) << false;
        // Same subject and same date, yet no address in common: a common subject alone must not
        // merge strangers' mails.
        QTest::newRow("unrelated people")
            << ali() << mailFrom(2, "kemal@baska.com", "zeynep@baska.com", "Fiyat teklifi", kBase) << false;
        MailItem copied = mailFrom(2, "kemal@baska.com", "zeynep@baska.com", "Fiyat teklifi", kBase);
        // The people are those of the row above; this Cc alone turns the result to true. It also
        // has a display name around the address and a different letter case.
        copied.cc = QStringLiteral("Ali <ALI@Ornek.com>");
        QTest::newRow("a's sender copied on b") << ali() << copied << true;
        QTest::newRow("b's sender addressed by a")
            << ali() << mailFrom(2, "Veli@Ornek.COM", "zeynep@baska.com", "FİYAT TEKLİFİ", kBase) << true;
        // One sender whose address is stored in two spellings.
        QTest::newRow("same sender, address case differs")
            << mailFrom(1, "Ali@Ornek.com", "x@baska.com", "Fiyat teklifi", kBase)
            << mailFrom(2, "ALI@ornek.com", "y@baska.com", "Re: Fiyat teklifi", kBase) << true;
        QTest::newRow("dotless and dotted subjects differ")
            << mailFrom(1, "ali@ornek.com", "veli@ornek.com", "Sıkı takip", kBase)
            << mailFrom(2, "veli@ornek.com", "ali@ornek.com", "Re: siki takip", kBase) << false;
        QTest::newRow("Turkish capitals meet their reply")
            << mailFrom(1, "ali@ornek.com", "veli@ornek.com", "SIKI TAKİP", kBase)
            << mailFrom(2, "veli@ornek.com", "ali@ornek.com", "Ynt: sıkı takip", kBase) << true;
        // Both senders are empty strings and so equal; if that counted as a common address, mails
        // without a sender would be joined by subject alone.
        QTest::newRow("empty sender shares nothing")
            << mailFrom(1, "", "x@baska.com", "Fiyat teklifi", kBase) << mailFrom(2, "", "y@baska.com", "Fiyat teklifi", kBase)
            << false;
    }
    void pairs()
    {
        QFETCH(MailItem, a);
        QFETCH(MailItem, b);
        QFETCH(bool, same);
        QCOMPARE(sameThread(a, b), same);
    }

    // The expected lists are ordered, oldest first, and include the mail that was asked about.
    void conversations_data()
    {
        QTest::addColumn<QString>("mail");
        QTest::addColumn<QStringList>("thread");
        // Joined by references (one only by them, its subject merely contains the other's),
        // never the stranger's mail of the same subject, never the trash.
        QTest::newRow("root") << "proje_1" << QStringList{"proje_1", "proje_2", "proje_3", "proje_eki"};
        // Not transitive: "proje_eki" refers to the root only.
        QTest::newRow("reply") << "proje_2" << QStringList{"proje_1", "proje_2", "proje_3"};
        // Trashed mails stay out of other conversations, as the "root" row shows, but the mail
        // being read must still appear in its own.
        QTest::newRow("mail in the trash keeps itself") << "proje_cop" << QStringList{"proje_1", "proje_2", "proje_3", "proje_cop"};
        QTest::newRow("stranger") << "proje_yabanci" << QStringList{"proje_yabanci"};
        // The capitalised subject finds its lower-case reply.
        QTest::newRow("Turkish capitals") << "celik" << QStringList{"celik", "celik_yanit"};
        // "%" and "_" of the subject are matched literally, so the mail finds its reply.
        QTest::newRow("LIKE wildcards in the subject") << "ozel_karakter" << QStringList{"ozel_karakter", "ozel_karakter_yanit"};
    }
    void conversations()
    {
        QFETCH(QString, mail);
        QFETCH(QStringList, thread);
        QCOMPARE(threadOf(mail), thread);
    }

    // Shows that the subject is escaped before it goes into the LIKE pattern. With a bare "_", the
    // "-" of the inserted mail would match, it would become a candidate, and its reference could
    // then pull it into the conversation.
    void wildcardsInTheSubjectAreLiteral()
    {
        // It refers to the campaign mail, but its subject does not contain the campaign's
        // subject ("-" for "_"), so it is no candidate.
        const qint64 dash = box_->db()
                                .insertMail({{QStringLiteral("account_id"), box_->account(QStringLiteral("imap"))},
                                             {QStringLiteral("folder_id"), box_->folder(QStringLiteral("imap"), QStringLiteral("INBOX"))},
                                             {QStringLiteral("uid"), 800},
                                             {QStringLiteral("subject"), QStringLiteral("Re: İndirim %50-kampanya")},
                                             {QStringLiteral("from_email"), QStringLiteral("a_b@ornek.com")},
                                             {QStringLiteral("refs"), QStringLiteral("<kampanya-1@ornek.com>")},
                                             {QStringLiteral("date"), kBase}})
                                .value();
        // Makes sure the mail really was inserted; without it the comparison below would pass for
        // the wrong reason.
        QVERIFY(dash > 0);
        QCOMPARE(threadOf(QStringLiteral("ozel_karakter")), (QStringList{"ozel_karakter", "ozel_karakter_yanit"}));
    }

    void subjectTooShortIsAloneEvenWithReferences()
    {
        MailItem reply = box_->item(QStringLiteral("proje_2"));
        // Changes the copy in memory only. The last check expects "Re:" back, so the conversation
        // has to hold the mail that was passed in and not its stored row.
        reply.subject = QStringLiteral("Re:");
        const QList<MailItem> thread = ThreadQuery::thread(box_->db(), reply);
        QCOMPARE(thread.size(), 1);
        QCOMPARE(thread.first().subject, QStringLiteral("Re:"));
    }

    // Checks the lookup beneath ThreadQuery by itself. Results come newest first, the reverse of a
    // conversation, and are chosen by subject alone: the stranger's "proje_yabanci" is listed here
    // although it belongs to another conversation.
    void candidatesComeFromTheStore()
    {
        AppDb &db = box_->db();
        QCOMPARE(box_->keys(db.rawMailsBySubjectLike(QStringLiteral("%inşaat ihalesi%"))), (QStringList{"celik_yanit", "celik"}));
        QCOMPARE(box_->keys(db.rawMailsBySubjectLike(QStringLiteral("%proje plani%"))),
                 (QStringList{"proje_yabanci", "proje_eki", "proje_3", "proje_2", "proje_1"}));

        // Letters that lower into ASCII from elsewhere: the Kelvin sign and a decomposed "İ".
        const qint64 inbox = box_->folder(QStringLiteral("imap"), QStringLiteral("INBOX"));
        // The date grows with the uid, so uid 701 is newer than 700 and the place of these mails
        // in the newest-first lists is fixed.
        const auto add = [&](qint64 uid, const QString &subject) {
            return db.insertMail({{QStringLiteral("account_id"), box_->account(QStringLiteral("imap"))},
                                  {QStringLiteral("folder_id"), inbox},
                                  {QStringLiteral("uid"), uid},
                                  {QStringLiteral("subject"), subject},
                                  {QStringLiteral("date"), kBase + uid}})
                .value();
        };
        // U+212A looks like "K" but is another character; the subject has to fold to "kargo
        // takibi" to be found.
        const qint64 kelvin = add(700, QStringLiteral("\u212AARGO TAKİBİ"));
        // Here "İ" is written as "I" followed by the combining dot U+0307. The pair has to fold to
        // a plain "i" for "%indirim%" to match.
        const qint64 decomposed = add(701, QStringLiteral("Ynt: I\u0307NDI\u0307RI\u0307M %50_KAMPANYA"));
        const auto ids = [](const QList<MailItem> &mails) {
            QList<qint64> out;
            for (const MailItem &m : mails)
                out << m.id;
            return out;
        };
        QCOMPARE(ids(db.rawMailsBySubjectLike(QStringLiteral("%kargo takibi%"))), QList<qint64>{kelvin});
        // The doubled backslash is C++ spelling: the pattern itself contains "\%" and "\_", which
        // stand for the literal characters.
        QCOMPARE(box_->keys(db.rawMailsBySubjectLike(QStringLiteral("%indirim \\%50\\_kampanya%"))),
                 (QStringList{box_->keyOf(decomposed), "ozel_karakter_yanit", "ozel_karakter"}));
        // "_" and "%" of the pattern are wildcards unless escaped.
        QCOMPARE(ids(db.rawMailsBySubjectLike(QStringLiteral("%indirim \\%50-kampanya%"))), QList<qint64>{});
        // Unescaped, the first "_" stands for "%" and the second for "_", so the two seeded
        // campaign mails and the decomposed one inserted above all match.
        QCOMPARE(ids(db.rawMailsBySubjectLike(QStringLiteral("%indirim _50_kampanya%"))).size(), 3);
    }

    // Many newer mails whose subjects hold the conversation's subject inside a longer one do
    // not crowd the conversation out of its candidates.
    void crowdedSubjectKeepsTheConversation()
    {
        const qint64 inbox = box_->folder(QStringLiteral("imap"), QStringLiteral("INBOX"));
        const qint64 account = box_->account(QStringLiteral("imap"));
        QList<ColumnValues> rows;
        const auto row = [&](int uid, const QString &subject, const QString &from, const QString &to, qint64 date) {
            return ColumnValues{{QStringLiteral("account_id"), account}, {QStringLiteral("folder_id"), inbox},
                                {QStringLiteral("uid"), uid},        {QStringLiteral("subject"), subject},
                                {QStringLiteral("from_email"), from}, {QStringLiteral("to_list"), to},
                                {QStringLiteral("date"), date}};
        };
        rows << row(900, QStringLiteral("Aylık rapor"), QStringLiteral("ayse@tolvi.com.tr"), QStringLiteral("sule@tolvi.com.tr"), kBase - 10 * kDay)
             << row(901, QStringLiteral("Ynt: Aylık rapor"), QStringLiteral("sule@tolvi.com.tr"), QStringLiteral("ayse@tolvi.com.tr"), kBase - 9 * kDay);
        // These 320 mails are 4 to 5 days newer than the conversation and contain "Aylık rapor".
        // They also go to Ayşe, who sent the first mail, so only the longer subject keeps them
        // out. A newest-first limit on mere containment could fill up with them before reaching
        // the two mails that matter.
        for (int i = 0; i < 320; ++i)
            rows << row(1000 + i, QStringLiteral("Aylık rapor özeti %1").arg(i), QStringLiteral("bulten@ornek.com"),
                        QStringLiteral("ayse@tolvi.com.tr"), kBase - 5 * kDay + i);
        // The ids come back in the order of the rows: 0 is the first mail and 1 its answer.
        const auto ids = box_->db().insertMails(rows);
        const QList<MailItem> thread = ThreadQuery::thread(box_->db(), *box_->db().mail(*ids.at(0)));
        QCOMPARE(thread.size(), 2);
        QCOMPARE(thread.at(1).id, *ids.at(1));
    }

    // The keys follow the rows: a changed References header and a deleted mail.
    void referencesFollowEditsAndDeletions()
    {
        AppDb &db = box_->db();
        const MailItem eki = box_->item(QStringLiteral("proje_eki"));
        // Counts the rows that mail_refs holds for one mail, to watch the stored keys directly and
        // not only through a conversation.
        const auto refsOf = [&](qint64 id) {
            return db.db().scalar(QStringLiteral("SELECT COUNT(*) FROM mail_refs WHERE mail_id = ?"), {id}).toLongLong();
        };
        QVERIFY(refsOf(eki.id) >= 2); // its own Message-ID and the root's
        // Written as plain SQL, so the keys have to follow the row even when no mail method of
        // AppDb makes the change. Only the reference tied this mail to the root, so it must now
        // drop out of that conversation.
        db.db().run(QStringLiteral("UPDATE mails SET refs = '' WHERE id = ?"), {eki.id});
        QCOMPARE(threadOf(QStringLiteral("proje_1")), (QStringList{"proje_1", "proje_2", "proje_3"}));
        db.db().run(QStringLiteral("DELETE FROM mails WHERE id = ?"), {eki.id});
        QCOMPARE(refsOf(eki.id), 0);
    }

    // A conversation of 70 mails, an hour apart: the newest 40 while the mail read is among
    // them, else the 40 around it.
    void longConversation_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("first");
        // 70 mails less the newest 40 leaves index 30 as the first one shown. The expected indexes
        // are written for a window of 40 and must be worked out again if kMaxMails changes.
        QTest::newRow("newest") << 69 << 30;
        QTest::newRow("oldest of the newest 40") << 30 << 30;
        // Index 29 is just outside the newest 40, so the window moves to start 20 before it: 29 -
        // 20 = 9, giving mails 9 to 48.
        QTest::newRow("just before them") << 29 << 9;
        // 5 - 20 would be negative, so the window is held at 0 and still shows a full 40 mails, 0
        // to 39.
        QTest::newRow("near the start") << 5 << 0;
        QTest::newRow("the very first") << 0 << 0;
    }
    void longConversation()
    {
        QFETCH(int, index);
        QFETCH(int, first);
        const qint64 inbox = box_->folder(QStringLiteral("imap"), QStringLiteral("INBOX"));
        QList<ColumnValues> rows;
        for (int i = 0; i < 70; ++i) {
            // The two alternate as sender and recipient, so any two of the 70 mails have an
            // address in common and none needs a reference.
            const bool fromAyse = i % 2;
            // Mail 0 is 70 hours before kBase and mail 69 one hour before it. Row order is
            // therefore date order, and the whole span is far below the 180-day limit.
            rows << ColumnValues{{QStringLiteral("account_id"), box_->account(QStringLiteral("imap"))},
                                 {QStringLiteral("folder_id"), inbox},
                                 {QStringLiteral("uid"), 500 + i},
                                 {QStringLiteral("subject"), i ? QStringLiteral("Re: Uzun yazışma") : QStringLiteral("Uzun yazışma")},
                                 {QStringLiteral("from_email"), fromAyse ? QStringLiteral("ayse@tolvi.com.tr") : QStringLiteral("sule@tolvi.com.tr")},
                                 {QStringLiteral("to_list"), fromAyse ? QStringLiteral("sule@tolvi.com.tr") : QStringLiteral("ayse@tolvi.com.tr")},
                                 {QStringLiteral("date"), kBase - (70 - i) * SeededMailbox::kHour}};
        }
        QList<qint64> ids;
        for (const auto &id : box_->db().insertMails(rows))
            ids << *id;

        const QList<MailItem> thread = ThreadQuery::thread(box_->db(), *box_->db().mail(ids.at(index)));
        QList<qint64> got;
        for (const MailItem &m : thread)
            got << m.id;
        // Compares exact ids in order, so a window of the right size but shifted by one mail, or
        // sorted newest first, fails.
        QCOMPARE(got, ids.mid(first, ThreadQuery::kMaxMails));
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestThreadQuery)
#include "test_thread_query.moc"
