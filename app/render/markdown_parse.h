#pragma once
#include "core/export.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// The blocks of the small Markdown dialect of the AI's answers. It is its own line-based dialect:
// one block per line rule, no nesting of blocks, no HTML.
struct MdPara {
    QString text; // the paragraph's lines joined by "\n"
};
struct MdHeading {
    int level = 1; // 1 to 4
    QString text;
};
struct MdItem {
    QString text;
    std::optional<int> number; // none for a bullet
    int indent = 0;            // 0 to 3
};
struct MdCode {
    QString text; // the lines between the fences joined by "\n"
};
struct MdTable {
    QList<QStringList> rows; // the first is the header
};
struct MdRule {};

using MdBlock = std::variant<MdPara, MdHeading, MdItem, MdCode, MdTable, MdRule>;

TOLVI_EXPORT QList<MdBlock> parseMarkdown(const QString &text);

// What of an answer a view shows: a text layout's time grows with the answer (a model that does
// not stop writes hundreds of kilobytes), so at most kMaxShownLength characters of it, cut at a
// line end, else at a space, where one lies in the second half; of each table at most
// kMaxTableColumns columns and kMaxTableRows rows, fewer rows where the columns would make more
// than kMaxTableCells cells (a view lays out every row as wide as the widest).
inline constexpr qsizetype kMaxShownLength = 12'000;
inline constexpr int kMaxTableRows = 100;
inline constexpr int kMaxTableColumns = 20;
inline constexpr int kMaxTableCells = 1'000;
struct MdShown {
    QList<MdBlock> blocks;
    bool cut = false; // something of the answer was left out
};
TOLVI_EXPORT MdShown parseShownMarkdown(const QString &text);

// One run of inline text with its looks. A link's target is an http(s) address.
struct MdSpan {
    QString text;
    bool bold = false;
    bool italic = false;
    bool code = false;
    QString link;

    bool operator==(const MdSpan &) const = default;
};

// Splits inline text (of a paragraph, heading, item or table cell) into spans: bold, inline
// code, bracketed links, italic and bare addresses, in that order of preference at each
// position; the insides of bold and italic are split again. Everything else is plain text.
TOLVI_EXPORT QList<MdSpan> parseInline(const QString &text);
