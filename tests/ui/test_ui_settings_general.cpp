// The general section over a real store: what an empty settings table shows, stored values that
// match no entry, each choice written as the composer and the tray read it, the languages kept
// apart, and the start at login as an XDG autostart file (its Exec line escaped) or, in a test
// data folder, a switch that cannot change. Screenshots in both themes.
#include "platform/xdg_autostart.h"
#include "settings_rig.h"
#include "ui/settings/general_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

namespace {

QStringList entries(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

void choose(QComboBox *box, const QString &text)
{
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
    deliverQueued();
}

// TOLVI_DATA_DIR away while it lives (the state rig sets it), so the start entry may change.
struct WithoutDataDirVariable {
    QByteArray saved = qgetenv("TOLVI_DATA_DIR");
    WithoutDataDirVariable() { qunsetenv("TOLVI_DATA_DIR"); }
    ~WithoutDataDirVariable() { qputenv("TOLVI_DATA_DIR", saved); }
};

// A start entry of the test's own that counts its calls.
class CountingAutoStart : public AutoStart {
public:
    bool on = false;
    int sets = 0;
    bool supported() const override { return true; }
    bool isEnabled() const override { return on; }
    void set(bool value) override
    {
        ++sets;
        Q_UNUSED(value); // the system refuses: isEnabled keeps its answer
    }
};

} // namespace

class TestUiSettingsGeneral : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptySettings_data()
    {
        QTest::addColumn<int>("brightness");
        QTest::newRow("light") << int(Brightness::light);
        QTest::newRow("dark") << int(Brightness::dark);
    }
    void emptySettings()
    {
        QFETCH(int, brightness);
        SettingsRig r{Brightness(brightness), {1280, 1000}};
        r.show(5);
        QVERIFY(r.find<QCheckBox>(QStringLiteral("close-to-tray"))->isChecked());
        auto *undo = r.find<QComboBox>(QStringLiteral("undo-seconds"));
        QCOMPARE(entries(undo), (QStringList{QStringLiteral("Kapalı (hemen gönder)"), QStringLiteral("5 saniye"), QStringLiteral("10 saniye"),
                                             QStringLiteral("20 saniye"), QStringLiteral("30 saniye")}));
        QCOMPARE(undo->currentText(), QStringLiteral("10 saniye"));
        QCOMPARE(r.find<QComboBox>(QStringLiteral("translate-default"))->currentText(), QStringLiteral("Türkçe"));
        auto *alt = r.find<QComboBox>(QStringLiteral("translate-alt"));
        QCOMPARE(alt->currentText(), QStringLiteral("İngilizce"));
        QVERIFY(!entries(alt).contains(QStringLiteral("Türkçe")));
        QCOMPARE(alt->accessibleName(), QStringLiteral("Mail zaten Türkçe ise şu dile çevir"));
        QVERIFY(r.find<QRadioButton>(QStringLiteral("compose-mode-dialog"))->isChecked());
        // In a test data folder the start entry cannot change; the label names this system.
        auto *autoStart = r.find<QCheckBox>(QStringLiteral("auto-start"));
        QVERIFY(!autoStart->isEnabled());
        QCOMPARE(autoStart->text(), GeneralTabViewModel::systemName() + QStringLiteral(" açıldığında başlat"));
        QCOMPARE(r.find<QLabel>(QStringLiteral("auto-start-note"))->text(), QStringLiteral("Bu çalıştırmada kullanılamaz (test veri klasörü)."));
        r.shoot(QStringLiteral("general"));
        auto *area = r.find<QScrollArea>(QStringLiteral("settings-content"));
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        r.shoot(QStringLiteral("general-end"));
    }

    // Values another build or a hand edit left: a delay of its own stays in its place among the
    // five, a delay that is no number counts as 10, an unknown language is offered as its code.
    void storedValuesOffTheList_data()
    {
        QTest::addColumn<QString>("undo");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("undoEntries");
        QTest::addColumn<QString>("undoShown");
        QTest::addColumn<QString>("targetShown");
        const QString off = QStringLiteral("Kapalı (hemen gönder)");
        QTest::newRow("15 seconds") << QStringLiteral("15") << QStringLiteral("tr")
                                    << QStringList{off, QStringLiteral("5 saniye"), QStringLiteral("10 saniye"), QStringLiteral("15 saniye"),
                                                   QStringLiteral("20 saniye"), QStringLiteral("30 saniye")}
                                    << QStringLiteral("15 saniye") << QStringLiteral("Türkçe");
        QTest::newRow("not a number") << QStringLiteral("on") << QStringLiteral("tr")
                                      << QStringList{off, QStringLiteral("5 saniye"), QStringLiteral("10 saniye"), QStringLiteral("20 saniye"),
                                                     QStringLiteral("30 saniye")}
                                      << QStringLiteral("10 saniye") << QStringLiteral("Türkçe");
        QTest::newRow("off, unknown language") << QStringLiteral("0") << QStringLiteral("xx")
                                               << QStringList{off, QStringLiteral("5 saniye"), QStringLiteral("10 saniye"),
                                                              QStringLiteral("20 saniye"), QStringLiteral("30 saniye")}
                                               << off << QStringLiteral("xx");
    }
    void storedValuesOffTheList()
    {
        QFETCH(QString, undo);
        QFETCH(QString, target);
        QFETCH(QStringList, undoEntries);
        QFETCH(QString, undoShown);
        QFETCH(QString, targetShown);
        SettingsRig r;
        r.rig.db->setSetting(QStringLiteral("send.undo_seconds"), undo);
        r.rig.db->setSetting(QStringLiteral("translate.target"), target);
        r.show(5);
        auto *box = r.find<QComboBox>(QStringLiteral("undo-seconds"));
        QCOMPARE(entries(box), undoEntries);
        QCOMPARE(box->currentText(), undoShown);
        auto *targets = r.find<QComboBox>(QStringLiteral("translate-default"));
        QCOMPARE(targets->currentText(), targetShown);
        QCOMPARE(entries(targets).count(targetShown), 1);
        // Shown, nothing was written over it.
        QCOMPARE(r.rig.state->db().setting(QStringLiteral("send.undo_seconds")), std::optional<QString>(undo));
        QCOMPARE(r.rig.state->db().setting(QStringLiteral("translate.target")), std::optional<QString>(target));
    }

    void withCurrent_data()
    {
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("offered") << QStringList{QStringLiteral("tr"), QStringLiteral("en")} << QStringLiteral("en")
                                 << QStringList{QStringLiteral("Türkçe"), QStringLiteral("İngilizce")};
        QTest::newRow("known, not offered") << QStringList{QStringLiteral("tr"), QStringLiteral("en")} << QStringLiteral("de")
                                            << QStringList{QStringLiteral("Türkçe"), QStringLiteral("İngilizce"), QStringLiteral("Almanca")};
        QTest::newRow("unknown") << QStringList{QStringLiteral("tr")} << QStringLiteral("xx") << QStringList{QStringLiteral("Türkçe"), QStringLiteral("xx")};
    }
    void withCurrent()
    {
        QFETCH(QStringList, offered);
        QFETCH(QString, code);
        QFETCH(QStringList, names);
        QList<TranslateLanguage> list;
        for (const QString &c : offered)
            list.append(*translateLanguage(c));
        QStringList got;
        for (const TranslateLanguage &l : GeneralTabViewModel::withCurrent(list, code))
            got << l.name;
        QCOMPARE(got, names);
    }

    // Each choice is stored as its readers read it; the second language list follows the first.
    void choices()
    {
        SettingsRig r;
        r.show(5);
        AppDb &db = r.rig.state->db();
        choose(r.find<QComboBox>(QStringLiteral("undo-seconds")), QStringLiteral("Kapalı (hemen gönder)"));
        QCOMPARE(db.setting(QStringLiteral("send.undo_seconds")), std::optional<QString>(QStringLiteral("0")));
        r.find<QCheckBox>(QStringLiteral("close-to-tray"))->click();
        QCOMPARE(db.setting(QStringLiteral("close_to_tray")), std::optional<QString>(QStringLiteral("0")));
        QVERIFY(!r.find<QCheckBox>(QStringLiteral("close-to-tray"))->isChecked());
        r.click(QStringLiteral("compose-mode-window"));
        QCOMPARE(db.setting(QStringLiteral("compose_mode")), std::optional<QString>(QStringLiteral("window")));

        QWidget *altBox = r.find(QStringLiteral("translate-alt"));
        choose(r.find<QComboBox>(QStringLiteral("translate-default")), QStringLiteral("İngilizce"));
        QCOMPARE(db.setting(QStringLiteral("translate.target")), std::optional<QString>(QStringLiteral("en")));
        QCOMPARE(db.setting(QStringLiteral("translate.alt")), std::optional<QString>(QStringLiteral("tr")));
        auto *alt = r.find<QComboBox>(QStringLiteral("translate-alt"));
        QCOMPARE(alt, altBox); // kept, not rebuilt
        QCOMPARE(alt->accessibleName(), QStringLiteral("Mail zaten İngilizce ise şu dile çevir"));
        QCOMPARE(alt->currentText(), QStringLiteral("Türkçe"));
        QVERIFY(!entries(alt).contains(QStringLiteral("İngilizce")));
        choose(alt, QStringLiteral("Almanca"));
        QCOMPARE(db.setting(QStringLiteral("translate.alt")), std::optional<QString>(QStringLiteral("de")));

        // Made afresh, the section reads what was stored.
        r.click(QStringLiteral("settings-nav-0"));
        r.click(QStringLiteral("settings-nav-5"));
        QCOMPARE(r.find<QComboBox>(QStringLiteral("undo-seconds"))->currentText(), QStringLiteral("Kapalı (hemen gönder)"));
        QVERIFY(r.find<QRadioButton>(QStringLiteral("compose-mode-window"))->isChecked());
        QCOMPARE(r.find<QComboBox>(QStringLiteral("translate-alt"))->currentText(), QStringLiteral("Almanca"));
    }

    // The start at login: an XDG autostart file whose Exec line quotes and escapes the path; the
    // switch shows what the system holds after a change, not what was asked.
    void autoStart()
    {
        SettingsRig r;
        r.rig.start();
        QTemporaryDir config;
        const QString executable = QStringLiteral("/opt/Tolvi Mail/bin/tolvi \"mail\" $HOME 100%");
        WithoutDataDirVariable unset;
        auto *view = new GeneralTab(*r.rig.state, std::make_unique<XdgAutoStart>(config.path(), executable));
        std::unique_ptr<QWidget> owner(view);
        GeneralTabViewModel &model = view->model();
        QVERIFY(model.values().autoStartChangeable);
        QVERIFY(!model.values().autoStartOn);
        QCOMPARE(model.values().autoStartNote, QStringLiteral("Oturum açınca Tolvi Mail simge durumunda başlar, mailler hazır olur."));
        view->findChild<QCheckBox *>(QStringLiteral("auto-start"))->click();
        QVERIFY(model.values().autoStartOn);
        QFile file(config.filePath(QStringLiteral("autostart/tolvi-mail.desktop")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(text.contains(QStringLiteral("\nExec=\"/opt/Tolvi Mail/bin/tolvi \\\\\"mail\\\\\" \\\\$HOME 100%%\" --hidden\n")), qPrintable(text));
        QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
        view->findChild<QCheckBox *>(QStringLiteral("auto-start"))->click();
        QVERIFY(!model.values().autoStartOn);
        QVERIFY(!file.exists());

        // A system that does not take the change: the switch falls back.
        CountingAutoStart refusing;
        GeneralTabViewModel other(*r.rig.state, refusing);
        other.setAutoStart(true);
        QCOMPARE(refusing.sets, 1);
        QVERIFY(!other.values().autoStartOn);
    }
};

QTEST_MAIN(TestUiSettingsGeneral)
#include "test_ui_settings_general.moc"
