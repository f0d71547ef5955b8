#include "net/host_domain.h"

#include <QHostAddress>
#include <QUrl>
#include <libpsl.h>

namespace {

const psl_ctx_t *suffixList()
{
    static const psl_ctx_t *const context = psl_builtin() ? psl_builtin() : psl_latest(nullptr);
    return context;
}

QByteArray aceOf(const QString &host)
{
    return QUrl::toAce(host).toLower();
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
    return psl_is_public_suffix2(context, ace.constData() + dot + 1, PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
}
