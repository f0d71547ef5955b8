/*
 * Sets up a database in a temporary folder, a writer on it and a backend that talks to the fake
 * service, so a test can upload as soon as the struct exists. The constructor opens the database
 * before the writer and the backend that take it, and ends by storing a token issued by the
 * service under the account's own key.
 */
#pragma once
// An upload target of the maker's service for imports: a store file, the fake service with one
// signed-in account, and the backend over it.
#include "api/api_backend.h"
#include "model/account.h"
#include "store/app_db.h"
#include "store/store_writer.h"
#include "support/fake_tolvi_service.h"
#include "support/memory_secure_store.h"
#include "support/temp_data_dir.h"
#include "support/test_tls.h"
#include "support/wait.h"

#include <memory>

// Members are destroyed in reverse order of declaration, so the backend goes before the service,
// secrets, writer and database it was given, and the folder goes last.
struct ImportTarget {
    const QString user = QStringLiteral("ayse@tolvi.test");
    TempDataDir dataDir;
    std::unique_ptr<AppDb> db;
    std::unique_ptr<StoreWriter> writer;
    MemorySecureStore secrets;
    FakeTolviService service;
    std::unique_ptr<ApiBackend> backend;
    Account account;

    explicit ImportTarget(std::chrono::milliseconds requestLimit = std::chrono::milliseconds(5000))
    {
        testtls::trustTestCa();
        db = AppDb::openAt(dataDir.file(QStringLiteral("tolvi_mail.db")));
        writer = std::make_unique<StoreWriter>(db->path(), db->clock());
        backend = std::make_unique<ApiBackend>(*db, *writer, secrets, service.clientOptions(requestLimit));
        service.addAccount(user, QStringLiteral("parola"));
        account = Account::api(0xFF2563EB, QStringLiteral("Ayşe"), user);
        account.id = db->insertAccount(account);
        wait(secrets.write(account.tokenKey(), service.issueToken(user)));
    }
};
