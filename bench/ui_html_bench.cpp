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
#include "ui/mail_html/mail_html_normalizer.h"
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

QString newsletter(int kilobytes)
{
    QString sheet = QStringLiteral(
        "body{margin:0;padding:0;-webkit-text-size-adjust:100%}"
        "table,td{mso-table-lspace:0pt;border-collapse:collapse}"
        ".wrapper{background-color:#eef1f5}.container{width:600px;background-color:#ffffff}"
        ".preheader{display:none!important;max-height:0;overflow:hidden}"
        ".h2{font-family:\"Helvetica Neue\",Arial,sans-serif;font-size:20px;line-height:24px;color:#1a2b4c}"
        ".text{font-family:Georgia,serif;font-size:11pt;line-height:1.5;color:#3d4b63}"
        ".btn a{color:#ffffff;text-decoration:none}.footer{font-size:12px;color:#8a94a6}"
        "@media only screen and (max-width:620px){.container{width:100%!important}.col{display:block!important}}");
    for (int i = 0; i < 40; ++i)
        sheet += QStringLiteral(".s%1 td.c{padding:8px;color:#3%2%2%2%2%2}").arg(i).arg(i % 10);
    QString html = QStringLiteral("<!doctype html><html><head><style>") + sheet
                   + QStringLiteral("</style></head><body bgcolor=\"#eef1f5\"><div class=preheader>Bu haftanın fırsatları</div>"
                                    "<table class=wrapper width=\"100%\"><tr><td align=center style=\"padding:24px 12px\">"
                                    "<table class=container width=\"600\" cellpadding=0 cellspacing=0>");
    const qsizetype target = qsizetype(kilobytes) * 1024;
    for (int i = 0; html.size() < target; ++i) {
        html += QStringLiteral(
                    "<tr class=s%1><td class=c><img src=\"https://cdn.example.com/img/%2.jpg\" width=\"600\" height=\"240\" alt=\"Ürün %2\" "
                    "style=\"display:block;width:100%;height:auto\"></td></tr>"
                    "<tr class=s%1><td class=c style=\"padding:20px 32px\"><p class=h2 style=\"margin:0 0 8px 0\">Haftanın ürünü %2</p>"
                    "<p class=text style=\"margin:0\">Yeni sezonun öne çıkan parçası, sınırlı stokla ve üye fiyatıyla. Kargo bedava, "
                    "iade kolay; ayrıntılar için ürün sayfasına göz atın.</p></td></tr>"
                    "<tr><td align=center style=\"padding:8px 32px 24px\"><table class=btn align=center><tr>"
                    "<td bgcolor=\"#c2410c\" style=\"padding:12px 24px;border-radius:6px\">"
                    "<a href=\"https://www.example.com/urun/%2?utm_source=bulten\">İncele</a></td></tr></table></td></tr>")
                    .arg(i % 40)
                    .arg(i);
    }
    html += QStringLiteral("<tr><td class=footer>Abonelikten çıkmak için <a href=\"https://example.com/iptal\">tıklayın</a>."
                           "</td></tr></table></td></tr></table>"
                           "<img src=\"https://t.example.com/o.gif\" width=1 height=1></body></html>");
    return html;
}

template <typename F>
double timeMs(F f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return timer.nsecsElapsed() / 1e6;
}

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

    const QString prepared = prepareHtml(newsletter(kilobytes), {}, false).html;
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
