#pragma once
#include "core/export.h"
#include "ui/view_model.h"
#include "ui/wizard/account_wizard.h"

#include <QFrame>
#include <QPointer>
#include <tuple>

class AppState;
class WindowServices;
class BusySpinner;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
namespace wizard_parts {
class Notice;
}

// The add-account wizard's panel: a title row, the step's view in a scroll area 560 wide and the
// row of actions, all applied from the wizard's snapshot. The step's view is built again only
// when what it is made of changes (step, preset, Gmail mode); everything else is applied in place.
class TOLVI_EXPORT AccountWizardPanel : public QFrame {
    Q_OBJECT

public:
    AccountWizardPanel(AccountWizard &wizard, QWidget *parent = nullptr);

    int snapshotsApplied() const { return shown_.applied(); }
    // The step's first field, else its primary button, takes the focus.
    void focusFirst();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using Structure = std::tuple<WizardStep, std::optional<MailProvider>, bool, bool, bool>;

    void follow();
    void showSnapshot(const WizardSnapshot &s);
    void buildBody(const WizardSnapshot &s);
    void buildStart(const WizardSnapshot &s, QVBoxLayout *layout);
    void buildProviders(const WizardSnapshot &s, QVBoxLayout *layout);
    void buildForm(const WizardSnapshot &s, QVBoxLayout *layout);
    void buildGmailGuide(QVBoxLayout *layout);
    void buildServers(QVBoxLayout *layout);
    void buildProgress(QVBoxLayout *layout);
    QLineEdit *emailField(QVBoxLayout *layout, const QString &label, const QString &key = QStringLiteral("account-email"));
    QLineEdit *passwordField(QVBoxLayout *layout, const QString &label);
    QLineEdit *nameField(QVBoxLayout *layout);
    void bindField(QLineEdit *field, QString WizardFields::*member);
    void applyFields(const WizardSnapshot &s);
    void applyProgress(const WizardSnapshot &s);
    void applyPrimary(const WizardSnapshot &s);
    void placePrimarySpinner();

    AccountWizard &wizard_;
    Shown<WizardSnapshot> shown_;
    std::optional<Structure> structure_;

    QToolButton *back_;
    QLabel *presetIcon_;
    QLabel *title_;
    QScrollArea *scroll_;
    QWidget *body_ = nullptr;
    wizard_parts::Notice *info_;
    QWidget *busyRow_;
    BusySpinner *busySpinner_;
    QLabel *busyText_;
    wizard_parts::Notice *error_;
    QPushButton *cancel_;
    QPushButton *primary_;
    BusySpinner *primarySpinner_; // turns where the primary button's icon stands while busy
    bool wasBusy_ = false;

    // Of the current body (null where the step has none).
    struct Fields {
        QList<std::pair<QPointer<QLineEdit>, QString WizardFields::*>> texts;
        QList<QPointer<QLineEdit>> passwords;
        QList<QPointer<QToolButton>> eyes;
        QPointer<QCheckBox> keepSession;
        QPointer<QComboBox> imapSecurity;
        QPointer<QComboBox> smtpSecurity;
        QPointer<QLabel> serverLabel;
        QList<QPointer<QWidget>> busyDisabled;
        QList<std::tuple<QPointer<QLabel>, QPointer<BusySpinner>, QPointer<QLabel>>> steps;
        QPointer<QLabel> ready;
        QPointer<QLineEdit> focus;
    } f_;
};
static_assert(ViewModel<AccountWizard>);

// Opens the wizard over the window of context and waits until it closes.
TOLVI_EXPORT QCoro::Task<> showAccountWizard(QWidget *context, AppState &state, WindowServices &services, WizardEnvironment environment);
