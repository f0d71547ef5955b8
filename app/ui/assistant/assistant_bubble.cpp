#include "ui/assistant/assistant_bubble.h"

#include "ui/markdown/markdown_lite.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/flow_layout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *smallAction(const QString &key, const QString &icon, const QString &tip, const QColor &color, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setIcon(themeIcon(icon, color));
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
    setProperty("kind", bubble.isUser ? QStringLiteral("question") : bubble.error ? QStringLiteral("error") : QStringLiteral("answer"));
    setMaximumWidth(kMaxWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    const Theme &theme = themeOf(parent);
    const QColor muted = bubble.error ? theme.colors.onErrorContainer : theme.colors.onSurfaceVariant;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 9, 12, bubble.actions ? 4 : 9);
    layout->setSpacing(6);

    for (const QString &tool : bubble.tools) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        auto *icon = new QLabel(this);
        icon->setPixmap(themeIcon(QStringLiteral("search"), muted).pixmap(14, 14));
        icon->setFixedSize(14, 14);
        auto *label = new QLabel(tool, this);
        label->setObjectName(QStringLiteral("ai-tool"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(Theme::font(theme.metrics.smallPx));
        label->setProperty("muted", true);
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(label, 1);
        layout->addLayout(row);
    }

    if (bubble.isUser) {
        auto *text = new QLabel(bubble.text, this);
        text->setObjectName(QStringLiteral("ai-text"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setFont(Theme::font(theme.metrics.bodyPx));
        layout->addWidget(text);
        question_ = text;
    } else if (!bubble.text.isEmpty()) {
        auto *text = new MarkdownLite(bubble.text, Theme::font(theme.metrics.bodyPx), actions.openLink, this);
        text->setObjectName(QStringLiteral("ai-text"));
        layout->addWidget(text);
    }

    if (!bubble.chips.isEmpty()) {
        auto *chips = new FlowLayout(nullptr, 6, 6);
        for (const AssistantViewModel::MailChip &chip : bubble.chips) {
            auto *button = new QToolButton(this);
            button->setObjectName(QStringLiteral("ai-chip:") + QString::number(chip.id));
            button->setText(chip.label);
            button->setToolTip(chip.label);
            button->setAccessibleName(QStringLiteral("Maili aç: ") + chip.label);
            button->setIcon(themeIcon(QStringLiteral("mail"), theme.colors.primary));
            button->setIconSize(QSize(14, 14));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setFont(Theme::font(theme.metrics.smallPx));
            button->setProperty("chip", true);
            button->setCursor(Qt::PointingHandCursor);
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
        QToolButton *copy = smallAction(QStringLiteral("ai-copy"), QStringLiteral("copy"), QStringLiteral("Kopyala"), muted, this);
        QToolButton *draft = smallAction(QStringLiteral("ai-draft"), QStringLiteral("edit-note"), QStringLiteral("Yeni mail taslağına aktar"),
                                         muted, this);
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
    restyle();
}

QSize AssistantBubble::sizeHint() const
{
    QSize hint = QFrame::sizeHint();
    if (question_) {
        // A wrapped label asks for a guess of a width; a question wants its longest line.
        int natural = 0;
        for (const QString &line : question_->text().split(QLatin1Char('\n')))
            natural = std::max(natural, question_->fontMetrics().horizontalAdvance(line));
        const QMargins m = layout()->contentsMargins();
        hint.setWidth(std::min(kMaxWidth, std::max(hint.width(), natural + m.left() + m.right() + 2)));
    }
    return hint;
}

void AssistantBubble::changeEvent(QEvent *event)
{
    // Only a change of brightness needs new rules (setting them sends a palette change again).
    if (event->type() == QEvent::PaletteChange && themeOf(parentWidget()).dark() != styledDark_)
        restyle();
    QFrame::changeEvent(event);
}

void AssistantBubble::restyle()
{
    const Theme &theme = themeOf(parentWidget());
    styledDark_ = theme.dark();
    const ThemeColors &c = theme.colors;
    QColor fill = c.surface;
    QColor text = c.onSurface;
    QColor border = c.outlineVariant;
    QColor muted = c.onSurfaceVariant;
    if (bubble_.isUser) {
        fill = c.primaryContainer;
        text = c.onPrimaryContainer;
        border = fill;
    } else if (bubble_.error) {
        fill = c.errorContainer;
        text = c.onErrorContainer;
        border = fill;
        muted = text;
    }
    // The bubble's own rules come before the window's, so its text takes the bubble's colours.
    setStyleSheet(QStringLiteral("QFrame#ai-bubble { background: %1; border: 1px solid %2; border-radius: %3px; }"
                                 "QFrame#ai-bubble QLabel, QFrame#ai-bubble QTextBrowser { color: %4; background: transparent; }"
                                 "QFrame#ai-bubble QLabel[muted=\"true\"] { color: %5; }"
                                 "QFrame#ai-bubble QToolButton[chip=\"true\"] { background: %6; color: %7; border: 1px solid %8; "
                                 "border-radius: %9px; padding: 3px 8px; }")
                      .arg(cssColor(fill), cssColor(border))
                      .arg(theme.metrics.cardRadius)
                      .arg(cssColor(text), cssColor(muted), cssColor(c.surfaceContainerLow), cssColor(c.onSurface), cssColor(c.outlineVariant))
                      .arg(theme.metrics.chipRadius));
}
