#pragma once
#include "core/export.h"
#include "ui/settings/accounts_tab_view_model.h"
#include "ui/view_model.h"

#include <QHash>
#include <QWidget>
#include <memory>

class ElidedLabel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class WindowServices;

// The widgets of one account's entry, kept while the account is listed.
struct AccountEntryWidgets {
    QWidget *card = nullptr;
    QWidget *dot = nullptr;
    ElidedLabel *line = nullptr;
    QLabel *badge = nullptr;
    QLabel *connection = nullptr;
    QToolButton *star = nullptr;
    QCheckBox *enabled = nullptr;
    QToolButton *menu = nullptr;
    QAction *syncNow = nullptr;
    QToolButton *remove = nullptr;
};

// The accounts section over its view model: the count, one entry per account (kept across
// changes, rebuilt only when the accounts listed change), the add and import buttons and the
// sign-in clients card.
class TOLVI_EXPORT AccountsTab : public QWidget {
    Q_OBJECT
public:
    AccountsTab(AppState &state, WindowServices &services, QWidget *parent = nullptr);
    ~AccountsTab() override;

    AccountsTabViewModel &model() { return *model_; }

private:
    void applyEntries(const AccountsTabEntries &s);
    void rebuildEntries(const QList<AccountEntry> &entries);
    void applyEntry(const AccountEntry &entry, AccountEntryWidgets &w);
    AccountEntryWidgets buildEntry(const AccountEntry &entry);
    QWidget *buildCard();
    void applyCard(const OAuthCardValues &c);
    void loadCard();
    QCoro::Task<> switchAccount(qint64 id, bool on);

    AppState &state_;
    WindowServices &services_;
    std::unique_ptr<AccountsTabViewModel> model_;
    QLabel *count_ = nullptr;
    QVBoxLayout *entriesLayout_ = nullptr;
    QList<qint64> shownIds_;
    QHash<qint64, AccountEntryWidgets> entryWidgets_;
    // The sign-in clients card.
    QToolButton *cardHeader_ = nullptr;
    QLabel *googleMark_ = nullptr;
    QLabel *microsoftMark_ = nullptr;
    QWidget *cardBody_ = nullptr;
    QLineEdit *googleId_ = nullptr;
    QLineEdit *googleSecret_ = nullptr;
    QLineEdit *microsoftId_ = nullptr;
    QPushButton *save_ = nullptr;
    QLabel *saved_ = nullptr;
    QLabel *cardFailure_ = nullptr;
    Shown<AccountsTabEntries> entriesShown_;
    Shown<OAuthCardValues> cardShown_;
    ViewBinder binder_;
};
static_assert(ViewModel<AccountsTabViewModel>);

// The dialog that signs an account of our service in again; done when it closes.
TOLVI_EXPORT QCoro::Task<> showReloginDialog(QWidget *context, AccountsTabViewModel *model, qint64 accountId, QString email);
