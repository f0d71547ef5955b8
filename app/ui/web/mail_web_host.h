#pragma once
#include "core/export.h"

#include <QObject>
#include <memory>

class MailWebProfile;
class MailWebView;
class QThreadPool;
class QWebEngineView;
class QWidget;

// The web engine of one window's mail bodies: its profile and one engine view, made and warmed
// (its renderer started on the reader's empty page) ahead of the first HTML mail and handed from
// reader to reader, so opening a mail never pays for starting the engine or a new view.
// The engine lives in a library of its own (webengine/, loaded by make on first use): the program
// starts without loading it. This class itself is the host where the engine cannot run: it makes
// nothing, its warm-up ends at once and its views report that they cannot show a page, so the
// readers show the plain text.
class TOLVI_EXPORT MailWebHost : public QObject {
    Q_OBJECT

public:
    // The engine's host when the engine can run here and its library loads, else this one.
    static std::unique_ptr<MailWebHost> make(QThreadPool *pool);
    // Loads the engine's library (once; the first call waits for it): about 100 ms of a core,
    // so the window's warm-up asks for it on its pool before it makes the host.
    static void loadEngine();

    explicit MailWebHost(QThreadPool *pool, QObject *parent = nullptr);
    ~MailWebHost() override;

    // Whether the engine can start here: its renderer sandbox does not start for root, and the
    // engine then ends the whole program, so for root it starts only when the sandbox was turned
    // off outside the program (the tests do, for root only). Nothing of the engine is made
    // otherwise, and the readers show the plain text.
    static bool available();

    // A reader's view of a body, over this host's engine view.
    virtual MailWebView *makeView(QWidget *parent);
    // The engine's profile (only the engine's host has one).
    virtual MailWebProfile &profile();
    // The pool the pages' work runs on (the inline images' headers, the remote images).
    QThreadPool *pool() const { return pool_; }
    // Starts the engine while the window is idle, one step per turn of the loop so that input
    // and paints are handled between them: the profile (the engine's own start), then the view
    // with its page, then the reader's empty page loaded into it (the shell the first mail's
    // body is set into); warmed() when that page is loaded. A reader that comes meanwhile waits
    // for the view (viewComing) and takes it as far as it came.
    virtual void warm();
    // Whether the warm-up has ended (its page loaded, or failed, or a reader came first).
    virtual bool isWarm() const { return warmed_; }
    // Whether the warm-up runs and has not made its view yet: a reader's view waits for
    // viewReady() rather than start the engine and a page of its own on the turn it is made.
    virtual bool viewComing() const { return false; }
    // The view for a reader, with its page (none when the engine is not available); given back
    // when the reader goes.
    virtual QWebEngineView *take() { return nullptr; }
    virtual void giveBack(QWebEngineView *) {}

Q_SIGNALS:
    void warmed();
    // The warm-up's view is made and its empty page loading: take() gives it.
    void viewReady();

private:
    QThreadPool *pool_;
    bool warmed_ = false;
};
