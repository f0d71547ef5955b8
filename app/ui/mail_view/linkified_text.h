#pragma once
#include "core/export.h"
#include "ui/mail_view/mail_text_view.h"

#include <QList>
#include <QString>

// A plain-text body with its web and mail addresses as links: "http://" and "https://"
// addresses and "www." addresses in any letter case (the "www." ones linked as https) and mail
// addresses (linked as mailto:); trailing punctuation stays outside the link. The text is never read as markup.
class TOLVI_EXPORT LinkifiedText : public MailTextView {
    Q_OBJECT

public:
    struct Span {
        QString text;
        QString target; // empty for plain text
        bool operator==(const Span &) const = default;
    };
    static QList<Span> spans(const QString &text);

    explicit LinkifiedText(QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return text_; }

protected:
    void viewStyleChanged() override { rebuild(); }

private:
    void rebuild();

    QString text_;
};
