#pragma once
#include "core/export.h"
#include "ui/mail_view/prepare_html.h"
#include "ui/web/mail_web_page_text.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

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
    // The view where no engine runs (MailWebHost's own): every page it is given fails, told on
    // the caller's next turn. The engine's views are made by their host (MailWebHost::makeView).
    explicit MailWebView(QWidget *parent = nullptr);
    ~MailWebView() override;

    // A normalised body in the look given, the images its cid: sources name and whether its
    // remote images may be fetched. When the engine view holds a loaded page of that look, the
    // body replaces the last one in its card (no page load: our script, in our own world, sets
    // the card's markup, where nothing of the mail runs); otherwise a page of its own is loaded,
    // whose card takes the next body. The remote images fetched for the last body, and those
    // that failed, are answered again without a fetch (the reader's next mail gets a new view).
    // With inline images the card's markup (their headers read for the budget) is made on the
    // host's pool first.
    virtual void showBody(const QString &normalizedBody, const MailPageStyle &style, InlineImages inlineImages, bool remoteAllowed);
    // The same with the card's markup already made (mailweb::cardBody, on a pool for a long body).
    virtual void showBody(mailweb::CardBody card, const MailPageStyle &style, InlineImages inlineImages, bool remoteAllowed);
    // A whole page (mailweb::pageHtml, or one of a test) loaded as it is.
    virtual void showPage(const QString &pageHtml, InlineImages inlineImages, bool remoteAllowed);
    // Gives the engine view back to its host now, for the next reader; the view shows nothing
    // after. The destructor does it otherwise.
    virtual void release() {}
    // Bodies shown in place in a loaded page (for tests).
    virtual int bodiesSwapped() const { return 0; }
    // The column the view lies in; without one the engine view is as tall as the page.
    virtual void followScroll(QScrollArea *) {}

    // Nothing is pending: the view is there (not still to come from the host's warm-up), and no
    // page was given or the last one is loaded and its height known.
    virtual bool isSettled() const { return true; }
    virtual int contentHeight() const { return 0; }
    virtual QWebEngineView *engineView() const { return nullptr; }
    virtual MailWebPage *page() const { return nullptr; }
    virtual QUrl pageUrl() const { return {}; }

    // The mail's own address of the link under the mouse; empty when there is none.
    virtual QString hoveredLink() const { return {}; }

    virtual QString selectedText() const { return {}; }
    virtual void copy() {}
    virtual void selectAll() {}

Q_SIGNALS:
    void linkActivated(const QString &href, const QString &text);
    // The page is loaded and laid out at its height.
    void firstScreenShown();
    // The engine could not show the page (its renderer did not start or died).
    void engineFailed();
};
