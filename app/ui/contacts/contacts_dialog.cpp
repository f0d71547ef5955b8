/*
 * Shows the address book as two lists under one search field and turns clicks on rows into
 * editing, deleting or writing a mail. The view model owns the data; its changed signal leads to
 * follow(), which rebuilds the contact list or the directory. Rows are matched to data by index
 * alone, through contacts_ and directoryAddresses_, so those must be filled in step with the items
 * given to the lists. Writing does not open the composer from here: the dialog emits the address,
 * and showContactsDialog() closes the overlay first and opens the composer afterwards.
 */
#include "ui/contacts/contacts_dialog.h"

#include "core/async.h"
#include "state/app_state.h"
#include "ui/contacts/person_list_view.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/confirm_overlay.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/window_overlay.h"
#include "ui/window_services.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kBookAvatar = 36;

QLabel *bookCentredText(const QString &text, QWidget *parent, const QString &key)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setProperty("muted", true);
    // Starts hidden, so a page does not claim to be empty before its data has loaded;
    // showBookList() reveals it when needed.
    label->hide();
    return label;
}

QToolButton *bookHeadButton(const QString &key, const QString &tip, const QString &icon, QWidget *parent)
{
    QToolButton *button = iconToolButton(key, tip, parent);
    followTheme(button, [button, icon](const Theme &t) { button->setIcon(themeIcon(icon, t.colors.onSurfaceVariant)); });
    button->setFixedSize(36, 36);
    return button;
}

// A tab's page: the list, or the text that stands in its place while it is empty.
QWidget *bookPage(PersonListView *list, QLabel *empty, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    // The list has no parent until now, and the text moves here from the dialog it was created in,
    // so the page owns both.
    list->setParent(page);
    empty->setParent(page);
    // Both get the same stretch, but showBookList() keeps one of them hidden, and the visible one
    // takes the whole height.
    layout->addWidget(list, 1);
    layout->addWidget(empty, 1);
    return page;
}

void showBookList(PersonListView *list, QLabel *empty, bool showEmpty)
{
    empty->setVisible(showEmpty);
    list->setVisible(!showEmpty);
}

} // namespace

ContactsDialog::ContactsDialog(AppState &state, WindowServices &services, QWidget *parent)
    : QFrame(parent), model_(state, services, this)
{
    setObjectName(QStringLiteral("contacts-dialog"));
    setProperty("role", QStringLiteral("dialog"));
    setAccessibleName(QStringLiteral("Rehber"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Rehber"), this);
    title->setObjectName(QStringLiteral("contacts-title"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(ThemeMetrics().type.titleLarge);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    head->addWidget(title);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("contacts-search"));
    search_->setAccessibleName(QStringLiteral("Ara"));
    search_->setPlaceholderText(QStringLiteral("Ad, adres ya da firma ara"));
    search_->setClearButtonEnabled(true);
    auto *searchIcon = search_->addAction(QIcon(), QLineEdit::LeadingPosition);
    followTheme(search_, [searchIcon](const Theme &t) { searchIcon->setIcon(themeIcon(QStringLiteral("search"), t.colors.onSurfaceVariant)); });
    // textChanged also fires for the clear button and for text set by code, so the model's search
    // follows those as well as typing.
    connect(search_, &QLineEdit::textChanged, &model_, &ContactsViewModel::setSearch);
    head->addWidget(search_, 1);
    newContact_ = new QPushButton(QStringLiteral("Yeni kişi"), this);
    newContact_->setObjectName(QStringLiteral("contacts-new"));
    followTheme(newContact_, [b = newContact_](const Theme &t) {
        b->setIcon(themeIconBesideText(QStringLiteral("person-add"), t.colors.onPrimary));
        b->setIconSize(iconBesideTextSize(18));
    });
    connect(newContact_, &QPushButton::clicked, this, [this] {
        // The click handler does not wait for the editor; the call returns at once and the task
        // runs on by itself.
        fireAndForget(model_.services().showContactEditor(this, std::nullopt), QStringLiteral("Kişi"));
    });
    head->addWidget(newContact_);
    QToolButton *close = bookHeadButton(QStringLiteral("contacts-close"), QStringLiteral("Kapat"), QStringLiteral("close"), this);
    connect(close, &QToolButton::clicked, this, &ContactsDialog::closeRequested);
    head->addWidget(close);
    layout->addLayout(head);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("contacts-tabs"));
    tabs_->setDocumentMode(true);
    // The part keys are compared as text in contactTriggered(), so a key renamed here must be
    // renamed there too, or its button would open the editor.
    contactsList_ = new PersonListView(kBookAvatar, {{QStringLiteral("contact-write"), QStringLiteral("Mail yaz"), QStringLiteral("edit")},
                                                     {QStringLiteral("contact-delete"), QStringLiteral("Sil"), QStringLiteral("delete")}});
    contactsList_->setObjectName(QStringLiteral("contacts-list"));
    contactsList_->setAccessibleName(QStringLiteral("Kişilerim"));
    contactsList_->rowDelegate()->setDividers(true);
    contactsList_->setDeletePart(QStringLiteral("contact-delete"));
    connect(contactsList_, &PersonListView::triggered, this, &ContactsDialog::contactTriggered);
    contactsEmpty_ = bookCentredText(QStringLiteral("Kişi yok. \"Yeni kişi\" ile ya da okunan maildeki gönderici yanındaki düğmeyle ekleyin."),
                                     this, QStringLiteral("contacts-empty"));
    tabs_->addTab(bookPage(contactsList_, contactsEmpty_, tabs_), QStringLiteral("Kişilerim"));
    directoryList_ = new PersonListView(kBookAvatar, {{QString(), QStringLiteral("Mail yaz"), QStringLiteral("edit")}});
    directoryList_->setObjectName(QStringLiteral("directory-list"));
    directoryList_->setAccessibleName(QStringLiteral("Şirket rehberi"));
    // The handler takes the row and ignores the part, so the button and the row itself both start
    // a mail. value() gives an empty address for a row out of range, and headings hold an empty
    // one, so neither emits anything.
    connect(directoryList_, &PersonListView::triggered, this, [this](int row) {
        if (const QString address = directoryAddresses_.value(row); !address.isEmpty())
            Q_EMIT writeRequested(address);
    });
    directoryEmpty_ = bookCentredText(QStringLiteral("Şirket rehberi Tolvi Mail hesaplarında kullanılabilir."), this,
                                      QStringLiteral("directory-empty"));
    tabs_->addTab(bookPage(directoryList_, directoryEmpty_, tabs_), QStringLiteral("Şirket rehberi"));
    layout->addWidget(tabs_, 1);
    // Giving focus to the dialog puts the cursor in the search field.
    setFocusProxy(search_);
    connect(&model_, &ContactsViewModel::changed, this, &ContactsDialog::follow);
    follow();
}

void ContactsDialog::follow()
{
    const ContactsSnapshot &s = model_.snapshot();
    // The button's state is set before the loaded test, so it is right even while the lists are
    // still waiting for their data.
    newContact_->setEnabled(s.newEnabled);
    newContact_->setToolTip(s.newEnabled ? QString() : QStringLiteral("Yerel arşiv hesapları rehber tutmaz"));
    // Until the data is there both pages stay as built, with the list visible and the empty text
    // hidden.
    if (!s.loaded)
        return;
    shownContacts_.apply(s.contacts, [&](const QList<Contact> &) { buildContacts(s); });
    // buildDirectory() depends on hasDirectory as well as on the sections. If the flag flips while
    // the sections stay equal, for instance empty both times, the remembered sections must be
    // dropped or the page would keep its old look.
    if (shownHasDirectory_ != s.hasDirectory)
        shownDirectory_.forget();
    shownHasDirectory_ = s.hasDirectory;
    shownDirectory_.apply(s.sections, [&](const QList<DirectorySection> &) { buildDirectory(s); });
}

void ContactsDialog::buildContacts(const ContactsSnapshot &s)
{
    // Kept in the same order as the items below, so that a row number from the list finds its
    // contact.
    contacts_ = s.contacts;
    QList<PersonItem> items;
    items.reserve(s.contacts.size());
    for (const Contact &c : s.contacts) {
        PersonItem item;
        item.key = QStringLiteral("contact-row:") + c.email;
        item.avatarName = c.label();
        item.title = c.label();
        item.second = ContactsViewModel::secondLine(c);
        item.tip = QStringLiteral("Düzenle");
        item.favorite = c.favorite;
        items << std::move(item);
    }
    contactsList_->people()->setItems(std::move(items));
    showBookList(contactsList_, contactsEmpty_, s.contacts.isEmpty());
}

void ContactsDialog::contactTriggered(int row, const QString &part)
{
    if (row < 0 || row >= contacts_.size())
        return;
    // A copy, because a refresh can replace contacts_ while the editor or the question is still
    // open.
    const Contact c = contacts_.at(row);
    if (part == QLatin1String("contact-write"))
        Q_EMIT writeRequested(c.email);
    else if (part == QLatin1String("contact-delete"))
        askDelete(c);
    else
        fireAndForget(model_.services().showContactEditor(this, c), QStringLiteral("Kişi"));
}

// Rebuilds the directory as one flat list, each account's heading followed by its people. Each
// item appended has a matching entry in directoryAddresses_, empty for a heading. Two sections
// with two people and one person give rows 0 to 4, with headings at 0 and 3 and addresses at 1, 2
// and 4.
void ContactsDialog::buildDirectory(const ContactsSnapshot &s)
{
    QList<PersonItem> items;
    directoryAddresses_.clear();
    if (s.hasDirectory) {
        for (const DirectorySection &section : s.sections) {
            PersonItem heading;
            heading.key = QStringLiteral("directory-heading:") + QString::number(section.accountId);
            heading.title = section.heading;
            heading.heading = true;
            heading.headingColor = section.color; // the account's own colour, as the sidebar shows it
            items << std::move(heading);
            directoryAddresses_ << QString();
            for (const auto &[email, name] : section.people) {
                // Without a name the address stands in for it, so it then appears on both lines of
                // the row.
                const QString shown = name.isEmpty() ? email : name;
                PersonItem item;
                item.key = QStringLiteral("directory-row:") + email;
                item.avatarName = shown;
                item.title = shown;
                item.second = email;
                item.tip = QStringLiteral("Mail yaz");
                items << std::move(item);
                directoryAddresses_ << email;
            }
        }
    }
    directoryList_->people()->setItems(std::move(items));
    // The text depends on hasDirectory, not on the number of rows: a directory without people
    // still shows its headings.
    showBookList(directoryList_, directoryEmpty_, !s.hasDirectory);
}

void ContactsDialog::askDelete(const Contact &contact)
{
    // Dialog and contact are passed as parameters so that they live in the coroutine's frame
    // through both waits. The contact is taken by value, since the caller's reference ends when
    // askDelete() returns.
    fireAndForget([](QPointer<ContactsDialog> self, Contact c) -> QCoro::Task<> {
        ConfirmRequest request;
        request.title = QStringLiteral("Kişi silinsin mi?");
        request.text = c.label() + QStringLiteral(" rehberden silinecek.");
        request.acceptText = QStringLiteral("Sil");
        request.key = QStringLiteral("contact-delete");
        auto asking = self->model_.services().confirm(self, request);
        const bool yes = co_await std::move(asking);
        // The dialog may have been closed while the question was open, so self is tested before
        // its model is used again.
        if (!yes || !self)
            co_return;
        auto removing = self->model_.remove(std::move(c));
        co_await std::move(removing);
    }(QPointer<ContactsDialog>(this), contact), QStringLiteral("Kişi"));
}

// Only the references to state and services are kept across the waits, so both objects must
// outlive the dialog and, for services, the opening of the composer.
QCoro::Task<> showContactsDialog(QWidget *context, AppState &state, WindowServices &services)
{
    if (!context)
        co_return;
    auto *overlay = new WindowOverlay(context);
    auto *dialog = new ContactsDialog(state, services);
    // Filled by the writeRequested handler through a reference. It lives in this coroutine's
    // frame, which stays suspended while the dialog is open, and it stays empty when the dialog is
    // simply closed.
    QString writeTo;
    QObject::connect(dialog, &ContactsDialog::closeRequested, overlay, [overlay] { overlay->done(0); });
    QObject::connect(dialog, &ContactsDialog::writeRequested, overlay, [overlay, &writeTo](const QString &address) {
        // Stored before done(), so the address is in place by the time the wait below ends.
        writeTo = address;
        overlay->done(1);
    });
    overlay->setWindowMargin(40);
    overlay->setMaximumContentSize(QSize(900, 680));
    overlay->setFillsBounds(true);
    overlay->setContent(dialog);
    // The window can go away while the address book is open; the pointer then turns null and no
    // composer is opened.
    QPointer<QWidget> caller(context);
    WindowServices *window = &services;
    auto waiting = overlay->open();
    co_await std::move(waiting);
    // The address decides what happens next, not the number given to done(), which is not read
    // here.
    if (!writeTo.isEmpty() && caller) {
        ComposeRequest request;
        request.to = writeTo;
        auto opening = window->openCompose(caller, std::move(request));
        co_await std::move(opening);
    }
}
