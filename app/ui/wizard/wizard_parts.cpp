/*
 * Builds the widgets that the wizard's steps are put together from, out of plain Qt classes and
 * the project's ContentButton. The functions keep no state between calls: each creates its widgets
 * under the given parent, which owns them, and hands back a raw pointer. Dynamic properties such
 * as "role", "kind" and "variant" mark what a widget is, while fonts come from ThemeMetrics. The
 * larger pieces reuse the smaller ones, so a change to textLabel or soonBadge reaches tiles and
 * chips as well. Only Notice and labelledField register with followTheme; the other icons are
 * rendered once, in the preset's colour.
 */
#include "ui/wizard/wizard_parts.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/content_button.h"

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace wizard_parts {

Notice::Notice(bool error, QWidget *parent) : QFrame(parent)
{
    setProperty("role", QStringLiteral("notice"));
    setProperty("kind", error ? QStringLiteral("error") : QStringLiteral("info"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    icon_ = new QLabel(this);
    row->addWidget(icon_, 0, Qt::AlignTop);
    text_ = new QLabel(this);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text shows any markup in a message literally instead of rendering it.
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setProperty("notice", error ? QStringLiteral("error") : QStringLiteral("info"));
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text_, 1);
    // A pixmap has its colour baked in, so the icon must be rendered anew for each theme. The
    // colour is the "on" partner of the container the notice stands for.
    followTheme(this, [this, error](const Theme &theme) {
        icon_->setPixmap(themeIcon(error ? QStringLiteral("error-outline") : QStringLiteral("info"),
                                   error ? theme.colors.onErrorContainer : theme.colors.onSecondaryContainer)
                             .pixmap(20, 20));
    });
}

// The text also becomes the frame's accessible name, so assistive technology that lands on the
// frame and not on the inner label still reads the message.
void Notice::setText(const QString &text)
{
    text_->setText(text);
    setAccessibleName(text);
}

// The key becomes the objectName, by which the badge can be found. The fixed size policy keeps a
// row layout from stretching the badge beyond its size hint.
QLabel *soonBadge(const QString &key, QWidget *parent)
{
    auto *badge = new QLabel(QStringLiteral("Yakında"), parent);
    badge->setObjectName(key);
    badge->setProperty("role", QStringLiteral("soon"));
    badge->setFont(Theme::font(ThemeMetrics().type.labelSmall, 700));
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

QLabel *textLabel(const QString &text, int pixelSize, int weight, QWidget *parent, bool muted)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Theme::font(pixelSize, weight));
    if (muted)
        label->setProperty("muted", true);
    return label;
}

// An icon may yield a pixmap smaller than asked for; the fixed size of the label keeps the space
// the same regardless.
QLabel *presetIcon(MailProvider provider, int size, QWidget *parent)
{
    auto *icon = new QLabel(parent);
    const MailProviderPreset preset = mailProviderPreset(provider);
    icon->setPixmap(themeIcon(preset.icon, preset.color).pixmap(size, size));
    icon->setFixedSize(size, size);
    return icon;
}

// Appends the caption, the field and a gap of 4 to the layout, and returns only the field. The
// caption is tied to it as a buddy, and the label text doubles as the field's accessible name.
QLineEdit *labelledField(QVBoxLayout *layout, const QString &label, const QString &icon, const QString &key,
                         QWidget *parent)
{
    auto *caption = textLabel(label, ThemeMetrics().type.labelMedium, 600, parent, true);
    auto *field = new QLineEdit(parent);
    field->setObjectName(key);
    field->setAccessibleName(label);
    caption->setBuddy(field);
    // Starts with an empty icon, which the theme callback below fills in. The action belongs to
    // the field, the same object that followTheme is given.
    QAction *mark = field->addAction(QIcon(), QLineEdit::LeadingPosition);
    followTheme(field, [mark, icon](const Theme &theme) { mark->setIcon(themeIcon(icon, theme.colors.onSurfaceVariant)); });
    layout->addWidget(caption);
    layout->addWidget(field);
    layout->addSpacing(4);
    return field;
}

QAbstractButton *providerTile(MailProvider provider, bool soon, QWidget *parent)
{
    const MailProviderPreset preset = mailProviderPreset(provider);
    auto *tile = new ContentButton(parent);
    tile->setObjectName(QStringLiteral("provider-") + preset.key);
    tile->setProperty("role", QStringLiteral("provider-tile"));
    // The visible text sits in child labels and the button itself has none, so the name has to be
    // set by hand.
    tile->setAccessibleName(preset.label + QStringLiteral(", ") + preset.description);
    // Of the 268, the side margins take 24, the badge 40 and the spacing 12, which leaves 192 for
    // the texts; longer descriptions wrap there.
    tile->setFixedWidth(268);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto *badge = new QLabel(tile);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setProperty("role", QStringLiteral("preset-badge"));
    badge->setProperty("preset", preset.key);
    badge->setPixmap(themeIcon(preset.icon, preset.color).pixmap(22, 22));
    row->addWidget(badge, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(textLabel(preset.label, ThemeMetrics().type.bodyMedium, 600, tile));
    if (soon)
        head->addWidget(soonBadge(QStringLiteral("soon-") + preset.key, tile));
    head->addStretch(1);
    texts->addLayout(head);
    auto *second = textLabel(preset.description, ThemeMetrics().type.labelMedium, 400, tile, true);
    // Room for two lines is reserved even when the description needs one, so that tiles come out
    // equally high whatever their text.
    const int twoLines = second->fontMetrics().lineSpacing() * 2;
    second->setFixedHeight(twoLines);
    second->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    texts->addWidget(second);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    // Adds up the column by hand: 24 for the top and bottom margins, one title line, the spacing
    // of 2, the two description lines and 4 to spare. With a title line of 20 and description
    // lines of 16 that is 24 + 20 + 2 + 32 + 4 = 82. Change it together with the margins, spacing
    // or fonts above.
    tile->setFixedHeight(24 + QFontMetrics(Theme::font(ThemeMetrics().type.bodyMedium, 600)).height() + 2 + twoLines + 4);
    return tile;
}

// A non-empty soonKey does two things: it adds the badge and extends the accessible name, so the
// state is not conveyed by sight alone. Without a provider the chip starts directly with its text.
QAbstractButton *chipButton(const QString &key, const QString &text, std::optional<MailProvider> provider,
                            const QString &soonKey, QWidget *parent)
{
    auto *chip = new ContentButton(parent);
    chip->setObjectName(key);
    chip->setProperty("variant", QStringLiteral("chip"));
    chip->setAccessibleName(soonKey.isEmpty() ? text : text + QStringLiteral(", yakında"));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 6, 12, 6);
    row->setSpacing(6);
    if (provider)
        row->addWidget(presetIcon(*provider, 16, chip));
    row->addWidget(textLabel(text, ThemeMetrics().type.bodySmall, 600, chip));
    if (!soonKey.isEmpty())
        row->addWidget(soonBadge(soonKey, chip));
    return chip;
}

QFrame *stepCard(int number, const QString &title, const QString &text, QWidget *action, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setProperty("role", QStringLiteral("card"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto *circle = new QLabel(QString::number(number), card);
    circle->setProperty("role", QStringLiteral("step-number"));
    circle->setAlignment(Qt::AlignCenter);
    circle->setFixedSize(24, 24);
    circle->setFont(Theme::font(ThemeMetrics().type.labelMedium, 700));
    row->addWidget(circle, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(textLabel(title, ThemeMetrics().type.bodyMedium, 600, card));
    texts->addWidget(textLabel(text, ThemeMetrics().type.bodySmall, 400, card, true));
    // The action is optional. Once given it is reparented, so the card owns it from here on, and
    // the stretch after it keeps it at the left at its own width.
    if (action) {
        action->setParent(card);
        auto *actionRow = new QHBoxLayout;
        actionRow->addWidget(action);
        actionRow->addStretch(1);
        texts->addSpacing(4);
        texts->addLayout(actionRow);
    }
    row->addLayout(texts, 1);
    return card;
}

} // namespace wizard_parts
