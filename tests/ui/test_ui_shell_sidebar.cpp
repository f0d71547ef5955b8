// The sidebar: its rows from the state (expansion, counts, warnings, archives, nested folders),
// the model's in-place updates, the widget's clicks, keys and badge, and screenshots.
#include "core/version.h"
#include "state/state_rig.h"
#include "support/recording_window_services.h"
#include "ui/key_steps.h"
#include "ui/commands/window_commands.h"
#include "ui/folder_tree.h"
#include "ui/sidebar/sidebar.h"
#include "ui/sidebar/sidebar_delegate.h"
#include "ui/sidebar/sidebar_model.h"
#include "ui/sidebar/sidebar_view.h"
#include "ui/sidebar/sidebar_view_model.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// The tests put this colour into SidebarInput::dangerColor and expect the same value back on the
// row of the important view, which shows that the view model takes the colour from its input and
// not from a theme.
const QColor kDanger(0xB3, 0x26, 0x1E);

// Builds an account in memory, without a store. ownerEmail is empty unless given; archives() fills
// it to tie a local account to its owner. The default name and colour are the same for every
// account, so tests tell accounts apart by id or address.
Account account(qint64 id, AccountKind kind, const QString &email, const QString &ownerEmail = {},
                const QString &displayName = QStringLiteral("Deneme Kişi"))
{
    Account a;
    a.id = id;
    a.kind = kind;
    a.email = email;
    a.ownerEmail = ownerEmail;
    a.displayName = displayName;
    a.colorValue = 0xFF2563EB;
    return a;
}

// Builds a folder in memory. Its name is the last part of the path after a slash, so
// "Projeler/2024/Mart" is named "Mart" and "INBOX" keeps its whole path. A path with another
// delimiter is not split here, which is why the tree tests set the name again themselves.
MailFolder folder(qint64 id, qint64 accountId, const QString &path, FolderRole role = FolderRole::other, qint64 unread = 0)
{
    MailFolder f;
    f.id = id;
    f.accountId = accountId;
    f.path = path;
    f.name = path.section(QLatin1Char('/'), -1);
    f.role = role;
    f.unread = unread;
    return f;
}

// Accounts 1..n, each with an inbox (id 100 × account).
SidebarInput inputWith(int accounts)
{
    SidebarInput in;
    in.dangerColor = kDanger;
    // Accounts count from 1, since their ids also make the row keys: account 2 gives "account:2",
    // and its inbox "folder:200". Inboxes lie 100 apart, so a test can add folders 101, 102 and so
    // on to the first account without meeting the second one's inbox. With 0 accounts only the
    // colour is set.
    for (int i = 1; i <= accounts; ++i) {
        in.accounts << account(i, AccountKind::imap, QStringLiteral("kisi%1@ornek.test").arg(i));
        in.foldersByAccount[i] = {folder(100 * i, i, QStringLiteral("INBOX"), FolderRole::inbox)};
    }
    return in;
}

// Returns a pointer into the list passed in, or null when no row has the key; the tests use null
// to show that a row is absent. The pointer lives no longer than the list: a temporary from
// vm.rows() is fine within one expression, but a kept pointer must be fetched again after the list
// is reassigned.
const SidebarRow *rowOf(const QList<SidebarRow> &rows, const QString &key)
{
    for (const SidebarRow &row : rows)
        if (row.key == key)
            return &row;
    return nullptr;
}

// Gives the keys in row order, so one comparison checks both which rows exist and how they are
// arranged.
QStringList keysOf(const QList<SidebarRow> &rows)
{
    QStringList keys;
    for (const SidebarRow &row : rows)
        keys << row.key;
    return keys;
}

QString screenshotDir()
{
    // The area is a macro that comes from the build, not from this source. mkpath also creates
    // missing parents and succeeds when the directory exists, so it can run before every picture.
    const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
    QDir().mkpath(dir);
    return dir;
}

// A started state on a real store with three accounts: an IMAP account with nested folders and
// an Outlook archive imported from it, an account on our service, and an IMAP account whose
// sign-in expired. Four accounts in all, so they start collapsed. The sidebar sits in a themed
// window of the given width.
struct SidebarRig {
    // The order of these members matters. C++ destroys them in reverse, so the window goes first,
    // with the sidebar that its layout holds, and the services and the state they were built on go
    // after it.
    StateRig rig;
    RecordingWindowServices services;
    Account work, service, old, archive;
    // Store ids of the work account's folders that the tests name. Row keys are made from them, so
    // they are kept as the store hands them out and not assumed.
    qint64 projects = 0, march = 0, sent = 0, offers = 0;
    QWidget window;
    Sidebar *sidebar = nullptr;
    WindowCommands *commands = nullptr;

    // The default width of 280 lies above the 258 at which the badge appears. The steps run in a
    // fixed order: the store is filled, the state is started, one sync is made to fail, and only
    // then is the sidebar built on the result.
    explicit SidebarRig(int width = 280, Brightness brightness = Brightness::light, int height = 820)
    {
        // The capitals differ from the archive's ownerEmail below, and the archive is still
        // expected under this account, so every test that opens an archive row here also relies on
        // the owner being matched without regard to case.
        work = rig.addAccount(AccountKind::imap, QStringLiteral("Ben@OrnekFirma.com.tr"));
        service = rig.addAccount(AccountKind::api, QStringLiteral("ayse@tolvi.com.tr"));
        old = rig.addAccount(AccountKind::imap, QStringLiteral("eski@posta.test"));
        Account a;
        a.kind = AccountKind::local;
        a.email = QStringLiteral("ben@ornekfirma.com.tr");
        a.ownerEmail = QStringLiteral("ben@ornekfirma.com.tr");
        a.displayName = QStringLiteral("Outlook 2019 yedeği");
        a.colorValue = 0xFF9333EA;
        // The archive is written straight to the store because it needs an owner and a name of its
        // own. It is then read back by the new id, so that the kept copy carries the id the tests
        // build keys from.
        archive = rig.db->account(rig.db->insertAccount(a)).value();
        rig.db->upsertFolder(*archive.id, QStringLiteral("Gelen Kutusu"), QStringLiteral("Gelen Kutusu"), FolderRole::inbox);

        const qint64 w = *work.id;
        sent = rig.db->upsertFolder(w, QStringLiteral("Sent"), QStringLiteral("Sent"), FolderRole::sent).id;
        // Three folders, each inside the one before, give levels 0, 1 and 2. Between the inbox and
        // "Mart" the cursor passes Sent, Projeler and 2024, so the key sequences in
        // keyboard_data() need four Downs to reach "Mart". Another folder added above it would
        // shift those counts.
        projects = rig.db->upsertFolder(w, QStringLiteral("Projeler"), QStringLiteral("Projeler"), FolderRole::other).id;
        rig.db->upsertFolder(w, QStringLiteral("Projeler/2024"), QStringLiteral("2024"), FolderRole::other);
        march = rig.db->upsertFolder(w, QStringLiteral("Projeler/2024/Mart"), QStringLiteral("Mart"), FolderRole::other).id;
        // Two folders whose parent is no folder on the server.
        offers = rig.db->upsertFolder(w, QStringLiteral("Teklifler/2026"), QStringLiteral("2026"), FolderRole::other).id;
        rig.db->upsertFolder(w, QStringLiteral("Teklifler/Açık"), QStringLiteral("Açık"), FolderRole::other);
        // Mail without a folder goes to the account's inbox and is unread unless is_seen is set.
        // The work inbox thus holds 4 unread: these three and the customer's mail below. The two
        // read ones add nothing to it but still count in their views. Changing this seed means
        // changing the numbers in clicksAndCounts() and reactsToItsAspectsOnly().
        for (int i = 0; i < 3; ++i)
            rig.addMail(w, QStringLiteral("Teklif %1").arg(i));
        for (int i = 0; i < 5; ++i)
            rig.addMail(w, QStringLiteral("Mart raporu %1").arg(i), {}, march);
        // This mail is unread as well, yet the Sent row is expected to show 0, because a folder
        // with the sent role never shows a count.
        rig.addMail(w, QStringLiteral("Gönderilen"), {}, sent);
        // Read mails that still await a reply or carry a flag.
        rig.addMail(w, QStringLiteral("Yanıt bekliyor"), {{QStringLiteral("is_seen"), 1}, {QStringLiteral("needs_reply"), 1}});
        rig.addMail(w, QStringLiteral("Bayraklı"), {{QStringLiteral("is_seen"), 1}, {QStringLiteral("is_flagged"), 1}});
        rig.addMail(w, QStringLiteral("Müşteri"), {{QStringLiteral("category"), QStringLiteral("customer")}});
        rig.addMail(*service.id, QStringLiteral("Hoş geldiniz"));
        rig.addMail(*old.id, QStringLiteral("Eski"), {{QStringLiteral("is_seen"), 1}});
        // Unread, but in the archive's own inbox. The folded work account must still show 4 and
        // not 5.
        rig.addMail(*archive.id, QStringLiteral("Arşivden"));

        rig.start();
        // The failure is set up right before the one sync that is to meet it. A 401 is what makes
        // the sidebar ask for a new sign-in on this account, which the warning and tooltip tests
        // look for.
        rig.fake.failNext(FakeMailBackend::Op::sync, FakeMailBackend::apiFailure(401, QStringLiteral("unauthorized"),
                                                                                 QStringLiteral("Oturum süresi doldu.")));
        QCOMPARE(failureTextOf(rig.state->sync().syncAccountNow(old)), QStringLiteral("Oturum süresi doldu."));
        // The list is waited for before the sidebar is built, so the tests start from loaded
        // counts and not from a read still under way.
        wait(rig.state->list().refresh());

        applyTheme(&window, buildTheme(brightness));
        window.resize(width, height);
        auto *layout = new QVBoxLayout(&window);
        // Without margins the sidebar is exactly as wide as the window. buttonsAndBadge() depends
        // on that, as it sets the window to 257 and 258 pixels to test the sidebar's own width.
        layout->setContentsMargins(0, 0, 0, 0);
        commands = new WindowCommands(*rig.state, services, &window);
        sidebar = new Sidebar(*rig.state, *commands, &window);
        layout->addWidget(sidebar);
        window.show();
        // Clicks, row rectangles and visibility checks need a window that is shown and laid out,
        // so the rig is ready only after this.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    SidebarModel *model() const { return sidebar->model(); }
    SidebarView *view() const { return sidebar->view(); }
    // Looks up a widget anywhere below the sidebar by its type and object name, and gives null
    // when none matches. The names are therefore part of what these tests hold fixed.
    template <typename T>
    T *find(const char *name) const { return sidebar->findChild<T *>(QString::fromLatin1(name)); }
    // Null when the key has no row, which is how tests check that a folded account hides its
    // folders. The pointer leads into the model's rows, so the tests ask for the row again after
    // each click instead of keeping it.
    const SidebarRow *row(const QString &key) const
    {
        const int at = model()->rowOfKey(key);
        return at < 0 ? nullptr : &model()->rowAt(at);
    }
    // Scrolls before measuring, because visualRect() is in viewport coordinates and changes with
    // the scroll position. A rectangle taken earlier may be out of date once another row has been
    // scrolled to.
    QRect rectOf(const QString &key) const
    {
        view()->scrollTo(model()->index(model()->rowOfKey(key)));
        return view()->visualRect(model()->index(model()->rowOfKey(key)));
    }
    // The key is checked first, because a missing row would give an invalid index with an empty
    // rectangle, and the click would land somewhere unrelated. The event goes to the viewport,
    // which is the widget that receives an item view's mouse input.
    void click(const QString &key) const
    {
        QVERIFY2(model()->rowOfKey(key) >= 0, qPrintable(key));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, rectOf(key).center());
    }
    void shot(const QString &name)
    {
        // Pending events are handled first so that queued layout and repaint work is in the
        // picture.
        QCoreApplication::processEvents();
        QVERIFY(window.grab().save(screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    // A row's key with the rig's names in it: "account:work", "folder:march", "folder:inbox"
    // (the work account's), "folder:archive" (the archive's inbox under the work account).
    QString keyOf(QString key)
    {
        // The short names are replaced together with their prefix, so "view:inbox" stays as it is
        // while "folder:inbox" changes. With a work account of id 1 and an archive inbox of id 9,
        // "folder:archive" becomes "folder:9:under:1". Replaced parts hold numbers, so a later
        // replacement cannot hit them, and a key without a short name comes back unchanged.
        const QString w = QString::number(*work.id);
        key.replace(QLatin1String("folder:archive"), QStringLiteral("folder:%1:under:%2").arg(rig.inboxOf(*archive.id)).arg(w));
        key.replace(QLatin1String("folder:inbox"), QStringLiteral("folder:%1").arg(rig.inboxOf(*work.id)));
        key.replace(QLatin1String("folder:march"), QStringLiteral("folder:%1").arg(march));
        key.replace(QLatin1String("folder:projects"), QStringLiteral("folder:%1").arg(projects));
        key.replace(QLatin1String("folder:offers"), QStringLiteral("folder:%1").arg(offers));
        key.replace(QLatin1String("account:work"), QStringLiteral("account:") + w);
        key.replace(QLatin1String("account:old"), QStringLiteral("account:%1").arg(*old.id));
        return key;
    }
    // The cursor is the view's current index, which arrow keys move. It is separate from the
    // selection, which marks the list's source. An empty string means there is no cursor.
    QString cursorKey() const
    {
        const QModelIndex current = view()->currentIndex();
        return current.isValid() ? model()->rowAt(current.row()).key : QString();
    }
    // Returns every selected key and not just the first, so comparing with a list of one also
    // proves that no second row stayed selected.
    QStringList selectedKeys() const
    {
        QStringList keys;
        for (const QModelIndex &index : view()->selectionModel()->selectedIndexes())
            keys << model()->rowAt(index.row()).key;
        return keys;
    }
};

} // namespace

// The tests climb three layers: SidebarViewModel turns a hand-made SidebarInput into rows,
// SidebarModel takes rows and signals the differences, and the Sidebar widget runs over a started
// state in SidebarRig. Qt Test runs the slots in the order they are declared and feeds each one
// from the slot of the same name with _data, where there is one. Every test builds its own view
// model or rig, so no expansion or selection carries over.
class TestUiShellSidebar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The screens' delays stay as shipped: the resting tip's delay is what a test here shows.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey)); }

    // ---- the rows

    void firstTimeExpansion_data()
    {
        // The data lies on both sides of the limit: 3 accounts is the last number that starts
        // expanded, and 4 the first that starts collapsed.
        QTest::addColumn<int>("atStart");
        QTest::addColumn<bool>("expanded");
        QTest::newRow("two") << 2 << true;
        QTest::newRow("three") << 3 << true;
        QTest::newRow("four") << 4 << false;
        QTest::newRow("five") << 5 << false;
    }

    // Three accounts or fewer at start are expanded, more are not; the rule runs at the first
    // build that sees accounts, once, so an account added later starts collapsed.
    void firstTimeExpansion()
    {
        QFETCH(int, atStart);
        QFETCH(bool, expanded);
        SidebarViewModel vm;
        // A build without accounts must not use up the one-time rule. Otherwise a sidebar built
        // before its accounts are loaded would have decided already, and the real accounts would
        // all count as added later.
        vm.rows(inputWith(0));
        QVERIFY(!vm.initialised());
        SidebarInput in = inputWith(atStart);
        QList<SidebarRow> rows = vm.rows(in);
        QVERIFY(vm.initialised());
        for (int i = 1; i <= atStart; ++i) {
            QCOMPARE(rowOf(rows, QStringLiteral("account:%1").arg(i))->expanded, expanded);
            QCOMPARE(rowOf(rows, QStringLiteral("folder:%1").arg(100 * i)) != nullptr, expanded);
        }

        in = inputWith(atStart + 1);
        // Starting from 2, this makes three accounts, which would be few enough to expand. The new
        // one is collapsed all the same, since the rule has already run, and account 1 keeps the
        // state it had.
        rows = vm.rows(in);
        QVERIFY(!rowOf(rows, QStringLiteral("account:%1").arg(atStart + 1))->expanded);
        QCOMPARE(rowOf(rows, QStringLiteral("account:1"))->expanded, expanded);

        vm.toggle(atStart + 1);
        QVERIFY(rowOf(vm.rows(in), QStringLiteral("account:%1").arg(atStart + 1))->expanded);
        // After a reset the next build decides afresh from the present number. From 2 accounts at
        // start there are now 3, so account 1 is expanded; from 3 there are now 4, so it is
        // collapsed although it was expanded a moment ago.
        vm.reset();
        QCOMPARE(rowOf(vm.rows(in), QStringLiteral("account:1"))->expanded, atStart + 1 <= 3);
    }

    // The account shows its inbox's unread mail, bold, only while collapsed; expanded, the
    // folders show their own counts. Sent, drafts, junk, trash and archive folders never do.
    void accountAndFolderCounts()
    {
        SidebarInput in = inputWith(1);
        in.foldersByAccount[1] = {folder(100, 1, QStringLiteral("INBOX"), FolderRole::inbox, 3),
                                  folder(101, 1, QStringLiteral("Sent"), FolderRole::sent, 4),
                                  folder(102, 1, QStringLiteral("Drafts"), FolderRole::drafts, 1),
                                  folder(103, 1, QStringLiteral("Archive"), FolderRole::archive, 2),
                                  folder(104, 1, QStringLiteral("Müşteriler"), FolderRole::other, 5),
                                  folder(105, 1, QStringLiteral("Junk"), FolderRole::junk, 6),
                                  folder(106, 1, QStringLiteral("Trash"), FolderRole::trash, 7)};
        SidebarViewModel vm;
        // This build uses up the first-time rule, which expands a lone account, so the toggle that
        // follows folds it. Without it, the rule would first run in the build under test.
        vm.rows(in);
        vm.toggle(1);
        QList<SidebarRow> rows = vm.rows(in);
        const SidebarRow *header = rowOf(rows, QStringLiteral("account:1"));
        QVERIFY(!header->expanded);
        // The header counts the inbox alone: 3, without the 5 in Müşteriler or the 6 in Junk.
        QCOMPARE(header->count, 3);
        QVERIFY(header->bold);
        QVERIFY(!rowOf(rows, QStringLiteral("folder:100")));

        vm.toggle(1);
        rows = vm.rows(in);
        header = rowOf(rows, QStringLiteral("account:1"));
        // Unfolded, the header hands its number to the inbox row but stays bold, so bold follows
        // the inbox's unread mail and not the number shown.
        QCOMPARE(header->count, 0);
        QVERIFY(header->bold);
        // Pairs of folder id and expected count. Only the inbox and the ordinary folder show
        // theirs; the other five have unread mail and must still give 0.
        const QList<std::pair<qint64, qint64>> counts{{100, 3}, {101, 0}, {102, 0}, {103, 0}, {104, 5}, {105, 0}, {106, 0}};
        for (const auto &[id, count] : counts)
            QCOMPARE(rowOf(rows, QStringLiteral("folder:%1").arg(id))->count, count);
        QCOMPARE(rowOf(rows, QStringLiteral("folder:101"))->icon, QStringLiteral("send"));
        // The folders follow their header, in the state's order.
        const int at = int(keysOf(rows).indexOf(QStringLiteral("account:1")));
        QCOMPARE(rows.mid(at + 1, 7).first().key, QStringLiteral("folder:100"));
        QCOMPARE(rows.mid(at + 1, 7).last().key, QStringLiteral("folder:106"));

        // Müşteriler still has 5 unread, so this shows that mail outside the inbox does not make
        // the header bold.
        in.foldersByAccount[1][0].unread = 0;
        QVERIFY(!rowOf(vm.rows(in), QStringLiteral("account:1"))->bold);
    }

    void warning_data()
    {
        QTest::addColumn<bool>("relogin");
        QTest::addColumn<QString>("lastError");
        QTest::addColumn<QString>("warning");
        QTest::newRow("none") << false << QString() << QString();
        QTest::newRow("sync error") << false << QStringLiteral("Sunucuya bağlanılamadı") << QStringLiteral("Sunucuya bağlanılamadı");
        QTest::newRow("sign-in beats the error") << true << QStringLiteral("Sunucuya bağlanılamadı")
                                                 << QStringLiteral("Yeniden giriş gerekli");
        QTest::newRow("sign-in alone") << true << QString() << QStringLiteral("Yeniden giriş gerekli");
    }

    // Account 2 gets the trouble and account 1 stays clean, so a warning put on the wrong row or
    // on all rows is caught. When both causes apply, the sign-in text replaces the sync error,
    // since a row holds a single warning.
    void warning()
    {
        QFETCH(bool, relogin);
        QFETCH(QString, lastError);
        QFETCH(QString, warning);
        SidebarInput in = inputWith(2);
        // A null string in the data means that no error was ever set, so the field is left alone
        // and not filled with an empty text.
        if (!lastError.isNull())
            in.accounts[1].lastError = lastError;
        if (relogin)
            in.reloginNeeded.insert(2);
        SidebarViewModel vm;
        const QList<SidebarRow> rows = vm.rows(in);
        // A missing warning is turned into an empty string to compare it with the data. For
        // account 1 the next check is stricter: the optional itself must be empty.
        QCOMPARE(rowOf(rows, QStringLiteral("account:2"))->warning.value_or(QString()), warning);
        QVERIFY(!rowOf(rows, QStringLiteral("account:1"))->warning);
    }

    // A local archive whose owner is another account's address (in any case) is listed only
    // under that account, after its folders, with its heading; without an owner among the
    // accounts it is an account of its own, titled with its name.
    void archives()
    {
        SidebarInput in;
        in.dangerColor = kDanger;
        // Account 2 names account 1 as its owner in other letter case, and account 3 names an
        // owner that is not in the list. Both are local, so the owner alone decides where each one
        // is shown.
        in.accounts << account(1, AccountKind::imap, QStringLiteral("Ben@Firma.com.tr"))
                    << account(2, AccountKind::local, QStringLiteral("ben@firma.com.tr"), QStringLiteral("ben@firma.com.tr"),
                               QStringLiteral("Outlook yedeği"))
                    << account(3, AccountKind::local, QStringLiteral("eski@yok.test"), QStringLiteral("eski@yok.test"),
                               QStringLiteral("Eski arşiv"));
        in.foldersByAccount[1] = {folder(10, 1, QStringLiteral("INBOX"), FolderRole::inbox, 2),
                                  folder(11, 1, QStringLiteral("Trash"), FolderRole::trash)};
        in.foldersByAccount[2] = {folder(20, 2, QStringLiteral("Gelen"), FolderRole::inbox, 4),
                                  folder(21, 2, QStringLiteral("Gelen/Projeler"), FolderRole::other, 1)};
        in.foldersByAccount[3] = {folder(30, 3, QStringLiteral("Gelen"), FolderRole::inbox)};
        SidebarViewModel vm;
        const QList<SidebarRow> rows = vm.rows(in);

        QVERIFY(rowOf(rows, QStringLiteral("heading:accounts")));
        // Counts the accounts that have a header of their own: 1 and 3. The attached archive is
        // left out.
        QCOMPARE(rowOf(rows, QStringLiteral("heading:accounts"))->label, QStringLiteral("Hesaplar (2)"));
        QVERIFY(!rowOf(rows, QStringLiteral("account:2")));
        const QStringList keys = keysOf(rows);
        const int at = int(keys.indexOf(QStringLiteral("account:1")));
        QCOMPARE(keys.mid(at, 7), (QStringList{QStringLiteral("account:1"), QStringLiteral("folder:10"), QStringLiteral("folder:11"),
                                             QStringLiteral("archive:2:under:1"), QStringLiteral("folder:20:under:1"),
                                             QStringLiteral("folder:21:under:1"), QStringLiteral("account:3")}));
        // The archive's inbox is not added to its owner's unread.
        vm.toggle(1);
        // Folded, the owner shows the 2 from its own inbox and not 6 with the archive's 4. The
        // rows list fetched earlier is a separate copy, so the checks after this still read the
        // expanded state.
        QCOMPARE(rowOf(vm.rows(in), QStringLiteral("account:1"))->count, 2);
        vm.toggle(1);

        const SidebarRow *heading = rowOf(rows, QStringLiteral("archive:2:under:1"));
        QCOMPARE(heading->label, QStringLiteral("Outlook arşivi"));
        QCOMPARE(heading->tooltip.value_or(QString()),
                 QStringLiteral("Outlook yedeği\nOutlook'tan içe aktarıldı; yalnız bu bilgisayarda, sunucuda değil."));
        QVERIFY(!heading->clickable());
        // Below an archive's heading the levels start at 1 and not at 0, so its top folder is
        // indented under the heading and "Gelen/Projeler" comes out at 2.
        QCOMPARE(rowOf(rows, QStringLiteral("folder:20:under:1"))->level, 1);
        QCOMPARE(rowOf(rows, QStringLiteral("folder:21:under:1"))->level, 2);
        QCOMPARE(rowOf(rows, QStringLiteral("account:3"))->label, QStringLiteral("Eski arşiv"));
        QVERIFY(rowOf(rows, QStringLiteral("folder:30")));

        // A local account under a local one is no archive of it.
        in.accounts[0].kind = AccountKind::local;
        // With its owner turned into a local account, archive 2 gets a header again, which brings
        // the number from 2 to 3.
        QCOMPARE(rowOf(vm.rows(in), QStringLiteral("heading:accounts"))->label, QStringLiteral("Hesaplar (3)"));
    }

    void nestedFolders_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("tip");
        // The level is the number of delimiters in the path, with 4 as the most: "a/b/c/d/e/f" has
        // five and still gives 4. A tooltip with the full path appears once there is at least one
        // delimiter, as the label shows just the last part.
        QTest::newRow("top") << QStringLiteral("Projeler") << 0 << false;
        QTest::newRow("two deep") << QStringLiteral("Projeler/2024/Mart") << 2 << true;
        QTest::newRow("four deep") << QStringLiteral("a/b/c/d/e") << 4 << true;
        QTest::newRow("five deep, clamped") << QStringLiteral("a/b/c/d/e/f") << 4 << true;
        QTest::newRow("other delimiter") << QStringLiteral("Projeler.2024") << 1 << true;
    }

    void nestedFolders()
    {
        QFETCH(QString, path);
        QFETCH(int, level);
        QFETCH(bool, tip);
        SidebarInput in = inputWith(1);
        MailFolder f = folder(7, 1, path);
        // The helper splits at slashes only and would leave "Projeler.2024" whole, so the name is
        // cut here at either delimiter.
        f.name = path.section(QRegularExpression(QStringLiteral("[/.]")), -1);
        in.foldersByAccount[1] << f;
        SidebarViewModel vm;
        const QList<SidebarRow> rows = vm.rows(in);
        const SidebarRow *row = rowOf(rows, QStringLiteral("folder:7"));
        QCOMPARE(row->level, level);
        QCOMPARE(row->label, f.name);
        QCOMPARE(row->icon, QStringLiteral("folder"));
        QCOMPARE(row->tooltip.has_value(), tip);
        if (tip)
            QCOMPARE(*row->tooltip, path);
    }

    // The tree of an account's folders (the sidebar's and the move menus' one builder): given
    // the folders in the state's order, the rows as "level label", a name row of a parent that
    // is no folder marked "*".
    void folderTree_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("rows");
        // The inbox appears under its Turkish label and not as "INBOX", because the label follows
        // the folder's role.
        QTest::newRow("parents present")
            << QStringList{"INBOX", "Projeler", "Projeler/2024", "Projeler/2024/Mart"}
            << QStringList{"0 Gelen Kutusu", "0 Projeler", "1 2024", "2 Mart"};
        // The missing parent gets one name row, placed where its first child stands, and both
        // children share it.
        QTest::newRow("missing parent after a sibling")
            << QStringList{"INBOX", "Müşteriler", "Projeler/2026", "Projeler/Teklifler"}
            << QStringList{"0 Gelen Kutusu", "0 Müşteriler", "0 Projeler*", "1 2026", "1 Teklifler"};
        QTest::newRow("two missing levels") << QStringList{"a/b/c"} << QStringList{"0 a*", "1 b*", "2 c"};
        // A space sorts before a slash, so "Projeler Eski" comes between the parent and its child
        // in the input. The tree must still put 2026 directly under Projeler, so it cannot simply
        // indent the folders in the order they arrive.
        QTest::newRow("a name sorted between parent and child")
            << QStringList{"Projeler", "Projeler Eski", "Projeler/2026"}
            << QStringList{"0 Projeler", "1 2026", "0 Projeler Eski"};
        QTest::newRow("under the inbox") << QStringList{"INBOX", "Sent", "INBOX/Faturalar"}
                                         << QStringList{"0 Gelen Kutusu", "1 Faturalar", "0 Gönderilmiş"};
        // A parent that turns up later must be used as the real folder. If a name row were made as
        // soon as the child was seen, Projeler would appear with a star or twice.
        QTest::newRow("parent listed after its child") << QStringList{"Projeler/2026", "Projeler"}
                                                       << QStringList{"0 Projeler", "1 2026"};
        QTest::newRow("other delimiter") << QStringList{"Projeler.2024", "Projeler.2025"}
                                         << QStringList{"0 Projeler*", "1 2024", "1 2025"};
    }

    void folderTree()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, rows);
        QList<MailFolder> folders;
        for (const QString &path : paths) {
            // Roles are derived from the path because they choose the label: Sent becomes
            // "Gönderilmiş", while a folder with the role other shows its own name.
            const FolderRole role = path == QLatin1String("INBOX") ? FolderRole::inbox
                                    : path == QLatin1String("Sent") ? FolderRole::sent
                                                                     : FolderRole::other;
            MailFolder f = folder(folders.size() + 1, 1, path, role);
            f.name = path.section(QRegularExpression(QStringLiteral("[/.]")), -1);
            folders << f;
        }
        QStringList shown;
        // The leading colons are needed, since this test slot has the same name and would hide the
        // function. Each entry becomes one string: level 0, label Projeler and no folder behind it
        // give "0 Projeler*". Label and star go into a single arg() call, so a percent sign in a
        // label is not taken for a placeholder.
        for (const FolderTreeEntry &entry : ::folderTree(folders))
            shown << QStringLiteral("%1 %2%3").arg(entry.level).arg(entry.label, entry.isFolder() ? QString() : QStringLiteral("*"));
        QCOMPARE(shown, rows);

        // In the sidebar a name row sits at its level and opens nothing.
        SidebarInput in = inputWith(1);
        in.foldersByAccount[1] = folders;
        SidebarViewModel vm;
        // Name rows are found by their "parent:" key. For data without a missing parent the loop
        // checks nothing, and the comparison above carries the test.
        for (const SidebarRow &row : vm.rows(in))
            if (row.key.startsWith(QLatin1String("parent:"))) {
                QVERIFY(!row.clickable());
                QCOMPARE(row.count, 0);
            }
    }

    // The seven views in their order, their counts (0 without an entry), colours and the one
    // selected; a folder is selected when the source is that folder.
    void smartViewsAndSelection()
    {
        SidebarInput in = inputWith(1);
        in.viewCounts = {{SmartView::important, 4}, {SmartView::flagged, 2}};
        in.source = ListSource::ofView(SmartView::customers);
        SidebarViewModel vm;
        QList<SidebarRow> rows = vm.rows(in);
        QCOMPARE(rows.first().label, QStringLiteral("Akıllı kutular"));
        const QStringList labels{QStringLiteral("Önemli"), QStringLiteral("Yanıt bekleyen"), QStringLiteral("Müşteriler"),
                                 QStringLiteral("Tüm gelenler"), QStringLiteral("Şirket içi"),
                                 QStringLiteral("Bülten ve bildirimler"), QStringLiteral("Bayraklı")};
        // Row 0 is the heading, so view i stands at row 1 + i. The labels and kSmartViews must
        // keep the same order; moving a view means changing both, and the fixed row numbers below
        // as well.
        for (int i = 0; i < 7; ++i) {
            const SidebarRow &row = rows.at(1 + i);
            QCOMPARE(row.label, labels.at(i));
            QCOMPARE(row.icon, smartViewIcon(kSmartViews[i]));
            QCOMPARE(row.selected, kSmartViews[i] == SmartView::customers);
            QCOMPARE(row.target->view(), kSmartViews[i]);
        }
        QCOMPARE(rows.at(1).count, 4);
        QCOMPARE(rows.at(7).count, 2);
        QCOMPARE(rows.at(2).count, 0);
        QCOMPARE(rows.at(1).color, std::optional<QColor>(kDanger));
        QCOMPARE(rows.at(3).color, std::optional<QColor>(QColor::fromRgba(0xFF16A34Au)));
        // Row 4 is the view of all incoming mail, which has no colour of its own; the optional is
        // empty rather than holding a default.
        QVERIFY(!rows.at(4).color);
        QVERIFY(!rowOf(rows, QStringLiteral("folder:100"))->selected);

        in.source = ListSource::ofFolder(in.foldersByAccount[1].first());
        rows = vm.rows(in);
        QVERIFY(rowOf(rows, QStringLiteral("folder:100"))->selected);
        // The customers view was selected before. Choosing a folder has to clear it, since the
        // list has one source at a time.
        QVERIFY(!rows.at(3).selected);
    }

    // ---- the model

    // A reload changes only what changed: a count is one dataChanged; expanding inserts the
    // folders in one run and collapsing removes them; nothing resets.
    void modelUpdatesInPlace()
    {
        SidebarInput in = inputWith(2);
        SidebarViewModel vm;
        SidebarModel model;
        // The first fill happens before the spies exist, so they record only the later changes.
        model.setRows(vm.rows(in));
        const int rowCount = model.rowCount();
        QSignalSpy reset(&model, &SidebarModel::modelReset);
        QSignalSpy changed(&model, &SidebarModel::dataChanged);
        QSignalSpy inserted(&model, &SidebarModel::rowsInserted);
        QSignalSpy removed(&model, &SidebarModel::rowsRemoved);

        // A rebuild that gives equal rows must send no signal, or every change in the state would
        // repaint the sidebar and disturb the cursor.
        model.setRows(vm.rows(in));
        QCOMPARE(changed.count() + inserted.count() + removed.count() + reset.count(), 0);

        in.viewCounts[SmartView::inbox] = 7;
        model.setRows(vm.rows(in));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), model.rowOfKey(QStringLiteral("view:inbox")));
        QCOMPARE(model.rowCount(), rowCount);

        // The two folders stand next to each other, so a single rowsInserted covers both. Its
        // arguments are parent, first and last, and last minus first is 1 for two rows.
        in.foldersByAccount[1] << folder(101, 1, QStringLiteral("Projeler")) << folder(102, 1, QStringLiteral("Teklifler"));
        model.setRows(vm.rows(in));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(2).toInt() - inserted.first().at(1).toInt(), 1);

        vm.toggle(1);
        model.setRows(vm.rows(in));
        QCOMPARE(removed.count(), 1);
        // Two folders were added to the account and folding it takes away three, those and its
        // inbox, so one row fewer than at the start remains.
        QCOMPARE(model.rowCount(), rowCount - 1);
        QCOMPARE(reset.count(), 0);
        // Row counts alone would also fit if the wrong rows had been removed, so the keys are
        // compared with a fresh build.
        QCOMPARE(keysOf(model.rows()), keysOf(vm.rows(in)));
    }

    // ---- the widget over a real state

    // Smart view, folder and archive-folder clicks select their source; an account header
    // folds and unfolds its rows; an archive heading does nothing; the counts come from the
    // store (needsReply and flagged include read mail, the sent folder shows none).
    void clicksAndCounts()
    {
        SidebarRig s;
        const qint64 w = *s.work.id;
        const QString header = QStringLiteral("account:%1").arg(w);
        QVERIFY(!s.row(header)->expanded);
        QCOMPARE(s.row(header)->count, 4); // 3 unread and the customer's mail, in the inbox
        QVERIFY(s.row(header)->bold);
        QVERIFY(!s.row(QStringLiteral("folder:%1").arg(s.march)));
        s.click(header);
        QVERIFY(s.row(header)->expanded);
        QCOMPARE(s.row(header)->count, 0);
        // Four accounts are in the store, but the archive sits under the work account, which
        // leaves three.
        QCOMPARE(s.row(QStringLiteral("heading:accounts"))->label, QStringLiteral("Hesaplar (3)"));
        QCOMPARE(s.row(QStringLiteral("view:needsReply"))->count, 1);
        QCOMPARE(s.row(QStringLiteral("view:flagged"))->count, 1);
        QCOMPARE(s.row(QStringLiteral("view:customers"))->count, 1);
        QCOMPARE(s.row(QStringLiteral("folder:%1").arg(s.sent))->count, 0);
        QCOMPARE(s.row(QStringLiteral("folder:%1").arg(s.march))->count, 5);
        QCOMPARE(s.row(QStringLiteral("folder:%1").arg(s.march))->level, 2);
        QCOMPARE(s.row(QStringLiteral("account:%1").arg(*s.old.id))->warning.value_or(QString()),
                 QStringLiteral("Yeniden giriş gerekli"));

        // The source changes with its rows, read on the store's reader.
        s.click(QStringLiteral("folder:%1").arg(s.march));
        QTRY_VERIFY(s.rig.state->list().source().folder());
        QCOMPARE(s.rig.state->list().source().folder()->id, s.march);
        QVERIFY(s.row(QStringLiteral("folder:%1").arg(s.march))->selected);

        s.click(QStringLiteral("view:flagged"));
        QTRY_COMPARE(s.rig.state->list().source().view(), SmartView::flagged);
        QVERIFY(s.row(QStringLiteral("view:flagged"))->selected);
        QVERIFY(!s.row(QStringLiteral("folder:%1").arg(s.march))->selected);

        const QString under = QStringLiteral(":under:%1").arg(w);
        const qint64 archiveInbox = s.rig.inboxOf(*s.archive.id);
        s.click(QStringLiteral("folder:%1").arg(archiveInbox) + under);
        // The source was a view until this click, so folder() can become true only through it.
        // Checking the id without this wait could read the old source.
        QTRY_VERIFY(s.rig.state->list().source().folder());
        QCOMPARE(s.rig.state->list().source().folder()->id, archiveInbox);

        // The spy starts just before the click on the heading, so any signal from the state would
        // come from that click.
        QSignalSpy changed(s.rig.state.get(), &AppState::changed);
        s.click(QStringLiteral("archive:%1").arg(*s.archive.id) + under);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(s.rig.state->list().source().folder()->id, archiveInbox);

        // Folding must take the archive's heading and folders along with the account's own rows,
        // since all of them hang under the same header.
        s.click(header);
        QVERIFY(!s.row(header)->expanded);
        QVERIFY(!s.row(QStringLiteral("folder:%1").arg(s.march)));
        QVERIFY(!s.row(QStringLiteral("archive:%1").arg(*s.archive.id) + under));
        s.click(header);
        QVERIFY(s.row(header)->expanded);
        QVERIFY(s.row(QStringLiteral("folder:%1").arg(s.march)));
    }

    // The rows rebuild on their aspects only, in place: a status or error change leaves the
    // model alone; a mail read changes some rows and resets none.
    void reactsToItsAspectsOnly()
    {
        SidebarRig s;
        // Unfolds the account first, so that there are folder rows to watch, and the spies below
        // do not record the rows this inserts.
        s.click(QStringLiteral("account:%1").arg(*s.work.id));
        QSignalSpy reset(s.model(), &SidebarModel::modelReset);
        QSignalSpy changed(s.model(), &SidebarModel::dataChanged);
        QSignalSpy inserted(s.model(), &SidebarModel::rowsInserted);
        s.rig.state->bars().setStatus(QStringLiteral("Eşitleniyor…"));
        s.rig.state->bars().setErrorText(QStringLiteral("Bir sorun oluştu"));
        // Changes may reach the sidebar through the event queue. Without this, the zero below
        // would prove nothing, as an update could still be waiting.
        deliverQueued();
        QCOMPARE(changed.count() + reset.count() + inserted.count(), 0);
        // Its own aspects without a change in what it shows do not reach the model either.
        const int applied = s.sidebar->snapshotsApplied();
        Q_EMIT s.rig.state->changed(SidebarViewModel::kAspects);
        QCOMPARE(s.sidebar->snapshotsApplied(), applied);
        QCOMPARE(changed.count() + reset.count() + inserted.count(), 0);

        const qint64 w = *s.work.id;
        s.rig.addMail(w, QStringLiteral("Yeni gelen"));
        wait(s.rig.state->list().refresh());
        deliverQueued();
        // The new mail changes several counts at once, yet the sidebar takes over one new set of
        // rows. The inbox goes from 4 to 5 in place, with no row inserted and no reset.
        QCOMPARE(s.sidebar->snapshotsApplied(), applied + 1);
        QVERIFY(changed.count() > 0);
        QCOMPARE(reset.count() + inserted.count(), 0);
        QCOMPARE(s.row(QStringLiteral("folder:%1").arg(s.rig.inboxOf(w)))->count, 5);
    }

    // Tooltips: a nested folder's path, the archive note, an account's warning only over its
    // icon; rows without one have none.
    void toolTips()
    {
        SidebarRig s;
        s.click(QStringLiteral("account:%1").arg(*s.work.id));
        SidebarView *view = s.view();
        QCOMPARE(view->toolTipAt(s.rectOf(QStringLiteral("folder:%1").arg(s.march)).center()),
                 QStringLiteral("Projeler/2024/Mart"));
        QCOMPARE(view->toolTipAt(s.rectOf(QStringLiteral("folder:%1").arg(s.projects)).center()), QString());
        QVERIFY(view->toolTipAt(s.rectOf(QStringLiteral("archive:%1:under:%2").arg(*s.archive.id).arg(*s.work.id)).center())
                    .startsWith(QStringLiteral("Outlook 2019 yedeği\n")));
        const QString old = QStringLiteral("account:%1").arg(*s.old.id);
        const QRect rect = s.rectOf(old);
        // Asks the delegate for the parts of this row, so the test points at the places where the
        // icon and the label are laid out instead of repeating their measurements.
        const SidebarRowGeometry g = view->rowDelegate()->geometry(rect, *s.row(old));
        QCOMPARE(view->toolTipAt(g.warning.center()), QStringLiteral("Yeniden giriş gerekli"));
        QCOMPARE(view->toolTipAt(g.label.center()), QString());

        // Resting on a row shows its tip after the delay, not at once.
        const QPoint march = s.rectOf(QStringLiteral("folder:%1").arg(s.march)).center();
        // The first move goes to the neighbouring pixel, so the second is a real change of
        // position even if the pointer already rested there.
        QTest::mouseMove(view->viewport(), march + QPoint(1, 0));
        QTest::mouseMove(view->viewport(), march);
        QVERIFY(!QToolTip::isVisible());
        // The tip comes after the shipped delay, so the text is polled for up to 3000 ms. That is
        // a limit and not a fixed wait.
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QStringLiteral("Projeler/2024/Mart"), 3000);
        QVERIFY(QToolTip::isVisible());
    }

    // The buttons reach the window's services and the setting; the badge shows from 258 px.
    void buttonsAndBadge()
    {
        SidebarRig s(257);
        auto *badge = s.find<QLabel>("sidebar-beta");
        // A widget counts as visible only if its parents are. The window is already shown here, so
        // the result comes from the badge itself.
        QVERIFY(!badge->isVisible());
        QCOMPARE(badge->toolTip(), QStringLiteral("Sürüm ") + appVersionLabel());
        s.window.resize(258, 820);
        // A resize may take effect only once events have run, so both changes across the limit are
        // polled.
        QTRY_VERIFY(badge->isVisible());
        s.window.resize(257, 820);
        QTRY_VERIFY(!badge->isVisible());

        QTest::mouseClick(s.find<QPushButton>("sidebar-compose"), Qt::LeftButton);
        QCOMPARE(s.services.composes.size(), 1);
        // The button must open an empty new mail: no message to answer and no recipient filled in.
        QVERIFY(!s.services.composes.first().replyTo && s.services.composes.first().to.isEmpty());
        QTest::mouseClick(s.find<QWidget>("palette-hint"), Qt::LeftButton);
        QCOMPARE(s.services.palettes, 1);
        QTest::mouseClick(s.find<QToolButton>("sidebar-contacts"), Qt::LeftButton);
        QCOMPARE(s.services.contactsPages, 1);
        QTest::mouseClick(s.find<QToolButton>("sidebar-add-account"), Qt::LeftButton);
        QCOMPARE(s.services.accountDialogs, 1);
        QTest::mouseClick(s.find<QToolButton>("sidebar-settings"), Qt::LeftButton);
        QCOMPARE(s.services.settingsSections, QList<SettingsSection>{SettingsSection::accounts});

        auto *hide = s.find<QToolButton>("sidebar-hide");
        QCOMPARE(hide->toolTip(), QStringLiteral("Kenar çubuğunu gizle (Ctrl+B)"));
        QVERIFY(!s.rig.state->settings().sidebarHidden());
        QTest::mouseClick(hide, Qt::LeftButton);
        QVERIFY(s.rig.state->settings().sidebarHidden());
    }

    // Hidden and shown again, the sidebar forgets what it had expanded and applies the first-time
    // rule again (four accounts: all collapsed); its window hiding is no such thing.
    void hidingDiscardsTheExpansion()
    {
        SidebarRig s;
        const QString header = QStringLiteral("account:%1").arg(*s.work.id);
        s.click(header);
        QVERIFY(s.row(header)->expanded);
        // Hiding the window takes the sidebar off the screen too, but Qt does not mark the sidebar
        // itself as hidden. The expansion must survive this, and be dropped only by the sidebar's
        // own hide() below.
        s.window.hide();
        s.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QVERIFY(s.row(header)->expanded);
        s.sidebar->hide();
        s.sidebar->show();
        QVERIFY(!s.row(header)->expanded);
    }

    // ---- the keys

    // Keys from the start (the inbox view shown, every account folded): where the cursor ends,
    // which row is the list's source, whether the work account is unfolded. Moves pass the
    // headings and open nothing; Enter and Space open; Left and Right fold, unfold and move
    // along the tree.
    void keyboard_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("cursor");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("unfolded");
        const QString inbox = QStringLiteral("view:inbox");
        // With every account folded, the last rows are the work account, the service account and
        // the old one. End goes to the old one and two Ups reach the work account. The space at
        // the end separates the keys that the rows append.
        const QString toWork = QStringLiteral("End Up Up ");
        QTest::newRow("none") << "" << inbox << inbox << false;
        QTest::newRow("down moves without opening") << "Down" << "view:internal" << inbox << false;
        QTest::newRow("enter opens") << "Down Enter" << "view:internal" << "view:internal" << false;
        QTest::newRow("space opens") << "Up Space" << "view:customers" << "view:customers" << false;
        QTest::newRow("home passes the heading") << "Home" << "view:important" << inbox << false;
        QTest::newRow("up at the top stays") << "Home Up PgUp" << "view:important" << inbox << false;
        // From the inbox view three Downs pass the remaining views, and the fourth skips the
        // accounts heading to land on the first account.
        QTest::newRow("down passes the accounts heading") << "Down Down Down Down" << "account:work" << inbox << false;
        QTest::newRow("end") << "End Down PgDn" << "account:old" << inbox << false;
        QTest::newRow("enter unfolds an account") << toWork + "Enter" << "account:work" << inbox << true;
        QTest::newRow("right unfolds, then goes in") << toWork + "Right Right" << "folder:inbox" << inbox << true;
        QTest::newRow("left folds") << toWork + "Right Left" << "account:work" << inbox << false;
        QTest::newRow("left on a folded account stays") << toWork + "Left" << "account:work" << inbox << false;
        // Going down from the inbox passes Sent, Projeler and 2024 and ends on Mart. The first
        // Left goes to 2024 and the second to Projeler, both still unfolded.
        QTest::newRow("left goes to the enclosing folder")
            << toWork + "Right Right Down Down Down Down Left Left" << "folder:projects" << inbox << true;
        QTest::newRow("left from the top folder goes to the account")
            << toWork + "Right Right Left" << "account:work" << inbox << true;
        // From the last row two Ups reach the archive's inbox. The third steps over the archive
        // heading to the work account's last folder, and Down steps over it again, back to the
        // archive's inbox.
        QTest::newRow("an archive's folder past its heading both ways")
            << toWork + "Right End Up Up Up Down" << "folder:archive" << inbox << true;
        QTest::newRow("left from an archive's folder goes to the account")
            << toWork + "Right End Up Up Left" << "account:work" << inbox << true;
        // The fifth Down leaves Mart and would meet the name row Teklifler, which opens nothing,
        // so the cursor goes on to 2026 below it.
        QTest::newRow("keys pass a parent that is no folder")
            << toWork + "Right Right Down Down Down Down Down" << "folder:offers" << inbox << true;
        // The enclosing row is a mere name that cannot hold the cursor, so Left looks further out
        // and finds the account.
        QTest::newRow("left from under a parent that is no folder goes to the account")
            << toWork + "Right Right Down Down Down Down Down Left" << "account:work" << inbox << true;
        QTest::newRow("a folder opens by enter") << toWork + "Right Right Down Down Down Down Enter" << "folder:march"
                                                 << "folder:march" << true;
    }

    void keyboard()
    {
        QFETCH(QString, keys);
        QFETCH(QString, cursor);
        QFETCH(QString, source);
        QFETCH(bool, unfolded);
        SidebarRig s;
        // Fixes the starting source, as the moves in the data are counted from the inbox view.
        wait(s.rig.state->list().selectSource(ListSource::ofView(SmartView::inbox)));
        s.view()->setFocus();
        // Focus can arrive later than the call, and keys sent before it might not be handled as
        // the user's would be.
        QTRY_VERIFY(s.view()->hasFocus());
        pressKeys(s.view(), keys);
        // Opening a source waits for its rows to be read, so the selection is polled first and the
        // rest compared afterwards. Where the keys open nothing, the inbox view is still selected
        // and this passes at once.
        QTRY_COMPARE(s.selectedKeys(), QStringList{s.keyOf(source)}); // with the source's rows
        QCOMPARE(s.cursorKey(), s.keyOf(cursor));
        QCOMPARE(s.row(s.keyOf(QStringLiteral("account:work")))->expanded, unfolded);
        QVERIFY(s.row(s.keyOf(source))->selected);
    }

    // A source chosen elsewhere (the palette, the list's button) moves the cursor; the list
    // takes the focus by Tab and by click; the focused sidebar in both themes.
    void keyboardFollowsTheState()
    {
        for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
            SidebarRig s(280, brightness, 900);
            wait(s.rig.state->list().selectSource(ListSource::ofView(SmartView::flagged)));
            QCOMPARE(s.cursorKey(), QStringLiteral("view:flagged"));
            QCOMPARE(s.selectedKeys(), QStringList{QStringLiteral("view:flagged")});

            s.find<QPushButton>("sidebar-compose")->setFocus();
            // Tab from the new-mail button: the palette hint, then the list.
            for (int i = 0; i < 2; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(s.view()->hasFocus());
            s.find<QPushButton>("sidebar-compose")->setFocus();
            s.click(QStringLiteral("view:important"));
            QVERIFY(s.view()->hasFocus());
            QCOMPARE(s.cursorKey(), QStringLiteral("view:important"));

            // The click gave the list its focus by mouse. Going back to the button and tabbing in
            // again means the picture shows a list reached by keyboard.
            s.find<QPushButton>("sidebar-compose")->setFocus();
            for (int i = 0; i < 2; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // Unfolds the work account and ends on Projeler without opening it, so the picture has
            // the cursor on one row and the selection on another.
            pressKeys(s.view(), QStringLiteral("End Up Up Right Right Down Down"));
            s.shot(QStringLiteral("sidebar_focused_") + (brightness == Brightness::dark ? "dark" : "light"));
        }
    }

    void screenshots()
    {
        for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
            // One width lies below the badge's limit of 258 and one above it, so the pictures show
            // the sidebar both without and with the badge.
            for (const int width : {250, 300}) {
                SidebarRig s(width, brightness, 1060);
                s.click(QStringLiteral("account:%1").arg(*s.work.id));
                // Waits until the nested folder is the source, so its row is drawn as selected.
                // The pictures are saved and not compared with anything; the test itself fails
                // only if a step or the saving does.
                wait(s.rig.state->list().selectSource(ListSource::ofFolder(s.rig.folder(s.march))));
                const QString name = QStringLiteral("sidebar_%1_%2").arg(width).arg(brightness == Brightness::dark ? "dark" : "light");
                s.shot(name);
            }
        }
    }
};

// Creates the QApplication that the widgets need and runs the slots above. The moc include after
// it is required because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestUiShellSidebar)
#include "test_ui_shell_sidebar.moc"
