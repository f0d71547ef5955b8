/*
 * Supplies the two parts of wait() that need no template: stretching its deadline and ending the
 * program when that has passed.
 */
#include "wait.h"

#include <QByteArray>
#include <QtGlobal>
#include <cmath>

namespace testwait {

std::chrono::milliseconds scaled(std::chrono::milliseconds deadline)
{
    bool ok = false;
    const double scale = qEnvironmentVariable("TOLVI_TEST_TIME_SCALE").toDouble(&ok);
    // An unset or unreadable variable leaves the deadline as it is; the negated comparison also
    // turns away NaN.
    if (!ok || !(scale > 0) || !std::isfinite(scale))
        return deadline;
    // Rounds up, so 5 ms scaled by 0.1 becomes 1 ms and not 0.
    return std::chrono::milliseconds(qint64(std::ceil(double(deadline.count()) * scale)));
}

void hung(std::chrono::milliseconds deadline, const std::source_location &where)
{
    // From the tests folder on: the compiler's path up to it says nothing.
    QByteArray file(where.file_name());
    for (const char *root : {"/tests/", "/bench/"}) {
        // The last match counts, so "/tests/x/tests/ui/a.cpp" is cut to "tests/ui/a.cpp".
        const qsizetype at = file.lastIndexOf(root);
        if (at >= 0) {
            file = file.mid(at + 1);
            break;
        }
    }
    qFatal("wait() at %s:%u in %s: the task did not finish within %lld ms. The program ends here: the "
           "task is still suspended and would touch this test's objects after they are gone. A slow "
           "machine may set TOLVI_TEST_TIME_SCALE (e.g. 3) to stretch every deadline.",
           file.constData(), unsigned(where.line()), where.function_name(), static_cast<long long>(deadline.count()));
}

} // namespace testwait
