#pragma once
#include "core/export.h"
#include "ui/mail_view/mail_text_view.h"

#include <QString>

// A plain-text body with its web and mail addresses as links (render/text_links.h). The text is
// never read as markup; runs too long to lay out get break opportunities in the view only
// (render/layout_bounds.h), so text() and what is copied stay as the mail wrote them.
class TOLVI_EXPORT LinkifiedText : public MailTextView {
    Q_OBJECT

public:
    explicit LinkifiedText(QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return text_; }

protected:
    void viewStyleChanged() override { rebuild(); }

private:
    void rebuild();

    QString text_;
};
