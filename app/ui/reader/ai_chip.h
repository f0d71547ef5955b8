#pragma once

#include "core/export.h"

#include <QFrame>
#include <QString>

class BusySpinner;
class QToolButton;

// An outlined chip with an icon and a label; while busy a small spinner stands in place of the
// icon and the chip cannot be pressed. The pressable button carries the key.
class TOLVI_EXPORT AiChip : public QFrame {
    Q_OBJECT
public:
    AiChip(const QString &key, const QString &label, const QString &icon, QWidget *parent = nullptr);

    void setBusy(bool busy);
    QToolButton *button() const { return button_; }

Q_SIGNALS:
    void pressed();

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyIcon();

    QString icon_;
    bool busy_ = false;
    BusySpinner *spinner_;
    QToolButton *button_;
};
