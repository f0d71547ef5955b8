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

struct MdSegment {
    QList<MdBlock> blocks;
    bool table = false;
};

// The blocks in runs of one view each: each of the first maxTables tables alone, the blocks
// between them together; always at least one run.
QList<MdSegment> splitAtTables(const QList<MdBlock> &blocks, int maxTables)
{
    QList<MdSegment> out;
    int tables = 0;
    for (const MdBlock &block : blocks) {
        if (std::holds_alternative<MdTable>(block) && tables < maxTables) {
            ++tables;
            out.append(MdSegment{{block}, true});
            continue;
        }
        if (out.isEmpty() || out.last().table)
            out.append(MdSegment{});
        out.last().blocks.append(block);
    }
    if (out.isEmpty())
        out.append(MdSegment{});
    return out;
}

} // namespace

MarkdownLite::MarkdownLite(QString text, QFont style, LinkHandler onLink, QWidget *parent)
    : QWidget(parent), text_(std::move(text)), style_(std::move(style)), onLink_(std::move(onLink)), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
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
    MdShown shown = parseShownMarkdown(text_);
    if (shown.cut)
        shown.blocks << MdPara{kCutNote};
    const QList<MdSegment> segments = splitAtTables(shown.blocks, kMaxOwnTables);
    while (views_.size() > segments.size())
        delete views_.takeLast();
    while (views_.size() < segments.size()) {
        auto *view = new MarkdownView(this);
        // Anchors carry the index of their address in their own view; nothing is opened by the
        // view itself.
        connect(view, &QTextBrowser::anchorClicked, this, [this, view](const QUrl &anchor) {
            bool ok = false;
            const int index = anchor.toString().toInt(&ok);
            if (ok && index >= 0 && index < view->links().size() && onLink_)
                onLink_(view->links().at(index));
        });
        layout_->addWidget(view);
        views_.append(view);
    }
    for (qsizetype i = 0; i < segments.size(); ++i) {
        MarkdownView *view = views_.at(i);
        view->setObjectName(segments.at(i).table ? QStringLiteral("markdown-table") : QStringLiteral("markdown-view"));
        // Built apart from the view, so the document is laid out once, when the view takes it,
        // instead of at every insertion.
        auto *doc = new QTextDocument(view);
        doc->setUndoRedoEnabled(false);
        MarkdownBuild build = buildMarkdownDocument(*doc, segments.at(i).blocks, look);
        // A paragraph's layout grows faster than its length with the formats inside it.
        layoutbounds::splitLongBlocks(*doc);
        view->setBuild(doc, std::move(build), look.codeFill, look.border);
    }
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
