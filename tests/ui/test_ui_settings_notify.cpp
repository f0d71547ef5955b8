// The notifications section of the settings dialog over a real store and the program's
// notifier: its view model without widgets (every change stored under "notify" at once, the
// display times with a stored value of their own, the custom sound checked and copied before it
// is taken, the quiet hours through a fake time picker, the per-account switches, the test alert
// with the section's copy), then the section's enable rules and keyboard, the real time picker,
// and screenshots in both themes.
#include "notify/notify_sound.h"
#include "state/app_state.h"
#include "state/state_rig.h"
#include "store/app_db.h"
#include "support/fake_alert_timers.h"
#include "support/recording_sound_output.h"
#include "settings_tab_rig.h"
#include "support/wait.h"
#include "support/recording_notifier.h"
#include "support/recording_window_services.h"
#include "ui/widgets/time_pick.h"
#include "ui/alerts/new_mail_notifier.h"
#include "ui/settings/settings_sections.h"
#include "ui/screen_timings.h"
#include "ui/settings/notify_settings_tab.h"
#include "ui/settings/notify_settings_tab_view_model.h"
#include "ui/widgets/window_overlay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

// A short PCM WAV file.
QByteArray pcmWav()
{
    QByteArray out("RIFF");
    const auto u32 = [&out](quint32 v) { out.append(reinterpret_cast<const char *>(&(v = qToLittleEndian(v))), 4); };
    const auto u16 = [&out](quint16 v) { out.append(reinterpret_cast<const char *>(&(v = qToLittleEndian(v))), 2); };
    const quint32 bytes = 2000;
    u32(36 + bytes);
    out.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(22050);
    u32(44100);
    u16(2);
    u16(16);
    out.append("data");
    u32(bytes);
    out.append(QByteArray(int(bytes), '\x10'));
    return out;
}

// The store with two IMAP accounts and an archive, the program's notifier over it with a sound
// output and desktop that record, and pickers that answer as told.
struct NotifyRig : RecordingWindowServices {
    StateRig rig;
    Account ayse, ali, archive;
    RecordingSoundOutput output;
    std::unique_ptr<NotifySoundPlayer> sounds;
    std::unique_ptr<NewMailNotifier> notifier;
    QList<NotifySettings> desktopShown;
    QTemporaryDir files;
    QStringList fileAnswers; // "" for a cancel
    QStringList fileTitles;
    QList<std::optional<QTime>> timeAnswers;
    QList<std::pair<QString, QTime>> timeAsks;

    explicit NotifyRig(std::optional<QString> stored = std::nullopt, bool secondAccount = true)
    {
        ayse = rig.addAccount(AccountKind::imap, u"ayse@ornek.test"_s);
        if (secondAccount)
            ali = rig.addAccount(AccountKind::imap, u"ali@ornek.test"_s);
        archive = rig.addAccount(AccountKind::local, u"arsiv@ornek.test"_s);
        if (stored)
            rig.db->setSetting(u"notify"_s, *stored);
        rig.start();
        sounds = std::make_unique<NotifySoundPlayer>(&output, u"/snd"_s);
        NotifierParts parts;
        parts.sounds = sounds.get();
        parts.desktop = [this](QList<NotifyItem>, NotifySettings settings) -> QCoro::Task<bool> {
            desktopShown.append(settings);
            co_return true;
        };
        parts.markReady = [] {};
        parts.timers = std::make_shared<FakeAlertTimers>();
        notifier = std::make_unique<NewMailNotifier>(*rig.state, std::move(parts));
    }

    NotifySettingsTabParts parts()
    {
        NotifySettingsTabParts p;
        p.notifier = notifier.get();
        p.sounds = sounds.get();
        p.dataDir = rig.dataDir.path();
        return p;
    }
    QCoro::Task<QStringList> pickFiles(QWidget *, FileRequest request) override
    {
        fileTitles << request.title + u" | "_s + request.filters.join(u";"_s);
        const QString answer = fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
        co_return answer.isEmpty() ? QStringList() : QStringList{answer};
    }
    QPointer<QWidget> realTimesIn; // when set, the real time picker over it answers
    QCoro::Task<std::optional<QTime>> pickTime(QWidget *, QString title, QTime preset) override
    {
        if (realTimesIn)
            return pickTimeInWindow(realTimesIn, std::move(title), preset);
        return recordedTime(std::move(title), preset);
    }
    QCoro::Task<std::optional<QTime>> recordedTime(QString title, QTime preset)
    {
        timeAsks.append({title, preset});
        std::optional<QTime> answer = timeAnswers.isEmpty() ? std::nullopt : timeAnswers.takeFirst();
        co_return answer;
    }

    // What the store holds under "notify", read as the notifier reads it.
    NotifySettings stored() { return NotifySettings::parse(rig.db->setting(u"notify"_s)); }

    QString file(const QString &name, const QByteArray &bytes)
    {
        QFile f(files.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
};

} // namespace

class TestUiSettingsNotify : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ScreenTimings::setCurrent(ScreenTimings().scaled(0)); }

    // Each change is stored at once, whole: the other fields keep their values (also those of
    // controls hidden or greyed by it).
    void everyChangeIsStoredAtOnce()
    {
        NotifyRig r(NotifySettings{}.copyWith({.seconds = 15, .quietHours = true}).toJson());
        NotifySettingsTabViewModel model(*r.rig.state, r, r.parts());
        QCOMPARE(model.settings().seconds, 15); // read from the notifier
        const QList<std::pair<const char *, std::function<void()>>> steps{
            {"off", [&] { model.setEnabled(false); }},
            {"sound only", [&] { model.setStyle(NotifyStyle::soundOnly); }},
            {"top right", [&] { model.setPosition(NotifyPosition::topRight); }},
            {"until closed", [&] { model.setSeconds(0); }},
            {"not when focused", [&] { model.setShowWhenFocused(false); }},
            {"important", [&] { model.setFilter(NotifyFilter::important); }},
            {"subject", [&] { model.setContent(NotifyContent::subject); }},
            {"quiet off", [&] { model.setQuietHours(false); }},
        };
        for (const auto &[name, step] : steps) {
            step();
            QVERIFY2(r.stored() == model.settings(), name);
        }
        const NotifySettings s = r.stored();
        QVERIFY(!s.enabled && s.style == NotifyStyle::soundOnly && s.position == NotifyPosition::topRight && s.seconds == 0);
        QVERIFY(!s.showWhenFocused && s.filter == NotifyFilter::important && s.content == NotifyContent::subject && !s.quietHours);
        QCOMPARE(s.sound, NotifySound::tolvi);
    }

    // The five display times; a stored value outside them is an entry of its own, in its place,
    // until one of the five is picked.
    void displayTimesKeepAStoredValueOfTheirOwn()
    {
        NotifyRig r(NotifySettings{}.copyWith({.seconds = 45}).toJson());
        NotifySettingsTabViewModel model(*r.rig.state, r, r.parts());
        QStringList labels;
        for (const NotifyDurationEntry &e : model.view().durations)
            labels << e.label;
        QCOMPARE(labels, (QStringList{u"5 saniye"_s, u"8 saniye"_s, u"15 saniye"_s, u"30 saniye"_s, u"45 saniye"_s, u"Kapatana kadar"_s}));
        QCOMPARE(model.view().duration, 4);
        model.setSeconds(8);
        QCOMPARE(model.view().durations.size(), 5);
        QCOMPARE(model.view().duration, 1);
        QCOMPARE(r.stored().seconds, 8);
    }

    // "Özel ses dosyası" without a file asks for one; a cancel keeps the sound; a file that is no
    // WAV is refused with its reason; a WAV is copied into the data folder and that copy is
    // stored and played. Other sounds play once when chosen.
    void customSoundIsCheckedAndAdopted()
    {
        NotifyRig r;
        NotifySettingsTabViewModel model(*r.rig.state, r, r.parts());
        wait(model.chooseSound(NotifySound::custom));
        QCOMPARE(r.fileTitles, QStringList{u"Bildirim sesi seç | WAV ses dosyası (*.wav)"_s});
        QCOMPARE(model.settings().sound, NotifySound::tolvi);
        QVERIFY(!r.rig.db->setting(u"notify"_s));

        r.fileAnswers = {r.file(u"metin.wav"_s, "bu bir ses değil")};
        wait(model.chooseSound(NotifySound::custom));
        QVERIFY(!model.view().soundError.isEmpty());
        QCOMPARE(model.settings().sound, NotifySound::tolvi);
        QVERIFY(r.output.played.isEmpty());

        const QString picked = r.file(u"zil sesim.wav"_s, pcmWav());
        r.fileAnswers = {picked};
        wait(model.chooseSound(NotifySound::custom));
        const NotifySettings s = r.stored();
        QCOMPARE(s.sound, NotifySound::custom);
        QVERIFY(s.customSoundPath != picked);
        QVERIFY(s.customSoundPath.startsWith(QDir(r.rig.dataDir.path()).filePath(u"sounds/"_s)));
        QFile::remove(picked); // the alert does not depend on the picked file
        QVERIFY(!NotifySoundPlayer::wavProblem(s.customSoundPath));
        QCOMPARE(model.view().soundError, QString());
        QCOMPARE(model.view().customPath, s.customSoundPath);
        QCOMPARE(r.output.played, QStringList{u"file:"_s + s.customSoundPath});

        // With a file stored, choosing it again asks nothing; another sound plays once.
        wait(model.chooseSound(NotifySound::kristal));
        wait(model.chooseSound(NotifySound::custom));
        QCOMPARE(r.fileTitles.size(), 3);
        QCOMPARE(r.output.played.size(), 3);
        QCOMPARE(r.stored().sound, NotifySound::custom);
    }

    // "Windows yeni posta sesi" is offered only where the desktop names its sounds; a stored
    // choice of it elsewhere shows (and plays) the Tolvi sound.
    void systemSoundOnlyWhereItPlays()
    {
        NotifyRig r(NotifySettings{}.copyWith({.sound = NotifySound::windows}).toJson());
        r.output.namesSounds = false;
        NotifySettingsTabViewModel model(*r.rig.state, r, r.parts());
        const NotifySettingsView view = model.view();
        QVERIFY(!view.sounds.contains(NotifySound::windows));
        QCOMPARE(view.sounds.size(), int(kNotifySounds.size()) - 1);
        QCOMPARE(view.sound, NotifySound::tolvi);
        model.play();
        QCOMPARE(r.output.played, QStringList{u"file:"_s + r.sounds->bundled(u"tolvi-zil.wav"_s)});

        // The program's own output on Linux names no sounds: the section's list leaves it out.
        RecordingWindowServices services;
        QWidget dialog;
        makeNotifySettingsTab({*r.rig.state, services, &dialog}, &dialog);
        auto *list = dialog.findChild<QComboBox *>(u"notify-sound"_s);
        QVERIFY(list);
        QCOMPARE(list->findText(u"Windows yeni posta sesi"_s), -1);
        QCOMPARE(list->currentText(), u"Tolvi zili"_s);
    }

    // The time picker opens with its title and the stored time; a picked time is stored to the
    // minute; a cancel changes nothing.
    void quietHoursThroughTheTimePicker()
    {
        NotifyRig r;
        NotifySettingsTabViewModel model(*r.rig.state, r, r.parts());
        model.setQuietHours(true);
        QCOMPARE(model.view().quietStart, u"Başlangıç 22:00"_s);
        QCOMPARE(model.view().quietEnd, u"Bitiş 08:00"_s);
        r.timeAnswers = {QTime(23, 15, 40), std::nullopt, QTime(6, 5)};
        wait(model.pickQuietStart());
        wait(model.pickQuietEnd());
        QCOMPARE(r.stored().quietEnd, QTime(8, 0));
        wait(model.pickQuietEnd());
        QCOMPARE(r.timeAsks.size(), 3);
        QVERIFY(r.timeAsks[0] == std::make_pair(u"Sessiz saat başlangıcı"_s, QTime(22, 0)));
        QVERIFY(r.timeAsks[2] == std::make_pair(u"Sessiz saat bitişi"_s, QTime(8, 0)));
        const NotifySettings s = r.stored();
        QVERIFY(s.quietHours);
        QCOMPARE(s.quietStart, QTime(23, 15));
        QCOMPARE(s.quietEnd, QTime(6, 5));
        QCOMPARE(model.view().quietStart, u"Başlangıç 23:15"_s);
        QVERIFY(s.isQuiet(QTime(23, 15)) && !s.isQuiet(QTime(6, 5)));
    }

    // One switch per account that is not an archive, only with more than one; off mutes it.
    void perAccountSwitches()
    {
        NotifyRig r;
        NotifySettingsTabViewModel model(*r.rig.state, r, r.parts());
        QList<NotifyAccountSwitch> accounts = model.view().accounts;
        QCOMPARE(accounts.size(), 2);
        QCOMPARE(accounts[1].email, r.ali.email);
        QVERIFY(accounts[0].on && accounts[1].on);
        model.setAccountNotified(*r.ali.id, false);
        QVERIFY(r.stored().mutedAccounts == std::set<qint64>{*r.ali.id});
        QVERIFY(!model.view().accounts[1].on);
        model.setAccountNotified(*r.ali.id, true);
        QVERIFY(r.stored().mutedAccounts.empty());

        NotifyRig single(std::nullopt, false);
        NotifySettingsTabViewModel lone(*single.rig.state, single, single.parts());
        QVERIFY(lone.view().accounts.isEmpty());
    }

    // "Bildirimi dene" shows the section's copy, not what is stored elsewhere.
    void testAlertUsesTheCopy()
    {
        NotifyRig r;
        NotifySettingsTabViewModel model(*r.rig.state, r, r.parts());
        model.setPosition(NotifyPosition::topRight);
        r.rig.db->setSetting(u"notify"_s, NotifySettings{}.toJson()); // changed meanwhile elsewhere
        wait(model.test());
        QCOMPARE(r.desktopShown.size(), 1);
        QCOMPARE(r.desktopShown[0].position, NotifyPosition::topRight);
    }

    // The section made by the dialog works on the notifier its window handed over; without one
    // it stores under "notify" through a notifier of its own.
    void sectionUsesTheWindowsNotifier()
    {
        NotifyRig r;
        RecordingWindowServices services;
        QWidget window;
        RecordingNotifier main;
        main.stored = NotifySettings{}.copyWith({.seconds = 30});
        auto *dialog = new QWidget(&window);
        SettingsWindowParts parts;
        parts.notifier = &main;
        auto *tab = static_cast<NotifySettingsTab *>(makeNotifySettingsTab({*r.rig.state, services, dialog, parts}, dialog));
        QCOMPARE(tab->model().settings().seconds, 30);
        tab->model().setEnabled(false);
        QVERIFY(!main.stored.enabled && main.stored.seconds == 30);
        QVERIFY(!r.rig.db->setting(u"notify"_s));

        QWidget alone;
        auto *own = static_cast<NotifySettingsTab *>(makeNotifySettingsTab({*r.rig.state, services, &alone}, &alone));
        own->model().setSeconds(15);
        QCOMPARE(r.stored().seconds, 15);
    }

    // The section: off greys everything but the main switch; the style shows its controls; the
    // keyboard reaches the switches; the real time picker takes a time typed and Enter.
    void sectionFollowsItsRules()
    {
        NotifyRig r;
        SettingsTabWindow shown(Brightness::light, QSize(820, 900));
        QWidget &window = shown.window;
        r.realTimesIn = &window;
        auto *tab = new NotifySettingsTab(*r.rig.state, r, r.parts(), &window);
        QVERIFY(shown.show(tab));
        const auto find = [&](const QString &name) { return window.findChild<QWidget *>(name); };
        QVERIFY(find(u"notify-position"_s)->isVisible() && find(u"notify-focused"_s)->isVisible());

        auto *enabled = window.findChild<QCheckBox *>(u"notify-enabled"_s);
        enabled->setFocus();
        QTest::keyClick(enabled, Qt::Key_Space);
        QVERIFY(!r.stored().enabled);
        for (const QString &name : {u"notify-test"_s, u"notify-style-desktop"_s, u"notify-position"_s, u"notify-seconds"_s,
                                    u"notify-sound"_s, u"notify-play"_s, u"notify-filter"_s, u"notify-content"_s, u"notify-quiet"_s,
                                    u"notify-account:ali@ornek.test"_s})
            QVERIFY2(!find(name)->isEnabled(), qPrintable(name));
        QVERIFY(enabled->isEnabled() && enabled->hasFocus());
        QVERIFY(shown.shot(u"notify-off-light"_s));
        QTest::keyClick(enabled, Qt::Key_Space);
        QVERIFY(find(u"notify-test"_s)->isEnabled());

        QTest::mouseClick(window.findChild<QRadioButton *>(u"notify-style-soundOnly"_s), Qt::LeftButton, {}, QPoint(8, 8));
        QCOMPARE(r.stored().style, NotifyStyle::soundOnly);
        QVERIFY(!find(u"notify-seconds"_s)->isVisible() && !find(u"notify-focused"_s)->isVisible());
        QTest::mouseClick(window.findChild<QRadioButton *>(u"notify-style-inApp"_s), Qt::LeftButton, {}, QPoint(8, 8));
        QVERIFY(find(u"notify-seconds"_s)->isVisible() && !find(u"notify-position"_s)->isVisible());

        auto *quiet = window.findChild<QCheckBox *>(u"notify-quiet"_s);
        QVERIFY(!find(u"notify-quiet-start"_s)->isVisible());
        quiet->setFocus();
        QTest::keyClick(quiet, Qt::Key_Space);
        QVERIFY(find(u"notify-quiet-start"_s)->isVisible());
        QTest::mouseClick(window.findChild<QPushButton *>(u"notify-quiet-start"_s), Qt::LeftButton);
        QTRY_VERIFY(window.findChild<QTimeEdit *>(u"notify-time_edit"_s));
        QTimeEdit *edit = window.findChild<QTimeEdit *>(u"notify-time_edit"_s);
        QCOMPARE(edit->time(), QTime(22, 0));
        QTRY_VERIFY(edit->hasFocus());
        QVERIFY(shown.shot(u"notify-time-picker-light"_s));
        edit->setTime(QTime(21, 30));
        QTest::mouseClick(window.findChild<QPushButton *>(u"notify-time_accept"_s), Qt::LeftButton);
        QTRY_COMPARE(r.stored().quietStart, QTime(21, 30));
        QCOMPARE(window.findChild<QPushButton *>(u"notify-quiet-start"_s)->text(), u"Başlangıç 21:30"_s);
        QTest::mouseClick(window.findChild<QPushButton *>(u"notify-quiet-end"_s), Qt::LeftButton);
        QTRY_VERIFY(WindowOverlay::topOf(&window));
        QTest::keyClick(WindowOverlay::topOf(&window), Qt::Key_Escape);
        QTRY_VERIFY(!WindowOverlay::topOf(&window));
        QCOMPARE(r.stored().quietEnd, QTime(8, 0));
        auto *ali = window.findChild<QCheckBox *>(u"notify-account:ali@ornek.test"_s);
        QTest::mouseClick(ali, Qt::LeftButton, {}, QPoint(8, ali->height() / 2));
        QVERIFY(r.stored().mutedAccounts == std::set<qint64>{*r.ali.id});
        QCOMPARE(window.findChild<QCheckBox *>(u"notify-account:ali@ornek.test"_s), ali);
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("brightness");
        QTest::newRow("light") << int(Brightness::light);
        QTest::newRow("dark") << int(Brightness::dark);
    }

    void screenshots()
    {
        QFETCH(int, brightness);
        const Brightness shade = Brightness(brightness);
        NotifyRig r(NotifySettings{}.copyWith({.sound = NotifySound::custom, .quietHours = true}).toJson());
        SettingsTabWindow shown(shade, QSize(820, 1180));
        QWidget &window = shown.window;
        auto *tab = new NotifySettingsTab(*r.rig.state, r, r.parts(), &window);
        QVERIFY(shown.show(tab));
        const QString name = shade == Brightness::dark ? u"dark"_s : u"light"_s;
        QVERIFY(shown.shot(u"notify-"_s + name));
    }
};

QTEST_MAIN(TestUiSettingsNotify)
#include "test_ui_settings_notify.moc"
