#pragma once
// A service backend on a real store file, an in-memory secure store and the fake service.
#include "api/api_backend.h"
#include "api/api_exception.h"
#include "model/account.h"
#include "store/app_db.h"
#include "store/store_writer.h"
#include "support/fake_tolvi_records.h"
#include "support/fake_tolvi_service.h"
#include "support/memory_secure_store.h"
#include "support/temp_data_dir.h"
#include "support/test_tls.h"
#include "support/wait.h"

#include <QTest>
#include <memory>

inline const QString kUser = QStringLiteral("Ayse@Tolvi.Test");
inline const QString kPassword = QStringLiteral("gizli-parola");

struct BackendRig {
    TempDataDir dataDir;
    std::unique_ptr<AppDb> db = AppDb::openAt(dataDir.file(QStringLiteral("tolvi_mail.db")));
    StoreWriter writer{db->path(), db->clock()};
    MemorySecureStore store;
    FakeTolviService service;
    std::unique_ptr<ApiBackend> backend;
    Account account;

    // total: the client's limit for one request; sending tens of megabytes to the fake on a busy
    // machine needs more than the default.
    explicit BackendRig(std::chrono::milliseconds total = std::chrono::milliseconds(5000))
    {
        backend = std::make_unique<ApiBackend>(*db, writer, store, service.clientOptions(total));
        service.addAccount(kUser, kPassword, QStringLiteral("Ayşe Yılmaz"));
        account = Account::api(0xFF2563EB, QStringLiteral("Ayşe Yılmaz"), kUser);
        account.id = db->insertAccount(account);
    }

    // A session without a login request.
    void signIn() { wait(store.write(account.tokenKey(), service.issueToken(kUser))); }

    QList<qint64> sync(bool quick = false)
    {
        SyncOptions options;
        options.quick = quick;
        return wait(backend->syncAccount(account, {}, options));
    }

    qint64 folderId(const QString &path) { return db->folderIdByPath(*account.id, path).value_or(-1); }

    // The UIDs held locally in a folder, ascending.
    QList<qint64> localUids(const QString &path)
    {
        QList<qint64> out;
        for (const Row &r : db->db().query(QStringLiteral("SELECT uid FROM mails WHERE folder_id = ? ORDER BY uid"),
                                           {folderId(path)}))
            out.append(r.integer(QStringLiteral("uid")));
        return out;
    }

    std::optional<MailItem> localMail(const QString &path, qint64 uid)
    {
        const std::optional<qint64> id = db->mailIdByUid(folderId(path), uid);
        return id ? db->mail(*id) : std::nullopt;
    }

    std::optional<QString> lastError() { return db->account(*account.id)->lastError; }

    // Adds count simple messages to a server folder; their UIDs.
    QList<qint64> addMessages(const QString &path, int count, const QString &subject = QStringLiteral("Konu"))
    {
        QList<qint64> uids;
        for (int i = 0; i < count; ++i)
            uids.append(service.addMessage(kUser, path,
                                           FakeTolviService::Message::simple(subject + u' ' + QString::number(i))));
        return uids;
    }
};

// Runs a task that must fail with ApiException; the exception.
template <typename T>
std::optional<ApiException> apiFailure(QCoro::Task<T> task)
{
    try {
        wait(std::move(task));
    } catch (const ApiException &e) {
        return e;
    }
    return std::nullopt;
}
