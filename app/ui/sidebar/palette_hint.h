#pragma once
#include "core/export.h"

#include <QAbstractButton>

// The bordered box of the sidebar that opens the command palette: a search icon, "Komut ara…"
// and the palette's keys at its right end.
class TOLVI_EXPORT PaletteHint : public QAbstractButton {
    Q_OBJECT
public:
    explicit PaletteHint(QWidget *parent = nullptr);

    // The keys shown, as the desktop writes them; also in the accessible name.
    void setKeys(const QString &keys);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString keys_;
};
