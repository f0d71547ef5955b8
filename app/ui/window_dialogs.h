#pragma once
#include "core/export.h"
#include "ui/window_services.h"

#include <QPointer>

class AppState;

// The asks every kind of window answers alike, each over its own window and state: the question,
// the file dialog, the time, the address picker and the signature designer (whose own file picks
// come back here). The main window and a compose window add what differs.
class TOLVI_EXPORT WindowDialogs : public WindowServices {
public:
    WindowDialogs(QWidget *window, AppState &state) : window_(window), state_(state) {}

    QCoro::Task<bool> confirm(QWidget *context, ConfirmRequest request) override;
    QCoro::Task<QStringList> pickFiles(QWidget *context, FileRequest request) override;
    QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QString title, QTime preset) override;
    QCoro::Task<QStringList> pickRecipients(QWidget *context, QString title) override;
    QCoro::Task<std::optional<SignatureEditResult>> editSignature(QWidget *context, SignatureData data, QString name) override;

private:
    // The context, or the window when none is given (null once the window is gone).
    QWidget *where(QWidget *context) const { return context ? context : window_.data(); }

    QPointer<QWidget> window_;
    AppState &state_;
};
