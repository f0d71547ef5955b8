#pragma once
#include "core/export.h"

#include <QString>
#include <QStringList>
#include <QUrl>

// Where updates come from and whom they are checked against: the download portal (one HTTPS
// origin, for the manifest and the installers), the trusted Ed25519 public keys (Base64, more
// than one while keys are rotated), the version of this copy and the folder downloads go to.
// fromBuild() takes the build settings; tests point it at a local server and a key of their own.
struct TOLVI_EXPORT UpdateSource {
    QUrl portal; // "https://host" (a port only where the portal has one)
    QStringList trustedKeys;
    QString currentVersion;
    QString downloadFolder;

    static UpdateSource fromBuild();
    // The private download folder under the system's temporary folder.
    static QString defaultDownloadFolder();

    // "https://" + host + "/indir/tolvi-mail/surum.json".
    QUrl manifestUrl() const;
    // Same scheme, host and port as the portal, compared exactly.
    bool onPortal(const QUrl &url) const;
    // An installer's address from the payload: on the portal, under "/indir/tolvi-mail/", with no
    // ".." and no encoded dot, slash or backslash, no backslash, user name, query or fragment.
    bool acceptsDownload(const QString &url) const;
};
