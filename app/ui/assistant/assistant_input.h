#pragma once
#include "core/export.h"

#include <QPlainTextEdit>

// The question field: 1 to 5 lines tall as the text grows; Enter sends, Shift+Enter starts a new
// line, and while an input method is composing every key goes to the field.
class TOLVI_EXPORT AssistantInput : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 5;

    explicit AssistantInput(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    int visibleLines() const;

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool composing_ = false;
    int lastLines_ = 1;
};
