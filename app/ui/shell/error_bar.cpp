#include "ui/shell/error_bar.h"

#include "core/async.h"
#include "state/app_state.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>

namespace {

constexpr int kCollapsedLines = 2;

// The text wrapped at width into at most maxLines lines, the last cut with an ellipsis when
// more would follow.
QString wrapped(const QString &text, const QFont &font, int width, int maxLines)
{
    if (width <= 0)
        return text;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart());
            lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

ErrorBar::ErrorBar(AppState &state, QWidget *parent)
    : QWidget(parent), state_(state), icon_(new QLabel(this)), label_(new QLabel(this)), toggle_(new QPushButton(this)),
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
    label_->setCursor(Qt::IBeamCursor);
    label_->installEventFilter(this);
    toggle_->setObjectName(QStringLiteral("error-toggle"));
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
    connect(retry_, &QPushButton::clicked, this, [this] {
        state_.bars().setError();
        fireAndForget(state_.sync().syncAll(), QStringLiteral("eşitleme"));
    });
    connect(close_, &QToolButton::clicked, this, [this] { state_.bars().setError(); });
    restyle();
    refresh();
}

ErrorBar::~ErrorBar() = default;

QStringList ErrorBar::keptLines(const QString &text)
{
    QStringList kept;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            kept << line;
    return kept;
}

void ErrorBar::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    lines_ = keptLines(text);
    refresh();
}

void ErrorBar::collapse()
{
    if (!expanded_)
        return;
    expanded_ = false;
    refresh();
}

void ErrorBar::refresh()
{
    const qsizetype n = lines_.size();
    toggle_->setVisible(n >= 2);
    toggle_->setText(expanded_ ? QStringLiteral("Gizle") : QStringLiteral("+%1 ayrıntı").arg(n - 1));
    if (expanded_ && n >= 2) {
        label_->setText(lines_.join(QLatin1Char('\n')));
        label_->setToolTip(QString());
    } else if (n == 0) {
        label_->setText(text_); // nothing but blanks: shown as it stands
        label_->setToolTip(QString());
    } else {
        const QString &first = lines_.first();
        label_->setText(wrapped(first, label_->font(), label_->width(), kCollapsedLines));
        label_->setToolTip(label_->text() == first ? QString() : first);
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
        refresh(); // the collapsed text wraps at the new width
    return QWidget::eventFilter(watched, event);
}

void ErrorBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        restyle();
    QWidget::changeEvent(event);
}
