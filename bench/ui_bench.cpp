// Screens benchmark: the message list, the reading pane and typing, on a large store, offscreen.
//
//   ui_bench [--mails N] [--repeats R] [--scroll-rows S] [--only SCENARIO[,SCENARIO…]] [--trace] [--db FILE]
//
// --db FILE keeps the filled store in FILE and reuses it when it is there (the scenarios add a
// few mails of their own to it on each run).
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
// "ui_reader_open": the reading pane (1000 x 760, shown offscreen) opens three mails of the
// store: a plain one, a newsletter of about 200 KB of HTML and a long HTML mail of about 5 MB, R
// times each, on a web engine warmed before. Timed from the open (AppState's open) to the body's
// first screen shown (an HTML body's page loaded and laid out at its height) and the window
// repainted, with the longest stall of the event loop meanwhile (the probe's 5 ms ticks).
// Then a mail of hostile inline pictures opened and an ordinary one (the newsletter) right
// after it, R times: "after_data_png_20000" (one data: PNG of 20000 x 20000, about 0.5 MB) and
// "after_40_png_4097" (40 distinct PNGs of 4097 x 4097): the time to the next mail's first
// screen ("next_open_ms") beside the hostile mail's own ("open_ms"). The pictures are held to the
// pixel budget by their headers; the one renderer decoded them whole before, and the next mail
// waited behind it. Goal: the next mail as fast as the newsletter alone.
// First, in a window of its own, the first HTML mail after start-up: the engine warmed after the
// window's first frame as the main window does, and the pane's first reader built ahead after it,
// while the loop is idle (the warm-up's length and its longest stall), then the newsletter opened (--first-at-once: right after the warm-up's call,
// before any of it ran), with the memory of the program and the engine's processes before the
// warm-up, after it and with the mail open (at the store's size: --mails, 100,000 by default),
// and again at rest ("newsletter_at_rest": the newsletter left open for kRestMs, or longer until
// the window's connection has given its page cache back, its whole body in the page; with the
// rest's turns). Goals: under 50 ms for the plain mail and the
// newsletter, no stall over 16 ms; under 300 ms for the first HTML mail after start-up, no stall
// over 50 ms.
//
// "ui_list_keys": the message list (440 wide) beside the reading pane in one window of
// 1480 x 900, shown offscreen, over the inbox view's 300 newest mails (all read beforehand, so
// no mail is marked read on its server). The list has the focus; Home opens the first mail, then
// one Down per mail to the last, each sent as a key press. Timed from the key press to the end of
// the list's repaint (its delegate's last row of the first paint after the key) and to the
// reading pane showing the mail's body. The line gives median, p95 and max of both, and the
// median of when the repaint began (the platform's wait for the next frame). Goals: no
// repaint over 16 ms, the reading pane within 50 ms.
//
// "ui_source_switch": the message list (440 x 900) under the top bar, over the store; the list's
// source switched as a click of the sidebar does (a posted call), through every smart view and
// the folders of the first account, three rounds. Timed from the switch to the list showing the
// new source's rows (the list's change notified), median and longest, with the window thread's
// turns meanwhile. Goal: no turn over 16 ms of CPU.
//
// "ui_palette_typing" and "ui_search_typing": texts typed key by key into the command palette
// (open over a 1000 x 700 window) and into the top bar's search field (over the message list),
// on the same store. Gaps between keys follow a fixed sequence of 60 to 260 ms, so searches
// start and their results arrive while typing goes on. A key is timed from its press to the
// window repainted (the posted layout and paint events handled); the line gives the keys and
// the median, 95th percentile and longest key, and the longest stall of the event loop over the
// whole typing (results applied included). Goal: no key over 16 ms. The top bar's line also
// gives the results: from a key's press to the list showing the mails found for the text it
// made (a key whose text changed again before that is not counted), median, p95 and longest.
//
// "ui_compose_typing": the mail body (the formatting toolbar above the body in a scroll view,
// 1000 x 700, shown offscreen) holding 2,000 lines of text, some bold, linked or listed; the
// caret in the middle, 300 characters typed key by key (a line break every 60). A key is timed
// from its press to the window repainted. Goal: no key over 16 ms.
//
// "ui_compose_paste": a newsletter of about 200 KB of HTML pasted into an empty body, R times
// (each into a new one). Timed from the paste to the inserts in place and the window repainted,
// with the conversion (on the body's pool), the insert into a document of its own and that
// document's whole layout alone beside it. Goal: under 100 ms per paste.
//
// "ui_signature_designer" (no store is filled for it): the signature designer opened on a
// free-form signature holding four pictures of about 400 KB, timed to the visual editor's page
// ready to type in; the first open (the web engine's start) apart, then the median and the
// longest of R more, with the longest stall of the loop, the median of the call alone and the
// longest stall over 20 ms of each step the open had reached (--trace prints each), and the
// sanitiser's median time on the signature alone. Goal: under 500 ms, no stall over 50 ms.
//
// "ui_signature_code_typing" (no store): the designer's HTML code on a free-form signature of
// about 2 MB (four pictures as data URIs, a line each), without the visual editor; 30 letters
// typed into the name's line, each timed from its press until the preview shows it, then saved
// (timed to the result). The longest gap of the loop (wall) and the longest turn of the window
// thread by its own CPU time over the typing and the save. Goal: no turn over 16 ms.
//
// Options this program does not know are ignored, so scripts/bench can pass the same arguments
// to every benchmark. A scenario is one function in kScenarios.

#include "bench_support.h"
#include "core/async.h"
#include "core/free_heap.h"
#include "mailbox_generator.h"
#include "newsletter_html.h"
#include "state/app_state.h"
#include "store/app_db.h"
#include "support/memory_secure_store.h"
#include "support/recording_window_services.h"
#include "support/wait.h"
#include "ui/commands/window_commands.h"
#include "ui/compose/delta.h"
#include "ui/compose/delta_document.h"
#include "ui/compose/html_paste.h"
#include "ui/compose/rich_body.h"
#include "ui/compose/rich_text_controller.h"
#include "signature/signature_sanitize.h"
#include "ui/signature/signature_editor_dialog.h"
#include "ui/signature/signature_preview.h"
#include "ui/signature/signature_wysiwyg.h"
#include "ui/widgets/window_overlay.h"
#include "ui/compose/rich_toolbar.h"
#include "ui/list/mail_list_model.h"
#include "ui/list/mail_list_pane.h"
#include "ui/list/mail_list_rows.h"
#include "ui/list/mail_list_view.h"
#include "ui/list/mail_row_delegate.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/web/mail_web_host.h"
#include "ui/palette/command_palette.h"
#include "ui/palette/palette_panel.h"
#include "ui/reader/reader_pane.h"
#include "ui/shell/top_bar.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"

#include <QApplication>
#include <QBuffer>
#include <QRandomGenerator>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QHash>
#include <QBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextEdit>
#include <QPushButton>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <malloc.h>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <vector>
#include <zlib.h>

namespace {

constexpr double kFirstPaintGoalMs = 30;
constexpr double kFrameGoalMs = 16;
// How long the newsletter stays open before its memory is read at rest: past the reading pane's
// memory release after a long body, with a second to spare.
constexpr qint64 kRestMs = 2500;
constexpr QSize kPaneSize(440, 900);

struct Options {
    int mails = 100000;
    int repeats = 15;
    int scrollRows = 5000;
    QString only;
    QString db; // empty: a temporary store
    bool trace = false; // every scroll frame and typing stall over the goal to standard error
    bool firstAtOnce = false; // the first HTML mail opened right after the warm-up's call, not after its end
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
        else if (!std::strcmp(argv[i], "--first-at-once"))
            o.firstAtOnce = true;
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            o.only = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--db") && i + 1 < argc)
            o.db = QString::fromLocal8Bit(argv[++i]);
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
        const QString path = options.db.isEmpty() ? QDir(data.path()).filePath(QStringLiteral("tolvi_mail.db")) : options.db;
        QElapsedTimer t;
        t.start();
        if (!QFileInfo::exists(path)) {
            // Filled on a connection of its own: the window's starts on a store filled before,
            // as the program's does, without the filling's page cache.
            auto filling = AppDb::openAt(path);
            storeMailbox(*filling, options.mails);
        }
        std::fprintf(stderr, "ui_bench: %d mails stored in %.1f s\n", options.mails, msSince(t) / 1000);
        auto db = AppDb::openAt(path);
        AppStateOptions o;
        o.autoSync = false;
        o.secureStore = &secrets;
        state = std::make_unique<AppState>(std::move(db), o);
        wait(state->list().selectSource(ListSource::ofView(SmartView::inbox)));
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
    std::vector<double> frames, frameCpu;
    for (int value = 0; value <= bar->maximum(); value += 120) {
        QElapsedTimer t;
        t.start();
        const qint64 cpu = threadCpuNs();
        bar->setValue(value);
        // A pointer resting on the list moves the hover with the rows.
        QHoverEvent hover(QEvent::HoverMove, QPointF(200, 450), view.viewport()->mapToGlobal(QPointF(200, 450)), QPointF(200, 449));
        QCoreApplication::sendEvent(view.viewport(), &hover);
        frame();
        frames.push_back(msSince(t));
        frameCpu.push_back((threadCpuNs() - cpu) / 1e6);
        if (bench.options.trace && frameCpu.back() > kFrameGoalMs)
            std::fprintf(stderr, "ui_bench: frame %zu at %d px took %.1f ms (%.1f ms of CPU)\n", frames.size(), value,
                         frames.back(), frameCpu.back());
    }
    // Each frame is one turn of the window's thread: its CPU time is the figure the load does not move.
    const double worst = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    const double worstCpu = frameCpu.empty() ? 0 : *std::max_element(frameCpu.begin(), frameCpu.end());
    const auto over = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > kFrameGoalMs; });
    const auto overCpu = std::count_if(frameCpu.begin(), frameCpu.end(), [](double ms) { return ms > kFrameGoalMs; });
    std::printf("{\"scenario\":\"ui_list_scroll\",\"rows\":%lld,\"frames\":%zu,\"median_ms\":%.2f,\"max_ms\":%.2f,"
                "\"over_16ms\":%lld,\"max_turn_cpu_ms\":%.2f,\"turns_over_16ms_cpu\":%lld,\"turn_goal_ms\":%.0f,\"turn_ok\":%s,"
                "\"ok\":%s}\n",
                qint64(rows.size()), frames.size(), median(frames), worst, qint64(over), worstCpu, qint64(overCpu), kFrameGoalMs,
                overCpu == 0 ? "true" : "false", overCpu == 0 ? "true" : "false");
}

// A light themed window of that size with a layout of no margins in that direction.
QBoxLayout *themedWindow(QWidget &window, QSize size, QBoxLayout::Direction direction)
{
    applyTheme(&window, buildTheme(Brightness::light));
    window.resize(size);
    auto *layout = new QBoxLayout(direction, &window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// A long HTML mail (a report or a long thread quoted in full) to about size characters:
// headed sections of paragraphs with links and remote images.
QString longHtml(qsizetype size)
{
    QString html = QStringLiteral("<html><body>");
    for (int i = 0; html.size() < size; ++i)
        html += QStringLiteral("<div><h3>Bölüm %1</h3><p>Geçen dönemin satış rakamları bölgelere göre aşağıda; ayrıntılı tablo "
                               "<a href=\"https://ornek.test/rapor/%1\">raporda</a>.</p><p><img src=\"https://cdn.ornek.test/g%1.png\" "
                               "width=\"320\" height=\"120\"></p><blockquote>Önceki iletiden alıntı %1: teşekkürler, "
                               "inceleyip dönüş yapacağım.</blockquote></div>\n")
                    .arg(i);
    return html + QStringLiteral("</body></html>");
}

// A real grey PNG of the size (8-bit grey, rows of one shade, the last pixel marked so that two
// of one size differ), deflated row by row: a few hundred kilobytes for 20000 x 20000.
QByteArray greyPng(int width, int height, int mark)
{
    const auto bigEndian = [](quint32 v) {
        QByteArray out;
        for (const int shift : {24, 16, 8, 0})
            out += char((v >> shift) & 0xFF);
        return out;
    };
    const auto chunk = [&](const QByteArray &type, const QByteArray &data) {
        const QByteArray body = type + data;
        return bigEndian(quint32(data.size())) + body
            + bigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))));
    };
    QByteArray idat;
    z_stream z{};
    deflateInit(&z, 6);
    QByteArray row(width + 1, char(0xC0));
    row[0] = 0; // no filter
    QByteArray out(1 << 20, Qt::Uninitialized);
    for (int y = 0; y < height; ++y) {
        row[width] = y == height - 1 ? char(mark) : char(0xC0);
        z.next_in = reinterpret_cast<Bytef *>(row.data());
        z.avail_in = uInt(row.size());
        const int flush = y == height - 1 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            idat.append(out.constData(), out.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    const QByteArray header = bigEndian(quint32(width)) + bigEndian(quint32(height)) + QByteArray("\x08\x00\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", idat) + chunk("IEND", {});
}

QString pngImg(const QByteArray &png)
{
    return QStringLiteral("<img src=\"data:image/png;base64,") + QString::fromLatin1(png.toBase64()) + QStringLiteral("\">");
}

void readerOpen(Bench &bench)
{
    const MailItem sample = bench.state->list().mails().value(0);
    const qint64 accountId = sample.accountId;
    const qint64 folderId = sample.folderId;
    struct Case {
        const char *name;
        QString html;
        QString text;
        double goalMs;
    };
    const Case newsletter{"newsletter_200k", newsletterHtml(200), QStringLiteral("Bülten"), 50};
    // Above every uid of the folder (by its unique index, not a scan that would fill the window's
    // page cache): a store kept with --db holds the mails of runs before.
    qint64 uid = std::max<qint64>(900'000'000, bench.state->db().db().scalar(QStringLiteral("SELECT MAX(uid) FROM mails WHERE folder_id = ?"), {folderId}).toLongLong());
    const auto insert = [&](const Case &c, int run) {
        // A fresh copy each run: the normaliser's cache would serve a body seen before.
        const QString html = c.html.isEmpty() ? QString() : c.html + QStringLiteral("<!-- %1 -->").arg(run);
        const qint64 id = *bench.state->db().insertMail(ColumnValues{{QStringLiteral("account_id"), accountId},
                                                                      {QStringLiteral("folder_id"), folderId},
                                                                      {QStringLiteral("uid"), ++uid},
                                                                      {QStringLiteral("from_name"), QStringLiteral("Bülten")},
                                                                      {QStringLiteral("from_email"), QStringLiteral("bulten@ornek.test")},
                                                                      {QStringLiteral("subject"), QString::fromLatin1(c.name)},
                                                                      {QStringLiteral("date"), QDateTime::currentMSecsSinceEpoch()},
                                                                      {QStringLiteral("body_text"), c.text},
                                                                      {QStringLiteral("body_html"), html},
                                                                      {QStringLiteral("has_body"), 1},
                                                                      {QStringLiteral("size"), qint64(html.size() + c.text.size())},
                                                                      {QStringLiteral("is_seen"), 1}});
        return bench.state->db().mail(id).value();
    };
    // Opens the mail in the pane: the time to its body's first screen, and the longest stall.
    const auto open = [&](ReaderPane *pane, const MailItem &mail) {
        bool shown = false;
        const QMetaObject::Connection done = QObject::connect(pane, &ReaderPane::bodyShown, pane, [&](qint64 shownId) {
            shown = shown || shownId == mail.id;
        });
        StallProbe probe;
        probe.start();
        QElapsedTimer t;
        t.start();
        fireAndForget(bench.state->actions().open(mail), QStringLiteral("bench"));
        while (!shown && t.elapsed() < 60'000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            // What the program's event loop does between two events: without it the readers
            // left behind would never go, and each open would pay for all of them.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The window's own paint of what the open changed is part of the first screen.
        pane->window()->repaint();
        const double ms = msSince(t);
        probe.stop();
        QObject::disconnect(done);
        struct Opened {
            double ms;
            double stall;
            LoopTurn turn;
            int turnsOver;
        };
        return Opened{ms, probe.longestMs(), probe.longestTurn(), probe.turnsOverGoal()};
    };
    RecordingWindowServices services;
    const auto makeWindow = [&](MailHtmlEngine &engine, QWidget &window) {
        QBoxLayout *layout = themedWindow(window, QSize(1000, 760), QBoxLayout::TopToBottom);
        auto *commands = new WindowCommands(*bench.state, services, &window);
        auto *pane = new ReaderPane(*bench.state, services, *commands, engine, &window);
        layout->addWidget(pane);
        window.show();
        QCoreApplication::processEvents();
        return pane;
    };

    {
        // The first HTML mail after start-up: the window's first frame, the engine warmed
        // after it as the main window does, and the newsletter opened at once.
        MailHtmlEngine engine;
        QWidget window;
        // The program reads its first folders, counts and list on the store's reader, whose
        // page cache goes back once it is idle; this benchmark's state read them on the
        // window's connection (65 MB of its cache at 100,000 mails), which the program's
        // window does not hold at its first mail.
        std::fprintf(stderr, "ui_bench: the window connection's cache of the start, %.1f MB, given back as the program's reader does\n",
                     [&] {
                         int used = 0;
                         int highest = 0;
                         sqlite3_db_status(bench.state->db().db().handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
                         return double(used) / 1048576.0;
                     }());
        bench.state->db().db().releaseMemory();
        free_heap::releaseUnused();
        ReaderPane *pane = makeWindow(engine, window);
        // The warm-up runs while the window is idle; the user's first click comes after it
        // (--first-at-once: right after its call, as a click on the first frame would).
        const ProcessTreeMemory beforeWarm = processTreeMemory();
        StallProbe warmProbe;
        warmProbe.start();
        QElapsedTimer warming;
        warming.start();
        engine.warm();
        while (!bench.options.firstAtOnce && !(engine.webWarm() && pane->isPrepared()) && warming.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double warmMs = msSince(warming);
        warmProbe.stop();
        const ProcessTreeMemory warmed = processTreeMemory();
        const auto windowCacheMb = [&] {
            int used = 0;
            int highest = 0;
            sqlite3_db_status(bench.state->db().db().handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
            return double(used) / 1048576.0;
        };
        const double cacheBeforeInsert = windowCacheMb();
        const MailItem first = insert(newsletter, -1);
        std::fprintf(stderr, "ui_bench: the window connection's cache before the newsletter's insert %.1f MB, after it %.1f MB\n",
                     cacheBeforeInsert, windowCacheMb());
        const auto [ms, stall, turn, turnsOver] = open(pane, first);
        // With the newsletter open: the program and the engine's processes.
        const ProcessTreeMemory memory = processTreeMemory();
        std::printf("{\"scenario\":\"ui_reader_open\",\"mail\":\"first_html_after_start\",\"at_once\":%s,\"warm_ms\":%.2f,"
                    "\"warm_stall_ms\":%.2f,\"html_chars\":%lld,\"open_ms\":%.2f,"
                    "\"stall_ms\":%.2f,%s\"goal_ms\":300,\"processes\":%d,\"tree_pss_before_warm_mb\":%.1f,\"tree_pss_warm_mb\":%.1f,"
                    "\"tree_rss_mb\":%.1f,\"tree_pss_mb\":%.1f,\"ok\":%s}\n",
                    bench.options.firstAtOnce ? "true" : "false", warmMs, warmProbe.longestMs(), qint64(newsletter.html.size()), ms, stall,
                    qPrintable(StallProbe::turnFields(turn, turnsOver)), memory.processes, beforeWarm.pssMb, warmed.pssMb, memory.rssMb,
                    memory.pssMb, ms < 300 && stall <= 50 ? "true" : "false");
        std::fprintf(stderr, "ui_bench: processes (name, type, PSS MB): %s\n", qPrintable(memory.each.join(QStringLiteral("; "))));
        {
            int windowCache = 0;
            int windowCacheHigh = 0;
            sqlite3_db_status(bench.state->db().db().handle(), SQLITE_DBSTATUS_CACHE_USED, &windowCache, &windowCacheHigh, 0);
            std::fprintf(stderr,
                         "ui_bench: the program's anonymous memory with the newsletter open (MB): %s; %s, of it SQLite %.1f MB "
                         "(the window's connection's cache %.1f MB)\n",
                         qPrintable(largestAnonymousMappings(8).join(QStringLiteral(", "))), qPrintable(heapAccount()),
                         double(sqlite3_memory_used()) / 1048576.0, double(windowCache) / 1048576.0);
        }
        // And at rest: the whole body in the page, the pane idle past its memory release
        // (ScreenTimings::memoryRelease), whose turns the probe takes.
        StallProbe restProbe;
        restProbe.start();
        QElapsedTimer rest;
        rest.start();
        // The release goes a few milliseconds a turn: the rest lasts until it has ended.
        const auto cacheHeld = [&] {
            int used = 0;
            int highest = 0;
            sqlite3_db_status(bench.state->db().db().handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
            return used;
        };
        while (rest.elapsed() < kRestMs || (cacheHeld() > (1 << 20) && rest.elapsed() < 4 * kRestMs)) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        restProbe.stop();
        const double restMs = msSince(rest);
        const ProcessTreeMemory atRest = processTreeMemory();
        std::printf("{\"scenario\":\"ui_reader_open\",\"mail\":\"newsletter_at_rest\",\"processes\":%d,\"tree_rss_mb\":%.1f,"
                    "\"tree_pss_mb\":%.1f,\"rest_ms\":%.0f,\"stall_ms\":%.2f,%s\"goal_mb\":200,\"ok\":%s}\n",
                    atRest.processes, atRest.rssMb, atRest.pssMb, restMs, restProbe.longestMs(), qPrintable(restProbe.turnFields()),
                    atRest.pssMb < 200 ? "true" : "false");
        std::fprintf(stderr, "ui_bench: at rest (name, type, PSS MB): %s\n", qPrintable(atRest.each.join(QStringLiteral("; "))));
        std::fprintf(stderr, "ui_bench: the program's anonymous memory at rest (MB): %s; %s, of it SQLite %.1f MB\n",
                     qPrintable(largestAnonymousMappings(8).join(QStringLiteral(", "))), qPrintable(heapAccount()),
                     double(sqlite3_memory_used()) / 1048576.0);
        // The program's share by kind: the C heap in use, of it SQLite's (every connection's
        // page cache), and the window's connection's cache alone.
        const struct mallinfo2 heap = mallinfo2();
        int windowCache = 0;
        int windowCacheHigh = 0;
        sqlite3_db_status(bench.state->db().db().handle(), SQLITE_DBSTATUS_CACHE_USED, &windowCache, &windowCacheHigh, 0);
        std::fprintf(stderr, "ui_bench: C heap in use %.1f MB, of it SQLite %.1f MB (the window's connection's cache %.1f MB)\n",
                     double(heap.uordblks + heap.hblkhd) / 1048576.0, double(sqlite3_memory_used()) / 1048576.0,
                     double(windowCache) / 1048576.0);
        std::fflush(stdout);
    }

    // Made after the memory above: the program holds no 5 MB mail of its own.
    const Case cases[] = {
        {"plain", QString(), QStringLiteral("Merhaba,\n\nToplantı notları ektedir. https://ornek.test/notlar\n\nSaygılarımla"), 50},
        newsletter,
        {"html_5mb", longHtml(5'000'000), QStringLiteral("Büyük"), 0},
    };
    MailHtmlEngine engine;
    QWidget window;
    ReaderPane *pane = makeWindow(engine, window);
    engine.warm();
    for (const Case &c : cases) {
        std::vector<double> opened, stalls;
        LoopTurn longest;
        int overGoal = 0;
        for (int run = 0; run < bench.options.repeats + 1; ++run) {
            const auto [ms, stall, turn, turnsOver] = open(pane, insert(c, run));
            if (run == 0)
                continue; // fonts and caches
            opened.push_back(ms);
            stalls.push_back(stall);
            overGoal += turnsOver;
            if (turn.cpuMs > longest.cpuMs)
                longest = turn;
        }
        const double worstStall = stalls.empty() ? 0 : *std::max_element(stalls.begin(), stalls.end());
        // The wall stall's goal holds on a quiet machine; the turns' on any.
        const bool ok = (c.goalMs <= 0 || median(opened) < c.goalMs) && worstStall <= kFrameGoalMs && overGoal == 0;
        std::printf("{\"scenario\":\"ui_reader_open\",\"mail\":\"%s\",\"html_chars\":%lld,\"open_ms\":%.2f,\"max_open_ms\":%.2f,"
                    "\"stall_ms\":%.2f,\"max_stall_ms\":%.2f,%s\"goal_ms\":%s,\"stall_goal_ms\":%.0f,\"ok\":%s}\n",
                    c.name, qint64(c.html.size()), median(opened), *std::max_element(opened.begin(), opened.end()), median(stalls),
                    worstStall, qPrintable(StallProbe::turnFields(longest, overGoal)),
                    c.goalMs > 0 ? qPrintable(QString::number(c.goalMs)) : "null", kFrameGoalMs, ok ? "true" : "false");
        std::fflush(stdout);
    }

    QString forty = QStringLiteral("<p>Kırk resim</p>");
    for (int i = 0; i < 40; ++i)
        forty += pngImg(greyPng(4097, 4097, i));
    const Case hostile[] = {
        {"after_data_png_20000", QStringLiteral("<p>Afiş</p>") + pngImg(greyPng(20'000, 20'000, 0)), QStringLiteral("Afiş"), 0},
        {"after_40_png_4097", forty, QStringLiteral("Kırk resim"), 0},
    };
    for (const Case &c : hostile) {
        std::vector<double> own, next;
        for (int run = 0; run < bench.options.repeats + 1; ++run) {
            const double ownMs = open(pane, insert(c, run)).ms;
            const double nextMs = open(pane, insert(newsletter, 1'000 + run)).ms;
            if (run == 0)
                continue;
            own.push_back(ownMs);
            next.push_back(nextMs);
        }
        std::printf("{\"scenario\":\"ui_reader_open\",\"mail\":\"%s\",\"html_chars\":%lld,\"open_ms\":%.2f,\"next_open_ms\":%.2f,"
                    "\"max_next_open_ms\":%.2f,\"goal_ms\":50,\"ok\":%s}\n",
                    c.name, qint64(c.html.size()), median(own), median(next), *std::max_element(next.begin(), next.end()),
                    median(next) < 50 ? "true" : "false");
        std::fflush(stdout);
    }
}

// The value below which share of the values lie (nearest rank); 0 for none.
double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(share * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// The list's delegate, noting when it painted its last row.
class TimedRowDelegate : public MailRowDelegate {
public:
    using MailRowDelegate::MailRowDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        MailRowDelegate::paint(painter, option, index);
        if (timer && recording)
            lastRowMs = timer->nsecsElapsed() / 1e6;
    }
    const QElapsedTimer *timer = nullptr;
    mutable double lastRowMs = 0;
    bool recording = false;
};

// Counts the paints of the list's viewport; only the first after a key is timed.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(TimedRowDelegate *delegate) : delegate_(delegate) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            delegate_->recording = ++paints == 1;
            if (paints == 1)
                startMs = delegate_->timer->nsecsElapsed() / 1e6;
        }
        return false;
    }
    int paints = 0;
    double startMs = 0; // when the first paint after the key began

private:
    TimedRowDelegate *delegate_;
};

void listKeys(Bench &bench)
{
    for (const MailItem &mail : bench.state->list().mails())
        if (!mail.seen)
            bench.state->db().setSeen(mail.id, true);
    wait(bench.state->list().refresh());
    RecordingWindowServices services;
    MailHtmlEngine engine;
    QWidget window;
    QBoxLayout *layout = themedWindow(window, QSize(1480, 900), QBoxLayout::LeftToRight);
    auto *list = new MailListPane(*bench.state, &window);
    list->setFixedWidth(kPaneSize.width());
    auto *commands = new WindowCommands(*bench.state, services, &window);
    auto *reader = new ReaderPane(*bench.state, services, *commands, engine, &window);
    layout->addWidget(list);
    layout->addWidget(reader, 1);
    window.show();
    MailListView *view = list->view();
    QElapsedTimer t;
    auto *delegate = new TimedRowDelegate(view);
    delegate->timer = &t;
    view->setItemDelegate(delegate);
    PaintCounter counter(delegate);
    view->viewport()->installEventFilter(&counter);
    view->setFocus();
    QCoreApplication::processEvents();

    std::vector<double> repaint, paintStart, shown;
    const int count = int(bench.state->list().mails().size());
    int key = 0;
    StallProbe probe([&key] { return QStringLiteral("key %1").arg(key); }, kFrameGoalMs);
    for (int i = 0; i < count; ++i) {
        key = i;
        if (i == 1)
            probe.start(); // after the first key's fonts and caches
        const qint64 id = bench.state->list().mails().at(i).id;
        bool bodyShown = false;
        const QMetaObject::Connection done = QObject::connect(reader, &ReaderPane::bodyShown, reader, [&](qint64 shownId) {
            bodyShown = bodyShown || shownId == id;
        });
        counter.paints = 0;
        delegate->lastRowMs = 0;
        double shownMs = 0;
        t.start();
        QKeyEvent press(QEvent::KeyPress, i == 0 ? Qt::Key_Home : Qt::Key_Down, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, i == 0 ? Qt::Key_Home : Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &press);
        QCoreApplication::sendEvent(view, &release);
        const double handledMs = msSince(t);
        while ((counter.paints == 0 || !bodyShown) && t.elapsed() < 10'000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
            if (bodyShown && shownMs == 0)
                shownMs = msSince(t);
        }
        QObject::disconnect(done);
        if (i == 0)
            continue; // fonts and caches
        repaint.push_back(delegate->lastRowMs);
        paintStart.push_back(counter.startMs);
        shown.push_back(shownMs);
        if (bench.options.trace && (repaint.back() > kFrameGoalMs || shownMs > 50))
            std::fprintf(stderr, "ui_bench: key %d: handled %.1f ms, repaint %.1f ms, reading pane %.1f ms\n", i, handledMs,
                         repaint.back(), shownMs);
    }
    probe.stop();
    view->viewport()->removeEventFilter(&counter);
    const double worstRepaint = repaint.empty() ? 0 : *std::max_element(repaint.begin(), repaint.end());
    const double worstShown = shown.empty() ? 0 : *std::max_element(shown.begin(), shown.end());
    std::printf("{\"scenario\":\"ui_list_keys\",\"keys\":%zu,\"paint_start_median_ms\":%.2f,\"repaint_median_ms\":%.2f,"
                "\"repaint_p95_ms\":%.2f,\"repaint_max_ms\":%.2f,\"reader_median_ms\":%.2f,\"reader_p95_ms\":%.2f,\"reader_max_ms\":%.2f,"
                "\"max_stall_ms\":%.2f,%s\"goal_ms\":%.0f,\"reader_goal_p95_ms\":50,\"ok\":%s}\n",
                repaint.size(), median(paintStart), median(repaint), percentile(repaint, 0.95), worstRepaint, median(shown), percentile(shown, 0.95),
                worstShown, probe.longestMs(), qPrintable(probe.turnFields()), kFrameGoalMs,
                worstRepaint <= kFrameGoalMs && percentile(shown, 0.95) <= 50 && probe.turnsOverGoal() == 0 ? "true" : "false");
    std::fflush(stdout);
}

// Handles what a key left behind for the screen: the posted layout requests and the paint.
void repaintNow()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
}

// Runs the event loop for ms milliseconds.
void idle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(std::max<qint64>(1, ms - t.elapsed())));
}

// The texts typed, each into an emptied field, and the timing of their keys.
struct TypingRun {
    std::vector<double> keys;
    std::vector<double> results; // key press to its text's list shown (the top bar's search)
    double longestStall = 0;
    QString longestStallPhase; // the key it came with or after
    QString turns;             // the probe's turn fields
    int turnsOverGoal = 0;
};

// One key pressed and released on the field.
void sendKey(QLineEdit *field, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &release);
}

// With a state, the list's answers are timed as well (TypingRun::results).
TypingRun typeTexts(QLineEdit *field, const QStringList &texts, bool trace, AppState *state = nullptr)
{
    TypingRun run;
    BenchRandom gaps(kMailboxSeed);
    QString phase;
    QElapsedTimer sinceKey;
    QString awaited; // the text whose list is still to come
    QMetaObject::Connection results;
    if (state)
        results = QObject::connect(state, &AppState::changed, state, [&] {
            if (!awaited.isEmpty() && state->list().shownSearch() == awaited) {
                run.results.push_back(msSince(sinceKey));
                awaited.clear();
            }
        });
    StallProbe probe([&phase] { return phase; }, kFrameGoalMs, [trace](double ms, const QString &at) {
        if (trace)
            std::fprintf(stderr, "ui_bench: loop busy %.1f ms at %s\n", ms, qPrintable(at));
    });
    probe.start();
    for (const QString &text : texts) {
        // The field emptied first; that key is not timed.
        field->setFocus();
        field->selectAll();
        sendKey(field, Qt::Key_Backspace, QString());
        repaintNow();
        idle(300);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            phase = QStringLiteral("key %1 of \"%2\"").arg(i + 1).arg(text);
            QElapsedTimer t;
            t.start();
            sinceKey.start();
            awaited.clear();
            sendKey(field, 0, QString(c));
            if (state && state->list().shownSearch() != field->text())
                awaited = field->text();
            repaintNow();
            run.keys.push_back(msSince(t));
            phase = QStringLiteral("after key %1 of \"%2\"").arg(i + 1).arg(text);
            idle(int(gaps.range(60, 260)));
        }
        idle(400); // the last results arrive
    }
    probe.stop();
    QObject::disconnect(results);
    run.longestStall = probe.longestMs();
    run.longestStallPhase = probe.longestPhase();
    run.turns = probe.turnFields();
    run.turnsOverGoal = probe.turnsOverGoal();
    return run;
}

void printTyping(const char *scenario, const Bench &bench, const TypingRun &run)
{
    const double worst = run.keys.empty() ? 0 : *std::max_element(run.keys.begin(), run.keys.end());
    const auto over = std::count_if(run.keys.begin(), run.keys.end(), [](double ms) { return ms > kFrameGoalMs; });
    QString results;
    if (!run.results.empty())
        results = QString::asprintf("\"results\":%zu,\"result_median_ms\":%.2f,\"result_p95_ms\":%.2f,\"result_max_ms\":%.2f,",
                                    run.results.size(), median(run.results), percentile(run.results, 0.95),
                                    *std::max_element(run.results.begin(), run.results.end()));
    std::printf("{\"scenario\":\"%s\",\"mails\":%d,\"keys\":%zu,\"median_ms\":%.2f,\"p95_ms\":%.2f,\"max_ms\":%.2f,"
                "\"over_16ms\":%lld,%s\"max_stall_ms\":%.2f,\"max_stall_at\":\"%s\",%s\"goal_ms\":%.0f,\"ok\":%s}\n",
                scenario, bench.options.mails, run.keys.size(), median(run.keys), percentile(run.keys, 0.95), worst, qint64(over),
                qPrintable(results), run.longestStall,
                qPrintable(QString(run.longestStallPhase).replace(QLatin1Char('"'), QLatin1Char('\''))), qPrintable(run.turns), kFrameGoalMs,
                over == 0 && run.turnsOverGoal == 0 ? "true" : "false");
    std::fflush(stdout);
}

// What a user looks for: common words, two of them, a word a few mails hold, one nothing holds.
QStringList typedTexts(Bench &bench)
{
    const StoredMailbox box = describeStoredMailbox(bench.state->db());
    return {QStringLiteral("fatura ödeme"), QStringLiteral("toplantı notları"), box.twoTermSearch, box.rareWord,
            QStringLiteral("müşteri destek talebi"), QStringLiteral("zxqvy")};
}

// A themed window of 1000 x 700 with the window's commands.
struct TypingWindow {
    RecordingWindowServices services;
    QWidget window;
    WindowCommands commands;

    explicit TypingWindow(AppState &state) : commands(state, services, new QWidget(&window))
    {
        applyTheme(&window, buildTheme(Brightness::light));
        window.resize(1000, 700);
    }
};

void paletteTyping(Bench &bench)
{
    TypingWindow typing(*bench.state);
    QWidget &window = typing.window;
    window.show();
    QCoreApplication::processEvents();
    fireAndForget(showCommandPalette(&window, *bench.state, typing.commands), QStringLiteral("bench"));
    idle(50);
    auto *panel = window.findChild<PalettePanel *>();
    auto *field = window.findChild<QLineEdit *>(QStringLiteral("palette-input"));
    if (!panel || !field)
        throw std::runtime_error("the palette did not open");
    typeTexts(field, {QStringLiteral("ısınma")}, false); // fonts and caches
    const QStringList texts = typedTexts(bench);
    printTyping("ui_palette_typing", bench, typeTexts(field, texts, bench.options.trace));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &esc);
    idle(50);
}

// The message list under the top bar, in the typing window, shown.
void showListUnderTopBar(Bench &bench, TypingWindow &typing)
{
    QWidget &window = typing.window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new TopBar(*bench.state, typing.commands, &window));
    layout->addWidget(new MailListPane(*bench.state, &window), 1);
    window.show();
    QCoreApplication::processEvents();
}

void searchTyping(Bench &bench)
{
    TypingWindow typing(*bench.state);
    QWidget &window = typing.window;
    showListUnderTopBar(bench, typing);
    auto *field = window.findChild<QLineEdit *>(QStringLiteral("global-search"));
    if (!field)
        throw std::runtime_error("no search field");
    typeTexts(field, {QStringLiteral("ısınma")}, false);
    const QStringList texts = typedTexts(bench);
    printTyping("ui_search_typing", bench, typeTexts(field, texts, bench.options.trace, bench.state.get()));
    bench.state->list().setSearch(QString());
}

// The body with its toolbar over a scroll view in a themed window of 1000 x 700.
struct ComposeWindow {
    QWidget window;
    RichTextController *controller;
    RichBody *body;

    ComposeWindow()
    {
        applyTheme(&window, buildTheme(Brightness::light));
        controller = newRichPasteController(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new RichToolbar(controller, &window));
        auto *scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        auto *page = new QWidget;
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        body = new RichBody(controller, {300, true, QStringLiteral("İletinizi yazın")}, page);
        pageLayout->addWidget(body);
        pageLayout->addStretch(1);
        scroll->setWidget(page);
        layout->addWidget(scroll, 1);
        window.resize(1000, 700);
        window.show();
        QCoreApplication::processEvents();
    }
};

// 2,000 lines: plain text, a bold word and a link every few lines, a list now and then.
Delta longBody()
{
    Delta ops;
    for (int i = 0; i < 2000; ++i) {
        delta::append(ops, QStringLiteral("Satır %1: toplantı notları, fatura ödeme ve müşteri destek talebi üzerine ").arg(i + 1));
        if (i % 5 == 0)
            delta::append(ops, QStringLiteral("önemli"), {{delta::bold(), true}});
        if (i % 7 == 0)
            delta::append(ops, QStringLiteral(" bağlantı"), {{delta::link(), QStringLiteral("https://ornek.com/%1").arg(i)}});
        delta::append(ops, QStringLiteral("\n"), i % 40 < 4 ? DeltaAttributes{{delta::list(), QStringLiteral("bullet")}} : DeltaAttributes{});
    }
    return ops;
}

void composeTyping(Bench &bench)
{
    ComposeWindow compose;
    compose.controller->restore(longBody());
    QTextCursor middle(compose.controller->document()->findBlockByNumber(1000));
    middle.movePosition(QTextCursor::EndOfBlock);
    compose.body->setTextCursor(middle);
    compose.body->setFocus();
    idle(100);
    TypingRun run;
    const QString text = QStringLiteral("Merhaba, bu satırı yazarken gövdenin her tuşa ne kadar çabuk yanıt verdiğini ölçüyoruz. ");
    for (int i = 0; i < 300; ++i) {
        const bool lineBreak = i % 60 == 59;
        const QChar c = text.at(i % text.size());
        QElapsedTimer t;
        t.start();
        QKeyEvent press(QEvent::KeyPress, lineBreak ? Qt::Key_Return : 0, Qt::NoModifier, lineBreak ? QStringLiteral("\r") : QString(c));
        QCoreApplication::sendEvent(compose.body, &press);
        QKeyEvent release(QEvent::KeyRelease, lineBreak ? Qt::Key_Return : 0, Qt::NoModifier);
        QCoreApplication::sendEvent(compose.body, &release);
        repaintNow();
        if (i >= 5) // fonts and caches
            run.keys.push_back(msSince(t));
        QCoreApplication::processEvents();
    }
    (void)bench;
    const double worst = run.keys.empty() ? 0 : *std::max_element(run.keys.begin(), run.keys.end());
    const auto over = std::count_if(run.keys.begin(), run.keys.end(), [](double ms) { return ms > kFrameGoalMs; });
    std::printf("{\"scenario\":\"ui_compose_typing\",\"lines\":2000,\"keys\":%zu,\"median_ms\":%.2f,\"p95_ms\":%.2f,\"max_ms\":%.2f,"
                "\"over_16ms\":%lld,\"goal_ms\":%.0f,\"ok\":%s}\n",
                run.keys.size(), median(run.keys), percentile(run.keys, 0.95), worst, qint64(over), kFrameGoalMs, over == 0 ? "true" : "false");
    std::fflush(stdout);
}

void composePaste(Bench &bench)
{
    constexpr double kPasteGoalMs = 100;
    const QString html = newsletterHtml(200);
    std::vector<double> pastes, applied, converts, inserts, layouts;
    htmlToPasteDelta(html); // the HTML worker started
    for (int i = 0; i < bench.options.repeats; ++i) {
        QElapsedTimer c;
        c.start();
        const Delta ops = htmlToPasteDelta(html);
        const qsizetype inserted = delta::length(ops);
        converts.push_back(msSince(c));
        {
            QTextDocument detached;
            QTextCursor at(&detached);
            QElapsedTimer d;
            d.start();
            insertDelta(at, ops);
            inserts.push_back(msSince(d));
            d.start();
            detached.setTextWidth(1000);
            (void)detached.size(); // laid out whole, as the body's height asks
            layouts.push_back(msSince(d));
        }
        ComposeWindow compose;
        bool done = false;
        QElapsedTimer t;
        double appliedMs = 0;
        QObject::connect(compose.controller, &RichTextController::pasteDone, compose.controller, [&] {
            done = true;
            appliedMs = msSince(t);
        });
        idle(50); // the new window's first layout and paint
        t.start();
        fireAndForget(compose.controller->pasteHtml(html), QStringLiteral("bench"));
        while (!done && t.elapsed() < 30'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
        repaintNow();
        pastes.push_back(msSince(t));
        applied.push_back(appliedMs);
        if (compose.controller->document()->characterCount() < inserted)
            throw std::runtime_error("the paste did not arrive");
    }
    const double worst = *std::max_element(pastes.begin(), pastes.end());
    std::printf("{\"scenario\":\"ui_compose_paste\",\"html_chars\":%lld,\"runs\":%zu,\"median_ms\":%.2f,\"max_ms\":%.2f,\"in_place_median_ms\":%.2f,"
                "\"convert_median_ms\":%.2f,\"insert_median_ms\":%.2f,\"layout_median_ms\":%.2f,\"goal_ms\":%.0f,\"ok\":%s}\n",
                qint64(html.size()), pastes.size(), median(pastes), worst, median(applied), median(converts), median(inserts), median(layouts), kPasteGoalMs, worst <= kPasteGoalMs ? "true" : "false");
    std::fflush(stdout);
}

// A free-form signature of four pictures of about 400 KB (data URIs of noise PNGs, so about
// 2 MB of HTML), each row on a line of its own, between a name and a title; imageBytes gets the
// pictures' size.
QString picturedSignature(const QString &lineEnd, qint64 *imageBytes)
{
    QString html = QStringLiteral("<table><tr><td style=\"font-weight:bold;color:#1d4ed8\">Ayşe Yılmaz</td></tr>") + lineEnd;
    QRandomGenerator random(7);
    for (int i = 0; i < 4; ++i) {
        QImage noise(366, 366, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x)
                line[x] = 0xFF000000u | (random.generate() & 0xFFFFFF);
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        noise.save(&buffer, "PNG");
        *imageBytes += png.size();
        html += QStringLiteral("<tr><td><img width=\"200\" src=\"data:image/png;base64,") + QString::fromLatin1(png.toBase64()) +
                QStringLiteral("\"></td></tr>") + lineEnd;
    }
    return html + QStringLiteral("<tr><td>Satış Müdürü</td></tr></table>");
}

// The window the designer opens over: light, 1280 x 800, shown and settled.
void showDesignerWindow(QWidget &window)
{
    applyTheme(&window, buildTheme(Brightness::light));
    window.resize(1280, 800);
    window.show();
    idle(100);
}

// The signature designer opened on a free-form signature holding four pictures of about 400 KB
// (data URIs of noise PNGs), timed from the call to the editor's page ready to type in; the
// first open starts the web engine. Goal: under 500 ms, no stall of the loop over 50 ms.
void signatureDesigner(Bench &bench)
{
    constexpr double kOpenGoalMs = 500;
    constexpr double kStallGoalMs = 50;
    qint64 imageBytes = 0;
    const QString html = picturedSignature(QString(), &imageBytes);
    SignatureData data;
    data.signatureTemplate = SignatureTemplate::html;
    data.customHtml = html;
    // The sanitiser alone on this signature (the pool's main work in an open), each time a text
    // of its own so that its last answer is not reused.
    std::vector<double> cleans;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clean;
        clean.start();
        const QString cleaned = sanitizeSignatureHtml(html + QStringLiteral("<p>%1</p>").arg(i));
        cleans.push_back(msSince(clean));
        if (!cleaned.contains(QLatin1String("data:image/png;base64,")))
            throw std::runtime_error("the sanitiser dropped the pictures");
    }
    RecordingWindowServices services;
    QWidget window;
    showDesignerWindow(window);
    std::vector<double> opens, stalls, calls;
    double first = 0, firstStall = 0;
    // Where the open had got to when the loop came back from a busy stretch: the stall's step.
    SignatureEditorDialog *dialog = nullptr;
    const auto step = [&dialog] {
        if (!dialog)
            return QStringLiteral("call");
        SignatureWysiwyg *editor = dialog->editor();
        if (!editor)
            return QStringLiteral("dialog");
        if (!editor->engineView())
            return QStringLiteral("editor, page on the pool");
        return editor->isReady() ? QStringLiteral("ready") : QStringLiteral("page loading");
    };
    QHash<QString, double> longestOfStep;
    LoopTurn longestTurn;
    int turnsOver = 0;
    for (int run = 0; run < bench.options.repeats + 1; ++run) {
        dialog = nullptr;
        StallProbe probe(step, 20, [&](double ms, const QString &at) {
            if (run > 0)
                longestOfStep[at] = std::max(longestOfStep.value(at), ms);
            if (bench.options.trace)
                std::fprintf(stderr, "ui_bench: open %d, loop busy %.1f ms at %s\n", run, ms, qPrintable(at));
        });
        probe.start();
        QElapsedTimer t;
        t.start();
        auto open = showSignatureEditor(&window, services, data, QStringLiteral("Serbest"));
        const double call = msSince(t);
        while (t.elapsed() < 60'000) {
            if (dialog && dialog->editor() && dialog->editor()->isReady())
                break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
            // Looked up after the turn: the loop's first stall is the call's.
            dialog = window.findChild<SignatureEditorDialog *>();
        }
        repaintNow();
        const double ms = msSince(t);
        probe.stop();
        if (!dialog || !dialog->editor() || !dialog->editor()->isReady())
            throw std::runtime_error("the signature editor did not become ready");
        if (run == 0) {
            first = ms;
            firstStall = probe.longestMs();
        } else {
            opens.push_back(ms);
            stalls.push_back(probe.longestMs());
            calls.push_back(call);
            probe.mergeInto(longestTurn, turnsOver);
        }
        WindowOverlay::topOf(&window)->done(0);
        QCoro::waitFor(std::move(open));
        idle(50);
    }
    const double worst = opens.empty() ? first : *std::max_element(opens.begin(), opens.end());
    const double stall = stalls.empty() ? firstStall : *std::max_element(stalls.begin(), stalls.end());
    // The longest stall over 20 ms of each step, over the runs after the first.
    QStringList steps;
    for (auto it = longestOfStep.cbegin(); it != longestOfStep.cend(); ++it)
        steps << QStringLiteral("\"%1\":%2").arg(it.key(), QString::number(it.value(), 'f', 2));
    steps.sort();
    std::printf("{\"scenario\":\"ui_signature_designer\",\"images\":4,\"image_bytes\":%lld,\"html_chars\":%lld,\"first_open_ms\":%.2f,"
                "\"first_stall_ms\":%.2f,\"runs\":%zu,\"median_ms\":%.2f,\"max_ms\":%.2f,\"max_stall_ms\":%.2f,\"call_median_ms\":%.2f,\"clean_median_ms\":%.2f,"
                "\"stalls_over_20_ms\":{%s},%s\"goal_ms\":%.0f,\"stall_goal_ms\":%.0f,\"ok\":%s}\n",
                imageBytes, qint64(html.size()), first, firstStall, opens.size(), median(opens), worst, stall, calls.empty() ? 0.0 : median(calls),
                median(cleans), qPrintable(steps.join(QLatin1Char(','))), qPrintable(StallProbe::turnFields(longestTurn, turnsOver)),
                kOpenGoalMs, kStallGoalMs, worst <= kOpenGoalMs && stall <= kStallGoalMs ? "true" : "false");
    std::fflush(stdout);
}

// The designer's HTML code on a free-form signature of about 2 MB (four pictures of about
// 400 KB as data URIs, each on a line of its own): 30 letters typed into the name's line, each
// waited for until the preview shows it laid out, then saved. Goal: no turn of the window thread over
// 16 ms, in the typing and the save.
void signatureCodeTyping(Bench &bench)
{
    (void)bench;
    qputenv("TOLVI_NO_WEB_EDITOR", "1"); // the code and its preview, without the visual editor
    qint64 imageBytes = 0;
    SignatureData data;
    data.signatureTemplate = SignatureTemplate::html;
    data.customHtml = picturedSignature(QStringLiteral("\n"), &imageBytes);
    RecordingWindowServices services;
    QWidget window;
    showDesignerWindow(window);
    auto open = showSignatureEditor(&window, services, data, QStringLiteral("Serbest"));
    SignatureEditorDialog *dialog = nullptr;
    QTextEdit *code = nullptr;
    QElapsedTimer wait;
    wait.start();
    const auto shows = [&dialog](const QString &text) {
        return dialog->preview() && dialog->preview()->view()->html().contains(text) && !dialog->preview()->view()->layingOut();
    };
    while (wait.elapsed() < 60'000 && !(dialog && dialog->isBuilt() && code && code->isVisible() && shows(QStringLiteral("Yılmaz")))) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
        dialog = window.findChild<SignatureEditorDialog *>();
        code = dialog ? dialog->findChild<QTextEdit *>(QStringLiteral("signature-html")) : nullptr;
    }
    if (!code || !shows(QStringLiteral("Yılmaz")))
        throw std::runtime_error("the designer's HTML code did not show");
    QTextCursor at = code->document()->find(QStringLiteral("Yılmaz"));
    at.setPosition(at.selectionEnd());
    code->setTextCursor(at);
    code->setFocus();
    idle(300); // the code's first layout
    StallProbe probe;
    probe.start();
    const QString letters = QStringLiteral("karadenizliogullarindanbiriyiz");
    std::vector<double> keys;
    for (int i = 0; i < letters.size(); ++i) {
        QElapsedTimer t;
        t.start();
        // Posted: each key is handled in a turn of the loop, as a typed one is.
        QCoreApplication::postEvent(code, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(letters.at(i))));
        QCoreApplication::postEvent(code, new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier));
        const QString shown = QStringLiteral("Yılmaz") + letters.left(i + 1) + u'<';
        while (!shows(shown) && t.elapsed() < 30'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!shows(shown))
            throw std::runtime_error("the preview did not follow the key");
        repaintNow();
        keys.push_back(msSince(t));
    }
    QElapsedTimer t;
    t.start();
    dialog->findChild<QPushButton *>(QStringLiteral("signature-save"))->click();
    while (!open.isReady() && t.elapsed() < 30'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double save = msSince(t);
    probe.stop();
    const std::optional<SignatureEditResult> saved = QCoro::waitFor(std::move(open));
    if (!saved || !saved->plain.contains(QStringLiteral("Yılmaz") + letters))
        throw std::runtime_error("the save did not keep the keys");
    const double stall = probe.longestMs();
    std::printf("{\"scenario\":\"ui_signature_code_typing\",\"html_chars\":%lld,\"image_bytes\":%lld,\"keys\":%zu,\"key_to_preview_median_ms\":%.2f,"
                "\"key_to_preview_max_ms\":%.2f,\"save_ms\":%.2f,\"max_stall_ms\":%.2f,%s\"goal_ms\":%.0f,\"ok\":%s}\n",
                qint64(data.customHtml.size()), imageBytes, keys.size(), median(keys), *std::max_element(keys.begin(), keys.end()), save, stall,
                qPrintable(probe.turnFields()), kFrameGoalMs, probe.turnsOverGoal() == 0 ? "true" : "false");
    std::fflush(stdout);
    qunsetenv("TOLVI_NO_WEB_EDITOR");
}

void sourceSwitch(Bench &bench)
{
    TypingWindow typing(*bench.state);
    QWidget &window = typing.window;
    window.resize(kPaneSize);
    showListUnderTopBar(bench, typing);

    std::vector<ListSource> sources;
    for (SmartView view : kSmartViews)
        sources.push_back(ListSource::ofView(view));
    const QList<Account> accounts = bench.state->accounts().accounts();
    if (!accounts.isEmpty() && accounts.first().id)
        for (const MailFolder &folder : bench.state->list().foldersByAccount().value(*accounts.first().id))
            sources.push_back(ListSource::ofFolder(folder));

    bool shown = false;
    const QMetaObject::Connection listed = QObject::connect(bench.state.get(), &AppState::changed, bench.state.get(),
                                                            [&shown](AppState::Aspects aspects) {
                                                                if (aspects.testFlag(StateAspect::list))
                                                                    shown = true;
                                                            });
    QString phase;
    std::vector<double> times;
    qsizetype rows = 0;
    StallProbe probe([&phase] { return phase; }, kFrameGoalMs);
    for (int round = 0; round < 4; ++round) {
        if (round == 1)
            probe.start(); // after the first round's fonts, statements and pages
        for (const ListSource &source : sources) {
            phase = QStringLiteral("switch to %1").arg(source.title());
            shown = false;
            QElapsedTimer t;
            t.start();
            QTimer::singleShot(0, &window, [&bench, source] { fireAndForget(bench.state->list().selectSource(source), QStringLiteral("bench")); });
            while (!shown && t.elapsed() < 10'000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
            repaintNow();
            if (round > 0)
                times.push_back(msSince(t));
            rows += bench.state->list().mails().size();
            phase = QStringLiteral("after the switch to %1").arg(source.title());
            idle(100);
        }
    }
    probe.stop();
    QObject::disconnect(listed);
    const double worst = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    std::printf("{\"scenario\":\"ui_source_switch\",\"mails\":%d,\"switches\":%zu,\"rows\":%lld,\"shown_median_ms\":%.2f,"
                "\"shown_max_ms\":%.2f,\"max_stall_ms\":%.2f,%s\"goal_ms\":%.0f,\"ok\":%s}\n",
                bench.options.mails, times.size(), qint64(rows), median(times), worst, probe.longestMs(),
                qPrintable(probe.turnFields()), kFrameGoalMs, probe.turnsOverGoal() == 0 ? "true" : "false");
    std::fflush(stdout);
}

struct Scenario {
    const char *name;
    std::function<void(Bench &)> run;
    bool needsStore = true;
};

const Scenario kScenarios[] = {
    {"ui_list_first_paint", firstPaint},
    {"ui_list_scroll", scroll},
    {"ui_reader_open", readerOpen},
    {"ui_list_keys", listKeys},
    {"ui_palette_typing", paletteTyping},
    {"ui_search_typing", searchTyping},
    {"ui_source_switch", sourceSwitch},
    {"ui_compose_typing", composeTyping, false},
    {"ui_compose_paste", composePaste, false},
    {"ui_signature_designer", signatureDesigner, false},
    {"ui_signature_code_typing", signatureCodeTyping, false},
};

bool chosen(const Options &options, const Scenario &scenario)
{
    return options.only.isEmpty() || options.only.split(QLatin1Char(',')).contains(QLatin1String(scenario.name));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TracingApplication<QApplication> app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    Bench bench;
    bench.options = parse(argc, argv);
    StallProbe::traceTurns(bench.options.trace);
    try {
        // The store is filled only for the scenarios that read it.
        if (std::any_of(std::begin(kScenarios), std::end(kScenarios), [&](const Scenario &s) { return s.needsStore && chosen(bench.options, s); }))
            bench.open();
        for (const Scenario &scenario : kScenarios)
            if (chosen(bench.options, scenario))
                scenario.run(bench);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "ui_bench: %s\n", e.what());
        return 1;
    }
    bench.state.reset();
    return 0;
}
