#pragma once
#include "core/export.h"
#include "model/mail_folder.h"

#include <QList>
#include <QString>
#include <optional>

// One row of an account's folders shown as a tree: a folder, or a parent that exists on the
// server only as a part of its children's paths (a name row that cannot be opened).
struct TOLVI_EXPORT FolderTreeEntry {
    std::optional<MailFolder> folder; // none: a parent known only from the paths below it
    QString label;                    // the folder's label, or the parent's name
    QString path;                     // the full path, also of a parent without a folder
    int level = 0;                    // the rows it lies under

    bool isFolder() const { return folder.has_value(); }
    bool operator==(const FolderTreeEntry &other) const
    {
        return label == other.label && path == other.path && level == other.level
               && (folder ? std::optional<qint64>(folder->id) : std::nullopt)
                      == (other.folder ? std::optional<qint64>(other.folder->id) : std::nullopt);
    }
};

// The folders of one account as the sidebar and the move menus show them: every folder right
// under its parent, the children in the order given, and a name row for each parent that is no
// folder of its own. A folder's level is its depth (MailFolder::depth).
TOLVI_EXPORT QList<FolderTreeEntry> folderTree(const QList<MailFolder> &folders);
