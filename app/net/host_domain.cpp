/*
 * Works out a host's registrable domain, whether its last label is a listed suffix, and the form
 * in which it may be displayed. All three work on the lower-case ASCII form from aceOf. The first
 * two look that form up in one shared suffix list; shownHostName decodes it again, passes the
 * labels through labelShowable and falls back to ASCII at the first one refused.
 */
#include "net/host_domain.h"

#include <QHostAddress>
#include <QUrl>
#include <algorithm>
#include <string_view>
#include <libpsl.h>

namespace {

const psl_ctx_t *suffixList()
{
    // Loaded once and kept for the life of the process. It can still be null when neither source
    // gives a list, so callers check it.
    static const psl_ctx_t *const context = psl_builtin() ? psl_builtin() : psl_latest(nullptr);
    return context;
}

QByteArray aceOf(const QString &host)
{
    return QUrl::toAce(host).toLower();
}

// Cyrillic and Greek small letters that read as Latin ones in a link's font.
bool looksLatin(char32_t c)
{
    static const std::u32string_view lookalikes = U"асԁеһіјӏорԛѕԝхуьпгαικνορτυχ";
    return lookalikes.find(c) != std::u32string_view::npos;
}

// The one script the letters share: Common when there are only digits, hyphens and the like,
// Unknown when two scripts meet.
QChar::Script scriptOf(const QList<uint> &letters)
{
    QChar::Script only = QChar::Script_Common;
    for (const uint c : letters) {
        const QChar::Script script = QChar::script(c);
        if (script == QChar::Script_Common || script == QChar::Script_Inherited)
            continue;
        if (only != QChar::Script_Common && only != script)
            return QChar::Script_Unknown; // mixed
        only = script;
    }
    return only;
}

// The scripts that may share a label: Latin with the letters of Chinese, Japanese or Korean.
bool mixAllowed(const QList<uint> &letters)
{
    bool kana = false, hangul = false, bopomofo = false;
    for (const uint c : letters) {
        switch (QChar::script(c)) {
        case QChar::Script_Common:
        case QChar::Script_Inherited:
        case QChar::Script_Latin:
        case QChar::Script_Han: break;
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana: kana = true; break;
        case QChar::Script_Hangul: hangul = true; break;
        case QChar::Script_Bopomofo: bopomofo = true; break;
        default: return false;
        }
    }
    // Hiragana and Katakana count as one, so Latin, Han and both kana together give 1 and pass;
    // kana with Hangul gives 2 and is refused.
    return int(kana) + int(hangul) + int(bopomofo) <= 1;
}

// Whether a decoded label may be shown as it is; topScript: the script of the last label.
bool labelShowable(const QString &label, QChar::Script topScript)
{
    const QList<uint> letters = label.toUcs4();
    for (const uint c : letters) {
        // Combining marks are not letters, yet many scripts cannot be written without them.
        const QChar::Category category = QChar::category(c);
        if (!QChar::isLetterOrNumber(c) && c != u'-' && category != QChar::Mark_NonSpacing
            && category != QChar::Mark_SpacingCombining)
            return false;
    }
    const QChar::Script script = scriptOf(letters);
    if (script == QChar::Script_Unknown)
        return mixAllowed(letters);
    if ((script == QChar::Script_Cyrillic || script == QChar::Script_Greek) && script != topScript)
        return !std::all_of(letters.cbegin(), letters.cend(), [script](uint c) {
            return QChar::script(c) != script || looksLatin(QChar::toLower(c));
        });
    return true;
}

} // namespace

QString registrableDomain(const QString &host)
{
    const psl_ctx_t *context = suffixList();
    if (!context || host.isEmpty() || !QHostAddress(host).isNull())
        return {};
    const QByteArray ace = aceOf(host);
    if (ace.isEmpty())
        return {};
    // The result points into ace, so it is copied out before ace goes.
    const char *domain = psl_registrable_domain(context, ace.constData());
    return domain ? QString::fromLatin1(domain) : QString();
}

bool hasListedSuffix(const QString &host)
{
    const psl_ctx_t *context = suffixList();
    const QByteArray ace = aceOf(host);
    if (!context || ace.isEmpty())
        return false;
    const qsizetype dot = ace.lastIndexOf('.');
    if (dot <= 0)
        return false;
    // Without NO_STAR_RULE the implied "*" rule would accept any last label, so "pdf" from
    // "rapor.pdf" would count as a suffix.
    return psl_is_public_suffix2(context, ace.constData() + dot + 1, PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
}

QString shownHostName(const QString &host)
{
    if (host.isEmpty() || !QHostAddress(host).isNull())
        return host;
    const QString ace = QString::fromLatin1(aceOf(host));
    if (ace.isEmpty())
        return host.toLower();
    // Qt's own list of top-level domains is bypassed, since the label checks below decide what is
    // shown.
    const QString decoded = QUrl::fromAce(ace.toLatin1(), QUrl::IgnoreIDNWhitelist);
    if (decoded == ace)
        return ace;
    const QStringList labels = decoded.split(u'.');
    const QChar::Script top = scriptOf(labels.constLast().toUcs4());
    for (const QString &label : labels)
        if (!labelShowable(label, top))
            return ace;
    return decoded;
}
