// The insight card and the translation bar on a real state (a store file, the fake of our
// service for translation, an OpenAI-compatible fake for the AI tasks), offscreen, driven through
// their buttons and menus: who classified the mail, the tags, the correction menu, the
// sender-rule chips, the AI section, task chips and result tiles, the translate chip, the language
// menu and every state of the bar; screenshots of both themes in <build>/screenshots/ui-reader/.
#include "ai/ai_config.h"
#include "ai/translator.h"
#include "core/json.h"
#include "state/state_rig.h"
#include "support/recording_window_services.h"
#include "ui/reader/insight_card.h"
#include "ui/reader/insight_view_model.h"
#include "ui/reader/translation_bar.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The rig registers this address with the fake service, gives it to the local account row and
// issues the token for it. All three uses have to name the same user for the account to match the
// service.
const QString kUser = QStringLiteral("ayse@tolvi.test");

// Creates the directory on each call, because saving a pixmap does not create missing folders.
// mkpath also succeeds when the folder is already there, so any test may ask first.
QString screenshotDir()
{
    const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
    QDir().mkpath(dir);
    return dir;
}

// Becomes the last part of the screenshot names, so the light and the dark run do not overwrite
// each other's files.
const char *themeName(Brightness brightness)
{
    return brightness == Brightness::dark ? "dark" : "light";
}

// With off the rig stores the AI mode "off"; with on it stores the mode "direct" together with the
// address of the local fake chat endpoint and a model name.
enum class Ai { off, on };
// With account the rig adds an API account that the fake service knows and stores a token for it;
// with none there is only an IMAP account and no token, so the translate chip is not offered.
enum class Translation { none, account };

// A started state, a themed window with the translation bar over the insight card, redrawn at
// every change of the state as the reading pane does.
struct CardRig {
    // Members are destroyed in reverse order. The window stands after the rig and the services so
    // that it goes first and takes the bar and the card with it, while the state and the services
    // they were built on still exist. Keep this order when adding members.
    StateRig rig;
    RecordingWindowServices services;
    Account account;
    QWidget window;
    TranslationBar *bar = nullptr;
    InsightCard *card = nullptr;
    // The mail that redraw() shows and translation() looks up. A test may point it at another
    // mail, but has to call redraw() itself afterwards, since the assignment notifies nobody.
    qint64 mailId = 0;

    // The order matters: account, token, settings and mail are all written before rig.start(), so
    // the state starts with them in place. The widgets are created only after that, because they
    // need the started state.
    CardRig(Ai ai, Translation translation, ColumnValues mail = {}, Brightness brightness = Brightness::light)
    {
        if (translation == Translation::account) {
            rig.service.addAccount(kUser, QStringLiteral("gizli-parola"), QStringLiteral("Ayşe Yılmaz"));
            account = rig.addAccount(AccountKind::api, kUser);
            // Waits for the token to be stored, so that the state does not start with an account
            // whose token is still on its way.
            wait(rig.store.write(account.tokenKey(), rig.service.issueToken(kUser)));
        } else {
            account = rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornekfirma.com.tr"));
        }
        if (ai == Ai::on) {
            rig.db->setSetting(AiConfig::kModeKey, QStringLiteral("direct"));
            rig.db->setSetting(AiConfig::kDirectUrlKey, rig.chat.baseUrl().toString());
            rig.db->setSetting(AiConfig::kModelKey, QStringLiteral("deneme-model"));
        } else {
            rig.db->setSetting(AiConfig::kModeKey, QStringLiteral("off"));
        }
        ColumnValues columns{{QStringLiteral("from_name"), QStringLiteral("Ayşe Yılmaz")},
                             {QStringLiteral("from_email"), QStringLiteral("ayse.yilmaz@ornekfirma.com.tr")},
                             {QStringLiteral("body_text"), QStringLiteral("Hello team, the offer is attached.")}};
        // The test's own columns go after the defaults. A column named in both, such as body_text
        // or from_email, is then in the list twice, and the tests rely on the later value winning.
        columns.append(mail);
        mailId = rig.addMail(*account.id, QStringLiteral("Teklif revizyonu"), columns);
        rig.start();

        applyTheme(&window, buildTheme(brightness));
        window.resize(560, 420);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(24, 16, 24, 16);
        layout->setSpacing(12);
        bar = new TranslationBar(*rig.state, services, &window);
        card = new InsightCard(*rig.state, services, &window);
        layout->addWidget(bar);
        layout->addWidget(card);
        layout->addStretch(1);
        // The card is the context object, so the connection ends when the card is destroyed and
        // the lambda cannot run on a rig that is being taken down. The signal's argument is
        // ignored: any changed aspect redraws both widgets.
        QObject::connect(rig.state.get(), &AppState::changed, card, [this] { redraw(); });
        redraw();
        window.show();
        // QVERIFY returns from the function it stands in. The lambda keeps that return to itself;
        // a window that never appears is recorded as a failure, but the body of the test still
        // runs.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(&window)); }();
    }

    // Reads the mail once from the rig and hands the same copy to both widgets, so bar and card
    // cannot show different states of it.
    void redraw()
    {
        const MailItem mail = rig.mail(mailId);
        bar->showMail(mail);
        card->showMail(mail);
    }

    template <typename T = QToolButton>
    T *control(const QString &key) const
    {
        // Searches the whole tree below the window and gives the first match, or null. The result
        // tiles repeat the names of their buttons, such as ai-result-copy, so those have to be
        // looked up from their own tile instead.
        return window.findChild<T *>(key);
    }

    // A widget that does not exist counts as not shown, so a negated check passes both for a
    // hidden widget and for one that was never made. isVisibleTo also takes hidden parents below
    // the window into account.
    bool shown(const QString &key) const
    {
        QWidget *widget = window.findChild<QWidget *>(key);
        return widget && widget->isVisibleTo(&window);
    }

    // Needs the label to exist, as the pointer is not checked. Where a section may be missing,
    // test for it before asking for its text.
    QString text(const QString &key) const { return control<QLabel>(key)->text(); }

    // A failed check only leaves this helper; the calling test goes on with the click left out. A
    // disabled button passes both checks and simply ignores the click, so tests that care about it
    // check isEnabled() themselves.
    void click(QAbstractButton *button)
    {
        QVERIFY(button);
        QVERIFY(button->isVisibleTo(&window));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void click(const QString &key) { click(control<QAbstractButton>(key)); }

    // The menu that the button opened (a child of the button or its chip).
    QMenu *menuOf(QWidget *owner) const
    {
        for (QMenu *menu : owner->findChildren<QMenu *>())
            if (menu->isVisible())
                return menu; // menus closed before wait for their deletion
        // Null means that no menu of this owner is open. Callers check for it, either with QVERIFY
        // or through pick().
        return nullptr;
    }

    // A separator becomes a dash in the list, so comparing with an expected list also fixes where
    // the dividers stand.
    static QStringList texts(QMenu *menu)
    {
        QStringList items;
        for (QAction *action : menu->actions())
            items << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return items;
    }

    // Accepts the visible text or the object name, so tests can pick a fixed entry by its wording
    // and a language by a key such as translate-to-fr, which does not depend on the default mark
    // in its text. The first match wins.
    static QAction *item(QMenu *menu, const QString &textOrKey)
    {
        for (QAction *action : menu->actions())
            if (action->text() == textOrKey || action->objectName() == textOrKey)
                return action;
        return nullptr;
    }

    // Opens the language menu from the translate chip.
    QMenu *openChipMenu()
    {
        // The menu is searched from the whole split chip and not from the arrow button, so it is
        // found whichever of the two is its parent.
        click(QStringLiteral("ai-translate-menu"));
        return menuOf(control<QWidget>(QStringLiteral("ai-translate-split")));
    }

    // trigger() runs the action without a mouse event and leaves the popup open. The menu is
    // therefore closed by hand, or the next menuOf() on the same owner could return this old one.
    void pick(QMenu *menu, const QString &textOrKey)
    {
        QVERIFY(menu);
        QAction *action = item(menu, textOrKey);
        QVERIFY2(action, qPrintable(textOrKey));
        action->trigger();
        menu->close();
    }

    // Gives a null pointer when the state holds no translation for the mail, which is how the
    // tests recognize a cancelled or closed one. Check it before reading a field unless a
    // translation is known to exist.
    std::shared_ptr<MailTranslation> translation() const { return rig.state->aiTasks().translations().value(mailId); }

    // Without a widget the whole window is grabbed. Pending events are handled first, so that
    // layout changes and queued redraws are in the picture.
    void screenshot(const QString &name, QWidget *what = nullptr)
    {
        QApplication::processEvents();
        (what ? what : &window)->grab().save(screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};

// Counts the requests that reached the fake service. The count tells a translation that is merely
// shown again, where it stays the same, from one that was asked for anew, where it grows.
int translateRequests(CardRig &r)
{
    return r.rig.service.count(QStringLiteral("/translate"));
}

} // namespace

// Tests that need widgets build their own CardRig, so no settings, mails or scripted answers pass
// from one to the next. The two tests of the bar's wording call translationBarView() directly and
// need no window.
class TestUiInsight : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Without the animation a menu is fully open as soon as it is shown, so it can be searched and
    // grabbed right after the click.
    void initTestCase() { QApplication::setEffectEnabled(Qt::UI_AnimateMenu, false); }

    // The card touches its widgets only when what it shows changed: the reading pane redraws it
    // at every notification of its aspects. Its correction goes to the state.
    void appliesOnlyAChange()
    {
        CardRig r(Ai::off, Translation::none);
        // The baseline already contains what the constructor's redraws applied, so only the
        // differences from here on count. The signal below runs redraw() through the rig's
        // connection and the direct call runs it again: two redraws, and still the same number.
        const int applied = r.card->snapshotsApplied();
        Q_EMIT r.rig.state->changed(InsightViewModel::kAspects);
        r.redraw();
        QCOMPARE(r.card->snapshotsApplied(), applied);
        QVERIFY(!r.shown(QStringLiteral("insight-important")));

        FixMenuItem important;
        important.kind = FixMenuItem::Kind::important;
        r.card->viewModel().correct(important);
        // The correction is stored asynchronously, hence the wait. One correction is expected to
        // raise the counter by exactly one, although the notification redraws the card from a
        // freshly read mail.
        QTRY_COMPARE(r.card->snapshotsApplied(), applied + 1);
        QVERIFY(r.rig.mail(r.mailId).important);
        QVERIFY(r.shown(QStringLiteral("insight-important")));
    }

    // ---- The header: who classified the mail and its tags

    void classifierAndTags_data()
    {
        QTest::addColumn<QString>("classifiedBy");
        QTest::addColumn<bool>("needsReply");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("awaitingTag");
        QTest::addColumn<QString>("replyItem");
        // How to read a row: this mail needs a reply and has none, so the tag is shown and the
        // menu offers to take the flag away. In the "rule" row the flag is 0, so there is no tag
        // and the menu offers to set it.
        QTest::newRow("ai") << "ai" << true << false << "Tolvi AI" << true << "Yanıt beklemiyor";
        QTest::newRow("rule") << "rule" << false << false << "Kural" << false << "Yanıt bekliyor";
        QTest::newRow("heuristic") << "heuristic" << false << false << "Kural tahmini" << false << "Yanıt bekliyor";
        QTest::newRow("user") << "user" << false << false << "Siz" << false << "Yanıt bekliyor";
        QTest::newRow("not yet") << "" << false << false << "Sınıflanmadı" << false << "Yanıt bekliyor";
        // The stored value "search" gets the same label as an empty one: it does not count as a
        // classification.
        QTest::newRow("server search") << "search" << false << false << "Sınıflanmadı" << false << "Yanıt bekliyor";
        // Answered: no tag, but the menu still offers to take the flag away.
        QTest::newRow("answered") << "ai" << true << true << "Tolvi AI" << false << "Yanıt beklemiyor";
    }

    void classifierAndTags()
    {
        QFETCH(QString, classifiedBy);
        QFETCH(bool, needsReply);
        QFETCH(bool, answered);
        QFETCH(QString, label);
        QFETCH(bool, awaitingTag);
        QFETCH(QString, replyItem);
        CardRig r(Ai::off, Translation::none,
                  {{QStringLiteral("classified_by"), classifiedBy},
                   {QStringLiteral("category"), QStringLiteral("customer")},
                   {QStringLiteral("needs_reply"), needsReply ? 1 : 0},
                   {QStringLiteral("is_answered"), answered ? 1 : 0}});
        QCOMPARE(r.text(QStringLiteral("insight-classifier")), label);
        QVERIFY(r.shown(QStringLiteral("insight-category")));
        QVERIFY(!r.shown(QStringLiteral("insight-important")));
        QCOMPARE(r.shown(QStringLiteral("insight-awaiting-reply")), awaitingTag);
        QVERIFY(!r.shown(QStringLiteral("insight-summary")));

        r.click(QStringLiteral("insight-fix"));
        QMenu *menu = r.menuOf(r.control(QStringLiteral("insight-fix")));
        QVERIFY(menu);
        const QStringList items = CardRig::texts(menu);
        // Only the two flag entries depend on the row. The rest of the menu is compared in full in
        // correctionsAndSenderRules().
        QCOMPARE(items.mid(0, 2), QStringList({QStringLiteral("Önemli olarak işaretle"), replyItem}));
        menu->close();
    }

    // ---- The correction menu and the sender-rule chips

    void correctionsAndSenderRules()
    {
        CardRig r(Ai::off, Translation::none,
                  {{QStringLiteral("classified_by"), QStringLiteral("ai")},
                   {QStringLiteral("category"), QStringLiteral("customer")},
                   {QStringLiteral("important"), 1},
                   {QStringLiteral("ai_summary"), QStringLiteral("Yeni fiyatlar için onay bekleniyor.")},
                   {QStringLiteral("ai_reason"), QStringLiteral("Müşteri alan adından geldi.")}});
        QVERIFY(r.shown(QStringLiteral("insight-important")));
        QCOMPARE(r.text(QStringLiteral("insight-summary")), QStringLiteral("Yeni fiyatlar için onay bekleniyor."));
        QCOMPARE(r.text(QStringLiteral("insight-reason")), QStringLiteral("Müşteri alan adından geldi."));
        QCOMPARE(r.control(QStringLiteral("insight-rule-customer"))->text(), QStringLiteral("Müşteri (ornekfirma.com.tr)"));

        r.click(QStringLiteral("insight-fix"));
        QMenu *menu = r.menuOf(r.control(QStringLiteral("insight-fix")));
        QVERIFY(menu);
        // The mail is important and not marked as needing a reply, so the first entry removes one
        // flag and the second sets the other. In all there are 2 flags, a divider, 6 categories, a
        // divider and 6 sender rules, 16 entries.
        QCOMPARE(CardRig::texts(menu),
                 QStringList({"Önemli değil", "Yanıt bekliyor", "—", "Müşteri", "Şirket içi", "Tedarikçi / İş ortağı", "Bülten / Reklam",
                              "Otomatik bildirim", "Diğer", "—", "Gönderici kuralı: Müşteri", "Gönderici kuralı: Önemli kişi (VIP)",
                              "Gönderici kuralı: Şirket içi", "Gönderici kuralı: Tedarikçi / İş ortağı",
                              "Gönderici kuralı: Bülten / Reklam", "Gönderici kuralı: Önemsiz say"}));
        r.pick(menu, QStringLiteral("Tedarikçi / İş ortağı"));
        // Shown once the store writer stored it.
        QTRY_COMPARE(r.text(QStringLiteral("insight-classifier")), QStringLiteral("Siz"));
        MailItem mail = r.rig.mail(r.mailId);
        QCOMPARE(mail.category, MailCategory::supplier);
        QVERIFY(mail.important); // the values not chosen stay

        r.click(QStringLiteral("insight-fix"));
        // The menu has to be opened again, since pick() closed the first one. Its first entry now
        // acts on the mail as the category correction left it, which is still important.
        r.pick(r.menuOf(r.control(QStringLiteral("insight-fix"))), QStringLiteral("Önemli değil"));
        QTRY_VERIFY(!r.shown(QStringLiteral("insight-important")));
        QVERIFY(!r.rig.mail(r.mailId).important);

        // The chips make rules for the whole domain or the address.
        r.click(QStringLiteral("insight-rule-customer"));
        // A rule is stored asynchronously. Waiting for the first before clicking the second chip
        // ties each count to one click.
        QTRY_VERIFY(r.rig.db->rules().size() == 1);
        r.click(QStringLiteral("insight-rule-vip"));
        QTRY_VERIFY(r.rig.db->rules().size() == 2);
        QStringList rules;
        // Each rule is written as pattern=kind and the list is sorted, so the order in which the
        // store returns them does not matter. The customer chip uses the domain with a leading @,
        // the VIP chip the full address, and @ sorts before letters.
        for (const SenderRule &rule : r.rig.db->rules())
            rules << rule.pattern + QLatin1Char('=') + enumName(rule.kind);
        rules.sort();
        QCOMPARE(rules, QStringList({"@ornekfirma.com.tr=customer", "ayse.yilmaz@ornekfirma.com.tr=vip"}));
    }

    void redrawsUpdateInPlace()
    {
        CardRig r(Ai::on, Translation::account,
                  {{QStringLiteral("classified_by"), QStringLiteral("ai")}, {QStringLiteral("category"), QStringLiteral("customer")}});
        // Collects the widgets at all depths as a set of pointers. Two equal sets mean that a
        // redraw neither created nor removed a widget, which comparing texts could not show.
        const auto children = [&r] {
            const QList<QWidget *> list = r.card->findChildren<QWidget *>();
            return QSet<QWidget *>(list.begin(), list.end());
        };
        const QSet<QWidget *> before = children();
        for (int i = 0; i < 3; ++i)
            r.redraw();
        QCOMPARE(children(), before);

        // A new category replaces its chip and nothing else.
        QWidget *oldChip = r.control<QWidget>(QStringLiteral("insight-category"));
        // The two empty optionals leave the flags alone, so only the category and the classifier
        // change. Waiting lets the store finish before the new chip is looked up.
        wait(r.rig.state->people().setManualClassification(r.rig.mail(r.mailId), {MailCategory::internal, std::nullopt, std::nullopt}));
        QWidget *newChip = r.control<QWidget>(QStringLiteral("insight-category"));
        QCOMPARE(r.text(QStringLiteral("insight-classifier")), QStringLiteral("Siz"));
        // The old pointer serves only as a key here and must not be dereferenced, as its chip may
        // be gone. A replaced chip that still hung under the card would appear in children() and
        // fail the comparison.
        QSet<QWidget *> expected = before;
        expected.remove(oldChip);
        expected.insert(newChip);
        QCOMPARE(children(), expected);
    }

    void senderWithoutDomainGetsNoRules()
    {
        // This from_email replaces the rig's default and has no @, so there is neither a domain
        // nor an address to make a rule for.
        CardRig r(Ai::off, Translation::none,
                  {{QStringLiteral("from_email"), QStringLiteral("Sistem Yöneticisi")}, {QStringLiteral("classified_by"), QStringLiteral("rule")}});
        QVERIFY(!r.shown(QStringLiteral("insight-rule-customer")));
        QVERIFY(!r.shown(QStringLiteral("insight-rule-vip")));
        QVERIFY(!r.shown(QStringLiteral("insight-rule-mute")));
        r.click(QStringLiteral("insight-fix"));
        QMenu *menu = r.menuOf(r.control(QStringLiteral("insight-fix")));
        QVERIFY(menu);
        const QStringList items = CardRig::texts(menu);
        // Compared with the full menu of 16 entries, the 6 sender rules and the divider before
        // them are missing: 2 + 1 + 6 = 9.
        QCOMPARE(items.size(), 9); // the two flags, a divider and the six categories
        QVERIFY(!items.join(QLatin1Char('|')).contains(QStringLiteral("Gönderici kuralı")));
        r.pick(menu, QStringLiteral("Otomatik bildirim"));
        QTRY_COMPARE(r.rig.mail(r.mailId).category, MailCategory::notification);
        // Correcting the category of one mail must not create a rule for its sender.
        QVERIFY(r.rig.db->rules().isEmpty());
    }

    // ---- The AI section

    void aiSection_data()
    {
        QTest::addColumn<bool>("ai");
        QTest::addColumn<bool>("account");
        QTest::addColumn<QString>("label"); // '' : no section
        QTest::addColumn<bool>("tasks");
        QTest::addColumn<bool>("translate");
        QTest::newRow("neither") << false << false << "" << false << false;
        // With translation alone the label speaks of translation; as soon as the AI tasks are
        // available their label takes over, also when both are there.
        QTest::newRow("translation only") << false << true << "Çeviri:" << false << true;
        QTest::newRow("AI only") << true << false << "Tolvi AI ile:" << true << false;
        QTest::newRow("both") << true << true << "Tolvi AI ile:" << true << true;
    }

    void aiSection()
    {
        QFETCH(bool, ai);
        QFETCH(bool, account);
        QFETCH(QString, label);
        QFETCH(bool, tasks);
        QFETCH(bool, translate);
        CardRig r(ai ? Ai::on : Ai::off, account ? Translation::account : Translation::none);
        // A second view model on the same state is asked directly, so a failure shows whether the
        // decision is wrong or only the widgets that display it.
        const InsightView view = InsightViewModel(*r.rig.state).card(r.rig.mail(r.mailId));
        QCOMPARE(view.aiSection, !label.isEmpty());
        QCOMPARE(view.taskChips.size(), tasks ? 3 : 0);
        QCOMPARE(view.translate.has_value(), translate);
        QCOMPARE(r.shown(QStringLiteral("insight-ai")), !label.isEmpty());
        // Without the section its labels need not exist, and text() would then follow a null
        // pointer.
        if (label.isEmpty())
            return;
        QCOMPARE(r.text(QStringLiteral("insight-ai-label")), label);
        for (const char *task : {"ai-task-summarize", "ai-task-wants", "ai-task-todo"})
            QCOMPARE(r.shown(QLatin1String(task)), tasks);
        QCOMPARE(r.shown(QStringLiteral("ai-translate-split")), translate);
        if (tasks)
            QCOMPARE(r.control(QStringLiteral("ai-task-wants"))->text(), QStringLiteral("Ne istiyor?"));
    }

    // ---- AI task chips and result tiles

    void taskChipAndTile()
    {
        CardRig r(Ai::on, Translation::none);
        QToolButton *chip = r.control(QStringLiteral("ai-task-summarize"));
        FakeResponse slow = FakeChatEndpoint::answer(QStringLiteral("geç yanıt"));
        // Keeps the answer back long enough to check the running tile, take its picture and close
        // it before the answer arrives.
        slow.delayMs = 400;
        r.rig.chat.queue(slow);

        // Running: the chip cannot be pressed again; "Kapat" takes the tile away at once.
        r.click(chip);
        QTRY_VERIFY(r.shown(QStringLiteral("ai-result-summarize")));
        QVERIFY(!chip->isEnabled());
        // Sends a second press straight to the disabled chip. The checks below first wait for the
        // one expected request and then deliver queued events, so a second request would have had
        // its chance to turn up.
        QTest::mouseClick(chip, Qt::LeftButton);
        QTRY_COMPARE(r.rig.chat.requests().size(), 1);
        deliverQueued();
        QCOMPARE(r.rig.chat.requests().size(), 1);
        auto *tile = r.control<QWidget>(QStringLiteral("ai-result-summarize"));
        QVERIFY(!tile->findChild<QToolButton *>(QStringLiteral("ai-result-copy"))->isVisibleTo(tile));
        QVERIFY(!tile->findChild<QToolButton *>(QStringLiteral("ai-result-regenerate"))->isVisibleTo(tile));
        r.screenshot(QStringLiteral("insight-tile-running"));
        r.click(tile->findChild<QToolButton *>(QStringLiteral("ai-result-close")));
        // Checked without waiting: the tile has to be gone when the click returns. From here on
        // the old tile pointer must not be used.
        QVERIFY(!r.control<QWidget>(QStringLiteral("ai-result-summarize")));
        // The closed task's request may still be open at the fake. Only when it has ended does the
        // next check prove that a late answer does not bring the tile back.
        QTRY_COMPARE(r.rig.chat.inFlight(), 0);
        deliverQueued();
        QVERIFY(!r.control<QWidget>(QStringLiteral("ai-result-summarize"))); // its late answer goes nowhere
        QVERIFY(chip->isEnabled());

        // Failed: the error, "Yeniden üret" and "Kapat", no "Kopyala".
        r.rig.chat.queue(FakeResponse::json(R"({"error":{"message":"sunucu hatası"}})", 500));
        r.click(QStringLiteral("ai-task-todo"));
        QTRY_VERIFY(!r.rig.state->aiTasks().taskResults().value(QString::number(r.mailId) + QStringLiteral(":todo")).running);
        auto *failed = r.control<QWidget>(QStringLiteral("ai-result-todo"));
        QVERIFY(failed);
        QVERIFY(!failed->findChild<QToolButton *>(QStringLiteral("ai-result-copy"))->isVisibleTo(failed));
        QVERIFY(failed->findChild<QToolButton *>(QStringLiteral("ai-result-regenerate"))->isVisibleTo(failed));

        // Done: the Markdown answer; copying puts its text on the clipboard without a notice.
        const QString answer = QStringLiteral("**Özet:** yeni fiyatlar onay bekliyor.\n\n- Birim fiyatlar güncellendi\n- Onay cuma günü");
        r.rig.chat.setReply([answer](const Json &) { return answer; });
        r.click(QStringLiteral("ai-task-summarize"));
        // The tile already appears while the task runs, so its presence alone says nothing about
        // the answer. The copy button is hidden until the task is done, and that is what the wait
        // relies on.
        QTRY_VERIFY(r.shown(QStringLiteral("ai-result-summarize")) &&
                    r.control<QWidget>(QStringLiteral("ai-result-summarize"))
                        ->findChild<QToolButton *>(QStringLiteral("ai-result-copy"))
                        ->isVisibleTo(&r.window));
        r.screenshot(QStringLiteral("insight-tiles-done-failed"));
        tile = r.control<QWidget>(QStringLiteral("ai-result-summarize"));
        // The tiles stand in task order, whatever order they came in.
        QVERIFY(tile->y() < failed->y());
        r.click(tile->findChild<QToolButton *>(QStringLiteral("ai-result-copy")));
        // The clipboard gets the Markdown source with its asterisks and dashes, not the formatted
        // text that the tile displays.
        QCOMPARE(QApplication::clipboard()->text(), answer);
        QVERIFY(r.services.notices.isEmpty());

        // Made again: the same tile shows the new answer; redraws keep the widget.
        r.rig.chat.setReply([](const Json &) { return QStringLiteral("İkinci yanıt"); });
        r.click(tile->findChild<QToolButton *>(QStringLiteral("ai-result-regenerate")));
        QTRY_COMPARE(r.rig.state->aiTasks().taskResults().value(QString::number(r.mailId) + QStringLiteral(":summarize")).text,
                     QStringLiteral("İkinci yanıt"));
        QCOMPARE(r.control<QWidget>(QStringLiteral("ai-result-summarize")), tile);
        // The four are the closed summary, the failed to-do list, the second summary and its
        // regeneration. The press on the disabled chip added none.
        QCOMPARE(r.rig.chat.requests().size(), 4);
    }

    // ---- The translate chip and the language menu

    void languageMenu()
    {
        CardRig r(Ai::off, Translation::account);
        QCOMPARE(r.control(QStringLiteral("ai-translate"))->toolTip(), QStringLiteral("Çevir (varsayılan: Türkçe)"));
        QMenu *menu = r.openChipMenu();
        QVERIFY(menu);
        QStringList expected{QStringLiteral("Şu dile çevir")};
        // The expected entries come from the same table as the menu, so a new language needs no
        // change here. Turkish is the default in this rig and carries its mark after a tab, which
        // Qt menus draw in the shortcut column.
        for (const TranslateLanguage &language : translateLanguages())
            expected << (language.code == QLatin1String("tr") ? language.name + QStringLiteral("\tvarsayılan") : language.name);
        expected << QStringLiteral("—") << QStringLiteral("Çeviri ayarları…");
        QCOMPARE(CardRig::texts(menu), expected);
        // The first entry is a heading, made as a disabled action so that it cannot be chosen.
        QVERIFY(!menu->actions().first()->isEnabled());
        QVERIFY(CardRig::item(menu, QStringLiteral("translate-to-ko")));
        r.pick(menu, QStringLiteral("Çeviri ayarları…"));
        QCOMPARE(r.services.settingsSections, QList<SettingsSection>{SettingsSection::general});

        // Another default; the service lists only languages outside the table.
        r.rig.db->setSetting(QStringLiteral("translate.target"), QStringLiteral("de"));
        // The menu offers only languages that are both in the table and supported by the service.
        // The code xx is not in the table, so no language is left and just the heading, the
        // divider and the settings entry remain.
        r.rig.service.setTranslateTargets({QStringLiteral("xx")});
        // The translator learns of the new list only through this refresh, so it has to finish
        // before the menu is opened again.
        wait(r.rig.state->services().translator().refreshStatus());
        r.redraw();
        QCOMPARE(r.control(QStringLiteral("ai-translate"))->toolTip(), QStringLiteral("Çevir (varsayılan: Almanca)"));
        menu = r.openChipMenu();
        QVERIFY(menu);
        QCOMPARE(CardRig::texts(menu), QStringList({"Şu dile çevir", "—", "Çeviri ayarları…"}));
        menu->close();
    }

    void explicitDefaultIsAnotherRequest()
    {
        CardRig r(Ai::on, Translation::account);
        // The delay holds the translation in its running state while the disabled chip is checked
        // and photographed.
        r.rig.service.stallNext(QStringLiteral("/translate"), 300);
        r.click(QStringLiteral("ai-translate"));
        QTRY_COMPARE(translateRequests(r), 1);
        // While it runs neither part of the chip can be pressed.
        QVERIFY(!r.control(QStringLiteral("ai-translate"))->isEnabled());
        QVERIFY(!r.control(QStringLiteral("ai-translate-menu"))->isEnabled());
        r.screenshot(QStringLiteral("insight-translate-running"));
        QTRY_VERIFY(!r.translation()->running);
        QVERIFY(r.control(QStringLiteral("ai-translate"))->isEnabled());

        // The chip again: only shown again. The default picked by name: a new translation.
        r.rig.state->aiTasks().showTranslation(r.mailId, false);
        r.click(QStringLiteral("ai-translate"));
        QVERIFY(r.translation()->showing);
        QCOMPARE(translateRequests(r), 1);
        r.pick(r.openChipMenu(), QStringLiteral("translate-to-tr"));
        QTRY_COMPARE(translateRequests(r), 2);
        QTRY_VERIFY(!r.translation()->running);
        // requestedTarget holds only a language picked by name. The plain chip leaves it empty, so
        // Turkish as the default and Turkish by choice are different requests, although both end
        // in the same language.
        QCOMPARE(r.translation()->requestedTarget, std::optional<QString>(QStringLiteral("tr")));
    }

    // ---- The translation bar

    void barWhileRunning()
    {
        MailTranslation t; // running, the number of batches not known yet
        TranslationBarView view = translationBarView(t);
        QCOMPARE(view.message, QStringLiteral("Çevriliyor…"));
        QCOMPARE(view.total, 0); // an indeterminate progress bar
        // The optional parts of the view decide which buttons the bar has: while it runs there is
        // only the cancel button.
        QVERIFY(view.cancel && !view.close && !view.retry && !view.otherLanguage && !view.toggle);
        t.total = 3;
        t.done = 2;
        t.error = QStringLiteral("yok sayılır"); // running goes first
        view = translationBarView(t);
        QCOMPARE(view.message, QStringLiteral("Çevriliyor… (2/3)"));
        QCOMPARE(view.state, TranslationBarView::State::running);
    }

    void barMessages_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("same");
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<QString>("message");
        QTest::newRow("from English") << "en" << "tr" << false << false << "İngilizceden Türkçeye çevrildi";
        QTest::newRow("no source") << "" << "tr" << false << false << "Türkçeye çevrildi";
        // Known languages take Turkish case endings, as in "İngilizceden Türkçeye". Codes without
        // a known name appear as they are and without endings.
        QTest::newRow("unknown codes") << "xq" << "zz" << false << false << "xq zz çevrildi";
        QTest::newRow("truncated") << "de" << "en" << false << true
                                   << "Almancadan İngilizceye çevrildi · Mail çok uzun, yalnızca ilk bölümü çevrildi";
        // The message names just the target here and leaves out the usual from-to wording, since
        // nothing was translated.
        QTest::newRow("same language") << "tr" << "tr" << true << false << "Bu mail zaten Türkçe dilinde, çevrilecek bir şey yok.";
    }

    void barMessages()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, same);
        QFETCH(bool, truncated);
        QFETCH(QString, message);
        MailTranslation t;
        t.running = false;
        t.source = source;
        t.target = target;
        t.same = same;
        t.truncated = truncated;
        const TranslationBarView view = translationBarView(t);
        QCOMPARE(view.message, message);
        QCOMPARE(view.toggle.has_value(), !same); // nothing to toggle when nothing was translated
        QVERIFY(view.otherLanguage && view.close && !view.cancel && !view.retry);
    }

    void barRunsAndIsCancelled()
    {
        // The text has to be long enough for exactly two batches. The 400 lines come to 9091
        // characters with their line breaks; if the batch size changes so that they fit into one
        // batch or need three, the messages with /2 below no longer match.
        QStringList lines;
        for (int i = 1; i <= 400; ++i)
            lines << QStringLiteral("Line %1 of the report").arg(i);
        CardRig r(Ai::off, Translation::account, {{QStringLiteral("body_text"), lines.join(QLatin1Char('\n'))}});
        QVERIFY(!r.bar->isVisibleTo(&r.window));
        // Both batches are delayed, so that 0/2 and then 1/2 each stay visible long enough to be
        // checked and photographed.
        r.rig.service.stallNext(QStringLiteral("/translate"), 500, 2);
        r.click(QStringLiteral("ai-translate"));
        QVERIFY(r.bar->isVisibleTo(&r.window));
        QTRY_COMPARE(r.text(QStringLiteral("translation-message")), QStringLiteral("Çevriliyor… (0/2)"));
        // This pointer is used again after the cancel and for the second mail, so the bar has to
        // keep its progress widget and only hide it.
        auto *progress = r.control<QProgressBar>(QStringLiteral("translation-progress"));
        QVERIFY(progress->isVisibleTo(&r.window));
        QCOMPARE(progress->maximum(), 2);
        QCOMPARE(progress->value(), 0);
        r.screenshot(QStringLiteral("translation-bar-running"));

        QTRY_COMPARE(r.text(QStringLiteral("translation-message")), QStringLiteral("Çevriliyor… (1/2)"));
        QCOMPARE(progress->maximum(), 2);
        QCOMPARE(progress->value(), 1);
        QVERIFY(r.shown(QStringLiteral("translation-cancel")));
        QVERIFY(!r.shown(QStringLiteral("translation-close")));
        r.screenshot(QStringLiteral("translation-bar-progress"));
        r.click(QStringLiteral("translation-cancel"));
        QVERIFY(!r.translation());
        QVERIFY(!r.bar->isVisibleTo(&r.window));

        // A mail whose body is still on its way: running without a number of batches.
        r.mailId = r.rig.addMail(*r.account.id, QStringLiteral("Henüz gövdesi yok"), {{QStringLiteral("has_body"), 0}});
        // The body is held back before the chip is pressed, so the translation cannot count its
        // batches and stays in the state without numbers until it is cancelled.
        r.rig.fake.holdBody(r.mailId);
        r.redraw();
        r.click(QStringLiteral("ai-translate"));
        QCOMPARE(r.text(QStringLiteral("translation-message")), QStringLiteral("Çevriliyor…"));
        QCOMPARE(progress->maximum(), 0); // indeterminate
        r.screenshot(QStringLiteral("translation-bar-indeterminate"));
        r.click(QStringLiteral("translation-cancel"));
        r.rig.fake.releaseBody(r.mailId);
        deliverQueued();
        QVERIFY(!r.translation()); // the fetch that ends later brings nothing back
    }

    void barFailsShowsAndHides()
    {
        CardRig r(Ai::off, Translation::account);
        // The translator is not refreshed after this, so the chip's menu still offers French while
        // the service already refuses it. That is how a failed translation comes about.
        r.rig.service.setTranslateTargets({QStringLiteral("tr"), QStringLiteral("en")});
        r.pick(r.openChipMenu(), QStringLiteral("translate-to-fr"));
        QTRY_VERIFY(r.translation() && !r.translation()->running);
        QCOMPARE(r.text(QStringLiteral("translation-message")), QStringLiteral("Çeviri yapılamadı: Bu dil çifti için çeviri desteklenmiyor."));
        QVERIFY(r.shown(QStringLiteral("translation-retry")));
        QVERIFY(r.shown(QStringLiteral("translation-close")));
        QVERIFY(!r.shown(QStringLiteral("translation-toggle")));
        QVERIFY(!r.shown(QStringLiteral("translation-lang-menu")));

        // A retry goes to the default target.
        r.click(QStringLiteral("translation-retry"));
        QTRY_VERIFY(!r.translation()->running);
        QCOMPARE(r.translation()->target, QStringLiteral("tr"));
        // The retry does not repeat the French that failed: the explicit choice is dropped and the
        // default, Turkish, is used.
        QVERIFY(!r.translation()->requestedTarget);
        QCOMPARE(r.text(QStringLiteral("translation-message")), QStringLiteral("İngilizceden Türkçeye çevrildi"));
        QCOMPARE(r.control<QPushButton>(QStringLiteral("translation-toggle"))->text(), QStringLiteral("Orijinali göster"));
        QVERIFY(r.shown(QStringLiteral("translation-lang-menu")));

        // The toggle only switches which text is shown. The translation stays in the state, so the
        // second press brings it back without waiting.
        r.click(QStringLiteral("translation-toggle"));
        QVERIFY(!r.translation()->showing);
        QCOMPARE(r.text(QStringLiteral("translation-message")), QStringLiteral("Orijinal metin gösteriliyor"));
        QCOMPARE(r.control<QPushButton>(QStringLiteral("translation-toggle"))->text(), QStringLiteral("Çeviriyi göster"));
        r.click(QStringLiteral("translation-toggle"));
        QVERIFY(r.translation()->showing);

        // The bar's own language menu translates as the chip's does.
        r.click(QStringLiteral("translation-lang-menu"));
        QMenu *menu = r.menuOf(r.control<QWidget>(QStringLiteral("translation-lang-menu")));
        QVERIFY(menu);
        r.pick(menu, QStringLiteral("translate-to-en"));
        // The Turkish translation before it is not running either, so waiting for that alone could
        // end at once on the old result. The check of the target makes sure it is the new one.
        QTRY_VERIFY(r.translation()->target == QLatin1String("en") && !r.translation()->running);
        // Source and target are both English here, yet the bar uses the usual wording: the message
        // for the same language depends on the flag in the service's answer and not on comparing
        // the codes.
        QCOMPARE(r.text(QStringLiteral("translation-message")), QStringLiteral("İngilizceden İngilizceye çevrildi"));

        r.click(QStringLiteral("translation-close"));
        QVERIFY(!r.translation());
        QVERIFY(!r.bar->isVisibleTo(&r.window));
    }

    // ---- Screenshots of every state in both themes

    void screenshots_data()
    {
        QTest::addColumn<int>("shade");
        QTest::newRow("light") << int(Brightness::light);
        QTest::newRow("dark") << int(Brightness::dark);
    }

    void screenshots()
    {
        QFETCH(int, shade);
        const Brightness brightness = Brightness(shade);
        const QString theme = QString::fromLatin1(themeName(brightness));
        const QStringList classifiers{"ai", "rule", "heuristic", "user", ""};
        for (const QString &by : classifiers) {
            // A new rig for each classifier, since the mail's columns are fixed in the
            // constructor. The empty classifier is saved under the name "none".
            CardRig r(Ai::on, Translation::account,
                      {{QStringLiteral("classified_by"), by},
                       {QStringLiteral("category"), by == QLatin1String("user") ? QStringLiteral("other") : QStringLiteral("customer")},
                       {QStringLiteral("important"), 1},
                       {QStringLiteral("needs_reply"), 1},
                       {QStringLiteral("ai_summary"), QStringLiteral("Müşteri yeni birim fiyatlar için onay bekliyor; cuma gününe kadar yanıt istiyor.")},
                       {QStringLiteral("ai_reason"), QStringLiteral("Müşteri alan adından geldi ve açık bir soru içeriyor.")}},
                      brightness);
            r.screenshot(QStringLiteral("insight-card-%1-%2").arg(by.isEmpty() ? QStringLiteral("none") : by, theme));
            if (by == QLatin1String("ai")) {
                // A narrow pane: the tags and chips wrap onto further lines.
                r.window.resize(380, 520);
                r.screenshot(QStringLiteral("insight-card-narrow-%1").arg(theme));
                r.click(QStringLiteral("insight-fix"));
                QMenu *fix = r.menuOf(r.control(QStringLiteral("insight-fix")));
                QVERIFY(fix);
                // An open menu is a window of its own and would be missing from a picture of the
                // card's window, so it is grabbed directly.
                r.screenshot(QStringLiteral("insight-fix-menu-%1").arg(theme), fix);
                fix->close();
            }
        }

        CardRig r(Ai::on, Translation::account,
                  {{QStringLiteral("classified_by"), QStringLiteral("ai")}, {QStringLiteral("category"), QStringLiteral("supplier")}}, brightness);
        r.window.resize(560, 760);
        // Tiles: one running, one failed, one done with Markdown.
        FakeResponse slow = FakeChatEndpoint::answer(QStringLiteral("geç"));
        slow.delayMs = 3000;
        r.rig.chat.setReply([](const Json &) {
            return QStringLiteral("## Görevler\n\n1. **Teklifi** incele\n2. Fiyatları `tablo.xlsx` ile karşılaştır\n3. Cuma günü yanıtla");
        });
        r.click(QStringLiteral("ai-task-todo"));
        // Each task is finished before the next answer is queued, so the quota error goes to the
        // second task and the slow answer to the third.
        QTRY_VERIFY(r.shown(QStringLiteral("ai-result-todo")) && !r.rig.state->aiTasks().taskResults().value(QString::number(r.mailId) + QStringLiteral(":todo")).running);
        r.rig.chat.queue(FakeResponse::json(R"({"error":{"message":"kota doldu"}})", 429));
        r.click(QStringLiteral("ai-task-wants"));
        QTRY_VERIFY(r.rig.state->aiTasks().taskResults().value(QString::number(r.mailId) + QStringLiteral(":wants")).error.has_value());
        // The delay of 3 seconds is what keeps the summary running while the picture of the three
        // tiles is taken.
        r.rig.chat.queue(slow);
        r.click(QStringLiteral("ai-task-summarize"));
        QTRY_VERIFY(r.shown(QStringLiteral("ai-result-summarize")));
        r.screenshot(QStringLiteral("insight-tiles-%1").arg(theme));

        // The bar: running, failed, same language, shown, hidden; then the open language menu.
        r.rig.service.stallNext(QStringLiteral("/translate"), 3000);
        r.click(QStringLiteral("ai-translate"));
        r.screenshot(QStringLiteral("translation-bar-running-%1").arg(theme), r.bar);
        r.click(QStringLiteral("translation-cancel"));
        // Drops whatever is left of the delay, so the translations that follow are not held up by
        // it.
        r.rig.service.clearScripts();
        r.pick(r.openChipMenu(), QStringLiteral("translate-to-fr"));
        QTRY_VERIFY(r.translation() && !r.translation()->running);
        r.screenshot(QStringLiteral("translation-bar-failed-%1").arg(theme), r.bar);
        r.click(QStringLiteral("translation-close"));
        // Rewrites the service's next answer so that it reports the mail as already Turkish. The
        // mail itself is in English and would otherwise be translated.
        r.rig.service.editNext(QStringLiteral("/translate"), [](Json &body) {
            body["same"] = true;
            body["source"] = "tr";
        });
        r.pick(r.openChipMenu(), QStringLiteral("translate-to-tr"));
        QTRY_VERIFY(r.translation() && !r.translation()->running);
        QVERIFY(!r.shown(QStringLiteral("translation-toggle")));
        r.screenshot(QStringLiteral("translation-bar-same-%1").arg(theme), r.bar);
        r.click(QStringLiteral("translation-close"));
        // Closing the bar removed the translation, so this press asks for a new one instead of
        // showing the old one again.
        r.click(QStringLiteral("ai-translate"));
        QTRY_VERIFY(r.translation() && !r.translation()->running);
        r.screenshot(QStringLiteral("translation-bar-shown-%1").arg(theme), r.bar);
        r.click(QStringLiteral("translation-toggle"));
        r.screenshot(QStringLiteral("translation-bar-hidden-%1").arg(theme), r.bar);
        QMenu *menu = r.openChipMenu();
        QVERIFY(menu);
        r.screenshot(QStringLiteral("insight-lang-menu-%1").arg(theme), menu);
        menu->close();
        // The slow summary may still be open, and the rig should not be torn down under it. Its 3
        // seconds fit into the 5 seconds that QTRY_COMPARE waits by default.
        QTRY_COMPARE(r.rig.chat.inFlight(), 0);
    }
};

// Creates the QApplication that the widgets need and runs the private slots. The moc file is
// included afterwards because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestUiInsight)
#include "test_ui_insight.moc"
