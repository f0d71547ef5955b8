#pragma once
#include "core/export.h"
#include "import/import_progress.h"
#include "import/outlook_types.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class OutlookImporter;
class ServerSink;

// The one import job of the process: it runs on in the background when its dialog closes, and
// the status bar of every window watches it. The importer drives it through begin, report,
// requestStop, finish and fail; the dialog dismisses a held result or error. Every change
// emits changed(). Lives on the GUI thread until the process ends.
class TOLVI_EXPORT OutlookImportJob : public QObject {
    Q_OBJECT
public:
    static OutlookImportJob &instance();

    bool running() const { return running_; }
    bool cancelling() const { return cancelling_; }
    const ImportProgress &progress() const { return progress_; }
    const std::optional<ImportResult> &result() const { return result_; }
    const std::optional<QString> &error() const { return error_; }

    // An import runs, or a result or an error is still held.
    bool active() const { return running_ || result_ || error_; }
    // The status bar's text (empty while not active).
    QString shortLabel() const;

    // Runs an import with this importer, which the job keeps until the import ends (closing the
    // dialog never ends it), then the completion (its failure ignored). Nothing while one runs.
    using Completion = std::function<QCoro::Task<>()>;
    QCoro::Task<> start(Account account, QList<OutlookFolder> folders, std::shared_ptr<OutlookImporter> importer,
                        Completion completion, std::optional<QString> pst, int days, std::shared_ptr<ServerSink> sink,
                        OutlookStore store);
    // Asks the running import to stop (once).
    void cancel();
    // The importer of the running import, or null.
    const std::shared_ptr<OutlookImporter> &importer() const { return importer_; }
    // The program quits: a running import is stopped at once (its script gets a short time for
    // its own clean-up).
    void abandon();

    // An import starts: the held result and error go, the progress is "Hazırlanıyor…". False
    // (and nothing changes) while one runs.
    bool begin();
    void report(ImportProgress progress);
    // A stop was asked for the running import.
    void requestStop();
    void finish(ImportResult result);
    void fail(QString text);
    // Forgets the held result and error; nothing while an import runs.
    void dismiss();

Q_SIGNALS:
    void changed();

protected:
    OutlookImportJob() = default;

private:
    bool running_ = false;
    bool cancelling_ = false;
    ImportProgress progress_;
    std::optional<ImportResult> result_;
    std::optional<QString> error_;
    std::shared_ptr<OutlookImporter> importer_;
};
