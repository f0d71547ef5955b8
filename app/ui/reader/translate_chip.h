#pragma once

#include "core/export.h"

#include <QFrame>

class BusySpinner;
class QGraphicsOpacityEffect;
class QToolButton;

// The split translate chip: "Çevir" on the left (into the default language), a drop-down arrow
// on the right (the language menu). While a translation of the mail runs a spinner stands in
// place of the icon, the left part is drawn faded and neither part can be pressed.
class TOLVI_EXPORT TranslateChip : public QFrame {
    Q_OBJECT
public:
    explicit TranslateChip(QWidget *parent = nullptr);

    void setRunning(bool running);
    void setDefaultTooltip(const QString &tooltip);

Q_SIGNALS:
    void translate();
    void menuRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyIcons();

    bool running_ = false;
    BusySpinner *spinner_;
    QToolButton *left_;
    QToolButton *right_;
    QGraphicsOpacityEffect *fade_;
};
