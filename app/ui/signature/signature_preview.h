#pragma once
#include "core/export.h"

#include <QByteArray>
#include <QHash>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QTextDocument;

// The signature's HTML as a mail shows it: laid out 470 px wide on a rich-text document and
// drawn scaled to the widget's width (down only, or to fill it for a thumbnail), anchored at the
// top left. It takes no input: a link in it opens nothing. The images the preview keeps under
// short tokens ("tolvi-logo:N", "tolvi-banner:N") are drawn from their bytes; the document
// never reads a large data URI of theirs.
class TOLVI_EXPORT SignaturePreviewView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kLayoutWidth = 470;

    explicit SignaturePreviewView(bool fill, QWidget *parent = nullptr);
    ~SignaturePreviewView() override;

    // The HTML and the pictures behind its tokens (token → bytes), laid out at once.
    void setSignature(const QString &html, const QHash<QString, QByteArray> &images);
    // The same laid out on a pool of the previews' own, off the window's thread (a large
    // signature takes a noticeable time): the preview shows what it showed before until the
    // layout is done, then the new one. A later call of either kind supersedes one still running.
    // Done when the new layout shows (or was superseded, or the preview went).
    QCoro::Task<> layOutSignature(QString html, QHash<QString, QByteArray> images);
    // The HTML last given, shown or still being laid out.
    const QString &html() const { return html_; }
    // A layout of layOutSignature is running.
    bool layingOut() const { return layingOut_; }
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

    void showDocument(std::shared_ptr<QTextDocument> document);

    bool fill_;
    QString html_;
    std::shared_ptr<QTextDocument> document_;
    int generation_ = 0; // of the last setSignature or layOutSignature
    bool layingOut_ = false;
};
