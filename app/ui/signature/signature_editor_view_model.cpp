/*
 * Holds the state of the signature being designed and turns it into what the widgets show and what
 * is saved. Edits change the members and call touch(); the snapshot methods derive each region's
 * view from those members. data() gathers the state into one SignatureData, from which the
 * preview, the copied HTML and the saved result are rendered. Counters tell a view to reload:
 * textsVersion_ for the form's fields, webViewVersion_ for the visual editor, and a version in
 * each picture. Picking a picture or opening a file suspends, so those coroutines check that the
 * object still exists before using it again.
 */
#include "ui/signature/signature_editor_view_model.h"

#include "core/async.h"
#include "core/pool_task.h"
#include "signature/signature_file_pictures.h"
#include "signature/signature_html_file.h"
#include "signature/signature_image.h"
#include "signature/signature_render.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace {

// The bytes of a stored picture's data URI; none when it is absent, unreadable or empty.
std::optional<QByteArray> pictureBytes(const std::optional<QString> &uri)
{
    // Empty bytes are folded into "none", so callers need only one test for a picture that can be
    // drawn.
    std::optional<QByteArray> bytes = uri ? signatureDataUriBytes(*uri) : std::nullopt;
    if (bytes && bytes->isEmpty())
        bytes.reset();
    return bytes;
}

// How long copied_ stays true after a copy, in milliseconds.
constexpr int kCopiedMs = 2000;
// importHtml() writes this limit out as "512 KB" in its message, so a change of the constant needs
// that text changed as well.
constexpr qint64 kMaxHtmlFile = kSignatureHtmlFileMaxBytes;

// The document's text field behind each designer field, in SignatureField order.
QString SignatureData::*fieldMember(SignatureField f)
{
    // The enum's value is the index here, so a new SignatureField needs its member at the same
    // position. An entry left out at the end would be a null member pointer, and reading through
    // it is undefined.
    static QString SignatureData::*const members[kSignatureFieldCount] = {
        &SignatureData::fullName, &SignatureData::title,      &SignatureData::company,    &SignatureData::department, &SignatureData::phone,
        &SignatureData::mobile,   &SignatureData::email,      &SignatureData::website,    &SignatureData::address,    &SignatureData::bannerLink,
        &SignatureData::disclaimer, &SignatureData::plainText, &SignatureData::customHtml};
    return members[int(f)];
}

double clampedWidth(double w, double low, double high)
{
    return std::clamp(w, low, high);
}

QString orDefault(const QString &text, const QString &fallback)
{
    // Only the test trims: text that is not blank comes back with its own spaces.
    return text.trimmed().isEmpty() ? fallback : text;
}

// The banner's token image drawn at most 458 px wide in the preview, whatever its width says.
QString clampBannerWidth(QString html, const QString &token, int width)
{
    // The picture is found by its src attribute, and the search then widens to the whole <img ...>
    // tag around it. A tag without a start or an end stops the work and leaves the rest of the
    // HTML as it is.
    const QString src = QStringLiteral("src=\"") + token + QLatin1Char('"');
    qsizetype at = html.indexOf(src);
    while (at >= 0) {
        const qsizetype start = html.lastIndexOf(QLatin1String("<img"), at);
        const qsizetype end = html.indexOf(QLatin1Char('>'), at);
        if (start < 0 || end < 0)
            break;
        // The blank required before the name keeps attributes such as data-width from matching.
        static const QRegularExpression widthAttribute(QStringLiteral("\\swidth=\"([^\"]*)\""));
        QString tag = html.mid(start, end - start + 1);
        const QRegularExpressionMatch m = widthAttribute.match(tag);
        bool ok = false;
        const double asked = m.hasMatch() ? m.captured(1).toDouble(&ok) : 0;
        // width="600" becomes 458 and width="300" stays. A value that is no plain number, such as
        // "100%", or a tag without the attribute takes the width passed in, under the same limit.
        const int shown = std::clamp(int(ok ? asked : width), 0, 458);
        if (m.hasMatch())
            tag.replace(m.capturedStart(), m.capturedLength(), QStringLiteral(" width=\"%1\"").arg(shown));
        else
            tag.insert(4, QStringLiteral(" width=\"%1\"").arg(shown));
        html.replace(start, end - start + 1, tag);
        // The search goes on behind the rewritten tag; the src is still in it, so starting at the
        // old place would find the same picture forever.
        at = html.indexOf(src, start + tag.size());
    }
    return html;
}

// The free-form HTML of a thumbnail without its data URIs: a card 120 px wide shows no picture
// worth decoding, and a signature's pictures would make each thumbnail parse megabytes.
QString withoutDataUris(const QString &html)
{
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = html.indexOf(QLatin1String("data:"), from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        // The URI ends at a quote, a ">" or a blank, and that character is kept:
        // src="data:image/png;base64,AAAA" becomes src="".
        qsizetype end = at;
        while (end < html.size() && html.at(end) != u'"' && html.at(end) != u'\'' && html.at(end) != u'>' && !html.at(end).isSpace())
            ++end;
        out += QStringView(html).mid(from, at - from);
        from = end;
    }
    // A hit moves from past at least the five characters of "data:", so 0 means nothing was cut,
    // and the caller gets the same shared text back without a copy.
    if (from == 0)
        return html;
    out += QStringView(html).mid(from);
    return out;
}

} // namespace

// thumbsSnapshot() renders in this order, so the thumbnail at index i belongs to the template at
// index i.
const QList<SignatureTemplate> &signatureTemplateOrder()
{
    static const QList<SignatureTemplate> order{SignatureTemplate::html,     SignatureTemplate::klasik,  SignatureTemplate::modern,
                                                SignatureTemplate::kurumsal, SignatureTemplate::minimal, SignatureTemplate::metin};
    return order;
}

// The first of each pair is the key in SignatureData::social, the second the label. social_ runs
// parallel to this list by index, so both must keep the same order and length.
const QList<std::pair<QString, QString>> &SignatureEditorViewModel::networks()
{
    static const QList<std::pair<QString, QString>> list{{QStringLiteral("linkedin"), QStringLiteral("LinkedIn")},
                                                         {QStringLiteral("instagram"), QStringLiteral("Instagram")},
                                                         {QStringLiteral("facebook"), QStringLiteral("Facebook")},
                                                         {QStringLiteral("x"), QStringLiteral("X")},
                                                         {QStringLiteral("youtube"), QStringLiteral("YouTube")}};
    return list;
}

// Colours are 0xAARRGGBB. The comparison with accent_ takes in the alpha byte, so a preset is
// marked as chosen only by an accent that is opaque too.
const QList<std::pair<quint32, QString>> &SignatureEditorViewModel::accentPresets()
{
    static const QList<std::pair<quint32, QString>> list{
        {0xFF1D4ED8, QStringLiteral("Tolvi mavisi")}, {0xFF0F172A, QStringLiteral("Gece")},   {0xFF334155, QStringLiteral("Antrasit")},
        {0xFF0E7490, QStringLiteral("Petrol")},       {0xFF047857, QStringLiteral("Zümrüt")}, {0xFF4D7C0F, QStringLiteral("Zeytin")},
        {0xFFB45309, QStringLiteral("Kehribar")},     {0xFFB91C1C, QStringLiteral("Kırmızı")}, {0xFF9D174D, QStringLiteral("Bordo")},
        {0xFF6D28D9, QStringLiteral("Mor")}};
    return list;
}

// Used by startWithSample() and by setTemplate() when rendering the current data gives no HTML.
QString SignatureEditorViewModel::sampleTable()
{
    return QStringLiteral("<table cellpadding=\"0\" cellspacing=\"0\" style=\"font-family:Arial,sans-serif;font-size:13px;color:#1f2937\">\n"
                          "  <tr><td style=\"font-weight:bold;font-size:15px;color:#1d4ed8\">Ad Soyad</td></tr>\n"
                          "  <tr><td>Unvan · Şirket</td></tr>\n"
                          "  <tr><td><a href=\"https://www.ornek.com.tr\" style=\"color:#1d4ed8\">www.ornek.com.tr</a></td></tr>\n"
                          "</table>");
}

QString SignatureEditorViewModel::sampleDisclaimer()
{
    return QStringLiteral("Bu e-posta ve ekleri yalnızca alıcısına yöneliktir ve gizli bilgi içerebilir. "
                          "Bu iletiyi yanlışlıkla aldıysanız lütfen göndereni bilgilendirip iletiyi silin. "
                          "Kişisel verileriniz 6698 sayılı Kişisel Verilerin Korunması Kanunu kapsamında işlenmektedir.");
}

SignatureEditorViewModel::SignatureEditorViewModel(const SignatureData &data, const QString &name, WindowServices *services, QObject *parent)
    : QObject(parent), services_(services), name_(name)
{
    for (int i = 0; i < kSignatureFieldCount; ++i)
        fields_[i] = data.*fieldMember(SignatureField(i));
    // One entry is appended for each network, empty when the data has none, so that social_ can be
    // indexed like networks().
    for (const auto &[key, label] : networks())
        social_.append(data.social.value(key));
    template_ = data.signatureTemplate;
    // The stored colour is a 64-bit number; only its low 32 bits are the colour.
    accent_ = quint32(data.accentColor & 0xFFFFFFFF);
    // A stored width outside the range is pulled in on opening: 300 becomes 220, and data() then
    // returns 220.
    logoWidth_ = clampedWidth(data.logoWidth, 60, 220);
    logo_.dataUri = data.logoDataUri;
    // The URI is kept even when no bytes can be read from it, so a picture that cannot be drawn
    // still counts as present and is not lost on saving.
    logo_.bytes = pictureBytes(data.logoDataUri);
    bannerWidth_ = clampedWidth(data.bannerWidth, 200, 600);
    banner_.dataUri = data.bannerDataUri;
    banner_.bytes = pictureBytes(data.bannerDataUri);
    copiedTimer_ = new QTimer(this);
    copiedTimer_->setSingleShot(true);
    copiedTimer_->setInterval(kCopiedMs);
    connect(copiedTimer_, &QTimer::timeout, this, [this] {
        copied_ = false;
        touch();
    });
}

SignatureEditorViewModel::~SignatureEditorViewModel() = default;

// A key that is not among networks() gives an empty text.
QString SignatureEditorViewModel::social(const QString &key) const
{
    for (int i = 0; i < networks().size(); ++i) {
        if (networks()[i].first == key)
            return social_[i];
    }
    return {};
}

SignatureData SignatureEditorViewModel::data() const
{
    SignatureData d;
    d.signatureTemplate = template_;
    for (int i = 0; i < kSignatureFieldCount; ++i)
        d.*fieldMember(SignatureField(i)) = fields_[i];
    d.logoDataUri = logo_.dataUri;
    // Widths are held as fractions and rounded only on the way out, so 100.6 is written as 101.
    d.logoWidth = int(std::lround(logoWidth_));
    d.accentColor = qint64(accent_);
    for (int i = 0; i < networks().size(); ++i) {
        // A network left blank gets no entry at all; the others are stored without surrounding
        // blanks. The text fields above are copied just as typed.
        const QString value = social_[i].trimmed();
        if (!value.isEmpty())
            d.social.insert(networks()[i].first, value);
    }
    d.bannerDataUri = banner_.dataUri;
    d.bannerWidth = int(std::lround(bannerWidth_));
    return d;
}

// Name, company and title come from the form where filled in; the contact data is fixed. No logo
// or banner is set, which keeps the thumbnails light to render.
SignatureData SignatureEditorViewModel::sample(SignatureTemplate t) const
{
    SignatureData d;
    d.signatureTemplate = t;
    d.fullName = orDefault(fields_[int(SignatureField::fullName)], QStringLiteral("Ad Soyad"));
    d.company = orDefault(fields_[int(SignatureField::company)], QStringLiteral("Şirket Adı"));
    d.title = orDefault(fields_[int(SignatureField::title)], QStringLiteral("Unvan"));
    d.phone = QStringLiteral("0332 000 00 00");
    d.email = QStringLiteral("ad.soyad@ornek.com.tr");
    d.website = QStringLiteral("www.ornek.com.tr");
    d.accentColor = qint64(accent_);
    d.plainText = QStringLiteral("Saygılarımla,\n") + d.fullName + QLatin1Char('\n') + d.company + QStringLiteral("\n0332 000 00 00");
    const QString &html = fields_[int(SignatureField::customHtml)];
    // The same text (its buffer is shared while neither changes) gives the same thumbnail HTML.
    if (html.constData() != sampledFrom_.constData() || html.size() != sampledFrom_.size()) {
        // Holding the text here keeps its buffer alive, so the address compared above cannot be
        // reused for another text. A change to the field gives it a buffer of its own, and the
        // comparison then fails as it should.
        sampledFrom_ = html;
        sampledHtml_ = withoutDataUris(html);
    }
    d.customHtml = !html.trimmed().isEmpty()
                       ? sampledHtml_
                       : QStringLiteral("<div style=\"font-family:Arial;font-size:15px\"><b style=\"color:#1d4ed8\">Outlook gibi</b><br>"
                                        "<span style=\"color:#6b7280\">Yazın ya da hazır imzanızı yapıştırın</span></div>");
    return d;
}

// Swaps the pictures' long data URIs for tokens, which keeps the preview's HTML short. A new
// picture may therefore leave this text unchanged, and only the version numbers in the snapshot
// show the change.
QString SignatureEditorViewModel::previewHtml(const SignatureData &d) const
{
    QString html = renderSignatureHtml(d);
    // A picture without readable bytes keeps its URI in the HTML, as there would be nothing to
    // draw for the token.
    if (d.logoDataUri && logo_.bytes)
        html.replace(*d.logoDataUri, logoToken());
    if (d.bannerDataUri && banner_.bytes) {
        html.replace(*d.bannerDataUri, bannerToken());
        // Must follow the replacement, since the tag is found by its token.
        html = clampBannerWidth(std::move(html), bannerToken(), int(std::lround(bannerWidth_)));
    }
    return html;
}

SignatureFormSnapshot SignatureEditorViewModel::formSnapshot() const
{
    SignatureFormSnapshot s;
    s.tmpl = template_;
    s.showDesign = showDesign();
    bool preset = false;
    for (const auto &[value, label] : accentPresets()) {
        s.swatches.append({value, label, value == accent_});
        preset = preset || value == accent_;
    }
    // An accent outside the ten presets gets a swatch of its own at the end, so the row always has
    // one marked as chosen.
    if (!preset)
        s.swatches.append({accent_, QStringLiteral("Mevcut renk"), true});
    s.nameError = nameError_.value_or(QString());
    s.htmlError = htmlError_.value_or(QString());
    s.disclaimerEmpty = fields_[int(SignatureField::disclaimer)].trimmed().isEmpty();
    s.hasLogo = logo_.dataUri.has_value();
    s.logoShown = logo_.bytes.has_value();
    s.logoBusy = logo_.busy;
    s.logoIsError = logo_.error.has_value();
    // An error hides the note on the last shrinking, and that note hides the general hint.
    s.logoLine = logo_.error ? *logo_.error
                 : logo_.info ? *logo_.info
                              : QStringLiteral("PNG, JPG, GIF ya da WEBP · büyük görseller otomatik küçültülür. Şeffaf arka planlı PNG en iyi sonucu verir.");
    s.logoWidth = int(std::lround(logoWidth_));
    s.logoVersion = logo_.version;
    s.hasBanner = banner_.dataUri.has_value();
    s.bannerShown = banner_.bytes.has_value();
    s.bannerBusy = banner_.busy;
    s.bannerIsError = banner_.error.has_value();
    s.bannerLine = banner_.error ? *banner_.error
                   : banner_.info ? *banner_.info
                                  : QStringLiteral("İmzanın altında, yasal uyarının üstünde görünür. PNG, JPG, GIF ya da WEBP · büyük görseller "
                                                   "otomatik küçültülür. Önerilen oran 600×150 px.");
    s.bannerWidth = int(std::lround(bannerWidth_));
    s.bannerVersion = banner_.version;
    s.textsVersion = textsVersion_;
    return s;
}

SignaturePreviewSnapshot SignatureEditorViewModel::previewSnapshot() const
{
    SignaturePreviewSnapshot s;
    s.html = previewHtml(data());
    s.copied = copied_;
    s.logoVersion = logo_.version;
    s.bannerVersion = banner_.version;
    // The widths go along with the HTML, rounded the same way as in data().
    s.logoWidth = int(std::lround(logoWidth_));
    s.bannerWidth = int(std::lround(bannerWidth_));
    return s;
}

SignaturePanelSnapshot SignatureEditorViewModel::panelSnapshot() const
{
    return {template_ == SignatureTemplate::html, designMode_, unavailable_, webViewVersion_};
}

// Renders all six templates on every call, whichever one is chosen; sample() leaves the pictures
// out, so the cost stays small.
SignatureThumbsSnapshot SignatureEditorViewModel::thumbsSnapshot() const
{
    SignatureThumbsSnapshot s;
    for (SignatureTemplate t : signatureTemplateOrder())
        s.html.append(renderSignatureHtml(sample(t)));
    s.chosen = template_;
    return s;
}

void SignatureEditorViewModel::setName(const QString &name)
{
    if (name_ == name)
        return;
    name_ = name;
    // The complaint of save() about a missing name goes away with the next change of the name,
    // even if that is still blank.
    if (nameError_)
        nameError_.reset();
    touch();
}

void SignatureEditorViewModel::setText(SignatureField f, const QString &text)
{
    // textsVersion_ is left alone on purpose here: the text comes from the field, and a new
    // version would call for writing it back there.
    if (fields_[int(f)] == text)
        return;
    fields_[int(f)] = text;
    if (f == SignatureField::customHtml)
        htmlError_.reset();
    touch();
}

// An unknown key or an unchanged text does nothing. Blanks are kept while typing; data() trims
// them.
void SignatureEditorViewModel::setSocial(const QString &key, const QString &text)
{
    for (int i = 0; i < networks().size(); ++i) {
        if (networks()[i].first == key && social_[i] != text) {
            social_[i] = text;
            touch();
        }
    }
}

void SignatureEditorViewModel::setTemplate(SignatureTemplate t)
{
    if (t == template_)
        return;
    // Plain text is filled in from the form only while it is blank, so a text the user wrote
    // survives switching away and back. The legal notice is left out of it and stays in its own
    // field.
    if (t == SignatureTemplate::metin && fields_[int(SignatureField::plainText)].trimmed().isEmpty()) {
        SignatureData d = data();
        d.signatureTemplate = SignatureTemplate::klasik;
        d.disclaimer.clear();
        fields_[int(SignatureField::plainText)] = renderSignaturePlain(d);
        ++textsVersion_;
    }
    if (t == SignatureTemplate::html && fields_[int(SignatureField::customHtml)].trimmed().isEmpty()) {
        SignatureData d = data();
        d.disclaimer.clear();
        // The free-form HTML starts as a copy of the current template's look: from modern it is
        // the modern layout. From metin, which is plain text, klasik is used instead.
        if (d.signatureTemplate == SignatureTemplate::metin)
            d.signatureTemplate = SignatureTemplate::klasik;
        const QString html = renderSignatureHtml(d);
        fields_[int(SignatureField::customHtml)] = html.isEmpty() ? sampleTable() : html;
        ++textsVersion_;
    }
    // Only now, because data() above has to see the template being left.
    template_ = t;
    ++webViewVersion_;
    touch();
}

void SignatureEditorViewModel::setAccent(quint32 accent)
{
    if (accent_ == accent)
        return;
    accent_ = accent;
    touch();
}

void SignatureEditorViewModel::setLogoWidth(double width)
{
    logoWidth_ = clampedWidth(width, 60, 220);
    touch();
}

void SignatureEditorViewModel::setBannerWidth(double width)
{
    bannerWidth_ = clampedWidth(width, 200, 600);
    touch();
}

QCoro::Task<> SignatureEditorViewModel::pickLogo(QWidget *context)
{
    auto picking = pickImage(context, true);
    co_await std::move(picking);
}

QCoro::Task<> SignatureEditorViewModel::pickBanner(QWidget *context)
{
    auto picking = pickImage(context, false);
    co_await std::move(picking);
}

QCoro::Task<> SignatureEditorViewModel::pickImage(QWidget *context, bool isLogo)
{
    // The object can be destroyed while the file dialog is open or the picture is loading. The
    // guard is checked after each co_await, before any member is used.
    QPointer<SignatureEditorViewModel> self(this);
    // This reference serves only up to the first co_await; after it the state is looked up again
    // behind the check of self.
    SignatureImageState &start = isLogo ? logo_ : banner_;
    start.busy = true;
    start.error.reset();
    touch();
    const QString kind = isLogo ? QStringLiteral("Logo") : QStringLiteral("Banner");
    // The dialog is titled as the button that opened it.
    const QString title = isLogo ? QStringLiteral("Logo seç") : QStringLiteral("Banner görseli seç");
    auto picking = pickOneFile(services_, context, title, signatureImageFilter());
    const std::optional<QString> path = co_await std::move(picking);
    if (!self)
        co_return;
    // Cancelled: the earlier picture stays, and only the busy mark is taken back.
    if (!path) {
        SignatureImageState &image = isLogo ? logo_ : banner_;
        image.busy = false;
        touch();
        co_return;
    }
    auto loading = loadSignatureImage(*path, isLogo ? kSignatureLogoMaxWidth : kSignatureBannerMaxWidth, isLogo ? kSignatureLogoMaxBytes : kSignatureBannerMaxBytes);
    const SignatureImageLoad load = co_await std::move(loading);
    if (!self)
        co_return;
    SignatureImageState &image = isLogo ? logo_ : banner_;
    image.busy = false;
    // The failing outcomes set nothing but the error, so a picture chosen before remains in use
    // together with its width.
    switch (load.outcome) {
    case SignatureImageLoad::Outcome::tooLarge:
        // The size is shown in MB with one decimal: 26214400 bytes read as 25.0.
        image.error = kind + QStringLiteral(" dosyası çok büyük (") + QString::number(double(load.fileSize) / 1024.0 / 1024.0, 'f', 1) +
                      QStringLiteral(" MB; en fazla 20 MB).");
        break;
    case SignatureImageLoad::Outcome::notImage:
        image.error = QStringLiteral("Yalnızca PNG, JPG, GIF ya da WEBP görseller kullanılabilir.");
        break;
    case SignatureImageLoad::Outcome::unreadable:
        image.error = QStringLiteral("Görsel okunamadı; dosya bozuk olabilir.");
        break;
    case SignatureImageLoad::Outcome::failed:
        image.error = kind + QStringLiteral(" yüklenemedi: ") + load.failure;
        break;
    case SignatureImageLoad::Outcome::image:
        image.bytes = load.bytes;
        image.dataUri = load.dataUri();
        // Set to none when the file was taken as it is; otherwise the note on an earlier picture
        // would stay beside the new one.
        image.info = load.changed ? std::optional<QString>(QStringLiteral("Görsel e-posta için otomatik küçültüldü: ") + signatureKb(load.fileSize) +
                                                           QStringLiteral(" → ") + signatureKb(load.bytes.size()) +
                                                           QStringLiteral(" (%1 px).").arg(load.width))
                                  : std::nullopt;
        // The preview's HTML holds only the token, so this number is what tells it that the
        // picture is another one.
        ++image.version;
        break;
    }
    touch();
}

// The version goes up here too, rather than back to 0, so that no number stands for two states.
// The width is kept for the next picture.
void SignatureEditorViewModel::removeLogo()
{
    logo_.dataUri.reset();
    logo_.bytes.reset();
    logo_.error.reset();
    logo_.info.reset();
    ++logo_.version;
    touch();
}

void SignatureEditorViewModel::removeBanner()
{
    banner_.dataUri.reset();
    banner_.bytes.reset();
    banner_.error.reset();
    banner_.info.reset();
    ++banner_.version;
    touch();
}

QCoro::Task<> SignatureEditorViewModel::openHtmlFile(QWidget *context)
{
    QPointer<SignatureEditorViewModel> self(this);
    auto picking = pickOneFile(services_, context, QStringLiteral("HTML dosyası aç"), QStringLiteral("HTML imza (*.html *.htm *.txt)"));
    const std::optional<QString> path = co_await std::move(picking);
    if (!self || !path)
        co_return;
    // Read, decoded and with the pictures beside it taken in, on the designer's pool.
    struct Import {
        // Tells a file that could not be opened from an empty one, which is imported as empty
        // text.
        bool opened = false;
        QByteArray head; // the bytes read, when more than the limit
        SignatureFilePictures file;
    };
    // The worker gets its own copy of the path and does not use this object, so the designer may
    // close while the file is being read.
    auto reading = runOnPool<Import>(signatureUiPool(), [path = *path] {
        Import out;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return out;
        out.opened = true;
        // At most one byte past the limit is read: a larger file is refused without reading it.
        QByteArray bytes = file.read(kMaxHtmlFile + 1);
        if (bytes.size() > kMaxHtmlFile) {
            out.head = std::move(bytes);
            return out;
        }
        out.file = embedSignatureFilePictures(decodeSignatureHtmlFile(bytes), QFileInfo(path).absolutePath());
        return out;
    });
    Import read;
    try {
        read = co_await std::move(reading);
    } catch (const std::exception &) {
        // An exception in the worker is reported like a file that cannot be opened.
        read.opened = false;
    }
    if (!self)
        co_return;
    if (!read.opened) {
        htmlError_ = QStringLiteral("Dosya okunamadı.");
        touch();
        co_return;
    }
    if (!read.head.isEmpty()) {
        // The bytes are one more than the limit, so importHtml() refuses them and sets the
        // message; the current HTML stays.
        importHtml(read.head);
        co_return;
    }
    // This clears htmlError_, so the message on missed pictures has to be set after it.
    setImported(read.file.html);
    // What could not come with it is named, never dropped without a word.
    if (!read.file.missed.isEmpty()) {
        htmlError_ = QStringLiteral("Şu görseller eklenemedi: ") + read.file.missed.join(QStringLiteral(", ")) + u'.';
        touch();
    }
}

// Takes bytes without a folder, so pictures lying beside a file are not embedded on this path.
void SignatureEditorViewModel::importHtml(const QByteArray &bytes)
{
    if (bytes.size() > kMaxHtmlFile) {
        htmlError_ = QStringLiteral("Dosya çok büyük (en fazla 512 KB). Görselleri bağlantı olarak verin.");
        touch();
        return;
    }
    setImported(decodeSignatureHtmlFile(bytes));
}

void SignatureEditorViewModel::setImported(const QString &html)
{
    fields_[int(SignatureField::customHtml)] = html;
    htmlError_.reset();
    // Both counters go up because the text came from neither view: the code field and the visual
    // editor each have to load it.
    ++textsVersion_;
    ++webViewVersion_;
    touch();
}

// Replaces whatever HTML is there, without asking.
void SignatureEditorViewModel::startWithSample()
{
    fields_[int(SignatureField::customHtml)] = sampleTable();
    ++textsVersion_;
    ++webViewVersion_;
    touch();
}

// Overwrites the legal notice; disclaimerEmpty in the form's snapshot tells whether there was one.
void SignatureEditorViewModel::addSampleDisclaimer()
{
    fields_[int(SignatureField::disclaimer)] = sampleDisclaimer();
    ++textsVersion_;
    touch();
}

void SignatureEditorViewModel::setDesignMode(bool on)
{
    if (designMode_ == on)
        return;
    designMode_ = on;
    // The visual editor has to load its page again, as the HTML may have been changed in the code
    // field meanwhile.
    if (on)
        ++webViewVersion_;
    else
        ++textsVersion_; // the code field takes what the editor reported last
    touch();
}

// A repeated report changes nothing and causes no second touch().
void SignatureEditorViewModel::setWebViewUnavailable()
{
    if (unavailable_)
        return;
    unavailable_ = true;
    touch();
}

// Without touch() the snapshots do not follow by themselves; the new HTML shows up in them after
// the next change that calls it.
void SignatureEditorViewModel::takeEditorHtml(const QString &html)
{
    // No rebuild: the editor's page already shows it; the preview and a save read the field.
    fields_[int(SignatureField::customHtml)] = html;
}

void SignatureEditorViewModel::copyHtml()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    // Rendered from data() and not from previewHtml(), so the copied HTML carries the real
    // pictures instead of tokens.
    const QString html = renderSignatureHtml(data());
    clipboard->setText(html);
    // The clipboard is read back, and "copied" is shown only if it really holds the text.
    if (clipboard->text() != html)
        return;
    copied_ = true;
    // Starting a running timer begins its time anew: a second copy after 1.5 s keeps the mark
    // until 3.5 s.
    copiedTimer_->start();
    touch();
}

// Refuses a name that is blank after trimming: the error is set first, then nameRefused() is
// emitted, and the caller gets no result.
std::optional<SignatureEditResult> SignatureEditorViewModel::save()
{
    const QString name = name_.trimmed();
    if (name.isEmpty()) {
        nameError_ = QStringLiteral("İmzaya bir ad verin.");
        touch();
        Q_EMIT nameRefused();
        return std::nullopt;
    }
    // One copy of the data feeds the HTML, the plain text and the stored fields, so the three
    // parts of the result agree.
    const SignatureData d = data();
    return SignatureEditResult{name, renderSignatureHtml(d), renderSignaturePlain(d), d};
}
