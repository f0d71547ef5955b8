#pragma once
#include "core/export.h"
#include "model/attachment_info.h"
#include "ui/widgets/content_button.h"

class QToolButton;

// One attachment of the open mail: its icon, name (cut at 220 pixels) and size, and a button
// "Farklı kaydet". The chip is a button: a click, Space or Enter asks to open the attachment.
class TOLVI_EXPORT AttachmentChip : public ContentButton {
    Q_OBJECT
public:
    explicit AttachmentChip(const AttachmentInfo &info, QWidget *parent = nullptr);
    const AttachmentInfo &info() const { return info_; }
    QToolButton *saveButton() const { return save_; }

Q_SIGNALS:
    void openRequested();
    void saveRequested();

private:
    AttachmentInfo info_;
    QToolButton *save_;
};
