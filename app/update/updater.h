#pragma once
#include "core/export.h"
#include "update/update_info.h"
#include "update/update_source.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

// An installer whose size and SHA-256 matched the signed payload when it was written or reread.
struct TOLVI_EXPORT VerifiedInstaller {
    QString path;
    QString sha256;
    qint64 size = 0;
    bool operator==(const VerifiedInstaller &) const = default;
};

// What the update controller asks of the transport; Updater is the real one, tests script one.
class TOLVI_EXPORT UpdateTransport {
public:
    using Progress = std::function<void(double)>;
    virtual ~UpdateTransport() = default;

    virtual bool enabled() const = 0;
    // This is an installed copy (the installer's uninstaller lies beside the program).
    virtual bool installed() const = 0;
    virtual QString currentVersion() const = 0;
    virtual QCoro::Task<UpdateInfo> fetchLatest() = 0;
    virtual QCoro::Task<VerifiedInstaller> download(UpdateInfo info, Progress progress) = 0;
    // Starts the installer silently and ends the program; returns only in a test, or fails.
    virtual QCoro::Task<> installAndExit(VerifiedInstaller file, bool hidden) = 0;
};

// How the installer is started and the program ended: the platform's detached start and the
// program's own quit (which closes the database first), replaced in tests.
struct TOLVI_EXPORT InstallerStart {
    std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
    std::function<void()> quit;

    // QProcess::startDetached, and ending the event loop with exit code 0.
    static InstallerStart platform();
};

// The time limits of the transport.
struct TOLVI_EXPORT UpdaterLimits {
    std::chrono::milliseconds manifest{15'000};  // the whole manifest request
    std::chrono::milliseconds response{30'000};  // until the installer's status and headers
    std::chrono::milliseconds chunkGap{60'000};  // between two chunks of the installer
    int redirects = 5;
};

// Self-update's transport: the signed manifest, the installer's download into the private
// download folder with its size and SHA-256 checked, and the installer's silent start.
// Requests and their redirects stay on the portal.
class TOLVI_EXPORT Updater : public UpdateTransport {
public:
    explicit Updater(UpdateSource source = UpdateSource::fromBuild(), InstallerStart start = InstallerStart::platform(),
                     UpdaterLimits limits = {});
    ~Updater() override;

    const UpdateSource &source() const { return source_; }

    // Off for a development build (version below 0.0.1), without trusted keys and when
    // TOLVI_NO_UPDATE is "1".
    bool enabled() const override;
    bool installed() const override;
    static bool installedCopy();
    QString currentVersion() const override { return source_.currentVersion; }
    QCoro::Task<UpdateInfo> fetchLatest() override;
    UpdateInfo verifyManifest(const QString &body) const;
    QCoro::Task<VerifiedInstaller> download(UpdateInfo info, Progress progress) override;
    QCoro::Task<> installAndExit(VerifiedInstaller file, bool hidden) override;

    // The arguments the installer is started with.
    static QStringList installerArguments(bool hidden);

private:
    struct Opened;
    QCoro::Task<std::shared_ptr<Opened>> open(QUrl url, std::chrono::milliseconds limit);

    UpdateSource source_;
    InstallerStart start_;
    UpdaterLimits limits_;
    std::unique_ptr<QNetworkAccessManager> network_;
};
