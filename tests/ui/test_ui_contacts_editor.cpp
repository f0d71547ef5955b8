// The contact editor over a real store and the fake of our service: the address check, a stored
// contact keeping its row when its address changes, moving to another account's address book,
// the account choice, failures shown in the editor, and its look.
#include "compose_view_rig.h"

#include "core/json.h"
#include "ui/contacts/contact_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <algorithm>
#include <memory>
#include <QTest>

namespace {

// Drives the contact editor through its widgets and reads the outcome from the stored contacts,
// the requests the fake service counted and the closeRequested signal. EditorRig brings up the
// state with a signed-in service account, storedContact puts rows in it beforehand, and EditorHost
// places an editor over that state, types, saves and reads the error. Each test declares the rig
// before the host, so the editor is destroyed before the state it works on. A save ends with the
// signal or with an error text, and the tests tell the two apart by the signal count.
const QString kServiceEmail = QStringLiteral("ayse@tolvi.test");

// The service account is added before the others, which is why the tests expect it at index 0 of
// the drop-down and as the preselected account.
struct EditorRig {
    StateRig rig;
    Account api;

    // An account of our service, signed in, and the further accounts of kinds.
    explicit EditorRig(QList<AccountKind> more = {})
    {
        rig.service.addAccount(kServiceEmail, QStringLiteral("parola"));
        api = rig.addAccount(AccountKind::api, kServiceEmail);
        // The token is written under the account's own key before start(), so the state comes up
        // with the account already signed in. wait() holds the constructor until the asynchronous
        // write has ended.
        wait(rig.store.write(api.tokenKey(), rig.service.issueToken(kServiceEmail)));
        int n = 0;
        for (AccountKind kind : more)
            rig.addAccount(kind, QStringLiteral("ek%1@ornek.com").arg(++n));
        rig.start();
        // Whatever start-up sent is dropped, so the request counts in the tests begin at zero.
        rig.service.clearRequests();
    }

    // Asks the database on each call and keeps no copy, so a call made after a save shows its
    // effect.
    QList<Contact> stored() { return rig.state->db().contacts(); }
};

// The window owns the editor as its child. The spy is declared last and so goes first, while the
// editor it listens to still exists.
struct EditorHost {
    QWidget window;
    ContactEditor *editor;
    // Held by pointer because the spy needs the editor, which is only created in the constructor's
    // body.
    std::unique_ptr<QSignalSpy> closed; // closeRequested

    // Without an initial contact the editor starts empty. With one it is prefilled, and the
    // contact's id decides the title: a contact without an id still counts as new.
    EditorHost(AppState &state, std::optional<Contact> initial, Brightness brightness = Brightness::light)
    {
        // Timings scaled by 0 leave no delays to wait for. The setting is shared by the whole
        // process, so it is made before the editor is built.
        ScreenTimings::setCurrent(ScreenTimings().scaled(0));
        applyTheme(&window, buildTheme(brightness));
        auto *layout = new QVBoxLayout(&window);
        editor = new ContactEditor(state, std::move(initial), &window);
        layout->addWidget(editor, 0, Qt::AlignCenter);
        window.resize(620, 720);
        closed = std::make_unique<QSignalSpy>(editor, &ContactEditor::closeRequested);
    }

    // Selecting first makes the typed text replace a prefilled value instead of adding to it. Key
    // clicks take the path of real input, so the line edit reports an edit by the user. The key
    // must name a line edit, since the cast result is used directly.
    void type(const QString &key, const QString &text)
    {
        auto *line = qobject_cast<QLineEdit *>(editor->input(key));
        line->selectAll();
        QTest::keyClicks(line, text);
    }

    // Saves and waits until the editor closes or shows its error.
    void save()
    {
        // The count is taken before the click, because a close during the click would otherwise go
        // unnoticed. Comparing with it, not with 1, lets one host save repeatedly.
        const int before = closed->count();
        editor->saveButton()->click();
        // The saving flag can drop before the close signal arrives, so a return from here does not
        // yet mean the editor closed; tests that expect a close poll the count once more.
        QTRY_VERIFY(closed->count() > before || !editor->model()->snapshot().saving);
    }

    QString error() const { return editor->findChild<QLabel *>(QStringLiteral("contact-error"))->text(); }
};

// Saves through the people service, not straight into the database, so the result carries both the
// row id and the remoteId the service gave. That sends requests of its own, hence the
// clearRequests() after it in tests that count them.
Contact storedContact(AppState &state, qint64 accountId, const QString &email, const QString &name)
{
    Contact c;
    c.accountId = accountId;
    c.email = email;
    c.name = name;
    return wait(state.people().saveContact(c));
}

} // namespace

class TestContactsEditor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addressCheck_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // '' : refused
        QTest::newRow("capitals and blanks") << "  Deniz.Er@Ornek.COM " << "deniz.er@ornek.com";
        // Pins how lenient the check is: the comma passes and is stored unchanged, so a stricter
        // pattern would fail here.
        QTest::newRow("punctuation the pattern lets through") << "a,b@ornek.com" << "a,b@ornek.com";
        QTest::newRow("no dot after @") << "deniz@ornek" << "";
        QTest::newRow("two @") << "deniz@er@ornek.com" << "";
        QTest::newRow("blank inside") << "deniz er@ornek.com" << "";
        QTest::newRow("empty") << "" << "";
    }

    void addressCheck()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        EditorRig p;
        EditorHost host(*p.rig.state, std::nullopt);
        QCOMPARE(host.editor->findChild<QLabel *>(QStringLiteral("contact-editor-title"))->text(), QStringLiteral("Yeni kişi"));
        QVERIFY(!host.editor->accountBox()); // a single account: no choice
        host.type(QStringLiteral("name"), QStringLiteral("  Deniz Er "));
        host.type(QStringLiteral("email"), typed);
        host.save();
        // A refused address must stop before anything leaves the editor: no row, no POST and no
        // close, only the message.
        if (stored.isEmpty()) {
            QCOMPARE(host.error(), QStringLiteral("Geçerli bir mail adresi girin"));
            QVERIFY(p.stored().isEmpty());
            QCOMPARE(p.rig.service.count("POST", QStringLiteral("/contacts")), 0);
            QCOMPARE(host.closed->count(), 0);
            return;
        }
        QTRY_COMPARE(host.closed->count(), 1);
        QCOMPARE(p.stored().size(), 1);
        QCOMPARE(p.stored().first().email, stored);
        // The name was typed as "  Deniz Er ": the outer blanks go, but unlike the address it
        // keeps its capitals.
        QCOMPARE(p.stored().first().name, QStringLiteral("Deniz Er"));
        // A remoteId shows that the service accepted the contact and the row was linked to it.
        QVERIFY(p.stored().first().remoteId);
        QCOMPARE(p.rig.service.contacts(kServiceEmail).size(), 1);
    }

    // The contact is recognised by its id, not its address. The change must therefore reach the
    // service as one PUT on the old remoteId; a POST would leave a second contact there.
    void changedAddressKeepsTheContact()
    {
        EditorRig p;
        const Contact before = storedContact(*p.rig.state, *p.api.id, QStringLiteral("eski@ornek.com"), QStringLiteral("Cem"));
        p.rig.service.clearRequests();
        EditorHost host(*p.rig.state, before);
        QCOMPARE(host.editor->findChild<QLabel *>(QStringLiteral("contact-editor-title"))->text(), QStringLiteral("Kişiyi düzenle"));
        host.type(QStringLiteral("email"), QStringLiteral("yeni@ornek.com"));
        host.editor->findChild<QCheckBox *>(QStringLiteral("contact-favorite"))->click();
        host.save();
        QTRY_COMPARE(host.closed->count(), 1);
        const QList<Contact> after = p.stored();
        QCOMPARE(after.size(), 1);
        QCOMPARE(after.first().id, before.id);
        QCOMPARE(after.first().email, QStringLiteral("yeni@ornek.com"));
        QCOMPARE(after.first().remoteId, before.remoteId);
        QVERIFY(after.first().favorite);
        QCOMPARE(p.rig.service.count("PUT", QStringLiteral("/contacts/%1").arg(*before.remoteId)), 1);
        QCOMPARE(p.rig.service.count("POST", QStringLiteral("/contacts")), 0);
    }

    void addressOfAnotherContactIsRefused()
    {
        EditorRig p;
        const Contact cem = storedContact(*p.rig.state, *p.api.id, QStringLiteral("cem@ornek.com"), QStringLiteral("Cem"));
        storedContact(*p.rig.state, *p.api.id, QStringLiteral("ece@ornek.com"), QStringLiteral("Ece"));
        p.rig.service.clearRequests();
        EditorHost host(*p.rig.state, cem);
        // Only the capitals differ from Ece's stored address, so the comparison has to work on the
        // lower-case form.
        host.type(QStringLiteral("email"), QStringLiteral("ECE@ornek.com"));
        host.save();
        QCOMPARE(host.error(), QStringLiteral("Bu mail adresi rehberde başka bir kişide kayıtlı"));
        QCOMPARE(host.closed->count(), 0);
        // The button must be usable again after a refusal, or the user could not correct the
        // address and retry.
        QVERIFY(host.editor->saveButton()->isEnabled());
        QCOMPARE(p.rig.service.requests().size(), 0);
        QCOMPARE(p.stored().size(), 2);
    }

    void senderAlreadyInTheBookIsUpdated()
    {
        // The reading pane's "Rehbere ekle" gives no id; the address finds the stored contact.
        EditorRig p;
        const Contact known = storedContact(*p.rig.state, *p.api.id, QStringLiteral("cem@ornek.com"), QStringLiteral("Cem"));
        Contact fromMail;
        fromMail.accountId = *p.api.id;
        fromMail.name = QStringLiteral("Cem Yıldız");
        fromMail.email = QStringLiteral("Cem@Ornek.com");
        EditorHost host(*p.rig.state, fromMail);
        QCOMPARE(host.editor->findChild<QLabel *>(QStringLiteral("contact-editor-title"))->text(), QStringLiteral("Yeni kişi"));
        QCOMPARE(qobject_cast<QLineEdit *>(host.editor->input(QStringLiteral("name")))->text(), QStringLiteral("Cem Yıldız"));
        host.save();
        QTRY_COMPARE(host.closed->count(), 1);
        QCOMPARE(p.stored().size(), 1);
        // The same id with the new name proves an update of the known row, although the title said
        // it was a new contact.
        QCOMPARE(p.stored().first().id, known.id);
        QCOMPARE(p.stored().first().name, QStringLiteral("Cem Yıldız"));
    }

    void movingToAnotherAccount()
    {
        EditorRig p({AccountKind::imap, AccountKind::local});
        const Contact cem = storedContact(*p.rig.state, *p.api.id, QStringLiteral("cem@ornek.com"), QStringLiteral("Cem"));
        EditorHost host(*p.rig.state, cem);
        QComboBox *box = host.editor->accountBox();
        QVERIFY(box);
        // Local archives keep no address book.
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->itemText(0), kServiceEmail);
        QCOMPARE(box->itemText(1), QStringLiteral("ek1@ornek.com"));
        QCOMPARE(box->currentIndex(), 0);
        box->setCurrentIndex(1);
        // setCurrentIndex() does not emit activated, which Qt keeps for a choice by the user, so
        // the signal is sent by hand.
        Q_EMIT box->activated(1);
        host.save();
        QTRY_COMPARE(host.closed->count(), 1);
        const QList<Contact> after = p.stored();
        // After the save both address books hold a contact: the original row stays with the
        // service account and a further one belongs to the other account.
        QCOMPARE(after.size(), 2);
        QSet<qint64> accounts;
        for (const Contact &c : after)
            accounts.insert(c.accountId);
        QCOMPARE(accounts.size(), 2);
        QVERIFY(std::any_of(after.cbegin(), after.cend(), [&](const Contact &c) { return c.id == cem.id && c.accountId == *p.api.id; }));
    }

    // The drop-down depends on there being a second account, not on a second choice: a local
    // archive makes it appear with the service account as its single entry.
    void accountChoice_data()
    {
        QTest::addColumn<QList<AccountKind>>("more");
        QTest::addColumn<int>("choices"); // -1: no drop-down
        QTest::newRow("one account") << QList<AccountKind>{} << -1;
        QTest::newRow("with a local archive") << QList<AccountKind>{AccountKind::local} << 1;
        QTest::newRow("with a mail account") << QList<AccountKind>{AccountKind::imap} << 2;
    }

    void accountChoice()
    {
        QFETCH(QList<AccountKind>, more);
        QFETCH(int, choices);
        EditorRig p(more);
        EditorHost host(*p.rig.state, std::nullopt);
        QCOMPARE(host.editor->accountBox() ? host.editor->accountBox()->count() : -1, choices);
        QCOMPARE(host.editor->model()->snapshot().accountId, *p.api.id);
    }

    void serviceFailureKeepsTheEditorOpen()
    {
        EditorRig p;
        // Only the next request to /contacts gets the 500, so the second save further down meets a
        // working service without further setup.
        p.rig.service.scriptNext(QStringLiteral("/contacts"), FakeResponse::json(R"({"error":"boom"})", 500));
        EditorHost host(*p.rig.state, std::nullopt);
        host.type(QStringLiteral("name"), QStringLiteral("Deniz"));
        host.type(QStringLiteral("email"), QStringLiteral("deniz@ornek.com"));
        host.save();
        QVERIFY(!host.error().isEmpty());
        QCOMPARE(host.closed->count(), 0);
        QVERIFY(p.stored().isEmpty());
        QCOMPARE(qobject_cast<QLineEdit *>(host.editor->input(QStringLiteral("name")))->text(), QStringLiteral("Deniz"));
        // Saved again once the service answers.
        host.save();
        QTRY_COMPARE(host.closed->count(), 1);
        QCOMPARE(p.stored().size(), 1);
    }

    void screenshots_data()
    {
        QTest::addColumn<Brightness>("brightness");
        QTest::newRow("light") << Brightness::light;
        QTest::newRow("dark") << Brightness::dark;
    }

    void screenshots()
    {
        QFETCH(Brightness, brightness);
        EditorRig p({AccountKind::imap});
        const Contact cem = storedContact(*p.rig.state, *p.api.id, QStringLiteral("cem@ornek.com"), QStringLiteral("Cem Yıldız"));
        EditorHost host(*p.rig.state, cem, brightness);
        QVERIFY(showComposeWindow(host.window));
        host.type(QStringLiteral("company"), QStringLiteral("Ornek Ltd"));
        // The address lacks a dot after the @, so the save is refused and the picture shows the
        // editor with its error text.
        host.type(QStringLiteral("email"), QStringLiteral("cem@ornek"));
        host.save();
        saveComposeScreenshot(host.window, brightness == Brightness::dark ? QStringLiteral("contact-editor-dark") : QStringLiteral("contact-editor-light"));
    }
};

QTEST_MAIN(TestContactsEditor)
#include "test_ui_contacts_editor.moc"
