/*
 * Holds the state behind the import dialog and leads it through its phases: choose a source, read
 * the stores, choose folders and account, run, show the outcome. structure() and values() compute
 * snapshots from the members and the job, and every change of state ends in changed(), on which
 * the view asks for them again. The import itself belongs to OutlookImportJob, which outlives the
 * dialog: the constructor picks up a job already under way, and followJob() moves the phase when
 * it ends. Coroutines check after each wait that the object still exists.
 */
#include "ui/import/outlook_import_view_model.h"

#include "core/async.h"
#include "import/outlook_importer.h"
#include "import/server_sink.h"
#include "state/app_state.h"
#include "state/outlook_import_job.h"
#include "state/state_services.h"
#include "ui/window_services.h"

// The first phase comes from the job, so a dialog reopened during or after an import shows its
// progress or outcome. Without a job in the environment the shared instance is used, the one that
// an earlier dialog started.
OutlookImportViewModel::OutlookImportViewModel(AppState &state, WindowServices &services, ImportDialogEnvironment environment, QObject *parent)
    : QObject(parent), state_(state), stateGuard_(&state), services_(services), environment_(std::move(environment)),
      job_(environment_.job ? environment_.job : &OutlookImportJob::instance())
{
    if (job_->running())
        phase_ = ImportPhase::running;
    else if (job_->result() || job_->error())
        phase_ = ImportPhase::finished;
    connect(job_, &OutlookImportJob::changed, this, &OutlookImportViewModel::followJob);
}

// Made on first use and then kept, so listing and importing go through the same object. The job
// gets a share of it and does not depend on this view model.
std::shared_ptr<OutlookImporter> OutlookImportViewModel::importer()
{
    if (!importer_)
        importer_ = environment_.makeImporter ? environment_.makeImporter() : std::make_shared<OutlookImporter>();
    return importer_;
}

QList<Account> OutlookImportViewModel::targetAccounts() const
{
    QList<Account> out;
    for (const Account &a : state_.accounts().accounts()) {
        if (a.kind == AccountKind::api && a.enabled)
            out.append(a);
    }
    return out;
}

// Acts just on the step from running to ended. An error without a result leads back to the folders
// so that the user can try again; its text is copied before the job is dismissed. A result, even
// of a stopped job, leads to the finished view.
void OutlookImportViewModel::followJob()
{
    if (phase_ == ImportPhase::running && !job_->running()) {
        if (job_->error() && !job_->result()) {
            error_ = *job_->error();
            phase_ = ImportPhase::folders;
            job_->dismiss();
        } else {
            phase_ = ImportPhase::finished;
        }
    }
    Q_EMIT changed();
}

// What goes in here costs a rebuild of the view when it changes; ticks, owner, days and progress
// belong in values().
ImportStructure OutlookImportViewModel::structure() const
{
    ImportStructure s;
    s.phase = phase_;
    s.pst = pst_;
    s.loading = loading_;
    s.pstLine = pstPath_ ? *pstPath_ : QStringLiteral("Outlook'tan dışa aktarılmış .pst dosyası");
    s.stores = stores_;
    s.storeIndex = storeIndex_;
    for (const Account &a : targetAccounts())
        s.targets.append(a.email.toLower());
    return s;
}

ImportValues OutlookImportViewModel::values() const
{
    ImportValues v;
    v.error = error_;
    v.chosen = chosen_;
    v.owner = owner_;
    v.days = days_;
    // storeIndex_ can lie outside the list while no store is chosen; the count then stays 0.
    // Chosen folders of 120 and 30 items give 150.
    if (storeIndex_ >= 0 && storeIndex_ < stores_.size()) {
        for (const OutlookFolder &f : stores_[storeIndex_].folders) {
            if (chosen_.contains(f.id))
                v.chosenCount += f.count;
        }
    }
    // Computed afresh each time, so a removed account or a running job disables the import without
    // a call to this class's setters.
    v.canImport = !chosen_.isEmpty() && !targetAccounts().isEmpty() && !job_->running();
    const ImportProgress &p = job_->progress();
    v.heading = p.label;
    v.fraction = p.fraction();
    QStringList line;
    // With 40 of 200 done and the detail "Gelen Kutusu" the line is "40 / 200  ·  Gelen Kutusu";
    // while the total is 0, the detail stands alone, and without either the line is empty and
    // hidden.
    if (p.total > 0)
        line << QString::number(p.done) + QStringLiteral(" / ") + QString::number(p.total);
    if (!p.detail.isEmpty())
        line << p.detail;
    v.line = line.join(QStringLiteral("  ·  "));
    v.cancelling = job_->cancelling();
    v.note = v.cancelling ? QStringLiteral("Durduruluyor… (o ana kadar okunanlar sunucuya yüklenecek)")
                          : QStringLiteral("Bu pencereyi kapatabilirsiniz; aktarım arka planda sürer ve ilerlemesi alttaki "
                                           "durum çubuğunda görünür.");
    if (const std::optional<ImportResult> &r = job_->result()) {
        v.hasResult = true;
        v.stopped = r->stopped;
        v.resultHeading = r->stopped ? QStringLiteral("Aktarım durduruldu: ") + QString::number(r->imported) +
                                           QStringLiteral(" mail sunucuya yüklendi.")
                                     : QString::number(r->imported) + QStringLiteral(" mail sunucuya yüklendi.");
        v.resultText = QStringLiteral("Mailler ") + r->account.email +
                       QStringLiteral(" hesabının klasörlerinde; telefonda ve web'de de görünür. Yeni yüklenenler birkaç "
                                      "saniye içinde listeye iner.");
        if (r->alreadyThere > 0)
            v.alreadyLine = QString::number(r->alreadyThere) + QStringLiteral(" mail sunucuda zaten bulunduğu için tekrar eklenmedi.");
        if (r->skipped > 0)
            v.skippedLine = QString::number(r->skipped) + QStringLiteral(" öğe (toplantı daveti, okunamayan öğe vb.) atlandı.");
    }
    v.jobError = job_->error().value_or(QString());
    return v;
}

void OutlookImportViewModel::choosePst(bool pst)
{
    // The source must not change during a load: startImport() reads pst_ and pstPath_ again, and
    // they have to name the source that stores_ came from.
    if (loading_ || pst_ == pst)
        return;
    pst_ = pst;
    Q_EMIT changed();
}

QCoro::Task<> OutlookImportViewModel::pickPst(QWidget *context)
{
    if (loading_)
        co_return;
    // The dialog can be closed while the file picker is open, so the object is checked before a
    // member is touched.
    QPointer<OutlookImportViewModel> self(this);
    FileRequest request{QStringLiteral("PST dosyası seçin"), {QStringLiteral("Outlook veri dosyası (*.pst)")}, false,
                        QStringLiteral("import-pst")};
    auto picking = services_.pickFiles(context, std::move(request));
    const QStringList files = co_await std::move(picking);
    if (!self || files.isEmpty() || files.first().isEmpty())
        co_return;
    pstPath_ = files.first();
    // Clears just the message that this choice answers; other errors stay. The text must match the
    // one set in loadFolders() word for word.
    if (error_ == QStringLiteral("Önce bir PST dosyası seçin"))
        error_.clear(); // answered
    Q_EMIT changed();
}

QCoro::Task<> OutlookImportViewModel::loadFolders()
{
    if (loading_)
        co_return;
    if (pst_ && !pstPath_) {
        error_ = QStringLiteral("Önce bir PST dosyası seçin");
        Q_EMIT changed();
        co_return;
    }
    loading_ = true;
    error_.clear();
    Q_EMIT changed();
    QPointer<OutlookImportViewModel> self(this);
    // The local share keeps the importer alive during the wait, even if this view model is
    // destroyed meanwhile.
    std::shared_ptr<OutlookImporter> importer = this->importer();
    try {
        auto listing = importer->listStores(pst_ ? pstPath_ : std::nullopt);
        QList<OutlookStore> stores = co_await std::move(listing);
        if (!self)
            co_return;
        loading_ = false;
        if (stores.isEmpty()) {
            error_ = QStringLiteral("Outlook'ta içe aktarılabilecek posta klasörü bulunamadı.");
        } else {
            // The list comes first, because chooseStore() checks its index against stores_. When
            // nothing was found, the phase stays at the source view.
            stores_ = stores;
            chooseStore(0);
            phase_ = ImportPhase::folders;
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        loading_ = false;
        error_ = failureText(e);
    }
    Q_EMIT changed();
}

// Starts the choices over for this store: folders with at least one item are ticked, except trash
// and junk. An inbox with 50 items is ticked, an empty folder or a junk folder with 50 is not. If
// the store's owner is no target account, the first target takes its place.
void OutlookImportViewModel::chooseStore(int index)
{
    if (index < 0 || index >= stores_.size())
        return;
    storeIndex_ = index;
    const OutlookStore &store = stores_[index];
    owner_ = store.owner;
    chosen_.clear();
    for (const OutlookFolder &f : store.folders) {
        if (f.role != FolderRole::trash && f.role != FolderRole::junk && f.count >= 1)
            chosen_.insert(f.id);
    }
    const QStringList targets = structure().targets;
    if (!targets.isEmpty() && !targets.contains(owner_))
        owner_ = targets.contains(store.owner) ? store.owner : targets.first();
    Q_EMIT changed();
}

void OutlookImportViewModel::toggleFolder(const QString &id, bool on)
{
    // No change, no signal: a call that repeats the present state ends here.
    if (on ? chosen_.contains(id) : !chosen_.contains(id))
        return;
    if (on)
        chosen_.insert(id);
    else
        chosen_.remove(id);
    Q_EMIT changed();
}

// Takes every folder of the store, also the trash, junk and empty ones that chooseStore() leaves
// out.
void OutlookImportViewModel::selectAll()
{
    if (storeIndex_ < 0)
        return;
    for (const OutlookFolder &f : stores_[storeIndex_].folders)
        chosen_.insert(f.id);
    Q_EMIT changed();
}

void OutlookImportViewModel::selectNone()
{
    chosen_.clear();
    Q_EMIT changed();
}

void OutlookImportViewModel::setDays(int days)
{
    days_ = days;
    Q_EMIT changed();
}

void OutlookImportViewModel::setOwner(const QString &owner)
{
    // Lower case, because the targets and the comparison in startImport() use that form.
    owner_ = owner.toLower();
    Q_EMIT changed();
}

void OutlookImportViewModel::back()
{
    phase_ = ImportPhase::source;
    Q_EMIT changed();
}

// Checks the choices again before it starts the job, since the accounts may have changed after the
// folders were shown. The job gets copies of the store, folders and account.
void OutlookImportViewModel::startImport()
{
    if (storeIndex_ < 0 || job_->running())
        return;
    const OutlookStore store = stores_[storeIndex_];
    QList<OutlookFolder> folders;
    // Walks the store and not the chosen set, so the folders keep the store's order.
    for (const OutlookFolder &f : store.folders) {
        if (chosen_.contains(f.id))
            folders.append(f);
    }
    if (folders.isEmpty()) {
        error_ = QStringLiteral("En az bir klasör seçin");
        Q_EMIT changed();
        return;
    }
    std::optional<Account> account;
    for (const Account &a : targetAccounts()) {
        if (a.email.toLower() == owner_) {
            account = a;
            break;
        }
    }
    if (!account) {
        error_ = QStringLiteral("Maillerin yükleneceği hesabı seçin");
        Q_EMIT changed();
        return;
    }
    phase_ = ImportPhase::running;
    error_.clear();
    QPointer<AppState> state = stateGuard_;
    const Account target = *account;
    // Captures no this: the job may finish after the dialog is gone. The guarded pointer skips the
    // sync if the app state is gone too.
    OutlookImportJob::Completion completion = [state, target]() -> QCoro::Task<> {
        if (state)
            co_await state->sync().syncAccountNow(target);
    };
    auto sink = std::make_shared<ApiServerSink>(state_.services().apiBackend(), target);
    fireAndForget(job_->start(target, folders, importer(), completion, pst_ ? pstPath_ : std::nullopt, days_, sink, store),
                  QStringLiteral("Outlook aktarımı"));
    Q_EMIT changed();
}

// Only asks the job to stop; the phase changes in followJob() once the job no longer runs.
void OutlookImportViewModel::stop() { job_->cancel(); }

void OutlookImportViewModel::dismiss()
{
    job_->dismiss();
    Q_EMIT closeRequested();
}
