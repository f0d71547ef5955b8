#pragma once
#include "core/export.h"
#include "model/contact.h"
#include "ui/contacts/contacts_view_model.h"
#include "ui/view_model.h"

#include <QFrame>
#include <qcoro/qcorotask.h>

class AppState;
class PersonListView;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class WindowServices;

// The address book ("Rehber"): a search, "Yeni kişi", and two tabs, the user's contacts of all
// accounts ("Kişilerim") and the company directory of each account of our service ("Şirket
// rehberi"). A click on a contact edits it; "Mail yaz" and a directory row start a mail.
class TOLVI_EXPORT ContactsDialog : public QFrame {
    Q_OBJECT
public:
    ContactsDialog(AppState &state, WindowServices &services, QWidget *parent = nullptr);

    ContactsViewModel *model() { return &model_; }
    QLineEdit *searchField() const { return search_; }
    QTabWidget *tabs() const { return tabs_; }
    PersonListView *contactsList() const { return contactsList_; }
    PersonListView *directoryList() const { return directoryList_; }

Q_SIGNALS:
    void closeRequested();
    // Closes the address book, then the composer opens to the address.
    void writeRequested(const QString &address);

private:
    void follow();
    void buildContacts(const ContactsSnapshot &s);
    void buildDirectory(const ContactsSnapshot &s);
    void contactTriggered(int row, const QString &part);
    void askDelete(const Contact &contact);

    ContactsViewModel model_;
    QLineEdit *search_;
    QPushButton *newContact_;
    QTabWidget *tabs_;
    PersonListView *contactsList_;
    QLabel *contactsEmpty_;
    PersonListView *directoryList_;
    QLabel *directoryEmpty_;
    QList<Contact> contacts_;              // the contacts' rows, in order
    QList<QString> directoryAddresses_;    // the directory's rows' addresses, empty for a heading
    Shown<QList<Contact>> shownContacts_;
    Shown<QList<DirectorySection>> shownDirectory_;
    bool shownHasDirectory_ = false;
};
static_assert(ViewModel<ContactsViewModel>);

// Shows the address book over the window of context until it closes (a click outside closes
// it); writing to an address closes it and opens the composer.
TOLVI_EXPORT QCoro::Task<> showContactsDialog(QWidget *context, AppState &state, WindowServices &services);
