// Mutation fuzzer for the PDF text reader, built with the project's own compiler so that it runs
// in CI (the loop is fuzz_driver.h). It starts from generated seed PDFs (and any files in
// corpus/pdf), mutates them the way broken and hostile files look (keywords spliced in, streams
// re-compressed, cut, repeated) and runs every input through pdffuzz::checkInput. Failing inputs
// go to pdf-fuzz-failure-<seed>.pdf.

#include "fuzz_driver.h"
#include "pdf_fuzz_checks.h"

#include <QByteArray>

#include <vector>

namespace {

constexpr qsizetype kMaxLength = 4 << 20;

const std::vector<QByteArray> &tokens()
{
    static const std::vector<QByteArray> all = {
        "stream\n", "stream\r\n", "\nendstream", "endstream", " 0 obj\n", "obj", "endobj", "<<", ">>",
        "/Filter /FlateDecode", "/Filter/DCTDecode", "/Filter [/FlateDecode /LZWDecode]", "/Subtype /Image",
        "/Subtype/Image", "BT ", " ET", "ET", "Tj", "TJ", "T*", "Td", "TD", " '", " \"", "(", ")", "\\", "\\(",
        "\\)", "\\101", "\\\r", "\\\n", "\\\r\n", "<", ">", "<0041>", "<00>", "<D83D>", "<DE00>", "<10FFFF>",
        "<FFFFFFFFFFFFFFFFFFFF>", "[", "]", "beginbfchar", "endbfchar", "beginbfrange", "endbfrange",
        "<0000> <FFFF> <0041>", "<0000> <1388> <0000>", "<01> <03> [<0041> <0042>]", "<0020> <0020> <D835DC00>",
        " ", "\n", "\r", QByteArray(1, '\0'), "\xff", "%", "0 -12 ", "/F1 12 Tf",
    };
    return all;
}

QByteArray mutate(fuzzdriver::Random &random, QByteArray s, const std::vector<QByteArray> &corpus)
{
    const int steps = 1 + random.pick(6);
    for (int i = 0; i < steps; ++i) {
        const qsizetype at = s.isEmpty() ? 0 : random.pick(int(s.size()) + 1);
        switch (random.pick(9)) {
        case 0:
        case 1:
            s.insert(at, tokens()[std::size_t(random.pick(int(tokens().size())))]);
            break;
        case 2:
            s.remove(at, 1 + random.pick(64));
            break;
        case 3: { // a chunk repeated: long runs, many streams, many map entries
            const QByteArray chunk = s.mid(at, 1 + random.pick(48));
            const int times = random.pick(30) == 0 ? 1000 + random.pick(30000) : 1 + random.pick(20);
            if (!chunk.isEmpty() && chunk.size() * times < kMaxLength)
                s.insert(at, chunk.repeated(times));
            break;
        }
        case 4: { // splice from another input
            const QByteArray &other = corpus[std::size_t(random.pick(int(corpus.size())))];
            s.insert(at, other.mid(random.pick(int(other.size()) + 1), random.pick(512)));
            break;
        }
        case 5: // one byte changed
            if (!s.isEmpty())
                s[qMin(at, s.size() - 1)] = char(random.pick(256));
            break;
        case 6: { // a piece of the input as a compressed stream, so the mutations reach inside
            const QByteArray piece = s.mid(at, 1 + random.pick(4096));
            QByteArray packed = qCompress(piece).mid(4);
            if (random.pick(3) == 0) { // raw deflate: no zlib header, no checksum
                const QByteArray raw = packed.mid(2);
                packed = raw.chopped(qMin<qsizetype>(4, raw.size()));
            }
            if (random.pick(5) == 0)
                packed.truncate(random.pick(int(packed.size()) + 1));
            s.insert(at, "9 0 obj\n<< /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream\nendobj\n");
            break;
        }
        case 7:
            s.truncate(at);
            break;
        default: { // a bomb: much text, or much nothing, in little space
            const QByteArray unit = random.pick(2) ? QByteArray("(x) Tj ") : QByteArray(" ");
            const QByteArray bomb = qCompress(unit.repeated(random.pick(4) == 0 ? 1'000'000 : 1000 + random.pick(100000))).mid(4);
            s.insert(at, "8 0 obj\n<< /Filter /FlateDecode >>\nstream\nBT " + bomb + "\nendstream\n");
            break;
        }
        }
        if (s.size() > kMaxLength)
            s.truncate(kMaxLength);
    }
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    fuzzdriver::Target<QByteArray> target = fuzzdriver::bytesTarget(
        "pdf_fuzz", "pdf-fuzz-failure", ".pdf", QStringLiteral(TOLVI_FUZZ_CORPUS) + QStringLiteral("/pdf"));
    target.seeds = [](const QString &dir) {
        const QList<QByteArray> built = pdffuzz::seeds();
        std::vector<QByteArray> corpus(built.begin(), built.end());
        for (QByteArray &file : fuzzdriver::readFolder(dir))
            corpus.push_back(std::move(file));
        return corpus;
    };
    target.check = [](const QByteArray &input, std::uint64_t) { pdffuzz::checkInput(input); };
    target.mutate = [](fuzzdriver::Random &random, const QByteArray &base, const std::vector<QByteArray> &corpus,
                       const std::vector<QByteArray> &) { return std::optional<QByteArray>(mutate(random, base, corpus)); };
    return fuzzdriver::run(argc, argv, target);
}
