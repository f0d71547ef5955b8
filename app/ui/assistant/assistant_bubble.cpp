/*
 * Builds one chat turn as a framed column and keeps its icons in the theme's colours. The
 * constructor stacks tool lines, text, mail chips and action buttons from a copy of the bubble's
 * data, leaving the icons blank. restyle() then finds the icon holders by object name or "glyph"
 * property and draws them, and changeEvent() calls it again when the theme turns dark or light.
 * The content is fixed once built, so a changed turn needs a new bubble.
 */
#include "ui/assistant/assistant_bubble.h"

#include "ui/markdown/markdown_lite.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/menu_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The icons of a bubble are drawn again in the colours of each theme: glyph names the icon,
// primary=true draws it in the primary colour, else in the bubble's secondary text colour.
QToolButton *smallAction(const QString &key, const QString &icon, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(tip);
    // The button has an icon and no text, so the tip also serves as its name for screen readers.
    button->setAccessibleName(tip);
    button->setProperty("glyph", icon);
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(28, 28);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

AssistantBubble::AssistantBubble(const AssistantViewModel::Bubble &bubble, Actions actions, QWidget *parent)
    : QFrame(parent), bubble_(bubble)
{
    setObjectName(QStringLiteral("ai-bubble"));
    // isUser is tested first, so a user's turn is a question even if its error flag is set.
    setProperty("kind", bubble.isUser ? QStringLiteral("question") : bubble.error ? QStringLiteral("error") : QStringLiteral("answer"));
    setMaximumWidth(kMaxWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    const Theme &theme = themeOf(parent);

    auto *layout = new QVBoxLayout(this);
    // The action row's buttons are 28 high around a 16 icon and bring their own space, so the
    // margin below them is 4 instead of 9.
    layout->setContentsMargins(12, 9, 12, bubble.actions ? 4 : 9);
    layout->setSpacing(6);

    for (const QString &tool : bubble.tools) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        // Empty until restyle() finds it by its object name and gives it a pixmap; the fixed size
        // holds its place.
        auto *icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("ai-tool-icon"));
        icon->setFixedSize(14, 14);
        auto *label = new QLabel(tool, this);
        label->setObjectName(QStringLiteral("ai-tool"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(Theme::font(theme.metrics.type.labelMedium));
        label->setProperty("muted", true);
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(label, 1);
        layout->addLayout(row);
    }

    // A question is shown as plain text, so markup typed by the user appears literally, while an
    // answer is rendered as Markdown. An answer without text gets no text widget, so its tools or
    // chips stand alone.
    if (bubble.isUser) {
        auto *text = new QLabel(bubble.text, this);
        text->setObjectName(QStringLiteral("ai-text"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setFont(Theme::font(theme.metrics.type.bodyMedium));
        layout->addWidget(text);
        // Set for questions only; sizeHint() uses it to tell whether the bubble should widen to
        // its text.
        question_ = text;
    } else if (!bubble.text.isEmpty()) {
        auto *text = new MarkdownLite(bubble.text, Theme::font(theme.metrics.type.bodyMedium), actions.openLink, this);
        text->setObjectName(QStringLiteral("ai-text"));
        layout->addWidget(text);
    }

    if (!bubble.chips.isEmpty()) {
        auto *chips = new FlowLayout(nullptr, 6, 6);
        for (const AssistantViewModel::MailChip &chip : bubble.chips) {
            auto *button = new QToolButton(this);
            // Carries the mail's id so that a chip can be found by name: id 42 gives "ai-chip:42".
            button->setObjectName(QStringLiteral("ai-chip:") + QString::number(chip.id));
            button->setText(plainMenuText(chip.label)); // a subject
            button->setToolTip(chip.label);
            button->setAccessibleName(QStringLiteral("Maili aç: ") + chip.label);
            button->setProperty("glyph", QStringLiteral("mail"));
            // restyle() reads this to draw the chip's icon in the primary colour; the copy and
            // draft buttons lack it and get the muted one.
            button->setProperty("primary", true);
            button->setIconSize(QSize(14, 14));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setFont(Theme::font(theme.metrics.type.labelMedium));
            button->setProperty("chip", true);
            button->setCursor(Qt::PointingHandCursor);
            // Captures copies of the callback and the id, because actions and chip do not outlive
            // the constructor. With no callback set, a click does nothing.
            connect(button, &QToolButton::clicked, this, [open = actions.openMail, id = chip.id] {
                if (open)
                    open(id);
            });
            chips->addWidget(button);
        }
        layout->addLayout(chips);
    }

    if (bubble.actions) {
        auto *row = new QHBoxLayout;
        row->setSpacing(2);
        row->setContentsMargins(0, 0, 0, 0);
        QToolButton *copy = smallAction(QStringLiteral("ai-copy"), QStringLiteral("copy"), QStringLiteral("Kopyala"), this);
        QToolButton *draft = smallAction(QStringLiteral("ai-draft"), QStringLiteral("edit-note"), QStringLiteral("Yeni mail taslağına aktar"), this);
        // Both actions pass on the bubble's source text, so Markdown marks are included as written
        // rather than as rendered.
        connect(copy, &QToolButton::clicked, this, [copyFn = actions.copy, text = bubble.text] {
            if (copyFn)
                copyFn(text);
        });
        connect(draft, &QToolButton::clicked, this, [draftFn = actions.draft, text = bubble.text] {
            if (draftFn)
                draftFn(text);
        });
        row->addWidget(copy);
        row->addWidget(draft);
        row->addStretch(1);
        layout->addLayout(row);
    }
    // Must come after the widgets are made, since it looks them up among the children.
    restyle();
}

QSize AssistantBubble::sizeHint() const
{
    QSize hint = QFrame::sizeHint();
    if (question_) {
        // A wrapped label asks for a guess of a width; a question wants its longest line.
        int natural = 0;
        // Lines are measured one by one, because a line break typed by the user ends a line
        // whatever the width.
        for (const QString &line : question_->text().split(QLatin1Char('\n')))
            natural = std::max(natural, question_->fontMetrics().horizontalAdvance(line));
        const QMargins m = layout()->contentsMargins();
        // A longest line of 300 with margins of 12 on both sides asks for 300 + 24 + 2 = 326,
        // unless the frame's own hint is wider; a line of 600 would ask for 626 and is held at
        // 520, where it wraps. The height stays the frame's.
        hint.setWidth(std::min(kMaxWidth, std::max(hint.width(), natural + m.left() + m.right() + 2)));
    }
    return hint;
}

void AssistantBubble::changeEvent(QEvent *event)
{
    // Only a change of brightness needs new icons.
    if (event->type() == QEvent::PaletteChange && themeOf(parentWidget()).dark() != styledDark_)
        restyle();
    QFrame::changeEvent(event);
}

void AssistantBubble::restyle()
{
    // The bubble's colours are the style sheet's (by its kind); its icons are drawn here.
    const Theme &theme = themeOf(parentWidget());
    // Remembered so that changeEvent() can tell a change of brightness from other palette changes.
    styledDark_ = theme.dark();
    // An error bubble has a different background, so its icons take the colour meant for text on
    // the error container.
    const QColor muted = bubble_.error ? theme.colors.onErrorContainer : theme.colors.onSurfaceVariant;
    for (QLabel *icon : findChildren<QLabel *>(QStringLiteral("ai-tool-icon")))
        icon->setPixmap(themeIcon(QStringLiteral("search"), muted).pixmap(14, 14));
    // The search covers nested children too, so buttons without a "glyph" are skipped and keep
    // whatever icon they have.
    for (QToolButton *button : findChildren<QToolButton *>()) {
        const QString glyph = button->property("glyph").toString();
        if (!glyph.isEmpty())
            button->setIcon(themeIcon(glyph, button->property("primary").toBool() ? theme.colors.primary : muted));
    }
}
