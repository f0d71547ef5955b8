#include "ui/reader/insight_card.h"

#include "state/app_state.h"
#include "ui/window_services.h"

InsightCard::InsightCard(AppState &state, WindowServices &services, QWidget *parent)
    : QWidget(parent), state_(state), services_(services)
{
}

InsightCard::~InsightCard() = default;

void InsightCard::showMail(const MailItem &mail)
{
    mail_ = mail;
}
