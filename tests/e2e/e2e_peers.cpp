// The peers of an end-to-end scenario: Dovecot on loopback with the try-out mailbox (and any
// messages the scenario delivers) and the SMTP submission server. Started by tests/e2e/e2e.py.
//
//   e2e_peers [--mails N]
//
// Writes one JSON line once both servers listen:
//   {"user", "password", "imapPort", "smtpPort", "doveadmConfig"}
// (plain ports: the account in the scenarios uses security "Yok" on loopback). Then it reads
// commands, one a line, and answers each with one JSON line:
//   deliver <mailbox> <file>   stores the file's message in the mailbox   -> {"ok": bool}
//   sent                       the messages the SMTP server accepted      -> [{"from", "to", "data"}]
//   setting <db> <key> <value> a program's database made at that path (before its first start),
//                              holding the setting (a value without spaces) -> {"ok": bool}
// It stops both servers when its standard input closes.

#include "store/app_db.h"
#include "support/dovecot_server.h"
#include "support/smtp_peer.h"
#include "try_mailbox.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

void answer(const QJsonDocument &document)
{
    std::fputs(document.toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QJsonArray sentMessages(const SmtpPeer &smtp)
{
    QJsonArray list;
    for (const SmtpPeer::Message &m : smtp.messages())
        list.append(QJsonObject{{QStringLiteral("from"), m.from},
                                {QStringLiteral("to"), QJsonArray::fromStringList(m.recipients)},
                                {QStringLiteral("data"), QString::fromLatin1(m.data.toBase64())}});
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int mails = 40;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mails") == 0 && i + 1 < argc) {
            mails = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: e2e_peers [--mails N]\n");
            return 2;
        }
    }

    DovecotServer imap;
    if (!imap.start()) {
        std::fprintf(stderr, "e2e_peers: Dovecot did not start\n");
        return 1;
    }
    if (mails > 0 && !fillTryMailbox(imap, mails)) {
        std::fprintf(stderr, "e2e_peers: the mailbox could not be filled\n%s\n", qPrintable(imap.logTail()));
        return 1;
    }
    SmtpPeer::Options smtpOptions;
    smtpOptions.plainAuth = true;
    SmtpPeer smtp(smtpOptions);
    if (!smtp.start()) {
        std::fprintf(stderr, "e2e_peers: the SMTP server did not start\n");
        return 1;
    }
    answer(QJsonDocument(QJsonObject{
        {QStringLiteral("user"), imap.user()},
        {QStringLiteral("password"), imap.password()},
        {QStringLiteral("imapPort"), int(imap.plainPort())},
        {QStringLiteral("smtpPort"), int(smtp.plainPort())},
        {QStringLiteral("doveadmConfig"), imap.rootPath() + QStringLiteral("/dovecot.conf")},
    }));

    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() == 3 && words[0] == QLatin1String("deliver")) {
            QFile file(words[2]);
            const bool ok = file.open(QIODevice::ReadOnly) && imap.deliver(words[1], file.readAll());
            answer(QJsonDocument(QJsonObject{{QStringLiteral("ok"), ok}}));
        } else if (words.size() == 4 && words[0] == QLatin1String("setting")) {
            bool ok = false;
            try {
                std::unique_ptr<AppDb> db = AppDb::openAt(words[1]);
                db->setSetting(words[2], words[3]);
                ok = true;
            } catch (const std::exception &e) {
                std::fprintf(stderr, "e2e_peers: %s\n", e.what());
            }
            answer(QJsonDocument(QJsonObject{{QStringLiteral("ok"), ok}}));
        } else if (words.size() == 1 && words[0] == QLatin1String("sent")) {
            answer(QJsonDocument(sentMessages(smtp)));
        } else {
            answer(QJsonDocument(QJsonObject{{QStringLiteral("error"), QStringLiteral("unknown command")}}));
        }
    }
    return 0;
}
