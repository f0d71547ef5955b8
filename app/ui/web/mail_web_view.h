#pragma once
#include "core/export.h"
#include "ui/mail_view/prepare_html.h"
#include "ui/web/mail_web_page_text.h"

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class MailWebHost;
class MailWebPage;
class QScrollArea;
class QScrollBar;
class QWebEngineView;

// A mail body on the web engine, in the reading pane's scrolling column: the widget is as tall
// as the page's content, and the engine view inside it is never taller than the column's
// visible part; it moves with the column and scrolls its page to the same place (the page's
// own scrolling is off, so the wheel and the keys scroll the column). Sideways scrolling
// stays the page's (a table wider than the card). A click on a link comes out through
// linkActivated with the address as the mail wrote it and its visible text; the tooltip over a
// link shows that address as the user may read it (shownLinkTarget), never the mail's own title
// of an element.
class TOLVI_EXPORT MailWebView : public QWidget {
    Q_OBJECT

public:
    // The view is the host's while this lives; a host that goes first takes it along. While the
    // host's warm-up has yet to make its view, this waits for that one.
    explicit MailWebView(MailWebHost &host, QWidget *parent = nullptr);
    ~MailWebView() override;

    // A normalised body in the look given, the images its cid: sources name and whether its
    // remote images may be fetched. When the engine view holds a loaded page of that look, the
    // body replaces the last one in its card (no page load: our script, in our own world, sets
    // the card's markup, where nothing of the mail runs); otherwise a page of its own is loaded,
    // whose card takes the next body. The remote images fetched for the last body, and those
    // that failed, are answered again without a fetch (the reader's next mail gets a new view).
    // With inline images the card's markup (their headers read for the budget) is made on the
    // host's pool first.
    void showBody(const QString &normalizedBody, const MailPageStyle &style, InlineImages inlineImages, bool remoteAllowed);
    // The same with the card's markup already made (mailweb::cardBody, on a pool for a long body).
    void showBody(mailweb::CardBody card, const MailPageStyle &style, InlineImages inlineImages, bool remoteAllowed);
    // A whole page (mailweb::pageHtml, or one of a test) loaded as it is.
    void showPage(const QString &pageHtml, InlineImages inlineImages, bool remoteAllowed);
    // Gives the engine view back to its host now, for the next reader; the view shows nothing
    // after. The destructor does it otherwise.
    void release();
    // Bodies shown in place in a loaded page (for tests).
    int bodiesSwapped() const { return swapped_; }
    // The column the view lies in; without one the engine view is as tall as the page.
    void followScroll(QScrollArea *area);

    // Nothing is pending: the view is there (not still to come from the host's warm-up), and no
    // page was given or the last one is loaded and its height known.
    bool isSettled() const { return !pending_ && !waiting_; }
    int contentHeight() const { return contentHeight_; }
    QWebEngineView *engineView() const;
    MailWebPage *page() const;
    QUrl pageUrl() const { return pageUrl_; }

    // The mail's own address of the link under the mouse; empty when there is none.
    QString hoveredLink() const { return hovered_; }

    QString selectedText() const;
    void copy();
    void selectAll();

Q_SIGNALS:
    void linkActivated(const QString &href, const QString &text);
    // The page is loaded and laid out at its height.
    void firstScreenShown();
    // The engine could not show the page (its renderer did not start or died).
    void engineFailed();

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
