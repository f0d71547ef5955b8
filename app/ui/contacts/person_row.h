#pragma once
#include "core/export.h"

#include <QFrame>

class QHBoxLayout;
class ElidedLabel;

// One person in a list of the address book or the picker: the round avatar, a title and a
// second line (both cut with an ellipsis, the second muted and left out when empty), and the
// row's own controls in front of the avatar or behind the texts.
class TOLVI_EXPORT PersonRow : public QFrame {
    Q_OBJECT
public:
    PersonRow(const QString &avatarName, int avatarSize, const QString &title, const QString &second, QWidget *parent = nullptr);

    void addLeading(QWidget *widget);
    void addTrailing(QWidget *widget);
    // Right behind the title (a favourite's star).
    void addBesideTitle(QWidget *widget);
    ElidedLabel *titleLabel() const { return title_; }
    ElidedLabel *secondLabel() const { return second_; }

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QHBoxLayout *row_;
    QHBoxLayout *titleRow_;
    ElidedLabel *title_;
    ElidedLabel *second_;
    int leading_ = 0;
};
