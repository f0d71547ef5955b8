#pragma once
#include "core/export.h"
#include "core/json.h"
#include "import/import_progress.h"
#include "import/outlook_types.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include <QProcess>
class ServerSink;

struct OutlookImporterOptions {
    QString interpreter; // absolute path of the script's interpreter; '' : exportInterpreterPath()
    std::chrono::milliseconds killAfterStop{20'000}; // a stopped export still running is killed then
    std::chrono::milliseconds quitGrace{5'000};      // how long quitting waits for the script's own clean-up
    std::chrono::milliseconds detachLimit{60'000};   // the clean-up run after a killed export
};

// Reads Outlook through the export script (a child process speaking JSON lines) and uploads what
// it exported. One per import dialog; the import job keeps it alive while an import runs, so
// closing the dialog never ends the export. Lives on the GUI thread.
class TOLVI_EXPORT OutlookImporter : public QObject {
    Q_OBJECT
public:
    using EventHandler = std::function<void(const Json &event)>;
    using ProgressHandler = std::function<void(const ImportProgress &)>;

    explicit OutlookImporter(OutlookImporterOptions options = {}, QObject *parent = nullptr);
    ~OutlookImporter() override;

    // The stores and their mail folders; pst: a PST file to attach for the listing.
    QCoro::Task<QList<OutlookStore>> listStores(std::optional<QString> pst);
    // The whole import: export into a fresh folder, then upload it through the sink.
    QCoro::Task<ImportResult> importToServer(Account account, QList<OutlookFolder> folders, ProgressHandler progress,
                                             std::optional<QString> pst, int days, std::shared_ptr<ServerSink> sink,
                                             OutlookStore store);
    // Asks a running import to stop: the stop file for the script, the flag for the upload, and
    // a kill of this run's process when it has not ended after the grace period.
    QCoro::Task<> cancel();
    // The program quits: the script is asked to stop, given a short time for its own clean-up
    // (it detaches the PST it attached), then killed. Blocks for at most quitGrace.
    void abandon();

    bool stopRequested() const { return stop_; }
    // The running script process (tests watch it); null between runs.
    QProcess *process() const { return process_; }

    // Runs the script with these arguments; every event goes to the handler. True when the kill
    // after a stop ended it (a stop, not a failure). Public for tests.
    QCoro::Task<bool> run(QStringList arguments, EventHandler handler);

    // The failure for an error event of the script.
    static OutlookImportException explain(const Json &event);

private:
    struct ExportOutcome {
        int skipped = 0;
        bool stopped = false;
    };
    QCoro::Task<ImportResult> upload(Account account, QList<OutlookFolder> folders, ProgressHandler progress,
                                     std::shared_ptr<ServerSink> sink, OutlookStore store, ExportOutcome exported);
    QCoro::Task<> detach(QString storeId);

    OutlookImporterOptions options_;
    QPointer<QProcess> process_;
    QString exportDir_;
    bool stop_ = false;
};

// Removes the script and export folders a crashed run left in the private temporary folder (those
// untouched for an hour). Called once at start-up, before any import can run.
TOLVI_EXPORT void sweepOutlookLeftovers();
