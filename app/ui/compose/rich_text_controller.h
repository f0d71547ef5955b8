#pragma once
#include "core/export.h"
#include "ui/compose/delta.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTextCharFormat>
#include <QThreadPool>
#include <functional>
#include <qcoro/qcorotask.h>

class QAction;
class QMimeData;
class QTextCursor;
class QTextDocument;
class QTextEdit;

// What the toolbar shows of the text at the cursor (the selection's start).
struct RichFormatState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    QString link;
    QString color;      // "#AARRGGBB", empty for the default
    QString background; // likewise
    int size = 0;       // pixels, 0 for the default
    QString align;      // "", "center", "right" or "justify"
    int header = 0;     // 0 for body text
    QString list;       // "", "ordered" or "bullet"
    bool quote = false;
    int indent = 0;
    bool canUndo = false;
    bool canRedo = false;
    bool operator==(const RichFormatState &) const = default;
};

// The padding of the body's page around its text.
inline constexpr int kPagePadLeft = 16, kPagePadRight = 16, kPagePadTop = 14, kPagePadBottom = 8;

// The font sizes the toolbar offers: a label and pixels (0: the body's own size).
struct RichFontSize {
    QString label;
    int pixels;
};
TOLVI_EXPORT QList<RichFontSize> richFontSizes();

// The body's editor controller: the document, the formatting commands as one QAction each (id as
// objectName, Turkish text, icon glyph, keys; checked and enabled from the text at the cursor),
// and the paste of clipboard HTML. The body and the toolbar share it; the body attaches itself,
// and the commands act on its cursor.
class TOLVI_EXPORT RichTextController : public QObject {
    Q_OBJECT
public:
    explicit RichTextController(QObject *parent = nullptr);
    ~RichTextController() override;

    QTextDocument *document() const { return document_; }
    Delta delta() const;
    // Replaces the document (one undo step).
    void restore(const Delta &ops);

    void attach(QTextEdit *editor);
    QTextEdit *editor() const { return editor_; }

    QAction *action(const QString &id) const { return byId_.value(id); }
    const QList<QAction *> &actions() const { return actions_; }
    RichFormatState state() const { return shown_; }

    // The commands, on the selection, or on the format of what is typed next without one; line
    // commands on every line the selection touches.
    void toggleInline(const QString &key);
    void setColor(const QString &key, const QString &value); // key color or background; empty removes
    void setSize(int pixels);                                 // 0 removes
    void clearFormatting();
    void setAlign(const QString &align);
    void setHeader(int level);
    void toggleList(const QString &kind);
    void toggleQuote();
    void changeIndent(int step);
    // Links the selection (or the link at the cursor) to address; empty removes the link. With
    // neither, inserts the address as linked text. False for an address that may not be linked.
    bool setLink(const QString &address);

    // Converts html (on the controller's pool) and puts it in place of the selection of the
    // moment it is done, the caret behind it; false when it gives nothing to paste.
    QCoro::Task<bool> pasteHtml(QString html);
    int pastesRunning() const { return pastesRunning_; }

Q_SIGNALS:
    // The toolbar's link command: the body asks for the address.
    void linkRequested();
    void stateChanged();
    // A paste was put in place (or found empty).
    void pasteDone(bool pasted);

private:
    void follow();
    // The format the toolbar shows: of what is typed next, or of the selection's first character.
    QTextCharFormat formatAtCaret() const;
    void apply(const RichFormatState &s);
    // Changes the inline attributes of the selection's pieces, or of what is typed next.
    void editInline(const std::function<void(DeltaAttributes &)> &change);
    // Changes the block attributes of every line the selection touches.
    void editLines(const std::function<void(DeltaAttributes &)> &change);

    QTextDocument *document_;
    QPointer<QTextEdit> editor_;
    QList<QAction *> actions_;
    QHash<QString, QAction *> byId_;
    RichFormatState shown_;
    QThreadPool pool_;
    int pastesRunning_ = 0;
};

// A controller with an empty document whose paste hook is pasteClipboardHtml.
TOLVI_EXPORT RichTextController *newRichPasteController(QObject *parent = nullptr);
// Pastes the clipboard's HTML through the controller: false when it holds none, or nothing that
// converts, so the body's own paste (plain text) goes on.
TOLVI_EXPORT QCoro::Task<bool> pasteClipboardHtml(RichTextController *controller);
