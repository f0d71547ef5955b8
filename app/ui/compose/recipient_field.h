#pragma once
#include "core/export.h"
#include "ui/compose/recipient_field_view_model.h"
#include "ui/view_model.h"

#include <QFrame>
#include <QList>
#include <QPointer>

class AppState;
class FlowLayout;
class QLineEdit;
class QListView;
class QScrollArea;
class PersonListModel;
class PersonRowDelegate;

// One address chip: the recipient's name (or address), marked when the address is not valid,
// a remove button that never takes the focus; a double click on it takes it back into the input.
class TOLVI_EXPORT RecipientChip : public QFrame {
    Q_OBJECT
public:
    RecipientChip(const Recipient &recipient, QWidget *parent = nullptr);

Q_SIGNALS:
    void removeRequested();
    void editRequested();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

// An address field of the composer shown as chips followed by a text input ("compose-to" and
// the like is the input's key), with the window's address suggestions in a list under it that
// never takes the focus, so Enter and Tab stay with the input. The outer text (text(),
// setText(), textEdited()) is what the composer reads and sets.
class TOLVI_EXPORT RecipientField : public QFrame {
    Q_OBJECT
public:
    RecipientField(AppState &state, const QString &fieldKey, QWidget *parent = nullptr);
    // With the suggestions of suggest (tests).
    RecipientField(RecipientFieldViewModel::Suggest suggest, const QString &fieldKey, QWidget *parent = nullptr);
    ~RecipientField() override;

    QString text() const { return model_->outerText(); }
    // Loads the chips of text (a reply, a draft, the picker); no textEdited for it.
    void setText(const QString &text);
    RecipientFieldViewModel *model() const { return model_; }
    QLineEdit *input() const { return input_; }
    // The suggestion list while it is shown, else null.
    QListView *suggestionList() const;
    QList<RecipientChip *> chipWidgets() const;

Q_SIGNALS:
    // The user changed the addresses: the new outer text.
    void textEdited(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void build(const QString &fieldKey);
    void follow();
    void applyChips(const QList<Recipient> &chips);
    void applySuggestions();
    void placeSuggestions();
    void fitHeight();
    bool onKey(QKeyEvent *event);

    RecipientFieldViewModel *model_;
    QScrollArea *scroll_ = nullptr;
    QWidget *canvas_ = nullptr;
    FlowLayout *flow_ = nullptr;
    QLineEdit *input_ = nullptr;
    QPointer<QFrame> panel_; // a child of the window, over everything
    QListView *list_ = nullptr;
    PersonListModel *rows_ = nullptr;
    PersonRowDelegate *rowDelegate_ = nullptr;
    Shown<QList<Recipient>> shownChips_;
    QList<RecipientChip *> chipWidgets_;
};
static_assert(ViewModel<RecipientFieldViewModel>);
