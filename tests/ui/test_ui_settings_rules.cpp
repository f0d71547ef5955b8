// The sender rules section on a real state (a store file, the classifier with AI off),
// offscreen: which texts make a rule, adding one (listed once stored, before the sender's mail
// is classified again in the background, the kind kept), changing a rule's kind, deleting the last rule, the
// user's own choices kept, and screenshots of both themes in <build>/screenshots/settings/.
#include "model/sender_rule.h"
#include "state/people_state.h"
#include "state/state_rig.h"
#include "support/recording_window_services.h"
#include "ui/screen_timings.h"
#include "ui/settings/rules_tab.h"
#include "ui/settings/settings_sections.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "support/test_paths.h"

#include <QComboBox>
#include <QDir>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The form patternOf gives an address: trimmed and in lower case. The tests compare listed rows
// with it and build a delete button's object name from it, so it has to stay lower case.
const QString kCustomer = QStringLiteral("ali@musteri.com.tr");

// Fills a store, starts the state over it and shows the tab in a real window. The tests then act
// through the widgets, found by object name, and read the outcome back from rig.db. Members are
// destroyed in reverse order, so window and the tab inside it go before the state they were built
// on.
struct RulesRig {
    StateRig rig;
    RecordingWindowServices services;
    QWidget window;
    // Owned by window as its Qt parent, so it is not deleted here.
    RulesTab *tab = nullptr;
    qint64 customerMail = 0;
    qint64 byHand = 0; // classified by the user: no rule changes it

    explicit RulesRig(Brightness brightness = Brightness::light)
    {
        // Set before the tab is built, so that it is made with timings already scaled to zero.
        ScreenTimings::setCurrent(ScreenTimings().scaled(0));
        const Account account = rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornekfirma.com.tr"));
        // The sender is in mixed case while rules are stored in lower case, so the tests that wait
        // for a rule to take effect also show that matching ignores case.
        const ColumnValues fromCustomer{{QStringLiteral("from_email"), QStringLiteral("Ali@Musteri.com.tr")},
                                        {QStringLiteral("classified_by"), QStringLiteral("heuristic")}};
        customerMail = rig.addMail(*account.id, QStringLiteral("Teklif"), fromCustomer);
        ColumnValues userChoice = fromCustomer;
        // Index 1 is the classified_by pair above. If the pairs changed places, this would
        // overwrite the sender and leave the mail open to rules.
        userChoice[1].second = QStringLiteral("user");
        byHand = rig.addMail(*account.id, QStringLiteral("Elle"), userChoice);
        rig.start();
        applyTheme(&window, buildTheme(brightness));
        window.resize(760, 560);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        const SettingsEnvironment env{*rig.state, services, &window};
        tab = qobject_cast<RulesTab *>(makeRulesTab(env, &window));
        QVERIFY(tab);
        layout->addWidget(tab);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    QLineEdit *pattern() const { return tab->findChild<QLineEdit *>(QStringLiteral("rules-pattern")); }
    QComboBox *kind() const { return tab->findChild<QComboBox *>(QStringLiteral("rules-kind")); }
    // isVisibleTo asks whether the label would show if the tab did, so the answer does not depend
    // on the window being on screen.
    bool emptyShown() const { return tab->findChild<QLabel *>(QStringLiteral("rules-empty"))->isVisibleTo(tab); }
    // The listed rules as "pattern kind", in order.
    QStringList listed() const
    {
        QStringList out;
        QWidget *list = tab->findChild<QWidget *>(QStringLiteral("rules-list"));
        // A hidden list counts as no rules, whatever rows it may still hold.
        if (!list->isVisibleTo(tab))
            return out;
        for (int i = 0; i < list->layout()->count(); ++i) {
            QWidget *row = list->layout()->itemAt(i)->widget();
            // A layout item that is no widget, such as a spacer, gives null here; hidden rows are
            // left out too.
            if (!row || !row->isVisibleTo(tab))
                continue;
            const QList<QLabel *> labels = row->findChildren<QLabel *>();
            // Relies on the first two labels of a row being the pattern and then the kind, as in
            // "@musteri.com.tr Müşteri".
            out << labels.value(0)->text() + QLatin1Char(' ') + labels.value(1)->text();
        }
        return out;
    }
    // Goes through the form as a user would. The click can return before the rule is stored, so
    // callers wait for listed() or for the mail to change.
    void add(const QString &typed, RuleKind kind)
    {
        QComboBox *box = this->kind();
        box->setCurrentIndex(box->findData(int(kind)));
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so it is emitted by hand.
        Q_EMIT box->activated(box->currentIndex());
        pattern()->setText(typed);
        QTest::mouseClick(tab->findChild<QPushButton *>(QStringLiteral("rules-add")), Qt::LeftButton);
    }
    // The id must be that of a stored mail, since the result is dereferenced unchecked.
    QString classifiedBy(qint64 id) { return rig.db->mail(id)->classifiedBy; }

    void shot(const QString &name, Brightness brightness)
    {
        // Queued work runs first, so that the picture shows the widgets after their last update.
        deliverQueued();
        const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
        QDir().mkpath(dir);
        QVERIFY(window.grab().save(QStringLiteral("%1/rules-%2-%3.png")
                                       .arg(dir, name, brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }
};

} // namespace

// Every test but patterns builds a RulesRig of its own, so no rule carries over from one to the
// next.
class TestUiSettingsRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void patterns_data();
    void patterns();
    void addListsBeforeClassifying();
    void invalidTextIsIgnored();
    void kindOfExistingPatternChanges();
    void deleteLastRule();
    void screenshots_data();
    void screenshots();
};

void TestUiSettingsRules::patterns_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: no rule
    QTest::newRow("address trimmed and lowered") << QStringLiteral("  Ali@Musteri.COM.tr ") << kCustomer;
    QTest::newRow("whole domain") << QStringLiteral("@Ornekfirma.com.tr") << QStringLiteral("@ornekfirma.com.tr");
    QTest::newRow("hyphen inside a label") << QStringLiteral("@tedarik-ci.com") << QStringLiteral("@tedarik-ci.com");
    // % and _ are wildcards in an SQL LIKE. Before the @ they are kept as typed, while % as the
    // whole host, further down, makes no rule.
    QTest::newRow("wildcards are plain characters") << QStringLiteral("a%b_c@x.com") << QStringLiteral("a%b_c@x.com");
    QTest::newRow("domain without @") << QStringLiteral("ornekfirma.com.tr") << QString();
    QTest::newRow("blank") << QStringLiteral("   ") << QString();
    QTest::newRow("top-level name alone") << QStringLiteral("@com") << QString();
    QTest::newRow("wildcard host") << QStringLiteral("@%") << QString();
    QTest::newRow("empty label") << QStringLiteral("@ornek..com") << QString();
    QTest::newRow("trailing dot") << QStringLiteral("@ornek.com.") << QString();
    QTest::newRow("hyphen at a label's start") << QStringLiteral("@-ornek.com") << QString();
    QTest::newRow("two @") << QStringLiteral("ali@@ornek.com") << QString();
    QTest::newRow("blank inside") << QStringLiteral("ali veli@ornek.com") << QString();
    QTest::newRow("address with a name") << QStringLiteral("Ali <ali@ornek.com>") << QString();
    QTest::newRow("address without host") << QStringLiteral("ali@") << QString();
}

void TestUiSettingsRules::patterns()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // A refused text gives no value, which becomes the empty string that the refused rows expect.
    QCOMPARE(SenderRule::patternOf(typed).value_or(QString()), stored);
}

void TestUiSettingsRules::addListsBeforeClassifying()
{
    RulesRig r;
    QVERIFY(r.emptyShown());
    // What the sender's mail was when the rule first showed in the list.
    std::optional<bool> importantWhenListed;
    // Connected before the rule is added, or the first change could be missed. Only the first
    // reading with a listed rule is kept; later changes leave it alone.
    QObject::connect(r.rig.state.get(), &AppState::changed, &r.window, [&r, &importantWhenListed] {
        if (!importantWhenListed && !r.listed().isEmpty())
            importantWhenListed = r.rig.db->mail(r.customerMail)->important;
    });
    r.add(QStringLiteral("  Ali@Musteri.COM.tr "), RuleKind::vip);
    QVERIFY(r.pattern()->text().isEmpty());
    // Listed once the store's writer took it, before the classifier has run.
    QTRY_COMPARE(r.listed(), QStringList{kCustomer + QStringLiteral(" Önemli kişi (VIP)")});
    // An unset value would fail here as well, so this also proves that the handler saw the rule
    // listed.
    QCOMPARE(importantWhenListed, std::optional<bool>(false));
    QVERIFY(!r.emptyShown());
    QCOMPARE(r.kind()->currentData().toInt(), int(RuleKind::vip)); // the kind stays chosen
    QCOMPARE(r.tab->viewModel().kind(), RuleKind::vip);
    // A VIP rule leaves the category to the word lists and makes the mail important.
    QTRY_VERIFY(r.rig.db->mail(r.customerMail)->important);
    QCOMPARE(r.classifiedBy(r.customerMail), QStringLiteral("heuristic"));
    QCOMPARE(r.classifiedBy(r.byHand), QStringLiteral("user"));
    QVERIFY(!r.rig.db->mail(r.byHand)->important);
}

void TestUiSettingsRules::invalidTextIsIgnored()
{
    RulesRig r;
    // Without an @ the text makes no rule, and the final count of one confirms that nothing was
    // stored for it.
    r.add(QStringLiteral("musteri.com.tr"), RuleKind::customer);
    QCOMPARE(r.pattern()->text(), QStringLiteral("musteri.com.tr")); // kept for mending
    // Enter in the field adds as the button does.
    r.pattern()->setText(QStringLiteral("@musteri.com.tr"));
    QTest::keyClick(r.pattern(), Qt::Key_Return);
    QTRY_COMPARE(r.listed(), QStringList{QStringLiteral("@musteri.com.tr Müşteri")});
    QCOMPARE(r.rig.db->rules().size(), 1);
}

void TestUiSettingsRules::kindOfExistingPatternChanges()
{
    RulesRig r;
    r.add(QStringLiteral("@musteri.com.tr"), RuleKind::customer);
    r.add(QStringLiteral("zeynep@ornekfirma.com.tr"), RuleKind::internal);
    QTRY_COMPARE(r.listed().size(), 2);
    // Taken once both rules are listed, to be compared by pointer after the other rule has
    // changed.
    QWidget *kept = r.tab->findChild<QWidget *>(QStringLiteral("rule:zeynep@ornekfirma.com.tr"));
    // Lowered, this is the first rule's pattern, so that rule changes its kind in place and the
    // list stays at two rows.
    r.add(QStringLiteral("@MUSTERI.com.tr"), RuleKind::mute);
    QTRY_COMPARE(r.listed(), (QStringList{QStringLiteral("@musteri.com.tr Önemsiz say"), QStringLiteral("zeynep@ornekfirma.com.tr Şirket içi")}));
    // The row of a rule that did not change is the same widget.
    QCOMPARE(r.tab->findChild<QWidget *>(QStringLiteral("rule:zeynep@ornekfirma.com.tr")), kept);
    // A muting rule decides alone.
    QTRY_COMPARE(r.classifiedBy(r.customerMail), QStringLiteral("rule"));
    QCOMPARE(r.rig.db->mail(r.customerMail)->category, MailCategory::other);
}

void TestUiSettingsRules::deleteLastRule()
{
    RulesRig r;
    r.add(kCustomer, RuleKind::newsletter);
    // Waits until the rule has decided the mail. The mail starts as "heuristic", so without this
    // wait the last check could pass on the starting value.
    QTRY_COMPARE(r.classifiedBy(r.customerMail), QStringLiteral("rule"));
    auto *remove = r.tab->findChild<QToolButton *>(QStringLiteral("rule-delete:") + kCustomer);
    QVERIFY(remove);
    remove->setFocus();
    QTest::keyClick(remove, Qt::Key_Space); // the keyboard deletes as a click does, without asking
    QTRY_VERIFY(r.listed().isEmpty());
    QVERIFY(r.emptyShown());
    QVERIFY(r.rig.db->rules().isEmpty());
    // The word lists decide the sender's mail again; the user's choice stays.
    QTRY_COMPARE(r.classifiedBy(r.customerMail), QStringLiteral("heuristic"));
    QCOMPARE(r.classifiedBy(r.byHand), QStringLiteral("user"));
}

void TestUiSettingsRules::screenshots_data()
{
    QTest::addColumn<Brightness>("brightness");
    QTest::newRow("light") << Brightness::light;
    QTest::newRow("dark") << Brightness::dark;
}

void TestUiSettingsRules::screenshots()
{
    QFETCH(Brightness, brightness);
    RulesRig r(brightness);
    // Taken before any rule is added, to show the empty state.
    r.shot(QStringLiteral("empty"), brightness);
    r.add(kCustomer, RuleKind::customer);
    r.add(QStringLiteral("@ornekfirma.com.tr"), RuleKind::internal);
    r.add(QStringLiteral("bulten@kampanya.com"), RuleKind::newsletter);
    QTRY_COMPARE(r.listed().size(), 3);
    // Typed but not added, so the picture has a filled field above the three rules.
    r.pattern()->setText(QStringLiteral("@tedarikci.com"));
    r.shot(QStringLiteral("list"), brightness);
}

// Supplies main with a QApplication. The moc output is included below because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_MAIN(TestUiSettingsRules)
#include "test_ui_settings_rules.moc"
