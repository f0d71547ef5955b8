/*
 * Turns the update controller's phase and flags into values for the gate, and button commands into
 * calls on the controller. It stores no copy of the update's state: face(), page() and banner()
 * read the controller afresh, and a controller change is passed on through changed, upon which the
 * gate's binder asks for them again. The texts in banner() rely on the conditions in face(), so
 * the two have to be changed together.
 */
#include "ui/update/update_view_model.h"

#include "core/async.h"
#include "core/version.h"
#include "ui/update/update_controller.h"

#include <QString>
#include <cmath>

UpdateViewModel::UpdateViewModel(UpdateController &controller) : controller_(controller)
{
    QObject::connect(&controller_, &UpdateController::changed, &changed, &ViewChanges::notify);
}

UpdateGateFace UpdateViewModel::face() const
{
    const bool required = controller_.required();
    const bool installFailed = controller_.phase() == UpdatePhase::failed && controller_.installFailed();
    // An optional update stays out of sight while idle, downloading or installing and after a
    // failed download; it reaches the banner only when ready or after a failed installation.
    if (!required && controller_.phase() != UpdatePhase::ready && !installFailed)
        return UpdateGateFace::content;
    // A required update whose showGate() is false falls through to the banner, whatever its phase.
    if (required && controller_.showGate())
        return UpdateGateFace::page;
    return UpdateGateFace::banner;
}

QString UpdateViewModel::version() const
{
    return controller_.info() ? displayVersion(controller_.info()->version) : QString();
}

int UpdateViewModel::percent() const
{
    // Missing progress counts as 0, and 0.426 gives 43. Progress that moves within the same whole
    // percent leaves the snapshots equal, so the widgets are not touched.
    return int(std::lround(controller_.progress().value_or(0.0) * 100.0));
}

UpdatePageSnapshot UpdateViewModel::page() const
{
    UpdatePageSnapshot s;
    s.text = QStringLiteral("Tolvi Mail ") + version() +
             QStringLiteral(" yayınlandı. Bu güncelleme zorunlu; uygulama kendini güncelleyip yeniden açılacak. "
                            "Hesaplarınız, mailleriniz ve ayarlarınız korunur.");
    // Notes of nothing but whitespace are left empty, which hides the notes box; other notes are
    // passed on untrimmed.
    if (controller_.info() && !controller_.info()->notes.trimmed().isEmpty())
        s.notes = controller_.info()->notes;
    s.current = QStringLiteral("Şu an: ") + appVersionLabel();
    const QString error = controller_.error().value_or(QString());
    // The phases that set no bar, namely ready, installing and idle, keep the snapshot's default
    // moving one, and those that set no buttons leave the row empty.
    switch (controller_.phase()) {
    case UpdatePhase::downloading:
        s.bar = UpdatePageSnapshot::Bar::value;
        s.percent = percent();
        s.status = QStringLiteral("İndiriliyor… %") + QString::number(percent());
        break;
    case UpdatePhase::ready:
        s.status = QStringLiteral("İndirildi, kuruluma hazır.");
        s.buttons = {UpdateCommand::install};
        break;
    case UpdatePhase::installing:
        s.status = QStringLiteral("Kuruluyor. Tolvi Mail birazdan yeniden açılacak…");
        break;
    case UpdatePhase::failed:
        s.bar = UpdatePageSnapshot::Bar::empty;
        s.status = (controller_.installFailed() ? QStringLiteral("Güncelleme kurulamadı: ")
                                                : QStringLiteral("Güncelleme indirilemedi: ")) + error;
        s.statusError = true;
        s.buttons = {UpdateCommand::continueForNow, UpdateCommand::retry};
        break;
    case UpdatePhase::idle:
        s.status = QStringLiteral("Hazırlanıyor…");
        break;
    }
    return s;
}

UpdateBannerSnapshot UpdateViewModel::banner() const
{
    UpdateBannerSnapshot s;
    const QString v = version();
    const QString error = controller_.error().value_or(QString());
    switch (controller_.phase()) {
    case UpdatePhase::downloading:
        s.text = QStringLiteral("Zorunlu güncelleme ") + v + QStringLiteral(" indiriliyor… %") + QString::number(percent());
        break;
    case UpdatePhase::ready:
        // Being ready brings up the banner for optional updates as well as required ones, hence
        // the two texts.
        s.text = controller_.required()
                     ? QStringLiteral("Zorunlu güncelleme ") + v + QStringLiteral(" hazır. Kurmak için uygulama yeniden başlatılacak.")
                     : QStringLiteral("Yeni sürüm ") + v +
                           QStringLiteral(" hazır. Uygulama tepsideyken kendiliğinden kurulur; isterseniz şimdi kurun.");
        s.command = UpdateCommand::install;
        break;
    case UpdatePhase::installing:
        s.text = QStringLiteral("Güncelleme kuruluyor…");
        break;
    case UpdatePhase::failed:
        if (controller_.installFailed()) {
            s.text = QStringLiteral("Güncelleme kurulamadı: ") + error;
            s.command = UpdateCommand::retry;
        } else {
            // The text can say the update is mandatory because face() shows no banner for an
            // optional update whose download failed.
            s.text = QStringLiteral("Zorunlu güncelleme indirilemedi: ") + error;
            s.command = UpdateCommand::download;
        }
        break;
    case UpdatePhase::idle:
        s.text = QStringLiteral("Zorunlu güncelleme ") + v + QStringLiteral(" var.");
        s.command = UpdateCommand::download;
        break;
    }
    // The label is derived from the command, so the banner has a button exactly when there is a
    // command to run.
    if (s.command)
        s.button = buttonText(*s.command);
    return s;
}

QString UpdateViewModel::buttonText(UpdateCommand command, bool onPage)
{
    switch (command) {
    case UpdateCommand::continueForNow: return QStringLiteral("Şimdilik devam et");
    case UpdateCommand::retry: return QStringLiteral("Tekrar dene");
    case UpdateCommand::download: return QStringLiteral("Güncelle");
    case UpdateCommand::install: return onPage ? QStringLiteral("Güncelle ve yeniden başlat") : QStringLiteral("Şimdi yeniden başlat");
    }
    // Reached only by a value outside the enumerators; a new command needs its case here, in key()
    // and in run().
    return {};
}

QString UpdateViewModel::key(UpdateCommand command)
{
    switch (command) {
    case UpdateCommand::continueForNow: return QStringLiteral("continue");
    case UpdateCommand::retry: return QStringLiteral("retry");
    case UpdateCommand::download: return QStringLiteral("download");
    case UpdateCommand::install: return QStringLiteral("install");
    }
    return {};
}

void UpdateViewModel::continueForNow()
{
    controller_.continueWithoutUpdate();
}

void UpdateViewModel::retry()
{
    // The call returns without waiting for the result; what the page or banner shows of it is read
    // from the controller after its next change.
    fireAndForget(controller_.retry(), QStringLiteral("güncelleme"));
}

void UpdateViewModel::download()
{
    fireAndForget(controller_.downloadAndMaybeInstall(false), QStringLiteral("güncelleme indirme"));
}

void UpdateViewModel::install()
{
    fireAndForget(controller_.install(), QStringLiteral("güncelleme kurulumu"));
}

void UpdateViewModel::run(UpdateCommand command)
{
    switch (command) {
    case UpdateCommand::continueForNow: continueForNow(); break;
    case UpdateCommand::retry: retry(); break;
    case UpdateCommand::download: download(); break;
    case UpdateCommand::install: install(); break;
    }
}
