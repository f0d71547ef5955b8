#include "ui/program/start_failure.h"

#include "core/failure.h"
#include "core/redact.h"
#include "store/db.h"

#include <QApplication>
#include <QMessageBox>
#include <QTextStream>

int reportStartFailure(const std::exception &failure)
{
    // Nothing retries a start: a lock says what to do instead.
    const auto *store = dynamic_cast<const SqliteError *>(&failure);
    const QString text = store && store->busy()
                             ? QStringLiteral("Veritabanı başka bir işlem tarafından kilitli. Veritabanını kullanan öteki "
                                              "programı (ya da Tolvi Mail'in öteki kopyasını) kapatıp Tolvi Mail'i yeniden açın.")
                             : redactSecrets(failureText(failure));
    QTextStream(stderr) << QStringLiteral("Tolvi Mail başlatılamadı: ") << text << Qt::endl;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return 1;
    // No window of ours exists yet to hold an overlay: a message box of its own, not modal to
    // anything, and the program ends when it closes.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tolvi Mail"), QStringLiteral("Tolvi Mail başlatılamadı."),
                    QMessageBox::Close);
    box.setInformativeText(text);
    box.setTextFormat(Qt::PlainText);
    QObject::connect(&box, &QMessageBox::finished, qApp, [] { QCoreApplication::exit(1); });
    box.open();
    QApplication::exec();
    return 1;
}
