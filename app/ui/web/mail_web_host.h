#pragma once
#include "core/export.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

class MailWebPage;
class MailWebProfile;
class QThreadPool;
class QWebEngineView;

// The web engine of one window's mail bodies: its profile and one engine view, made and warmed
// (its renderer started on the reader's empty page) ahead of the first HTML mail and handed from
// reader to reader, so opening a mail never pays for starting the engine or a new view.
class TOLVI_EXPORT MailWebHost : public QObject {
    Q_OBJECT

public:
    explicit MailWebHost(QThreadPool *pool, QObject *parent = nullptr);
    ~MailWebHost() override;

    // Whether the engine can start here: its renderer sandbox does not start for root, and the
    // engine then ends the whole program, so for root it starts only when the sandbox was turned
    // off outside the program (the tests do, for root only). Nothing of the engine is made
    // otherwise, and the readers show the plain text.
    static bool available();

    MailWebProfile &profile();
    // The pool the pages' work runs on (the inline images' headers, the remote images).
    QThreadPool *pool() const { return pool_; }
    // Starts the engine while the window is idle, one step per turn of the loop so that input
    // and paints are handled between them: the profile (the engine's own start), then the view
    // with its page, then the reader's empty page loaded into it (the shell the first mail's
    // body is set into); warmed() when that page is loaded. A reader that comes meanwhile waits
    // for the view (viewComing) and takes it as far as it came.
    void warm();
    // Whether the warm-up has ended (its page loaded, or failed, or a reader came first).
    bool isWarm() const { return warm_ == Warm::done; }
    // Whether the warm-up runs and has not made its view yet: a reader's view waits for
    // viewReady() rather than start the engine and a page of its own on the turn it is made.
    bool viewComing() const { return warm_ == Warm::profile || warm_ == Warm::view; }
    // The view for a reader, with its page (none when the engine is not available); given back
    // when the reader goes.
    QWebEngineView *take();
    void giveBack(QWebEngineView *view);
    static MailWebPage *pageOf(QWebEngineView *view);

Q_SIGNALS:
    void warmed();
    // The warm-up's view is made and its empty page loading: take() gives it.
    void viewReady();

private:
    enum class Warm { idle, profile, view, loading, done };

    QWebEngineView *makeView();
    void warmStep();
    void endWarm();
    static void putAway(QWidget *view);

    QThreadPool *pool_;
    std::unique_ptr<MailWebProfile> profile_;
    QPointer<QWidget> spare_; // a QWebEngineView (held as a widget: the header names no engine type)
    Warm warm_ = Warm::idle;
    // The views handed out: they go with the host (their pages before its profile).
    QList<QPointer<QWidget>> lent_;
};
