/*
 * Builds a text document on whichever thread calls and hands it to the owner's thread. newDocument
 * sets the font and margin, the caller fills in the text, and finished does the work that needs
 * the whole text in place before giving the document away.
 */
#include "ui/mail_view/mail_document_builder.h"

#include "render/block_split.h"
#include "render/layout_bounds.h"
#include "render/text_links.h"
#include "ui/mail_view/mail_text_document.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QTextCursor>
#include <QThread>

void MailDocumentDeleter::operator()(MailTextDocument *document) const
{
    // A QObject must not be deleted directly from a foreign thread; deleteLater leaves it to the
    // event loop of the document's own thread.
    if (document->thread() == QThread::currentThread())
        delete document;
    else
        document->deleteLater();
}

namespace {

MailDocumentPtr newDocument(const MailDocumentSetup &setup)
{
    MailDocumentPtr document(new MailTextDocument);
    document->setUndoRedoEnabled(false);
    QFont font;
    font.fromString(setup.font);
    document->setDefaultFont(font);
    document->setDocumentMargin(setup.margin);
    return document;
}

MailDocumentPtr finished(MailDocumentPtr document, const MailDocumentSetup &setup, QThread *owner)
{
    layoutbounds::splitLongBlocks(*document);
    document->applyLineHeight(setup.lineHeight);
    // The layout object made here, with a null page size, lays nothing out. Made later by the
    // view, it would lay the whole document out at the undefined default size, before the view
    // sets its width and lays it out again.
    document->setPageSize(QSizeF(0, 0));
    document->documentLayout();
    // Comes last, since only the thread an object lives in may push it to another, and after this
    // the document belongs to the owner.
    if (owner && owner != document->thread())
        document->moveToThread(owner);
    return document;
}

} // namespace

MailDocumentPtr buildPlainMailDocument(const QString &text, const MailDocumentSetup &setup, const QColor &textColour,
                                       const QColor &linkColour, QThread *owner)
{
    MailDocumentPtr document = newDocument(setup);
    QTextCursor cursor(document.get());
    // One edit block around all the insertions lets the document process them as a single change.
    cursor.beginEditBlock();
    QTextCharFormat plain;
    plain.setForeground(textColour);
    QTextCharFormat linked = plain;
    linked.setForeground(linkColour);
    linked.setFontUnderline(true);
    linked.setAnchor(true);
    int run = 0;
    for (const textlinks::Span &span : textlinks::spans(text)) {
        const QString shown = layoutbounds::breakLongRuns(span.text, run);
        if (span.target.isEmpty()) {
            cursor.insertText(shown, plain);
        } else {
            QTextCharFormat format = linked;
            // The address is taken from the span itself, so break opportunities added to the shown
            // text do not get into the link.
            format.setAnchorHref(span.target);
            cursor.insertText(shown, format);
        }
    }
    cursor.endEditBlock();
    return finished(std::move(document), setup, owner);
}
