#pragma once
#include "core/export.h"

#include <QString>
#include <QStringList>
#include <cstddef>

class Db;

// The words of the search index, kept in the table search_terms as mail arrives, so that the
// prefix of a search word becomes the whole words it begins (searchMatch) and the index reads
// each word's mails lazily instead of gathering every mail of every word of the prefix.
//
// The connection's "unicode61" tokenizer is a wrapper over SQLite's own that notes each term
// it makes of a document; the index triggers drain them with tolvi_new_terms() into
// search_terms in the same statement, so the words commit and roll back with the mail. When the
// index takes a document out (a mail deleted or changed), the trigger notes its words in
// search_terms_gone; prune() takes out of search_terms those the index no longer holds, so a
// prefix never expands to words without mails, nor past kMaxPrefixWords because of them.
//
// A cache of words known to be committed spares the inserts of words the table has. It only
// ever takes the words of a transaction once it has committed, so no rolled-back statement,
// savepoint or transaction leaves it claiming a word the table lacks; and it is dropped when
// search_terms_epoch shows that a prune (of any connection) took words out since it was filled.
class TOLVI_EXPORT SearchTerms {
public:
    // Installs the tokenizer, tolvi_new_terms() and the cache on the connection, which owns
    // them from then on; before any use of the search index.
    explicit SearchTerms(Db &db);

    // The tokens the index's tokenizer makes of text as a query with a prefix.
    QStringList queryTokens(const QString &text) const;
    // A savepoint was rolled back: the words noted since the transaction began are forgotten.
    void savepointRolledBack();
    // The words the cache holds (for the tests).
    std::size_t knownCount() const;
    // Whether search_terms_gone may hold words to look at: after this connection noted some,
    // and until a prune found it empty (at first, since another connection may have noted some).
    bool mayHaveGone() const;
    // Looks at up to limit words of search_terms_gone, in a transaction the caller holds: takes
    // those no mail holds any more out of search_terms, and all of them out of
    // search_terms_gone. Returns how many words were taken out of search_terms.
    int prune(Db &db, int limit);

    struct State;

private:
    State *state_; // owned by the connection
};

// The full-text query of a search text with the vocabulary: each word as the quoted prefix
// phrase of ftsQuery, except that a prefix that begins at most kMaxPrefixWords words of
// search_terms becomes those whole words (or whole phrases) joined by OR. It finds exactly the
// mails ftsQuery finds, and lets the index read each word's mails lazily, newest id first.
inline constexpr int kMaxPrefixWords = 64;
TOLVI_EXPORT QString searchMatch(Db &db, const SearchTerms &terms, const QString &text);
