#include "ui/shell/error_bar.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>
#include <cmath>

namespace {

// Collapsed, the text shows at most this many lines: a height, the text itself stays whole.
constexpr int kCollapsedLines = 2;

// The height of that many lines as a selectable label lays them out (a text document without
// margins), descenders included.
int linesHeight(const QFont &font, int lines)
{
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(font);
    doc.setPlainText(QStringList(lines, QStringLiteral("Ãgj")).join(u'\n'));
    return int(std::ceil(doc.size().height()));
}

} // namespace

ErrorBar::ErrorBar(AppState &state, QWidget *parent)
    : QWidget(parent), viewModel_(state), icon_(new QLabel(this)), label_(new QLabel(this)), toggle_(new QPushButton(this)),
      retry_(new QPushButton(QStringLiteral("Yeniden dene"), this)), close_(new QToolButton(this))
{
    setObjectName(QStringLiteral("error-bar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    icon_->setObjectName(QStringLiteral("error-icon"));
    icon_->setFixedSize(20, 20);
    label_->setObjectName(QStringLiteral("error-text"));
    label_->setTextFormat(Qt::PlainText);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_->setCursor(Qt::IBeamCursor);
    label_->installEventFilter(this);
    toggle_->setObjectName(QStringLiteral("error-toggle"));
    toggle_->setText(QStringLiteral("Ayrıntılar")); // while hidden; the error's line count replaces it
    toggle_->setProperty("variant", QStringLiteral("text"));
    toggle_->setCursor(Qt::PointingHandCursor);
    retry_->setObjectName(QStringLiteral("error-retry"));
    retry_->setProperty("variant", QStringLiteral("text"));
    retry_->setCursor(Qt::PointingHandCursor);
    close_->setObjectName(QStringLiteral("error-close"));
    close_->setToolTip(QStringLiteral("Kapat"));
    close_->setAccessibleName(QStringLiteral("Kapat"));
    close_->setIconSize(QSize(18, 18));
    close_->setCursor(Qt::PointingHandCursor);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 8, 6);
    row->setSpacing(10);
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addWidget(label_, 1);
    row->addWidget(toggle_, 0, Qt::AlignTop);
    row->addWidget(retry_, 0, Qt::AlignTop);
    row->addWidget(close_, 0, Qt::AlignTop);

    connect(toggle_, &QPushButton::clicked, this, [this] {
        expanded_ = !expanded_;
        refresh();
    });
    connect(retry_, &QPushButton::clicked, this, [this] { viewModel_.retry(); });
    connect(close_, &QToolButton::clicked, this, [this] { viewModel_.dismiss(); });
    listenTo(state, ErrorBarViewModel::kAspects, this, [this](StateAspects) { follow(); });
    followTheme(this, [this](const Theme &) { restyle(); });
    follow();
}

ErrorBar::~ErrorBar() = default;

void ErrorBar::follow()
{
    shown_.apply(viewModel_.snapshot(), [this](const ErrorBarSnapshot &s) {
        if (!s.error)
            expanded_ = false; // a later error starts collapsed
        setVisible(s.error.has_value());
        refresh();
    });
}

void ErrorBar::refresh()
{
    if (!shown_.last())
        return;
    const ErrorBarSnapshot &s = *shown_.last();
    const QString toggle = ErrorBarViewModel::toggleText(s, expanded_);
    toggle_->setVisible(!toggle.isEmpty());
    if (!toggle.isEmpty()) // hidden without one, keeping a name
        toggle_->setText(toggle);
    const QString text = ErrorBarViewModel::shownText(s, expanded_);
    // The text is whole in both states, so what is selected and copied is the error as it is;
    // collapsed, the label is only as high as two lines, and its tooltip holds what is cut off.
    label_->setText(text);
    if (expanded_) {
        label_->setMaximumHeight(QWIDGETSIZE_MAX);
        label_->setToolTip(QString());
    } else {
        const QMargins m = label_->contentsMargins();
        const int cap = linesHeight(label_->font(), kCollapsedLines) + m.top() + m.bottom() + 2 * label_->margin();
        label_->setMaximumHeight(cap);
        const bool cut = label_->width() > 0 && label_->heightForWidth(label_->width()) > cap;
        label_->setToolTip(cut ? text : QString());
    }
    updateGeometry();
}

void ErrorBar::restyle()
{
    const ThemeColors &c = themeOf(this).colors;
    icon_->setPixmap(themeIcon(QStringLiteral("error"), c.onErrorContainer).pixmap(QSize(20, 20), devicePixelRatioF()));
    close_->setIcon(themeIcon(QStringLiteral("close"), c.onErrorContainer));
    retry_->setIcon(themeIcon(QStringLiteral("refresh"), c.onErrorContainer));
    update();
}

void ErrorBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), themeOf(this).colors.errorContainer);
}

bool ErrorBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == label_ && event->type() == QEvent::Resize && !expanded_)
        refresh(); // whether the collapsed text is cut depends on the width
    return QWidget::eventFilter(watched, event);
}

