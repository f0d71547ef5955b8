#include "import/outlook_importer.h"

#include "core/async.h"
#include "core/paths.h"
#include "core/pool_task.h"
#include "core/text_clip.h"
#include "core/timed_wait.h"
#include "import/message_rebuild.h"
#include "import/server_sink.h"
#include "platform/export_interpreter.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTimer>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorosignal.h>

namespace {

const QString kScriptPrefix = QStringLiteral("tolvi-outlook-");
const QString kExportPrefix = QStringLiteral("tolvi-outlook-export-");
constexpr qsizetype kMaxLine = 16 * 1024 * 1024; // an event line longer than this is dropped
constexpr qsizetype kMaxStderr = 64 * 1024;
constexpr qsizetype kMaxErrorText = 400; // of the script's own texts in a failure the dialog shows
// Set on a process that the kill after a stop ended: its end is a stop, not a failure.
constexpr const char *kKilledAfterStop = "tolviKilledAfterStop";
constexpr int kBatchItems = 25;
constexpr qint64 kBatchBytes = 8'388'608; // 8 MiB

// A fresh owner-only folder in the private temporary folder; its name begins with the prefix.
QString freshFolder(const QString &prefix)
{
    QTemporaryDir dir(QDir(privateTempDir()).filePath(prefix + QStringLiteral("XXXXXX")));
    if (!dir.isValid())
        throw OutlookImportException(QStringLiteral("Geçici klasör oluşturulamadı: ") + dir.errorString());
    dir.setAutoRemove(false);
    return dir.path();
}

// Reading and rebuilding the exported files, and deleting them, happen here, off the window's thread.
QThreadPool &importPool()
{
    static QThreadPool *pool = newOwnPool(QStringLiteral("outlook-import"), 1);
    return *pool;
}

void removeLater(const QString &folder)
{
    if (folder.isEmpty())
        return;
    importPool().start([folder] { QDir(folder).removeRecursively(); });
}

struct ReadMessage {
    std::optional<Json> message; // none: unreadable
    QString id;
    QString folder;
};

ReadMessage readMessage(const QString &path)
{
    ReadMessage out;
    QFile file(path);
    // The export writes one message a file; anything far over the message limit is not one.
    if (file.size() > 2 * kMaxRebuiltMessage || !file.open(QIODevice::ReadOnly))
        return out;
    std::optional<Json> message = json::parse(file.readAll());
    if (!message || !message->is_object())
        return out;
    out.id = normalizedMessageId(*message);
    out.folder = json::text(*message, "folder");
    out.message = std::move(message);
    return out;
}

struct BuiltItem {
    bool tooLarge = false;
    bool failed = false;
    qint64 size = 0;
    Json item;
};

BuiltItem buildItem(const Json &message, const QString &folder, const QString &id, const Json &target)
{
    BuiltItem out;
    QByteArray raw;
    try {
        raw = buildRfc822(message, folder, id);
    } catch (const MessageTooLarge &) {
        out.tooLarge = true;
        return out;
    } catch (...) {
        out.failed = true;
        return out;
    }
    if (raw.size() > kMaxRebuiltMessage) {
        out.tooLarge = true;
        return out;
    }
    out.size = raw.size();
    out.item = Json::object();
    out.item["folder"] = target;
    out.item["raw"] = raw.toBase64().toStdString();
    out.item["seen"] = !json::isTrue(message, "unread");
    out.item["flagged"] = json::isTrue(message, "flagged");
    out.item["date"] = exportedDate(message) ? json::text(message, "date").toStdString() : std::string();
    return out;
}

// The script file: a UTF-8 byte-order mark, then the script, so that Windows PowerShell reads it
// as UTF-8 whatever the system's code page.
QString writeScript()
{
    QFile resource(QStringLiteral(":/tolvi/import/outlook_export.ps1"));
    if (!resource.open(QIODevice::ReadOnly))
        throw OutlookImportException(QStringLiteral("Outlook betiği bulunamadı."));
    const QString folder = freshFolder(kScriptPrefix);
    QFile script(QDir(folder).filePath(QStringLiteral("outlook_export.ps1")));
    if (!script.open(QIODevice::WriteOnly) || script.write("\xEF\xBB\xBF") != 3 || script.write(resource.readAll()) < 0) {
        QDir(folder).removeRecursively();
        throw OutlookImportException(QStringLiteral("Outlook betiği yazılamadı."));
    }
    return script.fileName();
}

int integerOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return 0;
    const double value = it->get<double>();
    return std::isfinite(value) ? int(std::clamp(std::trunc(value), -2e9, 2e9)) : 0;
}

QString stringOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? json::toText(*it) : QString();
}

// A text of the script (an error event's message, its standard error) as a failure shows it.
QString scriptText(const QString &text)
{
    return clipMarked(text.trimmed(), kMaxErrorText);
}

// Why the script's process did not start, in the user's words (Qt's own text is English).
QString startFailure(QProcess::ProcessError error)
{
    switch (error) {
    case QProcess::FailedToStart: return QStringLiteral("program bulunamadı ya da çalıştırılamadı");
    case QProcess::Timedout: return QStringLiteral("program zamanında açılmadı");
    case QProcess::Crashed: return QStringLiteral("program açılırken kapandı");
    default: return QStringLiteral("beklenmeyen bir işletim sistemi hatası");
    }
}

// Splits the child's output into lines as it arrives and hands each complete event on. Bytes that
// are not valid UTF-8 become U+FFFD and the line is read on: one bad byte in a folder's name
// never drops its store. Reading never stops, so the pipe never fills.
class LineReader {
public:
    explicit LineReader(std::function<void(const QString &)> onLine) : onLine_(std::move(onLine)) {}

    void feed(const QByteArray &bytes)
    {
        buffer_ += bytes;
        qsizetype start = 0;
        for (qsizetype nl = buffer_.indexOf('\n'); nl >= 0; nl = buffer_.indexOf('\n', start)) {
            if (!dropping_)
                line(QByteArrayView(buffer_).sliced(start, nl - start));
            dropping_ = false;
            start = nl + 1;
        }
        buffer_.remove(0, start);
        if (buffer_.size() > kMaxLine) { // an endless line: dropped up to its end
            buffer_.clear();
            dropping_ = true;
        }
    }
    void finish()
    {
        if (!dropping_ && !buffer_.isEmpty())
            line(buffer_);
        buffer_.clear();
    }

private:
    void line(QByteArrayView bytes)
    {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        onLine_(decoder.decode(bytes));
    }

    std::function<void(const QString &)> onLine_;
    QByteArray buffer_;
    bool dropping_ = false;
};

// Stores one batch and counts its answers into the result (which outlives the call: the caller's
// frame awaits it). The service may answer fewer items than it got: the rest count as skipped. A
// failure of the service ends the import; any other failure of the push (an answer of the wrong
// shape) counts every item of the batch as skipped, so none falls out of the counts, and a new
// run uploads what the server does not hold.
QCoro::Task<> pushBatch(std::shared_ptr<ServerSink> sink, Json batch, ImportResult *result)
{
    if (batch.empty())
        co_return;
    const qsizetype count = qsizetype(batch.size());
    QList<Json> answers;
    try {
        answers = co_await sink->push(std::move(batch));
    } catch (const ServerSinkException &) {
        throw;
    } catch (const OutlookImportException &) {
        throw;
    } catch (...) {
        result->skipped += int(count);
        co_return;
    }
    for (qsizetype i = 0; i < count; ++i) {
        const Json answer = i < answers.size() ? answers[i] : Json::object();
        if (answer.is_object() && answer.contains("ok") && answer["ok"].is_boolean() && answer["ok"].get<bool>()) {
            ++result->imported;
        } else if (answer.is_object() && json::text(answer, "error") == QStringLiteral("over_quota")) {
            throw OutlookImportException(QStringLiteral("Posta kutusunun kotası doldu: ") + QString::number(result->imported) +
                                         QStringLiteral(" mail yüklendi, kalanlar yüklenemedi. Kotayı artırıp aktarımı "
                                                        "yeniden başlatın; yüklenmiş olanlar tekrar eklenmez."));
        } else {
            ++result->skipped;
        }
    }
}

// Waits for a batch still travelling, when there is one.
QCoro::Task<> finish(std::optional<QCoro::Task<>> travelling)
{
    if (travelling)
        co_await std::move(*travelling);
}

struct PreparedMessage {
    bool readable = false;
    bool hasTarget = false;
    QString id;
    BuiltItem built;
};

PreparedMessage prepareMessage(const QString &path, const QString &folder, const QHash<QString, Json> &targets)
{
    PreparedMessage out;
    ReadMessage read = readMessage(path);
    if (!read.message)
        return out;
    out.readable = true;
    out.id = read.id;
    const auto target = targets.constFind(read.folder);
    if (target == targets.constEnd())
        return out;
    out.hasTarget = true;
    out.built = buildItem(*read.message, folder, read.id, *target);
    return out;
}

} // namespace

OutlookImporter::OutlookImporter(OutlookImporterOptions options, QObject *parent) : QObject(parent), options_(std::move(options))
{
    if (options_.interpreter.isEmpty())
        options_.interpreter = exportInterpreterPath();
}

OutlookImporter::~OutlookImporter()
{
    if (process_)
        abandon();
}

OutlookImportException OutlookImporter::explain(const Json &event)
{
    const QString code = stringOf(event, "code");
    if (code == QStringLiteral("no_outlook"))
        return OutlookImportException(
            QStringLiteral("Bu bilgisayarda Outlook (masaüstü) bulunamadı. İçe aktarma, Office ile gelen klasik Outlook'u "
                           "kullanır; \"Yeni Outlook\" uygulaması desteklenmez. Outlook kurulu değilse eski mailleri PST "
                           "olarak dışa aktarıp Outlook'un kurulu olduğu bir bilgisayarda içe aktarın."));
    if (code == QStringLiteral("pst_open"))
        return OutlookImportException(QStringLiteral("PST dosyası açılamadı: ") + scriptText(stringOf(event, "message")) +
                                      QStringLiteral("\nDosya başka bir programda açık olabilir ya da bozuk olabilir."));
    if (code == QStringLiteral("store_missing"))
        return OutlookImportException(QStringLiteral("Seçilen Outlook hesabı / veri dosyası artık bulunamadı. Klasörleri "
                                                     "yeniden getirip tekrar deneyin."));
    const QString message = scriptText(stringOf(event, "message"));
    return OutlookImportException(message.isEmpty() ? QStringLiteral("Outlook hatası") : message);
}

QCoro::Task<bool> OutlookImporter::run(QStringList arguments, EventHandler handler)
{
    if (options_.interpreter.isEmpty() || !QFileInfo(options_.interpreter).isAbsolute())
        throw OutlookImportException(QStringLiteral("Windows PowerShell bu bilgisayarda bulunamadı."));
    const QString script = writeScript();
    const QString scriptFolder = QFileInfo(script).absolutePath();
    QPointer<OutlookImporter> self(this);

    auto process = std::make_unique<QProcess>();
    process->setProgram(options_.interpreter);
    process->setArguments(QStringList{QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                                      QStringLiteral("-InputFormat"), QStringLiteral("None"),
                                      QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"), QStringLiteral("-File"),
                                      QDir::toNativeSeparators(script)} +
                          arguments);
    std::optional<Json> error;
    QString attached; // a store this run added to the profile
    bool detached = false;
    auto reader = std::make_shared<LineReader>([&](const QString &raw) {
        const QString line = raw.trimmed();
        if (!line.startsWith(u'{'))
            return;
        const std::optional<Json> event = json::parse(line);
        if (!event || !event->is_object())
            return;
        const QString type = stringOf(*event, "type");
        if (type == QStringLiteral("error"))
            error = *event;
        else if (type == QStringLiteral("attached"))
            attached = stringOf(*event, "id");
        else if (type == QStringLiteral("detached"))
            detached = true;
        try {
            handler(*event);
        } catch (...) {
        }
    });
    QByteArray stderrText;
    QProcess *raw = process.get();
    connect(raw, &QProcess::readyReadStandardOutput, raw, [raw, reader] { reader->feed(raw->readAllStandardOutput()); });
    connect(raw, &QProcess::readyReadStandardError, raw, [raw, &stderrText] {
        const QByteArray more = raw->readAllStandardError();
        if (stderrText.size() < kMaxStderr)
            stderrText += more.left(kMaxStderr - stderrText.size());
    });

    std::exception_ptr failure;
    bool killedAfterStop = false;
    try {
        process_ = raw;
        // Started, or refused: whichever comes first (a program that cannot start is told at once,
        // not after the time-out).
        OneShot starting;
        connect(raw, &QProcess::started, &starting, [&starting] { starting.fire(true); });
        connect(raw, &QProcess::errorOccurred, &starting, [&starting] { starting.fire(false); });
        raw->start(QIODevice::ReadWrite);
        if (raw->state() == QProcess::Running)
            starting.fire(true);
        else if (raw->state() == QProcess::NotRunning)
            starting.fire(false);
        const bool started = co_await waitForShot(&starting, std::chrono::milliseconds(30'000));
        if (!started)
            throw OutlookImportException(QStringLiteral("Outlook betiği başlatılamadı: ") + startFailure(starting.fired() ? raw->error() : QProcess::Timedout));
        raw->closeWriteChannel();
        if (raw->state() != QProcess::NotRunning)
            co_await qCoro(raw, &QProcess::finished);
        reader->feed(raw->readAllStandardOutput());
        reader->finish();
        stderrText += raw->readAllStandardError().left(std::max<qsizetype>(0, kMaxStderr - stderrText.size()));
        if (error)
            throw explain(*error);
        const bool crashed = raw->exitStatus() != QProcess::NormalExit;
        killedAfterStop = crashed && raw->property(kKilledAfterStop).toBool();
        const int code = crashed ? -1 : raw->exitCode();
        if (code != 0 && !killedAfterStop)
            throw OutlookImportException(QStringLiteral("Outlook okunamadı (çıkış kodu ") + QString::number(code) +
                                         QStringLiteral("). ") + scriptText(QString::fromUtf8(stderrText)));
    } catch (...) {
        failure = std::current_exception();
    }
    raw->disconnect();
    if (self && self->process_ == raw)
        self->process_ = nullptr;
    removeLater(scriptFolder);
    // A run that ended before its own clean-up (killed, crashed) leaves the PST it attached in the
    // profile: a short run of the script takes that store, and only that one, out again.
    if (self && !attached.isEmpty() && !detached)
        co_await self->detach(attached);
    if (failure)
        std::rethrow_exception(failure);
    co_return killedAfterStop;
}

QCoro::Task<> OutlookImporter::detach(QString storeId)
{
    QPointer<OutlookImporter> self(this);
    try {
        auto cleanup = run({QStringLiteral("-Mode"), QStringLiteral("detach"), QStringLiteral("-StoreId"), storeId},
                           [](const Json &) {});
        co_await std::move(cleanup);
    } catch (...) {
    }
}

QCoro::Task<QList<OutlookStore>> OutlookImporter::listStores(std::optional<QString> pst)
{
    QStringList arguments{QStringLiteral("-Mode"), QStringLiteral("list")};
    if (pst) {
        const QFileInfo file(*pst);
        if (!file.isFile() || !file.fileName().endsWith(QStringLiteral(".pst"), Qt::CaseInsensitive))
            throw OutlookImportException(QStringLiteral("PST dosyası bulunamadı: ") + *pst);
        arguments << QStringLiteral("-Pst") << QDir::toNativeSeparators(file.absoluteFilePath());
    }
    QList<OutlookStore> stores;
    auto running = run(arguments, [&stores](const Json &event) {
        if (stringOf(event, "type") != QStringLiteral("store"))
            return;
        OutlookStore store;
        if (const auto it = event.find("folders"); it != event.end() && it->is_array()) {
            for (const Json &f : *it) {
                if (!f.is_object())
                    continue;
                OutlookFolder folder;
                folder.id = json::text(f, "id");
                folder.path = json::text(f, "path");
                folder.count = std::max(0, integerOf(f, "count"));
                const QString role = json::text(f, "role");
                folder.role = role == QStringLiteral("inbox") || role == QStringLiteral("sent") ||
                                      role == QStringLiteral("drafts") || role == QStringLiteral("trash") ||
                                      role == QStringLiteral("junk")
                                  ? folderRoleFromName(role)
                                  : FolderRole::other;
                store.folders.append(folder);
            }
        }
        if (store.folders.isEmpty())
            return;
        store.id = json::text(event, "id");
        store.name = json::text(event, "name");
        store.owner = OutlookStore::ownerOf(json::text(event, "email"), store.name);
        stores.append(store);
    });
    co_await std::move(running);
    co_return stores;
}

QCoro::Task<> OutlookImporter::cancel()
{
    stop_ = true;
    if (!exportDir_.isEmpty()) {
        QFile stop(QDir(exportDir_).filePath(QStringLiteral("stop")));
        if (stop.open(QIODevice::WriteOnly))
            stop.write("1");
    }
    if (QPointer<QProcess> target = process_.data()) {
        // This run's process only: a later run has a process of its own.
        QTimer::singleShot(options_.killAfterStop, target, [target] {
            if (target && target->state() != QProcess::NotRunning) {
                target->setProperty(kKilledAfterStop, true);
                target->kill();
            }
        });
    }
    co_return;
}

void OutlookImporter::abandon()
{
    stop_ = true;
    if (!exportDir_.isEmpty()) {
        QFile stop(QDir(exportDir_).filePath(QStringLiteral("stop")));
        if (stop.open(QIODevice::WriteOnly))
            stop.write("1");
    }
    if (QProcess *p = process_.data()) {
        if (!p->waitForFinished(int(options_.quitGrace.count())))
            p->kill();
        p->waitForFinished(1000);
    }
}

QCoro::Task<ImportResult> OutlookImporter::importToServer(Account account, QList<OutlookFolder> folders,
                                                          ProgressHandler progress, std::optional<QString> pst, int days,
                                                          std::shared_ptr<ServerSink> sink, OutlookStore store)
{
    if (folders.isEmpty())
        throw OutlookImportException(QStringLiteral("Aktarılacak klasör seçilmedi."));
    QPointer<OutlookImporter> self(this);
    stop_ = false;
    std::optional<QString> pstPath;
    if (pst) {
        const QFileInfo file(*pst);
        if (!file.isFile() || !file.fileName().endsWith(QStringLiteral(".pst"), Qt::CaseInsensitive))
            throw OutlookImportException(QStringLiteral("PST dosyası bulunamadı: ") + *pst);
        pstPath = QDir::toNativeSeparators(file.absoluteFilePath());
    }
    const QString folder = freshFolder(kExportPrefix);
    exportDir_ = folder;
    std::exception_ptr failure;
    ImportResult result;
    try {
        QStringList ids;
        int total = 0;
        for (const OutlookFolder &f : folders) {
            ids << f.id;
            total += f.count;
        }
        QStringList arguments{QStringLiteral("-Mode"), QStringLiteral("export")};
        if (pstPath)
            arguments << QStringLiteral("-Pst") << *pstPath;
        arguments << QStringLiteral("-StoreId") << store.id << QStringLiteral("-FolderIds") << ids.join(u',')
                  << QStringLiteral("-OutDir") << QDir::toNativeSeparators(folder) << QStringLiteral("-SinceDays")
                  << QString::number(std::max(0, days));
        const QString reading = QStringLiteral("Outlook'tan okunuyor…");
        progress(ImportProgress{reading, 0, total, {}});
        ExportOutcome exported;
        auto exporting = run(arguments, [&](const Json &event) {
            const QString type = stringOf(event, "type");
            if (type == QStringLiteral("progress"))
                progress(ImportProgress{reading, std::max(0, integerOf(event, "done")), total, stringOf(event, "folder")});
            else if (type == QStringLiteral("done")) {
                exported.skipped = std::max(0, integerOf(event, "skipped"));
                exported.stopped = event.contains("stopped") && event["stopped"].is_boolean() && event["stopped"].get<bool>();
            }
        });
        // Killed after a stop (the script did not end by itself): stopped, and what it wrote is
        // uploaded, as after a stop the script saw.
        if (co_await std::move(exporting))
            exported.stopped = true;
        if (!self)
            throw OutlookImportException(QStringLiteral("Aktarım durduruldu."));
        stop_ = false;
        auto uploading = upload(account, folders, progress, sink, store, exported);
        result = co_await std::move(uploading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        self->exportDir_.clear();
    removeLater(folder);
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<ImportResult> OutlookImporter::upload(Account account, QList<OutlookFolder> folders, ProgressHandler progress,
                                                  std::shared_ptr<ServerSink> sink, OutlookStore store, ExportOutcome exported)
{
    QPointer<OutlookImporter> self(this);
    const QString folder = exportDir_;
    progress(ImportProgress{QStringLiteral("Sunucudaki mailler denetleniyor…"), 0, 0, {}});
    QSet<QString> known = co_await sink->existingIds();
    auto targetJson = std::make_shared<QHash<QString, Json>>(); // shared with the pool's jobs, read only
    for (const OutlookFolder &f : folders)
        targetJson->insert(f.id, serverFolderFor(f, store.folders).toJson());

    static const QRegularExpression fileName(QStringLiteral("^m(\\d+)\\.json$"));
    QList<std::pair<qint64, QString>> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        const QRegularExpressionMatch m = fileName.match(name);
        if (m.hasMatch())
            files.append({m.captured(1).toLongLong(), name});
    }
    std::sort(files.begin(), files.end());

    ImportResult result;
    result.account = account;
    result.skipped = exported.skipped;
    result.stopped = exported.stopped;
    const int total = int(files.size());
    Json batch = Json::array();
    qint64 batchBytes = 0;
    int n = 0;
    const QString uploading = QStringLiteral("Sunucuya yükleniyor…");

    auto report = [&] {
        QString detail = QString::number(result.imported) + QStringLiteral(" yüklendi");
        if (result.alreadyThere > 0)
            detail += QStringLiteral(" · ") + QString::number(result.alreadyThere) + QStringLiteral(" zaten vardı");
        progress(ImportProgress{uploading, n, total, detail});
    };

    // One batch travels while the next is read and rebuilt; a batch is sent only after the one
    // before it was answered, so the counts and the quota's stop come in file order.
    std::optional<QCoro::Task<>> inFlight;
    std::exception_ptr failure;
    try {
    for (const auto &[number, name] : files) {
        if (!self || self->stop_) {
            result.stopped = true;
            break;
        }
        ++n;
        try {
            // Read and rebuilt in one step off the window's thread; a message whose id is known
            // by then is dropped unsent (a rare, wasted build beats a second hop for every file).
            auto preparing = runOnPool<PreparedMessage>(importPool(), [path = QDir(folder).filePath(name), folder, targetJson] {
                return prepareMessage(path, folder, *targetJson);
            });
            PreparedMessage prepared = co_await std::move(preparing);
            if (!self)
                throw OutlookImportException(QStringLiteral("Aktarım durduruldu."));
            if (!prepared.readable)
                throw Failure(QStringLiteral("Mail dosyası okunamadı"));
            if (!prepared.hasTarget)
                continue;
            if (known.contains(prepared.id)) {
                ++result.alreadyThere;
                continue;
            }
            known.insert(prepared.id);
            BuiltItem &built = prepared.built;
            if (built.tooLarge) {
                ++result.skipped;
                continue;
            }
            if (built.failed)
                throw Failure(QStringLiteral("Mail oluşturulamadı"));
            if (!batch.empty() && batchBytes + built.size > kBatchBytes) {
                auto previous = finish(std::exchange(inFlight, std::nullopt));
                co_await std::move(previous);
                inFlight.emplace(pushBatch(sink, std::exchange(batch, Json::array()), &result));
                batchBytes = 0;
            }
            batch.push_back(std::move(built.item));
            batchBytes += built.size;
            if (batch.size() >= kBatchItems) {
                auto previous = finish(std::exchange(inFlight, std::nullopt));
                co_await std::move(previous);
                inFlight.emplace(pushBatch(sink, std::exchange(batch, Json::array()), &result));
                batchBytes = 0;
            }
        } catch (const OutlookImportException &) {
            throw;
        } catch (const ServerSinkException &) {
            throw;
        } catch (...) {
            ++result.skipped;
        }
        report();
    }
    auto previous = finish(std::exchange(inFlight, std::nullopt));
    co_await std::move(previous);
    auto flushing = pushBatch(sink, std::exchange(batch, Json::array()), &result);
    co_await std::move(flushing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A batch still travelling writes into this frame's result: it ends before the frame does.
        try {
            auto previous = finish(std::exchange(inFlight, std::nullopt));
            co_await std::move(previous);
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    progress(ImportProgress{uploading, total, total, {}});
    co_return result;
}

void sweepOutlookLeftovers()
{
    QDir temp;
    try {
        temp.setPath(privateTempDir());
    } catch (...) {
        return;
    }
    // A folder another instance still works in (a second data folder lifts the single-instance
    // lock) changes while it runs: only folders left alone for an hour are a crash's.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (const QFileInfo &entry : temp.entryInfoList({kScriptPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!entry.isSymLink() && entry.lastModified().toUTC() < before)
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
}
