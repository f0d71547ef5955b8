// The address book over a real store and the fake of our service: its two tabs with search,
// "Yeni kişi" only with an account that keeps an address book, deleting after a question,
// starting a mail, and its look.
#include "compose_view_rig.h"
#include "support/recording_window_services.h"

#include "ui/contacts/contacts_dialog.h"
#include "ui/contacts/person_row.h"
#include "ui/widgets/elided_label.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

const QString kServiceEmail = QStringLiteral("ayse@tolvi.test");

struct BookRig {
    StateRig rig;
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
                wait(rig.store.write(api->tokenKey(), rig.service.issueToken(kServiceEmail)));
            } else if (kind == QLatin1String("imap")) {
                imap = rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornek.com"));
            } else {
                rig.addAccount(AccountKind::local, QStringLiteral("arsiv%1@ornek.com").arg(++locals));
            }
        }
        rig.start();
    }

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
    QWidget window;
    RecordingWindowServices services;
    // Shared with the dialog's task, which may end after the host when the window goes.
    std::shared_ptr<bool> done = std::make_shared<bool>(false);

    BookHost(AppState &state, Brightness brightness = Brightness::light)
    {
        ScreenTimings::setCurrent(ScreenTimings().scaled(0));
        applyTheme(&window, buildTheme(brightness));
        window.resize(980, 720);
        if (!showComposeWindow(window))
            qFatal("window not shown");
        fireAndForget([](QWidget *w, AppState *s, WindowServices *services, std::shared_ptr<bool> ended) -> QCoro::Task<> {
            auto showing = showContactsDialog(w, *s, *services);
            co_await std::move(showing);
            *ended = true;
        }(&window, &state, &services, done), QStringLiteral("test"));
    }

    bool ended() const { return *done; }

    ContactsDialog *dialog() const { return window.findChild<ContactsDialog *>(); }

    // The titles of the rows of a tab (0 contacts, 1 directory) and the directory's headings.
    QStringList rows(int tab) const
    {
        QStringList out;
        QWidget *page = dialog()->tabs()->widget(tab);
        for (QObject *child : page->findChildren<QObject *>()) {
            if (auto *row = qobject_cast<PersonRow *>(child))
                out << row->titleLabel()->text() + QStringLiteral(" / ") + row->secondLabel()->text();
            else if (auto *label = qobject_cast<QLabel *>(child); label && label->objectName().startsWith(QLatin1String("directory-heading")))
                out << label->text();
        }
        return out;
    }

    PersonRow *contactRow(const QString &email) const { return dialog()->findChild<PersonRow *>(QStringLiteral("contact-row:") + email); }
};

} // namespace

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
        QVERIFY(host.contactRow(QStringLiteral("mert@tolvi.test"))->findChild<QLabel *>(QStringLiteral("contact-favorite-star")));
        QVERIFY(!host.contactRow(QStringLiteral("zeynep@ornek.com"))->findChild<QLabel *>(QStringLiteral("contact-favorite-star")));
        // The company is searched too.
        QTest::keyClicks(host.dialog()->searchField(), QStringLiteral(" AK "));
        QTRY_COMPARE(host.rows(0), QStringList{QStringLiteral("Zeynep Ak / zeynep@ornek.com · Ak Ltd")});
        host.dialog()->searchField()->setText(QStringLiteral("yok"));
        QTRY_VERIFY(host.dialog()->findChild<QLabel *>(QStringLiteral("contacts-empty")));
        QCOMPARE(host.dialog()->findChild<QLabel *>(QStringLiteral("contacts-empty"))->text(),
                 QStringLiteral("Kişi yok. \"Yeni kişi\" ile ya da okunan maildeki gönderici yanındaki düğmeyle ekleyin."));
        // A contact saved elsewhere shows up at once.
        host.dialog()->searchField()->clear();
        p.add(*p.imap->id, QStringLiteral("Ece"), QStringLiteral("ece@ornek.com"));
        QTRY_VERIFY(host.contactRow(QStringLiteral("ece@ornek.com")));
    }

    void directoryTab()
    {
        BookRig p({QStringLiteral("imap"), QStringLiteral("api")});
        p.rig.state->db().replaceDirectory(*p.api->id, {{QStringLiteral("can@tolvi.test"), QStringLiteral("Can Er")},
                                                        {QStringLiteral("ada@tolvi.test"), QString()},
                                                        {QStringLiteral("beril@tolvi.test"), QStringLiteral("Beril Şen")}});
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
        QTRY_VERIFY(host.dialog()->findChild<PersonRow *>(QStringLiteral("directory-row:beril@tolvi.test")));
        // A row starts a mail and closes the address book.
        host.dialog()->tabs()->setCurrentIndex(1);
        PersonRow *beril = host.dialog()->findChild<PersonRow *>(QStringLiteral("directory-row:beril@tolvi.test"));
        QTRY_VERIFY(beril->isVisible() && beril->width() > 100);
        QTest::mouseClick(beril, Qt::LeftButton);
        QTRY_VERIFY(host.ended());
        QCOMPARE(host.services.composes.size(), 1);
        QCOMPARE(host.services.composes.first().to, QStringLiteral("beril@tolvi.test"));
    }

    void withoutOurServiceNoDirectory()
    {
        BookRig p({QStringLiteral("imap")});
        BookHost host(*p.rig.state);
        QTRY_VERIFY(host.dialog() && host.dialog()->model()->snapshot().loaded);
        QTRY_VERIFY(host.dialog()->findChild<QLabel *>(QStringLiteral("directory-empty")));
        QCOMPARE(host.dialog()->findChild<QLabel *>(QStringLiteral("directory-empty"))->text(),
                 QStringLiteral("Şirket rehberi Tolvi Mail hesaplarında kullanılabilir."));
    }

    void newContactNeedsAnAddressBook_data()
    {
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("no account") << QStringList{} << false;
        QTest::newRow("local archives only") << QStringList{QStringLiteral("local"), QStringLiteral("local")} << false;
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
        if (!enabled)
            return;
        button->click();
        QTRY_COMPARE(host.services.contactEditors.size(), 1);
        QVERIFY(!host.services.contactEditors.first());
    }

    void rowOpensTheEditorAndWriteStartsAMail()
    {
        BookRig p;
        const Contact zeynep = p.add(*p.imap->id, QStringLiteral("Zeynep Ak"), QStringLiteral("zeynep@ornek.com"));
        BookHost host(*p.rig.state);
        QTRY_VERIFY(host.dialog() && host.contactRow(QStringLiteral("zeynep@ornek.com")));
        PersonRow *row = host.contactRow(QStringLiteral("zeynep@ornek.com"));
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, row->height() / 2));
        QTRY_COMPARE(host.services.contactEditors.size(), 1);
        QCOMPARE(host.services.contactEditors.first(), std::optional<Contact>(zeynep));
        row->findChild<QToolButton *>(QStringLiteral("contact-write"))->click();
        QTRY_VERIFY(host.ended());
        QCOMPARE(host.services.composes.size(), 1);
        QCOMPARE(host.services.composes.first().to, QStringLiteral("zeynep@ornek.com"));
    }

    void keyboardOnly()
    {
        BookRig p;
        const Contact zeynep = p.add(*p.imap->id, QStringLiteral("Zeynep Ak"), QStringLiteral("zeynep@ornek.com"));
        BookHost host(*p.rig.state);
        QTRY_VERIFY(host.dialog() && host.contactRow(QStringLiteral("zeynep@ornek.com")));
        QTRY_VERIFY(host.dialog()->searchField()->hasFocus()); // the search takes the keys first
        // Tab goes on through the header and the tabs to the first row; Enter edits it.
        PersonRow *row = host.contactRow(QStringLiteral("zeynep@ornek.com"));
        for (int i = 0; i < 8 && !row->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(row->hasFocus());
        QTest::keyClick(row, Qt::Key_Return);
        QTRY_COMPARE(host.services.contactEditors.size(), 1);
        QCOMPARE(host.services.contactEditors.first(), std::optional<Contact>(zeynep));
        // Esc closes the address book without a mail.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(host.ended());
        QVERIFY(host.services.composes.isEmpty());
    }

    void deletingAsksFirst()
    {
        BookRig p;
        const Contact mert = p.add(*p.api->id, QStringLiteral("Mert"), QStringLiteral("mert@tolvi.test"));
        BookHost host(*p.rig.state);
        QTRY_VERIFY(host.dialog() && host.contactRow(QStringLiteral("mert@tolvi.test")));
        const auto askDelete = [&] {
            host.contactRow(QStringLiteral("mert@tolvi.test"))->findChild<QToolButton *>(QStringLiteral("contact-delete"))->click();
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
        QCOMPARE(p.rig.service.count("DELETE", QStringLiteral("/contacts/%1").arg(*mert.remoteId)), 0);
        // A refusal of the service keeps it and says so.
        p.rig.service.scriptNext(QStringLiteral("/contacts/%1").arg(*mert.remoteId), FakeResponse::json(R"({"error":"boom"})", 500));
        askDelete();
        host.window.findChild<QPushButton *>(QStringLiteral("contact-delete_accept"))->click();
        QTRY_COMPARE(host.services.notices.size(), 1);
        QVERIFY(host.services.notices.first().startsWith(QStringLiteral("Silinemedi: ")));
        QCOMPARE(p.rig.state->db().contacts().size(), 1);
        // Accepted, it goes from the service, the store and the list.
        askDelete();
        host.window.findChild<QPushButton *>(QStringLiteral("contact-delete_accept"))->click();
        QTRY_VERIFY(!host.contactRow(QStringLiteral("mert@tolvi.test")));
        QVERIFY(p.rig.state->db().contacts().isEmpty());
        QVERIFY(p.rig.service.contacts(kServiceEmail).isEmpty());
        QVERIFY(!host.ended());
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
        p.add(*p.imap->id, QStringLiteral("Zeynep Ak"), QStringLiteral("zeynep@ornek.com"), false, QStringLiteral("Ak Ltd"));
        p.add(*p.api->id, QStringLiteral("Mert Can"), QStringLiteral("mert@tolvi.test"), true);
        p.add(*p.imap->id, QString(), QStringLiteral("bilgi@firma.com"));
        p.rig.state->db().replaceDirectory(*p.api->id, {{QStringLiteral("can@tolvi.test"), QStringLiteral("Can Er")},
                                                        {QStringLiteral("beril@tolvi.test"), QStringLiteral("Beril Şen")}});
        BookHost host(*p.rig.state, brightness);
        QTRY_VERIFY(host.dialog() && host.contactRow(QStringLiteral("zeynep@ornek.com")));
        const QString suffix = brightness == Brightness::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        saveComposeScreenshot(host.window, QStringLiteral("contacts-mine") + suffix);
        host.dialog()->tabs()->setCurrentIndex(1);
        QTest::qWait(20);
        saveComposeScreenshot(host.window, QStringLiteral("contacts-directory") + suffix);
    }
};

QTEST_MAIN(TestContactsBook)
#include "test_ui_contacts_book.moc"
