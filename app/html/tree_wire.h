#pragma once
#include "core/export.h"
#include "html/dom.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

// Internal to the HTML layer: what the program and the HTML worker say to each other over the
// worker's standard input and output. Every message is one frame: a header of 8 bytes (the
// magic "TH", the protocol version as two bytes, the payload length as four) and the payload.
// Numbers are in the byte order of the machine (both ends are built together and run on it);
// texts are UTF-16 with their length in code units in front.
//
// A request holds its kind, the fragment's context element, the CPU seconds the worker may spend
// on it and the text. An answer holds the parse notes and the nodes in document order, each
// element with its count of children; element and attribute names are sent once per answer and
// referred to by number afterwards, so a document shares one copy of each name as a parse in the
// program does.
namespace html::wire {

inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = 8;
// The largest payload either side accepts.
inline constexpr std::uint32_t kMaxPayload = 1u << 30;

enum class Kind : std::uint8_t { Document = 1, Fragment = 2 };

struct Request {
    Kind kind = Kind::Document;
    QString context; // the fragment's context element
    std::uint32_t cpuSeconds = 0;
    QString text;
};

// The payload length from a frame's header, or nullopt when the header is not one of this version.
TOLVI_EXPORT std::optional<std::uint32_t> payloadLength(QByteArrayView header);

TOLVI_EXPORT QByteArray encodeRequest(const Request &request);
TOLVI_EXPORT std::optional<Request> decodeRequest(QByteArrayView payload);

// The answers: a whole document, or the nodes of a fragment.
TOLVI_EXPORT QByteArray encodeDocument(const Document &document);
TOLVI_EXPORT QByteArray encodeNodes(const NodeList &nodes);
// Null (nullopt) for a payload that is not a well-formed answer of its kind.
TOLVI_EXPORT std::unique_ptr<Document> decodeDocument(QByteArrayView payload);
TOLVI_EXPORT std::optional<NodeList> decodeNodes(QByteArrayView payload);

} // namespace html::wire
