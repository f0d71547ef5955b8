/*
 * Turns user text into an FTS5 query: ftsQuery() has ftsWords() cut the folded text into words and
 * ftsPrefixPhrase() quote each one.
 */
#include "store/fts_query.h"

#include "core/fold.h"

#include <QRegularExpression>

namespace {
constexpr int kMaxTerms = 8;
constexpr qsizetype kMinTermLength = 2;
} // namespace

QStringList ftsWords(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}@._-]+"));
    QStringList words;
    for (const QString &piece : foldText(text).split(separators, Qt::SkipEmptyParts)) {
        if (piece.size() < kMinTermLength)
            continue;
        QString word = piece;
        word.remove(u'"'); // never present after the split; kept so the query stays safe if the class changes
        words << word;
        // Short pieces were skipped before this count, so they use up none of the 8 places.
        if (words.size() == kMaxTerms)
            break;
    }
    return words;
}

QString ftsPrefixPhrase(const QString &word)
{
    // Nothing is escaped here, so the word must hold no quote.
    return QStringLiteral("\"") + word + QStringLiteral("\"*");
}

QString ftsQuery(const QString &text)
{
    QStringList phrases;
    for (const QString &word : ftsWords(text))
        phrases << ftsPrefixPhrase(word);
    return phrases.join(u' ');
}
