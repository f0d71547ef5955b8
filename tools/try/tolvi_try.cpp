// Tries the whole window without a mail account of one's own: a local IMAP server (and an SMTP
// server) on loopback with a generated Turkish mailbox, and the program on a private data folder
// with that account already added. Everything is removed again on exit.
//
//   tolvi_try [--seconds N] [--keep] [--mails N]
//
// --seconds N quits after N seconds (for headless runs), --keep leaves the data folder in place,
// --mails N sets the size of the mailbox (320).

#include "core/failure.h"
#include "core/redact.h"
#include "store/app_db.h"
#include "support/dovecot_server.h"
#include "support/memory_secure_store.h"
#include "support/smtp_peer.h"
#include "support/test_tls.h"
#include "support/wait.h"
#include "try_mailbox.h"
#include "ui/compose/compose_windows.h"
#include "ui/shell/main_program.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Options {
    int seconds = 0; // 0: until the window is closed
    bool keep = false;
    int mails = 320;
};

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

[[noreturn]] void usage(const char *why)
{
    err() << "tolvi_try: " << why << "\nusage: tolvi_try [--seconds N] [--keep] [--mails N]" << Qt::endl;
    std::exit(2);
}

int positiveNumber(int &i, int argc, char **argv)
{
    if (i + 1 >= argc)
        usage("a number is missing");
    char *end = nullptr;
    const long value = std::strtol(argv[++i], &end, 10);
    if (*end != '\0' || value <= 0 || value > 1'000'000)
        usage("not a positive number");
    return int(value);
}

Options parseOptions(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            o.seconds = positiveNumber(i, argc, argv);
        else if (std::strcmp(argv[i], "--mails") == 0)
            o.mails = positiveNumber(i, argc, argv);
        else if (std::strcmp(argv[i], "--keep") == 0)
            o.keep = true;
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            usage("options");
        else if (argv[i][0] == '-')
            usage("unknown option");
        // Anything else is Qt's (QApplication took its own options already).
    }
    return o;
}

// Ctrl+C, a closed terminal or a kill end the event loop, so the servers stop and the data folder
// goes as on a normal exit. The handler only writes a byte; the loop reads it.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

std::unique_ptr<QSocketNotifier> quitOnSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);
    return notifier;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const Options options = parseOptions(argc, argv);
    MainProgram::prepareApplication();
    const auto signalWatch = quitOnSignals();
    // The servers' certificate authority is trusted in this process only.
    testtls::trustTestCa();

    DovecotServer imap;
    if (!imap.start()) {
        err() << "tolvi_try: the IMAP server did not start (is dovecot-imapd installed?)" << Qt::endl;
        return 1;
    }
    if (!fillTryMailbox(imap, options.mails)) {
        err() << "tolvi_try: the mailbox could not be filled\n" << imap.logTail() << Qt::endl;
        return 1;
    }
    SmtpPeer smtp;
    const bool withSmtp = smtp.start();
    if (!withSmtp)
        err() << "tolvi_try: the SMTP server did not start; sending will fail" << Qt::endl;

    QTemporaryDir data(QDir::tempPath() + QStringLiteral("/tolvi-try-XXXXXX"));
    if (!data.isValid()) {
        err() << "tolvi_try: no temporary folder: " << data.errorString() << Qt::endl;
        return 1;
    }
    data.setAutoRemove(!options.keep);
    qputenv("TOLVI_DATA_DIR", data.path().toUtf8());
    qputenv("TOLVI_NO_UPDATE", "1"); // the window against local servers asks no update portal

    MemorySecureStore secrets;
    std::unique_ptr<MainProgram> program;
    try {
        auto db = AppDb::open();
        Account account = imap.account(Security::ssl);
        account.displayName = QStringLiteral("Ayşe Yılmaz");
        account.colorValue = 0xFF2E7D6B;
        if (withSmtp) {
            account.smtpHost = smtp.host();
            account.smtpPort = smtp.tlsPort();
            account.smtpSecurity = Security::ssl;
        }
        db->insertAccount(account);
        // The SMTP server takes the same user and password as the IMAP server.
        auto stored = secrets.write(account.secretKey(), imap.password());
        wait(std::move(stored));
        AppStateOptions stateOptions;
        stateOptions.autoSync = true;
        stateOptions.secureStore = &secrets;
        // A compose window builds its own state: with the same secrets, so it can send too.
        AppStateOptions windowOptions;
        windowOptions.secureStore = &secrets;
        ComposeWindows::setStateFactory({}, windowOptions);
        program = std::make_unique<MainProgram>(std::move(db), std::move(stateOptions));
        out() << "Deneme hesabı: " << account.email << "\n"
              << "Veri klasörü: " << data.path()
              << (options.keep ? " (kalıcı)" : " (çıkışta silinir; saklamak için --keep)") << Qt::endl;
    } catch (const std::exception &e) {
        err() << "tolvi_try: " << redactSecrets(failureText(e)) << Qt::endl;
        return 1;
    }
    program->show();
    if (options.seconds > 0)
        QTimer::singleShot(options.seconds * 1000, &app, &QCoreApplication::quit);
    const int code = app.exec();
    program.reset();
    return code;
}
