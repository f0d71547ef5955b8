#pragma once
#include "core/export.h"
#include "ui/mail_view/prepare_html.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>
#include <memory>

class MailTextDocument;
class QThread;

// What the view's document carries besides the mail: the card's font, padding and line height,
// and the mail's images (its parts, and the remote ones fetched so far after "Göster").
struct MailDocumentSetup {
    // QFont::toString() of the card's font: a QFont copy would share its engine caches with the
    // thread it came from.
    QString font;
    int margin = 16;
    qreal lineHeight = 1.45;
    QColor link; // of links without a colour of the mail's own; invalid: the platform's
    InlineImages inlineImages;
    bool remoteAllowed = false;
    QHash<QString, QImage> remoteImages; // by source text
    QHash<QString, QImage> ownImages;    // the mail's own images decoded already, by source text
};

// Deletes a document on the thread it belongs to, whichever thread lets it go.
struct TOLVI_EXPORT MailDocumentDeleter {
    void operator()(MailTextDocument *document) const;
};
using MailDocumentPtr = std::unique_ptr<MailTextDocument, MailDocumentDeleter>;

// The document of a plain-text body, built on any thread and handed to owner (the view's
// thread), not laid out yet (the view lays it out once, at its own width), with the setup's font,
// margin and line height (its images unused); blocks longer than layoutbounds::kMaxBlockLength
// are split (render/block_split.h), so that the view can lay any body out in short slices: the text is never read as markup, its web and mail addresses are
// links (render/text_links.h) in the link colour, the rest in the text colour, and runs too
// long to lay out get break opportunities (render/layout_bounds.h).
TOLVI_EXPORT MailDocumentPtr buildPlainMailDocument(const QString &text, const MailDocumentSetup &setup, const QColor &textColour,
                                                    const QColor &linkColour, QThread *owner);
