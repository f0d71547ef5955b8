#pragma once
#include "core/export.h"
#include "model/enums.h"
#include "model/mail_folder.h"

#include <QString>
#include <optional>

// What the message list shows: one smart view or one folder, never both. The default is the
// important view.
class TOLVI_EXPORT ListSource {
public:
    ListSource() : view_(SmartView::important) {}
    static ListSource ofView(SmartView view);
    static ListSource ofFolder(MailFolder folder);

    const std::optional<SmartView> &view() const { return view_; }
    const std::optional<MailFolder> &folder() const { return folder_; }
    // The smart view's title, else the folder's label.
    QString title() const;
    bool isFolderOf(qint64 accountId) const { return folder_ && folder_->accountId == accountId; }

private:
    std::optional<SmartView> view_;
    std::optional<MailFolder> folder_;
};
