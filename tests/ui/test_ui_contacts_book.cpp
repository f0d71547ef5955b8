// The address book over a real store and the fake of our service: its two tabs with search,
// "Yeni kişi" only with an account that keeps an address book, deleting after a question,
// starting a mail, and its look.
#include "compose_view_rig.h"
#include "core/json.h"
#include "support/recording_window_services.h"

#include "ui/contacts/contacts_dialog.h"
#include "ui/contacts/person_list_view.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

namespace {

// Address of the "api" account, used both in the fake service and in the store. It has to be the
// same on both sides: the token is issued for it, and deletingAsksFirst looks up the service's own
// contacts under it.
const QString kServiceEmail = QStringLiteral("ayse@tolvi.test");

// The accounts and contacts behind a test, without a window. Declare it before the BookHost:
// locals go in reverse order, and the host's running task holds a plain pointer to this rig's
// state.
struct BookRig {
    StateRig rig;
    // Filled only when the kind is among those given, so a test may dereference just the ones it
    // asked for. Local archives are created but not kept here.
    std::optional<Account> api;
    std::optional<Account> imap;

    // Accounts of the kinds given ("api", "imap", "local"); the api one signed in.
    explicit BookRig(const QStringList &kinds = {QStringLiteral("api"), QStringLiteral("imap")})
    {
        int locals = 0;
        for (const QString &kind : kinds) {
            if (kind == QLatin1String("api")) {
                rig.service.addAccount(kServiceEmail, QStringLiteral("parola"));
                api = rig.addAccount(AccountKind::api, kServiceEmail);
                // Signing in takes no login here: a token issued by the fake is written under the
                // account's own key.
                wait(rig.store.write(api->tokenKey(), rig.service.issueToken(kServiceEmail)));
            } else if (kind == QLatin1String("imap")) {
                imap = rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornek.com"));
            } else {
                // Takes whatever is neither "api" nor "imap", so a misspelt kind also ends up as a
                // local archive.
                rig.addAccount(AccountKind::local, QStringLiteral("arsiv%1@ornek.com").arg(++locals));
            }
        }
        // Comes after the loop, so the accounts and the token are already stored when the state
        // starts.
        rig.start();
    }

    // Saves through the same state the dialog reads, so it serves both to prepare a test and to
    // change the book while it is open. Returns the contact as saved, which tests compare with
    // what the editor is given; for the api account it also carries the remoteId.
    Contact add(qint64 accountId, const QString &name, const QString &email, bool favorite = false, const QString &company = {})
    {
        Contact c;
        c.accountId = accountId;
        c.name = name;
        c.email = email;
        c.favorite = favorite;
        c.company = company;
        return wait(rig.state->people().saveContact(c));
    }
};

// The address book in a window of its own, as the main window shows it.
struct BookHost {
    // Parent for the dialog and for its questions, which is why the tests look up both with
    // findChild from here.
    QWidget window;
    RecordingWindowServices services; // its questions asked in the window
    // Shared with the dialog's task, which may end after the host when the window goes.
    std::shared_ptr<bool> done = std::make_shared<bool>(false);

    // Prepares the window first and then starts the dialog as a task that nobody awaits. The
    // constructor can return before the dialog has loaded, so a test waits for dialog() and its
    // data before touching it.
    BookHost(AppState &state, Brightness brightness = Brightness::light)
    {
        // Scaled to zero so that the tests need not sit out the screen delays. It is set through a
        // static call and nothing here sets it back, so it also holds for the tests that follow.
        ScreenTimings::setCurrent(ScreenTimings().scaled(0));
        services.questionsIn = &window;
        applyTheme(&window, buildTheme(brightness));
        window.resize(980, 720);
        if (!showComposeWindow(window))
            qFatal("window not shown");
        // The lambda captures nothing on purpose: a coroutine's parameters are copied into its
        // frame, whereas captures would stay in the lambda object, a temporary that is gone after
        // this statement while the task still runs.
        fireAndForget([](QWidget *w, AppState *s, WindowServices *services, std::shared_ptr<bool> ended) -> QCoro::Task<> {
            auto showing = showContactsDialog(w, *s, *services);
            co_await std::move(showing);
            *ended = true;
        }(&window, &state, &services, done), QStringLiteral("test"));
    }

    // True once the task of showContactsDialog has finished, that is, when the address book has
    // closed. It turns true through the event loop, so wait for it with QTRY_VERIFY after the
    // closing click or key.
    bool ended() const { return *done; }

    // Null while the window holds no dialog; the waits therefore test it first, before && goes on
    // to the model or the rows.
    ContactsDialog *dialog() const { return window.findChild<ContactsDialog *>(); }

    // 0 is the contacts list and any other number the directory. The dialog must exist.
    PersonListView *list(int tab) const { return tab == 0 ? dialog()->contactsList() : dialog()->directoryList(); }

    // The rows of a tab (0 contacts, 1 directory): a person's title and second line, a heading.
    QStringList rows(int tab) const
    {
        QStringList out;
        for (const PersonItem &item : list(tab)->people()->items())
            out << (item.heading ? item.title : item.title + QStringLiteral(" / ") + item.second);
        return out;
    }

    // The row of a contact, or -1.
    int contactRow(const QString &email) const { return list(0)->people()->rowOf(QStringLiteral("contact-row:") + email); }

    // A click on a row of a tab, or on one of its parts, where the view shows it.
    void click(int tab, const QString &key, const QString &part = {}) const
    {
        PersonListView *view = list(tab);
        // Scrolls first, because the check below wants the target's centre inside the viewport.
        view->scrollTo(view->people()->index(view->people()->rowOf(key)));
        const QRect rect = view->partRect(key, part);
        // A failed check returns from this helper only: the test is marked as failed, but its own
        // next lines still run.
        QVERIFY2(rect.isValid() && view->viewport()->rect().contains(rect.center()), qPrintable(key + QLatin1Char(' ') + part));
        // A part is hit in its centre, a whole row 60 pixels from its left edge: that lands on the
        // texts and not on a button such as the bin.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, part.isEmpty() ? QPoint(rect.left() + 60, rect.center().y()) : rect.center());
    }
};

} // namespace

// Each test builds its own BookRig, fills it, opens a BookHost on its state and waits for the
// loaded snapshot or a known row before it goes on. What the dialog asks of other windows
// (editors, new mails, notices) is only recorded in host.services, and the tests read it there.
class TestContactsBook : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void contactsTabAndSearch()
    {
        BookRig p;
        p.add(*p.imap->id, QStringLiteral("Zeynep Ak"), QStringLiteral("zeynep@ornek.com"), false, QStringLiteral("Ak Ltd"));
        p.add(*p.api->id, QStringLiteral("Mert"), QStringLiteral("mert@tolvi.test"), true);
        p.add(*p.imap->id, QString(), QStringLiteral("bilgi@firma.com"));
        BookHost host(*p.rig.state);
        QTRY_VERIFY(host.dialog() && host.dialog()->model()->snapshot().loaded);
        QCOMPARE(host.rows(0), (QStringList{QStringLiteral("Mert / mert@tolvi.test"), QStringLiteral("bilgi@firma.com / bilgi@firma.com"),
                                            QStringLiteral("Zeynep Ak / zeynep@ornek.com · Ak Ltd")}));
        QVERIFY(host.list(0)->people()->item(host.contactRow(QStringLiteral("mert@tolvi.test"))).favorite);
        QVERIFY(!host.list(0)->people()->item(host.contactRow(QStringLiteral("zeynep@ornek.com"))).favorite);
        // The company is searched too.
        QTest::keyClicks(host.dialog()->searchField(), QStringLiteral(" AK "));
        // " AK " was typed in capitals with blanks around it: neither the case nor the outer
        // blanks count in the search.
        QTRY_COMPARE(host.rows(0), QStringList{QStringLiteral("Zeynep Ak / zeynep@ornek.com · Ak Ltd")});
        host.dialog()->searchField()->setText(QStringLiteral("yok"));
        QTRY_VERIFY(host.rows(0).isEmpty());
        QTRY_VERIFY(host.dialog()->findChild<QLabel *>(QStringLiteral("contacts-empty"))->isVisible());
        // The hint takes the list's place, so only one of the two shows at a time.
        QVERIFY(!host.list(0)->isVisible());
        QCOMPARE(host.dialog()->findChild<QLabel *>(QStringLiteral("contacts-empty"))->text(),
                 QStringLiteral("Kişi yok. \"Yeni kişi\" ile ya da okunan maildeki gönderici yanındaki düğmeyle ekleyin."));
        // A contact saved elsewhere shows up at once.
        host.dialog()->searchField()->clear();
        // With "yok" still in the search field Ece would be filtered out, hence the clearing
        // first. The dialog is not told to reload; it follows the state by itself.
        p.add(*p.imap->id, QStringLiteral("Ece"), QStringLiteral("ece@ornek.com"));
        QTRY_VERIFY(host.contactRow(QStringLiteral("ece@ornek.com")) >= 0);
        QVERIFY(host.list(0)->isVisible());
    }

    void directoryTab()
    {
        // The imap account comes first here, so the directory has to be picked by the kind of
        // account and not by its position.
        BookRig p({QStringLiteral("imap"), QStringLiteral("api")});
        p.rig.state->db().replaceDirectory(*p.api->id, {{QStringLiteral("can@tolvi.test"), QStringLiteral("Can Er")},
                                                        {QStringLiteral("ada@tolvi.test"), QString()},
                                                        {QStringLiteral("beril@tolvi.test"), QStringLiteral("Beril Şen")}});
        // A directory stored for an account of another service; "Gizli" must not turn up in the
        // rows below.
        p.rig.state->db().replaceDirectory(*p.imap->id, {{QStringLiteral("gizli@ornek.com"), QStringLiteral("Gizli")}});
        BookHost host(*p.rig.state);
        QTRY_VERIFY(host.dialog() && host.dialog()->model()->snapshot().loaded);
        // Only accounts of our service have a directory; no name sorts first.
        QCOMPARE(host.rows(1), (QStringList{QStringLiteral("@tolvi.test"), QStringLiteral("ada@tolvi.test / ada@tolvi.test"),
                                            QStringLiteral("Beril Şen / beril@tolvi.test"), QStringLiteral("Can Er / can@tolvi.test")}));
        host.dialog()->searchField()->setText(QStringLiteral("CAN"));
        QTRY_COMPARE(host.rows(1), (QStringList{QStringLiteral("@tolvi.test"), QStringLiteral("Can Er / can@tolvi.test")}));
        // The heading stays when nobody matches.
        host.dialog()->searchField()->setText(QStringLiteral("zzz"));
        QTRY_COMPARE(host.rows(1), QStringList{QStringLiteral("@tolvi.test")});
        host.dialog()->searchField()->setText(QStringLiteral("beril"));
        QTRY_COMPARE(host.rows(1), (QStringList{QStringLiteral("@tolvi.test"), QStringLiteral("Beril Şen / beril@tolvi.test")}));
        // A click on the heading does nothing; a row starts a mail and closes the address book.
        host.dialog()->tabs()->setCurrentIndex(1);
        // Clicks are aimed at rectangles inside the viewport, so the list must be shown and have
        // its width before the first one.
        QTRY_VERIFY(host.list(1)->isVisible() && host.list(1)->width() > 100);
        host.click(1, QStringLiteral("directory-heading:") + QString::number(*p.api->id));
        // That nothing happens cannot be waited for; this gives a wrong close the time to show
        // itself before the check.
        QTest::qWait(20);
        QVERIFY(!host.ended());
        host.click(1, QStringLiteral("directory-row:beril@tolvi.test"));
        QTRY_VERIFY(host.ended());
        // Exactly one mail, so the earlier click on the heading has not started one either.
        QCOMPARE(host.services.composes.size(), 1);
        QCOMPARE(host.services.composes.first().to, QStringLiteral("beril@tolvi.test"));
    }

    void withoutOurServiceNoDirectory()
    {
        BookRig p({QStringLiteral("imap")});
        BookHost host(*p.rig.state);
        QTRY_VERIFY(host.dialog() && host.dialog()->model()->snapshot().loaded);
        // isHidden and not isVisible: the directory tab is not in front, so nothing on it is
        // visible, while isHidden tells whether the widget itself was hidden.
        QTRY_VERIFY(!host.dialog()->findChild<QLabel *>(QStringLiteral("directory-empty"))->isHidden());
        QVERIFY(host.list(1)->isHidden());
        QCOMPARE(host.dialog()->findChild<QLabel *>(QStringLiteral("directory-empty"))->text(),
                 QStringLiteral("Şirket rehberi Tolvi Mail hesaplarında kullanılabilir."));
    }

    void newContactNeedsAnAddressBook_data()
    {
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("no account") << QStringList{} << false;
        QTest::newRow("local archives only") << QStringList{QStringLiteral("local"), QStringLiteral("local")} << false;
        // One account with an address book is enough, even beside a local archive.
        QTest::newRow("a mail account") << QStringList{QStringLiteral("local"), QStringLiteral("imap")} << true;
    }

    void newContactNeedsAnAddressBook()
    {
        QFETCH(QStringList, kinds);
        QFETCH(bool, enabled);
        BookRig p(kinds);
        BookHost host(*p.rig.state);
        QTRY_VERIFY(host.dialog() && host.dialog()->model()->snapshot().loaded);
        auto *button = host.dialog()->findChild<QPushButton *>(QStringLiteral("contacts-new"));
        QCOMPARE(button->isEnabled(), enabled);
        // The remaining steps need an enabled button, since click() does nothing on a disabled
        // one.
        if (!enabled)
            return;
        button->click();
        QTRY_COMPARE(host.services.contactEditors.size(), 1);
        // An empty optional stands for a new contact; editing a row passes the contact itself, as
        // rowOpensTheEditorAndWriteStartsAMail checks.
        QVERIFY(!host.services.contactEditors.first());
    }

    void rowOpensTheEditorAndWriteStartsAMail()
    {
        BookRig p;
        const Contact zeynep = p.add(*p.imap->id, QStringLiteral("Zeynep Ak"), QStringLiteral("zeynep@ornek.com"));
        BookHost host(*p.rig.state);
        QTRY_VERIFY(host.dialog() && host.contactRow(QStringLiteral("zeynep@ornek.com")) >= 0);
        // A press on the bin let go over the texts does neither.
        PersonListView *list = host.list(0);
        const QString key = QStringLiteral("contact-row:zeynep@ornek.com");
        // Pressed on the bin, released on the texts of the same row: press and release must hit
        // the same part to count as a click, so a user can still slide off the bin.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->partRect(key, QStringLiteral("contact-delete")).center());
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, list->partRect(key).topLeft() + QPoint(60, 20));
        QTest::qWait(20);
        QVERIFY(host.services.contactEditors.isEmpty());
        QVERIFY(!host.window.findChild<QPushButton *>(QStringLiteral("contact-delete_cancel")));
        host.click(0, key);
        QTRY_COMPARE(host.services.contactEditors.size(), 1);
        QCOMPARE(host.services.contactEditors.first(), std::optional<Contact>(zeynep));
        // Opening the editor has left the address book open, so the same row can be used again;
        // starting a mail is what closes it.
        host.click(0, QStringLiteral("contact-row:zeynep@ornek.com"), QStringLiteral("contact-write"));
        QTRY_VERIFY(host.ended());
        QCOMPARE(host.services.composes.size(), 1);
        QCOMPARE(host.services.composes.first().to, QStringLiteral("zeynep@ornek.com"));
    }

    void keyboardOnly()
    {
        BookRig p;
        // Sorts before Zeynep, which puts her on row 1 and makes the Down key below necessary.
        p.add(*p.imap->id, QStringLiteral("Ali Bey"), QStringLiteral("ali@ornek.com"));
        const Contact zeynep = p.add(*p.imap->id, QStringLiteral("Zeynep Ak"), QStringLiteral("zeynep@ornek.com"));
        BookHost host(*p.rig.state);
        QTRY_VERIFY(host.dialog() && host.contactRow(QStringLiteral("zeynep@ornek.com")) >= 0);
        QTRY_VERIFY(host.dialog()->searchField()->hasFocus()); // the search takes the keys first
        // Tab goes on through the header and the tabs to the list, on its first row; Down moves
        // to the next and Enter edits it.
        PersonListView *list = host.list(0);
        // Each Tab goes to whichever widget has the focus by then. The limit of 8 keeps a broken
        // tab order from looping forever; the check after the loop then fails instead.
        for (int i = 0; i < 8 && !list->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(list->hasFocus());
        QCOMPARE(list->currentIndex().row(), 0);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), host.contactRow(QStringLiteral("zeynep@ornek.com")));
        saveComposeScreenshot(host.window, QStringLiteral("contacts-keyboard-light"));
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_COMPARE(host.services.contactEditors.size(), 1);
        QCOMPARE(host.services.contactEditors.first(), std::optional<Contact>(zeynep));
        // A contact saved elsewhere resets the list: the same person stays current, the focus
        // on the list.
        p.add(*p.imap->id, QStringLiteral("Burak"), QStringLiteral("burak@ornek.com"));
        QTRY_COMPARE(host.rows(0).size(), 3);
        // The rows are now Ali, Burak, Zeynep, so she has moved from row 1 to row 2. Restoring the
        // old row number would make Burak current.
        QCOMPARE(list->currentIndex().row(), host.contactRow(QStringLiteral("zeynep@ornek.com")));
        QVERIFY(list->hasFocus());
        // Space edits the current row just as Enter does, and it still means Zeynep after the
        // reset.
        QTest::keyClick(list, Qt::Key_Space);
        QTRY_COMPARE(host.services.contactEditors.size(), 2);
        QCOMPARE(host.services.contactEditors.last(), std::optional<Contact>(zeynep));
        // Esc closes the address book without a mail.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(host.ended());
        QVERIFY(host.services.composes.isEmpty());
    }

    void deletingAsksFirst()
    {
        BookRig p;
        // Saved on the api account to have a remoteId, which the request paths below are built
        // from.
        const Contact mert = p.add(*p.api->id, QStringLiteral("Mert"), QStringLiteral("mert@tolvi.test"));
        BookHost host(*p.rig.state);
        QTRY_VERIFY(host.dialog() && host.contactRow(QStringLiteral("mert@tolvi.test")) >= 0);
        // The first question comes from the Delete key on the current row, the others from the
        // row's bin.
        bool byKey = true;
        // Brings up the question and returns its cancel button, or null if none appears before the
        // wait runs out. It flips byKey on the first call, so the order of the calls decides which
        // way is tested.
        const auto askDelete = [&] {
            if (byKey) {
                host.list(0)->setFocus();
                // Delete acts on the current row, so the only contact is made current first.
                host.list(0)->setCurrentIndex(host.list(0)->people()->index(0));
                QTest::keyClick(host.list(0), Qt::Key_Delete);
                byKey = false;
            } else {
                host.click(0, QStringLiteral("contact-row:mert@tolvi.test"), QStringLiteral("contact-delete"));
            }
            QPushButton *cancel = nullptr;
            QTest::qWaitFor([&] { return (cancel = host.window.findChild<QPushButton *>(QStringLiteral("contact-delete_cancel"))) != nullptr; });
            return cancel;
        };
        // Vazgeç keeps the contact.
        QPushButton *cancel = askDelete();
        QVERIFY(cancel);
        cancel->click();
        QTest::qWait(50);
        QCOMPARE(p.rig.state->db().contacts().size(), 1);
        // No request has gone out: the service is asked only after the question is accepted.
        QCOMPARE(p.rig.service.count("DELETE", QStringLiteral("/contacts/%1").arg(*mert.remoteId)), 0);
        // A refusal of the service keeps it and says so.
        p.rig.service.scriptNext(QStringLiteral("/contacts/%1").arg(*mert.remoteId), FakeResponse::json(R"({"error":"boom"})", 500));
        askDelete();
        host.window.findChild<QPushButton *>(QStringLiteral("contact-delete_accept"))->click();
        QTRY_COMPARE(host.services.notices.size(), 1);
        // Only the beginning is compared, as the reason for the failure follows it.
        QVERIFY(host.services.notices.first().startsWith(QStringLiteral("Silinemedi: ")));
        // The service decides first: after its error 500 the contact must still be in the local
        // store.
        QCOMPARE(p.rig.state->db().contacts().size(), 1);
        // Accepted, it goes from the service, the store and the list.
        askDelete();
        host.window.findChild<QPushButton *>(QStringLiteral("contact-delete_accept"))->click();
        // The scripted error answered one request only, so this second attempt goes through.
        QTRY_VERIFY(host.contactRow(QStringLiteral("mert@tolvi.test")) < 0);
        QVERIFY(p.rig.state->db().contacts().isEmpty());
        QVERIFY(p.rig.service.contacts(kServiceEmail).isEmpty());
        // Deleting leaves the address book open, unlike starting a mail.
        QVERIFY(!host.ended());
    }

    void thousandsOfContactsAreNoWidgets()
    {
        BookRig p({QStringLiteral("imap")});
        QList<Contact> many;
        for (int i = 0; i < 5000; ++i) {
            Contact c;
            c.accountId = *p.imap->id;
            // Padded to four digits so that sorting by name follows the numbers: "Kişi 0009" comes
            // before "Kişi 0010", whereas "Kişi 9" would come after "Kişi 10". That makes number
            // 4999 the last row.
            c.name = QStringLiteral("Kişi %1").arg(i, 4, 10, QLatin1Char('0'));
            c.email = QStringLiteral("kisi%1@ornek.com").arg(i);
            many << c;
        }
        // Written to the store in one call, before the dialog opens, in place of 5000 separate
        // saves.
        p.rig.state->db().replaceContacts(*p.imap->id, many);
        BookHost host(*p.rig.state);
        QTRY_COMPARE(host.rows(0).size(), 5000);
        // The list holds as many widgets as one without rows: its viewport and scroll bars.
        const PersonListView bare(36, {});
        // Equal counts mean that no row has a widget of its own, whatever the number of contacts.
        QCOMPARE(host.list(0)->findChildren<QWidget *>().size(), bare.findChildren<QWidget *>().size());
        QVERIFY(host.dialog()->findChildren<QWidget *>().size() < 60);
        // The last row is reached by keys and opens its contact.
        host.list(0)->setFocus();
        QTest::keyClick(host.list(0), Qt::Key_End);
        // Rows count from 0, so the last of 5000 is 4999.
        QCOMPARE(host.list(0)->currentIndex().row(), 4999);
        QTest::keyClick(host.list(0), Qt::Key_Return);
        QTRY_COMPARE(host.services.contactEditors.size(), 1);
        QCOMPARE(host.services.contactEditors.first()->email, QStringLiteral("kisi4999@ornek.com"));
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
        BookRig p;
        // Three different looks of a row: with a company, as a favourite, and without a name.
        p.add(*p.imap->id, QStringLiteral("Zeynep Ak"), QStringLiteral("zeynep@ornek.com"), false, QStringLiteral("Ak Ltd"));
        p.add(*p.api->id, QStringLiteral("Mert Can"), QStringLiteral("mert@tolvi.test"), true);
        p.add(*p.imap->id, QString(), QStringLiteral("bilgi@firma.com"));
        p.rig.state->db().replaceDirectory(*p.api->id, {{QStringLiteral("can@tolvi.test"), QStringLiteral("Can Er")},
                                                        {QStringLiteral("beril@tolvi.test"), QStringLiteral("Beril Şen")}});
        BookHost host(*p.rig.state, brightness);
        QTRY_VERIFY(host.dialog() && host.contactRow(QStringLiteral("zeynep@ornek.com")) >= 0);
        // Keeps the two runs apart, as in contacts-mine-light and contacts-mine-dark; otherwise
        // the second would use the names of the first.
        const QString suffix = brightness == Brightness::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        saveComposeScreenshot(host.window, QStringLiteral("contacts-mine") + suffix);
        host.dialog()->tabs()->setCurrentIndex(1);
        // Lets the event loop lay out and paint the other tab before its picture is taken.
        QTest::qWait(20);
        saveComposeScreenshot(host.window, QStringLiteral("contacts-directory") + suffix);
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestContactsBook)
#include "test_ui_contacts_book.moc"
