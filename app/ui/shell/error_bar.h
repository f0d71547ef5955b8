#pragma once
#include "core/export.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class AppState;
class QLabel;
class QPushButton;
class QToolButton;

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
    bool expanded() const { return expanded_; }

    // The lines of an error text that are not blank, each as it stands.
    static QStringList keptLines(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void restyle();

    AppState &state_;
    QString text_;
    QStringList lines_;
    bool expanded_ = false;
    QLabel *icon_;
    QLabel *label_;
    QPushButton *toggle_;
    QPushButton *retry_;
    QToolButton *close_;
};
