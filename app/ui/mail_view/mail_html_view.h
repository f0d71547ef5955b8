#pragma once
#include "core/export.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/mail_view/mail_text_view.h"
#include "ui/mail_view/prepare_html.h"

#include <QHash>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <qcoro/qcorotask.h>

class MailHtmlEngine;
class RemoteImageFetcher;

// Shows a prepared HTML body (prepareHtml) on the mail card: normalised through the window's
// cache, fitted to the card's width, laid out by QTextDocument. While a large body is being
// prepared on the pool the card is empty. Remote images load only after allowRemote (the
// reading pane's "Göster"), through a bounded fetcher of its own; a width change or a fetched
// image fits the body again.
class TOLVI_EXPORT MailHtmlView : public MailTextView {
    Q_OBJECT

public:
    // The engine outlives the view (one per window).
    explicit MailHtmlView(MailHtmlEngine &engine, QWidget *parent = nullptr);
    ~MailHtmlView() override;

    // A new body. Inline images serve the cid: references the HTML still holds; remoteAllowed
    // (the reading pane's "Göster" for this mail) lets the view fetch its remote images.
    void showHtml(QString prepared, InlineImages inlineImages = {}, bool remoteAllowed = false);
    bool isPreparing() const { return preparing_; }
    // Nothing is pending: the body is prepared and laid out to its end, and no refit waits.
    bool isSettled() const { return !preparing_ && !refitTimer_.isActive() && !isLayingOut(); }
    RemoteImageFetcher &fetcher() { return *fetcher_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Hooks the document's image decodes and remote images up before it is shown.
    void adopt(MailDocumentPtr document, bool sliced = false) override;

private:
    void refit();
    QCoro::Task<> render(QString prepared, int width, int generation);
    // The top of a large body, shown until the whole is ready.
    QCoro::Task<> renderPreview(QString top, int width, int generation);
    int fitWidth() const;
    // A new generation: what was asked for before is no longer wanted.
    int nextGeneration();
    RenderTicket ticket(int generation) const { return {liveGeneration_, generation}; }
    // What a document of this mail is built with: the card's style and the mail's images.
    MailDocumentSetup setup() const;
    // Decodes one of the mail's images on the engine's pool and hands it to the document.
    QCoro::Task<> decodeImage(QPointer<MailTextDocument> document, QUrl url, QByteArray bytes);

    MailHtmlEngine &engine_;
    RemoteImageFetcher *fetcher_;
    QString prepared_;
    InlineImages inline_;
    bool remoteAllowed_ = false;
    QHash<QString, QSize> remoteSizes_;
    QTimer refitTimer_;
    int generation_ = 0;
    // generation_ as the pool's jobs read it; -1 once the view is gone.
    std::shared_ptr<std::atomic<int>> liveGeneration_ = std::make_shared<std::atomic<int>>(0);
    int fittedWidth_ = 0;
    bool preparing_ = false;
    bool previewShown_ = false; // the top of the body shows while the whole is prepared
};
