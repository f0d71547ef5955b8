#pragma once
#include "core/export.h"
#include "ui/mail_view/prepare_html.h"

#include <QString>
#include <QStringList>

// The pictures of a signature while it is in the editor's page. A picture the signature carries
// as a data: URI (a logo of some hundred kilobytes, as base64) goes into the page as a short
// address, "cid:<token>-<n>", whose bytes the page's profile serves: neither the page nor the
// HTML the page reports back carries them, and putBack gives the data: URIs again. The token is
// fresh for each page (128 random bits), so no text the user types or pastes is taken for one.
class TOLVI_EXPORT SignaturePagePictures {
public:
    SignaturePagePictures();

    // cleanHtml (cleaned by sanitizeSignatureHtml) with the source of every img that is a base64
    // data: URI of an image replaced by a short address; the pictures are kept here, to be served
    // (images()). Parses the HTML: run it on a pool.
    QString setAside(const QString &cleanHtml);
    // A picture the page is given later (an inserted image): its content id (the short address
    // is "cid:" and the id); the bytes are added to images().
    QString add(const QString &dataUri, const InlineImage &image);
    // html with every short address of these pictures replaced by its data: URI, written as an
    // attribute value ("&" and quotes escaped). An address of another page stays as it is.
    QString putBack(const QString &html) const;
    // Whether html holds a short address of these pictures.
    bool heldIn(const QString &html) const;

    const InlineImages &images() const { return images_; }
    // The characters of the data: URIs set aside.
    qsizetype size() const { return size_; }

    // The bytes and the type of a base64 data: URI of a PNG, JPEG, GIF, WebP or BMP image; an
    // empty image when it is none of these.
    static InlineImage decode(const QString &dataUri);

private:
    QString token_;
    QStringList sources_;
    InlineImages images_;
    qsizetype size_ = 0;
};
