#include "ui/markdown/markdown_lite.h"

#include "render/block_split.h"
#include "render/markdown_parse.h"
#include "ui/markdown/markdown_document.h"
#include "ui/markdown/markdown_view.h"
#include "ui/theme/theme.h"

#include <QEvent>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// After an answer shown in part (parseShownMarkdown), in italics.
const QString kCutNote = QStringLiteral("*Yanıt çok uzun; yalnızca başı gösteriliyor.*");

} // namespace

MarkdownLite::MarkdownLite(QString text, QFont style, LinkHandler onLink, QWidget *parent)
    : QWidget(parent), text_(std::move(text)), style_(std::move(style)), onLink_(std::move(onLink)), view_(new MarkdownView(this))
{
    view_->setObjectName(QStringLiteral("markdown-view"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Anchors carry the index of their address; nothing is opened by the view itself.
    connect(view_, &QTextBrowser::anchorClicked, this, [this](const QUrl &anchor) {
        bool ok = false;
        const int index = anchor.toString().toInt(&ok);
        if (ok && index >= 0 && index < view_->links().size() && onLink_)
            onLink_(view_->links().at(index));
    });
    rebuild();
}

MarkdownLite::~MarkdownLite() = default;

void MarkdownLite::setText(QString text)
{
    if (text == text_)
        return;
    text_ = std::move(text);
    rebuild();
}

void MarkdownLite::rebuild()
{
    const Theme &theme = themeOf(this);
    builtDark_ = theme.dark();
    MarkdownLook look;
    look.base = style_ == QFont() ? Theme::font(theme.metrics.type.bodyMedium) : style_;
    look.muted = theme.colors.onSurfaceVariant;
    look.link = theme.colors.primary;
    look.codeFill = theme.colors.surfaceContainerHigh;
    look.border = theme.colors.outlineVariant;
    // Built apart from the view, so the document is laid out once, when the view takes it,
    // instead of at every insertion.
    auto *doc = new QTextDocument(view_);
    doc->setUndoRedoEnabled(false);
    MdShown shown = parseShownMarkdown(text_);
    if (shown.cut)
        shown.blocks << MdPara{kCutNote};
    MarkdownBuild build = buildMarkdownDocument(*doc, shown.blocks, look);
    // A paragraph's layout grows faster than its length with the formats inside it.
    layoutbounds::splitLongBlocks(*doc);
    view_->setBuild(doc, std::move(build), look.codeFill, look.border);
    updateGeometry();
}

void MarkdownLite::changeEvent(QEvent *event)
{
    // A theme change (the window's palette) brings the colours of the other brightness; the
    // palette changes a style sheet makes on the way (a bubble's colours) need no new build.
    const bool mayChangeTheme = event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange;
    if (mayChangeTheme && themeOf(this).dark() != builtDark_)
        rebuild();
    QWidget::changeEvent(event);
}
