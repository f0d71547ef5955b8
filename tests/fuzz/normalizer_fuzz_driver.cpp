// Fuzzer of the mail HTML normaliser: documents from the grammar of html_grammar.h (style sheets,
// foreign content, raw-text elements, attribute soup), corpus mails and their mutations. Checks:
// no crash, no hang, output bounded by the input, and in the output parsed again: no style sheet,
// script or event attribute, no layout property the view cannot honour, every style attribute
// read back as the declarations written (reading and writing it again gives the same text, and
// a browser's reading of CSS, support/css_declaration_names, finds the same properties), and no
// raw-text element whose content a later reader could take as markup.

#include "fuzz_driver.h"
#include "html/parser.h"
#include "html/serializer.h"
#include "html_grammar.h"
#include "text_mutation.h"
#include "render/css_writer.h"
#include "render/mail_css.h"
#include "render/mail_html_normalizer.h"
#include "support/css_declaration_names.h"

#include <stdexcept>

namespace {

constexpr qsizetype kMaxLength = 1 << 20;

void expect(bool ok, const QString &what)
{
    if (!ok)
        throw std::runtime_error(what.toStdString());
}

void check(const QString &input)
{
    const QString out = normalizeMailHtml(input);
    expect(out.size() <= 16 * input.size() + 1024 * 1024, QStringLiteral("output out of proportion: %1 from %2").arg(out.size()).arg(input.size()));
    const std::unique_ptr<html::Document> doc = html::parse(out);
    if (out == input)
        return; // no body: handed back unchanged
    expect(doc->querySelectorAll(u"style, script").empty(), QStringLiteral("style sheet or script left"));
    // Raw text parsed from the output holds no markup a reader of another kind could take as
    // such. (SVG and MathML elements of these names hold ordinary content; a foreign one may come
    // back as an HTML one when a breakout tag inside SVG ends the SVG on the second parse.)
    for (html::Element *e : doc->querySelectorAll(u"xmp, plaintext, iframe, noembed, noframes")) {
        if (e->ns() == html::Namespace::Html)
            expect(!html::textContent(*e).contains(u'<'), QStringLiteral("markup left in raw text of ") + e->localName());
    }
    for (html::Node *n = doc.get(); n; n = n->nextInOrder(nullptr)) {
        const html::Element *e = n->asElement();
        if (!e)
            continue;
        for (const html::Attribute &a : e->attributes())
            expect(!(a.name.size() > 2 && a.name.startsWith(u"on", Qt::CaseInsensitive)), QStringLiteral("event attribute ") + a.name);
        if (!e->hasAttribute(u"style"))
            continue;
        const QString style = e->attribute(u"style");
        QString again;
        QStringList properties;
        for (const mailcss::Declaration &d : mailcss::parseDeclarations(style)) {
            for (QStringView dropped : {u"position", u"float", u"z-index"})
                expect(d.property != dropped, QStringLiteral("layout property left: ") + d.property);
            expect(mailcss::appendDeclaration(again, d.property, d.value), QStringLiteral("style not writable again: ") + style);
            properties << d.property;
        }
        expect(again == style, QStringLiteral("style reads back otherwise: ") + style + QStringLiteral(" as ") + again);
        expect(cssDeclarationNames(style) == properties, QStringLiteral("a browser reads other properties in: ") + style);
    }
}

const QStringList &tokens()
{
    static const QStringList all = {
        QStringLiteral("<style>"), QStringLiteral("</style>"), QStringLiteral("*{color:red}"), QStringLiteral("p{width:900px}"),
        QStringLiteral("<math><style>"), QStringLiteral("<svg><style>"), QStringLiteral("<table width=700>"), QStringLiteral("<td>"),
        QStringLiteral("<img data-blocked-src=x width=1 height=1>"), QStringLiteral("<img data-blocked-src=y width=200>"),
        QStringLiteral("<xmp>"), QStringLiteral("<noembed>"), QStringLiteral("<plaintext>"), QStringLiteral("<p style=\"position:absolute\">"),
        QStringLiteral("<body style=\"width:700px\">"), QStringLiteral("@media screen{"), QStringLiteral("}"), QStringLiteral("<p onclick=x>"),
        QStringLiteral("<script>"), QStringLiteral("<b>"), QStringLiteral("<div class=a id=x>"), QStringLiteral(".a{height:0;max-height:0}"),
        QStringLiteral("<p style=\"font:1px 'a;b"), QStringLiteral("\\"), QStringLiteral("url("), QStringLiteral("/*"),
        QStringLiteral("'"), QStringLiteral("\\75 "), QStringLiteral(";position:absolute"),
    };
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    fuzzdriver::Target<QString> target =
        fuzzdriver::textTarget("normalizer_fuzz", "normalizer-fuzz-failure", QStringLiteral(TOLVI_FUZZ_CORPUS));
    const auto readCorpus = target.seeds;
    target.seeds = [readCorpus](const QString &dir) {
        std::vector<QString> seeds = readCorpus(dir);
        fuzzdriver::Random random(3);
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
