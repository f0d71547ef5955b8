// Showing a large newsletter in the mail view: normalising, fitting and building its document
// (on the view's pool) and the layout on the GUI thread. One JSON line per scenario:
//   ui_html_normalize   normalizeMailHtml alone (the worker's share on a cache miss)
//   ui_html_fit         the fit pass alone (the worker's share on every show)
//   ui_html_build       building the document of the fitted body (the worker's share on every show)
//   ui_html_show        showHtml to the document laid out to its end, cache miss, with the GUI
//                       thread's share (taking the document and laying it out, in slices), its
//                       first slice (the first screen) and the event loop's longest stall
//   ui_html_show_cached the same body again (its normalised form cached)
// Options: --kb N (size of the newsletter, default 200), --runs N (default 15).

#include "bench_support.h"
#include "newsletter_html.h"
#include "render/mail_html_normalizer.h"
#include "ui/mail_view/mail_document_builder.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/mail_view/mail_html_view.h"
#include "ui/mail_view/prepare_html.h"
#include "ui/mail_view/text_document_fit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

struct Show {
    double totalMs = 0;
    double guiMs = 0;
    double firstMs = 0;
    int slices = 0;
    double stallMs = 0;
};

// showHtml until the document is laid out, with the GUI thread's share (setting the document
// and its layout) and the longest stall of the event loop meanwhile.
Show showOnce(MailHtmlView &view, const QString &prepared)
{
    Show out;
    StallProbe probe;
    bool done = false;
    QEventLoop loop;
    const auto connection = QObject::connect(&view, &MailHtmlView::shown, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
    probe.start();
    QElapsedTimer total;
    total.start();
    view.showHtml(prepared);
    if (!done)
        loop.exec();
    QObject::disconnect(connection);
    out.totalMs = total.nsecsElapsed() / 1e6;
    probe.stop();
    out.guiMs = view.lastLayoutNs() / 1e6;
    out.firstMs = view.lastFirstSliceNs() / 1e6;
    out.slices = view.lastLayoutSlices();
    out.stallMs = probe.longestMs();
    return out;
}

} // namespace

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

    std::vector<double> normalize;
    std::vector<double> fit;
    QString normalized;
    for (int r = 0; r < runs; ++r)
        normalize.push_back(timeMs([&] { normalized = normalizeMailHtml(prepared); }));
    FitOptions options;
    options.width = 668;
    FittedHtml fitted;
    for (int r = 0; r < runs; ++r)
        fit.push_back(timeMs([&] { fitted = fitForTextDocument(normalized, options); }));
    std::vector<double> build;
    for (int r = 0; r < runs; ++r)
        build.push_back(timeMs([&] { buildMailDocument(fitted, MailDocumentSetup(), nullptr); }));
    std::printf("{\"scenario\":\"ui_html_normalize\",\"kb\":%.0f,\"runs\":%d,\"median_ms\":%.2f}\n", kb, runs, median(normalize));
    std::printf("{\"scenario\":\"ui_html_fit\",\"kb\":%.0f,\"runs\":%d,\"median_ms\":%.2f}\n", kb, runs, median(fit));
    std::printf("{\"scenario\":\"ui_html_build\",\"kb\":%.0f,\"runs\":%d,\"median_ms\":%.2f}\n", kb, runs, median(build));

    MailHtmlEngine engine;
    MailHtmlView view(engine);
    view.resize(700, 600);
    view.show();
    std::vector<double> missTotal, missGui, missStall, hitTotal, hitGui, hitStall, missFirst, hitFirst;
    int slices = 0;
    for (int r = 0; r < runs; ++r) {
        // A distinct body each run misses the cache; the same body again hits it.
        const QString body = prepared + QStringLiteral("<!-- %1 -->").arg(r);
        const Show miss = showOnce(view, body);
        missTotal.push_back(miss.totalMs);
        missGui.push_back(miss.guiMs);
        missStall.push_back(miss.stallMs);
        missFirst.push_back(miss.firstMs);
        slices = miss.slices;
        const Show hit = showOnce(view, body);
        hitTotal.push_back(hit.totalMs);
        hitGui.push_back(hit.guiMs);
        hitStall.push_back(hit.stallMs);
        hitFirst.push_back(hit.firstMs);
    }
    const auto report = [&](const char *scenario, const auto &total, const auto &gui, const auto &first, const auto &stall) {
        std::printf("{\"scenario\":\"%s\",\"kb\":%.0f,\"runs\":%d,\"median_ms\":%.2f,\"gui_thread_median_ms\":%.2f,"
                    "\"first_slice_median_ms\":%.2f,\"slices\":%d,\"longest_stall_median_ms\":%.2f,\"goal_ms\":50}\n",
                    scenario, kb, runs, median(total), median(gui), median(first), slices, median(stall));
    };
    report("ui_html_show", missTotal, missGui, missFirst, missStall);
    report("ui_html_show_cached", hitTotal, hitGui, hitFirst, hitStall);
    return 0;
}
