#pragma once
#include "core/export.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>

class QTextDocument;

// The signature's HTML as a mail shows it: laid out 470 px wide on a rich-text document and
// drawn scaled to the widget's width (down only, or to fill it for a thumbnail), anchored at the
// top left. It takes no input: a link in it opens nothing. The images the preview keeps under
// short addresses ("tolvi-logo:N", "tolvi-banner:N", "cid:…") are drawn from images decoded
// beforehand (on a pool): the document never reads a large data URI of theirs.
class TOLVI_EXPORT SignaturePreviewView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kLayoutWidth = 470;

    explicit SignaturePreviewView(bool fill, QWidget *parent = nullptr);
    ~SignaturePreviewView() override;

    // The HTML and the pictures behind its short addresses (address → image).
    void setSignature(const QString &html, const QHash<QString, QImage> &images);
    const QString &html() const { return html_; }
    QTextDocument *document() const { return document_.get(); }
    // The drawn height at a width.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return !fill_; }
    QSize sizeHint() const override;
    // Any width: the signature is drawn scaled to it.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double scale(int width) const;

    bool fill_;
    QString html_;
    std::unique_ptr<QTextDocument> document_;
};
