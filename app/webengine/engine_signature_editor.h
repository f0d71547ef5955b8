#pragma once
#include "core/export.h"
#include "ui/signature/signature_images.h"
#include "ui/signature/signature_page_pictures.h"
#include "ui/signature/signature_wysiwyg.h"
#include "ui/signature/signature_wysiwyg_view_model.h"
#include "ui/view_model.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

class BusySpinner;
class MailWebPage;
class MailWebProfile;
class QComboBox;
class QLabel;
class QStackedLayout;
class QToolButton;
class QWebChannel;
class QWebEngineView;
class SignatureEditorBridge;

// SignatureWysiwyg on the engine (ui/signature/signature_wysiwyg.h says what it does).
class TOLVI_EXPORT EngineSignatureWysiwyg : public SignatureWysiwyg {
    Q_OBJECT

public:
    EngineSignatureWysiwyg(const QString &initialHtml, WindowServices *services = nullptr, QWidget *parent = nullptr);
    ~EngineSignatureWysiwyg() override;

    bool isReady() const override { return model_.toolbar().ready; }
    const SignatureWysiwygViewModel &model() const override { return model_; }
    QCoro::Task<QString> currentHtml() override;
    void command(const QString &name, const QString &value = {}) override;
    QWebEngineView *engineView() const override;
    MailWebPage *page() const override;
    MailWebProfile *profile() const override { return profile_.get(); }
    int snapshotsApplied() const override { return toolbar_.applied(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class SignatureEditorBridge;
    void start();
    QCoro::Task<> load();
    void fail(const QString &error);
    void take(const QVariantMap &message);
    void report(const QString &pageHtml);
    void follow();
    void buildToolbar(QWidget *bar);
    QToolButton *toolButton(const QString &key, const QString &glyph, const QString &tip);
    void openColours();
    QCoro::Task<> insertLink();
    QCoro::Task<> insertImage();

    WindowServices *services_; // asks for the picture to insert; none without it
    QString initialHtml_;
    SignatureWysiwygViewModel model_;
    Shown<WysiwygToolbarSnapshot> toolbar_;
    std::unique_ptr<MailWebProfile> profile_;
    QPointer<QWebEngineView> view_;
    QWebChannel *channel_ = nullptr;
    SignatureEditorBridge *bridge_ = nullptr;
    QUrl pageUrl_;
    QPointer<QObject> pageKeys_; // the engine's widget that takes the page's keys, filtered for Esc
    SignaturePagePictures pictures_;
    quint64 reports_ = 0; // the page's reports given out; an older one still on its way is dropped
    bool failed_ = false;
    QStackedLayout *stack_ = nullptr;
    BusySpinner *spinner_ = nullptr;
    QLabel *errorText_ = nullptr;
    QComboBox *font_ = nullptr;
    QComboBox *size_ = nullptr;
    QToolButton *bold_ = nullptr;
    QToolButton *italic_ = nullptr;
    QToolButton *underline_ = nullptr;
    QToolButton *colour_ = nullptr;
    QToolButton *left_ = nullptr;
    QToolButton *centre_ = nullptr;
    QToolButton *right_ = nullptr;
    QList<QWidget *> controls_;
    bool filling_ = false; // the lists are being refilled: their signals are no choice
};

// The one object the editor's page reaches over the web channel: post(message) with a map the
// page built; the editor checks it (SignatureWysiwygViewModel::take).
class TOLVI_EXPORT SignatureEditorBridge : public QObject {
    Q_OBJECT
public:
    explicit SignatureEditorBridge(EngineSignatureWysiwyg *editor);
    Q_INVOKABLE void post(const QVariantMap &message);

private:
    QPointer<EngineSignatureWysiwyg> editor_;
};
