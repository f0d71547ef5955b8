// Fuzzer of the Markdown dialect of the AI's answers (render/markdown_parse.h, ui/markdown): texts from the grammar of
// html_grammar.h, mutated further, parsed into blocks and inline spans and built into a text
// document as the view builds it (from what of the answer it shows). Checks: no crash, no hang,
// the block fields in their ranges, tables within their cells, links only to http(s) addresses,
// and output bounded by the input.

#include "fuzz_driver.h"
#include "html_grammar.h"
#include "text_mutation.h"
#include "render/markdown_parse.h"
#include "ui/markdown/markdown_document.h"

#include <QGuiApplication>
#include <QTextDocument>
#include <algorithm>
#include <stdexcept>

namespace {

// The length of a long answer of the model, well past its token limit. Far longer texts (200,000
// characters) take the text document itself tens of seconds to lay out, which is not this
// dialect's to bound.
constexpr qsizetype kMaxLength = 32 * 1024;

void expect(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(what);
}

qsizetype checkInline(const QString &text)
{
    qsizetype size = 0;
    for (const MdSpan &span : parseInline(text)) {
        expect(!span.text.isEmpty(), "empty span");
        expect(span.link.isEmpty() || span.link.startsWith(u"https://") || span.link.startsWith(u"http://"),
               "link to something else than an http(s) address");
        size += span.text.size();
    }
    expect(size <= text.size(), "spans hold more text than their source");
    return size;
}

void check(const QString &input)
{
    const QList<MdBlock> blocks = parseMarkdown(input);
    qsizetype size = 0;
    for (const MdBlock &block : blocks) {
        if (const auto *p = std::get_if<MdPara>(&block)) {
            size += checkInline(p->text);
        } else if (const auto *h = std::get_if<MdHeading>(&block)) {
            expect(h->level >= 1 && h->level <= 4, "heading level out of range");
            size += checkInline(h->text);
        } else if (const auto *item = std::get_if<MdItem>(&block)) {
            expect(item->indent >= 0 && item->indent <= 3, "item indent out of range");
            expect(!item->number || (*item->number >= 0 && *item->number <= 999), "item number out of range");
            size += checkInline(item->text);
        } else if (const auto *code = std::get_if<MdCode>(&block)) {
            size += code->text.size();
        } else if (const auto *table = std::get_if<MdTable>(&block)) {
            expect(!table->rows.isEmpty(), "table without rows");
            for (const QStringList &row : table->rows) {
                for (const QString &cell : row)
                    size += checkInline(cell);
            }
        }
    }
    expect(size <= input.size(), "blocks hold more text than the input");

    // The document is built as the view builds it: from what of the answer it shows.
    const MdShown shown = parseShownMarkdown(input);
    for (const MdBlock &block : shown.blocks) {
        if (const auto *table = std::get_if<MdTable>(&block)) {
            qsizetype columns = 0;
            for (const QStringList &row : table->rows)
                columns = std::max(columns, row.size());
            expect(columns <= kMaxTableColumns && table->rows.size() * columns <= kMaxTableCells, "table past its cells");
        }
    }
    QTextDocument doc;
    MarkdownLook look;
    look.base.setPixelSize(14);
    const MarkdownBuild build = buildMarkdownDocument(doc, shown.blocks, look);
    expect(doc.characterCount() <= 2 * input.size() + 64 * shown.blocks.size() + 64, "document out of proportion");
    for (const QString &link : build.links)
        expect(link.startsWith(u"https://") || link.startsWith(u"http://"), "document links something else");
}

const QStringList &tokens()
{
    static const QStringList all = {
        QStringLiteral("\n"), QStringLiteral("**"), QStringLiteral("*"), QStringLiteral("`"), QStringLiteral("```\n"),
        QStringLiteral("["), QStringLiteral("]("), QStringLiteral(")"), QStringLiteral("https://ornek.test/"),
        QStringLiteral("| a | b |\n"), QStringLiteral("|---|---|\n"), QStringLiteral("# "), QStringLiteral("- "),
        QStringLiteral("1. "), QStringLiteral("---\n"), QStringLiteral("  "), QStringLiteral("•"), QStringLiteral("|"),
    };
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    fuzzdriver::Target<QString> target = fuzzdriver::textTarget("markdown_fuzz", "markdown-fuzz-failure", QString());
    target.seeds = [](const QString &) {
        fuzzdriver::Random random(5);
        std::vector<QString> seeds;
        for (int i = 0; i < 16; ++i)
            seeds.push_back(htmlgrammar::markdown(random));
        return seeds;
    };
    target.check = [](const QString &input, std::uint64_t) { check(input); };
    target.mutate = [](fuzzdriver::Random &random, const QString &base, const std::vector<QString> &corpus,
                       const std::vector<QString> &) {
        if (random.pick(3) == 0)
            return std::optional<QString>(htmlgrammar::markdown(random, 80));
        return std::optional<QString>(fuzzdriver::mutateText(random, base, corpus, tokens(), kMaxLength));
    };
    return fuzzdriver::run(argc, argv, target);
}
