#pragma once
#include "core/export.h"
#include "core/json_fwd.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// The signature designer's document: what a designed signature was made from, so that it can be
// opened in the designer again. Stored as JSON text in SignatureItem::dataJson; this file is the
// one definition of that form.

// The layout of a signature, stored by its name ("klasik" …).
enum class SignatureTemplate { klasik, modern, kurumsal, minimal, metin, html };

// Every template in the order of the enumeration.
TOLVI_EXPORT const QList<SignatureTemplate> &allSignatureTemplates();
// The stored name ("klasik", "modern", "kurumsal", "minimal", "metin", "html").
TOLVI_EXPORT QString signatureTemplateName(SignatureTemplate value);
// The label shown to the user ("Klasik", …, "Düz metin", "Serbest düzen").
TOLVI_EXPORT QString signatureTemplateLabel(SignatureTemplate value);
// The template whose name is exactly name; klasik for none or an unknown name.
TOLVI_EXPORT SignatureTemplate signatureTemplateFromName(const std::optional<QString> &name);

inline constexpr int kSignatureLogoWidthMin = 60;
inline constexpr int kSignatureLogoWidthMax = 220;
inline constexpr int kSignatureBannerWidthMin = 200;
inline constexpr int kSignatureBannerWidthMax = 600;
inline constexpr qint64 kSignatureDefaultAccent = 0xFF1D4ED8;

// What SignatureData::copyWith replaces; fields left empty are taken over.
struct SignatureDataChanges {
    std::optional<SignatureTemplate> signatureTemplate;
    std::optional<QString> email;
    std::optional<QString> disclaimer;
};

// A plain value: built, copied and dropped freely; it has no identity and no owner.
struct TOLVI_EXPORT SignatureData {
    // The JSON key is "template" (a keyword in C++).
    SignatureTemplate signatureTemplate = SignatureTemplate::klasik;
    QString fullName;
    QString title;
    QString company;
    QString department;
    QString phone;
    QString mobile;
    QString email;
    QString website;
    QString address; // one line per text line
    std::optional<QString> logoDataUri; // a base64 data URI of a PNG, JPEG, GIF or WebP image
    int logoWidth = 120; // pixels, 60..220
    qint64 accentColor = kSignatureDefaultAccent; // 32-bit ARGB
    // Network key ("linkedin", "instagram", "facebook", "x", "youtube") to a user name or a link.
    QMap<QString, QString> social;
    std::optional<QString> bannerDataUri;
    int bannerWidth = 440; // pixels, 200..600
    QString bannerLink;    // empty: the banner links nowhere
    QString disclaimer;    // legal notice, line breaks kept
    QString plainText;     // the text of the metin template
    QString customHtml;    // the html template's HTML as entered; cleaned only when rendered

    bool operator==(const SignatureData &) const = default;

    // One object of the 20 keys in their fixed order (template, fullName, …, customHtml).
    // social holds only the entries whose value is not blank; the data URIs are null when none;
    // nothing else is changed (no trim, no clamp).
    Json toJson() const;
    // Reads every key on its own; a missing key or a value of the wrong kind takes the default,
    // widths are clamped to their ranges. Never fails: anything but an object reads as {}.
    static SignatureData fromJson(const Json &object);

    // The stored text (compact JSON) of toJson, and back: none when the text is not a JSON object.
    QString toJsonText() const;
    static std::optional<SignatureData> fromJsonText(const QString &text);

    SignatureData copyWith(const SignatureDataChanges &changes) const;
};
