#include "core/version.h"

#include "build_config.h"

#include <QStringList>

namespace {

qint64 number(const QString &field)
{
    bool ok = false;
    const qint64 value = field.trimmed().toLongLong(&ok, 10);
    return ok ? value : 0;
}

} // namespace

VersionNumbers parseVersion(const QString &text)
{
    const QStringList halves = text.trimmed().split(QLatin1Char('+'));
    QList<qint64> numbers;
    for (const QString &field : halves.first().split(QLatin1Char('.')))
        numbers.append(number(field));
    while (numbers.size() < 3)
        numbers.append(0);
    numbers.append(halves.size() > 1 ? number(halves.at(1)) : 0);

    VersionNumbers result{};
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = numbers.at(qsizetype(i));
    return result;
}

int compareVersions(const QString &a, const QString &b)
{
    const VersionNumbers x = parseVersion(a);
    const VersionNumbers y = parseVersion(b);
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

QString displayVersion(const QString &text)
{
    const VersionNumbers numbers = parseVersion(text);
    QStringList fields;
    for (const qint64 n : numbers)
        fields.append(QString::number(n));
    return fields.join(QLatin1Char('.'));
}

QString appVersion()
{
    return QStringLiteral(TOLVI_APP_VERSION);
}

QString appVersionLabel()
{
    QString channel = QStringLiteral(TOLVI_RELEASE_CHANNEL);
    if (!channel.isEmpty())
        channel[0] = channel.at(0).toUpper();
    return displayVersion(appVersion()) + QStringLiteral(" (") + channel + QLatin1Char(')');
}
