#pragma once
#include "core/export.h"
#include "ui/reader/reader_view_model.h"

#include <QFrame>

struct Theme;

class QLabel;
class QToolButton;
class QVBoxLayout;

// The conversation of the open mail: a header "Yazışma · N ileti" that expands and collapses
// it, and one row per mail, oldest first; the open mail's row is highlighted, a click on another
// asks to open that mail.
class TOLVI_EXPORT ThreadSection : public QFrame {
    Q_OBJECT
public:
    explicit ThreadSection(QWidget *parent = nullptr);

    void applyModel(const ReaderViewModel &model);
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);

Q_SIGNALS:
    void openRequested(qint64 mailId);

private:
    void rebuildRows();
    void showArrow(const Theme &theme);

    QToolButton *header_;
    QToolButton *arrow_;
    QWidget *rows_;
    QVBoxLayout *rowsLayout_;
    QList<ThreadRow> data_;
    bool expanded_ = false;
};
