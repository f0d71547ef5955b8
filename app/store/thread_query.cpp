#include "store/thread_query.h"

#include "core/text_match.h"
#include "store/app_db.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

namespace {

constexpr qint64 kThreadDayMs = 24LL * 60 * 60 * 1000;
constexpr qsizetype kMinSubjectLength = 3;

// The reference ids of a mail, normalised.
bool refersTo(const MailItem &mail, const QString &normalizedId)
{
    if (normalizedId.isEmpty())
        return false;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList refs = mail.refs.split(space, Qt::SkipEmptyParts);
    return std::any_of(refs.cbegin(), refs.cend(),
                       [&](const QString &ref) { return AppDb::normalizeMessageId(ref) == normalizedId; });
}

// Whether the mail is from, to or copied to the address (already lowered).
bool involves(const MailItem &mail, const QString &address)
{
    if (address.isEmpty())
        return false;
    return lowerForMatch(mail.fromEmail) == address || lowerForMatch(mail.to).contains(address)
           || lowerForMatch(mail.cc).contains(address);
}

} // namespace

QString normalizeSubject(const QString &subject)
{
    // Lower-cased with the Turkish rules (İ to i, I to ı): "SIKI" meets "sıkı" and never
    // "siki", whose words differ. Lowered first, so "İLT" ("ilt") and "ILT" ("ılt") are
    // prefixes like any other; \s and \d take Unicode blanks and digits.
    static const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    static const QRegularExpression prefix(
        QStringLiteral(u"^(re|fwd?|aw|wg|sv|vs|yan|ynt|ilt|ılt|i\u0307lt|cevap)(\\[\\d+\\])?\\s*:\\s*"),
        QRegularExpression::UseUnicodePropertiesOption);
    QString s = turkish.toLower(subject.trimmed());
    for (;;) {
        const QRegularExpressionMatch m = prefix.match(s);
        if (!m.hasMatch() || m.capturedLength() == 0)
            break;
        s.remove(0, m.capturedLength());
    }
    return s.simplified();
}

bool sameThread(const MailItem &a, const MailItem &b)
{
    if (a.id == b.id)
        return true;
    if (refersTo(a, AppDb::normalizeMessageId(b.messageId)) || refersTo(b, AppDb::normalizeMessageId(a.messageId)))
        return true;
    const QString subject = normalizeSubject(a.subject);
    if (subject.size() < kMinSubjectLength || subject != normalizeSubject(b.subject))
        return false;
    if (qAbs((a.date - b.date) / kThreadDayMs) > ThreadQuery::kMaxDaysApart)
        return false;
    return involves(b, lowerForMatch(a.fromEmail)) || involves(a, lowerForMatch(b.fromEmail));
}

QList<MailItem> ThreadQuery::thread(AppDb &db, const MailItem &mail)
{
    const QString subject = normalizeSubject(mail.subject);
    if (subject.size() < kMinSubjectLength)
        return {mail};
    // The store compares the folded lowering (ı and i alike), so the candidates are a
    // superset; sameThread then compares the subjects and references exactly.
    const QList<MailItem> candidates = db.threadCandidates(mail, subject);
    QList<MailItem> kept;
    for (const MailItem &c : candidates)
        if (sameThread(mail, c))
            kept << c;
    if (std::none_of(kept.cbegin(), kept.cend(), [&](const MailItem &m) { return m.id == mail.id; }))
        kept << mail;
    std::stable_sort(kept.begin(), kept.end(), [](const MailItem &x, const MailItem &y) { return x.date < y.date; });
    if (kept.size() <= kMaxMails)
        return kept;

    const qsizetype at = std::find_if(kept.cbegin(), kept.cend(), [&](const MailItem &m) { return m.id == mail.id; }) - kept.cbegin();
    qsizetype first = kept.size() - kMaxMails;
    if (at < first)
        first = std::max<qsizetype>(0, at - kMaxMails / 2);
    return kept.mid(first, kMaxMails);
}
