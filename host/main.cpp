#include "core/failure.h"
#include "core/redact.h"
#include "store/app_db.h"

#include <QCoreApplication>
#include <QTextStream>
#include <exception>

// Start-up of the program. The windows are not built yet: the program opens (and, for an
// older file, migrates) the local store and exits.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tolvi Mail"));
    QTextStream out(stdout);
    try {
        auto db = AppDb::open();
        out << QStringLiteral("Tolvi Mail: yerel veritabanı hazır (şema sürümü %1).").arg(AppDb::kSchemaVersion) << Qt::endl;
        db->close();
    } catch (const std::exception &e) {
        QTextStream(stderr) << QStringLiteral("Tolvi Mail başlatılamadı: ") << redactSecrets(failureText(e)) << Qt::endl;
        return 1;
    }
    return 0;
}
