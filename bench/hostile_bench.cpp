// The hostile shapes of outside mail, each timed through the bounded path at the size found in
// the wild and through the unbounded form (the old pattern, or QTextDocument given the markup
// as it came) at smaller sizes, to show how that one grows. One JSON line per shape and size:
//   {"scenario":"hostile_<shape>","path":"bounded"|"unbounded","size":N,"ms":T}
// Shapes: link_scan_at (plain text of address characters ending in "@"), img_scan_unclosed
// (unclosed "<img " tags), tables_nested (tables inside tables, size = depth), colspan_cells
// (800 rows of colspan=65535; unbounded with fewer rows), long_word_html and long_word_plain
// (one word of size characters), plain_view_at (the plain-text view given the link_scan_at body:
// the window's thread, to the text laid out). The HTML shapes are timed to their laid-out end at
// 600 pixels.
// Options: --quick (smaller unbounded sizes only). The address pattern is quadratic in PCRE2's
// interpreter and much faster under its JIT: QT_ENABLE_REGEXP_JIT=0 shows the interpreter, which
// platforms without the JIT run.

#include "bench_support.h"
#include "render/layout_bounds.h"
#include "render/text_links.h"
#include "ui/mail_view/linkified_text.h"
#include "ui/mail_view/prepare_html.h"
#include "ui/mail_view/text_document_fit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QRegularExpression>
#include <QTextDocument>
#include <cstdio>
#include <cstring>

namespace {

void report(const char *shape, const char *path, qint64 size, double ms)
{
    std::printf("{\"scenario\":\"hostile_%s\",\"path\":\"%s\",\"size\":%lld,\"ms\":%.2f}\n", shape, path,
                static_cast<long long>(size), ms);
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

double boundedHtml(const QString &html)
{
    return timeMs([&] { layOut(fitForTextDocument(html, FitOptions()).html); });
}

double boundedPlain(const QString &text)
{
    return timeMs([&] {
        int run = 0;
        layOut(layoutbounds::breakLongRuns(text, run), true);
    });
}

QString nestedTables(int depth)
{
    return QStringLiteral("<table><tr><td>").repeated(depth) + QStringLiteral("tablo")
           + QStringLiteral("</td></tr></table>").repeated(depth);
}

QString spanRows(int rows)
{
    return QStringLiteral("<table>") + QStringLiteral("<tr><td colspan=65535>x</td></tr>").repeated(rows)
           + QStringLiteral("</table>");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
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

    {
        LinkifiedText view;
        view.resize(600, 400);
        report("plain_view_at", "bounded", atSize, timeMs([&] {
                   view.setText(atText);
                   view.document()->documentLayout()->documentSize();
               }));
    }

    const qint64 imgSize = 400'000;
    // Unclosed tags with an address after them: the pattern's quick rejection (no "://" at all)
    // does not apply.
    const auto unclosedTags = [](qint64 size) { return QStringLiteral("<img ").repeated(size / 5) + QStringLiteral("http://"); };
    const QString unclosed = unclosedTags(imgSize);
    report("img_scan_unclosed", "bounded", imgSize, timeMs([&] { prepareHtml(unclosed, {}, false); }));
    for (const qint64 n : {20'000, 40'000, 80'000})
        report("img_scan_unclosed", "unbounded", n, timeMs([&] { oldImagePattern(unclosedTags(n)); }));

    report("tables_nested", "bounded", 20, boundedHtml(nestedTables(20)));
    for (const int depth : quick ? std::vector<int>{6, 8, 10} : std::vector<int>{6, 8, 10, 12, 14})
        report("tables_nested", "unbounded", depth, timeMs([&] { layOut(nestedTables(depth)); }));

    report("colspan_cells", "bounded", 800, boundedHtml(spanRows(800)));
    for (const int rows : quick ? std::vector<int>{5, 10} : std::vector<int>{5, 10, 20})
        report("colspan_cells", "unbounded", rows, timeMs([&] { layOut(spanRows(rows)); }));

    const qint64 wordSize = 2'000'000;
    const QString word(wordSize, u'w');
    report("long_word_html", "bounded", wordSize, boundedHtml(QStringLiteral("<p>") + word + QStringLiteral("</p>")));
    report("long_word_plain", "bounded", wordSize, boundedPlain(word));
    for (const qint64 n : quick ? std::vector<qint64>{25'000, 50'000} : std::vector<qint64>{25'000, 50'000, 100'000}) {
        report("long_word_html", "unbounded", n, timeMs([&] { layOut(QStringLiteral("<p>") + QString(n, u'w') + QStringLiteral("</p>")); }));
        report("long_word_plain", "unbounded", n, timeMs([&] { layOut(QString(n, u'w'), true); }));
    }
    return 0;
}
