// The add-account wizard's screens in a themed window: each step in both themes (screenshots),
// what is enabled while a flow runs, the Gmail and Outlook forms by their client settings, use by
// keyboard alone, and an account added from the main window's welcome screen that syncs and shows
// its mail.
#include "wizard_screen_rig.h"
#include "support/test_paths.h"

#include "core/timed_wait.h"
#include "ui/screen_timings.h"
#include "ui/shell/home_shell.h"
#include "ui/shell/main_window.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/window_overlay.h"
#include "ui/wizard/account_wizard_panel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>

using namespace wizard_test;

namespace {

double luminance(QColor color)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// The contrast of the strongest ink in an area of a picture against its background (the colour
// of its first pixel): a text's fully covered pixels give its colour's contrast, antialiased
// edges only less.
double inkContrast(const QImage &shot, const QRect &area)
{
    const QRect inside = area.intersected(shot.rect());
    const double background = luminance(shot.pixelColor(inside.topLeft()));
    double best = 1;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const double ink = luminance(shot.pixelColor(x, y));
            best = std::max(best, (std::max(ink, background) + 0.05) / (std::min(ink, background) + 0.05));
        }
    return best;
}

} // namespace

class TestUiWizard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every step, as the user meets it, in both themes; the theme switches while it is open.
    void everyStep_data()
    {
        QTest::addColumn<int>("brightness");
        QTest::newRow("light") << int(Brightness::light);
        QTest::newRow("dark") << int(Brightness::dark);
    }

    void everyStep()
    {
        QFETCH(int, brightness);
        ScreenRig s;
        s.w.rig.service.addAccount(QStringLiteral("ayse@tolvi.test"), QStringLiteral("parola"), QStringLiteral("Ayşe Yılmaz"));
        s.w.setMx(QStringLiteral("tolvi.test"), QStringLiteral("mail.tolvi.com.tr"));
        s.w.rig.db->setSetting(QStringLiteral("oauth.google.client_id"), QStringLiteral("google-kimlik"));
        s.start(Brightness(brightness));
        QCOMPARE(s.find<QLabel>(QStringLiteral("account-title"))->text(), QStringLiteral("Tolvi Mail hesabınızı ekleyin"));
        QVERIFY(s.find(QStringLiteral("account-back"))->isHidden());
        s.shoot(QStringLiteral("start"));

        s.wizard->showProviders();
        s.shoot(QStringLiteral("providers"));
        QVERIFY(s.find(QStringLiteral("soon-outlook"))); // no Microsoft client

        for (const MailProvider provider : {MailProvider::gmail, MailProvider::outlook, MailProvider::yandex, MailProvider::imap}) {
            s.wizard->openProvider(provider);
            s.shoot(QStringLiteral("form-") + mailProviderPreset(provider).key);
        }
        s.wizard->openProvider(MailProvider::gmail);
        s.wizard->setUseAppPassword(true);
        s.shoot(QStringLiteral("form-gmail-app-password"));

        // Nothing found for the address: the servers step with its hint.
        s.wizard->openProvider(MailProvider::imap);
        s.w.type(QStringLiteral("ayse@example.com"), QStringLiteral("parola"));
        wait(s.wizard->discoverImap());
        QCOMPARE(s.find<QLineEdit>(QStringLiteral("imap-host"))->text(), QStringLiteral("mail.example.com"));
        s.shoot(QStringLiteral("servers"));

        // Back to the start; a wrong password shows its error notice.
        s.wizard->back();
        s.wizard->back();
        s.wizard->back();
        QCOMPARE(s.wizard->snapshot().step, WizardStep::start);
        s.w.type(QStringLiteral("ayse@tolvi.test"), QStringLiteral("yanlis"));
        wait(s.wizard->addTolvi());
        QVERIFY(s.find(QStringLiteral("account-error"))->isVisible());
        s.shoot(QStringLiteral("start-error"));

        // Progress while the service answers slowly, then done.
        s.w.rig.service.stallNext(QStringLiteral("/auth/login"), 400);
        s.w.type(QStringLiteral("ayse@tolvi.test"), QStringLiteral("parola"));
        s.wizard->submit();
        QTRY_COMPARE(s.wizard->snapshot().step, WizardStep::progress);
        QVERIFY(s.find(QStringLiteral("account-cancel"))->isHidden());
        QVERIFY(s.find(QStringLiteral("account-back"))->isHidden());
        QVERIFY(s.find(QStringLiteral("account-submit"))->isHidden());
        s.shoot(QStringLiteral("progress"));
        const Brightness other = Brightness(brightness) == Brightness::light ? Brightness::dark : Brightness::light;
        applyTheme(&s.window, buildTheme(other));
        s.brightness = other;
        s.shoot(QStringLiteral("progress-switched"));
    }

    // The finished view: every step done, the ready line, and the wizard closes by itself.
    void finishedView()
    {
        ScreenRig s;
        s.w.rig.service.addAccount(QStringLiteral("ayse@tolvi.test"), QStringLiteral("parola"));
        s.w.setMx(QStringLiteral("tolvi.test"), QStringLiteral("mail.tolvi.com.tr"));
        WizardEnvironment env = s.w.environment();
        env.closeDelay = std::chrono::hours(1); // held open for the picture
        s.start(Brightness::light, env);
        s.w.type(QStringLiteral("ayse@tolvi.test"), QStringLiteral("parola"));
        wait(s.wizard->smartAdd());
        auto *ready = s.find<QLabel>(QStringLiteral("account-ready"));
        QVERIFY(ready->isVisible());
        QCOMPARE(ready->text(), QStringLiteral("ayse@tolvi.test eklendi. Gelen kutusu açılıyor…"));
        QCOMPARE(s.find<QLabel>(QStringLiteral("account-title"))->text(), QStringLiteral("Hesap hazır"));
        s.shoot(QStringLiteral("ready"));
        s.brightness = Brightness::dark;
        applyTheme(&s.window, buildTheme(Brightness::dark));
        s.shoot(QStringLiteral("ready"));
    }

    // While the address is looked up, nothing that starts or leaves a flow is enabled and the
    // busy line says what runs; the wizard then routes on.
    void busyDisablesItsControls()
    {
        ScreenRig s;
        auto release = std::make_shared<OneShot>();
        const WizardEnvironment env = heldLookup(s.w.environment(), release);
        s.start(Brightness::light, env);
        s.w.type(QStringLiteral("ayse@ornekfirma.com.tr"), QStringLiteral("parola"));
        s.wizard->submit();
        deliverQueued();
        QCOMPARE(s.find<QLabel>(QStringLiteral("account-busy"))->text(), QStringLiteral("Adres denetleniyor…"));
        for (const QString &name : {QStringLiteral("account-submit"), QStringLiteral("account-cancel"), QStringLiteral("account-keep-session"),
                                    QStringLiteral("chip-gmail"), QStringLiteral("chip-imap"), QStringLiteral("account-email")})
            QVERIFY2(!s.find(name)->isEnabled(), qPrintable(name));
        s.shoot(QStringLiteral("busy"));
        QTest::keyClick(s.panel, Qt::Key_Escape);
        QVERIFY(!s.closed());

        release->fire(true);
        QTRY_COMPARE(s.wizard->snapshot().step, WizardStep::form);
        QCOMPARE(s.wizard->snapshot().provider, std::optional<MailProvider>(MailProvider::gmail));
        QVERIFY(s.wizard->snapshot().fields.password.isEmpty());
        QCOMPARE(s.find<QLineEdit>(QStringLiteral("account-email"))->text(), QStringLiteral("ayse@ornekfirma.com.tr"));
        QVERIFY(s.find(QStringLiteral("account-info"))->isVisible());
        QVERIFY(s.find(QStringLiteral("gmail-2fa-link"))); // no Google client: the guide
        QVERIFY(!s.find(QStringLiteral("gmail-mode-oauth")));
        QVERIFY(s.find(QStringLiteral("account-submit"))->isEnabled());
    }

    // The start's chips in both themes, sampled from the screenshot: their text reads as
    // enabled (at least 4.5:1 against the chip) until a flow runs, then dimmed to less than half
    // of that; the busy primary button's spinner turns.
    void chipsShowTheirState_data()
    {
        QTest::addColumn<int>("brightness");
        QTest::newRow("light") << int(Brightness::light);
        QTest::newRow("dark") << int(Brightness::dark);
    }

    void chipsShowTheirState()
    {
        QFETCH(int, brightness);
        ScreenRig s;
        auto release = std::make_shared<OneShot>();
        const WizardEnvironment env = heldLookup(s.w.environment(), release);
        s.start(Brightness(brightness), env);
        const auto contrasts = [&] {
            deliverQueued();
            const QImage shot = s.window.grab().toImage();
            QList<double> found;
            for (const QString &key : {QStringLiteral("chip-gmail"), QStringLiteral("chip-yandex"), QStringLiteral("chip-imap")}) {
                auto *chip = s.find<QWidget>(key);
                QLabel *text = nullptr;
                for (QLabel *label : chip->findChildren<QLabel *>())
                    if (!label->text().isEmpty())
                        text = label;
                const QRect area(text->mapTo(&s.window, QPoint(0, 0)), text->size());
                found << inkContrast(shot, area);
            }
            return found;
        };
        s.shoot(QStringLiteral("chips"));
        const QList<double> enabled = contrasts();
        for (const double contrast : enabled)
            QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
        auto *spinner = s.find<BusySpinner>(QStringLiteral("account-submit-spinner"));
        QVERIFY(spinner && spinner->isHidden());

        s.w.type(QStringLiteral("ayse@ornekfirma.com.tr"), QStringLiteral("parola"));
        s.wizard->submit();
        s.shoot(QStringLiteral("chips-busy"));
        const QList<double> busy = contrasts();
        for (int i = 0; i < busy.size(); ++i)
            QVERIFY2(busy[i] < 3.5 && busy[i] < enabled[i] / 2,
                     qPrintable(QStringLiteral("%1 busy, %2 enabled").arg(busy[i]).arg(enabled[i])));
        QVERIFY(spinner->isVisible());
        QVERIFY(spinner->turning());
        QVERIFY(s.find<QPushButton>(QStringLiteral("account-submit"))->geometry().contains(
            spinner->geometry().translated(s.find<QPushButton>(QStringLiteral("account-submit"))->pos())));
        release->fire(true);
        QTRY_COMPARE(s.wizard->snapshot().step, WizardStep::form);
        QVERIFY(spinner->isHidden());
    }

    // The question about an address without a mail host, stacked over the wizard and answered
    // by keys: Esc closes the question alone and nothing is sent; Tab to its accept button and
    // Space sends the address to our service.
    void stackedQuestionByKeys()
    {
        ScreenRig s;
        s.w.questionsIn = &s.window; // the real question in the window
        s.w.rig.service.addAccount(QStringLiteral("ayse@bilinmeyen.test"), QStringLiteral("parola"));
        s.start();
        const auto question = [&] {
            QWidget *panel = nullptr;
            [&] { QTRY_VERIFY((panel = s.window.findChild<QWidget *>(QStringLiteral("account-confirm_dialog"))) && panel->isVisible()); }();
            return panel;
        };
        s.w.type(QStringLiteral("ayse@bilinmeyen.test"), QStringLiteral("parola"));
        auto declined = s.wizard->smartAdd();
        QWidget *panel = question();
        QVERIFY(WindowOverlay::topOf(&s.window)->isAncestorOf(panel));
        QVERIFY(s.panel->isVisible()); // the wizard lies below
        s.shoot(QStringLiteral("question"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        wait(std::move(declined));
        QVERIFY(!s.closed());
        deliverQueued();
        QCOMPARE(QApplication::focusWidget(), s.find(QStringLiteral("account-email"))); // back in the form
        QVERIFY(s.w.rig.service.requests().isEmpty());
        QCOMPARE(s.wizard->snapshot().infoText, QStringLiteral("Adres Tolvi Mail'e gönderilmedi. Başka bir hesap türü seçebilirsiniz."));

        auto agreed = s.wizard->smartAdd();
        question();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("account-confirm_accept"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        wait(std::move(agreed));
        QVERIFY(!s.w.rig.service.requests().isEmpty());
        QCOMPARE(s.w.accountsOf(QStringLiteral("ayse@bilinmeyen.test")).size(), 1);
    }

    // "Outlook'tan içe aktar": the start's chip closes the wizard and opens the import dialog;
    // the Outlook form's button opens it over the wizard.
    void importEntries()
    {
        ScreenRig s;
        const int &opened = s.w.importDialogs;
        s.start(Brightness::light);
        QTest::mouseClick(s.find<QAbstractButton>(QStringLiteral("chip-outlook")), Qt::LeftButton);
        QTest::mouseClick(s.find<QPushButton>(QStringLiteral("outlook-import")), Qt::LeftButton);
        QCOMPARE(opened, 1);
        QVERIFY(!s.closed());
        QTest::mouseClick(s.find<QAbstractButton>(QStringLiteral("account-back")), Qt::LeftButton);
        QTest::mouseClick(s.find<QAbstractButton>(QStringLiteral("account-back")), Qt::LeftButton);
        auto *chip = s.find<QAbstractButton>(QStringLiteral("chip-import"));
        QVERIFY(chip);
        QTest::mouseClick(chip, Qt::LeftButton);
        deliverQueued();
        QCOMPARE(opened, 2);
        QVERIFY(s.closed());
    }

    // The sign-in forms follow the client settings: without a Microsoft client the Outlook form
    // says so and its button stays disabled; with a Google client the Gmail form starts in
    // sign-in mode with a switch to the app-password guide, whose buttons open Google's pages
    // and whose paste button takes only a non-blank clipboard.
    void signInFormsFollowTheClients()
    {
        ScreenRig s;
        s.w.rig.db->setSetting(QStringLiteral("oauth.google.client_id"), QStringLiteral("google-kimlik"));
        s.start();
        auto *outlookChip = s.find<QAbstractButton>(QStringLiteral("chip-outlook"));
        QVERIFY(outlookChip->findChild<QLabel *>(QStringLiteral("soon-outlook")));
        QTest::mouseClick(outlookChip, Qt::LeftButton);
        QVERIFY(s.find(QStringLiteral("outlook-soon"))->isVisible());
        auto *submit = s.find<QPushButton>(QStringLiteral("account-submit"));
        QCOMPARE(submit->text(), QStringLiteral("Microsoft ile oturum aç"));
        QVERIFY(!submit->isEnabled());

        QTest::mouseClick(s.find<QAbstractButton>(QStringLiteral("account-back")), Qt::LeftButton);
        QCOMPARE(s.wizard->snapshot().step, WizardStep::providers);
        QTest::mouseClick(s.find<QAbstractButton>(QStringLiteral("provider-gmail")), Qt::LeftButton);
        QCOMPARE(submit->text(), QStringLiteral("Google ile oturum aç"));
        QVERIFY(submit->isEnabled());
        QCOMPARE(s.find<QLineEdit>(QStringLiteral("account-email"))->accessibleName(), QStringLiteral("Gmail adresi (isteğe bağlı)"));
        QTest::mouseClick(s.find<QPushButton>(QStringLiteral("gmail-mode-apppw")), Qt::LeftButton);
        QVERIFY(s.wizard->snapshot().useAppPassword);
        QCOMPARE(submit->text(), QStringLiteral("Bağlan"));

        QTest::mouseClick(s.find<QPushButton>(QStringLiteral("gmail-2fa-link")), Qt::LeftButton);
        QTest::mouseClick(s.find<QPushButton>(QStringLiteral("gmail-apppw-link")), Qt::LeftButton);
        QCOMPARE(s.w.recordingOpener.urls, (QList<QUrl>{QUrl(QStringLiteral("https://myaccount.google.com/signinoptions/twosv")),
                                          QUrl(QStringLiteral("https://myaccount.google.com/apppasswords"))}));
        auto *paste = s.find<QPushButton>(QStringLiteral("gmail-paste"));
        auto *password = s.find<QLineEdit>(QStringLiteral("account-password"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QApplication::clipboard()->setText(QStringLiteral("  \n "));
        QTest::mouseClick(paste, Qt::LeftButton);
        QVERIFY(password->text().isEmpty());
        QApplication::clipboard()->setText(QStringLiteral(" abcd efgh ijkl mnop\n"));
        QTest::mouseClick(paste, Qt::LeftButton);
        QCOMPARE(password->text(), QStringLiteral("abcd efgh ijkl mnop"));
        auto *eye = s.find<QAbstractButton>(QStringLiteral("account-password-eye"));
        QCOMPARE(eye->toolTip(), QStringLiteral("Şifreyi göster"));
        QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        QCOMPARE(eye->toolTip(), QStringLiteral("Şifreyi gizle"));
    }

    // By keyboard alone: the address field has the focus on opening, Tab reaches the password,
    // Enter adds the account and the wizard closes; Esc on a quiet step closes it too.
    void byKeyboardAlone()
    {
        ScreenRig s;
        s.w.rig.service.addAccount(QStringLiteral("ayse@tolvi.test"), QStringLiteral("parola"));
        s.w.setMx(QStringLiteral("tolvi.test"), QStringLiteral("mail.tolvi.com.tr"));
        s.start();
        QTRY_COMPARE(QApplication::focusWidget(), s.find(QStringLiteral("account-email")));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ayse@tolvi.test"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), s.find(QStringLiteral("account-password")));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("parola"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(s.closed());
        QCOMPARE(s.w.accountsOf(QStringLiteral("ayse@tolvi.test")).size(), 1);

        ScreenRig again;
        again.start();
        QTRY_VERIFY(QApplication::focusWidget() && again.panel->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(again.closed());
    }

    // The running program's way: the welcome screen's button opens the wizard; an address on an
    // IMAP server found by autoconfiguration is added, synced, and its mail is listed.
    void addedFromTheWelcomeScreenShowsItsMail()
    {
        DovecotServer dovecot;
        QVERIFY2(dovecot.start(), "Dovecot did not start");
        SmtpPeer smtp;
        QVERIFY2(smtp.start(), "SMTP peer did not start");
        QVERIFY(dovecot.deliver(QStringLiteral("INBOX"), rawMail(QStringLiteral("Hoş geldiniz"))));
        WizardRig w;
        w.serveDiscoveredPeers(dovecot, smtp);
        ScreenTimings::setCurrent(ScreenTimings().scaled(0));
        w.startState();
        MainWindow window(*w.rig.state);
        window.setAccountWizardEnvironment(w.environment());
        applyTheme(&window, buildTheme(Brightness::light));
        window.resize(1280, 820);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        deliverQueued();
        auto *welcome = window.findChild<QPushButton *>(QStringLiteral("welcome-add-account"));
        QVERIFY(welcome && welcome->isVisible());
        QTest::mouseClick(welcome, Qt::LeftButton);
        deliverQueued();
        QVERIFY(WindowOverlay::topOf(&window));
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("account-email"));
        QTest::keyClicks(QApplication::focusWidget(), dovecot.user());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), dovecot.password());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!WindowOverlay::topOf(&window), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!w.rig.state->list().mails().isEmpty(), 20000);
        QCOMPARE(w.rig.state->list().mails().first().subject, QStringLiteral("Hoş geldiniz"));
        QVERIFY(window.grab().save(wizardShotDir() + QStringLiteral("/wizard-added-window-light.png")));
    }
};

QTEST_MAIN(TestUiWizard)
#include "test_ui_wizard.moc"
