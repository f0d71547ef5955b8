// Parsing through the HTML worker against parsing in the program (html/worker_parser.h). One
// JSON line per scenario:
//   html_worker_start   the first parse of a new parser: the worker started, a small mail parsed
//   html_worker_small   a small mail (about 1 KB): in the program and through the worker
//   html_worker_200k    a 200 KB newsletter: the same
//   html_worker_8m      a newsletter at the input limit (8 M characters): the same, once
//   html_worker_threads 4 threads parsing the 200 KB newsletter, with 1 and with 4 workers
// Options: --runs N (default 30).

#include "bench_support.h"
#include "html/gumbo_parse.h"
#include "html/parser.h"
#include "html/worker_parser.h"
#include "newsletter_html.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

const QString kSmall = QStringLiteral(
    "<html><body><div style=\"font-family:Arial\"><p>Merhaba Ayşe,</p><p>Yarınki toplantı <b>14:00</b>'te "
    "<a href=\"https://tolvi.com.tr/takvim\">takvimde</a>. Gündem:</p><ul><li>Bütçe</li><li>Teslim tarihleri</li>"
    "</ul><p>Sevgiler,<br>Mehmet</p></div></body></html>");

html::WorkerParserOptions optionsIn(const QTemporaryDir &dir, int processes)
{
    html::WorkerParserOptions options;
    options.poisonFile = dir.filePath(QStringLiteral("refused"));
    options.processes = processes;
    return options;
}

void compare(const char *scenario, const QString &input, int runs, html::WorkerParser &parser)
{
    std::vector<double> inProcess;
    std::vector<double> worker;
    for (int r = 0; r < runs; ++r) {
        inProcess.push_back(timeMs([&] { html::detail::parseInProcess(input); }));
        worker.push_back(timeMs([&] { parser.parse(input); }));
    }
    const double a = median(inProcess);
    const double b = median(worker);
    std::printf("{\"scenario\":\"%s\",\"chars\":%lld,\"runs\":%d,\"in_process_ms\":%.3f,\"worker_ms\":%.3f,"
                "\"overhead_ms\":%.3f,%s}\n",
                scenario, qlonglong(input.size()), runs, a, b, b - a, qPrintable(noGoalFields()));
}

double threadsMs(const QString &input, int processes, const QTemporaryDir &dir, int perThread)
{
    html::WorkerParser parser(optionsIn(dir, processes));
    parser.parse(input); // one worker started
    return timeMs([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < perThread; ++i)
                    parser.parse(input);
            });
        for (auto &thread : threads)
            thread.join();
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 30;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, intArgument(i, argc, argv, runs));
    QTemporaryDir dir;

    std::vector<double> start;
    for (int r = 0; r < std::min(runs, 10); ++r) {
        html::WorkerParser fresh(optionsIn(dir, 1));
        start.push_back(timeMs([&] { fresh.parse(kSmall); }));
    }
    std::printf("{\"scenario\":\"html_worker_start\",\"runs\":%d,\"median_ms\":%.3f,%s}\n", int(start.size()), median(start),
                qPrintable(noGoalFields()));

    html::WorkerParser parser(optionsIn(dir, 1));
    parser.parse(kSmall);
    compare("html_worker_small", kSmall, runs * 10, parser);
    const QString newsletter = newsletterHtml(200);
    compare("html_worker_200k", newsletter, runs, parser);
    QString huge = newsletter;
    while (huge.size() < html::kMaxInputLength)
        huge += newsletter;
    compare("html_worker_8m", huge.left(html::kMaxInputLength), 1, parser);

    const double one = threadsMs(newsletter, 1, dir, runs);
    const double four = threadsMs(newsletter, 4, dir, runs);
    std::printf("{\"scenario\":\"html_worker_threads\",\"threads\":4,\"parses\":%d,\"one_worker_ms\":%.1f,"
                "\"four_workers_ms\":%.1f,%s}\n",
                4 * runs, one, four, qPrintable(noGoalFields()));
    return 0;
}
