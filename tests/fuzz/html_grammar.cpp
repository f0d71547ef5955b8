/*
 * Builds random HTML documents, CSS and Markdown by joining fragments picked at random, mostly
 * well-formed with some damage mixed in. For HTML, a flow writes a few items, and an item is text,
 * a loose fragment or an element whose content is a flow one or more levels deeper, all appended
 * to one string. A budget of start tags and a depth limit end that recursion. The CSS parts share
 * the same string but ignore the budget, and Markdown needs no state beyond its own output. Every
 * choice comes from the caller's generator, so an added or removed draw shifts all later ones.
 */
#include "html_grammar.h"

#include <QStringList>
#include <initializer_list>

namespace htmlgrammar {

namespace {

using fuzzdriver::Random;

// The list must not be empty. An item listed twice is twice as likely: in decls the plain colon
// fills two of five places. The returned pointer outlives the list because the items are string
// literals; they hold UTF-8, so callers decode them with fromUtf8.
const char *oneOf(Random &r, std::initializer_list<const char *> items)
{
    return items.begin()[r.pick(int(items.size()))];
}

bool chance(Random &r, int percent)
{
    return r.pick(100) < percent;
}

// Holds the generator by reference, so the generator must outlive the writer. The entry points
// also append to out directly between calls, which works because the methods only ever append.
class Writer {
public:
    explicit Writer(Random &random, int budget) : r_(random), budget_(budget) {}

    QString out;

    // Writes one to four items, or nothing once the budget is spent. That empty result is what
    // lets deeply nested calls unwind while their end tags are still written.
    void flow(int depth)
    {
        const int items = 1 + r_.pick(4);
        for (int i = 0; i < items && budget_ > 0; ++i)
            item(depth);
    }

    // Reads neither budget nor depth. It ends because a media block holds 0 to 2 rules, one on
    // average, and only one rule in ten is such a block, so nesting dies out quickly.
    void sheet(int rules)
    {
        for (int i = 0; i < rules; ++i) {
            switch (r_.pick(10)) {
            case 0:
                out += QStringLiteral("@media ") + QString::fromUtf8(oneOf(r_, {"screen", "all and (min-width:600px)", "print",
                                                                            "(max-width:480px)", "screen and (min-width:900px)",
                                                                            "only screen", ""}));
                out += u'{';
                sheet(r_.pick(3));
                // One block in five stays open, so the rules after it fall inside the media block.
                out += chance(r_, 80) ? QStringLiteral("}") : QString();
                break;
            case 1:
                // The open comment hides the rules after it until a later comment end, and a stray
                // brace shifts the nesting of what follows.
                out += QString::fromUtf8(oneOf(r_, {"@import url(x.css);", "@charset \"utf-8\";", "@font-face{font-family:x}",
                                               "/* comment */", "/* open comment", "<!--", "-->", "}", "{", ";;"}));
                break;
            default:
                selector();
                out += u'{';
                decls();
                if (chance(r_, 90))
                    out += u'}';
            }
        }
    }

    // Writes one to five declarations without braces, so the result fits both a rule body and a
    // style attribute. Name, separator and value can each be empty, and names can repeat. Some
    // values hold a semicolon, quoted or escaped, that does not end the declaration.
    void decls()
    {
        const int n = 1 + r_.pick(5);
        for (int i = 0; i < n; ++i) {
            if (i)
                out += u';';
            out += QString::fromUtf8(oneOf(r_, {"color", "background-color", "width", "max-width", "height", "min-height",
                                           "font-size", "line-height", "display", "position", "float", "margin",
                                           "margin-left", "padding", "opacity", "visibility", "max-height", "overflow",
                                           "text-align", "mso-hide", "-webkit-text-size-adjust", "COLOR", "", "background"}));
            out += QString::fromUtf8(oneOf(r_, {":", ":", " : ", "", "::"}));
            out += QString::fromUtf8(oneOf(r_, {"red", "#fff", "600px", "100%", "12pt", "2cm", "0", "none", "hidden",
                                           "absolute", "auto", "1.2", "url(https://t.test/p.gif)", "\"a;b\"", "'x'",
                                           "expression(alert(1))", "0px", "65535px", "1e308px", "-1px", "", "calc(1px+(2px)",
                                           "a\\;b"}));
            if (chance(r_, 15))
                out += QString::fromUtf8(oneOf(r_, {" !important", "!IMPORTANT", " ! important", "!"}));
        }
    }

private:
    void selector()
    {
        const int n = 1 + r_.pick(3);
        for (int i = 0; i < n; ++i) {
            if (i)
                out += QString::fromUtf8(oneOf(r_, {", ", " ", " > ", " + ", " ~ ", ","}));
            // The class a and the id x can match generated elements, since attributes() offers
            // both as names and as values. The escaped colon in the last item selects the o:p
            // elements that item() writes.
            out += QString::fromUtf8(oneOf(r_, {"p", "td", "table", "div", "*", ".a", "#x", "a.b", "span", "img", "body",
                                           "style", "math", "svg", "mi", "a:hover", "[href]", "td.a > p", "\\31 x",
                                           "tr:nth-child(2)", "", "::before", "o\\:p"}));
        }
    }

    void text()
    {
        // The second numeric reference is hex 110000, one past the last Unicode code point,
        // 10FFFF. Text costs no budget.
        out += QString::fromUtf8(oneOf(r_, {"x", "Merhaba ", " ", "&amp;", "&nbsp;", "&lt;b&gt;", "&#0;", "&#x110000;",
                                       "ı İ ş", "\n", "a < b", "]]>", "-->", "</", "&", "\u00a0", "\u202e"}));
    }

    // Writes zero to three attributes. Names can repeat, in which case an HTML parser keeps the
    // first.
    void attributes()
    {
        const int n = r_.pick(4);
        for (int i = 0; i < n; ++i) {
            out += u' ';
            out += QString::fromUtf8(oneOf(r_, {"style", "class", "id", "href", "src", "onerror", "onload", "xlink:href",
                                           "encoding", "definitionURL", "xmlns", "color", "face", "type", "http-equiv",
                                           "content", "bgcolor", "width", "height", "colspan", "rowspan", "align",
                                           "data-blocked-src", "srcdoc", "action", "STYLE", "a\"b", "<x", "/"}));
            switch (r_.pick(7)) {
            case 0:
                break; // no value
            case 1:
                out += u'=';
                out += QString::fromUtf8(oneOf(r_, {"x", "a", "hidden", "text/html", "0;url=https://evil.test",
                                               "65535", "refresh", "javascript:alert(1)"}));
                break;
            case 2:
                out += QStringLiteral("=\"");
                // decls() can write double quotes itself. With color, a colon and the value "a;b",
                // the attribute ends right after the colon and the rest is read as further
                // attribute names.
                decls();
                out += u'"';
                break;
            case 3:
                out += QStringLiteral("='");
                // In raw text such as style content, the style end tag among these values ends the
                // element although it looks quoted.
                out += QString::fromUtf8(oneOf(r_, {"a\"b", "&quot;", "</style>", "--><b>", "http://x.test/", ""}));
                if (chance(r_, 80))
                    out += u'\'';
                break;
            case 4:
                out += QStringLiteral("=\"") + QString::fromUtf8(oneOf(r_, {"text/html", "application/xhtml+xml", "refresh",
                                                                        "0;url=https://evil.test", "cid:x", "https://t.test/p.gif"}))
                       + u'"';
                break;
            case 5:
                // The value runs on to the next double quote, taking in the markup written in
                // between.
                out += QStringLiteral("=\"unclosed");
                break;
            default:
                out += QStringLiteral("=1");
            }
        }
    }

    // The only place that spends budget, one per start tag. Without the closing bracket, whatever
    // follows joins the tag: b with no attributes followed by the text x reads as an element named
    // bx.
    void open(QStringView name)
    {
        --budget_;
        out += u'<';
        out += name;
        attributes();
        // Only foreign elements are self-closed by this slash; HTML elements ignore it. After an
        // unquoted value such as 1 it becomes part of the value, giving 1/.
        if (chance(r_, 4))
            out += u'/';
        if (chance(r_, 96))
            out += u'>';
    }

    // Nine times in twelve the end tag is right. Otherwise it is absent, names some other element,
    // or is upper case with a stray attribute, which a parser still accepts as a match.
    void close(QStringView name)
    {
        switch (r_.pick(12)) {
        case 0:
            return; // left open
        case 1:
            out += QStringLiteral("</") + QString::fromUtf8(oneOf(r_, {"td", "tr", "table", "p", "svg", "math", "select",
                                                                   "template", "body", "html", "b", "foreignObject"}))
                   + u'>';
            return;
        case 2:
            out += QStringLiteral("</") + name.toString().toUpper() + QStringLiteral(" x>");
            return;
        default:
            out += QStringLiteral("</") + name.toString() + u'>';
        }
    }

    // name is only a view: a temporary string passed by the caller lives until this call returns,
    // so it must not be stored. At depth 12 and beyond the element gets no content.
    void element(QStringView name, int depth)
    {
        open(name);
        if (depth < 12)
            flow(depth + 1);
        close(name);
    }

    void item(int depth)
    {
        // Needed because tables, svg and math call item() one level deeper without going through
        // the limit in element().
        if (depth > 12) {
            text();
            return;
        }
        // Of twenty outcomes, text, svg and math have two each and the plain elements of the
        // default branch five.
        switch (r_.pick(20)) {
        case 0:
        case 1:
            text();
            break;
        case 2:
            table(depth);
            break;
        case 3:
            select(depth);
            break;
        case 4:
            element(u"template", depth);
            break;
        case 5:
        case 6:
            svg(depth);
            break;
        case 7:
        case 8:
            math(depth);
            break;
        case 9:
            rawText(depth);
            break;
        case 10:
            comment();
            break;
        case 11:
            // In svg or math this is a real CDATA section, where markup is plain text. In HTML
            // content it is a bogus comment that ends at the first closing bracket, so the same
            // characters give different trees.
            out += QStringLiteral("<![CDATA[") + QString::fromUtf8(oneOf(r_, {"x", "<b>", "]]", "<title>", ""}))
                   + QString::fromUtf8(oneOf(r_, {"]]>", "", "]>"}));
            break;
        case 12:
            frameset(depth);
            break;
        case 13:
            // Written without open(), so these cost no budget, and an unfinished tag swallows the
            // start of the next item.
            out += QString::fromUtf8(oneOf(r_, {"<p", "<td", "<img src=x", "</", "<svg", "<math", "<!", "<table ",
                                           "</svg>", "</math>", "</table>", "</select>", "</template>", "<br/>", "</br>",
                                           "<input type=hidden>", "<isindex>", "<image src=x>", "<keygen>", "<hr>"}));
            break;
        case 14:
            // Several of these depend on what is already open: a form inside a form is dropped,
            // and a second a or nobr closes the first.
            element(QString::fromUtf8(oneOf(r_, {"form", "button", "a", "nobr", "li", "dd", "h1", "pre", "listing",
                                             "object", "applet", "marquee", "center", "font"})),
                    depth);
            break;
        default:
            element(QString::fromUtf8(oneOf(r_, {"p", "div", "b", "i", "span", "a", "font", "ul", "li", "td", "tr",
                                             "body", "html", "head", "o:p", "v:shape"})),
                    depth);
        }
    }

    // Tables with their parts out of place: content foster-parented out of the table, foreign
    // content between rows.
    void table(int depth)
    {
        open(u"table");
        const int parts = 1 + r_.pick(4);
        for (int i = 0; i < parts && budget_ > 0; ++i) {
            switch (r_.pick(9)) {
            case 0:
                element(QString::fromUtf8(oneOf(r_, {"caption", "colgroup", "thead", "tbody", "tfoot"})), depth + 1);
                break;
            case 1:
                open(u"col");
                break;
            case 2:
                item(depth + 1); // misplaced
                break;
            default:
                open(u"tr");
                // The cells do not test the budget, so it can go negative. With 1 left, the row
                // takes it to 0 and three cells to -3, all three empty because flow() writes
                // nothing.
                for (int c = 1 + r_.pick(3); c > 0; --c)
                    element(chance(r_, 80) ? u"td" : u"th", depth + 1);
                close(u"tr");
            }
        }
        close(u"table");
    }

    void select(int depth)
    {
        open(u"select");
        for (int i = 1 + r_.pick(3); i > 0 && budget_ > 0; --i) {
            switch (r_.pick(6)) {
            case 0:
                element(u"optgroup", depth + 1);
                break;
            case 1:
                item(depth + 1);
                break;
            case 2:
                out += QString::fromUtf8(oneOf(r_, {"<input>", "<keygen>", "<textarea>", "<select>", "<svg>", "<table>", "<script>"}));
                break;
            default:
                open(u"option");
                text();
                // Leaving the end tag out is legal: the next option closes this one.
                if (chance(r_, 50))
                    close(u"option");
            }
        }
        close(u"select");
    }

    // Foreign content: HTML integration points, breakout tags, HTML table and document names.
    void svg(int depth)
    {
        open(u"svg");
        for (int i = 1 + r_.pick(3); i > 0 && budget_ > 0; --i) {
            switch (r_.pick(10)) {
            case 0:
            case 1:
                // Both spellings of foreignObject give the same element, as the parser lower-cases
                // names and then restores the SVG form.
                element(QString::fromUtf8(oneOf(r_, {"title", "desc", "foreignObject", "foreignobject"})), depth + 1);
                break;
            case 2:
                // font leaves the SVG content only if it carries color, face or size, and
                // attributes() can supply the first two.
                element(QString::fromUtf8(oneOf(r_, {"g", "rect", "text", "a", "clipPath", "font", "script"})), depth + 1);
                break;
            case 3:
                // Inside svg, style content is parsed as markup rather than raw text, so the flow
                // can add child elements.
                open(u"style");
                sheet(1);
                if (chance(r_, 50))
                    flow(depth + 1);
                close(u"style");
                break;
            case 4:
                out += QStringLiteral("<![CDATA[") + QString::fromUtf8(oneOf(r_, {"<title>", "</svg>", "x"})) + QStringLiteral("]]>");
                break;
            case 5:
                // body and table break out of the svg; names such as tr, td and select stay as SVG
                // elements, the kind of tree the checks count.
                element(QString::fromUtf8(oneOf(r_, {"tr", "td", "html", "body", "select", "table", "template", "caption"})), depth + 1);
                break;
            default:
                item(depth + 1);
            }
        }
        close(u"svg");
    }

    void math(int depth)
    {
        open(u"math");
        for (int i = 1 + r_.pick(3); i > 0 && budget_ > 0; --i) {
            switch (r_.pick(10)) {
            case 0:
            case 1:
                // Start tags inside these are parsed as HTML, except mglyph and malignmark, which
                // stay MathML.
                element(QString::fromUtf8(oneOf(r_, {"mi", "mo", "mn", "ms", "mtext"})), depth + 1);
                break;
            case 2:
                // Only the two listed encodings, in any letter case, turn the content into HTML;
                // the form without one keeps it MathML. The semantics element is left for the
                // parser to close.
                out += QString::fromUtf8(oneOf(r_, {"<annotation-xml encoding=\"text/html\">", "<annotation-xml encoding=application/xhtml+xml>",
                                               "<annotation-xml>", "<semantics><annotation-xml encoding=TEXT/HTML>"}));
                flow(depth + 1);
                close(u"annotation-xml");
                break;
            case 3:
                out += QString::fromUtf8(oneOf(r_, {"<mglyph>", "<malignmark>", "<mtext><mglyph>", "<mi><malignmark>"}));
                break;
            case 4:
                open(u"style");
                if (chance(r_, 50))
                    element(u"style", depth + 1);
                else
                    flow(depth + 1);
                close(u"style");
                break;
            case 5:
                element(QString::fromUtf8(oneOf(r_, {"tr", "td", "html", "head", "select", "table", "frameset"})), depth + 1);
                break;
            case 6:
                out += QStringLiteral("<![CDATA[") + QString::fromUtf8(oneOf(r_, {"<mi>", "</math>", "y"})) + QStringLiteral("]]>");
                break;
            default:
                item(depth + 1);
            }
        }
        close(u"math");
    }

    // Raw-text and escapable raw-text elements whose content is markup; plaintext rarely, as it
    // takes the rest of the input.
    void rawText(int depth)
    {
        // Kept in a local string because open() and close() both view it.
        const QString name = QString::fromUtf8(chance(r_, 5) ? "plaintext"
                                                         : oneOf(r_, {"xmp", "noembed", "noframes", "iframe", "style",
                                                                      "script", "textarea", "title", "noscript"}));
        open(name);
        if (depth < 10)
            flow(depth + 1);
        // This is plain text while the raw element is open, but a real element if the flow above
        // already wrote the matching end tag.
        if (chance(r_, 20))
            out += QStringLiteral("<meta http-equiv=refresh content=\"0;url=https://evil.test\">");
        close(name);
    }

    void comment()
    {
        // Some of these end at once or through an odd terminator, while the open one hides
        // everything up to a later comment end, which text() can supply.
        out += QString::fromUtf8(oneOf(r_, {"<!--x-->", "<!-->", "<!--->", "<!-- a --!>", "<!-- open", "<!x>", "<?x ?>",
                                       "<!DOCTYPE html>", "<!--<script>-->", "<!-- -- -->", "<!--</style>-->"}));
    }

    void frameset(int depth)
    {
        // A parser ignores a frameset once the body holds real content, so the effect depends on
        // what came before.
        open(u"frameset");
        if (chance(r_, 60))
            out += QStringLiteral("<frame src=x>");
        if (chance(r_, 60)) {
            open(u"noframes");
            flow(depth + 1);
            close(u"noframes");
        }
        if (chance(r_, 30))
            item(depth + 1);
        close(u"frameset");
    }

    Random &r_;
    // Start tags left to write; loops test for above zero, not for equality, as it can go
    // negative.
    int budget_;
};

} // namespace

// The html and body tags of the optional prologue are never closed here. With a budget of 0 the
// result is that prologue alone or an empty string.
QString document(Random &random, int budget)
{
    Writer w(random, budget);
    if (chance(random, 40)) {
        w.out += QStringLiteral("<html><head>");
        if (chance(random, 30))
            w.out += QStringLiteral("<meta http-equiv=refresh content=0><base href=https://evil.test/>");
        w.out += QStringLiteral("<style>");
        w.sheet(1 + random.pick(6));
        w.out += QStringLiteral("</style></head><body");
        if (chance(random, 50))
            w.out += QStringLiteral(" style=\"background:#eee;width:640px\" bgcolor=red onload=x");
        w.out += u'>';
    }
    // Retries when the flow gave almost nothing, such as a lone x. The local budget only limits
    // the rounds; the writer counts its own. After a prologue the text is already longer than 8,
    // so the loop is skipped.
    while (w.out.size() < 8 && budget > 0) {
        w.flow(0);
        --budget;
    }
    w.flow(0);
    return w.out;
}

// Here budget is the upper limit of top-level rules.
QString styleSheet(Random &random, int budget)
{
    Writer w(random, budget);
    w.sheet(1 + random.pick(budget));
    return w.out;
}

// The budget of 1 has no effect, since decls() never reads it.
QString declarations(Random &random)
{
    Writer w(random, 1);
    w.decls();
    return w.out;
}

// Writes one to budget lines, each a block prefix followed by zero to five inline pieces. Nothing
// is paired up: a code fence or an emphasis mark can stay open to the end.
QString markdown(Random &random, int budget)
{
    QString out;
    const int lines = 1 + random.pick(budget);
    for (int i = 0; i < lines; ++i) {
        // The list number of eleven nines does not fit in 32 bits.
        out += QString::fromUtf8(oneOf(random, {"", "# ", "## ", "#### ", "##### ", "- ", "* ", "  - ", "      - ", "1. ",
                                            "12) ", "99999999999. ", "```", "```js", "| ", "|---|---|", "---", "***", "> ",
                                            "    "}));
        const int words = random.pick(6);
        for (int k = 0; k < words; ++k) {
            out += QString::fromUtf8(oneOf(random, {"metin ", "**kalın** ", "*eğik* ", "`kod` ", "[bağ](https://ornek.test/a) ",
                                                "[x](javascript:alert(1)) ", "https://ornek.test/ ", "**", "*", "`", "[",
                                                "](", ")", "| a | b |", "\\*", "_x_", "<b>", "&amp;", "\u202e", "ı"}));
        }
        out += u'\n';
    }
    return out;
}

} // namespace htmlgrammar
