// The AI section of the settings dialog on a real state (a store file, the in-memory secure
// store, our service's fake for the status and the OpenAI-compatible fake as the direct
// endpoint), offscreen: the modes and their blocks, the account the AI client would use, what a
// save stores, the connection test, its failures without secrets, a failed key write, and
// screenshots of both themes in <build>/screenshots/settings/.
#include "ai/agent_client.h"
#include "ai/ai_config.h"
#include "core/json.h"
#include "state/state_rig.h"
#include "support/recording_window_services.h"
#include "ui/settings/ai_tab.h"
#include "ui/screen_timings.h"
#include "ui/settings/settings_sections.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString kFirst = QStringLiteral("ayse@tolvi.test");
const QString kSecond = QStringLiteral("mehmet@tolvi.test");

struct AiTabRig {
    StateRig rig;
    RecordingWindowServices services;
    QWidget window;
    AiTab *tab = nullptr;

    // Accounts and settings are set up between the constructor and show().
    void show(Brightness brightness = Brightness::light)
    {
        ScreenTimings::setCurrent(ScreenTimings().scaled(0));
        if (!rig.state)
            rig.start();
        applyTheme(&window, buildTheme(brightness));
        window.resize(760, 640);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        const SettingsEnvironment env{*rig.state, services, &window};
        tab = qobject_cast<AiTab *>(makeAiTab(env, &window));
        QVERIFY(tab);
        layout->addWidget(tab);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    Account serviceAccount(const QString &email, bool enabled = true)
    {
        rig.service.addAccount(email, QStringLiteral("gizli-parola"), QStringLiteral("Ayşe Yılmaz"));
        const Account account = rig.addAccount(AccountKind::api, email, enabled);
        wait(rig.store.write(account.tokenKey(), rig.service.issueToken(email)));
        return account;
    }

    void storeMode(AiMode mode, std::optional<qint64> accountId = std::nullopt)
    {
        AiConfig config;
        config.mode = mode;
        config.accountId = accountId;
        config.directUrl = rig.chat.baseUrl().toString();
        config.save(*rig.db);
    }

    template <typename T>
    T *find(const QString &name) const
    {
        T *found = tab->findChild<T *>(name);
        if (!found)
            qWarning() << "no control" << name;
        return found;
    }
    QPushButton *button(const char *name) const { return find<QPushButton>(QString::fromLatin1(name)); }
    QLineEdit *edit(const char *name) const { return find<QLineEdit>(QString::fromLatin1(name)); }
    QLabel *label(const char *name) const { return find<QLabel>(QString::fromLatin1(name)); }
    bool shown(const char *name) const { return find<QWidget>(QString::fromLatin1(name))->isVisibleTo(tab); }
    QString result() const { return shown("ai-result") ? label("ai-result")->text() : QString(); }
    std::optional<QString> setting(const QString &key) const { return rig.db->setting(key); }

    // A click on the radio's mark: the entry is as wide as the section, its label is not.
    void chooseMode(AiMode mode)
    {
        auto *radio = find<QRadioButton>(QStringLiteral("ai-mode-") + aiModeName(mode));
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
        QVERIFY(radio->isChecked());
    }
    void press(const char *name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    void typeDirect(const QString &url, const QString &key)
    {
        edit("ai-direct-url")->setText(url);
        edit("ai-model")->setText(QStringLiteral("  deneme-model "));
        edit("ai-key")->setText(key);
    }
    void waitTestEnded() const { QTRY_VERIFY(!tab->viewModel().snapshot().testing && !result().isEmpty()); }

    void shot(const QString &name, Brightness brightness)
    {
        deliverQueued();
        const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
        QDir().mkpath(dir);
        QVERIFY(window.grab().save(QStringLiteral("%1/ai-%2-%3.png")
                                       .arg(dir, name, brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }
};

} // namespace

class TestUiSettingsAi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void statusRowTexts_data();
    void statusRowTexts();
    void accountChoiceFollowsTheClient();
    void withoutServiceAccount();
    void directSaveAndTest();
    void focusStaysOnTheButtons();
    void testFailuresShowNoSecret_data();
    void testFailuresShowNoSecret();
    void failedKeyWriteIsShown();
    void offStoresOnly();
    void statusFollowsThemeSwitch();
    void tabOrder();
    void screenshots_data();
    void screenshots();
};

void TestUiSettingsAi::statusRowTexts_data()
{
    QTest::addColumn<bool>("unavailable");
    QTest::addColumn<qint64>("today");    // -1: none
    QTest::addColumn<qint64>("perDay");   // -1: none
    QTest::addColumn<int>("look");
    QTest::addColumn<QString>("text");
    const QString off = QStringLiteral("Tolvi AI sunucuda henüz etkinleştirilmedi; şimdilik yalnızca kurallar çalışır.");
    QTest::newRow("unavailable wins over numbers") << true << qint64(3) << qint64(10) << int(AiStatusLook::unavailable) << off;
    QTest::newRow("no number yet") << false << qint64(-1) << qint64(200) << int(AiStatusLook::checking) << QStringLiteral("Durum denetleniyor…");
    QTest::newRow("with limit") << false << qint64(12) << qint64(200) << int(AiStatusLook::ready)
                                << QStringLiteral("Tolvi AI hazır · bugün 12 / 200 istek");
    QTest::newRow("without limit") << false << qint64(3) << qint64(-1) << int(AiStatusLook::ready) << QStringLiteral("Tolvi AI hazır · bugün 3 istek");
}

void TestUiSettingsAi::statusRowTexts()
{
    QFETCH(bool, unavailable);
    QFETCH(qint64, today);
    QFETCH(qint64, perDay);
    const auto none = [](qint64 v) { return v < 0 ? std::nullopt : std::optional<qint64>(v); };
    QFETCH(int, look);
    const auto [shownLook, text] = AiTabViewModel::statusRow(unavailable, none(today), none(perDay));
    QCOMPARE(int(shownLook), look);
    QTEST(text, "text");
}

// The drop-down shows the account that completions would go through; saving untouched keeps the
// setting as it was, a choice stores that account.
void TestUiSettingsAi::accountChoiceFollowsTheClient()
{
    AiTabRig r;
    const Account disabled = r.serviceAccount(QStringLiteral("eski@tolvi.test"), false);
    const Account first = r.serviceAccount(kFirst);
    const Account second = r.serviceAccount(kSecond);
    r.rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornekfirma.com.tr"));
    r.storeMode(AiMode::tolvi, disabled.id); // an account that completions cannot use
    r.show();

    auto *account = r.find<QComboBox>(QStringLiteral("ai-account"));
    QVERIFY(r.shown("ai-account") && r.shown("ai-status") && !r.shown("ai-no-account") && !r.shown("ai-direct-url"));
    QCOMPARE(account->count(), 2);
    QCOMPARE(account->currentText(), kFirst);
    const AiConfig loaded = r.tab->viewModel().config();
    QCOMPARE(r.rig.state->services().agent().serviceAccount(loaded)->email, account->currentText());
    // The service's status: no request yet today, its limit.
    QTRY_COMPARE(r.label("ai-status-text")->text(), QStringLiteral("Tolvi AI hazır · bugün 0 / 100 istek"));

    r.press("ai-save");
    QTRY_COMPARE(r.result(), AiTabViewModel::kSaved);
    QCOMPARE(r.setting(AiConfig::kAccountKey), QString::number(*disabled.id));

    account->setFocus();
    QTest::keyClick(account, Qt::Key_Down); // the keyboard chooses the second
    QCOMPARE(account->currentText(), kSecond);
    r.press("ai-save");
    QCOMPARE(r.setting(AiConfig::kAccountKey), QString::number(*second.id));
    QCOMPARE(r.rig.state->services().agent().serviceAccount(r.rig.state->settings().aiConfig())->email, kSecond);
    Q_UNUSED(first);
}

void TestUiSettingsAi::withoutServiceAccount()
{
    AiTabRig r;
    r.storeMode(AiMode::tolvi);
    r.show();
    QVERIFY(r.shown("ai-no-account") && !r.shown("ai-status") && !r.shown("ai-account"));
    QVERIFY(r.label("ai-no-account")->property("error").toBool());
    QVERIFY(r.button("ai-save-test")->isEnabled());
    r.press("ai-save-test");
    r.waitTestEnded();
    QCOMPARE(r.result(), QStringLiteral("Bağlantı başarısız: Tolvi AI için bir Tolvi Mail hesabı ekleyin (kendi mail adresiniz)."));
}

// Mode direct: the address without its trailing slashes, the key trimmed into the secure store,
// the test's one short request with the key, both buttons off while it runs; an empty key field
// keeps the stored key.
void TestUiSettingsAi::directSaveAndTest()
{
    AiTabRig r;
    r.show();
    QVERIFY(!r.shown("ai-direct-url") && !r.shown("ai-no-account"));
    r.chooseMode(AiMode::direct);
    QVERIFY(r.shown("ai-direct-url") && !r.shown("ai-tolvi-text"));
    QVERIFY(!r.setting(AiConfig::kModeKey)); // nothing stored by choosing
    FakeResponse slow = FakeChatEndpoint::answer(QStringLiteral("tamam"));
    slow.delayMs = 400;
    r.rig.chat.queue(slow);
    r.typeDirect(r.rig.chat.baseUrl().toString() + QStringLiteral("//"), QStringLiteral("  gizli-anahtar-42 "));
    r.press("ai-save-test");
    QTRY_VERIFY(r.tab->viewModel().snapshot().testing);
    QVERIFY(!r.button("ai-save")->isEnabled() && !r.button("ai-save-test")->isEnabled());
    QVERIFY(r.button("ai-save-test")->text().isEmpty());
    r.waitTestEnded();
    QCOMPARE(r.result(), QStringLiteral("Tolvi AI çalışıyor ✓  Yanıt: tamam"));
    QVERIFY(r.button("ai-save")->isEnabled() && r.button("ai-save-test")->isEnabled());

    QCOMPARE(r.setting(AiConfig::kModeKey), QStringLiteral("direct"));
    QCOMPARE(r.setting(AiConfig::kDirectUrlKey), r.rig.chat.baseUrl().toString());
    QCOMPARE(r.setting(AiConfig::kModelKey), QStringLiteral("deneme-model"));
    QCOMPARE(wait(r.rig.store.read(AiConfig::kDirectKeySecret)), QStringLiteral("gizli-anahtar-42"));
    QCOMPARE(r.edit("ai-key")->text(), QStringLiteral("  gizli-anahtar-42 ")); // the field keeps its text
    QCOMPARE(r.rig.chat.requests().size(), 1);
    QCOMPARE(r.rig.chat.requests()[0].headers.value("authorization"), QByteArray("Bearer gizli-anahtar-42"));
    const Json body = r.rig.chat.bodies()[0];
    QCOMPARE(body["max_tokens"].get<int>(), 20);
    QCOMPARE(body["messages"].size(), std::size_t(1));
    QCOMPARE(json::text(body["messages"][0], "content"), AiTabViewModel::kTestPrompt);
    QVERIFY(!body.contains("session_key") && !body.contains("session"));

    r.edit("ai-key")->clear();
    r.press("ai-save");
    QTRY_COMPARE(r.result(), AiTabViewModel::kSaved);
    QCOMPARE(wait(r.rig.store.read(AiConfig::kDirectKeySecret)), QStringLiteral("gizli-anahtar-42"));
    r.edit("ai-key")->setText(QStringLiteral("   ")); // blanks only are no key either
    r.press("ai-save");
    QCOMPARE(wait(r.rig.store.read(AiConfig::kDirectKeySecret)), QStringLiteral("gizli-anahtar-42"));
}

void TestUiSettingsAi::testFailuresShowNoSecret_data()
{
    QTest::addColumn<QString>("url"); // empty: the fake's
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shows");
    QTest::addColumn<QString>("secret");
    QTest::newRow("key echoed by the endpoint") << QString() << QByteArray(R"({"error": "anahtar gizli-anahtar-42 geçersiz"})") << 401
                                                << QStringLiteral("Bağlantı başarısız: Tolvi AI hatası (401)") << QStringLiteral("gizli-anahtar-42");
    QTest::newRow("a bearer token in the answer") << QString() << QByteArray(R"({"error": "Authorization: Bearer sk-live-abcdef0123456789"})")
                                                  << 500 << QStringLiteral("Bağlantı başarısız: ") << QStringLiteral("sk-live-abcdef0123456789");
    // The key and the mail text never travel in clear to another computer.
    QTest::newRow("plain http off this computer") << QStringLiteral("http://ai.ornekfirma.com.tr/v1") << QByteArray() << 0
                                                  << QStringLiteral("Bağlantı başarısız: Doğrudan bağlantı adresi güvenli değil")
                                                  << QStringLiteral("gizli-anahtar-42");
}

void TestUiSettingsAi::testFailuresShowNoSecret()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    QFETCH(QString, shows);
    QFETCH(QString, secret);
    AiTabRig r;
    r.storeMode(AiMode::direct);
    r.show();
    if (status)
        r.rig.chat.queue(FakeResponse::json(answer, status));
    r.typeDirect(url.isEmpty() ? r.rig.chat.baseUrl().toString() : url, QStringLiteral("gizli-anahtar-42"));
    r.press("ai-save-test");
    r.waitTestEnded();
    QVERIFY2(r.result().startsWith(shows), qPrintable(r.result()));
    QVERIFY2(!r.result().contains(secret), qPrintable(r.result()));
    QCOMPARE(r.rig.chat.requests().size(), status ? 1 : 0);
}

// "Kaydedildi" only after the key is in the secure store; a failed write shows and stores nothing.
void TestUiSettingsAi::failedKeyWriteIsShown()
{
    AiTabRig r;
    r.show();
    r.chooseMode(AiMode::direct);
    r.typeDirect(r.rig.chat.baseUrl().toString(), QStringLiteral("gizli-anahtar-42"));
    r.rig.store.failNextCall(QStringLiteral("anahtarlık kilitli"));
    r.press("ai-save");
    QTRY_VERIFY(!r.result().isEmpty());
    QCOMPARE(r.result(), QStringLiteral("Anahtar kaydedilemedi: Güvenli depoya yazılamadı: anahtarlık kilitli"));
    QVERIFY(!r.setting(AiConfig::kModeKey));
    QVERIFY(!wait(r.rig.store.read(AiConfig::kDirectKeySecret)));
}

void TestUiSettingsAi::offStoresOnly()
{
    AiTabRig r;
    r.serviceAccount(kFirst); // without "ai.mode" this reads as tolvi
    r.show();
    QVERIFY(r.find<QRadioButton>(QStringLiteral("ai-mode-tolvi"))->isChecked());
    r.chooseMode(AiMode::off);
    QVERIFY(!r.shown("ai-tolvi-text") && !r.shown("ai-direct-url"));
    QVERIFY(!r.button("ai-save-test")->isEnabled() && r.button("ai-save")->isEnabled());
    r.press("ai-save");
    QTRY_COMPARE(r.result(), AiTabViewModel::kSaved);
    QCOMPARE(r.setting(AiConfig::kModeKey), QStringLiteral("off"));
    QVERIFY(r.rig.chat.requests().isEmpty() && r.rig.service.aiRequests().isEmpty());
}

// The status row's accent is painted, not the sheet's: a switch of brightness repaints it.
void TestUiSettingsAi::statusFollowsThemeSwitch()
{
    AiTabRig r;
    r.serviceAccount(kFirst);
    r.storeMode(AiMode::tolvi);
    r.show(Brightness::light);
    QLabel *text = r.label("ai-status-text");
    QCOMPARE(text->palette().color(QPalette::WindowText), buildTheme(Brightness::light).colors.primary);
    applyTheme(&r.window, buildTheme(Brightness::dark));
    QTRY_COMPARE(text->palette().color(QPalette::WindowText), buildTheme(Brightness::dark).colors.primary);
}

// Keys alone: Tab goes through the shown controls in reading order, hidden blocks left out;
// Space on a button saves.
// "Kaydet ve test et" and "Kaydet" pressed by the keyboard: each is disabled while its work runs
// and has the focus again afterwards, so the next key goes where the user was.
void TestUiSettingsAi::focusStaysOnTheButtons()
{
    AiTabRig r;
    r.show();
    r.chooseMode(AiMode::direct);
    FakeResponse slow = FakeChatEndpoint::answer(QStringLiteral("tamam"));
    slow.delayMs = 400;
    r.rig.chat.queue(slow);
    r.typeDirect(r.rig.chat.baseUrl().toString(), QStringLiteral("gizli-anahtar-42"));
    QAbstractButton *saveTest = r.button("ai-save-test");
    saveTest->setFocus(Qt::TabFocusReason);
    QTest::keyClick(saveTest, Qt::Key_Space);
    QTRY_VERIFY(!saveTest->isEnabled());
    r.waitTestEnded();
    QTRY_VERIFY(saveTest->isEnabled());
    QVERIFY(saveTest->hasFocus());
    QAbstractButton *save = r.button("ai-save");
    save->setFocus(Qt::TabFocusReason);
    QTest::keyClick(save, Qt::Key_Space);
    QTRY_COMPARE(r.result(), AiTabViewModel::kSaved);
    QTRY_VERIFY(save->isEnabled());
    QVERIFY(save->hasFocus());
}

void TestUiSettingsAi::tabOrder()
{
    AiTabRig r;
    r.storeMode(AiMode::direct);
    r.show();
    auto *radio = r.find<QRadioButton>(QStringLiteral("ai-mode-direct"));
    radio->setFocus();
    QStringList order;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, (QStringList{QStringLiteral("ai-direct-url"), QStringLiteral("ai-model"), QStringLiteral("ai-key"),
                                 QStringLiteral("ai-save"), QStringLiteral("ai-save-test")}));
    QTest::keyClick(r.button("ai-save"), Qt::Key_Space);
    QTRY_COMPARE(r.result(), AiTabViewModel::kSaved);
}

void TestUiSettingsAi::screenshots_data()
{
    QTest::addColumn<Brightness>("brightness");
    QTest::newRow("light") << Brightness::light;
    QTest::newRow("dark") << Brightness::dark;
}

void TestUiSettingsAi::screenshots()
{
    QFETCH(Brightness, brightness);
    AiTabRig r;
    r.serviceAccount(kFirst);
    r.serviceAccount(kSecond);
    r.storeMode(AiMode::tolvi);
    r.show(brightness);
    QTRY_VERIFY(r.label("ai-status-text")->text().startsWith(QStringLiteral("Tolvi AI hazır")));
    r.press("ai-save");
    QTRY_COMPARE(r.result(), AiTabViewModel::kSaved);
    r.shot(QStringLiteral("tolvi"), brightness);
    r.chooseMode(AiMode::direct);
    r.typeDirect(r.rig.chat.baseUrl().toString(), QStringLiteral("gizli-anahtar-42"));
    FakeResponse slow = FakeChatEndpoint::answer(QStringLiteral("tamam"));
    slow.delayMs = 800;
    r.rig.chat.queue(slow);
    r.press("ai-save-test");
    QTRY_VERIFY(r.tab->viewModel().snapshot().testing);
    r.shot(QStringLiteral("testing"), brightness);
    r.waitTestEnded();
    r.shot(QStringLiteral("direct"), brightness);
    r.rig.service.setAiEnabled(false);
    r.chooseMode(AiMode::tolvi);
    r.press("ai-save");
    QTRY_VERIFY(r.rig.state->services().agent().serverUnavailable());
    QTRY_VERIFY(r.label("ai-status-text")->property("error").toBool());
    r.shot(QStringLiteral("unavailable"), brightness);
}

QTEST_MAIN(TestUiSettingsAi)
#include "test_ui_settings_ai.moc"
