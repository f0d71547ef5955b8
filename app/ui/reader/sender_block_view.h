#pragma once
#include "core/export.h"
#include "ui/reader/reader_view_model.h"

#include <QWidget>

class ElidedLabel;
class LineLimitedLabel;
class QLabel;
class SenderAvatar;
class SenderDateLine;
class QSpacerItem;
class QToolButton;

// The reader's sender block: the avatar, the name and address, "Rehbere ekle", the recipients,
// the date and the account, narrow (one column) or wide (the date and the account on the right).
// The widgets are made when the block's shape changes (narrow or wide, which lines it has); a
// block of the same shape, the next mail's most of the time, only gives them new texts (and
// shows or hides "Rehbere ekle").
class TOLVI_EXPORT SenderBlockView : public QWidget {
    Q_OBJECT
public:
    explicit SenderBlockView(QWidget *parent = nullptr);

    // Shows the block; nothing changes when it is the one shown.
    void showBlock(const SenderBlock &block);

Q_SIGNALS:
    void addContactClicked();

private:
    struct Shape {
        bool narrow = false;
        bool addressLine = false; // narrow, with an address
        bool cc = false;
        bool account = false; // wide, with an account
        bool operator==(const Shape &) const = default;
    };
    static Shape shapeOf(const SenderBlock &block);
    void build(const Shape &shape);
    void fill(const SenderBlock &block);

    SenderBlock shown_;
    Shape shape_;
    bool built_ = false;
    SenderAvatar *avatar_ = nullptr;
    QLabel *name_ = nullptr;
    QSpacerItem *addGap_ = nullptr; // before "Rehbere ekle": 8 while it shows
    QToolButton *add_ = nullptr;
    QLabel *address_ = nullptr;          // wide
    ElidedLabel *addressLine_ = nullptr; // narrow
    LineLimitedLabel *to_ = nullptr;
    LineLimitedLabel *cc_ = nullptr;
    SenderDateLine *dateLine_ = nullptr; // narrow
    QLabel *date_ = nullptr;             // wide
    ElidedLabel *account_ = nullptr;     // wide
};
