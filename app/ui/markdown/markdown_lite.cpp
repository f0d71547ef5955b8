#include "ui/markdown/markdown_lite.h"

#include <QLabel>
#include <QVBoxLayout>

// A first form: the text as plain, selectable text.
MarkdownLite::MarkdownLite(QString text, QFont style, LinkHandler onLink, QWidget *parent)
    : QWidget(parent), text_(std::move(text)), style_(std::move(style)), onLink_(std::move(onLink))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

MarkdownLite::~MarkdownLite() = default;

void MarkdownLite::setText(QString text)
{
    text_ = std::move(text);
    rebuild();
}

void MarkdownLite::rebuild()
{
    delete body_;
    auto *label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setText(text_);
    if (style_ != QFont())
        label->setFont(style_);
    body_ = label;
    layout()->addWidget(body_);
}
