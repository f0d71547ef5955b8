// The accounts section over a real store: each kind of account's entry (texts, which controls it
// has and when they work), the actions against a real Dovecot and SMTP server (connection test,
// sync now, remove, which asks once however often it is pressed), signing in again on the fake
// of our service, and the sign-in clients card with the secure store (a secret moved out of the
// settings leaves no copy in the database files; "Kaydedildi" only after the store took it).
#include "auth/oauth_config.h"
#include "auth/oauth_service.h"
#include "support/oauth_test_provider.h"
#include "settings_rig.h"
#include "support/dovecot_server.h"
#include "support/smtp_peer.h"
#include "ui/settings/accounts_tab.h"
#include "ui/widgets/elided_label.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using Op = FakeMailBackend::Op;

namespace {

AccountsTab *accountsView(const SettingsRig &r)
{
    return r.dialog() ? r.dialog()->findChild<AccountsTab *>() : nullptr;
}

QString keyOf(const QString &prefix, const Account &account)
{
    return prefix + QString::number(*account.id);
}

// Every byte of the store's files: the database and its log.
QByteArray storeBytes(const QString &folder)
{
    QByteArray all;
    QDirIterator files(folder, {QStringLiteral("tolvi_mail.db*")}, QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

} // namespace

class TestUiSettingsAccounts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noAccounts()
    {
        SettingsRig r;
        r.show(0);
        QCOMPARE(r.find<QLabel>(QStringLiteral("accounts-count"))->text(), QStringLiteral("0 hesap"));
        QVERIFY(r.find(QStringLiteral("accounts-add"))->isVisible());
        QVERIFY(r.find(QStringLiteral("accounts-import"))->isVisible());
        QVERIFY(r.find(QStringLiteral("oauth-clients"))->isVisible());
        r.click(QStringLiteral("accounts-add"));
        r.click(QStringLiteral("accounts-import"));
        QCOMPARE(r.services.accountDialogs, 1);
        QCOMPARE(r.services.importDialogs, 1);
    }

    // Each kind of account: its line, badge, connection and status lines, and its controls.
    void entries_data()
    {
        QTest::addColumn<int>("brightness");
        QTest::newRow("light") << int(Brightness::light);
        QTest::newRow("dark") << int(Brightness::dark);
    }
    void entries()
    {
        QFETCH(int, brightness);
        SettingsRig r{Brightness(brightness), {1280, 1000}};
        const Account archive = r.rig.addAccount(AccountKind::local, QStringLiteral("arsiv@ornek.test"));
        Account gmail = r.rig.addAccount(AccountKind::imap, QStringLiteral("ayse@gmail.com"));
        gmail.provider = QStringLiteral("gmail");
        gmail.imapHost = QStringLiteral("imap.gmail.com");
        gmail.imapPort = 993;
        gmail.smtpHost = QStringLiteral("smtp.gmail.com");
        gmail.smtpPort = 465;
        r.rig.db->updateAccount(gmail);
        Account disabled = r.rig.addAccount(AccountKind::imap, QStringLiteral("kapali@ornek.test"), false);
        Account oauth = r.rig.addAccount(AccountKind::imap, QStringLiteral("ali@outlook.com"));
        oauth.auth = AuthType::microsoft;
        oauth.provider = QStringLiteral("outlook");
        r.rig.db->updateAccount(oauth);
        const Account service = r.rig.addAccount(AccountKind::api, QStringLiteral("ayse@tolvi.test"));
        r.rig.db->setSetting(QStringLiteral("default_sender"), QString::number(*gmail.id));
        r.rig.start();
        // The service refuses the session and the Outlook account fails: a stored error on both.
        r.rig.fake.failNext(Op::sync, FakeMailBackend::apiFailure(401, QStringLiteral("unauthorized"), QStringLiteral("Oturum süresi doldu.")));
        std::ignore = failureTextOf(r.rig.state->sync().syncAccountNow(service));
        r.rig.fake.failNext(Op::sync, FakeMailBackend::mailFailure(QStringLiteral("Sunucu yanıt vermedi")));
        std::ignore = failureTextOf(r.rig.state->sync().syncAccountNow(oauth));
        r.show(0);
        AccountsTab *view = accountsView(r);
        QVERIFY(view);
        QCOMPARE(r.find<QLabel>(QStringLiteral("accounts-count"))->text(), QStringLiteral("5 hesap"));
        auto text = [&](const QString &prefix, const Account &a) {
            QWidget *w = r.find(keyOf(prefix, a));
            if (auto *line = qobject_cast<ElidedLabel *>(w))
                return line->text();
            return qobject_cast<QLabel *>(w)->text();
        };

        QCOMPARE(text(QStringLiteral("account-badge-"), archive), QStringLiteral("Arşiv"));
        QCOMPARE(text(QStringLiteral("account-connection-"), archive), QStringLiteral("Yalnız bu bilgisayarda · Outlook'tan içe aktarıldı"));
        QCOMPARE(text(QStringLiteral("account-line-"), archive), archive.title());
        for (const QString &control : {QStringLiteral("account-star-"), QStringLiteral("account-enabled-"), QStringLiteral("account-menu-"),
                                       QStringLiteral("account-relogin-"), QStringLiteral("account-reconnect-")})
            QVERIFY2(!r.find(keyOf(control, archive)), qPrintable(control));
        QVERIFY(r.find(keyOf(QStringLiteral("account-remove-"), archive)));

        QCOMPARE(text(QStringLiteral("account-line-"), gmail), QStringLiteral("Deneme Kişi <ayse@gmail.com>"));
        QCOMPARE(text(QStringLiteral("account-badge-"), gmail), QStringLiteral("Gmail"));
        QCOMPARE(text(QStringLiteral("account-connection-"), gmail),
                 QStringLiteral("Uygulama şifresi · IMAP imap.gmail.com:993 · SMTP smtp.gmail.com:465"));
        QVERIFY(!r.find(keyOf(QStringLiteral("account-reconnect-"), gmail)));

        QCOMPARE(text(QStringLiteral("account-badge-"), disabled), QStringLiteral("IMAP"));
        QVERIFY(text(QStringLiteral("account-connection-"), disabled).endsWith(QStringLiteral("\nDevre dışı: senkron durduruldu")));
        QVERIFY(!r.find(keyOf(QStringLiteral("account-star-"), disabled))->isEnabled());
        QVERIFY(!r.find<QCheckBox>(keyOf(QStringLiteral("account-enabled-"), disabled))->isChecked());
        QCOMPARE(r.find(keyOf(QStringLiteral("account-enabled-"), disabled))->toolTip(), QStringLiteral("Devre dışı: senkron durdu, veriler korunuyor"));
        QVERIFY(!r.find<QAction>(keyOf(QStringLiteral("account-sync-"), disabled))->isEnabled());
        QVERIFY(r.find<QAction>(keyOf(QStringLiteral("account-verify-"), disabled))->isEnabled());

        QCOMPARE(text(QStringLiteral("account-badge-"), oauth), QStringLiteral("Outlook"));
        QVERIFY(text(QStringLiteral("account-connection-"), oauth).startsWith(QStringLiteral("Microsoft ile oturum açıldı · IMAP ")));
        QVERIFY(text(QStringLiteral("account-connection-"), oauth).endsWith(QStringLiteral("\n⚠ Sunucu yanıt vermedi")));
        QVERIFY(r.find(keyOf(QStringLiteral("account-reconnect-"), oauth)));

        QCOMPARE(text(QStringLiteral("account-badge-"), service), QStringLiteral("Tolvi Mail"));
        QCOMPARE(text(QStringLiteral("account-connection-"), service),
                 QStringLiteral("Doğrudan Tolvi Mail sunucusuna bağlı\n⚠ Oturum süresi doldu ya da parola değişti"));
        QVERIFY(r.find(keyOf(QStringLiteral("account-relogin-"), service)));
        QVERIFY(!r.find(keyOf(QStringLiteral("account-reconnect-"), service)));
        QCOMPARE(r.find(keyOf(QStringLiteral("account-star-"), gmail))->toolTip(), QStringLiteral("Varsayılan gönderici"));
        QCOMPARE(r.find(keyOf(QStringLiteral("account-star-"), service))->toolTip(), QStringLiteral("Varsayılan gönderici yap"));
        r.shoot(QStringLiteral("accounts"));

        // The star acts at once, the switch once its write landed; the entries are kept, not rebuilt.
        QWidget *card = r.find(keyOf(QStringLiteral("account-"), service));
        r.click(keyOf(QStringLiteral("account-star-"), service));
        QCOMPARE(r.rig.state->db().setting(QStringLiteral("default_sender")), std::optional<QString>(QString::number(*service.id)));
        QCOMPARE(r.find(keyOf(QStringLiteral("account-star-"), service))->toolTip(), QStringLiteral("Varsayılan gönderici"));
        r.click(keyOf(QStringLiteral("account-enabled-"), disabled));
        QTRY_VERIFY(r.find(keyOf(QStringLiteral("account-star-"), disabled))->isEnabled());
        QVERIFY(r.rig.db->account(*disabled.id)->enabled);
        QCOMPARE(r.find(keyOf(QStringLiteral("account-"), service)), card);

        // A failed sync now: the address and the failure in a notice, the error under the entry.
        r.rig.fake.failNext(Op::sync, FakeMailBackend::mailFailure(QStringLiteral("Bağlantı koptu")));
        r.find<QAction>(keyOf(QStringLiteral("account-sync-"), gmail))->trigger();
        QTRY_COMPARE(r.services.notices.value(0), QStringLiteral("ayse@gmail.com: Bağlantı koptu"));
        QTRY_VERIFY(text(QStringLiteral("account-connection-"), gmail).endsWith(QStringLiteral("\n⚠ Bağlantı koptu")));
    }

    // A switch the store refuses: the failure is a notice and the switch shows the stored value.
    void refusedSwitchIsANotice()
    {
        SettingsRig r;
        const Account account = r.rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ornek.test"));
        r.rig.db->db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON accounts "
                                           "BEGIN SELECT RAISE(ABORT, 'veritabanı dolu (deneme)'); END;"));
        r.rig.start();
        r.show(0);
        auto *enabled = r.find<QCheckBox>(keyOf(QStringLiteral("account-enabled-"), account));
        QVERIFY(enabled->isChecked());
        r.click(keyOf(QStringLiteral("account-enabled-"), account));
        QTRY_COMPARE(r.services.notices.value(0), QStringLiteral("ayse@ornek.test: veritabanı dolu (deneme)"));
        QVERIFY(enabled->isChecked());
        QVERIFY(r.rig.db->account(*account.id)->enabled);
        QVERIFY(r.rig.state->accounts().accounts().at(0).enabled);
    }

    // Against a real Dovecot and SMTP server: the connection test and sync now report as notices;
    // removing asks once, however often it is pressed, and takes the account and its password.
    void dovecotAccount()
    {
        DovecotServer dovecot;
        QVERIFY2(dovecot.start(), "Dovecot did not start");
        SmtpPeer smtp;
        QVERIFY2(smtp.start(), "SMTP peer did not start");
        SettingsRig r;
        r.rig.useFake = false;
        Account account = dovecot.account(Security::ssl);
        account.smtpHost = smtp.host();
        account.smtpPort = smtp.plainPort();
        account.smtpSecurity = Security::starttls;
        account.id = r.rig.db->insertAccount(account);
        wait(r.rig.store.write(account.secretKey(), dovecot.password()));
        r.show(0);
        const QString email = dovecot.user();

        r.find<QAction>(keyOf(QStringLiteral("account-verify-"), account))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(r.services.notices.value(0), email + QStringLiteral(": IMAP ve SMTP girişi başarılı"), 20000);
        r.find<QAction>(keyOf(QStringLiteral("account-sync-"), account))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(r.services.notices.value(1), email + QStringLiteral(" güncel"), 20000);

        auto *remove = r.find<QToolButton>(keyOf(QStringLiteral("account-remove-"), account));
        remove->click();
        deliverQueued();
        QCOMPARE(r.window.findChildren<QWidget *>(QStringLiteral("remove-account_dialog")).size(), 1);
        QVERIFY(!remove->isEnabled());
        AccountsTab *view = accountsView(r);
        fireAndForget(view->model().remove(*account.id), QStringLiteral("again"));
        deliverQueued();
        QCOMPARE(r.window.findChildren<QWidget *>(QStringLiteral("remove-account_dialog")).size(), 1);
        QCOMPARE(r.window.findChild<QLabel *>(QStringLiteral("remove-account_text"))->text(),
                 email + QStringLiteral(" bu bilgisayardan kaldırılır, yerel önbellek silinir. Sunucudaki maillere, rehbere ve imzalara dokunulmaz."));
        r.shoot(QStringLiteral("accounts-remove"));
        r.window.findChild<QPushButton *>(QStringLiteral("remove-account_accept"))->click();
        QTRY_VERIFY(r.rig.state->accounts().accounts().isEmpty());
        QTRY_COMPARE(r.find<QLabel>(QStringLiteral("accounts-count"))->text(), QStringLiteral("0 hesap"));
        QVERIFY(!r.rig.store.entries().contains(account.secretKey()));
        QVERIFY(!r.rig.db->account(*account.id));
    }

    // By the keyboard alone: Tab runs through an entry's controls in their order, Enter on the
    // delete button asks, and Esc closes only the question.
    void keyboard()
    {
        SettingsRig r;
        const Account account = r.rig.addAccount(AccountKind::api, QStringLiteral("ayse@tolvi.test"));
        r.show(0);
        QWidget *star = r.find(keyOf(QStringLiteral("account-star-"), account));
        star->setFocus(Qt::TabFocusReason);
        QStringList order;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(order, (QStringList{keyOf(QStringLiteral("account-enabled-"), account), keyOf(QStringLiteral("account-menu-"), account),
                                     keyOf(QStringLiteral("account-relogin-"), account), keyOf(QStringLiteral("account-remove-"), account)}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        deliverQueued();
        QVERIFY(r.window.findChild<QWidget *>(QStringLiteral("remove-account_dialog")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        deliverQueued();
        QTRY_VERIFY(!r.window.findChild<QWidget *>(QStringLiteral("remove-account_dialog")));
        QVERIFY(!r.closed());
        QCOMPARE(r.rig.state->accounts().accounts().size(), 1);
    }

    // "Vazgeç" keeps the account; the delete button works again afterwards.
    void removeDeclined()
    {
        SettingsRig r;
        const Account account = r.rig.addAccount(AccountKind::local, QStringLiteral("arsiv@ornek.test"));
        r.show(0);
        r.click(keyOf(QStringLiteral("account-remove-"), account));
        QVERIFY(r.window.findChild<QLabel *>(QStringLiteral("remove-account_text"))->text().startsWith(QStringLiteral("Deneme Kişi ve içindeki mailler")));
        r.window.findChild<QPushButton *>(QStringLiteral("remove-account_cancel"))->click();
        deliverQueued();
        QCOMPARE(r.rig.state->accounts().accounts().size(), 1);
        QVERIFY(r.find(keyOf(QStringLiteral("account-remove-"), account))->isEnabled());
    }

    // "Yeniden bağlan" through a browser that comes straight back and a token endpoint on
    // loopback: the same address says it reconnected, another address brings the state's refusal.
    void reconnect_data()
    {
        QTest::addColumn<QString>("signedIn");
        QTest::addColumn<QString>("notice");
        QTest::newRow("same address") << QStringLiteral("ALI@outlook.com") << QStringLiteral("ali@outlook.com yeniden bağlandı");
        QTest::newRow("other address") << QStringLiteral("baska@ornek.test")
                                       << QStringLiteral("Farklı bir hesapla oturum açıldı (baska@ornek.test). ali@outlook.com ile açın.");
    }
    void reconnect()
    {
        QFETCH(QString, signedIn);
        QFETCH(QString, notice);
        SettingsRig r;
        FakeHttpServer tokens;
        answerTokensAs(tokens, signedIn);
        ReturningBrowser browser;
        r.rig.db->setSetting(QStringLiteral("oauth.microsoft.client_id"), QStringLiteral("ms-kimlik"));
        Account account = r.rig.addAccount(AccountKind::imap, QStringLiteral("ali@outlook.com"));
        account.auth = AuthType::microsoft;
        r.rig.db->updateAccount(account);
        AppStateOptions options = r.rig.options();
        signInThrough(options, AuthType::microsoft, tokens, browser);
        r.rig.start(std::move(options));
        r.show(0);
        r.click(keyOf(QStringLiteral("account-reconnect-"), account));
        QTRY_COMPARE_WITH_TIMEOUT(r.services.notices.value(0), notice, 20000);
        QCOMPARE(browser.opened, 1);
    }

    // Signing in again on the fake of our service: a wrong password keeps the dialog open with
    // the service's message; the right one closes it and ends the wait for a new sign-in.
    void relogin()
    {
        SettingsRig r;
        r.rig.service.addAccount(QStringLiteral("ayse@tolvi.test"), QStringLiteral("dogru-parola"));
        const Account account = r.rig.addAccount(AccountKind::api, QStringLiteral("ayse@tolvi.test"));
        r.rig.start();
        r.rig.fake.failNext(Op::sync, FakeMailBackend::apiFailure(401, QStringLiteral("unauthorized"), QStringLiteral("Oturum süresi doldu.")));
        std::ignore = failureTextOf(r.rig.state->sync().syncAccountNow(account));
        QVERIFY(r.rig.state->accounts().reloginNeeded().contains(*account.id));
        r.show(0);
        r.click(keyOf(QStringLiteral("account-relogin-"), account));
        auto *field = r.window.findChild<QLineEdit *>(QStringLiteral("relogin-password"));
        QVERIFY(field);
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, QStringLiteral("yanlis"));
        QTest::keyClick(field, Qt::Key_Return);
        auto *failure = r.window.findChild<QLabel *>(QStringLiteral("relogin-failure"));
        QTRY_VERIFY(failure->isVisible());
        QCOMPARE(failure->text(), QStringLiteral("E-posta adresi veya parola hatalı."));
        r.shoot(QStringLiteral("accounts-relogin"));
        field->setText(QStringLiteral("dogru-parola"));
        r.window.findChild<QPushButton *>(QStringLiteral("relogin-sign-in"))->click();
        QTRY_VERIFY(!r.window.findChild<QLineEdit *>(QStringLiteral("relogin-password")));
        QVERIFY(!r.rig.state->accounts().reloginNeeded().contains(*account.id));
        QTRY_VERIFY(!r.find<QLabel>(keyOf(QStringLiteral("account-connection-"), account))->text().contains(QStringLiteral("⚠")));
        QVERIFY(!r.closed()); // the settings dialog stays
    }

    // A secret an older build kept in the settings moves to the secure store and leaves no copy in
    // the database or its log; saving trims, deletes what is blank and says "Kaydedildi" only after
    // the secure store took the secret.
    void signInClients()
    {
        SettingsRig r;
        const QString secret = QStringLiteral("GOCSPX-eski-gizli-anahtar-1234567890");
        r.rig.db->setSetting(QLatin1String(oauth_keys::kGoogleClientId), QStringLiteral("123.apps.googleusercontent.com"));
        r.rig.db->setSetting(QLatin1String(oauth_keys::kGoogleClientSecret), secret);
        r.show(0);
        auto *secretField = r.find<QLineEdit>(QStringLiteral("oauth-google-secret"));
        AccountsTab *view = accountsView(r);
        QTRY_VERIFY(view->model().card().loaded);
        QCOMPARE(view->model().card().failure, QString());
        QCOMPARE(secretField->text(), secret);
        QCOMPARE(r.rig.store.entries().value(QLatin1String(oauth_keys::kGoogleClientSecret)), secret);
        QCOMPARE(r.rig.state->db().setting(QLatin1String(oauth_keys::kGoogleClientSecret)), std::nullopt);
        QVERIFY(!storeBytes(r.rig.dataDir.path()).contains(secret.toUtf8()));
        QVERIFY(view->model().card().googleSet);
        QVERIFY(!view->model().card().microsoftSet);

        r.click(QStringLiteral("oauth-clients-expand"));
        QCOMPARE(secretField->echoMode(), QLineEdit::Password);
        r.shoot(QStringLiteral("accounts-clients"));
        r.find<QLineEdit>(QStringLiteral("oauth-google-id"))->setText(QStringLiteral("   "));
        secretField->setText(QStringLiteral("  yeni-gizli  "));
        r.find<QLineEdit>(QStringLiteral("oauth-microsoft-id"))->setText(QStringLiteral(" 0000-1111 "));
        r.click(QStringLiteral("oauth-save"));
        QTRY_COMPARE(r.find<QLabel>(QStringLiteral("oauth-saved"))->text(), QStringLiteral("Kaydedildi"));
        QCOMPARE(r.rig.state->db().setting(QLatin1String(oauth_keys::kGoogleClientId)), std::nullopt);
        QCOMPARE(r.rig.state->db().setting(QLatin1String(oauth_keys::kMicrosoftClientId)), std::optional<QString>(QStringLiteral("0000-1111")));
        QCOMPARE(r.rig.store.entries().value(QLatin1String(oauth_keys::kGoogleClientSecret)), QStringLiteral("yeni-gizli"));
        QVERIFY(!view->model().card().googleSet);
        QVERIFY(view->model().card().microsoftSet);

        // The secure store refuses: its failure shows, not "Kaydedildi".
        secretField->clear();
        r.rig.store.failNextCall(QStringLiteral("anahtarlık kilitli"));
        r.click(QStringLiteral("oauth-save"));
        QTRY_VERIFY(r.find(QStringLiteral("oauth-failure"))->isVisible());
        QCOMPARE(r.find<QLabel>(QStringLiteral("oauth-failure"))->text(), QStringLiteral("Güvenli depodan silinemedi: anahtarlık kilitli"));
        QVERIFY(!r.find(QStringLiteral("oauth-saved"))->isVisible());
        QVERIFY(r.rig.store.entries().contains(QLatin1String(oauth_keys::kGoogleClientSecret)));
        // Saved again with an empty secret, by the keyboard: it leaves the secure store, and the
        // focus is on "Kaydet" again once the button is enabled after its save.
        auto *save = r.find<QPushButton>(QStringLiteral("oauth-save"));
        save->setFocus(Qt::TabFocusReason);
        QTest::keyClick(save, Qt::Key_Space);
        QTRY_VERIFY(r.find(QStringLiteral("oauth-saved"))->isVisible());
        QVERIFY(!r.rig.store.entries().contains(QLatin1String(oauth_keys::kGoogleClientSecret)));
        QVERIFY(!r.find(QStringLiteral("oauth-failure"))->isVisible());
        QTRY_VERIFY(save->isEnabled());
        QVERIFY(save->hasFocus());
    }

    // The secure store could not be read: its failure shows, and saving the ids with the secret's
    // field left empty does not delete the secret nobody saw.
    void unreadSecretKept()
    {
        SettingsRig r;
        wait(r.rig.store.write(QLatin1String(oauth_keys::kGoogleClientSecret), QStringLiteral("sakli-gizli")));
        r.rig.store.failNextCall(QStringLiteral("anahtarlık kilitli"));
        r.show(0);
        AccountsTab *view = accountsView(r);
        QTRY_VERIFY(view->model().card().loaded);
        QCOMPARE(view->model().card().failure, QStringLiteral("Güvenli depo okunamadı: anahtarlık kilitli"));
        r.click(QStringLiteral("oauth-clients-expand"));
        r.find<QLineEdit>(QStringLiteral("oauth-google-id"))->setText(QStringLiteral("456.apps.googleusercontent.com"));
        r.click(QStringLiteral("oauth-save"));
        QTRY_VERIFY(r.find(QStringLiteral("oauth-saved"))->isVisible());
        QCOMPARE(r.rig.store.entries().value(QLatin1String(oauth_keys::kGoogleClientSecret)), QStringLiteral("sakli-gizli"));
        QCOMPARE(r.rig.state->db().setting(QLatin1String(oauth_keys::kGoogleClientId)),
                 std::optional<QString>(QStringLiteral("456.apps.googleusercontent.com")));
    }
};

QTEST_MAIN(TestUiSettingsAccounts)
#include "test_ui_settings_accounts.moc"
