#pragma once

#include "core/export.h"
#include "model/mail_item.h"

#include <QWidget>

class AppState;
class WindowServices;

// The insight card of the open mail: who classified it and how, its summary and reason, the
// correction menu, the sender-rule chips and, when AI or translation is available, the AI task
// chips, their results and the translate chip.
// Stateless: it shows what AppState holds for the mail it was last given; the reading pane
// gives it the open mail at every redraw.
class TOLVI_EXPORT InsightCard : public QWidget {
    Q_OBJECT

public:
    InsightCard(AppState &state, WindowServices &services, QWidget *parent = nullptr);
    ~InsightCard() override;

    void showMail(const MailItem &mail);

private:
    AppState &state_;
    WindowServices &services_;
    MailItem mail_;
};
