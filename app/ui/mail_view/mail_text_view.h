#pragma once
#include "core/export.h"
#include "ui/mail_view/mail_document_builder.h"

#include <QColor>
#include <QFont>
#include <QTextBrowser>

class MailTextDocument;

// How a mail body is shown; the reading pane fills it from the theme. The defaults are those of
// the mail card: white in both themes, dark grey text of 14 pixels, a line height of 1.45.
struct TOLVI_EXPORT MailViewStyle {
    QColor card = QColor(0xFF, 0xFF, 0xFF);
    QColor text = QColor(0x1F, 0x29, 0x37);
    QColor link; // invalid: the palette's link colour
    QFont font;  // its pixel size is used; 14 when it has none
    qreal lineHeight = 1.45;
    int radius = 8;
    int padding = 16;

    static MailViewStyle defaults();
};

// The base of the mail views: a read-only QTextBrowser that opens nothing itself (every link
// comes out through linkActivated with its href as the document holds it, "#" links included,
// and the anchor's visible text), shows a link's real target as the tooltip over it (never the
// mail's own title of an element),
// loads resources only through MailTextDocument, does not scroll (its height follows its
// document, for the reading pane's scrolling column) and paints itself as a rounded card.
class TOLVI_EXPORT MailTextView : public QTextBrowser {
    Q_OBJECT

public:
    explicit MailTextView(QWidget *parent = nullptr);

    MailTextDocument *mailDocument() const { return document_; }
    void setViewStyle(const MailViewStyle &style);
    const MailViewStyle &viewStyle() const { return style_; }

    // The text shown, without the break opportunities put in for layout; a copy carries the
    // same.
    QString plainText() const;
    QMimeData *createMimeDataFromSelection() const override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // What the tooltip over this point of the viewport shows: the target of the link there, as
    // the user may read it; empty where there is no link.
    QString linkToolTipAt(QPoint viewportPos) const;

Q_SIGNALS:
    void linkActivated(const QString &href, const QString &text);

protected:
    // After setViewStyle, for views that build their document themselves.
    virtual void viewStyleChanged() {}
    // Gives every block without a line height of its own the style's line height.
    void applyDefaultLineHeight();
    // Shows a document built for this view (buildMailDocument, with this view's style) in place
    // of the current one, which goes away.
    void adoptDocument(MailDocumentPtr document);
    // While a large document is laid out in slices (MailHtmlView), the slices give the view its
    // height: reading the document's size would lay the rest out at once.
    void setHeightFromSlices(bool on) { heightFromSlices_ = on; }
    void setDocumentHeight(qreal height);

    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void followDocumentHeight();
    // The document position under a point of the viewport; -1 when none.
    int positionAt(QPoint viewportPos) const;
    // The visible text of the anchor with this href that holds the position.
    QString anchorTextAt(int position, const QString &href) const;

    MailTextDocument *document_;
    MailViewStyle style_;
    QString pendingHref_;
    QString pendingText_;
    int documentHeight_ = 0;
    bool heightFromSlices_ = false;
};
