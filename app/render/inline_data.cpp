/*
 * Swaps long quoted data: values in the mail's text for short numbered keys, and after parsing and
 * rewriting puts them back into the element tree. The number in a key is the value's index in a
 * list kept by the object, so both steps need the same object, and setting aside another text
 * discards the first one's values.
 */
#include "render/inline_data.h"

#include "html/dom.h"

namespace {

// An HTML parser decodes "&" references and normalises carriage returns, while restore puts back
// raw characters. A value holding either therefore has to stay in the text.
bool endsValue(QChar c, QChar quote)
{
    return c == quote || c == u'&' || c == u'<' || c == u'\r';
}

// Whether a quote at i opens an attribute value: "=" before it, blanks between.
bool opensValue(const QString &html, qsizetype i)
{
    qsizetype j = i - 1;
    while (j >= 0 && (html.at(j) == u' ' || html.at(j) == u'\t' || html.at(j) == u'\n'))
        --j;
    return j >= 0 && html.at(j) == u'=';
}

} // namespace

QString InlineDataAside::setAside(const QString &html)
{
    values_.clear();
    // A key no text of the mail holds, so no attribute of its own is taken for one.
    prefix_ = QStringLiteral("data:,aside-");
    // Each round lengthens the prefix before its final "-", giving "data:,asidex-", then
    // "data:,asidexx-", until the text no longer contains it.
    while (html.contains(prefix_))
        prefix_.insert(prefix_.size() - 1, u'x');

    QString out;
    qsizetype copied = 0;
    for (qsizetype at = html.indexOf(QLatin1StringView("data:"), 0, Qt::CaseInsensitive); at >= 0;
         at = html.indexOf(QLatin1StringView("data:"), at + 1, Qt::CaseInsensitive)) {
        const QChar quote = at > 0 ? html.at(at - 1) : QChar();
        if ((quote != u'"' && quote != u'\'') || !opensValue(html, at - 1))
            continue;
        qsizetype end = at;
        while (end < html.size() && !endsValue(html.at(end), quote))
            ++end;
        if (end >= html.size() || html.at(end) != quote || end - at < kMinLength)
            continue;
        if (out.isEmpty())
            out.reserve(html.size());
        out.append(QStringView(html).sliced(copied, at - copied));
        out.append(prefix_ + QString::number(values_.size()));
        values_.append(html.sliced(at, end - at));
        copied = end;
        at = end;
    }
    if (values_.isEmpty())
        return html;
    out.append(QStringView(html).sliced(copied));
    return out;
}

void InlineDataAside::restore(html::Node &root) const
{
    if (values_.isEmpty())
        return;
    for (html::Node *n = &root; n; n = n->nextInOrder(&root)) {
        html::Element *e = n->asElement();
        if (!e)
            continue;
        // A copy, because setAttribute below writes to the element whose attributes are being
        // walked.
        const QList<html::Attribute> attributes = e->attributes();
        for (const html::Attribute &a : attributes) {
            if (!a.value.startsWith(prefix_))
                continue;
            bool ok = false;
            // The rest after the prefix must be a number in the list's range; otherwise the
            // attribute stays as it is.
            const qsizetype index = QStringView(a.value).sliced(prefix_.size()).toLongLong(&ok);
            if (ok && index >= 0 && index < values_.size())
                e->setAttribute(a.name, values_.at(index));
        }
    }
}
