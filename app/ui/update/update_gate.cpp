/*
 * Shows the window's content alone, a full update page in its place, or the content with a strip
 * above it. UpdateGate holds the view model and registers three regions: the first applies the
 * face and stores it, the other two read that stored face, so their order matters. Snapshots flow
 * from the view model into showSnapshot(), and button clicks go back through
 * UpdateViewModel::run(). The page also remeasures its notes box when its size, font or style
 * changes.
 */
#include "ui/update/update_gate.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/update/update_controller.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kPageWidth = 520;
constexpr int kNotesHeight = 180;
constexpr int kPageIcon = 56;
constexpr int kBannerIcon = 20;

} // namespace

UpdateScreen::UpdateScreen(UpdateViewModel &model, QWidget *parent)
    : QWidget(parent), model_(model), icon_(new QLabel), text_(new QLabel), notes_(new QPlainTextEdit),
      bar_(new QProgressBar), status_(new QLabel), current_(new QLabel), buttons_(new QHBoxLayout)
{
    setObjectName(QStringLiteral("update-screen"));
    // The member widgets are created without a parent; the layouts installed on the column and on
    // this widget reparent them, so Qt deletes them with the page.
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("update-column"));
    column->setMaximumWidth(kPageWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    icon_->setObjectName(QStringLiteral("update-icon"));
    icon_->setFixedSize(kPageIcon, kPageIcon);
    auto *heading = new QLabel(QStringLiteral("Yeni sürüm gerekli"));
    heading->setObjectName(QStringLiteral("update-heading"));
    heading->setFont(Theme::font(ThemeMetrics().type.headlineSmall, 700));
    text_->setObjectName(QStringLiteral("update-text"));
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setFont(Theme::font(ThemeMetrics().type.bodyLarge));
    notes_->setObjectName(QStringLiteral("update-notes"));
    notes_->setAccessibleName(QStringLiteral("Sürüm notları"));
    notes_->setReadOnly(true);
    notes_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bar_->setObjectName(QStringLiteral("update-progress"));
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    status_->setObjectName(QStringLiteral("update-status"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    current_->setObjectName(QStringLiteral("update-current"));
    current_->setProperty("muted", true);
    current_->setFont(Theme::font(ThemeMetrics().type.labelMedium));

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    bottom->addWidget(current_, 1);
    bottom->addLayout(buttons_);
    buttons_->setSpacing(8);

    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(icon_, 0, Qt::AlignHCenter);
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    layout->addWidget(text_);
    layout->addWidget(notes_);
    layout->addSpacing(4);
    layout->addWidget(bar_);
    layout->addWidget(status_);
    layout->addSpacing(8);
    layout->addLayout(bottom);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // With weights 1, 100 and 1 the column takes almost all the width until it reaches its
    // maximum: of 1000 pixels it gets 520 and the sides about 240 each.
    row->addWidget(column, 100);
    row->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 32, 32, 32);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(2);
    restyle();
}

void UpdateScreen::showSnapshot(const UpdatePageSnapshot &s)
{
    text_->setText(s.text);
    // Visibility is set before fitNotes(), which returns early for a hidden box.
    notes_->setVisible(!s.notes.isEmpty());
    // During a download every new percent brings a new snapshot; setting the same notes again
    // would reset the reader's scroll position and selection.
    if (notes_->toPlainText() != s.notes)
        notes_->setPlainText(s.notes);
    fitNotes();
    switch (s.bar) {
    case UpdatePageSnapshot::Bar::value:
        // The range comes first: after a moving bar it is still 0 to 0, and QProgressBar ignores a
        // value outside its range.
        bar_->setRange(0, 100);
        bar_->setValue(s.percent);
        break;
    case UpdatePageSnapshot::Bar::empty:
        bar_->setRange(0, 100);
        bar_->setValue(0);
        break;
    case UpdatePageSnapshot::Bar::moving:
        // A range of 0 to 0 is how QProgressBar is told to show a busy indicator.
        bar_->setRange(0, 0);
        break;
    }
    status_->setText(s.status);
    setStyleProperty(status_, "error", s.statusError);
    current_->setText(s.current);

    while (QLayoutItem *item = buttons_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < s.buttons.size(); ++i) {
        const UpdateCommand command = s.buttons.at(i);
        auto *button = new QPushButton(UpdateViewModel::buttonText(command, true));
        button->setObjectName(QStringLiteral("update-") + UpdateViewModel::key(command));
        button->setCursor(Qt::PointingHandCursor);
        // The last button keeps the default look: after a failure continueForNow is outlined and
        // retry is not, while a lone install button is never outlined.
        if (i + 1 < s.buttons.size())
            button->setProperty("variant", QStringLiteral("outlined"));
        connect(button, &QPushButton::clicked, this, [this, command] { model_.run(command); });
        buttons_->addWidget(button);
        button->show(); // added to a layout that may already be shown
    }
}

void UpdateScreen::fitNotes()
{
    if (notes_->isHidden())
        return;
    QTextDocument *doc = notes_->document();
    qreal height = 2 * doc->documentMargin();
    // QPlainTextEdit's layout reports its document height in lines, not pixels, so the block
    // heights are summed instead. With a document margin of 4, three blocks of 17 and a frame of
    // 1, wanted is 8 + 51 + 2 = 61; a result of 240 would be cut to 180.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        height += doc->documentLayout()->blockBoundingRect(block).height();
    const QMargins frame = notes_->contentsMargins();
    const int wanted = int(std::ceil(height)) + frame.top() + frame.bottom();
    notes_->setFixedHeight(std::min(kNotesHeight, wanted));
}

// A new width can wrap the notes differently, which changes the height they need.
void UpdateScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitNotes();
}

void UpdateScreen::restyle()
{
    // The colour is fixed in the pixmap, so a theme change needs a new one. At a pixel ratio of 2
    // the 56 logical pixels are drawn with 112 device pixels.
    icon_->setPixmap(themeIcon(QStringLiteral("system-update"), themeOf(this).colors.primary)
                         .pixmap(QSize(kPageIcon, kPageIcon), devicePixelRatioF()));
}

void UpdateScreen::changeEvent(QEvent *event)
{
    // A parent change counts too, because the gate builds the page without a parent and only then
    // places it in its layout.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        restyle();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitNotes();
    QWidget::changeEvent(event);
}

UpdateBanner::UpdateBanner(UpdateViewModel &model, QWidget *parent)
    : QWidget(parent), model_(model), icon_(new QLabel), text_(new QLabel), button_(new QPushButton)
{
    setObjectName(QStringLiteral("update-banner"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    icon_->setFixedSize(kBannerIcon, kBannerIcon);
    text_->setObjectName(QStringLiteral("update-banner-text"));
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    // Ignoring the text's width keeps a long message from widening the window; the label wraps in
    // the space that the icon and button leave.
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    button_->setObjectName(QStringLiteral("update-banner-button"));
    button_->setAccessibleName(QStringLiteral("Güncelle"));
    button_->setCursor(Qt::PointingHandCursor);
    button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // never narrower than its label
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 12, 6);
    row->setSpacing(10);
    row->addWidget(icon_);
    row->addWidget(text_, 1);
    row->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, [this] {
        if (command_)
            model_.run(*command_);
    });
    restyle();
}

void UpdateBanner::showSnapshot(const UpdateBannerSnapshot &s)
{
    text_->setText(s.text);
    command_ = s.command;
    button_->setText(s.button);
    if (!s.button.isEmpty()) // hidden without one, and still named for the accessibility tree
        button_->setAccessibleName(s.button);
    button_->setVisible(!s.button.isEmpty());
}

void UpdateBanner::restyle()
{
    icon_->setPixmap(themeIcon(QStringLiteral("system-update"), themeOf(this).colors.onPrimaryContainer)
                         .pixmap(QSize(kBannerIcon, kBannerIcon), devicePixelRatioF()));
    // paintEvent() fills the strip from the theme, so new colours need a repaint of the whole
    // strip and not just a new icon.
    update();
}

void UpdateBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), themeOf(this).colors.primaryContainer);
}

void UpdateBanner::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        restyle();
    QWidget::changeEvent(event);
}

UpdateGate::UpdateGate(UpdateController &controller, QWidget *child, QWidget *parent)
    : QWidget(parent), model_(controller), child_(child), screen_(new UpdateScreen(model_)), banner_(new UpdateBanner(model_))
{
    setObjectName(QStringLiteral("update-gate"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(banner_);
    layout->addWidget(screen_, 1);
    layout->addWidget(child_, 1);
    // The face first; the page and the banner each only while it shows.
    binder_.region(faceShown_, [this] { return model_.face(); }, [this](UpdateGateFace face) {
        // Stored first because the two regions below read it in the same pass; if they ran
        // earlier, they would still see the previous face.
        face_ = face;
        child_->setVisible(face_ != UpdateGateFace::page);
        screen_->setVisible(face_ == UpdateGateFace::page);
        banner_->setVisible(face_ == UpdateGateFace::banner);
    });
    // Away from the page this yields an empty value, so page() is not built while hidden. Coming
    // back then differs from the last value, and the page is filled again even if its snapshot is
    // the same as before.
    binder_.region(page_, [this] { return face_ == UpdateGateFace::page ? std::optional(model_.page()) : std::nullopt; },
                   [this](const std::optional<UpdatePageSnapshot> &s) {
                       // An empty value touches no widget but still counts as applied: after a
                       // first pass that shows only the content, snapshotsApplied() is already 2.
                       if (s)
                           screen_->showSnapshot(*s);
                   });
    binder_.region(strip_, [this] { return face_ == UpdateGateFace::banner ? std::optional(model_.banner()) : std::nullopt; },
                   [this](const std::optional<UpdateBannerSnapshot> &s) {
                       if (s)
                           banner_->showSnapshot(*s);
                   });
    // Binding comes last because it runs the regions at once, which sets the initial visibility; a
    // region added later would wait for the next change.
    binder_.bind(model_, this);
}
