/*
 * Puts one byte stream through the IMAP reader and throws std::runtime_error at the first broken
 * rule. The whole input is split into responses and each is parsed; then its start is parsed as a
 * single value, decoded as header text and tried as a mailbox name. Body structures from both
 * parsing routes end in checkStructure. A net::Error of the protocol kind is an accepted answer to
 * bad input.
 */
#include "imap_fuzz_checks.h"

#include "net/imap/encoded_words.h"
#include "net/imap/imap_parser.h"
#include "net/imap/modified_utf7.h"
#include "net/net_error.h"

#include <stdexcept>

namespace imapfuzz {

namespace {

void fail(const char *what) { throw std::runtime_error(what); }

// A body structure's parts: sections grow from their parent's, file names never fail.
void checkStructure(const imap::BodyPart &root, qsizetype inputSize)
{
    const QList<const imap::BodyPart *> parts = root.walk();
    if (parts.isEmpty() || parts.first() != &root)
        fail("walk does not start at the root");
    // Callers pass the input size plus one, so 10 bytes may yield at most 11 parts.
    if (parts.size() > inputSize)
        fail("more parts than input bytes");
    for (const imap::BodyPart *part : parts) {
        for (const imap::BodyPart &child : part->children) {
            if (child.section.isEmpty())
                fail("child part without a section");
            // The root may have an empty section, which allows any non-empty one below it. Under
            // parent "2", "2.1" passes and "3.1" fails.
            if (!part->section.isEmpty() && !child.section.startsWith(part->section))
                fail("child section outside its parent's");
        }
        (void)part->filename();
    }
}

void parseAll(const QByteArray &input, const imap::Limits &limits)
{
    QList<imap::RawResponse> raws;
    try {
        raws = imap::splitResponses(input, limits);
    } catch (const net::Error &e) {
        if (e.kind() != net::ErrorKind::protocol)
            fail("splitting failed with a non-protocol error");
        return;
    }
    for (const imap::RawResponse &raw : raws) {
        // Literals sit between pieces of line text, so two literals need three pieces.
        if (raw.lines.size() != raw.literals.size() + 1)
            fail("pieces and literals out of step");
        for (const QByteArray &literal : raw.literals)
            if (literal.size() > limits.maxLiteral)
                fail("literal over the limit");
        // Caught per response, so one rejected response does not keep the later ones from being
        // parsed. The runtime_error of fail is no net::Error and passes through.
        try {
            const imap::Response r = imap::parseResponse(raw, limits);
            if (r.message && r.message->structure)
                checkStructure(*r.message->structure, input.size() + 1);
            if (r.mailbox && r.mailbox->path.isNull() && !r.mailbox->name.isEmpty())
                fail("mailbox name without a path");
        } catch (const net::Error &e) {
            if (e.kind() != net::ErrorKind::protocol)
                fail("parsing failed with a non-protocol error");
        }
    }
}

} // namespace

void checkInput(const QByteArray &input)
{
    imap::Limits limits;
    // Both sizes lie below the 1 MiB the driver lets an input grow to, so mutated inputs can reach
    // them.
    limits.maxLiteral = 256 * 1024;
    limits.maxLine = 256 * 1024;
    limits.maxDepth = 24;
    parseAll(input, limits);

    try {
        const imap::Value v = imap::parseValue(input.left(limits.maxLine), limits);
        if (v.isList()) {
            // A list need not describe a body, so a net::Error of any kind is accepted here,
            // unlike in the outer handler.
            try {
                checkStructure(imap::bodyStructureFromValue(v), input.size() + 1);
            } catch (const net::Error &) {
            }
        }
    } catch (const net::Error &e) {
        if (e.kind() != net::ErrorKind::protocol)
            fail("value parsing failed with a non-protocol error");
    }

    // Header text: decoding never fails, and a normalised value holds only well-formed words.
    const QByteArray header = input.left(8192);
    (void)imap::decodeHeaderText(header);
    const QByteArray normalized = imap::normalizeEncodedWords(header);
    if (!header.contains("=?") && normalized != header)
        fail("a header without encoded words changed");

    // Mailbox names: decoding never fails, and encoding any text comes back unchanged.
    (void)imap::decodeMailboxName(input.left(4096));
    // Invalid bytes, or a character cut at byte 512, become replacement characters here, so the
    // round trip starts from valid text.
    const QString text = QString::fromUtf8(input.left(512));
    if (imap::decodeMailboxName(imap::encodeMailboxName(text)) != text)
        fail("mailbox name does not survive encoding");
}

} // namespace imapfuzz
