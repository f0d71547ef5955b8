#include "core/hex_digit.h"
#include "extract/attachment_text.h"

#include <QStringDecoder>

#include <stdexcept>
#include <vector>

// RTF is read in one pass as a stream of tokens (control words, control symbols, hexadecimal
// escapes, braces, text) with a small state per group:
// - hexadecimal escapes are bytes in the document's code page (\ansicpgN, else windows-1252);
//   a run of them is decoded together, so double-byte code pages work too;
// - after a Unicode escape \uN the next N fallback characters of \ucN (default 1) are skipped;
// - ignorable destinations ({\* ...}) and groups that never hold document text (font, colour
//   and style tables, pictures) are skipped whole, nested groups included;
// - line breaks in the source are not text; control symbols give their character.

namespace AttachmentText {

namespace {

constexpr int kMaxGroupDepth = 4096; // deeper groups share the state of this depth

struct GroupState {
    int fallback = 1; // \ucN
    bool skip = false;
};

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isRtfDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}


QStringDecoder decoderFor(int codePage)
{
    for (const QString &name : {QStringLiteral("windows-%1").arg(codePage), QStringLiteral("cp%1").arg(codePage)}) {
        QStringDecoder decoder(name.toLatin1().constData(), QStringDecoder::Flag::Stateless);
        if (decoder.isValid())
            return decoder;
    }
    QStringDecoder fallback("windows-1252", QStringDecoder::Flag::Stateless);
    if (fallback.isValid())
        return fallback;
    return QStringDecoder(QStringDecoder::Latin1, QStringDecoder::Flag::Stateless);
}

bool isSkippedDestination(QStringView word)
{
    return word == u"fonttbl" || word == u"colortbl" || word == u"stylesheet" || word == u"pict";
}

class Reader {
public:
    explicit Reader(const QString &source) : src_(source), decoder_(decoderFor(codePage_)) {}

    QString run()
    {
        out_.reserve(src_.size() / 2);
        const qsizetype n = src_.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = src_[i];
            if (c == u'{') {
                flushBytes();
                openGroup();
                ++i;
                groupJustOpened_ = true;
                continue;
            }
            const bool justOpened = groupJustOpened_;
            groupJustOpened_ = false;
            if (c == u'}') {
                flushBytes();
                closeGroup();
                ++i;
            } else if (c == u'\\') {
                i = escape(i, justOpened);
            } else if (c == u'\r' || c == u'\n') {
                ++i;
            } else {
                flushBytes();
                if (!fallbackTaken())
                    put(c);
                ++i;
            }
        }
        flushBytes();
        return out_;
    }

private:
    GroupState &state() { return stack_.back(); }

    void openGroup()
    {
        fallbackLeft_ = 0;
        if (stack_.size() < kMaxGroupDepth)
            stack_.push_back(stack_.back());
        else
            ++overflow_;
    }

    void closeGroup()
    {
        fallbackLeft_ = 0;
        if (overflow_ > 0)
            --overflow_;
        else if (stack_.size() > 1)
            stack_.pop_back();
    }

    // One character of a \u fallback is due: it is dropped.
    bool fallbackTaken()
    {
        if (fallbackLeft_ <= 0)
            return false;
        --fallbackLeft_;
        return true;
    }

    void put(QChar c)
    {
        if (!state().skip)
            out_ += c;
    }

    void put(QStringView text)
    {
        if (!state().skip)
            out_ += text;
    }

    void flushBytes()
    {
        if (bytes_.isEmpty())
            return;
        const QString text = decoder_.decode(bytes_);
        bytes_.clear();
        put(text);
    }

    // The token that starts with the backslash at i; returns the index after it.
    qsizetype escape(qsizetype i, bool groupJustOpened)
    {
        const qsizetype n = src_.size();
        if (i + 1 >= n)
            return n;
        const QChar d = src_[i + 1];
        if (d == u'\'') {
            const int hi = i + 2 < n ? hexDigit(src_[i + 2].unicode()) : -1;
            const int lo = i + 3 < n ? hexDigit(src_[i + 3].unicode()) : -1;
            if (hi < 0 || lo < 0) {
                flushBytes();
                return i + 2;
            }
            if (!fallbackTaken())
                bytes_ += char(hi * 16 + lo);
            return i + 4;
        }
        flushBytes();
        if (isAsciiLetter(d))
            return controlWord(i + 1);
        if (fallbackTaken())
            return i + 2;
        switch (d.unicode()) {
        case u'\\':
        case u'{':
        case u'}':
            put(d);
            break;
        case u'~':
            put(QChar(0xA0));
            break;
        case u'_':
            put(QChar(u'-'));
            break;
        case u'\t':
            put(QChar(u'\t'));
            break;
        case u'\n':
        case u'\r':
            put(QChar(u'\n'));
            break;
        case u'*':
            if (groupJustOpened)
                state().skip = true;
            break;
        default: // \- (optional hyphen), \| and the rest carry no text
            break;
        }
        return i + 2;
    }

    qsizetype controlWord(qsizetype start)
    {
        const qsizetype n = src_.size();
        qsizetype i = start;
        while (i < n && isAsciiLetter(src_[i]))
            ++i;
        const QStringView word = QStringView(src_).mid(start, i - start);
        bool negative = false;
        if (i < n && src_[i] == u'-' && i + 1 < n && isRtfDigit(src_[i + 1])) {
            negative = true;
            ++i;
        }
        bool hasParam = false;
        qint64 param = 0;
        while (i < n && isRtfDigit(src_[i])) {
            hasParam = true;
            if (param <= 0x7FFFFFFF)
                param = param * 10 + (src_[i].unicode() - u'0');
            ++i;
        }
        if (negative)
            param = -param;
        if (i < n && src_[i] == u' ')
            ++i;

        if (word == u"u" && hasParam) {
            if (fallbackTaken())
                return i;
            qint64 code = param < 0 ? param + 65536 : param;
            if (code < 0 || code > 0x10FFFF)
                throw std::range_error("Unicode escape out of range");
            // Characters beyond the basic plane come as two escapes, one per surrogate.
            if (code <= 0xFFFF) {
                put(QChar(char16_t(code)));
            } else {
                const char32_t ucs4 = char32_t(code);
                put(QString::fromUcs4(&ucs4, 1));
            }
            fallbackLeft_ = state().fallback;
            return i;
        }
        if (fallbackTaken())
            return i;
        if (word == u"uc") {
            state().fallback = hasParam && param > 0 ? int(std::min<qint64>(param, 1000)) : 0;
        } else if (word == u"ansicpg" && hasParam && param > 0 && param < 100000 && param != codePage_) {
            codePage_ = int(param);
            decoder_ = decoderFor(codePage_);
        } else if (word == u"par" || word == u"line") {
            put(QChar(u'\n'));
        } else if (word == u"tab") {
            put(QChar(u'\t'));
        } else if (word == u"emdash") {
            put(QChar(0x2014));
        } else if (word == u"endash") {
            put(QChar(0x2013));
        } else if (word == u"bullet") {
            put(QChar(0x2022));
        } else if (word == u"lquote") {
            put(QChar(0x2018));
        } else if (word == u"rquote") {
            put(QChar(0x2019));
        } else if (word == u"ldblquote") {
            put(QChar(0x201C));
        } else if (word == u"rdblquote") {
            put(QChar(0x201D));
        } else if (word == u"bin" && hasParam && param > 0) {
            i = std::min<qint64>(n, i + param); // raw binary data, never text
        } else if (isSkippedDestination(word)) {
            state().skip = true;
        }
        return i;
    }

    const QString &src_;
    int codePage_ = 1252;
    QStringDecoder decoder_;
    QString out_;
    QByteArray bytes_; // a run of hexadecimal escapes not yet decoded
    std::vector<GroupState> stack_{GroupState{}};
    int overflow_ = 0;
    int fallbackLeft_ = 0;
    bool groupJustOpened_ = false;
};

} // namespace

QString rtf(const QString &text)
{
    return Reader(text).run();
}

} // namespace AttachmentText
