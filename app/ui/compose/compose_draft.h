#pragma once
#include "core/export.h"
#include "core/json_fwd.h"
#include "ui/compose/delta.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// What a composer hands to a compose window of its own: the whole state of a popped-out
// composer (edited), or what a new composer opens with (to, body, the mail answered or
// forwarded). The attachments travel as files of the hand-over folder, one map per file with
// "path", "filename" and "mime". `plainText` is the body's text beside `delta`, read back when
// the delta cannot be (it rides along as one more key after the sixteen).
struct TOLVI_EXPORT ComposeDraft {
    std::optional<qint64> fromId;
    QString to;
    QString cc;
    QString bcc;
    QString subject;
    QString body;
    std::optional<Delta> delta;
    std::optional<qint64> signatureId;
    bool noSignature = false;
    bool includeQuote = true;
    std::optional<qint64> replyToId;
    std::optional<qint64> forwardId;
    bool replyAll = false;
    bool aiDraft = false;
    QList<QMap<QString, QString>> attachments;
    bool edited = false;
    QString plainText;

    // The sixteen keys in their order ("body" second), null for what has no value; then
    // "plainText" when it is not empty.
    Json toJson() const;
    static ComposeDraft fromJson(const Json &object);

    bool operator==(const ComposeDraft &) const = default;
};

// The body's inserts as the editor component's JSON ({"insert": …, "attributes": {…}}) and back;
// none for a value that is not such a list.
TOLVI_EXPORT Json deltaToJson(const Delta &ops);
TOLVI_EXPORT std::optional<Delta> deltaFromJson(const Json &value);
