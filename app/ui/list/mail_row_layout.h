#pragma once
#include "core/export.h"
#include "ui/list/mail_list_rows.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

// Where each part of a row lies, computed in one place for painting and for hit-testing, so a
// click lands on what was drawn.

// What a point of a mail row does.
enum class RowAction { open, checkbox, toggleRead, toggleFlag, trash };
// How a keyboard move of the list's cursor was made: plainly, with Ctrl (the cursor alone) or
// with Shift (extending the checked range).
enum class CursorMove { plain, cursorOnly, extend };

struct RowState {
    bool compact = false;
    bool searching = false;
    bool hovered = false;
    bool showsCheckbox = false; // hovered, any mail checked or this one checked
};

struct RowGeometry {
    QRect slot;       // the checkbox or the avatar
    QRect checkbox;   // inside slot
    QRect sender;
    QRect place;      // the search line; empty when not searching or compact
    QRect subject;
    QRect preview;    // two lines; empty in the compact density
    QRect chips;      // empty when there are none or compact
    QRect date;
    QList<QRect> marks;   // beside the date, when not hovered
    QList<QRect> actions; // toggleRead, toggleFlag, trash, when hovered
};

namespace rowmetrics {
inline constexpr int kPadH = 10;
inline constexpr int kPadComfortable = 10;
inline constexpr int kPadCompact = 6;
inline constexpr int kSlotComfortable = 36;
inline constexpr int kSlotCompact = 24;
inline constexpr int kCheckbox = 18;
inline constexpr int kGapComfortable = 10;
inline constexpr int kGapCompact = 8;
inline constexpr int kSenderCompact = 140;
inline constexpr int kSenderLine = 20;
inline constexpr int kPlaceLine = 18;
inline constexpr int kSubjectLine = 20;
inline constexpr int kPreviewLine = 17;
inline constexpr int kChipsTop = 6;
inline constexpr int kChipHeight = 22;
inline constexpr int kAction = 28;
inline constexpr int kActionGap = 2;
inline constexpr int kMarkGap = 4;
inline constexpr int kDateGap = 6;
inline constexpr int kGroupHeight = 30;
inline constexpr int kLeftBar = 3;
} // namespace rowmetrics

// The heights of a row's lines and of a group header: the design's by default; rowLines gives
// them for the fonts a row is painted with.
struct RowLines {
    int sender = rowmetrics::kSenderLine;
    int place = rowmetrics::kPlaceLine;
    int subject = rowmetrics::kSubjectLine;
    int preview = rowmetrics::kPreviewLine;
    int chip = rowmetrics::kChipHeight;
    int compact = rowmetrics::kSlotCompact; // the one line of the compact density
    int group = rowmetrics::kGroupHeight;
};

// body: the sender's and subject's font; small: the search line's and preview's; label: the tag
// chips' and group headers'.
TOLVI_EXPORT RowLines rowLines(const QFont &body, const QFont &small, const QFont &label);

TOLVI_EXPORT int mailRowHeight(const MailRow &row, bool compact, bool searching, const RowLines &lines = {});
TOLVI_EXPORT RowGeometry layoutMailRow(const QRect &rect, const MailRow &row, const RowState &state,
                                       int dateWidth, const RowLines &lines = {});
// The actions of a hovered row in their order on screen.
TOLVI_EXPORT QList<RowAction> hoverActions();
// What a click at pos does on a row laid out as geometry.
TOLVI_EXPORT RowAction rowActionAt(const RowGeometry &geometry, const RowState &state, const QPoint &pos);
