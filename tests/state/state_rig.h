#pragma once
// The application state on a real store file, an in-memory secure store, the fake of our
// service, an OpenAI-compatible fake and the scriptable mail backend, which serves every
// account that is not a local archive (useFake). The store's clock is `now`, which tests may
// move. Accounts and mails can be added before and after start(); after it, the test waits for
// state->list().refresh().
#include "model/account.h"
#include "state/app_state.h"
#include "store/app_db.h"
#include "support/fake_chat_endpoint.h"
#include "support/fake_mail_backend.h"
#include "support/fake_tolvi_service.h"
#include "support/memory_secure_store.h"
#include "support/statements_on.h"
#include "support/temp_data_dir.h"
#include "support/test_tls.h"
#include "support/wait.h"

#include <QEventLoop>
#include <QMetaType>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>

// The reads of mails and contacts on one connection while it lives (the screens' reads of them
// run on the store's reader, never on the window's connection).
class MailReadsOn : public StatementsOn {
public:
    explicit MailReadsOn(AppDb &db)
        : StatementsOn(db, [](const QString &sql) {
              return sql.contains(QLatin1String("mails")) || sql.contains(QLatin1String("contacts"));
          })
    {
    }
};

struct StateRig {
    // 2025-03-03 09:00 UTC.
    static constexpr qint64 kNow = 1740992400000LL;
    static constexpr qint64 kMinute = 60LL * 1000;
    static constexpr qint64 kDay = 24LL * 60 * kMinute;

    qint64 now = kNow;
    TempDataDir dataDir;
    MemorySecureStore store;
    FakeTolviService service;
    FakeChatEndpoint chat;
    std::unique_ptr<AppDb> ownDb; // until start() hands it to the state
    AppDb *db;
    FakeMailBackend fake;
    bool useFake = true; // read on every backend lookup
    std::unique_ptr<AppState> state;
    qint64 nextUid = 1;

    StateRig()
        : ownDb(AppDb::openAt(dataDir.file(QStringLiteral("tolvi_mail.db")), [this] { return now; })),
          db(ownDb.get()), fake(*db)
    {
        testtls::trustTestCa();
        qRegisterMetaType<AppState::Aspects>();
    }

    ~StateRig()
    {
        // The store goes with the state: calls of the fake still running must not reach it.
        fake.detach();
        state.reset();
    }

    StateRig(const StateRig &) = delete;
    StateRig &operator=(const StateRig &) = delete;

    AppStateOptions options()
    {
        AppStateOptions o;
        o.autoSync = false;
        o.secureStore = &store;
        o.api = service.clientOptions();
        o.timings.tick = std::chrono::milliseconds(200);
        o.timings.searchPause = std::chrono::milliseconds(100);
        o.timings.syncAfterSend = std::chrono::milliseconds(100);
        o.timings.firstSyncLimit = std::chrono::milliseconds(300);
        // maxRetryDelay stays: it is compared with the clock, which tests move by hand.
        o.backendOverride = [this](const Account &account) -> MailBackend * {
            return useFake && account.kind != AccountKind::local ? &fake : nullptr;
        };
        return o;
    }

    void start(bool autoSync = false)
    {
        AppStateOptions o = options();
        o.autoSync = autoSync;
        start(std::move(o));
    }

    void start(AppStateOptions o)
    {
        testtls::trustTestCa();
        state = std::make_unique<AppState>(std::move(ownDb), std::move(o));
    }

    // A further window's state on a connection of its own to the same file, with the options of
    // this one (destroy it before the rig).
    std::unique_ptr<AppState> openAnother()
    {
        return std::make_unique<AppState>(AppDb::openAt(dataDir.file(QStringLiteral("tolvi_mail.db")), [this] { return now; }),
                                          options());
    }

    // A stored account with an inbox "INBOX" and a trash folder "Trash".
    Account addAccount(AccountKind kind, const QString &email, bool enabled = true)
    {
        Account account;
        if (kind == AccountKind::api) {
            account = Account::api(0xFF2563EB, QStringLiteral("Deneme Kişi"), email);
        } else {
            account.kind = kind;
            account.email = email;
            account.displayName = QStringLiteral("Deneme Kişi");
            account.colorValue = 0xFF16A34A;
            if (kind == AccountKind::imap) {
                account.username = email;
                account.imapHost = QStringLiteral("127.0.0.1");
                account.imapPort = 1;
                account.smtpHost = QStringLiteral("127.0.0.1");
                account.smtpPort = 1;
            } else {
                account.ownerEmail = email.toLower();
            }
        }
        account.enabled = enabled;
        const qint64 id = db->insertAccount(account);
        db->upsertFolder(id, QStringLiteral("INBOX"), QStringLiteral("INBOX"), FolderRole::inbox);
        db->upsertFolder(id, QStringLiteral("Trash"), QStringLiteral("Trash"), FolderRole::trash);
        return db->account(id).value();
    }

    // A stored mail in the account's inbox (or the given folder), unread, with its body and
    // unclassified; the given columns override the defaults.
    qint64 addMail(qint64 accountId, const QString &subject, ColumnValues extra = {},
                   std::optional<qint64> folderId = std::nullopt)
    {
        const qint64 uid = nextUid++;
        ColumnValues row{{QStringLiteral("account_id"), accountId},
                         {QStringLiteral("folder_id"), folderId ? *folderId : inboxOf(accountId)},
                         {QStringLiteral("uid"), uid},
                         {QStringLiteral("from_name"), QStringLiteral("Gönderen")},
                         {QStringLiteral("from_email"), QStringLiteral("gonderen@ornek.test")},
                         {QStringLiteral("to_list"), QStringLiteral("ben@ornek.test")},
                         {QStringLiteral("subject"), subject},
                         {QStringLiteral("date"), now - uid * kMinute},
                         {QStringLiteral("snippet"), subject},
                         {QStringLiteral("body_text"), subject},
                         {QStringLiteral("has_body"), 1},
                         {QStringLiteral("is_seen"), 0},
                         {QStringLiteral("classified_by"), QStringLiteral("")}};
        for (const auto &[column, value] : extra) {
            bool replaced = false;
            for (auto &entry : row) {
                if (entry.first == column) {
                    entry.second = value;
                    replaced = true;
                }
            }
            if (!replaced)
                row.append({column, value});
        }
        return db->insertMail(row).value();
    }

    qint64 inboxOf(qint64 accountId) { return db->folderIdByRole(accountId, FolderRole::inbox).value(); }
    qint64 trashOf(qint64 accountId) { return db->folderIdByRole(accountId, FolderRole::trash).value(); }
    MailFolder folder(qint64 id) { return db->folder(id).value(); }
    MailItem mail(qint64 id) { return db->mail(id).value(); }
};
