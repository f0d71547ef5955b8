#pragma once
#include <QString>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

// What the client asks of the desktop when it hands a link or a file over. The desktop's own
// implementation lives in the platform layer; tests record the calls instead of launching programs.
// Dialogs behind these calls never run a nested event loop: they are awaited.
class Opener {
public:
    virtual ~Opener() = default;

    // Hands the URL to the application registered for it, never inside the client; whether the
    // system took it.
    virtual bool openUrl(QUrl url) = 0;
    // Lets the user choose where to save a file, suggesting a name; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseSavePath(QString suggestedName) = 0;
    // Asks whether a file that may run as a program should be opened anyway.
    virtual QCoro::Task<bool> confirmRiskyOpen(QString file) = 0;
    // Opens a local file with the application registered for its type; whether the system took it.
    virtual bool openLocalFile(QString path) = 0;
};
