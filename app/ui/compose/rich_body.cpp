/*
 * Edits the controller's document in a text field that grows to its full height and leaves
 * scrolling to an enclosing scroll area. Changes of the document's size drive the height, and
 * caret moves drive the outer scrolling. Keys, pastes and link edits are sorted here: structural
 * ones go to the controller, the rest to QTextEdit or straight in at the cursor. Pasting HTML and
 * asking for a link are coroutines that check that the editor still exists after their wait.
 * Painting adds the placeholder and quote bars on top of the normal text.
 */
#include "ui/compose/rich_body.h"

#include "core/async.h"
#include "ui/compose/link_question.h"
#include "ui/compose/rich_decorations.h"
#include "ui/compose/rich_text_controller.h"
#include "ui/theme/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextList>

namespace {

constexpr int kQuoteBar = 4;

} // namespace

RichBody::RichBody(RichTextController *controller, RichBodyOptions options, QWidget *parent)
    : QTextEdit(parent), controller_(controller), options_(std::move(options))
{
    setObjectName(QStringLiteral("compose-editor"));
    setAccessibleName(QStringLiteral("İleti metni"));
    setProperty("flat", true);
    setAcceptRichText(false); // HTML comes in only through the controller's conversion
    setTabChangesFocus(false); // Tab indents or types a tab; Ctrl+Tab leaves (keyPressEvent)
    setFrameShape(QFrame::NoFrame);
    followTabStops();
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleDescription(options_.placeholder);
    viewport()->setCursor(Qt::IBeamCursor);
    // Must come before document() is read below: the size signal and the decorations belong to the
    // document the controller brings.
    controller_->attach(this);
    QTextDocument *doc = document();
    decorations_ = new RichDecorations(this); // after attach: on the controller's document
    connect(doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, &RichBody::fitHeight);
    connect(this, &QTextEdit::cursorPositionChanged, this, &RichBody::keepCaretInSight);
    connect(controller_, &RichTextController::linkRequested, this, [this] {
        // The controller may have another editor attached by now; only the current one asks the
        // question.
        if (controller_->editor() == this)
            fireAndForget(editLink(), QStringLiteral("link"));
    });
    fitHeight();
}

RichBody::~RichBody() = default;

QSize RichBody::sizeHint() const
{
    // Rounded up so the last line is not cut: with no frame and a least height of 240, a text of
    // 300.2 gives 301 and one of 100 gives 240.
    const int height = int(std::ceil(document()->size().height())) + frameWidth() * 2;
    return {QTextEdit::sizeHint().width(), std::max(options_.minHeight, height)};
}

QSize RichBody::minimumSizeHint() const
{
    // The same height as the hint, so a layout cannot squeeze the text that has no scroll bar of
    // its own.
    return {QTextEdit::minimumSizeHint().width(), sizeHint().height()};
}

void RichBody::setLeastHeight(int px)
{
    if (options_.minHeight == px)
        return;
    options_.minHeight = px;
    fitHeight();
}

void RichBody::fitHeight()
{
    const int height = sizeHint().height();
    // Equal minimum and maximum pin the height. The test ends the chain when a size signal brings
    // no new height, instead of asking the layout to work again.
    if (height != this->height() || minimumHeight() != height) {
        setMinimumHeight(height);
        setMaximumHeight(height);
        updateGeometry();
    }
}

void RichBody::keepCaretInSight()
{
    // Looks for the nearest enclosing scroll area; without one nothing scrolls. The caret is
    // mapped to the coordinates of the area's content, and the vertical margin leaves room below
    // the line being typed.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            const QRect caret = cursorRect();
            const QPoint at = viewport()->mapTo(area->widget(), caret.center());
            area->ensureVisible(at.x(), at.y(), 16, caret.height() + kPagePadBottom);
            return;
        }
}

void RichBody::showEvent(QShowEvent *event)
{
    QTextEdit::showEvent(event);
    // Only the first showing takes the focus; hiding and showing the editor again leaves it where
    // it is.
    if (options_.autofocus && !focused_) {
        focused_ = true;
        setFocus(Qt::OtherFocusReason);
    }
}

std::pair<QString, QString> RichBody::linkAt(const QPoint &pos) const
{
    const QString href = anchorAt(pos);
    if (href.isEmpty())
        return {};
    // The anchor's text: the fragments of the block around the point that carry the same address.
    const QTextCursor at = cursorForPosition(pos);
    const QTextBlock block = at.block();
    QString text;
    bool reached = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const bool same = fragment.charFormat().anchorHref() == href;
        // Both ends count, because a point on the right half of a link's last letter gives the
        // cursor position after it.
        const bool here = at.position() >= fragment.position() && at.position() <= fragment.position() + fragment.length();
        if (!same) {
            if (reached)
                break;
            // A run that ended before the point was another link to the same address. For "one"
            // and "two" linked alike with plain text between, a point on "two" collects "one",
            // drops it here and returns "two". Neighbouring fragments with the same address are
            // joined, so a partly bold link comes back whole.
            text.clear();
            continue;
        }
        text += fragment.text();
        reached = reached || here;
    }
    return {href, text};
}

void RichBody::mousePressEvent(QMouseEvent *event)
{
    pressedLink_.clear();
    // Exactly Ctrl, with no other modifier. A press on a link is not passed to QTextEdit, so the
    // caret and selection stay as they are.
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::ControlModifier) {
        pressedLink_ = anchorAt(event->position().toPoint());
        if (!pressedLink_.isEmpty()) {
            event->accept();
            return;
        }
    }
    QTextEdit::mousePressEvent(event);
}

void RichBody::mouseMoveEvent(QMouseEvent *event)
{
    const bool overLink = event->modifiers() == Qt::ControlModifier && !anchorAt(event->position().toPoint()).isEmpty();
    viewport()->setCursor(overLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
    QTextEdit::mouseMoveEvent(event);
}

void RichBody::mouseReleaseEvent(QMouseEvent *event)
{
    if (!pressedLink_.isEmpty() && event->button() == Qt::LeftButton) {
        // Emptied before the signal goes out, so the press is over whatever a receiver does.
        // Releasing over a different address, or none, drops the click without opening anything.
        const QString pressed = std::exchange(pressedLink_, QString());
        const auto [href, text] = linkAt(event->position().toPoint());
        if (href == pressed)
            Q_EMIT linkOpened(href, text);
        event->accept();
        return;
    }
    QTextEdit::mouseReleaseEvent(event);
}

bool RichBody::event(QEvent *event)
{
    // The formatting keys belong to the commands, also those the text field binds itself
    // (Ctrl+K deletes to the end of the line with the X11 key scheme).
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const QAction *action : controller_->actions())
            if (!action->shortcut().isEmpty() && action->shortcut() == pressed && action->objectName() != QLatin1String("undo")
                && action->objectName() != QLatin1String("redo")) {
                // Left unaccepted, the key goes on to shortcut matching and triggers the action;
                // accepting it would hand it to the text field as a key press. Undo and redo are
                // excepted and take QTextEdit's own route.
                event->ignore();
                return true;
            }
    }
    return QTextEdit::event(event);
}

void RichBody::keyPressEvent(QKeyEvent *event)
{
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier;
    const QTextCursor cursor = textCursor();
    // Tab stays in the text: it indents (Shift+Tab outdents) a list item or a quoted line and
    // types a tab elsewhere; Ctrl+Tab and Ctrl+Shift+Tab leave the editor.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    // Shift+Tab usually arrives as Backtab, but Tab with the Shift flag is treated alike.
    const bool back = event->key() == Qt::Key_Backtab || event->modifiers().testFlag(Qt::ShiftModifier);
    if (tab && event->modifiers().testFlag(Qt::ControlModifier)) {
        QAbstractScrollArea::focusNextPrevChild(!back); // QTextEdit keeps the focus while editable
        return;
    }
    if (tab && !(event->modifiers() & ~Qt::ShiftModifier)) {
        const bool nested = cursor.currentList() || cursor.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) > 0;
        // Shift+Tab also takes back the indent of a plain paragraph. Where there is nothing to
        // take back it does nothing, yet the key still ends here and does not move the focus.
        if (nested || (back && controller_->state().indent > 0))
            controller_->changeIndent(back ? -1 : 1);
        else if (!back)
            textCursor().insertText(QStringLiteral("\t"));
        return;
    }
    // A block's length counts its closing separator, so 1 means an empty item. Enter there toggles
    // the item's own list kind instead of starting another item.
    if (enter && !cursor.hasSelection() && cursor.currentList() && cursor.block().length() <= 1) {
        controller_->toggleList(controller_->state().list);
        return;
    }
    QTextEdit::keyPressEvent(event);
}

bool RichBody::canInsertFromMimeData(const QMimeData *source) const
{
    // Accepts HTML even though rich text is switched off for QTextEdit, since insertFromMimeData()
    // does the conversion.
    return source->hasHtml() || source->hasText();
}

void RichBody::insertFromMimeData(const QMimeData *source)
{
    // HTML of blanks alone counts as none and falls through to the plain text. The strings are
    // handed over as copies, as source need not outlive this call while the coroutine waits.
    if (source->hasHtml() && !source->html().trimmed().isEmpty()) {
        fireAndForget(pasteOrText(source->html(), source->text()), QStringLiteral("paste"));
        return;
    }
    if (source->hasText())
        textCursor().insertText(source->text());
}

QCoro::Task<> RichBody::pasteOrText(QString html, QString text)
{
    QPointer<RichBody> self(this);
    auto task = controller_->pasteHtml(std::move(html));
    const bool pasted = co_await std::move(task);
    // The editor can be destroyed during the conversion, so self is tested before any member is
    // used. The plain text is the fallback when the controller reports that nothing was pasted.
    if (!self || pasted || text.isEmpty())
        co_return;
    textCursor().insertText(text);
}

QCoro::Task<> RichBody::editLink()
{
    QPointer<RichBody> self(this);
    auto question = askLinkAddress(this, controller_->state().link);
    const std::optional<QString> address = co_await std::move(question);
    if (!self)
        co_return;
    // Tests whether there was an answer, not whether it is empty: an empty address still reaches
    // setLink(), while no answer leaves the link alone. The focus returns to the text in both
    // cases.
    if (address)
        controller_->setLink(*address);
    setFocus(Qt::OtherFocusReason);
}

void RichBody::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    // The placeholder where the text begins (Qt's own stands at the document margin, not
    // inside the page's padding).
    if (document()->isEmpty() && !options_.placeholder.isEmpty()) {
        // Measured with a fresh cursor at the start of the document, independent of the user's
        // own.
        const QRect caret = cursorRect(QTextCursor(document()));
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.setFont(font());
        painter.drawText(QRect(caret.left(), caret.top(), viewport()->width() - caret.left() - kPagePadRight, caret.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, options_.placeholder);
    }
    // The bar beside quoted lines.
    const QColor bar = themeOf(this).colors.outlineVariant;
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    const int offset = -verticalScrollBar()->value();
    const QRect area = event->rect();
    // Starts at the block at the top of the area to repaint and stops below its bottom, so a long
    // mail costs no more than the part being drawn.
    QTextBlock block = cursorForPosition(QPoint(0, area.top())).block();
    for (; block.isValid(); block = block.next()) {
        const QRectF r = layout->blockBoundingRect(block).translated(0, offset);
        if (r.top() > area.bottom())
            break;
        // One bar whatever the quote depth, drawn at the page's left padding and as tall as the
        // block.
        if (block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) > 0)
            painter.fillRect(QRectF(kPagePadLeft, r.top(), kQuoteBar, r.height()), bar);
    }
}

void RichBody::followTabStops()
{
    // Eight blanks apart, as a reader lays out the tabs of the mail sent.
    setTabStopDistance(8 * QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')));
}

void RichBody::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        followTabStops();
    if (event->type() == QEvent::PaletteChange)
        decorations_->followTheme(); // the link colour of the other theme
}
