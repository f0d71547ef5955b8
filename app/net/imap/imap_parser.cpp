/*
 * Turns the line pieces and literals of one IMAP response into typed data. parseResponse sorts a
 * response by its first word; for FETCH and LIST data it hands a Cursor to value, which builds a
 * generic tree, and meaning is then read out of that tree. Status lines take a shorter way through
 * respText, which works on text alone. The Cursor is the shared state: each helper goes on where
 * the one before stopped, so calls must follow the order of the grammar. Nested lists and body
 * parts are walked with explicit stacks, and a broken structure throws, while many optional fields
 * are simply left unset.
 */
#include "net/imap/imap_parser.h"

#include "net/imap/modified_utf7.h"
#include "net/net_error.h"

#include <QDateTime>
#include <QTimeZone>

namespace imap {

namespace {

net::Error bad(const QString &what) { return net::Error::refused(QStringLiteral("unreadable server response: ") + what); }

// Takes plain decimal digits only, so a sign, a blank or an empty text gives nothing rather than
// zero.
std::optional<qint64> parseNumber(QByteArrayView text)
{
    // Eighteen digits reach at most 999999999999999999, below the qint64 maximum of about 9.2e18,
    // so the loop needs no overflow check. Longer input is turned down even if it is mostly
    // leading zeros.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Bytes that are not valid UTF-8 become replacement characters, so text from a server in another
// charset does not fail the parse.
QString str(const QByteArray &bytes) { return QString::fromUtf8(bytes); }

// Walks the pieces of one raw response. At the end of piece i < literals.size() the next token
// is literals[i].
class Cursor {
public:
    Cursor(const RawResponse &raw) : raw_(raw) {}

    bool atPieceEnd() const { return pos_ >= raw_.lines[piece_].size(); }
    // With pieces {"a ", ")"} and one literal, the end of piece 0 is literalNext and the end of
    // piece 1 is atEnd. The two are never true together.
    bool literalNext() const { return atPieceEnd() && piece_ < raw_.literals.size(); }
    bool atEnd() const { return atPieceEnd() && piece_ >= raw_.literals.size(); }
    // Has no bounds check: the caller must first know that the cursor is not at the end of a
    // piece. value does so by ruling out atEnd and then literalNext.
    char peek() const { return raw_.lines[piece_][pos_]; }
    void advance() { ++pos_; }

    void skipSpaces()
    {
        const QByteArray &line = raw_.lines[piece_];
        while (pos_ < line.size() && line[pos_] == ' ')
            ++pos_;
    }

    // Valid only while literalNext() holds. It also moves on to the start of the next line piece,
    // which exists because there is always one more line than literals.
    QByteArray takeLiteral()
    {
        QByteArray literal = raw_.literals[piece_];
        ++piece_;
        pos_ = 0;
        return literal;
    }

    // Up to the next space (or the end of the piece).
    QByteArray word()
    {
        skipSpaces();
        const QByteArray &line = raw_.lines[piece_];
        const qsizetype start = pos_;
        // Only a space ends a word, so parentheses and quotes stay inside it, unlike in atom. A
        // literal is never entered: at the end of a piece the result is empty.
        while (pos_ < line.size() && line[pos_] != ' ')
            ++pos_;
        return line.mid(start, pos_ - start);
    }

    // The rest of the current piece, leading spaces skipped.
    QByteArray restOfPiece()
    {
        skipSpaces();
        const QByteArray &line = raw_.lines[piece_];
        QByteArray rest = line.mid(pos_);
        pos_ = line.size();
        return rest;
    }

    // The caller has already seen the opening quote. On return the cursor stands just past the
    // closing one; the quotes themselves are not part of the result.
    QByteArray quoted()
    {
        const QByteArray &line = raw_.lines[piece_];
        ++pos_; // opening quote
        QByteArray out;
        while (pos_ < line.size()) {
            const char c = line[pos_++];
            if (c == '"')
                return out;
            // A backslash makes the next byte literal, so a\"b yields a"b. As the last byte of the
            // piece it has nothing to escape, is kept as it is, and the loop then ends in the
            // throw below.
            if (c == '\\' && pos_ < line.size())
                out += line[pos_++];
            else
                out += c;
        }
        throw bad(QStringLiteral("unterminated quoted string"));
    }

    // Returns an empty result, without moving, when the cursor already stands on a delimiter;
    // scalar turns that into an error.
    QByteArray atom()
    {
        const QByteArray &line = raw_.lines[piece_];
        const qsizetype start = pos_;
        while (pos_ < line.size()) {
            const char c = line[pos_];
            if (c == ' ' || c == '(' || c == ')' || c == '"' || c == '\r' || c == '\n')
                break;
            if (c == '[') {
                // Section specs hold spaces and parentheses: BODY[HEADER.FIELDS (FROM TO)]<0>.
                const qsizetype close = line.indexOf(']', pos_);
                // The scan goes on after the bracket, so a trailing <0> stays part of the same
                // atom. Without a closing bracket the atom takes the rest of the piece.
                pos_ = close < 0 ? line.size() : close + 1;
                continue;
            }
            ++pos_;
        }
        return line.mid(start, pos_ - start);
    }

private:
    const RawResponse &raw_;
    qsizetype piece_ = 0;
    qsizetype pos_ = 0;
};

// Expects spaces skipped and the cursor not at the end of the response.
Value scalar(Cursor &cur)
{
    Value v;
    // Must come first: at the end of a piece there is no byte for peek to look at.
    if (cur.literalNext()) {
        v.kind = Value::Kind::string;
        v.text = cur.takeLiteral();
        return v;
    }
    if (cur.peek() == '"') {
        v.kind = Value::Kind::string;
        v.text = cur.quoted();
        return v;
    }
    v.text = cur.atom();
    // Guarantees progress. An empty atom moves nothing, so inside an open list value would append
    // empty items without end. As value calls this, a stray CR or LF is what leads here.
    if (v.text.isEmpty())
        throw bad(QStringLiteral("unexpected character"));
    // NIL is recognised in atoms alone; a quoted "NIL" has returned above and stays a string.
    // Clearing the text lets readers of text see NIL as empty.
    v.kind = v.text.compare("NIL", Qt::CaseInsensitive) == 0 ? Value::Kind::nil : Value::Kind::atom;
    if (v.kind == Value::Kind::nil)
        v.text.clear();
    return v;
}

// One value, lists nested with an explicit stack and at most limits.maxDepth deep.
Value value(Cursor &cur, const Limits &limits)
{
    // The lists opened and not yet closed, innermost last. For (a (b)) the outer list takes a, the
    // inner one is pushed and takes b, the first ')' moves the inner list into the outer, and the
    // second returns the outer.
    std::vector<Value> open;
    for (;;) {
        cur.skipSpaces();
        if (cur.atEnd())
            throw bad(open.empty() ? QStringLiteral("value expected") : QStringLiteral("unterminated list"));
        if (!cur.literalNext()) {
            const char c = cur.peek();
            if (c == '(') {
                // Checked before the push, so a maxDepth of 1 accepts (a) and refuses ((a)).
                if (qsizetype(open.size()) >= limits.maxDepth)
                    throw net::Error::refused(QStringLiteral("server response nested too deep"));
                cur.advance();
                Value list;
                list.kind = Value::Kind::list;
                open.push_back(std::move(list));
                continue;
            }
            if (c == ')') {
                if (open.empty())
                    throw bad(QStringLiteral("unexpected ')'"));
                cur.advance();
                Value done = std::move(open.back());
                open.pop_back();
                // Closing the outermost list ends the value. The cursor stays right after its ')',
                // so a caller can read the next value from there, as the LIST branch does.
                if (open.empty())
                    return done;
                open.back().items.push_back(std::move(done));
                continue;
            }
        }
        Value v = scalar(cur);
        if (open.empty())
            return v;
        open.back().items.push_back(std::move(v));
    }
}

// Reads alternating names and values: ("CHARSET" "UTF-8") gives charset with UTF-8. Names are
// lower-cased, values keep their case, a last name without a value is dropped, and anything but a
// list gives no parameters.
Params paramsFrom(const Value &v)
{
    Params out;
    if (!v.isList())
        return out;
    for (std::size_t i = 0; i + 1 < v.items.size(); i += 2)
        out.append({str(v.items[i].text).toLower(), str(v.items[i + 1].text)});
    return out;
}

// A null result stands for a field the server left off, so shorter lists need no check of their
// own. The pointer is into list and lives no longer than it.
const Value *itemAt(const Value &list, std::size_t i) { return i < list.items.size() ? &list.items[i] : nullptr; }

// A missing item, a nested list and NIL all come back as an empty string.
QString textAt(const Value &list, std::size_t i)
{
    const Value *v = itemAt(list, i);
    return v && !v->isList() ? str(v->text) : QString();
}

// Extension data of a body part from index i on: disposition first (md5 is skipped by the caller).
void dispositionFrom(const Value &list, std::size_t i, BodyPart &part)
{
    const Value *dsp = itemAt(list, i);
    if (!dsp)
        return;
    // Accepts both ("attachment" ("filename" "a.pdf")) and a bare string; NIL leaves the part's
    // disposition untouched.
    if (dsp->isList()) {
        part.disposition = textAt(*dsp, 0).toLower();
        if (const Value *p = itemAt(*dsp, 1))
            part.dispositionParams = paramsFrom(*p);
    } else if (!dsp->isNil()) {
        part.disposition = str(dsp->text).toLower();
    }
}

// "17-Jul-1996 02:44:25 -0700" (the day may be padded with a blank); nothing when unreadable.
std::optional<qint64> internalDate(const QByteArray &text)
{
    static const char *const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    // Trimming removes the blank of a padded day, which would otherwise add a field and fail the
    // count of three.
    const QList<QByteArray> fields = text.trimmed().simplified().split(' ');
    if (fields.size() != 3)
        return std::nullopt;
    const QList<QByteArray> dayMonthYear = fields[0].split('-');
    const QList<QByteArray> hms = fields[1].split(':');
    const QByteArray &zone = fields[2];
    if (dayMonthYear.size() != 3 || hms.size() != 3 || zone.size() != 5 || (zone[0] != '+' && zone[0] != '-'))
        return std::nullopt;
    // Zero stands for "no month matched" and is refused with the unreadable numbers below.
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (dayMonthYear[1].toLower() == months[m])
            month = m + 1;
    const auto day = parseNumber(dayMonthYear[0]), year = parseNumber(dayMonthYear[2]);
    const auto h = parseNumber(hms[0]), min = parseNumber(hms[1]), sec = parseNumber(hms[2]);
    // The length check above keeps both slices in range: -0700 gives 07 and 00.
    const auto zh = parseNumber(QByteArrayView(zone).sliced(1, 2)), zm = parseNumber(QByteArrayView(zone).sliced(3, 2));
    if (!month || !day || !year || !h || !min || !sec || !zh || !zm)
        return std::nullopt;
    const QDate date{int(*year), month, int(*day)};
    const QTime time{int(*h), int(*min), int(*sec)};
    if (!date.isValid() || !time.isValid() || *zh > 23 || *zm > 59)
        return std::nullopt;
    // For -0700 this is -(7 * 3600) = -25200 seconds, so 02:44:25 local time becomes 09:44:25 UTC.
    const int offset = int((*zh * 3600 + *zm * 60) * (zone[0] == '-' ? -1 : 1));
    return QDateTime(date, time, QTimeZone(offset)).toMSecsSinceEpoch();
}

void fetchItems(const Value &list, Message &message)
{
    if (!list.isList())
        throw bad(QStringLiteral("FETCH without a list"));
    const auto &items = list.items;
    // The list alternates item names and values, hence the step of two. A wrong kind in a name's
    // place, or a name without a value, means the pairing is lost, so both throw instead of
    // guessing.
    for (std::size_t i = 0; i < items.size(); i += 2) {
        const Value &name = items[i];
        if (name.kind != Value::Kind::atom)
            throw bad(QStringLiteral("FETCH item name expected"));
        if (i + 1 >= items.size())
            throw bad(QStringLiteral("FETCH item without a value"));
        const Value &v = items[i + 1];
        const QByteArray key = name.text.toUpper();
        if (key == "UID") {
            message.uid = v.number();
        } else if (key == "FLAGS") {
            QStringList flags;
            // A value that is not a list has no items, so it stores an empty flag list.
            for (const Value &f : v.items)
                if (!f.isList())
                    flags << str(f.text);
            message.flags = flags;
        } else if (key == "RFC822.SIZE") {
            message.size = v.number();
        } else if (key == "INTERNALDATE") {
            message.internalDate = internalDate(v.text);
        } else if (key == "BODYSTRUCTURE" || key == "BODY") {
            if (v.isList())
                message.structure = bodyStructureFromValue(v);
        } else if (key.startsWith("BODY[") || key.startsWith("BODY.PEEK[")) {
            // The key of a section is what stands between the brackets, upper-cased:
            // BODY[HEADER.FIELDS (FROM)]<0> is stored as HEADER.FIELDS (FROM), without the <0>,
            // and BODY[] under the empty name.
            const qsizetype open = key.indexOf('[');
            const qsizetype close = key.lastIndexOf(']');
            // Without a ']' close is -1 and so below open.
            if (close < open)
                throw bad(QStringLiteral("unterminated section"));
            // NIL inserts nothing, so a section that is not there differs from one that is there
            // and empty.
            if (!v.isNil() && !v.isList())
                message.sections.insert(QString::fromLatin1(key.mid(open + 1, close - open - 1)), v.text);
        } else if (key == "RFC822" || key == "RFC822.HEADER" || key == "RFC822.TEXT") {
            // Maps the older item names onto the same keys: mid(7) cuts "RFC822." and leaves
            // HEADER or TEXT, and plain RFC822 shares the empty name with BODY[].
            const QString section = key == "RFC822" ? QString() : QString::fromLatin1(key.mid(7));
            if (!v.isNil() && !v.isList())
                message.sections.insert(section, v.text);
        }
        // Anything else (ENVELOPE, MODSEQ, …) was parsed as a value and is dropped.
    }
}

// Splits "[UIDNEXT 4392] Predicted next UID" into code "UIDNEXT 4392", codeName UIDNEXT, uidNext
// 4392 and the remaining words as text. Without a closing bracket no code is set and the whole
// remains text.
void respText(Cursor &cur, Response &r)
{
    const QByteArray rest = cur.restOfPiece();
    r.rest = str(rest);
    QByteArray text = rest;
    if (rest.startsWith('[')) {
        const qsizetype close = rest.indexOf(']');
        if (close > 0) {
            r.code = rest.mid(1, close - 1).trimmed();
            text = rest.mid(close + 1).trimmed();
            const qsizetype space = r.code.indexOf(' ');
            r.codeName = (space < 0 ? r.code : r.code.left(space)).toUpper();
            // Empty for a code that is a single word; parseNumber then leaves the optional numbers
            // unset.
            const QByteArray args = space < 0 ? QByteArray() : r.code.mid(space + 1).trimmed();
            if (r.codeName == "CAPABILITY") {
                for (const QByteArray &c : args.split(' '))
                    if (!c.isEmpty())
                        r.capabilities << str(c);
            } else if (r.codeName == "UIDVALIDITY") {
                r.uidValidity = parseNumber(args);
            } else if (r.codeName == "UIDNEXT") {
                r.uidNext = parseNumber(args);
            } else if (r.codeName == "HIGHESTMODSEQ") {
                r.highestModseq = parseNumber(args);
            }
        }
    }
    r.text = str(text);
}

// none is an answer, not a failure: it lets parseResponse tell untagged data from status lines.
Status statusOf(const QByteArray &word)
{
    const QByteArray w = word.toUpper();
    if (w == "OK")
        return Status::ok;
    if (w == "NO")
        return Status::no;
    if (w == "BAD")
        return Status::bad;
    if (w == "PREAUTH")
        return Status::preauth;
    if (w == "BYE")
        return Status::bye;
    return Status::none;
}

} // namespace

// A quoted "12" is a string and gives nothing, although its bytes are digits.
std::optional<qint64> Value::number() const
{
    if (kind != Kind::atom)
        return std::nullopt;
    return parseNumber(text);
}

// The line is changed only on success: "BODY[] {12}" becomes "BODY[] " with 12 returned, while any
// other ending leaves it whole.
std::optional<qint64> takeLiteralAnnouncement(QByteArray &line, const Limits &limits)
{
    if (!line.endsWith('}'))
        return std::nullopt;
    const qsizetype open = line.lastIndexOf('{');
    if (open < 0)
        return std::nullopt;
    // The length leaves out both braces: for "{12}" it is 4 - 0 - 2 = 2.
    QByteArrayView digits = QByteArrayView(line).sliced(open + 1, line.size() - open - 2);
    if (digits.endsWith('+') || digits.endsWith('-'))
        digits.chop(1);
    if (digits.isEmpty())
        return std::nullopt;
    // Other text in braces is ordinary line content and no error. Since only digits get past here,
    // a failed parseNumber below can only mean a number too long for it, which is reported as over
    // the limit.
    for (const char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    const auto n = parseNumber(digits);
    if (!n || *n > limits.maxLiteral)
        throw net::Error::refused(QStringLiteral("server literal of %1 bytes is over the limit of %2")
                                       .arg(QString::fromLatin1(digits))
                                       .arg(limits.maxLiteral));
    qsizetype cut = open;
    if (cut > 0 && line[cut - 1] == '~') // literal8
        --cut;
    line.truncate(cut);
    return n;
}

QList<RawResponse> splitResponses(const QByteArray &wire, const Limits &limits)
{
    QList<RawResponse> out;
    qsizetype pos = 0;
    RawResponse current;
    // Both counters run over all pieces of one response and start again with the next, so many
    // short pieces can't slip past the limits.
    qint64 lineBytes = 0;
    qint64 literalBytes = 0;
    while (pos < wire.size()) {
        const qsizetype lf = wire.indexOf('\n', pos);
        if (lf < 0)
            break;
        qsizetype end = lf;
        if (end > pos && wire[end - 1] == '\r')
            --end;
        QByteArray line = wire.mid(pos, end - pos);
        // Counts the announcement before it is stripped, and two bytes for the line end even when
        // it was a bare LF.
        lineBytes += line.size() + 2;
        if (lineBytes > limits.maxLine)
            throw net::Error::refused(QStringLiteral("server response longer than %1 bytes").arg(limits.maxLine));
        pos = lf + 1;
        const auto literal = takeLiteralAnnouncement(line, limits);
        current.lines.append(line);
        // A piece without an announcement ends the response.
        if (!literal) {
            out.append(std::move(current));
            current = RawResponse();
            lineBytes = 0;
            literalBytes = 0;
            continue;
        }
        literalBytes += *literal;
        if (literalBytes > 2 * limits.maxLiteral)
            throw net::Error::refused(QStringLiteral("server response holds too many literal bytes"));
        // Tested before the copy because mid would quietly return a shorter literal. Leaving the
        // loop drops the unfinished response in current.
        if (wire.size() - pos < *literal)
            break;
        current.literals.append(wire.mid(pos, qsizetype(*literal)));
        // Literal bytes may hold line feeds, so the search for the next line end must start after
        // them.
        pos += qsizetype(*literal);
    }
    return out;
}

Value parseValue(const QByteArray &text, const Limits &limits)
{
    RawResponse raw;
    // One line and no literals keeps the piece count the Cursor relies on. Text after the first
    // value is ignored.
    raw.lines.append(text);
    Cursor cur(raw);
    return value(cur, limits);
}

BodyPart bodyStructureFromValue(const Value &root)
{
    struct Work {
        const Value *value;
        BodyPart *out;
        QString section; // own number; for a body of its own (top level, message/rfc822) the prefix
        bool body;       // the top-level body or the body of a message/rfc822 part
    };
    BodyPart top;
    // Each entry pairs a value with the slot its result goes to, so the order of work does not
    // matter. If part 2 of a multipart is a message/rfc822, its body gets prefix 2: a plain body
    // becomes 2.1, and a multipart body keeps 2 with children 2.1, 2.2 and so on.
    std::vector<Work> work{{&root, &top, QString(), true}};
    while (!work.empty()) {
        // Copied, since the entry is popped at once and later pushes may move the list's storage.
        const Work w = work.back();
        work.pop_back();
        const Value &v = *w.value;
        BodyPart &part = *w.out;
        if (!v.isList() || v.items.empty())
            throw bad(QStringLiteral("body structure part is not a list"));
        if (v.items[0].isList()) {
            // multipart: (part part … "subtype" params disposition language location …)
            std::size_t n = 0;
            // n is both the number of children and the index of the subtype. For two parts, the
            // subtype is at 2, the parameters at 3 and the disposition at 4; there is no md5 field
            // here.
            while (n < v.items.size() && v.items[n].isList())
                ++n;
            part.section = w.section;
            part.type = QStringLiteral("multipart");
            part.subtype = textAt(v, n).toLower();
            if (const Value *p = itemAt(v, n + 1))
                part.params = paramsFrom(*p);
            dispositionFrom(v, n + 2, part);
            // Reserved once, so the pointers handed to the work list stay valid.
            part.children.resize(n);
            for (std::size_t k = 0; k < n; ++k) {
                const QString number = QString::number(k + 1);
                const QString section = w.section.isEmpty() ? number : w.section + u'.' + number;
                work.push_back({&v.items[k], &part.children[k], section, false});
            }
            continue;
        }
        // basic, text or message part: type subtype params id description encoding size …
        if (w.body)
            part.section = w.section.isEmpty() ? QStringLiteral("1") : w.section + QStringLiteral(".1");
        else
            part.section = w.section;
        part.type = textAt(v, 0).toLower();
        part.subtype = textAt(v, 1).toLower();
        if (const Value *p = itemAt(v, 2))
            part.params = paramsFrom(*p);
        part.id = textAt(v, 3);
        part.encoding = textAt(v, 5).toLower();
        if (const Value *s = itemAt(v, 6))
            part.size = s->number().value_or(0);
        std::size_t ext = 7; // first extension field (md5)
        // Index 8 must really be a list; otherwise the part is kept as a leaf without children.
        if (part.type == u"message" && part.subtype == u"rfc822" && v.items.size() > 8 && v.items[8].isList()) {
            // … envelope body lines; the encapsulated body is numbered under this part.
            part.children.resize(1);
            work.push_back({&v.items[8], &part.children[0], part.section, true});
            // Envelope, body and line count take indexes 7 to 9, so md5 is at 10 and the
            // disposition at 11.
            ext = 10;
        } else if (part.type == u"text") {
            // The line count at 7 moves md5 to 8 and the disposition to 9.
            ext = 8; // … lines
        }
        dispositionFrom(v, ext + 1, part);
    }
    return top;
}

Response parseResponse(const RawResponse &raw, const Limits &limits)
{
    // The Cursor indexes lines and literals unchecked, so this count must hold before one is used.
    if (raw.lines.isEmpty() || raw.lines.size() != raw.literals.size() + 1)
        throw bad(QStringLiteral("empty response"));
    Response r;
    Cursor cur(raw);
    const QByteArray first = cur.word();
    if (first.isEmpty())
        throw bad(QStringLiteral("empty line"));
    if (first == "+") {
        r.kind = ResponseKind::continuation;
        r.text = str(cur.restOfPiece());
        return r;
    }
    if (first.startsWith('+')) { // "+text" without the space some servers send
        r.kind = ResponseKind::continuation;
        r.text = str(raw.lines[0].mid(1)).trimmed();
        return r;
    }
    if (first != "*") {
        r.kind = ResponseKind::tagged;
        r.tag = first;
        const QByteArray word = cur.word();
        r.keyword = word.toUpper();
        r.status = statusOf(word);
        // PREAUTH and BYE are known to statusOf but accepted in untagged responses only.
        if (r.status != Status::ok && r.status != Status::no && r.status != Status::bad)
            throw bad(QStringLiteral("unknown status \"%1\"").arg(str(word.left(40))));
        respText(cur, r);
        return r;
    }
    r.kind = ResponseKind::untagged;
    QByteArray word = cur.word();
    // For "* 12 EXISTS" the number comes before the keyword, so the keyword is read as a second
    // word. Responses other than FETCH return with these two alone.
    if (const auto n = parseNumber(word)) {
        r.number = n;
        word = cur.word();
        r.keyword = word.toUpper();
        if (r.keyword == "FETCH") {
            Message message;
            message.seq = *n;
            fetchItems(value(cur, limits), message);
            r.message = std::move(message);
        }
        return r;
    }
    r.keyword = word.toUpper();
    r.status = statusOf(word);
    if (r.status != Status::none) {
        respText(cur, r);
        return r;
    }
    if (r.keyword == "CAPABILITY") {
        for (const QByteArray &c : cur.restOfPiece().split(' '))
            if (!c.isEmpty())
                r.capabilities << str(c);
    } else if (r.keyword == "LIST" || r.keyword == "LSUB") {
        Mailbox box;
        // Three values in a fixed order, as in (\HasNoChildren) "/" "Archive/2024". Reading them
        // through value lets the name be an atom, a quoted string or a literal.
        const Value attributes = value(cur, limits);
        for (const Value &a : attributes.items)
            if (!a.isList())
                box.attributes << str(a.text);
        const Value separator = value(cur, limits);
        // NIL means the server gives no hierarchy here; the empty separator then keeps name equal
        // to the full path.
        box.separator = separator.isNil() ? QString() : str(separator.text);
        const Value name = value(cur, limits);
        if (name.isList())
            throw bad(QStringLiteral("mailbox name expected"));
        // Most servers send "INBOX"; other spellings of it are the same mailbox.
        box.path = name.text.compare("INBOX", Qt::CaseInsensitive) == 0 ? QStringLiteral("INBOX")
                                                                        : decodeMailboxName(name.text);
        box.name = box.path;
        if (!box.separator.isEmpty()) {
            // With separator "/", "Archive/2024" gets the name "2024"; a path without the
            // separator keeps its whole text.
            const qsizetype at = box.path.lastIndexOf(box.separator);
            if (at >= 0)
                box.name = box.path.mid(at + box.separator.size());
        }
        r.mailbox = std::move(box);
    }
    return r;
}

} // namespace imap
