#include "ui/reader/translation_bar.h"

#include "state/app_state.h"
#include "ui/window_services.h"

TranslationBar::TranslationBar(AppState &state, WindowServices &services, QWidget *parent)
    : QWidget(parent), state_(state), services_(services)
{
}

TranslationBar::~TranslationBar() = default;

void TranslationBar::showMail(const MailItem &mail)
{
    mail_ = mail;
}
