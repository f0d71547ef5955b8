#pragma once
#include "core/export.h"
#include "html/dom.h"

#include <QString>
#include <QStringView>

// Bounds on what outside HTML and text ask of a text layout, applied before anything is laid
// out. Layout engines spend time that grows with the nesting of tables (each level lays its
// cells out twice), with the grid a table's spans open and with the length of a run of text that
// has no place to break; these caps keep every one of them small while the text stays.
namespace layoutbounds {

// Tables inside tables beyond this depth are flattened: their rows and cells become plain
// blocks, in order, with their content.
inline constexpr int kMaxTableDepth = 8;
// colspan and rowspan are clamped to this.
inline constexpr int kMaxSpan = 100;
// Grid positions (rows times columns) and columns of one table: past either, the spans of the
// table are dropped, and a table still past them is flattened.
inline constexpr qint64 kMaxTableCells = 20'000;
inline constexpr int kMaxTableColumns = 100;
// Characters in a row without a break opportunity; past it a zero-width space is put in.
inline constexpr int kMaxUnbrokenRun = 200;
inline constexpr QChar kBreak = QChar(0x200B);

// Caps the tables under root (its descendants) as above.
TOLVI_EXPORT void boundTables(html::Node &root);

// Breaks the runs of the text nodes under root (outside style and script), counting a run on
// across nodes, since inline markup does not break a word.
TOLVI_EXPORT void breakLongRuns(html::Node &root);

// The text with a kBreak after every kMaxUnbrokenRun characters of a run without white space;
// run carries the length of the open run from the text before (0 at the start), and is left
// at the length of the run open at the end. A break never falls inside a surrogate pair or
// before a combining mark.
TOLVI_EXPORT QString breakLongRuns(QStringView text, int &run);

// The text without the breaks, for what is copied out of a view: a break followed by a block
// end (a line feed or a paragraph separator) is a block cut by splitLongBlocks, and the block
// end goes with it.
TOLVI_EXPORT QString withoutBreaks(QString text);

} // namespace layoutbounds
