#pragma once
#include "core/export.h"
#include "platform/opener.h"

// The desktop's own opener: links and files go to the applications registered for them, the
// save and confirm dialogs are opened without a nested event loop and awaited until answered.
// A dialog whose window is closed underneath it counts as cancelled.
class TOLVI_EXPORT DesktopOpener : public Opener {
public:
    bool openUrl(QUrl url) override;
    QCoro::Task<std::optional<QString>> chooseSavePath(QString suggestedName) override;
    QCoro::Task<bool> confirmRiskyOpen(QString file) override;
    bool openLocalFile(QString path) override;
};

// The opener that screens use: a DesktopOpener unless one was set (tests set a recording one).
TOLVI_EXPORT Opener &defaultOpener();
// Replaces the default opener; nullptr restores the desktop one. The caller keeps ownership.
TOLVI_EXPORT void setDefaultOpener(Opener *opener);
