#pragma once
#include "core/export.h"

#include <QLabel>

// Plain text wrapped to at most a number of lines of the label's own width, the last one cut
// with an ellipsis; the whole text is its tooltip while it is cut. The cut follows every change
// of width, so a wider label shows more again.
class TOLVI_EXPORT LineLimitedLabel : public QLabel {
    Q_OBJECT
public:
    explicit LineLimitedLabel(int maxLines, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return full_; }
    bool isCut() const { return text() != full_; }

    int heightForWidth(int width) const override;
    // The height of text wrapped at word boundaries to width.
    static int wrappedHeight(const QFontMetrics &fm, const QString &text, int width);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();

    int maxLines_;
    QString full_;
};
