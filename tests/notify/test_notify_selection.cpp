// Which new mails raise an alert and what the alert says: freshness, seen, folder, account
// (muted, local, disabled, unknown), the filter, the content setting, the order; the test alert.
#include "notify/alert_selection.h"

#include <QTest>

namespace {

// A fixed time in milliseconds, passed to selectAlerts as the start, so no result depends on the
// real clock.
constexpr qint64 kStart = 1740992400000LL; // when the notifier started
constexpr qint64 kMinute = 60'000;

struct Fixture {
    AlertSources sources;

    Fixture()
    {
        // Folders 10, 20, 30 and 40 are the inboxes that the tests pair with accounts 1 to 4, and
        // 11 is a sent folder. The map holds roles alone; which account a mail belongs to comes
        // from the mail itself.
        sources.folderRoles = {{10, FolderRole::inbox}, {11, FolderRole::sent}, {20, FolderRole::inbox},
                               {30, FolderRole::inbox}, {40, FolderRole::inbox}};
        sources.accounts = {account(1, AccountKind::imap), account(2, AccountKind::local), account(3, AccountKind::api, false),
                            account(4, AccountKind::api)};
    }
    static Account account(qint64 id, AccountKind kind, bool enabled = true)
    {
        Account a;
        a.id = id;
        a.kind = kind;
        a.enabled = enabled;
        a.email = QStringLiteral("hesap%1@ornek.test").arg(id);
        // The id ends up in the low bits, so account 1 has the colour 0xff000001 and each account
        // can be recognised by it.
        a.colorValue = 0xff000000 + id;
        return a;
    }
    // A fresh unread mail of account 1 in its inbox.
    MailItem &mail(qint64 id, qint64 accountId = 1, qint64 folderId = 10)
    {
        MailItem m;
        m.id = id;
        m.accountId = accountId;
        m.folderId = folderId;
        m.fromName = QStringLiteral("Mehmet Kaya");
        m.fromEmail = QStringLiteral("mehmet@ornek.test");
        m.subject = QStringLiteral("Rapor %1").arg(id);
        m.snippet = QStringLiteral("Ekte bu haftanın rakamları");
        // A higher id is a newer mail: 1 is a minute after the start, 9 is nine minutes after it.
        m.date = kStart + id * kMinute;
        sources.mails.insert(id, m);
        // Returns the stored entry, not the local copy, so a test can change single fields in
        // place. Do so before adding the next mail, which may move the entries.
        return sources.mails[id];
    }
    // Reduces the alerts to mail ids in the order they were returned, so a comparison checks the
    // choice and the order together.
    QList<qint64> select(const QList<qint64> &ids, const NotifySettings &settings = {}) const
    {
        QList<qint64> out;
        for (const NotifyItem &item : selectAlerts(ids, sources, settings, kStart))
            out << item.mailId;
        return out;
    }
};

} // namespace

class TestNotifySelection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void whichMails()
    {
        Fixture f;
        f.mail(1);
        f.mail(2).seen = true;
        // Six minutes before the start is too old, while mail 4, four minutes before it, still
        // counts.
        f.mail(3).date = kStart - 6 * kMinute; // older than five minutes before the start
        f.mail(4).date = kStart - 4 * kMinute;
        f.mail(5, 1, 11);                       // in Sent
        // Folder 99 has no role in the map, so the mail cannot be shown to lie in an inbox and
        // raises nothing.
        f.mail(6, 1, 99);                       // a folder that is gone
        f.mail(7, 2, 20);                       // a local archive account
        f.mail(8, 3, 30);                       // a disabled account
        f.mail(9, 4, 40);
        // The folder is a known inbox, so the unknown account is the sole reason to leave this
        // mail out.
        f.mail(10, 77, 10);                     // an account that is gone
        // Newest first; an id without a stored mail is skipped.
        QCOMPARE(f.select({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 555}), (QList<qint64>{9, 1, 4}));
        // A muted account never raises one.
        QCOMPARE(f.select({1, 4, 9}, NotifySettings{}.copyWith({.mutedAccounts = std::set<qint64>{1}})), QList<qint64>{9});
    }

    void filters()
    {
        Fixture f;
        // Each of the first two mails meets one filter and the third meets neither, so a filter
        // that lets too much through shows up.
        f.mail(1).important = true;
        f.mail(2).category = MailCategory::customer;
        f.mail(3);
        QCOMPARE(f.select({1, 2, 3}, NotifySettings{}.copyWith({.filter = NotifyFilter::important})), QList<qint64>{1});
        QCOMPARE(f.select({1, 2, 3}, NotifySettings{}.copyWith({.filter = NotifyFilter::customers})), QList<qint64>{2});
        QCOMPARE(f.select({1, 2, 3}).size(), 3);
    }

    void content_data()
    {
        QTest::addColumn<int>("content");
        QTest::addColumn<QString>("fromName");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QStringList>("shown"); // title, subject, preview
        // The subject comes with blanks and a line end around it, which are trimmed away.
        QTest::newRow("full") << int(NotifyContent::full) << "Mehmet Kaya" << " Rapor \n"
                              << QStringList{"Mehmet Kaya", "Rapor", "Ekte bu haftanın rakamları"};
        QTest::newRow("subject") << int(NotifyContent::subject) << "Mehmet Kaya" << "Rapor"
                                 << QStringList{"Mehmet Kaya", "Rapor", ""};
        // Hidden content gives neither sender nor subject: a fixed title stands in for one and the
        // account's own address for the other.
        QTest::newRow("hidden") << int(NotifyContent::hidden) << "Mehmet Kaya" << "Rapor"
                                << QStringList{"Yeni mail", "hesap1@ornek.test", ""};
        // A name of nothing but blanks counts as missing and gives way to the sender's address. A
        // blank subject becomes a placeholder.
        QTest::newRow("no name, no subject") << int(NotifyContent::full) << "  " << " "
                                             << QStringList{"mehmet@ornek.test", "(konu yok)", "Ekte bu haftanın rakamları"};
        // Outside text is shown as one line of plain text: breaks become blanks, markup stays text.
        QTest::newRow("line breaks and markup") << int(NotifyContent::full) << "<b>Kaya</b>\nLtd" << "a\r\nb\tc"
                                                << QStringList{"<b>Kaya</b> Ltd", "a  b c", "Ekte bu haftanın rakamları"};
    }
    void content()
    {
        QFETCH(int, content);
        QFETCH(QString, fromName);
        QFETCH(QString, subject);
        QFETCH(QStringList, shown);
        Fixture f;
        // A reference into f.sources, so the changes below are what selectAlerts reads.
        MailItem &m = f.mail(1);
        m.fromName = fromName;
        m.subject = subject;
        m.important = true;
        const QList<NotifyItem> items = selectAlerts({1}, f.sources, NotifySettings{}.copyWith({.content = NotifyContent(content)}), kStart);
        QCOMPARE(items.size(), 1);
        const NotifyItem &item = items[0];
        // In the last row CR and LF each turn into a blank of their own, so "a\r\nb" is shown with
        // two blanks between the letters.
        QCOMPARE((QStringList{item.title, item.subject, item.preview}), shown);
        QCOMPARE(item.mailId, 1);
        QCOMPARE(item.accountId, 1);
        QCOMPARE(item.account, QStringLiteral("hesap1@ornek.test"));
        QCOMPARE(item.color, 0xff000001u);
        QCOMPARE(item.date, m.date);
        // The mark for important mail is kept at every content setting, hidden included.
        QVERIFY(item.important);
        QVERIFY(!item.test);
    }

    void testAlertTakesFirstAccountThatIsNotLocal()
    {
        // The local account stands first and has to be passed over. The one after it is disabled,
        // which would keep its mails from raising an alert but does not matter for a test.
        const QList<Account> accounts{Fixture::account(2, AccountKind::local), Fixture::account(3, AccountKind::api, false)};
        const NotifyItem item = testAlert(accounts, kStart);
        QCOMPARE(item.accountId, 3); // disabled ones count
        QCOMPARE(item.account, QStringLiteral("hesap3@ornek.test"));
        QCOMPARE(item.title, QStringLiteral("Tolvi Yazılım"));
        QCOMPARE(item.subject, QStringLiteral("Bildirim denemesi"));
        QVERIFY(item.test);
        // No stored mail stands behind a test alert, so its id is 0.
        QCOMPARE(item.mailId, 0);
        // With nothing but a local account there is none to name: the id is 0, and an example
        // address and the default colour fill the alert.
        const NotifyItem none = testAlert({Fixture::account(2, AccountKind::local)}, kStart);
        QCOMPARE(none.accountId, 0);
        QCOMPARE(none.account, QStringLiteral("ornek@example.com"));
        QCOMPARE(none.color, NotifyItem::kDefaultColor);
        // An account stored without a colour is marked in the default one.
        Account colourless = Fixture::account(5, AccountKind::imap);
        colourless.colorValue = 0;
        QCOMPARE(testAlert({colourless}, kStart).color, NotifyItem::kDefaultColor);
        // Alerts for real mail follow the same colour rule as the test alert.
        QCOMPARE(alertFor(MailItem{}, colourless, NotifyContent::full).color, NotifyItem::kDefaultColor);
    }
};

QTEST_GUILESS_MAIN(TestNotifySelection)
#include "test_notify_selection.moc"
