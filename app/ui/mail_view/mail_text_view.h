#pragma once
#include "core/export.h"
#include "ui/mail_view/mail_document_builder.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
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

// A link's real target as the user reads it before opening it (the tooltip over a link in every
// mail body view): as QUrl shows it, its host as shownHostName shows it (a look-alike
// international name in its xn-- form), with bidirectional controls and invisible characters taken out, cut to a readable length.
// Empty for an empty address.
TOLVI_EXPORT QString shownLinkTarget(const QString &href);

// The base of the mail views: a read-only QTextBrowser that opens nothing itself (every link
// comes out through linkActivated with its href as the document holds it, "#" links included,
// and the anchor's visible text), shows a link's real target as the tooltip over it (never the
// mail's own title of an element),
// loads resources only through MailTextDocument, does not scroll (its height follows its
// document, for the reading pane's scrolling column) and paints itself as a rounded card.
// A large document is laid out on this thread in slices: its first screen when the view takes
// it, the rest in slices of a few milliseconds, each in its own turn of the event loop.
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

    // The GUI thread's share of the last document shown: taking it and laying it out, and of
    // that the first slice (the first screen), and the number of slices.
    qint64 lastLayoutNs() const { return lastLayoutNs_; }
    qint64 lastFirstSliceNs() const { return firstSliceNs_; }
    int lastLayoutSlices() const { return slices_; }
    // Slices of the document shown are still to be laid out.
    bool isLayingOut() const { return sliceBlock_.isValid(); }

Q_SIGNALS:
    void linkActivated(const QString &href, const QString &text);
    // The body's first screen is laid out; for a large body the rest follows in slices.
    void firstScreenShown();
    // The body is laid out to its end.
    void shown();

protected:
    // How present lays a document out: whole at once (shown follows), the top of a body shown
    // for now (whole, without shown), or its first screen now and the rest in slices.
    enum class Presentation { whole, top, sliced };

    // After setViewStyle: gives the current document the style's font, padding and line height.
    // Views that build their document themselves build it again instead.
    virtual void viewStyleChanged();
    // Gives every block without a line height of its own the style's line height.
    void applyDefaultLineHeight();
    // Shows a document built for this view (buildPlainMailDocument, with this view's style) in place
    // of the current one, which goes away; sliced leaves the height to the slices.
    void adoptDocument(MailDocumentPtr document, bool sliced = false);
    // What present adopts a document with (a view may hook its document up first).
    virtual void adopt(MailDocumentPtr document, bool sliced) { adoptDocument(std::move(document), sliced); }
    // Adopts the document and lays it out as asked; firstScreenShown follows its first screen.
    void present(MailDocumentPtr document, Presentation how);
    // While a large document is laid out in slices, the slices give the view its
    // height: reading the document's size would lay the rest out at once.
    void setHeightFromSlices(bool on) { heightFromSlices_ = on; }
    void setDocumentHeight(qreal height);

    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void followDocumentHeight();
    // Lays the next part of a large document out, within a slice of time, until its end.
    void layOutSlice(int token);
    void finishLayout();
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
    qint64 lastLayoutNs_ = 0;
    qint64 firstSliceNs_ = 0;
    int slices_ = 0;
    QTextBlock sliceBlock_; // the next block to lay out
    int sliceToken_ = 0;    // a new document stops the slices of the one before
    QObject *timerBlocker_;
};
