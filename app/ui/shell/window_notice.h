#pragma once
#include "core/export.h"

#include <QLabel>

class QTimer;

// A brief notice at the bottom of a window, over its content, for a few seconds; a new notice
// takes the place of the one showing.
class TOLVI_EXPORT WindowNotice : public QLabel {
    Q_OBJECT
public:
    explicit WindowNotice(QWidget *window);
    void showText(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QTimer *timer_;
};
