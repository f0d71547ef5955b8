/*
 * Turns UTF-8 text into the conversation keys by the same normalisers sameThread uses, so stored
 * keys and in-memory comparison agree.
 */
#include "store/thread_keys.h"

#include "store/app_db.h"
#include "store/thread_query.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace {

QString fromUtf8(std::string_view text)
{
    // The size is passed because a string_view need not end in a null.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string toUtf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

std::string threadKeyUtf8(std::string_view subject)
{
    return toUtf8(normalizeSubject(fromUtf8(subject)));
}

std::string messageKeyUtf8(std::string_view messageId)
{
    return toUtf8(AppDb::normalizeMessageId(fromUtf8(messageId)));
}

std::string referenceKeysUtf8(std::string_view refs)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QJsonArray keys;
    QSet<QString> seen;
    for (const QString &ref : fromUtf8(refs).split(space, Qt::SkipEmptyParts)) {
        const QString key = AppDb::normalizeMessageId(ref);
        // Compared after normalising: of three entries whose first and last normalise alike, two
        // keys remain, in order of first appearance.
        if (!key.isEmpty() && !seen.contains(key)) {
            seen.insert(key);
            keys.append(key);
        }
    }
    // Blank refs give "[]", still valid JSON.
    return QJsonDocument(keys).toJson(QJsonDocument::Compact).toStdString();
}
