#pragma once

#include "core/export.h"
#include "ui/reader/insight_view_model.h"

#include <QFrame>

class BusySpinner;
class MarkdownLite;
class QLabel;
class QToolButton;
class QWidget;

// The framed result of one AI task: its title and buttons, then "Mail okunuyor…" while it
// runs, the error after a failure, or the answer rendered as Markdown. Updated in place.
class TOLVI_EXPORT AiResultTile : public QFrame {
    Q_OBJECT
public:
    explicit AiResultTile(const AiResultTileView &view, QWidget *parent = nullptr);

    void setView(const AiResultTileView &view);
    const AiResultTileView &view() const { return view_; }

Q_SIGNALS:
    void copyRequested(QString text);
    void regenerate();
    void closeRequested();
    void linkActivated(QString url);

protected:
    void changeEvent(QEvent *event) override;

private:
    void apply(bool first);
    void applyIcons();

    AiResultTileView view_;
    QLabel *icon_;
    QLabel *title_;
    QToolButton *copy_;
    QToolButton *regenerate_;
    QToolButton *close_;
    QWidget *running_;
    BusySpinner *spinner_;
    QLabel *error_;
    MarkdownLite *answer_;
};
