#pragma once
#include "core/export.h"
#include "mail/recipient.h"
#include "ui/compose/recipient_picker_view_model.h"
#include "ui/view_model.h"

#include <QFrame>
#include <QList>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class PersonListView;
class QLabel;
class QLineEdit;
class QPushButton;

// The multi-select address-book picker: a search, the people with tick boxes, "Vazgeç" and
// "Ekle (n)".
class TOLVI_EXPORT RecipientPicker : public QFrame {
    Q_OBJECT
public:
    RecipientPicker(AppState &state, const QString &title, QWidget *parent = nullptr);

    RecipientPickerViewModel *model() { return &model_; }
    QLineEdit *searchField() const { return search_; }
    QPushButton *acceptButton() const { return accept_; }
    PersonListView *list() const { return list_; }

Q_SIGNALS:
    void accepted();
    void cancelled();

private:
    void follow();

    RecipientPickerViewModel model_;
    QLineEdit *search_;
    PersonListView *list_;
    QLabel *empty_;
    QPushButton *accept_;
    QList<PickerRow> rows_; // shown, in order
};
static_assert(ViewModel<RecipientPickerViewModel>);

// Shows the picker over the window of context; the ticked recipients in ticking order, nothing
// for "Vazgeç", Esc or a click outside.
TOLVI_EXPORT QCoro::Task<std::optional<QList<Recipient>>> pickRecipients(QWidget *context, AppState &state, QString title);
