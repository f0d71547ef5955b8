#include "store/fts_query.h"

#include "core/fold.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
constexpr int kMaxTerms = 8;
constexpr qsizetype kMinTermLength = 2;
} // namespace

QString ftsQuery(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}@._-]+"));
    QStringList terms;
    for (const QString &piece : foldText(text).split(separators, Qt::SkipEmptyParts)) {
        if (piece.size() < kMinTermLength)
            continue;
        QString term = piece;
        term.remove(u'"'); // never present after the split; kept so the query stays safe if the class changes
        terms << QStringLiteral("\"") + term + QStringLiteral("\"*");
        if (terms.size() == kMaxTerms)
            break;
    }
    return terms.join(u' ');
}
