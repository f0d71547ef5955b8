#pragma once
#include "core/export.h"
#include "notify/notify_item.h"

#include <QFrame>

class ElidedLabel;
class QPushButton;
class QToolButton;

// The card of one alert, in the desktop alert window (desktop: a badge with the sender's
// initial, the account line and "Okundu") or over the main window (inApp: the mail symbol). Every
// text is outside text and shown as one plain line; the account's colour marks the bar.
class TOLVI_EXPORT AlertCard : public QFrame {
    Q_OBJECT
public:
    enum class Kind { desktop, inApp };

    AlertCard(Kind kind, const NotifyItem &item, QWidget *parent = nullptr);

    const NotifyItem &item() const { return item_; }
    // The texts as given to the labels (tests read them).
    QString titleText() const;
    QString timeText() const;
    // The badge's letter: the trimmed title's first character upper-cased, "?" for none.
    static QString initialOf(const QString &title);

Q_SIGNALS:
    void activated();
    void closeClicked();
    void readClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRectF badgeRect() const;

    Kind kind_;
    NotifyItem item_;
    ElidedLabel *title_ = nullptr;
    ElidedLabel *time_ = nullptr;
};
