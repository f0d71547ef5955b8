#pragma once
#include "core/async.h"
#include "core/export.h"
#include "model/outgoing.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <qcoro/qcorotask.h>

// The composer's attachments within 25 MB: the files in their order, one added (refused over the
// limit), the chosen files (in order, stopping at the first refusal), dropped files (skipping one
// already attached, naming those that could not be read), one removed. What it says goes to its
// composer: a refusal as the error bar's text, a change to be shown.
class TOLVI_EXPORT ComposeAttachments {
public:
    static constexpr qint64 kLimit = 26214400;

    struct Host {
        std::function<void(QString)> error; // '' clears the error bar
        std::function<void(bool added)> changed;
        std::function<bool()> closed; // the composer went while files were read
    };

    explicit ComposeAttachments(Host host) : host_(std::move(host)) {}

    const QList<OutgoingAttachment> &files() const { return files_; }
    qint64 bytes() const;
    // The forwarded mail's files, while they are fetched.
    bool loading() const { return loading_; }
    void setLoading(bool on);

    bool add(const QString &name, QByteArray bytes);
    // A file that came with the mail (a forwarded mail's, a restored draft's): no limit applies.
    void append(OutgoingAttachment file);
    void remove(int index);
    QCoro::Task<> attachChosen(QStringList paths);
    QCoro::Task<> attachPaths(QStringList paths);

    // The file's own name, whatever separator its path uses.
    static QString fileNameOf(const QString &path);
    // "<n> ek · <total> / 25 MB".
    static QString summaryOf(const QList<OutgoingAttachment> &attachments);
    // The MIME type from the name and the content's first 16 bytes.
    static QString mimeOf(const QString &name, const QByteArray &bytes);

private:
    Host host_;
    QList<OutgoingAttachment> files_;
    bool loading_ = false;
    AliveToken alive_;
};
