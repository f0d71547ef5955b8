/*
 * Builds the widgets of the insight card once and then keeps them in step with the snapshots of
 * its view model. showMail hands over the mail, makes sure the themed icons and tags exist and
 * passes the snapshot through shown_ to applySnapshot, which updates labels and chips and leaves
 * the result tiles to syncTiles. Clicks on chips, tiles and the correction menu go the other way,
 * to the view model, which acts on the mail it holds. A palette change enters through changeEvent
 * and recolours icons and tags in place.
 */
#include "ui/reader/insight_card.h"

#include "core/async.h"
#include "core/neutral_name.h"
#include "platform/file_actions.h"
#include "platform/opener.h"
#include "state/app_state.h"
#include "ui/reader/ai_chip.h"
#include "ui/reader/ai_result_tile.h"
#include "ui/reader/lang_menu.h"
#include "ui/reader/translate_chip.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme_colors.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/menu_text.h"
#include "ui/widgets/tag_chip.h"
#include "ui/window_services.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A link in an AI answer goes out as every link does: through openExternal's schemes.
QCoro::Task<> openAnswerLink(QPointer<QWidget> card, WindowServices *services, QString url)
{
    // The task may outlast the card, so url is held by value and card is a QPointer that turns
    // null when the card is destroyed.
    auto opening = openExternal(services->opener(), url);
    const bool opened = co_await std::move(opening);
    // services is a plain pointer, touched after the wait only while the card still exists; a
    // failure after that stays silent.
    if (!opened && card)
        services->showNotice(QStringLiteral("Bağlantı açılamadı: ") + neutralName(url));
}

// Labels default to guessing whether their text is rich text. Plain text is forced here because
// summaries and reasons come from outside, and markup in them should show as typed characters.
QLabel *plainLabel(QWidget *parent, bool wrap)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The look comes from the property chip=true, which the QToolButton[chip="true"] rules of
// insightStyleSheet match; without it the button would miss the outline, padding and hover colour.
QToolButton *senderChip(const QString &key, const QString &text, const QString &tooltip, QWidget *parent)
{
    auto *chip = new QToolButton(parent);
    chip->setObjectName(key);
    chip->setProperty("chip", true);
    chip->setText(text);
    chip->setToolTip(tooltip);
    chip->setAccessibleName(text);
    chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    chip->setIconSize(QSize(16, 16));
    chip->setCursor(Qt::PointingHandCursor);
    return chip;
}

// Leaves a label with the same text alone, so a selection the user made in it survives a snapshot
// that changed something else.
void setTextIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

} // namespace

// After construction the card has no icons and no tags: important_ and awaitingReply_ stay null
// until the first applyTheme, which showMail or a palette change brings.
InsightCard::InsightCard(AppState &state, WindowServices &services, QWidget *parent)
    : QWidget(parent), state_(state), services_(services), viewModel_(state)
{
    build();
}

InsightCard::~InsightCard() = default;

// Runs once, from the constructor, and makes what depends neither on the mail nor on the theme.
// The category chip, the two tags and the result tiles come later, into the places prepared here.
void InsightCard::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    frame_ = new QFrame(this);
    frame_->setObjectName(QStringLiteral("insight-card"));
    outer->addWidget(frame_);
    auto *layout = new QVBoxLayout(frame_);
    layout->setContentsMargins(16, 12, 12, 14);
    layout->setSpacing(8);

    // Header: who classified it, the category and tags (wrapping), the correction menu at the right.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    headerChips_ = new QWidget(frame_);
    auto *chips = new FlowLayout(headerChips_, 6, 6);
    chips->setContentsMargins(0, 0, 0, 0);
    auto *who = new QWidget(headerChips_);
    auto *whoRow = new QHBoxLayout(who);
    whoRow->setContentsMargins(0, 0, 4, 0);
    whoRow->setSpacing(6);
    classifierIcon_ = new QLabel(who);
    classifierIcon_->setFixedSize(18, 18);
    classifier_ = plainLabel(who, false);
    classifier_->setObjectName(QStringLiteral("insight-classifier"));
    classifier_->setProperty("heading", true);
    whoRow->addWidget(classifierIcon_);
    whoRow->addWidget(classifier_);
    chips->addWidget(who);
    // Holds the category chip's place ahead of the tags, so applySnapshot can swap the chip
    // without touching the order of the flow layout.
    categorySlot_ = new QWidget(headerChips_);
    auto *slot = new QHBoxLayout(categorySlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    chips->addWidget(categorySlot_);
    header->addWidget(headerChips_, 1);
    fix_ = new QToolButton(frame_);
    fix_->setObjectName(QStringLiteral("insight-fix"));
    fix_->setToolTip(QStringLiteral("Düzelt"));
    fix_->setAccessibleName(QStringLiteral("Düzelt"));
    fix_->setIconSize(QSize(18, 18));
    connect(fix_, &QToolButton::clicked, this, &InsightCard::openFixMenu);
    header->addWidget(fix_, 0, Qt::AlignTop);
    layout->addLayout(header);

    summary_ = plainLabel(frame_, true);
    summary_->setObjectName(QStringLiteral("insight-summary"));
    layout->addWidget(summary_);
    reason_ = plainLabel(frame_, true);
    reason_->setObjectName(QStringLiteral("insight-reason"));
    reason_->setProperty("muted", true);
    layout->addWidget(reason_);

    senderRow_ = new QWidget(frame_);
    auto *senders = new FlowLayout(senderRow_, 6, 6);
    senders->setContentsMargins(0, 2, 0, 0);
    // The text stays empty here because it names the sender's domain; applySnapshot fills it in.
    customer_ = senderChip(QStringLiteral("insight-rule-customer"), QString(),
                           QStringLiteral("Bu domainden gelen tüm mailler müşteri sayılsın"), senderRow_);
    vip_ = senderChip(QStringLiteral("insight-rule-vip"), QStringLiteral("VIP gönderici"),
                      QStringLiteral("Bu kişiden gelen her mail önemli sayılsın"), senderRow_);
    mute_ = senderChip(QStringLiteral("insight-rule-mute"), QStringLiteral("Önemsiz"),
                       QStringLiteral("Bu göndericinin mailleri önemsiz sayılsın"), senderRow_);
    senders->addWidget(customer_);
    senders->addWidget(vip_);
    senders->addWidget(mute_);
    layout->addWidget(senderRow_);
    // The customer rule is set for the whole domain, as its tooltip promises; the other two leave
    // wholeDomain at its default.
    connect(customer_, &QToolButton::clicked, this, [this] { viewModel_.markSender(RuleKind::customer, true); });
    connect(vip_, &QToolButton::clicked, this, [this] { viewModel_.markSender(RuleKind::vip); });
    connect(mute_, &QToolButton::clicked, this, [this] { viewModel_.markSender(RuleKind::mute); });

    // The AI section.
    aiSection_ = new QWidget(frame_);
    aiSection_->setObjectName(QStringLiteral("insight-ai"));
    auto *ai = new QVBoxLayout(aiSection_);
    ai->setContentsMargins(0, 6, 0, 0);
    ai->setSpacing(8);
    auto *labelRow = new QHBoxLayout;
    labelRow->setSpacing(6);
    aiIcon_ = new QLabel(aiSection_);
    aiIcon_->setFixedSize(14, 14);
    aiLabel_ = plainLabel(aiSection_, false);
    aiLabel_->setObjectName(QStringLiteral("insight-ai-label"));
    aiLabel_->setProperty("heading", true);
    labelRow->addWidget(aiIcon_);
    labelRow->addWidget(aiLabel_);
    labelRow->addStretch(1);
    ai->addLayout(labelRow);
    auto *taskHost = new QWidget(aiSection_);
    auto *tasks = new FlowLayout(taskHost, 6, 6);
    tasks->setContentsMargins(0, 0, 0, 0);
    // One chip per task is made up front and kept for the card's life. taskChips_ lets
    // applySnapshot find it by task, and a snapshot without that task hides the chip instead of
    // deleting it.
    for (MailTask task : kMailTasks) {
        auto *chip = new AiChip(QStringLiteral("ai-task-") + mailTaskName(task), mailTaskLabel(task), mailTaskIcon(task), taskHost);
        connect(chip, &AiChip::pressed, this, [this, task] { viewModel_.runTask(task); });
        tasks->addWidget(chip);
        taskChips_.insert(task, chip);
    }
    translate_ = new TranslateChip(taskHost);
    connect(translate_, &TranslateChip::translate, this, [this] { viewModel_.translate(); });
    // The mail is read from the view model when the menu is asked for, so the menu belongs to the
    // mail shown then and not to the one at build time.
    connect(translate_, &TranslateChip::menuRequested, this,
            [this] { popupLangMenu(state_, services_, viewModel_.mail(), translate_); });
    tasks->addWidget(translate_);
    ai->addWidget(taskHost);
    // Empty at first; syncTiles fills it and relies on it holding nothing but result tiles, since
    // it inserts by index.
    tilesBox_ = new QVBoxLayout;
    tilesBox_->setSpacing(8);
    ai->addLayout(tilesBox_);
    layout->addWidget(aiSection_);
}

void InsightCard::showMail(const MailItem &mail)
{
    // The mail has to be set first, because the snapshot below is computed from it.
    viewModel_.setMail(mail);
    // Must come before the snapshot is applied: the first call creates the two tags that
    // applySnapshot uses without a null check.
    applyTheme();
    shown_.apply(viewModel_.snapshot(), [this](const InsightView &view) { applySnapshot(view); });
}

void InsightCard::applySnapshot(const InsightView &view)
{
    setTextIfChanged(classifier_, view.classifier);
    // categoryShown_ starts empty and an empty optional differs from every category, so the first
    // snapshot always makes a chip; the delete then meets a null pointer and does nothing.
    if (categoryShown_ != view.category) {
        // A chip shows one category; a new one takes its place in the slot after the classifier.
        delete category_;
        category_ = new CategoryChip(view.category, categorySlot_);
        category_->setObjectName(QStringLiteral("insight-category"));
        categorySlot_->layout()->addWidget(category_);
        categoryShown_ = view.category;
    }
    important_->setVisible(view.important);
    awaitingReply_->setVisible(view.awaitingReply);

    setTextIfChanged(summary_, view.summary);
    summary_->setVisible(!view.summary.isEmpty());
    setTextIfChanged(reason_, view.reason);
    reason_->setVisible(!view.reason.isEmpty());

    senderRow_->setVisible(view.senderChips);
    // The domain is outside text.
    const QString customer = plainMenuText(view.customerChip);
    // The comparison uses the converted text, since that is what the button holds. The accessible
    // name takes the text as the view gives it, without the conversion for menus and buttons.
    if (customer_->text() != customer) {
        customer_->setText(customer);
        customer_->setAccessibleName(view.customerChip);
    }

    aiSection_->setVisible(view.aiSection);
    // With the section hidden its chips and tiles keep their last state; the next snapshot that
    // shows the section brings them up to date.
    if (!view.aiSection)
        return;
    setTextIfChanged(aiLabel_, view.aiLabel);
    // Each chip's visibility is set once: hiding and showing again would restart its spinner.
    for (auto it = taskChips_.cbegin(); it != taskChips_.cend(); ++it) {
        const auto found = std::find_if(view.taskChips.cbegin(), view.taskChips.cend(),
                                        [task = it.key()](const AiTaskChipView &chip) { return chip.task == task; });
        // When only translation is available the view lists no task chips, so all of them are
        // hidden and the translate chip stands alone.
        const bool shown = found != view.taskChips.cend();
        it.value()->setVisible(shown);
        if (shown)
            it.value()->setBusy(found->running);
    }
    translate_->setVisible(view.translate.has_value());
    if (view.translate) {
        translate_->setRunning(view.translate->running);
        translate_->setDefaultTooltip(view.translate->tooltip);
    }
    syncTiles(view.tiles);
}

// Works in two passes: tiles that are no longer wanted go first, then the wanted ones are updated
// or inserted by position. The order matters, because a stale tile left in the box would shift the
// indexes of the second pass.
void InsightCard::syncTiles(const QList<AiResultTileView> &tiles)
{
    QSet<MailTask> wanted;
    for (const AiResultTileView &tile : tiles)
        wanted.insert(tile.task);
    for (auto it = tiles_.begin(); it != tiles_.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        // Deleting the widget also takes it out of tilesBox_. erase then returns the following
        // entry, so this branch must not advance the iterator itself.
        delete it.value();
        it = tiles_.erase(it);
    }
    // index is the position in tilesBox_. With tiles A and C present and A, B, C wanted, A is
    // updated at 0, B is inserted at 1 and pushes C to 2, which is where the loop then reaches it.
    int index = 0;
    for (const AiResultTileView &view : tiles) {
        AiResultTile *tile = tiles_.value(view.task);
        // A tile that exists is updated in place and keeps its signal connections; connecting
        // again here would make each click act twice.
        if (tile) {
            tile->setView(view);
        } else {
            tile = new AiResultTile(view, aiSection_);
            // Captured by value, because view refers to a list that is gone by the time the user
            // clicks.
            const MailTask task = view.task;
            connect(tile, &AiResultTile::copyRequested, this, [](QString text) { QGuiApplication::clipboard()->setText(text); });
            connect(tile, &AiResultTile::regenerate, this, [this, task] { viewModel_.runTask(task); });
            connect(tile, &AiResultTile::closeRequested, this, [this, task] { viewModel_.closeTask(task); });
            connect(tile, &AiResultTile::linkActivated, this, [this](QString url) {
                fireAndForget(openAnswerLink(this, &services_, url), QStringLiteral("Bağlantı"));
            });
            // The tiles stand in task order, the order the view gives them in.
            tilesBox_->insertWidget(index, tile);
            tiles_.insert(task, tile);
        }
        ++index;
    }
}

// The menu is made anew at each click, since its wording depends on the mail: an important mail is
// offered "Önemli değil", another one "Önemli olarak işaretle".
void InsightCard::openFixMenu()
{
    auto *menu = new QMenu(fix_);
    menu->setObjectName(QStringLiteral("insight-fix-menu"));
    // popup() returns at once, so the menu cannot be deleted here; it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const FixMenuItem &item : viewModel_.fixMenu(viewModel_.mail())) {
        if (item.kind == FixMenuItem::Kind::divider) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(plainMenuText(item.text));
        if (item.kind == FixMenuItem::Kind::important)
            action->setIcon(themeIcon(item.icon, dangerColor(this)));
        else if (item.kind == FixMenuItem::Kind::needsReply)
            action->setIcon(themeIcon(item.icon, flagColor(this)));
        else if (item.kind == FixMenuItem::Kind::category)
            action->setIcon(themeIcon(item.icon, mailCategoryColor(*item.category)));
        // The card is one mail's (its reader's): the entry acts on its newest copy.
        connect(action, &QAction::triggered, menu, [this, item] { viewModel_.correct(item); });
    }
    // Lines up the right edges: with a button 30 wide and a menu 200 wide, x is -170 from the
    // button's left edge, and y is just below the button.
    menu->popup(fix_->mapToGlobal(QPoint(fix_->width() - menu->sizeHint().width(), fix_->height())));
}

void InsightCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void InsightCard::applyTheme()
{
    // Only a change of brightness needs new icons and tags.
    const Brightness brightness = themeOf(this).brightness;
    // styled_ starts empty and so differs from either brightness; the first call therefore always
    // reaches applyIcons and creates the tags.
    if (styled_ == brightness)
        return;
    styled_ = brightness;
    applyIcons();
}

void InsightCard::applyIcons()
{
    const ThemeColors &colors = themeOf(this).colors;
    classifierIcon_->setPixmap(themeIcon(QStringLiteral("sparkle"), colors.primary).pixmap(18, 18));
    aiIcon_->setPixmap(themeIcon(QStringLiteral("sparkle"), colors.primary).pixmap(14, 14));
    fix_->setIcon(themeIcon(QStringLiteral("tune"), colors.onSurfaceVariant));
    customer_->setIcon(themeIcon(QStringLiteral("handshake"), colors.primary));
    vip_->setIcon(themeIcon(QStringLiteral("star"), colors.primary));
    mute_->setIcon(themeIcon(QStringLiteral("volume-off"), colors.primary));

    // The tags carry their colour in their spec. They are changed in place: this runs inside the
    // style's walk over every widget on a theme change, which must not meet a deleted one.
    const TagChipSpec important{QStringLiteral("Önemli"), QStringLiteral("priority"), dangerColor(this)};
    const TagChipSpec awaitingReply{QStringLiteral("Yanıt bekliyor"), QStringLiteral("reply"), flagColor(this)};
    // The two tags are created together further down, so testing one is enough. From the second
    // run on they are only recoloured, which also keeps the visibility the last snapshot gave
    // them.
    if (important_) {
        important_->setChip(important);
        awaitingReply_->setChip(awaitingReply);
        return;
    }
    // The cast holds because build() gave headerChips_ a FlowLayout; another layout there would
    // need a change here too.
    auto *flow = static_cast<FlowLayout *>(headerChips_->layout());
    important_ = new TagChip(important, headerChips_);
    important_->setObjectName(QStringLiteral("insight-important"));
    awaitingReply_ = new TagChip(awaitingReply, headerChips_);
    awaitingReply_->setObjectName(QStringLiteral("insight-awaiting-reply"));
    flow->addWidget(important_);
    flow->addWidget(awaitingReply_);
    // New tags stay hidden until a snapshot says that they apply.
    important_->hide();
    awaitingReply_->hide();
    // The classifier's name stands centred on the tags beside it.
    classifier_->parentWidget()->setFixedHeight(important_->sizeHint().height());
}
