#pragma once
#include "core/export.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <optional>

// The small CSS reader of the mail normaliser: declaration lists, style sheets with their
// @media blocks, and the length values the normaliser works with. It reads what mail templates
// write and skips the rest; it never fails.
namespace mailcss {

// One declaration as written: the name lower-cased, the value trimmed with its importance marker
// cut off, its double-quoted strings turned into single-quoted ones and a string left open
// closed at its end. render/css_writer.h writes declarations back.
struct Declaration {
    QString property;
    QString value;
    bool important = false;
};
using Declarations = QList<Declaration>;

// One selector of a style rule with the declarations of its block (shared by the selectors of
// one block), its specificity and its place in the sheets.
struct Rule {
    QString selector;
    std::shared_ptr<const Declarations> declarations;
    int specificity = 0;
    int order = 0;
};

// Bounds on what the sheets of one mail may cost.
inline constexpr int kMaxRules = 5000;               // accepted selectors
inline constexpr int kMaxMediaNesting = 8;           // @media inside @media
inline constexpr qsizetype kMaxSheetLength = 512 * 1024; // sheet text read per mail, UTF-16 units

// Splits at separator outside quoted runs and brackets; a backslash escapes the character after
// it, as in CSS. Always gives at least one piece.
QStringList splitTop(QStringView text, QChar separator);

// The declarations of a style attribute or rule block, in their order; pieces without a name or
// a value are dropped.
TOLVI_EXPORT Declarations parseDeclarations(QStringView text);

// Appends the rules of one sheet to rules, numbering accepted selectors from order on. Comments
// and the HTML comment markers are skipped, at-rules other than an applicable @media dropped
// with their block, selectors with pseudo-classes, attribute tests or escapes left out.
// viewWidth: the width the @media conditions are tested against (mediaApplies).
TOLVI_EXPORT void parseSheet(QStringView sheet, QList<Rule> &rules, int &order, int viewWidth = 0);

// Whether an @media condition applies: with viewWidth 0 to the wide screen of a desktop reader
// (no max-width query, min-width up to 800), else to a screen of that many pixels: min-width
// and max-width (also of the device) compared with it, orientation, resolution, pixel ratio
// and colour-scheme queries not applying, print alone not applying.
TOLVI_EXPORT bool mediaApplies(QStringView query, int viewWidth = 0);

// 10000 per "#", 100 per ".", 1 per type name.
TOLVI_EXPORT int specificity(QStringView selector);

// Length values, trimmed and compared lower-cased.
// "0", "0px", "0.0em", "0%" … ("0pt" is not zero: the templates mean something else by it).
TOLVI_EXPORT bool isZero(QStringView value);
// A plain pixel length ("12px", "-3.5px", "0"); none beyond the range of a double.
TOLVI_EXPORT std::optional<double> px(QStringView value);
// An absolute length in pt, cm, mm, in or pc, in pixels at 96 per inch.
TOLVI_EXPORT std::optional<double> absoluteToPx(QStringView value);
// A whole number of pixels as "16px", else one decimal ("13.3px").
TOLVI_EXPORT QString formatPx(double value);

} // namespace mailcss
