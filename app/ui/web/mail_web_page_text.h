#pragma once
#include "core/export.h"
#include "ui/mail_view/prepare_html.h"

#include <QColor>
#include <QString>
#include <QStringList>

// What the engine's mail page looks like around a normalised body: the white card (in both
// themes) with the mail's text colour, size and line height and dark link colours, a content
// security policy under which nothing runs and nothing but the mail's own images (cid:, data:
// and the images fetched for it after "Göster") loads, the page's own scrolling off (the
// reading pane's column scrolls it) and a card that scrolls sideways when a table is wider.
struct TOLVI_EXPORT MailPageStyle {
    QColor text = QColor(0x1F, 0x29, 0x37);
    QColor link;              // the light theme's primary colour when invalid
    QStringList fontFamilies; // the window's, in order of preference; sans-serif after them
    int pixelSize = 14;
    qreal lineHeight = 1.45;
    int radius = 8;
    int padding = 16;

    // The reading pane's: the window's font.
    static MailPageStyle forReader();
};

namespace mailweb {

// The scheme of the engine's own pages and of the remote images fetched for them.
inline constexpr char kPageScheme[] = "tolvi-mail";
// The id of the card element that holds the body (measured for the page's height).
inline constexpr char kCardId[] = "tolvi-card";

// Where a link to anything but a web address goes on the page ("/link?u=" and the address as the
// mail wrote it): the engine hands mailto:, fragments and other schemes to nobody, but a click on
// an address of the page's own origin reaches the page as a navigation, which reports it.
inline constexpr char kLinkPath[] = "/link";

// The grey placeholders of blocked images as boxes of their declared width and height that show
// the image's alt text (a one-pixel picture would be scaled to a square by the page's sheet).
TOLVI_EXPORT QString blockedImageBoxes(const QString &normalizedBody);

// The links of a normalised body that are not http or https pointed at kLinkPath.
TOLVI_EXPORT QString routeLinks(const QString &normalizedBody);

// The whole page around an already normalised body (its links through routeLinks) (the body goes in as it is: it holds no
// script, the normaliser removed them, and the policy would stop one anyway).
TOLVI_EXPORT QString pageHtml(const QString &normalizedBody, const MailPageStyle &style);

// With remote content allowed: the http and https sources of img elements in a normalised
// body point at the page's own origin ("/remote?u=" and the address), where the bounded
// fetcher serves them; every other remote request of the page is refused.
TOLVI_EXPORT QString routeRemoteImages(const QString &normalizedBody);

// A normalised body as it goes into the card (its links through routeLinks); pageHtml holds it.
TOLVI_EXPORT QString cardHtml(const QString &normalizedBody);

// The cid: sources of img elements given a query of the body's own (the scheme handler reads
// only the content id): a page whose card takes one body after another must not show an earlier
// mail's part of the same content id from the engine's memory of the document's images.
TOLVI_EXPORT QString tagInlineParts(const QString &normalizedBody, quint64 tag);

// A normalised body made ready for the card: its data: and cid: images held to the pixel
// budget (budgetInlineImages, with the images its cid: sources name), its cid: sources tagged
// with a tag of its own (tagInlineParts) and, for setting it in place, the card's markup
// (cardHtml) as a script's string literal (scriptString). A pass or three over the body and a
// header read per image, on any thread: a long body's, and one with inline images, is made on a
// pool, not on the window's thread.
struct TOLVI_EXPORT CardBody {
    QString body;    // the tagged body, for a page of its own (pageHtml)
    QString literal; // the card's markup as a string literal
};
TOLVI_EXPORT CardBody cardBody(const QString &normalizedBody, const InlineImages &inlineImages);

// The text as a JavaScript string literal, in double quotes, with every character outside
// printable ASCII, the quotes and the backslash escaped: nothing of it can end the literal.
TOLVI_EXPORT QString scriptString(const QString &text);

} // namespace mailweb
