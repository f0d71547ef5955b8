// PDF text without an object parser: the streams are found by their keywords, their
// dictionaries by the nearest "obj" before them, and the file's bytes double as its Latin-1 text
// (one character per byte), so every position below is a byte offset.

#include "extract/attachment_text.h"
#include "extract/pdf_text_internal.h"

#include <zlib.h>

#include <climits>
#include <string_view>
#include <vector>

namespace AttachmentText::pdfdetail {
namespace {

constexpr std::string_view kStream = "stream";
constexpr std::string_view kEndStream = "endstream";

// One inflate attempt; true when the data is a complete stream of that kind, or when it reached
// maxOut bytes before its end.
bool inflateAs(QByteArrayView in, int windowBits, qsizetype maxOut, QByteArray &out)
{
    z_stream zs{};
    if (inflateInit2(&zs, windowBits) != Z_OK)
        return false;
    const char *next = in.data();
    qsizetype leftIn = in.size();
    out.resize(qMin(maxOut, qMax<qsizetype>(64 * 1024, qMin<qsizetype>(in.size(), maxOut / 4) * 4)));
    qsizetype have = 0;
    bool ok = false;
    while (true) {
        if (have == out.size()) {
            if (out.size() >= maxOut) {
                ok = true; // capped: the first maxOut bytes stand for the stream
                break;
            }
            out.resize(qMin(maxOut, out.size() * 2));
        }
        if (zs.avail_in == 0 && leftIn > 0) {
            const uInt chunk = uInt(qMin<qsizetype>(leftIn, UINT_MAX / 2));
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(next));
            zs.avail_in = chunk;
            next += chunk;
            leftIn -= chunk;
        }
        const uInt room = uInt(qMin<qsizetype>(out.size() - have, UINT_MAX / 2));
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + have);
        zs.avail_out = room;
        const int ret = ::inflate(&zs, Z_NO_FLUSH);
        have += qsizetype(room - zs.avail_out);
        if (ret == Z_STREAM_END) {
            ok = true; // whatever follows the end (the line break before endstream) is ignored
            break;
        }
        if (ret == Z_OK)
            continue;
        if (ret == Z_BUF_ERROR && zs.avail_out == 0)
            continue;
        break; // a data error, or the input ended before the stream did
    }
    inflateEnd(&zs);
    out.resize(ok ? have : 0);
    return ok;
}

bool hasOtherFilter(std::string_view dict)
{
    constexpr std::string_view key = "/Filter";
    size_t at = 0;
    while ((at = dict.find(key, at)) != std::string_view::npos) {
        size_t j = at + key.size();
        while (j < dict.size() && isSpace(dict[j]))
            ++j;
        if (j < dict.size() && dict[j] == '/')
            return true;
        at += key.size();
    }
    return false;
}

bool contains(QByteArrayView text, std::string_view what)
{
    return std::string_view(text.data(), size_t(text.size())).find(what) != std::string_view::npos;
}

// A stream with text for the second pass. Inflated text is kept up to a budget; beyond it only
// the position is kept and the stream is inflated again, with the same cap, when its turn comes.
struct TextStream {
    qsizetype start = 0;
    qsizetype length = 0;
    bool flate = false;
    qsizetype cap = 0;
    QByteArray inflated;
    bool held = false;
    int object = -1; // its object number, when known
};

} // namespace

QByteArray inflate(QByteArrayView bytes, qsizetype maxOut)
{
    QByteArray out;
    if (maxOut <= 0)
        return out;
    if (inflateAs(bytes, 15, maxOut, out) || inflateAs(bytes, -15, maxOut, out))
        return out;
    return {};
}

QString readPdf(const QByteArray &bytes, const Limits &limits)
{
    const std::string_view file(bytes.constData(), size_t(bytes.size()));
    constexpr size_t npos = std::string_view::npos;
    CharMap map; // the whole file's, for strings whose font is not found
    SimpleEncoding encoding;
    readEncodings(bytes, encoding); // the objects outside compressed streams
    ObjectIndex objects;
    objects.addText(file);
    QHash<int, CharMap> toUnicode; // each ToUnicode stream's own map, by object
    int ownEntries = 0;
    std::vector<TextStream> texts;
    qsizetype inflatedTotal = 0;
    qsizetype heldTotal = 0;

    // The nearest "obj" before each stream: content starts only grow, so one forward walk
    // over the "obj" positions serves every stream.
    size_t nextObj = file.find("obj");
    size_t lastObj = npos;

    size_t pos = 0;
    while (true) {
        const size_t keyword = file.find(kStream, pos);
        if (keyword == npos)
            break;
        size_t lineEnd = keyword + kStream.size();
        if (lineEnd < file.size() && file[lineEnd] == '\r')
            ++lineEnd;
        if (lineEnd >= file.size() || file[lineEnd] != '\n') {
            pos = keyword + 1;
            continue;
        }
        const size_t contentStart = lineEnd + 1;
        const size_t end = file.find(kEndStream, contentStart);
        if (end == npos)
            break; // the streams before it are still read
        pos = end + kEndStream.size();

        // No "obj" can begin inside "stream" and its line break, so those before the keyword
        // are all that start at or before the content start.
        while (nextObj != npos && nextObj < keyword) {
            lastObj = nextObj;
            nextObj = file.find("obj", nextObj + 1);
        }
        std::string_view dict;
        std::optional<int> object;
        if (lastObj != npos && contentStart - lastObj < size_t(kDictWindow)) {
            dict = file.substr(lastObj, keyword - lastObj);
            object = objectNumberAt(file, lastObj);
        }

        const QByteArrayView stored(bytes.constData() + contentStart, qsizetype(end - contentStart));
        const bool image = dict.find("/Subtype /Image") != npos || dict.find("/Subtype/Image") != npos;
        const bool flate = dict.find("/FlateDecode") != npos;
        // Images first, whatever their filter: their data never holds text, and inflating it
        // would only cost time and let pixel bytes pass for text operators.
        if (image || (!flate && hasOtherFilter(dict)))
            continue;
        QByteArray inflated;
        qsizetype cap = 0;
        QByteArrayView content = stored;
        if (flate) {
            cap = qMin(limits.streamBytes, limits.fileBytes - inflatedTotal);
            if (cap <= 0)
                continue; // the file's budget is spent: a bomb gets no further
            inflated = inflate(stored, cap);
            inflatedTotal += inflated.size();
            content = inflated;
            readEncodings(content, encoding); // object streams hold font dictionaries too
            if (dict.find("/ObjStm") != npos)
                objects.addObjectStream(dict, inflated);
        }
        if (content.isEmpty())
            continue;
        if (contains(content, "beginbfchar") || contains(content, "beginbfrange")) {
            readCharMap(content, map, limits.mapEntries);
            if (object && ownEntries < limits.mapEntries) {
                CharMap own;
                readCharMap(content, own, limits.mapEntries - ownEntries);
                ownEntries += own.entriesSet;
                toUnicode.insert(*object, std::move(own));
            }
        }
        if (!contains(content, "BT"))
            continue;
        TextStream text;
        text.start = qsizetype(contentStart);
        text.length = stored.size();
        text.flate = flate;
        text.cap = cap;
        text.object = object.value_or(-1);
        if (flate && heldTotal + inflated.size() <= limits.cachedBytes) {
            heldTotal += inflated.size();
            text.inflated = std::move(inflated);
            text.held = true;
        }
        texts.push_back(std::move(text));
    }

    // The maps are whole only now: a map anywhere in the file applies to every string.
    map.bytes = byteTable(encoding);
    const Fonts fonts = readFonts(objects, toUnicode, map);
    QString out;
    for (TextStream &text : texts) {
        const QByteArrayView stored(bytes.constData() + text.start, text.length);
        QByteArray again;
        QByteArrayView content = stored;
        if (text.held)
            content = text.inflated;
        else if (text.flate)
            content = again = inflate(stored, text.cap);
        const bool more = textPass(content, map, out, limits.maxChars, fonts.forStream(text.object));
        text.inflated.clear();
        if (!more)
            break; // the output is full: nothing more is inflated
    }
    return out;
}

} // namespace AttachmentText::pdfdetail

namespace AttachmentText {

QString pdf(const QByteArray &bytes)
{
    return pdfdetail::readPdf(bytes);
}

} // namespace AttachmentText
