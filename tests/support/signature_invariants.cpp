#include "support/signature_invariants.h"

#include "core/link_scheme.h"
#include "html/dom.h"
#include "html/parser.h"

#include <QStringList>

namespace {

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
        const html::Element *e = n->asElement();
        if (!e)
            continue;
        if (e->ns() != html::Namespace::Html)
            return QStringLiteral("foreign element ") + e->localName();
        if (forbidden.contains(e->localName()))
            return QStringLiteral("element left: ") + e->localName();
        if (e->is(u"style") && loadsOrRuns(html::textContent(*e)))
            return QStringLiteral("style sheet left: ") + html::textContent(*e).left(200);
        for (const html::Attribute &a : e->attributes()) {
            const QString name = a.name.toLower();
            if (name.startsWith(QLatin1String("on")) || name == QLatin1String("srcdoc") ||
                name == QLatin1String("formaction") || name == QLatin1String("id"))
                return QStringLiteral("attribute left: ") + name;
            if (name == QLatin1String("href") || name == QLatin1String("src") || name == QLatin1String("background")) {
                const QString value = compactValue(a.value);
                const QString scheme = linkScheme(value);
                const bool allowed = scheme.isEmpty() || scheme == QLatin1String("http") ||
                                     scheme == QLatin1String("https") || scheme == QLatin1String("mailto") ||
                                     scheme == QLatin1String("tel") ||
                                     (name == QLatin1String("src") && value.startsWith(QLatin1String("data:image/")));
                if (!allowed)
                    return QStringLiteral("address left: ") + a.value;
            }
            if (name == QLatin1String("style") && loadsOrRuns(a.value))
                return QStringLiteral("style left: ") + a.value;
        }
    }
    return QString();
}
