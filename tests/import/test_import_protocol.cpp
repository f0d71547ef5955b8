// The export script's protocol through the stand-in interpreter: listing, errors and exit codes,
// unreadable output, the stop file, the kill after the grace period and the PST clean-up.
#include "core/async.h"
#include "core/paths.h"
#include "import/outlook_importer.h"
#include "support/outlook_standin.h"
#include "support/recording_sink.h"
#include "support/wait.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <string_view>
#include <utime.h>

namespace {

OutlookStore storeOf(const QList<OutlookStore> &stores, const QString &id)
{
    for (const OutlookStore &s : stores) {
        if (s.id == id)
            return s;
    }
    return {};
}

// The result keeps the store's folder order, not that of ids. An id the store doesn't have is
// skipped silently, so a mistyped one gives an empty list.
QList<OutlookFolder> foldersOf(const OutlookStore &store, const QStringList &ids)
{
    QList<OutlookFolder> out;
    for (const OutlookFolder &f : store.folders) {
        if (ids.contains(f.id))
            out.append(f);
    }
    return out;
}

// A store with one folder of n mails.
Json bigMailbox(int n)
{
    // The mails differ only in their subject, numbered from 1, and all lie in the one folder F of
    // the store S.
    Json items = Json::array();
    for (int i = 1; i <= n; ++i)
        items.push_back(Json{{"subject", "Konu " + std::to_string(i)}, {"fromEmail", "a@b.com"}, {"text", "x"}});
    return Json{{"stores", Json::array({Json{{"id", "S"}, {"name", "Arşiv"},
        {"folders", Json::array({Json{{"id", "F"}, {"path", "Gelen Kutusu"}, {"role", "inbox"}, {"items", items}}})}}})}};
}

// An export of a PST (the store "S" with n mails) whose 25th item does something.
struct PstExport {
    // Members are initialised in this order, and pst and importer are both built from standin, so
    // it must stay first. It is also destroyed after them.
    OutlookStandin standin;
    QString pst = standin.file(QStringLiteral("arsiv.pst"));
    OutlookImporter importer{standin.options()};
    OutlookStore store;
    RecordingSink sink;

    PstExport(const QString &scenario, int n)
    {
        standin.setScenario(scenario);
        Json box = bigMailbox(n);
        // Ties the store to the PST path, so that a listing limited to this file finds it; first()
        // below needs a list that isn't empty.
        box["stores"][0]["file"] = pst.toStdString();
        standin.setMailbox(box);
        store = wait(importer.listStores(pst)).first();
    }
    // Starts the export and calls at25 once, at the first report of 25 mails. The function sits
    // behind a shared pointer so that copies of the progress callback share one state; with a copy
    // in each, it could fire again.
    QCoro::Task<ImportResult> run(std::function<void()> at25)
    {
        auto once = std::make_shared<std::function<void()>>(std::move(at25));
        // The sink is a member, so the shared pointer gets a deleter that does nothing. The
        // PstExport must therefore outlive the task returned here.
        return importer.importToServer(
            {}, store.folders,
            [once](const ImportProgress &p) {
                // Reading and uploading can both report 25. The exchange empties the stored
                // function before the old one is called, so a second such report finds nothing to
                // run.
                if (p.done == 25 && *once)
                    std::exchange(*once, nullptr)();
            },
            pst, 0, std::shared_ptr<ServerSink>(&sink, [](ServerSink *) {}), store);
    }
};

// Takes the task over, runs it and gives the text of its failure. A task that succeeds gives a
// fixed text instead, so a test expecting an error fails with a readable value.
template <typename T>
QString failed(QCoro::Task<T> task)
{
    return failureTextOf(std::move(task)).value_or(QStringLiteral("(başarılı)"));
}

} // namespace

class TestImportProtocol : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsStoresWithTheirFolders()
    {
        // Unreadable output must not cost the listing anything: the three scenarios are held to
        // the same stores, roles and counts, and only one folder path differs for the bad byte.
        for (const char *scenario : {"ok", "garbage", "bad_utf8"}) {
            OutlookStandin standin;
            standin.setScenario(QString::fromLatin1(scenario));
            OutlookImporter importer(standin.options());
            const QList<OutlookStore> stores = wait(importer.listStores(std::nullopt));
            QCOMPARE(stores.size(), 1); // the store without mail folders is dropped
            const OutlookStore &s = stores.first();
            QCOMPARE(s.id, QStringLiteral("S-1"));
            QCOMPARE(s.owner, QStringLiteral("ayse@tolvi.test")); // from its display name
            QStringList paths;
            QList<FolderRole> roles;
            for (const OutlookFolder &f : s.folders) {
                paths << f.path;
                roles << f.role;
            }
            // A bad byte is replaced and the store read on.
            const QString projects = std::string_view(scenario) == "bad_utf8" ? QStringLiteral("Gelen Kutusu/Proje\uFFFDler")
                                                                           : QStringLiteral("Gelen Kutusu/Projeler");
            QCOMPARE(paths, (QStringList{"Gelen Kutusu", projects, "Gönderilmiş Öğeler", "Silinmiş Öğeler",
                                         "Gereksiz E-posta", "Giden Kutusu"}));
            // Matched by position with the paths above: the subfolder of the inbox doesn't inherit
            // its role, and the outbox has no role of its own, so both are other.
            QCOMPARE(roles, (QList<FolderRole>{FolderRole::inbox, FolderRole::other, FolderRole::sent, FolderRole::trash,
                                               FolderRole::junk, FolderRole::other}));
            QCOMPARE(s.folders.first().count, 4);
            QCOMPARE(s.total(), 7);
            // Once the listing is over the importer holds no process any more.
            QVERIFY(!importer.process());
        }
    }

    void failuresCarryTheirMessages_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("withPst");
        // Only the beginning of the expected text, since the test uses startsWith. The crash row
        // leaves it empty because that scenario compares its full text in a branch of its own.
        QTest::addColumn<QString>("message");
        QTest::newRow("no Outlook") << "no_outlook" << false << "Bu bilgisayarda Outlook (masaüstü) bulunamadı.";
        QTest::newRow("PST refused, exit 3") << "pst_refused" << true << "PST dosyası açılamadı: The file is in use.\n"
                                                                         "Dosya başka bir programda açık olabilir";
        QTest::newRow("crash without an error event") << "crash" << false << "";
        // Ç takes two bytes in UTF-8 but counts as one in QString::size(), which is what the limit
        // of 500 in the test is measured in.
        QTest::newRow("a long error event, capped") << "long_error" << false << "ÇÇÇ";
        QTest::newRow("a long standard error, capped") << "long_stderr" << false << "Outlook okunamadı (çıkış kodu 1). At line:1";
    }
    void failuresCarryTheirMessages()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, withPst);
        QFETCH(QString, message);
        OutlookStandin standin;
        standin.setScenario(scenario);
        OutlookImporter importer(standin.options());
        if (scenario == QStringLiteral("crash")) {
            // The crash comes while exporting: the exit code and standard error make the message.
            RecordingSink sink;
            // The listing itself succeeds in this scenario, so the stores it gives can be used to
            // start the export that fails.
            const QList<OutlookStore> stores = wait(importer.listStores(std::nullopt));
            const QString text = failed(importer.importToServer(
                {}, foldersOf(stores.first(), {"F-IN"}), [](const ImportProgress &) {}, std::nullopt, 0,
                std::shared_ptr<ServerSink>(&sink, [](ServerSink *) {}), stores.first()));
            QCOMPARE(text, QStringLiteral("Outlook okunamadı (çıkış kodu 1). Unexpected failure in COM"));
            return;
        }
        const std::optional<QString> pst = withPst ? std::optional(standin.file(QStringLiteral("arsiv.pst"))) : std::nullopt;
        const QString text = failed(importer.listStores(pst));
        QVERIFY2(text.startsWith(message), qPrintable(text));
        QVERIFY2(text.size() <= 500, qPrintable(QString::number(text.size()))); // a few hundred characters reach the dialog
    }

    // Qt's own text of a process that cannot start is English: the dialog gets the Turkish one.
    void anInterpreterThatCannotStartIsToldInTurkish()
    {
        OutlookStandin standin;
        QTemporaryDir dir;
        // The file exists but can't be run, so the failure comes from starting the process and not
        // from a missing path.
        const QString notProgram = dir.filePath(QStringLiteral("powershell.exe"));
        QFile file(notProgram);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a program");
        file.close(); // not executable
        OutlookImporterOptions options = standin.options();
        options.interpreter = notProgram;
        OutlookImporter importer(options);
        // Compared in full and not by its beginning, so an English text from Qt added at the end
        // would fail here too.
        QCOMPARE(failed(importer.listStores(std::nullopt)),
                 QStringLiteral("Outlook betiği başlatılamadı: program bulunamadı ya da çalıştırılamadı"));
    }

    void storeMissingInExport()
    {
        OutlookStandin standin;
        OutlookImporter importer(standin.options());
        const QList<OutlookStore> stores = wait(importer.listStores(std::nullopt));
        // Switched only after a normal listing: the folder chosen is a real one, and its store
        // disappears between listing and export.
        standin.setScenario(QStringLiteral("store_missing"));
        RecordingSink sink;
        const QString text = failed(importer.importToServer(
            {}, foldersOf(stores.first(), {"F-IN"}), [](const ImportProgress &) {}, std::nullopt, 0,
            std::shared_ptr<ServerSink>(&sink, [](ServerSink *) {}), stores.first()));
        QVERIFY(text.startsWith(QStringLiteral("Seçilen Outlook hesabı / veri dosyası artık bulunamadı.")));
        // The error comes before any mail was handed on, so the sink has seen no batch.
        QVERIFY(sink.batches.isEmpty());
    }

    void aPstMustExistAndEndInPst()
    {
        OutlookStandin standin;
        OutlookImporter importer(standin.options());
        // One path has the wrong ending and the other the right ending in a folder that isn't
        // there; both get the same message.
        for (const QString &path : {standin.file(QStringLiteral("arsiv.txt")), QStringLiteral("/yok/arsiv.pst")}) {
            const QString text = failed(importer.listStores(path));
            QVERIFY2(text.startsWith(QStringLiteral("PST dosyası bulunamadı")), qPrintable(text));
        }
        QVERIFY(standin.log().isEmpty()); // nothing ran
    }

    void everyValueIsItsOwnArgument()
    {
        OutlookStandin standin;
        // Space, quotes, semicolon and $( ) would split the name or run a command if the arguments
        // were joined into one command line.
        const QString pst = standin.file(QStringLiteral("a b'; $(Remove-Item x) \".pst"));
        OutlookImporter importer(standin.options());
        const QList<OutlookStore> stores = wait(importer.listStores(pst));
        QCOMPARE(stores.size(), 0); // the new PST has no folders
        const QStringList log = standin.log();
        QVERIFY(!log.isEmpty());
        // Cuts off the leading "run "; the rest of the line is the argument list as a JSON array.
        const std::optional<Json> args = json::parse(log.first().mid(4));
        QVERIFY(args);
        QCOMPARE(json::dump(*args), json::dump(Json::array({"-Mode", "list", "-Pst", pst.toStdString()})));
        // The PST this run attached was detached by the script's own clean-up.
        QCOMPARE(log.mid(1), (QStringList{"attach pst:" + pst, "detach pst:" + pst}));
    }

    void aPstTheUserHadOpenIsNeverDetached()
    {
        OutlookStandin standin;
        const QString pst = standin.file(QStringLiteral("acik.pst"));
        Json box = OutlookStandin::sampleMailbox();
        box["stores"][0]["file"] = pst.toStdString();
        // Marks the store as already open in Outlook before the script runs. Detaching it
        // afterwards would take the user's own data file out of Outlook.
        box["stores"][0]["open"] = true;
        standin.setMailbox(box);
        OutlookImporter importer(standin.options());
        QCOMPARE(wait(importer.listStores(pst)).size(), 1);
        // An attach is ruled out as well as a detach: the listing above has to work with the store
        // that is already there.
        for (const QString &line : standin.log())
            QVERIFY2(!line.startsWith(QStringLiteral("detach")) && !line.startsWith(QStringLiteral("attach")), qPrintable(line));
    }

    void exportsAndReportsProgress()
    {
        OutlookStandin standin;
        standin.setMailbox(bigMailbox(60));
        OutlookImporter importer(standin.options());
        const OutlookStore store = wait(importer.listStores(std::nullopt)).first();
        RecordingSink sink;
        QList<ImportProgress> reports;
        const ImportResult result = wait(importer.importToServer(
            {}, store.folders, [&](const ImportProgress &p) { reports.append(p); }, std::nullopt, 0,
            std::shared_ptr<ServerSink>(&sink, [](ServerSink *) {}), store));
        QCOMPARE(result.imported, 60);
        // 60 mails go up in batches of 25, with the last 10 as the rest.
        QCOMPARE(sink.sizes(), (QList<int>{25, 25, 10}));
        QStringList reading;
        for (const ImportProgress &p : reports) {
            if (p.label == QStringLiteral("Outlook'tan okunuyor…"))
                reading << QString::number(p.done) + u'/' + QString::number(p.total) + u' ' + p.detail;
        }
        // Reading is reported at the start and after each full 25, so there is no 60/60 here; the
        // 60 comes with the upload's last report. The blank at the end of each entry is the empty
        // detail.
        QCOMPARE(reading, (QStringList{"0/60 ", "25/60 ", "50/60 "}));
        QCOMPARE(reports.last().label, QStringLiteral("Sunucuya yükleniyor…"));
        QCOMPARE(reports.last().done, 60);
    }

    void theStopFileEndsTheExportAndWhatWasReadIsUploaded()
    {
        OutlookStandin standin;
        standin.setScenario(QStringLiteral("slow"));
        standin.setMailbox(bigMailbox(200));
        OutlookImporter importer(standin.options());
        const OutlookStore store = wait(importer.listStores(std::nullopt)).first();
        RecordingSink sink;
        bool asked = false;
        const ImportResult result = wait(importer.importToServer(
            {}, store.folders,
            [&](const ImportProgress &p) {
                // The label is checked as well, since the upload can report 25 too. The flag keeps
                // a repeated report from asking for a second stop.
                if (!asked && p.done == 25 && p.label == QStringLiteral("Outlook'tan okunuyor…")) {
                    asked = true;
                    // cancel() gives a task, and this callback is no coroutine that could await
                    // it, so it is left to run beside the export.
                    fireAndForget(importer.cancel(), QStringLiteral("test"));
                }
            },
            std::nullopt, 0, std::shared_ptr<ServerSink>(&sink, [](ServerSink *) {}), store));
        QVERIFY(result.stopped);
        // The report of 25 promises only 24 finished mails, hence the lower bound. Fewer than 200
        // shows that the export ended early.
        QVERIFY(result.imported >= 24 && result.imported < 200);
    }

    void aScriptIgnoringTheStopIsKilledAndItsPstDetached()
    {
        PstExport e(QStringLiteral("ignore_stop"), 30); // the export never ends by itself
        QProcess *killed = nullptr;
        const ImportResult result = wait(e.run([&] {
            // Taken while the script runs, to prove that there was a process at that moment. It is
            // only tested for null later and must not be dereferenced, as the importer has let go
            // of it by then.
            killed = e.importer.process();
            fireAndForget(e.importer.cancel(), QStringLiteral("test"));
        }));
        QVERIFY(killed);
        // A stop, not a failure: what the script wrote before its kill is uploaded (the 24 before
        // the stop at least; the kill may come before the last ones).
        QVERIFY(result.stopped);
        QVERIFY2(result.imported >= 24 && result.imported <= 30, qPrintable(QString::number(result.imported)));
        // With 24 mails read the first batch is 24, with 30 it is 25. value(0) gives 0 for an
        // empty list, where at(0) would assert.
        QCOMPARE(e.sink.sizes().value(0), std::min(result.imported, 25));
        const QStringList log = e.standin.log();
        QCOMPARE(log.filter(QRegularExpression(QStringLiteral("^attach "))).size(), 2); // the listing's and the export's
        QCOMPARE(log.last(), QStringLiteral("detach S")); // the clean-up run after the kill: that store only
        // The line before the last is the clean-up run with its arguments, which shows that the
        // detach came from a run of its own and not from the killed script.
        QVERIFY(log.at(log.size() - 2).contains(QStringLiteral("\"detach\"")));
        QVERIFY(!e.importer.process());
    }

    void quittingStopsTheScriptWhichDetachesItsPst()
    {
        PstExport e(QStringLiteral("slow"), 400);
        // Unlike cancel(), abandon() is a plain call with no task to wait for.
        const ImportResult result = wait(e.run([&] { e.importer.abandon(); })); // what the job does when the program quits
        QVERIFY(result.stopped);
        QVERIFY(result.imported < 400);
        const QStringList log = e.standin.log();
        QCOMPARE(log.last(), QStringLiteral("detach S")); // by the script's own clean-up, no second run
        // The listing and the export. A clean-up after a kill would be a third run.
        QCOMPARE(log.filter(QRegularExpression(QStringLiteral("^run "))).size(), 2);
    }

    void leftoversOfACrashAreSweptAtStart()
    {
        QTemporaryDir own; // a temporary folder of this test's own: other imports may run beside it
        const QByteArray saved = qgetenv("TMPDIR");
        // Must come before privateTempDir() is asked below, so that the sweep works in this test's
        // folder and not in the real temporary one.
        qputenv("TMPDIR", own.path().toUtf8());
        // A failing QVERIFY returns from the test at once; the guard puts the variable back on
        // that way out too.
        const auto restore = qScopeGuard([&saved] { qputenv("TMPDIR", saved); });
        const QDir temp(privateTempDir());
        const QDateTime old = QDateTime::currentDateTime().addSecs(-2 * 3600);
        for (const QString &name : {QStringLiteral("tolvi-outlook-export-Ab12Cd"), QStringLiteral("tolvi-outlook-Xy34Zw"),
                                    QStringLiteral("tolvi-outlook-export-Calisan"), QStringLiteral("baska-klasor")}) {
            // The subfolder makes each folder non-empty, so the sweep has to remove whole trees.
            QVERIFY(temp.mkpath(name + QStringLiteral("/att")));
            if (!name.endsWith(QStringLiteral("Calisan"))) {
                const utimbuf times{old.toSecsSinceEpoch(), old.toSecsSinceEpoch()};
                // Set only after mkpath, because creating the subfolder updates the folder's
                // modification time to now and would undo the two hours.
                QCOMPARE(::utime(QFile::encodeName(temp.filePath(name)).constData(), &times), 0);
            }
        }
        sweepOutlookLeftovers();
        QVERIFY(!temp.exists(QStringLiteral("tolvi-outlook-export-Ab12Cd")));
        QVERIFY(!temp.exists(QStringLiteral("tolvi-outlook-Xy34Zw")));
        QVERIFY(temp.exists(QStringLiteral("tolvi-outlook-export-Calisan"))); // in use a moment ago
        // As old as the two that were removed; it stays because its name doesn't match.
        QVERIFY(temp.exists(QStringLiteral("baska-klasor")));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include after it
// brings in the meta-object code of a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestImportProtocol)
#include "test_import_protocol.moc"
