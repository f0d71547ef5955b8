/*
 * Loads text inputs for a fuzzer, changes them and writes them out for replay. The target's seeds
 * go through readText, which is also its replay reader, so a failure written by the bytes function
 * under the .utf16 suffix comes back with the same code units. The caller sets check and mutate
 * before running the target. mutateText picks from both the corpus and the token list, so neither
 * may be empty.
 */
#include "text_mutation.h"

#include <QDir>
#include <QFile>

namespace fuzzdriver {

QString readText(const QString &path)
{
    const QByteArray bytes = readFile(path);
    // Two bytes make one code unit; the halving leaves out an odd last byte.
    if (path.endsWith(QStringLiteral(".utf16")))
        return QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
    return QString::fromUtf8(bytes);
}

Target<QString> textTarget(const char *name, const char *failureStem, const QString &corpusDir)
{
    Target<QString> target;
    target.name = name;
    target.failureStem = failureStem;
    target.failureSuffix = ".utf16";
    target.corpusDir = corpusDir;
    target.seeds = [](const QString &dir) {
        std::vector<QString> corpus;
        const QDir folder(dir);
        // Sorted by name, so an index into the corpus means the same file from run to run.
        for (const QString &file : folder.entryList(QDir::Files, QDir::Name))
            corpus.push_back(readText(folder.filePath(file)));
        return corpus;
    };
    target.readReplay = readText;
    target.bytes = [](const QString &input) {
        return QByteArray(reinterpret_cast<const char *>(input.utf16()), input.size() * 2);
    };
    target.size = [](const QString &input) { return input.size(); };
    return target;
}

QString mutateText(Random &random, QString s, const std::vector<QString> &corpus, const QStringList &tokens,
                   qsizetype maxLength)
{
    const int steps = 1 + random.pick(5);
    for (int i = 0; i < steps; ++i) {
        const qsizetype at = random.pick(int(s.size()) + 1);
        switch (random.pick(7)) {
        case 0:
        case 1:
            s.insert(at, tokens[random.pick(int(tokens.size()))]);
            break;
        case 2:
            s.remove(at, 1 + random.pick(32));
            break;
        case 3: { // a run repeated: nesting, long words, quadratic shapes
            const QString chunk = s.mid(at, 1 + random.pick(24));
            const int times = random.pick(20) == 0 ? 1000 + random.pick(50000) : 1 + random.pick(20);
            // A repeat that would reach maxLength is skipped whole; 24 units taken 50,000 times
            // would already be 1.2 million.
            if (!chunk.isEmpty() && chunk.size() * times < maxLength)
                s.insert(at, chunk.repeated(times));
            break;
        }
        case 4: {
            const QString &other = corpus[std::size_t(random.pick(int(corpus.size())))];
            s.insert(at, other.mid(random.pick(int(other.size()) + 1), random.pick(256)));
            break;
        }
        case 5:
            s.truncate(at);
            break;
        default: {
            static const char16_t odd[] = {0, u'\n', u'\r', u'\t', 0xA0, 0xD800, 0xDC00, 0x202E, 0xFEFF, 0x131, u'\\', u'"'};
            // The position may equal size(), one past the end, so it is pulled back to the last
            // unit.
            if (!s.isEmpty())
                s[qMin(at, s.size() - 1)] = QChar(odd[random.pick(int(std::size(odd)))]);
        }
        }
        if (s.size() > maxLength)
            s.truncate(maxLength);
    }
    return s;
}

} // namespace fuzzdriver
