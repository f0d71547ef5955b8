/*
 * Works out what a folder is called on screen and how deep it is indented, and builds folder
 * records from rows. Both results hinge on the role: a folder with a special role normally takes
 * the role's label and stays at level 0, while one of role other is looked up by name and indented
 * by its path. The record keeps the server's name unchanged, because depth needs it to find the
 * delimiter.
 */
#include "model/mail_folder.h"

#include <QHash>

namespace {

// Labels of names that servers commonly use, keyed by the lower-cased name.
const QHash<QString, QString> &nameLabels()
{
    // Built on the first call and shared by later ones; the language runs this initialisation once
    // even when threads meet here.
    static const QHash<QString, QString> labels = [] {
        // These texts equal those of roleLabel, so a folder looks the same whether it is
        // recognised by role or by name.
        const QString sent = QStringLiteral("Gönderilmiş");
        const QString drafts = QStringLiteral("Taslaklar");
        const QString junk = QStringLiteral("Önemsiz");
        const QString trash = QStringLiteral("Çöp Kutusu");
        const QString archive = QStringLiteral("Arşiv");
        // Keys must be lower-case and without outer blanks, as folderLabel prepares the name that
        // way; a key "Sent" would never be found.
        return QHash<QString, QString>{
            {QStringLiteral("inbox"), QStringLiteral("Gelen Kutusu")},
            {QStringLiteral("sent"), sent},
            {QStringLiteral("sent items"), sent},
            {QStringLiteral("sent messages"), sent},
            {QStringLiteral("sent mail"), sent},
            {QStringLiteral("drafts"), drafts},
            {QStringLiteral("draft"), drafts},
            {QStringLiteral("junk"), junk},
            {QStringLiteral("junk e-mail"), junk},
            {QStringLiteral("junk email"), junk},
            {QStringLiteral("bulk mail"), junk},
            {QStringLiteral("spam"), QStringLiteral("Spam")},
            {QStringLiteral("trash"), trash},
            {QStringLiteral("bin"), trash},
            {QStringLiteral("deleted items"), trash},
            {QStringLiteral("deleted messages"), trash},
            {QStringLiteral("archive"), archive},
            {QStringLiteral("archives"), archive},
            {QStringLiteral("notes"), QStringLiteral("Notlar")},
            {QStringLiteral("outbox"), QStringLiteral("Giden Kutusu")},
            {QStringLiteral("templates"), QStringLiteral("Şablonlar")},
            {QStringLiteral("starred"), QStringLiteral("Yıldızlı")},
            {QStringLiteral("important"), QStringLiteral("Önemli")},
            {QStringLiteral("all mail"), QStringLiteral("Tüm Postalar")},
            {QStringLiteral("snoozed"), QStringLiteral("Ertelenenler")},
            {QStringLiteral("scheduled"), QStringLiteral("Planlanmış")},
            {QStringLiteral("calendar"), QStringLiteral("Takvim")},
            {QStringLiteral("contacts"), QStringLiteral("Kişiler")},
            {QStringLiteral("tasks"), QStringLiteral("Görevler")},
            {QStringLiteral("journal"), QStringLiteral("Günlük")},
            {QStringLiteral("conversation history"), QStringLiteral("Konuşma Geçmişi")},
            {QStringLiteral("sync issues"), QStringLiteral("Eşitleme Sorunları")},
        };
    }();
    return labels;
}

QString roleLabel(FolderRole role)
{
    switch (role) {
    case FolderRole::inbox: return QStringLiteral("Gelen Kutusu");
    case FolderRole::sent: return QStringLiteral("Gönderilmiş");
    case FolderRole::drafts: return QStringLiteral("Taslaklar");
    case FolderRole::junk: return QStringLiteral("Önemsiz");
    case FolderRole::trash: return QStringLiteral("Çöp Kutusu");
    case FolderRole::archive: return QStringLiteral("Arşiv");
    // The empty result sends folderLabel on to the name.
    case FolderRole::other: return QString();
    }
    return QString();
}

} // namespace

QString folderLabel(const QString &name, FolderRole role)
{
    // " Sent Items " becomes "sent items" and finds its label. toLower follows no locale, so
    // "INBOX" gives "inbox" under Turkish settings too. An unknown name gives an empty string.
    const QString byName = nameLabels().value(name.trimmed().toLower());
    // A junk folder the server calls Spam keeps that word rather than the generic label.
    if (role == FolderRole::junk && byName == QLatin1String("Spam"))
        return byName;
    // The role outranks the name: a folder called "Archive" with role trash is labelled as trash.
    const QString byRole = roleLabel(role);
    if (!byRole.isEmpty())
        return byRole;
    return byName.isEmpty() ? name : byName;
}

MailFolder MailFolder::fromRow(const Row &row)
{
    MailFolder f;
    f.id = row.integer(QStringLiteral("id"));
    f.accountId = row.integer(QStringLiteral("account_id"));
    f.path = row.text(QStringLiteral("path"));
    f.name = row.text(QStringLiteral("name"));
    f.role = folderRoleFromName(row.text(QStringLiteral("role")));
    // The counts may be absent from the row and then read as 0.
    f.unread = row.integer(QStringLiteral("unread"), 0);
    f.total = row.integer(QStringLiteral("total"), 0);
    return f;
}

int MailFolder::depth() const
{
    // A top-level folder, whose path equals its name, ends here. The size check also guarantees a
    // character in front of the name for the at() call below.
    if (role != FolderRole::other || name.isEmpty() || name.size() >= path.size())
        return 0;
    // Unless the name is the literal end of the path, the delimiter cannot be located.
    if (!path.endsWith(name))
        return 0;
    // For path "Work/2024/Invoices" and name "Invoices" the index is 18 - 8 - 1 = 9, which holds
    // "/". That character occurs twice, so the depth is 2.
    const QChar delimiter = path.at(path.size() - name.size() - 1);
    return int(path.count(delimiter));
}
