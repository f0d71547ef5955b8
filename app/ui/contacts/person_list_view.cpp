/*
 * Turns mouse and key input on a list of people into triggered(row, part), and carries the current
 * row over a model reset. A press records the row and the part under it, as the delegate reports
 * them, and the release emits only if it finds the same pair. Keys act on the current row without
 * any geometry. Around a reset the row is remembered by key, since its index doesn't survive.
 */
#include "ui/contacts/person_list_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

PersonListView::PersonListView(int avatarSize, QList<PersonRowButton> buttons, QWidget *parent)
    : QListView(parent), delegate_(new PersonRowDelegate(avatarSize, std::move(buttons), this))
{
    setModel(&model_);
    setItemDelegate(delegate_);
    // Lets the view measure one row for all of them; it relies on the delegate giving each row the
    // same height.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setProperty("flat", true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The reset drops the current index, so its key has to be read before. With no current row the
    // key is empty and nothing is restored.
    connect(&model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { currentKey_ = currentIndex().data(PersonListModel::KeyRole).toString(); });
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
        const int row = currentKey_.isEmpty() ? -1 : model_.rowOf(currentKey_);
        currentKey_.clear();
        if (row >= 0)
            setCurrentIndex(model_.index(row));
    });
}

QRect PersonListView::partRect(const QString &key, const QString &part) const
{
    const int row = model_.rowOf(key);
    if (row < 0)
        return {};
    const QModelIndex index = model_.index(row);
    const QRect rect = visualRect(index);
    return part.isEmpty() ? rect : delegate_->partRect(rect, index, part);
}

void PersonListView::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // A persistent index follows its row when others are inserted or removed before the release,
    // and turns invalid if the model is reset, so such a release triggers nothing.
    pressed_ = QPersistentModelIndex(indexAt(pos));
    pressedPart_ = pressed_.isValid() ? delegate_->partAt(visualRect(pressed_), pressed_, pos) : QString();
    QListView::mousePressEvent(event);
}

void PersonListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    const QString part = index.isValid() ? delegate_->partAt(visualRect(index), index, pos) : QString();
    const bool samePlace = index.isValid() && index == pressed_ && part == pressedPart_;
    pressed_ = QPersistentModelIndex();
    // The base handler emits signals of its own, and a slot may delete this view; members must not
    // be touched after that without this check.
    QPointer<PersonListView> alive(this);
    QListView::mouseReleaseEvent(event);
    // Only where the press was: a drag from one row or button to another triggers neither.
    if (!alive || event->button() != Qt::LeftButton || !samePlace || !(model_.flags(index) & Qt::ItemIsEnabled))
        return;
    Q_EMIT triggered(index.row(), part);
}

void PersonListView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    const bool enabled = current.isValid() && (model_.flags(current) & Qt::ItemIsEnabled);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Enter on the number pad carries KeypadModifier, so it is masked out; Shift+Enter or
        // Ctrl+Space still go to the base class.
        if (enabled && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            Q_EMIT triggered(current.row(), QString());
            return;
        }
        break;
    case Qt::Key_Delete:
        // Without a delete part the key falls through to the base class.
        if (enabled && !deletePart_.isEmpty()) {
            Q_EMIT triggered(current.row(), deletePart_);
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}
