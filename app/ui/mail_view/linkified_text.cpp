#include "ui/mail_view/linkified_text.h"

#include "core/link_scheme.h"
#include "ui/mail_view/mail_text_document.h"

#include <QRegularExpression>
#include <QTextCursor>

QList<LinkifiedText::Span> LinkifiedText::spans(const QString &text)
{
    static const QRegularExpression link(QStringLiteral(
        "(?:(?i:https?://|www\\.)[^\\s<>\"']+|[A-Za-z0-9_.+\\-]+@[A-Za-z0-9_\\-]+\\.[A-Za-z0-9_.\\-]+)"));
    static const QRegularExpression trailing(QStringLiteral("[.,;:!?)\\]]+$"));
    QList<Span> out;
    qsizetype last = 0;
    for (auto it = link.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() > last)
            out.append({text.sliced(last, m.capturedStart() - last), {}});
        QString shown = m.captured();
        QString after;
        if (const QRegularExpressionMatch t = trailing.match(shown); t.hasMatch()) {
            after = t.captured();
            shown.chop(after.size());
        }
        if (!shown.isEmpty()) {
            QString target = shown;
            if (shown.contains(u'@') && !isWebLink(shown))
                target = QStringLiteral("mailto:") + shown;
            else if (shown.startsWith(u"www.", Qt::CaseInsensitive))
                target = QStringLiteral("https://") + shown;
            out.append({shown, target});
        }
        if (!after.isEmpty())
            out.append({after, {}});
        last = m.capturedEnd();
    }
    if (last < text.size())
        out.append({text.sliced(last), {}});
    return out;
}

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
    for (const Span &span : spans(text_)) {
        if (span.target.isEmpty()) {
            cursor.insertText(span.text, plain);
        } else {
            QTextCharFormat format = linked;
            format.setAnchorHref(span.target);
            cursor.insertText(span.text, format);
        }
    }
    cursor.endEditBlock();
    applyDefaultLineHeight();
}
