#pragma once
#include "core/export.h"

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class WindowServices;

// What the window shows without any account: the brand picture, the greeting and three steps
// (add the first account, the AI, the Outlook import), centred and scrolling when the window is
// low.
class TOLVI_EXPORT WelcomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeScreen(WindowServices &services, QWidget *parent = nullptr);
    ~WelcomeScreen() override;

    // The brand picture with its corners rounded, at the given logical width and device pixel
    // ratio; a null pixmap when the picture cannot be loaded.
    static QPixmap brandPicture(int width, qreal dpr);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showBrand();
    QFrame *stepCard(int number, const QString &title, const QString &text, QPushButton *button);
    void restyle();

    WindowServices &services_;
    QLabel *brand_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *lead_ = nullptr;
    QLabel *version_ = nullptr;
    QPushButton *addAccount_ = nullptr;
    QPushButton *import_ = nullptr;
    QList<QFrame *> cards_;
};
