#pragma once
// A small, fully known mailbox in a real database file, for tests of the store's queries and
// of everything built on them.
//
// Accounts (keys): "imap" ayse@tolvi.com.tr (IMAP), "api" mehmet@tolvi.com.tr (our service)
// and "arsiv", a local archive account imported from ayse@tolvi.com.tr. Folders are found by
// account key and path; every role occurs, plus custom folders ("Müşteriler", "Projeler",
// "Projeler/Tolvi", "Eski Projeler"). Mails are found by key; the table in seeded_mailbox.cpp
// lists them with folder, age, flags and classification. What the data is there to show:
//  - "teklif_arsiv" is the archive's copy of "teklif" (same Message-ID in a live account);
//    "eski_arsiv" and "eski_arsiv_kopya" share a Message-ID inside the archive only;
//    "arsiv_kimliksiz" has no Message-ID.
//  - Turkish text in every field: "ÇELİK", "İNŞAAT", "Işık", "Çiçek" against "cicek".
//  - A conversation "Proje planı" across inbox, sent, a custom folder and the trash, with
//    references, a stranger's mail of the same subject and one joined by reference only.
//  - "İndirim %50_kampanya" and its reply: LIKE wildcards in a subject.
//  - Attachments pending indexing (recent, old, archived), one indexed; contacts (two
//    favourites, one with "%" in its name, one with "_" in its address) and a directory
//    that repeats a contact's address under another name.
#include "model/mail_item.h"
#include "store/app_db.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class SeededMailbox {
public:
    // The store's clock: 2025-03-03 09:00 UTC. Mail ages count back from here.
    static constexpr qint64 kNow = 1740992400000LL;
    static constexpr qint64 kMinute = 60LL * 1000;
    static constexpr qint64 kHour = 60 * kMinute;
    static constexpr qint64 kDay = 24 * kHour;

    // Opens AppDb::open() in the current data folder (use inside a TempDataDir) and writes
    // the data. The clock reads now(), which tests may move.
    SeededMailbox();
    SeededMailbox(const SeededMailbox &) = delete;
    SeededMailbox &operator=(const SeededMailbox &) = delete;

    AppDb &db() { return *db_; }
    qint64 now = kNow;

    qint64 account(const QString &key) const;
    qint64 folder(const QString &accountKey, const QString &path) const;
    qint64 mail(const QString &key) const;
    // The stored mail, read back through AppDb::mail.
    MailItem item(const QString &key);
    // The key of a seeded mail; "?" and the id for a mail the fixture did not write.
    QString keyOf(qint64 mailId) const;
    QStringList keys(const QList<MailItem> &mails) const;
    QStringList allMailKeys() const { return mailOrder_; }

private:
    void seed();

    std::unique_ptr<AppDb> db_;
    QHash<QString, qint64> accounts_;
    QHash<QString, qint64> folders_; // "account/path"
    QHash<QString, qint64> mails_;
    QHash<qint64, QString> keysById_;
    QStringList mailOrder_;
};
