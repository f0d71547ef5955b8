#pragma once
#include "core/export.h"
#include "ui/signature/signature_images.h"
#include "ui/signature/signature_page_pictures.h"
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

// The visual editor of a free-form signature: a toolbar over an editable page on the locked-down
// web engine (the profile of the mail bodies, its gate and scheme handler; JavaScript on for this
// page alone, under the page's policy that runs only its own nonce-marked scripts). The HTML it
// is given is cleaned before it goes into the page; the page reports its HTML after every change
// (changed) and the format at the caret, over a web channel whose one object takes only bounded
// "html" and "state" messages. The signature's data: pictures go into the page by short
// addresses that the profile serves (SignaturePagePictures): the HTML given out (changed,
// currentHtml) carries them again as data: URIs. When the engine cannot run here, unavailable is emitted once and
// the owner edits the HTML as code instead.
class TOLVI_EXPORT SignatureWysiwyg : public QWidget {
    Q_OBJECT

public:
    SignatureWysiwyg(const QString &initialHtml, WindowServices *services = nullptr, QWidget *parent = nullptr);
    ~SignatureWysiwyg() override;

    // Whether the engine may start in this process (it does not for root with its sandbox on;
    // TOLVI_NO_WEB_EDITOR=1 turns the editor off).
    static bool supported();

    bool isReady() const { return model_.toolbar().ready; }
    const SignatureWysiwygViewModel &model() const { return model_; }
    // The page's HTML as it stands now, read from the page itself (the last keystrokes may not
    // have been reported yet); the last reported HTML when the page cannot answer.
    QCoro::Task<QString> currentHtml();
    // Sends one command to the page (nothing while it is not ready).
    void command(const QString &name, const QString &value = {});

    QWebEngineView *engineView() const;
    MailWebPage *page() const;
    MailWebProfile *profile() const { return profile_.get(); }
    int snapshotsApplied() const { return toolbar_.applied(); }

Q_SIGNALS:
    void changed(const QString &html);
    void unavailable();
    // The page has loaded and its script reported for the first time.
    void ready();
    // A short message for the user (an image that could not be inserted); empty: none now.
    void notice(const QString &text);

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
static_assert(ViewModel<SignatureWysiwygViewModel>);

// The one object the editor's page reaches over the web channel: post(message) with a map the
// page built; the editor checks it (SignatureWysiwygViewModel::take).
class TOLVI_EXPORT SignatureEditorBridge : public QObject {
    Q_OBJECT
public:
    explicit SignatureEditorBridge(SignatureWysiwyg *editor);
    Q_INVOKABLE void post(const QVariantMap &message);

private:
    QPointer<SignatureWysiwyg> editor_;
};
