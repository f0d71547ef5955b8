#include "ui/reader/reader_pane.h"

#include "core/async.h"
#include "state/app_state.h"
#include "ui/commands/window_commands.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/reader/mail_reader.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"

#include <QAction>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The empty paragraphs of the reader built ahead: taller than any pane.
constexpr int kPreparedParagraphs = 150;

QWidget *makePlaceholder(QWidget *parent)
{
    auto *placeholder = new QWidget(parent);
    placeholder->setObjectName(QStringLiteral("reader-placeholder"));
    auto *layout = new QVBoxLayout(placeholder);
    layout->addStretch(1);
    auto *icon = new QLabel(placeholder);
    followTheme(icon, [icon](const Theme &t) {
        icon->setPixmap(themeIcon(QStringLiteral("mail"), Theme::alpha(t.colors.onSurfaceVariant, 0.45)).pixmap(72, 72));
    });
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto *text = new QLabel(QStringLiteral("Okumak için bir mail seçin"), placeholder);
    text->setObjectName(QStringLiteral("reader-placeholder-text"));
    text->setAlignment(Qt::AlignCenter);
    text->setFont(Theme::font(ThemeMetrics().type.bodyLarge));
    text->setProperty("muted", true);
    layout->addWidget(text);
    layout->addStretch(1);
    return placeholder;
}

} // namespace

ReaderPane::ReaderPane(AppState &state, WindowServices &services, WindowCommands &commands, MailHtmlEngine &engine,
                       QWidget *parent)
    : QWidget(parent), state_(state), services_(services), commands_(commands), engine_(engine), stack_(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("reader-pane"));
    setAccessibleName(QStringLiteral("Okuma bölmesi"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    placeholder_ = makePlaceholder(this);
    stack_->addWidget(placeholder_);
    listenTo(state_, ReaderViewModel::kAspects | StateAspect::people, this, [this](StateAspects aspects) { onChanged(aspects); });
    connect(commands_.action(QStringLiteral("browser")), &QAction::triggered, this, [this] {
        if (reader_)
            fireAndForget(reader_->openInBrowser(), QStringLiteral("Tarayıcıda açma"));
    });
    follow();
    if (engine_.webWarm()) {
        endPrepare();
    } else {
        engine_.whenWebWarm(this, [this] {
            if (prepare_ != Prepare::idle)
                return;
            prepare_ = Prepare::build;
            QTimer::singleShot(0, this, &ReaderPane::prepareStep);
        });
    }
}

void ReaderPane::prepareStep()
{
    switch (prepare_) {
    case Prepare::build: {
        // The engine's view, warmed, goes into the reader's body with it, an empty body set
        // into its page as a mail's is. The body is taller than any pane: the column shows its
        // scroll bar, as it does for most HTML mails, so the first one opened is laid out at the
        // width the reader already has (its scroll bar's arrival re-wrapped every text of the
        // column and gave the engine's view a new size, a new frame buffer drawn whole).
        MailItem empty;
        empty.hasBody = true;
        empty.bodyHtml = QStringLiteral("<p>&nbsp;</p>").repeated(kPreparedParagraphs);
        spare_ = new MailReader(state_, services_, commands_, engine_, empty, stack_);
        stack_->addWidget(spare_);
        prepare_ = Prepare::fill;
        QTimer::singleShot(0, this, &ReaderPane::prepareStep);
        return;
    }
    case Prepare::fill:
        // Drawn once its body is in and measured, so the column's height and scroll bar are
        // the ones the first mail finds.
        prepare_ = Prepare::draw;
        connect(spare_, &MailReader::bodyShown, this, [this] {
            QTimer::singleShot(0, this, &ReaderPane::prepareStep);
        }, Qt::SingleShotConnection);
        spare_->redraw();
        return;
    case Prepare::draw: {
        // Drawn where no one sees it: polished, laid out at the pane's size and painted once.
        spare_->resize(stack_->size());
        QPixmap canvas(spare_->size());
        spare_->render(&canvas);
        prepare_ = Prepare::present;
        QTimer::singleShot(0, this, &ReaderPane::prepareStep);
        return;
    }
    case Prepare::present:
        // The window painted whole once, as it looks (the reader is not shown yet): its first
        // paint after the engine's view joined it drew into memory not drawn before (some 700
        // new pages at 1000 x 760, 15-20 ms), on the first click.
        window()->repaint();
        endPrepare();
        return;
    case Prepare::idle:
    case Prepare::done:
        return;
    }
}

void ReaderPane::endPrepare()
{
    if (prepare_ == Prepare::done)
        return;
    prepare_ = Prepare::done;
    Q_EMIT prepared();
}

ReaderPane::~ReaderPane() = default;

void ReaderPane::onChanged(StateAspects aspects)
{
    if (aspects & ReaderViewModel::kAspects)
        follow();
    // A contact added or removed changes whether the sender block offers to add one.
    if (reader_ && (aspects & StateAspect::people))
        reader_->lookUp();
}

void ReaderPane::follow()
{
    const std::optional<MailItem> &selected = state_.list().selected();
    if (!selected) {
        stack_->setCurrentWidget(placeholder_);
        if (reader_) {
            // The reader leaves the stack only once the placeholder is current: taking out
            // the current page would make the stack show another one first.
            stack_->removeWidget(reader_);
            reader_->deleteLater();
            reader_ = nullptr;
        }
        return;
    }
    if (reader_) {
        // Another mail goes into the same reader, afresh: making a reader of its own per mail
        // (its widgets polished, shown, the old ones deleted) was most of the window's work
        // in opening a mail.
        if (selected->id != reader_->mailId())
            reader_->showAnother(*selected);
        else
            reader_->setMail(*selected);
        stack_->setCurrentWidget(reader_);
        reader_->redraw();
        return;
    }
    if (spare_) {
        reader_ = std::exchange(spare_, nullptr);
        reader_->showAnother(*selected);
    } else {
        reader_ = new MailReader(state_, services_, commands_, engine_, *selected, stack_);
        stack_->addWidget(reader_);
    }
    // A step of the reader built ahead still to come has nothing left to do.
    endPrepare();
    connect(reader_, &MailReader::bodyShown, this, [this] {
        if (reader_)
            Q_EMIT bodyShown(reader_->mailId());
    });
    stack_->setCurrentWidget(reader_);
    stack_->layout()->activate();
    reader_->redraw();
}
