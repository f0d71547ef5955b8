#pragma once

#include "core/export.h"
#include "model/mail_item.h"

#include <QWidget>

class AppState;
class WindowServices;

// The state of a translation of the open mail above the insight card: running with its progress,
// failed, same language, shown or hidden, with its buttons. Hidden while the mail has no
// translation entry.
// Stateless: it shows what AppState holds for the mail it was last given; the reading pane
// gives it the open mail at every redraw.
class TOLVI_EXPORT TranslationBar : public QWidget {
    Q_OBJECT

public:
    TranslationBar(AppState &state, WindowServices &services, QWidget *parent = nullptr);
    ~TranslationBar() override;

    void showMail(const MailItem &mail);

private:
    AppState &state_;
    WindowServices &services_;
    MailItem mail_;
};
