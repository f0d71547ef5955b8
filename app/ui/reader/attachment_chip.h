#pragma once
#include "core/export.h"
#include "model/attachment_info.h"

#include <QFrame>

class QToolButton;

// One attachment of the open mail: its icon, name (cut at 220 pixels) and size, and a button
// "Farklı kaydet". A click on the chip asks to open it.
class TOLVI_EXPORT AttachmentChip : public QFrame {
    Q_OBJECT
public:
    explicit AttachmentChip(const AttachmentInfo &info, QWidget *parent = nullptr);
    const AttachmentInfo &info() const { return info_; }
    QToolButton *saveButton() const { return save_; }

Q_SIGNALS:
    void openRequested();
    void saveRequested();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    AttachmentInfo info_;
    QToolButton *save_;
};
