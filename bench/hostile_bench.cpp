// The hostile shapes of outside mail, each timed through the bounded path at the size found in
// the wild and through the unbounded form (the old pattern, or QTextDocument given the markup
// as it came) at smaller sizes, to show how that one grows. One JSON line per shape and size:
//   {"scenario":"hostile_<shape>","path":"bounded"|"unbounded","size":N,"ms":T}
// Shapes: link_scan_at (plain text of address characters ending in "@"), img_scan_unclosed
// (unclosed "<img " tags), long_word_plain (one word of size characters), plain_view_at (the
// plain-text view given the link_scan_at body, to the text laid out; unbounded: the same text
// laid out in one go on the window's thread, as the view did before it built on the pool and laid
// out in slices), remote_image_claim (a remote PNG whose header claims 4096 x 4096: bounded reads
// the header that refuses it, unbounded decodes it as the fetcher did before the budget was
// checked on the header). The view's line adds "longest_stall_ms" (the event loop's longest busy
// gap meanwhile, the goal being under a frame) and "slices". HTML bodies show on the web engine;
// their hostile shapes are checked by test_ui_mail_web.
// Options: --quick (smaller unbounded sizes only). The address pattern is quadratic in PCRE2's
// interpreter and much faster under its JIT: QT_ENABLE_REGEXP_JIT=0 shows the interpreter, which
// platforms without the JIT run.

#include "bench_support.h"
#include "render/layout_bounds.h"
#include "render/text_links.h"
#include "ui/mail_view/linkified_text.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/mail_view/mail_image.h"
#include "ui/mail_view/prepare_html.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QImage>
#include <QRegularExpression>
#include <QTextDocument>
#include <cstdio>
#include <cstring>

namespace {

void report(const char *shape, const char *path, qint64 size, double ms)
{
    // The time of a shape has no goal: the bounded path's growth beside the old one's is the figure.
    std::printf("{\"scenario\":\"hostile_%s\",\"path\":\"%s\",\"size\":%lld,\"ms\":%.2f,%s}\n", shape, path,
                static_cast<long long>(size), ms, qPrintable(noGoalFields()));
    std::fflush(stdout);
}

// The address pattern of plain text as a regular expression, run to its end.
int oldLinkPattern(const QString &text)
{
    static const QRegularExpression link(QStringLiteral(
        "(?:https?://[^\\s<>\"']+|www\\.[^\\s<>\"']+|[A-Za-z0-9_.+\\-]+@[A-Za-z0-9_\\-]+\\.[A-Za-z0-9_.\\-]+)"));
    int found = 0;
    for (auto it = link.globalMatch(text); it.hasNext(); it.next())
        ++found;
    return found;
}

// The remote-image pattern of prepareHtml as a regular expression.
int oldImagePattern(const QString &html)
{
    static const QRegularExpression remoteImage(
        QStringLiteral("(<img(?![A-Za-z0-9_])[^>]*?)\\ssrc\\s*=\\s*([\"'])https?://"),
        QRegularExpression::CaseInsensitiveOption);
    int found = 0;
    for (auto it = remoteImage.globalMatch(html); it.hasNext(); it.next())
        ++found;
    return found;
}

// QTextDocument given the HTML and laid out to its end.
void layOut(const QString &html, bool plain = false)
{
    QTextDocument doc;
    doc.setUndoRedoEnabled(false);
    if (plain)
        doc.setPlainText(html);
    else
        doc.setHtml(html);
    doc.setTextWidth(600);
    doc.documentLayout()->documentSize();
}

// A view shown to its laid-out end through the event loop, with its longest stall meanwhile.
void reportView(const char *shape, qint64 size, MailTextView &view, const std::function<void()> &show)
{
    StallProbe probe;
    QEventLoop loop;
    bool done = false;
    const auto connection = QObject::connect(&view, &MailTextView::shown, &loop, [&] {
        done = true;
        loop.quit();
    });
    probe.start();
    const double ms = timeMs([&] {
        show();
        if (!done)
            loop.exec();
    });
    probe.stop();
    QObject::disconnect(connection);
    std::printf("{\"scenario\":\"hostile_%s\",\"path\":\"bounded\",\"size\":%lld,\"ms\":%.2f,\"longest_stall_ms\":%.2f,%s"
                "\"slices\":%d,%s}\n",
                shape, static_cast<long long>(size), ms, probe.longestMs(), qPrintable(probe.turnFields()), view.lastLayoutSlices(),
                qPrintable(goalFields("stall_ms", probe.longestMs(), StallProbe::kTurnGoalMs)));
    std::fflush(stdout);
}

double boundedPlain(const QString &text)
{
    return timeMs([&] {
        int run = 0;
        layOut(layoutbounds::breakLongRuns(text, run), true);
    });
}

} // namespace

int main(int argc, char **argv)
{
    TracingApplication<QApplication> app(argc, argv);
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
    }

    const qint64 atSize = 1'500'000;
    const QString atText = QString(atSize, u'a') + u'@';
    report("link_scan_at", "bounded", atSize, timeMs([&] { textlinks::spans(atText); }));
    for (const qint64 n : {20'000, 40'000, 80'000})
        report("link_scan_at", "unbounded", n, timeMs([&] { oldLinkPattern(QString(n, u'a') + u'@'); }));

    MailHtmlEngine engine;
    {
        LinkifiedText view;
        view.setPool(engine.pool());
        view.resize(600, 400);
        view.show();
        reportView("plain_view_at", atSize, view, [&] { view.setText(atText); });
        int run = 0;
        report("plain_view_at", "unbounded", atSize, timeMs([&] { layOut(layoutbounds::breakLongRuns(atText, run), true); }));
    }

    {
        QImage canvas(4096, 4096, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QByteArray claim;
        QBuffer buffer(&claim);
        buffer.open(QIODevice::WriteOnly);
        canvas.save(&buffer, "PNG");
        report("remote_image_claim", "bounded", claim.size(), timeMs([&] { mailimage::size(claim); }));
        report("remote_image_claim", "unbounded", claim.size(), timeMs([&] { mailimage::decode(claim); }));
    }

    const qint64 imgSize = 400'000;
    // Unclosed tags with an address after them: the pattern's quick rejection (no "://" at all)
    // does not apply.
    const auto unclosedTags = [](qint64 size) { return QStringLiteral("<img ").repeated(size / 5) + QStringLiteral("http://"); };
    const QString unclosed = unclosedTags(imgSize);
    report("img_scan_unclosed", "bounded", imgSize, timeMs([&] { prepareHtml(unclosed, {}, false); }));
    for (const qint64 n : {20'000, 40'000, 80'000})
        report("img_scan_unclosed", "unbounded", n, timeMs([&] { oldImagePattern(unclosedTags(n)); }));

    const qint64 wordSize = 2'000'000;
    const QString word(wordSize, u'w');
    report("long_word_plain", "bounded", wordSize, boundedPlain(word));
    for (const qint64 n : quick ? std::vector<qint64>{25'000, 50'000} : std::vector<qint64>{25'000, 50'000, 100'000}) {
        report("long_word_plain", "unbounded", n, timeMs([&] { layOut(QString(n, u'w'), true); }));
    }
    return 0;
}
