#pragma once
#include "core/export.h"

#include <QString>
#include <QWidget>

class AppState;

// The bar above the top bar while the state holds an error text: its first line (all lines when
// expanded, "+N ayrıntı" / "Gizle" toggling), "Yeniden dene" and a close button.
class TOLVI_EXPORT ErrorBar : public QWidget {
    Q_OBJECT
public:
    explicit ErrorBar(AppState &state, QWidget *parent = nullptr);
    ~ErrorBar() override;

    // The text to show; a bar that was hidden and comes back starts collapsed (the shell calls
    // collapse() when it hides the bar).
    void setText(const QString &text);
    void collapse();

private:
    AppState &state_;
    QString text_;
};
