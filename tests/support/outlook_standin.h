#pragma once
// The stand-in of the Outlook export script's interpreter (tests/support/outlook_standin.py): it
// takes PowerShell's command line and speaks the script's protocol from a fixture mailbox. One
// per test; it sets the stand-in's environment for the processes the importer starts.
#include "core/json.h"
#include "import/outlook_importer.h"

#include <QStringList>
#include <QTemporaryDir>

class OutlookStandin {
public:
    OutlookStandin();
    ~OutlookStandin();

    static QString program();
    // {"stores": [...]} as the stand-in's documentation describes it.
    void setMailbox(const Json &mailbox);
    void setScenario(const QString &scenario); // "ok" unless set
    // What the stand-in's runs did, one line each ("run [args]", "attach <id>", "detach <id>").
    QStringList log() const;
    // An importer's options that run the stand-in, with the kill after a stop shortened.
    OutlookImporterOptions options() const;
    // A file in the test's folder (a PST to choose, for example), created with some bytes.
    QString file(const QString &name, const QByteArray &content = "!BDN") const;

    // A small mailbox: one mail account store with Inbox (3 mails), Inbox/Projeler (1), Sent (1),
    // Deleted Items (0, trash), Junk (1), Outbox and a store without mail folders.
    static Json sampleMailbox();

private:
    QTemporaryDir dir_;
};
