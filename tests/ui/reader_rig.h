#pragma once
// A started state on a real store file with one IMAP account (inbox, trash, an archive and a
// nested project folder) served by the scriptable backend, and the mails the reading pane's
// tests open.
#include "model/attachment_info.h"
#include "state/state_rig.h"

#include <QLocale>

struct ReaderData {
    StateRig rig;
    Account account;
    qint64 archiveId = 0;
    qint64 nestedId = 0;

    ReaderData()
    {
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        rig.now = QDateTime(QDate(2025, 3, 5), QTime(14, 7)).toMSecsSinceEpoch();
        account = rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornekfirma.com.tr"));
        archiveId = rig.db->upsertFolder(*account.id, QStringLiteral("Archive"), QStringLiteral("Archive"), FolderRole::archive).id;
        nestedId = rig.db->upsertFolder(*account.id, QStringLiteral("Projeler/2025"), QStringLiteral("2025"), FolderRole::other).id;
    }

    qint64 inbox() { return rig.inboxOf(*account.id); }

    qint64 add(const QString &subject, ColumnValues extra = {})
    {
        return rig.addMail(*account.id, subject, std::move(extra));
    }

    static AttachmentInfo part(const QString &name, const QString &mime, qint64 size, const QString &cid = {}, bool isInline = false)
    {
        AttachmentInfo info;
        info.part = QStringLiteral("part-") + name;
        info.filename = name;
        info.mime = mime;
        info.size = size;
        info.cid = cid;
        info.isInline = isInline;
        return info;
    }

    static QString encode(const QList<AttachmentInfo> &infos) { return AttachmentInfo::encodeList(infos); }
};
