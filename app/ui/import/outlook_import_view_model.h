#pragma once
#include "core/export.h"
#include "import/outlook_types.h"
#include "model/account.h"
#include "state/state_aspects.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class OutlookImporter;
class OutlookImportJob;
class QWidget;

// What the import dialog is given beyond the state: how it makes its importer, how it asks for a
// PST file, and the job (the process's one unless a test gives its own).
class WindowServices;

struct ImportDialogEnvironment {
    std::function<std::shared_ptr<OutlookImporter>()> makeImporter; // none: with the default options
    OutlookImportJob *job = nullptr; // none: OutlookImportJob::instance()
};

// The import dialog's four phases.
enum class ImportPhase { source, folders, running, finished };

// The dialog's structure: what decides which controls exist.
struct ImportStructure {
    ImportPhase phase = ImportPhase::source;
    bool pst = false;
    bool loading = false;
    QString pstLine; // the PST option's second line
    QList<OutlookStore> stores;
    int storeIndex = -1;
    QStringList targets; // lower-cased addresses of the enabled service accounts
    bool operator==(const ImportStructure &) const = default;
};

// The values shown in the controls of the structure.
struct ImportValues {
    QString error; // the error box; '' for none
    QSet<QString> chosen;
    QString owner;
    int days = 0;
    int chosenCount = 0;
    bool canImport = false;
    // running
    QString heading;
    std::optional<double> fraction;
    QString line;
    QString note;
    bool cancelling = false;
    // finished
    bool hasResult = false;
    bool stopped = false;
    QString resultHeading;
    QString resultText;
    QString alreadyLine;
    QString skippedLine;
    QString jobError;
    bool operator==(const ImportValues &) const = default;
};

// The view model of the import dialog over the window's state (the accounts it may import into)
// and the import job; changed() follows the dialog's own choices and the job.
class TOLVI_EXPORT OutlookImportViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr StateAspects kAspects = StateAspect::accounts;

    // The PST file is asked through services.
    OutlookImportViewModel(AppState &state, WindowServices &services, ImportDialogEnvironment environment, QObject *parent = nullptr);

    ImportStructure structure() const;
    ImportValues values() const;
    OutlookImportJob &job() const { return *job_; }

    void choosePst(bool pst);
    QCoro::Task<> pickPst(QWidget *context);
    QCoro::Task<> loadFolders();
    void chooseStore(int index);
    void toggleFolder(const QString &id, bool on);
    void selectAll();
    void selectNone();
    void setDays(int days);
    void setOwner(const QString &owner);
    void back();
    void startImport();
    void stop();
    // "Tamam": the held result and error go.
    void dismiss();

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    void followJob();
    QList<Account> targetAccounts() const;
    std::shared_ptr<OutlookImporter> importer();

    AppState &state_;
    QPointer<AppState> stateGuard_;
    WindowServices &services_;
    ImportDialogEnvironment environment_;
    OutlookImportJob *job_;
    std::shared_ptr<OutlookImporter> importer_;
    ImportPhase phase_ = ImportPhase::source;
    bool pst_ = false;
    std::optional<QString> pstPath_;
    bool loading_ = false;
    QString error_;
    QList<OutlookStore> stores_;
    int storeIndex_ = -1;
    QSet<QString> chosen_;
    int days_ = 0;
    QString owner_;
};
