#pragma once
#include "core/export.h"
#include "core/hex_digit.h"
#include "extract/attachment_text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <limits>
#include <list>
#include <optional>
#include <string_view>
#include <vector>

// The steps of the PDF text reader, reachable for tests. The reader needs no object parser: it
// cuts stream contents out of the file by position, inflates them, builds each font's character
// map and byte table from its ToUnicode map and encoding (and one of each for the whole file, for
// strings whose font is not found), and collects the strings shown inside text objects.
namespace AttachmentText::pdfdetail {

// Bounds that keep a hostile file from costing more than a real one. Tests scale them down.
struct Limits {
    qsizetype streamBytes = qsizetype(16) << 20; // inflated bytes of one stream
    qsizetype fileBytes = qsizetype(64) << 20;   // inflated bytes of all streams of a file
    qsizetype cachedBytes = qsizetype(8) << 20;  // inflated text streams kept between the passes
    int mapEntries = 100'000;                    // character map entries set in total
    int maxChars = kMaxChars;                    // the output stops once it holds more
};

// PDF white space, and the value of a hex digit (-1 for anything else).
inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}


inline constexpr int kMaxRangeWidth = 5'000;
inline constexpr int kDictWindow = 4'000;

// A character map: one per font, and one for the whole file that serves strings whose font is
// not found. Only codes up to 0xFFFF are stored: longer codes can never be looked up, and a
// missing entry decodes like no map at all.
using CodeMap = QHash<quint32, QString>;

struct CharMap {
    CodeMap codes;
    bool wide = false; // some source code has four or more hex digits (two-byte codes)
    int entriesSet = 0;
    // The text of each one-byte code that the ToUnicode maps leave alone, from the simple
    // fonts' encodings; empty when the file has none, and then a byte is its Latin-1 character.
    std::vector<QString> bytes;
};

// What the file's simple fonts say about their one-byte codes: the glyph names of every
// /Differences array (a later array replaces an earlier one's code) and the base encodings
// named (/WinAnsiEncoding, /MacRomanEncoding, /StandardEncoding, as the charset that decodes
// them).
struct SimpleEncoding {
    QHash<int, QString> differences;
    QSet<QByteArray> bases;
};

// Adds the encodings found in one piece of the file (its object text or an inflated stream).
TOLVI_EXPORT void readEncodings(QByteArrayView text, SimpleEncoding &encoding);
// The 256 entries of CharMap::bytes: a code's glyph from the arrays, else its character in the
// base encoding when the file names exactly one, else its Latin-1 character. Empty when the file
// has no array and no single base.
TOLVI_EXPORT std::vector<QString> byteTable(const SimpleEncoding &encoding);
// The text of a glyph name through the standard glyph list: the names of Latin letters
// (accented ones included), digits, punctuation, signs and ligatures, uniXXXX and uXXXX[XX],
// ligatures joined with "_" and variants after "."; null for a name it does not know.
TOLVI_EXPORT QString glyphText(QByteArrayView name);

// The texts of the file's objects by number (the dictionary of a stream object, up to its
// "stream"), from the file itself and from its compressed object streams.
class TOLVI_EXPORT ObjectIndex {
public:
    // Every "N G obj" of the text; an object met before keeps its text.
    void addText(std::string_view text);
    // The objects of an inflated object stream (its dictionary gives /N and /First).
    void addObjectStream(std::string_view dict, QByteArray content);
    std::string_view text(int number) const;
    const QHash<int, std::string_view> &texts() const { return texts_; }

private:
    QHash<int, std::string_view> texts_;
    std::list<QByteArray> held_; // the inflated object streams the texts point into
};

// The number N of the object whose "N G obj" has its keyword at text[keyword].
TOLVI_EXPORT std::optional<int> objectNumberAt(std::string_view text, size_t keyword);

// Resource names of fonts ("F1") and the font objects they stand for.
using FontNames = QHash<QByteArray, int>;

// Each font's own tables and which names the content streams use for them. A stream whose page
// is not found takes the names of every resource dictionary of the file (the first one wins).
struct TOLVI_EXPORT Fonts {
    QHash<int, CharMap> maps;       // font object → its ToUnicode map and one-byte encoding
    QHash<int, FontNames> namesOf;  // content stream (or form) object → its font names
    FontNames anyNames;
    // The tables a content stream selects with Tf, by name.
    QHash<QByteArray, const CharMap *> forStream(int object) const;
};

// The fonts of the indexed objects; toUnicode holds the map of each ToUnicode stream by object.
// A font whose ToUnicode stream is not among them takes the codes of fileMap.
TOLVI_EXPORT Fonts readFonts(const ObjectIndex &objects, const QHash<int, CharMap> &toUnicode,
                             const CharMap &fileMap);

// The whole reader with explicit bounds; pdf(bytes) is this with the defaults.
TOLVI_EXPORT QString readPdf(const QByteArray &bytes, const Limits &limits = {});

// zlib stream, else raw deflate; empty when neither inflates. At most maxOut bytes: a stream
// that inflates beyond that gives its first maxOut bytes.
TOLVI_EXPORT QByteArray inflate(QByteArrayView bytes, qsizetype maxOut = Limits{}.streamBytes);

// Adds the bfchar and bfrange sections of one stream to the map. Throws Failure for a range
// that reaches beyond U+10FFFF.
TOLVI_EXPORT void readCharMap(QByteArrayView stream, CharMap &map, int maxEntries = Limits{}.mapEntries);

// The text of the UTF-16 code units spelled by hex digits (groups of four; a lone pair of two
// digits is one unit).
TOLVI_EXPORT QString utf16Hex(QByteArrayView digits);

// The text shown by the operators of one content stream, appended to out; false once out holds
// more than maxChars characters. Strings decode through map, or after a Tf through the tables
// of the font it names in fonts (map again for a name not there).
TOLVI_EXPORT bool textPass(QByteArrayView stream, const CharMap &map, QString &out, int maxChars = kMaxChars,
                           const QHash<QByteArray, const CharMap *> &fonts = {});

// The text of a string's bytes. A map entry can be long, so the text stops growing once it
// holds more than limit characters.
inline constexpr qsizetype kNoLimit = std::numeric_limits<qsizetype>::max();
TOLVI_EXPORT QString decodeLiteral(QByteArrayView content, const CharMap &map, qsizetype limit = kNoLimit);
TOLVI_EXPORT QString decodeHex(QByteArrayView content, const CharMap &map, qsizetype limit = kNoLimit);
TOLVI_EXPORT QString mapBytes(QByteArrayView bytes, const CharMap &map, qsizetype limit = kNoLimit);

} // namespace AttachmentText::pdfdetail
