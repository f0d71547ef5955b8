/*
 * Parses sanitised signature HTML and names the first thing found that should not be left in it,
 * or gives an empty string. The walk goes through the tree in document order and looks at
 * comments, elements, style sheets and attributes. The CSS helpers match text and do not parse it:
 * a sheet goes through loadsOrRuns() and then unscopedRule(), a style attribute through
 * loadsOrRuns() and moves().
 */
#include "support/signature_invariants.h"

#include "core/link_scheme.h"
#include "html/dom.h"
#include "html/parser.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Drops whitespace, control and invisible format characters, so a word split by them is compared
// whole: "java", a tab and "script:" become "javascript:". The result is for matching only, since
// separate words run together.
QString compactValue(const QString &value)
{
    QString out;
    for (QChar c : value)
        if (!c.isSpace() && c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            out += c;
    return out;
}

bool loadsOrRuns(const QString &css)
{
    const QString shape = compactValue(css).toLower();
    return shape.contains(QLatin1String("url(")) || shape.contains(QLatin1String("expression(")) ||
           shape.contains(QLatin1String("@import"));
}

// A declaration that moves its element over what stands around it.
bool moves(const QString &css)
{
    for (const QString &declaration : compactValue(css).toLower().split(u';')) {
        const QString property = declaration.section(u':', 0, 0);
        const QString value = declaration.section(u':', 1);
        // Property names are compared whole, so "padding-left" is not taken for "left".
        for (const char *word : {"top", "left", "right", "bottom", "z-index"})
            if (property == QLatin1String(word))
                return true;
        // A margin counts only when a minus stands before a digit, dot or parenthesis: "margin: 0
        // -4px" compacts to "margin:0-4px" and matches "-4", while "margin: 4px" passes. The
        // prefixes take in longer names such as "inset-block" and "margin-top".
        if (property.startsWith(QLatin1String("inset")) ||
            (property.startsWith(QLatin1String("margin")) && value.contains(QRegularExpression(QStringLiteral("-[0-9.(]")))))
            return true;
    }
    return false;
}

// The first selector of a sheet (as the sanitiser writes it: blocks of selectors and
// declarations) that does not stand under the signature's wrapper, or a moving declaration.
QString unscopedRule(const QString &sheet)
{
    // Cutting at '}' leaves "selectors{declarations" in each piece, which holds for a flat sheet
    // without nested blocks.
    for (const QString &block : sheet.split(u'}', Qt::SkipEmptyParts)) {
        const QString selectors = block.section(u'{', 0, 0);
        if (moves(block.section(u'{', 1)))
            return block;
        for (QString selector : selectors.split(u',')) {
            selector = selector.simplified();
            const QString scope = QStringLiteral(".tolvi-imza");
            const QString rest = selector.mid(scope.size());
            // After the wrapper's class may come nothing, a space, '.' or '#': ".tolvi-imza p"
            // passes, ".tolvi-imzalar" fails because its rest is "lar". " +" and " ~" are refused
            // since they select siblings, which stand outside the wrapper.
            if (!selector.startsWith(scope) || (!rest.isEmpty() && !rest.startsWith(u' ') && !rest.startsWith(u'.') && !rest.startsWith(u'#')) ||
                rest.startsWith(QLatin1String(" +")) || rest.startsWith(QLatin1String(" ~")))
                return selector;
        }
    }
    return QString();
}

} // namespace

QString signatureOutputFault(const QString &sanitized)
{
    static const QStringList forbidden = {
        QStringLiteral("script"),   QStringLiteral("iframe"),   QStringLiteral("object"),  QStringLiteral("embed"),
        QStringLiteral("form"),     QStringLiteral("input"),    QStringLiteral("button"),  QStringLiteral("meta"),
        QStringLiteral("base"),     QStringLiteral("link"),     QStringLiteral("template"), QStringLiteral("noscript"),
        QStringLiteral("textarea"), QStringLiteral("select"),   QStringLiteral("frame"),   QStringLiteral("xmp"),
        QStringLiteral("plaintext"), QStringLiteral("noembed"), QStringLiteral("title"),
    };
    const std::unique_ptr<html::Document> doc = html::parse(sanitized);
    for (html::Node *n = doc.get(); n; n = n->nextInOrder(nullptr)) {
        if (n->type() == html::NodeType::Comment) {
            const QString data = static_cast<const html::Comment *>(n)->data().trimmed();
            if (data.startsWith(QLatin1String("[if"), Qt::CaseInsensitive) || data.contains(QLatin1String("[endif]"), Qt::CaseInsensitive))
                return QStringLiteral("conditional comment left: ") + data.left(200);
        }
        const html::Element *e = n->asElement();
        if (!e)
            continue;
        // Refuses SVG and MathML elements whatever their name, so the list below needs HTML names
        // only.
        if (e->ns() != html::Namespace::Html)
            return QStringLiteral("foreign element ") + e->localName();
        if (forbidden.contains(e->localName()))
            return QStringLiteral("element left: ") + e->localName();
        if (e->is(u"style") && loadsOrRuns(html::textContent(*e)))
            return QStringLiteral("style sheet left: ") + html::textContent(*e).left(200);
        if (e->is(u"style"))
            if (const QString fault = unscopedRule(html::textContent(*e)); !fault.isEmpty())
                return QStringLiteral("rule beyond the signature: ") + fault;
        for (const html::Attribute &a : e->attributes()) {
            const QString name = a.name.toLower();
            if (name.startsWith(QLatin1String("on")) || name == QLatin1String("srcdoc") ||
                name == QLatin1String("formaction") || name == QLatin1String("id"))
                return QStringLiteral("attribute left: ") + name;
            if (name == QLatin1String("href") || name == QLatin1String("src") || name == QLatin1String("background")) {
                // Compacted first, so a scheme split by a line break is still read whole. An
                // address without a scheme passes, and "data:image/" passes for src alone.
                const QString value = compactValue(a.value);
                const QString scheme = linkScheme(value);
                const bool allowed = scheme.isEmpty() || scheme == QLatin1String("http") ||
                                     scheme == QLatin1String("https") || scheme == QLatin1String("mailto") ||
                                     scheme == QLatin1String("tel") ||
                                     (name == QLatin1String("src") && value.startsWith(QLatin1String("data:image/")));
                if (!allowed)
                    return QStringLiteral("address left: ") + a.value;
            }
            if (name == QLatin1String("style") && (loadsOrRuns(a.value) || moves(a.value)))
                return QStringLiteral("style left: ") + a.value;
        }
    }
    return QString();
}
