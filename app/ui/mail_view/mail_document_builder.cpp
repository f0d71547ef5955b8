#include "ui/mail_view/mail_document_builder.h"

#include "ui/mail_view/mail_text_document.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QThread>

void MailDocumentDeleter::operator()(MailTextDocument *document) const
{
    if (document->thread() == QThread::currentThread())
        delete document;
    else
        document->deleteLater();
}

MailDocumentPtr buildMailDocument(const FittedHtml &fitted, const MailDocumentSetup &setup, QThread *owner)
{
    MailDocumentPtr document(new MailTextDocument);
    document->setUndoRedoEnabled(false);
    QFont font;
    font.fromString(setup.font);
    document->setDefaultFont(font);
    document->setDocumentMargin(setup.margin);
    document->setInlineImages(setup.inlineImages);
    document->setRemoteAllowed(setup.remoteAllowed);
    for (auto it = setup.remoteImages.constBegin(); it != setup.remoteImages.constEnd(); ++it)
        document->addRemoteImage(QUrl(it.key()), it.value());
    for (auto it = setup.ownImages.constBegin(); it != setup.ownImages.constEnd(); ++it)
        document->addOwnImage(it.key(), it.value());
    document->setPageBackground(fitted.page);
    document->setHtml(fitted.html);
    document->applyLineHeight(setup.lineHeight);
    // The layout object made here, with a null page size, lays nothing out. Made later by the
    // view, it would lay the whole document out at the undefined default size, before the view
    // sets its width and lays it out again.
    document->setPageSize(QSizeF(0, 0));
    document->documentLayout();
    if (owner && owner != document->thread())
        document->moveToThread(owner);
    return document;
}
