// The add-account wizard's flows without widgets: every route against real peers (our service's
// fake, Dovecot and the SMTP server, a local OAuth token endpoint), their failures and texts,
// duplicates and retries, and a wizard closed while a flow waits.
#include "wizard_rig.h"

#include "auth/oauth_tokens.h"
#include "platform/secure_store.h"
#include "core/timed_wait.h"
#include "state/accounts_state.h"
#include "state/sync_engine.h"

#include <QTest>

using namespace wizard_test;

namespace {


// A QList copy of kConnectSteps, so it compares directly with a snapshot's doneSteps. The
// comparison covers order and length: a flow passes only when it has finished every step, in the
// order of kConnectSteps.
const QList<ConnectStep> kAllSteps{kConnectSteps.begin(), kConnectSteps.end()};

} // namespace

// The tests drive AccountWizard by its methods and read the result from two sides: snapshot() for
// what a screen would show, and the rig's database, secret store and service requests for what was
// really kept or sent. Each test builds a WizardRig of its own, so no account or request carries
// over between data rows. Where a flow's task is at hand the test waits for it; after submit(),
// which hands back nothing to wait for here, it polls with QTRY macros or holds the flow on
// purpose.
class TestUiWizardFlows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Checks that answer before anything leaves the machine: no DNS question, no request to the
    // service, the step unchanged.
    void refusedBeforeAnyCall_data()
    {
        // The route column picks both the form that is opened and the call that starts the flow.
        // The plain literals in the rows become QString through QTest's own overload of <<, so
        // they fit only columns declared as QString.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        const QString both = QStringLiteral("E-posta adresinizi ve şifrenizi girin.");
        const QString added = QStringLiteral("Bu hesap zaten ekli.");
        const QString notAppPassword = QStringLiteral(
            "Bu bir uygulama şifresi gibi görünmüyor. Uygulama şifresi 16 harften oluşur (örnek: abcd efgh ijkl "
            "mnop). Gmail şifrenizi değil, Google'ın oluşturduğu şifreyi yapıştırın.");
        // Each row breaks one rule and keeps the rest of the input valid, so the expected text can
        // come from that rule alone. Here the address has its @ but its domain "ornek" has no dot.
        QTest::newRow("no dot after @") << "start" << "ayse@ornek" << "parola" << both;
        QTest::newRow("space inside") << "start" << "ay se@ornek.test" << "parola" << both;
        QTest::newRow("no password") << "start" << "ayse@ornek.test" << "" << both;
        QTest::newRow("stored, other case and spaces") << "start" << "  Kayitli@Ornek.TEST " << "parola" << added;
        QTest::newRow("imap form, stored") << "imap" << "kayitli@ornek.test" << "parola" << added;
        QTest::newRow("yandex, blank app password") << "yandex" << "ayse@yandex.com" << "   " << QStringLiteral("Adresi ve uygulama şifresini girin.");
        // The rows stand around the rule of 16 letters: 4+4+4+3 is 15, 4+4+4+5 is 17, and the last
        // one has 16 characters of which one is the digit 0. Separators do not count, whether
        // spaces or hyphens, and counting characters without looking at their kind would accept
        // the digit row.
        QTest::newRow("gmail, 15 letters") << "gmail" << "ayse@gmail.com" << "abcd efgh ijkl mno" << notAppPassword;
        QTest::newRow("gmail, 17 letters") << "gmail" << "ayse@gmail.com" << "abcd-efgh-ijkl-mnopq" << notAppPassword;
        QTest::newRow("gmail, digits") << "gmail" << "ayse@gmail.com" << "abcd efgh ijkl mn0p" << notAppPassword;
        QTest::newRow("servers, stored") << "servers" << "KAYITLI@ornek.test" << "parola" << added;
    }

    void refusedBeforeAnyCall()
    {
        QFETCH(QString, route);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, error);
        WizardRig w;
        // Stored for every row, not just the duplicate ones, so the final count of one account
        // means the same in each: nothing was added and nothing was removed.
        w.rig.addAccount(AccountKind::imap, QStringLiteral("kayitli@ornek.test"));
        AccountWizard &wizard = w.open();
        // The "start" and "servers" routes open no provider. The dereference relies on
        // mailProviderFromKey knowing the key, which is why just the three provider keys get here.
        if (route == QLatin1String("imap") || route == QLatin1String("yandex") || route == QLatin1String("gmail"))
            wizard.openProvider(*mailProviderFromKey(route));
        // Taken after the form is opened and before anything is typed, so the later comparison
        // shows that the refusal left the user on the very step where they pressed the button.
        const WizardStep step = wizard.snapshot().step;
        w.type(email, password);
        // connectServers() is called directly because submit() acts for the step being shown, and
        // this route has not gone through discovery to the servers step. It shows that the
        // duplicate check also holds at that entry.
        if (route == QLatin1String("servers"))
            wait(wizard.connectServers());
        else
            wizard.submit();
        QTRY_COMPARE(wizard.snapshot().errorText, std::optional<QString>(error));
        QCOMPARE(wizard.snapshot().step, step);
        QVERIFY(!wizard.snapshot().busy);
        // The lookup counter and the service's request list are the two ways out of the machine
        // that this test watches. Both have to be untouched, since an error text alone could also
        // appear after a call had been made.
        QCOMPARE(w.lookups, 0);
        QVERIFY(w.rig.service.requests().isEmpty());
        QCOMPARE(w.rig.db->accounts().size(), 1);
    }

    // Our service: the address typed with capitals and spaces is stored lower-cased, the name
    // comes from the service's record, the keep-session choice is kept, all five steps end done,
    // the password is emptied and the wizard closes by itself.
    void serviceRoute()
    {
        WizardRig w;
        w.rig.service.addAccount(QStringLiteral("ayse@tolvi.test"), QStringLiteral("parola"), QStringLiteral("Ayşe Yılmaz"));
        w.setMx(QStringLiteral("tolvi.test"), QStringLiteral("mail.tolvi.com.tr"));
        // Eight accounts, eski0 to eski7, make the new one the ninth. That is what the colour
        // check further down depends on; another number here would need another expected colour.
        for (int i = 0; i < 8; ++i)
            w.rig.addAccount(AccountKind::imap, QStringLiteral("eski%1@ornek.test").arg(i));
        AccountWizard &wizard = w.open();
        // The spy is connected before the flow starts, because a closeRequested sent while
        // smartAdd() is being waited for would otherwise be missed.
        QSignalSpy closing(&wizard, &AccountWizard::closeRequested);
        w.type(QStringLiteral(" Ayse@Tolvi.TEST "), QStringLiteral("parola"));
        wizard.setKeepSession(false);
        wait(wizard.smartAdd());

        const QList<Account> stored = w.accountsOf(QStringLiteral("ayse@tolvi.test"));
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].email, QStringLiteral("ayse@tolvi.test"));
        QCOMPARE(stored[0].kind, AccountKind::api);
        QCOMPARE(stored[0].provider, QStringLiteral("tolvi"));
        QCOMPARE(stored[0].displayName, QStringLiteral("Ayşe Yılmaz"));
        QVERIFY(!stored[0].keepSession);
        QCOMPARE(stored[0].colorValue, qint64(0xFF2563EB)); // the ninth account: the palette again
        // The account row and its session token live in different places. The token has to be in
        // the secret store under the key that the stored row itself gives, or the account could
        // not find its session later.
        QVERIFY(w.rig.store.entries().contains(stored[0].tokenKey()));
        const WizardSnapshot &s = wizard.snapshot();
        QCOMPARE(s.doneSteps, kAllSteps);
        QCOMPARE(s.readyAddress, QStringLiteral("ayse@tolvi.test"));
        QCOMPARE(wizard.title(), QStringLiteral("Hesap hazır"));
        QVERIFY(s.fields.password.isEmpty());
        // Closing comes apart from the end of the task, so it is polled for. The checks on the
        // finished view stand before it and do not depend on when the signal arrives.
        QTRY_COMPARE(closing.size(), 1);
    }

    // Refusals of the service come back to the start step with their message, the address
    // kept and the password emptied; nothing is stored.
    void serviceFailures_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("geoBlocked");
        QTest::addColumn<QString>("error");
        // The first row has a known address with a wrong password, the next two have addresses the
        // service does not hold. Those two differ only in their domain: gmail.com makes the advice
        // name the Gmail choice in place of the general IMAP one.
        QTest::newRow("wrong password") << "ayse@tolvi.test" << "yanlis" << false
                                        << QStringLiteral("E-posta adresi veya şifre hatalı.");
        QTest::newRow("not hosted") << "ali@baska.test" << "parola" << false
                                    << QStringLiteral("Bu adres Tolvi Mail altyapısında görünmüyor. \"Başka bir hesap türü › "
                                                      "Diğer (IMAP)\" ile ekleyebilirsiniz.");
        QTest::newRow("not hosted, a Gmail address") << "ali@gmail.com" << "parola" << false
                                                     << QStringLiteral("Bu adres Tolvi Mail altyapısında görünmüyor. \"Gmail\" "
                                                                       "seçeneğiyle ekleyebilirsiniz.");
        // Address and password are both right here, so the refusal can come only from the
        // geographic block set on the service.
        QTest::newRow("abroad") << "ayse@tolvi.test" << "parola" << true
                                << QStringLiteral("Bu hesaba yalnız Türkiye'den erişilebiliyor. Yurt dışındaysanız firmanızın "
                                                  "yöneticisinden yurt dışı erişimini açmasını isteyin.");
    }

    void serviceFailures()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, geoBlocked);
        QFETCH(QString, error);
        WizardRig w;
        w.rig.service.addAccount(QStringLiteral("ayse@tolvi.test"), QStringLiteral("parola"));
        w.rig.service.setGeoBlocked(geoBlocked);
        AccountWizard &wizard = w.open();
        w.type(email, password);
        // addTolvi() is started directly in place of smartAdd(), so the address is put to our
        // service whatever its domain, the Gmail one included. No mail host has to be set up for
        // these rows.
        wait(wizard.addTolvi());
        const WizardSnapshot &s = wizard.snapshot();
        QCOMPARE(s.errorText, std::optional<QString>(error));
        QCOMPARE(s.step, WizardStep::start);
        QVERIFY(!s.busy);
        // The address must still be exactly as typed, so the user corrects it or retypes just the
        // password, which is emptied after a refusal.
        QCOMPARE(s.fields.email, email);
        QVERIFY(s.fields.password.isEmpty());
        QVERIFY(w.rig.db->accounts().isEmpty());
    }

    // A domain whose mail host is not found: the password goes to our service only after the
    // user agreed.
    void unknownDomainAsksFirst_data()
    {
        QTest::addColumn<bool>("agree");
        QTest::newRow("declined") << false;
        QTest::newRow("agreed") << true;
    }

    // No mail host is set for bilinmeyen.test, which is what leads smartAdd() to the question. The
    // service does know the address, so in the agreed row the sign-in succeeds, and in the
    // declined row nothing but the answer stands in its way.
    void unknownDomainAsksFirst()
    {
        QFETCH(bool, agree);
        WizardRig w;
        w.rig.service.addAccount(QStringLiteral("ayse@bilinmeyen.test"), QStringLiteral("parola"));
        // The rig answers the wizard's question with this value, so it has to be set before the
        // flow starts.
        w.confirmAnswer = agree;
        AccountWizard &wizard = w.open();
        w.type(QStringLiteral("ayse@bilinmeyen.test"), QStringLiteral("parola"));
        wait(wizard.smartAdd());
        QCOMPARE(w.questions.size(), 1);
        // One comparison covers both rows: declined expects an empty request list, agreed expects
        // a list that is not empty.
        QCOMPARE(w.rig.service.requests().isEmpty(), !agree);
        QCOMPARE(w.accountsOf(QStringLiteral("ayse@bilinmeyen.test")).size(), agree ? 1 : 0);
        // Declining is no failed sign-in: the password stays in the form, unlike after a refusal
        // by the service, so the user can go on with another kind of account without typing it
        // again.
        if (!agree) {
            QCOMPARE(wizard.snapshot().step, WizardStep::start);
            QVERIFY(!wizard.snapshot().busy);
            QCOMPARE(wizard.snapshot().fields.password, QStringLiteral("parola"));
        }
    }

    // Smart add of an address on an IMAP server found by autoconfiguration: a wrong password
    // fails on the servers step, the right one adds the account, which syncs its inbox from
    // Dovecot.
    void discoveredImapServer()
    {
        DovecotServer dovecot;
        QVERIFY2(dovecot.start(), "Dovecot did not start");
        SmtpPeer smtp;
        QVERIFY2(smtp.start(), "SMTP peer did not start");
        // Delivered before the account exists, so the first sync after adding has a mail to find.
        QVERIFY(dovecot.deliver(QStringLiteral("INBOX"), rawMail(QStringLiteral("Teklif talebi"))));
        WizardRig w;
        w.serveDiscoveredPeers(dovecot, smtp);
        AccountWizard &wizard = w.open();

        w.type(QStringLiteral("Ayse@Example.com"), QStringLiteral("Yanlis-Parola"));
        wait(wizard.smartAdd());
        QCOMPARE(wizard.snapshot().step, WizardStep::servers);
        // Only the start and the end of the message are compared. The part between them tells the
        // connection's own failure, whose wording this test leaves open.
        QVERIFY2(wizard.snapshot().errorText.value_or(QString()).startsWith(QStringLiteral("Otomatik ayarlarla bağlanılamadı: ")),
                 qPrintable(wizard.snapshot().errorText.value_or(QString())));
        QVERIFY(wizard.snapshot().errorText->endsWith(QStringLiteral("\nAyarları kontrol edip yeniden deneyin.")));
        QCOMPARE(wizard.snapshot().fields.imapHost, dovecot.host());
        QCOMPARE(wizard.snapshot().serverLabel, std::optional<QString>(QStringLiteral("Örnek Posta")));
        QCOMPARE(wizard.snapshot().fields.name, QStringLiteral("ayse"));
        QVERIFY(w.rig.db->accounts().isEmpty());

        // setFields() takes the whole set, so the snapshot's fields are copied and just the
        // password is replaced. The hosts and ports that discovery filled in stay, and the second
        // try tests the same servers with the right password.
        WizardFields fields = wizard.snapshot().fields;
        fields.password = dovecot.password();
        wizard.setFields(fields);
        wait(wizard.connectServers());
        QCOMPARE(wizard.snapshot().errorText, std::nullopt);
        QCOMPARE(wizard.snapshot().doneSteps, kAllSteps);
        const QList<Account> stored = w.accountsOf(dovecot.user());
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].email, dovecot.user());
        QCOMPARE(stored[0].provider, QStringLiteral("imap"));
        QCOMPARE(stored[0].imapPort, qint64(dovecot.tlsPort()));
        QCOMPARE(w.rig.store.entries().value(stored[0].secretKey()), dovecot.password());
        // The account is stored before its mail is there, since syncing goes on after the wizard's
        // task has ended. The inbox folder is awaited first and the listed mail second, so a
        // timeout tells which of the two did not come.
        QTRY_VERIFY_WITH_TIMEOUT(w.rig.db->folderIdByRole(*stored[0].id, FolderRole::inbox).has_value(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!w.rig.state->list().mails().isEmpty(), 20000);
        QCOMPARE(w.rig.state->list().mails().first().subject, QStringLiteral("Teklif talebi"));
    }

    // What discovery found is shown before the password is sent when it is doubtful (an
    // unencrypted server, a host outside the address's domain); nothing found gives the usual
    // host names with a hint.
    void doubtfulOrMissingSettingsAreShownFirst_data()
    {
        // An empty document makes the test serve no autoconfiguration at all, which stands for a
        // search without a result.
        QTest::addColumn<QByteArray>("xml"); // empty: nothing found
        QTest::addColumn<QString>("imapHost");
        QTest::addColumn<int>("imapSecurity");
        QTest::addColumn<QString>("info");
        const QString doubt = QStringLiteral("Bulunan ayarlar şifrelenmemiş bir bağlantı ya da adresinizin alanı dışında bir "
                                             "sunucu içeriyor. Şifreniz gönderilmeden önce ayarları denetleyin.");
        // Both servers use SSL here, so only their host names raise the doubt. The next row is the
        // other way round: the hosts lie in the address's domain and SMTP uses STARTTLS, and the
        // plain IMAP side alone is enough.
        QTest::newRow("outside the domain")
            << autoconfigXml(QStringLiteral("example.com"), QStringLiteral("imap.baska-saglayici.test"), 993, QStringLiteral("SSL"),
                             QStringLiteral("smtp.baska-saglayici.test"), 465, QStringLiteral("SSL"))
            << "imap.baska-saglayici.test" << int(Security::ssl) << doubt;
        QTest::newRow("unencrypted")
            << autoconfigXml(QStringLiteral("example.com"), QStringLiteral("imap.example.com"), 143, QStringLiteral("plain"),
                             QStringLiteral("smtp.example.com"), 587, QStringLiteral("STARTTLS"))
            << "imap.example.com" << int(Security::none) << doubt;
        QTest::newRow("nothing found") << QByteArray() << "mail.example.com" << int(Security::ssl)
                                       << QStringLiteral("Sunucu ayarları otomatik bulunamadı. Sağlayıcınızın verdiği ayarları girin.");
    }

    void doubtfulOrMissingSettingsAreShownFirst()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, imapHost);
        QFETCH(int, imapSecurity);
        QFETCH(QString, info);
        WizardRig w;
        // The domain gets a mail host that is not ours, so smartAdd() goes on to look for server
        // settings and does not stop to ask about an unknown domain.
        w.setMx(QStringLiteral("example.com"), QStringLiteral("mx.example.com"));
        if (!xml.isEmpty())
            w.serveAutoconfig(QStringLiteral("example.com"), xml);
        AccountWizard &wizard = w.open();
        w.type(QStringLiteral("ayse@example.com"), QStringLiteral("parola"));
        wait(wizard.smartAdd());
        const WizardSnapshot &s = wizard.snapshot();
        QCOMPARE(s.step, WizardStep::servers);
        QVERIFY(!s.busy);
        QCOMPARE(s.infoText, std::optional<QString>(info));
        QCOMPARE(s.errorText, std::nullopt);
        QVERIFY(s.doneSteps.isEmpty()); // no connection was tried
        QCOMPARE(s.fields.imapHost, imapHost);
        // The data column holds the enum as an int, so the snapshot's value is converted for the
        // comparison too.
        QCOMPARE(int(s.imapSecurity), imapSecurity);
        QCOMPARE(s.fields.username, QStringLiteral("ayse@example.com"));
        if (xml.isEmpty()) {
            QCOMPARE(s.fields.smtpHost, QStringLiteral("mail.example.com"));
            QCOMPARE(s.fields.imapPort, QStringLiteral("993"));
            QCOMPARE(s.fields.smtpPort, QStringLiteral("465"));
            QCOMPARE(s.smtpSecurity, Security::ssl);
        }
    }

    // Security "none" sends the password in the clear: refused for a server on the network,
    // allowed on this machine (Dovecot's plain listener).
    void unencryptedOnlyOnLoopback_data()
    {
        QTest::addColumn<bool>("loopback");
        QTest::newRow("network host") << false;
        QTest::newRow("loopback") << true;
    }

    // Both rows ask for the same unencrypted connection and differ in the IMAP host alone, so the
    // host decides the outcome.
    void unencryptedOnlyOnLoopback()
    {
        QFETCH(bool, loopback);
        DovecotServer dovecot;
        QVERIFY2(dovecot.start(), "Dovecot did not start");
        SmtpPeer smtp;
        QVERIFY2(smtp.start(), "SMTP peer did not start");
        WizardRig w;
        AccountWizard &wizard = w.open();
        w.typeServers(dovecot, smtp, Security::none, loopback ? QStringLiteral("127.0.0.1") : QStringLiteral("imap.example.com"));
        wait(wizard.connectServers());
        if (!loopback) {
            QVERIFY(wizard.snapshot().errorText.value_or(QString()).startsWith(
                QStringLiteral("Şifreniz şifrelenmemiş bir bağlantıdan gönderilmez.")));
            // No finished step shows that the refusal came before a connection was made, and so
            // before the password could travel.
            QVERIFY(wizard.snapshot().doneSteps.isEmpty());
            QVERIFY(w.rig.db->accounts().isEmpty());
            return;
        }
        QCOMPARE(wizard.snapshot().errorText, std::nullopt);
        QCOMPARE(w.accountsOf(dovecot.user()).size(), 1);
    }

    // A stored account of the address whose last sync failed is added again in its own row: a wrong
    // password first changes nothing (and the servers form stays as typed); then its servers and
    // password are new while its id, colour, name, signature and contact stay. One that works
    // is refused.
    void retryTakesAFailedAccountsPlace_data()
    {
        // The account can count as failed in two ways: by an error kept in its database row, or by
        // a refusal known only to the running state. Either one lets the address be added again;
        // the "working" row has neither and is a plain duplicate.
        QTest::addColumn<QString>("how");
        QTest::newRow("failed sync") << "stored error";
        QTest::newRow("server refused in this run") << "refused";
        QTest::newRow("working") << "working";
    }

    void retryTakesAFailedAccountsPlace()
    {
        QFETCH(QString, how);
        const bool failed = how != QLatin1String("working");
        DovecotServer dovecot;
        QVERIFY2(dovecot.start(), "Dovecot did not start");
        SmtpPeer smtp;
        QVERIFY2(smtp.start(), "SMTP peer did not start");
        WizardRig w;
        Account old = w.rig.addAccount(AccountKind::imap, dovecot.user());
        old.colorValue = 0xFF9333EA; // not the colour a new account would take
        w.rig.db->updateAccount(old);
        // Leaves the things tied to this account's id that keptHere() looks for at the end. They
        // survive only if the row is reused, so they tell a renewed account from one that was
        // deleted and added again.
        w.keepHere(*old.id);
        wait(w.rig.store.write(old.secretKey(), QStringLiteral("eski-parola")));
        if (how == QLatin1String("stored error"))
            w.rig.db->markAccountSync(*old.id, QStringLiteral("Sunucuya ulaşılamadı"));
        AccountWizard &wizard = w.open();
        if (how == QLatin1String("refused")) { // a refused connection leaves the row's last error
            // The fake is switched off for this single sync, so the sync meets the refused
            // connection, and switched on again before the wizard goes on. The check on lastError
            // proves that the database says nothing of the failure, so the wizard has to learn of
            // it from the running state.
            w.rig.useFake = false;
            QVERIFY(failureTextOf(w.rig.state->sync().syncAccountNow(old)).has_value());
            QCOMPARE(w.rig.db->account(*old.id)->lastError, std::nullopt);
            w.rig.useFake = true;
        }
        w.typeServers(dovecot, smtp);
        if (!failed) {
            wait(wizard.connectServers());
            QCOMPARE(wizard.snapshot().errorText, std::optional<QString>(QStringLiteral("Bu hesap zaten ekli.")));
            QCOMPARE(w.accountsOf(dovecot.user()).size(), 1);
            return;
        }
        wizard.openProvider(MailProvider::imap); // the servers form, as "Devam" opens it
        wait(wizard.discoverImap());
        QCOMPARE(wizard.snapshot().step, WizardStep::servers);
        // Typed again because opening the provider and running discovery work on the same fields.
        // From here the form holds the real peers once more, and only the password is then made
        // wrong.
        w.typeServers(dovecot, smtp);
        WizardFields wrong = wizard.snapshot().fields;
        wrong.password = QStringLiteral("yanlis");
        wizard.setFields(wrong);
        wait(wizard.connectServers());
        QVERIFY(wizard.snapshot().errorText.has_value());
        QCOMPARE(wizard.snapshot().step, WizardStep::servers);
        // The form keeps the port the user typed while the stored row still has its old port 1 and
        // its old password. A failed try must write neither the row nor the secret, or an account
        // that could recover by itself would be damaged.
        QCOMPARE(wizard.snapshot().fields.imapPort, QString::number(dovecot.tlsPort()));
        QCOMPARE(w.rig.db->account(*old.id)->imapPort, qint64(1));
        QCOMPARE(w.rig.store.entries().value(old.secretKey()), QStringLiteral("eski-parola"));

        w.typeServers(dovecot, smtp);
        wait(wizard.connectServers());
        QCOMPARE(wizard.snapshot().errorText, std::nullopt);
        QCOMPARE(wizard.snapshot().readyAddress, dovecot.user());
        const QList<Account> stored = w.accountsOf(dovecot.user());
        QCOMPARE(stored.size(), 1);
        // The same id together with the new port and password is the whole point: the row was
        // updated in place, so whatever refers to the id still finds its account.
        QCOMPARE(stored[0].id, old.id);
        QCOMPARE(stored[0].colorValue, qint64(0xFF9333EA));
        QCOMPARE(stored[0].displayName, old.displayName);
        QCOMPARE(stored[0].lastError, std::nullopt);
        QCOMPARE(stored[0].imapPort, qint64(dovecot.tlsPort()));
        QCOMPARE(w.rig.store.entries().value(old.secretKey()), dovecot.password());
        QVERIFY(w.keptHere(*old.id));
    }

    // A failed sign-in at our service beside a stored account of the address that failed (of
    // another kind): the account, its mail, signature, contact and password all stay. The right
    // password then replaces it.
    void failedServiceSignInKeepsTheStoredAccount_data()
    {
        // The two rows fail at different points: one gets an answer from the service, the other
        // finds nobody there. In both the old account must outlive the attempt, so it may be
        // replaced only after a sign-in has succeeded.
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<QString>("error");
        QTest::newRow("wrong password") << false << QStringLiteral("E-posta adresi veya şifre hatalı.");
        QTest::newRow("service unreachable")
            << true << QStringLiteral("Tolvi Mail sunucusuna ulaşılamadı. İnternet bağlantınızı kontrol edip tekrar deneyin.");
    }

    void failedServiceSignInKeepsTheStoredAccount()
    {
        QFETCH(bool, unreachable);
        QFETCH(QString, error);
        WizardRig w;
        const QString address = QStringLiteral("ayse@tolvi.test");
        w.rig.service.addAccount(address, QStringLiteral("parola"));
        w.setMx(QStringLiteral("tolvi.test"), QStringLiteral("mail.tolvi.com.tr"));
        const Account old = w.rig.addAccount(AccountKind::imap, address);
        const qint64 mail = w.rig.addMail(*old.id, QStringLiteral("Eski posta"));
        w.keepHere(*old.id);
        wait(w.rig.store.write(old.secretKey(), QStringLiteral("eski-parola")));
        // The recorded failure keeps the address from being refused as already added. Without it
        // the flow would end before it reached the sign-in that this test is about.
        w.rig.db->markAccountSync(*old.id, QStringLiteral("Sunucuya ulaşılamadı"));
        AccountWizard &wizard = w.open();
        // Stopped only after the wizard is open, just before the attempt, so the sign-in itself is
        // what fails.
        if (unreachable)
            w.rig.service.stop();
        w.type(address, QStringLiteral("yanlis"));
        wait(wizard.smartAdd());
        QCOMPARE(wizard.snapshot().errorText, std::optional<QString>(error));
        QCOMPARE(wizard.snapshot().step, WizardStep::start);
        QCOMPARE(w.accountsOf(address).size(), 1);
        QCOMPARE(w.accountsOf(address)[0].id, old.id);
        QVERIFY(w.rig.db->mail(mail).has_value());
        QVERIFY(w.keptHere(*old.id));
        QCOMPARE(w.rig.store.entries().value(old.secretKey()), QStringLiteral("eski-parola"));
        if (unreachable)
            return;

        w.type(address, QStringLiteral("parola"));
        wait(wizard.smartAdd());
        QCOMPARE(wizard.snapshot().errorText, std::nullopt);
        const QList<Account> stored = w.accountsOf(address);
        QCOMPARE(stored.size(), 1);
        // The kind changes from IMAP to our service, and the old account's password leaves the
        // secret store with it. A secret left behind would belong to no account.
        QCOMPARE(stored[0].kind, AccountKind::api);
        QVERIFY(!w.rig.store.entries().contains(old.secretKey()));
    }

    // A failed test from the servers form returns to it with what the user typed; discovery run
    // again ("Devam" after going back) fills only the fields the user left alone.
    void failedTestReturnsToTheServersForm()
    {
        WizardRig w;
        AccountWizard &wizard = w.open();
        wizard.openProvider(MailProvider::imap);
        w.type(QStringLiteral("ayse@example.com"), QStringLiteral("parola"));
        wait(wizard.discoverImap());
        QCOMPARE(wizard.snapshot().step, WizardStep::servers);
        QCOMPARE(wizard.snapshot().fields.imapHost, QStringLiteral("mail.example.com"));
        // Host, port and SMTP host are changed, the SMTP port is not. That one untouched field
        // later shows whether discovery tells typed values from its own. Port 1 on this machine
        // makes the connection test fail without any outside server.
        WizardFields typed = wizard.snapshot().fields;
        typed.imapHost = QStringLiteral("127.0.0.1");
        typed.imapPort = QStringLiteral("1");
        typed.smtpHost = QStringLiteral("127.0.0.1");
        wizard.setFields(typed);
        wizard.setImapSecurity(Security::starttls);
        wait(wizard.connectServers());
        // This reference is read again after the second discovery, so the test relies on
        // snapshot() returning the wizard's live state and not a copy.
        const WizardSnapshot &s = wizard.snapshot();
        QCOMPARE(s.step, WizardStep::servers);
        QVERIFY(s.errorText.has_value());
        QVERIFY(!s.busy);
        QCOMPARE(s.fields.imapHost, typed.imapHost);
        QCOMPARE(s.fields.imapPort, typed.imapPort);
        QCOMPARE(s.fields.smtpHost, typed.smtpHost);
        QCOMPARE(s.imapSecurity, Security::starttls);
        QCOMPARE(s.fields.password, typed.password);
        QVERIFY(w.rig.db->accounts().isEmpty());

        wizard.back();
        QCOMPARE(wizard.snapshot().step, WizardStep::form);
        QCOMPARE(wizard.snapshot().infoText, std::nullopt);
        w.serveAutoconfig(QStringLiteral("example.com"),
                          autoconfigXml(QStringLiteral("example.com"), QStringLiteral("imap.example.com"), 993, QStringLiteral("SSL"),
                                        QStringLiteral("smtp.example.com"), 587, QStringLiteral("STARTTLS")));
        wait(wizard.discoverImap());
        QCOMPARE(s.step, WizardStep::servers);
        QCOMPARE(s.fields.imapHost, typed.imapHost);
        QCOMPARE(s.fields.imapPort, typed.imapPort);
        QCOMPARE(s.imapSecurity, Security::starttls);
        QCOMPARE(s.fields.smtpHost, typed.smtpHost);
        // The first search had left the usual 465 with SSL here. As the user did not touch it, the
        // found 587 with STARTTLS takes its place, even though the SMTP host beside it stays as
        // typed.
        QCOMPARE(s.fields.smtpPort, QStringLiteral("587")); // left alone: found
        QCOMPARE(s.smtpSecurity, Security::starttls);
        QVERIFY(s.serverLabel.has_value());
        QCOMPARE(s.infoText, std::nullopt); // the "not found" notice of the first search is gone
    }

    // A service account that waits for a new sign-in is signed in again through the wizard, a
    // wrong password first: never "zaten ekli", the same account kept with its mail.
    void serviceAccountWaitingForSignInIsSignedInAgain()
    {
        WizardRig w;
        w.rig.service.addAccount(QStringLiteral("ayse@tolvi.test"), QStringLiteral("parola"));
        const Account stored = w.rig.addAccount(AccountKind::api, QStringLiteral("ayse@tolvi.test"));
        const qint64 mail = w.rig.addMail(*stored.id, QStringLiteral("Eski posta"));
        w.rig.start();
        // The check runs before the wizard opens, so the state already knows that this session is
        // no longer valid. That is what separates this account from a working one, whose address
        // would be refused.
        QCOMPARE(wait(w.rig.state->accounts().verifyConnection(stored)), QStringLiteral("Oturum geçersiz: yeniden giriş yapın."));
        AccountWizard &wizard = w.open();
        w.type(QStringLiteral("ayse@tolvi.test"), QStringLiteral("yanlis"));
        wait(wizard.addTolvi());
        QCOMPARE(wizard.snapshot().errorText, std::optional<QString>(QStringLiteral("E-posta adresi veya şifre hatalı.")));
        w.type(QStringLiteral("ayse@tolvi.test"), QStringLiteral("parola"));
        wait(wizard.addTolvi());
        QCOMPARE(wizard.snapshot().errorText, std::nullopt);
        QCOMPARE(wizard.snapshot().readyAddress, QStringLiteral("ayse@tolvi.test"));
        QCOMPARE(wizard.snapshot().doneSteps, kAllSteps);
        QCOMPARE(w.accountsOf(QStringLiteral("ayse@tolvi.test")).size(), 1);
        QVERIFY(w.rig.db->mail(mail).has_value());
        // A stored account alone would not prove a new session. The mark that asks for a sign-in
        // has to be gone, and the token in the secret store has to be one the service accepts now.
        QVERIFY(!w.rig.state->accounts().reloginNeeded().contains(*stored.id));
        QVERIFY(w.rig.service.liveTokens().contains(w.rig.store.entries().value(stored.tokenKey())));
    }

    // Sign-in at Microsoft in the browser against the local token endpoint; the tokens sign in
    // to Dovecot and the SMTP server and are stored; the same address again is refused.
    void oauthRoute()
    {
        DovecotServer dovecot(DovecotServer::Options{.oauth = true});
        QVERIFY2(dovecot.start(), "Dovecot did not start");
        SmtpPeer::Options smtpOptions;
        // One token is shared by three parties: the local Microsoft endpoint hands it out, and
        // Dovecot and the SMTP server accept it. If they differed, the sign-in would succeed and
        // the connection test after it would fail.
        smtpOptions.token = dovecot.oauthToken();
        SmtpPeer smtp(smtpOptions);
        QVERIFY2(smtp.start(), "SMTP peer did not start");
        WizardRig w;
        AppStateOptions options = w.rig.options();
        // serveMicrosoft() gets the options to fill in, so it has to run before the state is
        // started with them. The presets below then point Outlook's servers at the local peers
        // before the wizard opens.
        w.serveMicrosoft(QStringLiteral("Ayse@Example.com"), dovecot.oauthToken(), options);
        w.rig.start(options);
        w.presets = {{MailProvider::outlook, WizardRig::onPeers(MailProvider::outlook, dovecot, smtp)}};
        AccountWizard &wizard = w.open();
        wizard.openProvider(MailProvider::outlook);
        QCOMPARE(wizard.primaryLabel(), QStringLiteral("Microsoft ile oturum aç"));
        QVERIFY(wizard.primaryEnabled());
        wait(wizard.addWithOAuth(MailProvider::outlook));
        QCOMPARE(wizard.snapshot().errorText, std::nullopt);
        QCOMPARE(w.browser.opened, 1);
        const QList<Account> stored = w.accountsOf(dovecot.user());
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].email, dovecot.user());
        QCOMPARE(stored[0].auth, AuthType::microsoft);
        QCOMPARE(stored[0].provider, QStringLiteral("outlook"));
        QCOMPARE(stored[0].displayName, QStringLiteral("Ayşe Yılmaz"));
        // The stored entry is searched for the token rather than compared with it, so the test
        // does not fix the form in which the tokens are kept.
        QVERIFY(w.rig.store.entries().value(stored[0].oauthKey()).contains(dovecot.oauthToken()));
        QCOMPARE(wizard.snapshot().doneSteps, kAllSteps);

        // A second wizard on the same state repeats the sign-in. No address was typed, so the
        // duplicate can be noticed only once the sign-in has told whose account it is; that is why
        // the message names the address.
        AccountWizard again(*w.rig.state, w, w.environment());
        again.openProvider(MailProvider::outlook);
        wait(again.addWithOAuth(MailProvider::outlook));
        QCOMPARE(again.snapshot().errorText, std::optional<QString>(QStringLiteral("ayse@example.com zaten ekli.")));
        QCOMPARE(again.snapshot().step, WizardStep::form);
        QCOMPARE(w.accountsOf(dovecot.user()).size(), 1);
    }

    // A browser sign-in that the user gives up on: "Vazgeç" ends the wait and the form is
    // usable again; Microsoft's button is disabled while no client is configured.
    void browserSignInCanBeCancelled()
    {
        WizardRig w;
        AppStateOptions options = w.rig.options();
        w.serveMicrosoft(QStringLiteral("ayse@example.com"), QStringLiteral("erisim"), options);
        // The browser opens but does not come back, which holds the flow in its wait. The flow is
        // therefore started with submit() and polled; waiting for its task here would not end
        // before the cancel.
        w.browser.returns = false;
        w.rig.start(options);
        AccountWizard &wizard = w.open();
        wizard.openProvider(MailProvider::outlook);
        wizard.submit();
        QTRY_COMPARE(w.browser.opened, 1);
        QVERIFY(wizard.snapshot().busy);
        QVERIFY(wizard.snapshot().signInCancellable);
        QCOMPARE(wizard.snapshot().busyText,
                 std::optional<QString>(QStringLiteral("Tarayıcıda Microsoft hesabınızla oturum açın…")));
        wizard.cancel();
        // During a browser sign-in cancel() ends only the wait. The wizard must stay open, on the
        // same form and with its button enabled, so the user can try again at once.
        QVERIFY(!wizard.closed());
        QVERIFY(!wizard.snapshot().busy);
        QCOMPARE(wizard.snapshot().step, WizardStep::form);
        QVERIFY(wizard.primaryEnabled());
        // The browser comes back late: the abandoned sign-in gets its tokens, and the wizard
        // drops them.
        const WizardSnapshot after = wizard.snapshot();
        // The snapshot taken just before is a copy, so it can be held against the state after the
        // late return. Waiting for the request to the token endpoint, then delivering queued
        // events, makes sure the abandoned flow has really gone on; comparing earlier would pass
        // without testing anything.
        w.browser.comeBack();
        QTRY_COMPARE(w.web.requests().size(), 1);
        deliverQueued();
        QCOMPARE(wizard.snapshot(), after);
        QVERIFY(w.rig.db->accounts().isEmpty());

        // An empty client id counts as no client. The setting is changed while the state runs, and
        // the newly made wizard already follows it: submit() does nothing and the count of opened
        // browsers stays at one.
        w.rig.db->setSetting(QStringLiteral("oauth.microsoft.client_id"), QString());
        AccountWizard unconfigured(*w.rig.state, w, w.environment());
        unconfigured.openProvider(MailProvider::outlook);
        QVERIFY(!unconfigured.primaryEnabled());
        unconfigured.submit();
        QCOMPARE(w.browser.opened, 1);
    }

    // The wizard closed while the address is looked up: the flow drops its result, nothing is
    // sent or stored.
    void closedWhileWaiting()
    {
        WizardRig w;
        w.rig.service.addAccount(QStringLiteral("ayse@tolvi.test"), QStringLiteral("parola"));
        auto release = std::make_shared<OneShot>();
        WizardEnvironment env = w.environment();
        // The lookup waits for the shot, so the test decides when the answer comes. The shared
        // pointer is passed to the inner coroutine as a parameter because parameters are copied
        // into the coroutine's frame, while captures stay in the lambda object, which may be gone
        // before the wait ends.
        env.lookup = [release](QString, QString) -> QCoro::Task<QStringList> {
            return [](std::shared_ptr<OneShot> shot) -> QCoro::Task<QStringList> {
                co_await waitForShot(shot.get(), std::chrono::seconds(10));
                // The answer names our own mail host, so a flow that wrongly went on would send
                // the password to the service and show up in its request list.
                co_return QStringList{QStringLiteral("10 mail.tolvi.com.tr.")};
            }(release);
        };
        w.rig.start();
        // Held by a unique_ptr so that it can be destroyed in the middle of the flow, and built by
        // hand because it needs the environment with the held lookup.
        auto wizard = std::make_unique<AccountWizard>(*w.rig.state, w, env);
        WizardFields fields;
        fields.email = QStringLiteral("ayse@tolvi.test");
        fields.password = QStringLiteral("parola");
        wizard->setFields(fields);
        wizard->submit();
        // Proves that the flow is waiting in the lookup. Had it already ended, destroying the
        // wizard would test nothing.
        QVERIFY(wizard->snapshot().busy);
        // The order matters: the wizard goes first, then the lookup answers, then queued events
        // are delivered so the flow can resume. It resumes without its wizard and has to notice
        // that before touching any of its members.
        wizard.reset();
        release->fire(true);
        deliverQueued();
        QVERIFY(w.rig.service.requests().isEmpty());
        QVERIFY(w.rig.db->accounts().isEmpty());
    }
};

// Supplies main() and runs the private slots. The moc output is included after it because the
// Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestUiWizardFlows)
#include "test_ui_wizard_flows.moc"
