#pragma once
#include "core/export.h"
#include "ui/program/mail_notifier.h"
#include "ui/view_model.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

// The layer of the in-app alert cards over the main window's content: the child fills it, and
// the notifier's cards (newest on top) lie above the child in a column 360 wide, 16 in from the
// bottom-right corner (16 above the status bar while it shows, so its texts stay readable), only
// as tall as its cards. Without a notifier it shows the child alone.
class TOLVI_EXPORT InAppNotifications : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 360;
    static constexpr int kMargin = 16;
    static constexpr int kShadowRoom = 12;

    explicit InAppNotifications(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return child_; }
    // The notifier whose cards this layer shows (the main window's, once the start-up made it).
    void setNotifier(MailNotifier *notifier);
    MailNotifier *notifier() const;
    // The widget at the bottom of the child that the cards stay above while it shows, by its
    // object name (the child may make it later, as the shell makes its status bar).
    void keepAbove(const QString &barName);
    // The column of cards (with room for their shadows around them); hidden while there are none.
    QWidget *column() const { return column_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild(const QList<InAppCard> &cards);
    void placeColumn();

    QWidget *child_;
    QWidget *column_;
    QVBoxLayout *cards_;
    QPointer<MailNotifier> notifier_;
    QString barName_;
    QPointer<QWidget> bar_;
    Shown<QList<InAppCard>> cardsShown_;
    ViewBinder binder_;
};
static_assert(ViewModel<MailNotifier>);
