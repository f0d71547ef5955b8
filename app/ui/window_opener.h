#pragma once
#include "core/export.h"
#include "platform/desktop_opener.h"

#include <QPointer>
#include <QWidget>

// The opener of one window: links, files and the save dialog as the desktop's own opener does
// (or as the given one does), but the question before a file that may run as a program opens is
// asked inside the window, as an overlay. With the window gone, the answer is no.
class TOLVI_EXPORT WindowOpener : public Opener {
public:
    // base: what links, files and the save dialog go to (the desktop's opener when null); it
    // outlives this opener.
    explicit WindowOpener(QWidget *window, Opener *base = nullptr);

    bool openUrl(QUrl url) override;
    QCoro::Task<std::optional<QString>> chooseSavePath(QString suggestedName) override;
    QCoro::Task<bool> confirmRiskyOpen(QString file) override;
    bool openLocalFile(QString path) override;

private:
    Opener &base();

    QPointer<QWidget> window_;
    Opener *base_;
    DesktopOpener desktop_;
};
