/*
 * Keeps the rich text body's document and turns each formatting command into a change of its
 * attributes. A command goes through editInline() for characters or editLines() for whole lines;
 * both read the current attributes, let a callback change them and write them back as one edit
 * block. After that follow() reads the text at the cursor again, and if the state differs from
 * shown_, apply() sets the actions and stateChanged tells the toolbar. Pasted HTML is converted on
 * a pool of one thread and inserted once the coroutine resumes. Until attach() has given an
 * editor, the formatting commands do nothing.
 */
#include "ui/compose/rich_text_controller.h"

#include "core/pool_task.h"
#include "ui/commands/window_commands.h"
#include "ui/compose/delta_document.h"
#include "ui/compose/html_paste.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <algorithm>

// The value 0 for the normal size makes setSize() remove the attribute instead of storing a
// number. The toolbar's menu checks the entry equal to the state's size, so a text of 14 pixels
// checks none of them.
QList<RichFontSize> richFontSizes()
{
    return {{QStringLiteral("Küçük"), 12}, {QStringLiteral("Normal"), 0}, {QStringLiteral("Büyük"), 18}, {QStringLiteral("Çok büyük"), 24}};
}

namespace {

// The formatting commands. Their keys act while the body has the focus.
QList<CommandRow<RichTextController>> richCommandTable()
{
    using C = RichTextController;
    // These helpers capture their argument by value, because the returned functions are kept in
    // the actions' connections long after this table is gone.
    const auto inlineToggle = [](QString key) { return [key](C &c) { c.toggleInline(key); }; };
    const auto align = [](QString value) { return [value](C &c) { c.setAlign(value); }; };
    const auto heading = [](int level) { return [level](C &c) { c.setHeader(level); }; };
    const auto list = [](QString kind) { return [kind](C &c) { c.toggleList(kind); }; };
    // A row holds id, text, glyph, keys, command and, where given, whether it is checkable. The
    // four rows with an empty command (font-size, text-color, background-color, heading) only give
    // the toolbar a text and glyph for buttons that open a menu. The ids are looked up by string
    // in apply() and in the toolbar, so a renamed row has to be renamed there too.
    return {
        {"undo", QStringLiteral("Geri al"), "undo", QKeySequence::Undo, [](C &c) { c.document()->undo(); }},
        {"redo", QStringLiteral("Yinele"), "redo", QKeySequence::Redo, [](C &c) { c.document()->redo(); }},
        {"font-size", QStringLiteral("Yazı boyutu"), "format-size", {}, {}},
        {"bold", QStringLiteral("Kalın"), "format-bold", QKeySequence(Qt::CTRL | Qt::Key_B), inlineToggle(delta::bold()), true},
        {"italic", QStringLiteral("İtalik"), "format-italic", QKeySequence(Qt::CTRL | Qt::Key_I), inlineToggle(delta::italic()), true},
        {"underline", QStringLiteral("Altı çizili"), "format-underlined", QKeySequence(Qt::CTRL | Qt::Key_U), inlineToggle(delta::underline()),
         true},
        {"strike", QStringLiteral("Üstü çizili"), "format-strikethrough", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X),
         inlineToggle(delta::strike()), true},
        {"text-color", QStringLiteral("Yazı rengi"), "format-color-text", {}, {}},
        {"background-color", QStringLiteral("Vurgu rengi"), "format-color-fill", {}, {}},
        {"clear-format", QStringLiteral("Biçimlendirmeyi temizle"), "format-clear", QKeySequence(Qt::CTRL | Qt::Key_Backslash),
         [](C &c) { c.clearFormatting(); }},
        {"align-left", QStringLiteral("Sola hizala"), "format-align-left", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), align({}), true},
        {"align-center", QStringLiteral("Ortala"), "format-align-center", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
         align(QStringLiteral("center")), true},
        {"align-right", QStringLiteral("Sağa hizala"), "format-align-right", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
         align(QStringLiteral("right")), true},
        {"heading", QStringLiteral("Başlık stili"), "title", {}, {}},
        {"heading-0", QStringLiteral("Normal metin"), "", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_0), heading(0), true},
        {"heading-1", QStringLiteral("Başlık 1"), "", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1), heading(1), true},
        {"heading-2", QStringLiteral("Başlık 2"), "", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_2), heading(2), true},
        {"heading-3", QStringLiteral("Başlık 3"), "", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_3), heading(3), true},
        {"ordered-list", QStringLiteral("Numaralı liste"), "format-list-numbered", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_7),
         list(QStringLiteral("ordered")), true},
        {"bullet-list", QStringLiteral("Madde işaretli liste"), "format-list-bulleted", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_8),
         list(QStringLiteral("bullet")), true},
        {"quote", QStringLiteral("Alıntı"), "format-quote", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_9), [](C &c) { c.toggleQuote(); }, true},
        {"indent", QStringLiteral("Girintiyi artır"), "format-indent-increase", QKeySequence(Qt::CTRL | Qt::Key_BracketRight),
         [](C &c) { c.changeIndent(1); }},
        {"outdent", QStringLiteral("Girintiyi azalt"), "format-indent-decrease", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft),
         [](C &c) { c.changeIndent(-1); }},
        {"link", QStringLiteral("Bağlantı"), "link", QKeySequence(Qt::CTRL | Qt::Key_K), [](C &c) { Q_EMIT c.linkRequested(); }, true},
    };
}

// Block kinds that exclude each other: a line is a heading, a quote or a list item.
void keepOnlyKind(DeltaAttributes &a, const QString &kind)
{
    // The attribute of kind itself stays as it was; the caller sets or removes it afterwards.
    // Alignment and indent are not kinds, so they survive a change from, say, a list item to a
    // heading.
    for (const QString &key : {delta::header(), delta::blockquote(), delta::list()})
        if (key != kind)
            a.remove(key);
}

} // namespace

RichTextController::RichTextController(QObject *parent) : QObject(parent), document_(new QTextDocument(this))
{
    // One thread also means that a long conversion holds back the pastes queued behind it, but not
    // the user interface.
    pool_.setMaxThreadCount(1); // pastes are put in place in the order they came
    // The padding around the text, part of the page so that clicks there reach the text.
    QTextFrameFormat page = document_->rootFrame()->frameFormat();
    // setMargin() writes all four sides, so it has to come before the single sides or it would
    // wipe them.
    page.setMargin(0);
    page.setLeftMargin(kPagePadLeft);
    page.setRightMargin(kPagePadRight);
    page.setTopMargin(kPagePadTop);
    page.setBottomMargin(kPagePadBottom);
    document_->rootFrame()->setFrameFormat(page);
    document_->clearUndoRedoStacks(); // the page is no edit to undo
    for (CommandRow<RichTextController> &row : richCommandTable()) {
        QAction *action = row.makeAction(this, Qt::WidgetShortcut);
        // The command is moved out of the table into the connection, which hangs on triggered and
        // not on toggled: apply() calls setChecked(), and that must not run a command again.
        if (row.run)
            connect(action, &QAction::triggered, this, [this, run = std::move(row.run)] {
                run(*this);
                follow();
                apply(shown_); // a toggled checked state goes back to the text's, also when nothing changed
            });
        actions_.append(action);
        byId_.insert(action->objectName(), action);
    }
    // Typing changes the undo state without going through a command, so the document's own signals
    // have to bring follow() in.
    connect(document_, &QTextDocument::undoAvailable, this, &RichTextController::follow);
    connect(document_, &QTextDocument::redoAvailable, this, &RichTextController::follow);
    // follow() returns early while the state equals the default, so the actions need this first
    // apply() to match it: align-left and heading-0 checked, undo, redo and outdent disabled.
    apply(shown_);
}

// Blocks until the conversions given to the pool are over, so none of them runs on after the
// controller. A pasteHtml() resumed later finds its QPointer null and leaves before it touches a
// member.
RichTextController::~RichTextController()
{
    pool_.waitForDone();
}

Delta RichTextController::delta() const
{
    return deltaFromDocument(*document_);
}

void RichTextController::restore(const Delta &ops)
{
    // follow() is called directly because an editor, whose signals would otherwise lead there,
    // need not be attached yet.
    restoreDocument(*document_, ops);
    follow();
}

void RichTextController::attach(QTextEdit *editor)
{
    // The editor shows the document but does not own it; its parent stays the controller, so the
    // text outlives the editor. editor_ turns null by itself when the editor is destroyed.
    editor_ = editor;
    editor->setDocument(document_);
    // The actions are made with Qt::WidgetShortcut, which answers only for a widget they were
    // added to, so without this their keys would do nothing in the body.
    for (QAction *action : actions_)
        editor->addAction(action);
    // Three signals are needed: the caret can move, the typing format can change while the caret
    // stands still, and a selection can change with the text untouched.
    connect(editor, &QTextEdit::cursorPositionChanged, this, &RichTextController::follow);
    connect(editor, &QTextEdit::currentCharFormatChanged, this, &RichTextController::follow);
    connect(editor, &QTextEdit::selectionChanged, this, &RichTextController::follow);
    follow();
}

void RichTextController::follow()
{
    // Starts from the defaults, so without an editor only the undo and redo state can differ from
    // them.
    RichFormatState s;
    s.canUndo = document_->isUndoAvailable();
    s.canRedo = document_->isRedoAvailable();
    if (editor_) {
        const QTextCursor cursor = editor_->textCursor();
        const DeltaAttributes a = inlineAttributesOf(formatAtCaret());
        s.bold = a.contains(delta::bold());
        s.italic = a.contains(delta::italic());
        s.underline = a.contains(delta::underline());
        s.strike = a.contains(delta::strike());
        s.link = a.value(delta::link()).toString();
        s.color = a.value(delta::color()).toString();
        s.background = a.value(delta::background()).toString();
        s.size = a.value(delta::size()).toInt();
        // The line values come from the first line of the selection, even when later lines differ.
        // The list and quote toggles take their direction from this.
        const DeltaAttributes b = blockAttributesOf(document_->findBlock(cursor.selectionStart()));
        s.align = b.value(delta::align()).toString();
        s.header = b.value(delta::header()).toInt();
        s.list = b.value(delta::list()).toString();
        s.quote = b.value(delta::blockquote()).toBool();
        s.indent = b.value(delta::indent()).toInt();
    }
    // Several signals may arrive for one change; this comparison keeps the repeats from reaching
    // the toolbar.
    if (s == shown_)
        return;
    // apply() stores the state before the signal goes out, so a listener that calls state()
    // already gets the new one.
    apply(s);
    Q_EMIT stateChanged();
}

QTextCharFormat RichTextController::formatAtCaret() const
{
    if (!editor_)
        return {};
    const QTextCursor cursor = editor_->textCursor();
    if (!cursor.hasSelection())
        return editor_->currentCharFormat();
    // QTextCursor::charFormat() gives the format of the character before the position, hence the
    // step of one: for a selection from 3 to 7 the cursor goes to 4 and reports character 3.
    QTextCursor first(document_);
    first.setPosition(cursor.selectionStart() + 1); // the format of the selection's first character
    return first.charFormat();
}

void RichTextController::apply(const RichFormatState &s)
{
    shown_ = s;
    // action() returns null for an unknown id, so each id used here must be a row of
    // richCommandTable().
    const auto check = [this](const char *id, bool on) { action(QString::fromLatin1(id))->setChecked(on); };
    check("bold", s.bold);
    check("italic", s.italic);
    check("underline", s.underline);
    check("strike", s.strike);
    check("link", !s.link.isEmpty());
    // Left is the absence of the attribute. A value without an action of its own, such as
    // "justify", leaves all three alignment actions unchecked.
    check("align-left", s.align.isEmpty());
    check("align-center", s.align == QLatin1String("center"));
    check("align-right", s.align == QLatin1String("right"));
    for (int level = 0; level <= 3; ++level)
        action(QStringLiteral("heading-%1").arg(level))->setChecked(s.header == level);
    check("ordered-list", s.list == QLatin1String("ordered"));
    check("bullet-list", s.list == QLatin1String("bullet"));
    check("quote", s.quote);
    action(QStringLiteral("undo"))->setEnabled(s.canUndo);
    action(QStringLiteral("redo"))->setEnabled(s.canRedo);
    action(QStringLiteral("outdent"))->setEnabled(s.indent > 0);
    action(QStringLiteral("indent"))->setEnabled(s.indent < delta::kMaxIndent);
}

void RichTextController::editInline(const std::function<void(DeltaAttributes &)> &change)
{
    if (!editor_)
        return;
    QTextCursor cursor = editor_->textCursor();
    // Without a selection the document stays as it is; only the format of what is typed next
    // changes, so there is no edit to undo.
    if (!cursor.hasSelection()) {
        DeltaAttributes a = inlineAttributesOf(editor_->currentCharFormat());
        change(a);
        editor_->setCurrentCharFormat(charFormatFor(a));
        follow();
        return;
    }
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    struct Piece {
        int from;
        int to;
        DeltaAttributes attributes;
    };
    // The pieces are gathered before anything is changed, because setting a format can split or
    // join fragments under the iterator. Positions stay valid, as formats move no text. With
    // fragments 0 to 4 and 4 to 10 and a selection from 2 to 6, the pieces are 2 to 4 and 4 to 6,
    // each with its own attributes.
    std::vector<Piece> pieces;
    for (QTextBlock block = document_->findBlock(start); block.isValid() && block.position() < end; block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int from = std::max(f.position(), start);
            const int to = std::min(f.position() + f.length(), end);
            if (from < to)
                pieces.push_back({from, to, inlineAttributesOf(f.charFormat())});
        }
    // The edit block belongs to the document, so the changes made through the separate range
    // cursors below join it and are undone in one step.
    cursor.beginEditBlock();
    for (Piece &piece : pieces) {
        change(piece.attributes);
        QTextCursor range(document_);
        range.setPosition(piece.from);
        range.setPosition(piece.to, QTextCursor::KeepAnchor);
        // setCharFormat() replaces the format where a merge would only add to it; that is how an
        // attribute taken out by the callback really disappears.
        range.setCharFormat(charFormatFor(piece.attributes));
    }
    cursor.endEditBlock();
    follow();
}

void RichTextController::editLines(const std::function<void(DeltaAttributes &)> &change)
{
    if (!editor_)
        return;
    const QTextCursor selection = editor_->textCursor();
    const QTextBlock first = document_->findBlock(selection.selectionStart());
    const QTextBlock last = document_->findBlock(selection.selectionEnd());
    // A cursor of its own does the work, so the editor's caret and selection are not moved.
    // Without a selection first and last are the same block, and just the caret's line changes.
    QTextCursor cursor(document_);
    cursor.beginEditBlock();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        DeltaAttributes a = blockAttributesOf(block);
        change(a);
        cursor.setPosition(block.position());
        applyBlockAttributes(cursor, a);
        // Tested after the change, so the last line is included.
        if (block == last)
            break;
    }
    cursor.endEditBlock();
    follow();
}

void RichTextController::toggleInline(const QString &key)
{
    // The direction is decided once, from the selection's first character, and then used for every
    // piece. A selection that starts bold and ends plain becomes plain throughout instead of
    // having each piece flipped.
    const bool on = !inlineAttributesOf(formatAtCaret()).contains(key);
    editInline([&](DeltaAttributes &a) {
        if (on)
            a.insert(key, true);
        else
            a.remove(key);
    });
}

void RichTextController::setColor(const QString &key, const QString &value)
{
    editInline([&](DeltaAttributes &a) {
        if (value.isEmpty())
            a.remove(key);
        else
            a.insert(key, value);
    });
}

void RichTextController::setSize(int pixels)
{
    editInline([&](DeltaAttributes &a) {
        if (pixels <= 0)
            a.remove(delta::size());
        else
            a.insert(delta::size(), std::clamp(pixels, delta::kMinSize, delta::kMaxSize));
    });
}

void RichTextController::clearFormatting()
{
    // Without a selection only the typing format is cleared, and the line keeps its heading, list
    // or alignment. Clearing the inline attributes also removes links, since the link is one of
    // them.
    const bool lines = editor_ && editor_->textCursor().hasSelection();
    editInline([](DeltaAttributes &a) { a.clear(); });
    if (lines)
        editLines([](DeltaAttributes &a) { a.clear(); });
}

void RichTextController::setAlign(const QString &align)
{
    editLines([&](DeltaAttributes &a) {
        if (align.isEmpty())
            a.remove(delta::align());
        else
            a.insert(delta::align(), align);
    });
}

void RichTextController::setHeader(int level)
{
    editLines([&](DeltaAttributes &a) {
        // Runs for level 0 too, so choosing normal text also ends a quote or a list.
        keepOnlyKind(a, delta::header());
        if (level <= 0)
            a.remove(delta::header());
        else
            a.insert(delta::header(), std::min(level, 3));
    });
}

void RichTextController::toggleList(const QString &kind)
{
    // Taken from the shown state, thus from the first line, so that mixed lines all go the same
    // way. Asking for bullets in an ordered list is not "off": the new kind replaces the old one.
    const bool off = shown_.list == kind;
    editLines([&](DeltaAttributes &a) {
        keepOnlyKind(a, delta::list());
        if (off)
            a.remove(delta::list());
        else
            a.insert(delta::list(), kind);
    });
}

void RichTextController::toggleQuote()
{
    const bool off = shown_.quote;
    editLines([&](DeltaAttributes &a) {
        keepOnlyKind(a, delta::blockquote());
        if (off)
            a.remove(delta::blockquote());
        else
            a.insert(delta::blockquote(), true);
    });
}

void RichTextController::changeIndent(int step)
{
    editLines([&](DeltaAttributes &a) {
        // Worked out for each line from its own depth: a step of -1 on lines at 0 and 2 gives 0
        // and 1. Depth 0 is stored as no attribute, the same as a line never indented.
        const int indent = std::clamp(a.value(delta::indent()).toInt() + step, 0, delta::kMaxIndent);
        if (indent == 0)
            a.remove(delta::indent());
        else
            a.insert(delta::indent(), indent);
    });
}

bool RichTextController::setLink(const QString &input)
{
    const QString address = input.trimmed();
    if (!editor_ || (!address.isEmpty() && !delta::isAllowedLink(address)))
        return false;
    QTextCursor cursor = editor_->textCursor();
    if (!cursor.hasSelection() && !shown_.link.isEmpty()) {
        // The whole link at the cursor: the run of pieces of its address around it.
        struct Span {
            int from;
            int to;
            bool same;
        };
        std::vector<Span> spans;
        for (auto it = cursor.block().begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            spans.push_back({f.position(), f.position() + f.length(), f.charFormat().anchorHref() == shown_.link});
        }
        const int at = cursor.position();
        // At the border of two pieces the one ending at the caret is tried first, then the one
        // starting there. For a link from 5 to 10, a caret at 10 is found by the first search and
        // a caret at 5 by the second.
        auto hit = std::find_if(spans.begin(), spans.end(), [at](const Span &s) { return s.same && s.from < at && at <= s.to; });
        if (hit == spans.end())
            hit = std::find_if(spans.begin(), spans.end(), [at](const Span &s) { return s.same && s.from <= at && at < s.to; });
        if (hit == spans.end())
            return false;
        // Formatting inside a link splits it into several fragments, so the hit grows both ways
        // over neighbours with the same address: 5 to 8 and 8 to 10 become 5 to 10. The selection
        // is then set to that run, and editInline() below works on it.
        auto first = hit, last = hit;
        while (first != spans.begin() && std::prev(first)->same)
            --first;
        while (std::next(last) != spans.end() && std::next(last)->same)
            ++last;
        const int from = first->from, to = last->to;
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        editor_->setTextCursor(cursor);
    }
    if (!cursor.hasSelection()) {
        // No selection, no link and no address: there is nothing to remove, which counts as
        // success.
        if (address.isEmpty())
            return true;
        DeltaAttributes a = inlineAttributesOf(editor_->currentCharFormat());
        a.insert(delta::link(), address);
        cursor.insertText(address, charFormatFor(a));
        // What is typed after the address must not belong to the link. The format is set after the
        // cursor, because moving the cursor takes the format from the text around it.
        a.remove(delta::link());
        editor_->setTextCursor(cursor);
        editor_->setCurrentCharFormat(charFormatFor(a));
        follow();
        return true;
    }
    editInline([&](DeltaAttributes &a) {
        if (address.isEmpty())
            a.remove(delta::link());
        else
            a.insert(delta::link(), address);
    });
    return true;
}

QCoro::Task<bool> RichTextController::pasteHtml(QString html)
{
    // The controller can be destroyed during the co_await below, so no member may be used after it
    // until self has been checked.
    QPointer<RichTextController> self(this);
    ++pastesRunning_;
    Delta ops;
    try {
        auto job = runOnPool<Delta>(pool_, [html = std::move(html)] { return htmlToPasteDelta(html); });
        ops = co_await std::move(job);
    } catch (const std::exception &) {
        ops.clear(); // markup that cannot be read pastes as the clipboard's text
    }
    if (!self)
        co_return false;
    // Reached after a failed conversion as well, since the exception ends in the catch above, so
    // the count does not stay raised.
    --pastesRunning_;
    bool pasted = false;
    if (!ops.isEmpty() && editor_) {
        QTextCursor cursor = editor_->textCursor();
        // Read before the insertion, while the selection still exists; the smaller end is taken
        // because a selection can be dragged backwards. A start of 4 and a pasted length of 6 put
        // the caret at 10.
        const int from = std::min(cursor.position(), cursor.anchor());
        insertDelta(cursor, ops);
        cursor.setPosition(from + int(delta::length(ops)));
        editor_->setTextCursor(cursor);
        editor_->ensureCursorVisible();
        pasted = true;
    }
    // Sent with false too, when there was nothing to insert or the editor is gone, so a listener
    // hears the end of each paste that the controller outlives.
    Q_EMIT pasteDone(pasted);
    co_return pasted;
}

RichTextController *newRichPasteController(QObject *parent)
{
    return new RichTextController(parent);
}

QCoro::Task<bool> pasteClipboardHtml(RichTextController *controller)
{
    QPointer<RichTextController> guard(controller);
    if (!guard || !guard->editor())
        co_return false;
    // The mime data belongs to the clipboard and may be replaced once control returns to the event
    // loop, so the HTML is copied out before the co_await.
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasHtml())
        co_return false;
    QString html = mime->html();
    if (html.trimmed().isEmpty())
        co_return false;
    auto task = guard->pasteHtml(std::move(html));
    const bool pasted = co_await std::move(task);
    co_return pasted;
}
