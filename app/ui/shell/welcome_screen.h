#pragma once
#include "core/export.h"

#include <QWidget>

class WindowServices;

// What the window shows without any account: the brand picture, the greeting and three steps
// (add the first account, the AI, the Outlook import), centred and scrolling when the window is
// low.
class TOLVI_EXPORT WelcomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeScreen(WindowServices &services, QWidget *parent = nullptr);
    ~WelcomeScreen() override;

private:
    WindowServices &services_;
};
