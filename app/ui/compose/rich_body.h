#pragma once
#include "core/export.h"

#include <QPointer>
#include <QString>
#include <QTextEdit>
#include <qcoro/qcorotask.h>
#include <utility>

class RichDecorations;
class RichTextController;

struct RichBodyOptions {
    int minHeight = 240;
    bool autofocus = false;
    QString placeholder;
};

// The mail body's editor (stable key "compose-editor") over the controller's document: its
// height follows the text (the view around it scrolls, and keeps the caret in sight), Enter
// starts a new line, Tab moves the focus on, the formatting commands' keys act while it has the
// focus. Ctrl+click on a link asks for it to be opened (`linkOpened`). Pasted and dropped HTML goes through the controller's conversion, never Qt's importer;
// without HTML, or when it converts to nothing, the clipboard's plain text goes in.
class TOLVI_EXPORT RichBody : public QTextEdit {
    Q_OBJECT
public:
    RichBody(RichTextController *controller, RichBodyOptions options, QWidget *parent = nullptr);
    ~RichBody() override;

    RichTextController *controller() const { return controller_; }
    // Shown while the document is empty.
    QString placeholder() const { return options_.placeholder; }
    QSize sizeHint() const override;
    // The least height it takes however short the text (the screen's free height, say).
    void setLeastHeight(int px);
    QSize minimumSizeHint() const override;

    // Asks for the address of the link at the selection (an overlay in the window) and applies it.
    QCoro::Task<> editLink();

    // The link under a point of the viewport and its visible text (the run of text with the same
    // address); empty when none is there.
    std::pair<QString, QString> linkAt(const QPoint &pos) const;

Q_SIGNALS:
    // Ctrl+click on a link of the text: href and the anchor's visible text.
    void linkOpened(const QString &href, const QString &text);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fitHeight();
    void followTabStops();
    void keepCaretInSight();
    QCoro::Task<> pasteOrText(QString html, QString text);

    RichTextController *controller_;
    RichBodyOptions options_;
    RichDecorations *decorations_;
    bool focused_ = false;
    QString pressedLink_; // the link a Ctrl+press started on
};
