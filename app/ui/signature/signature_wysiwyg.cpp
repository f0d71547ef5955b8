#include "ui/signature/signature_wysiwyg.h"

#include "ui/web/mail_web_host.h"
#include "ui/web/web_engine_library.h"

#include <QTimer>

namespace {

// The editor where the engine's library cannot be loaded: it says so on its first turn, and the
// owner edits the HTML as code.
class NoEngineWysiwyg : public SignatureWysiwyg {
public:
    NoEngineWysiwyg(const QString &initialHtml, QWidget *parent) : SignatureWysiwyg(parent), html_(initialHtml)
    {
        setObjectName(QStringLiteral("signature-wysiwyg"));
        model_.setError(QStringLiteral("Qt WebEngine web bileşeni bu bilgisayarda başlatılamadı"));
        // A zero timer fires once control is back in the event loop, after the caller of make has
        // connected; with this as context it is cancelled if the widget goes first.
        QTimer::singleShot(0, this, &SignatureWysiwyg::unavailable);
    }

    bool isReady() const override { return false; }
    const SignatureWysiwygViewModel &model() const override { return model_; }
    QCoro::Task<QString> currentHtml() override { co_return html_; }
    void command(const QString &, const QString &) override {}
    QWebEngineView *engineView() const override { return nullptr; }
    MailWebPage *page() const override { return nullptr; }
    MailWebProfile *profile() const override { return nullptr; }
    int snapshotsApplied() const override { return 0; }

private:
    QString html_;
    SignatureWysiwygViewModel model_;
};

} // namespace

SignatureWysiwyg *SignatureWysiwyg::make(const QString &initialHtml, WindowServices *services, QWidget *parent)
{
    if (const WebEngineParts *parts = webEngineParts())
        return parts->makeSignatureEditor(initialHtml, services, parent);
    return new NoEngineWysiwyg(initialHtml, parent);
}

SignatureWysiwyg::~SignatureWysiwyg() = default;

bool SignatureWysiwyg::supported()
{
    // Only a value that reads as the number 1 turns the editor off; an unset or non-numeric
    // variable reads as 0.
    return qEnvironmentVariableIntValue("TOLVI_NO_WEB_EDITOR") != 1 && MailWebHost::available();
}
