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
// (its renderer started on an empty page) ahead of the first HTML mail and handed from reader to
// reader, so opening a mail never pays for starting the engine or a new view.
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
    // Makes the view and starts its renderer now (after the window's first frame).
    void warm();
    // The view for a reader, with its page (none when the engine is not available); given back
    // when the reader goes.
    QWebEngineView *take();
    void giveBack(QWebEngineView *view);
    static MailWebPage *pageOf(QWebEngineView *view);

private:
    QWebEngineView *makeView();

    QThreadPool *pool_;
    std::unique_ptr<MailWebProfile> profile_;
    QPointer<QWidget> spare_; // a QWebEngineView (held as a widget: the header names no engine type)
    // The views handed out: they go with the host (their pages before its profile).
    QList<QPointer<QWidget>> lent_;
};
