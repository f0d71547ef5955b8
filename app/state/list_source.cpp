/*
 * Builds a source of one view or one folder; ofFolder() must clear the default view, since title()
 * looks at the view first.
 */
#include "state/list_source.h"

ListSource ListSource::ofView(SmartView view)
{
    ListSource source;
    source.view_ = view;
    return source;
}

ListSource ListSource::ofFolder(MailFolder folder)
{
    ListSource source;
    source.view_.reset();
    source.folder_ = std::move(folder);
    return source;
}

QString ListSource::title() const
{
    if (view_)
        return smartViewTitle(*view_);
    return folderLabel(folder_->name, folder_->role);
}
