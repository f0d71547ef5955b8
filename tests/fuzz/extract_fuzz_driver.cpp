// Mutation fuzzer for attachment text extraction. The seeds are small files of every format the
// extractor reads, written here (archives through tests/support/zip_writer). Each round mutates
// either the bytes of a file or the XML inside an archive, which is then packed again so that
// the XML readers behind the archive layer see the mutation, and runs the result through
// extract under several names and types, and through the readers themselves.
//
// The loop is fuzz_driver.h (no corpus folder: the seeds are built here). A failing input is
// written to extract-fuzz-failure-<seed>.bin with the name and type it was tried under on the
// first two lines; --replay FILE runs it again.

#include "extract/attachment_text.h"
#include "fuzz_driver.h"
#include "support/zip_writer.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace {

constexpr qsizetype kMaxLength = 1 << 20;

struct Sample {
    QString filename;
    QString mime;
    QByteArray bytes;
    // For archives: the entries, so that a mutation can change the XML and pack again.
    QList<testzip::Entry> entries;
};

std::vector<Sample> seeds()
{
    const QByteArray para = "<w:p><w:r><w:t>Merhaba &amp; d\xc3\xbcnya</w:t><w:tab/><w:br/></w:r></w:p>";
    const QByteArray slide = "<p:sld><a:p><a:r><a:t>Slayt &#x131; &#65;</a:t></a:r><a:br/></a:p></p:sld>";
    const QByteArray sheet = "<worksheet><sheetData><row><c t=\"s\"><v>0</v></c><c><v>3.5</v></c></row></sheetData></worksheet>";
    const QByteArray strings = "<sst><si><t>\xc3\x9cr\xc3\xbcn</t></si><si><t>Fiyat</t></si></sst>";
    const QByteArray odf = "<office:text><text:h>Ba\xc5\x9fl\xc4\xb1k</text:h><text:p>a<text:tab/>b<text:line-break/>c</text:p>"
                           "<table:table-cell><text:p>h\xc3\xbc" "cre</text:p></table:table-cell></office:text>";
    std::vector<Sample> all;
    auto archive = [&all](const QString &name, QList<testzip::Entry> entries) {
        all.push_back({name, QString(), testzip::make(entries), entries});
    };
    archive(QStringLiteral("a.docx"), {{"word/document.xml", para}, {"word/header1.xml", para}, {"word/footer2.xml", para}});
    archive(QStringLiteral("a.pptx"), {{"ppt/slides/slide1.xml", slide}, {"ppt/slides/slide10.xml", slide},
                                       {"ppt/notesSlides/notesSlide2.xml", slide}});
    archive(QStringLiteral("a.xlsx"), {{"xl/sharedStrings.xml", strings}, {"xl/worksheets/sheet1.xml", sheet}});
    archive(QStringLiteral("a.odt"), {{"mimetype", "application/vnd.oasis.opendocument.text", true}, {"content.xml", odf}});
    archive(QStringLiteral("a.ods"), {{"content.xml", odf, true}});
    all.push_back({QStringLiteral("a.rtf"), QString(),
                   R"({\rtf1\ansi\ansicpg1254{\fonttbl{\f0 Arial;}}{\*\generator x;}\uc1 G\'fcnayd\'fdn \u351?ehir\par)"
                   R"({\uc2\u-10179\'3f\'3f\u-8704??}\tab \{\}\\\~\bin2 xy son\line})",
                   {}});
    all.push_back({QStringLiteral("a.eml"), QStringLiteral("message/rfc822"),
                   "From: =?UTF-8?B?QXnFn2U=?= <a@example.com>, b@example.com\r\nSubject: Konu\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: multipart/alternative; boundary=x\r\n\r\n--x\r\nContent-Type: text/html; charset=iso-8859-9\r\n\r\n"
                   "<p>G\xfcnayd\xfdn</p>\r\n--x--\r\n",
                   {}});
    all.push_back({QStringLiteral("a.xml"), QString(), "<?xml version=\"1.0\"?><a>bir &lt;iki&gt; &#x41;</a>\n  <b>\xc3\xbc\xc3\xa7</b>", {}});
    all.push_back({QStringLiteral("a.html"), QString(), "<html><head><title>t</title></head><body><ul><li>bir</li></ul></body></html>", {}});
    all.push_back({QStringLiteral("a.txt"), QString(), "Latin-1 G\xfcnayd\xfdn sat\xfdr\tve\r\n\r\n\r\nbo\xfe" "luk", {}});
    all.push_back({QStringLiteral("a.pdf"), QString(), "%PDF-1.4\n1 0 obj<</Length 20>>stream\nBT (Merhaba) Tj ET\nendstream\nendobj\n", {}});
    return all;
}

const QList<QByteArray> &tokens()
{
    static const QList<QByteArray> all = {
        "\\'fc", "\\'", "\\u351?", "\\u-10179?", "\\u99999999", "\\uc0", "\\uc5", "\\ansicpg932", "\\ansicpg1", "{\\*", "{", "}",
        "\\par ", "\\tab", "\\bin999999 ", "\\\\", "\\", "<w:p>", "</w:p>", "<w:tab/>", "<w:br/>", "</c>", "</row>", "<v>",
        "</v>", "<", ">", "/>", "&#x", "&#", "&amp;", "&lt;", ";", "&#x110000;", "&#1114111;", "<?xml", "?>", "PK\x03\x04",
        "PK\x01\x02", "PK\x05\x06", "stream\n", "endstream", "\xc3", "\xff", "\xfd", "\xef\xbf\xbd", QByteArray(1, '\0'),
        "\r\n", "\n\n\n", "  ", "\x01", "1 ", "a ", "=?UTF-8?B?", "?=", "\r\n--x\r\n", "Content-Type: text/plain\r\n",
    };
    return all;
}

QByteArray mutateBytes(fuzzdriver::Random &random, QByteArray s, const std::vector<Sample> &pool)
{
    const int steps = 1 + random.pick(6);
    for (int i = 0; i < steps; ++i) {
        const qsizetype at = s.isEmpty() ? 0 : random.pick(int(s.size()) + 1);
        switch (random.pick(7)) {
        case 0:
        case 1:
            s.insert(at, tokens()[random.pick(int(tokens().size()))]);
            break;
        case 2:
            s.remove(at, 1 + random.pick(32));
            break;
        case 3: { // a chunk repeated: long runs, deep nesting
            const QByteArray chunk = s.mid(at, 1 + random.pick(24));
            const int times = random.pick(20) == 0 ? 1000 + random.pick(20000) : 1 + random.pick(20);
            if (!chunk.isEmpty() && chunk.size() * times < kMaxLength)
                s.insert(at, chunk.repeated(times));
            break;
        }
        case 4: { // splice from another sample
            const QByteArray &other = pool[std::size_t(random.pick(int(pool.size())))].bytes;
            s.insert(at, other.mid(random.pick(int(other.size()) + 1), random.pick(256)));
            break;
        }
        case 5:
            if (!s.isEmpty())
                s[qMin(at, s.size() - 1)] = char(random.pick(256));
            break;
        default:
            s.truncate(at);
            break;
        }
        if (s.size() > kMaxLength)
            s.truncate(kMaxLength);
    }
    return s;
}

// One round: the bytes of a file mutated, or one part of an archive mutated and packed again.
std::optional<Sample> mutateSample(fuzzdriver::Random &random, const Sample &base, const std::vector<Sample> &pool)
{
    Sample sample = base;
    if (!base.entries.isEmpty() && random.pick(2) == 0) {
        const int k = random.pick(int(base.entries.size()));
        sample.entries[k].data = mutateBytes(random, base.entries[k].data, pool);
        if (random.pick(8) == 0)
            sample.entries[k].name = QString::fromUtf8(mutateBytes(random, base.entries[k].name.toUtf8(), pool));
        try {
            sample.bytes = testzip::make(sample.entries);
        } catch (const std::exception &) {
            return std::nullopt; // a mutated name libzip refuses to write
        }
    } else {
        sample.bytes = mutateBytes(random, base.bytes, pool);
        sample.entries.clear();
    }
    return sample;
}

void fail(const char *what)
{
    throw std::logic_error(what);
}

void checkText(const QString &text)
{
    if (text.size() > AttachmentText::kMaxChars)
        fail("text longer than the limit");
    if (text.isEmpty())
        return;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u <= 0x08 || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F) || u == 0x7F || u == 0xFFFD)
            fail("control or replacement character left in the text");
    }
    if (text.contains(QStringLiteral("\n\n\n")) || text.contains(QStringLiteral("  ")) || text.contains(u'\t'))
        fail("white space not folded");
    if (text.front().isSpace() || (text.size() < AttachmentText::kMaxChars && text.back().isSpace()))
        fail("white space at an end");
    // A lone surrogate may come from the input; a cut text never ends in a high one.
    if (text.size() == AttachmentText::kMaxChars && text.back().isHighSurrogate())
        fail("surrogate pair split");
}

// Readers may throw on malformed input; anything but a standard exception is a fault.
template <typename F>
void reader(F f)
{
    try {
        f();
    } catch (const std::exception &) {
    }
}

void checkSample(const Sample &sample)
{
    using namespace AttachmentText;
    checkText(extract(sample.filename, sample.mime, sample.bytes));
    for (const char *name : {"x.txt", "x.rtf", "x.docx", "x.xlsx", "x.pptx", "x.odp", "x.eml", "x.xml", "x.htm"})
        checkText(extract(QString::fromLatin1(name), QString(), sample.bytes));
    const QString text = QString::fromUtf8(sample.bytes);
    reader([&] { rtf(text); });
    reader([&] { xmlText(text); });
    reader([&] { entities(text); });
    (void)decodeText(sample.bytes);
    (void)natural(text);
    (void)clean(text, text.left(text.size() / 2));
}

Sample readReplay(const QString &path)
{
    QFile f(path);
    Sample s;
    if (!f.open(QIODevice::ReadOnly))
        return s;
    s.filename = QString::fromUtf8(f.readLine()).trimmed();
    s.mime = QString::fromUtf8(f.readLine()).trimmed();
    s.bytes = f.readAll();
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    fuzzdriver::Target<Sample> target;
    target.name = "extract_fuzz";
    target.failureStem = "extract-fuzz-failure";
    target.failureSuffix = ".bin";
    target.seeds = [](const QString &) { return seeds(); };
    target.readReplay = readReplay;
    target.bytes = [](const Sample &s) { return s.filename.toUtf8() + '\n' + s.mime.toUtf8() + '\n' + s.bytes; };
    target.check = [](const Sample &sample, std::uint64_t) { checkSample(sample); };
    target.mutate = [](fuzzdriver::Random &random, const Sample &base, const std::vector<Sample> &,
                       const std::vector<Sample> &pool) { return mutateSample(random, base, pool); };
    target.size = [](const Sample &s) { return s.bytes.size(); };
    return fuzzdriver::run(argc, argv, target);
}
