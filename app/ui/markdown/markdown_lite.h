#pragma once

#include "core/export.h"

#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>

class MarkdownView;

// Renders the small Markdown dialect of the AI's answers (headings, lists, tables, code, rules,
// bold, italic, code spans, http(s) links) as selectable text. Every text is shown as text, never
// read as markup; a link's address goes to onLink when it is given. A very long answer shows its
// beginning with a note (parseShownMarkdown); text() stays whole.
class TOLVI_EXPORT MarkdownLite : public QWidget {
    Q_OBJECT

public:
    using LinkHandler = std::function<void(QString)>;

    explicit MarkdownLite(QString text, QFont style = {}, LinkHandler onLink = {}, QWidget *parent = nullptr);
    ~MarkdownLite() override;

    void setText(QString text);
    const QString &text() const { return text_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();

    QString text_;
    QFont style_;
    LinkHandler onLink_;
    MarkdownView *view_ = nullptr;
    bool builtDark_ = false;
};
