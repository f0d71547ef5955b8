#pragma once
#include "core/export.h"
#include "state/state_aspects.h"
#include "signature/signature_data.h"
#include "ui/signature/signature_edit_result.h"
#include "ui/signature/signature_images.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <optional>
#include <qcoro/qcorotask.h>

class QTimer;

// The designer's thirteen text fields, in the order of the document's fields.
enum class SignatureField { fullName, title, company, department, phone, mobile, email, website, address, bannerLink, disclaimer, plainText, customHtml };
inline constexpr int kSignatureFieldCount = 13;

// One picture of the designer (the logo or the banner).
struct SignatureImageState {
    std::optional<QString> dataUri;
    std::optional<QByteArray> bytes; // decoded, for drawing
    int version = 0;
    bool busy = false;
    std::optional<QString> error;
    std::optional<QString> info;
};

// The template cards, in the picker's order.
TOLVI_EXPORT const QList<SignatureTemplate> &signatureTemplateOrder();

// One accent swatch.
struct SignatureSwatch {
    quint32 value = 0;
    QString name;
    bool chosen = false;
    bool operator==(const SignatureSwatch &) const = default;
};

// The form column's structure and the values it shows beside the text fields' own text.
struct TOLVI_EXPORT SignatureFormSnapshot {
    SignatureTemplate tmpl = SignatureTemplate::klasik;
    bool showDesign = true;
    QList<SignatureSwatch> swatches;
    QString nameError;
    QString htmlError;
    bool disclaimerEmpty = true;
    // logo and banner blocks
    bool hasLogo = false, logoShown = false, logoBusy = false, logoIsError = false;
    QString logoLine;
    int logoWidth = 120;
    int logoVersion = 0;
    bool hasBanner = false, bannerShown = false, bannerBusy = false, bannerIsError = false;
    QString bannerLine;
    int bannerWidth = 440;
    int bannerVersion = 0;
    // Raised whenever the model wrote a field's text itself (the widgets take it then).
    int textsVersion = 0;
    bool operator==(const SignatureFormSnapshot &) const = default;
};

// The live preview.
struct TOLVI_EXPORT SignaturePreviewSnapshot {
    QString html; // with the image tokens in place of the data URIs
    bool copied = false;
    int logoVersion = 0;
    int bannerVersion = 0;
    int bannerWidth = 440;
    int logoWidth = 120;
    bool operator==(const SignaturePreviewSnapshot &) const = default;
};

// The right column of the free-form template.
struct TOLVI_EXPORT SignaturePanelSnapshot {
    bool freeForm = false;
    bool designMode = true;
    bool unavailable = false;
    int webViewVersion = 0;
    bool operator==(const SignaturePanelSnapshot &) const = default;
};

// What the template thumbnails draw.
struct TOLVI_EXPORT SignatureThumbsSnapshot {
    QList<QString> html; // per card of signatureTemplateOrder()
    SignatureTemplate chosen = SignatureTemplate::klasik;
    bool operator==(const SignatureThumbsSnapshot &) const = default;
};

// The signature designer without widgets: the name, the thirteen fields, the social handles,
// the template, accent, logo, banner and the free-form editor's mode, with every rule of the
// form (what fills a field on a template switch, the image picks and their messages, the HTML
// file import, saving). changed() follows each change that the screen shows.
class TOLVI_EXPORT SignatureEditorViewModel : public QObject {
    Q_OBJECT

public:
    static constexpr StateAspects kAspects = StateAspect::none;
    SignatureEditorViewModel(const SignatureData &data, const QString &name, WindowServices *services = nullptr,
                         QObject *parent = nullptr);
    ~SignatureEditorViewModel() override;

    // The social networks (key, label) in the form's order.
    static const QList<std::pair<QString, QString>> &networks();
    // The accent presets (value, name).
    static const QList<std::pair<quint32, QString>> &accentPresets();
    static QString sampleTable();
    static QString sampleDisclaimer();

    // State
    const QString &name() const { return name_; }
    const QString &text(SignatureField f) const { return fields_[int(f)]; }
    QString social(const QString &key) const;
    SignatureTemplate tmpl() const { return template_; }
    quint32 accent() const { return accent_; }
    double logoWidth() const { return logoWidth_; }
    double bannerWidth() const { return bannerWidth_; }
    const SignatureImageState &logo() const { return logo_; }
    const SignatureImageState &banner() const { return banner_; }
    bool designMode() const { return designMode_; }
    bool webViewUnavailable() const { return unavailable_; }
    int webViewVersion() const { return webViewVersion_; }
    bool showDesign() const { return designMode_ && !unavailable_; }
    bool copied() const { return copied_; }
    const std::optional<QString> &nameError() const { return nameError_; }
    const std::optional<QString> &htmlError() const { return htmlError_; }
    QString logoToken() const { return QStringLiteral("tolvi-logo:%1").arg(logo_.version); }
    QString bannerToken() const { return QStringLiteral("tolvi-banner:%1").arg(banner_.version); }

    // The document as the form stands now.
    SignatureData data() const;
    // The thumbnail's data of a template.
    SignatureData sample(SignatureTemplate t) const;
    // The HTML the preview shows: the data URIs of images held in memory under their tokens.
    QString previewHtml(const SignatureData &data) const;

    SignatureFormSnapshot formSnapshot() const;
    SignaturePreviewSnapshot previewSnapshot() const;
    SignaturePanelSnapshot panelSnapshot() const;
    SignatureThumbsSnapshot thumbsSnapshot() const;

    // Commands
    void setName(const QString &name);
    void setText(SignatureField f, const QString &text);
    void setSocial(const QString &key, const QString &text);
    void setTemplate(SignatureTemplate t);
    void setAccent(quint32 accent);
    void setLogoWidth(double width);
    void setBannerWidth(double width);
    QCoro::Task<> pickLogo(QWidget *context);
    QCoro::Task<> pickBanner(QWidget *context);
    void removeLogo();
    void removeBanner();
    // The file's pictures (an export's folder beside it) come with it, or are named in the
    // HTML error line.
    QCoro::Task<> openHtmlFile(QWidget *context);
    // Takes an imported file's bytes (the import's rules past the file dialog).
    void importHtml(const QByteArray &bytes);
    void startWithSample();
    void addSampleDisclaimer();
    void setDesignMode(bool on);
    void setWebViewUnavailable();
    // The editor's HTML: the HTML field follows it without a rebuild of the form.
    void takeEditorHtml(const QString &html);
    // Copies the e-mail HTML; copied() for two seconds after.
    void copyHtml();
    // The result, or none with the name error set (the form then scrolls to the top).
    std::optional<SignatureEditResult> save();

Q_SIGNALS:
    void changed();
    // The name was refused: the form scrolls to its top.
    void nameRefused();

private:
    void setImported(const QString &html);
    QCoro::Task<> pickImage(QWidget *context, bool logo);
    void touch() { Q_EMIT changed(); }

    WindowServices *services_; // asks for the files; none picked without it
    QString name_;
    std::array<QString, kSignatureFieldCount> fields_;
    QList<QString> social_; // in networks() order
    SignatureTemplate template_ = SignatureTemplate::klasik;
    quint32 accent_ = 0xFF1D4ED8;
    double logoWidth_ = 120;
    double bannerWidth_ = 440;
    SignatureImageState logo_;
    SignatureImageState banner_;
    std::optional<QString> nameError_;
    std::optional<QString> htmlError_;
    bool copied_ = false;
    QTimer *copiedTimer_ = nullptr;
    bool designMode_ = true;
    bool unavailable_ = false;
    int webViewVersion_ = 0;
    int textsVersion_ = 0;
    // The free-form HTML the thumbnails were last made from and it without its data: URIs:
    // every change of the form makes the thumbnails again, and a signature with pictures is
    // megabytes to scan.
    mutable QString sampledFrom_;
    mutable QString sampledHtml_;
};

