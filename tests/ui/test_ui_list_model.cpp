// The message list without widgets: the entries (date groups, search results, marks, the
// texts of a row) and the list model's change signals: a reload of the same list changes only
// what differs, new and removed mails come as narrow inserts and removals.
#include "ui/list/mail_list_model.h"
#include "ui/list/mail_list_rows.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// A fixed clock keeps the expected date labels the same whatever day the test runs. It is a
// Thursday at 09:00, so times a few hours earlier still fall on the same day.
const QDateTime kNow(QDate(2025, 3, 20), QTime(9, 0));

// Sender, account and folder are the same for each mail, so rows differ only by what a test passes
// in or changes afterwards.
MailItem mail(qint64 id, const QDateTime &date, const QString &subject = QStringLiteral("Konu"))
{
    MailItem m;
    m.id = id;
    m.accountId = 1;
    m.folderId = 10;
    m.fromName = QStringLiteral("Ayşe Yılmaz");
    m.fromEmail = QStringLiteral("ayse@ornek.com.tr");
    m.subject = subject;
    m.snippet = QStringLiteral("Merhaba");
    m.date = date.toMSecsSinceEpoch();
    return m;
}

// Flattens rows to one string each, the label text or the mail id, so a single comparison checks
// both the order and the places of the labels.
QStringList shape(const QList<ListRow> &rows)
{
    QStringList out;
    for (const ListRow &row : rows)
        out << (row.isGroup() ? row.group : QString::number(row.mail.id));
    return out;
}

Account account(qint64 id, const QString &name)
{
    Account a;
    a.id = id;
    a.displayName = name;
    a.email = QStringLiteral("ben@ornek.com.tr");
    // The value is ARGB with full alpha. The search test expects the same number back as the row's
    // account colour.
    a.colorValue = 0xFF16A34A;
    return a;
}

} // namespace

class TestUiListModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected texts are Turkish, such as "Ocak 2025", so the default locale is set once
    // before the tests instead of being taken from the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey)); }
    void groupsInFrontOfEveryRun();
    void searchResultsAreNotGroupedAndShowTheirPlace();
    void rowTexts();
    void marksStopAtTwo();
    void sameListReloadChangesOnlyWhatDiffers();
    void newAndRemovedMailsAreNarrowChanges();
    void reorderedMailsReset();
    void checkModeRepaintsEveryRowOnce();
};

void TestUiListModel::groupsInFrontOfEveryRun()
{
    RowContext context;
    context.now = kNow;
    // Seen from Thursday 20 March, mail 4 falls on Sunday 16 March and still gets "Bu hafta", so
    // that label is not tied to a week starting on Monday. Mail 3 is from 08:59 the day before and
    // shares the label of mail 2.
    const QList<MailItem> mails{
        mail(1, kNow.addSecs(-3600)),      mail(2, kNow.addDays(-1)),  mail(3, kNow.addDays(-1).addSecs(-60)),
        mail(4, kNow.addDays(-4)),         mail(5, kNow.addDays(-10)), mail(6, QDateTime(QDate(2025, 1, 5), QTime(8, 0))),
        mail(7, kNow.addSecs(-60)), // out of order: "Bugün" again
    };
    QCOMPARE(shape(buildRows(mails, context)),
             QStringList({"Bugün", "1", "Dün", "2", "3", "Bu hafta", "4", "Bu ay", "5", "Ocak 2025", "6", "Bugün", "7"}));
    // Each label's key is unique even when the label repeats.
    const QList<ListRow> rows = buildRows(mails, context);
    // Seven mails and six labels make 13 rows. If the two "Bugün" labels shared a key, the set
    // would hold only 12.
    QSet<QString> keys;
    for (const ListRow &row : rows)
        keys.insert(row.key());
    QCOMPARE(keys.size(), rows.size());
    QVERIFY(buildRows({}, context).isEmpty());
}

void TestUiListModel::searchResultsAreNotGroupedAndShowTheirPlace()
{
    RowContext context;
    context.now = kNow;
    context.searching = true;
    context.accounts = {account(1, QStringLiteral("İş"))};
    MailFolder inbox;
    inbox.id = 10;
    inbox.accountId = 1;
    inbox.name = QStringLiteral("INBOX");
    inbox.role = FolderRole::inbox;
    context.foldersByAccount.insert(1, {inbox});
    MailItem elsewhere = mail(2, kNow.addDays(-30));
    elsewhere.folderId = 99; // a folder the account does not list
    MailItem stranger = mail(3, kNow);
    stranger.accountId = 42; // an account that is gone
    // Three cases of the place text: a known account and folder give "title · folder", an unknown
    // folder leaves the account title alone, and an unknown account leaves it empty.
    const QList<ListRow> rows = buildRows({mail(1, kNow), elsewhere, stranger}, context);
    QCOMPARE(shape(rows), QStringList({"1", "2", "3"}));
    const QString title = context.accounts[0].title();
    QCOMPARE(rows[0].mail.place, title + QStringLiteral(" · ") + inbox.label());
    QCOMPARE(rows[1].mail.place, title);
    QCOMPARE(rows[2].mail.place, QString());
    QCOMPARE(rows[0].mail.accountColor, QColor::fromRgba(0xFF16A34A));
    QVERIFY(!rows[2].mail.accountColor.isValid()); // the delegate paints the theme's primary
}

void TestUiListModel::rowTexts()
{
    RowContext context;
    context.now = kNow;
    // The empty subject and the cleared name force the fallbacks: the address stands in for the
    // sender and "(konu yok)" for the subject.
    MailItem m = mail(1, kNow, QString());
    m.fromName.clear();
    m.seen = true;
    m.needsReply = true;
    m.category = MailCategory::other;
    MailRow row = mailRow(m, context);
    QCOMPARE(row.sender, QStringLiteral("ayse@ornek.com.tr"));
    QCOMPARE(row.subject, QStringLiteral("(konu yok)"));
    QCOMPARE(row.preview, QStringLiteral("Merhaba"));
    QVERIFY(!row.unread);
    QVERIFY(row.awaitingReply && !row.showsCategory() && row.hasChips());
    // needsReply stays true here, so the answered flag alone must end awaitingReply.
    m.answered = true;
    // The snippet is still set, so this shows that a summary takes precedence over it in the
    // preview.
    m.aiSummary = QStringLiteral("Teklif istiyor");
    m.category = MailCategory::customer;
    row = mailRow(m, context);
    QVERIFY(!row.awaitingReply && row.showsCategory());
    QVERIFY(row.aiPreview);
    QCOMPARE(row.preview, QStringLiteral("Teklif istiyor"));
}

void TestUiListModel::marksStopAtTwo()
{
    MailRow row;
    // All three marks apply but only two fit. With important gone, the attachment mark moves up
    // into the free place.
    row.important = row.flagged = row.hasAttachments = true;
    QCOMPARE(rowMarks(row), QList<RowMark>({RowMark::important, RowMark::flagged}));
    row.important = false;
    QCOMPARE(rowMarks(row), QList<RowMark>({RowMark::flagged, RowMark::attachment}));
}

void TestUiListModel::sameListReloadChangesOnlyWhatDiffers()
{
    RowContext context;
    context.now = kNow;
    QList<MailItem> mails;
    // Ten minutes apart, the oldest mail is from 05:40 the same day, so all twenty sit under one
    // label.
    for (int i = 1; i <= 20; ++i)
        mails << mail(i, kNow.addSecs(-600 * i));
    MailListModel model;
    // The tester listens to the model's signals and checks its consistency at each change,
    // reporting violations as test failures.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows(buildRows(mails, context));
    // The spies start after the first fill, so its signals are not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    model.setRows(buildRows(mails, context));
    QCOMPARE(resets.size() + inserts.size() + removals.size() + changes.size(), 0);
    // One mail read elsewhere: that row alone.
    mails[4].seen = true;
    model.setRows(buildRows(mails, context));
    QCOMPARE(changes.size(), 1);
    // Ids start at 1, so the mail changed at index 4 has id 5.
    const int row = model.rowOfMail(5);
    // The first two arguments of dataChanged are the top left and bottom right index; equal rows
    // mean a single row was repainted.
    QCOMPARE(changes[0][0].toModelIndex().row(), row);
    QCOMPARE(changes[0][1].toModelIndex().row(), row);
    QVERIFY(!model.rowAt(row).mail.unread);
    QCOMPARE(resets.size() + inserts.size() + removals.size(), 0);
}

void TestUiListModel::newAndRemovedMailsAreNarrowChanges()
{
    RowContext context;
    context.now = kNow;
    QList<MailItem> mails;
    for (int i = 1; i <= 10; ++i)
        mails << mail(i, kNow.addDays(-i)); // one group change after the first rows
    MailListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows(buildRows(mails, context));
    const QStringList before = shape(model.rows());
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);

    // Two new mails of today arrive on top, under a new "Bugün" label.
    mails.prepend(mail(12, kNow.addSecs(-60)));
    // Prepended last because it is the newer of the two; the list must stay newest first.
    mails.prepend(mail(11, kNow.addSecs(-30)));
    model.setRows(buildRows(mails, context));
    QCOMPARE(resets.size(), 0);
    QCOMPARE(inserts.size(), 1);
    // The arguments of rowsInserted are parent, first and last, so 0 to 2 is three rows in one
    // block.
    QCOMPARE(inserts[0][1].toInt(), 0);
    QCOMPARE(inserts[0][2].toInt(), 2); // label and two mails
    QCOMPARE(shape(model.rows()), QStringList({"Bugün", "11", "12"}) + before);

    // Two mails in the middle go (deleted elsewhere).
    mails.removeIf([](const MailItem &m) { return m.id == 4 || m.id == 5; });
    model.setRows(buildRows(mails, context));
    QCOMPARE(resets.size(), 0);
    QCOMPARE(removals.size(), 1);
    // Last minus first is 1 for two rows, so both mails leave in one signal.
    QCOMPARE(removals[0][2].toInt() - removals[0][1].toInt(), 1);
    QCOMPARE(shape(model.rows()), shape(buildRows(mails, context)));
    // Mail 6 has moved down by three rows and up by two since the first fill; comparing with a
    // scan of the rows catches a stale lookup.
    QCOMPARE(model.rowOfMail(6), int(shape(model.rows()).indexOf(QStringLiteral("6"))));
    QCOMPARE(model.rowOfMail(4), -1);
}

void TestUiListModel::reorderedMailsReset()
{
    RowContext context;
    context.now = kNow;
    // Searching leaves out the date labels, so the swap of the two mails is the only difference.
    context.searching = true;
    MailListModel model;
    model.setRows(buildRows({mail(1, kNow), mail(2, kNow)}, context));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setRows(buildRows({mail(2, kNow), mail(1, kNow)}, context));
    QCOMPARE(resets.size(), 1);
    QCOMPARE(shape(model.rows()), QStringList({"2", "1"}));
}

void TestUiListModel::checkModeRepaintsEveryRowOnce()
{
    RowContext context;
    context.now = kNow;
    MailListModel model;
    // One label and three mails make four rows, so the full repaint runs from row 0 to row 3,
    // label included.
    model.setRows(buildRows({mail(1, kNow), mail(2, kNow), mail(3, kNow)}, context));
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    model.setChecked({2}); // every row shows its checkbox now
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0][0].toModelIndex().row(), 0);
    QCOMPARE(changes[0][1].toModelIndex().row(), model.rowCount() - 1);
    // The call takes the whole set of checked ids, not an addition. Mail 2 was already checked, so
    // only the row of mail 3 differs.
    model.setChecked({2, 3}); // one more: that row alone
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes[1][0].toModelIndex().row(), model.rowOfMail(3));
    QVERIFY(model.isChecked(3) && model.anyChecked());
}

// The test class is declared in this .cpp, so the .moc include after this line has to supply its
// meta-object code.
QTEST_MAIN(TestUiListModel)
#include "test_ui_list_model.moc"
