#include "ui/contacts/contacts_dialog.h"

#include "core/async.h"
#include "state/app_state.h"
#include "ui/contacts/person_row.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/confirm_overlay.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/window_overlay.h"
#include "ui/window_services.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kBookAvatar = 36;
constexpr int kDividerIndent = 72;

QScrollArea *bookScroll(QWidget *box, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setProperty("flat", true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(box);
    return scroll;
}

// Empties a list's layout but for its closing stretch.
void clearBookRows(QVBoxLayout *layout)
{
    while (layout->count() > 0) {
        QLayoutItem *item = layout->takeAt(0);
        if (item->layout()) {
            while (QLayoutItem *inner = item->layout()->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item->widget();
        delete item;
    }
}

QLabel *bookCentredText(const QString &text, QWidget *parent, const QString &key)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setProperty("muted", true);
    return label;
}

QToolButton *bookRowButton(const QString &key, const QString &tip, const QString &icon, QWidget *parent)
{
    QToolButton *button = iconToolButton(key, tip, parent);
    followTheme(button, [button, icon](const Theme &t) { button->setIcon(themeIcon(icon, t.colors.onSurfaceVariant)); });
    button->setFixedSize(36, 36);
    return button;
}

// Children added to a shown list show only a turn later (queued): at once, so the list is
// never drawn empty in between.
void showBookRows(QWidget *box)
{
    for (QWidget *child : box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->show();
}

QWidget *bookRowDivider(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(kDividerIndent, 0, 0, 0);
    auto *line = new QFrame(holder);
    line->setProperty("role", QStringLiteral("row-divider"));
    line->setFixedHeight(1);
    row->addWidget(line);
    return holder;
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
    connect(search_, &QLineEdit::textChanged, &model_, &ContactsModel::setSearch);
    head->addWidget(search_, 1);
    newContact_ = new QPushButton(QStringLiteral("Yeni kişi"), this);
    newContact_->setObjectName(QStringLiteral("contacts-new"));
    followTheme(newContact_, [b = newContact_](const Theme &t) {
        b->setIcon(themeIconBesideText(QStringLiteral("person-add"), t.colors.onPrimary));
        b->setIconSize(iconBesideTextSize(18));
    });
    connect(newContact_, &QPushButton::clicked, this, [this] {
        fireAndForget(model_.services().showContactEditor(this, std::nullopt), QStringLiteral("Kişi"));
    });
    head->addWidget(newContact_);
    QToolButton *close = bookRowButton(QStringLiteral("contacts-close"), QStringLiteral("Kapat"), QStringLiteral("close"), this);
    connect(close, &QToolButton::clicked, this, &ContactsDialog::closeRequested);
    head->addWidget(close);
    layout->addLayout(head);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("contacts-tabs"));
    tabs_->setDocumentMode(true);
    contactsBox_ = new QWidget;
    contactsLayout_ = new QVBoxLayout(contactsBox_);
    contactsLayout_->setContentsMargins(0, 4, 0, 4);
    contactsLayout_->setSpacing(0);
    tabs_->addTab(bookScroll(contactsBox_, tabs_), QStringLiteral("Kişilerim"));
    directoryBox_ = new QWidget;
    directoryLayout_ = new QVBoxLayout(directoryBox_);
    directoryLayout_->setContentsMargins(0, 4, 0, 4);
    directoryLayout_->setSpacing(0);
    tabs_->addTab(bookScroll(directoryBox_, tabs_), QStringLiteral("Şirket rehberi"));
    layout->addWidget(tabs_, 1);
    setFocusProxy(search_);
    connect(&model_, &ContactsModel::changed, this, &ContactsDialog::follow);
    follow();
}

void ContactsDialog::follow()
{
    const ContactsSnapshot &s = model_.snapshot();
    newContact_->setEnabled(s.newEnabled);
    newContact_->setToolTip(s.newEnabled ? QString() : QStringLiteral("Yerel arşiv hesapları rehber tutmaz"));
    if (!s.loaded)
        return;
    shownContacts_.apply(s.contacts, [&](const QList<Contact> &) { buildContacts(s); });
    if (shownHasDirectory_ != s.hasDirectory)
        shownDirectory_.forget();
    shownHasDirectory_ = s.hasDirectory;
    shownDirectory_.apply(s.sections, [&](const QList<DirectorySection> &) { buildDirectory(s); });
    showBookRows(contactsBox_);
    showBookRows(directoryBox_);
}

void ContactsDialog::buildContacts(const ContactsSnapshot &s)
{
    clearBookRows(contactsLayout_);
    if (s.contacts.isEmpty()) {
        contactsLayout_->addWidget(bookCentredText(QStringLiteral("Kişi yok. \"Yeni kişi\" ile ya da okunan maildeki gönderici yanındaki "
                                                              "düğmeyle ekleyin."),
                                               contactsBox_, QStringLiteral("contacts-empty")),
                                   1);
        return;
    }
    bool first = true;
    for (const Contact &c : s.contacts) {
        if (!first)
            contactsLayout_->addWidget(bookRowDivider(contactsBox_));
        first = false;
        auto *row = new PersonRow(c.label(), kBookAvatar, c.label(), ContactsModel::secondLine(c), contactsBox_);
        row->setObjectName(QStringLiteral("contact-row:") + c.email);
        row->setFocusPolicy(Qt::StrongFocus);
        row->setToolTip(QStringLiteral("Düzenle"));
        if (c.favorite) {
            auto *star = new QLabel(row);
            star->setObjectName(QStringLiteral("contact-favorite-star"));
            star->setAccessibleName(QStringLiteral("Sık kullanılan"));
            star->setFixedSize(16, 16);
            followTheme(star, [star](const Theme &t) { star->setPixmap(themeIcon(QStringLiteral("star"), flagColor(t)).pixmap(16, 16)); });
            row->addBesideTitle(star);
        }
        QToolButton *write = bookRowButton(QStringLiteral("contact-write"), QStringLiteral("Mail yaz"), QStringLiteral("edit"), row);
        connect(write, &QToolButton::clicked, this, [this, address = c.email] { Q_EMIT writeRequested(address); });
        row->addTrailing(write);
        QToolButton *remove = bookRowButton(QStringLiteral("contact-delete"), QStringLiteral("Sil"), QStringLiteral("delete"), row);
        connect(remove, &QToolButton::clicked, this, [this, c] { askDelete(c); });
        row->addTrailing(remove);
        connect(row, &PersonRow::clicked, this, [this, c] {
            fireAndForget(model_.services().showContactEditor(this, c), QStringLiteral("Kişi"));
        });
        contactsLayout_->addWidget(row);
    }
    contactsLayout_->addStretch(1);
}

void ContactsDialog::buildDirectory(const ContactsSnapshot &s)
{
    clearBookRows(directoryLayout_);
    if (!s.hasDirectory) {
        directoryLayout_->addWidget(bookCentredText(QStringLiteral("Şirket rehberi Tolvi Mail hesaplarında kullanılabilir."), directoryBox_,
                                                QStringLiteral("directory-empty")),
                                    1);
        return;
    }
    for (const DirectorySection &section : s.sections) {
        auto *heading = new QLabel(section.heading, directoryBox_);
        heading->setObjectName(QStringLiteral("directory-heading:") + QString::number(section.accountId));
        heading->setTextFormat(Qt::PlainText);
        heading->setContentsMargins(16, 12, 16, 4);
        QFont font = heading->font();
        font.setPixelSize(ThemeMetrics().type.labelMedium);
        font.setWeight(QFont::DemiBold);
        heading->setFont(font);
        // The account's own colour, as the sidebar shows it.
        QPalette palette = heading->palette();
        palette.setColor(QPalette::WindowText, section.color);
        heading->setPalette(palette);
        directoryLayout_->addWidget(heading);
        for (const auto &[email, name] : section.people) {
            const QString shown = name.isEmpty() ? email : name;
            auto *row = new PersonRow(shown, kBookAvatar, shown, email, directoryBox_);
            row->setObjectName(QStringLiteral("directory-row:") + email);
            row->setFocusPolicy(Qt::StrongFocus);
            row->setToolTip(QStringLiteral("Mail yaz"));
            auto *pen = new QLabel(row);
            pen->setFixedSize(20, 20);
            followTheme(pen, [pen](const Theme &t) { pen->setPixmap(themeIcon(QStringLiteral("edit"), t.colors.onSurfaceVariant).pixmap(20, 20)); });
            row->addTrailing(pen);
            connect(row, &PersonRow::clicked, this, [this, address = email] { Q_EMIT writeRequested(address); });
            directoryLayout_->addWidget(row);
        }
    }
    directoryLayout_->addStretch(1);
}

void ContactsDialog::askDelete(const Contact &contact)
{
    fireAndForget([](QPointer<ContactsDialog> self, Contact c) -> QCoro::Task<> {
        ConfirmRequest request;
        request.title = QStringLiteral("Kişi silinsin mi?");
        request.text = c.label() + QStringLiteral(" rehberden silinecek.");
        request.acceptText = QStringLiteral("Sil");
        request.key = QStringLiteral("contact-delete");
        auto asking = confirmInWindow(self, request);
        const bool yes = co_await std::move(asking);
        if (!yes || !self)
            co_return;
        auto removing = self->model_.remove(std::move(c));
        co_await std::move(removing);
    }(QPointer<ContactsDialog>(this), contact), QStringLiteral("Kişi"));
}

QCoro::Task<> showContactsDialog(QWidget *context, AppState &state, WindowServices &services)
{
    if (!context)
        co_return;
    auto *overlay = new WindowOverlay(context);
    auto *dialog = new ContactsDialog(state, services);
    QString writeTo;
    QObject::connect(dialog, &ContactsDialog::closeRequested, overlay, [overlay] { overlay->done(0); });
    QObject::connect(dialog, &ContactsDialog::writeRequested, overlay, [overlay, &writeTo](const QString &address) {
        writeTo = address;
        overlay->done(1);
    });
    overlay->setWindowMargin(40);
    overlay->setMaximumContentSize(QSize(900, 680));
    overlay->setFillsBounds(true);
    overlay->setContent(dialog);
    QPointer<QWidget> caller(context);
    WindowServices *window = &services;
    auto waiting = overlay->open();
    co_await std::move(waiting);
    if (!writeTo.isEmpty() && caller) {
        ComposeRequest request;
        request.to = writeTo;
        auto opening = window->openCompose(caller, std::move(request));
        co_await std::move(opening);
    }
}
