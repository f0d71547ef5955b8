/*
 * Narrows and ranks palette entries for a typed query: the folded query is cut into tokens, an
 * entry must hold them all, and points per token set the order.
 */
#include "core/fold.h"
#include "ui/palette/palette_item.h"

#include <QRegularExpression>
#include <algorithm>

QList<PaletteItem> filterPalette(const QList<PaletteItem> &items, const QString &query)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList tokens = foldText(query).split(blanks, Qt::SkipEmptyParts);
    if (tokens.isEmpty())
        return items;

    struct Scored {
        int score;
        qsizetype index;
    };
    QList<Scored> matches;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString title = foldText(items[i].title);
        // The blank keeps a token from matching across the end of the title and the start of the
        // detail.
        const QString text = foldText(items[i].title + QLatin1Char(' ') + items[i].detail);
        int score = 0;
        bool all = true;
        for (const QString &token : tokens) {
            if (!text.contains(token)) {
                all = false;
                break;
            }
            // For the tokens "op" and "fi", the title "open file" scores 3 + 2 = 5.
            score += title.startsWith(token) ? 3 : title.contains(token) ? 2 : 1;
        }
        if (all)
            matches.append({score, i});
    }
    std::stable_sort(matches.begin(), matches.end(), [](const Scored &a, const Scored &b) { return a.score > b.score; });
    QList<PaletteItem> out;
    out.reserve(matches.size());
    for (const Scored &match : matches)
        out.append(items[match.index]);
    return out;
}
