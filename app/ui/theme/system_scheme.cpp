/*
 * Finds out whether the system prefers dark or light and reports changes. A platform source, the
 * desktop portal or the Windows registry, answers with a preference or none. SystemBrightness asks
 * it first and falls back to the brightness of the palette it saw when constructed. Source signals
 * and theme change events both lead to update, which emits only when the result differs.
 */
#include "ui/theme/system_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QSettings>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
constexpr int kPortalTimeoutMs = 300;

// Read answers a variant inside a variant; ReadOne and the signal one level less.
uint unwrapUint(QVariant value)
{
    // Peels one variant layer per turn and stops after three, so both reply shapes end at the
    // plain number.
    for (int depth = 0; depth < 3 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint result = value.toUInt(&ok);
    // A value that is no number becomes 0, which fromPortalValue maps to no preference.
    return ok ? result : 0;
}

} // namespace

PortalSchemeSource::PortalSchemeSource(QObject *parent) : SystemSchemeSource(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus preferred_ stays empty and the follower uses the palette.
    if (!bus.isConnected())
        return;
    // Subscribed before the read, so a change made while the read is under way is still reported.
    bus.connect(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QDBusMessage)));
    // One short blocking read, so the first window opens in the right brightness; a missing
    // portal answers at once, a slow one costs at most the time-out.
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("Read"));
    call << kAppearance << kColorScheme;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
    // An error reply, which a time-out also yields, leaves preferred_ empty.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        preferred_ = fromPortalValue(unwrapUint(reply.arguments().constFirst()));
}

std::optional<Brightness> PortalSchemeSource::fromPortalValue(uint value)
{
    if (value == 1)
        return Brightness::dark;
    if (value == 2)
        return Brightness::light;
    return std::nullopt;
}

void PortalSchemeSource::onSettingChanged(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    // The signal is sent for every portal setting, so other groups and keys are dropped here, as
    // are messages with too few arguments to index.
    if (args.size() < 3 || args[0].toString() != kAppearance || args[1].toString() != kColorScheme)
        return;
    preferred_ = fromPortalValue(unwrapUint(args[2]));
    // Emitted even when the value is the same; SystemBrightness::update drops repeats.
    Q_EMIT changed();
}

RegistrySchemeSource::RegistrySchemeSource(std::unique_ptr<QSettings> settings, QObject *parent)
    : SystemSchemeSource(parent), settings_(std::move(settings))
{
    if (!settings_)
        settings_ = std::make_unique<QSettings>(
            QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
            QSettings::NativeFormat);
}

RegistrySchemeSource::~RegistrySchemeSource() = default;

std::optional<Brightness> RegistrySchemeSource::preferred() const
{
    // Brings in what other processes wrote since the last read, so the answer is current.
    settings_->sync();
    const QVariant value = settings_->value(QStringLiteral("AppsUseLightTheme"));
    bool ok = false;
    const int light = value.toInt(&ok);
    // A missing or non-numeric value means no preference rather than 0, which would read as dark.
    if (!value.isValid() || !ok)
        return std::nullopt;
    return light == 0 ? Brightness::dark : Brightness::light;
}

std::unique_ptr<SystemSchemeSource> makeSystemSchemeSource()
{
#ifdef Q_OS_WIN
    return std::make_unique<RegistrySchemeSource>();
#else
    return std::make_unique<PortalSchemeSource>();
#endif
}

Brightness brightnessOfPalette(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? Brightness::dark : Brightness::light;
}

SystemBrightness::SystemBrightness(std::unique_ptr<SystemSchemeSource> source, QObject *parent)
    : QObject(parent), source_(std::move(source)), platform_(brightnessOfPalette(QGuiApplication::palette()))
{
    // evaluate needs source_ and platform_, both set in the initialiser list by now. The first
    // value is stored without a signal; callers read it through current.
    current_ = evaluate();
    if (source_)
        connect(source_.get(), &SystemSchemeSource::changed, this, &SystemBrightness::update);
    if (qApp)
        qApp->installEventFilter(this);
}

SystemBrightness::~SystemBrightness() = default;

bool SystemBrightness::eventFilter(QObject *watched, QEvent *event)
{
    // Every object's events pass here (the filter sits on the application); only the system's
    // theme change matters.
    if (event->type() == QEvent::ThemeChange)
        update();
    // The event is only observed here; the base filter returns false, so it goes on to its
    // receiver.
    return QObject::eventFilter(watched, event);
}

Brightness SystemBrightness::evaluate() const
{
    if (source_)
        if (const std::optional<Brightness> preferred = source_->preferred())
            return *preferred;
    return platform_;
}

void SystemBrightness::update()
{
    const Brightness next = evaluate();
    if (next == current_)
        return;
    // Stored before the signal, so a slot that calls current gets the new value.
    current_ = next;
    Q_EMIT changed(next);
}
