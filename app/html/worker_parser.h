#pragma once
#include "core/export.h"
#include "html/dom.h"

#include <QString>
#include <QStringView>
#include <atomic>
#include <memory>
#include <vector>

// Parsing through the HTML worker (host/html_worker.cpp), a small program of ours that runs
// gumbo in its own process: libgumbo can abort on hostile markup, and then only the worker dies.
// html::parse, parseFragment and setInnerHtml (html/parser.h) go through the shared instance;
// tests and benchmarks make their own.
//
// - Up to `processes` workers are started, each on the first parse that finds the others busy;
//   a caller takes a free one and holds it for one request, so any thread can parse.
// - Each request has a deadline (by its size; the caller kills a worker that goes over) and the
//   worker limits its own CPU time per request and its address space.
// - A worker that dies during a request is started again and given the request once more; when
//   it dies again, or the deadline passed, the input is remembered by a digest in a small file
//   and never sent again, also after the program starts anew. Such an input, and every input
//   while the worker cannot be started at all, gets the plain-text result: its visible text as
//   one text node (html/plain_fallback.h), with nestingFlattened() set.
namespace html {

namespace detail {
class PoisonList;
class WorkerPool;
} // namespace detail

struct WorkerParserOptions {
    // The worker program; empty: findHtmlWorker().
    QString workerPath;
    // The list of inputs that killed the worker; empty: "html_worker_refused" in the data folder.
    QString poisonFile;
    // 0: one per core, at most 4.
    int processes = 0;
    // 0: kBaseDeadlineMs plus kDeadlineMsPerMillion per million UTF-16 code units of input.
    int deadlineMs = 0;
    // Starts the worker with --test-hooks: it then hangs on a text that starts with "\x01hang".
    bool testHooks = false;
};

class TOLVI_EXPORT WorkerParser {
public:
    static constexpr int kBaseDeadlineMs = 30000;
    static constexpr int kDeadlineMsPerMillion = 10000;

    explicit WorkerParser(WorkerParserOptions options = {});
    ~WorkerParser();
    WorkerParser(const WorkerParser &) = delete;
    WorkerParser &operator=(const WorkerParser &) = delete;

    std::unique_ptr<Document> parse(const QString &html);
    NodeList parseFragment(const QString &html, QStringView context = u"body");

    // What tests and benchmarks observe.
    struct Counters {
        long long requests = 0; // requests sent to a worker
        long long starts = 0;   // workers started
        long long refused = 0;  // parses answered from the list of killing inputs without a worker
        long long givenUp = 0;  // inputs added to that list
    };
    Counters counters() const;
    // The process ids of the workers running now.
    std::vector<long long> workerPids() const;

    // The instance html::parse uses: made on the first parse, never destroyed (its workers end
    // when the program's end closes their input).
    static WorkerParser &shared();

private:
    struct Outcome;
    Outcome exchange(int kind, const QString &context, const QString &text);

    std::unique_ptr<detail::WorkerPool> pool_;
    std::unique_ptr<detail::PoisonList> poison_;
    int deadlineMs_;
    bool ownsDataFile_;
    std::atomic<long long> refused_{0};
    std::atomic<long long> givenUp_{0};
};

// Where the worker program is: TOLVI_HTML_WORKER when set; else "tolvi_html_worker" beside the
// running executable, beside the library that holds this code, or at its place in the build
// tree. Empty when none of them is an executable file.
TOLVI_EXPORT QString findHtmlWorker();

} // namespace html
