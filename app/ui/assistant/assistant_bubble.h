#pragma once
#include "core/export.h"
#include "ui/assistant/assistant_view_model.h"

#include <QFrame>
#include <functional>

class QLabel;

// One turn of the chat: a question on the right on the primary container colour, an answer on
// the left on the surface with a hairline (the error colours for an error answer), at most 520
// pixels wide: its tool labels, its text, chips of the mails it cites and its two actions.
class TOLVI_EXPORT AssistantBubble : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 520;

    struct Actions {
        std::function<void(qint64)> openMail;
        std::function<void(QString)> openLink;
        std::function<void(QString)> copy;
        std::function<void(QString)> draft;
    };

    AssistantBubble(const AssistantViewModel::Bubble &bubble, Actions actions, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    AssistantViewModel::Bubble bubble_;
    QLabel *question_ = nullptr;
    bool styledDark_ = false;
};
