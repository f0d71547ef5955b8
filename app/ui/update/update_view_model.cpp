#include "ui/update/update_view_model.h"

#include "core/async.h"
#include "core/version.h"
#include "ui/update/update_controller.h"

#include <QString>
#include <cmath>

UpdateGateFace UpdateViewModel::face() const
{
    const bool required = controller_.required();
    const bool installFailed = controller_.phase() == UpdatePhase::failed && controller_.installFailed();
    if (!required && controller_.phase() != UpdatePhase::ready && !installFailed)
        return UpdateGateFace::content;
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
    return int(std::lround(controller_.progress().value_or(0.0) * 100.0));
}

UpdatePageSnapshot UpdateViewModel::page() const
{
    UpdatePageSnapshot s;
    s.text = QStringLiteral("Tolvi Mail ") + version() +
             QStringLiteral(" yayınlandı. Bu güncelleme zorunlu; uygulama kendini güncelleyip yeniden açılacak. "
                            "Hesaplarınız, mailleriniz ve ayarlarınız korunur.");
    if (controller_.info() && !controller_.info()->notes.trimmed().isEmpty())
        s.notes = controller_.info()->notes;
    s.current = QStringLiteral("Şu an: ") + appVersionLabel();
    const QString error = controller_.error().value_or(QString());
    switch (controller_.phase()) {
    case UpdatePhase::downloading:
        s.bar = UpdatePageSnapshot::Bar::value;
        s.percent = percent();
        s.status = QStringLiteral("İndiriliyor… %") + QString::number(percent());
        break;
    case UpdatePhase::ready:
        s.status = QStringLiteral("İndirildi, kuruluma hazır.");
        s.buttons = {QStringLiteral("install")};
        break;
    case UpdatePhase::installing:
        s.status = QStringLiteral("Kuruluyor. Tolvi Mail birazdan yeniden açılacak…");
        break;
    case UpdatePhase::failed:
        s.bar = UpdatePageSnapshot::Bar::empty;
        s.status = (controller_.installFailed() ? QStringLiteral("Güncelleme kurulamadı: ")
                                                : QStringLiteral("Güncelleme indirilemedi: ")) + error;
        s.statusError = true;
        s.buttons = {QStringLiteral("continue"), QStringLiteral("retry")};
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
        s.text = controller_.required()
                     ? QStringLiteral("Zorunlu güncelleme ") + v + QStringLiteral(" hazır. Kurmak için uygulama yeniden başlatılacak.")
                     : QStringLiteral("Yeni sürüm ") + v +
                           QStringLiteral(" hazır. Uygulama tepsideyken kendiliğinden kurulur; isterseniz şimdi kurun.");
        s.command = QStringLiteral("install");
        break;
    case UpdatePhase::installing:
        s.text = QStringLiteral("Güncelleme kuruluyor…");
        break;
    case UpdatePhase::failed:
        if (controller_.installFailed()) {
            s.text = QStringLiteral("Güncelleme kurulamadı: ") + error;
            s.command = QStringLiteral("retry");
        } else {
            s.text = QStringLiteral("Zorunlu güncelleme indirilemedi: ") + error;
            s.command = QStringLiteral("download");
        }
        break;
    case UpdatePhase::idle:
        s.text = QStringLiteral("Zorunlu güncelleme ") + v + QStringLiteral(" var.");
        s.command = QStringLiteral("download");
        break;
    }
    s.button = buttonText(s.command);
    return s;
}

QString UpdateViewModel::buttonText(const QString &command, bool onPage)
{
    if (onPage && command == QLatin1String("install"))
        return QStringLiteral("Güncelle ve yeniden başlat");
    if (command == QLatin1String("continue"))
        return QStringLiteral("Şimdilik devam et");
    if (command == QLatin1String("retry"))
        return QStringLiteral("Tekrar dene");
    if (command == QLatin1String("download"))
        return QStringLiteral("Güncelle");
    if (command == QLatin1String("install"))
        return QStringLiteral("Şimdi yeniden başlat");
    return {};
}

void UpdateViewModel::press(const QString &command)
{
    if (command == QLatin1String("continue")) {
        controller_.continueWithoutUpdate();
    } else if (command == QLatin1String("retry") && controller_.installFailed()) {
        fireAndForget(controller_.install(), QStringLiteral("güncelleme kurulumu"));
    } else if (command == QLatin1String("retry") || command == QLatin1String("download")) {
        fireAndForget(controller_.downloadAndMaybeInstall(false), QStringLiteral("güncelleme indirme"));
    } else if (command == QLatin1String("install")) {
        fireAndForget(controller_.install(), QStringLiteral("güncelleme kurulumu"));
    }
}
