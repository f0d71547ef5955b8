// The settings dialog's frame offscreen: the section search (its cases as a table, then typed into
// the field), the opening tab clamped, the size rules, sections made afresh, the keyboard, and the
// header's update check over a transport of the test's own.
#include "core/timed_wait.h"
#include "core/version.h"
#include "settings_rig.h"
#include "ui/update/update_controller.h"
#include "update/updater.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

// The manifest always offers the running version; a fetch can be held until released.
class HeldTransport : public UpdateTransport {
public:
    bool on = true;
    bool hold = false;
    OneShot *release = nullptr;

    bool enabled() const override { return on; }
    bool installed() const override { return true; }
    QString currentVersion() const override { return appVersionLabel(); }
    QCoro::Task<UpdateInfo> fetchLatest() override
    {
        if (hold) {
            OneShot shot;
            release = &shot;
            co_await waitForShot(&shot, 60s);
            release = nullptr;
        }
        UpdateInfo info;
        info.version = appVersionLabel();
        co_return info;
    }
    QCoro::Task<VerifiedInstaller> download(UpdateInfo, Progress) override { co_return VerifiedInstaller{}; }
    QCoro::Task<> installAndExit(VerifiedInstaller, bool) override { co_return; }
};

QList<int> shownEntries(const SettingsRig &r)
{
    QList<int> shown;
    for (int i = 0; i < SettingsDialogViewModel::kSectionCount; ++i)
        if (r.find(QStringLiteral("settings-nav-") + QString::number(i))->isVisible())
            shown.append(i);
    return shown;
}

} // namespace

class TestUiSettingsDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The search over the model: the sections that match and the section shown after typing.
    void search_data()
    {
        QTest::addColumn<int>("shownBefore");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("matches");
        QTest::addColumn<int>("shownAfter");
        QTest::newRow("capital dotted I") << 0 << QStringLiteral("İMZA") << QList<int>{1} << 1;
        QTest::newRow("two sections, from signatures") << 1 << QStringLiteral("gönderici") << QList<int>{0, 4} << 0;
        QTest::newRow("two sections, current among them") << 4 << QStringLiteral("gönderici") << QList<int>{0, 4} << 4;
        QTest::newRow("two words, two blanks") << 0 << QStringLiteral("vip  müşteri") << QList<int>{4} << 4;
        QTest::newRow("inside a word, from general") << 5 << QStringLiteral("ses") << QList<int>{3} << 3;
        QTest::newRow("without marks") << 0 << QStringLiteral("kisayol") << QList<int>{6} << 6;
        QTest::newRow("nothing matches") << 2 << QStringLiteral("xyz") << QList<int>{} << 2;
        QTest::newRow("blanks only") << 3 << QStringLiteral("   \t ") << QList<int>{0, 1, 2, 3, 4, 5, 6} << 3;
    }
    void search()
    {
        QFETCH(int, shownBefore);
        QFETCH(QString, text);
        QFETCH(QList<int>, matches);
        QFETCH(int, shownAfter);
        SettingsDialogViewModel model(shownBefore);
        model.setSearch(text);
        QCOMPARE(model.matches(), matches);
        QCOMPARE(model.index(), shownAfter);
        model.setSearch({});
        QCOMPARE(model.matches().size(), 7);
        QCOMPARE(model.index(), shownAfter);
    }

    // Typed into the field: the entries follow, the empty text shows, the clear button restores
    // all seven without moving the section shown.
    void searchField()
    {
        SettingsRig r;
        r.show(5);
        auto *field = r.find<QLineEdit>(QStringLiteral("settings-search"));
        QVERIFY(field);
        QCOMPARE(field->placeholderText(), QStringLiteral("Ayarlarda ara…"));
        QTRY_COMPARE(QApplication::focusWidget(), field);
        // "x" alone is in "yandex": typed whole, the text matches nothing.
        field->setText(QStringLiteral("xyz"));
        deliverQueued();
        QCOMPARE(shownEntries(r), QList<int>{});
        QVERIFY(r.find(QStringLiteral("settings-nav-empty"))->isVisible());
        QCOMPARE(r.find<QLabel>(QStringLiteral("settings-nav-empty"))->text(), QStringLiteral("Eşleşen ayar bölümü yok"));
        QCOMPARE(r.dialog()->model().index(), 5);
        r.shoot(QStringLiteral("dialog-no-match"));
        // Qt's clear button in the field.
        auto *clear = field->findChild<QToolButton *>();
        QVERIFY(clear && clear->isVisible());
        clear->click();
        deliverQueued();
        QCOMPARE(field->text(), QString());
        QCOMPARE(shownEntries(r), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
        QVERIFY(!r.find(QStringLiteral("settings-nav-empty"))->isVisible());
        QCOMPARE(r.dialog()->model().index(), 5);
        QTest::keyClicks(field, QStringLiteral("ses"));
        deliverQueued();
        QCOMPARE(shownEntries(r), QList<int>{3});
        QCOMPARE(r.dialog()->model().index(), 3);
        QVERIFY(r.find<QAbstractButton>(QStringLiteral("settings-nav-3"))->isChecked());
    }

    void clampedTab_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("shown");
        QTest::newRow("below") << -3 << 0;
        QTest::newRow("first") << 0 << 0;
        QTest::newRow("inside") << 4 << 4;
        QTest::newRow("last") << 6 << 6;
        QTest::newRow("above") << 9 << 6;
    }
    void clampedTab()
    {
        QFETCH(int, tab);
        QFETCH(int, shown);
        SettingsRig r;
        SettingsDialog *d = r.show(tab);
        QCOMPARE(d->model().index(), shown);
        for (int i = 0; i < 7; ++i)
            QCOMPARE(r.find<QAbstractButton>(QStringLiteral("settings-nav-") + QString::number(i))->isChecked(), i == shown);
        QCOMPARE(r.find<QScrollArea>(QStringLiteral("settings-content"))->widget(), d->section());
    }

    // The panel keeps 24 from the window's edges, is at most 1080 wide and at most 720 high
    // (from a window 760 high; below it the window's height less 48); the navigation is 240 wide
    // from a window 960 wide, else 200. A resized window refits the open dialog.
    void sizeRules_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("panel");
        QTest::addColumn<int>("navigation");
        QTest::newRow("large") << QSize(1400, 900) << QSize(1080, 720) << 240;
        QTest::newRow("low") << QSize(1400, 700) << QSize(1080, 652) << 240;
        QTest::newRow("just tall") << QSize(1200, 760) << QSize(1080, 712) << 240;
        QTest::newRow("narrow") << QSize(940, 820) << QSize(892, 720) << 200;
        QTest::newRow("just wide") << QSize(960, 820) << QSize(912, 720) << 240;
    }
    void sizeRules()
    {
        QFETCH(QSize, window);
        QFETCH(QSize, panel);
        QFETCH(int, navigation);
        QCOMPARE(SettingsDialogViewModel::maximumSize({window.width(), 900}).height(), 720);
        QCOMPARE(SettingsDialogViewModel::maximumSize({window.width(), 700}).height(), 652);
        SettingsRig r(Brightness::light, {1500, 1000});
        SettingsDialog *d = r.show(0);
        r.window.resize(window);
        deliverQueued();
        QTRY_COMPARE(d->size(), panel);
        QCOMPARE(d->x(), (window.width() - panel.width()) / 2);
        QVERIFY(d->y() >= 24 && d->geometry().bottom() < window.height() - 23);
        QCOMPARE(r.find(QStringLiteral("settings-nav"))->width(), navigation);
    }

    // Each section is made afresh when selected; the one left goes.
    void sectionsMadeAfresh()
    {
        SettingsRig r;
        SettingsDialog *d = r.show(0);
        QPointer<QWidget> first = d->section();
        QVERIFY(first);
        r.click(QStringLiteral("settings-nav-5"));
        QCOMPARE(d->model().index(), 5);
        QTRY_VERIFY(!first);
        QPointer<QWidget> general = d->section();
        r.click(QStringLiteral("settings-nav-0"));
        QTRY_VERIFY(!general);
        QVERIFY(d->section() && d->section() != first);
        // A click on the entry shown keeps it selected.
        r.click(QStringLiteral("settings-nav-0"));
        QVERIFY(r.find<QAbstractButton>(QStringLiteral("settings-nav-0"))->isChecked());
    }

    // The focus starts in the search field; Down walks the shown entries, Space selects one,
    // Esc closes the dialog; so do the close button and a click beside the panel.
    void keyboardAndClosing()
    {
        SettingsRig r;
        r.show(0);
        QWidget *field = r.find(QStringLiteral("settings-search"));
        QTRY_COMPARE(QApplication::focusWidget(), field);
        // "e" is in every section but the signatures: Down passes over its hidden entry.
        QTest::keyClicks(field, QStringLiteral("e"));
        QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), r.find(QStringLiteral("settings-nav-0")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), r.find(QStringLiteral("settings-nav-2")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        deliverQueued();
        QCOMPARE(r.dialog()->model().index(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        deliverQueued();
        QVERIFY(r.closed());

        // Tab runs from the search through the entries into the section, and Shift+Tab back.
        r.show(0);
        field = r.find(QStringLiteral("settings-search"));
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), r.find(QStringLiteral("settings-nav-0")));
        for (int i = 1; i < 7; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), r.find(QStringLiteral("settings-nav-6")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(r.dialog()->section()->isAncestorOf(QApplication::focusWidget()), qPrintable(QApplication::focusWidget()->objectName() + QLatin1Char(' ') + QString::fromLatin1(QApplication::focusWidget()->metaObject()->className())));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), r.find(QStringLiteral("settings-nav-6")));
        QCOMPARE(r.find<QToolButton>(QStringLiteral("settings-close"))->toolTip(), QStringLiteral("Kapat"));
        r.click(QStringLiteral("settings-close"));
        QVERIFY(r.closed());

        r.show(0);
        QTest::mouseClick(WindowOverlay::topOf(&r.window), Qt::LeftButton, {}, QPoint(5, 5));
        deliverQueued();
        QVERIFY(r.closed());
    }

    // Without a controller, or with updates off, the header shows the version alone; with them on,
    // a check disables the button while it runs and its sentence becomes the window's notice.
    void updateCheck()
    {
        SettingsRig r;
        r.show(0);
        QCOMPARE(r.find<QLabel>(QStringLiteral("settings-version"))->text(), QStringLiteral("Tolvi Mail ") + appVersionLabel());
        QVERIFY(!r.find(QStringLiteral("settings-update-check-button")));

        auto *transport = new HeldTransport;
        UpdateController controller{std::unique_ptr<UpdateTransport>(transport)};
        transport->on = false;
        r.show(0, &controller);
        QVERIFY(!r.find(QStringLiteral("settings-update-check-button")));

        transport->on = true;
        transport->hold = true;
        r.show(0, &controller);
        auto *button = r.find<QPushButton>(QStringLiteral("settings-update-check-button"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Güncellemeleri denetle"));
        r.click(QStringLiteral("settings-update-check-button"));
        QTRY_VERIFY(transport->release);
        QVERIFY(!button->isEnabled());
        r.shoot(QStringLiteral("dialog-update-check"));
        transport->release->fire(true);
        QTRY_COMPARE(r.services.notices, QStringList{QStringLiteral("Tolvi Mail güncel (") + appVersionLabel() + QStringLiteral(").")});
        QVERIFY(button->isEnabled());
    }
};

QTEST_MAIN(TestUiSettingsDialog)
#include "test_ui_settings_dialog.moc"
