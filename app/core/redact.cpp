#include "core/redact.h"

#include <QRegularExpression>
#include <QStringList>

// Masks are applied from the most specific form to the most general one. The structural forms
// (protocol continuations, IMAP LOGIN, URL user information, Basic credentials, quoted values) run
// first, because the general key-value rule would otherwise mask only a word in front of the secret
// ("Authorization: Basic <credentials>") or stop inside a quoted value. The four general rules
// then run in their fixed order over the whole text. Every mask is "***", so a later rule that
// meets an earlier mask leaves it as it is.

namespace {

const QString masked = QStringLiteral("***");

// Keys of the key-value rules, tried in this order. Caseless matching does not pair the Turkish
// capital İ with i, so "ŞİFRE" or "AUTHORİZATİON" (text upper-cased in Turkish) is matched explicitly.
const QString secretKeys = QStringLiteral(
    u"password|parola|sifre|şifre|passwd|pwd|token|access_token|refresh_token|id_token|"
    u"client_secret|code_verifier|code|authorization").replace(QLatin1Char('i'), QStringLiteral(u"[iİ]"));

constexpr auto caseless = QRegularExpression::CaseInsensitiveOption;
// \s counts every Unicode white space (a no-break space, an ideographic space) in the rules that
// separate a key or a scheme from its secret; ASCII-only classes would leave the secret behind one.
constexpr auto unicode = QRegularExpression::UseUnicodePropertiesOption;

// --- protocol transcripts, line by line ----------------------------------------------------------

// A transcript line may carry a direction marker: "C: ", "S: ", "> " or "< ".
struct Line {
    QString marker;  // "C", "S", ">", "<" or empty
    qsizetype start; // where the protocol text begins
};

Line splitMarker(const QString &line)
{
    static const QRegularExpression re(QStringLiteral("^[ \\t]*(?:([CS]):|([<>]))?[ \\t]*"));
    const auto m = re.match(line);
    QString marker = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    return {marker, m.capturedEnd()};
}

bool isSaslChallenge(QStringView payload)
{
    // SMTP "334 <challenge>" or an IMAP continuation request "+ <challenge>".
    static const QRegularExpression re(QStringLiteral("^(?:334(?:[ -]|$)|\\+(?:[ \\t]|$))"));
    return re.match(payload).hasMatch();
}

// A SASL response. "DONE" ends an IMAP IDLE (after "+ idling") and is no credential.
bool isBase64Response(QStringView payload)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9+/]+={0,2}[ \\t]*$"));
    return re.match(payload).hasMatch() && payload.trimmed().compare(QLatin1String("DONE"), Qt::CaseInsensitive) != 0;
}

// One IMAP argument of a LOGIN command on a line.
struct Arg {
    enum Kind { None, Atom, Quoted, Literal } kind = None;
    qsizetype begin = 0;
    qsizetype end = 0;
    qint64 literalBytes = 0; // Literal: announced size
    bool synchronizing = false;
};

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// A literal marker at p that ends the line (blanks aside).
bool readLiteral(const QString &s, qsizetype p, Arg &arg)
{
    const qsizetype begin = p;
    if (p < s.size() && s.at(p) == QLatin1Char('~'))
        ++p;
    if (p >= s.size() || s.at(p) != QLatin1Char('{'))
        return false;
    ++p;
    qint64 bytes = 0;
    qsizetype digits = 0;
    for (; p < s.size() && s.at(p).isDigit() && s.at(p).unicode() < 0x80 && digits < 12; ++p, ++digits)
        bytes = bytes * 10 + (s.at(p).unicode() - '0');
    if (digits == 0)
        return false;
    const bool synchronizing = !(p < s.size() && s.at(p) == QLatin1Char('+'));
    if (!synchronizing)
        ++p;
    if (p >= s.size() || s.at(p) != QLatin1Char('}'))
        return false;
    ++p;
    qsizetype end = p;
    while (end < s.size() && isBlank(s.at(end)))
        ++end;
    if (end != s.size())
        return false;
    arg = {Arg::Literal, begin, p, bytes, synchronizing};
    return true;
}

// Reads the argument after at least one blank at pos.
Arg readArg(const QString &s, qsizetype pos)
{
    Arg arg;
    qsizetype p = pos;
    while (p < s.size() && isBlank(s.at(p)))
        ++p;
    if (p == pos || p >= s.size())
        return arg;
    arg.begin = p;

    if (s.at(p) == QLatin1Char('"')) {
        qsizetype q = p + 1;
        while (q < s.size() && s.at(q) != QLatin1Char('"'))
            q += s.at(q) == QLatin1Char('\\') ? 2 : 1;
        if (q < s.size()) {
            arg.kind = Arg::Quoted;
            arg.end = q + 1;
            return arg;
        }
        // An unterminated quoted string (a cut-off log line) is taken as an atom below.
    }

    // A literal announces its content, which follows on the next line: "{n}", "{n+}" or "~{n}".
    if (readLiteral(s, p, arg))
        return arg;

    qsizetype q = p;
    while (q < s.size() && !isBlank(s.at(q)))
        ++q;
    arg.kind = Arg::Atom;
    arg.end = q;
    return arg;
}

// The line with each quoted or atom argument replaced by the mask (a quoted one keeps its quotes).
// The arguments are in order and do not overlap; the line is built once, whatever their number.
QString withMasks(const QString &line, const QList<Arg> &args)
{
    QString out;
    out.reserve(line.size());
    qsizetype copied = 0;
    for (const Arg &arg : args) {
        out += QStringView(line).mid(copied, arg.begin - copied);
        out += arg.kind == Arg::Quoted ? QLatin1Char('"') + masked + QLatin1Char('"') : masked;
        copied = arg.end;
    }
    out += QStringView(line).mid(copied);
    return out;
}

// What the following transcript lines still owe to a LOGIN command whose argument was a literal.
struct PendingLiteral {
    enum Kind { None, User, Password } kind = None;
    qint64 bytes = 0;
    bool synchronizing = false;
    QString marker; // direction marker of the client's lines
};

// After a literal user name, the rest of the command follows its content on the data line.
PendingLiteral maskAfterUserLiteral(QString &line, qsizetype start, qint64 bytes, const QString &marker)
{
    qsizetype p = start;
    qint64 seen = 0;
    while (p < line.size() && seen < bytes) {
        const QChar c = line.at(p);
        if (c.isHighSurrogate() && p + 1 < line.size() && line.at(p + 1).isLowSurrogate()) {
            seen += 4;
            p += 2;
            continue;
        }
        seen += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3;
        ++p;
    }
    if (seen < bytes)
        return {};
    const Arg password = readArg(line, p);
    if (password.kind == Arg::Literal)
        return {PendingLiteral::Password, password.literalBytes, password.synchronizing, marker};
    if (password.kind != Arg::None)
        line = withMasks(line, {password});
    return {};
}

// Whether the word in front of pos (blanks between) looks like an IMAP tag: it holds a digit.
bool tagBefore(const QString &line, qsizetype start, qsizetype pos)
{
    qsizetype end = pos;
    while (end > start && isBlank(line.at(end - 1)))
        --end;
    for (qsizetype p = end; p > start; --p) {
        const QChar c = line.at(p - 1);
        if (isBlank(c))
            break;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            return true;
    }
    return false;
}

// Masks the password of every IMAP "<tag> LOGIN <user> <password>" on the line and tells whether a
// literal argument leaves the rest of the command to the next line. The mechanism name in "AUTH LOGIN",
// "AUTHENTICATE LOGIN", an SMTP "250-AUTH PLAIN LOGIN ..." or an "AUTH=LOGIN" capability is not this
// command. Commands are case-insensitive, but "login" in prose ("could not login to server") is
// common, so a word other than upper-case LOGIN counts only after a tag with a digit, as every
// client's tags have ("a1 login ...").
PendingLiteral maskLoginCommand(QString &line, qsizetype start, const QString &marker)
{
    static const QRegularExpression login(QStringLiteral("(?<![^ \\t])LOGIN(?=[ \\t])"), caseless);
    static const QRegularExpression authContext(QStringLiteral("\\bAUTH(?:ENTICATE)?\\b"), caseless);

    const auto auth = authContext.match(line, start);
    const qsizetype authAt = auth.hasMatch() ? auth.capturedStart() : line.size();

    PendingLiteral pending;
    QList<Arg> passwords;
    qsizetype from = start;
    // One global match: each match() call with an offset would check the whole line again.
    auto it = login.globalMatch(line, start);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedStart() > authAt)
            break;
        if (m.capturedStart() < from)
            continue;
        from = m.capturedEnd();
        if (m.captured() != QLatin1String("LOGIN") && !tagBefore(line, start, m.capturedStart()))
            continue;

        const Arg user = readArg(line, from);
        if (user.kind == Arg::Literal) {
            pending = {PendingLiteral::User, user.literalBytes, user.synchronizing, marker};
            break;
        }
        if (user.kind == Arg::None)
            continue;
        const Arg password = readArg(line, user.end);
        if (password.kind == Arg::Literal) {
            pending = {PendingLiteral::Password, password.literalBytes, password.synchronizing, marker};
            break;
        }
        if (password.kind != Arg::None) {
            passwords.append(password);
            from = password.end;
        }
    }
    if (!passwords.isEmpty())
        line = withMasks(line, passwords);
    return pending;
}

// SASL responses (a base64-only line after an SMTP "334" or IMAP "+" challenge) and the literal
// arguments of IMAP LOGIN live on lines of their own, so they are found line by line.
QString maskTranscriptLines(const QString &text)
{
    static const QRegularExpression worthALook(QStringLiteral("334|\\+|LOGIN"), caseless);
    if (!worthALook.match(text).hasMatch())
        return text;

    QStringList lines = text.split(QLatin1Char('\n'));
    bool afterChallenge = false;
    PendingLiteral pending;

    for (QString &raw : lines) {
        const bool hasCr = raw.endsWith(QLatin1Char('\r'));
        QString line = hasCr ? raw.chopped(1) : raw;
        const Line marked = splitMarker(line);
        const QStringView payload = QStringView(line).mid(marked.start);
        const bool blank = payload.trimmed().isEmpty();

        if (pending.kind != PendingLiteral::None) {
            // A synchronizing literal waits for the server's "+" first; a line in the client's
            // own direction is never that answer.
            const bool serverGoAhead = pending.synchronizing && payload.startsWith(QLatin1Char('+'))
                && (marked.marker.isEmpty() || marked.marker != pending.marker);
            if (!serverGoAhead && !blank) {
                const PendingLiteral was = pending;
                pending = {};
                if (was.kind == PendingLiteral::Password)
                    line.replace(marked.start, line.size() - marked.start, masked);
                else
                    pending = maskAfterUserLiteral(line, marked.start, was.bytes, was.marker);
            }
        } else if (afterChallenge && !blank && isBase64Response(payload)) {
            line.replace(marked.start, line.size() - marked.start, masked);
        } else {
            pending = maskLoginCommand(line, marked.start, marked.marker);
        }

        if (!blank)
            afterChallenge = isSaslChallenge(QStringView(line).mid(marked.start));
        raw = hasCr ? line + QLatin1Char('\r') : line;
    }
    return lines.join(QLatin1Char('\n'));
}

// --- forms inside any text -------------------------------------------------------------------------

QString maskUrlPasswords(QString text)
{
    // scheme://user:password@host: the password runs to the last "@" of the authority.
    static const QRegularExpression re(
        QStringLiteral("(\\b[A-Za-z][A-Za-z0-9+.-]*://[^\\s/?#@:\"'<>]*:)[^\\s/?#\"'<>]+(?=@)"));
    return text.replace(re, QStringLiteral("\\1***"));
}

QString maskBasicCredentials(QString text)
{
    static const QRegularExpression re(
        QStringLiteral("(authorization[\"']?\\s*[:=]\\s*[\"']?basic\\s+)[^\\s\"']+"), caseless | unicode);
    return text.replace(re, QStringLiteral("\\1***"));
}

QString maskQuotedValues(QString text)
{
    // A quoted value is masked up to its closing quote, so blanks, commas or escaped quotes in a
    // password cannot end the mask early.
    static const QRegularExpression re(
        QStringLiteral("((?:%1)[\"']?\\s*[:=]\\s*)([\"'])(?:(?!\\2)[^\\\\\\r\\n]|\\\\.)+\\2").arg(secretKeys),
        caseless | unicode);
    return text.replace(re, QStringLiteral("\\1\\2***\\2"));
}

// --- the four general rules, in this order --------------------------------------------------------

QString maskBearerTokens(QString text)
{
    static const QRegularExpression re(QStringLiteral("(Bearer\\s+)[A-Za-z0-9._~+/=-]{8,}"), caseless | unicode);
    return text.replace(re, QStringLiteral("\\1***"));
}

QString maskKeyValues(QString text)
{
    static const QRegularExpression re(
        QStringLiteral("([\"']?(?:%1)[\"']?\\s*[:=]\\s*[\"']?)[^\"'\\s&,}]+").arg(secretKeys), caseless | unicode);
    return text.replace(re, QStringLiteral("\\1***"));
}

QString maskSaslArguments(QString text)
{
    static const QRegularExpression re(
        QStringLiteral("(AUTHENTICATE\\s+(?:XOAUTH2|PLAIN|LOGIN)\\s+|AUTH\\s+(?:XOAUTH2|PLAIN|LOGIN)\\s+)\\S+"),
        caseless | unicode);
    return text.replace(re, QStringLiteral("\\1***"));
}

QString maskJsonWebTokens(QString text)
{
    static const QRegularExpression re(
        QStringLiteral("eyJ[A-Za-z0-9_-]{10,}\\.[A-Za-z0-9_-]{10,}\\.[A-Za-z0-9_-]{5,}"));
    return text.replace(re, masked);
}

} // namespace

QString redactSecrets(const QString &text)
{
    QString out = maskTranscriptLines(text);
    out = maskUrlPasswords(std::move(out));
    out = maskBasicCredentials(std::move(out));
    out = maskQuotedValues(std::move(out));

    out = maskBearerTokens(std::move(out));
    out = maskKeyValues(std::move(out));
    out = maskSaslArguments(std::move(out));
    out = maskJsonWebTokens(std::move(out));
    return out;
}
