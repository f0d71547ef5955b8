#include "store/search_terms.h"

#include "store/db.h"
#include "store/fts_query.h"

#include <sqlite3.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The extension interface of SQLite's full-text module as its documentation gives it
// ("Custom Tokenizers" of the FTS5 pages): Debian's libsqlite3-dev ships no fts5.h. Only the
// layout matters; version 2 of the interface has these members in this order.
namespace fts5abi {

struct Tokenizer; // an instance, opaque
using TokenCallback = int (*)(void *ctx, int tflags, const char *token, int size, int start, int end);
struct TokenizerModule {
    int (*xCreate)(void *userData, const char **args, int argCount, Tokenizer **out);
    void (*xDelete)(Tokenizer *tokenizer);
    int (*xTokenize)(Tokenizer *tokenizer, void *ctx, int flags, const char *text, int size, TokenCallback token);
};
struct Api {
    int version;
    int (*xCreateTokenizer)(Api *api, const char *name, void *userData, TokenizerModule *module, void (*destroy)(void *));
    int (*xFindTokenizer)(Api *api, const char *name, void **userData, TokenizerModule *module);
    void *xCreateFunction; // not used here
};
constexpr int kTokenizeQuery = 0x0001;
constexpr int kTokenizePrefix = 0x0002;
constexpr int kTokenizeDocument = 0x0004;

} // namespace fts5abi

namespace {

constexpr const char *kTokenizer = "unicode61";
// The cache starts over beyond this many words, so a store of millions of distinct words
// costs a window no more than a few megabytes of it.
constexpr std::size_t kMaxKnown = 200000;

struct TermHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
using TermSet = std::unordered_set<std::string, TermHash, std::equal_to<>>;

} // namespace

struct SearchTerms::State {
    sqlite3 *db = nullptr;
    fts5abi::TokenizerModule base{};
    void *baseUserData = nullptr;
    fts5abi::Tokenizer *queryTokenizer = nullptr; // SQLite's own, with the index's options

    // Words in search_terms: those committed, and those the open transaction wrote (also in
    // added, to be forgotten when it does not commit). One look-up per token.
    TermSet seen;
    std::vector<std::string> added;
    TermSet pending; // noted by the tokenizer, not yet drained by tolvi_new_terms()
    // Between tolvi_gone_begin() and tolvi_gone_terms(): the index is taking a document out, and
    // every word of it is noted in gone, known or not.
    bool collectingGone = false;
    TermSet gone;
    bool mayHaveGone = true; // search_terms_gone may hold words (another connection's too)
    // The generation of search_terms_epoch the cache was filled in; a prune of any connection
    // raises it, and a cache of an older one may claim words that were taken out.
    std::optional<qint64> epoch;

    ~State()
    {
        if (queryTokenizer)
            base.xDelete(queryTokenizer);
    }

    void note(std::string_view term)
    {
        if (collectingGone)
            gone.emplace(term);
        else if (seen.find(term) == seen.end())
            pending.emplace(term);
    }

    // The drained words are in search_terms from now on, until the transaction ends.
    void drained()
    {
        for (const std::string &term : pending)
            if (seen.insert(term).second)
                added.push_back(term);
        pending.clear();
    }

    // What the statement left behind: undrained words belong to rows it deleted or whose
    // statement failed. A failure may have undone words written earlier in the transaction, and
    // a success outside any transaction has committed them.
    void statementEnded(bool ok)
    {
        pending.clear();
        gone.clear();
        collectingGone = false;
        if (!ok) {
            forgetUncommitted();
        } else if (sqlite3_get_autocommit(db)) {
            added.clear();
            if (seen.size() > kMaxKnown)
                seen.clear();
        }
    }

    void checkEpoch(qint64 current)
    {
        if (epoch != current) {
            // The committed words may have lost some: start over (the open transaction's words
            // are in the table all the same, but are noted again at no cost but an insert).
            seen.clear();
            added.clear();
            epoch = current;
        }
    }

    void forgetUncommitted()
    {
        pending.clear();
        gone.clear();
        collectingGone = false;
        for (const std::string &term : added)
            seen.erase(term);
        added.clear();
    }

    std::size_t knownCount() const { return seen.size() - added.size(); }
};

namespace {

using State = SearchTerms::State;

// One instance of the wrapping tokenizer: SQLite's own, and the state of its connection.
struct Wrapper {
    fts5abi::Tokenizer *inner = nullptr;
    void (*innerDelete)(fts5abi::Tokenizer *) = nullptr; // kept here: the state may go first at close
    State *state = nullptr;
};

struct Relay {
    void *ctx;
    fts5abi::TokenCallback token;
    State *state;
};

int relayToken(void *ctx, int tflags, const char *token, int size, int start, int end)
{
    auto *relay = static_cast<Relay *>(ctx);
    relay->state->note(std::string_view(token, std::size_t(size)));
    return relay->token(relay->ctx, tflags, token, size, start, end);
}

int wrapperCreate(void *userData, const char **args, int argCount, fts5abi::Tokenizer **out)
{
    auto *state = static_cast<State *>(userData);
    fts5abi::Tokenizer *inner = nullptr;
    const int rc = state->base.xCreate(state->baseUserData, args, argCount, &inner);
    if (rc != SQLITE_OK)
        return rc;
    *out = reinterpret_cast<fts5abi::Tokenizer *>(new Wrapper{inner, state->base.xDelete, state});
    return SQLITE_OK;
}

void wrapperDelete(fts5abi::Tokenizer *tokenizer)
{
    auto *w = reinterpret_cast<Wrapper *>(tokenizer);
    w->innerDelete(w->inner);
    delete w;
}

int wrapperTokenize(fts5abi::Tokenizer *tokenizer, void *ctx, int flags, const char *text, int size,
                    fts5abi::TokenCallback token)
{
    auto *w = reinterpret_cast<Wrapper *>(tokenizer);
    if (!(flags & fts5abi::kTokenizeDocument))
        return w->state->base.xTokenize(w->inner, ctx, flags, text, size, token);
    Relay relay{ctx, token, w->state};
    return w->state->base.xTokenize(w->inner, &relay, flags, text, size, &relayToken);
}

void appendJsonString(std::string &out, const std::string &s)
{
    out += '"';
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
}

// tolvi_new_terms(): the words noted since the last call, as a JSON array, for the index
// triggers to insert into search_terms in the same statement.
void newTerms(sqlite3_context *ctx, int, sqlite3_value **)
{
    auto *state = static_cast<State *>(sqlite3_user_data(ctx));
    std::string json = "[";
    for (const std::string &term : state->pending) {
        if (json.size() > 1)
            json += ',';
        appendJsonString(json, term);
    }
    json += ']';
    state->drained();
    sqlite3_result_text64(ctx, json.data(), sqlite3_uint64(json.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// tolvi_terms_epoch(n): the index triggers give the generation of search_terms_epoch before a
// document's words are noted, so a cache older than the last prune is dropped first.
void termsEpoch(sqlite3_context *ctx, int, sqlite3_value **args)
{
    static_cast<State *>(sqlite3_user_data(ctx))->checkEpoch(sqlite3_value_int64(args[0]));
    sqlite3_result_null(ctx);
}

// tolvi_gone_begin() and tolvi_gone_terms(): around the index's taking out of a document, the
// words it held, as a JSON array, for the delete trigger to note in search_terms_gone.
void goneBegin(sqlite3_context *ctx, int, sqlite3_value **)
{
    auto *state = static_cast<State *>(sqlite3_user_data(ctx));
    state->gone.clear();
    state->collectingGone = true;
    sqlite3_result_null(ctx);
}

void goneTerms(sqlite3_context *ctx, int, sqlite3_value **)
{
    auto *state = static_cast<State *>(sqlite3_user_data(ctx));
    std::string json = "[";
    for (const std::string &term : state->gone) {
        if (json.size() > 1)
            json += ',';
        appendJsonString(json, term);
    }
    json += ']';
    if (!state->gone.empty())
        state->mayHaveGone = true;
    state->gone.clear();
    state->collectingGone = false;
    sqlite3_result_text64(ctx, json.data(), sqlite3_uint64(json.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void deleteState(void *state)
{
    delete static_cast<State *>(state);
}

void rolledBack(void *state)
{
    static_cast<State *>(state)->forgetUncommitted();
}

fts5abi::Api *fts5Api(Db &db)
{
    sqlite3_stmt *stmt = nullptr;
    fts5abi::Api *api = nullptr;
    if (sqlite3_prepare_v2(db.handle(), "SELECT fts5(?1)", -1, &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(stmt, 1, static_cast<void *>(&api), "fts5_api_ptr", nullptr);
        sqlite3_step(stmt);
    }
    sqlite3_finalize(stmt);
    if (!api || api->version < 2)
        throw SqliteError(SQLITE_ERROR, QStringLiteral("the full-text module is missing"));
    return api;
}

int collectToken(void *ctx, int, const char *token, int size, int, int)
{
    static_cast<QStringList *>(ctx)->append(QString::fromUtf8(token, size));
    return SQLITE_OK;
}

} // namespace

SearchTerms::SearchTerms(Db &db)
{
    fts5abi::Api *api = fts5Api(db);
    auto *state = new State;
    state->db = db.handle();
    if (api->xFindTokenizer(api, kTokenizer, &state->baseUserData, &state->base) != SQLITE_OK) {
        delete state;
        throw SqliteError(SQLITE_ERROR, QStringLiteral("the unicode61 tokenizer is missing"));
    }
    const char *args[] = {"remove_diacritics", "2"};
    if (state->base.xCreate(state->baseUserData, args, 2, &state->queryTokenizer) != SQLITE_OK) {
        delete state;
        throw SqliteError(SQLITE_ERROR, QStringLiteral("the unicode61 tokenizer cannot be made"));
    }
    // The function owns the state: it goes when the connection closes.
    const int rc = sqlite3_create_function_v2(db.handle(), "tolvi_new_terms", 0, SQLITE_UTF8, state, &newTerms, nullptr,
                                              nullptr, &deleteState);
    if (rc != SQLITE_OK)
        throw SqliteError(rc, QString::fromUtf8(sqlite3_errmsg(db.handle())));
    state_ = state;
    const struct {
        const char *name;
        int args;
        void (*call)(sqlite3_context *, int, sqlite3_value **);
    } functions[] = {{"tolvi_terms_epoch", 1, &termsEpoch}, {"tolvi_gone_begin", 0, &goneBegin},
                     {"tolvi_gone_terms", 0, &goneTerms}};
    for (const auto &f : functions)
        if (sqlite3_create_function_v2(db.handle(), f.name, f.args, SQLITE_UTF8, state, f.call, nullptr, nullptr, nullptr)
            != SQLITE_OK)
            throw SqliteError(SQLITE_ERROR, QString::fromUtf8(sqlite3_errmsg(db.handle())));
    static fts5abi::TokenizerModule wrapper{&wrapperCreate, &wrapperDelete, &wrapperTokenize};
    if (api->xCreateTokenizer(api, kTokenizer, state, &wrapper, nullptr) != SQLITE_OK)
        throw SqliteError(SQLITE_ERROR, QStringLiteral("the search tokenizer cannot be registered"));
    sqlite3_rollback_hook(db.handle(), &rolledBack, state);
    db.onStatementEnd([state](bool ok) { state->statementEnded(ok); });
}

QStringList SearchTerms::queryTokens(const QString &text) const
{
    QStringList tokens;
    const QByteArray utf8 = text.toUtf8();
    state_->base.xTokenize(state_->queryTokenizer, &tokens, fts5abi::kTokenizeQuery | fts5abi::kTokenizePrefix,
                           utf8.constData(), int(utf8.size()), &collectToken);
    return tokens;
}

void SearchTerms::savepointRolledBack()
{
    state_->forgetUncommitted();
}

std::size_t SearchTerms::knownCount() const
{
    return state_->knownCount();
}

bool SearchTerms::mayHaveGone() const
{
    return state_->mayHaveGone;
}

namespace {

// A word's phrase with the last token written whole: FTS5 strings double their quotes.
QString quotedPhrase(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return QStringLiteral("\"") + quoted + QStringLiteral("\"");
}

} // namespace

int SearchTerms::prune(Db &db, int limit)
{
    const QList<Row> rows = db.query(QStringLiteral("SELECT term FROM search_terms_gone ORDER BY term LIMIT ?"), {limit});
    int pruned = 0;
    for (const Row &r : rows) {
        const QString term = r.text(QStringLiteral("term"));
        const bool used = db.optionalInteger(QStringLiteral("SELECT rowid FROM mails_search WHERE mails_search MATCH ? LIMIT 1"),
                                             {quotedPhrase(term)})
                              .has_value();
        if (!used) {
            db.run(QStringLiteral("DELETE FROM search_terms WHERE term = ?"), {term});
            state_->seen.erase(term.toStdString());
            ++pruned;
        }
        db.run(QStringLiteral("DELETE FROM search_terms_gone WHERE term = ?"), {term});
    }
    if (pruned > 0) {
        // Every other connection's cache is older now; this one's lost exactly these words.
        db.run(QStringLiteral("UPDATE search_terms_epoch SET n = n + 1"));
        state_->epoch = db.scalar(QStringLiteral("SELECT n FROM search_terms_epoch")).toLongLong();
    }
    if (rows.size() < limit)
        state_->mayHaveGone = false;
    return pruned;
}

namespace {

// The word as a query of whole words, or its prefix phrase; nothing when the tokenizer makes no
// token of it.
std::optional<QString> expandedWord(Db &db, const SearchTerms &terms, const QString &word)
{
    QStringList tokens = terms.queryTokens(word);
    if (tokens.isEmpty())
        return std::nullopt;
    const QString prefix = tokens.takeLast();
    // Every word that begins with the prefix, in byte order, lies below the prefix followed by
    // the last code point, which no token holds.
    const QString beyond = prefix + QString::fromUcs4(U"\U0010FFFF");
    const QList<Row> rows = db.query(QStringLiteral("SELECT term FROM search_terms WHERE term >= ? AND term < ? "
                                                    "ORDER BY term LIMIT ?"),
                                     {prefix, beyond, kMaxPrefixWords + 1});
    if (rows.isEmpty() || rows.size() > kMaxPrefixWords)
        return ftsPrefixPhrase(word);
    const QString lead = tokens.isEmpty() ? QString() : tokens.join(u' ') + QStringLiteral(" ");
    QStringList phrases;
    for (const Row &r : rows)
        phrases << quotedPhrase(lead + r.text(QStringLiteral("term")));
    return phrases.size() == 1 ? phrases.first() : QStringLiteral("(") + phrases.join(QStringLiteral(" OR ")) + QStringLiteral(")");
}

} // namespace

QString searchMatch(Db &db, const SearchTerms &terms, const QString &text)
{
    // FTS5 leaves a phrase without tokens out of the words it joins by blanks, and allows no
    // group after a blank: the words are joined by AND, those without tokens left out. A text
    // of such words alone keeps the plain query.
    QStringList parts;
    for (const QString &word : ftsWords(text))
        if (std::optional<QString> part = expandedWord(db, terms, word))
            parts << *part;
    return parts.isEmpty() ? ftsQuery(text) : parts.join(QStringLiteral(" AND "));
}
