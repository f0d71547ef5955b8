/*
 * Draws the assistant's conversation and turns clicks and typing into calls on the view model. A
 * state change enters through onChanged, which refreshes the header, body, status and input, and
 * the bubbles too when the chat changed; the arrival of cited mails refreshes the bubbles alone.
 * Bubbles are not rebuilt on every change: shown_ records what each row in rows_ displays, and
 * updateTurns keeps the matching rows at the front and replaces the rest. Questions from the
 * field, the send button and the samples meet in send(), and scrollToEnd brings new rows into
 * view.
 */
#include "ui/assistant/assistant_panel.h"

#include "core/async.h"
#include "platform/file_actions.h"
#include "state/app_state.h"
#include "ui/assistant/assistant_bubble.h"
#include "ui/assistant/assistant_input.h"
#include "ui/commands/window_commands.h"
#include "ui/screen_timings.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/buttons.h"
#include "ui/window_services.h"

#include <QClipboard>
#include <QEasingCurve>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Send and stop take turns in the same spot, so their common fixed size keeps the question field
// from changing width when updateInput swaps them.
QToolButton *iconButton(const QString &key, const QString &tip, QWidget *parent)
{
    QToolButton *button = iconToolButton(key, tip, parent);
    button->setFixedSize(34, 34);
    return button;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setProperty("role", QStringLiteral("divider"));
    line->setFixedHeight(1);
    return line;
}

QLabel *wrappedText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // With the default format a QLabel guesses whether its text is rich text; plain text shows a
    // "<" as it is.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Theme::font(ThemeMetrics().type.bodyMedium));
    return label;
}

} // namespace

// Members are built in the order the header declares them, and several take an earlier one as
// their parent, such as offPage_ on body_ or spinner_ on statusRow_. Moving a declaration in the
// header can therefore hand a child a pointer that is not set yet.
AssistantPanel::AssistantPanel(AppState &state, WindowServices &services, WindowCommands &commands, QWidget *parent)
    : QWidget(parent), state_(state), services_(services), viewModel_(state), sparkle_(new QLabel(this)),
      title_(new QLabel(AssistantViewModel::title(), this)), usage_(new QLabel(this)),
      clear_(iconButton(QStringLiteral("ai-clear"), QStringLiteral("Sohbeti temizle"), this)),
      close_(iconButton(QStringLiteral("ai-close"), WindowCommands::withKeys(QStringLiteral("Kapat"), commands.action(QStringLiteral("assistant"))), this)), body_(new QStackedWidget(this)),
      offPage_(new QWidget(body_)), offText_(wrappedText(QString(), offPage_)),
      settings_(new QPushButton(QStringLiteral("Tolvi AI ayarları"), offPage_)), emptyPage_(new QWidget(body_)),
      intro_(wrappedText(AssistantViewModel::introText(), emptyPage_)), chatPage_(new QScrollArea(body_)),
      turnsHost_(new QWidget), turnsLayout_(new QVBoxLayout(turnsHost_)), statusRow_(new QWidget(turnsHost_)),
      spinner_(new BusySpinner(14, statusRow_)), status_(new QLabel(statusRow_)), input_(new AssistantInput(this)),
      send_(iconButton(QStringLiteral("ai-send"), QStringLiteral("Gönder"), this)),
      stop_(iconButton(QStringLiteral("ai-stop"), QStringLiteral("Durdur"), this)),
      scroll_(new QPropertyAnimation(chatPage_->verticalScrollBar(), "value", this))
{
    setObjectName(QStringLiteral("assistant-panel"));
    setAccessibleName(QStringLiteral("Tolvi AI asistanı"));
    setMinimumWidth(300);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 10, 8, 10);
    header->setSpacing(10);
    sparkle_->setFixedSize(22, 22);
    header->addWidget(sparkle_, 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    title_->setObjectName(QStringLiteral("ai-title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(Theme::font(ThemeMetrics().type.titleSmall, 700));
    usage_->setObjectName(QStringLiteral("ai-usage"));
    usage_->setProperty("muted", true);
    usage_->setTextFormat(Qt::PlainText);
    usage_->setFont(Theme::font(ThemeMetrics().type.labelSmall));
    titles->addWidget(title_);
    titles->addWidget(usage_);
    header->addLayout(titles, 1);
    header->addWidget(clear_);
    header->addWidget(close_);
    layout->addLayout(header);
    layout->addWidget(divider(this));

    // AI off.
    auto *off = new QVBoxLayout(offPage_);
    off->setContentsMargins(20, 24, 20, 20);
    off->setSpacing(14);
    offText_->setObjectName(QStringLiteral("ai-off-text"));
    settings_->setObjectName(QStringLiteral("ai-settings"));
    settings_->setAccessibleName(settings_->text());
    off->addWidget(offText_);
    off->addWidget(settings_, 0, Qt::AlignLeft);
    off->addStretch(1);

    // Empty conversation: the introduction and the sample questions.
    auto *empty = new QVBoxLayout(emptyPage_);
    empty->setContentsMargins(20, 24, 20, 20);
    empty->setSpacing(8);
    intro_->setObjectName(QStringLiteral("ai-intro"));
    empty->addWidget(intro_);
    empty->addSpacing(8);
    const QStringList questions = AssistantViewModel::sampleQuestions();
    for (qsizetype i = 0; i < questions.size(); ++i) {
        auto *sample = new QPushButton(questions.at(i), emptyPage_);
        sample->setObjectName(QStringLiteral("ai-sample-%1").arg(i));
        sample->setAccessibleName(questions.at(i));
        sample->setToolTip(questions.at(i));
        sample->setProperty("variant", QStringLiteral("outlined"));
        sample->setFont(Theme::font(ThemeMetrics().type.bodySmall));
        sample->setCursor(Qt::PointingHandCursor);
        // A button does not wrap its text, so a long question would force the panel wider.
        // Ignoring the width hint lets the button shrink with the panel, and the tooltip still
        // gives the whole question.
        sample->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        sample->setProperty("sample", true);
        // The lambda keeps its own copy of the question, since the list is local to the
        // constructor.
        connect(sample, &QPushButton::clicked, this, [this, text = questions.at(i)] { send(text); });
        empty->addWidget(sample);
        samples_ << sample;
    }
    empty->addStretch(1);

    // The conversation.
    chatPage_->setObjectName(QStringLiteral("ai-chat-list"));
    chatPage_->setFrameShape(QFrame::NoFrame);
    // The host takes the width of the viewport, so long bubbles have to fit the panel; with the
    // horizontal bar off there is no scrolling sideways.
    chatPage_->setWidgetResizable(true);
    chatPage_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    turnsHost_->setObjectName(QStringLiteral("ai-turns"));
    turnsLayout_->setContentsMargins(14, 14, 14, 14);
    turnsLayout_->setSpacing(10);
    auto *statusLayout = new QHBoxLayout(statusRow_);
    statusLayout->setContentsMargins(4, 0, 0, 0);
    statusLayout->setSpacing(8);
    statusRow_->setObjectName(QStringLiteral("ai-status"));
    status_->setObjectName(QStringLiteral("ai-status-text"));
    status_->setProperty("muted", true);
    status_->setTextFormat(Qt::PlainText);
    status_->setFont(Theme::font(ThemeMetrics().type.labelMedium));
    statusLayout->addWidget(spinner_);
    statusLayout->addWidget(status_, 1);
    // The status row stays below the bubbles because updateTurns inserts each new row just before
    // it. The stretch after it takes the spare height, so a short conversation sits at the top.
    turnsLayout_->addWidget(statusRow_);
    turnsLayout_->addStretch(1);
    // The scroll area takes ownership of turnsHost_, which was created without a parent.
    chatPage_->setWidget(turnsHost_);
    // The area's own background follows the panel, not the text-field rules.
    chatPage_->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which switches the background filling of its widget on.
    turnsHost_->setAutoFillBackground(false);

    body_->addWidget(offPage_);
    body_->addWidget(emptyPage_);
    body_->addWidget(chatPage_);
    layout->addWidget(body_, 1);
    layout->addWidget(divider(this));

    // The question field.
    auto *inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(12, 10, 10, 12);
    inputRow->setSpacing(6);
    input_->setObjectName(QStringLiteral("ai-input"));
    input_->setAccessibleName(QStringLiteral("Soru"));
    input_->setFont(Theme::font(ThemeMetrics().type.bodyMedium));
    input_->setPlaceholderText(QStringLiteral("Bir soru yazın… (Shift+Enter: yeni satır)"));
    inputRow->addWidget(input_, 1);
    // Aligned to the bottom, the buttons stay level with the last line while the field grows.
    inputRow->addWidget(send_, 0, Qt::AlignBottom);
    inputRow->addWidget(stop_, 0, Qt::AlignBottom);
    layout->addLayout(inputRow);

    scroll_->setDuration(int(ScreenTimings::current().assistantScroll.count()));
    scroll_->setEasingCurve(QEasingCurve::OutCubic);
    // Rows laid out while the scroll runs move its end.
    connect(chatPage_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        // Wrapped text can make the content taller after the scroll began: if the maximum goes
        // from 400 to 460, the run now ends at 460. When nothing is running the view is left where
        // the user put it.
        if (scroll_->state() == QAbstractAnimation::Running)
            scroll_->setEndValue(maximum);
    });

    connect(clear_, &QToolButton::clicked, this, [this] { viewModel_.clear(); });
    connect(close_, &QToolButton::clicked, this, [this] { viewModel_.close(); });
    connect(settings_, &QPushButton::clicked, this, [this] {
        fireAndForget(services_.showSettingsDialog(this, SettingsSection::ai), QStringLiteral("Ayarlar"));
    });
    connect(send_, &QToolButton::clicked, this, [this] { send(input_->toPlainText()); });
    connect(stop_, &QToolButton::clicked, this, [this] { viewModel_.stop(); });
    connect(input_, &AssistantInput::submitted, this, [this] { send(input_->toPlainText()); });
    listenTo(state_, AssistantViewModel::kAspects, this, [this](StateAspects aspects) { onChanged(aspects); });
    // The mails come through the view model's own read and not through onChanged, so their arrival
    // needs this connection for the chips to appear.
    connect(&viewModel_.citedRead(), &LatestRead::arrived, this, &AssistantPanel::updateTurns);

    restyle();
    // The first fill. Passing every watched aspect includes the chat, so turns already in the
    // state get their rows.
    onChanged(AssistantViewModel::kAspects);
}

// The members, viewModel_ among them, are destroyed before QWidget deletes the child widgets, so a
// child must not call back into the panel from its destructor.
AssistantPanel::~AssistantPanel() = default;

void AssistantPanel::onChanged(StateAspects aspects)
{
    if (!(aspects & AssistantViewModel::kAspects))
        return;
    updateHeader();
    updateBody();
    // Comparing the turns builds a bubble for each of them, so this is left out when only services
    // or settings changed.
    if (aspects & StateAspect::chat)
        updateTurns();
    updateStatus();
    updateInput();
}

void AssistantPanel::updateHeader()
{
    const std::optional<QString> usage = viewModel_.usageLabel();
    usage_->setVisible(usage.has_value());
    usage_->setText(usage.value_or(QString()));
    clear_->setVisible(viewModel_.clearVisible());
}

void AssistantPanel::updateBody()
{
    switch (viewModel_.body()) {
    case AssistantViewModel::Body::off:
        // Set on every pass, as the text depends on whether the server offers AI at the moment.
        offText_->setText(viewModel_.offText());
        body_->setCurrentWidget(offPage_);
        break;
    case AssistantViewModel::Body::empty: body_->setCurrentWidget(emptyPage_); break;
    case AssistantViewModel::Body::chat: body_->setCurrentWidget(chatPage_); break;
    }
}

// The chips are part of the comparison because the arrival of cited mails changes nothing else in
// a turn: content and tools stay equal, and only the chips tell updateTurns that the row is out of
// date. The index must be within the chat.
AssistantPanel::ShownTurn AssistantPanel::shownTurn(qsizetype index) const
{
    const ChatTurn &turn = state_.assistant().chat().at(index);
    return ShownTurn{turn.isUser, turn.content, turn.tools, viewModel_.bubble(index).chips};
}

// Finds how many leading turns are still shown as they should be, drops the rows after them and
// builds the missing ones. With four rows and new chips for the last, same stops at 3, and one row
// is deleted and made again. After a cleared chat same is 0 and every row goes. A change in an
// early turn also rebuilds all the later ones.
void AssistantPanel::updateTurns()
{
    // Asked for before comparing, so an answer just added has its read requested at once; until
    // that arrives its bubble shows no chips.
    viewModel_.lookUpCited();
    const qsizetype turns = state_.assistant().chat().size();
    qsizetype same = 0;
    while (same < shown_.size() && same < turns && shown_.at(same) == shownTurn(same))
        ++same;
    // Turns that changed (a cleared chat, an answer whose cited mails arrived) go; new ones are
    // appended.
    while (rows_.size() > same) {
        // rows_ and shown_ run in parallel and must shrink and grow together, since the loop tests
        // only the length of rows_. Deleting the widget also takes it out of the layout.
        delete rows_.takeLast();
        shown_.removeLast();
    }
    bool answered = false;
    for (qsizetype i = same; i < turns; ++i) {
        QWidget *row = makeRow(i);
        turnsLayout_->insertWidget(turnsLayout_->indexOf(statusRow_), row);
        rows_ << row;
        shown_ << shownTurn(i);
        answered = answered || !state_.assistant().chat().at(i).isUser;
    }
    // Only a new or rebuilt answer scrolls from here. A question is followed to the end by send(),
    // and clearing the chat leaves nothing to scroll to.
    if (answered)
        scrollToEnd();
}

// Builds one row from the view model's bubble without entering it in rows_; updateTurns does that.
// The actions capture the panel, which owns the row through turnsHost_.
QWidget *AssistantPanel::makeRow(qsizetype index)
{
    const AssistantViewModel::Bubble bubble = viewModel_.bubble(index);
    auto *row = new QWidget(turnsHost_);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AssistantBubble::Actions actions;
    actions.openMail = [this](qint64 id) { viewModel_.openMail(id); };
    actions.openLink = [this](QString url) { fireAndForget(openExternal(services_.opener(), std::move(url)), QStringLiteral("Bağlantı")); };
    actions.copy = [this](QString text) {
        QGuiApplication::clipboard()->setText(text);
        services_.showNotice(QStringLiteral("Kopyalandı"), NoticeLength::confirmation);
    };
    actions.draft = [this](QString text) {
        // Only the body is filled in, so the answer opens as a new mail and not as a reply.
        ComposeRequest request;
        request.body = std::move(text);
        fireAndForget(services_.openCompose(this, std::move(request)), QStringLiteral("Taslak"));
    };
    auto *frame = new AssistantBubble(bubble, std::move(actions), row);
    // The stretch takes the free side of the row: questions sit on the right, answers on the left.
    if (bubble.isUser) {
        layout->addStretch(1);
        layout->addWidget(frame, 0);
    } else {
        layout->addWidget(frame, 0);
        layout->addStretch(1);
    }
    return row;
}

void AssistantPanel::updateStatus()
{
    const bool asking = viewModel_.asking();
    statusRow_->setVisible(asking);
    status_->setText(viewModel_.askStatus());
}

void AssistantPanel::updateInput()
{
    const bool enabled = viewModel_.inputEnabled();
    // The field stays usable while an answer is under way, so the next question can be typed
    // already; the view model refuses to send it until then.
    input_->setEnabled(enabled);
    const bool stop = viewModel_.stopVisible();
    stop_->setVisible(stop);
    send_->setVisible(!stop);
    send_->setEnabled(enabled);
}

// The field is emptied only when the question was accepted. A blank one, or one entered while
// another is being answered, leaves the text where it is.
void AssistantPanel::send(const QString &text)
{
    if (!viewModel_.send(text))
        return;
    input_->clear();
    scrollToEnd();
}

void AssistantPanel::scrollToEnd()
{
    // After the next frame: the rows just added have their heights by then.
    QTimer::singleShot(0, this, [this] {
        QScrollBar *bar = chatPage_->verticalScrollBar();
        // A second call during a run starts again from where the bar is now, so the view does not
        // jump back.
        scroll_->stop();
        scroll_->setStartValue(bar->value());
        scroll_->setEndValue(bar->maximum());
        scroll_->start();
    });
}

// The icons are drawn in a theme colour when they are made, so they do not follow a palette change
// by themselves and are made again here.
void AssistantPanel::restyle()
{
    const Theme &theme = themeOf(this);
    sparkle_->setPixmap(themeIcon(QStringLiteral("sparkle"), theme.colors.primary).pixmap(22, 22));
    clear_->setIcon(themeIcon(QStringLiteral("delete-sweep"), theme.colors.onSurfaceVariant));
    close_->setIcon(themeIcon(QStringLiteral("close"), theme.colors.onSurfaceVariant));
    send_->setIcon(themeIcon(QStringLiteral("send"), theme.colors.primary));
    stop_->setIcon(themeIcon(QStringLiteral("stop-circle"), theme.colors.error));
}

void AssistantPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        restyle();
    QWidget::changeEvent(event);
}
