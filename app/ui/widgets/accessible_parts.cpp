/*
 * Gives names for screen readers to parts Qt builds itself: scroll bars, the list of a combo box
 * and the clear button of a line edit. Once installed, nameQtPart is a factory that Qt asks when
 * it needs an object's accessible interface. It mostly just sets the name on the widget and
 * returns null, so that Qt goes on to its own interface; for a decorative icon it returns an
 * interface with the role of a graphic.
 */
#include "ui/widgets/accessible_parts.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>

namespace {

// A field's decoration: an icon without a text or a tooltip (a field's own command has both).
bool decorative(const QAction *action)
{
    return action->text().isEmpty() && action->toolTip().isEmpty();
}

QAccessibleInterface *nameQtPart(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    // A name that was already set wins.
    if (!widget->accessibleName().isEmpty())
        return nullptr;
    if (className == QLatin1String("QScrollBar")) {
        if (auto *bar = qobject_cast<QScrollBar *>(widget))
            bar->setAccessibleName(bar->orientation() == Qt::Vertical ? QStringLiteral("Dikey kaydırma çubuğu")
                                                                      : QStringLiteral("Yatay kaydırma çubuğu"));
    } else if (className == QLatin1String("QComboBoxListView")) {
        // The list lies inside the popup's container, not directly in the combo box, so the
        // parents are climbed until the box is found. The list then takes the box's accessible
        // name, or a general one when the box has none.
        QObject *up = widget->parent();
        while (up && !qobject_cast<QComboBox *>(up))
            up = up->parent();
        if (auto *box = qobject_cast<QComboBox *>(up)) {
            QAccessibleInterface *boxNode = QAccessible::queryAccessibleInterface(box);
            const QString name = boxNode ? boxNode->text(QAccessible::Name) : QString();
            widget->setAccessibleName(name.isEmpty() ? QStringLiteral("Seçenekler") : name);
        }
    } else if (className == QLatin1String("QLineEditIconButton")) {
        auto *button = qobject_cast<QToolButton *>(widget);
        const QAction *action = button ? button->defaultAction() : nullptr;
        if (!action || !qobject_cast<QLineEdit *>(widget->parent()))
            return nullptr;
        // Tested before decorative(), since Qt's clear action is an icon without a text too and
        // would be reported as a mere graphic.
        if (action->objectName() == QLatin1String("_q_qlineeditclearaction"))
            widget->setAccessibleName(QStringLiteral("Metni temizle"));
        else if (decorative(action))
            return new QAccessibleWidget(widget, QAccessible::Graphic);
    }
    return nullptr; // Qt's own interface, which reads the name set here
}

} // namespace

void installAccessibleParts()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(nameQtPart);
}
