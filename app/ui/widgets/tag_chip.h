#pragma once
#include "core/export.h"
#include "model/enums.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;
struct Theme;

// A small coloured tag: an icon and a label in the chip's colour on the same colour at 12 %,
// corners of radius 6. Painted by the list's delegate and shown as a widget elsewhere.
struct TagChipSpec {
    QString label;
    QString icon; // an icon name (ui/theme/icons.h)
    QColor color;
};

TOLVI_EXPORT TagChipSpec categoryChip(MailCategory category);
TOLVI_EXPORT int tagChipWidth(const TagChipSpec &chip);
// The colour the chip's icon and label are painted in: its own, made readable on its tint in
// the theme.
TOLVI_EXPORT QColor tagChipInk(const TagChipSpec &chip, const Theme &theme);
inline constexpr double kTagChipTint = 0.12;
// Paints the chip with its top-left corner at topLeft, height tall; returns its width.
TOLVI_EXPORT int paintTagChip(QPainter &painter, const QPoint &topLeft, int height, const TagChipSpec &chip, const Theme &theme);

class TOLVI_EXPORT TagChip : public QWidget {
    Q_OBJECT
public:
    explicit TagChip(TagChipSpec chip, QWidget *parent = nullptr);
    // Shows another label, icon or colour in place (a theme change, for one).
    void setChip(TagChipSpec chip);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TagChipSpec chip_;
};

// The TagChip of a mail category: its label, icon and colour.
class TOLVI_EXPORT CategoryChip : public TagChip {
    Q_OBJECT
public:
    explicit CategoryChip(MailCategory category, QWidget *parent = nullptr);
};
