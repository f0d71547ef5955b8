// The read side of the store: smart views and their counts, folder and search lists, the
// full-text query, the folder list and the work queues, over the seeded mailbox.
#include "model/account.h"
#include "store/app_db.h"
#include "store/fts_query.h"
#include "support/seeded_mailbox.h"
#include "support/temp_data_dir.h"

#include <QTest>

// Lets a SmartView travel in a QVariant, which the data table's addColumn and QFETCH need.
Q_DECLARE_METATYPE(SmartView)

class TestMailQueries : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> dir_;
    std::unique_ptr<SeededMailbox> box_;

    AppDb &db() { return box_->db(); }
    // Returns the keys of the listed mails in list order, so comparing with a QStringList checks
    // the sorting as well as the selection.
    QStringList search(const QString &query, const ListMailsOptions &options = {})
    {
        return box_->keys(db().listMails(query, options));
    }
    // Adds plain inbox mails of the IMAP account, one minute apart, the newest first.
    void addInboxMails(int count, const QString &subject)
    {
        // Adds rows without a category, which therefore also land in the classifier queue. Uids
        // run from 1000, and the row with i = 0 is dated one minute before kNow, the next one two
        // minutes.
        const qint64 inbox = box_->folder(QStringLiteral("imap"), QStringLiteral("INBOX"));
        QList<ColumnValues> rows;
        for (int i = 0; i < count; ++i)
            rows << ColumnValues{{QStringLiteral("account_id"), box_->account(QStringLiteral("imap"))},
                                 {QStringLiteral("folder_id"), inbox},
                                 {QStringLiteral("uid"), 1000 + i},
                                 {QStringLiteral("subject"), subject},
                                 {QStringLiteral("from_email"), QStringLiteral("toplu@ornek.com")},
                                 {QStringLiteral("date"), SeededMailbox::kNow - (i + 1) * SeededMailbox::kMinute}};
        db().insertMails(rows);
    }

private Q_SLOTS:
    void init()
    {
        // The mailbox is created after its data directory and given up before it in cleanup().
        // Each data row gets a fresh pair too.
        dir_ = std::make_unique<TempDataDir>();
        box_ = std::make_unique<SeededMailbox>();
    }
    void cleanup()
    {
        box_.reset();
        dir_.reset();
    }

    void smartViews_data()
    {
        QTest::addColumn<SmartView>("view");
        QTest::addColumn<QStringList>("mails");
        // The number beside the view, which can be smaller than its list: lists show read mail as
        // well, while most counts take unread mail only. "important" lists three mails and counts
        // one.
        QTest::addColumn<int>("count");
        // The archive's copy "teklif_arsiv" is in no view; the archive's own mails are.
        QTest::newRow("important") << SmartView::important
                                   << QStringList{"teklif", "yanit_bekliyor", "bayrakli_okunmus"} << 1;
        QTest::newRow("needsReply counts read mail too")
            << SmartView::needsReply << QStringList{"teklif", "yanit_bekliyor"} << 2;
        // Two of the five listed mails count. "eski_arsiv" and "eski_arsiv_kopya" both appear,
        // because archive mails hide behind a live mail only, not behind each other.
        QTest::newRow("customers") << SmartView::customers
                                   << QStringList{"teklif", "ozel_karakter", "bayrakli_okunmus", "eski_arsiv", "eski_arsiv_kopya"}
                                   << 2;
        QTest::newRow("inbox") << SmartView::inbox
                               << QStringList{"teklif", "celik", "bulten", "bildirim", "ic_yazisma", "yanit_bekliyor",
                                              "proje_yabanci", "proje_1", "eski_arsiv"}
                               << 6;
        QTest::newRow("internal") << SmartView::internal
                                  << QStringList{"ic_yazisma", "yanit_bekliyor", "proje_3", "arsiv_kimliksiz"} << 3;
        QTest::newRow("newsletters") << SmartView::newsletters << QStringList{"bulten", "bildirim"} << 1;
        QTest::newRow("flagged counts read mail too, in any folder")
            << SmartView::flagged << QStringList{"bayrakli_okunmus", "arsiv_gonderilen"} << 2;
    }
    void smartViews()
    {
        QFETCH(SmartView, view);
        QFETCH(QStringList, mails);
        QFETCH(int, count);
        // An empty query with only a view set gives the list of that view.
        QCOMPARE(search(QString(), {.view = view}), mails);
        // The default -1 tells a view that is missing from the map apart from one that counts 0.
        QCOMPARE(db().viewCounts().value(view, -1), count);
    }

    void viewCountsCoverEveryViewInOrder()
    {
        // QMap returns its keys in ascending order, so this holds only while kSmartViews lists the
        // views by rising enum value and viewCounts() enters each of them, even at 0.
        const QMap<SmartView, int> counts = db().viewCounts();
        QCOMPARE(counts.keys(), QList<SmartView>(kSmartViews.begin(), kSmartViews.end()));
    }

    void archiveCopyReturnsWhenTheLiveCopyIsGone()
    {
        // With the live mail gone, "teklif_arsiv" has no counterpart left and takes its place at
        // the top of the view. The count stays at 1, as in the "important" row of
        // smartViews_data().
        db().deleteMail(box_->mail(QStringLiteral("teklif")));
        QCOMPARE(search(QString(), {.view = SmartView::important}),
                 (QStringList{"teklif_arsiv", "yanit_bekliyor", "bayrakli_okunmus"}));
        QCOMPARE(db().viewCounts().value(SmartView::important), 1);
    }

    void folderListsKeepArchiveCopies()
    {
        const qint64 archiveInbox = box_->folder(QStringLiteral("arsiv"), QStringLiteral("Gelen Kutusu"));
        // The copy that the views leave out is listed here: hiding applies to views, not to the
        // archive's own folders.
        QCOMPARE(search(QString(), {.folderId = archiveInbox}), (QStringList{"teklif_arsiv", "eski_arsiv"}));
        // A folder wins over a view; a blank query is no search.
        const qint64 inbox = box_->folder(QStringLiteral("imap"), QStringLiteral("INBOX"));
        // The flagged view alone would give "bayrakli_okunmus" and "arsiv_gonderilen". Neither
        // appears, so the view is dropped, not combined with the folder.
        QCOMPARE(search(QStringLiteral("   "), {.view = SmartView::flagged, .folderId = inbox}),
                 (QStringList{"teklif", "proje_yabanci", "proje_1"}));
    }

    void withoutSourceEveryMailIsListedUpToTheLimit()
    {
        // The seeded mails must number no more than kListLimit for this to hold. The 310 added
        // below must take the total past the limit, so raising kListLimit may call for more of
        // them.
        QCOMPARE(db().listMails().size(), box_->allMailKeys().size());
        QCOMPARE(search(QString(), {.limit = 3}), (QStringList{"teklif", "teklif_arsiv", "celik_yanit"}));
        addInboxMails(310, QStringLiteral("Toplu"));
        QCOMPARE(db().listMails().size(), AppDb::kListLimit);
    }

    void searches_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("mails");
        // Stored "Çiçek" and "cicek" meet whichever spelling is typed.
        QTest::newRow("ç finds ç and c") << "çiçek" << QStringList{"teklif", "teklif_arsiv", "bulten"};
        // Query and index are folded alike, so ç and c, or İ and i, are the same letter on both
        // sides.
        QTest::newRow("c finds ç and c") << "cicek" << QStringList{"teklif", "teklif_arsiv", "bulten"};
        QTest::newRow("capitals") << "ÇİÇEK" << QStringList{"teklif", "teklif_arsiv", "bulten"};
        // Prefixes; the trash takes part in a search.
        QTest::newRow("word prefix") << "tekl" << QStringList{"teklif", "teklif_arsiv", "api_cop"};
        QTest::newRow("prefix of a capitalised word") << "şartname" << QStringList{"celik"};
        // Words are joined by AND: "bulten" matches "çiçek" in the rows above but drops out once
        // "teklif" is asked for too.
        QTest::newRow("every word must match") << "teklif çiçek" << QStringList{"teklif", "teklif_arsiv"};
        QTest::newRow("From and To address")
            << "cagri@musteri.com.tr"
            << QStringList{"teklif", "teklif_arsiv", "taslak", "api_cop", "eski_arsiv", "eski_arsiv_kopya", "arsiv_gonderilen"};
        QTest::newRow("attachment file name") << "Teklif_Şubat_2025.pdf" << QStringList{"teklif", "teklif_arsiv"};
        QTest::newRow("attachment name, one copy only") << "Sözleşme_2019.docx" << QStringList{"eski_arsiv"};
        QTest::newRow("attachment text") << "programı" << QStringList{"bulten"};
        // Only the first 8 words take part, so a 9th word that matches nothing changes nothing.
        QTest::newRow("8 words at most")
            << "şubat teklifi ayşe hanım ekte fiyat bulabilirsiniz sipariş hiçbiryerdeolmayan"
            << QStringList{"teklif", "teklif_arsiv"};
        // The same first seven words as above, but the one that matches nothing is now the 8th, so
        // it still takes part and empties the result.
        QTest::newRow("8 words all count") << "şubat teklifi ayşe hanım ekte fiyat bulabilirsiniz hiçbiryerdeolmayan"
                                           << QStringList{};
        // The text is not blank, yet no search word is left of it. That gives an empty list,
        // whereas a blank query counts as no search and lists mails.
        QTest::newRow("one letter") << "a" << QStringList{};
        QTest::newRow("punctuation") << "?! \"" << QStringList{};
        QTest::newRow("word characters without letters") << "-- .." << QStringList{};
        // Were OR an operator, the mails with "teklif" would be found. As plain words, all four
        // have to match.
        QTest::newRow("operators are words") << "teklif OR NOT NEAR" << QStringList{};
    }
    void searches()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, mails);
        QCOMPARE(search(query), mails);
    }

    void searchCoversEveryFolderAndCc()
    {
        const qint64 inbox = box_->folder(QStringLiteral("imap"), QStringLiteral("INBOX"));
        // A search text sets aside both the view and the folder: "celik" is neither in the flagged
        // view nor in this INBOX.
        QCOMPARE(search(QStringLiteral("şartname"), {.view = SmartView::flagged, .folderId = inbox}), QStringList{"celik"});
        // Ayşe is only copied on the meeting notes of the service account.
        QVERIFY(search(QStringLiteral("ayse@tolvi.com.tr"), {.limit = 100}).contains(QStringLiteral("ic_yazisma")));
    }

    void extraIdsJoinTheSearch()
    {
        const qint64 bildirim = box_->mail(QStringLiteral("bildirim"));
        const qint64 spam = box_->mail(QStringLiteral("spam"));
        // "a" is too short to search for, so the extra ids alone make up the result. They come in
        // list order, not in the order they were passed.
        QCOMPARE(search(QStringLiteral("a"), {.extraIds = {spam, bildirim}}), (QStringList{"bildirim", "spam"}));
        QCOMPARE(search(QStringLiteral("şartname"), {.extraIds = {spam}}), (QStringList{"celik", "spam"}));
        // Only the first 500 extra ids are used.
        QList<qint64> many(AppDb::kMaxExtraIds - 1, -1);
        // The list starts with kMaxExtraIds - 1 ids of -1, which belong to no mail. "bildirim"
        // takes the last place that is used and "spam" falls just past it.
        many << bildirim << spam;
        QCOMPARE(search(QStringLiteral("a"), {.extraIds = many}), QStringList{"bildirim"});
        // Without a search text the extra ids play no part.
        QCOMPARE(search(QString(), {.folderId = box_->folder(QStringLiteral("imap"), QStringLiteral("Junk")), .extraIds = {bildirim}}),
                 QStringList{"spam"});
    }

    // The expected text is what goes to the full-text index: each word folded, put in quotes and
    // followed by * for a prefix match. The quotes keep words such as OR from being read as
    // operators, and the blank between terms means AND.
    void ftsQueryTerms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("one letter words go") << "a b c" << "";
        QTest::newRow("folded like the index") << "Çağrı ÖĞÜT" << R"("cagri"* "ogut"*)";
        // Both capitals, İ and I, end up as a plain i, so "IŞIK" gives "isik".
        QTest::newRow("Turkish capitals") << "İSTANBUL IŞIK" << R"("istanbul"* "isik"*)";
        QTest::newRow("address stays one word") << "Ali.Veli@ornek-firma.com" << R"("ali.veli@ornek-firma.com"*)";
        // Quotes, * and ^ end a word. "x*y^zz" therefore splits into x, y and zz, of which the two
        // single letters are dropped.
        QTest::newRow("quotes and operators split")
            << R"(say "NEAR" OR x*y^zz)" << R"("say"* "near"* "or"* "zz"*)";
        QTest::newRow("digits") << "a1 b 2025" << R"("a1"* "2025"*)";
        // Single letters go before the words are counted: x takes none of the eight places, so
        // "sekiz" is the 8th word and "dokuz" is cut. Counting x would have ended the query at
        // "yedi".
        QTest::newRow("first 8 of the long words")
            << "bir x iki üç dört beş altı yedi sekiz dokuz" << R"("bir"* "iki"* "uc"* "dort"* "bes"* "alti"* "yedi"* "sekiz"*)";
    }
    void ftsQueryTerms()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QCOMPARE(ftsQuery(text), query);
    }

    void foldersInSidebarOrderWithCounts()
    {
        QStringList paths;
        QList<std::pair<qint64, qint64>> counts;
        for (const MailFolder &f : db().folders(box_->account(QStringLiteral("imap")))) {
            paths << f.path;
            counts.append({f.unread, f.total});
        }
        // The order is not alphabetical: INBOX, Sent, Drafts and Archive lead, the user's own
        // folders follow with a child after its parent, and Junk and Trash close the list.
        QCOMPARE(paths, (QStringList{"INBOX", "Sent", "Drafts", "Archive", "Müşteriler", "Projeler", "Projeler/Tolvi", "Junk", "Trash"}));
        // Pairs of unread and total in the order of the paths: INBOX holds three mails, two of
        // them unread. The empty "Projeler" is still listed, with 0 and 0.
        const QList<std::pair<qint64, qint64>> expected{{2, 3}, {0, 2}, {0, 1}, {0, 2}, {0, 2}, {0, 0}, {1, 1}, {1, 1}, {0, 1}};
        QCOMPARE(counts, expected);
        QVERIFY(db().folders(9999).isEmpty());
    }

    void singleRecords()
    {
        const auto inbox = db().folder(box_->folder(QStringLiteral("imap"), QStringLiteral("INBOX")));
        QVERIFY(inbox);
        QCOMPARE(inbox->role, FolderRole::inbox);
        // folder() leaves the counts at 0, although folders() reports 2 unread of 3 for this same
        // INBOX. Code that needs the numbers has to take them from folders().
        QCOMPARE(inbox->unread, 0);
        QCOMPARE(inbox->total, 0);
        QVERIFY(!db().folder(9999));
        QCOMPARE(box_->item(QStringLiteral("teklif")).subject, QStringLiteral("Şubat teklifi"));
        QVERIFY(!db().mail(9999));
    }

    void classifierQueue()
    {
        QCOMPARE(box_->keys(db().unclassified()), (QStringList{"proje_yabanci", "proje_eki", "proje_1"}));
        addInboxMails(45, QStringLiteral("Sınıflanmamış"));
        const QList<MailItem> queue = db().unclassified();
        // 3 seeded and 45 added mails are waiting, but one call hands out 40 at most, the newest
        // first.
        QCOMPARE(queue.size(), 40);
        QCOMPARE(queue.first().date, SeededMailbox::kNow - SeededMailbox::kMinute);
    }

    void attachmentQueue()
    {
        const qint64 since = SeededMailbox::kNow - 30 * SeededMailbox::kDay;
        // Old mail of an archive account is indexed too; indexed and old live mail is not.
        QCOMPARE(box_->keys(db().mailsPendingAttachmentIndex(since)), (QStringList{"teklif", "teklif_arsiv", "taslak", "eski_arsiv"}));
        // The limit is inclusive: "taslak" is dated exactly 11 hours before kNow and is still in.
        // One unit later, in the next check, it drops out, while the archive mails stay whatever
        // the limit.
        QCOMPARE(box_->keys(db().mailsPendingAttachmentIndex(SeededMailbox::kNow - 11 * SeededMailbox::kHour)),
                 (QStringList{"teklif", "teklif_arsiv", "taslak", "eski_arsiv"}));
        QCOMPARE(box_->keys(db().mailsPendingAttachmentIndex(SeededMailbox::kNow - 11 * SeededMailbox::kHour + 1)),
                 (QStringList{"teklif", "teklif_arsiv", "eski_arsiv"}));

        // Switching the account off takes its mails "teklif" and "taslak" out of the queue; those
        // of the archive account remain. The change has to be stored with updateAccount() before
        // the query can see it.
        Account imap = *db().account(box_->account(QStringLiteral("imap")));
        imap.enabled = false;
        db().updateAccount(imap);
        QCOMPARE(box_->keys(db().mailsPendingAttachmentIndex(since)), (QStringList{"teklif_arsiv", "eski_arsiv"}));
    }

    void normalizedMessageIds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("id");
        // Outer blanks are cut first, then the brackets, and the rest is put in lower case, so ids
        // that differ only in these points compare equal.
        QTest::newRow("brackets and case") << "  <Proje-1@Tolvi.COM.tr> " << "proje-1@tolvi.com.tr";
        QTest::newRow("blanks inside brackets") << "< a@b >" << "a@b";
        // A single pair of brackets is removed, not all of them, so the inner pair stays part of
        // the id.
        QTest::newRow("one bracket each") << "<<a@b>>" << "<a@b>";
        QTest::newRow("bare") << "a@b" << "a@b";
        // Empty brackets give an empty id, the same as having no Message-ID.
        QTest::newRow("empty brackets") << "<>" << "";
    }
    void normalizedMessageIds()
    {
        QFETCH(QString, text);
        QFETCH(QString, id);
        QCOMPARE(AppDb::normalizeMessageId(text), id);
    }
};

QTEST_GUILESS_MAIN(TestMailQueries)
#include "test_mail_queries.moc"
