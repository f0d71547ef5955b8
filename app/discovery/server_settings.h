#pragma once
#include "model/enums.h"

#include <QString>

// IMAP and SMTP settings found for an address.
struct ServerSettings {
    QString imapHost;
    int imapPort = 993;
    Security imapSecurity = Security::ssl;
    QString smtpHost;
    int smtpPort = 465;
    Security smtpSecurity = Security::ssl;
    QString username;
    QString label; // how the settings were found, shown by the wizard
    // A server of these settings takes the password unencrypted (security none); the label
    // says so too, and the wizard must not use them without the user's consent.
    bool insecure = false;
};
