#pragma once
#include "core/export.h"
#include "render/markdown_parse.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>
#include <QTextFormat>

class QTextDocument;

// The looks a Markdown document is built with: the base font (its pixel size is the base size)
// and the theme's colours.
struct MarkdownLook {
    QFont base;
    QColor muted;       // list markers
    QColor link;        // links
    QColor codeFill;    // inline code, code boxes and the table header
    QColor border;      // table borders and rules
};

// What the view needs beside the document: link targets by anchor (an anchor's href is its
// index in links).
struct MarkdownBuild {
    QStringList links;
};

// The marks of what the view paints itself (rounded, in theme colours): the frame format of a
// code box and the block format of a rule.
inline constexpr int kMarkdownCodeProperty = QTextFormat::UserProperty + 1;
inline constexpr int kMarkdownRuleProperty = QTextFormat::UserProperty + 2;

// The base size: the style's pixel size, or 14 when it has none.
TOLVI_EXPORT int markdownBasePx(const QFont &style);
// The code font: "Consolas", then the system's fixed-width family, one pixel below base.
TOLVI_EXPORT QFont markdownCodeFont(int basePx);

// Fills doc (cleared first) with the blocks, every text inserted as text through a cursor.
TOLVI_EXPORT MarkdownBuild buildMarkdownDocument(QTextDocument &doc, const QList<MdBlock> &blocks, const MarkdownLook &look);
