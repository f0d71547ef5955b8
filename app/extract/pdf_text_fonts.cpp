// The fonts of a PDF: each font dictionary's own ToUnicode map and one-byte encoding, and the
// resource names by which content streams select them. Found by keywords in the objects' texts,
// without an object parser; what cannot be tied to a font is left to the file-wide tables.

#include "extract/pdf_text_internal.h"

#include <string_view>

namespace AttachmentText::pdfdetail {
namespace {

constexpr size_t kMaxObjectText = 64 * 1024; // what a dictionary may take of its object
constexpr int kMaxFonts = 2000;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool endsToken(std::string_view s, size_t at)
{
    return at >= s.size() || isSpace(s[at]) || s[at] == '/' || s[at] == '<' || s[at] == '[' || s[at] == '('
           || s[at] == '>' || s[at] == ']';
}

void skipBlanks(std::string_view s, size_t &i)
{
    while (i < s.size() && isSpace(s[i]))
        ++i;
}

// A non-negative integer at s[i]; i ends after it.
std::optional<int> integerAt(std::string_view s, size_t &i)
{
    if (i >= s.size() || !isDigit(s[i]))
        return std::nullopt;
    qint64 value = 0;
    while (i < s.size() && isDigit(s[i])) {
        value = qMin<qint64>(value * 10 + (s[i] - '0'), 1'000'000'000);
        ++i;
    }
    return int(value);
}

// "N G R" at s[i]: the object number N.
std::optional<int> referenceAt(std::string_view s, size_t i)
{
    const std::optional<int> number = integerAt(s, i);
    skipBlanks(s, i);
    if (!number || !integerAt(s, i))
        return std::nullopt;
    skipBlanks(s, i);
    if (i >= s.size() || s[i] != 'R')
        return std::nullopt;
    return number;
}

// The value after the first key of that name as a whole name: where it starts, or npos.
size_t valueAfter(std::string_view s, std::string_view key)
{
    size_t at = 0;
    while ((at = s.find(key, at)) != std::string_view::npos) {
        at += key.size();
        if (!endsToken(s, at))
            continue;
        skipBlanks(s, at);
        return at;
    }
    return std::string_view::npos;
}

// The dictionary "<< … >>" that starts at s[i], nested ones included; empty when none ends.
std::string_view dictAt(std::string_view s, size_t i)
{
    if (s.substr(i, 2) != "<<")
        return {};
    int depth = 0;
    for (size_t j = i; j + 1 < s.size(); ++j) {
        if (s[j] == '<' && s[j + 1] == '<') {
            ++depth;
            ++j;
        } else if (s[j] == '>' && s[j + 1] == '>') {
            ++j;
            if (--depth == 0)
                return s.substr(i, j + 1 - i);
        }
    }
    return {};
}

// The dictionary under a key: written in place, or the text of the object it refers to.
std::string_view dictUnder(std::string_view s, std::string_view key, const ObjectIndex &objects)
{
    const size_t at = valueAfter(s, key);
    if (at == std::string_view::npos)
        return {};
    if (const std::optional<int> ref = referenceAt(s, at))
        return objects.text(*ref);
    return dictAt(s, at);
}

// The object numbers of a /Contents value: one reference or an array of them.
QList<int> contentRefs(std::string_view s)
{
    QList<int> refs;
    size_t at = valueAfter(s, "/Contents");
    if (at == std::string_view::npos)
        return refs;
    if (const std::optional<int> ref = referenceAt(s, at)) {
        refs << *ref;
        return refs;
    }
    if (at >= s.size() || s[at] != '[')
        return refs;
    const size_t close = s.find(']', at);
    const std::string_view array = s.substr(at + 1, close == std::string_view::npos ? 0 : close - at - 1);
    size_t i = 0;
    while (i < array.size()) {
        skipBlanks(array, i);
        if (const std::optional<int> ref = referenceAt(array, i))
            refs << *ref;
        while (i < array.size() && array[i] != 'R')
            ++i;
        ++i;
    }
    return refs;
}

// The pairs "/Name N G R" of a font resource dictionary.
FontNames fontNames(std::string_view dict)
{
    FontNames names;
    size_t i = 0;
    while ((i = dict.find('/', i)) != std::string_view::npos) {
        ++i;
        const size_t start = i;
        while (i < dict.size() && !endsToken(dict, i))
            ++i;
        const QByteArray name(dict.data() + start, qsizetype(i - start));
        size_t j = i;
        skipBlanks(dict, j);
        if (const std::optional<int> ref = referenceAt(dict, j))
            names.insert(name, *ref);
    }
    return names;
}

bool isFontDict(std::string_view s)
{
    const size_t at = valueAfter(s, "/Type");
    return at != std::string_view::npos && s.substr(at, 5) == "/Font" && endsToken(s, at + 5);
}

} // namespace

std::optional<int> objectNumberAt(std::string_view text, size_t keyword)
{
    // "N G obj": walk back over the generation and the number.
    size_t j = keyword;
    while (j > 0 && isSpace(text[j - 1]))
        --j;
    const size_t genEnd = j;
    while (j > 0 && isDigit(text[j - 1]))
        --j;
    if (j == genEnd)
        return std::nullopt;
    while (j > 0 && isSpace(text[j - 1]))
        --j;
    const size_t numEnd = j;
    while (j > 0 && isDigit(text[j - 1]))
        --j;
    if (j == numEnd)
        return std::nullopt;
    return integerAt(text, j);
}

void ObjectIndex::addText(std::string_view text)
{
    constexpr std::string_view kObj = "obj";
    constexpr size_t npos = std::string_view::npos;
    // The next "endobj" and "stream" at or after the current object: both only move forward, so
    // one walk over the text finds every object's end (a search per object from its start would
    // read its whole window again for every object inside it).
    size_t nextEndObj = text.find("endobj");
    size_t nextStream = text.find("stream");
    size_t at = 0;
    while ((at = text.find(kObj, at)) != npos) {
        const size_t keyword = at;
        at += kObj.size();
        if (!endsToken(text, at) || (keyword > 0 && !isSpace(text[keyword - 1])))
            continue;
        const std::optional<int> number = objectNumberAt(text, keyword);
        if (!number)
            continue;
        while (nextEndObj != npos && nextEndObj < at)
            nextEndObj = text.find("endobj", nextEndObj + 1);
        while (nextStream != npos && nextStream < at)
            nextStream = text.find("stream", nextStream + 1);
        const size_t end = qMin(qMin(nextEndObj, nextStream), at + size_t(kMaxObjectText));
        const std::string_view body = text.substr(at, end - at);
        if (number && !texts_.contains(*number))
            texts_.insert(*number, body);
    }
}

void ObjectIndex::addObjectStream(std::string_view dict, QByteArray content)
{
    size_t at = valueAfter(dict, "/N");
    const std::optional<int> count = at == std::string_view::npos ? std::nullopt : integerAt(dict, at);
    at = valueAfter(dict, "/First");
    const std::optional<int> first = at == std::string_view::npos ? std::nullopt : integerAt(dict, at);
    if (!count || !first || qsizetype(*first) > content.size())
        return;
    held_.push_back(std::move(content));
    const std::string_view s(held_.back().constData(), size_t(held_.back().size()));
    // The header: pairs of object number and offset from /First, in order.
    std::vector<std::pair<int, size_t>> entries;
    size_t i = 0;
    for (int k = 0; k < *count && k < 100'000; ++k) {
        skipBlanks(s, i);
        const std::optional<int> number = integerAt(s, i);
        skipBlanks(s, i);
        const std::optional<int> offset = integerAt(s, i);
        if (!number || !offset)
            break;
        entries.emplace_back(*number, size_t(*first) + size_t(*offset));
    }
    for (size_t k = 0; k < entries.size(); ++k) {
        const size_t start = qMin(entries[k].second, s.size());
        const size_t end = k + 1 < entries.size() ? qMax(start, qMin(entries[k + 1].second, s.size())) : s.size();
        if (!texts_.contains(entries[k].first))
            texts_.insert(entries[k].first, s.substr(start, qMin(end - start, kMaxObjectText)));
    }
}

std::string_view ObjectIndex::text(int number) const
{
    return texts_.value(number);
}

Fonts readFonts(const ObjectIndex &objects, const QHash<int, CharMap> &toUnicode, const CharMap &fileMap)
{
    Fonts fonts;
    for (auto it = objects.texts().cbegin(); it != objects.texts().cend(); ++it) {
        const std::string_view s = it.value();
        if (isFontDict(s) && fonts.maps.size() < kMaxFonts) {
            CharMap map;
            const size_t at = valueAfter(s, "/ToUnicode");
            if (const std::optional<int> ref = at == std::string_view::npos ? std::nullopt : referenceAt(s, at)) {
                // A map that was not found whole (its stream unread) is better guessed from the file's.
                const auto own = toUnicode.constFind(*ref);
                map = own != toUnicode.constEnd() ? *own : fileMap;
            }
            SimpleEncoding encoding;
            const size_t enc = valueAfter(s, "/Encoding");
            if (enc != std::string_view::npos) {
                if (const std::optional<int> ref = referenceAt(s, enc)) {
                    const std::string_view target = objects.text(*ref);
                    readEncodings(QByteArrayView(target.data(), qsizetype(target.size())), encoding);
                } else {
                    const std::string_view inPlace = s.substr(enc);
                    const std::string_view value = inPlace.substr(0, 2) == "<<" ? dictAt(inPlace, 0) : inPlace.substr(0, 40);
                    readEncodings(QByteArrayView(value.data(), qsizetype(value.size())), encoding);
                }
            }
            map.bytes = byteTable(encoding);
            fonts.maps.insert(it.key(), std::move(map));
        }
        // Resources of a page (or of a form, whose stream dictionary holds them), and the
        // names they give fonts.
        const std::string_view resources = dictUnder(s, "/Resources", objects);
        const std::string_view fontDict = resources.empty() ? std::string_view() : dictUnder(resources, "/Font", objects);
        if (fontDict.empty())
            continue;
        const FontNames names = fontNames(fontDict);
        for (auto n = names.cbegin(); n != names.cend(); ++n)
            if (!fonts.anyNames.contains(n.key()))
                fonts.anyNames.insert(n.key(), n.value());
        const QList<int> contents = contentRefs(s);
        for (const int ref : contents)
            fonts.namesOf.insert(ref, names);
        if (contents.isEmpty())
            fonts.namesOf.insert(it.key(), names); // a form: its own stream
    }
    return fonts;
}

QHash<QByteArray, const CharMap *> Fonts::forStream(int object) const
{
    QHash<QByteArray, const CharMap *> out;
    const auto own = namesOf.constFind(object);
    const FontNames &names = own != namesOf.constEnd() ? *own : anyNames;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        const auto map = maps.constFind(it.value());
        if (map != maps.constEnd())
            out.insert(it.key(), &*map);
    }
    return out;
}

} // namespace AttachmentText::pdfdetail
