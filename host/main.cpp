#include "core/failure.h"
#include "core/redact.h"
#include "store/app_db.h"
#include "ui/shell/main_program.h"

#include <QApplication>
#include <QTextStream>
#include <exception>
#include <memory>

// Start-up of the main window: the store (opened and, for an older file, migrated), the state
// with its background sync, and the window.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MainProgram::prepareApplication();
    std::unique_ptr<MainProgram> program;
    try {
        program = std::make_unique<MainProgram>(AppDb::open());
    } catch (const std::exception &e) {
        QTextStream(stderr) << QStringLiteral("Tolvi Mail başlatılamadı: ") << redactSecrets(failureText(e)) << Qt::endl;
        return 1;
    }
    program->show();
    const int code = app.exec();
    program.reset();
    return code;
}
