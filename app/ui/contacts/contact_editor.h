#pragma once
#include "core/export.h"
#include "model/contact.h"
#include "ui/contacts/contact_editor_view_model.h"
#include "ui/view_model.h"

#include <QFrame>
#include <QHash>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The contact editor: the account whose address book takes the contact (with more than one
// account), name, address, company, title, phones, notes and the favourite tick; "Vazgeç" and
// "Kaydet", both disabled while saving. A failure is shown under the fields, which keep
// everything typed.
class TOLVI_EXPORT ContactEditor : public QFrame {
    Q_OBJECT
public:
    ContactEditor(AppState &state, std::optional<Contact> initial, QWidget *parent = nullptr);

    ContactEditorViewModel *model() { return &model_; }
    // The text input of a field key ("name", "email", …, "notes").
    QWidget *input(const QString &key) const { return inputs_.value(key); }
    QPushButton *saveButton() const { return save_; }
    QComboBox *accountBox() const { return account_; }

Q_SIGNALS:
    void closeRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void follow();
    void fitFields();

    QWidget *scroll_ = nullptr;
    QWidget *page_ = nullptr;
    ContactEditorViewModel model_;
    QHash<QString, QWidget *> inputs_;
    QComboBox *account_ = nullptr;
    QCheckBox *favorite_;
    QLabel *error_;
    QLabel *title_;
    QPushButton *cancel_;
    QPushButton *save_;
    Shown<ContactEditorSnapshot> shown_;
};
static_assert(ViewModel<ContactEditorViewModel>);

// Shows the editor over the window of context until it closes: saved, "Vazgeç", Esc or a click
// outside (which saves nothing).
TOLVI_EXPORT QCoro::Task<> showContactEditorDialog(QWidget *context, AppState &state, std::optional<Contact> initial);
