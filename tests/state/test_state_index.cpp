// The attachment indexing run of the application state on a real store and the scriptable
// backend: which attachments are fetched, what text is stored, how failures end or skip a mail,
// and that the run's flag drops however it ends.
#include "extract/attachment_text.h"
#include "model/attachment_info.h"
#include "state_rig.h"
#include "store/db.h"

namespace {

// The size given here is just what the mail's metadata claims. It need not match the bytes handed
// to the fake, so a test can declare an 11 MiB file without building one.
AttachmentInfo file(const QString &part, const QString &filename, const QString &mime, qint64 size,
                    bool isInline = false)
{
    AttachmentInfo info;
    info.part = part;
    info.filename = filename;
    info.mime = mime;
    info.size = size;
    info.isInline = isInline;
    return info;
}

// Columns of a mail that carries these attachments.
ColumnValues withFiles(const QList<AttachmentInfo> &files, ColumnValues extra = {})
{
    // The parameter is the function's own copy, so appending the two attachment columns leaves a
    // caller's list unchanged.
    extra.append({QStringLiteral("has_attachments"), 1});
    extra.append({QStringLiteral("attachments"), AttachmentInfo::encodeList(files)});
    return extra;
}

// Reads the column straight from the store. In these tests 0 is a mail still waiting, 1 an indexed
// one and 2 a failed one.
int attState(StateRig &rig, qint64 id)
{
    return rig.db->db().scalar(QStringLiteral("SELECT att_state FROM mails WHERE id = ?"), {id}).toInt();
}

// A NULL column and an empty text both compare equal to QString(), so checks against QString()
// accept either.
QString attText(StateRig &rig, qint64 id)
{
    return rig.db->db().scalar(QStringLiteral("SELECT att_text FROM mails WHERE id = ?"), {id}).toString();
}

// What the indexer stores for one attachment: its name, a line break and the extracted text.
QString piece(const QString &filename, const QString &mime, const QByteArray &bytes)
{
    // The expected text comes from the real extractor, so the tests that use it check which pieces
    // are stored and how they are joined, not the extraction itself.
    return filename + QLatin1Char('\n') + AttachmentText::extract(filename, mime, bytes);
}

// Words long enough for the extractor's garbage check, about `chars` characters of them.
QByteArray prose(const QString &word, qsizetype chars)
{
    // The length is checked before each append, so the text ends on a whole line and can run over
    // the request. With "bütçe" a line has 33 characters: six lines give 198, still under 200, so
    // a seventh makes it 231. The UTF-8 bytes are more again, because of the Turkish letters.
    QString text;
    while (text.size() < chars)
        text += word + QStringLiteral(" toplantısı hakkında notlar\n");
    return text.toUtf8();
}

// One mail of the account with a single text attachment, its bytes given to the fake.
qint64 addTextMail(StateRig &rig, qint64 accountId, const QString &subject, const QByteArray &bytes,
                   ColumnValues extra = {})
{
    // The declared size is the real byte count, and part "1" has to be the same here and in the
    // call below, since the fake looks up the bytes by mail id and part.
    const qint64 id =
        rig.addMail(accountId, subject,
                    withFiles({file(QStringLiteral("1"), QStringLiteral("not.txt"), QStringLiteral("text/plain"), bytes.size())},
                              std::move(extra)));
    // Comes after the insert because the bytes are filed under the id that the insert gives.
    rig.fake.setAttachmentBytes(id, QStringLiteral("1"), bytes);
    return id;
}

} // namespace

// Each test fills a store of its own, starts the state and then awaits indexAttachments(). The
// number it returns counts the mails that ended as indexed; a mail marked failed is not in it.
// Accounts added before start() are known to the state, later ones are not until a refresh.
class TestStateIndex : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newExtractorVersionIndexesAgain()
    {
        // The two mails are already finished, one indexed and one failed, so without the change of
        // extractor version the run would have nothing to do.
        StateRig rig;
        const Account account = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ornek.test"));
        const qint64 done = addTextMail(rig, *account.id, QStringLiteral("Eski"), prose(QStringLiteral("bütçe"), 200));
        const qint64 failed = addTextMail(rig, *account.id, QStringLiteral("Bozuk"), prose(QStringLiteral("rapor"), 200));
        // The last argument is the state to store: 1 for indexed here, 2 for failed on the next
        // line.
        rig.db->setAttachmentText(done, QStringLiteral("eski metin"), 1);
        rig.db->setAttachmentText(failed, QString(), 2);
        // An older version than the current "4" puts both finished mails back in the queue at the
        // next run.
        rig.db->setSetting(QStringLiteral("att_extractor"), QStringLiteral("3"));
        rig.start();

        QCOMPARE(wait(rig.state->indexer().indexAttachments()), 2);
        // The run records the new version itself. Without that the second run below would reset
        // the mails once more.
        QCOMPARE(rig.db->setting(QStringLiteral("att_extractor")), std::optional<QString>(QStringLiteral("4")));
        QCOMPARE(attState(rig, done), 1);
        QCOMPARE(attState(rig, failed), 1);
        QVERIFY(attText(rig, done).startsWith(QStringLiteral("not.txt\nbütçe")));

        // With "4" stored nothing is reset: a failed mail stays failed.
        rig.db->setAttachmentText(failed, QString(), 2);
        QCOMPARE(wait(rig.state->indexer().indexAttachments()), 0);
        QCOMPARE(attState(rig, failed), 2);
        // Both downloads belong to the first run; the second one fetched nothing.
        QCOMPARE(rig.fake.attachmentCalls().size(), 2);
    }

    void onlyRecentMailOfKnownAccounts()
    {
        StateRig rig;
        const Account account = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ornek.test"));
        const QByteArray bytes = prose(QStringLiteral("fatura"), 100);
        // The dates of these two mails lie on either side of the age limit: 119 days old is
        // indexed, 121 days old is passed over.
        const qint64 recent =
            addTextMail(rig, *account.id, QStringLiteral("Yeni"), bytes, {{QStringLiteral("date"), rig.now - 119 * StateRig::kDay}});
        const qint64 old =
            addTextMail(rig, *account.id, QStringLiteral("Eski"), bytes, {{QStringLiteral("date"), rig.now - 121 * StateRig::kDay}});
        // Must stay ahead of the second account: the state takes in the accounts at start, and the
        // test needs one it has not seen.
        rig.start();

        // A mail of an account the state does not know yet waits for a later run.
        const Account later = rig.addAccount(AccountKind::imap, QStringLiteral("mehmet@ornek.test"));
        const qint64 unknown = addTextMail(rig, *later.id, QStringLiteral("Sonra"), bytes);

        QCOMPARE(wait(rig.state->indexer().indexAttachments()), 1);
        QCOMPARE(attState(rig, recent), 1);
        // A mail that is too old stays at 0; being skipped is not a failure.
        QCOMPARE(attState(rig, old), 0);
        QCOMPARE(attState(rig, unknown), 0);
        // The refresh makes the state learn of the second account, so the same mail is picked up
        // by the following run.
        wait(rig.state->list().refresh());
        QCOMPARE(wait(rig.state->indexer().indexAttachments()), 1);
        QCOMPARE(attState(rig, unknown), 1);
    }

    void fetchesOnlyWhatItCanRead()
    {
        StateRig rig;
        const Account account = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ornek.test"));
        // Short content for the part whose declared size is exactly the limit; the decision to
        // download goes by the declared size.
        const QByteArray limit = prose(QStringLiteral("sözleşme"), 300);
        const QByteArray notes = prose(QStringLiteral("teklif"), 300);
        // One part for each rule, in order: 11534336 bytes against a limit of 10485760, a type
        // without text, a size equal to the limit, an inline part, and a readable type other than
        // plain text.
        const QList<AttachmentInfo> files{
            file(QStringLiteral("1"), QStringLiteral("buyuk.txt"), QStringLiteral("text/plain"), 11LL * 1024 * 1024),
            file(QStringLiteral("2"), QStringLiteral("resim.png"), QStringLiteral("image/png"), 2000),
            file(QStringLiteral("3"), QStringLiteral("sinir.txt"), QStringLiteral("text/plain"),
                 AttachmentIndexer::kMaxIndexedAttachment),
            file(QStringLiteral("4"), QStringLiteral("satir.txt"), QStringLiteral("text/plain"), 100, true),
            file(QStringLiteral("5"), QStringLiteral("notlar.rtf"), QStringLiteral("application/rtf"), notes.size()),
        };
        const qint64 id = rig.addMail(*account.id, QStringLiteral("Ekler"), withFiles(files));
        const QByteArray rtf = "{\\rtf1\\ansi " + notes + "}";
        // The parts that must be skipped get bytes as well, so a wrong download would show up both
        // in the calls and in the stored text.
        for (const QString &part : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")})
            rig.fake.setAttachmentBytes(id, part, "okunmamalı");
        rig.fake.setAttachmentBytes(id, QStringLiteral("3"), limit);
        rig.fake.setAttachmentBytes(id, QStringLiteral("5"), rtf);
        rig.start();

        QCOMPARE(wait(rig.state->indexer().indexAttachments()), 1);
        // Too big, unsupported and inline parts are never downloaded; exactly 10 MiB still is.
        const QList<QPair<qint64, QString>> calls{{id, QStringLiteral("3")}, {id, QStringLiteral("5")}};
        // Compares the order too: parts are fetched in the order of the attachment list.
        QCOMPARE(rig.fake.attachmentCalls(), calls);
        // Pieces are joined by an empty line, and the skipped parts leave no trace, not even their
        // names.
        QCOMPARE(attText(rig, id), piece(QStringLiteral("sinir.txt"), QStringLiteral("text/plain"), limit) + QStringLiteral("\n\n")
                                       + piece(QStringLiteral("notlar.rtf"), QStringLiteral("application/rtf"), rtf));
        QVERIFY(attText(rig, id).contains(QStringLiteral("teklif")));
        // Parts that were passed over do not keep the mail from counting as indexed.
        QCOMPARE(attState(rig, id), 1);
        QVERIFY(!rig.state->indexer().indexing());
    }

    void joinedTextIsCut()
    {
        StateRig rig;
        const Account account = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ornek.test"));
        QList<AttachmentInfo> files;
        QList<QByteArray> contents;
        for (int i = 1; i <= 3; ++i) {
            // A line has 34 characters here, so 5000 lines give exactly 170000. Two files make
            // 340000, below the limit of 409600, and three make 510000, above it, which puts the
            // cut inside the third piece.
            contents << prose(QStringLiteral("bölüm%1").arg(i), 170000);
            files << file(QString::number(i), QStringLiteral("parca%1.txt").arg(i), QStringLiteral("text/plain"), contents.last().size());
        }
        const qint64 id = rig.addMail(*account.id, QStringLiteral("Uzun"), withFiles(files));
        QStringList pieces;
        for (int i = 0; i < 3; ++i) {
            rig.fake.setAttachmentBytes(id, files.at(i).part, contents.at(i));
            pieces << piece(files.at(i).filename, files.at(i).mime, contents.at(i));
        }
        const QString joined = pieces.join(QStringLiteral("\n\n"));
        // Checks the fixture first, so that input that is too short fails here and not as a
        // puzzling size further down.
        QVERIFY(joined.size() > AttachmentIndexer::kMaxAttachmentText);
        rig.start();

        QCOMPARE(wait(rig.state->indexer().indexAttachments()), 1);
        const QString stored = attText(rig, id);
        // The limit is written out as a number on purpose of the check: comparing with the
        // constant would let a changed constant pass unnoticed.
        QCOMPARE(stored.size(), qsizetype(409600));
        // The cut is a plain one by characters, without regard to words or pieces and with no mark
        // at the end.
        QCOMPARE(stored, joined.left(409600));
    }

    void blankTextIsIndexedEmpty()
    {
        StateRig rig;
        const Account account = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ornek.test"));
        // White space of several kinds, so that the text has bytes to download but nothing left to
        // index.
        const QByteArray blank = "  \n\t \r\n   ";
        const qint64 onlyBlank = addTextMail(rig, *account.id, QStringLiteral("Boş"), blank);
        // A blank piece adds nothing, not even a separator.
        const QByteArray full = prose(QStringLiteral("sipariş"), 200);
        const qint64 mixed = rig.addMail(
            *account.id, QStringLiteral("Karışık"),
            withFiles({file(QStringLiteral("1"), QStringLiteral("bos.txt"), QStringLiteral("text/plain"), blank.size()),
                       file(QStringLiteral("2"), QStringLiteral("dolu.txt"), QStringLiteral("text/plain"), full.size())}));
        rig.fake.setAttachmentBytes(mixed, QStringLiteral("1"), blank);
        rig.fake.setAttachmentBytes(mixed, QStringLiteral("2"), full);
        rig.start();

        QCOMPARE(wait(rig.state->indexer().indexAttachments()), 2);
        // A mail without usable text still ends as 1, so later runs do not download it again.
        QCOMPARE(attState(rig, onlyBlank), 1);
        QCOMPARE(attText(rig, onlyBlank), QString());
        // Neither the name "bos.txt" nor a leading empty line is stored for the blank file.
        QCOMPARE(attText(rig, mixed), piece(QStringLiteral("dolu.txt"), QStringLiteral("text/plain"), full));
    }

    void fetchesTheBodyFirst()
    {
        StateRig rig;
        const Account account = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ornek.test"));
        // The mail is stored without its body, which the run has to download and save before it
        // turns to the attachment.
        const qint64 id = addTextMail(rig, *account.id, QStringLiteral("Gövdesiz"), prose(QStringLiteral("ihale"), 200),
                                      {{QStringLiteral("has_body"), 0}, {QStringLiteral("body_text"), QStringLiteral("")}});
        rig.start();

        QCOMPARE(wait(rig.state->indexer().indexAttachments()), 1);
        QCOMPARE(rig.fake.bodyCalls(), QList<qint64>{id});
        QCOMPARE(rig.fake.attachmentCalls().size(), 1);
        QVERIFY(rig.mail(id).hasBody);
        QCOMPARE(attState(rig, id), 1);
    }

    void failureOnTheSecondMail_data()
    {
        // The kind is an index into the failures array of the test below; the other columns give
        // the states of the second and third mail and the number the run returns.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("secondState");
        QTest::addColumn<int>("thirdState");
        QTest::addColumn<int>("count");
        // Transient failures and sign-in failures end the run and leave the rest pending; any
        // other failure marks the mail failed and the run goes on.
        QTest::newRow("ağa ulaşılamadı") << 0 << 0 << 0 << 1;
        QTest::newRow("hizmet 503") << 1 << 0 << 0 << 1;
        QTest::newRow("oturum 401") << 2 << 0 << 0 << 1;
        QTest::newRow("parola reddedildi") << 3 << 0 << 0 << 1;
        // Trace: the first mail is indexed, the second becomes 2, the third is still reached and
        // becomes 1, so the run returns 2. In the rows above it stops at the second mail and
        // returns 1.
        QTest::newRow("kalıcı hata") << 4 << 2 << 1 << 2;
    }

    void failureOnTheSecondMail()
    {
        QFETCH(int, kind);
        QFETCH(int, secondState);
        QFETCH(int, thirdState);
        QFETCH(int, count);
        // The order must match the kind column. The first and last entries are made by the same
        // call and differ in their text alone, so the wording decides whether the run stops or
        // goes on.
        const std::exception_ptr failures[] = {
            FakeMailBackend::mailFailure(QStringLiteral("Sunucuya ulaşılamadı")),
            FakeMailBackend::apiFailure(503),
            FakeMailBackend::apiFailure(401, QStringLiteral("unauthorized"), QStringLiteral("Oturum geçersiz")),
            FakeMailBackend::authFailure(QStringLiteral("Kullanıcı adı ya da parola yanlış")),
            FakeMailBackend::mailFailure(QStringLiteral("Ek bozuk")),
        };

        StateRig rig;
        const Account first = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ornek.test"));
        const Account second = rig.addAccount(AccountKind::imap, QStringLiteral("mehmet@ornek.test"));
        const QByteArray bytes = prose(QStringLiteral("kargo"), 200);
        // Newest first: the order of the ids is the order of the run.
        const qint64 a = addTextMail(rig, *first.id, QStringLiteral("Bir"), bytes);
        const qint64 b = addTextMail(rig, *second.id, QStringLiteral("İki"), bytes);
        const qint64 c = addTextMail(rig, *first.id, QStringLiteral("Üç"), bytes);
        // The failure is tied to the second account, whose one mail is b, and is used up after one
        // call, so the next run can fetch b.
        rig.fake.failFor(FakeMailBackend::Op::attachment, *second.id, failures[kind], 1);
        rig.start();

        QCOMPARE(wait(rig.state->indexer().indexAttachments()), count);
        QVERIFY(!rig.state->indexer().indexing());
        QCOMPARE(attState(rig, a), 1);
        QCOMPARE(attState(rig, b), secondState);
        QCOMPARE(attText(rig, b), QString());
        QCOMPARE(attState(rig, c), thirdState);
        // The run works in the background: even a refused password leaves the error bar empty.
        QVERIFY(!rig.state->bars().error());

        // The next run picks up what waited; a failed mail is not tried again.
        QCOMPARE(wait(rig.state->indexer().indexAttachments()), secondState == 0 ? 2 : 0);
        // After a stopped run b and c were both waiting, so the second run returned 2. After the
        // permanent failure nothing was waiting and it returned 0.
        QCOMPARE(attState(rig, b), secondState == 0 ? 1 : 2);
        QCOMPARE(attState(rig, c), 1);
    }

    void runningSearchSeesNewlyIndexedMail()
    {
        StateRig rig;
        const Account account = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ornek.test"));
        const qint64 id = addTextMail(rig, *account.id, QStringLiteral("Haftalık"), prose(QStringLiteral("zeplin"), 200));
        rig.start();

        // No search: the run changes nothing the window shows.
        QSignalSpy quiet(rig.state.get(), &AppState::changed);
        QCOMPARE(wait(rig.state->indexer().indexAttachments()), 1);
        QCOMPARE(quiet.size(), 0);

        // Puts the mail back to waiting so that the second run has the same work to do, this time
        // with a search open.
        rig.db->setAttachmentText(id, QString(), 0);
        // The word occurs in the attachment and not in the subject, so the search finds nothing
        // until the text is indexed.
        rig.state->list().setSearch(QStringLiteral("zeplin"));
        // The search's own answer has to arrive first; otherwise its notification would be counted
        // by the spy below.
        QTRY_VERIFY(!rig.state->list().listReading());
        QVERIFY(rig.state->list().mails().isEmpty());
        QSignalSpy changed(rig.state.get(), &AppState::changed);
        QCOMPARE(wait(rig.state->indexer().indexAttachments()), 1);
        // The search's list comes from the store's reader, with the one notification.
        QTRY_COMPARE(rig.state->list().mails().size(), 1);
        QCOMPARE(rig.state->list().mails().at(0).id, id);
        // One notification for the whole run, and the next line checks that it names the list.
        QCOMPARE(changed.size(), 1);
        QVERIFY(qvariant_cast<AppState::Aspects>(changed.at(0).at(0)).testFlag(AppState::Aspect::list));
    }

    void oneRunAtATime()
    {
        StateRig rig;
        const Account account = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ornek.test"));
        addTextMail(rig, *account.id, QStringLiteral("Bir"), prose(QStringLiteral("sevkiyat"), 200));
        // Holds the first run in its download long enough for the second one to be asked
        // meanwhile.
        rig.fake.setDelay(FakeMailBackend::Op::attachment, std::chrono::milliseconds(150));
        rig.start();

        // A QCoro task runs at once up to its first suspension, so the flag is already up on the
        // next line without anything being awaited.
        QCoro::Task<int> running = rig.state->indexer().indexAttachments();
        QVERIFY(rig.state->indexer().indexing());
        // The second request returns 0 right away. It neither waits for the running one nor, as
        // the next line shows, drops its flag.
        QCOMPARE(wait(rig.state->indexer().indexAttachments()), 0);
        QVERIFY(rig.state->indexer().indexing());
        QCOMPARE(wait(std::move(running)), 1);
        QVERIFY(!rig.state->indexer().indexing());
        QCOMPARE(rig.fake.attachmentCalls().size(), 1);
    }

    void storeFailureEndsTheRun()
    {
        StateRig rig;
        const Account account = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ornek.test"));
        const qint64 id = addTextMail(rig, *account.id, QStringLiteral("Bir"), prose(QStringLiteral("denetim"), 200));
        // With the current version stored there is no reset to do. A reset would write att_state
        // and hit the trigger before any download.
        rig.db->setSetting(QStringLiteral("att_extractor"), QStringLiteral("4"));
        // The trigger aborts an update of att_state and leaves reads and the other columns alone,
        // so the run gets as far as saving its result.
        rig.db->db().run(QStringLiteral("CREATE TRIGGER no_index BEFORE UPDATE OF att_state ON mails "
                                        "BEGIN SELECT RAISE(ABORT, 'kilitli'); END"));
        rig.start();

        // The failure comes after the download, so the run had been suspended before it threw.
        QVERIFY_THROWS_EXCEPTION(SqliteError, wait(rig.state->indexer().indexAttachments()));
        // The flag must also drop when an exception leaves the run, or no later run could start.
        QVERIFY(!rig.state->indexer().indexing());
        QCOMPARE(rig.fake.attachmentCalls().size(), 1);

        rig.db->db().run(QStringLiteral("DROP TRIGGER no_index"));
        // The failed save left the mail waiting, so the same mail is indexed once the trigger is
        // gone.
        QCOMPARE(wait(rig.state->indexer().indexAttachments()), 1);
        QCOMPARE(attState(rig, id), 1);
    }
};

QTEST_MAIN(TestStateIndex)
#include "test_state_index.moc"
