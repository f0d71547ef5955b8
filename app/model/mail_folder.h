#pragma once
#include "core/export.h"
#include "model/enums.h"
#include "model/row.h"

#include <QString>

// The Turkish label of a folder: the role's label, else a known server name's, else the name.
TOLVI_EXPORT QString folderLabel(const QString &name, FolderRole role);

// One folder of an account, a row of table `folders`.
struct TOLVI_EXPORT MailFolder {
    qint64 id = 0;
    qint64 accountId = 0;
    QString path = QStringLiteral(""); // full path on the server
    QString name = QStringLiteral(""); // the name as the server gives it
    FolderRole role = FolderRole::other;
    qint64 unread = 0; // computed by the folder list, not stored
    qint64 total = 0;  // likewise

    static MailFolder fromRow(const Row &row);

    QString label() const { return folderLabel(name, role); }
    // Nesting level for indenting: the number of delimiters in the path, where the delimiter
    // is the character just before the trailing name. Folders with a role are never indented.
    int depth() const;
};
