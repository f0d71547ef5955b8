#pragma once
#include "core/export.h"
#include "ui/widgets/laid_out_line.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;
class QRectF;

// The round sender avatar: up to two initials on a colour that depends only on the name, so a
// sender looks the same in every window.

// The first grapheme of the first two words, upper-cased without regard to language ("i" gives
// "I"); "?" when the name has no word.
TOLVI_EXPORT QString avatarInitials(const QString &name);
// The hue from the sum of the name's UTF-16 units (as given, blanks count) times 37, modulo 360;
// saturation 0.45, lightness 0.55.
TOLVI_EXPORT QColor avatarColor(const QString &name);
// Draws the avatar into the circle inscribed in rect (for delegates that paint rows).
TOLVI_EXPORT void paintSenderAvatar(QPainter &painter, const QRectF &rect, const QString &name);
// What an avatar paints for a name, kept by a delegate for one row: made again when the name
// changes.
struct TOLVI_EXPORT KeptAvatar {
    std::optional<QString> name;
    QString initials;
    QColor color;
    LaidOutLine text;
};
TOLVI_EXPORT void paintSenderAvatar(QPainter &painter, const QRectF &rect, const QString &name, KeptAvatar &kept);

class TOLVI_EXPORT SenderAvatar : public QWidget {
    Q_OBJECT
public:
    SenderAvatar(QString name, int size, QWidget *parent = nullptr);

    const QString &name() const { return name_; }
    void setName(const QString &name);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString name_;
    int size_;
};
