/*
 * Turns HTML into a document or a node list by sending it to a worker process and decoding the
 * answer. parse() and parseFragment() clip the input and both go through exchange(), which looks
 * for the request's digest in the list of refused inputs, picks a deadline and hands the encoded
 * frame to the pool. Whatever does not end in an answer that decodes becomes the plain-text
 * result, so callers get a tree either way. An input joins the list only when the pool reports
 * Failed, not when no worker could be started.
 */
#include "html/worker_parser.h"

#include "core/paths.h"
#include "core/text_clip.h"
#include "html/parser.h"
#include "html/plain_fallback.h"
#include "html/poison_list.h"
#include "html/tree_wire.h"
#include "html/worker_pool.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

#include <dlfcn.h>

namespace html {

namespace {

constexpr auto kWorkerName = "tolvi_html_worker";

// The data folder is only made when an input is refused (a parse alone writes nothing).
QString poisonFileOf(const WorkerParserOptions &options)
{
    return options.poisonFile.isEmpty() ? appDataPath() + QStringLiteral("/html_worker_refused") : options.poisonFile;
}

void makeDataFolder()
{
    try {
        appDataDir();
    } catch (const std::exception &e) {
        // Only logged: the caller still gets its plain-text result without the folder.
        qDebug() << "html: no data folder for the list of refused HTML:" << e.what();
    }
}

int processesOf(const WorkerParserOptions &options)
{
    if (options.processes > 0)
        return options.processes;
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

// Kind and context are hashed with the text, so the same markup refused as a document can still be
// tried as a fragment. The digests outlive the program in the list file; a change to what is
// hashed, or to the cut to 16 bytes, makes the stored ones useless.
QByteArray digestOf(wire::Kind kind, const QString &context, const QString &text)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const char k = char(kind);
    hash.addData(QByteArrayView(&k, 1));
    hash.addData(context.toUtf8());
    // The zero byte marks where the context ends and the text begins.
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(text.constData()), text.size() * 2));
    return hash.result().left(16);
}

QString executableIn(const QString &dir)
{
    // QDir takes an empty path as the current directory, which must not be searched.
    if (dir.isEmpty())
        return {};
    const QFileInfo file(QDir(dir).filePath(QString::fromLatin1(kWorkerName)));
    return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
}

} // namespace

// Not answered covers refused, failed and unavailable alike. An answered payload may still fail to
// decode.
struct WorkerParser::Outcome {
    bool answered = false;
    QByteArray payload;
};

QString findHtmlWorker()
{
    const QString forced = qEnvironmentVariable("TOLVI_HTML_WORKER");
    // A forced path that is not executable gives an empty result; the other places are not tried.
    if (!forced.isEmpty())
        return QFileInfo(forced).isExecutable() ? forced : QString();
    QStringList dirs;
    // applicationDirPath() needs the application object, so without one the link to the running
    // executable is resolved instead.
    dirs << (QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                          : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
    Dl_info library{};
    if (::dladdr(reinterpret_cast<void *>(&findHtmlWorker), &library) && library.dli_fname)
        dirs << QFileInfo(QString::fromLocal8Bit(library.dli_fname)).canonicalPath();
#ifdef TOLVI_HTML_WORKER_BUILD_PATH
    dirs << QFileInfo(QStringLiteral(TOLVI_HTML_WORKER_BUILD_PATH)).path();
#endif
    for (const QString &dir : std::as_const(dirs)) {
        const QString found = executableIn(dir);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

WorkerParser::WorkerParser(WorkerParserOptions options)
    : pool_(std::make_unique<detail::WorkerPool>(
          options.workerPath.isEmpty() ? findHtmlWorker() : options.workerPath,
          options.testHooks ? QStringList{QStringLiteral("--test-hooks")} : QStringList{}, processesOf(options))),
      poison_(std::make_unique<detail::PoisonList>(poisonFileOf(options))), deadlineMs_(options.deadlineMs),
      ownsDataFile_(options.poisonFile.isEmpty())
{
}

WorkerParser::~WorkerParser() = default;

WorkerParser &WorkerParser::shared()
{
    static WorkerParser *instance = new WorkerParser();
    return *instance;
}

WorkerParser::Outcome WorkerParser::exchange(int kind, const QString &context, const QString &text)
{
    const QByteArray digest = digestOf(wire::Kind(kind), context, text);
    if (poison_->contains(digest)) {
        ++refused_;
        return {};
    }
    // For 2500000 code units the division gives 2, plus 1 is 3, so the deadline is 30000 + 3 *
    // 10000 = 60000 ms. The request carries it as whole seconds plus one, here 61, which is never
    // 0 even for a deadline under a second.
    const int deadline = deadlineMs_ > 0 ? deadlineMs_
                                         : kBaseDeadlineMs + int(text.size() / 1000000 + 1) * kDeadlineMsPerMillion;
    const wire::Request request{wire::Kind(kind), context, std::uint32_t(deadline / 1000 + 1), text};
    detail::WorkerPool::Result result = pool_->run(wire::encodeRequest(request), deadline);
    if (result.status == detail::WorkerPool::Status::Answered)
        return {true, std::move(result.payload)};
    // Unavailable is left out on purpose: it says nothing about the input, which may parse well
    // once a worker can run.
    if (result.status == detail::WorkerPool::Status::Failed) {
        qDebug() << "html: an input stopped the HTML worker; it is read as plain text from now on";
        if (ownsDataFile_)
            makeDataFolder();
        poison_->add(digest);
        ++givenUp_;
    }
    return {};
}

std::unique_ptr<Document> WorkerParser::parse(const QString &html)
{
    const bool truncated = html.size() > kMaxInputLength;
    const QString text = truncated ? clipUtf16(html, kMaxInputLength) : html;
    const Outcome outcome = exchange(int(wire::Kind::Document), {}, text);
    std::unique_ptr<Document> document = outcome.answered ? wire::decodeDocument(outcome.payload) : nullptr;
    if (!document)
        return detail::plainDocument(text, truncated);
    // The worker saw only the clipped text and cannot know of the cut, so it is noted here, and
    // the flattening note from the decoded tree is passed through unchanged.
    if (truncated)
        document->setParseNotes(true, document->nestingFlattened());
    return document;
}

NodeList WorkerParser::parseFragment(const QString &html, QStringView context)
{
    const QString text = html.size() > kMaxInputLength ? clipUtf16(html, kMaxInputLength) : html;
    const Outcome outcome = exchange(int(wire::Kind::Fragment), context.toString(), text);
    std::optional<NodeList> nodes = outcome.answered ? wire::decodeNodes(outcome.payload) : std::nullopt;
    if (!nodes)
        return detail::plainFragment(text);
    return std::move(*nodes);
}

WorkerParser::Counters WorkerParser::counters() const
{
    // The four values are read one after another, so they may not match each other while parses
    // run.
    return {pool_->requests(), pool_->starts(), refused_, givenUp_};
}

std::vector<long long> WorkerParser::workerPids() const
{
    return pool_->pids();
}

} // namespace html
