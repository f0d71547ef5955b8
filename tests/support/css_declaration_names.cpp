/*
 * Extracts the property names from the text of a style attribute, in source order and lower-cased,
 * by tokenising it along the lines of CSS Syntax instead of searching for ":" and ";". The
 * Tokenizer first cleans up the text and then hands out one token at a time; cssDeclarationNames
 * reads the start of each declaration and skips its value. The two share only the tokenizer's
 * position, which moves forward and never back. Each next() must follow an atEnd() that returned
 * false, since atEnd() steps over comments and next() reads a character without checking for the
 * end.
 */
#include "support/css_declaration_names.h"

#include <QList>

namespace {

// Other covers whatever cannot affect the structure: strings, numbers, hashes, at-keywords,
// unquoted urls and single delimiters. A ";" or ":" inside one of them never appears as a token of
// its own.
enum class Kind { Blank, Ident, Colon, Semicolon, Open, Close, Other };

struct Token {
    Kind kind = Kind::Other;
    QString name; // an ident's value, escapes decoded
    QChar closer;  // for Open: the character that closes it
};

// Testing for "\n" is enough because the constructor has already turned the other line breaks into
// it.
bool isNewline(QChar c) { return c == u'\n'; }
bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isHex(QChar c) { return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
// Every UTF-16 unit from 0x80 up counts, surrogates included, so a character beyond the BMP passes
// through a name as two units.
bool isNameStart(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c.unicode() >= 0x80; }
bool isNameChar(QChar c) { return isNameStart(c) || isDigit(c) || c == u'-'; }
bool isNonPrintable(QChar c)
{
    const char16_t u = c.unicode();
    return u <= 0x08 || u == 0x0b || (u >= 0x0e && u <= 0x1f) || u == 0x7f;
}

class Tokenizer {
public:
    // Makes "\r\n", "\r" and "\f" a single "\n", so "a\r\nb" becomes "a\nb". NUL is replaced by
    // U+FFFD, which leaves the null QChar returned by at() with one meaning: the end of the text.
    explicit Tokenizer(const QString &text)
    {
        s_.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'\r') {
                s_ += u'\n';
                if (i + 1 < text.size() && text[i + 1] == u'\n')
                    ++i;
            } else if (c == u'\f') {
                s_ += u'\n';
            } else if (c.unicode() == 0) {
                s_ += QChar(0xfffd);
            } else {
                s_ += c;
            }
        }
    }

    bool atEnd()
    {
        skipComments();
        return i_ >= s_.size();
    }

    // Each branch consumes at least one character, which is what guarantees that the caller's
    // loops end. The order of the tests matters, as several tokens can begin with the same
    // character.
    Token next()
    {
        skipComments();
        const QChar c = s_[i_];
        if (isBlank(c)) {
            while (i_ < s_.size() && isBlank(s_[i_]))
                ++i_;
            return {Kind::Blank};
        }
        if (c == u'"' || c == u'\'') {
            ++i_;
            string(c);
            return {};
        }
        if (c == u'#') {
            ++i_;
            if (i_ < s_.size() && (isNameChar(s_[i_]) || validEscape(i_)))
                name();
            return {};
        }
        if (c == u'(' || c == u'[' || c == u'{') {
            ++i_;
            return {Kind::Open, {}, c == u'(' ? QChar(u')') : c == u'[' ? QChar(u']') : QChar(u'}')};
        }
        if (c == u')' || c == u']' || c == u'}') {
            ++i_;
            return {Kind::Close, {}, c};
        }
        if (c == u':') {
            ++i_;
            return {Kind::Colon};
        }
        if (c == u';') {
            ++i_;
            return {Kind::Semicolon};
        }
        // Tested before names, so "-5px" and "-.5" are numbers while "-webkit" falls through to
        // identLike().
        if ((c == u'+' || c == u'-' || c == u'.') && startsNumber(i_))
            return numeric();
        if (isDigit(c))
            return numeric();
        // Must come before the name test: startsIdent() accepts "--", and name() would then
        // swallow both hyphens and leave ">" behind.
        if (c == u'-' && QStringView(s_).sliced(i_).startsWith(u"-->")) {
            i_ += 3;
            return {};
        }
        if (c == u'<' && QStringView(s_).sliced(i_).startsWith(u"<!--")) {
            i_ += 4;
            return {};
        }
        if (c == u'@' && startsIdent(i_ + 1)) {
            ++i_;
            name();
            return {};
        }
        if (startsIdent(i_))
            return identLike();
        ++i_;
        return {}; // a delimiter
    }

private:
    QChar at(qsizetype i) const { return i < s_.size() ? s_[i] : QChar(); }

    void skipComments()
    {
        while (QStringView(s_).sliced(std::min(i_, s_.size())).startsWith(u"/*")) {
            const qsizetype end = s_.indexOf(QStringLiteral("*/"), i_ + 2);
            i_ = end < 0 ? s_.size() : end + 2;
        }
    }

    // A backslash as the very last character counts as valid, since at() gives a null there and
    // not a line break; escape() then returns U+FFFD.
    bool validEscape(qsizetype i) const { return at(i) == u'\\' && !isNewline(at(i + 1)); }

    bool startsIdent(qsizetype i) const
    {
        const QChar c = at(i);
        if (c == u'-')
            return isNameStart(at(i + 1)) || at(i + 1) == u'-' || validEscape(i + 1);
        if (c == u'\\')
            return validEscape(i);
        return !c.isNull() && isNameStart(c);
    }

    bool startsNumber(qsizetype i) const
    {
        QChar c = at(i);
        if (c == u'+' || c == u'-')
            c = at(++i);
        if (c == u'.')
            return isDigit(at(i + 1));
        return isDigit(c);
    }

    // After the backslash.
    QChar escape()
    {
        if (i_ >= s_.size())
            return QChar(0xfffd);
        if (!isHex(s_[i_]))
            return s_[i_++];
        uint value = 0;
        // Takes at most six hex digits; one blank after them ends the escape and is dropped. "\63
        // olor" gives 6 * 16 + 3 = 99, the letter "c", and so the name "color".
        for (int n = 0; n < 6 && i_ < s_.size() && isHex(s_[i_]); ++n)
            value = value * 16 + uint(QString(s_[i_++]).toUInt(nullptr, 16));
        if (i_ < s_.size() && isBlank(s_[i_]))
            ++i_;
        if (value == 0 || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff)
            return QChar(0xfffd);
        return value > 0xffff ? QChar(0xfffd) : QChar(char16_t(value)); // beyond the BMP: no name of ours
    }

    // Does not check how the name begins; callers do that first. A hash relies on this, as its
    // name may start with a digit.
    QString name()
    {
        QString out;
        while (i_ < s_.size()) {
            if (isNameChar(s_[i_])) {
                out += s_[i_++];
            } else if (validEscape(i_)) {
                ++i_;
                out += escape();
            } else {
                break;
            }
        }
        return out;
    }

    // Starts after the opening quote. Escapes are read as a unit, so an escaped quote does not end
    // the string, and a backslash before a line break continues it on the next line.
    void string(QChar quote)
    {
        while (i_ < s_.size()) {
            const QChar c = s_[i_];
            if (c == quote) {
                ++i_;
                return;
            }
            if (isNewline(c))
                return; // a bad string; the line break is read next
            ++i_;
            if (c == u'\\' && i_ < s_.size()) {
                if (isNewline(s_[i_]))
                    ++i_;
                else
                    escape();
            }
        }
    }

    Token numeric()
    {
        if (s_[i_] == u'+' || s_[i_] == u'-')
            ++i_;
        while (isDigit(at(i_)))
            ++i_;
        if (at(i_) == u'.' && isDigit(at(i_ + 1))) {
            ++i_;
            while (isDigit(at(i_)))
                ++i_;
        }
        // An "e" is an exponent only when digits follow, with or without a sign: "1e3" is all
        // number, while in "1em" the "em" is left to be read as the unit.
        if ((at(i_) == u'e' || at(i_) == u'E')
            && (isDigit(at(i_ + 1)) || ((at(i_ + 1) == u'+' || at(i_ + 1) == u'-') && isDigit(at(i_ + 2))))) {
            i_ += 2;
            while (isDigit(at(i_)))
                ++i_;
        }
        // The unit is swallowed with the number, so the "px" of "12px" never appears as an Ident.
        if (startsIdent(i_))
            name();
        else if (at(i_) == u'%')
            ++i_;
        return {};
    }

    // A name directly followed by "(" is a function and becomes an Open token without its name, so
    // "rgb(" cannot pass for a property. An unquoted url is read whole, because the ";" in
    // "url(data:image/png;base64,...)" must not end the declaration.
    Token identLike()
    {
        const QString value = name();
        if (at(i_) != u'(')
            return {Kind::Ident, value};
        ++i_;
        if (value.compare(u"url", Qt::CaseInsensitive) == 0) {
            while (isBlank(at(i_)))
                ++i_;
            if (at(i_) != u'"' && at(i_) != u'\'') {
                url();
                return {};
            }
        }
        return {Kind::Open, {}, QChar(u')')};
    }

    // Starts at the first character of the address and runs through the closing ")" or to the end
    // of the text. After a character that is not allowed there, bad skips all the rest, but still
    // honours escapes so that "\)" does not close it.
    void url()
    {
        bool bad = false;
        while (i_ < s_.size()) {
            const QChar c = s_[i_];
            if (c == u')') {
                ++i_;
                return;
            }
            if (bad) {
                if (validEscape(i_)) {
                    ++i_;
                    escape();
                } else {
                    ++i_;
                }
                continue;
            }
            // Blanks may only stand before the closing ")"; anything else after them makes the url
            // bad.
            if (isBlank(c)) {
                while (isBlank(at(i_)))
                    ++i_;
                if (at(i_) != u')' && i_ < s_.size())
                    bad = true;
            } else if (c == u'"' || c == u'\'' || c == u'(' || isNonPrintable(c)) {
                bad = true;
                ++i_;
            } else if (c == u'\\') {
                if (validEscape(i_)) {
                    ++i_;
                    escape();
                } else {
                    bad = true;
                    ++i_;
                }
            } else {
                ++i_;
            }
        }
    }

    QString s_;
    qsizetype i_ = 0;
};

// Property names compare in ASCII case only.
QString asciiLower(QString name)
{
    // Changes A to Z only. QString::toLower() would also turn the Kelvin sign into "k" and so
    // equate names that CSS keeps apart.
    for (QChar &c : name) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return name;
}

} // namespace

// Repeated names are kept: "color: red; COLOR: blue" gives "color" twice.
QStringList cssDeclarationNames(const QString &style)
{
    Tokenizer tokens(style);
    QStringList names;
    while (!tokens.atEnd()) {
        Token first = tokens.next();
        if (first.kind == Kind::Blank || first.kind == Kind::Semicolon)
            continue;
        // A declaration runs to the first ";" outside every block; it is one when it starts with
        // a name followed by ":".
        if (first.kind == Kind::Ident) {
            // If the text ends right after the name, t is left as a blank or its default, neither
            // of which adds a name.
            Token t;
            while (!tokens.atEnd() && (t = tokens.next()).kind == Kind::Blank) {
            }
            if (t.kind == Kind::Colon)
                names << asciiLower(first.name);
            // The ";" is already consumed. Without this jump the loop below would skip the next
            // declaration as well: "color; top: 0" must still give "top".
            if (t.kind == Kind::Semicolon)
                continue;
            if (t.kind == Kind::Open)
                first = t; // its block is read below
        }
        // A stack of the closers still awaited; a ";" ends the declaration only when it is empty.
        // "a{x:1;y:2}; top:0" therefore gives just "top".
        QList<QChar> open;
        if (first.kind == Kind::Open)
            open << first.closer;
        while (!tokens.atEnd()) {
            const Token t = tokens.next();
            if (t.kind == Kind::Open) {
                open << t.closer;
            } else if (t.kind == Kind::Close) {
                // A closer that does not match the innermost open block is ignored. In "a: (]; b:
                // c" the "(" stays open, the ";" counts as part of the value, and only "a" is
                // returned.
                if (!open.isEmpty() && open.back() == t.closer)
                    open.removeLast();
            } else if (t.kind == Kind::Semicolon && open.isEmpty()) {
                break;
            }
        }
    }
    return names;
}
