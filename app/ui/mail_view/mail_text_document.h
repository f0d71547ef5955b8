#pragma once
#include "core/export.h"
#include "ui/mail_view/mail_image.h"
#include "ui/mail_view/prepare_html.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QTextDocument>
#include <QUrl>

// The document of the mail views, with the one resource policy of a mail: it serves images
// only, and only the mail's own (cid: parts given by the caller, data: URLs) and, once remote
// content is allowed, the remote images fetched for it (remoteImageWanted asks for each address
// once; addRemoteImage hands the result in). Everything else (file:, qrc:, relative names,
// remote addresses before "Göster", style sheets) is refused.
//
// A refusal answers with an empty transparent image rather than nothing: given nothing,
// QTextDocument and its image handler go on to read the name as a local file themselves.
//
// The mail's own images are sized from their headers before anything is decoded, and one that
// would take the document past kMaxDecodedPixels is refused undecoded. With decoding handed out
// (setDecodeElsewhere, as the view does), an image is not decoded here, on the thread that lays
// the document out or paints it: decodeWanted asks for it and a grey placeholder is served
// until addDecodedImage brings the result.
class TOLVI_EXPORT MailTextDocument : public QTextDocument {
    Q_OBJECT

public:
    // Decoded pixels one document keeps at most; images past it are refused.
    static constexpr qint64 kMaxDecodedPixels = mailimage::kMaxMailPixels;

    explicit MailTextDocument(QObject *parent = nullptr);

    void setInlineImages(InlineImages images);
    void setRemoteAllowed(bool allowed);
    bool remoteAllowed() const { return remoteAllowed_; }
    // Holds room in the pixel budget for a remote image of the size its header gives, before it
    // is decoded; false (and the image is refused) when it does not fit. addRemoteImage with the
    // decoded image gives the room back and keeps the image; releaseRemote gives it back for an
    // image that failed.
    bool reserveRemote(const QUrl &url, QSize size);
    void releaseRemote(const QUrl &url);
    void addRemoteImage(const QUrl &url, const QImage &image);
    void setDecodeElsewhere(bool on) { decodeElsewhere_ = on; }
    // The result of a decode asked for by decodeWanted (null when the bytes were no image).
    void addDecodedImage(const QUrl &url, const QImage &image);
    // The mail's own images decoded so far, by source text (a new document of the same mail
    // takes them through addOwnImage instead of decoding them again).
    const QHash<QString, QImage> &ownImages() const { return own_; }
    void addOwnImage(const QString &source, const QImage &image);
    // The remote images handed in, by source text (a new document of the same mail takes them).
    const QHash<QString, QImage> &remoteImages() const { return remote_; }
    // The remote addresses the document asked for, in the order it asked.
    const QList<QUrl> &wantedImages() const { return wantedOrder_; }
    // The background of the mail's page, painted by the view behind the whole body; invalid for
    // none (the card shows).
    void setPageBackground(const QColor &colour) { page_ = colour; }
    const QColor &pageBackground() const { return page_; }

    // Forgets the images of the previous mail.
    void resetImages();

    // Gives every block without a line height of its own the proportional height (1.45 for
    // 145 %); lines that hold an image keep a single height, as in a browser, where only the
    // text is spaced (QTextDocument would scale the image's line too).
    void applyLineHeight(qreal lineHeight);

    // The image a source serves, or nothing when it is refused (for tests and the fit pass).
    std::optional<QImage> served(const QUrl &url);

Q_SIGNALS:
    void remoteImageWanted(const QUrl &url);
    void decodeWanted(const QUrl &url, const QByteArray &bytes);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    std::optional<QImage> keep(const QString &key, QImage image);
    // An image of the mail's own bytes: sized, within the budget, then decoded or asked for.
    std::optional<QImage> admit(const QString &key, const QUrl &url, const QByteArray &bytes);

    InlineImages inline_;
    QColor page_;
    bool remoteAllowed_ = false;
    QHash<QString, QImage> decoded_; // by source text
    QSet<QString> refusedDecode_;
    QHash<QString, QImage> remote_;
    QHash<QString, QImage> own_;
    QHash<QString, qint64> pending_; // decodes asked for, with the pixels kept for them
    QHash<QString, qint64> remotePending_; // remote images admitted by their headers, the same
    bool decodeElsewhere_ = false;
    QSet<QUrl> wanted_;
    QList<QUrl> wantedOrder_;
    qint64 pixels_ = 0;
};
