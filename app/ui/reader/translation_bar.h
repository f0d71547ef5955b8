#pragma once

#include "core/export.h"
#include "model/mail_item.h"
#include "ui/theme/theme.h"

#include <QWidget>
#include <optional>

class AppState;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class WindowServices;

// The state of a translation of the open mail above the insight card: running with its progress,
// failed, same language, shown or hidden, with its buttons. Hidden while the mail has no
// translation entry.
// Stateless: it shows what AppState holds for the mail it was last given; the reading pane
// gives it the open mail at every redraw.
class TOLVI_EXPORT TranslationBar : public QWidget {
    Q_OBJECT

public:
    TranslationBar(AppState &state, WindowServices &services, QWidget *parent = nullptr);
    ~TranslationBar() override;

    void showMail(const MailItem &mail);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyTheme();

    AppState &state_;
    WindowServices &services_;
    MailItem mail_;
    bool showing_ = false; // the entry's showing flag, for the toggle
    std::optional<Brightness> styled_;

    QFrame *frame_ = nullptr;
    QLabel *icon_ = nullptr;
    QLabel *message_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *retry_ = nullptr;
    QPushButton *otherLanguage_ = nullptr;
    QPushButton *toggle_ = nullptr;
    QPushButton *close_ = nullptr;
};
