/*
 * Picks the data the designer opens with, trying the stored JSON, then the stored HTML, then the
 * account's own details.
 */
#include "ui/signature/signature_start.h"

SignatureData startingSignatureData(const Account &account, const std::optional<SignatureItem> &item, bool freeForm)
{
    if (item) {
        const std::optional<SignatureData> data = SignatureData::fromJsonText(item->dataJson);
        // An empty object "{}" has two characters, so it counts as no designer data even though it
        // may parse.
        if ((!data || item->dataJson.trimmed().size() < 3) && !item->html.trimmed().isEmpty()) {
            SignatureData d;
            d.signatureTemplate = SignatureTemplate::html;
            d.email = account.email;
            d.customHtml = item->html;
            return d;
        }
        if (data)
            return *data;
    }
    SignatureData d;
    d.signatureTemplate = freeForm ? SignatureTemplate::html : SignatureTemplate::klasik;
    d.fullName = account.displayName;
    d.email = account.email;
    return d;
}
