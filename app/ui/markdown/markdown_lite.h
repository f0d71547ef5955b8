#pragma once

#include "core/export.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class MarkdownView;
class QVBoxLayout;

// Renders the small Markdown dialect of the AI's answers (headings, lists, tables, code, rules,
// bold, italic, code spans, http(s) links) as selectable text. Every text is shown as text, never
// read as markup; a link's address goes to onLink when it is given. A very long answer shows its
// beginning with a note (parseShownMarkdown); text() stays whole. Each table is a view of its
// own, so a table wider than the answer scrolls sideways by itself (the first kMaxOwnTables;
// later ones stay in the view of the text around them); the text between tables wraps.
class TOLVI_EXPORT MarkdownLite : public QWidget {
    Q_OBJECT

public:
    using LinkHandler = std::function<void(QString)>;
    static constexpr int kMaxOwnTables = 16;

    explicit MarkdownLite(QString text, QFont style = {}, LinkHandler onLink = {}, QWidget *parent = nullptr);
    ~MarkdownLite() override;

    void setText(QString text);
    const QString &text() const { return text_; }
    // The views, top to bottom: runs of text and the tables between them.
    const QList<MarkdownView *> &views() const { return views_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();

    QString text_;
    QFont style_;
    LinkHandler onLink_;
    QVBoxLayout *layout_;
    QList<MarkdownView *> views_;
    bool builtDark_ = false;
};
