// The command palette: ranking and folding of the filter, the entries it lists over a real
// state (a store file, the scriptable backend, the OpenAI-compatible fake as the AI), what the
// entries do, the keys and the mouse, the mail search asked once per query, an action running
// only after the overlay has gone, and screenshots over a window in both themes in
// <build>/screenshots/ui-shell/.
#include "ai/ai_config.h"
#include "state/latest_read.h"
#include "state/state_rig.h"
#include "support/recording_window_services.h"
#include "ui/commands/window_commands.h"
#include "ui/list/mail_list_pane.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/palette/command_palette.h"
#include "ui/palette/palette_item.h"
#include "ui/palette/palette_model.h"
#include "ui/palette/palette_panel.h"
#include "ui/palette/palette_view_model.h"
#include "ui/reader/mail_reader.h"
#include "ui/reader/reader_pane.h"
#include "ui/screen_timings.h"
#include "ui/theme/dates.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/window_overlay.h"
#include "support/test_paths.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QSignalSpy>

namespace {

// Makes the folder on every call, so a save() right after it has somewhere to write; mkpath also
// succeeds when the folder is already there.
QString screenshotDir()
{
    const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
    QDir().mkpath(dir);
    return dir;
}

// Keeps the order of the items, so comparing the result with a list of titles checks the ranking
// as well as the selection.
QStringList titlesOf(const QList<PaletteItem> &items)
{
    QStringList out;
    for (const PaletteItem &item : items)
        out << item.title;
    return out;
}

// In the order the palette lists them, which several tests lean on: the size is an offset in
// entriesWithNothingTyped, heldEnterRunsOnce expects "Yeni mail" at row 0, and mouseSelectsAndRuns
// clicks row 5 for "Ayarlar".
const QStringList kCommandTitles{
    QStringLiteral("Yeni mail"),          QStringLiteral("Şimdi senkronize et"), QStringLiteral("Tolvi AI panelini aç"),
    QStringLiteral("Kenar çubuğunu gizle"), QStringLiteral("Sıkı liste görünümü"), QStringLiteral("Ayarlar"),
    QStringLiteral("İmzalar"),            QStringLiteral("Klavye kısayolları"), QStringLiteral("Rehber"),              QStringLiteral("Hesap ekle")};

// Also in list order, right after the commands. With no mail open the ten commands take rows 0 to
// 9, these seven take rows 10 to 16, and the folders start at row 17.
const QStringList kViewTitles{QStringLiteral("Önemli"),     QStringLiteral("Yanıt bekleyen"), QStringLiteral("Müşteriler"),
                              QStringLiteral("Tüm gelenler"), QStringLiteral("Şirket içi"),    QStringLiteral("Bülten ve bildirimler"),
                              QStringLiteral("Bayraklı")};

// Records, at the moment a dialog is asked for, whether the palette still shows.
class WatchingServices : public RecordingWindowServices {
public:
    // Where the overlay is looked for. While it is null, openCompose records false.
    QWidget *window = nullptr;
    // One entry for each openCompose call, in the order of the calls.
    QList<bool> paletteShownAtCall;

    // A plain function that hands on the base's task, not a coroutine itself, so the overlay is
    // looked at during the call. An overlay already deleted and one merely hidden both count as
    // not shown.
    QCoro::Task<> openCompose(QWidget *context, ComposeRequest request) override
    {
        auto *overlay = window ? window->findChild<WindowOverlay *>(QStringLiteral("palette-overlay")) : nullptr;
        paletteShownAtCall.append(overlay && overlay->isVisible());
        return RecordingWindowServices::openCompose(context, std::move(request));
    }
};

// A state with two IMAP accounts (the first with a project folder), mails about a project,
// the AI on or off, and a themed window over it where the palette opens.
struct PaletteRig {
    // The order of the members matters: they are destroyed from the last to the first, so the
    // palette's task goes first, then the window with its child widgets, and only then the
    // services and the state those widgets were given.
    StateRig rig;
    WatchingServices services;
    QWidget window;
    Account work;
    Account home;
    qint64 projectFolder = 0;
    qint64 meeting = 0;
    // Empty until the first openPalette(). The task ends when the palette closes, which is what
    // closed() reads; opening again replaces the finished task.
    std::optional<QCoro::Task<>> palette;
    // The window's commands, on a screen of their own beside the palette's overlay.
    WindowCommands *commands = nullptr;

    // Fills the store only. The state does not run until start(), so a test can add mails and
    // folders in between and have them there from the beginning.
    explicit PaletteRig(bool ai = false)
    {
        // Applies to the whole process: every default QLocale made from here on is Turkish,
        // whatever the machine is set to.
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        work = rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornekfirma.com.tr"));
        projectFolder = rig.db->upsertFolder(*work.id, QStringLiteral("Projeler"), QStringLiteral("Projeler"), FolderRole::other).id;
        home = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ev.test"));
        // Points the AI at the rig's own chat server and saves that before the state starts.
        // Without it no configuration is written, and the tests then expect no AI entries at all.
        if (ai) {
            AiConfig config;
            config.mode = AiMode::direct;
            config.directUrl = rig.chat.baseUrl().toString();
            config.save(*rig.db);
        }
        services.window = &window;
    }

    // A QVERIFY that fails leaves the test at once, so this also has to cope with a palette that
    // the test never got round to closing.
    ~PaletteRig()
    {
        // A palette still open ends before the window and the state go.
        if (WindowOverlay *open = overlay())
            open->done(0);
    }

    // Call it once, after the store is filled and before openMail() or openPalette(): the window's
    // commands exist only from here on. The timings are set first, ahead of anything that could
    // read them.
    void start(Brightness brightness = Brightness::light)
    {
        ScreenTimings::setCurrent(ScreenTimings().scaled(0)); // no screen delay to wait out
        rig.start();
        applyTheme(&window, buildTheme(brightness));
        window.resize(1000, 700);
        commands = new WindowCommands(*rig.state, services, new QWidget(&window));
        window.show();
        // Mouse positions and visibility checks need a window that is really exposed. A QVERIFY in
        // a helper records the failure but returns from the helper alone, not from the test that
        // called it.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Mails of the first account: "Proje raporu 1" … newest first, and a meeting.
    void addProjectMails(int count)
    {
        // Each further addMail gives an older mail, so report 1 is the newest of them and comes
        // first in a search.
        for (int i = 1; i <= count; ++i)
            rig.addMail(*work.id, QStringLiteral("Proje raporu %1").arg(i));
        // Stored last, directly after the reports. The actions test counts on this when it takes
        // meeting - 1 as the id of the last report.
        meeting = rig.addMail(*work.id, QStringLiteral("Toplantı notları"));
    }

    void openMail(qint64 id) { wait(rig.state->actions().open(rig.mail(id))); }

    // The coroutine runs up to its first suspension within the call, so the panel is already there
    // when emplace returns. The task must not be waited for here: it finishes only once the
    // palette is closed.
    void openPalette()
    {
        palette.emplace(showCommandPalette(&window, *rig.state, *commands));
        QVERIFY(panel());
    }

    // These look the widgets up afresh on each call, so they follow a palette that was closed and
    // opened again, and give null when there is none.
    WindowOverlay *overlay() const { return window.findChild<WindowOverlay *>(QStringLiteral("palette-overlay")); }
    PalettePanel *panel() const { return window.findChild<PalettePanel *>(); }
    QLineEdit *input() const { return window.findChild<QLineEdit *>(QStringLiteral("palette-input")); }
    QListView *list() const { return window.findChild<QListView *>(QStringLiteral("palette-list")); }
    QLabel *empty() const { return window.findChild<QLabel *>(QStringLiteral("palette-empty")); }
    // Dereferences list(), so this and shown() and mails(), which build on it, need an open
    // palette.
    PaletteModel *model() const { return qobject_cast<PaletteModel *>(list()->model()); }

    QList<PaletteItem> shown() const
    {
        QList<PaletteItem> out;
        for (int i = 0; i < model()->rowCount(); ++i)
            out.append(model()->itemAt(i));
        return out;
    }

    // The titles of the listed mails.
    QStringList mails() const
    {
        // The group is what tells a mail from a command, a view or a folder with a similar title.
        // The order of the list is kept.
        QStringList out;
        for (const PaletteItem &item : shown())
            if (item.group == QStringLiteral("Mailler"))
                out << item.title;
        return out;
    }

    // Types the text and waits for the mails of its search, read on the store's reader.
    void type(const QString &text)
    {
        // Clearing first makes the text replace the old query instead of extending it. The keys
        // arrive one by one, so every prefix is a query of its own on the way. When no search was
        // asked, as for a single character, the wait ends at once.
        input()->clear();
        QTest::keyClicks(input(), text);
        QTRY_VERIFY(!panel()->viewModel().mailSearch().waiting());
    }

    // A key press straight to the field, as the keyboard would send it, auto-repeated or not.
    void press(Qt::Key key, bool autoRepeat = false)
    {
        // Built by hand because the auto-repeat flag has to be chosen. Only the press is sent,
        // never a release, and the event carries no text, so it cannot type into the field.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(input(), &event);
    }

    // False before the first opening too, not just while a palette is open.
    bool closed() const { return palette && palette->isReady(); }

    int dialogsAsked() const
    {
        // Adds up all four kinds of dialog, so a test can demand exactly one or none, and notices
        // an action that opens a wrong one besides.
        return int(services.composes.size() + services.settingsSections.size()) + services.accountDialogs + services.contactsPages;
    }
};

} // namespace

// The tests work at three levels: filterPalette alone on made-up items, PaletteViewModel without
// any overlay for what the entries do, and the open palette for keys, mouse, selection and
// closing. Those that need a state build a PaletteRig of their own.
class TestUiShellPalette : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filter_data();
    void filter();
    void entriesWithNothingTyped_data();
    void entriesWithNothingTyped();
    void oneCharacterSearchesNoMail();
    void mailsAndQuestion_data();
    void mailsAndQuestion();
    void noMatch_data();
    void noMatch();
    void panelKeepsItsTopEdge();
    void mailSearchOncePerQuery();
    void typingSearchesTheLastTextOffTheWindowConnection();
    void entriesFollowTheStateWhileOpen();
    void actions_data();
    void actions();
    void arrowsStopAtTheEnds();
    void heldEnterRunsOnce_data();
    void heldEnterRunsOnce();
    void dismissRunsNothing_data();
    void dismissRunsNothing();
    void mouseSelectsAndRuns();
    void actionRunsAfterTheOverlayClosed();
    void screenshots();
};

void TestUiShellPalette::filter_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");

    // The same titles in the same order as the items in filter(); the two lists have to be changed
    // together.
    const QStringList all{QStringLiteral("Rehber"),  QStringLiteral("Hesap ayarları"), QStringLiteral("Ayarlar"),
                          QStringLiteral("Yanıtla"), QStringLiteral("Şimdi senkronize et"), QStringLiteral("Gelen Kutusu"),
                          QStringLiteral("Arşiv")};
    QTest::newRow("no tokens") << QStringLiteral("  \t ") << all;
    // The items come in as Rehber, Hesap ayarları, Ayarlar, exactly the reverse of the expected
    // order, so the row passes only if the scores really sort them. Rehber matches through its
    // detail "Ayarlar ekranından" alone.
    QTest::newRow("title start 3, title 2, detail 1")
        << QStringLiteral("ayarlar") << QStringList{QStringLiteral("Ayarlar"), QStringLiteral("Hesap ayarları"), QStringLiteral("Rehber")};
    // "ben" is found only in the details of these two, 1 point each, so the sort has to be stable
    // to keep them as they came.
    QTest::newRow("ties keep their order") << QStringLiteral("ben") << QStringList{QStringLiteral("Gelen Kutusu"), QStringLiteral("Arşiv")};
    QTest::newRow("undotted i typed plainly") << QStringLiteral("yanitla") << QStringList{QStringLiteral("Yanıtla")};
    // Title and query are both reduced to the same plain letters: "Ş" meets "S", and the capital
    // "I" meets both the dotted and the undotted i.
    QTest::newRow("capitals without Turkish letters")
        << QStringLiteral("SIMDI SENKRONIZE") << QStringList{QStringLiteral("Şimdi senkronize et")};
    QTest::newRow("tokens across title and detail")
        << QStringLiteral("yanıtla toplantı") << QStringList{QStringLiteral("Yanıtla")};
    // "ayarlar" alone finds three items; "xyz" finds none and so rules out all of them.
    QTest::newRow("every token must match") << QStringLiteral("ayarlar xyz") << QStringList{};
    // Hesap ayarları gets 2 for "ayarlar" and 2 for the "e" in its title, 4 in all; Rehber gets 1
    // from its detail and 2 from its title, 3 in all. Ayarlar starts with the first token, worth
    // 3, but has no "e" anywhere and drops out.
    QTest::newRow("scores sum over the tokens: 2+2 before 1+2")
        << QStringLiteral("ayarlar e") << QStringList{QStringLiteral("Hesap ayarları"), QStringLiteral("Rehber")};
    // Yanıtla carries the shortcut "Ctrl+R" and would turn up here if shortcuts were matched.
    QTest::newRow("shortcut never searched") << QStringLiteral("ctrl") << QStringList{};
    // Four of the items belong to the group "Komutlar", yet none may be found by it.
    QTest::newRow("group never searched") << QStringLiteral("komutlar") << QStringList{};
}

void TestUiShellPalette::filter()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    // The action stays empty, since filtering only reads the texts and never runs an entry.
    auto item = [](const char *title, const char *detail, const char *shortcut, const char *group) {
        return PaletteItem{QString::fromUtf8(title), QString::fromUtf8(detail), QString::fromUtf8(shortcut),
                           QString::fromUtf8(group), QStringLiteral("edit"), {}};
    };
    const QList<PaletteItem> items{
        item("Rehber", "Ayarlar ekranından", "", "Komutlar"),
        item("Hesap ayarları", "", "", "Komutlar"),
        item("Ayarlar", "", "", "Komutlar"),
        item("Yanıtla", "Toplantı notu", "Ctrl+R", "Açık mail"),
        item("Şimdi senkronize et", "", "F5", "Komutlar"),
        item("Gelen Kutusu", "ben@ornek.test", "", "Git"),
        item("Arşiv", "ben@ornek.test · klasör", "", "Git"),
    };
    QCOMPARE(titlesOf(filterPalette(items, query)), expected);
}

void TestUiShellPalette::entriesWithNothingTyped_data()
{
    QTest::addColumn<bool>("mailOpen");
    QTest::addColumn<bool>("ai");
    QTest::addColumn<int>("extraFolders");
    QTest::newRow("no mail open") << false << false << 0;
    QTest::newRow("a mail open") << true << false << 0;
    QTest::newRow("a mail open, the AI on") << true << true << 0;
    // Ten commands, seven views and the 30 added folders make at least 47 entries, well over the
    // limit.
    QTest::newRow("cut at 40") << false << false << 30;
}

void TestUiShellPalette::entriesWithNothingTyped()
{
    QFETCH(bool, mailOpen);
    QFETCH(bool, ai);
    QFETCH(int, extraFolders);
    PaletteRig p(ai);
    p.addProjectMails(1);
    // Added before start(), so the state has them when the palette opens. For a folder stored
    // later see entriesFollowTheStateWhileOpen, which refreshes the list first.
    for (int i = 0; i < extraFolders; ++i)
        p.rig.db->upsertFolder(*p.home.id, QStringLiteral("Kutu %1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Kutu"), FolderRole::other);
    p.start();
    if (mailOpen)
        p.openMail(p.meeting);
    p.openPalette();

    QStringList expected;
    // The open mail's entries lead the list. "Bayrakla" and "Okunmadı yap" are the wordings for a
    // mail that is not flagged and already read, which is how the meeting stands once it has been
    // opened.
    if (mailOpen) {
        expected << QStringLiteral("Yanıtla") << QStringLiteral("Tümünü yanıtla") << QStringLiteral("İlet") << QStringLiteral("Bayrakla")
                 << QStringLiteral("Okunmadı yap") << QStringLiteral("Sil");
        if (ai)
            expected << QStringLiteral("Tolvi AI: Özetle") << QStringLiteral("Tolvi AI: Görev çıkar");
    }
    // 0, 6 or 8 depending on the row of test data; the ranges checked further down are counted
    // from it.
    const int mailEntries = int(expected.size());
    expected << kCommandTitles << kViewTitles;
    QStringList folderDetails;
    // The folders are taken from the state itself, so the test fixes the order of the accounts and
    // the labels, not which folders an account has. folderDetails grows in step with the folder
    // titles and holds the address expected beside each.
    for (const Account &account : {p.work, p.home}) {
        for (const MailFolder &folder : p.rig.state->list().foldersByAccount().value(*account.id)) {
            expected << folder.label();
            folderDetails << account.email;
        }
    }
    // Guards against a state without folders, where the comparison below would pass without
    // checking a single one.
    QVERIFY(expected.contains(QStringLiteral("Projeler")));
    const QList<PaletteItem> shown = p.shown();
    // mid() leaves a shorter list whole, so the same line serves the rows that stay under the
    // limit and the one that is cut.
    QCOMPARE(titlesOf(shown), expected.mid(0, 40));
    QCOMPARE(p.panel()->selectedRow(), 0);

    // Walks the four ranges by position. With a mail open and the AI on, rows 0 to 7 are the
    // mail's, 8 to 17 commands, 18 to 24 views, and row 25 is the first folder, matched with
    // folderDetails[0].
    for (int i = 0; i < shown.size(); ++i) {
        const PaletteItem &item = shown[i];
        if (i < mailEntries) {
            QCOMPARE(item.group, QStringLiteral("Açık mail"));
            QCOMPARE(item.detail, QStringLiteral("Toplantı notları"));
        } else if (i < mailEntries + kCommandTitles.size()) {
            QCOMPARE(item.group, QStringLiteral("Komutlar"));
            QCOMPARE(item.detail, QString());
        } else if (i < mailEntries + kCommandTitles.size() + kViewTitles.size()) {
            QCOMPARE(item.group, QStringLiteral("Git"));
            QCOMPARE(item.detail, QStringLiteral("Akıllı kutu"));
        } else {
            QCOMPARE(item.group, QStringLiteral("Git"));
            QCOMPARE(item.detail, folderDetails[i - mailEntries - kCommandTitles.size() - kViewTitles.size()]);
        }
    }
}

void TestUiShellPalette::oneCharacterSearchesNoMail()
{
    PaletteRig p;
    p.addProjectMails(3);
    p.start();
    p.openPalette();
    // Three characters typed, but one once the blanks are trimmed, and that is too short for a
    // mail search. The subjects "Proje raporu" do contain an "e", so a search would have brought
    // mails in.
    p.type(QStringLiteral(" e "));
    const QList<PaletteItem> shown = p.shown();
    QVERIFY(!shown.isEmpty());
    QVERIFY(shown.size() <= 40);
    // A second view model over the same state supplies the unfiltered entries, so the expectation
    // need not repeat the list by hand.
    PaletteViewModel model(*p.rig.state, *p.commands);
    QCOMPARE(titlesOf(shown), titlesOf(filterPalette(model.commands(), QStringLiteral("e")).mid(0, 40)));
    for (const PaletteItem &item : shown)
        QVERIFY2(item.group != QStringLiteral("Mailler"), qPrintable(item.title));
}

void TestUiShellPalette::mailsAndQuestion_data()
{
    QTest::addColumn<bool>("ai");
    QTest::newRow("AI off") << false;
    QTest::newRow("AI on") << true;
}

void TestUiShellPalette::mailsAndQuestion()
{
    QFETCH(bool, ai);
    PaletteRig p(ai);
    // The two newest: no subject, and a sender without a name.
    const qint64 untitled = p.rig.addMail(*p.work.id, QString(), {{QStringLiteral("body_text"), QStringLiteral("proje taslağı ekte")}});
    // Without a name the entry has to fall back on the sender's address. The mail before it has no
    // subject and is found by the word in its body.
    const qint64 nameless = p.rig.addMail(*p.work.id, QStringLiteral("Proje bütçesi"), {{QStringLiteral("from_name"), QString()}});
    // Makes ten mails that match "proje", and the loop below makes nine folders that do, counting
    // "Projeler"; both exceed the six that may be listed of each kind.
    p.addProjectMails(8);
    for (int i = 0; i < 8; ++i)
        p.rig.db->upsertFolder(*p.home.id, QStringLiteral("Proje %1").arg(i), QStringLiteral("Proje %1").arg(i), FolderRole::other);
    p.start();
    p.openPalette();
    p.type(QStringLiteral("proje"));

    const QList<PaletteItem> shown = p.shown();
    // Six entries, six mails and, with the AI on, the question: 12 or 13 rows.
    QCOMPARE(shown.size(), 6 + 6 + (ai ? 1 : 0));
    for (int i = 0; i < 6; ++i)
        QCOMPARE(shown[i].group, QStringLiteral("Git"));
    // All these folders start with the query and score alike, so they keep the list's order: the
    // first account's "Projeler", then "Proje 0" to "Proje 4" of the second, and the other three
    // are cut.
    QCOMPARE(shown[0].title, QStringLiteral("Projeler")); // the folders in their order
    QCOMPARE(shown[5].title, QStringLiteral("Proje 4"));

    const auto date = [&](qint64 id) { return shortDate(p.rig.mail(id).dateTime()); };
    // The mails follow newest first, so the two stored before the reports take rows 6 and 7 and
    // report 1 takes row 8.
    QCOMPARE(shown[6].title, QStringLiteral("(konusuz)"));
    QCOMPARE(shown[6].detail, QStringLiteral("Gönderen · ") + date(untitled));
    QCOMPARE(shown[7].title, QStringLiteral("Proje bütçesi"));
    QCOMPARE(shown[7].detail, QStringLiteral("gonderen@ornek.test · ") + date(nameless));
    QCOMPARE(shown[8].title, QStringLiteral("Proje raporu 1"));
    for (int i = 6; i < 12; ++i) {
        QCOMPARE(shown[i].group, QStringLiteral("Mailler"));
        QCOMPARE(shown[i].icon, QStringLiteral("mail"));
    }
    if (ai) {
        QCOMPARE(shown.last().title, QStringLiteral("Tolvi AI'a sor: \"proje\""));
        QCOMPARE(shown.last().group, QStringLiteral("Tolvi AI"));
    }
}

void TestUiShellPalette::noMatch_data()
{
    QTest::addColumn<bool>("ai");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("AI off") << false << QStringList{};
    // The question is offered for any text typed here, so with the AI on the list is never empty
    // and the notice stays hidden.
    QTest::newRow("AI on: the question alone") << true << QStringList{QStringLiteral("Tolvi AI'a sor: \"zzqx\"")};
}

void TestUiShellPalette::noMatch()
{
    QFETCH(bool, ai);
    QFETCH(QStringList, expected);
    PaletteRig p(ai);
    p.addProjectMails(2);
    p.start();
    p.openPalette();
    p.type(QStringLiteral("zzqx"));
    QCOMPARE(titlesOf(p.shown()), expected);
    // The notice and the list take turns: exactly one of them is visible.
    QCOMPARE(p.empty()->isVisible(), expected.isEmpty());
    QCOMPARE(p.list()->isVisible(), !expected.isEmpty());
    QCOMPARE(p.empty()->text(), QStringLiteral("Eşleşme yok"));
    // -1 means that no row is selected, so Enter has nothing to run.
    QCOMPARE(p.panel()->selectedRow(), expected.isEmpty() ? -1 : 0);

    // Enter on an empty list runs nothing and leaves the palette open.
    p.press(Qt::Key_Return);
    // A chosen entry runs from a queued call, so the queue is emptied before looking whether
    // anything happened.
    deliverQueued();
    if (expected.isEmpty())
        QVERIFY(!p.closed());
}

// The panel's height follows its results while its top edge stays put, also when the window
// is resized while it is open.
void TestUiShellPalette::panelKeepsItsTopEdge()
{
    PaletteRig p;
    p.addProjectMails(3);
    p.start();
    p.openPalette();
    deliverQueued();
    // Taken after the queued layout work, when the panel has settled in its place.
    const int top = p.panel()->geometry().top();
    // A set, so equal heights count once. Of the five measured, the last query is empty again and
    // should match the first; three different ones are enough to show that the panel was resizing.
    QSet<int> heights{p.panel()->height()};
    for (const QString &text : {QStringLiteral("ayar"), QStringLiteral("proje"), QStringLiteral("zzqx"), QString()}) {
        p.type(text);
        deliverQueued();
        QCOMPARE(p.panel()->geometry().top(), top);
        heights.insert(p.panel()->height());
    }
    QVERIFY(heights.size() >= 3); // the results did change its height
    // A higher window moves the top edge down, once. The change of results afterwards must leave
    // it at the new place.
    p.window.resize(1000, 900);
    deliverQueued();
    const int taller = p.panel()->geometry().top();
    QVERIFY(taller > top);
    p.type(QStringLiteral("zzqx"));
    deliverQueued();
    QCOMPARE(p.panel()->geometry().top(), taller);
}

void TestUiShellPalette::mailSearchOncePerQuery()
{
    PaletteRig p;
    p.addProjectMails(2);
    p.start();
    p.openPalette();
    p.type(QStringLiteral("rapor"));
    // Report 1 comes first as the newer mail.
    const QStringList first = p.mails();
    QCOMPARE(first, (QStringList{QStringLiteral("Proje raporu 1"), QStringLiteral("Proje raporu 2")}));

    // A mail stored meanwhile is not searched for again while the palette stays open, also
    // when the query comes back with blanks around it.
    p.rig.addMail(*p.work.id, QStringLiteral("Yeni rapor"), {{QStringLiteral("date"), p.rig.now}});
    // Another query in between, so that coming back to "rapor" is a real change of text and not
    // the same query still standing. The blanks are trimmed, which makes it the query already
    // answered.
    p.type(QStringLiteral("rap"));
    p.type(QStringLiteral(" rapor "));
    QCOMPARE(p.mails(), first);

    // A palette opened afresh searches again and finds it.
    p.press(Qt::Key_Escape);
    // The answers are kept for as long as one palette is open, so it has to be fully closed before
    // the next opening can show a new search.
    QTRY_VERIFY(p.closed());
    p.openPalette();
    p.type(QStringLiteral("rapor"));
    // The mail is dated now and is therefore the newest. value(0) gives an empty string on an
    // empty list, so a miss fails the comparison instead of stopping the program.
    QCOMPARE(p.mails().value(0), QStringLiteral("Yeni rapor"));
}

void TestUiShellPalette::typingSearchesTheLastTextOffTheWindowConnection()
{
    PaletteRig p;
    p.rig.addMail(*p.work.id, QStringLiteral("Kira sözleşmesi"));
    p.rig.addMail(*p.work.id, QStringLiteral("Kiralık araç"));
    p.start();
    p.openPalette();
    // Counts the answers that reach the model, not the keys typed or the searches asked.
    QSignalSpy answers(&p.panel()->viewModel().mailSearch(), &LatestRead::arrived);
    // Watches the window's own connection from here on; the list of its statements must still be
    // empty after the answer, which shows that the search ran elsewhere.
    const MailReadsOn windowReads(p.rig.state->db());
    // Typed fast: "kira" would find both mails, but only the last text's mail is listed, from
    // one search on the store's reader.
    QTest::keyClicks(p.input(), QStringLiteral("kiral"));
    QVERIFY(answers.wait());
    QCOMPARE(p.mails(), QStringList{QStringLiteral("Kiralık araç")});
    // Five letters typed and one answer: the shorter prefixes "ki", "kir" and "kira" delivered
    // nothing of their own.
    QCOMPARE(answers.size(), 1);
    QCOMPARE(windowReads.statements(), QStringList());

    // While the next text's mails are asked the last answer's stay.
    QTest::keyClick(p.input(), Qt::Key_Backspace);
    // The text is "kira" by now, but the list does not go empty while its answer is on the way.
    QCOMPARE(p.mails(), QStringList{QStringLiteral("Kiralık araç")});
    QVERIFY(answers.wait());
    QCOMPARE(p.mails(), (QStringList{QStringLiteral("Kira sözleşmesi"), QStringLiteral("Kiralık araç")}));
    QCOMPARE(answers.size(), 2);
}

void TestUiShellPalette::entriesFollowTheStateWhileOpen()
{
    PaletteRig p;
    p.start();
    p.openPalette();
    p.type(QStringLiteral("fatura"));
    // No command, view, folder or mail matches, and the AI is off, so not even the question is
    // there.
    QVERIFY(p.shown().isEmpty());

    // A folder that arrives while the palette is open is listed; the query stays.
    p.rig.db->upsertFolder(*p.home.id, QStringLiteral("Faturalar"), QStringLiteral("Faturalar"), FolderRole::other);
    wait(p.rig.state->list().refresh());
    QCOMPARE(titlesOf(p.shown()), QStringList{QStringLiteral("Faturalar")});
    QCOMPARE(p.input()->text(), QStringLiteral("fatura"));
    // The selection was at none while the list was empty and has to move to the first entry as
    // soon as there is one.
    QCOMPARE(p.panel()->selectedRow(), 0);
}

// Each row names the entry by its title and gives the one word or phrase that effect() in the test
// must return. The numbers after "settings" are the values of SettingsSection.
void TestUiShellPalette::actions_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    const QString none;
    QTest::newRow("reply") << none << QStringLiteral("Yanıtla") << QStringLiteral("compose reply");
    QTest::newRow("reply to all") << none << QStringLiteral("Tümünü yanıtla") << QStringLiteral("compose reply all");
    QTest::newRow("forward") << none << QStringLiteral("İlet") << QStringLiteral("compose forward");
    QTest::newRow("new mail") << none << QStringLiteral("Yeni mail") << QStringLiteral("compose new");
    QTest::newRow("settings") << none << QStringLiteral("Ayarlar") << QStringLiteral("settings 0");
    QTest::newRow("signatures") << none << QStringLiteral("İmzalar") << QStringLiteral("settings 1");
    QTest::newRow("keyboard shortcuts") << none << QStringLiteral("Klavye kısayolları") << QStringLiteral("settings 6");
    QTest::newRow("contacts") << none << QStringLiteral("Rehber") << QStringLiteral("contacts");
    QTest::newRow("add account") << none << QStringLiteral("Hesap ekle") << QStringLiteral("account");
    QTest::newRow("flag") << none << QStringLiteral("Bayrakla") << QStringLiteral("flagged");
    QTest::newRow("unread") << none << QStringLiteral("Okunmadı yap") << QStringLiteral("unread");
    QTest::newRow("trash") << none << QStringLiteral("Sil") << QStringLiteral("trashed");
    QTest::newRow("sidebar") << none << QStringLiteral("Kenar çubuğunu gizle") << QStringLiteral("sidebar hidden");
    QTest::newRow("density") << none << QStringLiteral("Sıkı liste görünümü") << QStringLiteral("compact");
    QTest::newRow("assistant") << none << QStringLiteral("Tolvi AI panelini aç") << QStringLiteral("assistant open");
    QTest::newRow("smart view") << none << QStringLiteral("Bayraklı") << QStringLiteral("view flagged");
    QTest::newRow("folder") << none << QStringLiteral("Projeler") << QStringLiteral("folder");
    // Needs a query, since mails are listed only as the result of a search.
    QTest::newRow("a found mail") << QStringLiteral("raporu") << QStringLiteral("Proje raporu 1") << QStringLiteral("opened report");
    QTest::newRow("the question") << QStringLiteral("ne zaman")
                                  << QStringLiteral("Tolvi AI'a sor: \"ne zaman\"") << QStringLiteral("asked, panel open");
}

void TestUiShellPalette::actions()
{
    QFETCH(QString, query);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    PaletteRig p(true);
    p.addProjectMails(1);
    // Only one report is stored, directly before the meeting, so its id is the one below.
    const qint64 report = p.meeting - 1;
    p.start();
    p.openMail(p.meeting);
    // Opening marks the mail as read. Otherwise the "unread" row would pass without its action
    // having done anything.
    QVERIFY(p.rig.mail(p.meeting).seen);
    AppState &state = *p.rig.state;
    PaletteViewModel model(state, *p.commands);
    // Asking for the results also starts the mail search, and the first answer may lack the mails.
    // When a search is under way, the results are asked for again after it has arrived. With an
    // empty query there is nothing to wait for.
    QList<PaletteItem> items = model.results(query);
    if (model.mailSearch().waiting()) {
        QSignalSpy searched(&model.mailSearch(), &LatestRead::arrived);
        QVERIFY(searched.wait());
        items = model.results(query);
    }
    const auto found = std::find_if(items.begin(), items.end(), [&](const PaletteItem &item) { return item.title == title; });
    QVERIFY(found != items.end());
    // Called directly, with no overlay open, so only the entry's own work is tested here; running
    // it after the closing is covered by actionRunsAfterTheOverlayClosed.
    found->action();

    // Reads back from the services, the store and the state what the action did and returns the
    // first effect found, or an empty string while there is none. The order of the checks matters
    // where one action leaves two traces.
    const auto effect = [&]() -> QString {
        const auto &composes = p.services.composes;
        const MailItem meeting = p.rig.mail(p.meeting);
        // The request must fit one kind exactly: a forward that also carries a reply, or a new
        // mail with the reply-all flag, matches none of the three and falls through.
        if (composes.size() == 1) {
            const ComposeRequest &r = composes.first();
            if (r.replyTo && r.replyTo->id == p.meeting && !r.forward)
                return r.replyAll ? QStringLiteral("compose reply all") : QStringLiteral("compose reply");
            if (r.forward && r.forward->id == p.meeting && !r.replyTo && !r.replyAll)
                return QStringLiteral("compose forward");
            if (!r.replyTo && !r.forward && !r.replyAll)
                return QStringLiteral("compose new");
        }
        if (p.services.settingsSections.size() == 1)
            return QStringLiteral("settings %1").arg(int(p.services.settingsSections.first()));
        if (p.services.contactsPages == 1)
            return QStringLiteral("contacts");
        if (p.services.accountDialogs == 1)
            return QStringLiteral("account");
        // Comes before the check for the open panel, because asking a question opens the panel as
        // well and would otherwise be reported as "assistant open".
        if (!state.assistant().chat().isEmpty())
            return state.assistant().assistantOpen() ? QStringLiteral("asked, panel open") : QStringLiteral("asked");
        // The meeting was selected before the action, so finding the report here means that the
        // entry opened it.
        if (state.list().selected() && state.list().selected()->id == report)
            return QStringLiteral("opened report");
        if (meeting.flagged)
            return QStringLiteral("flagged");
        if (meeting.folderId == p.rig.trashOf(*p.work.id))
            return QStringLiteral("trashed");
        if (!meeting.seen)
            return QStringLiteral("unread");
        if (state.settings().sidebarHidden())
            return QStringLiteral("sidebar hidden");
        if (state.settings().compactList())
            return QStringLiteral("compact");
        if (state.assistant().assistantOpen())
            return QStringLiteral("assistant open");
        if (state.list().source().view() == SmartView::flagged)
            return QStringLiteral("view flagged");
        if (state.list().source().folder() && state.list().source().folder()->id == p.projectFolder)
            return QStringLiteral("folder");
        return QString();
    };
    // Repeated until it matches, since several actions finish only after the call has returned.
    QTRY_COMPARE(effect(), expected);
    const bool dialog = expected.startsWith(QStringLiteral("compose")) || expected.startsWith(QStringLiteral("settings")) ||
                        expected == QStringLiteral("contacts") || expected == QStringLiteral("account");
    // Catches an action that changes the state as expected but also opens a dialog, or opens two.
    QCOMPARE(p.dialogsAsked(), dialog ? 1 : 0);
}

void TestUiShellPalette::arrowsStopAtTheEnds()
{
    PaletteRig p;
    p.start();
    p.openPalette();
    const int rows = p.model()->rowCount();
    QVERIFY(rows > 12); // more than the list shows at once
    // A row counts as visible only when it lies wholly inside the viewport; one cut off at the
    // edge does not.
    const auto visible = [&p](int row) { return p.list()->viewport()->rect().contains(p.list()->visualRect(p.model()->index(row, 0))); };

    // Up on the first row stays there and does not wrap round to the last.
    p.press(Qt::Key_Up);
    QCOMPARE(p.panel()->selectedRow(), 0);
    p.press(Qt::Key_Down);
    QCOMPARE(p.panel()->selectedRow(), 1);
    // More steps than there are rows, so the selection runs into the end and would be seen to wrap
    // or to overshoot.
    for (int i = 0; i < rows + 2; ++i)
        p.press(Qt::Key_Down, true); // held: the repeats move too
    QCOMPARE(p.panel()->selectedRow(), rows - 1);
    QVERIFY(visible(rows - 1));
    QVERIFY(!visible(0));
    for (int i = 0; i < rows + 2; ++i)
        p.press(Qt::Key_Up, true);
    QCOMPARE(p.panel()->selectedRow(), 0);
    QVERIFY(visible(0));

    // The field saw none of the arrows; a text change selects the first entry again.
    p.press(Qt::Key_Down);
    // Moves the selection to row 2, so that finding it at 0 after typing proves a reset.
    p.press(Qt::Key_Down);
    QTest::keyClicks(p.input(), QStringLiteral("e"));
    QCOMPARE(p.input()->text(), QStringLiteral("e"));
    QCOMPARE(p.panel()->selectedRow(), 0);
    QVERIFY(!p.closed());
}

void TestUiShellPalette::heldEnterRunsOnce_data()
{
    QTest::addColumn<bool>("firstIsPress");
    QTest::addColumn<int>("runs");
    QTest::newRow("a press, then repeats") << true << 1;
    QTest::newRow("repeats only") << false << 0;
}

void TestUiShellPalette::heldEnterRunsOnce()
{
    QFETCH(bool, firstIsPress);
    QFETCH(int, runs);
    PaletteRig p;
    p.start();
    p.openPalette();
    // The runs are counted through the compose requests, which works only as long as this is the
    // entry Enter would choose.
    QCOMPARE(p.shown().first().title, QStringLiteral("Yeni mail"));
    // The second argument is the auto-repeat flag: in the second row of data even the first event
    // is a repeat, as from a key held down since before the palette opened.
    p.press(Qt::Key_Return, !firstIsPress);
    // Sent before the queue is emptied, while the first press's action is still pending; none of
    // them may add a second run.
    for (int i = 0; i < 5; ++i)
        p.press(Qt::Key_Return, true);
    deliverQueued();
    // A second round, for whatever the first one put into the queue.
    deliverQueued();
    QCOMPARE(p.services.composes.size(), runs);
    QCOMPARE(p.closed(), runs == 1);
}

void TestUiShellPalette::dismissRunsNothing_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("Esc") << true;
    QTest::newRow("a click on the backdrop") << false;
}

void TestUiShellPalette::dismissRunsNothing()
{
    QFETCH(bool, byKey);
    PaletteRig p;
    p.start();
    p.openPalette();
    // Leaves the selection on a row the user picked, so there is an entry that a dismissal could
    // wrongly run.
    p.press(Qt::Key_Down);
    // Esc goes to the field that has the typing; the click goes to the overlay itself, 8 pixels
    // from the window's lower left corner and so outside the panel.
    if (byKey)
        QTest::keyClick(p.input(), Qt::Key_Escape);
    else
        QTest::mouseClick(p.overlay(), Qt::LeftButton, {}, QPoint(8, p.window.height() - 8));
    QTRY_VERIFY(p.closed());
    deliverQueued();
    deliverQueued();
    QCOMPARE(p.dialogsAsked(), 0);
    // These two commands open no dialog, so dialogsAsked() would not show that one of them had
    // run.
    QVERIFY(!p.rig.state->settings().sidebarHidden());
    QVERIFY(!p.rig.state->assistant().assistantOpen());
}

void TestUiShellPalette::mouseSelectsAndRuns()
{
    PaletteRig p;
    p.start();
    p.openPalette();
    QListView *list = p.list();
    // visualRect() gives viewport coordinates, so the mouse events below go to the viewport and
    // not to the list.
    const QRect third = list->visualRect(p.model()->index(2, 0));
    QTest::mouseMove(list->viewport(), third.center());
    // Moving over a row selects it without running it.
    QCOMPARE(p.panel()->selectedRow(), 2);
    const QRect sixth = list->visualRect(p.model()->index(5, 0)); // "Ayarlar"
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, sixth.center());
    QTRY_VERIFY(p.closed());
    deliverQueued();
    QCOMPARE(p.services.settingsSections, QList<SettingsSection>{SettingsSection::accounts});
}

void TestUiShellPalette::actionRunsAfterTheOverlayClosed()
{
    PaletteRig p;
    p.start();
    p.openPalette();
    p.type(QStringLiteral("yeni"));
    QTest::keyClick(p.input(), Qt::Key_Return);
    // Checked straight after the key, with no events delivered in between: the overlay is already
    // gone or hidden when Enter returns.
    QVERIFY(!p.overlay() || !p.overlay()->isVisible());
    QVERIFY(p.services.composes.isEmpty()); // not from inside the key press
    QTRY_COMPARE(p.services.composes.size(), 1);
    // One call, and the overlay was not showing at that moment. The value comes from
    // WatchingServices, which looks when the dialog is asked for.
    QCOMPARE(p.services.paletteShownAtCall, QList<bool>{false});
    QVERIFY(p.closed());
    deliverQueued();
    // One more round of events, to notice an action that runs a second time late.
    QCOMPARE(p.services.composes.size(), 1);
}

void TestUiShellPalette::screenshots()
{
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        const QString suffix = brightness == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        PaletteRig p(true);
        p.addProjectMails(5);
        p.start(brightness);
        MailHtmlEngine engine;
        auto *layout = new QHBoxLayout(&p.window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The stretch factors 2 and 3 share the 1280 pixels set below, about 512 for the list and
        // 768 for the reader.
        layout->addWidget(new MailListPane(*p.rig.state, &p.window), 2);
        auto *reader = new ReaderPane(*p.rig.state, p.services, *p.commands, engine, &p.window);
        layout->addWidget(reader, 3);
        p.window.resize(1280, 800);
        wait(p.rig.state->list().selectSource(ListSource::ofView(SmartView::inbox)));
        p.openMail(p.meeting);
        // Waits until the mail's body has been shown; if it appeared later, the two pictures
        // compared below would differ by more than the dimming.
        QTRY_VERIFY(reader->reader() && reader->reader()->bodyShows() > 0);

        // Taken before the palette opens, as the reference for the dimming.
        const QImage before = p.window.grab().toImage();
        p.openPalette();
        p.press(Qt::Key_Down);
        const QImage after = p.window.grab().toImage();
        // The window behind is dimmed with black at 38 %.
        const QPoint backdrop(20, p.window.height() - 20);
        // Black at 38 % leaves 62 % of the colour: a red of 0.95 has to become about 0.589. The
        // margin of 0.01 is some two and a half of the 255 steps and covers rounding.
        QVERIFY(qAbs(after.pixelColor(backdrop).redF() - before.pixelColor(backdrop).redF() * 0.62) < 0.01);
        QVERIFY(p.window.grab().save(screenshotDir() + QStringLiteral("/palette-open-mail-") + suffix + QStringLiteral(".png")));
        p.type(QStringLiteral("proje"));
        // The folder "Projeler" is at row 0 and the mails follow it, so two steps down put the
        // selection on the second mail for the picture.
        p.press(Qt::Key_Down);
        p.press(Qt::Key_Down);
        QVERIFY(p.window.grab().save(screenshotDir() + QStringLiteral("/palette-mails-") + suffix + QStringLiteral(".png")));
        p.press(Qt::Key_Escape);
        QTRY_VERIFY(p.closed());
    }
}

QTEST_MAIN(TestUiShellPalette)
#include "test_ui_shell_palette.moc"
