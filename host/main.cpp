#include "core/async.h"
#include "platform/single_instance.h"
#include "store/app_db.h"
#include "ui/program/main_start.h"
#include "ui/program/start_failure.h"
#include "ui/shell/main_program.h"

#include <QApplication>
#include <exception>
#include <memory>

// The program: one instance per user session (a second start shows the running window and ends),
// then the main window's start-up. A failure before the window exists is shown and ends with 1;
// quitting (the tray's "Çıkış", or the last window closed without a tray) ends the event loop,
// after which the state finishes its store writer and closes the database.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MainProgram::prepareApplication();
    SingleInstance instance;
    if (instance.claim() == InstanceClaim::AnotherRuns)
        return 0;
    std::unique_ptr<MainStart> start;
    try {
        MainStartOptions options;
        options.arguments = QCoreApplication::arguments().mid(1);
        start = std::make_unique<MainStart>(AppDb::open(), std::move(options));
    } catch (const std::exception &e) {
        return reportStartFailure(e);
    }
    QObject::connect(&instance, &SingleInstance::raiseRequested, &app,
                     [&start] { fireAndForget(start->bringToFront(), QStringLiteral("raise")); });
    const int code = QApplication::exec();
    start.reset();
    return code;
}
