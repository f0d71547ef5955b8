#pragma once
#include "core/export.h"
#include "ui/signature/signature_wysiwyg_view_model.h"
#include "ui/view_model.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

class MailWebPage;
class MailWebProfile;
class QWebEngineView;
class WindowServices;

// The visual editor of a free-form signature: a toolbar over an editable page on the locked-down
// web engine (the profile of the mail bodies, its gate and scheme handler; JavaScript on for this
// page alone, under the page's policy that runs only its own nonce-marked scripts). The HTML it
// is given is cleaned before it goes into the page; the page reports its HTML after every change
// (changed) and the format at the caret, over a web channel whose one object takes only bounded
// "html" and "state" messages. The signature's data: pictures go into the page by short
// addresses that the profile serves (SignaturePagePictures): the HTML given out (changed,
// currentHtml) carries them again as data: URIs. When the engine cannot run here, unavailable is emitted once and
// the owner edits the HTML as code instead. The editor is the engine's library's
// (webengine/engine_signature_editor.h), made by make.
class TOLVI_EXPORT SignatureWysiwyg : public QWidget {
    Q_OBJECT

public:
    // The engine's editor; where the engine's library cannot be loaded, one that only says
    // unavailable (on its first turn, so the owner has connected to it).
    static SignatureWysiwyg *make(const QString &initialHtml, WindowServices *services = nullptr, QWidget *parent = nullptr);
    ~SignatureWysiwyg() override;

    // Whether the engine may start in this process (it does not for root with its sandbox on;
    // TOLVI_NO_WEB_EDITOR=1 turns the editor off).
    static bool supported();

    virtual bool isReady() const = 0;
    virtual const SignatureWysiwygViewModel &model() const = 0;
    // The page's HTML as it stands now, read from the page itself (the last keystrokes may not
    // have been reported yet); the last reported HTML when the page cannot answer.
    virtual QCoro::Task<QString> currentHtml() = 0;
    // Sends one command to the page (nothing while it is not ready).
    virtual void command(const QString &name, const QString &value = {}) = 0;

    virtual QWebEngineView *engineView() const = 0;
    virtual MailWebPage *page() const = 0;
    virtual MailWebProfile *profile() const = 0;
    virtual int snapshotsApplied() const = 0;

Q_SIGNALS:
    void changed(const QString &html);
    void unavailable();
    // The page has loaded and its script reported for the first time.
    void ready();
    // A short message for the user (an image that could not be inserted); empty: none now.
    void notice(const QString &text);

protected:
    explicit SignatureWysiwyg(QWidget *parent) : QWidget(parent) {}
};
static_assert(ViewModel<SignatureWysiwygViewModel>);
