// The settings dialog as the program opens it: over a real main window, with Qt's Turkish texts
// loaded as the program loads them. F1 shows every shortcut with its keys as the list writes them,
// in its order; a light/dark switch with the dialog open repaints every icon in it and the error
// bar's; a disabled menu entry is drawn in the disabled colour. Screenshots of both themes in
// <build>/screenshots/settings/.
#include "window_rig.h"

#include "state/status_bars.h"
#include "support/test_paths.h"
#include "ui/commands/window_commands.h"
#include "ui/screen_timings.h"
#include "ui/settings/settings_dialog.h"
#include "ui/shell/home_shell.h"
#include "ui/shell/main_program.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

namespace {

struct ShortcutRow {
    QString group;
    QString keys;
    QString description;
    bool operator==(const ShortcutRow &) const = default;
};

char *toString(const ShortcutRow &row)
{
    return qstrdup(qPrintable(row.group + QStringLiteral(" | ") + row.keys + QStringLiteral(" | ") + row.description));
}

// The list as the user reads it: group titles, then each key cap beside its text, in order.
QList<ShortcutRow> shownShortcuts(QWidget *section)
{
    QList<ShortcutRow> rows;
    QString group;
    for (const QLabel *label : section->findChildren<QLabel *>()) {
        const QString name = label->objectName();
        if (name == QLatin1String("shortcuts-group"))
            group = label->text();
        else if (name.startsWith(QLatin1String("shortcut-keys:")))
            rows.append({group, label->text(), {}});
        else if (name.startsWith(QLatin1String("shortcut-text:")) && !rows.isEmpty())
            rows.last().description = label->text();
    }
    return rows;
}

// The colour of an icon: its most opaque pixel.
QColor inkOf(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QRgb best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > qAlpha(best))
                best = image.pixel(x, y);
    return qAlpha(best) < 200 ? QColor() : QColor(qRed(best), qGreen(best), qBlue(best));
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

// Every colour role of a theme, by its place in ThemeColors.
QList<QColor> roles(const Theme &theme)
{
    const ThemeColors &c = theme.colors;
    return {c.primary, c.onPrimary, c.primaryContainer, c.onPrimaryContainer, c.secondary, c.onSecondary, c.secondaryContainer,
            c.onSecondaryContainer, c.tertiary, c.onTertiary, c.tertiaryContainer, c.onTertiaryContainer, c.error, c.onError,
            c.errorContainer, c.onErrorContainer, c.surface, c.onSurface, c.surfaceVariant, c.onSurfaceVariant,
            c.surfaceContainerLowest, c.surfaceContainerLow, c.surfaceContainer, c.surfaceContainerHigh, c.surfaceContainerHighest,
            c.outline, c.outlineVariant, c.inverseSurface, c.inverseOnSurface, c.inversePrimary, c.shadow, c.scrim,
            c.tooltipBackground, c.tooltipText};
}

// The icons under root as they are drawn now: each button's and field action's icon in its
// state, each label's picture; by a name that says where it is.
QHash<QString, QColor> iconInks(QWidget *root)
{
    QHash<QString, QColor> inks;
    const auto add = [&inks](const QString &name, const QImage &image) {
        const QColor ink = inkOf(image);
        if (ink.isValid())
            inks.insert(name, ink);
    };
    int unnamed = 0;
    const auto nameOf = [&unnamed](const QObject *o) {
        return o->objectName().isEmpty() ? QStringLiteral("#") + QString::number(unnamed++) : o->objectName();
    };
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (button->icon().isNull() || !button->isVisibleTo(root))
            continue;
        add(nameOf(button), button->icon().pixmap(QSize(20, 20), QIcon::Normal, button->isChecked() ? QIcon::On : QIcon::Off).toImage());
    }
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->pixmap().isNull() && label->isVisibleTo(root))
            add(nameOf(label), label->pixmap().toImage());
    }
    for (QLineEdit *field : root->findChildren<QLineEdit *>()) {
        int i = 0;
        for (QAction *action : field->actions())
            if (!action->icon().isNull() && action->isVisible())
                add(nameOf(field) + QStringLiteral(":action") + QString::number(i++), action->icon().pixmap(QSize(20, 20)).toImage());
    }
    return inks;
}

// After a switch from one theme to the other, each icon drawn in a colour role of the old theme
// that the new one changes is drawn in the new theme's colour of that role.
void checkRepainted(const QHash<QString, QColor> &before, const QHash<QString, QColor> &after, const Theme &from, const Theme &to)
{
    const QList<QColor> old = roles(from), now = roles(to);
    int followed = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QList<QColor> expected;
        bool changes = false;
        for (qsizetype i = 0; i < old.size(); ++i) {
            if (near(old[i], it.value())) {
                expected.append(now[i]);
                changes = changes || !near(old[i], now[i]);
            }
        }
        if (!changes)
            continue; // a colour of its own (an account's), or the same in both themes
        const QColor got = after.value(it.key());
        const bool follows = std::any_of(expected.cbegin(), expected.cend(), [&got](const QColor &c) { return near(c, got); });
        QVERIFY2(follows, qPrintable(QStringLiteral("%1: %2 before, %3 after").arg(it.key(), it.value().name(), got.name())));
        ++followed;
    }
    QVERIFY(followed > 0);
}

void shoot(QWidget *window, const QString &name)
{
    deliverQueued();
    const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
    QDir().mkpath(dir);
    QVERIFY(window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// The main window with its working screen focused, as a user who starts typing keys.
struct ProgramWindow : WindowRig {
    ProgramWindow() : WindowRig(true)
    {
        ScreenTimings::setCurrent(ScreenTimings().scaled(0));
        window->shell()->working()->setFocus();
        deliverQueued();
    }
    ~ProgramWindow() { closeSettings(); }

    SettingsDialog *settings() const { return window->findChild<SettingsDialog *>(); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, key, modifiers);
        deliverQueued();
    }
    void openSettings(int section)
    {
        if (section == 6) {
            key(Qt::Key_F1);
        } else {
            fireAndForget(window->showSettingsDialog(&*window, SettingsSection(section)), QStringLiteral("Ayarlar"));
        }
        QTRY_VERIFY(settings() && settings()->isVisible() && settings()->section());
        deliverQueued();
    }
    void closeSettings()
    {
        if (WindowOverlay *overlay = WindowOverlay::topOf(&*window))
            QTest::keyClick(overlay, Qt::Key_Escape);
        QTRY_VERIFY(!settings());
    }
    void switchTheme(Brightness brightness)
    {
        applyTheme(&*window, buildTheme(brightness));
        deliverQueued();
    }
};

} // namespace

class TestUiSettingsWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MainProgram::prepareApplication(); }

    // F1 from the working screen opens the shortcuts section with every shortcut: the keys and
    // texts of the list, in its groups and order, whatever Qt's translation calls the keys; the
    // tooltips and the palette write the keys the same way.
    void f1ListsEveryShortcut()
    {
        ProgramWindow r;
        r.openSettings(6);
        QCOMPARE(r.settings()->model().index(), 6);
        QCOMPARE(r.settings()->section()->objectName(), QStringLiteral("settings-shortcuts"));
        const QString general = QStringLiteral("Genel"), list = QStringLiteral("Liste ve okuma");
        const QList<ShortcutRow> expected{
            {general, QStringLiteral("Ctrl+K"), QStringLiteral("Komut paleti: komut, klasör, mail ara, Tolvi AI'a sor")},
            {general, QStringLiteral("Ctrl+F"), QStringLiteral("Tüm maillerde ara (üst çubuk)")},
            {general, QStringLiteral("Ctrl+N"), QStringLiteral("Yeni mail")},
            {general, QStringLiteral("F5"), QStringLiteral("Şimdi senkronize et")},
            {general, QStringLiteral("Ctrl+J"), QStringLiteral("Tolvi AI panelini aç / kapat")},
            {general, QStringLiteral("Ctrl+B"), QStringLiteral("Kenar çubuğunu göster / gizle")},
            {general, QStringLiteral("F1"), QStringLiteral("Bu kısayol listesi")},
            {list, QStringLiteral("Ctrl+R"), QStringLiteral("Seçili maile yanıtla")},
            {list, QStringLiteral("Ctrl+Shift+R"), QStringLiteral("Tümünü yanıtla")},
            {list, QStringLiteral("Delete"), QStringLiteral("Seçili maili (ya da işaretlenenleri) çöp kutusuna taşı")},
            {list, QStringLiteral("Esc"), QStringLiteral("İşaretlemeyi kaldır")},
            {QStringLiteral("Yazma"), QStringLiteral("Ctrl+Enter"), QStringLiteral("Maili gönder")},
            {QStringLiteral("Tolvi AI"), QStringLiteral("Enter"), QStringLiteral("Soruyu gönder")},
            {QStringLiteral("Tolvi AI"), QStringLiteral("Shift+Enter"), QStringLiteral("Yeni satır")},
        };
        QCOMPARE(shownShortcuts(r.settings()->section()), expected);
        shoot(&*r.window, QStringLiteral("window-shortcuts-light"));
        r.closeSettings();

        // The translation is loaded: Qt's own name of the key is a Turkish one.
        WindowCommands *commands = r.window->shell()->commands();
        QAction *trash = commands->action(QStringLiteral("trash"));
        QCOMPARE(trash->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Sil"));
        QCOMPARE(WindowCommands::withKeys(QStringLiteral("Sil"), trash), QStringLiteral("Sil (Delete)"));
        // No tooltip of the window names a key by Qt's Turkish names.
        for (const QWidget *w : r.window->findChildren<QWidget *>()) {
            const QString tip = w->toolTip();
            for (const QString &turkish : {QStringLiteral("(Sil)"), QStringLiteral("Çıkış)"), QStringLiteral("Giriş)")})
                QVERIFY2(!tip.contains(turkish), qPrintable(w->objectName() + QStringLiteral(": ") + tip));
        }
    }

    // A light/dark switch while the dialog is open repaints every icon in it: the navigation, the
    // header's close and the search's magnifier, the accounts' cards (menu, delete, star) and the
    // sign-in clients card's key, the notifications' bell and play; and the window's error bar.
    void themeSwitchRepaintsTheIcons_data()
    {
        QTest::addColumn<int>("section");
        QTest::newRow("accounts") << 0;
        QTest::newRow("notifications") << 3;
    }
    void themeSwitchRepaintsTheIcons()
    {
        QFETCH(int, section);
        ProgramWindow r;
        r.rig.state->bars().setErrorText(QStringLiteral("Sunucuya ulaşılamadı"));
        wait(r.rig.state->list().refresh()); // notifies what was marked
        r.openSettings(section);
        QWidget *errorBar = r.window->findChild<QWidget *>(QStringLiteral("error-bar"));
        QVERIFY(errorBar && errorBar->isVisible());
        const Theme &light = buildTheme(Brightness::light), &dark = buildTheme(Brightness::dark);
        QHash<QString, QColor> before = iconInks(r.settings());
        before.insert(iconInks(errorBar));
        const QString name = QStringLiteral("window-theme-%1").arg(section);
        shoot(&*r.window, name + QStringLiteral("-light"));

        r.switchTheme(Brightness::dark);
        QHash<QString, QColor> after = iconInks(r.settings());
        after.insert(iconInks(errorBar));
        checkRepainted(before, after, light, dark);
        shoot(&*r.window, name + QStringLiteral("-dark"));

        r.switchTheme(Brightness::light);
        QHash<QString, QColor> back = iconInks(r.settings());
        back.insert(iconInks(errorBar));
        checkRepainted(after, back, dark, light);
    }

    // A disabled entry of a menu is drawn in the disabled text colour, in both themes.
    void disabledMenuEntryLooksDisabled_data()
    {
        QTest::addColumn<int>("brightness");
        QTest::newRow("light") << int(Brightness::light);
        QTest::newRow("dark") << int(Brightness::dark);
    }
    void disabledMenuEntryLooksDisabled()
    {
        QFETCH(int, brightness);
        ProgramWindow r;
        r.switchTheme(Brightness(brightness));
        const Theme &theme = buildTheme(Brightness(brightness));
        QMenu menu(&*r.window);
        QAction *on = menu.addAction(QStringLiteral("Okunmadı yap"));
        QAction *off = menu.addAction(QStringLiteral("Arşivle"));
        off->setEnabled(false);
        menu.popup(r.window->mapToGlobal(QPoint(200, 200)));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        menu.setActiveAction(off); // the keys passing over it: no highlight either
        deliverQueued();
        const QImage shot = menu.grab().toImage();
        // How far the strongest ink of an entry lies from the menu's surface, against how far
        // the full text colour does.
        const QColor surface = theme.colors.surface, text = theme.colors.onSurface;
        const auto distance = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        const auto strongest = [&](QAction *action) {
            const QRect row = menu.actionGeometry(action);
            int most = 0;
            for (int y = row.top(); y <= row.bottom(); ++y)
                for (int x = row.left(); x <= row.right(); ++x)
                    most = std::max(most, distance(shot.pixelColor(x, y), surface));
            return most;
        };
        const int full = distance(text, surface);
        QVERIFY2(strongest(on) > full * 0.8, qPrintable(QString::number(strongest(on))));
        // 38 % of the text colour, and no highlight behind it.
        QVERIFY2(strongest(off) < full * 0.5, qPrintable(QStringLiteral("%1 of %2").arg(strongest(off)).arg(full)));
        QVERIFY(strongest(off) > full * 0.2);
        menu.close();
    }
};

QTEST_MAIN(TestUiSettingsWindow)
#include "test_ui_settings_window.moc"
