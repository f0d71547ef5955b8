// A composer in a process of its own, for the tests that kill the program during a send: over the
// store in TOLVI_DATA_DIR it writes one mail with an attachment from the store's first account
// (its password is argv[1]) and sends it with the undo delay argv[2] (seconds), then runs until
// it is killed.
#include "core/async.h"
#include "state/app_state.h"
#include "store/app_db.h"
#include "support/memory_secure_store.h"
#include "support/recording_window_services.h"
#include "support/test_tls.h"
#include "support/wait.h"
#include "ui/compose/compose_view_model.h"
#include "ui/compose/rich_text_controller.h"

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    testtls::trustTestCa();
    MemorySecureStore store;
    std::unique_ptr<AppDb> db = AppDb::open();
    const QList<Account> accounts = db->accounts();
    if (accounts.isEmpty())
        return 3;
    wait(store.write(accounts.first().secretKey(), QString::fromUtf8(argv[1])));
    db->setSetting(QStringLiteral("send.undo_seconds"), QString::fromUtf8(argv[2]));
    AppStateOptions options;
    options.autoSync = false;
    options.secureStore = &store;
    AppState state(std::move(db), options);
    RecordingWindowServices services;
    ComposeViewModel composer(state, services, ComposeOpening{});
    composer.setTo(QStringLiteral("Mehmet Kaya <mehmet@example.com>"));
    composer.setSubject(QStringLiteral("Yarıda kalan teklif"));
    QTextCursor cursor(composer.controller()->document());
    cursor.insertText(QStringLiteral("Merhaba,\nfiyatlar ektedir."));
    composer.addAttachment(QStringLiteral("fiyatlar.txt"), QByteArray("kalem 1: 40 TL\n"));
    fireAndForget(composer.send(), QStringLiteral("send"));
    return QApplication::exec();
}
