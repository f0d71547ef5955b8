/*
 * Wires an AgentClient to a temporary database and two local fakes, so a test can run whole
 * requests and then inspect what the fakes received. The constructor opens the database, builds
 * the objects that refer to it, and signs in one account with an inbox. Tests then switch the AI
 * mode, script replies or move the clock, and use failureOf to turn an expected exception into
 * text they can compare.
 */
#pragma once
// The AI services on a real store file, an in-memory secure store, the fake of our service
// (AI chat, status, translation) and an OpenAI-compatible fake, with one signed-in account of
// the service. The store's clock is `now`, which tests may move.
#include "ai/agent_client.h"
#include "ai/ai_config.h"
#include "api/api_backend.h"
#include "model/account.h"
#include "model/attachment_info.h"
#include "store/app_db.h"
#include "store/store_reader.h"
#include "store/store_writer.h"
#include "support/fake_chat_endpoint.h"
#include "support/fake_tolvi_service.h"
#include "support/memory_secure_store.h"
#include "support/temp_data_dir.h"
#include "support/test_tls.h"
#include "support/wait.h"

#include <QTest>
#include <memory>

inline const QString kAiUser = QStringLiteral("ayse@tolvi.test");

struct AiRig {
    // 2025-03-03 09:00 UTC.
    static constexpr qint64 kNow = 1740992400000LL;
    static constexpr qint64 kMinute = 60LL * 1000;
    static constexpr qint64 kDay = 24LL * 60 * kMinute;

    qint64 now = kNow;
    // Members are destroyed in reverse order: the agent goes before the backend, both before the
    // fakes and the secure store, and the directory after the database in it.
    TempDataDir dataDir;
    std::unique_ptr<AppDb> db;
    std::unique_ptr<StoreWriter> writer;
    std::unique_ptr<StoreReader> reader;
    MemorySecureStore store;
    FakeTolviService service;
    FakeChatEndpoint chat;
    std::unique_ptr<ApiBackend> backend;
    std::unique_ptr<AgentClient> agent;
    Account account;
    qint64 inboxId = 0;
    qint64 nextUid = 1;

    explicit AiRig(AgentClientOptions agentOptions = {})
    {
        testtls::trustTestCa();
        // The clock reads now through this object on each call, so moving now takes effect at
        // once, and the rig must not itself be moved or copied.
        db = AppDb::openAt(dataDir.file(QStringLiteral("tolvi_mail.db")), [this] { return now; });
        writer = std::make_unique<StoreWriter>(db->path(), db->clock());
        reader = std::make_unique<StoreReader>(db->path(), db->clock());
        backend = std::make_unique<ApiBackend>(*db, *writer, store, service.clientOptions());
        agent = std::make_unique<AgentClient>(*db, *backend, store, agentOptions);
        service.addAccount(kAiUser, QStringLiteral("gizli-parola"), QStringLiteral("Ayşe Yılmaz"));
        account = Account::api(0xFF2563EB, QStringLiteral("Ayşe Yılmaz"), kAiUser);
        // The id exists only after the insert, and the folder below dereferences it.
        account.id = db->insertAccount(account);
        // Without a stored token, service calls fail with the session-expired message.
        wait(store.write(account.tokenKey(), service.issueToken(kAiUser)));
        inboxId = db->upsertFolder(*account.id, QStringLiteral("INBOX"), QStringLiteral("Gelen Kutusu"), FolderRole::inbox).id;
    }

    void setMode(AiMode mode)
    {
        // Loading first keeps the other saved settings. Only direct mode touches the address;
        // switching back leaves it stored.
        AiConfig config = AiConfig::load(*db);
        config.mode = mode;
        if (mode == AiMode::direct)
            config.directUrl = chat.baseUrl().toString();
        config.save(*db);
    }

    // A stored mail in the inbox (or the given folder); the given columns override the defaults.
    qint64 addMail(const QString &subject, const QString &fromEmail, const QString &body = QStringLiteral("Merhaba"),
                   ColumnValues extra = {}, qint64 folderId = 0)
    {
        // The entries are evaluated in order, so the date sees nextUid already raised: the first
        // mail has uid 1 and is 2 minutes old, the second has uid 2 and is 3 minutes old. Mails
        // added later are therefore older, unless now is moved or the date is overridden.
        ColumnValues row{{QStringLiteral("account_id"), *account.id},
                         {QStringLiteral("folder_id"), folderId ? folderId : inboxId},
                         {QStringLiteral("uid"), nextUid++},
                         {QStringLiteral("from_name"), QStringLiteral("")},
                         {QStringLiteral("from_email"), fromEmail},
                         {QStringLiteral("to_list"), kAiUser},
                         {QStringLiteral("subject"), subject},
                         {QStringLiteral("date"), now - nextUid * kMinute},
                         {QStringLiteral("snippet"), body.left(220)},
                         {QStringLiteral("body_text"), body},
                         {QStringLiteral("has_body"), 1}};
        for (const auto &[column, value] : extra) {
            // An override replaces the default in place, and a new column is appended, so no
            // column is named twice in the insert.
            bool replaced = false;
            for (auto &entry : row)
                if (entry.first == column) {
                    entry.second = value;
                    replaced = true;
                }
            if (!replaced)
                row.append({column, value});
        }
        return db->insertMail(row).value();
    }

    MailItem mail(qint64 id) { return db->mail(id).value(); }
};

// Runs a task that must fail with E; the exception's message.
template <typename E, typename T>
QString failureOf(QCoro::Task<T> task)
{
    // An exception of another type passes through and fails the test by itself.
    try {
        wait(std::move(task));
    } catch (const E &e) {
        return e.message();
    }
    // A task that succeeds gives this marker, so the comparison in the test fails with a readable
    // value.
    return QStringLiteral("<no failure>");
}
