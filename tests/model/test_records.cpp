/*
 * Checks that the mail records (accounts, messages, attachments, folders, contacts, signatures,
 * sender rules, outgoing mail) keep their values and apply their defaults when they are read from
 * and written to store rows and JSON. The tests build a store row in memory with makeRow, or parse
 * a JSON text, hand it to a record's static reader and compare fields, derived labels or the text
 * written back. Wide sets of cases sit in tables filled by slots ending in _data, which Qt Test
 * runs before the slot of the same name, once per row. The slots share no state, so they can be
 * run alone or reordered. Much of the expected behaviour concerns odd input: NULL cells, null
 * strings, wrong JSON types, numbers out of range.
 */
#include "core/failure.h"
#include "core/json.h"
#include "model/account.h"
#include "model/attachment_info.h"
#include "model/contact.h"
#include "model/enums.h"
#include "model/mail_folder.h"
#include "model/mail_item.h"
#include "model/outgoing.h"
#include "model/sender_rule.h"
#include "model/signature_item.h"

#include "build_config.h"

#include <QSet>
#include <QTest>
#include <limits>

using Cells = QList<std::pair<QString, QVariant>>;

namespace {

// Splits the pairs into two parallel lists, so that columns[i] names values[i]; both are appended
// in the same pass to keep them in step. The column list goes to the Row as a shared pointer to
// const, apart from the values.
Row makeRow(const Cells &cells)
{
    QStringList columns;
    QVariantList values;
    for (const auto &[column, value] : cells) {
        columns.append(column);
        values.append(value);
    }
    return Row(std::make_shared<const RowColumns>(columns), values);
}

// An invalid QVariant, which is how these tests spell a NULL cell. A QVariant holding an empty
// QString would be a value of type text instead, and would not exercise the NULL defaults.
QVariant null()
{
    return QVariant();
}

// The parameter type widens a plain literal first: num(7) gives a qint64 variant, where
// QVariant(7) would hold an int.
QVariant num(qint64 v)
{
    return QVariant(v); // the store hands integers over as qint64
}

// The columns an accounts row must have; everything else may be NULL.
Cells requiredAccountCells()
{
    // The colour is the unsigned value 4280640491, too large for a 32-bit signed int, so it has to
    // travel as qint64 to stay positive. Tests append their own optional cells to this list.
    return {
        {QStringLiteral("id"), num(7)},
        {QStringLiteral("email"), QStringLiteral("Ayse@Example.COM")},
        {QStringLiteral("display_name"), QStringLiteral("Ayşe Yılmaz")},
        {QStringLiteral("username"), QStringLiteral("ayse")},
        {QStringLiteral("imap_host"), QStringLiteral("imap.example.com")},
        {QStringLiteral("imap_port"), num(993)},
        {QStringLiteral("smtp_host"), QStringLiteral("smtp.example.com")},
        {QStringLiteral("smtp_port"), num(587)},
        {QStringLiteral("color"), num(qint64(0xFF2563EB))},
    };
}

// Reads name with the reader of the named enum and gives back the member's name.
QString readEnum(const QString &which, const QString &name)
{
    // The row's first column picks the reader, and the member it returns is turned back into text
    // so that one QString column can serve six enum types. An unknown word for which falls through
    // to a null QString, which matches none of the expected names in the table.
    if (which == QLatin1String("kind"))
        return enumName(accountKindFromName(name));
    if (which == QLatin1String("auth"))
        return enumName(authTypeFromName(name));
    if (which == QLatin1String("security"))
        return enumName(securityFromName(name));
    if (which == QLatin1String("role"))
        return enumName(folderRoleFromName(name));
    if (which == QLatin1String("category"))
        return enumName(mailCategoryFromName(name));
    if (which == QLatin1String("rule"))
        return enumName(ruleKindFromName(name));
    return QString();
}

} // namespace

// Qt Test finds the private slots by name through the meta-object, so a table slot must be called
// exactly like its test plus _data. A new test must be declared here as a slot, or it is not run.
class TestRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void enumReaders_data();
    void enumReaders();
    void enumMembersRoundTrip();

    void accountFlags_data();
    void accountFlags();
    void accountNullDefaults();
    void accountToRow();
    void accountRowRoundTrip();
    void accountApi();
    void accountDerived();

    void mailItemNullRow();
    void mailItemFullRow();

    void decodeList_data();
    void decodeList();
    void fromJsonRejectsWrongSize_data();
    void fromJsonRejectsWrongSize();
    void attachmentJsonOrderAndRoundTrip();
    void sizeLabel_data();
    void sizeLabel();
    void attachmentIcon_data();
    void attachmentIcon();

    void folderLabel_data();
    void folderLabel();
    void folderDepth_data();
    void folderDepth();
    void folderFromRow();

    void contactFromRow();
    void contactFromApi_data();
    void contactFromApi();
    void contactToApiOrder();

    void signatureFromRow();
    void signatureFromApi();
    void signatureToApi_data();
    void signatureToApi();

    void senderRuleFromRow();
    void outgoingAttachmentBytes();
};

// ---- enums

void TestRecords::enumReaders_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // Names that match no member exactly fall back to a fixed member per enum: imap, password,
    // ssl, other, unknown and customer. Matching is case-sensitive, so "API" is not api but the
    // fallback imap, and "VIP" becomes customer.
    QTest::newRow("kind api") << "kind" << "api" << "api";
    QTest::newRow("kind local") << "kind" << "local" << "local";
    QTest::newRow("kind upper case") << "kind" << "API" << "imap";
    QTest::newRow("kind empty") << "kind" << "" << "imap";
    // A null QString has to behave like the empty one in the row above.
    QTest::newRow("kind null") << "kind" << QString() << "imap";
    QTest::newRow("auth microsoft") << "auth" << "microsoft" << "microsoft";
    QTest::newRow("auth capitalised") << "auth" << "Google" << "password";
    QTest::newRow("security starttls") << "security" << "starttls" << "starttls";
    QTest::newRow("security none") << "security" << "none" << "none";
    QTest::newRow("security upper") << "security" << "STARTTLS" << "ssl";
    QTest::newRow("role junk") << "role" << "junk" << "junk";
    // The enum reader does not trim: " inbox" gives other. Folder labels, tested further down, do
    // ignore surrounding blanks.
    QTest::newRow("role blank around") << "role" << " inbox" << "other";
    QTest::newRow("category notification") << "category" << "notification" << "notification";
    QTest::newRow("category unknown word") << "category" << "spam" << "unknown";
    QTest::newRow("category empty") << "category" << "" << "unknown";
    QTest::newRow("rule mute") << "rule" << "mute" << "mute";
    QTest::newRow("rule upper") << "rule" << "VIP" << "customer";
}

void TestRecords::enumReaders()
{
    QFETCH(QString, which);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // Comparing names rather than members makes a failure readable, since both sides print as
    // text.
    QCOMPARE(readEnum(which, name), expected);
}

// Every member reads back from its own name, and every member has its texts.
void TestRecords::enumMembersRoundTrip()
{
    for (AccountKind m : kAccountKinds)
        QCOMPARE(accountKindFromName(enumName(m)), m);
    for (AuthType m : kAuthTypes)
        QCOMPARE(authTypeFromName(enumName(m)), m);
    for (Security m : kSecurities)
        QCOMPARE(securityFromName(enumName(m)), m);
    for (FolderRole m : kFolderRoles)
        QCOMPARE(folderRoleFromName(enumName(m)), m);
    // A set drops duplicates, so its size equals the number of members only if no two categories
    // share an icon.
    QSet<QString> icons;
    for (MailCategory m : kMailCategories) {
        QCOMPARE(mailCategoryFromName(enumName(m)), m);
        QVERIFY(!mailCategoryLabel(m).isEmpty());
        QVERIFY(mailCategoryColor(m).isValid());
        icons.insert(mailCategoryIcon(m));
    }
    QCOMPARE(icons.size(), qsizetype(kMailCategories.size()));
    for (RuleKind m : kRuleKinds) {
        QCOMPARE(ruleKindFromName(enumName(m)), m);
        QVERIFY(!ruleKindLabel(m).isEmpty());
    }
    QSet<QString> names;
    // The set is used again for the smart views; without clearing it, the category icons would
    // still count towards the size checked below.
    icons.clear();
    for (SmartView m : kSmartViews) {
        names.insert(enumName(m));
        icons.insert(smartViewIcon(m));
        QVERIFY(!smartViewTitle(m).isEmpty());
    }
    // Smart views are not read back from their names here. Instead the names, like the icons, must
    // be distinct, so two views with the same name would make the set smaller than the member
    // list.
    QCOMPARE(names.size(), qsizetype(kSmartViews.size()));
    QCOMPARE(icons.size(), qsizetype(kSmartViews.size()));
    // Pins one exact colour; the loop above only asks that each category colour is valid.
    QCOMPARE(mailCategoryColor(MailCategory::customer), QColor(0x16, 0xA3, 0x4A));
}

// ---- Account

void TestRecords::accountFlags_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("expected");

    // An unset flag counts as on, while a stored number is on only when it is exactly 1. A plain
    // test for non-zero would turn 2 and -1 into true and fail the last two rows.
    QTest::newRow("NULL") << null() << true;
    QTest::newRow("1") << num(1) << true;
    QTest::newRow("0") << num(0) << false;
    QTest::newRow("2") << num(2) << false;
    QTest::newRow("-1") << num(-1) << false;
}

void TestRecords::accountFlags()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, expected);
    Cells cells = requiredAccountCells();
    // Both flags get the same cell, so one table covers the two columns and shows that they follow
    // the same rule.
    cells.append({QStringLiteral("enabled"), stored});
    cells.append({QStringLiteral("keep_session"), stored});
    const Account a = Account::fromRow(makeRow(cells));
    QCOMPARE(a.enabled, expected);
    QCOMPARE(a.keepSession, expected);
}

void TestRecords::accountNullDefaults()
{
    Cells cells = requiredAccountCells();
    // These columns are present but hold NULL. Numbers and addresses come from the required cells,
    // so the checks below separate defaults from values that were really read.
    for (const char *column : {"kind", "auth", "provider", "owner_email", "imap_security",
                               "smtp_security", "signature", "last_error"})
        cells.append({QString::fromLatin1(column), null()});
    const Account a = Account::fromRow(makeRow(cells));
    QCOMPARE(a.kind, AccountKind::imap);
    QCOMPARE(a.auth, AuthType::password);
    QCOMPARE(a.imapSecurity, Security::ssl);
    QCOMPARE(a.smtpSecurity, Security::ssl);
    // QString treats null and empty as equal in a comparison, so isNull has to be tested
    // separately. The rule is that a NULL text column reads as an empty, non-null string.
    QVERIFY(!a.provider.isNull() && a.provider.isEmpty());
    QVERIFY(!a.signature.isNull() && a.signature.isEmpty());
    QVERIFY(!a.ownerEmail.isNull() && a.ownerEmail.isEmpty());
    // The last error is the exception among the NULL texts: it stays an empty optional, which
    // keeps "no error" apart from an error with empty text.
    QVERIFY(!a.lastError.has_value());
    QCOMPARE(a.id, std::optional<qint64>(7));
    QCOMPARE(a.imapPort, 993);
    QCOMPARE(a.smtpPort, 587);
}

void TestRecords::accountToRow()
{
    Account a;
    a.kind = AccountKind::local;
    a.auth = AuthType::google;
    a.provider = QStringLiteral("gmail");
    a.enabled = false;
    a.keepSession = true;
    a.ownerEmail = QStringLiteral("Mehmet.Kaya@Firma.COM.TR");
    // The id and, further down, lastError are filled as well, yet neither appears among the
    // expected columns, because toRow leaves both out. A caller that needs them in a row has to
    // add them, as accountRowRoundTrip does.
    a.id = 3;
    a.email = QStringLiteral("Mehmet.Kaya@Firma.COM.TR");
    a.displayName = QStringLiteral("Arşiv");
    a.username = QStringLiteral("mkaya");
    a.imapHost = QStringLiteral("imap.firma.com.tr");
    a.imapPort = 143;
    a.imapSecurity = Security::starttls;
    a.smtpHost = QStringLiteral("smtp.firma.com.tr");
    a.smtpPort = 25;
    a.smtpSecurity = Security::none;
    a.colorValue = 0xFF16A34A;
    a.signature = QStringLiteral("Saygılarımla");
    a.lastError = QStringLiteral("bağlantı koptu");

    const ColumnValues row = a.toRow();
    QStringList columns;
    for (const auto &[column, value] : row)
        columns.append(column);
    // The order is part of the check, and the numbered lookups below depend on it. Inserting a
    // column in toRow shifts those positions: one placed before "kind" would move kind from 11 to
    // 12.
    const QStringList expectedColumns{
        "email", "display_name", "username", "imap_host", "imap_port", "imap_security",
        "smtp_host", "smtp_port", "smtp_security", "color", "signature", "kind", "auth",
        "provider", "enabled", "keep_session", "owner_email"};
    QCOMPARE(columns, expectedColumns);

    // Fetches the value at a position. A failed QCOMPARE returns from the test, so these lookups
    // run only after the column list has matched and positions 0 to 16 are known to exist.
    const auto at = [&row](int i) { return row.at(i).second; };
    QCOMPARE(at(0).toString(), QStringLiteral("Mehmet.Kaya@Firma.COM.TR")); // as held
    QCOMPARE(at(4).toLongLong(), 143);
    QCOMPARE(at(5).toString(), QStringLiteral("starttls"));
    QCOMPARE(at(8).toString(), QStringLiteral("none"));
    // The colour is written as a positive 64-bit number, 4279673674, not as the negative number
    // the same bits would give in a signed 32-bit int.
    QCOMPARE(at(9).toLongLong(), qint64(0xFF16A34A));
    QCOMPARE(at(11).toString(), QStringLiteral("local"));
    QCOMPARE(at(12).toString(), QStringLiteral("google"));
    // Flags are written as 0 and 1, the form in which fromRow recognises them, since it takes only
    // 1 as true.
    QCOMPARE(at(14).toLongLong(), 0);
    QCOMPARE(at(15).toLongLong(), 1);
    // The owner address is written in lower case although the account holds it in mixed case,
    // whereas email at position 0 keeps its spelling.
    QCOMPARE(at(16).toString(), QStringLiteral("mehmet.kaya@firma.com.tr"));
}

// What toRow writes, fromRow reads back unchanged (the column names agree).
void TestRecords::accountRowRoundTrip()
{
    // The factory gives a complete account, and the assignments that follow move the flags, enums
    // and texts away from their defaults. A column that fromRow failed to find would then show up
    // as a difference instead of passing by luck.
    Account a = Account::api(0x80FF0000, QStringLiteral("Zeynep"), QStringLiteral("zeynep@tolvi.test"));
    a.kind = AccountKind::local;
    a.auth = AuthType::microsoft;
    a.enabled = false;
    a.keepSession = false;
    a.imapSecurity = Security::starttls;
    a.smtpSecurity = Security::none;
    a.provider = QStringLiteral("outlook");
    // Already lower case, because toRow lower-cases this field; a mixed-case address would not
    // come back as it was held.
    a.ownerEmail = QStringLiteral("zeynep@tolvi.test");
    a.signature = QStringLiteral("--\nZ");

    // These two cells are supplied by hand because toRow does not write them.
    Cells cells{{QStringLiteral("id"), num(11)}, {QStringLiteral("last_error"), QStringLiteral("x")}};
    for (const auto &[column, value] : a.toRow())
        cells.append({column, value});
    const Account b = Account::fromRow(makeRow(cells));
    // Comparing the two written rows covers all seventeen columns in one step. The id and the last
    // error are not among them, so they are compared separately below.
    QCOMPARE(b.toRow(), a.toRow());
    QCOMPARE(b.id, std::optional<qint64>(11));
    QCOMPARE(b.lastError, std::optional<QString>(QStringLiteral("x")));
}

void TestRecords::accountApi()
{
    const Account a = Account::api(0xFF0891B2, QStringLiteral("Ali Veli"), QStringLiteral("Ali@Tolvi.test"));
    // A new account has no id yet, so the optional stays empty rather than holding 0 or -1.
    QVERIFY(!a.id.has_value());
    QCOMPARE(a.kind, AccountKind::api);
    QCOMPARE(a.auth, AuthType::password);
    // The address given to the factory also serves as the user name, with its case unchanged.
    QCOMPARE(a.username, QStringLiteral("Ali@Tolvi.test"));
    QCOMPARE(a.displayName, QStringLiteral("Ali Veli"));
    // QStringLiteral accepts only a string literal, so the host macro has to expand to one and
    // cannot be replaced by a variable or function call here.
    QCOMPARE(a.imapHost, QStringLiteral(TOLVI_MAIL_HOST));
    QCOMPARE(a.smtpHost, QStringLiteral(TOLVI_MAIL_HOST));
    QCOMPARE(a.imapPort, 443);
    QCOMPARE(a.smtpPort, 443);
    QCOMPARE(a.imapSecurity, Security::ssl);
    QCOMPARE(a.smtpSecurity, Security::ssl);
    QVERIFY(a.enabled && a.keepSession);
    QVERIFY(a.provider.isEmpty() && a.signature.isEmpty() && a.ownerEmail.isEmpty());
    QVERIFY(!a.lastError.has_value());
    QCOMPARE(a.colorValue, qint64(0xFF0891B2));
}

void TestRecords::accountDerived()
{
    Account a;
    a.email = QStringLiteral("Ece@Posta.Example.COM");
    a.displayName = QStringLiteral("Eski Arşiv");
    QCOMPARE(a.title(), a.email); // only local accounts use the display name
    a.kind = AccountKind::local;
    QCOMPARE(a.title(), QStringLiteral("Eski Arşiv"));
    // An empty display name must not produce an empty title: a local account then falls back to
    // its address as well.
    a.displayName.clear();
    QCOMPARE(a.title(), a.email);

    QCOMPARE(a.domain(), QStringLiteral("posta.example.com"));
    // A quoted local part may itself contain an @, so the domain starts after the last one.
    // Splitting at the first @ would give b"@host.tr instead of host.tr.
    a.email = QStringLiteral("\"a@b\"@Host.TR");
    QCOMPARE(a.domain(), QStringLiteral("host.tr"));
    // Without an @ the whole text, in lower case, is the domain; it does not become empty.
    a.email = QStringLiteral("NoAtSign");
    QCOMPARE(a.domain(), QStringLiteral("noatsign"));

    a.email = QStringLiteral("Ece@Example.com");
    QCOMPARE(a.secretKey(), QStringLiteral("account:ece@example.com"));
    QCOMPARE(a.oauthKey(), QStringLiteral("oauth:ece@example.com"));
    QCOMPARE(a.tokenKey(), QStringLiteral("api-token:ece@example.com"));

    // The value is read as 0xAARRGGBB: 80 is alpha, 10 red, 20 green and 30 blue. The four bytes
    // differ, so swapped channels would be noticed, as would a dropped alpha.
    a.colorValue = 0x80102030;
    const QColor c = a.color();
    QCOMPARE(c.alpha(), 0x80);
    QCOMPARE(c.red(), 0x10);
    QCOMPARE(c.green(), 0x20);
    QCOMPARE(c.blue(), 0x30);
}

// ---- MailItem

void TestRecords::mailItemNullRow()
{
    // Only the four numeric keys have values; the remaining columns are all NULL, so the checks
    // below describe what a message looks like when nothing else is known.
    Cells cells{{QStringLiteral("id"), num(1)},
                {QStringLiteral("account_id"), num(2)},
                {QStringLiteral("folder_id"), num(3)},
                {QStringLiteral("uid"), num(4)}};
    for (const char *column : {"attachments", "refs", "reply_to", "message_id", "from_name",
                               "from_email", "to_list", "cc_list", "subject", "date", "snippet",
                               "body_text", "body_html", "has_body", "has_attachments", "is_seen",
                               "is_flagged", "is_answered", "is_bulk", "category", "important",
                               "needs_reply", "ai_reason", "ai_summary", "classified_by"})
        cells.append({QString::fromLatin1(column), null()});
    const MailItem m = MailItem::fromRow(makeRow(cells));

    QCOMPARE(m.date, 0);
    QCOMPARE(m.dateTime(), QDateTime::fromMSecsSinceEpoch(0));
    // Comparing two QDateTime values compares the instants they stand for, so the line above would
    // also pass for UTC. The time spec is therefore checked on its own.
    QCOMPARE(m.dateTime().timeSpec(), Qt::LocalTime);
    QCOMPARE(m.category, MailCategory::unknown);
    QVERIFY(m.attachments.isEmpty());
    // A NULL message flag is off, unlike the account flags, where NULL means on.
    QVERIFY(!m.hasBody && !m.hasAttachments && !m.seen && !m.flagged && !m.answered && !m.bulk
            && !m.important && !m.needsReply);
    // The list holds addresses, so the loop looks at the fields themselves without copying them.
    // As with accounts, NULL text must become empty but not null.
    for (const QString *text : {&m.refs, &m.replyTo, &m.messageId, &m.fromName, &m.fromEmail,
                                &m.to, &m.cc, &m.subject, &m.snippet, &m.bodyText, &m.bodyHtml,
                                &m.aiReason, &m.aiSummary, &m.classifiedBy})
        QVERIFY(!text->isNull() && text->isEmpty());
    // With neither a name nor an address to show, both derived texts are empty.
    QCOMPARE(m.senderLabel(), QString());
    QCOMPARE(m.fromDomain(), QString());
}

void TestRecords::mailItemFullRow()
{
    // The row leaves out columns such as subject and body_html altogether, so fromRow is expected
    // to cope with absent columns as well as with NULL ones. The attachment cell is a single JSON
    // text, written as two adjacent literals.
    const Row row = makeRow({
        {QStringLiteral("id"), num(10)},
        {QStringLiteral("account_id"), num(20)},
        {QStringLiteral("folder_id"), num(30)},
        {QStringLiteral("uid"), num(40)},
        {QStringLiteral("attachments"),
         QStringLiteral(R"([{"part":"2","filename":"logo.png","mime":"image/png","size":10,"inline":true,"cid":"logo@x"},)"
                        R"({"part":"3","filename":"teklif.pdf","mime":"application/pdf","size":2048,"inline":false,"cid":""}])")},
        {QStringLiteral("refs"), QStringLiteral("<a@x> <b@x>")},
        {QStringLiteral("from_name"), null()},
        {QStringLiteral("from_email"), QStringLiteral("Satis@Tedarik.Example.COM")},
        {QStringLiteral("to_list"), QStringLiteral("ben@firma.tr")},
        {QStringLiteral("date"), num(1700000000123)},
        {QStringLiteral("is_seen"), num(1)},
        {QStringLiteral("is_flagged"), num(2)},
        {QStringLiteral("is_answered"), num(0)},
        {QStringLiteral("needs_reply"), num(1)},
        {QStringLiteral("category"), QStringLiteral("supplier")},
        {QStringLiteral("classified_by"), QStringLiteral("rule")},
    });
    const MailItem m = MailItem::fromRow(row);
    QCOMPARE(m.id, 10);
    QCOMPARE(m.accountId, 20);
    QCOMPARE(m.folderId, 30);
    QCOMPARE(m.uid, 40);
    QCOMPARE(m.refs, QStringLiteral("<a@x> <b@x>"));
    QCOMPARE(m.to, QStringLiteral("ben@firma.tr"));
    // The date is in milliseconds since the epoch. The value does not fit in 32 bits, and its last
    // three digits show that it is not rounded to whole seconds.
    QCOMPARE(m.dateTime().toMSecsSinceEpoch(), 1700000000123);
    QVERIFY(m.seen);
    QVERIFY(!m.flagged); // only 1 is true
    QVERIFY(!m.answered);
    QVERIFY(m.needsReply);
    QCOMPARE(m.category, MailCategory::supplier);
    QCOMPARE(m.classifiedBy, QStringLiteral("rule"));

    QCOMPARE(m.attachments.size(), 2);
    // The message keeps both attachments, but files() leaves out the inline one: logo.png is part
    // of the body, so only teklif.pdf remains.
    const QList<AttachmentInfo> files = m.files();
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.first().filename, QStringLiteral("teklif.pdf"));

    // The sender name is NULL, so the label falls back to the address exactly as stored. The
    // domain taken from the same address is in lower case.
    QCOMPARE(m.senderLabel(), QStringLiteral("Satis@Tedarik.Example.COM"));
    QCOMPARE(m.fromDomain(), QStringLiteral("tedarik.example.com"));
    // The message is const, so a copy takes the name; once a name is present it wins over the
    // address.
    MailItem named = m;
    named.fromName = QStringLiteral("Satış Ekibi");
    QCOMPARE(named.senderLabel(), QStringLiteral("Satış Ekibi"));
}

// ---- AttachmentInfo

void TestRecords::decodeList_data()
{
    // In rows whose count is 0, the columns after it are mere fillers: the test returns before it
    // reads them. They must still be given, since a row has to supply a value for each column.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    // Fields of the first attachment, when there is one.
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("mime");
    // The values streamed into a row must have exactly the column's type, which is why the rows
    // write qint64(0): a bare 0 would be an int and would not match.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("isInline");
    QTest::addColumn<QString>("cid");

    const QString octet = QStringLiteral("application/octet-stream");
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();

    // Text that is empty, null, broken or not an array at its top level gives an empty list and
    // does not throw.
    QTest::newRow("empty text") << "" << 0 << "" << "" << "" << qint64(0) << false << "";
    QTest::newRow("null text") << QString() << 0 << "" << "" << "" << qint64(0) << false << "";
    QTest::newRow("object") << R"({"filename":"a"})" << 0 << "" << "" << "" << qint64(0) << false << "";
    QTest::newRow("not json") << "[{oops" << 0 << "" << "" << "" << qint64(0) << false << "";
    QTest::newRow("scalar") << "42" << 0 << "" << "" << "" << qint64(0) << false << "";
    QTest::newRow("empty array") << "[]" << 0 << "" << "" << "" << qint64(0) << false << "";
    // Elements that are not objects are passed over, which leaves one attachment out of five
    // elements. Its numeric filename 2 is taken as the text "2", and the missing keys get their
    // defaults.
    QTest::newRow("non-objects skipped")
        << R"([1, {"filename": 2}, "x", null, []])" << 1 << "" << "2" << octet << qint64(0) << false << "";
    // An unusable size is not skipped like a non-object element: the first entry is fine, yet the
    // result is an empty list. Called directly, fromJson throws for such a size.
    QTest::newRow("string size spoils all")
        << R"([{"filename":"a"}, {"size":"12"}])" << 0 << "" << "" << "" << qint64(0) << false << "";
    QTest::newRow("boolean size spoils all")
        << R"([{"size":true}])" << 0 << "" << "" << "" << qint64(0) << false << "";
    QTest::newRow("all keys")
        << R"([{"part":"1.2","filename":"fatura.pdf","mime":"application/pdf","size":5120,"inline":true,"cid":"c1"}])"
        << 1 << "1.2" << "fatura.pdf" << "application/pdf" << qint64(5120) << true << "c1";
    QTest::newRow("number part")
        << R"([{"part":17}])" << 1 << "17" << "ek" << octet << qint64(0) << false << "";
    // A key holding null behaves like a missing key. The default filename is "ek" and the default
    // type the generic binary one, while part and cid are empty.
    QTest::newRow("nulls take defaults")
        << R"([{"part":null,"filename":null,"mime":null,"size":null,"inline":null,"cid":null}])"
        << 1 << "" << "ek" << octet << qint64(0) << false << "";
    // Fractions are cut towards zero, so 1999.9 gives 1999 and -2.5 gives -2; rounding down would
    // give -3.
    QTest::newRow("fraction truncated") << R"([{"size":1999.9}])" << 1 << "" << "ek" << octet << qint64(1999) << false << "";
    QTest::newRow("negative fraction") << R"([{"size":-2.5}])" << 1 << "" << "ek" << octet << qint64(-2) << false << "";
    // Converting a double outside the range of qint64 is undefined in C++, so the value has to be
    // limited before the conversion; 1e300 ends at the largest qint64.
    QTest::newRow("huge float clamped") << R"([{"size":1e300}])" << 1 << "" << "ek" << octet << max << false << "";
    QTest::newRow("huge negative clamped") << R"([{"size":-1e300}])" << 1 << "" << "ek" << octet << min << false << "";
    // This is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed one. A plain cast
    // would turn it into -1, so it needs the same limit as the huge floats.
    QTest::newRow("beyond int64 clamped")
        << R"([{"size":18446744073709551615}])" << 1 << "" << "ek" << octet << max << false << "";
    // Only the JSON value true marks an attachment as inline. Neither the text "true" nor the
    // number 1 is converted, and neither counts as an error.
    QTest::newRow("inline as text is false")
        << R"([{"inline":"true"}])" << 1 << "" << "ek" << octet << qint64(0) << false << "";
    QTest::newRow("inline as 1 is false")
        << R"([{"inline":1}])" << 1 << "" << "ek" << octet << qint64(0) << false << "";
}

void TestRecords::decodeList()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    const QList<AttachmentInfo> list = AttachmentInfo::decodeList(text);
    QCOMPARE(list.size(), count);
    // There is no first element to compare in this case, and calling first() on an empty list is
    // not allowed.
    if (count == 0)
        return;
    const AttachmentInfo &a = list.first();
    // QTEST compares the value with the named column of the current row, so these columns need no
    // QFETCH.
    QTEST(a.part, "part");
    QTEST(a.filename, "filename");
    QTEST(a.mime, "mime");
    QTEST(a.size, "size");
    QTEST(a.isInline, "isInline");
    QTEST(a.cid, "cid");
    // The comparisons above accept a null string where "" is expected, so null is ruled out here.
    QVERIFY(!a.part.isNull() && !a.cid.isNull());
}

void TestRecords::fromJsonRejectsWrongSize_data()
{
    QTest::addColumn<QString>("object");
    // A size of the wrong type throws, while a null size is accepted and read as 0, as the table
    // for decodeList shows.
    QTest::newRow("string size") << R"({"size":"12"})";
    QTest::newRow("boolean size") << R"({"size":false})";
    QTest::newRow("object size") << R"({"size":{}})";
    QTest::newRow("not an object") << R"([1])";
}

void TestRecords::fromJsonRejectsWrongSize()
{
    QFETCH(QString, object);
    // The parse result is dereferenced without a check, so each text in the table has to be valid
    // JSON, including the row that is not an object.
    const Json value = *json::parse(object);
    QVERIFY_THROWS_EXCEPTION(Failure, AttachmentInfo::fromJson(value));
}

void TestRecords::attachmentJsonOrderAndRoundTrip()
{
    // The fields are set in the reverse of the order in which they are written, so the expected
    // text shows that the key order comes from toJson alone.
    AttachmentInfo a;
    a.cid = QStringLiteral("img1@x");
    a.isInline = true;
    a.size = 9007199254740993; // beyond double precision: must stay an integer
    a.mime = QStringLiteral("image/jpeg");
    a.filename = QStringLiteral("fotoğraf.jpg");
    a.part = QStringLiteral("1.3");
    // The size is 2^53 + 1. Had it passed through a double, the text would end in 992 instead of
    // 993.
    QCOMPARE(json::dump(a.toJson()),
             QStringLiteral(R"({"part":"1.3","filename":"fotoğraf.jpg","mime":"image/jpeg",)"
                            R"("size":9007199254740993,"inline":true,"cid":"img1@x"})"));

    // No attachments are written as an empty string, not as "[]", and that string must not be
    // null. decodeList turns it back into an empty list, so the pair still agrees.
    QCOMPARE(AttachmentInfo::encodeList({}), QString());
    QVERIFY(!AttachmentInfo::encodeList({}).isNull());

    AttachmentInfo b; // all defaults
    const QString text = AttachmentInfo::encodeList({a, b});
    const QList<AttachmentInfo> back = AttachmentInfo::decodeList(text);
    QCOMPARE(back.size(), 2);
    // The records are compared through their JSON text, which covers all six fields at once.
    QCOMPARE(json::dump(back.at(0).toJson()), json::dump(a.toJson()));
    QCOMPARE(json::dump(back.at(1).toJson()),
             QStringLiteral(R"({"part":"","filename":"ek","mime":"application/octet-stream",)"
                            R"("size":0,"inline":false,"cid":""})"));
}

void TestRecords::sizeLabel_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("label");

    // Sizes below 1024 are shown in bytes, below 1048576 in whole KB, and from there on in MB with
    // one decimal.
    QTest::newRow("0") << qint64(0) << "0 B";
    QTest::newRow("1023") << qint64(1023) << "1023 B";
    QTest::newRow("1024") << qint64(1024) << "1 KB";
    // KB values are rounded to the nearest whole number: 1535 / 1024 is about 1.499 and gives 1,
    // while 1536 / 1024 is exactly 1.5 and gives 2.
    QTest::newRow("1535") << qint64(1535) << "1 KB";
    QTest::newRow("1536 rounds up") << qint64(1536) << "2 KB";
    // The unit is chosen from the byte count before rounding. One byte short of a megabyte is
    // 1023.999 KB, which therefore reads 1024 KB and not 1.0 MB.
    QTest::newRow("1048575") << qint64(1048575) << "1024 KB";
    QTest::newRow("1048576") << qint64(1048576) << "1.0 MB";
    QTest::newRow("1.5 MB") << qint64(1572864) << "1.5 MB";
    // 1090519 / 1048576 is about 1.04, which one decimal shows as 1.0.
    QTest::newRow("1.04 MB") << qint64(1090519) << "1.0 MB";
    // MB is the largest unit, so five gigabytes read as 5120.0 MB.
    QTest::newRow("5 GB") << qint64(5368709120) << "5120.0 MB";
}

void TestRecords::sizeLabel()
{
    QFETCH(qint64, size);
    AttachmentInfo a;
    a.size = size;
    QTEST(a.sizeLabel(), "label");
}

void TestRecords::attachmentIcon_data()
{
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("filename");
    QTest::addColumn<AttachmentIcon>("icon");

    // The order of the tests matters where type and name disagree. An image type wins over a .pdf
    // name, and type names are compared without regard to case.
    QTest::newRow("image before pdf name") << "IMAGE/PNG" << "scan.pdf" << AttachmentIcon::image;
    QTest::newRow("pdf by mime") << "Application/PDF" << "belge" << AttachmentIcon::pdf;
    // A .pdf name is enough when the type says nothing useful, again in any case.
    QTest::newRow("pdf by name") << "application/octet-stream" << "RAPOR.PDF" << AttachmentIcon::pdf;
    QTest::newRow("xls") << "application/octet-stream" << "a.xls" << AttachmentIcon::spreadsheet;
    QTest::newRow("xlsx") << "application/octet-stream" << "a.XLSX" << AttachmentIcon::spreadsheet;
    QTest::newRow("csv") << "text/csv" << "liste.csv" << AttachmentIcon::spreadsheet;
    QTest::newRow("doc") << "application/msword" << "a.doc" << AttachmentIcon::document;
    QTest::newRow("docx") << "application/octet-stream" << "a.docx" << AttachmentIcon::document;
    // Only the part after the last dot decides: a.docx.zip is an archive, not a document.
    QTest::newRow("last suffix counts") << "application/octet-stream" << "a.docx.zip" << AttachmentIcon::archive;
    QTest::newRow("7z") << "application/octet-stream" << "yedek.7Z" << AttachmentIcon::archive;
    QTest::newRow("rar") << "application/octet-stream" << "y.rar" << AttachmentIcon::archive;
    QTest::newRow("mail") << "message/rfc822" << "ileti.eml" << AttachmentIcon::mail;
    // The filename suffix is looked at before the mail type, so a message/rfc822 part called
    // ek.zip gets the archive icon. With a name like ileti.eml, the type decides.
    QTest::newRow("name before mail mime") << "message/rfc822" << "ek.zip" << AttachmentIcon::archive;
    // The name must contain the dot: a file called just "docx" has no suffix and gets the general
    // icon.
    QTest::newRow("suffix without dot") << "application/octet-stream" << "docx" << AttachmentIcon::file;
    QTest::newRow("plain text") << "text/plain" << "not.txt" << AttachmentIcon::file;
}

void TestRecords::attachmentIcon()
{
    QFETCH(QString, mime);
    QFETCH(QString, filename);
    AttachmentInfo a;
    a.mime = mime;
    a.filename = filename;
    QTEST(a.icon(), "icon");
}

// ---- MailFolder

void TestRecords::folderLabel_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<FolderRole>("role");
    QTest::addColumn<QString>("label");

    // With the role other, the name is looked up after trimming and without regard to case, so "
    // SENT Items \t" matches sent items.
    QTest::newRow("sent items, any case, blanks") << "  SENT Items \t" << FolderRole::other << "Gönderilmiş";
    // Junk is the one role here where the name still has a say: a folder named spam, in any case
    // and with blanks around it, keeps the label Spam, and other junk folders read Önemsiz.
    QTest::newRow("junk named Spam") << "Spam" << FolderRole::junk << "Spam";
    QTest::newRow("junk named SPAM with blanks") << " SPAM " << FolderRole::junk << "Spam";
    QTest::newRow("junk named Junk") << "Junk" << FolderRole::junk << "Önemsiz";
    QTest::newRow("junk with foreign name") << "Pourriel" << FolderRole::junk << "Önemsiz";
    QTest::newRow("other named spam") << "spam" << FolderRole::other << "Spam";
    QTest::newRow("inbox unknown name") << "Posteingang" << FolderRole::inbox << "Gelen Kutusu";
    // For the other known roles the role alone decides, so a sent folder named Spam is labelled as
    // sent.
    QTest::newRow("role wins over name") << "Spam" << FolderRole::sent << "Gönderilmiş";
    QTest::newRow("role wins over other name") << "Notes" << FolderRole::archive << "Arşiv";
    // A name that matches nothing is returned untouched, with its blanks: trimming serves only the
    // lookup.
    QTest::newRow("other unknown kept as is") << " Projeler " << FolderRole::other << " Projeler ";
    QTest::newRow("trash by bin") << "Bin" << FolderRole::other << "Çöp Kutusu";
    QTest::newRow("deleted items") << "Deleted Items" << FolderRole::other << "Çöp Kutusu";
    QTest::newRow("junk e-mail") << "Junk E-mail" << FolderRole::other << "Önemsiz";
    QTest::newRow("all mail") << "All Mail" << FolderRole::other << "Tüm Postalar";
    QTest::newRow("sync issues") << "Sync Issues" << FolderRole::other << "Eşitleme Sorunları";
    QTest::newRow("conversation history") << "Conversation History" << FolderRole::other << "Konuşma Geçmişi";
    // The whole name is looked up, not its last path element, so the "Sent" inside it is not
    // translated.
    QTest::newRow("path is not a name") << "INBOX/Sent" << FolderRole::other << "INBOX/Sent";
    QTest::newRow("empty") << "" << FolderRole::other << "";
    QTest::newRow("drafts role") << "" << FolderRole::drafts << "Taslaklar";
    QTest::newRow("trash role") << "x" << FolderRole::trash << "Çöp Kutusu";
}

void TestRecords::folderLabel()
{
    QFETCH(QString, name);
    QFETCH(FolderRole, role);
    // The leading :: is needed because inside this class the test slot folderLabel hides the free
    // function of the same name.
    QTEST(::folderLabel(name, role), "label");
    // The member must give the same label as the free function for the same name and role.
    MailFolder f;
    f.name = name;
    f.role = role;
    QTEST(f.label(), "label");
}

void TestRecords::folderDepth_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<FolderRole>("role");
    QTest::addColumn<int>("depth");

    // The depth is found without being told the delimiter: it is the character just before the
    // name at the end of the path, and the depth is how often that character occurs.
    // "Work/Clients/Acme" with the name "Acme" gives "/", which occurs twice.
    QTest::newRow("top level") << "Projeler" << "Projeler" << FolderRole::other << 0;
    QTest::newRow("one level") << "Projeler/Acme" << "Acme" << FolderRole::other << 1;
    QTest::newRow("three elements") << "Work/Clients/Acme" << "Acme" << FolderRole::other << 2;
    QTest::newRow("dot delimiter") << "INBOX.Clients.Acme" << "Acme" << FolderRole::other << 2;
    // A folder with a special role stays at depth 0, although its path here has three delimiters.
    QTest::newRow("role is never indented") << "INBOX/Archive/2023/Old" << "Old" << FolderRole::archive << 0;
    QTest::newRow("inbox role") << "INBOX" << "INBOX" << FolderRole::inbox << 0;
    // If the path does not end with the name, no delimiter can be found and the depth is 0. The
    // comparison is case-sensitive, and an empty name or one longer than the path also gives 0.
    QTest::newRow("name does not end path") << "Work/Acme" << "Other" << FolderRole::other << 0;
    QTest::newRow("case matters") << "Work/Acme" << "acme" << FolderRole::other << 0;
    QTest::newRow("empty name") << "Work/" << "" << FolderRole::other << 0;
    QTest::newRow("name longer than path") << "Acme" << "Work/Acme" << FolderRole::other << 0;
    // The name itself contains the delimiter, and that one counts too: both slashes of A/B/C make
    // the depth 2, not 1.
    QTest::newRow("name with delimiter") << "A/B/C" << "B/C" << FolderRole::other << 2;
    // The character before "d" is "-", so the two hyphens are counted and the slash is ignored.
    QTest::newRow("delimiter counted everywhere") << "a-b/c-d" << "d" << FolderRole::other << 2;
}

void TestRecords::folderDepth()
{
    MailFolder f;
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(FolderRole, role);
    f.path = path;
    f.name = name;
    f.role = role;
    QTEST(f.depth(), "depth");
}

void TestRecords::folderFromRow()
{
    const MailFolder f = MailFolder::fromRow(makeRow({
        {QStringLiteral("id"), num(5)},
        {QStringLiteral("account_id"), num(1)},
        {QStringLiteral("path"), QStringLiteral("[Gmail]/Spam")},
        {QStringLiteral("name"), QStringLiteral("Spam")},
        {QStringLiteral("role"), QStringLiteral("Junk")},
        {QStringLiteral("unread"), null()},
        {QStringLiteral("total"), num(99)},
    }));
    QCOMPARE(f.id, 5);
    QCOMPARE(f.accountId, 1);
    QCOMPARE(f.path, QStringLiteral("[Gmail]/Spam"));
    QCOMPARE(f.role, FolderRole::other); // names are case-sensitive
    QCOMPARE(f.unread, 0);
    // The depth is 1 only because the role came out as other; a role of junk would have kept the
    // folder at 0.
    QCOMPARE(f.depth(), 1);

    const MailFolder g = MailFolder::fromRow(makeRow({
        {QStringLiteral("id"), num(6)},
        {QStringLiteral("account_id"), num(1)},
        {QStringLiteral("path"), QStringLiteral("INBOX")},
        {QStringLiteral("name"), QStringLiteral("INBOX")},
        {QStringLiteral("role"), QStringLiteral("inbox")},
        {QStringLiteral("unread"), num(12)},
    }));
    QCOMPARE(g.role, FolderRole::inbox);
    QCOMPARE(g.unread, 12);
}

// ---- Contact

void TestRecords::contactFromRow()
{
    const Contact c = Contact::fromRow(makeRow({
        {QStringLiteral("id"), null()},
        {QStringLiteral("account_id"), num(2)},
        {QStringLiteral("remote_id"), null()},
        {QStringLiteral("name"), null()},
        {QStringLiteral("email"), QStringLiteral("deniz@example.com")},
        {QStringLiteral("phone"), null()},
        {QStringLiteral("mobile"), QStringLiteral("0555")},
        {QStringLiteral("company"), null()},
        {QStringLiteral("title"), null()},
        {QStringLiteral("notes"), null()},
        {QStringLiteral("favorite"), num(2)},
    }));
    // Both ids may be missing independently: NULL gives an empty optional, not 0.
    QVERIFY(!c.id.has_value());
    QVERIFY(!c.remoteId.has_value());
    QCOMPARE(c.accountId, 2);
    QVERIFY(!c.name.isNull() && c.name.isEmpty());
    QVERIFY(!c.notes.isNull() && c.notes.isEmpty());
    QCOMPARE(c.mobile, QStringLiteral("0555"));
    // The stored value is 2, and here too only 1 counts as true.
    QVERIFY(!c.favorite);
    // Without a name the label is the address; the second contact below has a name, which wins.
    QCOMPARE(c.label(), QStringLiteral("deniz@example.com"));

    const Contact d = Contact::fromRow(makeRow({
        {QStringLiteral("id"), num(8)},
        {QStringLiteral("account_id"), num(2)},
        {QStringLiteral("remote_id"), num(900)},
        {QStringLiteral("name"), QStringLiteral("Deniz")},
        {QStringLiteral("email"), QStringLiteral("deniz@example.com")},
        {QStringLiteral("favorite"), num(1)},
    }));
    QCOMPARE(d.id, std::optional<qint64>(8));
    QCOMPARE(d.remoteId, std::optional<qint64>(900));
    QVERIFY(d.favorite);
    QCOMPARE(d.label(), QStringLiteral("Deniz"));
}

void TestRecords::contactFromApi_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<std::optional<qint64>>("remoteId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<bool>("favorite");

    // The rows need an optional of exactly the column's type. Streaming std::nullopt directly
    // would pass a different type, so this empty value stands in for it.
    const std::optional<qint64> none;
    QTest::newRow("full") << R"({"id":42,"name":"Can","phone":"0212","favorite":true})"
                          << std::optional<qint64>(42) << "Can" << "0212" << true;
    QTest::newRow("missing keys") << "{}" << none << "" << "" << false;
    // An id given as text is dropped, not converted. The opposite direction is allowed: the
    // numeric phone below becomes the text "5551234".
    QTest::newRow("text id") << R"({"id":"42"})" << none << "" << "" << false;
    QTest::newRow("null id") << R"({"id":null})" << none << "" << "" << false;
    // Numeric ids follow the rules of attachment sizes: 42.9 is cut to 42, and 1e40 is limited to
    // the largest qint64.
    QTest::newRow("fraction id") << R"({"id":42.9})" << std::optional<qint64>(42) << "" << "" << false;
    QTest::newRow("huge id") << R"({"id":1e40})" << std::optional<qint64>(std::numeric_limits<qint64>::max())
                             << "" << "" << false;
    QTest::newRow("number phone") << R"({"phone":5551234})" << none << "" << "5551234" << false;
    QTest::newRow("favorite as text") << R"({"favorite":"true"})" << none << "" << "" << false;
    QTest::newRow("favorite as 1") << R"({"favorite":1})" << none << "" << "" << false;
    // A value that is not an object is read like an empty one, whereas an attachment throws in
    // that case.
    QTest::newRow("not an object") << R"([1,2])" << none << "" << "" << false;
}

void TestRecords::contactFromApi()
{
    QFETCH(QString, object);
    const Contact c = Contact::fromApi(77, *json::parse(object));
    // The id in the JSON is the server's and goes to remoteId. The local id stays empty, and the
    // account id comes from the first argument.
    QVERIFY(!c.id.has_value());
    QCOMPARE(c.accountId, 77);
    QTEST(c.remoteId, "remoteId");
    QTEST(c.name, "name");
    QTEST(c.phone, "phone");
    QTEST(c.favorite, "favorite");
    QVERIFY(!c.email.isNull() && !c.notes.isNull());
}

void TestRecords::contactToApiOrder()
{
    // Keys arrive in a different order; toApi writes its own.
    const Contact c = Contact::fromApi(1, *json::parse(QStringLiteral(
        R"({"favorite":true,"notes":"n","title":"Müdür","company":"Acme","mobile":"m","phone":"p",)"
        R"("email":"e@x","name":"Ayşe","id":5,"extra":1})")));
    // The id and the unknown key extra are missing from the output: toApi writes its eight fields
    // and does not pass through what it was given.
    QCOMPARE(json::dump(c.toApi()),
             QStringLiteral(R"({"name":"Ayşe","email":"e@x","phone":"p","mobile":"m","company":"Acme",)"
                            R"("title":"Müdür","notes":"n","favorite":true})"));
}

// ---- SignatureItem

void TestRecords::signatureFromRow()
{
    const SignatureItem s = SignatureItem::fromRow(makeRow({
        {QStringLiteral("id"), num(4)},
        {QStringLiteral("account_id"), num(2)},
        {QStringLiteral("remote_id"), null()},
        {QStringLiteral("name"), QStringLiteral("Resmi")},
        {QStringLiteral("html"), null()},
        {QStringLiteral("plain"), null()},
        {QStringLiteral("data_json"), null()},
        {QStringLiteral("default_new"), num(1)},
        {QStringLiteral("default_reply"), null()},
    }));
    QCOMPARE(s.id, std::optional<qint64>(4));
    QVERIFY(!s.remoteId.has_value());
    QCOMPARE(s.name, QStringLiteral("Resmi"));
    QVERIFY(!s.html.isNull() && s.html.isEmpty());
    // NULL data becomes the text of an empty object rather than an empty string, so dataJson still
    // holds a valid JSON document.
    QCOMPARE(s.dataJson, QStringLiteral("{}"));
    QVERIFY(s.defaultNew);
    // A NULL default flag reads as false.
    QVERIFY(!s.defaultReply);
}

void TestRecords::signatureFromApi()
{
    // An empty object shows the defaults on their own. The name is the only text field checked
    // here that gets a visible word.
    const SignatureItem bare = SignatureItem::fromApi(3, Json::object());
    QVERIFY(!bare.id.has_value() && !bare.remoteId.has_value());
    QCOMPARE(bare.accountId, 3);
    QCOMPARE(bare.name, QStringLiteral("İmza"));
    QVERIFY(!bare.html.isNull() && bare.html.isEmpty());
    QCOMPARE(bare.dataJson, QStringLiteral("{}"));
    QVERIFY(!bare.defaultNew && !bare.defaultReply);

    const SignatureItem full = SignatureItem::fromApi(3, *json::parse(QStringLiteral(
        R"({"id":12.0,"name":"Kısa","html":"<p>K</p>","plain":"K","data":{"z":1,"a":[2,{"y":null}]},)"
        R"("default_new":true,"default_reply":"true"})")));
    // The JSON number is written 12.0, so whole-valued floats must be accepted as ids; the text
    // "12" further down is not.
    QCOMPARE(full.remoteId, std::optional<qint64>(12));
    QCOMPARE(full.name, QStringLiteral("Kısa"));
    QCOMPARE(full.html, QStringLiteral("<p>K</p>"));
    QCOMPARE(full.dataJson, QStringLiteral(R"({"z":1,"a":[2,{"y":null}]})")); // key order kept
    QVERIFY(full.defaultNew);
    // The reply flag was sent as the text "true", which does not count as true.
    QVERIFY(!full.defaultReply);

    const SignatureItem textId = SignatureItem::fromApi(3, *json::parse(QStringLiteral(R"({"id":"12"})")));
    QVERIFY(!textId.remoteId.has_value());
}

void TestRecords::signatureToApi_data()
{
    QTest::addColumn<QString>("dataJson");
    QTest::addColumn<QString>("data");

    // The stored text is parsed and nested as an object, not sent as a quoted string, and its keys
    // must keep their order: z stays before a.
    QTest::newRow("document kept in order") << R"({"z":[1],"a":"b"})" << R"({"z":[1],"a":"b"})";
    // Empty or broken text is replaced by an empty object, so one bad stored document does not
    // prevent the rest of the signature from being sent.
    QTest::newRow("empty text") << "" << "{}";
    QTest::newRow("default") << "{}" << "{}";
    QTest::newRow("broken text") << "{nope" << "{}";
}

void TestRecords::signatureToApi()
{
    QFETCH(QString, dataJson);
    QFETCH(QString, data);
    SignatureItem s;
    s.defaultReply = true;
    s.plain = QStringLiteral("Ö");
    s.name = QStringLiteral("Ad");
    s.html = QStringLiteral("<b>Ö</b>");
    s.dataJson = dataJson;
    // The row's data is spliced in unquoted between two fixed pieces, so the whole output is
    // compared, key order included. No id of any kind is part of it.
    QCOMPARE(json::dump(s.toApi()),
             QStringLiteral(R"({"name":"Ad","html":"<b>Ö</b>","plain":"Ö","data":)") + data
                 + QStringLiteral(R"(,"default_new":false,"default_reply":true})"));
}

// ---- SenderRule, Outgoing

void TestRecords::senderRuleFromRow()
{
    const SenderRule vip = SenderRule::fromRow(makeRow({
        {QStringLiteral("id"), num(1)},
        {QStringLiteral("pattern"), QStringLiteral("@acme.com")},
        {QStringLiteral("kind"), QStringLiteral("vip")},
        {QStringLiteral("note"), QStringLiteral("x")},
    }));
    QCOMPARE(vip.id, 1);
    QCOMPARE(vip.pattern, QStringLiteral("@acme.com"));
    QCOMPARE(vip.kind, RuleKind::vip);

    // A NULL kind ends at customer, the same fallback that the enum table shows for an unknown
    // name.
    const SenderRule unknown = SenderRule::fromRow(makeRow({
        {QStringLiteral("id"), num(2)},
        {QStringLiteral("pattern"), QStringLiteral("a@b.c")},
        {QStringLiteral("kind"), null()},
    }));
    QCOMPARE(unknown.kind, RuleKind::customer);
}

void TestRecords::outgoingAttachmentBytes()
{
    Outgoing o;
    // Without attachments the sum is 0.
    QCOMPARE(o.attachmentBytes(), 0);
    o.attachments.append({QStringLiteral("a.txt"), QStringLiteral("text/plain"), QByteArray(3000, 'a')});
    o.attachments.append({QStringLiteral("bos"), QStringLiteral("text/plain"), QByteArray()});
    // The length is given explicitly because the data begins with a zero byte; without it,
    // QByteArray would stop there and be empty. The total is then 3000 + 0 + 3 = 3003.
    o.attachments.append({QStringLiteral("b.bin"), QStringLiteral("application/octet-stream"),
                          QByteArray("\0\1\2", 3)});
    QCOMPARE(o.attachmentBytes(), 3003);
}

// Starts the tests with a QCoreApplication, so no display is needed; QColor is a plain value type
// and works without a GUI application. The moc file is included afterwards because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
