#pragma once
#include "core/export.h"
#include "ui/markdown/markdown_document.h"

#include <QTextBrowser>

// The read-only text view of MarkdownLite: frameless, transparent, as tall as its document at
// the width it is given (it never scrolls vertically; a wide table scrolls it sideways). Code
// boxes and rules are painted by the view, in the colours of the last build.
class TOLVI_EXPORT MarkdownView : public QTextBrowser {
    Q_OBJECT
public:
    explicit MarkdownView(QWidget *parent = nullptr);

    // Takes a newly built document (made a child of the view) with what to paint and where
    // links go; the one before goes.
    void setBuild(QTextDocument *doc, MarkdownBuild build, QColor codeFill, QColor rule);
    const QStringList &links() const { return build_.links; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Without the cuts of long blocks (layoutbounds::splitLongBlocks).
    QMimeData *createMimeDataFromSelection() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Lays the document out at width and measures it; puts it back to the view's own width.
    QSizeF measure(qreal width) const;

    MarkdownBuild build_;
    QColor codeFill_;
    QColor rule_;
    mutable int cachedWidth_ = -1;
    mutable int cachedHeight_ = 0;
    mutable qreal naturalWidth_ = -1;
};
