/*
 * Finds names that several sources of one layer define for themselves, by matching patterns on the
 * text. unityClashes reads the list of files built alone, walks the .cpp files below app/, passes
 * each text to fileLocalNames and groups the names by layer and file. fileLocalNames first has
 * comments and literals blanked, because counting braces works only after that. It then reduces
 * each anonymous namespace to its outermost level before matching there, and looks for statics and
 * constants in the whole blanked text.
 */
#include "unity_check.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

namespace {

// The text with comments turned into spaces and every string or character literal into an
// empty one, so braces and names inside them count for nothing.
QString codeOnly(const QString &text)
{
    static const QRegularExpression raw(QStringLiteral("R\"([^(\\s]*)\\("));
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        if (c == u'/' && next == u'/') {
            // Stops at the newline and leaves it to be copied, as the patterns with ^ in
            // fileLocalNames need the line starts.
            while (i < n && text[i] != u'\n')
                ++i;
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            out += u' ';
        } else if (c == u'R' && next == u'"' && (i == 0 || !text[i - 1].isLetterOrNumber())) {
            // The delimiter decides where the literal ends: R"x( runs up to )x", past any quotes
            // or braces between. Without an end, the rest of the text is dropped.
            const QRegularExpressionMatch m = raw.match(text, i, QRegularExpression::NormalMatch,
                                                        QRegularExpression::AnchorAtOffsetMatchOption);
            const QString close = u')' + (m.hasMatch() ? m.captured(1) : QString()) + u'"';
            const qsizetype end = text.indexOf(close, i + 2);
            i = end < 0 ? n : end + close.size();
            out += QStringLiteral("\"\"");
        } else if (c == u'"' || c == u'\'') {
            ++i;
            // A backslash takes the next character with it, so \" does not end the literal.
            while (i < n && text[i] != c && text[i] != u'\n')
                i += text[i] == u'\\' ? 2 : 1;
            ++i;
            out += QString(2, c);
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// What stands at the outermost level of `text`, every braced part kept as "{}".
QString outerLevel(QStringView text)
{
    QString out;
    int depth = 0;
    for (const QChar c : text) {
        if (c == u'{') {
            // Only the outermost pair is written: `struct Batch { int n = 0; };` becomes `struct
            // Batch {};`.
            if (depth++ == 0)
                out += u'{';
        } else if (c == u'}') {
            if (--depth == 0)
                out += u'}';
        } else if (depth == 0) {
            out += c;
        }
    }
    return out;
}

// Turns `printable(const QString &text, bool quick = false)` into `printable()`. That hides `quick
// =` from the variable pattern and gives the function pattern the "()" it looks for.
QString withoutParentheses(QString text)
{
    static const QRegularExpression inner(QStringLiteral("\\([^()]*\\)"));
    for (qsizetype before = -1; before != text.size();) {
        before = text.size();
        text.replace(inner, QStringLiteral("()"));
    }
    return text;
}

// The name must be the first capture group of the pattern.
void collect(const QRegularExpression &pattern, const QString &text, QSet<QString> &out)
{
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        out.insert(it.next().captured(1));
}

} // namespace

QSet<QString> fileLocalNames(const QString &source)
{
    static const QRegularExpression anonymous(QStringLiteral("\\bnamespace\\s*\\{"));
    static const QRegularExpression type(QStringLiteral("\\b(?:struct|class|union|enum(?:\\s+class)?)\\s+(\\w+)"));
    static const QRegularExpression alias(QStringLiteral("\\busing\\s+(\\w+)\\s*="));
    static const QRegularExpression typeHead(QStringLiteral("\\b(?:struct|class|union|enum(?:\\s+class)?)\\s+\\w+[^;{}=]*\\{\\}"));
    // Needs the emptied "()" and "{}", so it finds definitions such as `badShape() {}`; a
    // declaration ending in ";" does not match.
    static const QRegularExpression function(QStringLiteral(
        "(\\w+)\\s*\\(\\)\\s*(?:const\\s*)?(?:noexcept\\s*)?(?:->[^;{}]*)?\\{\\}"));
    static const QRegularExpression variable(QStringLiteral("(\\w+)\\s*(?:\\[[^\\]]*\\])?\\s*(?:=[^=]|\\{\\}\\s*;)"));
    static const QRegularExpression fileStatic(QStringLiteral("^static\\s+[^;(=]*?\\b(\\w+)\\s*[(=\\[{]"),
                                               QRegularExpression::MultilineOption);
    static const QRegularExpression constant(QStringLiteral("^(?:static\\s+)?(?:inline\\s+)?(?:const|constexpr)\\s+[^;(=]*?\\b(\\w+)\\s*[=\\[{]"),
                                             QRegularExpression::MultilineOption);
    const QString code = codeOnly(source);
    QSet<QString> out;
    for (auto it = anonymous.globalMatch(code); it.hasNext();) {
        const qsizetype start = it.next().capturedEnd();
        qsizetype end = start;
        // The match ends behind the opening brace, so depth starts at 1. The loop stops one past
        // the closing brace, hence `end - 1 - start` for the length between the two.
        for (int depth = 1; end < code.size() && depth > 0; ++end)
            depth += code[end] == u'{' ? 1 : code[end] == u'}' ? -1 : 0;
        const QString level = withoutParentheses(outerLevel(QStringView(code).mid(start, end - 1 - start)));
        collect(type, level, out);
        collect(alias, level, out);
        collect(function, level, out);
        // A class's body stands as "{}" before its ";": not a variable named after its base.
        collect(variable, QString(level).remove(typeHead), out);
    }
    // These two patterns want the first column of a line, which stands for namespace scope here:
    // kDay in `namespace mail` is found, an indented local constant is not.
    collect(fileStatic, code, out);
    collect(constant, code, out);
    static const QSet<QString> keywords{QStringLiteral("operator"), QStringLiteral("if"), QStringLiteral("for"),
                                        QStringLiteral("while"), QStringLiteral("switch"), QStringLiteral("return")};
    return out - keywords;
}

QStringList unityClashes(const QString &root)
{
    const QDir app(root + QStringLiteral("/app"));
    QSet<QString> alone;
    QFile list(app.filePath(QStringLiteral("unity_alone.txt")));
    // Without this file the set stays empty and no source is left out.
    if (list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!list.atEnd()) {
            const QString line = QString::fromUtf8(list.readLine()).section(u'#', 0, 0).trimmed();
            if (!line.isEmpty())
                alone.insert(line);
        }
    }
    // layer -> name -> the sources that define it
    QMap<QString, QMap<QString, QStringList>> names;
    QDirIterator it(app.path(), {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString shown = app.relativeFilePath(path);
        if (alone.contains(shown))
            continue;
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            continue;
        // The first folder is the layer: ui/list/row.cpp belongs to ui. A source directly in app/
        // gives its own file name and so has no partner to clash with.
        const QString layer = shown.section(u'/', 0, 0);
        for (const QString &name : fileLocalNames(QString::fromUtf8(in.readAll())))
            names[layer][name] << shown;
    }
    QStringList out;
    for (auto layer = names.cbegin(); layer != names.cend(); ++layer) {
        for (auto name = layer->cbegin(); name != layer->cend(); ++name) {
            // fileLocalNames returns a set, so a file is entered once for each name, and two
            // entries mean two files.
            if (name->size() < 2)
                continue;
            QStringList files = *name;
            // The maps keep layers and names sorted, but QDirIterator promises no order; sorting
            // the files keeps the lines stable.
            files.sort();
            out << QStringLiteral("%1: %2 in %3").arg(layer.key(), name.key(), files.join(QStringLiteral(", ")));
        }
    }
    return out;
}
