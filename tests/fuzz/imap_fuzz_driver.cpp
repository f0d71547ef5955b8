// Mutation fuzzer for the IMAP response reader and parser, built with the project's own compiler
// so that it runs in CI (the loop is fuzz_driver.h). It starts from the seed corpus of server
// answers, mutates them the way a hostile or broken server would (literal announcements, nesting
// by the thousand, cut lines, NUL and 8-bit bytes) and runs every input through
// imapfuzz::checkInput. Failing inputs go to imap-fuzz-failure-<seed>.bin.

#include "fuzz_driver.h"
#include "imap_fuzz_checks.h"

#include <QByteArray>

#include <vector>

namespace {

constexpr qsizetype kMaxLength = 1 << 20;

const std::vector<QByteArray> &tokens()
{
    static const std::vector<QByteArray> all = {
        "(", ")", "((", "))", "\"", "\\", " ", "\r\n", "\n", "\r", "NIL", "nil", "[", "]", "{", "}", "+",
        "{0}\r\n", "{1}\r\n", "{5}\r\n", "{12+}\r\n", "~{3}\r\n", "{99999999999999}\r\n", "{4294967296}\r\n",
        "* ", "+ ", "A1 OK ", "A1 NO ", "* BYE ", "* OK [", "CAPABILITY ", "UIDVALIDITY ", "* 3 EXISTS\r\n",
        "* 1 FETCH (", "UID ", "FLAGS (\\Seen)", "RFC822.SIZE ", "BODYSTRUCTURE (", "BODY (", "BODY[", "BODY[]",
        "BODY[HEADER.FIELDS (FROM)]", "<0>", "ENVELOPE (", "INTERNALDATE ", "* LIST (", "\"/\" ", "\"message\" \"rfc822\" ",
        "\"text\" \"plain\" ", "(\"charset\" \"utf-8\") ", "(\"attachment\" (\"filename*0*\" \"utf-8''%C5%9F\")) ",
        "=?utf-8?B?xZ8=?=", "=?iso-8859-9?Q?=DE?=", "&", "&-", "&AV8-", "&2D3eAA-", "&AV8", QByteArray(1, '\0'),
        "\xff", "\xc5\x9f", "12345", "-1", "4294967295",
    };
    return all;
}

QByteArray mutate(fuzzdriver::Random &random, QByteArray s, const std::vector<QByteArray> &corpus)
{
    const int steps = 1 + random.pick(6);
    for (int i = 0; i < steps; ++i) {
        const qsizetype at = s.isEmpty() ? 0 : random.pick(int(s.size()) + 1);
        switch (random.pick(7)) {
        case 0:
        case 1:
            s.insert(at, tokens()[std::size_t(random.pick(int(tokens().size())))]);
            break;
        case 2:
            s.remove(at, 1 + random.pick(32));
            break;
        case 3: { // a chunk repeated: nesting and long runs
            const QByteArray chunk = s.mid(at, 1 + random.pick(16));
            const int times = random.pick(20) == 0 ? 1000 + random.pick(30000) : 1 + random.pick(20);
            if (!chunk.isEmpty() && chunk.size() * times < kMaxLength)
                s.insert(at, chunk.repeated(times));
            break;
        }
        case 4: { // splice from another input
            const QByteArray &other = corpus[std::size_t(random.pick(int(corpus.size())))];
            s.insert(at, other.mid(random.pick(int(other.size()) + 1), random.pick(256)));
            break;
        }
        case 5: // one byte changed
            if (!s.isEmpty() && at < s.size())
                s[at] = char(random.pick(256));
            break;
        default: // a digit run changed: literal sizes and numbers
            if (!s.isEmpty() && at < s.size())
                s.insert(at, QByteArray::number(random.pick(2) ? random.pick(100) : qint64(random.next() % 100000000000ULL)));
            break;
        }
    }
    if (s.size() > kMaxLength)
        s.truncate(kMaxLength);
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    fuzzdriver::Target<QByteArray> target =
        fuzzdriver::bytesTarget("imap_fuzz", "imap-fuzz-failure", ".bin", QStringLiteral(TOLVI_FUZZ_CORPUS));
    target.check = [](const QByteArray &input, std::uint64_t) { imapfuzz::checkInput(input); };
    target.mutate = [](fuzzdriver::Random &random, const QByteArray &base, const std::vector<QByteArray> &corpus,
                       const std::vector<QByteArray> &) { return std::optional<QByteArray>(mutate(random, base, corpus)); };
    return fuzzdriver::run(argc, argv, target);
}
