#pragma once
#include "core/export.h"

#include <QObject>
#include <QString>
#include <optional>

// One progress report of an Outlook import: the phase, items done of total (0 while the total
// is open) and an extra text (the folder being read, the upload counts; empty for none).
struct TOLVI_EXPORT ImportProgress {
    QString label;
    int done = 0;
    int total = 0;
    QString detail;

    // None while the total is below 1, else done / total within 0 to 1.
    std::optional<double> fraction() const;
};

// The outcome of a finished import.
struct ImportResult {
    int imported = 0;     // accepted by the server
    int skipped = 0;      // failed or refused
    int alreadyThere = 0; // not sent: already on the server
    bool stopped = false; // stopped before it was complete
};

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
};
