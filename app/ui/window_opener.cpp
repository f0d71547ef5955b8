/*
 * Forwards links, files and the save dialog to the opener it was given, or to its own desktop
 * opener without one, and asks the risky-file question itself as an overlay in its window.
 */
#include "ui/window_opener.h"

#include "platform/risky_file.h"
#include "ui/widgets/confirm_overlay.h"


WindowOpener::WindowOpener(QWidget *window, Opener *base) : window_(window), base_(base) {}

Opener &WindowOpener::base()
{
    return base_ ? *base_ : desktop_;
}

bool WindowOpener::openUrl(QUrl url)
{
    return base().openUrl(std::move(url));
}

QCoro::Task<std::optional<QString>> WindowOpener::chooseSavePath(QString suggestedName)
{
    return base().chooseSavePath(std::move(suggestedName));
}

bool WindowOpener::openLocalFile(QString path)
{
    return base().openLocalFile(std::move(path));
}

QCoro::Task<bool> WindowOpener::confirmRiskyOpen(QString file)
{
    // A QPointer, so it reads null once the window is destroyed; nobody can agree then, and the
    // answer is no.
    if (!window_)
        co_return false;
    ConfirmRequest request;
    request.title = QStringLiteral("Dosya açılsın mı?");
    request.text = riskyOpenText(file);
    request.acceptText = QStringLiteral("Yine de aç");
    request.key = QStringLiteral("risky_open");
    auto asking = confirmInWindow(window_.data(), std::move(request));
    const bool accepted = co_await std::move(asking);
    co_return accepted;
}
