// Hostile and unusual mail through the IMAP backend: a structure deeper than most mail (Dovecot),
// answers the client refuses among readable ones (a scripted server), messages without a date,
// headers no parser reads, and a part the whole-message parse draws otherwise than the server.
#include "support/fake_imap_server.h"
#include "test_mail_service_fixture.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>

using namespace mailtest;

namespace {

// A message whose text sits `levels` multiparts deep, with a PDF beside the outermost one.
QByteArray deeplyNested(int levels)
{
    QByteArray raw = message(QStringLiteral("derin"), QByteArray(), "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=s0\r\n");
    for (int i = 1; i < levels; ++i)
        raw += "--s" + QByteArray::number(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=s" + QByteArray::number(i)
               + "\r\n\r\n";
    raw += "--s" + QByteArray::number(levels - 1) + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nEn içteki metin\r\n";
    for (int i = levels - 1; i >= 1; --i)
        raw += "--s" + QByteArray::number(i) + "--\r\n";
    raw += "--s0\r\nContent-Type: application/pdf; name=\"derin.pdf\"\r\nContent-Disposition: attachment\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQ=\r\n--s0--\r\n";
    return raw;
}

// A BODYSTRUCTURE answer whose text sits `levels` multiparts deep.
QByteArray nestedStructure(int levels)
{
    QByteArray wire = "(\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"7bit\" 4 1)";
    for (int i = 0; i < levels; ++i)
        wire = '(' + wire + " \"mixed\")";
    return wire;
}

QByteArray literal(const QByteArray &bytes) { return '{' + QByteArray::number(bytes.size()) + "}\r\n" + bytes; }

// Sets the arrival time Dovecot reports as INTERNALDATE (a maildir file's modification time) of
// the message that holds marker.
bool setArrival(const DovecotServer &server, const QByteArray &marker, const QDateTime &when)
{
    QDirIterator it(server.rootPath(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains(QStringLiteral("/new/")) && !path.contains(QStringLiteral("/cur/")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || !file.readAll().contains(marker))
            continue;
        return file.setFileTime(when, QFileDevice::FileModificationTime);
    }
    return false;
}

const QList<QByteArray> kSignIn = signedIn();
const QList<QByteArray> kSelectInbox{"C: re:\\S+ SELECT \"INBOX\"", "S: * 3 EXISTS", "S: * OK [UIDVALIDITY 7] ok",
                                     "S: {tag} OK [READ-WRITE] done"};
const QList<QByteArray> kSignOut = loggedOut();

} // namespace

class TestMailServiceHostile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Dovecot numbers over a hundred levels for a deeply nested message; the folder syncs whole,
    // and the message keeps its text and its attachment.
    void deepStructureFromDovecot()
    {
        Fixture f;
        QVERIFY(f.start());
        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), message(QStringLiteral("önce"))));
        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), deeplyNested(120)));
        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), message(QStringLiteral("sonra"))));
        QCOMPARE(f.sync().size(), 3);
        QCOMPARE(f.lastError(), std::nullopt);
        const MailItem deep = *f.mailByUid(QStringLiteral("INBOX"), 2);
        QCOMPARE(deep.subject, QStringLiteral("derin"));
        QCOMPARE(deep.bodyText, QStringLiteral("En içteki metin"));
        QCOMPARE(deep.files().size(), 1);
        QCOMPARE(deep.files().first().filename, QStringLiteral("derin.pdf"));
        QCOMPARE(must(f.service->attachment(deep, deep.files().first())), QByteArray("%PDF-1.4"));
    }

    // No Date: the server's arrival time, not the time of the sync. A header no parser reads is
    // still stored, with its text as the body. A bounce's sender keeps its name.
    void datesAndUnreadableHeaders()
    {
        Fixture f;
        QVERIFY(f.start());
        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), "From: a@example.com\r\nSubject: tarihsiz\r\n\r\nX-Marker-1\r\n"));
        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), "bozuk bir ilk satir\r\nSubject: gizli\r\n\r\nasil metin\r\n"));
        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), "From: Mail Delivery System <>\r\nSubject: iade\r\n\r\nx\r\n"));
        const QDateTime arrival(QDate(2021, 5, 4), QTime(8, 30), Qt::UTC);
        QVERIFY(setArrival(f.server, "X-Marker-1", arrival));

        QCOMPARE(f.sync().size(), 3);
        QCOMPARE(f.mailByUid(QStringLiteral("INBOX"), 1)->date, arrival.toMSecsSinceEpoch());
        const MailItem broken = *f.mailByUid(QStringLiteral("INBOX"), 2);
        QCOMPARE(broken.subject, QStringLiteral("gizli"));
        QVERIFY2(broken.bodyText.contains(QStringLiteral("bozuk bir ilk satir")), qPrintable(broken.bodyText));
        QVERIFY(broken.bodyText.contains(QStringLiteral("asil metin")));
        const MailItem bounce = *f.mailByUid(QStringLiteral("INBOX"), 3);
        QCOMPARE(bounce.fromName, QStringLiteral("Mail Delivery System"));
        QCOMPARE(bounce.fromEmail, QStringLiteral(""));
    }

    // Three new messages on a scripted server: the second's structure is deeper than this client
    // reads, the third's answer breaks the grammar whatever is asked. The first is stored as it
    // is, the second without its structure (its attachments from the parsed message), the third
    // is counted past; the next sync neither fails nor asks for it again.
    void refusedAnswersDoNotBlockTheFolder()
    {
        const QByteArray header1 = "From: a@example.com\r\nSubject: bir\r\nDate: Mon, 2 Jun 2025 10:00:00 +0300\r\n\r\n";
        const QByteArray header2 = "From: b@example.com\r\nSubject: iki\r\n\r\n";
        const QByteArray body1 = header1 + "birinci\r\n";
        const QByteArray body2 = header2.chopped(2) + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=x\r\n\r\n"
                                 "--x\r\nContent-Type: text/plain\r\n\r\nikinci\r\n--x\r\nContent-Type: application/zip; "
                                 "name=arsiv.zip\r\n\r\nPK\r\n--x--\r\n";
        const QByteArray plain = "(\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"7bit\" 9 1)";
        const QByteArray items = "\\(UID FLAGS RFC822\\.SIZE INTERNALDATE BODYSTRUCTURE BODY\\.PEEK\\[HEADER\\]\\)";
        const QByteArray minimal = "\\(UID FLAGS RFC822\\.SIZE INTERNALDATE BODY\\.PEEK\\[HEADER\\]\\)";
        const QByteArray partial = "\\(UID FLAGS RFC822\\.SIZE INTERNALDATE BODY\\.PEEK\\[HEADER\\]<0\\.65536>\\)";
        const QByteArray answer1 = "S: * 1 FETCH (UID 11 FLAGS (\\Seen) RFC822.SIZE " + QByteArray::number(body1.size())
                                   + " BODYSTRUCTURE " + plain + " BODY[HEADER] " + literal(header1) + ")";
        const QByteArray answer2 = "S: * 2 FETCH (UID 12 FLAGS () RFC822.SIZE " + QByteArray::number(body2.size())
                                   + " INTERNALDATE \"04-May-2021 08:30:00 +0000\" BODYSTRUCTURE " + nestedStructure(300)
                                   + " BODY[HEADER] " + literal(header2) + ")";
        const QByteArray minimal2 = "S: * 2 FETCH (UID 12 FLAGS () RFC822.SIZE " + QByteArray::number(body2.size())
                                    + " INTERNALDATE \"04-May-2021 08:30:00 +0000\" BODY[HEADER] " + literal(header2) + ")";
        const QByteArray answer3 = "S: * 3 FETCH (UID 13 (kirik))";
        const QList<QByteArray> signIn = kSignIn
                                         + QList<QByteArray>{"C: re:\\S+ LIST .*", "S: * LIST (\\HasNoChildren) \"/\" INBOX",
                                                             "S: {tag} OK done"}
                                         + kSelectInbox;

        FakeImapServer server;
        server.addScript(signIn + QList<QByteArray>{
            "C: re:\\S+ FETCH 1:3 " + items, answer1, answer2, answer3, "S: {tag} OK done",
            "C: re:\\S+ FETCH 1:3 \\(UID\\)", "S: * 1 FETCH (UID 11)", "S: * 2 FETCH (UID 12)", "S: * 3 FETCH (UID 13)",
            "S: {tag} OK done",
            "C: re:\\S+ UID FETCH 11 " + items, answer1, "S: {tag} OK done",
            "C: re:\\S+ UID FETCH 12,13 " + items, answer2, answer3, "S: {tag} OK done",
            "C: re:\\S+ UID FETCH 12 " + items, answer2, "S: {tag} OK done",
            "C: re:\\S+ UID FETCH 12 " + minimal, minimal2, "S: {tag} OK done",
            "C: re:\\S+ UID FETCH 13 " + items, answer3, "S: {tag} OK done",
            "C: re:\\S+ UID FETCH 13 " + minimal, answer3, "S: {tag} OK done",
            "C: re:\\S+ UID FETCH 13 " + partial, answer3, "S: {tag} OK done",
            "C: re:\\S+ UID FETCH 11,12 \\(UID BODY\\.PEEK\\[\\]\\)", "S: * 1 FETCH (UID 11 BODY[] " + literal(body1) + ")",
            "S: * 2 FETCH (UID 12 BODY[] " + literal(body2) + ")", "S: {tag} OK done"} + kSignOut);
        // The next sync: the open range names the newest message, the unreadable one, and nothing new.
        server.addScript(signIn + QList<QByteArray>{
            "C: re:\\S+ UID FETCH 14:\\* " + items, answer3, "S: {tag} OK done",
            "C: re:\\S+ UID FETCH 14:\\* \\(UID\\)", "S: * 3 FETCH (UID 13)", "S: {tag} OK done",
            "C: re:\\S+ UID FETCH 11:\\* \\(UID FLAGS\\)", "S: * 1 FETCH (UID 11 FLAGS (\\Seen))",
            "S: * 2 FETCH (UID 12 FLAGS (\\Flagged))", "S: {tag} OK done"} + kSignOut);
        // A flag change whose answer the client refuses: the text names the client, not the server.
        server.addScript(kSignIn + kSelectInbox + QList<QByteArray>{"C: re:\\S+ UID STORE 11 .*", answer3, "S: {tag} OK done"}
                         + kSignOut);

        // Opening a message whose structure the client refuses: the body alone, its files from the parse.
        server.addScript(kSignIn + kSelectInbox + QList<QByteArray>{
            "C: re:\\S+ UID FETCH 12 \\(UID BODYSTRUCTURE BODY\\.PEEK\\[\\]\\)",
            "S: * 2 FETCH (UID 12 BODYSTRUCTURE " + nestedStructure(300) + " BODY[] " + literal(body2) + ")",
            "S: {tag} OK done", "C: re:\\S+ UID FETCH 12 \\(UID BODY\\.PEEK\\[\\]\\)",
            "S: * 2 FETCH (UID 12 BODY[] " + literal(body2) + ")", "S: {tag} OK done"} + kSignOut);

        ScriptedAccount scripted(server.port());
        AppDb *db = scripted.db.get();
        MailService &service = *scripted.service;
        const Account account = scripted.account;

        const QList<qint64> ids = must(service.syncAccount(account, {}));
        QCOMPARE(ids.size(), 2);
        const MailItem first = *db->mail(ids[0]);
        QCOMPARE(first.subject, QStringLiteral("bir"));
        QCOMPARE(first.bodyText, QStringLiteral("birinci"));
        QVERIFY(first.seen);
        const MailItem second = *db->mail(ids[1]);
        QCOMPARE(second.uid, 12);
        QCOMPARE(second.subject, QStringLiteral("iki"));
        QCOMPARE(second.date, QDateTime(QDate(2021, 5, 4), QTime(8, 30), Qt::UTC).toMSecsSinceEpoch());
        QCOMPARE(second.bodyText, QStringLiteral("ikinci"));
        QCOMPARE(second.files().size(), 1);
        QCOMPARE(second.files().first().filename, QStringLiteral("arsiv.zip"));
        QVERIFY(second.hasAttachments);
        const qint64 folder = *db->folderIdByPath(*account.id, QStringLiteral("INBOX"));
        QVERIFY(!db->mailIdByUid(folder, 13));
        QCOMPARE(db->folderState(folder).lastUid, 13);
        QCOMPARE(db->account(*account.id)->lastError, std::nullopt);

        QCOMPARE(must(service.syncAccount(account, {})), QList<qint64>());
        QVERIFY(db->mail(ids[1])->flagged);
        QCOMPARE(db->account(*account.id)->lastError, std::nullopt);

        const std::optional<QString> refused = failureTextOf(service.setFlagged(first, true));
        QCOMPARE(refused, std::optional<QString>(QStringLiteral("IMAP sunucusunun yanıtı bu uygulamanın sınırlarını aşıyor "
                                                                "ya da okunamıyor; yanıt işlenmedi")));

        db->db().run(QStringLiteral("UPDATE mails SET has_body = 0, body_text = '', attachments = '' WHERE id = ?"), {ids[1]});
        const std::optional<MailItem> opened = must(service.ensureBody(*db->mail(ids[1])));
        QVERIFY(opened && opened->hasBody);
        QCOMPARE(opened->bodyText, QStringLiteral("ikinci"));
        QCOMPARE(opened->files().size(), 1);

        QTRY_VERIFY_WITH_TIMEOUT(server.allScriptsDone(), 10000);
        QCOMPARE(server.errors(), QStringList());
    }

    // One part is fetched by its section: its MIME header first, which must name the listed
    // type, then the content, its transfer encoding undone (here the whole-message parse would
    // find no third part, as with a boundary that begins with the enclosing one's text). A
    // section whose header names another type falls back to the whole message, and then to the
    // section alone; a section the server has nothing for fails as before.
    void partFetchedBySectionWhenTheParseDiffers()
    {
        const QByteArray whole = "From: a@example.com\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                                 "Content-Type: text/plain\r\n\r\nmetin\r\n--b\r\nContent-Type: application/pdf\r\n"
                                 "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQ=\r\n--b--\r\n";
        const QByteArray mimeHeader = "Content-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        const QByteArray zipHeader = "Content-Type: application/zip\r\n\r\n";
        const QList<QByteArray> wholeFetch{"C: re:\\S+ UID FETCH 7 \\(UID BODY\\.PEEK\\[\\]\\)",
                                           "S: * 1 FETCH (UID 7 BODY[] " + literal(whole) + ")", "S: {tag} OK done"};
        const auto headerOf = [](const QByteArray &section, const QByteArray &answer) {
            return QList<QByteArray>{"C: re:\\S+ UID FETCH 7 \\(UID BODY\\.PEEK\\[" + section + "\\.MIME\\]\\)",
                                     "S: * 1 FETCH (UID 7 BODY[" + section + ".MIME] " + answer + ")", "S: {tag} OK done"};
        };
        FakeImapServer server;
        server.addScript(kSignIn + kSelectInbox + headerOf("3", literal(mimeHeader))
                         + QList<QByteArray>{"C: re:\\S+ UID FETCH 7 \\(UID BODY\\.PEEK\\[3\\.MIME\\] BODY\\.PEEK\\[3\\]<0\\.8388608>\\)",
                                             "S: * 1 FETCH (UID 7 BODY[3.MIME] " + literal(mimeHeader) + " BODY[3] "
                                                 + literal("JVBERi0xLjU=\r\n") + ")",
                                             "S: {tag} OK done"}
                         + kSignOut);
        server.addScript(kSignIn + kSelectInbox + headerOf("2", literal(zipHeader))
                         + QList<QByteArray>{"C: re:\\S+ UID FETCH 7 \\(UID BODY\\.PEEK\\[2\\.MIME\\] BODY\\.PEEK\\[2\\]<0\\.8388608>\\)",
                                             "S: * 1 FETCH (UID 7 BODY[2.MIME] " + literal(zipHeader) + " BODY[2] \"PK\")",
                                             "S: {tag} OK done"}
                         + kSignOut);
        server.addScript(kSignIn + kSelectInbox + headerOf("9", "\"\"") + wholeFetch
                         + QList<QByteArray>{"C: re:\\S+ UID FETCH 7 \\(UID BODY\\.PEEK\\[9\\.MIME\\] BODY\\.PEEK\\[9\\]<0\\.8388608>\\)",
                                             "S: * 1 FETCH (UID 7 BODY[9.MIME] \"\" BODY[9] \"\")", "S: {tag} OK done"}
                         + kSignOut);

        ScriptedAccount scripted(server.port());
        const MailItem mail = scripted.storedInInbox(7);
        AttachmentInfo third;
        third.part = QStringLiteral("3");
        third.mime = QStringLiteral("application/pdf");
        QCOMPARE(must(scripted.service->attachment(mail, third)), QByteArray("%PDF-1.5"));
        AttachmentInfo otherType;
        otherType.part = QStringLiteral("2");
        otherType.mime = QStringLiteral("application/zip");
        QCOMPARE(must(scripted.service->attachment(mail, otherType)), QByteArray("PK"));
        AttachmentInfo missing = third;
        missing.part = QStringLiteral("9");
        QCOMPARE(failureTextOf(scripted.service->attachment(mail, missing)),
                 std::optional<QString>(QStringLiteral("Ek indirilemedi")));
        QTRY_VERIFY_WITH_TIMEOUT(server.allScriptsDone(), 10000);
        QCOMPARE(server.errors(), QStringList());
    }

    // The inline images of one mail: one sign-in, the whole message fetched once, only a part the
    // parse cannot place asked by its section; a part that cannot be had is none, not a failure.
    void partsOfOneMailOnOneConnection()
    {
        const QByteArray whole = "From: a@example.com\r\nContent-Type: multipart/related; boundary=b\r\n\r\n--b\r\n"
                                 "Content-Type: text/html\r\n\r\n<img src=cid:a><img src=cid:b>\r\n--b\r\n"
                                 "Content-Type: image/png\r\nContent-ID: <a>\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                                 "iVBORw==\r\n--b\r\nContent-Type: image/gif\r\nContent-ID: <b>\r\n\r\nGIF89a\r\n--b--\r\n";
        FakeImapServer server;
        server.addScript(kSignIn + kSelectInbox
                         + QList<QByteArray>{"C: re:\\S+ UID FETCH 7 \\(UID BODY\\.PEEK\\[\\]\\)",
                                             "S: * 1 FETCH (UID 7 BODY[] " + literal(whole) + ")", "S: {tag} OK done",
                                             "C: re:\\S+ UID FETCH 7 \\(UID BODY\\.PEEK\\[9\\.MIME\\] BODY\\.PEEK\\[9\\]<0\\.8388608>\\)",
                                             "S: * 1 FETCH (UID 7 BODY[9.MIME] \"\" BODY[9] \"\")", "S: {tag} OK done"}
                         + kSignOut);
        ScriptedAccount scripted(server.port());
        const MailItem mail = scripted.storedInInbox(7);
        QList<AttachmentInfo> infos(3);
        infos[0].part = QStringLiteral("2");
        infos[0].mime = QStringLiteral("image/png");
        infos[1].part = QStringLiteral("9");
        infos[1].mime = QStringLiteral("image/png");
        infos[2].part = QStringLiteral("3");
        infos[2].mime = QStringLiteral("image/gif");
        const QList<std::optional<QByteArray>> got = must(scripted.service->parts(mail, infos));
        QCOMPARE(got.size(), 3);
        QCOMPARE(got[0], std::optional<QByteArray>(QByteArray::fromBase64("iVBORw==")));
        QCOMPARE(got[1], std::optional<QByteArray>());
        QCOMPARE(got[2], std::optional<QByteArray>(QByteArray("GIF89a")));
        QTRY_VERIFY_WITH_TIMEOUT(server.allScriptsDone(), 10000);
        QCOMPARE(server.errors(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestMailServiceHostile)
#include "test_mail_service_hostile.moc"
