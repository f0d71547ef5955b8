/*
 * Hangs one named child object on the widget to hold the current callback. The theme subscription
 * calls through that holder, so a later call only swaps the callback and adds no subscription.
 */
#include "ui/signature/signature_theme.h"

#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"

#include <QWidget>

namespace signature_theme_detail {

const QString kLatestName = QStringLiteral("tolvi-theme-latest");

class LatestApply : public QObject {
public:
    explicit LatestApply(QObject *parent) : QObject(parent) { setObjectName(kLatestName); }
    std::function<void(const Theme &)> apply;
};

} // namespace signature_theme_detail

using signature_theme_detail::kLatestName;
using signature_theme_detail::LatestApply;

void followThemeLatest(QWidget *widget, std::function<void(const Theme &)> apply)
{
    // LatestApply has no Q_OBJECT and is found by name; the cast relies on no other direct child
    // bearing it.
    auto *holder = static_cast<LatestApply *>(widget->findChild<QObject *>(kLatestName, Qt::FindDirectChildrenOnly));
    if (holder) {
        holder->apply = std::move(apply);
        holder->apply(themeOf(widget));
        return;
    }
    holder = new LatestApply(widget);
    holder->apply = std::move(apply);
    followTheme(widget, [holder](const Theme &t) { holder->apply(t); });
}
