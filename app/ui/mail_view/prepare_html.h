#pragma once
#include "core/export.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// One image the mail carries as a part, to be shown where the HTML says "cid:<id>".
struct InlineImage {
    QByteArray bytes;
    QString mime;
};
// Content id (as stored in the attachment record) to the image.
using InlineImages = QHash<QString, InlineImage>;

struct PreparedHtml {
    int blocked = 0; // img elements whose remote source was blocked
    QString html;
};

// Readies a mail's HTML for the view: "cid:" sources become data: URLs of the loaded inline
// images (an empty source while an image is not loaded), and unless remote content is allowed,
// remote img sources move to data-blocked-src (counted; the normaliser turns them into
// placeholders) and remote url(...) pictures of style sheets point nowhere (not counted).
// Nothing else is rewritten. The view's resource loader refuses remote addresses on its own as
// well, so a source this textual pass does not recognise still loads nothing.
// inlineAs: how a loaded inline image is referred to: as a data: URL of its bytes (a page
// opened elsewhere), or as "cid:" and its trimmed content id, which the web engine's page serves
// from the images itself (the bytes stay out of the HTML).
enum class InlineAs { dataUrl, contentId };
TOLVI_EXPORT PreparedHtml prepareHtml(const QString &html, const InlineImages &inlineImages, bool allowRemote,
                                      InlineAs inlineAs = InlineAs::dataUrl);
