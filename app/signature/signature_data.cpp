/*
 * Converts a signature's design between SignatureData and its stored JSON, and maps templates to
 * their stored names and labels. Writing copies the fields as they are, apart from blank social
 * entries. Reading is tolerant: each key goes through a small helper that falls back to a default,
 * so one bad value does not spoil the others. Only fromJsonText reports failure, when the text as
 * a whole is not a JSON object.
 */
#include "signature/signature_data.h"

#include "core/json.h"

#include <algorithm>
#include <cctype>

namespace {

struct TemplateRow {
    SignatureTemplate value;
    const char *name;
    const char16_t *label;
};

// One row per template, searched by value and by name. The names are what stored documents hold:
// after a rename, older documents would read as klasik. The first row also serves as the fallback
// of templateRow.
constexpr TemplateRow kTemplateRows[] = {
    {SignatureTemplate::klasik, "klasik", u"Klasik"},
    {SignatureTemplate::modern, "modern", u"Modern"},
    {SignatureTemplate::kurumsal, "kurumsal", u"Kurumsal"},
    {SignatureTemplate::minimal, "minimal", u"Minimal"},
    {SignatureTemplate::metin, "metin", u"Düz metin"},
    {SignatureTemplate::html, "html", u"Serbest düzen"},
};

const TemplateRow &templateRow(SignatureTemplate value)
{
    for (const TemplateRow &row : kTemplateRows)
        if (row.value == value)
            return row;
    return kTemplateRows[0];
}

// A whole number as the stored documents write it: decimal with an optional sign, or hexadecimal
// after "0x". Nothing for anything else (octal is not read: "010" is ten).
std::optional<qint64> readWholeNumber(const QString &text)
{
    bool ok = false;
    qint64 value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        // toLongLong accepts a sign of its own, so without this check "0x-1F" would be read as
        // -31.
        const QString digits = text.mid(2);
        if (digits.isEmpty() || digits.startsWith(u'+') || digits.startsWith(u'-'))
            return std::nullopt;
        value = digits.toLongLong(&ok, 16);
    } else {
        const QString digits = text.startsWith(u'+') ? text.mid(1) : text;
        // isDigit is also true for digits of other scripts, hence the ASCII test. An empty text or
        // a lone "-" gets through this loop, but the conversion below then fails and leaves ok
        // false, as it does for a number beyond 64 bits.
        for (qsizetype i = digits.startsWith(u'-') ? 1 : 0; i < digits.size(); ++i)
            if (!digits.at(i).isDigit() || digits.at(i).unicode() > 0x7f)
                return std::nullopt;
        value = digits.toLongLong(&ok, 10);
    }
    if (!ok)
        return std::nullopt;
    return value;
}

// The one rule of the three integers: a number's integer part; "#rrggbb" as an opaque colour;
// another text as a whole number; the fallback for anything else.
qint64 readInteger(const Json &object, const char *key, qint64 fallback)
{
    const auto found = object.find(key);
    if (found == object.end())
        return fallback;
    const Json &value = *found;
    if (value.is_number())
        return json::toInt64(value).value_or(fallback);
    if (!value.is_string())
        return fallback;
    const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    // Seven characters are "#" and six digits. "#1D4ED8" gives 0x1D4ED8, and adding 0xFF000000
    // sets the alpha byte: 0xFF1D4ED8, the default accent. A short form such as "#fff" falls
    // through to readWholeNumber, which rejects it, so the fallback is returned.
    if (text.startsWith(u'#') && text.size() == 7) {
        bool ok = false;
        const QString hex = text.mid(1);
        // Checked one by one because toLongLong would take a sign as well, as in "#+12345".
        for (QChar c : hex)
            if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7f)
                return fallback;
        const qint64 rgb = hex.toLongLong(&ok, 16);
        return ok ? rgb + 0xFF000000LL : fallback;
    }
    return readWholeNumber(text).value_or(fallback);
}

// A missing key and an explicit null both read as empty text; any other value is left to
// json::toText.
QString readText(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return QString();
    return json::toText(*found);
}

// Unlike readText, this takes strings only. A blank string counts as no picture, while any other
// is returned untrimmed.
std::optional<QString> readDataUri(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    QString text = QString::fromStdString(found->get<std::string>());
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

// The null written for no picture is read back by readDataUri as none.
Json dataUriJson(const std::optional<QString> &uri)
{
    return uri ? json::fromQString(*uri) : Json(nullptr);
}

} // namespace

// The list is built on the first call and lives until the program ends, so the reference stays
// valid for callers.
const QList<SignatureTemplate> &allSignatureTemplates()
{
    static const QList<SignatureTemplate> all = {SignatureTemplate::klasik,  SignatureTemplate::modern,
                                                 SignatureTemplate::kurumsal, SignatureTemplate::minimal,
                                                 SignatureTemplate::metin,   SignatureTemplate::html};
    return all;
}

QString signatureTemplateName(SignatureTemplate value)
{
    return QString::fromLatin1(templateRow(value).name);
}

QString signatureTemplateLabel(SignatureTemplate value)
{
    return QString::fromUtf16(templateRow(value).label);
}

// The comparison is case-sensitive and uses the stored name, not the label: "Modern" matches no
// row and gives klasik.
SignatureTemplate signatureTemplateFromName(const std::optional<QString> &name)
{
    if (name)
        for (const TemplateRow &row : kTemplateRows)
            if (*name == QLatin1String(row.name))
                return row.value;
    return SignatureTemplate::klasik;
}

Json SignatureData::toJson() const
{
    // Blank entries are skipped here and in fromJson, so data holding one does not compare equal
    // after a round trip.
    Json socialObject = Json::object();
    for (auto it = social.cbegin(); it != social.cend(); ++it)
        if (!it.value().trimmed().isEmpty())
            socialObject[it.key().toStdString()] = json::fromQString(it.value());
    Json object = Json::object();
    object["template"] = signatureTemplateName(signatureTemplate).toStdString();
    object["fullName"] = json::fromQString(fullName);
    object["title"] = json::fromQString(title);
    object["company"] = json::fromQString(company);
    object["department"] = json::fromQString(department);
    object["phone"] = json::fromQString(phone);
    object["mobile"] = json::fromQString(mobile);
    object["email"] = json::fromQString(email);
    object["website"] = json::fromQString(website);
    object["address"] = json::fromQString(address);
    object["logoDataUri"] = dataUriJson(logoDataUri);
    object["logoWidth"] = logoWidth;
    object["accentColor"] = accentColor;
    object["social"] = std::move(socialObject);
    object["bannerDataUri"] = dataUriJson(bannerDataUri);
    object["bannerWidth"] = bannerWidth;
    object["bannerLink"] = json::fromQString(bannerLink);
    object["disclaimer"] = json::fromQString(disclaimer);
    object["plainText"] = json::fromQString(plainText);
    object["customHtml"] = json::fromQString(customHtml);
    return object;
}

SignatureData SignatureData::fromJson(const Json &object)
{
    // Starts from the member defaults, which stay in place for whatever is not read below.
    SignatureData data;
    if (!object.is_object())
        return data;
    if (const auto found = object.find("social"); found != object.end() && found->is_object()) {
        // An entry that is not a string is skipped alone; the other networks are kept.
        for (auto it = found->begin(); it != found->end(); ++it) {
            if (!it.value().is_string())
                continue;
            const QString value = QString::fromStdString(it.value().get<std::string>());
            if (!value.trimmed().isEmpty())
                data.social.insert(QString::fromStdString(it.key()), value);
        }
    }
    data.logoDataUri = readDataUri(object, "logoDataUri");
    data.bannerDataUri = readDataUri(object, "bannerDataUri");
    if (const auto found = object.find("template"); found != object.end() && found->is_string())
        data.signatureTemplate = signatureTemplateFromName(QString::fromStdString(found->get<std::string>()));
    data.fullName = readText(object, "fullName");
    data.title = readText(object, "title");
    data.company = readText(object, "company");
    data.department = readText(object, "department");
    data.phone = readText(object, "phone");
    data.mobile = readText(object, "mobile");
    data.email = readText(object, "email");
    data.website = readText(object, "website");
    data.address = readText(object, "address");
    data.bannerLink = readText(object, "bannerLink");
    data.disclaimer = readText(object, "disclaimer");
    data.plainText = readText(object, "plainText");
    data.customHtml = readText(object, "customHtml");
    // The clamp runs on 64 bits before the narrowing to int, so a stored 5000000000 becomes 220
    // instead of wrapping to some other number. The fallbacks 120 here and 440 for the banner
    // repeat the member defaults in the header; change them together.
    data.logoWidth = int(std::clamp<qint64>(readInteger(object, "logoWidth", 120), kSignatureLogoWidthMin,
                                            kSignatureLogoWidthMax));
    data.accentColor = readInteger(object, "accentColor", kSignatureDefaultAccent);
    data.bannerWidth = int(std::clamp<qint64>(readInteger(object, "bannerWidth", 440), kSignatureBannerWidthMin,
                                              kSignatureBannerWidthMax));
    return data;
}

QString SignatureData::toJsonText() const
{
    return json::dump(toJson());
}

// Here a text that is not an object gives none, where fromJson would return defaults, so a caller
// can tell an unreadable document from an empty one.
std::optional<SignatureData> SignatureData::fromJsonText(const QString &text)
{
    const std::optional<Json> parsed = json::parse(text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return fromJson(*parsed);
}

// A change counts when its optional is set, even to an empty string, so email or disclaimer can be
// cleared this way.
SignatureData SignatureData::copyWith(const SignatureDataChanges &changes) const
{
    SignatureData copy = *this;
    if (changes.signatureTemplate)
        copy.signatureTemplate = *changes.signatureTemplate;
    if (changes.email)
        copy.email = *changes.email;
    if (changes.disclaimer)
        copy.disclaimer = *changes.disclaimer;
    return copy;
}
