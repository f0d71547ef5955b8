/*
 * Keeps a search field and a list of entries in step. A change of the text, a mail answer or a
 * change of the state goes through rebuild, which asks the view model for the entries, puts them
 * into the model and then sets the selection. The view's current index is the one record of the
 * selected row, moved by the arrow keys, the mouse or a rebuild. The panel runs no entry itself:
 * it emits a row number, which is good only until the next rebuild, and itemAt gives the entry for
 * it.
 */
#include "ui/palette/palette_panel.h"

#include "state/app_state.h"
#include "ui/palette/palette_delegate.h"
#include "ui/palette/palette_model.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 620;
constexpr int kMaxHeight = 520;
constexpr int kHeaderHeight = 56;
constexpr int kListPadding = 6; // above and below the rows
constexpr int kBorder = 1;

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

PalettePanel::PalettePanel(AppState &state, WindowCommands &commands, QWidget *parent)
    : QFrame(parent), viewModel_(state, commands), model_(new PaletteModel(this)), input_(new QLineEdit(this)),
      list_(new QListView(this)), empty_(new QLabel(QStringLiteral("Eşleşme yok"), this))
{
    const Theme &theme = themeOf(parent ? parent : this);
    setObjectName(QStringLiteral("palette"));
    // A dialog's surface with a hairline (kBorder), so the panel stands out from a light window
    // as well: the style sheet's rule for #palette.
    setAccessibleName(QStringLiteral("Komut paleti"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(kHeaderHeight);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(18, 0, 16, 0);
    headerLayout->setSpacing(12);
    auto *searchIcon = new QLabel(header);
    followTheme(searchIcon, [searchIcon](const Theme &t) {
        searchIcon->setPixmap(themeIcon(QStringLiteral("search"), t.colors.onSurfaceVariant).pixmap(22, 22));
    });
    headerLayout->addWidget(searchIcon, 0, Qt::AlignVCenter);

    input_->setObjectName(QStringLiteral("palette-input"));
    input_->setAccessibleName(QStringLiteral("Komut ara"));
    input_->setPlaceholderText(QStringLiteral("Komut, klasör ya da mail ara… (Tolvi AI'a da sorabilirsiniz)"));
    input_->setFont(Theme::font(ThemeMetrics().type.titleMedium));
    input_->setFrame(false);
    // The field is part of the panel's header, not a boxed field of its own (#palette-input).
    input_->installEventFilter(this);
    headerLayout->addWidget(input_, 1);

    auto *esc = new QLabel(QStringLiteral("Esc"), header);
    esc->setObjectName(QStringLiteral("palette-esc"));
    esc->setFont(Theme::font(theme.metrics.type.labelSmall, 600));
    esc->setAlignment(Qt::AlignCenter);
    headerLayout->addWidget(esc, 0, Qt::AlignVCenter);
    layout->addWidget(header);

    auto *divider = new QFrame(this);
    divider->setProperty("role", QStringLiteral("divider"));
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    list_->setObjectName(QStringLiteral("palette-list"));
    list_->setAccessibleName(QStringLiteral("Komutlar"));
    list_->setModel(model_);
    list_->setItemDelegate(new PaletteDelegate(list_));
    // One size for all rows matches sizeHint, which multiplies a single row height by the number
    // of rows.
    list_->setUniformItemSizes(true);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without tracking, Qt sends mouse moves only while a button is held, and the row under the
    // pointer would not be selected on hover.
    list_->setMouseTracking(true);
    list_->viewport()->setMouseTracking(true);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    list_->setProperty("flat", true);
    list_->viewport()->installEventFilter(this);
    layout->addSpacing(kListPadding);
    layout->addWidget(list_, 1);

    empty_->setObjectName(QStringLiteral("palette-empty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setFont(Theme::font(theme.metrics.type.bodyMedium));
    empty_->setProperty("muted", true);
    // sizeHint counts an empty list as one row, and this label takes that row's place.
    empty_->setMinimumHeight(PaletteDelegate::rowHeight());
    empty_->hide();
    layout->addWidget(empty_, 1);
    layout->addSpacing(kListPadding);

    setFocusProxy(input_);
    connect(input_, &QLineEdit::textChanged, this, [this] { rebuild(true); });
    connect(&viewModel_.mailSearch(), &LatestRead::arrived, this, [this] { rebuild(false); });
    connect(list_, &QListView::clicked, this, [this](const QModelIndex &index) { Q_EMIT runRequested(index.row()); });
    listenTo(state, PaletteViewModel::kAspects, this, [this](StateAspects) { rebuild(false); });
    rebuild(true);
}

const PaletteItem &PalettePanel::itemAt(int row) const
{
    return model_->itemAt(row);
}

int PalettePanel::selectedRow() const
{
    return list_->currentIndex().isValid() ? list_->currentIndex().row() : -1;
}

QSize PalettePanel::sizeHint() const
{
    // Whole rows up to the tallest panel, so the last row shown is not cut.
    const int chrome = 2 * kBorder + kHeaderHeight + 1 + 2 * kListPadding;
    // The fixed parts take 2 + 56 + 1 + 12 = 71 pixels, which leaves 449 for rows. With rows of 44
    // pixels, for example, that is 10 rows and a panel of 511, not 520. The lower bound of 1 keeps
    // room for the empty label.
    const int rows = std::clamp(int(model_->rowCount()), 1, (kMaxHeight - chrome) / PaletteDelegate::rowHeight());
    return {kWidth, chrome + rows * PaletteDelegate::rowHeight()};
}

void PalettePanel::rebuild(bool textChanged)
{
    // Read before setItems, since replacing the rows can drop the current index. What is kept is a
    // row number, not an entry: row 7 stays row 7, or becomes row 4 when only 5 rows are left.
    const int keep = selectedRow();
    const int before = model_->rowCount();
    model_->setItems(viewModel_.results(input_->text()));
    const int rows = model_->rowCount();
    list_->setVisible(rows > 0);
    empty_->setVisible(rows == 0);
    // New text starts at the first row; a mail answer or a state change must not throw the
    // selection back there. A keep of -1 is raised to 0 by select.
    select(textChanged ? 0 : keep);
    if (rows != before) {
        updateGeometry();
        Q_EMIT rowsChanged();
    }
}

void PalettePanel::select(int row)
{
    const int rows = model_->rowCount();
    // The empty case is decided first because std::clamp needs a lower bound that is not above the
    // upper one, and with no rows they would be 0 and -1. Otherwise the selection stops at the
    // ends: Down on row 4 of 5 asks for 5 and gets 4.
    row = rows == 0 ? -1 : std::clamp(row, 0, rows - 1);
    if (row < 0) {
        list_->setCurrentIndex({});
        return;
    }
    const QModelIndex index = model_->index(row, 0);
    list_->setCurrentIndex(index);
    list_->scrollTo(index, QAbstractItemView::EnsureVisible);
}

bool PalettePanel::handleKey(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        return true;
    }
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        if (model_->rowCount() > 0)
            select(selectedRow() + (key == Qt::Key_Down ? 1 : -1));
        return true;
    }
    // With no rows Enter is not handled here and goes on to the field.
    if (isEnter(key) && model_->rowCount() > 0) {
        // A held Enter repeats; only the press itself runs an entry.
        if (!event->isAutoRepeat() && selectedRow() >= 0)
            Q_EMIT runRequested(selectedRow());
        return true;
    }
    return false;
}

bool PalettePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == input_) {
        if (event->type() == QEvent::ShortcutOverride) {
            // The window's shortcuts must not take the keys the palette handles.
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it
            // makes the key arrive as a plain KeyPress, which then goes to handleKey.
            if (key == Qt::Key_Escape || key == Qt::Key_Up || key == Qt::Key_Down || isEnter(key)) {
                event->accept();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            return handleKey(static_cast<QKeyEvent *>(event));
        }
    } else if (watched == list_->viewport() && event->type() == QEvent::MouseMove) {
        // The mouse selects only when it moves: a list scrolled by the arrows under a still
        // pointer keeps the selection the keys gave it.
        const QModelIndex index = list_->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        // Below the last row the index is invalid and the selection stays. The event itself still
        // goes on to the view.
        if (index.isValid() && index.row() != selectedRow())
            list_->setCurrentIndex(index);
    }
    return QFrame::eventFilter(watched, event);
}
