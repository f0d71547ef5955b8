// The backend of local archive accounts over a real store (its changes on the store's writer)
// and a real archive folder.
#include "core/paths.h"
#include "mail/local_backend.h"
#include "mail/mail_service_exception.h"
#include "model/account.h"
#include "model/attachment_info.h"
#include "store/app_db.h"
#include "store/db.h"
#include "store/store_writer.h"
#include "support/temp_data_dir.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

namespace {

// Builds the account of kind local that init() inserts once for each of its two archives. The
// address fills the email, username and owner fields alike.
Account localAccount(const QString &email)
{
    Account a;
    a.kind = AccountKind::local;
    a.email = email;
    a.displayName = QStringLiteral("Arşiv");
    a.username = email;
    a.imapHost = QStringLiteral("");
    a.smtpHost = QStringLiteral("");
    a.colorValue = 0xFF64748B;
    a.ownerEmail = email;
    return a;
}

// The QVERIFY checks return from this helper alone, so a caller carries on after a failed one,
// though the running test is already marked as failed. The local QFile closes on return, which
// flushes the bytes before a test reads the file.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns the message of a MailServiceException and lets any other exception type through to the
// test. A task that succeeds yields the marker text, so a comparison with an expected message
// fails readably instead of passing by accident.
QString failureOf(QCoro::Task<QByteArray> task)
{
    try {
        wait(std::move(task));
    } catch (const MailServiceException &e) {
        return e.message();
    }
    return QStringLiteral("(no failure)");
}

} // namespace

// Each test function, and each data row, gets a fresh store and archive folder from init(). The
// attachment tests work on the files and links laid out there; the others store mails with
// storeMail(), call the backend and read the result back through db_, not from the item they
// passed in.
class TestLocalBackend : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> dir_;
    // Declared in the order in which they are built: the writer takes its path and clock from the
    // store, and the backend is built on both. cleanup() resets them the other way round.
    std::unique_ptr<AppDb> db_;
    std::unique_ptr<StoreWriter> writer_;
    std::unique_ptr<LocalBackend> backend_;
    qint64 archive_ = 0;  // has a trash folder
    qint64 inbox_ = 0;
    qint64 trash_ = 0;
    qint64 other_ = 0;    // a second archive without a trash folder
    qint64 otherInbox_ = 0;
    // The folder of archive_; the {root} placeholder in the refusal rows expands to it.
    QString root_;

    // Inserts an unread, unflagged mail and returns the row as read back, so the item carries its
    // database id. Both dereferences assume success; a test passes a UID once per folder. Subject
    // and date derive from the UID: 1 gives a date of 1000.
    MailItem storeMail(qint64 accountId, qint64 folderId, qint64 uid)
    {
        const qint64 id = *db_->insertMail({{QStringLiteral("account_id"), accountId},
                                            {QStringLiteral("folder_id"), folderId},
                                            {QStringLiteral("uid"), uid},
                                            {QStringLiteral("subject"), QStringLiteral("Arşiv %1").arg(uid)},
                                            {QStringLiteral("date"), uid * 1000},
                                            {QStringLiteral("is_seen"), 0},
                                            {QStringLiteral("is_flagged"), 0},
                                            {QStringLiteral("is_answered"), 0}});
        return *db_->mail(id);
    }
    // Not a stored mail: the account id alone is enough for attachment() to find the archive
    // folder.
    MailItem mailOf(qint64 accountId)
    {
        MailItem m;
        m.accountId = accountId;
        return m;
    }
    // The file name is fixed and independent of the part. Refusals quote the name, so the expected
    // text ends in teklif.pdf whichever path was asked for.
    static AttachmentInfo info(const QString &part)
    {
        AttachmentInfo i;
        i.part = part;
        i.filename = QStringLiteral("teklif.pdf");
        return i;
    }

private Q_SLOTS:
    // Runs before every test function and every data row. The temporary data folder has to come
    // first, because AppDb::open() and archiveDir() take no path of their own and must land inside
    // it.
    void init()
    {
        dir_ = std::make_unique<TempDataDir>();
        db_ = AppDb::open();
        writer_ = std::make_unique<StoreWriter>(db_->path(), db_->clock());
        backend_ = std::make_unique<LocalBackend>(*db_, *writer_);
        archive_ = db_->insertAccount(localAccount(QStringLiteral("ayse@example.com")));
        inbox_ = db_->upsertFolder(archive_, QStringLiteral("Gelen"), QStringLiteral("Gelen"), FolderRole::inbox).id;
        trash_ = db_->upsertFolder(archive_, QStringLiteral("Silinmiş"), QStringLiteral("Silinmiş"), FolderRole::trash).id;
        other_ = db_->insertAccount(localAccount(QStringLiteral("mehmet@example.com")));
        otherInbox_ = db_->upsertFolder(other_, QStringLiteral("Gelen"), QStringLiteral("Gelen"), FolderRole::inbox).id;

        root_ = LocalBackend::archiveDir(archive_);
        writeFile(root_ + QStringLiteral("/2023/teklif.pdf"), "%PDF-1.4 teklif");
        writeFile(root_ + QStringLiteral("/Ek Klasör/ş.txt"), "türkçe");
        // QFile::link takes the target first and the link's name second. This link stays inside
        // the archive, so reading through it must work; the links below lead outside.
        QVERIFY(QFile::link(root_ + QStringLiteral("/2023/teklif.pdf"), root_ + QStringLiteral("/kısayol.pdf")));
        // Outside the archive: a file beside the data, and a sibling folder whose name starts with ours.
        writeFile(dir_->file(QStringLiteral("x")), "dışarıda");
        // Appends a 0 to the id: archive 1 gets the sibling archive/10. Comparing bare path
        // strings would take that folder for part of archive/1, so a check has to respect the
        // separator.
        const QString sibling = dir_->file(QStringLiteral("archive/%1%2/x").arg(archive_).arg(0));
        writeFile(sibling, "komşu arşiv");
        QVERIFY(QFile::link(sibling, root_ + QStringLiteral("/komşu.txt")));
        QVERIFY(QFile::link(dir_->file(QStringLiteral("x")), root_ + QStringLiteral("/dış.txt")));
        // Links a whole folder, so that dışarı/x reaches the outside file although neither the
        // part nor its last element looks unusual.
        QVERIFY(QFile::link(dir_->path(), root_ + QStringLiteral("/dışarı")));
        // Opening a pipe for reading blocks until a writer appears, so the backend has to refuse
        // it before opening; otherwise the test would hang rather than fail.
        QCOMPARE(::mkfifo(QFile::encodeName(root_ + QStringLiteral("/boru")).constData(), 0600), 0);
    }
    // Takes things down in reverse order of building: the backend before the writer and store it
    // was given, and the folder last, when nothing uses its files any more.
    void cleanup()
    {
        backend_.reset();
        writer_.reset();
        db_.reset();
        dir_.reset();
    }

    // 4711 belongs to no account made in init(). Asking for the path must not leave a folder
    // behind, hence the second check.
    void archiveDirIsNamedByAccountAndNotCreated()
    {
        QCOMPARE(LocalBackend::archiveDir(4711), appDataDir() + QStringLiteral("/archive/4711"));
        QVERIFY(!QFileInfo::exists(LocalBackend::archiveDir(4711)));
    }

    void attachmentReadsFilesInsideTheArchive_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("nested") << "2023/teklif.pdf" << QByteArray("%PDF-1.4 teklif");
        // The literal holds a single backslash. Where that is an ordinary file name character, the
        // file is found only if the backend turns it into a slash.
        QTest::newRow("backslashes") << "2023\\teklif.pdf" << QByteArray("%PDF-1.4 teklif");
        QTest::newRow("blank and non-ASCII names") << "Ek Klasör/ş.txt" << QByteArray("türkçe");
        // Resolves to 2023/teklif.pdf: the .. steps back from 2023 to the archive folder and no
        // further, so such elements are not refused as such.
        QTest::newRow("dot elements that stay inside") << "./2023/../2023/teklif.pdf" << QByteArray("%PDF-1.4 teklif");
        QTest::newRow("link to a file inside") << "kısayol.pdf" << QByteArray("%PDF-1.4 teklif");
    }
    void attachmentReadsFilesInsideTheArchive()
    {
        QFETCH(QString, part);
        // QTEST compares with the "bytes" column of the current row.
        QTEST(wait(backend_->attachment(mailOf(archive_), info(part))), "bytes");
    }

    // Every refusal reads as "not found", whether the file exists somewhere or not. The rows name
    // the data folder, the archive folder and the account ids by placeholders.
    void attachmentRefusesWhatIsNotAFileInside_data()
    {
        // The rows use placeholders because QTest calls this function once, before init() has run
        // for any row, when neither the temporary path nor the ids exist.
        QTest::addColumn<QString>("part");
        // From data/archive/1 the two steps up lead to the data folder, where init() wrote x. The
        // target exists, so the refusal cannot be put down to a missing file.
        QTest::newRow("climbs out to an existing file") << "../../x";
        QTest::newRow("climbs out after going in") << "2023/../../../x";
        QTest::newRow("sibling folder with our name as prefix") << "../{id}0/x";
        QTest::newRow("link into that sibling folder") << "komşu.txt";
        QTest::newRow("absolute path outside") << "{data}/x";
        // The file itself may be read as 2023/teklif.pdf; here the absolute form is what gets
        // refused.
        QTest::newRow("absolute path even inside") << "{root}/2023/teklif.pdf";
        QTest::newRow("backslash-rooted") << "\\x";
        QTest::newRow("drive letter") << "C:/x";
        QTest::newRow("drive-relative") << "c:x";
        QTest::newRow("scheme") << "file://{data}/x";
        QTest::newRow("link to a file outside") << "dış.txt";
        QTest::newRow("file under a linked folder outside") << "dışarı/x";
        QTest::newRow("folder") << "2023";
        // Resolves to the archive folder, which passes as inside but is not a file.
        QTest::newRow("archive folder itself") << ".";
        QTest::newRow("empty part") << "";
        QTest::newRow("named pipe") << "boru";
        QTest::newRow("missing file") << "2023/yok.pdf";
        QTest::newRow("other account's archive") << "../{other}/x";
    }
    void attachmentRefusesWhatIsNotAFileInside()
    {
        QFETCH(QString, part);
        // With archive id 1, "../{id}0/x" becomes "../10/x", the sibling file written in init().
        part.replace(QStringLiteral("{data}"), dir_->path())
            .replace(QStringLiteral("{root}"), root_)
            .replace(QStringLiteral("{id}"), QString::number(archive_))
            .replace(QStringLiteral("{other}"), QString::number(other_));
        QCOMPARE(failureOf(backend_->attachment(mailOf(archive_), info(part))),
                 QStringLiteral("Ek dosyası arşivde bulunamadı: teklif.pdf"));
    }

    // The first read succeeds, so the later refusal is due to the removal and shows that no
    // earlier content is served. Changing the file name while keeping the part proves that the
    // message quotes the name.
    void attachmentOfDeletedFileNamesTheAttachment()
    {
        AttachmentInfo i = info(QStringLiteral("2023/teklif.pdf"));
        QCOMPARE(wait(backend_->attachment(mailOf(archive_), i)), QByteArray("%PDF-1.4 teklif"));
        QVERIFY(QFile::remove(root_ + QStringLiteral("/2023/teklif.pdf")));
        i.filename = QStringLiteral("Teklif (son).pdf");
        QCOMPARE(failureOf(backend_->attachment(mailOf(archive_), i)),
                 QStringLiteral("Ek dosyası arşivde bulunamadı: Teklif (son).pdf"));
        // A link whose target went away is missing too.
        QCOMPARE(failureOf(backend_->attachment(mailOf(archive_), info(QStringLiteral("kısayol.pdf")))),
                 QStringLiteral("Ek dosyası arşivde bulunamadı: teklif.pdf"));
    }

    // The foreign folder exists in the store, so the refusal rests on its account and not on an
    // unknown id. The mail must still be in the inbox afterwards, and a move within the archive
    // then succeeds with the same item.
    void moveToStaysWithinTheArchive()
    {
        const MailItem mail = storeMail(archive_, inbox_, 1);
        MailFolder foreign;
        foreign.id = otherInbox_;
        foreign.accountId = other_;
        try {
            wait(backend_->moveTo(mail, foreign));
            QFAIL("moved into another account");
        } catch (const MailServiceException &e) {
            QCOMPARE(e.message(), QStringLiteral("Arşivdeki mail yalnız aynı arşivin klasörlerine taşınabilir."));
        }
        QCOMPARE(db_->mail(mail.id)->folderId, inbox_);

        MailFolder trash;
        trash.id = trash_;
        trash.accountId = archive_;
        wait(backend_->moveTo(mail, trash));
        QCOMPARE(db_->mail(mail.id)->folderId, trash_);
    }

    // Covers three cases: a mail outside the trash moves there, one already in it is deleted, and
    // one in an archive without a trash folder is deleted at once.
    void moveToTrashMovesOrDeletes()
    {
        const MailItem mail = storeMail(archive_, inbox_, 1);
        wait(backend_->moveToTrash(mail));
        // Read again because the first copy still names the inbox; the second call gets an item
        // whose folder is the trash.
        const MailItem inTrash = *db_->mail(mail.id);
        QCOMPARE(inTrash.folderId, trash_);

        wait(backend_->moveToTrash(inTrash));
        QVERIFY(!db_->mail(mail.id));

        const MailItem noTrash = storeMail(other_, otherInbox_, 1);
        wait(backend_->moveToTrash(noTrash));
        QVERIFY(!db_->mail(noTrash.id));
    }

    // Sets and clears each flag, so a backend that could only switch them on would fail. The item
    // passed in keeps its old values throughout; the checks read the row.
    void flagsAreWrittenToTheStore()
    {
        const MailItem mail = storeMail(archive_, inbox_, 1);
        wait(backend_->setSeen(mail, true));
        wait(backend_->setFlagged(mail, true));
        QVERIFY(db_->mail(mail.id)->seen);
        QVERIFY(db_->mail(mail.id)->flagged);
        wait(backend_->setSeen(mail, false));
        wait(backend_->setFlagged(mail, false));
        QVERIFY(!db_->mail(mail.id)->seen);
        QVERIFY(!db_->mail(mail.id)->flagged);
    }

    // A change the store refuses fails as the store failed, and leaves the row as it was.
    void refusedChangesFail_data()
    {
        QTest::addColumn<QString>("refusedBy");
        QTest::addColumn<int>("change"); // 0 seen, 1 flagged, 2 move, 3 into the trash, 4 out of the trash
        QTest::newRow("seen") << QStringLiteral("BEFORE UPDATE ON mails") << 0;
        QTest::newRow("flagged") << QStringLiteral("BEFORE UPDATE ON mails") << 1;
        QTest::newRow("move") << QStringLiteral("BEFORE UPDATE ON mails") << 2;
        QTest::newRow("into the trash") << QStringLiteral("BEFORE UPDATE ON mails") << 3;
        QTest::newRow("out of the trash") << QStringLiteral("BEFORE DELETE ON mails") << 4;
    }

    // The mail is stored before the trigger exists and starts in the trash only for change 4,
    // where moveToTrash() deletes instead of updating.
    void refusedChangesFail()
    {
        QFETCH(QString, refusedBy);
        QFETCH(int, change);
        MailItem mail = storeMail(archive_, change == 4 ? trash_ : inbox_, 1);
        // RAISE(ABORT) undoes the statement and hands its text to the caller as the error message.
        // The trigger is part of the database schema, so it also acts on the writer's own
        // connection. It vanishes with the temporary store.
        db_->db().exec(QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'disk dolu'); END;").arg(refusedBy));
        MailFolder trash;
        trash.id = trash_;
        trash.accountId = archive_;
        // Only the chosen branch is evaluated, so exactly one change starts. Changes 3 and 4 share
        // the last branch and differ in the folder where the mail begins.
        QCoro::Task<> task = change == 0   ? backend_->setSeen(mail, true)
                             : change == 1 ? backend_->setFlagged(mail, true)
                             : change == 2 ? backend_->moveTo(mail, trash)
                                           : backend_->moveToTrash(mail);
        try {
            wait(std::move(task));
            QFAIL("the refused change reported success");
        } catch (const SqliteError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("disk dolu"));
        }
        const std::optional<MailItem> after = db_->mail(mail.id);
        QVERIFY(after);
        QVERIFY(!after->seen);
        QVERIFY(!after->flagged);
        QCOMPARE(after->folderId, mail.folderId);
    }

    // The copy in hand still says unread while the row says seen, so the answer must come from the
    // row. Once the row is deleted, the passed item is returned instead; the subject changed in
    // memory tells the two apart.
    void ensureBodyRereadsTheRow()
    {
        MailItem stale = storeMail(archive_, inbox_, 1);
        db_->setSeen(stale.id, true);
        QVERIFY(wait(backend_->ensureBody(stale))->seen);

        db_->deleteMail(stale.id);
        stale.subject = QStringLiteral("elde kalan");
        const std::optional<MailItem> gone = wait(backend_->ensureBody(stale));
        QVERIFY(gone);
        QCOMPARE(gone->subject, QStringLiteral("elde kalan"));
    }

    // Runs with default options and with the first option set. Neither may report progress, return
    // mail ids or stamp the account: last_sync_at stays NULL, which reads as an invalid QVariant.
    void syncDoesNothing()
    {
        int calls = 0;
        const Account account = *db_->account(archive_);
        QVERIFY(wait(backend_->syncAccount(account, [&calls](QString) { ++calls; }, {})).isEmpty());
        QVERIFY(wait(backend_->syncAccount(account, [&calls](QString) { ++calls; }, SyncOptions{true})).isEmpty());
        QCOMPARE(calls, 0);
        QCOMPARE(db_->db().scalar(QStringLiteral("SELECT last_sync_at FROM accounts WHERE id = ?"), {archive_}), QVariant());
    }

    void sendIsRefused()
    {
        Outgoing out;
        out.account = *db_->account(archive_);
        out.to = QStringLiteral("b@example.com");
        try {
            wait(backend_->send(out));
            QFAIL("sent from an archive");
        } catch (const MailServiceException &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Arşiv hesabından mail gönderilemez. \"Kimden\" alanında gerçek bir hesap seçin."));
        }
    }
};

// Supplies a main() with a QCoreApplication, whose event loop the awaited tasks can use without a
// display. The class is defined in a .cpp file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestLocalBackend)
#include "test_local_backend.moc"
