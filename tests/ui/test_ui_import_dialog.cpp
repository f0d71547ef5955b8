// The Outlook import dialog offscreen, end to end through the stand-in exporter into the fake
// service: its four phases (screenshots in both themes), the checks before an import, the
// background continuation with the status text, a failure while watching, and reopening.
#include "core/json.h"
#include "state/outlook_import_job.h"
#include "state/state_rig.h"
#include "support/recording_window_services.h"
#include "support/fake_tolvi_records.h"
#include "support/outlook_standin.h"
#include "support/wait.h"
#include "ui/import/outlook_import_dialog.h"
#include "ui/screen_timings.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/window_overlay.h"
#include "support/test_paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace {

class TestJob : public OutlookImportJob {
public:
    TestJob() = default;
};

const QString kUser = QStringLiteral("ayse@tolvi.test");

struct DialogRig {
    RecordingWindowServices services; // the file dialog answers with the stand-in's PST
    StateRig rig;
    OutlookStandin standin;
    TestJob job;
    QWidget window;
    // The coroutine of the dialog opened last. It works with the window, the state and the
    // services, so it is awaited before it is replaced and before the rig goes.
    std::optional<QCoro::Task<>> open;
    Brightness brightness = Brightness::light;
    Account account;

    explicit DialogRig(Brightness shade = Brightness::light) : brightness(shade)
    {
        ScreenTimings::setCurrent(ScreenTimings().scaled(0));
        rig.service.addAccount(kUser, QStringLiteral("parola"));
        account = rig.addAccount(AccountKind::api, kUser);
        wait(rig.store.write(account.tokenKey(), rig.service.issueToken(kUser)));
        rig.start();
        applyTheme(&window, buildTheme(shade));
        window.resize(900, 820);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    ~DialogRig()
    {
        if (WindowOverlay *overlay = WindowOverlay::topOf(&window))
            overlay->done(0);
        if (open)
            wait(std::move(*open));
        // One wait ends at the next change or after 30 seconds, so the loop asks again until the
        // job has really stopped.
        while (job.running())
            QSignalSpy(&job, &OutlookImportJob::changed).wait(30'000);
    }

    ImportDialogEnvironment environment()
    {
        ImportDialogEnvironment env;
        env.makeImporter = [this] { return std::make_shared<OutlookImporter>(standin.options()); };
        env.job = &job;
        return env;
    }

    OutlookImportDialog *show()
    {
        // Awaits the previous dialog's coroutine, which ends only once that dialog is closed; a
        // test must close it before calling show() again.
        if (open)
            wait(std::move(*open));
        // The file dialog's answer is set in advance, whether or not the test goes on to pick a
        // file.
        services.filesAnswer = {standin.file(QStringLiteral("arsiv.pst"))};
        open = showOutlookImportDialog(&window, *rig.state, services, environment());
        deliverQueued();
        return dialog();
    }
    // Looked up on each call and never kept, because every show() creates another dialog.
    OutlookImportDialog *dialog() const { return window.findChild<OutlookImportDialog *>(); }
    bool closed() const { return WindowOverlay::topOf(&window) == nullptr; }

    // Gives null both without a dialog and without a match, so click() can fail with the name it
    // missed.
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        OutlookImportDialog *d = dialog();
        return d ? d->findChild<T *>(name) : nullptr;
    }
    // A click on a disabled button does nothing and reports nothing, so the state is checked
    // first. A failed check leaves only this function: the failure is recorded, but the calling
    // test runs on.
    void click(const QString &name)
    {
        auto *b = find<QAbstractButton>(name);
        QVERIFY2(b, qPrintable(name));
        QVERIFY2(b->isEnabled(), qPrintable(name));
        b->click();
        deliverQueued();
    }
    void finishJob()
    {
        // The spy exists before running() is asked, so a change in between is not lost. The 30
        // seconds apply to each change, not to the whole import.
        QSignalSpy spy(&job, &OutlookImportJob::changed);
        while (job.running())
            QVERIFY(spy.wait(30'000));
        deliverQueued();
    }
    // The name is built from step and theme: "source" in the dark theme becomes
    // import-source-dark.png.
    void shoot(const QString &name)
    {
        deliverQueued();
        const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
        QDir().mkpath(dir);
        const QString suffix = brightness == Brightness::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        QVERIFY(window.grab().save(dir + QStringLiteral("/import-") + name + suffix + QStringLiteral(".png")));
    }
};

} // namespace

class TestUiImportDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theWholeImport_data()
    {
        QTest::addColumn<int>("brightness");
        QTest::newRow("light") << int(Brightness::light);
        QTest::newRow("dark") << int(Brightness::dark);
    }
    void theWholeImport()
    {
        QFETCH(int, brightness);
        DialogRig r{Brightness(brightness)};
        OutlookImportDialog *d = r.show();
        QVERIFY(d);
        r.shoot(QStringLiteral("source"));

        // The PST option without a file: the error box, nothing runs.
        r.click(QStringLiteral("import-source-pst"));
        QVERIFY(r.find(QStringLiteral("import-pick-pst")));
        r.click(QStringLiteral("import-load"));
        QCOMPARE(r.find(QStringLiteral("import-error"))->isVisible(), true);
        QCOMPARE(r.dialog()->model().values().error, QStringLiteral("Önce bir PST dosyası seçin"));
        // An empty log shows that the refusal came before the exporter was started.
        QVERIFY(r.standin.log().isEmpty());
        r.click(QStringLiteral("import-pick-pst"));
        QVERIFY(r.find<QLabel>(QStringLiteral("import-source-pst-line"))->text().endsWith(QStringLiteral("arsiv.pst")));
        r.shoot(QStringLiteral("source-pst"));

        // This computer's Outlook: the listing, the first store chosen with its non-empty folders.
        r.click(QStringLiteral("import-source-outlook"));
        // Awaiting the model's own load, where a click on the load button would return early,
        // tells the test exactly when the listing is complete.
        wait(r.dialog()->model().loadFolders());
        deliverQueued();
        QCOMPARE(r.dialog()->model().structure().phase, ImportPhase::folders);
        QStringList ticked;
        for (QCheckBox *tick : r.dialog()->findChildren<QCheckBox *>()) {
            if (tick->isChecked())
                ticked << tick->objectName();
        }
        // Sorted so that the comparison does not depend on the order in which the widgets were
        // created.
        ticked.sort();
        QCOMPARE(ticked, (QStringList{"import-folder:F-IN", "import-folder:F-PRJ", "import-folder:F-SENT"}));
        QCOMPARE(r.find<QComboBox>(QStringLiteral("owner-S-1"))->currentText(), kUser);
        QVERIFY(r.find<QLabel>(QStringLiteral("import-chosen"))->text().startsWith(QStringLiteral("Seçili: 6 öğe.")));
        r.shoot(QStringLiteral("folders"));
        // A light/dark switch while open draws the folder icons again and keeps the choices.
        const int built = r.dialog()->structuresBuilt();
        const Brightness other = Brightness(brightness) == Brightness::light ? Brightness::dark : Brightness::light;
        applyTheme(&r.window, buildTheme(other));
        deliverQueued();
        // A higher count proves the folder list was built again. The tick is then read from a
        // newly found check box, since the earlier one may be gone.
        QVERIFY(r.dialog()->structuresBuilt() > built);
        QVERIFY(r.find<QCheckBox>(QStringLiteral("import-folder:F-IN"))->isChecked());
        applyTheme(&r.window, buildTheme(Brightness(brightness)));
        deliverQueued();
        r.click(QStringLiteral("import-none"));
        // With nothing ticked there is nothing to import, so the start button must be off until
        // the two folders below are chosen.
        QVERIFY(!r.find<QPushButton>(QStringLiteral("import-start"))->isEnabled());
        r.find<QCheckBox>(QStringLiteral("import-folder:F-IN"))->click();
        r.find<QCheckBox>(QStringLiteral("import-folder:F-SENT"))->click();
        deliverQueued();

        // The import starts; the dialog shows it running and goes to the background.
        r.click(QStringLiteral("import-start"));
        QVERIFY(r.job.running());
        QCOMPARE(r.dialog()->model().structure().phase, ImportPhase::running);
        r.shoot(QStringLiteral("running"));
        r.click(QStringLiteral("import-background"));
        QVERIFY(r.closed());
        QVERIFY(r.job.running()); // closing never ends the export
        r.finishJob();
        QCOMPARE(r.job.shortLabel(), QStringLiteral("Outlook aktarımı bitti · 4 mail"));
        // Of the four mails uploaded three are in the inbox, so the fourth went to another folder
        // of the account.
        QCOMPARE(r.rig.service.folder(kUser, QStringLiteral("INBOX"))->messages.size(), 3);
        // At least one, not exactly one, as other syncs may be counted too.
        QVERIFY(r.rig.fake.syncCount(*r.account.id) >= 1); // the account synced when the import ended

        // Reopened: the result until "Tamam".
        r.show();
        QCOMPARE(r.dialog()->model().structure().phase, ImportPhase::finished);
        QCOMPARE(r.find<QLabel>(QStringLiteral("import-result"))->text(), QStringLiteral("4 mail sunucuya yüklendi."));
        r.shoot(QStringLiteral("finished"));
        r.click(QStringLiteral("import-ok"));
        QVERIFY(r.closed());
        // Confirming the result is what clears the job; sending the dialog to the background left
        // it in place.
        QVERIFY(!r.job.active());
    }

    void aFailureWhileWatchingGoesBackToTheFolders()
    {
        DialogRig r;
        r.show();
        wait(r.dialog()->model().loadFolders());
        deliverQueued();
        // Set after the listing, so the folders load normally and only the export fails.
        r.standin.setScenario(QStringLiteral("store_missing"));
        r.click(QStringLiteral("import-start"));
        r.finishJob();
        // With the dialog open the error appears beside the folder choice for another try. A
        // failure met while it is closed ends in the finished phase, as the next test shows.
        QCOMPARE(r.dialog()->model().structure().phase, ImportPhase::folders);
        QVERIFY(r.dialog()->model().values().error.startsWith(QStringLiteral("Seçilen Outlook hesabı")));
        QVERIFY(!r.job.active()); // dismissed: the status bar item goes
        QVERIFY(r.rig.fake.syncCount(*r.account.id) >= 1); // a failed import still syncs
        r.shoot(QStringLiteral("folders-error"));
    }

    void stoppingAndAFailureSeenLater()
    {
        DialogRig r;
        Json items = Json::array();
        // 200 mails in the slow scenario keep the export busy long enough for the stop to arrive
        // midway.
        for (int i = 1; i <= 200; ++i)
            items.push_back(Json{{"subject", "Konu " + std::to_string(i)}, {"fromEmail", "a@b.com"}, {"text", "x"}});
        r.standin.setMailbox(Json{{"stores", Json::array({Json{{"id", "S"}, {"name", "Arşiv"}, {"email", kUser.toStdString()},
            {"folders", Json::array({Json{{"id", "F"}, {"path", "Gelen Kutusu"}, {"role", "inbox"}, {"items", items}}})}}})}});
        r.standin.setScenario(QStringLiteral("slow"));
        r.show();
        wait(r.dialog()->model().loadFolders());
        deliverQueued();
        r.click(QStringLiteral("import-start"));
        QSignalSpy spy(&r.job, &OutlookImportJob::changed);
        // Waits for real progress, so the label shows a percentage and the stop interrupts a
        // running export, not one about to begin.
        while (r.job.progress().done < 25)
            QVERIFY(spy.wait(30'000));
        QVERIFY(r.job.shortLabel().startsWith(QStringLiteral("Outlook aktarımı %")));
        r.click(QStringLiteral("import-stop"));
        // Stopping is a request: the button goes off and the label changes at once, while the job
        // runs on until finishJob() sees it end.
        QVERIFY(!r.find<QPushButton>(QStringLiteral("import-stop"))->isEnabled());
        QCOMPARE(r.job.shortLabel(), QStringLiteral("Outlook aktarımı durduruluyor…"));
        r.shoot(QStringLiteral("stopping"));
        r.finishJob();
        // The result is tested for presence before its flag is read; a stopped import still leaves
        // one.
        QVERIFY(r.job.result() && r.job.result()->stopped);
        QVERIFY(r.job.shortLabel().startsWith(QStringLiteral("Outlook aktarımı durduruldu · ")));
        r.shoot(QStringLiteral("finished-stopped"));
        r.click(QStringLiteral("import-ok"));

        // A failure while the dialog is closed: the dialog shows it when opened again.
        r.show();
        wait(r.dialog()->model().loadFolders());
        deliverQueued();
        // Again changed only after the folders are listed, so the crash hits the export.
        r.standin.setScenario(QStringLiteral("crash"));
        r.click(QStringLiteral("import-start"));
        r.click(QStringLiteral("import-background"));
        r.finishJob();
        QCOMPARE(r.job.shortLabel(), QStringLiteral("Outlook aktarımı tamamlanamadı"));
        r.show();
        // Nobody saw the failure happen, so the job kept it and the reopened dialog starts at the
        // finished phase instead of the source choice.
        QCOMPARE(r.dialog()->model().structure().phase, ImportPhase::finished);
        r.shoot(QStringLiteral("finished-failed"));
    }
};

QTEST_MAIN(TestUiImportDialog)
#include "test_ui_import_dialog.moc"
