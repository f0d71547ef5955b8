/*
 * Turns a sender's name into a round picture: initials and a background colour are both computed
 * from the name alone, then painted as a disc with text on top. The widget and the painting of
 * rows share one paint function, which reuses the values in a KeptAvatar as long as the name stays
 * the same.
 */
#include "ui/theme/sender_avatar.h"

#include "ui/theme/theme.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace {

QString firstGrapheme(const QString &word)
{
    // A grapheme can span several UTF-16 units, so cutting at the boundary keeps a letter together
    // with its combining accent. An empty word has no next boundary and comes back empty.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return word.left(end > 0 ? end : word.size());
}

} // namespace

QString avatarInitials(const QString &name)
{
    const QStringList words = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QString initials;
    for (qsizetype i = 0; i < words.size() && i < 2; ++i)
        initials += firstGrapheme(words.at(i)).toUpper();
    return initials.isEmpty() ? QStringLiteral("?") : initials;
}

QColor avatarColor(const QString &name)
{
    qint64 sum = 0;
    for (const QChar unit : name)
        sum += unit.unicode();
    // "Al" sums to 65 + 108 = 173, and 173 * 37 = 6401 leaves hue 281.
    const qint64 hue = (sum * 37) % 360;
    return QColor::fromHslF(float(hue) / 360.0f, 0.45f, 0.55f);
}

void paintSenderAvatar(QPainter &painter, const QRectF &rect, const QString &name)
{
    // An empty keeper used for one call, so nothing is reused between calls.
    KeptAvatar once;
    paintSenderAvatar(painter, rect, name, once);
}

void paintSenderAvatar(QPainter &painter, const QRectF &rect, const QString &name, KeptAvatar &kept)
{
    // A fresh keeper holds no name, which differs even from an empty one, so the first call fills
    // it.
    if (kept.name != name) {
        kept.name = name;
        kept.initials = avatarInitials(name);
        kept.color = avatarColor(name);
    }
    const qreal size = qMin(rect.width(), rect.height());
    const QRectF circle(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kept.color);
    painter.drawEllipse(circle);
    // A circle of 32 gets a font of 12 pixels; the lower bound of 1 is there because a pixel size
    // must be positive.
    QFont font = Theme::font(qMax(1, qRound(size * 0.38)), 600);
    painter.setFont(font);
    painter.setPen(QColor(Qt::white));
    kept.text.draw(painter, circle, Qt::AlignCenter, kept.initials);
    painter.restore();
}

SenderAvatar::SenderAvatar(QString name, int size, QWidget *parent)
    : QWidget(parent), name_(std::move(name)), size_(size)
{
    setFixedSize(size, size);
    setAccessibleName(name_);
}

void SenderAvatar::setName(const QString &name)
{
    if (name == name_)
        return;
    name_ = name;
    setAccessibleName(name_);
    update();
}

void SenderAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSenderAvatar(painter, rect(), name_);
}
