#pragma once
#include "core/export.h"
#include "net/imap/imap_types.h"
#include "net/net_error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Reading and parsing of IMAP4rev1 server responses. Everything here walks iteratively and
// applies Limits; a response beyond them, or one that breaks the grammar where the meaning
// depends on it, fails as a protocol net::Error.
namespace imap {

// One response as it came over the wire: its line pieces with the literals between them.
// A line that ends with a literal announcement ("{n}", "{n+}", "~{n}") is kept without the
// announcement, and literals[i] follows lines[i]; so lines.size() == literals.size() + 1.
// A response beyond the limits was read to its end without being kept (readResponse): then
// refusal says why, and lines holds only the first bytes of its first line (enough for the tag).
struct RawResponse {
    QList<QByteArray> lines;
    QList<QByteArray> literals;
    std::optional<net::Error> refusal;
};

// Strips a literal announcement from the end of a line piece and returns its size; nothing
// when the piece ends otherwise. Fails when the size is over limits.maxLiteral (before anything
// is allocated for it).
TOLVI_EXPORT std::optional<qint64> takeLiteralAnnouncement(QByteArray &line, const Limits &limits);

// Splits a byte stream into the responses it holds, as readResponse (imap_response_reader.h)
// would read them; an
// incomplete response at the end is dropped. For tests and fuzzing.
TOLVI_EXPORT QList<RawResponse> splitResponses(const QByteArray &wire, const Limits &limits);

// A value of the generic response grammar.
struct TOLVI_EXPORT Value {
    enum class Kind {
        atom,   // also numbers, flags and "BODY[HEADER]<0>"-like item names
        string, // quoted or literal
        nil,
        list,
    };
    Kind kind = Kind::nil;
    QByteArray text; // atom or string bytes
    std::vector<Value> items;

    bool isList() const { return kind == Kind::list; }
    bool isNil() const { return kind == Kind::nil; }
    std::optional<qint64> number() const; // a non-negative decimal atom
};

enum class ResponseKind {
    untagged,
    tagged,
    continuation,
};

enum class Status {
    none, // not a status response
    ok,
    no,
    bad,
    preauth,
    bye,
};

struct TOLVI_EXPORT Response {
    ResponseKind kind = ResponseKind::untagged;
    QByteArray tag;     // tagged responses
    QByteArray keyword; // upper-cased: "OK", "BYE", "CAPABILITY", "LIST", "EXISTS", "FETCH", …
    std::optional<qint64> number; // "* <n> EXISTS|RECENT|EXPUNGE|FETCH"
    Status status = Status::none;
    QByteArray code;     // a status response's code without brackets, e.g. "UIDVALIDITY 3857529045"
    QByteArray codeName; // its first word, upper-cased, e.g. "UIDVALIDITY"
    QString text;        // the human text after the code; a continuation's text
    QString rest;        // everything after the status word (code included), as the server wrote it
    QStringList capabilities;       // CAPABILITY data or a [CAPABILITY …] code
    std::optional<qint64> uidValidity; // [UIDVALIDITY n]
    std::optional<qint64> uidNext;     // [UIDNEXT n]
    std::optional<qint64> highestModseq; // [HIGHESTMODSEQ n] (CONDSTORE)
    std::optional<Mailbox> mailbox;    // LIST, LSUB
    std::optional<Message> message;    // FETCH
};

// Parses one response. Unknown untagged responses come back with their keyword and nothing else.
TOLVI_EXPORT Response parseResponse(const RawResponse &raw, const Limits &limits);

// The generic value that starts at the first byte of a text (tests and fuzzing).
TOLVI_EXPORT Value parseValue(const QByteArray &text, const Limits &limits);
// A BODYSTRUCTURE (or BODY) value with the section ids IMAP gives its parts.
TOLVI_EXPORT BodyPart bodyStructureFromValue(const Value &value);

} // namespace imap
