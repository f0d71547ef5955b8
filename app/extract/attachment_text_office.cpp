#include "extract/attachment_text.h"

#include <QStringDecoder>
#include <QStringView>

#include <algorithm>
#include <stdexcept>
#include <vector>
#include <zip.h>

// Office Open XML and OpenDocument files are ZIP archives of XML parts. The archive is read
// from memory; every entry is inflated in chunks under a running limit, so an entry whose
// declared size lies, or that inflates a thousandfold, never costs more than the limits in
// the header.

namespace AttachmentText {

namespace {

constexpr qint64 kChunk = 64 * 1024;

struct ZipArchive {
    zip_t *zip = nullptr;
    ~ZipArchive()
    {
        if (zip)
            zip_discard(zip);
    }
};

struct ZipFile {
    zip_file_t *file = nullptr;
    ~ZipFile()
    {
        if (file)
            zip_fclose(file);
    }
};

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// prefix, digits (at least minDigits of them), ".xml", and nothing else.
bool matchesNumbered(QStringView name, QStringView prefix, int minDigits)
{
    if (name.size() < prefix.size() + 4 || !name.startsWith(prefix) || !name.endsWith(u".xml"))
        return false;
    const QStringView middle = name.mid(prefix.size(), name.size() - prefix.size() - 4);
    if (middle.size() < minDigits)
        return false;
    return std::all_of(middle.begin(), middle.end(), isAsciiDigit);
}

enum class Kind { None, Part, Sheet };

Kind wanted(const QString &extension, const QString &lowerName)
{
    const QStringView name(lowerName);
    if (extension == u"docx" || extension == u"docm" || extension == u"dotx") {
        if (name == u"word/document.xml")
            return Kind::Part;
        for (QStringView prefix : {u"word/header", u"word/footer", u"word/footnotes", u"word/endnotes"}) {
            if (matchesNumbered(name, prefix, 0))
                return Kind::Part;
        }
        return Kind::None;
    }
    if (extension == u"xlsx" || extension == u"xlsm") {
        if (name == u"xl/sharedstrings.xml")
            return Kind::Part;
        return matchesNumbered(name, u"xl/worksheets/sheet", 1) ? Kind::Sheet : Kind::None;
    }
    if (extension == u"pptx" || extension == u"pptm") {
        return matchesNumbered(name, u"ppt/slides/slide", 1) || matchesNumbered(name, u"ppt/notesslides/notesslide", 1)
            ? Kind::Part
            : Kind::None;
    }
    return name == u"content.xml" ? Kind::Part : Kind::None;
}

// A cell value that is one digit with at most signs and points around it: a shared-string
// index, a small number or a boolean. Such a value would count as a one-character word.
bool isShortNumber(QStringView value)
{
    int digits = 0;
    for (QChar c : value) {
        if (c.isDigit())
            ++digits;
        else if (c.isLetterOrNumber())
            return false;
    }
    return digits == 1;
}

// A worksheet's XML with the content of its short numeric value elements ("v", with or without
// a prefix) left out; everything else unchanged.
QString withoutShortNumbers(const QString &xml)
{
    QString out;
    out.reserve(xml.size());
    const QStringView view(xml);
    qsizetype i = 0;
    while (i < xml.size()) {
        const qsizetype lt = xml.indexOf(u'<', i);
        const qsizetype gt = lt < 0 ? -1 : xml.indexOf(u'>', lt + 1);
        if (gt < 0) {
            out += view.mid(i);
            break;
        }
        out += view.mid(i, gt + 1 - i);
        i = gt + 1;
        const QStringView name = view.mid(lt + 1, gt - lt - 1);
        if (name != u"v" && !(name.endsWith(u":v") && !name.contains(u' ') && !name.startsWith(u'/')))
            continue;
        const qsizetype next = xml.indexOf(u'<', i);
        if (next < 0)
            continue;
        const QStringView rest = view.mid(next);
        if (rest.startsWith(u"</") && rest.mid(2).startsWith(name) && rest.mid(2 + name.size()).startsWith(u'>')
            && isShortNumber(view.mid(i, next - i)))
            i = next;
    }
    return out;
}

struct Entry {
    zip_uint64_t index;
    QString name;
    QString key;
    Kind kind;
};

// The entry's bytes, at most `allowance` of them; reading stops there whatever the archive
// declares.
QByteArray readEntry(zip_t *zip, zip_uint64_t index, qint64 allowance)
{
    ZipFile file;
    file.file = zip_fopen_index(zip, index, 0);
    if (!file.file)
        throw std::runtime_error("archive entry does not open");
    QByteArray data;
    while (data.size() < allowance) {
        const qint64 want = std::min<qint64>(kChunk, allowance - data.size());
        const qsizetype at = data.size();
        data.resize(at + want);
        const zip_int64_t got = zip_fread(file.file, data.data() + at, zip_uint64_t(want));
        if (got < 0)
            throw std::runtime_error("archive entry does not read");
        data.resize(at + got);
        if (got == 0)
            break;
    }
    return data;
}

} // namespace

OfficeText officeText(const QString &extension, const QByteArray &bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(bytes.isEmpty() ? nullptr : bytes.constData(),
                                                    zip_uint64_t(bytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        throw std::runtime_error("archive source");
    }
    ZipArchive archive;
    archive.zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive.zip) {
        zip_source_free(source);
        throw std::runtime_error("not a ZIP archive");
    }

    const QString ext = extension.toLower();
    const zip_int64_t count = std::min<zip_int64_t>(zip_get_num_entries(archive.zip, 0), kMaxZipEntries);
    std::vector<Entry> entries;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(archive.zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            continue;
        const QString name = QString::fromUtf8(raw);
        if (name.endsWith(u'/'))
            continue;
        const Kind kind = wanted(ext, name.toLower());
        if (kind != Kind::None)
            entries.push_back({zip_uint64_t(i), name, natural(name), kind});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.key < b.key; });

    OfficeText result;
    const bool spreadsheet = ext == u"xlsx" || ext == u"xlsm";
    QString judged;
    qint64 inflated = 0;
    for (const Entry &entry : entries) {
        const qint64 allowance = std::min(kMaxEntryBytes, kMaxArchiveBytes - inflated);
        if (allowance <= 0)
            break;
        QByteArray data = readEntry(archive.zip, entry.index, allowance);
        inflated += data.size();
        if (data.size() >= allowance) // cut: a tag broken off at the end is no text
            data.truncate(data.lastIndexOf('>') + 1);
        const QString xml = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless).decode(data);
        const QString text = xmlText(xml);
        result.text += text;
        result.text += u'\n';
        if (spreadsheet) {
            judged += entry.kind == Kind::Sheet ? xmlText(withoutShortNumbers(xml)) : text;
            judged += u'\n';
        }
        if (result.text.size() > kMaxChars)
            break;
    }
    if (spreadsheet)
        result.judged = std::move(judged);
    return result;
}

} // namespace AttachmentText
