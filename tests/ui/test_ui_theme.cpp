// The theme: its colour roles and surfaces, the date texts (calendar days, also across a
// daylight-saving change), the sender avatar, the colours that follow the theme in force at a
// widget, and the system's light or dark preference from the desktop portal (a fake portal on
// the test's session bus), the registry value and the palette.
#include "ui/theme/dates.h"
#include "ui/theme/sender_avatar.h"
#include "ui/theme/system_scheme.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/tag_chip.h"

#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QScopeGuard>
#include <QWidget>
#include <ctime>

namespace {

QDateTime at(int y, int mo, int d, int h = 12, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

// A source whose preference the test sets.
class ScriptedSource : public SystemSchemeSource {
public:
    std::optional<Brightness> value;
    std::optional<Brightness> preferred() const override { return value; }
    void set(std::optional<Brightness> v)
    {
        value = v;
        Q_EMIT changed();
    }
};

// The desktop portal's settings interface as the real one answers: Read gives the value
// wrapped in a second variant.
class FakePortal : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakePortal(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    uint scheme = 1;

public Q_SLOTS:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(0u)));
    }
};

// A change as the portal announces it, sent on the portal's connection.
void announce(QDBusConnection &bus, const char *group, const char *key, const QVariant &value)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                     QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    signal << QString::fromLatin1(group) << QString::fromLatin1(key) << QVariant::fromValue(QDBusVariant(value));
    bus.send(signal);
}

} // namespace

class TestUiTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void surfacesReplaceTheGeneratedOnes();
    void shortDate_data();
    void shortDate();
    void dateGroup_data();
    void dateGroup();
    void daysAcrossDaylightSaving();
    void longDateInTurkish();
    void avatarInitials_data();
    void avatarInitials();
    void avatarColourCountsEveryUnit();
    void meaningfulColoursFollowTheWindow();
    void chipsReadInBothThemes();
    void registryValue();
    void brightnessFollowsTheSourceThenThePalette();
    void portalOnTheSessionBus();
};

void TestUiTheme::initTestCase()
{
    // A zone with daylight saving (Turkey has none since 2016) and the locale start-up sets.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
}

void TestUiTheme::surfacesReplaceTheGeneratedOnes()
{
    const Theme &light = buildTheme(Brightness::light);
    const Theme &dark = buildTheme(Brightness::dark);
    QCOMPARE(&buildTheme(Brightness::light), &light); // built once
    QCOMPARE(light.colors.surface.rgba(), 0xFFFFFFFFu);
    QCOMPARE(light.colors.surfaceContainerLow.rgba(), 0xFFF6F7F9u);
    QCOMPARE(light.colors.surfaceContainer.rgba(), 0xFFF0F2F5u);
    QCOMPARE(light.colors.surfaceContainerHigh.rgba(), 0xFFE9ECF0u);
    QCOMPARE(light.colors.outlineVariant.rgba(), 0xFFDCE0E6u);
    QCOMPARE(dark.colors.surface.rgba(), 0xFF14171Cu);
    QCOMPARE(dark.colors.surfaceContainerLowest.rgba(), 0xFF101318u);
    QCOMPARE(dark.colors.surfaceContainerHigh.rgba(), 0xFF262B33u);
    QCOMPARE(dark.colors.outlineVariant.rgba(), 0xFF353B45u);
    QCOMPARE(dark.colors.tooltipBackground.rgba(), 0xFFE4E7ECu);
    QCOMPARE(light.colors.tooltipBackground.rgba(), 0xFF1F2430u);
    // The seed's scheme: a blue primary, darker in light than in dark, and text that reads on it.
    QVERIFY(light.colors.primary.hueF() > 0.55 && light.colors.primary.hueF() < 0.75);
    QVERIFY(light.colors.primary.lightnessF() < dark.colors.primary.lightnessF());
    QVERIFY(light.colors.onSurface.lightnessF() < 0.2 && dark.colors.onSurface.lightnessF() > 0.8);
    QCOMPARE(themePalette(dark).color(QPalette::Window), dark.colors.surface);
    QVERIFY(themeStyleSheet(light).contains(QLatin1String("QToolTip")));
}

void TestUiTheme::shortDate_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("text");
    const QDateTime now = at(2025, 3, 5, 14, 7);
    QTest::newRow("today at midnight") << at(2025, 3, 5, 0, 0) << now << QStringLiteral("00:00");
    QTest::newRow("today") << at(2025, 3, 5, 9, 5) << now << QStringLiteral("09:05");
    QTest::newRow("yesterday late") << at(2025, 3, 4, 23, 59) << now << QStringLiteral("Dün");
    QTest::newRow("New Year's Eve on 1 January") << at(2024, 12, 31, 8) << at(2025, 1, 1, 0, 5) << QStringLiteral("Dün");
    QTest::newRow("30 December on 1 January") << at(2024, 12, 30, 8) << at(2025, 1, 1, 0, 5) << QStringLiteral("30.12.2024");
    QTest::newRow("this year") << at(2025, 3, 3, 8) << now << QStringLiteral("3 Mar");
    QTest::newRow("later this year") << at(2025, 8, 15, 8) << now << QStringLiteral("15 Ağu");
    QTest::newRow("an earlier year") << at(2024, 3, 5, 8) << now << QStringLiteral("05.03.2024");
}

void TestUiTheme::shortDate()
{
    QFETCH(QDateTime, date);
    QFETCH(QDateTime, now);
    QFETCH(QString, text);
    QCOMPARE(::shortDate(date, now), text);
}

void TestUiTheme::dateGroup_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("label");
    const QDateTime now = at(2025, 3, 20, 9);
    QTest::newRow("tomorrow") << at(2025, 3, 21, 8) << now << QStringLiteral("Bugün");
    QTest::newRow("today") << at(2025, 3, 20, 0, 1) << now << QStringLiteral("Bugün");
    QTest::newRow("yesterday") << at(2025, 3, 19, 23, 59) << now << QStringLiteral("Dün");
    QTest::newRow("six days ago") << at(2025, 3, 14, 0, 0) << now << QStringLiteral("Bu hafta");
    QTest::newRow("seven days ago, same month") << at(2025, 3, 13, 23) << now << QStringLiteral("Bu ay");
    QTest::newRow("seven days ago, previous month") << at(2025, 1, 27, 10) << at(2025, 2, 3, 9) << QStringLiteral("Ocak 2025");
    QTest::newRow("a year before") << at(2024, 3, 20, 10) << now << QStringLiteral("Mart 2024");
}

void TestUiTheme::dateGroup()
{
    QFETCH(QDateTime, date);
    QFETCH(QDateTime, now);
    QFETCH(QString, label);
    QCOMPARE(::dateGroup(date, now), label);
}

void TestUiTheme::daysAcrossDaylightSaving()
{
    // Berlin moves to summer time on 30 March 2025: that day has 23 hours. Counting whole
    // 24-hour periods between midnights would call 29 March "yesterday" on the 31st, and
    // "now minus 24 hours" would miss the 30th.
    const QDateTime now = at(2025, 3, 31, 0, 30);
    QVERIFY(now.isDaylightTime());
    QCOMPARE(::dateGroup(at(2025, 3, 29, 23, 30), now), QStringLiteral("Bu hafta"));
    QCOMPARE(::dateGroup(at(2025, 3, 30, 0, 10), now), QStringLiteral("Dün"));
    QCOMPARE(::shortDate(at(2025, 3, 30, 0, 10), now), QStringLiteral("Dün"));
    QCOMPARE(::shortDate(at(2025, 3, 29, 23, 50), now), QStringLiteral("29 Mar"));
    // And back to winter time (a day of 25 hours) on 26 October.
    const QDateTime autumn = at(2025, 10, 27, 23, 30);
    QCOMPARE(::dateGroup(at(2025, 10, 26, 0, 10), autumn), QStringLiteral("Dün"));
    QCOMPARE(::dateGroup(at(2025, 10, 25, 23, 50), autumn), QStringLiteral("Bu hafta"));
    QCOMPARE(::shortDate(at(2025, 10, 26, 0, 10), autumn), QStringLiteral("Dün"));
}

void TestUiTheme::longDateInTurkish()
{
    QCOMPARE(::longDate(at(2025, 3, 5, 14, 7)), QStringLiteral("5 Mart 2025 Çarşamba, 14:07"));
}

void TestUiTheme::avatarInitials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    QTest::newRow("empty") << QString() << QStringLiteral("?");
    QTest::newRow("blanks") << QStringLiteral("   \t ") << QStringLiteral("?");
    QTest::newRow("three words") << QStringLiteral("ali veli can") << QStringLiteral("AV");
    QTest::newRow("leading blanks") << QStringLiteral("  ayşe") << QStringLiteral("A");
    QTest::newRow("ş") << QStringLiteral("şule") << QStringLiteral("Ş");
    QTest::newRow("i without the dotted capital") << QStringLiteral("ivan") << QStringLiteral("I");
    QTest::newRow("an address") << QStringLiteral("destek@ornek.com.tr") << QStringLiteral("D");
    // A letter with a combining mark is one character on screen.
    QTest::newRow("combining mark") << QStringLiteral("c\u0327elik ozan") << QStringLiteral("C\u0327O");
}

void TestUiTheme::avatarInitials()
{
    QFETCH(QString, name);
    QFETCH(QString, initials);
    QCOMPARE(::avatarInitials(name), initials);
}

void TestUiTheme::avatarColourCountsEveryUnit()
{
    // "ab": (97 + 98) * 37 = 7215, 7215 mod 360 = 15 degrees.
    const QColor ab = avatarColor(QStringLiteral("ab"));
    QCOMPARE(ab.hslHue(), 15);
    QCOMPARE(qRound(ab.hslSaturationF() * 100), 45);
    QCOMPARE(qRound(ab.lightnessF() * 100), 55);
    QCOMPARE(ab.alpha(), 255);
    QVERIFY(avatarColor(QStringLiteral("  ayşe")) != avatarColor(QStringLiteral("ayşe")));
    QCOMPARE(avatarColor(QStringLiteral("ayşe")), avatarColor(QStringLiteral("ayşe")));
}

void TestUiTheme::meaningfulColoursFollowTheWindow()
{
    QWidget lightWindow;
    QWidget darkWindow;
    applyTheme(&lightWindow, buildTheme(Brightness::light));
    applyTheme(&darkWindow, buildTheme(Brightness::dark));
    auto *dialog = new QWidget(&darkWindow); // an overlay of the dark window
    QCOMPARE(flagColor(&lightWindow).rgba(), 0xFFB45309u);
    QCOMPARE(flagColor(dialog).rgba(), 0xFFFBBF24u);
    QCOMPARE(successColor(&lightWindow).rgba(), 0xFF15803Du);
    QCOMPARE(successColor(dialog).rgba(), 0xFF4ADE80u);
    QCOMPARE(dangerColor(dialog), buildTheme(Brightness::dark).colors.error);
    QCOMPARE(dangerColor(&lightWindow), buildTheme(Brightness::light).colors.error);
    // The application's style (under its style sheet) is the theme's.
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
}

// In the dark theme every category chip's label reads on its tint (the grey of "Diğer" was
// grey on grey); the light theme paints the categories' own colours.
void TestUiTheme::chipsReadInBothThemes()
{
    for (const MailCategory category : kMailCategories)
        QCOMPARE(tagChipInk(categoryChip(category), buildTheme(Brightness::light)), mailCategoryColor(category));
    {
        const Theme &theme = buildTheme(Brightness::dark);
        for (const MailCategory category : kMailCategories) {
            const TagChipSpec chip = categoryChip(category);
            const QColor ink = tagChipInk(chip, theme);
            const QColor tint = QColor::fromRgbF(theme.colors.surface.redF() + (ink.redF() - theme.colors.surface.redF()) * kTagChipTint,
                                                 theme.colors.surface.greenF() + (ink.greenF() - theme.colors.surface.greenF()) * kTagChipTint,
                                                 theme.colors.surface.blueF() + (ink.blueF() - theme.colors.surface.blueF()) * kTagChipTint);
            QVERIFY2(Theme::contrast(ink, tint) >= 4.5, qPrintable(chip.label));
        }
    }
}

void TestUiTheme::registryValue()
{
    QTemporaryDir dir;
    auto settingsAt = [&dir](const char *name, std::optional<int> value) {
        auto settings = std::make_unique<QSettings>(dir.filePath(QString::fromLatin1(name)), QSettings::IniFormat);
        if (value)
            settings->setValue(QStringLiteral("AppsUseLightTheme"), *value);
        settings->sync();
        return settings;
    };
    QCOMPARE(RegistrySchemeSource(settingsAt("dark.ini", 0)).preferred(), std::optional(Brightness::dark));
    QCOMPARE(RegistrySchemeSource(settingsAt("light.ini", 1)).preferred(), std::optional(Brightness::light));
    QCOMPARE(RegistrySchemeSource(settingsAt("none.ini", std::nullopt)).preferred(), std::nullopt);
}

void TestUiTheme::brightnessFollowsTheSourceThenThePalette()
{
    auto source = std::make_unique<ScriptedSource>();
    ScriptedSource *scripted = source.get();
    scripted->value = Brightness::dark;
    SystemBrightness brightness(std::move(source));
    QCOMPARE(brightness.current(), Brightness::dark);
    QSignalSpy changes(&brightness, &SystemBrightness::changed);
    scripted->set(Brightness::light);
    scripted->set(Brightness::light); // no change, no signal
    QCOMPARE(changes.size(), 1);
    QCOMPARE(brightness.current(), Brightness::light);
    // No preference: the platform's palette from before any theme decides; the theme's own
    // palette, applied later, does not turn it.
    scripted->set(std::nullopt);
    QCOMPARE(brightness.current(), brightnessOfPalette(QGuiApplication::palette()));
    const QPalette before = QGuiApplication::palette();
    QApplication::setPalette(themePalette(buildTheme(Brightness::dark)));
    auto darkSource = std::make_unique<ScriptedSource>();
    SystemBrightness onDark(std::move(darkSource));
    QCOMPARE(onDark.current(), Brightness::dark);
    QApplication::setPalette(themePalette(buildTheme(Brightness::light)));
    QCOMPARE(onDark.current(), Brightness::dark);
    // The system's theme change makes it ask the source again (a registry source reads then).
    scripted->value = Brightness::dark;
    QEvent themeChange(QEvent::ThemeChange);
    QCoreApplication::sendEvent(qApp, &themeChange);
    QCOMPARE(brightness.current(), Brightness::dark);
    QApplication::setPalette(before);
}

void TestUiTheme::portalOnTheSessionBus()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus (scripts/test runs the suite inside one)");
    // The fake portal answers on a connection and a thread of its own, as a real one would:
    // the source's first read blocks the test's thread.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
    QThread thread;
    auto *portalObject = new QObject; // lives and dies in the portal's thread
    auto *portal = new FakePortal(portalObject);
    portal->scheme = 1;
    portalObject->moveToThread(&thread);
    thread.start();
    auto cleanup = qScopeGuard([&] {
        bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QMetaObject::invokeMethod(portalObject, [&] {
            bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
            delete portalObject;
        }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    });
    // Registered from the portal's thread, so QtDBus relays its signals from there.
    bool registered = false;
    QMetaObject::invokeMethod(portalObject, [&] {
        registered = bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portalObject);
    }, Qt::BlockingQueuedConnection);
    QVERIFY(registered);
    if (!bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")))
        QSKIP("a desktop portal already runs on this bus");
    PortalSchemeSource source;
    QCOMPARE(source.preferred(), std::optional(Brightness::dark));
    QSignalSpy changes(&source, &SystemSchemeSource::changed);
    announce(bus, "org.freedesktop.appearance", "color-scheme", QVariant(2u));
    QTRY_COMPARE(changes.size(), 1);
    QCOMPARE(source.preferred(), std::optional(Brightness::light));
    // Other settings pass by.
    announce(bus, "org.gnome.desktop.interface", "gtk-theme", QVariant(QStringLiteral("x")));
    announce(bus, "org.freedesktop.appearance", "color-scheme", QVariant(0u));
    QTRY_COMPARE(changes.size(), 2);
    QCOMPARE(source.preferred(), std::nullopt);
}

QTEST_MAIN(TestUiTheme)
#include "test_ui_theme.moc"
