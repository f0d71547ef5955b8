// Screens benchmark: the message list on a large store, offscreen.
//
//   ui_bench [--mails N] [--repeats R] [--scroll-rows S] [--only SCENARIO] [--trace]
//
// "ui_list_first_paint": a window's state on a store of N mails (100,000) shows the inbox view
// (the 300 newest mails the state loads); each of R runs (15) builds a new pane (the rows,
// the list model) and paints it whole into an image of 440 x 900. The line gives the medians of
// the rows, the model and the paint and of the whole, and the longest whole. Goal: 30 ms.
//
// "ui_list_scroll": a list view over S rows (5,000 of the newest mails, with their date
// groups) scrolled from top to bottom in steps of 120 pixels (a wheel notch), each step painted
// as one frame. The line gives the frames, the median and longest frame and the frames over
// 16 ms. Goal: none over 16 ms.
//
// Options this program does not know are ignored, so scripts/bench can pass the same arguments
// to every benchmark. A scenario is one function in kScenarios.

#include "bench_support.h"
#include "mailbox_generator.h"
#include "state/app_state.h"
#include "store/app_db.h"
#include "support/memory_secure_store.h"
#include "ui/list/mail_list_model.h"
#include "ui/list/mail_list_pane.h"
#include "ui/list/mail_list_rows.h"
#include "ui/list/mail_list_view.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr double kFirstPaintGoalMs = 30;
constexpr double kFrameGoalMs = 16;
constexpr QSize kPaneSize(440, 900);

struct Options {
    int mails = 100000;
    int repeats = 15;
    int scrollRows = 5000;
    QString only;
    bool trace = false; // every scroll frame over the goal to standard error
};

Options parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--mails"))
            o.mails = intArgument(i, argc, argv, o.mails);
        else if (!std::strcmp(argv[i], "--repeats"))
            o.repeats = std::max(1, intArgument(i, argc, argv, o.repeats));
        else if (!std::strcmp(argv[i], "--scroll-rows"))
            o.scrollRows = intArgument(i, argc, argv, o.scrollRows);
        else if (!std::strcmp(argv[i], "--trace"))
            o.trace = true;
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            o.only = QString::fromLocal8Bit(argv[++i]);
    }
    return o;
}

double msSince(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// What the scenarios share: the filled store under a window's state, and a themed window.
struct Bench {
    Options options;
    QTemporaryDir data;
    MemorySecureStore secrets;
    std::unique_ptr<AppState> state;
    QWidget window;

    void open()
    {
        qputenv("TOLVI_DATA_DIR", data.path().toUtf8());
        auto db = AppDb::openAt(QDir(data.path()).filePath(QStringLiteral("tolvi_mail.db")));
        QElapsedTimer t;
        t.start();
        storeMailbox(*db, options.mails);
        std::fprintf(stderr, "ui_bench: %d mails stored in %.1f s\n", options.mails, msSince(t) / 1000);
        AppStateOptions o;
        o.autoSync = false;
        o.secureStore = &secrets;
        state = std::make_unique<AppState>(std::move(db), o);
        state->list().selectSource(ListSource::ofView(SmartView::inbox));
        applyTheme(&window, buildTheme(Brightness::light));
        window.resize(kPaneSize);
    }
};

void firstPaint(Bench &bench)
{
    std::vector<double> rows, model, paint, total;
    QImage image(kPaneSize, QImage::Format_ARGB32_Premultiplied);
    for (int run = 0; run < bench.options.repeats + 1; ++run) {
        QElapsedTimer t;
        t.start();
        MailListViewModel viewModel(*bench.state);
        const QList<ListRow> built = viewModel.rows();
        const double rowsMs = msSince(t);
        auto pane = std::make_unique<MailListPane>(*bench.state, &bench.window);
        pane->resize(kPaneSize);
        const double modelMs = msSince(t) - rowsMs;
        QPainter painter(&image);
        pane->render(&painter);
        painter.end();
        const double all = msSince(t);
        if (run == 0)
            continue; // the first run loads fonts and warms caches
        rows.push_back(rowsMs);
        model.push_back(modelMs);
        paint.push_back(all - rowsMs - modelMs);
        total.push_back(all);
    }
    const double worst = *std::max_element(total.begin(), total.end());
    std::printf("{\"scenario\":\"ui_list_first_paint\",\"mails\":%d,\"rows\":%lld,\"rows_ms\":%.2f,\"pane_ms\":%.2f,"
                "\"paint_ms\":%.2f,\"ms\":%.2f,\"max_ms\":%.2f,\"goal_ms\":%.0f,\"ok\":%s}\n",
                bench.options.mails, qint64(bench.state->list().mails().size()), median(rows), median(model), median(paint),
                median(total), worst, kFirstPaintGoalMs, median(total) < kFirstPaintGoalMs ? "true" : "false");
}

void scroll(Bench &bench)
{
    ListMailsOptions query;
    query.view = SmartView::inbox;
    query.limit = bench.options.scrollRows;
    RowContext context;
    context.now = QDateTime::currentDateTime();
    context.accounts = bench.state->accounts().accounts();
    const QList<ListRow> rows = buildRows(bench.state->db().listMails(QString(), query), context);
    MailListModel model;
    model.setRows(rows);
    MailListView view(&model, &bench.window);
    view.resize(kPaneSize);
    QImage image(kPaneSize, QImage::Format_ARGB32_Premultiplied);
    auto frame = [&] {
        QPainter painter(&image);
        view.render(&painter);
    };
    frame();
    QScrollBar *bar = view.verticalScrollBar();
    std::vector<double> frames;
    for (int value = 0; value <= bar->maximum(); value += 120) {
        QElapsedTimer t;
        t.start();
        bar->setValue(value);
        // A pointer resting on the list moves the hover with the rows.
        model.setHoveredRow(view.indexAt(QPoint(200, 450)).row());
        frame();
        frames.push_back(msSince(t));
        if (bench.options.trace && frames.back() > kFrameGoalMs)
            std::fprintf(stderr, "ui_bench: frame %zu at %d px took %.1f ms\n", frames.size(), value, frames.back());
    }
    const double worst = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    const auto over = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > kFrameGoalMs; });
    std::printf("{\"scenario\":\"ui_list_scroll\",\"rows\":%lld,\"frames\":%zu,\"median_ms\":%.2f,\"max_ms\":%.2f,"
                "\"over_16ms\":%lld,\"ok\":%s}\n",
                qint64(rows.size()), frames.size(), median(frames), worst, qint64(over), over == 0 ? "true" : "false");
}

struct Scenario {
    const char *name;
    std::function<void(Bench &)> run;
};

const Scenario kScenarios[] = {
    {"ui_list_first_paint", firstPaint},
    {"ui_list_scroll", scroll},
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    Bench bench;
    bench.options = parse(argc, argv);
    try {
        bench.open();
        for (const Scenario &scenario : kScenarios)
            if (bench.options.only.isEmpty() || bench.options.only == QLatin1String(scenario.name))
                scenario.run(bench);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "ui_bench: %s\n", e.what());
        return 1;
    }
    bench.state.reset();
    return 0;
}
