#include "ui/reader/mail_reader.h"

#include "core/async.h"
#include "core/failure.h"
#include "core/neutral_name.h"
#include "platform/file_actions.h"
#include "platform/opener.h"
#include "state/app_state.h"
#include "state/latest_read.h"
#include "render/mail_html_normalizer.h"
#include "ui/mail_view/html_preview.h"
#include "ui/mail_view/linkified_text.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/mail_view/pool_task.h"
#include "ui/reader/attachment_chip.h"
#include "ui/reader/browser_page.h"
#include "ui/reader/image_preview.h"
#include "ui/reader/insight_card.h"
#include "ui/reader/mail_link.h"
#include "ui/reader/reader_label.h"
#include "ui/reader/reader_toolbar.h"
#include "ui/reader/sender_block_view.h"
#include "ui/reader/thread_section.h"
#include "ui/reader/translation_bar.h"
#include "ui/screen_timings.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/web/inline_image_budget.h"
#include "ui/web/mail_web_host.h"
#include "ui/web/mail_web_page_text.h"
#include "ui/web/mail_web_view.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/flow_layout.h"
#include "ui/window_services.h"

#include <QAction>
#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kMarginH = 24;
constexpr int kMarginTop = 16;
constexpr int kMarginBottom = 32;
// A normalised body above this many characters has its card markup made on the pool. A top
// (a newsletter's is some 22,000 characters) stays on the window's thread, well under a
// millisecond: on the pool it waited behind the wholes being normalised there, up to 60 ms.
constexpr qsizetype kCardOnPoolLength = 100'000;

// Secondary text: the style sheet's muted colour.
void setMuted(QWidget *widget)
{
    setStyleProperty(widget, "muted", true);
}

} // namespace

MailReader::MailReader(AppState &state, WindowServices &services, WindowCommands &commands, MailHtmlEngine &engine, MailItem mail,
                       QWidget *parent)
    : QWidget(parent), state_(state), services_(services), engine_(engine), model_(state, std::move(mail)),
      conversationRead_(new LatestRead(std::chrono::milliseconds(0), this)), toolbar_(new ReaderToolbar(commands, this)),
      scroll_(new QScrollArea(this)), memoryRelease_(new QTimer(this))
{
    setObjectName(QStringLiteral("mail-reader"));
    memoryRelease_->setSingleShot(true);
    memoryRelease_->setInterval(ScreenTimings::current().memoryRelease);
    connect(memoryRelease_, &QTimer::timeout, this, [this] { runTask(releaseMemory(), QStringLiteral("Bellek")); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    auto *divider = new QFrame(this);
    divider->setProperty("role", QStringLiteral("divider"));
    divider->setFixedHeight(1);
    layout->addWidget(divider);
    layout->addWidget(scroll_, 1);

    scroll_->setObjectName(QStringLiteral("reader-scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll_);
    content->setObjectName(QStringLiteral("reader-content"));
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(kMarginH, kMarginTop, kMarginH, kMarginBottom);
    column_->setSpacing(14);
    scroll_->setWidget(content);
    // Every text of the column can be selected where it stands; the whole column is copied as
    // text through its menu or Ctrl+Shift+C.
    content->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *copyAll = new QAction(QStringLiteral("Tümünü metin olarak kopyala"), content);
    copyAll->setObjectName(QStringLiteral("reader-copy-all"));
    copyAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    copyAll->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    content->addAction(copyAll);
    connect(copyAll, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(contentText()); });

    subject_ = readerTextLabel(content, ThemeMetrics().type.headlineSmall, 600);
    subject_->setObjectName(QStringLiteral("reader-subject"));
    column_->addWidget(subject_);
    sender_ = new SenderBlockView(content);
    connect(sender_, &SenderBlockView::addContactClicked, this, [this] {
        fireAndForget(services_.showContactEditor(this, model_.newContact()), QStringLiteral("Rehbere ekle"));
    });
    column_->addWidget(sender_);
    translationBar_ = new TranslationBar(state_, services_, content);
    column_->addWidget(translationBar_);
    insight_ = new InsightCard(state_, services_, content);
    column_->addWidget(insight_);
    thread_ = new ThreadSection(content);
    column_->addWidget(thread_);
    chips_ = new QWidget(content);
    chips_->setObjectName(QStringLiteral("attachment-chips"));
    chipsLayout_ = new FlowLayout(chips_, 8, 8);
    chipsLayout_->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(chips_);
    attachmentsNote_ = readerTextLabel(content, ThemeMetrics().type.labelMedium);
    attachmentsNote_->setObjectName(QStringLiteral("attachments-note"));
    setMuted(attachmentsNote_);
    attachmentsNote_->hide();
    column_->addWidget(attachmentsNote_);
    attachmentsLoading_ = readerTextLabel(content, ThemeMetrics().type.labelMedium);
    attachmentsLoading_->setObjectName(QStringLiteral("attachments-loading"));
    attachmentsLoading_->setText(QStringLiteral("Ekler yükleniyor…"));
    setMuted(attachmentsLoading_);
    column_->addWidget(attachmentsLoading_);

    // The switch and the remote images' button wrap onto two lines in a narrow pane rather
    // than widen the column past it.
    switchRow_ = new QWidget(content);
    switchRow_->setObjectName(QStringLiteral("body-switch"));
    auto *switchLayout = new FlowLayout(switchRow_, 12, 8);
    switchLayout->setContentsMargins(0, 0, 0, 0);
    switchLayout->setCentersRows(true);
    auto *segments = new QWidget(switchRow_);
    auto *segmentLayout = new QHBoxLayout(segments);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    auto segment = [&](const QString &key, const QString &text, const QString &place) {
        auto *b = new QToolButton(segments);
        b->setObjectName(key);
        b->setText(text);
        b->setAccessibleName(text);
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setProperty("segment", place); // the style sheet rounds the outer corners
        segmentLayout->addWidget(b);
        return b;
    };
    formatted_ = segment(QStringLiteral("body-formatted"), QStringLiteral("Biçimli"), QStringLiteral("first"));
    plain_ = segment(QStringLiteral("body-plain"), QStringLiteral("Düz metin"), QStringLiteral("last"));
    auto *group = new QButtonGroup(switchRow_);
    group->addButton(formatted_);
    group->addButton(plain_);
    switchLayout->addWidget(segments);
    remote_ = new QToolButton(switchRow_);
    remote_->setObjectName(QStringLiteral("remote-images"));
    remote_->setAccessibleName(QStringLiteral("Uzak resimleri göster"));
    remote_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    followTheme(remote_, [button = remote_](const Theme &t) { button->setIcon(themeIcon(QStringLiteral("image"), t.colors.primary)); });
    remote_->setIconSize(QSize(18, 18));
    remote_->setCursor(Qt::PointingHandCursor);
    remote_->setProperty("variant", QStringLiteral("link"));
    switchLayout->addWidget(remote_);
    column_->addWidget(switchRow_);

    spinner_ = new BusySpinner(28, content);
    spinner_->setObjectName(QStringLiteral("body-loading"));
    column_->addWidget(spinner_, 0, Qt::AlignHCenter);
    engineNote_ = readerTextLabel(content, ThemeMetrics().type.labelMedium);
    engineNote_->setObjectName(QStringLiteral("body-engine-note"));
    engineNote_->setText(QStringLiteral("Biçimli görünüm açılamadı; düz metin gösteriliyor."));
    setMuted(engineNote_);
    engineNote_->hide();
    column_->addWidget(engineNote_);
    column_->addWidget(makeBodyView());
    textView_ = new LinkifiedText(content);
    textView_->setPool(engine_.pool());
    textView_->setObjectName(QStringLiteral("body-text"));
    column_->addWidget(textView_);
    MailViewStyle textStyle = textView_->viewStyle();
    textStyle.padding = 0;
    textStyle.lineHeight = 1.5;
    textView_->setViewStyle(textStyle);
    // The plain text lies on the pane's surface in its text colour (the views' palettes; the
    // style sheet names no text colour for them).
    followTheme(textView_, [view = textView_](const Theme &t) {
        MailViewStyle style = view->viewStyle();
        if (style.card == t.colors.surface && style.text == t.colors.onSurface)
            return;
        style.card = t.colors.surface;
        style.text = t.colors.onSurface;
        view->setViewStyle(style);
    });
    // The views paint their own card; the style sheet's text-field frame is not theirs.
    textView_->setProperty("flat", true);
    column_->addStretch(1);

    connect(thread_, &ThreadSection::openRequested, this, [this](qint64 id) {
        for (const MailItem &m : model_.memory().thread)
            if (m.id == id)
                runTask(state_.actions().open(m), QStringLiteral("Yazışmadan açma"));
    });
    connect(formatted_, &QToolButton::clicked, this, [this] {
        model_.memory().showHtml = true;
        redraw();
    });
    connect(plain_, &QToolButton::clicked, this, [this] {
        model_.memory().showHtml = false;
        redraw();
    });
    connect(remote_, &QToolButton::clicked, this, [this] {
        model_.memory().allowRemote = true;
        // The button goes with the images shown: the keyboard's focus stays on its row.
        if (remote_->hasFocus())
            formatted_->setFocus(Qt::OtherFocusReason);
        redraw();
    });
    connect(textView_, &MailTextView::linkActivated, this, &MailReader::followLink);
    lookUp();
}

MailWebView *MailReader::makeBodyView()
{
    htmlView_ = engine_.web().makeView(scroll_->widget());
    htmlView_->setObjectName(QStringLiteral("body-html"));
    htmlView_->followScroll(scroll_);
    connect(htmlView_, &MailWebView::linkActivated, this, &MailReader::followLink);
    connect(htmlView_, &MailWebView::firstScreenShown, this, &MailReader::bodyShown);
    connect(htmlView_, &MailWebView::firstScreenShown, this, &MailReader::startWhole);
    // The pause before the memory goes back counts from the long body's first screen: a body
    // still waiting for the engine (its warm-up) is not in the page yet.
    connect(htmlView_, &MailWebView::firstScreenShown, this, [this] {
        if (std::exchange(releaseOnShown_, false))
            memoryRelease_->start();
    });
    connect(htmlView_, &MailWebView::engineFailed, this, &MailReader::fallBackToText);
    return htmlView_;
}

QCoro::Task<> MailReader::releaseMemory()
{
    const QPointer<MailReader> self(this);
    QCoro::Task<> cache = state_.releaseStoreMemory();
    co_await std::move(cache);
    // The C heap's pages once the cache's are free among them.
    if (self)
        engine_.releaseFreeHeap();
}

void MailReader::followLink(const QString &href, const QString &text)
{
    runTask(openLink(href, text), QStringLiteral("Bağlantı"));
}

void MailReader::lookUp()
{
    // The read starts from this reader's own timer, so the state it names outlives it.
    MailLookups *lookups = &state_.lookups();
    const MailItem mail = model_.mail();
    conversationRead_->request<MailConversation>(
        [lookups, mail](LatestRead::Ticket ticket) { return lookups->conversation(mail, ticket); },
        [this](MailConversation found) {
            model_.apply(found);
            updateConversation();
        });
}

void MailReader::updateConversation()
{
    buildSender();
    thread_->setVisible(model_.showThread());
    if (model_.showThread())
        thread_->applyModel(model_);
}

MailReader::~MailReader() = default;

void MailReader::runTask(QCoro::Task<> task, const QString &context)
{
    fireAndForget(std::move(task), context);
}

void MailReader::setMail(MailItem mail)
{
    model_.setMail(std::move(mail));
}

int MailReader::innerWidth() const
{
    return std::max(0, scroll_->viewport()->width() - 2 * kMarginH);
}

void MailReader::redraw()
{
    if (const QList<AttachmentInfo> inlineInfos = model_.startInlineLoading(); !inlineInfos.isEmpty())
        runTask(loadInline(inlineInfos), QStringLiteral("Satır içi resimler"));
    toolbar_->showSnapshot(model_.toolbar());
    subject_->setText(model_.subject());
    translationBar_->setVisible(model_.translationEntry() != nullptr);
    translationBar_->showMail(model_.mail());
    insight_->showMail(model_.mail());
    updateConversation();
    updateChips();
    updateBody();
    updateSwitchRow();
}

void MailReader::buildSender()
{
    sender_->showBlock(model_.senderBlock(innerWidth()));
}

void MailReader::updateChips()
{
    const QList<AttachmentInfo> files = model_.chips();
    chips_->setVisible(!files.isEmpty());
    attachmentsLoading_->setVisible(model_.attachmentsLoading());
    const QString note = model_.chipsNote();
    attachmentsNote_->setText(note);
    attachmentsNote_->setVisible(!note.isEmpty());
    const QString key = AttachmentInfo::encodeList(files);
    if (key == shownChips_)
        return;
    shownChips_ = key;
    while (QLayoutItem *item = chipsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const AttachmentInfo &info : files) {
        auto *chip = new AttachmentChip(info, chips_);
        connect(chip, &AttachmentChip::openRequested, this, [this, info] { runTask(openAttachment(info), QStringLiteral("Ek açma")); });
        connect(chip, &AttachmentChip::saveRequested, this, [this, info] { runTask(saveAttachment(info), QStringLiteral("Ek kaydetme")); });
        chipsLayout_->addWidget(chip);
    }
}

void MailReader::updateSwitchRow()
{
    const BodyChoice body = model_.body();
    switchRow_->setVisible(body.switchRow);
    formatted_->setChecked(model_.memory().showHtml);
    plain_->setChecked(!model_.memory().showHtml);
    const QString remote = model_.remoteButtonText(blocked_);
    remote_->setVisible(!remote.isEmpty());
    if (!remote.isEmpty()) { // hidden without one, keeping a name
        remote_->setText(remote);
        remote_->setAccessibleName(remote);
    }
}

void MailReader::updateBody()
{
    BodyChoice body = model_.body();
    if (engineFailed_ && body.kind == BodyChoice::Kind::html) {
        body.kind = BodyChoice::Kind::text;
        body.text = model_.plainAlternative();
    }
    engineNote_->setVisible(engineFailed_ && body.kind == BodyChoice::Kind::text);
    spinner_->setVisible(body.kind == BodyChoice::Kind::loading);
    htmlView_->setVisible(body.kind == BodyChoice::Kind::html);
    textView_->setVisible(body.kind == BodyChoice::Kind::text);
    // The body is fitted to the width its view has now: lay the column out first.
    scroll_->widget()->layout()->activate();
    BodyKey key{body.kind, {}, 0, false};
    if (body.kind == BodyChoice::Kind::html) {
        key.content = model_.html();
        key.inlineCount = int(model_.memory().inlineImages.size());
        key.allowRemote = model_.memory().allowRemote;
        key.widthClass = MailHtmlEngine::widthClass(innerWidth());
    } else if (body.kind == BodyChoice::Kind::text) {
        key.content = body.text;
    }
    if (bodyKnown_ && key == shownBody_)
        return;
    bodyKnown_ = true;
    shownBody_ = key;
    const int generation = nextGeneration();
    wholeAfterTop_ = nullptr;
    if (body.kind == BodyChoice::Kind::text) {
        ++bodyShows_;
        textView_->setText(body.text);
        Q_EMIT bodyShown();
    } else if (body.kind == BodyChoice::Kind::html) {
        wholeShown_ = false;
        // A large body's preparation is a few regular-expression passes over megabytes: on the
        // pool, so opening the mail never holds the window up. Its first screen comes from its
        // top alone, prepared and normalised in one job that goes first: waiting for the whole's
        // preparation cost a 5 MB mail's first screen some 100 ms.
        if (key.content.size() > MailHtmlEngine::kInlineLength) {
            wholeAfterTop_ = [this, html = key.content, images = model_.memory().inlineImages, allowRemote = key.allowRemote, generation] {
                runTask(prepareOnPool(html, images, allowRemote, generation), QStringLiteral("E-posta hazırlama"));
            };
            runTask(showTop(key.content, model_.memory().inlineImages, key.allowRemote, innerWidth(), generation),
                    QStringLiteral("E-posta gösterimi"));
        } else {
            showPrepared(prepareHtml(key.content, model_.memory().inlineImages, key.allowRemote, InlineAs::contentId), generation);
        }
    }
}

QCoro::Task<> MailReader::prepareOnPool(QString html, InlineImages images, bool allowRemote, int generation)
{
    const QPointer<MailReader> self(this);
    const RenderTicket ticket{liveGeneration_, generation};
    // Behind the top on the other pool: the first-screen pool never waits for a whole body.
    auto job = onPool<PreparedHtml>(engine_.pool(), [html, images, allowRemote, ticket] {
        if (!ticket.wanted())
            return PreparedHtml{};
        return prepareHtml(html, images, allowRemote, InlineAs::contentId);
    });
    PreparedHtml prepared = co_await std::move(job);
    if (!self)
        co_return;
    showPrepared(std::move(prepared), generation);
}

void MailReader::showPrepared(PreparedHtml prepared, int generation)
{
    if (generation != generation_)
        return;
    ++bodyShows_;
    blocked_ = prepared.blocked;
    runTask(showNormalized(std::move(prepared.html), model_.memory().inlineImages, model_.memory().allowRemote, innerWidth(),
                           generation),
            QStringLiteral("E-posta gösterimi"));
    updateSwitchRow();
}

QCoro::Task<> MailReader::showNormalized(QString prepared, InlineImages images, bool allowRemote, int width, int generation)
{
    const QPointer<MailReader> self(this);
    auto normalizing = engine_.normalize(std::move(prepared), width, RenderTicket{liveGeneration_, generation});
    QString body = co_await std::move(normalizing);
    if (!self || generation != generation_)
        co_return;
    wholeShown_ = true;
    auto showing = showBodyPage(std::move(body), std::move(images), allowRemote, generation);
    co_await std::move(showing);
}

QCoro::Task<> MailReader::showTop(QString html, InlineImages images, bool allowRemote, int width, int generation)
{
    const QPointer<MailReader> self(this);
    const int widthClass = MailHtmlEngine::widthClass(width);
    const RenderTicket ticket{liveGeneration_, generation};
    auto normalizing = onPool<std::optional<QString>>(engine_.firstScreenPool(), [html, images, allowRemote, widthClass, ticket]() -> std::optional<QString> {
        if (!ticket.wanted())
            return std::nullopt;
        const std::optional<QString> top = html_preview::topOf(html);
        if (!top)
            return std::nullopt;
        return normalizeMailHtml(prepareHtml(*top, images, allowRemote, InlineAs::contentId).html, widthClass,
                                 [&ticket] { return !ticket.wanted(); });
    });
    std::optional<QString> body = co_await std::move(normalizing);
    if (!self || generation != generation_ || wholeShown_)
        co_return;
    if (!body) {
        startWhole(); // no top to wait for
        co_return;
    }
    auto showing = showBodyPage(std::move(*body), std::move(images), allowRemote, generation);
    co_await std::move(showing);
}

QCoro::Task<> MailReader::showBodyPage(QString normalized, InlineImages images, bool allowRemote, int generation)
{
    const auto card = [allowRemote, images](QString body) {
        if (allowRemote)
            body = mailweb::routeRemoteImages(body);
        return mailweb::cardBody(body, images);
    };
    const bool longBody = normalized.size() > MailHtmlEngine::kInlineLength;
    const bool shortBody = normalized.size() <= kCardOnPoolLength;
    if (shortBody && !mailweb::hasInlineImages(normalized)) {
        htmlView_->showBody(card(std::move(normalized)), MailPageStyle::forReader(), std::move(images), allowRemote);
        releaseOnShown_ = longBody;
        co_return;
    }
    // Tagging, routing and escaping a long body are passes over megabytes, and the inline images'
    // headers are read for their budget: on a pool (a short body's on the first screen's).
    const QPointer<MailReader> self(this);
    const RenderTicket ticket{liveGeneration_, generation};
    QThreadPool *pool = shortBody ? engine_.firstScreenPool() : engine_.pool();
    auto making = onPool<mailweb::CardBody>(pool, [card, normalized, ticket] {
        return ticket.wanted() ? card(normalized) : mailweb::CardBody{};
    });
    mailweb::CardBody made = co_await std::move(making);
    if (!self || generation != generation_)
        co_return;
    htmlView_->showBody(std::move(made), MailPageStyle::forReader(), std::move(images), allowRemote);
    releaseOnShown_ = longBody;
}

void MailReader::startWhole()
{
    if (std::function<void()> whole = std::exchange(wholeAfterTop_, nullptr))
        whole();
}

void MailReader::fallBackToText()
{
    if (engineFailed_)
        return;
    engineFailed_ = true;
    bodyKnown_ = false;
    updateBody();
    updateSwitchRow();
}

QCoro::Task<> MailReader::loadInline(QList<AttachmentInfo> infos)
{
    const Visit self(this);
    auto fetch = state_.actions().inlineParts(model_.mail(), infos);
    const QList<std::optional<QByteArray>> got = co_await std::move(fetch);
    if (!self.live())
        co_return;
    bool any = false;
    for (qsizetype i = 0; i < infos.size() && i < got.size(); ++i) {
        if (!got[i])
            continue;
        model_.memory().inlineImages.insert(infos[i].cid, InlineImage{*got[i], infos[i].mime});
        any = true;
    }
    if (any)
        redraw();
}

QCoro::Task<> MailReader::openLink(QString url, QString text)
{
    const Visit self(this);
    auto opening = openMailLink(services_, this, std::move(url), std::move(text), [self] { return self.live(); });
    co_await std::move(opening);
}

QCoro::Task<std::optional<QByteArray>> MailReader::fetchAttachment(AttachmentInfo info)
{
    auto fetch = state_.actions().attachment(model_.mail(), info);
    try {
        QByteArray bytes = co_await std::move(fetch);
        co_return bytes;
    } catch (...) {
        co_return std::nullopt; // AppState reported it
    }
}

QCoro::Task<> MailReader::openAttachment(AttachmentInfo info)
{
    const Visit self(this);
    auto fetch = fetchAttachment(info);
    const std::optional<QByteArray> fetched = co_await std::move(fetch);
    if (!fetched || !self.live())
        co_return;
    const QByteArray bytes = *fetched;
    if (!ReaderViewModel::previewable(info)) {
        auto opening = openWritten(info.filename, bytes, true);
        co_await std::move(opening);
        co_return;
    }
    ImagePreviewRequest request;
    request.name = info.filename;
    request.bytes = bytes;
    const QPointer<MailReader> reader(this);
    request.save = [reader, info] {
        if (reader)
            reader->runTask(reader->saveAttachment(info), QStringLiteral("Ek kaydetme"));
    };
    request.openExternally = [reader, info, bytes] {
        if (reader)
            reader->runTask(reader->openWritten(info.filename, bytes, false), QStringLiteral("Ek açma"));
    };
    auto preview = showImagePreview(this, engine_.pool(), std::move(request));
    co_await std::move(preview);
}

QCoro::Task<> MailReader::openWritten(QString name, QByteArray bytes, bool report, bool ownPage)
{
    const Visit self(this);
    WindowServices &services = services_;
    FileOpen outcome = FileOpen::failed;
    try {
        auto writing = writeTemp(name, bytes);
        const QString file = co_await std::move(writing);
        if (!self.live())
            co_return;
        if (ownPage) {
            outcome = services.opener().openLocalFile(file) ? FileOpen::opened : FileOpen::failed;
        } else {
            auto opening = openFile(services.opener(), file);
            outcome = co_await std::move(opening);
        }
    } catch (...) {
        outcome = FileOpen::failed;
    }
    // A file the user chose not to open is no failure.
    if (outcome == FileOpen::failed && report && self.live())
        services.showNotice(neutralName(name) + QStringLiteral(" açılamadı"));
}

QCoro::Task<> MailReader::saveAttachment(AttachmentInfo info)
{
    const Visit self(this);
    WindowServices &services = services_;
    auto fetch = fetchAttachment(info);
    const std::optional<QByteArray> bytes = co_await std::move(fetch);
    if (!bytes || !self.live())
        co_return;
    std::optional<QString> path;
    QString failure;
    try {
        auto saving = saveAs(services.opener(), info.filename, *bytes);
        path = co_await std::move(saving);
    } catch (const Failure &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self.live())
        co_return;
    if (!failure.isEmpty())
        services.showNotice(QStringLiteral("Kaydedilemedi: ") + failure);
    else if (path)
        services.showNotice(QStringLiteral("Kaydedildi: ") + *path);
}

QCoro::Task<> MailReader::openInBrowser()
{
    const Visit self(this);
    const MailItem mail = model_.mail();
    const InlineImages images = model_.memory().inlineImages;
    const bool allowRemote = model_.memory().allowRemote;
    // The page parses the whole body: on the pool, as the body view's own preparation.
    auto building = onPool<QByteArray>(engine_.pool(), [mail, images, allowRemote] {
        return browserPage(mail, images, allowRemote).toUtf8();
    });
    const QByteArray page = co_await std::move(building);
    if (!self.live() || page.isEmpty())
        co_return;
    // Written as an attachment is; its result is not reported. The page is ours, built without
    // anything that runs: an HTML file, but not one to ask about.
    auto opening = openWritten(browserPageName(mail), page, false, true);
    co_await std::move(opening);
}

int MailReader::nextGeneration()
{
    liveGeneration_->store(++generation_, std::memory_order_relaxed);
    return generation_;
}

void MailReader::showAnother(MailItem mail)
{
    // What a new reader would start with; the steps still running for the mail before see the
    // visit change and stop (Visit), the body's by its generation.
    ++visit_;
    nextGeneration();
    // The body view is made anew, as for a new reader (its engine view handed on).
    const int at = column_->indexOf(htmlView_);
    const bool visible = htmlView_->isVisibleTo(scroll_->widget());
    // The new view keeps the last body's height until its own is measured: a column that lost
    // its scroll bar for the moment was laid out again at another width twice per mail (every
    // text re-wrapped, and the engine's view sized anew: a new frame buffer drawn whole).
    const int height = htmlView_->height();
    htmlView_->release();
    // Later: this may run inside one of the view's own signals.
    htmlView_->disconnect(this);
    column_->removeWidget(htmlView_);
    htmlView_->hide();
    htmlView_->deleteLater();
    column_->insertWidget(at, makeBodyView());
    htmlView_->setVisible(visible);
    if (visible)
        htmlView_->setFixedHeight(height);
    model_.showAnother(std::move(mail));
    bodyKnown_ = false;
    shownBody_ = {};
    blocked_ = 0;
    engineFailed_ = false;
    wholeShown_ = false;
    wholeAfterTop_ = nullptr;
    releaseOnShown_ = false;
    thread_->setExpanded(false);
    scroll_->verticalScrollBar()->setValue(0);
    lookUp();
}

MailReader::Visit::Visit(MailReader *reader) : reader_(reader), visit_(reader->visit_) {}

bool MailReader::Visit::live() const
{
    return reader_ && reader_->visit_ == visit_;
}

QString MailReader::contentText() const
{
    return model_.contentText(innerWidth(), thread_->expanded());
}

void MailReader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    buildSender();
    // A body whose mail reads its width in @media is normalised again for the new class.
    if (bodyKnown_ && shownBody_.kind == BodyChoice::Kind::html && shownBody_.widthClass != MailHtmlEngine::widthClass(innerWidth()))
        updateBody();
}
