// The bars of the main window and the welcome screen on a real state (a store file, the
// scriptable backend and the fake of our service), offscreen: the search field and the buttons
// of the top bar, the items of the status bar, the import item over its own job, the error bar,
// the welcome screen's buttons, and screenshots of both themes in <build>/screenshots/ui-shell/.
#include "ai/ai_config.h"
#include "core/async.h"
#include "core/version.h"
#include "state/outlook_import_job.h"
#include "state/state_rig.h"
#include "support/recording_window_services.h"
#include "ui/commands/window_commands.h"
#include "ui/screen_timings.h"
#include "ui/shell/error_bar.h"
#include "ui/shell/import_status.h"
#include "ui/shell/status_bar.h"
#include "ui/shell/top_bar.h"
#include "ui/shell/welcome_screen.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/elided_label.h"
#include "support/test_paths.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Op = FakeMailBackend::Op;

const QString kUser = QStringLiteral("ayse@tolvi.test");

QString screenshotDir()
{
    const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
    QDir().mkpath(dir);
    return dir;
}

QString themeName(Brightness brightness)
{
    return brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// An import job of the test's own, driven by hand.
class TestImportJob : public OutlookImportJob {
public:
    TestImportJob() = default;
};

// A themed window over a state: the bars or the welcome screen stacked in it.
struct BarsRig {
    StateRig rig;
    QWidget window;
    QVBoxLayout *layout = new QVBoxLayout(&window);
    RecordingWindowServices services;
    TestImportJob job;
    Account account;
    WindowCommands *commands = nullptr; // made by start()

    // An account of our service, signed in, with mails "Teklif", "Toplantı notları" and
    // "Fatura"; the AI off unless aiOn.
    explicit BarsRig(bool aiOn = false)
    {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        rig.service.addAccount(kUser, QStringLiteral("gizli-parola"), QStringLiteral("Ayşe Yılmaz"));
        account = rig.addAccount(AccountKind::api, kUser);
        wait(rig.store.write(account.tokenKey(), rig.service.issueToken(kUser)));
        if (!aiOn)
            rig.db->setSetting(AiConfig::kModeKey, aiModeName(AiMode::off));
        for (const QString &subject : {QStringLiteral("Teklif"), QStringLiteral("Toplantı notları"), QStringLiteral("Fatura")})
            rig.addMail(*account.id, subject, {{QStringLiteral("from_email"), QStringLiteral("ali@ornek.com")},
                                               {QStringLiteral("to_list"), QStringLiteral("ben@ornek.com")}});
    }

    void start(Brightness brightness = Brightness::light, int width = 1480, int height = 0)
    {
        ScreenTimings::setCurrent(ScreenTimings().scaled(0)); // no screen delay to wait out
        AppStateOptions o = rig.options();
        o.timings.searchPause = std::chrono::milliseconds(0);
        rig.start(std::move(o));
        wait(rig.state->list().selectSource(ListSource::ofView(SmartView::inbox)));
        applyTheme(&window, buildTheme(brightness));
        window.resize(width, height > 0 ? height : 200);
        commands = new WindowCommands(*rig.state, services, &window);
    }

    template <typename W>
    W *add(W *widget)
    {
        layout->addWidget(widget);
        return widget;
    }

    // An error text as the state sets it, and the notification that carries it.
    void showError(const QString &text)
    {
        rig.state->bars().setErrorText(text);
        wait(rig.state->list().refresh()); // notifies what was marked
    }

    void show()
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    template <typename T>
    T *find(const QString &name) const
    {
        T *found = window.findChild<T *>(name);
        if (!found)
            qFatal("no widget %s", qPrintable(name));
        return found;
    }

    void shot(const QString &name)
    {
        deliverQueued(); // what the bars queued (a search's server pause of 0) is done
        // A child's new size reaches its parent's layout one pass of the loop at a time (the
        // import item's label, then the item in the bar).
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(window.grab().save(screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
};

QStringList subjects(const AppState &state)
{
    QStringList out;
    for (const MailItem &mail : state.list().mails())
        out << mail.subject;
    out.sort();
    return out;
}

} // namespace

class TestUiShellBars : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void searchFieldTalksToTheSearch();
    void ctrlKReachesTheWindowFromTheField();
    void topBarButtons();
    void statusBarItems();
    void statusBarAiTexts();
    void statusTextsWholeWhileThereIsRoom_data();
    void statusTextsWholeWhileThereIsRoom();
    void importItem_data();
    void importItem();
    void importItemClickAndDismiss();
    void errorBarLines_data();
    void errorBarLines();
    void errorBarActions();
    void barsTouchTheirWidgetsOnlyOnAChange();
    void welcomeScreen();
    void screenshots();
};

void TestUiShellBars::searchFieldTalksToTheSearch()
{
    BarsRig b;
    b.start();
    auto *bar = b.add(new TopBar(*b.rig.state, *b.commands));
    b.show();
    QLineEdit *field = bar->searchField();
    QCOMPARE(field->objectName(), QStringLiteral("global-search"));
    QCOMPARE(field->placeholderText(), QStringLiteral("Tüm maillerde ara: gönderen, konu, içerik, ekler…   (Ctrl+F)"));
    auto *clear = field->findChild<QAction *>(QStringLiteral("search-clear"));
    QVERIFY(clear && !clear->isVisible());
    QCOMPARE(clear->toolTip(), QStringLiteral("Aramayı temizle"));
    AppState &state = *b.rig.state;

    // One character filters at once and asks no server; the second one asks after the pause.
    bar->focusSearch();
    QVERIFY(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("t"));
    QCOMPARE(state.list().search(), QStringLiteral("t"));
    QTRY_VERIFY(!state.list().listReading());
    QVERIFY(subjects(state).size() < 3);
    QVERIFY(clear->isVisible());
    deliverQueued();
    deliverQueued();
    QCOMPARE(b.rig.service.count(QStringLiteral("/search")), 0);
    QTest::keyClicks(field, QStringLiteral("e"));
    QTRY_VERIFY(!state.list().listReading());
    QCOMPARE(subjects(state), QStringList{QStringLiteral("Teklif")});
    QTRY_COMPARE(b.rig.service.count(QStringLiteral("/search")), 1);

    // The clear button empties the field, shows the source's list again (read on the store's
    // reader) and goes.
    clear->trigger();
    QCOMPARE(field->text(), QString());
    QCOMPARE(state.list().search(), QString());
    QTRY_VERIFY(!state.list().listReading());
    QCOMPARE(subjects(state).size(), 3);
    QVERIFY(!clear->isVisible());

    // Choosing another source during a search empties the field without searching again.
    QTest::keyClicks(field, QStringLiteral("fa"));
    QCOMPARE(state.list().search(), QStringLiteral("fa"));
    const int generation = state.list().searchGen();
    wait(state.list().selectSource(ListSource::ofFolder(b.rig.folder(b.rig.inboxOf(*b.account.id)))));
    QCOMPARE(field->text(), QString());
    QVERIFY(!clear->isVisible());
    QCOMPARE(state.list().searchGen(), generation + 1); // selectSource's own step, no setSearch
    QCOMPARE(subjects(state).size(), 3);

    // Text set by the program is not a search either.
    field->setText(QStringLiteral("elle yazılmadı"));
    QCOMPARE(state.list().search(), QString());
}

void TestUiShellBars::ctrlKReachesTheWindowFromTheField()
{
    BarsRig b;
    b.start();
    auto *bar = b.add(new TopBar(*b.rig.state, *b.commands));
    int selectAll = 0;
    // A key the field keeps for itself still stays with it. (The offscreen platform binds no
    // Ctrl+K in a line edit; desktop platforms with the X11 key scheme do.)
    auto *ctrlA = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_A), &b.window);
    ctrlA->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(ctrlA, &QShortcut::activated, [&selectAll] { ++selectAll; });
    b.show();
    b.window.activateWindow();
    QLineEdit *field = bar->searchField();
    field->setText(QStringLiteral("teklif"));
    field->setFocus();
    field->setCursorPosition(0);
    QTRY_VERIFY(field->hasFocus());

    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier); // the window's palette command
    QCOMPARE(b.services.palettes, 1);
    QCOMPARE(field->text(), QStringLiteral("teklif")); // not deleted to the end of the line
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(selectAll, 0);
    QCOMPARE(field->selectedText(), QStringLiteral("teklif"));
}

void TestUiShellBars::topBarButtons()
{
    BarsRig b;
    b.start();
    auto *bar = b.add(new TopBar(*b.rig.state, *b.commands));
    b.show();
    AppState &state = *b.rig.state;
    QCOMPARE(bar->objectName(), QStringLiteral("top-bar"));
    QCOMPARE(bar->height(), 52);
    QVERIFY(bar->searchField()->width() <= 680);
    QCOMPARE(bar->searchField()->height(), 38);

    // The show button only while the sidebar is hidden.
    auto *show = b.find<QToolButton>(QStringLiteral("top-show-sidebar"));
    QVERIFY(!show->isVisible());
    state.settings().toggleSidebar();
    QVERIFY(show->isVisible());
    QCOMPARE(show->toolTip(), QStringLiteral("Kenar çubuğunu göster (Ctrl+B)"));
    show->click();
    QVERIFY(!state.settings().sidebarHidden());
    QVERIFY(!show->isVisible());

    // Sync: disabled with a spinner while a sync runs.
    auto *sync = b.find<QToolButton>(QStringLiteral("top-sync"));
    QCOMPARE(sync->toolTip(), QStringLiteral("Şimdi eşitle (F5)"));
    b.rig.fake.hold(*b.account.id);
    sync->click();
    QTRY_VERIFY(state.sync().syncing());
    QVERIFY(!sync->isEnabled());
    QCOMPARE(sync->toolTip(), QStringLiteral("Eşitleniyor…"));
    QVERIFY(sync->findChild<BusySpinner *>()->isVisible());
    sync->click();
    b.rig.fake.release(*b.account.id);
    QTRY_VERIFY(!state.sync().syncing());
    QVERIFY(sync->isEnabled());
    QVERIFY(!sync->findChild<BusySpinner *>()->isVisible());
    QCOMPARE(b.rig.fake.syncCount(*b.account.id), 1);

    b.find<QToolButton>(QStringLiteral("top-palette"))->click();
    QCOMPARE(b.services.palettes, 1);

    auto *ai = b.find<QToolButton>(QStringLiteral("top-ai"));
    QVERIFY(!ai->isChecked());
    ai->click();
    QVERIFY(state.assistant().assistantOpen());
    QVERIFY(ai->isChecked());
    state.assistant().toggleAssistant(); // from elsewhere (Ctrl+J)
    QVERIFY(!ai->isChecked());
}

void TestUiShellBars::statusBarItems()
{
    BarsRig b;
    const Account second = b.rig.addAccount(AccountKind::api, QStringLiteral("mehmet@tolvi.test"));
    const Account imap = b.rig.addAccount(AccountKind::imap, QStringLiteral("can@firma.test"));
    for (int i = 0; i < 117; ++i)
        b.rig.addMail(*imap.id, QStringLiteral("Bülten %1").arg(i), {{QStringLiteral("is_seen"), i < 113 ? 1 : 0}});
    b.start();
    auto *bar = b.add(new StatusBar(*b.rig.state, b.services, &b.job));
    b.show();
    AppState &state = *b.rig.state;
    QCOMPARE(bar->objectName(), QStringLiteral("status-bar"));
    QCOMPARE(bar->height(), 26);
    auto *status = b.find<ElidedLabel>(QStringLiteral("status-text"));
    auto *count = b.find<QLabel>(QStringLiteral("status-count"));
    auto *login = b.find<QToolButton>(QStringLiteral("status-login"));
    QCOMPARE(status->text(), QStringLiteral("Güncel"));
    auto *syncIcon = b.find<QLabel>(QStringLiteral("status-sync-icon"));
    QVERIFY(syncIcon->isVisible());
    QCOMPARE(syncIcon->property("icon").toString(), QStringLiteral("check-circle"));
    QCOMPARE(count->text(), QStringLiteral("120 mail · 7 okunmamış"));
    QVERIFY(!login->isVisible());
    QVERIFY(!b.find<ImportStatus>(QStringLiteral("status-import"))->isVisible());

    // A sync's progress changes the status label and the icon in place; the rest stays.
    const QList<QWidget *> before = bar->findChildren<QWidget *>();
    FakeMailBackend::SyncScript reading;
    reading.progress = {QStringLiteral("Gelen kutusu okunuyor")};
    b.rig.fake.script(*imap.id, reading);
    b.rig.fake.hold(*imap.id);
    fireAndForget(state.sync().syncAll(), QStringLiteral("eşitleme"));
    QTRY_VERIFY(status->text().contains(QStringLiteral("Gelen kutusu okunuyor")));
    QVERIFY(b.find<BusySpinner>(QStringLiteral("status-spinner"))->isVisible());
    QVERIFY(!b.find<QLabel>(QStringLiteral("status-sync-icon"))->isVisible());
    QCOMPARE(bar->findChildren<QWidget *>(), before);
    QCOMPARE(count->text(), QStringLiteral("120 mail · 7 okunmamış"));
    b.rig.fake.release(*imap.id);
    QTRY_VERIFY(!state.sync().syncing());
    QVERIFY(b.find<QLabel>(QStringLiteral("status-sync-icon"))->isVisible());

    // The list size follows the search.
    state.list().setSearch(QStringLiteral("bülten"));
    QTRY_VERIFY(!state.list().listReading());
    QCOMPARE(count->text(), QStringLiteral("117 mail · 4 okunmamış"));
    state.list().setSearch(QString());

    // Only a silent retry waits: its text, with a clock and no check.
    b.rig.fake.failFor(Op::sync, *imap.id, FakeMailBackend::mailFailure(QStringLiteral("Sunucuya ulaşılamadı")), 1);
    SyncAllOptions quiet;
    quiet.quiet = true;
    wait(state.sync().syncAll(quiet));
    QCOMPARE(status->text(), QStringLiteral("Bağlantı yeniden deneniyor…"));
    QCOMPARE(syncIcon->property("icon").toString(), QStringLiteral("schedule"));

    // Two sessions refused: the warning, and its click opens the accounts section.
    for (qint64 id : {*b.account.id, *second.id})
        b.rig.fake.failFor(Op::sync, id, FakeMailBackend::apiFailure(401, QStringLiteral("unauthorized"), QStringLiteral("Oturum sona erdi")));
    wait(state.sync().syncAll());
    QCOMPARE(state.accounts().reloginNeeded().size(), 2);
    QCOMPARE(status->text(), QStringLiteral("Senkronize edilemedi")); // never "Güncel" beside the error bar
    QCOMPARE(syncIcon->property("icon").toString(), QStringLiteral("error-outline")); // and never its check
    QVERIFY(login->isVisible());
    QCOMPARE(login->text(), QStringLiteral("2 hesapta yeniden giriş gerekli"));
    login->click();
    QCOMPARE(b.services.settingsSections, QList<SettingsSection>{SettingsSection::accounts});
    b.find<QToolButton>(QStringLiteral("status-ai"))->click();
    QCOMPARE(b.services.settingsSections, (QList<SettingsSection>{SettingsSection::accounts, SettingsSection::ai}));
}

void TestUiShellBars::statusBarAiTexts()
{
    BarsRig b(true);
    b.start();
    auto *bar = b.add(new StatusBar(*b.rig.state, b.services, &b.job));
    b.show();
    Q_UNUSED(bar);
    AppState &state = *b.rig.state;
    auto *ai = b.find<QToolButton>(QStringLiteral("status-ai"));
    AiConfig config = AiConfig::load(*b.rig.db);
    QCOMPARE(config.mode, AiMode::tolvi);
    QCOMPARE(ai->text(), QStringLiteral("Tolvi AI hazır")); // nothing known yet

    // A saved setting asks the service again; its usage joins the text.
    state.settings().saveAiConfig(config);
    QTRY_VERIFY(ai->text().startsWith(QStringLiteral("Tolvi AI hazır · Bugün ")));
    QVERIFY(ai->text().endsWith(QStringLiteral(" istek")));

    b.rig.service.setAiEnabled(false);
    state.settings().saveAiConfig(config);
    QTRY_COMPARE(ai->text(), QStringLiteral("Tolvi AI etkin değil"));

    config.mode = AiMode::off;
    state.settings().saveAiConfig(config);
    QTRY_COMPARE(ai->text(), QStringLiteral("Tolvi AI kapalı"));
}

void TestUiShellBars::statusTextsWholeWhileThereIsRoom_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Brightness>("brightness");
    QTest::newRow("syncing") << QStringLiteral("Senkronize ediliyor…") << Brightness::light;
    QTest::newRow("a folder") << QStringLiteral("ben@ornekfirma.com.tr · Önemsiz") << Brightness::dark;
    QTest::newRow("classifying") << QStringLiteral("Sınıflandırılıyor… (12)") << Brightness::light;
    QTest::newRow("long address") << QStringLiteral("muhasebe.departmani@cok-uzun-bir-alan-adi.com.tr · Gönderilmiş")
                                  << Brightness::dark;
}

// The status text shows whole wherever the bar has room for it, and is cut only when the bar
// is too narrow.
void TestUiShellBars::statusTextsWholeWhileThereIsRoom()
{
    QFETCH(QString, text);
    QFETCH(Brightness, brightness);
    BarsRig b;
    b.start(brightness, 1480);
    b.add(new StatusBar(*b.rig.state, b.services, &b.job));
    b.show();
    auto *status = b.find<ElidedLabel>(QStringLiteral("status-text"));
    b.rig.state->bars().setStatus(text);
    wait(b.rig.state->list().refresh()); // notifies what was marked
    QCOMPARE(status->text(), text);
    // One small type for every text of the bar.
    for (const char *key : {"status-count", "status-ai", "status-login"})
        QCOMPARE(QFontInfo(b.find<QWidget>(QString::fromLatin1(key))->font()).pixelSize(), QFontInfo(status->font()).pixelSize());
    for (const int width : {1480, 900}) {
        b.window.resize(width, 200);
        QCoreApplication::processEvents();
        QCOMPARE(status->shownText(), text);
    }
    b.shot(QStringLiteral("status-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    b.window.resize(300, 200);
    QCoreApplication::processEvents();
    QVERIFY(status->shownText().endsWith(QStringLiteral("…")));
}

void TestUiShellBars::importItem_data()
{
    QTest::addColumn<int>("step"); // how far the job went, see below
    QTest::addColumn<bool>("shown");
    QTest::addColumn<double>("fraction"); // the ring's value; -1: turning, -2: no ring
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("errorTone");

    QTest::newRow("idle") << 0 << false << -2.0 << QString() << QString() << false;
    QTest::newRow("running, total known") << 1 << true << 0.4 << QString() << QStringLiteral("Outlook aktarımı %40 · Okunuyor") << false;
    QTest::newRow("running, total open") << 2 << true << -1.0 << QString() << QStringLiteral("Outlook aktarımı · Okunuyor") << false;
    QTest::newRow("stopping") << 3 << true << 0.4 << QString() << QStringLiteral("Outlook aktarımı durduruluyor…") << false;
    QTest::newRow("finished") << 4 << true << -2.0 << QStringLiteral("move-to-inbox") << QStringLiteral("Outlook aktarımı bitti · 42 mail") << false;
    QTest::newRow("stopped") << 5 << true << -2.0 << QStringLiteral("move-to-inbox") << QStringLiteral("Outlook aktarımı durduruldu · 7 mail") << false;
    QTest::newRow("failed") << 6 << true << -2.0 << QStringLiteral("error-outline") << QStringLiteral("Outlook aktarımı tamamlanamadı") << true;
}

void TestUiShellBars::importItem()
{
    QFETCH(int, step);
    QFETCH(bool, shown);
    QFETCH(double, fraction);
    QFETCH(QString, glyph);
    QFETCH(QString, text);
    QFETCH(bool, errorTone);

    BarsRig b;
    b.start();
    b.add(new StatusBar(*b.rig.state, b.services, &b.job));
    b.show();
    auto *item = b.find<ImportStatus>(QStringLiteral("status-import"));
    // The item follows the job as it changes, so the job is driven after the bar is built.
    if (step > 0)
        QVERIFY(b.job.begin());
    if (step == 1 || step == 3)
        b.job.report(ImportProgress{QStringLiteral("Okunuyor"), 4, 10, {}});
    if (step == 2)
        b.job.report(ImportProgress{QStringLiteral("Okunuyor"), 3, 0, {}});
    if (step == 3)
        b.job.requestStop();
    if (step == 4)
        b.job.finish(ImportResult{42, 1, 0, false});
    if (step == 5)
        b.job.finish(ImportResult{7, 0, 0, true});
    if (step == 6)
        b.job.fail(QStringLiteral("PST dosyası okunamadı"));

    QCOMPARE(item->isVisible(), shown);
    if (!shown)
        return;
    auto *ring = b.find<BusySpinner>(QStringLiteral("status-import-ring"));
    auto *icon = b.find<QLabel>(QStringLiteral("status-import-icon"));
    QCOMPARE(ring->isVisible(), fraction > -2);
    QCOMPARE(icon->isVisible(), fraction <= -2);
    if (fraction >= 0)
        QCOMPARE(ring->value(), std::optional<double>(fraction));
    if (fraction == -1) {
        QCOMPARE(ring->value(), std::nullopt);
        QVERIFY(ring->turning());
    }
    if (icon->isVisible())
        QCOMPARE(icon->property("glyph").toString(), glyph);
    QCOMPARE(b.find<QLabel>(QStringLiteral("status-import-text"))->text(), text);
    const ThemeColors &c = themeOf(item).colors;
    QCOMPARE(item->tone(), errorTone ? c.error : c.primary);
}

void TestUiShellBars::importItemClickAndDismiss()
{
    BarsRig b;
    b.start();
    b.add(new StatusBar(*b.rig.state, b.services, &b.job));
    b.show();
    auto *item = b.find<ImportStatus>(QStringLiteral("status-import"));
    QVERIFY(b.job.begin());
    b.job.report(ImportProgress{QStringLiteral("Yükleniyor"), 1, 3, {}});
    b.job.finish(ImportResult{3, 0, 0, false});
    QTest::mouseClick(item, Qt::LeftButton);
    QCOMPARE(b.services.importDialogs, 1);
    QVERIFY(item->isVisible()); // the result stays until the dialog dismisses it
    b.job.dismiss();
    QVERIFY(!item->isVisible());

    // The default job is the process's one.
    StatusBar own(*b.rig.state, b.services);
    OutlookImportJob &shared = OutlookImportJob::instance();
    QCOMPARE(shared.active(), false);
    auto *sharedItem = own.findChild<ImportStatus *>(QStringLiteral("status-import"));
    QVERIFY(shared.begin());
    QVERIFY(!sharedItem->isHidden());
    shared.fail(QStringLiteral("x"));
    shared.dismiss();
    QVERIFY(sharedItem->isHidden());
}

void TestUiShellBars::errorBarLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("collapsed");
    QTest::addColumn<QString>("toggle"); // empty: none
    QTest::addColumn<QString>("expanded");

    QTest::newRow("three lines, blanks between")
        << QStringLiteral("a@firma.test: Parola yanlış\n\n  b@firma.test: Sunucuya ulaşılamadı\nc@firma.test: Zaman aşımı\n")
        << QStringLiteral("a@firma.test: Parola yanlış") << QStringLiteral("+2 ayrıntı")
        << QStringLiteral("a@firma.test: Parola yanlış\n  b@firma.test: Sunucuya ulaşılamadı\nc@firma.test: Zaman aşımı");
    QTest::newRow("one line after a blank one") << QStringLiteral("  \nBağlantı kesildi") << QStringLiteral("Bağlantı kesildi")
                                                 << QString() << QString();
    QTest::newRow("only blank lines") << QStringLiteral(" \n\t\n") << QStringLiteral(" \n\t\n") << QString() << QString();
}

void TestUiShellBars::errorBarLines()
{
    QFETCH(QString, text);
    QFETCH(QString, collapsed);
    QFETCH(QString, toggle);
    QFETCH(QString, expanded);

    BarsRig b;
    b.start();
    auto *bar = b.add(new ErrorBar(*b.rig.state));
    b.show();
    QVERIFY(bar->isHidden());
    b.showError(text);
    QVERIFY(bar->isVisible());
    auto *label = b.find<QLabel>(QStringLiteral("error-text"));
    auto *button = b.find<QPushButton>(QStringLiteral("error-toggle"));
    QCOMPARE(label->text(), collapsed);
    QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(button->isVisible(), !toggle.isEmpty());
    if (toggle.isEmpty())
        return;
    QCOMPARE(button->text(), toggle);
    button->click();
    QCOMPARE(label->text(), expanded);
    QCOMPARE(button->text(), QStringLiteral("Gizle"));
    button->click();
    QCOMPARE(label->text(), collapsed);

    // Hidden and shown again, the bar starts collapsed.
    button->click();
    b.rig.state->bars().setError();
    QVERIFY(bar->isHidden());
    b.showError(text);
    QVERIFY(!bar->expanded());
    QCOMPARE(label->text(), collapsed);
    QCOMPARE(button->text(), toggle);
}

void TestUiShellBars::errorBarActions()
{
    BarsRig b;
    b.rig.db->setSetting(AiConfig::kModeKey, aiModeName(AiMode::off));
    b.start();
    AppState &state = *b.rig.state;
    b.add(new ErrorBar(*b.rig.state));
    b.show();

    // A long first line shows two lines high, but stays whole: selected and copied as it is,
    // and in the tooltip.
    const QString longLine = QStringLiteral("Uzun bir hata ").repeated(60).trimmed();
    b.showError(longLine + QStringLiteral("\nikinci"));
    auto *label = b.find<QLabel>(QStringLiteral("error-text"));
    QCOMPARE(label->text(), longLine);
    QTRY_VERIFY(label->height() >= 2 * label->fontMetrics().lineSpacing());
    QVERIFY(label->height() < 3 * label->fontMetrics().lineSpacing());
    QCOMPARE(label->toolTip(), longLine);
    label->setSelection(0, int(longLine.size()));
    QCOMPARE(label->selectedText(), longLine);

    b.showError(QStringLiteral("Sunucuya ulaşılamadı"));
    auto *close = b.find<QToolButton>(QStringLiteral("error-close"));
    QCOMPARE(close->toolTip(), QStringLiteral("Kapat"));
    close->click();
    QCOMPARE(state.bars().error(), std::nullopt);
    QCOMPARE(b.rig.fake.syncCount(*b.account.id), 0);

    b.showError(QStringLiteral("Sunucuya ulaşılamadı"));
    auto *retry = b.find<QPushButton>(QStringLiteral("error-retry"));
    QCOMPARE(retry->text(), QStringLiteral("Yeniden dene"));
    retry->click();
    QCOMPARE(state.bars().error(), std::nullopt);
    QTRY_COMPARE(b.rig.fake.syncCount(*b.account.id), 1);
    QTRY_VERIFY(!state.sync().syncing());
}

// Each bar applies its snapshot when what it shows changed, not at every notification of the
// aspects it listens to.
void TestUiShellBars::barsTouchTheirWidgetsOnlyOnAChange()
{
    BarsRig b;
    b.start();
    AppState &state = *b.rig.state;
    auto *top = b.add(new TopBar(state, *b.commands));
    auto *status = b.add(new StatusBar(state, b.services, &b.job));
    auto *error = b.add(new ErrorBar(state));
    b.show();
    const auto applied = [&] { return QList<int>{top->snapshotsApplied(), status->snapshotsApplied(), error->snapshotsApplied()}; };
    QCOMPARE(applied(), (QList<int>{1, 1, 1}));

    Q_EMIT state.changed(TopBarViewModel::kAspects | StatusBarViewModel::kAspects | ErrorBarViewModel::kAspects);
    QCOMPARE(applied(), (QList<int>{1, 1, 1}));

    // A change reaches the bar that shows it and no other.
    state.bars().setStatus(QStringLiteral("Eşitlendi · 09:41"));
    wait(state.list().refresh());
    QCOMPARE(applied(), (QList<int>{1, 2, 1}));
    QCOMPARE(b.find<ElidedLabel>(QStringLiteral("status-text"))->text(), QStringLiteral("Eşitlendi · 09:41"));
    b.showError(QStringLiteral("Bağlantı kesildi"));
    QCOMPARE(applied(), (QList<int>{1, 2, 2}));
    state.settings().toggleSidebar();
    deliverQueued();
    QCOMPARE(applied(), (QList<int>{2, 2, 2}));
    QVERIFY(b.find<QToolButton>(QStringLiteral("top-show-sidebar"))->isVisible());
}

void TestUiShellBars::welcomeScreen()
{
    BarsRig b;
    b.start(Brightness::light, 1000, 900);
    b.add(new WelcomeScreen(b.services));
    b.show();
    QVERIFY(!WelcomeScreen::brandPicture(580, 1).isNull());
    QVERIFY(b.find<QWidget>(QStringLiteral("welcome-column"))->width() <= 580);
    QCOMPARE(b.find<QLabel>(QStringLiteral("welcome-version"))->text(), QStringLiteral("Sürüm ") + appVersionLabel());
    b.find<QPushButton>(QStringLiteral("welcome-add-account"))->click();
    QCOMPARE(b.services.accountDialogs, 1);
    b.find<QPushButton>(QStringLiteral("welcome-import"))->click();
    QCOMPARE(b.services.importDialogs, 1);

    // A low window scrolls; a narrow one narrows the picture with the column.
    auto *scroll = b.find<QScrollArea>(QStringLiteral("welcome-scroll"));
    QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
    b.window.resize(480, 420);
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    auto *brand = b.find<QLabel>(QStringLiteral("welcome-brand"));
    QTRY_VERIFY(brand->pixmap().deviceIndependentSize().width() <= brand->width());
}

void TestUiShellBars::screenshots()
{
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        const QString theme = themeName(brightness);
        {
            BarsRig b;
            const Account second = b.rig.addAccount(AccountKind::api, QStringLiteral("mehmet@tolvi.test"));
            // Built in the light theme: the dark one is a switch of the shown bars.
            b.start(Brightness::light, 1480, 160);
            AppState &state = *b.rig.state;
            auto *top = b.add(new TopBar(state, *b.commands));
            b.layout->addStretch(1);
            b.add(new StatusBar(state, b.services, &b.job));
            b.show();
            QTest::keyClicks(top->searchField(), QStringLiteral("teklif"));
            b.rig.fake.failFor(Op::sync, *second.id,
                               FakeMailBackend::apiFailure(401, QStringLiteral("unauthorized"), QStringLiteral("Oturum sona erdi")));
            wait(state.sync().syncAll()); // a refused session: the status tells, with no check
            QVERIFY(b.job.begin());
            b.job.report(ImportProgress{QStringLiteral("Yükleniyor"), 132, 330, {}});
            applyTheme(&b.window, buildTheme(brightness));
            b.shot(QStringLiteral("bars-") + theme);
        }
        // The error bar at a width with a text: the shots of it collapsed and, when it has more
        // lines, expanded.
        const auto errorShots = [brightness, &theme](int width, const QString &text, const QString &name, bool expand) {
            BarsRig b;
            b.start(brightness, width, 120);
            b.add(new ErrorBar(*b.rig.state));
            b.layout->addStretch(1);
            b.show();
            b.showError(text);
            b.shot(QStringLiteral("error-bar-") + name + u'-' + theme);
            if (!expand)
                return;
            b.find<QPushButton>(QStringLiteral("error-toggle"))->click();
            b.shot(QStringLiteral("error-bar-expanded-") + theme);
        };
        errorShots(1480,
                   QStringLiteral("ayse@firma.com.tr: IMAP sunucusuna ulaşılamadı (imap.firma.com.tr:993): bağlantı reddedildi\n"
                                  "mehmet@firma.com.tr: IMAP girişi başarısız: [AUTHENTICATIONFAILED] Parola yanlış\n"
                                  "can@firma.com.tr: SMTP sunucusu yanıt vermedi (smtp.firma.com.tr:587)"),
                   QStringLiteral("collapsed"), true);
        // A first line longer than two lines shows two lines high.
        errorShots(640,
                   QStringLiteral("ayse@firma.com.tr: IMAP sunucusunun sertifikası doğrulanamadı (imap.firma.com.tr:993): "
                                  "sertifika kabul edilmedi: sertifika bu sunucu adına verilmemiş; sertifikanın süresi "
                                  "dolmuş; sertifikayı güvenilen bir makam imzalamamış\nikinci satır"),
                   QStringLiteral("long"), false);
        {
            BarsRig b;
            b.start(brightness, 1480, 900);
            b.add(new WelcomeScreen(b.services));
            b.show();
            b.shot(QStringLiteral("welcome-") + theme);
        }
    }
}

QTEST_MAIN(TestUiShellBars)
#include "test_ui_shell_bars.moc"
