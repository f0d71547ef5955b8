// Fuzzer of the mail normaliser's CSS reader (render/mail_css.h): style sheets and
// declaration lists from the grammar of html_grammar.h, mutated further. Checks: no crash, no
// hang, the bounds on rules, what every accepted rule and declaration must look like, and that
// every declaration the writer (render/css_writer.h) takes reads back as itself.

#include "fuzz_driver.h"
#include "html_grammar.h"
#include "text_mutation.h"
#include "render/css_writer.h"
#include "render/mail_css.h"

#include <cmath>
#include <stdexcept>

namespace {

// Drives the CSS reader with generated text and throws at the first rule it breaks; the shared
// loop in fuzz_driver.h turns that exception into a failure file. Each input goes through check()
// whole, first as a declaration list, then as a style sheet, then as a media condition, whether or
// not it looks like one. Declarations from the first two readings pass the same form test and are
// written out and read back. main() joins the seeds, the check and the mutation into one text
// target; the length cap below goes to mutateText.
constexpr qsizetype kMaxLength = 1 << 20;

void expect(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(what);
}

void checkDeclarations(const mailcss::Declarations &decls)
{
    for (const mailcss::Declaration &d : decls) {
        expect(!d.property.isEmpty() && !d.value.isEmpty(), "declaration without a name or a value");
        expect(!d.property.contains(u':'), "property name with a colon");
        expect(d.property == d.property.trimmed() && d.value == d.value.trimmed(), "declaration not trimmed");
        // (A double quote inside a single-quoted string or after a backslash is kept.)
        expect(d.value.contains(u'\'') || d.value.contains(u'\\') || !d.value.contains(u'"'), "double quote left in a value");
        // Tests ASCII capitals alone, so a name with a non-ASCII capital passes.
        for (QChar c : d.property)
            expect(!(c >= u'A' && c <= u'Z'), "property name not lower-cased");
    }
}

// Written between two others, a declaration the writer takes reads back as exactly itself.
void checkWrittenBack(const mailcss::Declarations &decls)
{
    for (const mailcss::Declaration &d : decls) {
        // The neighbours show a value that leaks. One that swallowed the following semicolon would
        // give two declarations on reading back, one that ended early and opened another would
        // give four; back[1] is the one under test.
        QString text = QStringLiteral("color:red");
        // A refusal by the writer is no fault: the declaration is skipped, and text is built
        // afresh for the next one.
        if (!mailcss::appendDeclaration(text, d.property, d.value, d.important))
            continue;
        text += QStringLiteral(";margin:0");
        const mailcss::Declarations back = mailcss::parseDeclarations(text);
        expect(back.size() == 3, "written declaration reads back as more or fewer");
        expect(back[1].property == d.property && back[1].value == d.value && back[1].important == d.important,
               "written declaration reads back otherwise");
    }
}

// A value that is no length passes, since both conversions may return nothing. What they do return
// must be finite: a number such as 1e999, which overflows a double, must not come out as infinity.
void checkLength(QStringView value)
{
    if (const auto px = mailcss::px(value))
        expect(std::isfinite(*px), "pixel length not finite");
    if (const auto px = mailcss::absoluteToPx(value)) {
        expect(std::isfinite(*px), "absolute length not finite");
        // The results of formatPx and isZero are dropped; the calls are there to show a crash or a
        // hang.
        mailcss::formatPx(*px);
    }
    mailcss::isZero(value);
}

void check(const QString &input)
{
    const mailcss::Declarations decls = mailcss::parseDeclarations(input);
    checkDeclarations(decls);
    checkWrittenBack(decls);
    // The shortest declaration is three characters, as in a:b, and a further one also needs a
    // separator. Seven characters, a:b;c:d, hold two, and the bound allows 7 / 3 + 1 = 3.
    expect(decls.size() <= input.size() / 3 + 1, "more declarations than the text can hold");
    for (const mailcss::Declaration &d : decls)
        checkLength(d.value);

    QList<mailcss::Rule> rules;
    // Starting at 7 shows a reader that counts from zero by itself. Three accepted selectors must
    // carry 7, 8 and 9 and leave order at 10.
    int order = 7;
    mailcss::parseSheet(input, rules, order);
    expect(rules.size() <= mailcss::kMaxRules, "more rules than the limit");
    expect(order == 7 + rules.size(), "order numbers not one per accepted selector");
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const mailcss::Rule &rule = rules[i];
        expect(rule.order == 7 + i, "rules out of order");
        expect(!rule.selector.isEmpty() && rule.selector == rule.selector.trimmed(), "empty or untrimmed selector");
        expect(!rule.selector.contains(u':') && !rule.selector.contains(u'[') && !rule.selector.contains(u'\\'),
               "selector with a pseudo-class, attribute test or escape");
        expect(rule.specificity == mailcss::specificity(rule.selector), "specificity differs");
        expect(rule.declarations && !rule.declarations->isEmpty(), "rule without declarations");
        checkDeclarations(*rule.declarations);
        // Compares pointers, not contents: neighbouring rules that share one declaration list have
        // it written back once.
        if (i == 0 || rules[i - 1].declarations != rule.declarations)
            checkWrittenBack(*rule.declarations);
    }
    mailcss::mediaApplies(input);
}

const QStringList &tokens()
{
    static const QStringList all = {
        QStringLiteral("{"), QStringLiteral("}"), QStringLiteral(";"), QStringLiteral(":"), QStringLiteral(","),
        QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("("), QStringLiteral(")"), QStringLiteral("/*"),
        QStringLiteral("*/"), QStringLiteral("<!--"), QStringLiteral("-->"), QStringLiteral("@media screen{"),
        QStringLiteral("@media (max-width:600px){"), QStringLiteral("@import x;"), QStringLiteral("!important"),
        QStringLiteral("p{color:red}"), QStringLiteral("td.a > p"), QStringLiteral("#x"), QStringLiteral(".a"),
        QStringLiteral("12pt"), QStringLiteral("1e999px"), QStringLiteral("-0px"), QStringLiteral("\\"),
    };
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    fuzzdriver::Target<QString> target = fuzzdriver::textTarget("css_fuzz", "css-fuzz-failure", QString());
    target.seeds = [](const QString &) {
        // A fixed seed, apart from --seed, gives all runs the same sixteen inputs: declaration
        // lists at 0, 4, 8 and 12, style sheets at the other twelve.
        fuzzdriver::Random random(11);
        std::vector<QString> seeds;
        for (int i = 0; i < 16; ++i)
            seeds.push_back(i % 4 ? htmlgrammar::styleSheet(random) : htmlgrammar::declarations(random));
        return seeds;
    };
    // The check seed is dropped, so the outcome depends on the input alone.
    target.check = [](const QString &input, std::uint64_t) { check(input); };
    target.mutate = [](fuzzdriver::Random &random, const QString &base, const std::vector<QString> &corpus,
                       const std::vector<QString> &) {
        // One round in three ignores base and generates new text, half of the time a sheet and
        // half a declaration list. The other two mutate base with the tokens above. An input
        // always comes back, so no round is skipped.
        if (random.pick(3) == 0)
            return std::optional<QString>(random.pick(2) ? htmlgrammar::styleSheet(random, 40) : htmlgrammar::declarations(random));
        return std::optional<QString>(fuzzdriver::mutateText(random, base, corpus, tokens(), kMaxLength));
    };
    return fuzzdriver::run(argc, argv, target);
}
