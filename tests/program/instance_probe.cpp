// A second process for the single-instance tests: "claim" exits with 10 (owner), 11 (unlocked)
// or 12 (another runs); "hold" claims, prints "held" and keeps the lock until it is killed.
#include "platform/single_instance.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SingleInstance instance;
    const InstanceClaim claim = instance.claim();
    if (app.arguments().value(1) == QLatin1String("hold")) {
        QTextStream(stdout) << (claim == InstanceClaim::Owner ? "held" : "refused") << Qt::endl;
        return QCoreApplication::exec();
    }
    switch (claim) {
    case InstanceClaim::Owner: return 10;
    case InstanceClaim::Unlocked: return 11;
    case InstanceClaim::AnotherRuns: return 12;
    }
    return 13;
}
