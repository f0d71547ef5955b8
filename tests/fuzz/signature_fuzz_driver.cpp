// Fuzzer of the signature sanitiser: documents from the grammar of html_grammar.h, corpus mails,
// hostile signature shapes and their mutations. Checks: no crash, no hang, the output parsed again
// holds only HTML elements of the kept kinds, no event handler, no address attribute with a
// scheme other than the allowed ones, no style that loads or runs something; and sanitising the
// output again gives the same text.

#include "fuzz_driver.h"
#include "html_grammar.h"
#include "signature/signature_sanitize.h"
#include "support/signature_invariants.h"
#include "text_mutation.h"

#include <stdexcept>

namespace {

constexpr qsizetype kMaxLength = 256 * 1024;

void expect(bool ok, const QString &what)
{
    if (!ok)
        throw std::runtime_error(what.toStdString());
}

void check(const QString &input)
{
    const QString out = sanitizeSignatureHtml(input);
    expect(out.size() <= 16 * input.size() + 1024 * 1024, QStringLiteral("output out of proportion"));
    const QString fault = signatureOutputFault(out);
    expect(fault.isEmpty(), fault);
    const QString again = sanitizeSignatureHtml(out);
    expect(again == out, QStringLiteral("not stable: ") + out.left(300) + QStringLiteral(" → ") + again.left(300));
}

const QStringList &tokens()
{
    static const QStringList all = {
        QStringLiteral("<a href=\"java&#x09;script:alert(1)\">"), QStringLiteral("<svg><set attributeName=onload to=x>"),
        QStringLiteral("<svg><animate attributeName=href values=javascript:x>"), QStringLiteral("<iframe srcdoc=\"<b>\">"),
        QStringLiteral("<button formaction=javascript:x>"), QStringLiteral("<meta http-equiv=refresh content=0>"),
        QStringLiteral("<base href=//x>"), QStringLiteral("<math><mtext><table><mglyph><style>"), QStringLiteral("<noscript>"),
        QStringLiteral("</noscript>"), QStringLiteral("<style>"), QStringLiteral("</style>"), QStringLiteral("p{background:url(x)}"),
        QStringLiteral("<p style=\"position:fixed;width:expression(1)\">"), QStringLiteral("<img src=x onerror=alert(1)>"),
        QStringLiteral("<o:p>"), QStringLiteral("<table>"), QStringLiteral("<td>"), QStringLiteral("<form>"), QStringLiteral("</form>"),
        QStringLiteral("<template>"), QStringLiteral("<select>"), QStringLiteral("<xmp>"), QStringLiteral("<a href=\"#\">"),
        QStringLiteral("<!--"), QStringLiteral("-->"), QStringLiteral("<![CDATA["), QStringLiteral("]]>"), QStringLiteral("<p>"),
    };
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    fuzzdriver::Target<QString> target =
        fuzzdriver::textTarget("signature_fuzz", "signature-fuzz-failure", QStringLiteral(TOLVI_FUZZ_CORPUS));
    const auto readCorpus = target.seeds;
    target.seeds = [readCorpus](const QString &dir) {
        std::vector<QString> seeds = readCorpus(dir);
        for (const QString &token : tokens())
            seeds.push_back(token + QStringLiteral("x") + token);
        fuzzdriver::Random random(5);
        for (int i = 0; i < 8; ++i)
            seeds.push_back(htmlgrammar::document(random, 30));
        return seeds;
    };
    target.check = [](const QString &input, std::uint64_t) { check(input); };
    target.mutate = [](fuzzdriver::Random &random, const QString &base, const std::vector<QString> &corpus,
                       const std::vector<QString> &) {
        if (random.pick(3) == 0)
            return std::optional<QString>(htmlgrammar::document(random, 10 + random.pick(60)));
        return std::optional<QString>(fuzzdriver::mutateText(random, base, corpus, tokens(), kMaxLength));
    };
    return fuzzdriver::run(argc, argv, target);
}
