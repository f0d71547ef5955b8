#pragma once
#include "core/export.h"

#include <QLineEdit>

// The global search field: a QLineEdit that leaves Ctrl+K to the window. The line edit binds
// Ctrl+K (delete to the end of the line) on some platforms and takes the shortcut override, so
// the window's command palette would not open while the field has the focus.
class TOLVI_EXPORT SearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchField(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
};
