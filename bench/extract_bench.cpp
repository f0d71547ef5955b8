// Attachment text benchmark: how fast AttachmentText::extract reads large attachments and how
// much memory it takes. It writes a PDF (many pages of Turkish text in compressed content
// streams, two-byte codes through a ToUnicode map), a DOCX and an XLSX of about --mb MiB each,
// then extracts each one in a fresh child process of its own, so that every peak memory figure
// belongs to one format: the resident size after reading the file, its peak during the
// extractions, and the difference. One compact JSON line per format.
//
//   extract_bench [--mb N] [--repeats N] [--only pdf|docx|xlsx]
//
// Files live in a fresh temporary folder (TMPDIR decides where). Other arguments are ignored,
// so scripts/bench can pass the same ones to every program.

#include "bench_support.h"
#include "extract/attachment_text.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

struct Options {
    double mb = 10;
    int repeats = 3;
    std::string only;
    // Child mode: extract one file and print its line.
    std::string childFormat;
    QString childFile;
};

// Resident memory from /proc/self/status ("VmHWM" is the peak, "VmRSS" the current size). The
// peak of getrusage would not do: it carries over the parent's size through fork and exec.
double statusMb(const char *key)
{
    const std::optional<long> kb = procStatusField(key);
    return kb ? *kb / 1024.0 : -1;
}


// Turkish-looking words from syllables, drawn at random so the text compresses like prose
// rather than like a repeated sentence.
class Words {
public:
    explicit Words(unsigned seed) : rng_(seed) {}

    QString word()
    {
        static const char16_t *const syllables[] = {
            u"ka", u"le", u"mi", u"şı", u"ğa", u"çe", u"dü", u"rö", u"ya", u"zi", u"bu", u"ta", u"ne", u"lı", u"gö",
            u"sü", u"ar", u"en", u"iş", u"ol", u"ün", u"ça", u"ma", u"de", u"ri", u"ko", u"lar", u"ler", u"dir",
            u"mak", u"mek", u"çık", u"yor", u"sın", u"ğı", u"İs", u"Ö", u"Ü", u"Ş", u"Ç"};
        QString w;
        const int n = 1 + int(rng_() % 4);
        for (int i = 0; i < n; ++i)
            w += QString::fromUtf16(syllables[rng_() % std::size(syllables)]);
        return w;
    }
    QString sentence(int words)
    {
        QString s;
        for (int i = 0; i < words; ++i) {
            if (i)
                s += u' ';
            s += word();
        }
        return s + u'.';
    }
    unsigned next() { return unsigned(rng_()); }

private:
    std::mt19937 rng_;
};

QByteArray zlibBytes(const QByteArray &data)
{
    return qCompress(data, 6).mid(4); // qCompress puts the length in front of the zlib stream
}

// The PDF: a two-byte font whose glyph codes are the characters' own positions in a small
// table, a ToUnicode map of bfchar entries for them, and one compressed content stream per
// page with TJ arrays of hex strings and kerning.
QByteArray makePdf(qsizetype target)
{
    Words words(7);
    QString alphabet = QStringLiteral(" .abcçdefgğhıijklmnoöprsştuüvyzİÖÜŞÇABCDEFGHIJKLMNOPRSTUVYZ");
    std::vector<int> codeOf(0x10000, 0);
    QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    cmap += QByteArray::number(alphabet.size()) + " beginbfchar\n";
    for (int i = 0; i < alphabet.size(); ++i) {
        codeOf[alphabet[i].unicode()] = i + 3;
        cmap += QStringLiteral("<%1> <%2>\n").arg(i + 3, 4, 16, QChar(u'0')).arg(alphabet[i].unicode(), 4, 16, QChar(u'0')).toLatin1();
    }
    cmap += "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

    QByteArray out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    int object = 1;
    auto add = [&out, &object](const QByteArray &dict, const QByteArray *stream) {
        out += QByteArray::number(object++) + " 0 obj\n" + dict;
        if (stream)
            out += "\nstream\n" + *stream + "\nendstream";
        out += "\nendobj\n";
    };
    const QByteArray packedMap = zlibBytes(cmap);
    add("<< /Type /Catalog /Pages 2 0 R >>", nullptr);
    add("<< /Type /Pages /Count 0 /Kids [] >>", nullptr);
    add("<< /Type /Font /Subtype /Type0 /BaseFont /Sans /Encoding /Identity-H /ToUnicode 4 0 R >>", nullptr);
    add("<< /Filter /FlateDecode /Length " + QByteArray::number(packedMap.size()) + " >>", &packedMap);
    while (out.size() < target) {
        QByteArray content = "BT\n/F1 10 Tf\n12 TL\n56 780 Td\n";
        for (int line = 0; line < 60; ++line) {
            const QString text = words.sentence(8 + int(words.next() % 6));
            content += '[';
            QByteArray hex = "<";
            for (const QChar c : text) {
                hex += QByteArray::number(codeOf[c.unicode()], 16).rightJustified(4, '0');
                if (words.next() % 9 == 0) {
                    content += hex + "> -" + QByteArray::number(words.next() % 40);
                    hex = " <";
                }
            }
            content += hex + ">] TJ T*\n";
        }
        content += "ET\n";
        const QByteArray packed = zlibBytes(content);
        add("<< /Length " + QByteArray::number(packed.size()) + " /Filter /FlateDecode >>", &packed);
        add("<< /Type /Page /Parent 2 0 R /Contents " + QByteArray::number(object - 1)
                + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>",
            nullptr);
    }
    return out + "trailer\n<< /Root 1 0 R /Size " + QByteArray::number(object) + " >>\n%%EOF\n";
}

QByteArray xmlEscape(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// One ZIP archive from (name, content) entries; libzip reads the buffers at zip_close.
bool writeZip(const QString &path, const std::vector<std::pair<QByteArray, QByteArray>> &entries)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return false;
    for (const auto &[name, data] : entries) {
        zip_source_t *source = zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
        if (!source || zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(zip);
            return false;
        }
    }
    return zip_close(zip) == 0;
}

// Grows an XML part until its deflated size reaches the target; deflate of prose shrinks a
// few times, so the text is measured compressed.
template <typename Chunk>
QByteArray grow(qsizetype target, Chunk chunk)
{
    QByteArray xml;
    qsizetype packed = 0;
    while (packed < target) {
        QByteArray block;
        while (block.size() < 1 << 20)
            block += chunk();
        packed += zlibBytes(block).size();
        xml += block;
    }
    return xml;
}

QByteArray makeDocx(qsizetype target)
{
    Words words(11);
    const QByteArray body = grow(target, [&words] {
        return "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>" + xmlEscape(words.sentence(3))
               + "</w:t></w:r><w:r><w:t xml:space=\"preserve\"> " + xmlEscape(words.sentence(14))
               + "</w:t></w:r><w:r><w:tab/><w:t>" + xmlEscape(words.sentence(6)) + "</w:t></w:r></w:p>\n";
    });
    const QByteArray ns = " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document" + ns + "><w:body>\n" + body
           + "</w:body></w:document>\n";
}

std::vector<std::pair<QByteArray, QByteArray>> docxEntries(qsizetype target)
{
    Words words(13);
    const QByteArray ns = " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    return {
        {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"word/document.xml", makeDocx(target)},
        {"word/header1.xml", "<w:hdr" + ns + "><w:p><w:r><w:t>" + xmlEscape(words.sentence(5)) + "</w:t></w:r></w:p></w:hdr>"},
        {"word/footer1.xml", "<w:ftr" + ns + "><w:p><w:r><w:t>Sayfa</w:t></w:r></w:p></w:ftr>"},
    };
}

std::vector<std::pair<QByteArray, QByteArray>> xlsxEntries(qsizetype target)
{
    Words words(17);
    // Half of the bytes in shared strings, half in sheet cells that point at them or hold numbers.
    int strings = 0;
    const QByteArray shared = grow(target / 2, [&] {
        ++strings;
        return "<si><t>" + xmlEscape(words.sentence(2 + int(words.next() % 5))) + "</t></si>";
    });
    std::vector<std::pair<QByteArray, QByteArray>> entries = {
        {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\""
                                     + QByteArray::number(strings) + "\">" + shared + "</sst>"},
    };
    int row = 0;
    const QByteArray cells = grow(target / 2, [&] {
        ++row;
        const QByteArray r = QByteArray::number(row);
        return "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"s\"><v>" + QByteArray::number(words.next() % qMax(1, strings))
               + "</v></c><c r=\"B" + r + "\"><v>" + QByteArray::number(words.next() % 100000) + "."
               + QByteArray::number(words.next() % 100) + "</v></c><c r=\"C" + r + "\" t=\"s\"><v>"
               + QByteArray::number(words.next() % qMax(1, strings)) + "</v></c></row>";
    });
    entries.push_back({"xl/worksheets/sheet1.xml",
                       "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                           + cells + "</sheetData></worksheet>"});
    return entries;
}

int runChild(const Options &options)
{
    QFile file(options.childFile);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "extract_bench: cannot read %s\n", qPrintable(options.childFile));
        return 1;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    const double baseline = statusMb("VmRSS:");
    resetPeakRss();
    const QString name = QStringLiteral("ek.") + QString::fromStdString(options.childFormat);
    std::vector<double> seconds;
    qsizetype chars = 0;
    for (int i = 0; i < std::max(1, options.repeats); ++i) {
        QElapsedTimer timer;
        timer.start();
        const QString text = AttachmentText::extract(name, QStringLiteral("application/octet-stream"), bytes);
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
        chars = text.size();
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    const double mb = double(bytes.size()) / (1024.0 * 1024.0);
    const double peak = statusMb("VmHWM:");
    std::printf("{\"scenario\":\"extract_%s\",\"file_mb\":%.2f,\"repeats\":%zu,\"median_s\":%.4f,\"mb_per_s\":%.1f,"
                "\"peak_rss_mb\":%.1f,\"baseline_rss_mb\":%.1f,\"extract_rss_mb\":%.1f,\"chars\":%lld,%s}\n",
                options.childFormat.c_str(), mb, seconds.size(), median, mb / median, peak, baseline, peak - baseline,
                static_cast<long long>(chars), qPrintable(noGoalFields()));
    return chars > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mb" && i + 1 < argc)
            options.mb = std::atof(argv[++i]);
        else if (arg == "--repeats" && i + 1 < argc)
            options.repeats = std::atoi(argv[++i]);
        else if (arg == "--only" && i + 1 < argc)
            options.only = argv[++i];
        else if (arg == "--child" && i + 2 < argc) {
            options.childFormat = argv[++i];
            options.childFile = QString::fromLocal8Bit(argv[++i]);
        }
    }
    if (!options.childFormat.empty())
        return runChild(options);

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "extract_bench: no temporary folder\n");
        return 1;
    }
    const qsizetype target = qsizetype(options.mb * 1024 * 1024);
    int status = 0;
    for (const std::string format : {"pdf", "docx", "xlsx"}) {
        if (!options.only.empty() && options.only != format)
            continue;
        const QString path = dir.filePath(QStringLiteral("input.") + QString::fromStdString(format));
        bool written = false;
        if (format == "pdf") {
            QFile f(path);
            written = f.open(QIODevice::WriteOnly) && f.write(makePdf(target)) >= 0;
        } else {
            written = writeZip(path, format == "docx" ? docxEntries(target) : xlsxEntries(target));
        }
        if (!written) {
            std::fprintf(stderr, "extract_bench: cannot write %s\n", qPrintable(path));
            status = 1;
            continue;
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), QString::fromStdString(format), path, QStringLiteral("--repeats"),
                     QString::number(options.repeats)});
        child.waitForFinished(-1);
        std::fputs(child.readAllStandardOutput().constData(), stdout);
        std::fflush(stdout);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::fprintf(stderr, "extract_bench: %s failed\n", format.c_str());
            status = 1;
        }
        QFile::remove(path);
    }
    return status;
}
