// The Markdown of the AI's answers: parsing, and building a MarkdownLite measured for a width
// (what a tile of the reading pane or a bubble of the assistant costs). One JSON line per
// scenario:
//   markdown_parse   parseMarkdown and the inline split of every block of a long answer
//   markdown_document the long answer's document built and laid out at 400 pixels, no widget
//   markdown_tile    a MarkdownLite of a three-line summary built and measured at 400 pixels
//   markdown_answer  the same for a long answer (heading, lists, a table, code, links)
//   markdown_huge_answer  about 200,000 characters (a model that does not stop) built and
//                    measured once: the long answer repeated, one paragraph, one table, a list;
//                    and a table of one row of 2,500 cells among short rows (12 KB)
//   markdown_inline_brackets  parseInline of unclosed "[" openers: "bounded" is the scan, at the
//                    size given; "unbounded" is the old pattern at smaller sizes, to show its
//                    growth (QT_ENABLE_REGEXP_JIT=0 shows PCRE2's interpreter, which platforms
//                    without the JIT run)
// Options: --runs N (default 50).

#include "bench_support.h"
#include "render/markdown_parse.h"
#include "ui/markdown/markdown_document.h"
#include "ui/markdown/markdown_lite.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"

#include <QApplication>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QTextDocument>
#include <cstdio>
#include <cstring>

namespace {

const QString kSummary = QStringLiteral("Müşteri **Mart siparişi** için yeni birim fiyat istiyor.\n"
                                        "- Teslim `15 Mart` olarak kaldı\n- Ödeme koşulu: 30 gün");

QString longAnswer()
{
    const QString part = QStringLiteral(
        "## Bu haftanın teklif talepleri\nÜç müşteriden **teklif talebi** geldi; en acili *Acme Lojistik*.\n\n"
        "1. Acme Lojistik: 40 adet depo rafı, teslim `15 Mart`\n2) Demir Yapı: bakım anlaşması\n"
        "  - son teklif https://tolvi.com.tr/teklif/42.\n\n| Firma | Konu | Tutar |\n|:--|:--|--:|\n"
        "| Acme | Raf | 120.000 TL |\n| Demir Yapı | Bakım | 18.500 TL |\n\n---\n```\nSELECT * FROM teklifler;\n```\n"
        "Ayrıntılar için [portal](https://portal.tolvi.com.tr) sayfasına bakın.\n\n");
    return part.repeated(4);
}

// The old inline pattern, run to its end.
int oldInlinePattern(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\*\*(.+?)\*\*|`([^`]+)`|\[([^\]]+)\]\(((?i:https?)://[^\s)]+)\))"
                       R"(|(?<![*\w])\*([^*\s][^*]*?)\*(?![*\w])|((?i:https?)://[^\s)<>]+))"),
        QRegularExpression::UseUnicodePropertiesOption);
    int found = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext(); it.next())
        ++found;
    return found;
}

double buildMs(QWidget &window, const QString &text)
{
    int height = 0;
    const double ms = timeMs([&] {
        MarkdownLite lite(text, Theme::font(14), {}, &window);
        height = lite.heightForWidth(400);
    });
    if (height <= 0)
        std::fprintf(stderr, "no height\n");
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 50;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, intArgument(i, argc, argv, runs));

    QWidget window;
    applyTheme(&window, buildTheme(Brightness::light));
    window.resize(440, 600);
    window.show();

    const QString answer = longAnswer();
    std::vector<double> parse;
    std::vector<double> tile;
    std::vector<double> full;
    std::vector<double> document;
    MarkdownLook look;
    look.base = Theme::font(14);
    buildMs(window, answer); // fonts and caches warmed
    for (int r = 0; r < runs; ++r) {
        parse.push_back(timeMs([&] {
            int spans = 0;
            for (const MdBlock &block : parseMarkdown(answer))
                if (const auto *para = std::get_if<MdPara>(&block))
                    spans += int(parseInline(para->text).size());
            if (spans == 0)
                std::fprintf(stderr, "no spans\n");
        }));
        document.push_back(timeMs([&] {
            QTextDocument doc;
            buildMarkdownDocument(doc, parseMarkdown(answer), look);
            doc.setTextWidth(400);
            if (doc.size().height() <= 0)
                std::fprintf(stderr, "no height\n");
        }));
        tile.push_back(buildMs(window, kSummary));
        full.push_back(buildMs(window, answer));
    }
    const double chars = answer.size();
    // The answers' figures have no goal of their own; the huge ones are to grow with the text only.
    std::printf("{\"scenario\":\"markdown_parse\",\"chars\":%.0f,\"runs\":%d,\"median_ms\":%.3f,%s}\n", chars, runs, median(parse),
                qPrintable(noGoalFields()));
    std::printf("{\"scenario\":\"markdown_document\",\"chars\":%.0f,\"runs\":%d,\"median_ms\":%.3f,%s}\n", chars, runs,
                median(document), qPrintable(noGoalFields()));
    std::printf("{\"scenario\":\"markdown_tile\",\"chars\":%lld,\"runs\":%d,\"median_ms\":%.3f,%s}\n", qlonglong(kSummary.size()), runs,
                median(tile), qPrintable(noGoalFields()));
    std::printf("{\"scenario\":\"markdown_answer\",\"chars\":%.0f,\"runs\":%d,\"median_ms\":%.3f,%s}\n", chars, runs, median(full),
                qPrintable(noGoalFields()));

    const QList<std::pair<const char *, QString>> huge{
        {"mixed", answer.repeated(int(200'000 / answer.size()) + 1)},
        {"paragraph", QStringLiteral("Uzun bir cümle, **kalın** ve *eğik* sözlerle. ").repeated(4'300)},
        {"table", QStringLiteral("| Firma | Konu | Tutar |\n|--|--|--|\n") + QStringLiteral("| Acme | Raf | 120.000 TL |\n").repeated(7'000)},
        {"items", QStringLiteral("- madde **bir** ve `kod`\n").repeated(8'000)},
        // One row of 2,500 cells among short rows: every row is laid out as wide as the widest.
        {"table_one_long_row", QStringLiteral("| a | b |\n|--|--|\n| ") + QStringLiteral("x | ").repeated(2'500)
                                   + QStringLiteral("\n") + QStringLiteral("| 1 | 2 |\n").repeated(200)},
    };
    for (const auto &[shape, text] : huge)
        std::printf("{\"scenario\":\"markdown_huge_answer\",\"shape\":\"%s\",\"chars\":%lld,\"ms\":%.1f,%s}\n", shape,
                    qlonglong(text.size()), buildMs(window, text), qPrintable(noGoalFields()));

    const auto brackets = [](int n) { return QStringLiteral("[a").repeated(n); };
    const QString manyBrackets = brackets(150'000);
    std::printf("{\"scenario\":\"markdown_inline_brackets\",\"path\":\"bounded\",\"size\":%lld,\"ms\":%.2f,%s}\n",
                qlonglong(manyBrackets.size()), timeMs([&] { parseInline(manyBrackets); }), qPrintable(noGoalFields()));
    for (const int n : {5'000, 10'000, 20'000}) {
        const QString text = brackets(n);
        std::printf("{\"scenario\":\"markdown_inline_brackets\",\"path\":\"unbounded\",\"size\":%lld,\"ms\":%.2f,%s}\n",
                    qlonglong(text.size()), timeMs([&] { oldInlinePattern(text); }), qPrintable(noGoalFields()));
    }
    return 0;
}
