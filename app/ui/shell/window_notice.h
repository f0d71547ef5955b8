#pragma once
#include "core/export.h"

#include <QLabel>
#include <chrono>
#include <optional>

class QTimer;

// A brief notice at the bottom of a window, over its content, for a few seconds; a new notice
// takes the place of the one showing.
class TOLVI_EXPORT WindowNotice : public QLabel {
    Q_OBJECT
public:
    explicit WindowNotice(QWidget *window);
    // Shows text for the time given (ScreenTimings::noticeShown when none is).
    void showText(const QString &text, std::optional<std::chrono::milliseconds> shown = std::nullopt);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QTimer *timer_;
};
