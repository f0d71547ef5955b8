// Normalising a large newsletter for the mail view (the pool's share on a cache miss; the
// web engine lays the result out). One JSON line:
//   ui_html_normalize   normalizeMailHtml alone, and the heap's free pages given back after
//                       each (what the reader does after a long body), timed apart
// Options: --kb N (size of the newsletter, default 200), --runs N (default 15).

#include "bench_support.h"
#include "newsletter_html.h"
#include "core/free_heap.h"
#include "render/mail_html_normalizer.h"
#include "ui/mail_view/prepare_html.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int kilobytes = 200;
    int runs = 15;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--kb") == 0)
            kilobytes = std::max(1, intArgument(i, argc, argv, kilobytes));
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, intArgument(i, argc, argv, runs));
    }

    const QString prepared = prepareHtml(newsletterHtml(kilobytes), {}, false).html;
    const double kb = prepared.toUtf8().size() / 1024.0;

    std::vector<double> normalize, release;
    QString normalized;
    for (int r = 0; r < runs; ++r) {
        normalize.push_back(timeMs([&] { normalized = normalizeMailHtml(prepared); }));
        release.push_back(timeMs([] { free_heap::releaseUnused(); }));
    }
    std::printf("{\"scenario\":\"ui_html_normalize\",\"kb\":%.0f,\"runs\":%d,\"median_ms\":%.2f,\"release_ms\":%.2f,%s}\n", kb, runs,
                median(normalize), median(release), qPrintable(noGoalFields()));
    return 0;
}
