/*
 * Shows the sender rules as rows with a form above them for adding one. Input goes to the view
 * model, and the rows are not touched directly: a change in the people part of the state leads to
 * follow(), which takes a new snapshot and has showSnapshot() bring the rows in line with it.
 * rowById_ ties each row widget to its rule's id between snapshots, so a widget is made only for a
 * rule that has none or whose kind changed.
 */
#include "ui/settings/rules_tab.h"

#include "state/app_state.h"
#include "ui/settings/ai_tab_layout.h"
#include "ui/settings/settings_sections.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {

constexpr int kRuleKindWidth = 220;

} // namespace

RulesTab::RulesTab(AppState &state, QWidget *parent) : QWidget(parent), model_(state)
{
    setObjectName(QStringLiteral("settings-rules"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(settingsTabMargins());
    column->setSpacing(kSettingsTabSpacing);
    column->addWidget(settingsText(RulesTabViewModel::kIntro, this, "rules-intro"));

    // The field, its kind and the button on one row, their labels above them.
    auto *form = new QGridLayout;
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(4);
    pattern_ = new QLineEdit(this);
    pattern_->setObjectName(QStringLiteral("rules-pattern"));
    pattern_->setAccessibleName(RulesTabViewModel::kPatternLabel);
    pattern_->setPlaceholderText(RulesTabViewModel::kPatternHint);
    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("rules-kind"));
    kind_->setAccessibleName(RulesTabViewModel::kKindLabel);
    kind_->setFixedWidth(kRuleKindWidth);
    kind_->setMinimumHeight(pattern_->sizeHint().height()); // level with the field beside it
    // Each entry carries its enum value as data, and both the preselection and the handler below
    // go by that value, so the order of the entries can change without changing their meaning.
    for (const RuleKind kind : kRuleKinds)
        kind_->addItem(ruleKindLabel(kind), int(kind));
    kind_->setCurrentIndex(kind_->findData(int(model_.kind())));
    add_ = new QPushButton(QStringLiteral("Ekle"), this);
    add_->setObjectName(QStringLiteral("rules-add"));
    add_->setAccessibleName(add_->text());
    add_->setMinimumHeight(pattern_->sizeHint().height());
    form->addWidget(settingsFieldLabel(RulesTabViewModel::kPatternLabel, pattern_, this), 0, 0);
    form->addWidget(settingsFieldLabel(RulesTabViewModel::kKindLabel, kind_, this), 0, 1);
    form->addWidget(pattern_, 1, 0);
    form->addWidget(kind_, 1, 1);
    form->addWidget(add_, 1, 2);
    form->setColumnStretch(0, 1);
    column->addLayout(form);
    connect(add_, &QPushButton::clicked, this, &RulesTab::add);
    connect(pattern_, &QLineEdit::returnPressed, this, &RulesTab::add);
    // The activated signal comes only from a user's choice, not from setCurrentIndex(), so filling
    // the box does not write back to the model.
    connect(kind_, &QComboBox::activated, this,
            [this](int index) { model_.chooseKind(RuleKind(kind_->itemData(index).toInt())); });

    // The rules, or the empty-list text in the middle of their area.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("rules-scroll"));
    scroll->setProperty("flat", true);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *area = new QWidget(scroll);
    auto *areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    areaColumn->setSpacing(0);
    list_ = new QWidget(area);
    list_->setObjectName(QStringLiteral("rules-list"));
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    empty_ = settingsText(RulesTabViewModel::kEmpty, area, "rules-empty");
    empty_->setProperty("muted", true);
    empty_->setAlignment(Qt::AlignCenter);
    // The list and the empty text share this column and only one of them is visible. With rules,
    // the stretches take the spare height and the rows stay at the top; without, they centre the
    // text.
    areaColumn->addWidget(list_);
    areaColumn->addStretch(1);
    areaColumn->addWidget(empty_);
    areaColumn->addStretch(1);
    scroll->setWidget(area);
    column->addWidget(scroll, 1);

    // The listener reports later changes only, so follow() is called once by hand for the first
    // fill. It needs list_, rows_ and empty_, which are made above.
    listenTo(state, RulesTabViewModel::kAspects, this, [this](StateAspects) { follow(); });
    follow();
}

void RulesTab::follow()
{
    shown_.apply(model_.snapshot(), [this](const RulesTabSnapshot &s) { showSnapshot(s); });
}

void RulesTab::showSnapshot(const RulesTabSnapshot &s)
{
    // Rows still wanted are taken out of rowById_ one by one, so what is left in it after the loop
    // belongs to no current rule. take() gives null for an id without a row, and such a rule gets
    // a new one.
    QHash<qint64, QWidget *> kept;
    for (const RuleRow &row : s.rules) {
        QWidget *widget = rowById_.take(row.id);
        // A rule whose kind changed is made again; its text is all it shows.
        if (widget && widget->property("rule-kind").toString() != row.kindLabel) {
            // Filed under the negated id, 7 as -7, the old widget counts as left over and is
            // removed below, while the new one takes its place under 7.
            rowById_.insert(-row.id, widget); // goes with the rows of deleted rules below
            widget = nullptr;
        }
        kept.insert(row.id, widget ? widget : makeRow(row));
    }
    // Later: a row's own delete button may be what runs this.
    for (QWidget *gone : std::as_const(rowById_)) {
        gone->hide();
        rows_->removeWidget(gone);
        gone->deleteLater();
    }
    // Replaces the map that still points to the widgets now waiting for deletion.
    rowById_ = kept;
    // In the order of the rules: a kept row moves to its place without being made again.
    for (int i = 0; i < s.rules.size(); ++i) {
        QWidget *row = rowById_.value(s.rules[i].id);
        // Going from the front, places before i are already right. With rows A, B, C and rules C,
        // A, B, putting C at 0 gives the order at once, and the next two steps leave it so.
        rows_->insertWidget(i, row);
        row->show(); // at once: the layout would show a new row only on the next turn
    }
    list_->setVisible(!s.rules.isEmpty());
    empty_->setVisible(s.rules.isEmpty());
}

QWidget *RulesTab::makeRow(const RuleRow &row)
{
    auto *widget = new QWidget(list_);
    widget->setObjectName(QStringLiteral("rule:") + row.pattern);
    // showSnapshot() compares this with the label of the next snapshot to see whether the row can
    // be kept.
    widget->setProperty("rule-kind", row.kindLabel);
    auto *line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(row.pattern, widget);
    // The pattern is typed text; as plain text, any markup in it is shown as it was written.
    title->setTextFormat(Qt::PlainText);
    auto *subtitle = new QLabel(row.kindLabel, widget);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setProperty("muted", true);
    subtitle->setFont(Theme::font(themeOf(this).metrics.type.bodySmall));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    auto *remove = new QToolButton(widget);
    remove->setObjectName(QStringLiteral("rule-delete:") + row.pattern);
    remove->setAccessibleName(QStringLiteral("Kuralı sil: ") + row.pattern);
    remove->setToolTip(QStringLiteral("Kuralı sil"));
    followTheme(remove, [remove](const Theme &theme) { remove->setIcon(themeIcon(QStringLiteral("delete"), theme.colors.onSurfaceVariant)); });
    line->addWidget(remove);
    // Copied out because the reference to row is not valid when the button is clicked later.
    const qint64 id = row.id;
    connect(remove, &QToolButton::clicked, this, [this, id] { model_.remove(id); });
    return widget;
}

void RulesTab::add()
{
    // The model refuses text that is no rule; it then stays in the field to be corrected.
    if (model_.add(pattern_->text()))
        pattern_->clear();
}

QWidget *makeRulesTab(const SettingsEnvironment &env, QWidget *parent)
{
    return new RulesTab(env.state, parent);
}
