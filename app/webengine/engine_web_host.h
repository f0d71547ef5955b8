#pragma once
#include "core/export.h"
#include "ui/web/mail_web_host.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

class MailWebPage;
class MailWebProfile;
class QThreadPool;
class QWebEngineView;

// MailWebHost on the engine (ui/web/mail_web_host.h says what it does).
class TOLVI_EXPORT EngineWebHost : public MailWebHost {
    Q_OBJECT

public:
    explicit EngineWebHost(QThreadPool *pool, QObject *parent = nullptr);
    ~EngineWebHost() override;

    MailWebView *makeView(QWidget *parent) override;
    MailWebProfile &profile() override;
    void warm() override;
    bool isWarm() const override { return warm_ == Warm::done; }
    bool viewComing() const override { return warm_ == Warm::profile || warm_ == Warm::view; }
    QWebEngineView *take() override;
    void giveBack(QWebEngineView *view) override;
    static MailWebPage *pageOf(QWebEngineView *view);

private:
    enum class Warm { idle, profile, view, loading, done };

    QWebEngineView *makeEngineView();
    void warmStep();
    void endWarm();
    static void putAway(QWidget *view);

    std::unique_ptr<MailWebProfile> profile_;
    QPointer<QWidget> spare_; // a QWebEngineView (held as a widget: the header names no engine type)
    Warm warm_ = Warm::idle;
    // The views handed out: they go with the host (their pages before its profile).
    QList<QPointer<QWidget>> lent_;
};
