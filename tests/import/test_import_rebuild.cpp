// Rebuilt messages read back by an independent parser (python3's email package): structure,
// header order, encodings, bodies and Content-ID; the ids and the mapping to server folders.
#include "import/message_rebuild.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

namespace {

// What python3's email package reads in the message: headers in order, addresses, the tree of
// parts with their types, charsets, encodings, names, ids and decoded contents.
const char *const kReader = R"PY(
import email, email.policy, json, sys
msg = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
def part(p):
    out = {'type': p.get_content_type()}
    if p.is_multipart():
        out['parts'] = [part(q) for q in p.iter_parts()]
        return out
    out['charset'] = p.get_content_charset()
    out['cte'] = p.get('Content-Transfer-Encoding')
    out['disposition'] = p.get_content_disposition()
    out['filename'] = p.get_filename()
    out['cid'] = p.get('Content-ID')
    body = p.get_content()
    out['content'] = body if isinstance(body, str) else body.decode('latin-1')
    return out
print(json.dumps({
    'headers': [k for k in msg.keys()],
    'from': [[a.display_name, a.addr_spec] for a in msg['From'].addresses],
    'to': [[a.display_name, a.addr_spec] for a in msg['To'].addresses] if msg['To'] else [],
    'cc': [[a.display_name, a.addr_spec] for a in msg['Cc'].addresses] if msg['Cc'] else [],
    'subject': str(msg['Subject']),
    'rawSubject': msg.get('Subject').__class__.__name__ and [l for l in open(sys.argv[1], 'rb').read().split(b'\r\n\r\n')[0].decode('ascii').split('\r\n') if l.startswith('Subject:')][0],
    'messageId': msg['Message-Id'], 'inReplyTo': msg['In-Reply-To'], 'date': int(msg['Date'].datetime.timestamp()) if msg['Date'] else None,
    'defects': len(msg.defects),
    'body': part(msg)}, ensure_ascii=False))
)PY";

// Writes the message to a temporary file, because the script opens it by path, runs python3 over
// it and parses the JSON it prints. What comes back is therefore an outside parser's view of the
// bytes, not the rebuilder's own. Output that isn't valid JSON yields an empty Json.
Json readBack(const QByteArray &raw)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("m.eml")));
    f.open(QIODevice::WriteOnly);
    f.write(raw);
    // Closing flushes the buffered bytes; python3 opens the same path next and would otherwise see
    // a short or empty file.
    f.close();
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kReader), f.fileName()});
    // waitForFinished also returns false when python3 can't be started, so a missing interpreter
    // ends here too. qFatal aborts the whole test program instead of failing one test. An
    // exception inside the script lands here as a nonzero exit code.
    if (!python.waitForFinished(30'000) || python.exitCode() != 0)
        qFatal("python3 could not read the message: %s", python.readAllStandardError().constData());
    return json::parse(python.readAllStandardOutput()).value_or(Json());
}

// A throwaway export folder with the att/ subfolder that buildRfc822 looks in for attachments. It
// is removed with the object, so it has to outlive the calls that are given its path.
struct Export {
    QTemporaryDir dir;
    Export() { QDir(dir.path()).mkdir(QStringLiteral("att")); }
    // Returns the bare name, without att/, which is the form the "file" value of an attachment
    // takes.
    QString att(const QString &name, const QByteArray &content)
    {
        QFile f(dir.filePath(QStringLiteral("att/") + name));
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return name;
    }
};

QString text(const Json &j, const char *key) { return json::text(j, key); }

} // namespace

class TestImportRebuild : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One message that uses every layer of nesting at once: multipart/mixed holds
    // multipart/related and the attachments, related holds multipart/alternative and the inline
    // image, and alternative holds the plain text and the HTML.
    void aFullMessage()
    {
        Export e;
        e.att(QStringLiteral("m1-1-logo.png"), QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"));
        e.att(QStringLiteral("m1-2-Teklif, son.pdf"), "%PDF-1.4 teklif");
        e.att(QStringLiteral("m1-3-not.txt"), "not");
        // The values are awkward on purpose: a line break plus a header name in the subject, a
        // comma in the sender's name, blanks round an address, a recipient whose address has no
        // "@", and a date with seven fractional digits.
        const Json message = {
            {"subject", "Teklif: güncel fiyatlar\r\nBcc: kurban@ornek.com"},
            {"fromName", "Yılmaz, Ayşe"}, {"fromEmail", " ayse@ornek.com "},
            {"to", Json::array({Json{{"name", "Can"}, {"email", "can@ornek.com"}}, Json{{"name", "Adres yok"}, {"email", "Can"}}})},
            {"cc", Json::array({Json{{"name", "ali@ornek.com"}, {"email", "ali@ornek.com"}}})},
            {"date", "2024-03-01T10:00:00.1234567Z"},
            {"html", "<p>Merhaba <img src=\"cid:logo@01\"></p>"}, {"text", "Merhaba\r\nsatır iki"},
            {"inReplyTo", "<onceki@ornek.com>"},
            {"attachments", Json::array({
                Json{{"file", "m1-1-logo.png"}, {"name", "logo.png"}, {"cid", "logo@01"}, {"inline", true}},
                Json{{"file", "m1-2-Teklif, son.pdf"}, {"name", "Teklif, son.pdf"}, {"cid", ""}, {"inline", false}},
                Json{{"file", "m1-3-not.txt"}, {"name", "not.txt"}, {"cid", ""}, {"inline", true}}, // inline without an id
            })}};
        // The id is passed without angle brackets; the Message-Id header read back further down
        // has them.
        const Json r = readBack(buildRfc822(message, e.dir.path(), QStringLiteral("abc@ornek.com")));
        // The email package records structural problems in this list instead of raising them, so
        // without this check a malformed header block could pass unnoticed.
        QCOMPARE(r["defects"].get<int>(), 0);
        // Comparing the complete list fixes the order and also shows that the "Bcc:" inside the
        // subject did not turn into a header of its own.
        QCOMPARE(json::dump(r["headers"]), json::dump(Json::array({"In-Reply-To", "From", "To", "Cc", "Date", "Message-Id",
                                                                   "Subject", "MIME-Version", "Content-Type"})));
        // The comma in the name must be quoted or encoded, or the parser would split the sender
        // into two addresses. The blanks round the address are gone.
        QCOMPARE(json::dump(r["from"]), json::dump(Json::array({Json::array({"Yılmaz, Ayşe", "ayse@ornek.com"})})));
        // Two recipients go in and one comes out: the entry whose address is just "Can" has no "@"
        // and is dropped.
        QCOMPARE(json::dump(r["to"]), json::dump(Json::array({Json::array({"Can", "can@ornek.com"})})));
        QCOMPARE(json::dump(r["cc"]), json::dump(Json::array({Json::array({"", "ali@ornek.com"})}))); // name = address: none
        // CR and LF each come back as a space, hence the two blanks before "Bcc:".
        QCOMPARE(text(r, "subject"), QStringLiteral("Teklif: güncel fiyatlar  Bcc: kurban@ornek.com")); // one line
        // rawSubject is the header line before decoding. The script reads the header block as
        // strict ASCII, so an unencoded "ü" anywhere in it would already have stopped readBack.
        QVERIFY(text(r, "rawSubject").startsWith(QStringLiteral("Subject: =?utf-8?Q?")));
        QCOMPARE(text(r, "messageId"), QStringLiteral("<abc@ornek.com>"));
        QCOMPARE(text(r, "inReplyTo"), QStringLiteral("<onceki@ornek.com>"));
        // The fraction .1234567 is dropped, since the header carries whole seconds.
        QCOMPARE(r["date"].get<qint64>(), QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC).toSecsSinceEpoch());
        const Json &mixed = r["body"];
        QCOMPARE(text(mixed, "type"), QStringLiteral("multipart/mixed"));
        const Json &related = mixed["parts"][0];
        QCOMPARE(text(related, "type"), QStringLiteral("multipart/related"));
        const Json &alternative = related["parts"][0];
        QCOMPARE(text(alternative, "type"), QStringLiteral("multipart/alternative"));
        const Json &plain = alternative["parts"][0];
        QCOMPARE(text(plain, "type"), QStringLiteral("text/plain"));
        QCOMPARE(text(plain, "charset"), QStringLiteral("utf-8"));
        // The "ı" in "satır" is not ASCII, so the text needs an encoding, while the HTML below is
        // short pure ASCII and stays 7bit.
        QCOMPARE(text(plain, "cte"), QStringLiteral("quoted-printable"));
        // The CRLF of the source reads back as a single newline, and trimmed() absorbs the line
        // end that closes the part.
        QCOMPARE(text(plain, "content").trimmed(), QStringLiteral("Merhaba\nsatır iki"));
        QCOMPARE(text(alternative["parts"][1], "type"), QStringLiteral("text/html"));
        QCOMPARE(text(alternative["parts"][1], "cte"), QStringLiteral("7bit"));
        const Json &logo = related["parts"][1];
        QCOMPARE(text(logo, "type"), QStringLiteral("image/png"));
        QCOMPARE(text(logo, "disposition"), QStringLiteral("inline"));
        // The HTML refers to cid:logo@01; the header has to hold the same id in angle brackets for
        // a mail client to match the two.
        QCOMPARE(text(logo, "cid"), QStringLiteral("<logo@01>"));
        QCOMPARE(text(logo, "cte"), QStringLiteral("base64"));
        const Json &pdf = mixed["parts"][1];
        QCOMPARE(text(pdf, "type"), QStringLiteral("application/pdf"));
        QCOMPARE(text(pdf, "disposition"), QStringLiteral("attachment"));
        QCOMPARE(text(pdf, "filename"), QStringLiteral("Teklif, son.pdf"));
        QCOMPARE(text(pdf, "content"), QStringLiteral("%PDF-1.4 teklif"));
        // An empty cid gives the HTML nothing to point at, so the part sits in multipart/mixed as
        // an attachment although the export marks it inline.
        QCOMPARE(text(mixed["parts"][2], "disposition"), QStringLiteral("attachment")); // inline without an id
        // The related part, the PDF and the text file make three; a higher count would mean that
        // the logo was attached a second time.
        QCOMPARE(mixed["parts"].size(), size_t(3));
    }

    // Covers bodies that come in one form only, and senders or headers that the export leaves out.
    void shapesWithoutAttachments()
    {
        Export e;
        // HTML only: a plain part made from the HTML; no To header; a sender without "@".
        Json r = readBack(buildRfc822(Json{{"fromName", "Sistem"}, {"fromEmail", "/O=EXCHANGE/CN=SISTEM"}, {"subject", "Rapor"},
                                           {"html", "<p>Günlük <b>rapor</b></p>"}, {"text", "  "}},
                                      e.dir.path(), QStringLiteral("x@y")));
        // The text of two blanks counts as missing, so the plain alternative is derived from the
        // HTML. With no attachments the alternative part is the top of the tree.
        QCOMPARE(text(r["body"], "type"), QStringLiteral("multipart/alternative"));
        QVERIFY(text(r["body"]["parts"][0], "content").contains(QStringLiteral("Günlük rapor")));
        // The quotes belong to the search text: "In-Reply-To" ends in To" but does not contain
        // "To" with both quotes.
        QVERIFY(!json::dump(r["headers"]).contains(QStringLiteral("\"To\"")));
        // Each sender is a pair of display name and address, so [0][1] is the address. The
        // Exchange path has no "@" and is replaced by an address under .invalid, a reserved domain
        // that can't receive mail, while the name is kept.
        QCOMPARE(QString::fromStdString(r["from"][0][1].get<std::string>()).endsWith(QStringLiteral(".invalid")), true);
        QCOMPARE(QString::fromStdString(r["from"][0][0].get<std::string>()), QStringLiteral("Sistem"));
        QCOMPARE(text(r, "rawSubject"), QStringLiteral("Subject: Rapor")); // ASCII: no encoded words
        // Plain only: multipart/mixed with one text part; a line over 998 octets goes quoted-printable.
        const QString longLine = QString(1200, u'a');
        // The message has no subject, yet the script indexes the first "Subject:" line and would
        // fail without one, so this call also shows that the header is written regardless.
        r = readBack(buildRfc822(Json{{"fromEmail", "a@b.com"}, {"text", longLine.toStdString()}}, e.dir.path(), QStringLiteral("x@y")));
        QCOMPARE(text(r["body"], "type"), QStringLiteral("multipart/mixed"));
        QCOMPARE(r["body"]["parts"].size(), size_t(1));
        QCOMPARE(text(r["body"]["parts"][0], "cte"), QStringLiteral("quoted-printable"));
        // Quoted-printable cuts the 1200 characters with soft line breaks, which decoding removes
        // again; the text must come back as one line.
        QCOMPARE(text(r["body"]["parts"][0], "content").trimmed(), longLine);
    }

    // Seven attachment entries, of which one is a regular file inside att/. The other six are left
    // out one by one and the message is still built.
    void attachmentsOutsideTheExportAreNeverRead()
    {
        Export e;
        QTemporaryDir outside;
        QFile secret(outside.filePath(QStringLiteral("gizli.txt")));
        secret.open(QIODevice::WriteOnly);
        secret.write("gizli");
        secret.close();
        // The name looks like that of a normal attachment and lies in att/, but the link leads to
        // a file outside. A check of the name alone would let it through.
        QFile::link(secret.fileName(), e.dir.filePath(QStringLiteral("att/m1-1-link.txt")));
        QDir(e.dir.path()).mkpath(QStringLiteral("att/m1-2-klasor"));
        e.att(QStringLiteral("m1-3-iyi.txt"), "iyi");
        Json list = Json::array();
        // In order: a link leading out, a directory, a path climbing out, a name with ".." and a
        // slash inside, a name that exists only outside, the good file, and a file that doesn't
        // exist.
        for (const char *file : {"m1-1-link.txt", "m1-2-klasor", "../../gizli.txt", "m1-3-../x", "gizli.txt", "m1-3-iyi.txt", "m1-9-yok.txt"})
            list.push_back(Json{{"file", file}, {"name", file}});
        const Json r = readBack(buildRfc822(Json{{"fromEmail", "a@b.com"}, {"text", "x"}, {"attachments", list}}, e.dir.path(),
                                            QStringLiteral("x@y")));
        QCOMPARE(r["body"]["parts"].size(), size_t(2)); // the text and the one good file
        QCOMPARE(text(r["body"]["parts"][1], "content"), QStringLiteral("iyi"));
    }

    // Two files of 10 MiB make 20 MiB, or about 26.7 MiB in base64. Either one alone would be
    // about 13.3 MiB, so it is their sum that passes the limit, put at 24 MiB in the upload test.
    void attachmentSizesAreAddedUpFirst()
    {
        Export e;
        QFile big(e.dir.filePath(QStringLiteral("att/m1-1-buyuk.bin")));
        big.open(QIODevice::WriteOnly);
        // resize sets the length without writing 10 MiB of data from here.
        big.resize(10 * 1024 * 1024);
        big.close();
        QFile::copy(big.fileName(), e.dir.filePath(QStringLiteral("att/m1-2-buyuk.bin")));
        Json list = Json::array({Json{{"file", "m1-1-buyuk.bin"}, {"name", "a"}}, Json{{"file", "m1-2-buyuk.bin"}, {"name", "b"}}});
        bool tooLarge = false;
        try {
            // The returned message doesn't matter here. An exception of another type is not caught
            // and would not count as a pass.
            buildRfc822(Json{{"fromEmail", "a@b.com"}, {"attachments", list}}, e.dir.path(), QStringLiteral("x@y"));
        } catch (const MessageTooLarge &) {
            tooLarge = true;
        }
        QVERIFY(tooLarge);
    }

    void datesAndIds()
    {
        // An empty result stands for "no usable date", whether the value is a far-future
        // placeholder or, as in the next check, not a date at all.
        QVERIFY(!exportedDate(Json{{"date", "4501-01-01T00:00:00.0000000Z"}})); // Outlook's "no date"
        QVERIFY(!exportedDate(Json{{"date", "dün"}}));
        QCOMPARE(exportedDate(Json{{"date", "2024-03-01T10:00:00.1234567Z"}})->toSecsSinceEpoch(),
                 QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC).toSecsSinceEpoch());
        // Blanks, angle brackets and letter case are all removed, so two spellings of one id
        // compare equal.
        QCOMPARE(normalizedMessageId(Json{{"messageId", " <AbC@Ornek.COM> "}}), QStringLiteral("abc@ornek.com"));
        // Without a messageId the id is computed from the message itself. It has to come out the
        // same on every run, or a second import would not recognise the mail.
        const Json noId{{"fromEmail", "Ali@Ornek.com"}, {"date", "2024-03-01T10:00:00.0000000Z"}, {"subject", "S"}, {"text", "metin"}};
        const QString id = normalizedMessageId(noId);
        QVERIFY(QRegularExpression(QStringLiteral("^outlook\\.[0-9a-f]{40}@tolvi-ice-aktarma$")).match(id).hasMatch());
        QCOMPARE(stableMessageId(noId), id);
        // Only the subject differs between the two messages, so the subject must be part of what
        // the id is computed from.
        Json other = noId;
        other["subject"] = "T";
        QVERIFY(stableMessageId(other) != id);
    }

    // Qt Test calls this first and then runs serverFolders once per row. The expected text is the
    // role, a colon and the remaining path; nothing follows the colon when the folder maps to the
    // special folder itself.
    void serverFolders_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the inbox itself") << "Gelen" << int(FolderRole::inbox) << "inbox:";
        QTest::newRow("below the inbox") << "Gelen/Projeler" << int(FolderRole::other) << "inbox:Projeler";
        QTest::newRow("two below") << "Gelen/Projeler/2024" << int(FolderRole::other) << "inbox:Projeler/2024";
        QTest::newRow("top level") << "Arşiv" << int(FolderRole::other) << "other:Arşiv";
        QTest::newRow("blank pieces dropped") << "Arşiv// /Eski" << int(FolderRole::other) << "other:Arşiv/Eski";
        // Both "Gelen" and "Gelen/Gönderilen" are ancestors here. The deeper one wins, giving
        // sent:Alt and not inbox:Gönderilen/Alt.
        QTest::newRow("the longer ancestor") << "Gelen/Gönderilen/Alt" << int(FolderRole::other) << "sent:Alt";
    }
    void serverFolders()
    {
        QFETCH(QString, path);
        QFETCH(int, role);
        QFETCH(QString, expected);
        // The known special folders that a path is measured against. The folder under test has id
        // 9 and is not in the list.
        const QList<OutlookFolder> all{{QStringLiteral("1"), QStringLiteral("Gelen"), 1, FolderRole::inbox},
                                       {QStringLiteral("2"), QStringLiteral("Gelen/Gönderilen"), 1, FolderRole::sent}};
        const ServerFolderTarget t = serverFolderFor({QStringLiteral("9"), path, 1, FolderRole(role)}, all);
        QCOMPARE(enumName(t.role) + u':' + t.path.join(u'/'), expected);
    }
};

QTEST_GUILESS_MAIN(TestImportRebuild)
#include "test_import_rebuild.moc"
