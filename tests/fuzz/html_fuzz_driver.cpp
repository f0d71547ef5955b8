// Mutation fuzzer for the HTML layer and the mail text functions, built with the project's own
// compiler so that it runs in CI (the loop is fuzz_driver.h). It starts from the seed corpus,
// mutates inputs the way hostile mail does (splices, tags, nesting by the thousand, NUL, lone
// surrogates) and runs every input through htmlfuzz::checkInput with a seed of its own.
//
// A third of the inputs come from the grammar of html_grammar.h instead. Parsing runs in the HTML
// worker, which contains libgumbo's aborts: such an input reads as plain text, which the checks
// take like any other document.
//
// A failing input is written to html-fuzz-failure-<seed>.utf16 (raw UTF-16, so lone surrogates
// survive); --seed S --replay FILE runs it again with the seed of its checks (plain UTF-8 .html
// files too).

#include "fuzz_driver.h"
#include "html_fuzz_checks.h"
#include "html_grammar.h"
#include "text_mutation.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <vector>

namespace {

constexpr qsizetype kMaxLength = 1 << 20;

const QStringList &tokens()
{
    static const QStringList all = {
        QStringLiteral("<table>"), QStringLiteral("<td>"), QStringLiteral("<tr>"), QStringLiteral("<table><td><p>"),
        QStringLiteral("<p>"), QStringLiteral("</p>"), QStringLiteral("<b>"), QStringLiteral("</b>"),
        QStringLiteral("<i>"), QStringLiteral("</i>"), QStringLiteral("<a href=\"http://x.y/z\">"), QStringLiteral("</a>"),
        QStringLiteral("<div class=a>"), QStringLiteral("</div>"), QStringLiteral("<li>"), QStringLiteral("<ul>"),
        QStringLiteral("<!--"), QStringLiteral("-->"), QStringLiteral("</"), QStringLiteral("<"), QStringLiteral(">"),
        QStringLiteral("<svg>"), QStringLiteral("<math>"), QStringLiteral("<foreignObject>"), QStringLiteral("<mi>"),
        QStringLiteral("<style>"), QStringLiteral("</style>"), QStringLiteral("<script>"), QStringLiteral("<title>"),
        QStringLiteral("<textarea>"), QStringLiteral("<plaintext>"), QStringLiteral("<select>"), QStringLiteral("<option>"),
        QStringLiteral("<o:p>"), QStringLiteral("</o:p>"), QStringLiteral("<v:shape id=x>"), QStringLiteral("&amp;"),
        QStringLiteral("&nbsp;"), QStringLiteral("&#x1F600;"), QStringLiteral("&#0;"), QStringLiteral("\r\n"),
        QStringLiteral("\n> "), QStringLiteral("\n-- \n"), QStringLiteral("\nOn x wrote:\n"), QStringLiteral("\nKimden: a\n"),
        QStringLiteral(" tarihinde "), QStringLiteral(" yazdı:"), QStringLiteral("<br>"), QStringLiteral("<template>"),
        QStringLiteral("<frameset>"), QStringLiteral("<![CDATA["), QStringLiteral("]]>"), QStringLiteral("<?x>"),
        QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("="), QStringLiteral("<p class=a id=x>"),
        QStringLiteral("<span class=\"a b\">"), QStringLiteral("<h1>"), QStringLiteral("<pre>\n"), QStringLiteral("<form>"),
        QStringLiteral("</form>"), QStringLiteral("<nobr>"), QStringLiteral("<font color=red>"), QStringLiteral("<button>"),
        QStringLiteral("<caption>"), QStringLiteral("<colgroup>"), QStringLiteral("<col>"), QStringLiteral("<image>"),
        QStringLiteral("<isindex>"), QStringLiteral("<body>"), QStringLiteral("<html>"), QStringLiteral("</body>"),
        QStringLiteral("<annotation-xml encoding=text/html>"), QStringLiteral("<desc>"), QStringLiteral("</svg>"),
        QStringLiteral("<xmp>"), QStringLiteral("<iframe>"), QStringLiteral("<noscript>"), QStringLiteral("</x>"),
        QString(QChar(0)), QStringLiteral("😀"), QString(QChar(0xD800)), QString(QChar(0xDC00)), QStringLiteral("\u00a0"),
        QStringLiteral("…"), QStringLiteral("--"), QStringLiteral("\n"), QStringLiteral(" "),
    };
    return all;
}

QString mutate(fuzzdriver::Random &random, QString s, const std::vector<QString> &corpus)
{
    const int steps = 1 + random.pick(6);
    for (int i = 0; i < steps; ++i) {
        const qsizetype at = s.isEmpty() ? 0 : random.pick(int(s.size()) + 1);
        switch (random.pick(9)) {
        case 0:
        case 1:
            s.insert(at, tokens()[random.pick(int(tokens().size()))]);
            break;
        case 2:
            s.remove(at, 1 + random.pick(64));
            break;
        case 3: { // a chunk repeated: nesting and long runs
            const QString chunk = s.mid(at, 1 + random.pick(48));
            const int times = random.pick(30) == 0 ? 1000 + random.pick(30000) : 1 + random.pick(20);
            if (!chunk.isEmpty() && chunk.size() * times < kMaxLength)
                s.insert(at, chunk.repeated(times));
            break;
        }
        case 4: { // splice from another input
            const QString &other = corpus[std::size_t(random.pick(int(corpus.size())))];
            const qsizetype from = random.pick(int(other.size()) + 1);
            s.insert(at, other.mid(from, random.pick(512)));
            break;
        }
        case 5: { // one character changed
            static const char16_t special[] = {u'<', u'>', u'/', u'"', u'\'', u'=', u'&', u'!', u'-', 0, u' ',
                                               u'\n', 0xA0, 0xD83D, 0xDE00, 0x131, u'a', u':', u'?'};
            if (!s.isEmpty())
                s[qMin(at, s.size() - 1)] = QChar(special[random.pick(int(std::size(special)))]);
            break;
        }
        case 6: { // deep nesting of one token, sometimes numbered (distinct attributes)
            const QString token = tokens()[random.pick(int(tokens().size()))];
            const int times = random.pick(8) == 0 ? 1000 + random.pick(20000) : 10 + random.pick(600);
            QString nest;
            const bool numbered = random.pick(3) == 0;
            for (int k = 0; k < times && nest.size() < kMaxLength / 2; ++k)
                nest += numbered ? QStringLiteral("<p><b id=%1>x</p>").arg(k) : token;
            s.insert(at, nest);
            break;
        }
        case 7:
            s.truncate(at);
            break;
        default: { // many attributes on one tag
            QString tag = QStringLiteral("<p");
            const int n = random.pick(8) == 0 ? random.pick(3000) : random.pick(300);
            for (int k = 0; k < n; ++k)
                tag += QStringLiteral(" a%1=%2").arg(k).arg(random.pick(3));
            s.insert(at, tag + u'>');
            break;
        }
        }
        if (s.size() > kMaxLength)
            s.truncate(kMaxLength);
    }
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    fuzzdriver::Target<QString> target =
        fuzzdriver::textTarget("html_fuzz", "html-fuzz-failure", QStringLiteral(TOLVI_FUZZ_CORPUS));
    target.defaultSeconds = 25;
    target.check = [](const QString &input, std::uint64_t seed) { htmlfuzz::checkInput(input, seed); };
    // A third of the inputs come from the grammar: whole, spliced into a corpus input, or
    // mutated further.
    target.mutate = [](fuzzdriver::Random &random, const QString &base, const std::vector<QString> &corpus,
                       const std::vector<QString> &) {
        switch (random.pick(9)) {
        case 0:
            return std::optional<QString>(htmlgrammar::document(random, 10 + random.pick(80)));
        case 1: {
            QString spliced = base;
            spliced.insert(random.pick(int(base.size()) + 1), htmlgrammar::document(random, 5 + random.pick(30)));
            return std::optional<QString>(spliced);
        }
        case 2:
            return std::optional<QString>(mutate(random, htmlgrammar::document(random, 10 + random.pick(40)), corpus));
        default:
            return std::optional<QString>(mutate(random, base, corpus));
        }
    };
    target.summary = [] {
        return QStringLiteral("%1 trees with foreign elements named like HTML table or document elements")
            .arg(htmlfuzz::foreignNamedTrees());
    };
    return fuzzdriver::run(argc, argv, target);
}
