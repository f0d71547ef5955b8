#include "ui/settings/section_placeholder.h"
#include "ui/settings/settings_sections.h"

QWidget *makeRulesTab(const SettingsEnvironment &, QWidget *parent)
{
    return sectionPlaceholder(parent);
}
