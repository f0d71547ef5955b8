/*
 * Shows a conversation as a header that folds and a list of row buttons. applyModel compares the
 * model's rows with data_, stores them, refreshes the header and replaces the row widgets when the
 * ids, their order or the unread and current flags differ. Clicks on the header and on the arrow
 * both flip expanded_ through setExpanded. A click on a row other than the current one leaves as
 * openRequested with that mail's id.
 */
#include "ui/reader/thread_section.h"

#include "ui/theme/icons.h"
#include "ui/theme/sender_avatar.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/content_button.h"
#include "ui/widgets/elided_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One mail of the conversation, a button that opens it; the open mail's row is marked by the
// style sheet and is no Tab stop, as it does nothing.
class ThreadRowView : public ContentButton {
public:
    ThreadRowView(const ThreadRow &row, QWidget *parent) : ContentButton(parent)
    {
        // The name, the font weight and the focus policy are settled here once, so a row whose
        // flags change needs a new widget, which rebuildRows makes.
        setObjectName(row.current ? QStringLiteral("thread-row-current") : QStringLiteral("thread-row"));
        // The visible texts sit in child labels and not in the button's own text, so assistive
        // tools get the name and date from here.
        setAccessibleName(row.name + QStringLiteral(", ") + row.date);
        setAccessibleDescription(row.current ? QStringLiteral("Açık ileti") : row.snippet);
        if (row.current) {
            setFocusPolicy(Qt::NoFocus);
            unsetCursor();
        }
        auto *grid = new QGridLayout(this);
        grid->setContentsMargins(10, 6, 10, 6);
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(0);
        // The avatar spans both grid rows in column 0; the name and the date share the upper row,
        // and the snippet runs under both.
        grid->addWidget(new SenderAvatar(row.avatarName, 26, this), 0, 0, 2, 1, Qt::AlignTop);
        auto *name = new ElidedLabel(this);
        name->setText(row.name);
        name->setFont(Theme::font(ThemeMetrics().type.bodySmall, row.unread ? 700 : 500));
        grid->addWidget(name, 0, 1);
        auto *date = new QLabel(row.date, this);
        // Keeps the label from guessing at rich text in the string.
        date->setTextFormat(Qt::PlainText);
        date->setFont(Theme::font(ThemeMetrics().type.labelMedium));
        setStyleProperty(date, "muted", true);
        grid->addWidget(date, 0, 2, Qt::AlignRight);
        auto *snippet = new ElidedLabel(this);
        snippet->setText(row.snippet);
        snippet->setFont(Theme::font(ThemeMetrics().type.labelMedium));
        setStyleProperty(snippet, "muted", true);
        grid->addWidget(snippet, 1, 1, 1, 2);
        // The middle column takes the spare width, so in a narrow pane the name is shortened
        // before the date.
        grid->setColumnStretch(1, 1);
    }
};

} // namespace

// rowsLayout_ is built on rows_, so rows_ has to stay declared before it in the class: members are
// initialised in the order of declaration.
ThreadSection::ThreadSection(QWidget *parent)
    : QFrame(parent), header_(new QToolButton(this)), arrow_(new QToolButton(this)), rows_(new QWidget(this)), rowsLayout_(new QVBoxLayout(rows_))
{
    setObjectName(QStringLiteral("thread-section"));
    setAccessibleName(QStringLiteral("Yazışma"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    header_->setObjectName(QStringLiteral("thread-header"));
    header_->setText(QStringLiteral("Yazışma")); // until the conversation is read
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setIconSize(QSize(18, 18));
    header_->setFont(Theme::font(ThemeMetrics().type.bodySmall, 600));
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header_->setCursor(Qt::PointingHandCursor);
    followTheme(header_, [header = header_](const Theme &t) { header->setIcon(themeIcon(QStringLiteral("forum"), t.colors.primary)); });
    auto *headerRow = new QHBoxLayout;
    headerRow->setSpacing(0);
    headerRow->addWidget(header_, 1);
    arrow_->setObjectName(QStringLiteral("thread-toggle"));
    arrow_->setAccessibleName(QStringLiteral("Genişlet"));
    arrow_->setIconSize(QSize(20, 20));
    // Goes through showArrow because the icon depends on expanded_ as well as on the theme; the
    // header's icon needs the theme alone.
    followTheme(arrow_, [this](const Theme &t) { showArrow(t); });
    arrow_->setCursor(Qt::PointingHandCursor);
    headerRow->addWidget(arrow_);
    layout->addLayout(headerRow);
    rowsLayout_->setContentsMargins(0, 0, 0, 2);
    rowsLayout_->setSpacing(0);
    layout->addWidget(rows_);
    // Matches the initial expanded_ of false, as setExpanded is not called here.
    rows_->hide();
    connect(header_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
    connect(arrow_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
}

void ThreadSection::applyModel(const ReaderViewModel &model)
{
    const QList<ThreadRow> rows = model.threadRows();
    // The sizes are compared first because this form of std::equal reads as many elements from
    // data_ as rows has, and would run past the end of a shorter data_.
    const bool changed = rows.size() != data_.size()
                         || !std::equal(rows.cbegin(), rows.cend(), data_.cbegin(), [](const ThreadRow &a, const ThreadRow &b) {
                                return a.id == b.id && a.unread == b.unread && a.current == b.current;
                            });
    // Stored after the comparison, which needs the old rows, and before rebuildRows, which reads
    // the new ones from data_.
    data_ = rows;
    header_->setText(model.threadHeader());
    header_->setAccessibleName(model.threadHeader());
    // Passes the present state on, so a conversation stays folded or open when the model changes.
    setExpanded(expanded_);
    if (changed)
        rebuildRows();
}

// The one place where the state changes. It works without an early return, so calling it with the
// present value brings the arrow, its texts and the visibility of the rows in line again.
void ThreadSection::setExpanded(bool expanded)
{
    expanded_ = expanded;
    showArrow(themeOf(this));
    const QString tip = expanded_ ? QStringLiteral("Daralt") : QStringLiteral("Genişlet");
    arrow_->setToolTip(tip);
    arrow_->setAccessibleName(tip);
    rows_->setVisible(expanded_);
}

void ThreadSection::showArrow(const Theme &theme)
{
    arrow_->setIcon(themeIcon(expanded_ ? QStringLiteral("expand-less") : QStringLiteral("expand-more"), theme.colors.onSurfaceVariant));
}

void ThreadSection::rebuildRows()
{
    // takeAt hands over the item and returns null once the layout is empty, which ends the loop.
    // Deleting an item does not delete its widget, so the widget goes first, while the item can
    // still name it.
    while (QLayoutItem *item = rowsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const ThreadRow &row : data_) {
        auto *view = new ThreadRowView(row, rows_);
        // The id is copied into the lambda because row refers to an element of data_, which the
        // next applyModel replaces.
        if (!row.current)
            connect(view, &QAbstractButton::clicked, this, [this, id = row.id] { Q_EMIT openRequested(id); });
        rowsLayout_->addWidget(view);
    }
}
