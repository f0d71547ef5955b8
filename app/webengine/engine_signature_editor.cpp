/*
 * Runs a rich-text signature editor in a web engine view under a native toolbar. Loading cleans
 * the signature and builds the page on a pool, swapping pictures for short addresses, then serves
 * it from a profile of its own. Messages from the page come over a web channel to take(), which
 * feeds the view model; follow() paints the toolbar from that model, and command() sends script
 * the other way. HTML leaving the editor first gets its pictures back as data: URIs. The editor
 * may be destroyed during a co_await, so coroutines check a QPointer before they touch it again.
 */
#include "webengine/engine_signature_editor.h"

#include "core/async.h"
#include "core/failure.h"
#include "core/pool_task.h"
#include "core/timed_wait.h"
#include "signature/signature_image.h"
#include "signature/signature_sanitize.h"
#include "ui/signature/signature_editor_page.h"
#include "ui/signature/signature_theme.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/web/mail_web_host.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/window_overlay.h"
#include "webengine/mail_web_page.h"
#include "webengine/mail_web_profile.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidgetAction>
#include <qcoro/qcorosignal.h>

namespace {

// The ampersand goes first, or the entities made by the later steps would be escaped again: a"b
// would end as a&amp;quot;b. The single quote is left alone, so the result belongs in a
// double-quoted attribute.
QString escapeAttribute(QString s)
{
    return s.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"))
        .replace(QLatin1Char('"'), QLatin1String("&quot;"));
}

// Adds the single quote and the slash to what escapeAttribute() covers. The entities added here
// contain neither character, so nothing is escaped twice.
QString escapeText(const QString &s)
{
    return escapeAttribute(s).replace(QLatin1Char('\''), QLatin1String("&#39;")).replace(QLatin1Char('/'), QLatin1String("&#47;"));
}

// The colour button's face: the text-colour glyph over a bar in the colour at the caret.
QIcon colourFace(const QColor &ink, const QColor &bar)
{
    // 48 by 48 device pixels at ratio 2, so the drawing below works in 24 by 24 logical units: the
    // glyph takes rows 0 to 18 and the bar rows 19 to 22.
    QPixmap pixmap(QSize(24, 24) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintIcon(p, QRectF(3, 0, 18, 18), QStringLiteral("format-color-text"), ink);
    p.fillRect(QRectF(3, 19, 18, 3), bar);
    return QIcon(pixmap);
}

// "Bağlantı ekle": the address and the text shown; none when cancelled.
QCoro::Task<std::optional<std::pair<QString, QString>>> askLink(QWidget *context, QString selected)
{
    auto *overlay = new WindowOverlay(context, OverlayOptions{false, true});
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("signature-link-dialog"));
    panel->setProperty("role", QStringLiteral("dialog"));
    panel->setFixedWidth(380);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("Bağlantı ekle"), panel);
    title->setFont(Theme::font(ThemeMetrics().type.titleMedium));
    layout->addWidget(title);
    auto *addressLabel = new QLabel(QStringLiteral("Adres"), panel);
    layout->addWidget(addressLabel);
    auto *address = new QLineEdit(panel);
    address->setObjectName(QStringLiteral("signature-link-address"));
    address->setAccessibleName(QStringLiteral("Adres"));
    address->setPlaceholderText(QStringLiteral("https://www.ornek.com.tr ya da ad@ornek.com.tr"));
    layout->addWidget(address);
    auto *textLabel = new QLabel(QStringLiteral("Görünen metin"), panel);
    layout->addWidget(textLabel);
    auto *text = new QLineEdit(selected, panel);
    text->setObjectName(QStringLiteral("signature-link-text"));
    text->setAccessibleName(QStringLiteral("Görünen metin"));
    layout->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Vazgeç"), panel);
    cancel->setObjectName(QStringLiteral("signature-link-cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto *add = new QPushButton(QStringLiteral("Ekle"), panel);
    add->setObjectName(QStringLiteral("signature-link-add"));
    buttons->addWidget(cancel);
    buttons->addWidget(add);
    layout->addLayout(buttons);
    // The overlay's result code carries the answer: 1 from the button or Enter in the address
    // field, 0 from cancel. Whatever else ends the overlay counts as cancelled below.
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->done(0); });
    QObject::connect(add, &QPushButton::clicked, overlay, [overlay] { overlay->done(1); });
    QObject::connect(address, &QLineEdit::returnPressed, overlay, [overlay] { overlay->done(1); });
    // Shared between the finished handler and this coroutine: the handler copies the texts while
    // the line edits still exist, so nothing here reads a widget after the wait.
    auto chosen = std::make_shared<std::pair<QString, QString>>();
    // The panel is the connection's context because it owns both line edits; once it is destroyed
    // the handler can no longer run and read them.
    QObject::connect(overlay, &WindowOverlay::finished, panel, [chosen, address, text](int) {
        *chosen = {address->text(), text->text()};
    });
    overlay->setMaximumContentSize(QSize(380, 300));
    overlay->setContent(panel);
    address->setFocus(Qt::OtherFocusReason);
    auto waiting = overlay->open();
    const int result = co_await std::move(waiting);
    // A blank address still comes back as a pair when the result is 1; insertLink() is what drops
    // it.
    if (result != 1)
        co_return std::nullopt;
    co_return *chosen;
}

// The editor page's text and the pictures its HTML names by short addresses, made on the pool.
struct WysiwygPageParts {
    QString page;
    SignaturePagePictures pictures;
};

// The page's HTML with its pictures as data: URIs again; a long text on the pool.
QCoro::Task<QString> withWysiwygPictures(SignaturePagePictures pictures, QString html)
{
    constexpr qsizetype kOnPoolFrom = 64 * 1024; // characters of the pictures
    // HTML that names none of the held pictures comes back as it is, without a trip to the pool.
    if (!pictures.heldIn(html))
        co_return html;
    if (pictures.size() < kOnPoolFrom)
        co_return pictures.putBack(html);
    // The job owns its pictures and text by move and touches nothing of the editor, so it can
    // finish even when the editor is gone.
    auto restoring = runOnPool<QString>(signatureUiPool(), [pictures = std::move(pictures), html = std::move(html)] { return pictures.putBack(html); });
    co_return co_await std::move(restoring);
}

} // namespace

// The editor is also the QObject parent, so the bridge is destroyed with it.
SignatureEditorBridge::SignatureEditorBridge(EngineSignatureWysiwyg *editor) : QObject(editor), editor_(editor) {}

// The page's way into the program: its script calls this on the channel object registered as
// "bridge", and the message goes on to take().
void SignatureEditorBridge::post(const QVariantMap &message)
{
    if (editor_)
        editor_->take(message);
}

EngineSignatureWysiwyg::EngineSignatureWysiwyg(const QString &initialHtml, WindowServices *services, QWidget *parent)
    : SignatureWysiwyg(parent), services_(services), initialHtml_(initialHtml)
{
    setObjectName(QStringLiteral("signature-wysiwyg"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("signature-wysiwyg-toolbar"));
    buildToolbar(bar);
    layout->addWidget(bar);
    auto *box = new QFrame(this);
    box->setObjectName(QStringLiteral("signature-wysiwyg-box"));
    // A stacked layout shows the first widget added, so the spinner stays in front until follow()
    // brings up the error text or the web view.
    stack_ = new QStackedLayout(box);
    stack_->setContentsMargins(1, 1, 1, 1);
    auto *waiting = new QWidget(box);
    auto *waitingLayout = new QVBoxLayout(waiting);
    spinner_ = new BusySpinner(28, waiting);
    waitingLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    stack_->addWidget(waiting);
    errorText_ = new QLabel(box);
    errorText_->setObjectName(QStringLiteral("signature-wysiwyg-error"));
    // Error texts can come from exceptions; plain text keeps characters such as < from being read
    // as markup.
    errorText_->setTextFormat(Qt::PlainText);
    errorText_->setWordWrap(true);
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setContentsMargins(16, 16, 16, 16);
    stack_->addWidget(errorText_);
    layout->addWidget(box, 1);
    // Needs the toolbar's widgets and the stack, so it comes after both are built; it puts the
    // model's starting state on them.
    follow();
    // Started on the next turn, so the owner has connected to unavailable first.
    QTimer::singleShot(0, this, &EngineSignatureWysiwyg::start);
}

EngineSignatureWysiwyg::~EngineSignatureWysiwyg()
{
    // The page goes before its profile, and the profile with its gate before this.
    delete view_.data();
    // The page is a child of the view and went with it above. Left to the normal order of
    // destruction, this member would go before the view, since the QWidget base deletes its
    // children after the members are gone.
    profile_.reset();
}

QWebEngineView *EngineSignatureWysiwyg::engineView() const
{
    return view_.data();
}

MailWebPage *EngineSignatureWysiwyg::page() const
{
    // The cast holds because load() sets view_ after giving the view its MailWebPage; before that,
    // this returns null.
    return view_ ? static_cast<MailWebPage *>(view_->page()) : nullptr;
}

void EngineSignatureWysiwyg::start()
{
    if (!supported()) {
        fail(QStringLiteral("Qt WebEngine web bileşeni bu bilgisayarda başlatılamadı"));
        return;
    }
    fireAndForget(load(), QStringLiteral("İmza düzenleyici"));
}

// Prepares the page's text on the pool, then builds profile, page, channel and view on the
// widget's own thread and starts the load. It does not make the editor ready: that waits for the
// page's first html message in take().
QCoro::Task<> EngineSignatureWysiwyg::load()
{
    QPointer<EngineSignatureWysiwyg> self(this);
    // Cleaning a signature with its pictures parses megabytes: on the pool, as the page's text,
    // with the pictures set aside (the page names them by short addresses).
    QString initial = std::move(initialHtml_);
    // A moved-from string has no promised content, so it is emptied explicitly.
    initialHtml_.clear();
    auto preparing = runOnPool<WysiwygPageParts>(signatureUiPool(), [initial = std::move(initial)] {
        WysiwygPageParts parts;
        // Cleaning comes before setAside(), so just the pictures that survive it are kept and
        // served. Each page gets a new nonce.
        const QString shown = parts.pictures.setAside(sanitizeSignatureHtml(initial));
        parts.page = sigweb::editorPage(shown, sigweb::newNonce());
        return parts;
    });
    WysiwygPageParts parts;
    try {
        parts = co_await std::move(preparing);
    } catch (const std::exception &e) {
        // The editor may have been destroyed while the pool worked, in which case there is nobody
        // left to tell.
        if (self)
            self->fail(failureText(e));
        co_return;
    }
    if (!self)
        co_return;
    if (parts.page.isEmpty()) {
        fail(QStringLiteral("İmza sayfası hazırlanamadı"));
        co_return;
    }
    // Kept for the editor's lifetime: report() and currentHtml() put pictures back from here, and
    // insertImage() adds to it.
    pictures_ = std::move(parts.pictures);
    profile_ = std::make_unique<MailWebProfile>(&signatureUiPool());
    auto *view = new QWebEngineView(this);
    view->setObjectName(QStringLiteral("signature-wysiwyg-view"));
    view->setAccessibleName(QStringLiteral("İmza düzenleyici"));
    auto *page = new MailWebPage(profile_->profile(), view);
    page->setBackgroundColor(Qt::white);
    // This page alone runs script: its own, which the page's policy admits by its nonce.
    QWebEngineSettings *s = page->settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    channel_ = new QWebChannel(page);
    bridge_ = new SignatureEditorBridge(this);
    channel_->registerObject(QStringLiteral("bridge"), bridge_);
    // The main world is where the page's own script runs and where command() sends its scripts.
    // The reads in currentHtml() and insertLink() use the application world, apart from the page's
    // script variables.
    page->setWebChannel(channel_, QWebEngineScript::MainWorld);
    view->setPage(page);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    // Set after setPage(), which page() relies on for its cast. Adding the view to the stack does
    // not bring it forward; the spinner stays until the editor is ready.
    view_ = view;
    stack_->addWidget(view);
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // A successful load changes nothing here, as the page itself reports when it has content.
        if (!ok)
            fail(QStringLiteral("İmza sayfası yüklenemedi"));
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
        // A normal end of the render process is no failure; a crash, a kill or an abnormal exit
        // is.
        if (status != QWebEnginePage::NormalTerminationStatus)
            fail(QStringLiteral("Web bileşeninin işlemi beklenmedik biçimde kapandı"));
    });
    // The page stays served while the editor lives: its pictures are asked for by their
    // addresses whenever the engine shows them again (an undo, a paste inside the page).
    pageUrl_ = profile_->addPage(parts.page, pictures_.images(), false);
    page->expect(pageUrl_);
    page->load(pageUrl_);
}

bool EngineSignatureWysiwyg::eventFilter(QObject *watched, QEvent *event)
{
    // Only compared, never called: the engine's widget is of a type this library cannot check.
    if (watched != pageKeys_.data() || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Esc with a modifier, and Esc without a parent widget to give it to, stay with the page;
    // false lets the event go on to its target.
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || !parentWidget())
        return false;
    // A new event is sent instead of passing on the watched one. sendEvent() delivers it before
    // returning, so it can live on the stack.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(parentWidget(), &escape);
    return true;
}

// Puts the editor in its final failed state: controls off, the error shown, and the owner told
// through unavailable(). The signal comes last, after the model and the widgets agree.
void EngineSignatureWysiwyg::fail(const QString &error)
{
    // The first failure wins. If the page fails to load and its process then ends too, the first
    // message stays and unavailable() is not emitted a second time.
    if (failed_)
        return;
    failed_ = true;
    model_.setReady(false);
    model_.setError(error);
    follow();
    Q_EMIT unavailable();
}

// The model checks and stores the message and says what changed. The first html message also marks
// the editor ready; every html message goes on to report(), and a state message just refreshes the
// toolbar.
void EngineSignatureWysiwyg::take(const QVariantMap &message)
{
    // A failed editor stays failed: a late message must not make it ready again.
    if (failed_)
        return;
    const SignatureWysiwygViewModel::Taken taken = model_.take(message);
    if (taken == SignatureWysiwygViewModel::Taken::html) {
        if (!model_.toolbar().ready) {
            // Before follow(), which enables the controls and shows the web view on the strength
            // of this flag.
            model_.setReady(true);
            // The page keeps Esc to itself: it goes to the dialog around instead.
            if (QWidget *keys = view_ ? view_->focusProxy() : nullptr; keys && keys != pageKeys_) {
                keys->installEventFilter(this);
                pageKeys_ = keys;
            }
            follow();
            Q_EMIT ready();
        }
        report(model_.html());
    } else if (taken == SignatureWysiwygViewModel::Taken::state) {
        follow();
    }
}

// Emits changed() with full data: URIs, at once when the text holds no pictures, otherwise after
// they are put back. Only the newest report may be emitted that way.
void EngineSignatureWysiwyg::report(const QString &pageHtml)
{
    // Guards against overtaking. If report 4 is still on the pool when report 5, without pictures,
    // is emitted at once, then 4 finds reports_ at 5 and is dropped instead of replacing newer
    // text with older.
    const quint64 turn = ++reports_;
    if (!pictures_.heldIn(pageHtml)) {
        Q_EMIT changed(pageHtml);
        return;
    }
    // The lambda takes arguments and captures nothing: a coroutine's parameters are kept in its
    // frame, while captures would die with the temporary lambda at the first suspension.
    fireAndForget([](QPointer<EngineSignatureWysiwyg> self, quint64 turn, QCoro::Task<QString> restoring) -> QCoro::Task<> {
        const QString html = co_await std::move(restoring);
        if (self && self->reports_ == turn)
            Q_EMIT self->changed(html);
    }(this, turn, withWysiwygPictures(pictures_, pageHtml)), QStringLiteral("İmza düzenleyici"));
}

// Asks the page for its HTML now instead of trusting the last report, which may lag behind the
// typing. It falls back to the model's text when the page is not ready or gives no usable answer,
// and returns an empty string when the editor is destroyed meanwhile.
QCoro::Task<QString> EngineSignatureWysiwyg::currentHtml()
{
    QPointer<EngineSignatureWysiwyg> self(this);
    ++reports_; // a report still on its way is older than what this gives
    if (!isReady() || !view_) {
        auto restoring = withWysiwygPictures(pictures_, model_.html());
        co_return co_await std::move(restoring);
    }
    // Shared with the script's callback, which may run after the wait below has given up and this
    // coroutine has ended.
    auto answer = std::make_shared<OneShot>();
    auto value = std::make_shared<QVariant>();
    view_->page()->runJavaScript(QStringLiteral("document.body ? document.body.innerHTML : null"), QWebEngineScript::ApplicationWorld,
                                 [answer, value](const QVariant &v) {
                                     *value = v;
                                     answer->fire(true);
                                 });
    // The page answers within a turn or two; a renderer that hangs gives the last report.
    auto waiting = waitForShot(answer.get(), std::chrono::seconds(10));
    co_await std::move(waiting);
    if (!self)
        co_return QString();
    // After a timeout the value is still an invalid variant, and a page without a body answers
    // null; neither is a string. Those and overlong texts are skipped, so the model keeps its last
    // report.
    if (value->typeId() == QMetaType::QString && value->toString().size() <= SignatureWysiwygViewModel::kMaxHtmlLength) {
        // Shaped like the page's own html message, so the answer passes through the same model
        // code as a report.
        QVariantMap message{{QStringLiteral("t"), QStringLiteral("html")}, {QStringLiteral("html"), value->toString()}};
        self->model_.take(message);
    }
    auto restoring = withWysiwygPictures(self->pictures_, self->model_.html());
    QString html = co_await std::move(restoring);
    // Putting the pictures back may have waited on the pool, so the editor is checked once more.
    co_return self ? html : QString();
}

void EngineSignatureWysiwyg::command(const QString &name, const QString &value)
{
    // Commands are dropped, not queued, while the page is not ready.
    if (!isReady() || !view_)
        return;
    view_->page()->runJavaScript(sigweb::commandScript(name, value), QWebEngineScript::MainWorld);
}

QToolButton *EngineSignatureWysiwyg::toolButton(const QString &key, const QString &glyph, const QString &tip)
{
    auto *b = new QToolButton(this);
    b->setObjectName(key);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setProperty("role", QStringLiteral("format"));
    b->setIconSize(QSize(18, 18));
    // A click does not take the keyboard focus from the page, so typing goes on at the caret; the
    // button can still be reached with Tab.
    b->setFocusPolicy(Qt::TabFocus);
    followTheme(b, [b, glyph](const Theme &t) { b->setIcon(themeIcon(glyph, t.colors.onSurfaceVariant)); });
    // follow() enables and disables everything in this list together, so a control left out would
    // stay enabled while the page is not ready.
    controls_.append(b);
    return b;
}

void EngineSignatureWysiwyg::buildToolbar(QWidget *bar)
{
    auto *flow = new FlowLayout(bar, 2, 4);
    font_ = new QComboBox(bar);
    font_->setObjectName(QStringLiteral("signature-font"));
    font_->setAccessibleName(QStringLiteral("Yazı tipi"));
    font_->setPlaceholderText(QStringLiteral("Yazı tipi"));
    font_->setFixedWidth(150);
    connect(font_, &QComboBox::activated, this, [this](int index) {
        if (!filling_ && index >= 0)
            command(QStringLiteral("fontName"), font_->itemText(index));
    });
    controls_.append(font_);
    flow->addWidget(font_);
    size_ = new QComboBox(bar);
    size_->setObjectName(QStringLiteral("signature-size"));
    size_->setAccessibleName(QStringLiteral("Boyut"));
    size_->setPlaceholderText(QStringLiteral("Boyut"));
    size_->setFixedWidth(74);
    connect(size_, &QComboBox::activated, this, [this](int index) {
        // The size comes from the item's data, a number in points, not from the label shown to the
        // user.
        if (!filling_ && index >= 0)
            command(QStringLiteral("fontSizePt"), sigweb::pointsText(size_->itemData(index).toDouble()));
    });
    controls_.append(size_);
    flow->addWidget(size_);
    const auto commandButton = [this, flow](const QString &key, const QString &glyph, const QString &tip, const QString &name) {
        QToolButton *b = toolButton(key, glyph, tip);
        connect(b, &QToolButton::clicked, this, [this, name] { command(name); });
        flow->addWidget(b);
        return b;
    };
    bold_ = commandButton(QStringLiteral("signature-bold"), QStringLiteral("format-bold"), QStringLiteral("Kalın (Ctrl+B)"), QStringLiteral("bold"));
    italic_ = commandButton(QStringLiteral("signature-italic"), QStringLiteral("format-italic"), QStringLiteral("İtalik (Ctrl+I)"), QStringLiteral("italic"));
    underline_ = commandButton(QStringLiteral("signature-underline"), QStringLiteral("format-underlined"), QStringLiteral("Altı çizili (Ctrl+U)"),
                               QStringLiteral("underline"));
    for (QToolButton *b : {bold_, italic_, underline_})
        b->setCheckable(true);
    colour_ = toolButton(QStringLiteral("signature-colour"), QStringLiteral("format-color-text"), QStringLiteral("Yazı rengi"));
    connect(colour_, &QToolButton::clicked, this, &EngineSignatureWysiwyg::openColours);
    flow->addWidget(colour_);
    left_ = commandButton(QStringLiteral("signature-align-left"), QStringLiteral("format-align-left"), QStringLiteral("Sola hizala"), QStringLiteral("justifyLeft"));
    centre_ = commandButton(QStringLiteral("signature-align-center"), QStringLiteral("format-align-center"), QStringLiteral("Ortala"),
                            QStringLiteral("justifyCenter"));
    right_ = commandButton(QStringLiteral("signature-align-right"), QStringLiteral("format-align-right"), QStringLiteral("Sağa hizala"),
                           QStringLiteral("justifyRight"));
    for (QToolButton *b : {left_, centre_, right_})
        b->setCheckable(true);
    QToolButton *image = toolButton(QStringLiteral("signature-insert-image"), QStringLiteral("image"),
                                    QStringLiteral("Resim ekle (büyük görseller otomatik küçültülür)"));
    connect(image, &QToolButton::clicked, this, [this] { fireAndForget(insertImage(), QStringLiteral("Resim ekle")); });
    flow->addWidget(image);
    QToolButton *link = toolButton(QStringLiteral("signature-insert-link"), QStringLiteral("link"), QStringLiteral("Bağlantı ekle"));
    connect(link, &QToolButton::clicked, this, [this] { fireAndForget(insertLink(), QStringLiteral("Bağlantı ekle")); });
    flow->addWidget(link);
    commandButton(QStringLiteral("signature-clear-format"), QStringLiteral("format-clear"), QStringLiteral("Biçimi temizle"), QStringLiteral("removeFormat"));
    commandButton(QStringLiteral("signature-undo"), QStringLiteral("undo"), QStringLiteral("Geri al (Ctrl+Z)"), QStringLiteral("undo"));
    commandButton(QStringLiteral("signature-redo"), QStringLiteral("redo"), QStringLiteral("Yinele (Ctrl+Y)"), QStringLiteral("redo"));
}

// The one place where the model's toolbar state reaches the widgets. The model must be updated
// first, as take() and fail() do.
void EngineSignatureWysiwyg::follow()
{
    toolbar_.apply(model_.toolbar(), [this](const WysiwygToolbarSnapshot &s) {
        for (QWidget *c : std::as_const(controls_))
            c->setEnabled(s.ready);
        // Held while the combo boxes are refilled, so that their handlers do not send a command
        // back to the page for a change that came from it.
        filling_ = true;
        const QStringList fonts = SignatureWysiwygViewModel::fontChoices(s.font);
        // The list is rebuilt just when its length or last entry differs, which spares the combo
        // box a refill as the caret moves through text in the same font.
        if (font_->count() != fonts.size() || (font_->count() && font_->itemText(font_->count() - 1) != fonts.last())) {
            font_->clear();
            for (const QString &f : fonts) {
                font_->addItem(f);
                QFont face(f);
                font_->setItemData(font_->count() - 1, face, Qt::FontRole);
            }
        }
        // No font at the caret, or one not in the list, gives -1, which clears the choice and
        // shows the placeholder.
        font_->setCurrentIndex(s.font.isEmpty() ? -1 : int(fonts.indexOf(s.font)));
        const QList<double> sizes = SignatureWysiwygViewModel::sizeChoices(s.size);
        if (size_->count() != sizes.size()) {
            size_->clear();
            for (double v : sizes)
                size_->addItem(SignatureWysiwygViewModel::sizeLabel(v), v);
        }
        size_->setCurrentIndex(s.size ? int(sizes.indexOf(*s.size)) : -1);
        filling_ = false;
        bold_->setChecked(s.bold);
        italic_->setChecked(s.italic);
        underline_->setChecked(s.underline);
        left_->setChecked(s.align == u"left");
        centre_->setChecked(s.align == u"center");
        right_->setChecked(s.align == u"right");
        // The model's colour has no alpha, so the top byte is set to opaque: 0x0563C1 becomes
        // 0xFF0563C1.
        const QColor bar = QColor::fromRgb(QRgb(0xFF000000u | quint32(s.colour)));
        followThemeLatest(colour_, [b = colour_, bar](const Theme &t) { b->setIcon(colourFace(t.colors.onSurfaceVariant, bar)); });
        // An error takes precedence over a ready page. With neither, the stack is left as it is,
        // on the spinner during loading.
        if (!s.error.isEmpty()) {
            errorText_->setText(QStringLiteral("Görsel düzenleyici açılamadı: ") + s.error);
            stack_->setCurrentWidget(errorText_);
        } else if (s.ready && view_) {
            stack_->setCurrentWidget(view_);
        }
    });
}

void EngineSignatureWysiwyg::openColours()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("signature-colour-menu"));
    // Each opening builds a new menu, which deletes itself on closing; without this they would
    // pile up as children of the editor.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto *grid = new QWidget(menu);
    // Six swatches of 22, five gaps of 6 and two margins of 6 make 174, which fits the 176 given
    // here.
    grid->setFixedWidth(176);
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    int index = 0;
    for (const SignatureWysiwygViewModel::Colour &c : SignatureWysiwygViewModel::colours()) {
        auto *swatch = new QToolButton(grid);
        // Padded to six digits, as a colour with a small red part would otherwise lose its leading
        // zero: 0x0563C1 gives #0563c1, not #563c1.
        const QString hex = QStringLiteral("#%1").arg(c.value, 6, 16, QLatin1Char('0'));
        swatch->setObjectName(QStringLiteral("signature-colour-") + hex.mid(1));
        swatch->setToolTip(c.name);
        swatch->setAccessibleName(c.name);
        swatch->setFixedSize(22, 22);
        swatch->setIconSize(QSize(22, 22));
        QPixmap face(QSize(22, 22) * 2);
        face.setDevicePixelRatio(2);
        face.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixmap is copied into the icon.
            QPainter p(&face);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(0, 0, 0, 90), 1));
            p.setBrush(QColor::fromRgb(QRgb(0xFF000000u | quint32(c.value))));
            // The half-pixel inset centres the one-pixel outline on the pixels and keeps it within
            // the 22 by 22 face.
            p.drawRoundedRect(QRectF(0.5, 0.5, 21, 21), 3, 3);
        }
        swatch->setIcon(QIcon(face));
        swatch->setAutoRaise(true);
        // The colour text is captured by value, so the command does not depend on the menu, which
        // is on its way out after close().
        connect(swatch, &QToolButton::clicked, this, [this, menu, hex] {
            menu->close();
            command(QStringLiteral("foreColor"), hex);
        });
        // Six to a row: index 7 lands in row 1, column 1.
        layout->addWidget(swatch, index / 6, index % 6);
        ++index;
    }
    auto *action = new QWidgetAction(menu);
    action->setDefaultWidget(grid);
    menu->addAction(action);
    menu->popup(colour_->mapToGlobal(QPoint(0, colour_->height())));
}

// Reads the selected text to prefill the dialog, asks for address and text, and inserts the link
// as HTML. The selection is read before the dialog opens and takes the focus.
QCoro::Task<> EngineSignatureWysiwyg::insertLink()
{
    QPointer<EngineSignatureWysiwyg> self(this);
    if (!isReady() || !view_)
        co_return;
    auto answer = std::make_shared<OneShot>();
    auto value = std::make_shared<QVariant>();
    view_->page()->runJavaScript(QStringLiteral("window.getSelection().toString()"), QWebEngineScript::ApplicationWorld,
                                 [answer, value](const QVariant &v) {
                                     *value = v;
                                     answer->fire(true);
                                 });
    auto selection = waitForShot(answer.get(), std::chrono::seconds(10));
    co_await std::move(selection);
    if (!self)
        co_return;
    // No answer within the wait leaves the value invalid, and the dialog then opens with an empty
    // text field.
    const QString selected = value->typeId() == QMetaType::QString ? value->toString().left(SignatureWysiwygViewModel::kMaxTextLength) : QString();
    auto asking = askLink(this, selected);
    const std::optional<std::pair<QString, QString>> link = co_await std::move(asking);
    if (!self || !link || link->first.trimmed().isEmpty())
        co_return;
    const QString target = sigweb::normalizeLink(link->first);
    // Without a text of its own the link shows the address as typed, trimmed, not the normalised
    // target.
    const QString label = link->second.trimmed().isEmpty() ? link->first.trimmed() : link->second.trimmed();
    // Both parts are typed by the user, so each is escaped for its place: the target inside a
    // double-quoted attribute, the label as element text. If the page failed while the dialog was
    // open, command() drops the insertion.
    self->command(QStringLiteral("insertHTML"), QStringLiteral("<a href=\"") + escapeAttribute(target) + QStringLiteral("\" style=\"color:#0563C1\">") +
                                                    escapeText(label) + QStringLiteral("</a>"));
}

// Lets the user pick a file, loads it within the banner's width and byte limits, and inserts it at
// a short address the profile serves. Problems with the file go to the owner through notice() and
// leave the page as it was.
QCoro::Task<> EngineSignatureWysiwyg::insertImage()
{
    QPointer<EngineSignatureWysiwyg> self(this);
    auto picking = pickOneFile(services_, this, QStringLiteral("Resim ekle"), signatureImageFilter());
    const std::optional<QString> path = co_await std::move(picking);
    if (!self || !path)
        co_return;
    Q_EMIT self->notice(QString()); // a new try: the last message goes
    auto loading = loadSignatureImage(*path, kSignatureBannerMaxWidth, kSignatureBannerMaxBytes);
    const SignatureImageLoad image = co_await std::move(loading);
    if (!self)
        co_return;
    switch (image.outcome) {
    case SignatureImageLoad::Outcome::tooLarge:
        Q_EMIT self->notice(QStringLiteral("Görsel dosyası çok büyük (en fazla 20 MB)."));
        co_return;
    case SignatureImageLoad::Outcome::notImage:
        Q_EMIT self->notice(QStringLiteral("Yalnızca PNG, JPG, GIF ya da WEBP görseller eklenebilir."));
        co_return;
    case SignatureImageLoad::Outcome::unreadable:
    case SignatureImageLoad::Outcome::failed:
        Q_EMIT self->notice(QStringLiteral("Görsel okunamadı; dosya bozuk olabilir."));
        co_return;
    case SignatureImageLoad::Outcome::image:
        break;
    }
    // The display width in the HTML, not a resize of the picture: 8 becomes 16, 300 stays, 1200
    // becomes 600. The height follows by itself.
    const int width = std::clamp(image.width, 16, 600);
    // Into the page by a short address, as the signature's own pictures.
    QString source = image.dataUri();
    // The picture is registered with the profile before the HTML naming it is inserted, so the
    // page's request finds it. pictures_ keeps the data: URI under the same id, to be put back
    // when the text leaves the editor. Without a profile the data: URI itself is inserted.
    if (self->profile_) {
        const QString id = self->pictures_.add(source, InlineImage{image.bytes, image.mime});
        self->profile_->addPageImage(self->pageUrl_, id, self->pictures_.images().value(id));
        source = QStringLiteral("cid:") + id;
    }
    // arg() applies to the last literal alone, so nothing in the source can be taken for a
    // placeholder. It fills both %1 marks: 600 gives width="600" and width:600px.
    self->command(QStringLiteral("insertHTML"), QStringLiteral("<img src=\"") + source + QStringLiteral("\" width=\"%1\" alt=\"\" style=\"width:%1px;max-width:100%;height:auto\">").arg(width));
}
