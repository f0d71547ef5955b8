#include "ui/mail_view/linkified_text.h"

#include "render/layout_bounds.h"
#include "render/text_links.h"
#include "ui/mail_view/mail_text_document.h"

#include <QTextCursor>

LinkifiedText::LinkifiedText(QWidget *parent) : MailTextView(parent)
{
    MailViewStyle style = MailViewStyle::defaults();
    style.lineHeight = 1.5;
    setViewStyle(style);
}

void LinkifiedText::setText(const QString &text)
{
    text_ = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    rebuild();
}

void LinkifiedText::rebuild()
{
    MailTextDocument *doc = mailDocument();
    doc->clear();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    QTextCharFormat plain;
    plain.setForeground(viewStyle().text);
    QTextCharFormat linked = plain;
    linked.setForeground(palette().color(QPalette::Link));
    linked.setFontUnderline(true);
    linked.setAnchor(true);
    int run = 0;
    for (const textlinks::Span &span : textlinks::spans(text_)) {
        const QString shown = layoutbounds::breakLongRuns(span.text, run);
        if (span.target.isEmpty()) {
            cursor.insertText(shown, plain);
        } else {
            QTextCharFormat format = linked;
            format.setAnchorHref(span.target);
            cursor.insertText(shown, format);
        }
    }
    cursor.endEditBlock();
    applyDefaultLineHeight();
}
