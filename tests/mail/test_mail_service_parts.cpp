// The pure steps of the IMAP backend: which folders are synced and in which order, the role of a
// folder, bulk detection, body and attachment extraction, the stored row and address parsing.
#include "mail/attachment_list.h"
#include "mail/mail_service.h"
#include "mail/mime_message.h"
#include "model/attachment_info.h"
#include "store/app_db.h"
#include "support/mime_fixtures.h"

#include <QDateTime>
#include <QTest>

using Detail = MailService::Detail;

namespace {

// Builds a folder entry by hand, as the backend would get it from a server's listing. The name is
// the last piece of the path: "[Gmail]/All Mail" gives "All Mail", and a path without a slash,
// such as "INBOX", gives itself. The separator is fixed to a slash, so paths in the test rows must
// use it too.
imap::Mailbox mailbox(const QString &path, const QStringList &attributes = {})
{
    imap::Mailbox m;
    m.path = path;
    m.name = path.section(u'/', -1);
    m.attributes = attributes;
    m.separator = QStringLiteral("/");
    return m;
}

// Makes one node of a body structure, also used for multiparts and attached messages, whose
// children the caller adds afterwards. Sections are given by hand and nothing checks them against
// the position in the tree, so a new fixture has to number its parts consistently itself.
imap::BodyPart leaf(const QString &section, const QString &type, const QString &subtype,
                    const QString &disposition = {}, const QString &filename = {}, const QString &id = {},
                    qint64 size = 0)
{
    imap::BodyPart p;
    p.section = section;
    p.type = type;
    p.subtype = subtype;
    p.disposition = disposition;
    // Without a file name the parameter is left out altogether, which is what makes a part unnamed
    // for the listing rules; an empty parameter would be a different input.
    if (!filename.isEmpty())
        p.dispositionParams << std::pair{QStringLiteral("filename"), filename};
    p.id = id;
    p.size = size;
    return p;
}

// Flattens a list to "part|filename|mime|size|inline or file|content id", so one comparison covers
// order and content, and a failure prints readable text. A file without a content id ends in a
// bare bar: "3|ek-3|application/zip|0|file|". The later arg() calls fill the lowest marker still
// left, so fixture names must not hold a percent sign followed by a digit.
QStringList describe(const QList<AttachmentInfo> &list)
{
    QStringList out;
    for (const AttachmentInfo &a : list)
        out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                   .arg(a.part, a.filename, a.mime)
                   .arg(a.size)
                   .arg(a.isInline ? "inline" : "file", a.cid);
    return out;
}

// Finds a column by name in the list of pairs. An absent column gives a marker text rather than a
// null QVariant, so an isNull() check cannot pass by accident. Read as a number the marker is 0,
// however, so it is the column list compared in rowFromHeader, and not a check for zero, that
// proves a column is there.
QVariant value(const ColumnValues &row, const QString &column)
{
    for (const auto &[name, v] : row)
        if (name == column)
            return v;
    return QVariant(QStringLiteral("<missing>"));
}

} // namespace

// Lets QTest keep a list of parts in a data table cell and QFETCH read it back, as attachmentRules
// does. The macro has to stand at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(QList<imap::BodyPart>)

class TestMailServiceParts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Folders are dropped either by an attribute, whatever the provider, or by their full path
    // when the provider is gmail. The rows vary one of these at a time.
    void folderFilter_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("attributes");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("kept");
        // An attribute that says nothing about the folder's use does not drop it.
        QTest::newRow("plain folder") << "Projeler" << QStringList{"\\HasNoChildren"} << "" << true;
        QTest::newRow("noselect, any case") << "[Gmail]" << QStringList{"\\NOSELECT"} << "gmail" << false;
        QTest::newRow("all mail") << "[Gmail]/All Mail" << QStringList{"\\All"} << "gmail" << false;
        // This row and the next three have no provider, so the attribute alone must be enough to
        // drop the folder.
        QTest::newRow("allmail spelling") << "Hepsi" << QStringList{"\\AllMail"} << "" << false;
        QTest::newRow("flagged view") << "[Gmail]/Starred" << QStringList{"\\Flagged"} << "" << false;
        QTest::newRow("starred view") << "Yildizli" << QStringList{"\\Starred"} << "" << false;
        QTest::newRow("important attribute") << "Onemli" << QStringList{"\\Important"} << "" << false;
        // No attribute here: the path together with the gmail provider decides. The row "same
        // name, other provider" below is its counterpart, with the same path kept for a plain IMAP
        // account.
        QTest::newRow("gmail important by name") << "[Gmail]/Important" << QStringList{} << "gmail" << false;
        // Differs from the row above in both the root folder and the language of the name, so
        // either spelling of the root and a translated name are covered.
        QTest::newRow("gmail turkish important") << "[Google Mail]/Önemli" << QStringList{} << "gmail" << false;
        QTest::newRow("same name, other provider") << "[Gmail]/Important" << QStringList{} << "imap" << true;
        QTest::newRow("name match is case-sensitive") << "[Gmail]/important" << QStringList{} << "gmail" << true;
        // A folder below the dropped one is an ordinary folder and has to stay in the sync.
        QTest::newRow("anchored at the end") << "[Gmail]/Important/Old" << QStringList{} << "gmail" << true;
    }
    // Only the provider of the account is filled in; the other account fields keep their defaults
    // and have no part in what the rows expect.
    void folderFilter()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, attributes);
        QFETCH(QString, provider);
        QFETCH(bool, kept);
        Account account;
        account.provider = provider;
        QCOMPARE(Detail::keepMailbox(mailbox(path, attributes), account), kept);
    }

    // The rows fix an order of precedence: the inbox first, by name or attribute, then a
    // special-use attribute, then the last piece of the path compared as a whole name.
    void roles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("attributes");
        QTest::addColumn<FolderRole>("role");
        QTest::newRow("INBOX") << "INBOX" << QStringList{} << FolderRole::inbox;
        QTest::newRow("inbox by name, any case") << "Inbox" << QStringList{} << FolderRole::inbox;
        QTest::newRow("\\Inbox attribute") << "Gelen" << QStringList{"\\Inbox"} << FolderRole::inbox;
        // With the two rules in the other order this folder would become the sent folder and the
        // account would be left without an inbox.
        QTest::newRow("inbox wins over special use") << "INBOX" << QStringList{"\\Sent"} << FolderRole::inbox;
        QTest::newRow("\\Sent") << "Giden" << QStringList{"\\Sent"} << FolderRole::sent;
        QTest::newRow("\\Drafts") << "X" << QStringList{"\\Drafts"} << FolderRole::drafts;
        QTest::newRow("\\Spam is junk") << "X" << QStringList{"\\Spam"} << FolderRole::junk;
        // The attribute is written in lower case here, so attributes have to be compared without
        // regard to case.
        QTest::newRow("\\Trash") << "X" << QStringList{"\\trash"} << FolderRole::trash;
        QTest::newRow("\\Archive") << "X" << QStringList{"\\Archive"} << FolderRole::archive;
        // By its name this folder would be the trash; the server's own statement about its use
        // goes first.
        QTest::newRow("attribute beats name") << "Trash" << QStringList{"\\Archive"} << FolderRole::archive;
        QTest::newRow("sent items by name") << "Sent Items" << QStringList{} << FolderRole::sent;
        // Same words as the next row, but the capitals contain İ, whose lower-case form without
        // Turkish rules is not a plain i. The name therefore matches nothing and the folder stays
        // an ordinary one.
        QTest::newRow("turkish sent, upper case") << "GÖNDERİLMİŞ ÖĞELER" << QStringList{} << FolderRole::other;
        QTest::newRow("turkish sent") << "Gönderilmiş Öğeler" << QStringList{} << FolderRole::sent;
        // Only the last piece, "Taslaklar", is looked up, so a folder nested under an account root
        // still gets its role.
        QTest::newRow("nested taslaklar") << "Hesap/Taslaklar" << QStringList{} << FolderRole::drafts;
        QTest::newRow("junk e-mail") << "Junk E-mail" << QStringList{} << FolderRole::junk;
        // No Turkish casing: the dotted capital İ does not become a plain i.
        QTest::newRow("dotted capital İ") << "İstenmeyen" << QStringList{} << FolderRole::other;
        QTest::newRow("istenmeyen") << "istenmeyen" << QStringList{} << FolderRole::junk;
        QTest::newRow("çöp kutusu") << "Çöp Kutusu" << QStringList{} << FolderRole::trash;
        QTest::newRow("arşiv") << "Arşiv" << QStringList{} << FolderRole::archive;
        QTest::newRow("unknown") << "Projeler" << QStringList{} << FolderRole::other;
        // A name that merely begins with a known one gets no role; otherwise a user's own old
        // folder could be taken for the account's sent folder.
        QTest::newRow("whole name only") << "Sent Old" << QStringList{} << FolderRole::other;
    }
    void roles()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, attributes);
        QFETCH(FolderRole, role);
        QCOMPARE(Detail::roleOf(mailbox(path, attributes)), role);
    }

    void syncOrder()
    {
        // The input is the exact reverse of the expected order, so no role is in its place by luck
        // except the middle one.
        QList<FolderRole> roles{FolderRole::trash,  FolderRole::junk,    FolderRole::drafts, FolderRole::other,
                                FolderRole::archive, FolderRole::sent, FolderRole::inbox};
        // The stable sort keeps roles of equal rank in their input order, which is the reversed
        // one. Two neighbours sharing a rank, say archive and other, would come out swapped and
        // fail the comparison, so the test also shows that the seven ranks differ.
        std::stable_sort(roles.begin(), roles.end(),
                         [](FolderRole a, FolderRole b) { return Detail::rank(a) < Detail::rank(b); });
        const QList<FolderRole> expected{FolderRole::inbox, FolderRole::sent,  FolderRole::archive, FolderRole::other,
                                         FolderRole::drafts, FolderRole::junk, FolderRole::trash};
        QCOMPARE(roles, expected);
    }

    // Two of the fields, List-Unsubscribe and List-Id, count by being present; Precedence and
    // Auto-Submitted count by their value. Each header text ends with its own line break, which
    // bulk() relies on when it adds the blank line.
    void bulk_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<bool>("bulk");
        QTest::newRow("plain") << QByteArray("Subject: x\n") << false;
        QTest::newRow("list-unsubscribe, odd case") << QByteArray("list-UNSUBSCRIBE: <mailto:u@x.com>\n") << true;
        QTest::newRow("list-id") << QByteArray("List-Id: <news.x.com>\n") << true;
        QTest::newRow("precedence bulk") << QByteArray("Precedence: Bulk\n") << true;
        QTest::newRow("precedence list") << QByteArray("Precedence: list\n") << true;
        // The field alone is not enough: a value other than those of mass mail leaves the message
        // a personal one.
        QTest::newRow("precedence first-class") << QByteArray("Precedence: first-class\n") << false;
        QTest::newRow("auto-submitted") << QByteArray("Auto-Submitted: auto-generated\n") << true;
        // Here the value says that the message was not sent automatically, so the field's presence
        // must not mark it; the capital letter shows that the value is compared in any case.
        QTest::newRow("auto-submitted no") << QByteArray("Auto-Submitted: No\n") << false;
    }
    void bulk()
    {
        QFETCH(QByteArray, headers);
        QFETCH(bool, bulk);
        // The added line break makes the blank line that ends the header block. The joined bytes
        // are a temporary that lives until the end of this statement, so the pointer from
        // constData() stays valid while crlf() reads it.
        const MimeMessage m = parsed(crlf(("From: a@example.com\n" + headers + "\n").constData()));
        QCOMPARE(Detail::isBulk(m), bulk);
    }

    void bodies()
    {
        // An HTML-only message gets its text from the HTML.
        const MimeMessage htmlOnly = parsed(crlf("From: a@example.com\nContent-Type: text/html; charset=utf-8\n\n"
                                                 "<p>Merhaba <b>Ayşe</b></p><script>x()</script>\n"));
        // The result holds the HTML first and the text second; both are strings, so swapping the
        // names would still compile.
        const auto [html, text] = Detail::extractBody(htmlOnly);
        QVERIFY(html.contains(QStringLiteral("<b>Ayşe</b>")));
        // The tags are gone and so is the content of the script element: x() must not turn up in
        // the text.
        QCOMPARE(text, QStringLiteral("Merhaba Ayşe"));

        // A text part wins, and is normalised.
        const MimeMessage both = parsed(
            crlf("From: a@example.com\nContent-Type: multipart/alternative; boundary=b\n\n--b\n"
                 "Content-Type: text/plain; charset=utf-8\n\n  Düz   metin  \n\n\n\nikinci\n--b\n"
                 "Content-Type: text/html\n\n<p>HTML</p>\n--b--\n"));
        // The HTML is still returned next to the text, since the text part decides only where the
        // plain text comes from.
        const auto [html2, text2] = Detail::extractBody(both);
        QVERIFY(html2.contains(QStringLiteral("<p>HTML</p>")));
        // Spaces at the ends of a line are dropped, the three inner spaces become one, and the
        // four line breaks before the second line shrink to two, that is, one blank line.
        QCOMPARE(text2, QStringLiteral("Düz metin\n\nikinci"));
    }

    void attachmentsFromStructure()
    {
        // No structure and no parsed message means an empty list, not a failure.
        QCOMPARE(Detail::attachments(std::nullopt).size(), 0);

        // The tree built here is mixed(1 related(1.1 html, 1.2 image, 1.3 inline text), 2 pdf, 3
        // unnamed zip, 4 attached message(4.1 pdf)). The root has an empty section because only
        // the parts below it are numbered.
        imap::BodyPart root = leaf(QStringLiteral(""), QStringLiteral("multipart"), QStringLiteral("mixed"));
        // The subtype is related, so the rule for the choices of a multipart/alternative, tested
        // in attachmentRules, plays no part here.
        imap::BodyPart alternative = leaf(QStringLiteral("1"), QStringLiteral("multipart"), QStringLiteral("related"));
        alternative.children.push_back(leaf(QStringLiteral("1.1"), QStringLiteral("text"), QStringLiteral("html")));
        alternative.children.push_back(leaf(QStringLiteral("1.2"), QStringLiteral("image"), QStringLiteral("png"),
                                            QStringLiteral("inline"), QStringLiteral("logo.png"),
                                            QStringLiteral("<logo@x>"), 120));
        // An inline part that is not an image is part of the body, not a file.
        alternative.children.push_back(leaf(QStringLiteral("1.3"), QStringLiteral("text"), QStringLiteral("plain"),
                                            QStringLiteral("inline")));
        // This stores a copy, so the children have to be added before; a later change to the local
        // variable would not reach the tree. The same holds for the forwarded message below.
        root.children.push_back(alternative);
        root.children.push_back(leaf(QStringLiteral("2"), QStringLiteral("application"), QStringLiteral("pdf"),
                                     QStringLiteral("attachment"), QStringLiteral("Sözleşme.pdf"), {}, 5000));
        // Has a disposition but no file name, so the list has to make a name from the section:
        // "ek-3".
        root.children.push_back(leaf(QStringLiteral("3"), QStringLiteral("application"), QStringLiteral("zip"),
                                     QStringLiteral("attachment")));
        // Both the attached message and the file inside it are expected in the list, so the walk
        // must go on below a part that has already been listed itself.
        imap::BodyPart forwarded = leaf(QStringLiteral("4"), QStringLiteral("message"), QStringLiteral("rfc822"),
                                        QStringLiteral("attachment"), QStringLiteral("ileti.eml"));
        forwarded.children.push_back(leaf(QStringLiteral("4.1"), QStringLiteral("application"),
                                          QStringLiteral("pdf"), QStringLiteral("attachment"),
                                          QStringLiteral("inner.pdf")));
        root.children.push_back(forwarded);

        // Files in order, then inline images; the attached message's own attachment is listed
        // too (downloadable by its section). Without the body the HTML part is taken to show the
        // image its Content-ID names.
        QCOMPARE(describe(Detail::attachments(root)),
                 (QStringList{QStringLiteral("2|Sözleşme.pdf|application/pdf|5000|file|"),
                              QStringLiteral("3|ek-3|application/zip|0|file|"),
                              QStringLiteral("4|ileti.eml|message/rfc822|0|file|"),
                              QStringLiteral("4.1|inner.pdf|application/pdf|0|file|"),
                              QStringLiteral("1.2|logo.png|image/png|120|inline|logo@x")}));
        // With the body known, an image the HTML does not refer to is a file like any other.
        QCOMPARE(describe(Detail::attachments(root, QStringLiteral("<p>logo yok</p>"))).first(),
                 QStringLiteral("1.2|logo.png|image/png|120|file|logo@x"));
        // The reference is found although its scheme is in capitals, and the Content-ID is
        // compared without its angle brackets: <logo@x> is kept as logo@x. Being inline again, the
        // image moves behind the files, hence last() here and first() in the check before.
        QCOMPARE(describe(Detail::attachments(root, QStringLiteral("<img src=\"CID:logo@x\">"))).last(),
                 QStringLiteral("1.2|logo.png|image/png|120|inline|logo@x"));
    }

    // Parts that carry no disposition, attached messages, and images nobody can show.
    void attachmentRules_data()
    {
        QTest::addColumn<QList<imap::BodyPart>>("leaves"); // the children of a multipart/mixed
        QTest::addColumn<QString>("html");                 // the HTML body; null: not fetched
        QTest::addColumn<QStringList>("listed");
        // The name comes from the Content-Type parameters, which leaf() does not fill: its file
        // name argument goes to the disposition.
        imap::BodyPart named = leaf(QStringLiteral("2"), QStringLiteral("application"), QStringLiteral("pdf"));
        named.params << std::pair{QStringLiteral("name"), QStringLiteral("fatura.pdf")};
        const imap::BodyPart text = leaf(QStringLiteral("1"), QStringLiteral("text"), QStringLiteral("plain"));
        QTest::newRow("file name without disposition") << QList<imap::BodyPart>{text, named} << QString()
                                                       << QStringList{"2|fatura.pdf|application/pdf|0|file|"};
        // A made-up name for an attached message gets the .eml ending, while other unnamed parts
        // get just "ek-" and the section.
        QTest::newRow("unnamed attached message")
            << QList<imap::BodyPart>{text, leaf(QStringLiteral("2"), QStringLiteral("message"), QStringLiteral("rfc822"))}
            << QString() << QStringList{"2|ek-2.eml|message/rfc822|0|file|"};
        // Nothing can refer to an image without a Content-ID, so leaving it marked inline would
        // hide it from the reader; it has to appear as a file.
        QTest::newRow("inline image without content id, no html")
            << QList<imap::BodyPart>{text, leaf(QStringLiteral("2"), QStringLiteral("image"), QStringLiteral("jpeg"),
                                                QStringLiteral("inline"), QStringLiteral("foto.jpg"))}
            << QString() << QStringList{"2|foto.jpg|image/jpeg|0|file|"};
        // The structure has no HTML part that could show the image, so the Content-ID does not
        // help and it becomes a file. In attachmentsFromStructure the body is unknown too, but an
        // HTML part exists, and the image stays inline.
        QTest::newRow("image with a content id but no html part")
            << QList<imap::BodyPart>{text, leaf(QStringLiteral("2"), QStringLiteral("image"), QStringLiteral("gif"),
                                                QStringLiteral("inline"), {}, QStringLiteral("<a@b>"))}
            << QString() << QStringList{"2|ek-2|image/gif|0|file|a@b"};
        // Here the reference in the HTML makes the image inline although the part does not say so.
        // The attribute is in single quotes, unlike the double ones used above.
        QTest::newRow("related image without disposition, referred to")
            << QList<imap::BodyPart>{leaf(QStringLiteral("1"), QStringLiteral("text"), QStringLiteral("html")),
                                     leaf(QStringLiteral("2"), QStringLiteral("image"), QStringLiteral("png"), {}, {},
                                          QStringLiteral("<img1>"))}
            << QStringLiteral("<img src='cid:img1'>") << QStringList{"2|ek-2|image/png|0|inline|img1"};
        // Shown in the body and listed as a file, as a named part without disposition is.
        QTest::newRow("inline parts with a file name")
            << QList<imap::BodyPart>{text,
                                     leaf(QStringLiteral("2"), QStringLiteral("text"), QStringLiteral("plain"),
                                          QStringLiteral("inline"), QStringLiteral("not.txt")),
                                     leaf(QStringLiteral("3"), QStringLiteral("application"), QStringLiteral("pdf"),
                                          QStringLiteral("inline"), QStringLiteral("teklif.pdf"))}
            << QString()
            << QStringList{"2|not.txt|text/plain|0|file|", "3|teklif.pdf|application/pdf|0|file|"};
        // Without a file name the part has nothing to be offered as; compare not.txt in the row
        // before, the same kind of part with a name.
        QTest::newRow("inline text part without a name is body only")
            << QList<imap::BodyPart>{text, leaf(QStringLiteral("2"), QStringLiteral("text"), QStringLiteral("plain"),
                                                QStringLiteral("inline"))}
            << QString() << QStringList{};
        // Only the text choices of an alternative are shown; any other choice is a file.
        imap::BodyPart alternative = leaf(QStringLiteral("1"), QStringLiteral("multipart"), QStringLiteral("alternative"));
        // The plain text, HTML and calendar choices are left out; 1.4 is listed although it has
        // neither name nor disposition, with a name made from its full section, "ek-1.4".
        alternative.children = {leaf(QStringLiteral("1.1"), QStringLiteral("text"), QStringLiteral("plain")),
                                leaf(QStringLiteral("1.2"), QStringLiteral("text"), QStringLiteral("html")),
                                leaf(QStringLiteral("1.3"), QStringLiteral("text"), QStringLiteral("calendar")),
                                leaf(QStringLiteral("1.4"), QStringLiteral("application"),
                                     QStringLiteral("octet-stream"), {}, {}, {}, 300)};
        QTest::newRow("choices of an alternative") << QList<imap::BodyPart>{alternative} << QStringLiteral("<p>x</p>")
                                                   << QStringList{"1.4|ek-1.4|application/octet-stream|300|file|"};
        // The same kind of part as 1.4 above, but beside the text instead of among its choices:
        // with no name and no disposition it is not listed.
        QTest::newRow("unnamed part outside an alternative")
            << QList<imap::BodyPart>{text, leaf(QStringLiteral("2"), QStringLiteral("application"),
                                                QStringLiteral("octet-stream"))}
            << QString() << QStringList{};
    }
    void attachmentRules()
    {
        QFETCH(QList<imap::BodyPart>, leaves);
        QFETCH(QString, html);
        QFETCH(QStringList, listed);
        // The rules look at a part's surroundings, so the leaves are tested inside a whole
        // structure rather than one by one.
        imap::BodyPart root = leaf(QStringLiteral(""), QStringLiteral("multipart"), QStringLiteral("mixed"));
        for (const imap::BodyPart &p : leaves)
            root.children.push_back(p);
        // A null string stands for a body that was not fetched. An empty string that is not null
        // would instead mean a known body that refers to no image, and could turn an inline image
        // into a file, so rows must write QString() for the first case.
        const std::optional<QString> body = html.isNull() ? std::nullopt : std::optional<QString>(html);
        QCOMPARE(describe(Detail::attachments(root, body)), listed);
    }

    // Without the server's structure the parsed message lists the same parts.
    void attachmentRulesOfAParsedMessage()
    {
        // The lines end in a bare LF, without the crlf() helper used elsewhere, and the parser has
        // to accept them. The tree matches rows of attachmentRules: an unnamed third choice in an
        // alternative, then a named inline text part.
        const QByteArray raw = "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=m\n\n"
                               "--m\nContent-Type: multipart/alternative; boundary=a\n\n"
                               "--a\nContent-Type: text/plain\n\nmetin\n"
                               "--a\nContent-Type: text/html\n\n<p>metin</p>\n"
                               "--a\nContent-Type: application/octet-stream\n\nAAAA\n--a--\n"
                               "--m\nContent-Type: text/plain\nContent-Disposition: inline; filename=not.txt\n\nnot\n"
                               "--m--\n";
        const std::optional<MimeMessage> message = MimeMessage::parse(raw);
        QVERIFY(message);
        QVERIFY(message->textBody().contains(QStringLiteral("not")));
        // With no structure the sections come from the parser's own numbering, and they must agree
        // with the server's scheme (1.3, then 2), because a part is later fetched by that number.
        const QStringList listed = describe(attachmentList(std::nullopt, &*message, message->htmlBody()));
        QCOMPARE(listed.size(), 2);
        // The compared prefix stops before the size, so the way the parser counts a part's bytes
        // is not fixed by this test.
        QVERIFY(listed[0].startsWith(QStringLiteral("1.3|ek-1.3|application/octet-stream|")));
        QVERIFY(listed[1].startsWith(QStringLiteral("2|not.txt|text/plain|")));
    }

    // The date of a stored message: the Date header, else the server's arrival time, else the
    // newest Received field, and the time of the sync only when none of them can be read.
    void dates_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<qint64>("internalDate"); // -1: the server gave none
        QTest::addColumn<qint64>("expected");
        // The same moment as 12:00 at +0300 in the "date header" row, written in UTC.
        const qint64 header = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();
        // The upper Received line, 23:00 at +0300, in UTC. The line below it is a minute older, so
        // taking the wrong one gives a different value.
        const qint64 received = QDateTime(QDate(2025, 2, 28), QTime(20, 0), Qt::UTC).toMSecsSinceEpoch();
        const QByteArray receivedLines = "Received: from a by mx.example.com; Fri, 28 Feb 2025 23:00:00 +0300\n"
                                         "Received: from b by a; Fri, 28 Feb 2025 22:59:00 +0300\n";
        // The arrival time of 5 ms after the epoch is unlike the other candidates, so the expected
        // value shows which source was used.
        QTest::newRow("date header") << "Date: Sat, 1 Mar 2025 12:00:00 +0300\n" + receivedLines << qint64(5) << header;
        // The Received lines are readable here as well; the arrival time has to be preferred to
        // them.
        QTest::newRow("unreadable date, internal date") << "Date: dün\n" + receivedLines << qint64(5) << qint64(5);
        QTest::newRow("no date, newest received") << receivedLines << qint64(-1) << received;
        // Fields that are there but hold no readable date must be passed over without an error,
        // down to the 999 that dates() gives as the time of the sync.
        QTest::newRow("received without a readable date")
            << QByteArray("Received: from a by b; sometime\nReceived: from c by a\n") << qint64(-1) << qint64(999);
        QTest::newRow("nothing") << QByteArray("Subject: x\n") << qint64(-1) << qint64(999);
    }
    void dates()
    {
        QFETCH(QByteArray, headers);
        QFETCH(qint64, internalDate);
        QFETCH(qint64, expected);
        imap::Message fetched;
        // Negative values mean "not given" in the table only; the field is then left untouched
        // instead of receiving the -1.
        if (internalDate >= 0)
            fetched.internalDate = internalDate;
        const MimeMessage header = parsed(crlf(("From: a@example.com\n" + headers + "\n").constData()));
        QCOMPARE(Detail::dateOf(header, fetched, 999), expected);
    }

    void rowFromHeader()
    {
        // The ids and sizes used in this test (account 7, folder 3, UID 42, size 1234, time 999)
        // all differ, so a value put in the wrong column is noticed.
        imap::Message fetched;
        fetched.uid = 42;
        fetched.flags = QStringList{QStringLiteral("\\Seen"), QStringLiteral("\\Answered")};
        fetched.size = 1234;
        imap::BodyPart root = leaf(QStringLiteral(""), QStringLiteral("multipart"), QStringLiteral("mixed"));
        root.children.push_back(leaf(QStringLiteral("1"), QStringLiteral("text"), QStringLiteral("plain")));
        root.children.push_back(leaf(QStringLiteral("2"), QStringLiteral("application"), QStringLiteral("pdf"),
                                     QStringLiteral("attachment"), QStringLiteral("a.pdf")));
        fetched.structure = root;
        // The header covers what has to be cleaned before storing: encoded words, capitals in the
        // address, spaces around the Message-ID and a quoted name containing a comma. Its List-Id
        // is what sets is_bulk.
        const MimeMessage header = parsed(crlf("From: =?utf-8?Q?Ay=C5=9Fe_Y=C4=B1lmaz?= <Ayse@Example.COM>\n"
                                               "To: Ali <ali@example.com>, veli@example.com\n"
                                               "Cc: \"Kaya, Deniz\" <deniz@example.com>\n"
                                               "Subject: =?utf-8?Q?Toplant=C4=B1?=\n"
                                               "Message-ID:  <m1@example.com> \n"
                                               "In-Reply-To: <m0@example.com>\n"
                                               "Date: Tue, 15 Dec 2026 10:00:00 +0000\n"
                                               "List-Id: <l.example.com>\n\n"));
        Account account;
        account.id = 7;

        // The empty optional stands for the whole message, which a sync does not fetch for every
        // mail; the row then comes from the header and the server's answer alone.
        const ColumnValues row = AppDb::mailColumns(Detail::row(account, 3, fetched, header, std::nullopt, 999));
        QStringList columns;
        for (const auto &[name, v] : row)
            columns << name;
        // Compares names and order at once. The body columns are present even though no body was
        // read, and a new column in mailColumns() has to be added here in its place.
        QCOMPARE(columns, (QStringList{"account_id", "folder_id", "uid", "message_id", "in_reply_to", "from_name",
                                       "from_email", "to_list", "cc_list", "subject", "thread_key", "date", "snippet", "body_text",
                                       "body_html", "has_body", "size", "has_attachments", "is_seen", "is_flagged",
                                       "is_answered", "is_bulk", "attachments"}));
        QCOMPARE(value(row, "account_id").toLongLong(), 7);
        QCOMPARE(value(row, "folder_id").toLongLong(), 3);
        QCOMPARE(value(row, "uid").toLongLong(), 42);
        // The surrounding spaces are gone but the angle brackets stay, the same form as
        // In-Reply-To below, so the two can be compared as they are stored.
        QCOMPARE(value(row, "message_id").toString(), QStringLiteral("<m1@example.com>"));
        QCOMPARE(value(row, "in_reply_to").toString(), QStringLiteral("<m0@example.com>"));
        QCOMPARE(value(row, "from_name").toString(), QStringLiteral("Ayşe Yılmaz"));
        // The whole address is put in lower case, the part before the @ included.
        QCOMPARE(value(row, "from_email").toString(), QStringLiteral("ayse@example.com"));
        QCOMPARE(value(row, "to_list").toString(), QStringLiteral("Ali <ali@example.com>, veli@example.com"));
        QCOMPARE(value(row, "cc_list").toString(), QStringLiteral("\"Kaya, Deniz\" <deniz@example.com>")); // quoted: reads back whole
        QCOMPARE(value(row, "subject").toString(), QStringLiteral("Toplantı"));
        // The readable Date header is used, not the 999 handed in as the time of the sync.
        QCOMPARE(value(row, "date").toLongLong(), QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch());
        QCOMPARE(value(row, "snippet").toString(), QStringLiteral(""));
        QCOMPARE(value(row, "has_body").toInt(), 0);
        QCOMPARE(value(row, "size").toLongLong(), 1234);
        QCOMPARE(value(row, "has_attachments").toInt(), 1); // from the structure, without a body
        QCOMPARE(value(row, "is_seen").toInt(), 1);
        QCOMPARE(value(row, "is_flagged").toInt(), 0);
        QCOMPARE(value(row, "is_answered").toInt(), 1);
        QCOMPARE(value(row, "is_bulk").toInt(), 1);
        // Reads the column back through its own decoder: the PDF is in it, the text part is not.
        QCOMPARE(AttachmentInfo::decodeList(value(row, "attachments").toString()).size(), 1);

        // With the whole message: body and snippet; the attachment flag follows the list, which
        // the server's structure gives.
        const MimeMessage full = parsed(crlf("From: a@example.com\nSubject: x\n\nMerhaba dünya\n"));
        // The header argument stays the same and the whole message is added as a separate one, so
        // the only new input is the body.
        const ColumnValues withBody = AppDb::mailColumns(Detail::row(account, 3, fetched, header, full, 999));
        QCOMPARE(value(withBody, "has_body").toInt(), 1);
        QCOMPARE(value(withBody, "body_text").toString(), QStringLiteral("Merhaba dünya"));
        QCOMPARE(value(withBody, "snippet").toString(), QStringLiteral("Merhaba dünya"));
        // The message parsed above is plain text without any file, so a flag taken from it instead
        // of the structure would be 0.
        QCOMPARE(value(withBody, "has_attachments").toInt(), 1);

        // Without a structure (one the client could not read) the parsed message names the files.
        fetched.structure.reset();
        // The PDF has a name but no disposition. Its size of 4 is the text %PDF alone, as the line
        // break before a boundary belongs to the boundary.
        const MimeMessage withFile = parsed(crlf("From: a@example.com\nContent-Type: multipart/mixed; boundary=b\n\n"
                                                 "--b\nContent-Type: text/plain\n\nmetin\n--b\n"
                                                 "Content-Type: application/pdf; name=f.pdf\n\n%PDF\n--b--\n"));
        const NewMail fromParsed = Detail::row(account, 3, fetched, header, withFile, 999);
        // The list is optional in NewMail; value_or turns an unset one into an empty list, so a
        // failure shows as a difference between lists instead of reading an optional that holds
        // nothing.
        QCOMPARE(describe(fromParsed.attachments.value_or(QList<AttachmentInfo>())), QStringList{"2|f.pdf|application/pdf|4|file|"});
        QVERIFY(fromParsed.hasAttachments);
    }

    void rowOfSparseHeader()
    {
        imap::Message fetched;
        fetched.uid = 5;
        // Nothing but a subject: no sender, date or Message-ID. Such a message still has to give a
        // complete row.
        const MimeMessage header = parsed(crlf("Subject: yalnız konu\n\n"));
        Account account;
        account.id = 1;
        const ColumnValues row = AppDb::mailColumns(Detail::row(account, 2, fetched, header, std::nullopt, 123456));
        QCOMPARE(value(row, "date").toLongLong(), 123456); // no date of any kind: the time of the sync
        QCOMPARE(value(row, "from_name").toString(), QStringLiteral(""));
        QCOMPARE(value(row, "from_email").toString(), QStringLiteral(""));
        // A null value would also compare equal to the empty text above, so this separate check is
        // what shows that the column holds an empty string and not NULL.
        QVERIFY(!value(row, "from_email").isNull());
        // Unlike the sender, a missing In-Reply-To is stored as NULL.
        QVERIFY(value(row, "in_reply_to").isNull());
        QCOMPARE(value(row, "message_id").toString(), QStringLiteral(""));
        QCOMPARE(value(row, "size").toLongLong(), 0);
        QCOMPARE(value(row, "attachments").toString(), QStringLiteral(""));
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("emails");
        QTest::addColumn<QString>("error");
        // Commas and semicolons both separate, and the piece between them that holds only a space
        // is skipped rather than refused.
        QTest::newRow("comma, empty piece, semicolon")
            << "a@example.com, ,; b@example.com" << QStringList{"a@example.com", "b@example.com"} << "";
        QTest::newRow("quoted name with comma stays whole")
            << "\"Kaya, Deniz\" <deniz@example.com>, ali@example.com"
            << QStringList{"deniz@example.com", "ali@example.com"} << "";
        // Text without any address is an empty list and no error, so a caller that needs at least
        // one recipient has to check for it.
        QTest::newRow("only separators") << " , ; " << QStringList{} << "";
        // One bad piece fails the whole text: the valid first address is not returned, and the
        // message names just the piece at fault.
        QTest::newRow("not an address") << "a@example.com, ali" << QStringList{} << "Geçersiz adres: ali";
        QTest::newRow("no domain dot") << "Ali <ali@localhost>" << QStringList{} << "Geçersiz adres: Ali <ali@localhost>";
        // A line break inside the text is no separator when sending: the piece is refused
        // whole, the name included (it would go into a header).
        QTest::newRow("line break between addresses") << "a@example.com\nb@example.com" << QStringList{}
                                                      << "Geçersiz adres: a@example.com\nb@example.com";
        // The first address is a piece of its own and valid; the error quotes only the second,
        // with its line break kept and the space after the comma removed.
        QTest::newRow("CR LF after a comma-separated address") << "c@example.com, a@example.com\r\nb@example.com"
                                                               << QStringList{} << "Geçersiz adres: a@example.com\r\nb@example.com";
        QTest::newRow("line break in a quoted name") << "\"Ali\r\nBcc: x@example.com\" <a@example.com>" << QStringList{}
                                                     << "Geçersiz adres: \"Ali\r\nBcc: x@example.com\" <a@example.com>";
        // Line breaks at the edges of a piece are trimmed like spaces; only those inside one are
        // refused.
        QTest::newRow("line breaks around the text") << "\r\n a@example.com;\nb@example.com \n" << QStringList{"a@example.com", "b@example.com"}
                                                     << "";
        // The literal is split because a hex escape takes every hex digit that follows: "\x01b"
        // would be the single character 0x1b.
        QTest::newRow("control character") << QString::fromUtf8("a\x01" "b@example.com") << QStringList{}
                                           << QString::fromUtf8("Geçersiz adres: a\x01" "b@example.com");
    }
    void addresses()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, emails);
        QFETCH(QString, error);
        // Both outcomes are checked: a row that expects an error must throw, and a row that
        // expects a list must not, since its empty error text would differ from the exception's
        // message.
        try {
            const QList<Recipient> list = MailService::parseAddresses(text);
            // Reached only when nothing was thrown; without this check a row expecting an error
            // would pass, as its expected list is empty just like a wrongly empty result.
            QVERIFY2(error.isEmpty(), "expected a failure");
            QStringList got;
            for (const Recipient &r : list)
                got << r.email;
            QCOMPARE(got, emails);
        } catch (const MailServiceException &e) {
            QCOMPARE(e.message(), error);
        }
    }

    // addresses() compares the addresses alone, so the name is checked here: the quotes are
    // removed and the comma inside them is kept.
    void quotedNameKept()
    {
        const QList<Recipient> list = MailService::parseAddresses(QStringLiteral("\"Kaya, Deniz\" <deniz@example.com>"));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().name, QStringLiteral("Kaya, Deniz"));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc file has to be included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMailServiceParts)
#include "test_mail_service_parts.moc"
