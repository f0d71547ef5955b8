#include "ui/web/mail_web_view.h"

MailWebView::MailWebView(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

MailWebView::~MailWebView() = default;

void MailWebView::showBody(const QString &, const MailPageStyle &, InlineImages, bool)
{
    showPage({}, {}, false);
}

void MailWebView::showBody(mailweb::CardBody, const MailPageStyle &, InlineImages, bool)
{
    showPage({}, {}, false);
}

void MailWebView::showPage(const QString &, InlineImages, bool)
{
    // Told after the caller is done with this call, as a failed load would be.
    QMetaObject::invokeMethod(this, &MailWebView::engineFailed, Qt::QueuedConnection);
}
