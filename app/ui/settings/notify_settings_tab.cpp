#include "ui/settings/section_placeholder.h"
#include "ui/settings/settings_sections.h"

QWidget *makeNotifySettingsTab(const SettingsEnvironment &, QWidget *parent)
{
    return sectionPlaceholder(parent);
}
