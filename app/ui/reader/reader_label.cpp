/*
 * Builds a themed label owned by its parent.
 */
#include "ui/reader/reader_label.h"

#include "ui/theme/theme.h"

#include <QLabel>

QLabel *readerTextLabel(QWidget *parent, int px, int weight, bool wrap)
{
    auto *label = new QLabel(parent);
    // Qt's default, AutoText, would render text that looks like HTML as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(Theme::font(px, weight));
    label->setWordWrap(wrap);
    return label;
}
