/*
 * Assembles the list column (header, bulk bar, divider and a stack of list, empty state and
 * skeleton) and keeps it in step with the state. User input goes from the widgets to the view
 * model; changes come back through the listener as a set of aspects, which onChanged maps to the
 * update methods. Rows, checks and selection go into the model, and updateSelection then passes
 * the selection and checks on to the view. shownList_ remembers which list is on screen, which
 * decides whether new rows keep the scroll position.
 */
#include "ui/list/mail_list_pane.h"

#include "state/app_state.h"
#include "ui/list/list_bulk_bar.h"
#include "ui/list/list_empty_state.h"
#include "ui/list/list_skeleton.h"
#include "ui/list/mail_list_model.h"
#include "ui/list/mail_list_view.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/elided_label.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Leaves the button without icon and tooltip, since both depend on the view model: restyle sets
// the icon and updateHeader the tooltip.
QToolButton *headerButton(const QString &key, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(32, 32);
    return button;
}

// The aspects that can change the rows themselves. Each of them refreshes rows, selection, header
// and body in onChanged.
constexpr StateAspects kRowAspects = StateAspect::list | StateAspect::search | StateAspect::accounts | StateAspect::folders;

} // namespace

MailListPane::MailListPane(AppState &state, QWidget *parent)
    : QWidget(parent), state_(state), viewModel_(state), model_(new MailListModel(this)), title_(new ElidedLabel(this)),
      spinner_(new BusySpinner(14, this)), serverSearch_(new QLabel(QStringLiteral("Sunucuda da aranıyor…"), this)),
      density_(headerButton(QStringLiteral("density-toggle"), this)), selectAll_(headerButton(QStringLiteral("select-all"), this)),
      bulkBar_(new ListBulkBar(viewModel_, this)), gap_(new QWidget(this)), body_(new QStackedWidget(this)),
      view_(new MailListView(model_, body_)), empty_(new ListEmptyState(viewModel_, body_)), skeleton_(new ListSkeleton(body_))
{
    setObjectName(QStringLiteral("mail-list-pane"));
    setAccessibleName(QStringLiteral("Mail listesi"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 8, 4);
    header->setSpacing(4);
    title_->setObjectName(QStringLiteral("mail-list-title"));
    title_->setFont(Theme::font(ThemeMetrics().type.titleMedium, 600));
    // The title takes the spare width, so the buttons stay at the right edge and it is the title
    // that narrows when the server search note appears.
    header->addWidget(title_, 1);
    const QString serverTip = QStringLiteral("Tolvi sunucusunda da aranıyor (indirilmemiş eski mailler)");
    spinner_->setObjectName(QStringLiteral("server-search-spinner"));
    spinner_->setToolTip(serverTip);
    serverSearch_->setObjectName(QStringLiteral("server-search"));
    serverSearch_->setTextFormat(Qt::PlainText);
    serverSearch_->setToolTip(serverTip);
    serverSearch_->setFont(Theme::font(ThemeMetrics().type.labelMedium));
    serverSearch_->setProperty("muted", true);
    header->addWidget(spinner_);
    header->addWidget(serverSearch_);
    header->addSpacing(4);
    header->addWidget(density_);
    header->addWidget(selectAll_);
    layout->addLayout(header);

    // The bar sits in a layout of its own for its margins. Qt treats a layout whose only widget is
    // hidden as empty, so the margins take no room while nothing is checked.
    auto *bulkRow = new QHBoxLayout;
    bulkRow->setContentsMargins(8, 2, 8, 4);
    bulkRow->addWidget(bulkBar_);
    layout->addLayout(bulkRow);
    gap_->setFixedHeight(6);
    layout->addWidget(gap_);
    auto *divider = new QFrame(this);
    divider->setProperty("role", QStringLiteral("divider"));
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    body_->addWidget(view_);
    body_->addWidget(empty_);
    body_->addWidget(skeleton_);
    layout->addWidget(body_, 1);

    connect(density_, &QToolButton::clicked, this, [this] { viewModel_.toggleDensity(); });
    connect(selectAll_, &QToolButton::clicked, this, [this] { viewModel_.selectAllClicked(); });
    connect(view_, &MailListView::rowAction, this, [this](qint64 id, RowAction action) { viewModel_.rowAction(id, action); });
    connect(view_, &MailListView::cursorMoved, this,
            [this](qint64 id, CursorMove how, const QList<qint64> &range) { viewModel_.cursorMoved(id, how, range); });
    // The key takes the same path as a click on the row's checkbox, so the two can't drift apart.
    connect(view_, &MailListView::checkKey, this, [this](qint64 id) { viewModel_.rowAction(id, RowAction::checkbox); });
    connect(view_, &MailListView::openKey, this, [this](qint64 id) { viewModel_.openMail(id); });
    connect(view_, &MailListView::checkAllKey, this, [this] { viewModel_.checkAll(); });
    connect(view_, &MailListView::painted, this, [this] { viewModel_.listPainted(); });
    listenTo(state_, MailListViewModel::kAspects, this, [this](StateAspects aspects) { onChanged(aspects); });

    // The flags, checks and selection go in while the model is still empty, so the rows arrive
    // once with their final state instead of being refreshed after each step.
    model_->setCompact(viewModel_.compact());
    model_->setSearching(viewModel_.searching());
    model_->setChecked(state_.list().checked());
    const auto &selected = state_.list().selected();
    model_->setSelected(selected ? std::optional<qint64>(selected->id) : std::nullopt);
    model_->setRows(viewModel_.rows());
    // Recorded here so that the first later change of the same list counts as a reload in
    // updateRows and doesn't scroll to the top.
    shownList_ = viewModel_.listKey();
    updateSelection();
    updateHeader();
    updateBody();
    restyle();
}

MailListPane::~MailListPane() = default;

// One call can carry several aspects, so the tests are independent and an update runs at most once
// per call. The order matters: the model gets its rows, checks and selection before
// updateSelection reads the selection back from it. A change of selection alone, for example,
// touches neither header nor body.
void MailListPane::onChanged(StateAspects aspects)
{
    if (aspects & kRowAspects)
        updateRows();
    if (aspects & StateAspect::checks)
        model_->setChecked(state_.list().checked());
    if (aspects & StateAspect::selection) {
        const auto &selected = state_.list().selected();
        model_->setSelected(selected ? std::optional<qint64>(selected->id) : std::nullopt);
    }
    // Row changes are included because the view has to find the selected and checked mails again
    // at their new rows.
    if (aspects & (kRowAspects | StateAspect::checks | StateAspect::selection))
        updateSelection();
    if (aspects & StateAspect::settings)
        model_->setCompact(viewModel_.compact());
    if (aspects & (kRowAspects | StateAspect::checks | StateAspect::settings))
        updateHeader();
    if (aspects & (kRowAspects | StateAspect::status | StateAspect::services))
        updateBody();
}

void MailListPane::updateRows()
{
    model_->setSearching(viewModel_.searching());
    QList<ListRow> rows = viewModel_.rows();
    const QString key = viewModel_.listKey();
    if (key == shownList_) {
        // The key is unchanged, so this is a reload and the scroll position should hold while rows
        // come and go. The callback refers to the local rows and moves from them, so it has to run
        // once, before keepTopWhile returns.
        view_->keepTopWhile([this, &rows] { model_->setRows(std::move(rows)); });
        return;
    }
    // Another list opens at its newest mail, wherever the one before was scrolled to.
    shownList_ = key;
    model_->setRows(std::move(rows));
    view_->scrollToTop();
}

// The selection is taken from the model and the checks from the state, so the model must already
// have the current selection.
void MailListPane::updateSelection()
{
    view_->showState(model_->selected(), state_.list().checked());
}

void MailListPane::updateHeader()
{
    title_->setText(viewModel_.title());
    const bool serverSearching = viewModel_.serverSearching();
    spinner_->setVisible(serverSearching);
    serverSearch_->setVisible(serverSearching);
    density_->setToolTip(viewModel_.densityTooltip());
    density_->setAccessibleName(viewModel_.densityTooltip());
    selectAll_->setEnabled(viewModel_.selectAllEnabled());
    selectAll_->setToolTip(viewModel_.selectAllTooltip());
    selectAll_->setAccessibleName(viewModel_.selectAllTooltip());
    const bool checked = viewModel_.anyChecked();
    bulkBar_->setVisible(checked);
    // Exactly one of the bar and the gap shows, which leaves some space above the divider in
    // either case.
    gap_->setVisible(!checked);
    bulkBar_->applyModel(viewModel_);
    // The icons of both header buttons come from the view model and may have changed with the
    // state, not just with the theme.
    restyle();
}

void MailListPane::updateBody()
{
    switch (viewModel_.body()) {
    case MailListViewModel::Body::list: body_->setCurrentWidget(view_); break;
    case MailListViewModel::Body::empty:
        // Filled before it is brought to the front, so the texts of an earlier empty list don't
        // show. The empty state isn't updated while another body is chosen.
        empty_->setEmptyState(viewModel_.emptyState());
        body_->setCurrentWidget(empty_);
        break;
    case MailListViewModel::Body::skeleton: body_->setCurrentWidget(skeleton_); break;
    }
    // Only the shown body runs: the placeholder's animation stops while another body shows.
    skeleton_->setVisible(body_->currentWidget() == skeleton_);
}

// Colours the two header buttons only; the bulk bar and the empty state handle the palette change
// in their own changeEvent.
void MailListPane::restyle()
{
    const Theme &theme = themeOf(this);
    density_->setIcon(themeIcon(viewModel_.densityIcon(), theme.colors.onSurfaceVariant));
    selectAll_->setIcon(themeIcon(viewModel_.selectAllIcon(), theme.colors.onSurfaceVariant));
}

void MailListPane::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        restyle();
    QWidget::changeEvent(event);
}
