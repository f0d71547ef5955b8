#pragma once
#include "core/export.h"
#include "ui/settings/shortcuts_tab_view_model.h"
#include "ui/view_model.h"

#include <QWidget>

class WindowCommands;

// The keyboard shortcuts section: per group its title, then each key in a key cap beside what
// it does. A fixed list, made once.
class TOLVI_EXPORT ShortcutsTab : public QWidget {
    Q_OBJECT
public:
    ShortcutsTab(WindowCommands *commands, QWidget *parent);

    const ShortcutsTabViewModel &viewModel() const { return model_; }

private:
    ShortcutsTabViewModel model_;
};
static_assert(ViewModel<ShortcutsTabViewModel>);
