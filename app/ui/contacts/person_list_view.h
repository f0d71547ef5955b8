#pragma once
#include "core/export.h"
#include "ui/contacts/person_list_model.h"
#include "ui/contacts/person_row_delegate.h"

#include <QListView>

// A list of people of one row height, painted by a PersonRowDelegate: the arrow keys move
// through the rows, a click or Enter/Space triggers a row's main action (an empty part), a click
// on one of its buttons or its tick that part, and the Delete key the delete part where one is
// set. The current row and the focus stay when the model is reset with the same person in it.
class TOLVI_EXPORT PersonListView : public QListView {
    Q_OBJECT
public:
    PersonListView(int avatarSize, QList<PersonRowButton> buttons, QWidget *parent = nullptr);

    PersonListModel *people() { return &model_; }
    PersonRowDelegate *rowDelegate() const { return delegate_; }
    void setDeletePart(const QString &part) { deletePart_ = part; }
    // Where a part of the row of key lies in the viewport (the whole row for an empty part).
    QRect partRect(const QString &key, const QString &part = {}) const;

Q_SIGNALS:
    void triggered(int row, const QString &part);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    PersonListModel model_;
    PersonRowDelegate *delegate_;
    QString deletePart_;
    QString currentKey_; // over a reset
    QPersistentModelIndex pressed_; // and the part the press was on
    QString pressedPart_;
};
