#pragma once
#include "core/export.h"
#include "ui/web/mail_web_view.h"

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <qcoro/qcorotask.h>

class MailWebHost;
class MailWebPage;
class QScrollArea;
class QScrollBar;
class QWebEngineView;

// MailWebView on the engine (ui/web/mail_web_view.h says what it shows and how).
class TOLVI_EXPORT EngineWebView : public MailWebView {
    Q_OBJECT

public:
    // The view is the host's while this lives; a host that goes first takes it along. While the
    // host's warm-up has yet to make its view, this waits for that one.
    explicit EngineWebView(MailWebHost &host, QWidget *parent = nullptr);
    ~EngineWebView() override;

    void showBody(const QString &normalizedBody, const MailPageStyle &style, InlineImages inlineImages, bool remoteAllowed) override;
    void showBody(mailweb::CardBody card, const MailPageStyle &style, InlineImages inlineImages, bool remoteAllowed) override;
    void showPage(const QString &pageHtml, InlineImages inlineImages, bool remoteAllowed) override;
    void release() override;
    int bodiesSwapped() const override { return swapped_; }
    void followScroll(QScrollArea *area) override;
    bool isSettled() const override { return !pending_ && !waiting_; }
    int contentHeight() const override { return contentHeight_; }
    QWebEngineView *engineView() const override;
    MailWebPage *page() const override;
    QUrl pageUrl() const override { return pageUrl_; }
    QString hoveredLink() const override { return hovered_; }
    QString selectedText() const override;
    void copy() override;
    void selectAll() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> showBodyFromPool(QString normalizedBody, MailPageStyle style, InlineImages inlineImages, bool remoteAllowed,
                                   int generation);
    // Takes the host's engine view (none: no engine here).
    void attach(QWebEngineView *engineView);
    // The body to show once the view comes from the host's warm-up.
    void waitForView(std::function<void()> show);
    void measure();
    // Forgets the body shown: the card emptied, its inline parts and remote permission
    // dropped, answers still to come for it ignored.
    void clearBody();
    void load(const QString &pageHtml, InlineImages inlineImages, bool remoteAllowed, const QString &look);
    void loaded(bool ok);
    // Reads the links and the height of the body just loaded.
    void afterShown();
    // The answer of the scripts that read the body shown: [height, links] (takeShown) or the
    // height; announce: the body's first screen is shown with it (once per body).
    void takeShown(const QVariant &shown);
    void takeHeight(int measured, bool announce);
    void place();
    void watchInput(QObject *target);
    // The address as the mail wrote it and the link's visible text, for an address the engine
    // resolved.
    std::pair<QString, QString> mailAddressOf(const QUrl &url) const;

    QPointer<MailWebHost> host_;
    QPointer<QWidget> view_; // the host's QWebEngineView; it takes it back
    // The column's parts, held as what they are used as: a scroll area going away is only a
    // QWidget by the time its viewport's last events arrive.
    QPointer<QWidget> area_;
    QPointer<QWidget> viewport_;
    QPointer<QScrollBar> bar_;
    QUrl pageUrl_;
    // The mail's own addresses by the address the engine resolved, with their visible text.
    QHash<QString, std::pair<QString, QString>> links_;
    QString hovered_;
    QString loadingLook_; // the look of the page loading, when its card takes the next body
    // The body to show once the host's warming page is loaded, or once its view came.
    std::function<void()> deferred_;
    bool waiting_ = false; // the view is to come from the host's warm-up
    int swapped_ = 0;
    int contentHeight_ = 0;
    int pageTop_ = 0;
    int generation_ = 0;
    bool settled_ = false; // the height of the page shown is known
    bool announced_ = false; // firstScreenShown was emitted for the body shown
    bool pending_ = false; // a page is given and not yet loaded and measured
    bool loading_ = false;
    bool bodyIn_ = false; // the body given last is in the page (loaded or set in place)
};
