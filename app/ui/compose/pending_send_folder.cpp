/*
 * Keeps an outgoing mail as a folder on disk and later turns what an earlier run left back into
 * drafts. keep writes the attachments first and the draft last, so a folder whose draft can be
 * read holds everything that belongs to it. takeLeftOver relies on that order: it discards folders
 * without a readable draft, copies the others' attachments out through HandoverFolder and only
 * then removes the source. Marking and removing go through isSendFolder, so a wrong path does
 * nothing. No state is held in memory; the folder path returned by keep is the caller's handle.
 */
#include "ui/compose/pending_send_folder.h"

#include "core/failure.h"
#include "core/json.h"
#include "core/paths.h"
#include "ui/compose/handover_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

constexpr QFileDevice::Permissions kPendingFolderAccess = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QString kDraft = QStringLiteral("draft.json");
const QString kMayHaveGone = QStringLiteral("final-dot");

// QSaveFile writes to a temporary file and renames it in commit, so the final name never shows
// half the bytes. After a short write commit is not reached and the temporary file is dropped.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before the bytes are written, so the content is not readable by others in the meantime.
    file.setPermissions(kOwnerFile);
    return file.write(bytes) == bytes.size() && file.commit();
}

// Only folders of ours directly below the base, never followed through a link.
bool isSendFolder(const QString &folder)
{
    const QString root = PendingSendFolder::base();
    const QFileInfo info(folder);
    // isDir follows links, hence the separate link test. Comparing the canonical parents rejects
    // the base itself, deeper folders and paths that leave the base through "..".
    return !root.isEmpty() && info.isDir() && !info.isSymLink() && QDir(info.absolutePath()).canonicalPath() == QDir(root).canonicalPath();
}

} // namespace

QString PendingSendFolder::base()
{
    QString data;
    try {
        data = appDataDir();
    } catch (const std::exception &) {
        // A failing data folder becomes the empty path, which callers treat as "no base".
        return QString();
    }
    const QString path = data + QStringLiteral("/pending_sends");
    QFileInfo info(path);
    if (!info.exists()) {
        if (!QDir().mkdir(path))
            return QString();
        QFile::setPermissions(path, kPendingFolderAccess);
        // QFileInfo caches what it found, so the check below needs a fresh one after mkdir.
        info = QFileInfo(path);
    }
    return info.isDir() && !info.isSymLink() ? path : QString();
}

QString PendingSendFolder::keep(const ComposeDraft &draft, const QList<OutgoingAttachment> &attachments)
{
    const QString root = base();
    if (root.isEmpty())
        throw Failure(QStringLiteral("gönderilecek mailin klasörü oluşturulamadı"));
    const QString folder = newStampedFolder(root);
    if (folder.isEmpty())
        throw Failure(QStringLiteral("gönderilecek mailin klasörü oluşturulamadı"));
    ComposeDraft kept = draft;
    // The copy's maps are rebuilt with the position as path. Attachment 0 named "a.pdf" is stored
    // as file "0", and the real name lives only in the draft, so no file name from a mail reaches
    // the disk as a path.
    kept.attachments.clear();
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        const QString name = QString::number(i);
        if (!writeFile(folder + QLatin1Char('/') + name, attachments[i].data)) {
            remove(folder);
            throw Failure(QStringLiteral("gönderilecek mailin eki yazılamadı: ") + attachments[i].filename);
        }
        kept.attachments.append({{QStringLiteral("path"), name},
                                 {QStringLiteral("filename"), attachments[i].filename},
                                 {QStringLiteral("mime"), attachments[i].mime}});
    }
    kept.edited = true;
    // Must stay the last write: the draft is what makes the folder count as complete at the next
    // start.
    if (!writeFile(folder + QLatin1Char('/') + kDraft, json::dumpUtf8(kept.toJson()))) {
        remove(folder);
        throw Failure(QStringLiteral("gönderilecek mail yazılamadı"));
    }
    return folder;
}

void PendingSendFolder::markMayHaveGone(const QString &folder)
{
    // The marker is an empty file; takeLeftOver looks only at whether it exists.
    if (isSendFolder(folder))
        writeFile(folder + QLatin1Char('/') + kMayHaveGone, QByteArray());
}

void PendingSendFolder::remove(const QString &folder)
{
    if (!isSendFolder(folder))
        return;
    // Hidden and System bring in entries a plain listing leaves out, such as broken links; one
    // left behind would make the rmdir below fail, as it removes only empty folders.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : files)
        QFile::remove(file.absoluteFilePath()); // a link goes, not what it names
    QDir(QFileInfo(folder).absolutePath()).rmdir(QFileInfo(folder).fileName());
}

QList<PendingSendFolder::Left> PendingSendFolder::takeLeftOver()
{
    QList<Left> left;
    const QString root = base();
    if (root.isEmpty())
        return left;
    QFileInfoList folders = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    std::sort(folders.begin(), folders.end(), [](const QFileInfo &a, const QFileInfo &b) {
        // Sorted by the number before the first "-", because as text "1000" would come before
        // "999". The full name breaks ties, and a name without a number counts as 0 and comes
        // first.
        const auto key = [](const QFileInfo &f) { return std::make_pair(f.fileName().section(u'-', 0, 0).toLongLong(), f.fileName()); };
        return key(a) < key(b);
    });
    for (const QFileInfo &info : folders) {
        const QString folder = info.absoluteFilePath();
        if (info.isSymLink()) {
            QFile::remove(folder);
            continue;
        }
        QFile draftFile(folder + QLatin1Char('/') + kDraft);
        std::optional<Json> parsed;
        if (draftFile.open(QIODevice::ReadOnly))
            parsed = json::parse(draftFile.readAll());
        // Closed before remove may delete it, since Windows refuses to delete an open file.
        draftFile.close();
        if (!parsed || !parsed->is_object()) {
            remove(folder); // cut short before its draft was written: nothing was sent from it
            continue;
        }
        Left one;
        one.folder = folder;
        one.draft = ComposeDraft::fromJson(*parsed);
        one.draft.edited = true;
        one.mayHaveGone = QFileInfo::exists(folder + QLatin1Char('/') + kMayHaveGone);
        QList<OutgoingAttachment> files;
        for (const QMap<QString, QString> &map : one.draft.attachments) {
            const QString name = map.value(QStringLiteral("path"));
            bool number = false;
            name.toInt(&number);
            QFile file(folder + QLatin1Char('/') + name);
            if (!number || QFileInfo(file).isSymLink() || !file.open(QIODevice::ReadOnly))
                continue; // a name of ours is a position; anything else is not read
            files.append({map.value(QStringLiteral("filename")), map.value(QStringLiteral("mime")), file.readAll()});
        }
        try {
            // The bytes must be in the hand-over folder before remove deletes their only other
            // copy. If write throws, this folder is left untouched.
            one.draft.attachments = HandoverFolder::write(files);
        } catch (const std::exception &) {
            continue; // stays for the next start
        }
        remove(folder);
        left.append(std::move(one));
    }
    return left;
}
