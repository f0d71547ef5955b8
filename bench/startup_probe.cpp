// Loaded into the real program (LD_PRELOAD) by startup_bench's "startup_program": notes when
// the library was loaded ("main"), when the application object exists ("app"), the main window's
// first paint ("frame") and the first paint of the message list's rows ("rows"), then prints them
// as startup_bench's child does and ends the program's event loop, so the program closes as it
// does when the user quits. TOLVI_PROBE_UNTIL=frame ends at the first paint.
#include "bench_support.h"
#include "ui/list/mail_list_view.h"
#include "ui/shell/main_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

qint64 probeNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const qint64 loadedNs = probeNowNs();

class Probe : public QObject {
public:
    qint64 appNs = probeNowNs();
    qint64 frameNs = 0;
    bool untilFrame = qgetenv("TOLVI_PROBE_UNTIL") == "frame";
    bool inner = false;
    bool done = false;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (done || inner || event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!frameNs && qobject_cast<MainWindow *>(widget->window())) {
            if (untilFrame)
                return finish(widget, event, &frameNs);
            frameNs = probeNowNs();
        }
        auto *list = qobject_cast<MailListView *>(widget->parentWidget());
        if (frameNs && list && list->viewport() == widget && list->model() && list->model()->rowCount() > 0)
            return finish(widget, event, nullptr);
        return false;
    }

private:
    bool finish(QWidget *widget, QEvent *event, qint64 *at)
    {
        inner = true;
        QCoreApplication::sendEvent(widget, event); // the paint itself, then the time
        inner = false;
        const qint64 end = probeNowNs();
        if (at)
            *at = end;
        done = true;
        std::printf("child main=%lld app=%lld frame=%lld", loadedNs, appNs, frameNs);
        if (!untilFrame)
            std::printf(" rows=%lld", end);
        std::printf(" rss_kb=%ld threads=%ld\n", procStatusField("VmRSS:").value_or(0), procStatusField("Threads:").value_or(0));
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return true;
    }
};

void installProbe()
{
    qApp->installEventFilter(new Probe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
