/*
 * Shows one AI task's result as a header row above three stacked parts: the running row, the error
 * label and the Markdown answer. All widgets are made once in the constructor; apply() then picks
 * the part to show and fills it from view_. setView() stores a new view and calls apply() again,
 * so the tile is never rebuilt. Button clicks and links in the answer leave as signals, and the
 * tile itself neither copies nor starts anything.
 */
#include "ui/reader/ai_result_tile.h"

#include "ui/markdown/markdown_lite.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/busy_spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The key becomes the object name under which the button can be found, and the text doubles as its
// accessible name.
QToolButton *tileButton(const QString &key, const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setText(text);
    button->setAccessibleName(text);
    button->setProperty("small", true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Members are initialised in the order the header declares them. running_ has to come before
// spinner_, which takes it as its parent.
AiResultTile::AiResultTile(const AiResultTileView &view, QWidget *parent)
    : QFrame(parent), view_(view), icon_(new QLabel(this)), title_(new QLabel(this)),
      copy_(tileButton(QStringLiteral("ai-result-copy"), QStringLiteral("Kopyala"), this)),
      regenerate_(tileButton(QStringLiteral("ai-result-regenerate"), QStringLiteral("Yeniden üret"), this)),
      close_(tileButton(QStringLiteral("ai-result-close"), QStringLiteral("Kapat"), this)), running_(new QWidget(this)),
      spinner_(new BusySpinner(14, running_)), error_(new QLabel(this)),
      answer_(new MarkdownLite(QString(), Theme::font(ThemeMetrics().type.bodyMedium), [this](QString url) { Q_EMIT linkActivated(url); },
                               this))
{
    // Taken from the first view only: setView() does not rename the tile.
    setObjectName(view.key);
    setProperty("role", QStringLiteral("tile"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 8, 12);
    layout->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    icon_->setFixedSize(16, 16);
    title_->setTextFormat(Qt::PlainText);
    title_->setProperty("heading", true);
    header->addWidget(icon_);
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(copy_);
    header->addWidget(regenerate_);
    header->addWidget(close_);
    layout->addLayout(header);

    // The row's widgets are children of running_, so hiding that one widget hides the spinner and
    // its label together.
    auto *runningRow = new QHBoxLayout(running_);
    runningRow->setContentsMargins(0, 0, 0, 0);
    runningRow->setSpacing(8);
    auto *reading = new QLabel(QStringLiteral("Mail okunuyor…"), running_);
    reading->setProperty("muted", true);
    runningRow->addWidget(spinner_);
    runningRow->addWidget(reading);
    runningRow->addStretch(1);
    layout->addWidget(running_);

    // Plain text keeps Qt from rendering markup that an error message may contain.
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setProperty("error", true);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(error_);
    layout->addWidget(answer_);

    // view_ is read at the moment of the click, so the text of the latest view is copied and not
    // the one the tile was built with.
    connect(copy_, &QToolButton::clicked, this, [this] { Q_EMIT copyRequested(view_.text); });
    connect(regenerate_, &QToolButton::clicked, this, &AiResultTile::regenerate);
    connect(close_, &QToolButton::clicked, this, &AiResultTile::closeRequested);
    // Needs the layout and all widgets in place; it decides which of the three parts is visible at
    // the start.
    apply(true);
    applyIcons();
}

void AiResultTile::setView(const AiResultTileView &view)
{
    // The old view is copied before view_ is overwritten, since the comparison below needs both.
    const AiResultTileView before = view_;
    view_ = view;
    if (before.text != view.text || before.error != view.error || before.running != view.running || before.title != view.title)
        apply(false);
}

// At most one of the running row, the error and the answer is shown. Running wins over an error:
// with running true and an error set, only the running row is visible. With running false, an
// error shows the error label, and no error shows the answer, even an empty one.
void AiResultTile::apply(bool first)
{
    if (first || title_->text() != view_.title)
        title_->setText(view_.title);
    copy_->setVisible(view_.canCopy);
    regenerate_->setVisible(view_.canRegenerate);
    running_->setVisible(view_.running);
    // The error counts only once the task has stopped, which also guards the dereference of
    // view_.error below.
    const bool failed = !view_.running && view_.error.has_value();
    error_->setVisible(failed);
    if (failed)
        error_->setText(*view_.error);
    const bool answered = !view_.running && !view_.error;
    answer_->setVisible(answered);
    // An unchanged answer is not set again, which spares rendering the same Markdown anew.
    if (answered && answer_->text() != view_.text)
        answer_->setText(view_.text);
}

void AiResultTile::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // The icons carry a theme colour inside their pixels, so a new palette or style needs them
    // drawn again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyIcons();
}

void AiResultTile::applyIcons()
{
    // Looked up on each call and not kept, so the colours are those of the theme in force now.
    const ThemeColors &colors = themeOf(this).colors;
    icon_->setPixmap(themeIcon(QStringLiteral("sparkle"), colors.primary).pixmap(16, 16));
    copy_->setIcon(themeIcon(QStringLiteral("copy"), colors.primary));
    regenerate_->setIcon(themeIcon(QStringLiteral("refresh"), colors.primary));
    close_->setIcon(themeIcon(QStringLiteral("close"), colors.primary));
}
