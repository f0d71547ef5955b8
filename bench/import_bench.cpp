// Rebuilding and uploading exported Outlook mail: the stand-in exporter writes N messages (plain
// and HTML bodies, every 20th with a 30 KB attachment), then the importer rebuilds each and
// uploads them in batches to the fake of our service over TLS on loopback. Measured from the
// first id check to the last answer: messages per second, the peak resident memory of that
// phase and its growth over the start, and the event loop's longest stall. Two sizes, to show
// that memory does not grow with the mailbox.
//
//   import_bench [--messages N]   (default: 2,500 and 10,000)
#include "bench_support.h"
#include "core/json.h"
#include "import/outlook_importer.h"
#include "import/server_sink.h"
#include "support/import_target.h"
#include "support/outlook_standin.h"
#include "support/wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kGoalPerS = 500; // messages rebuilt and uploaded per second

Json mailbox(int n)
{
    Json items = Json::array();
    const std::string text(1500, 'a');
    for (int i = 1; i <= n; ++i) {
        Json m{{"subject", "Haftalık rapor " + std::to_string(i) + " — güncel"},
               {"fromName", "Ali Veli"},
               {"fromEmail", "ali@ornek.com"},
               {"to", Json::array({Json{{"name", "Ayşe"}, {"email", "ayse@tolvi.test"}}})},
               {"text", "Merhaba,\n" + text + "\nSelamlar"},
               {"messageId", "<bench" + std::to_string(i) + "@ornek.com>"}};
        if (i % 3 == 0)
            m["html"] = "<p>Merhaba,</p><p>" + text + "</p>";
        if (i % 20 == 0)
            m["attachments"] = Json::array({Json{{"name", "tablo.csv"}, {"content", std::string(30 * 1024, 'x')}}});
        items.push_back(m);
    }
    return Json{{"stores", Json::array({Json{{"id", "S"}, {"name", "Arşiv"},
        {"folders", Json::array({Json{{"id", "F"}, {"path", "Gelen Kutusu"}, {"role", "inbox"}, {"items", items}}})}}})}};
}

// The time from handing a batch over to its answer, added up (the fake runs on the same thread,
// so its parsing and storing are in it; the next batch is rebuilt meanwhile).
class TimedSink : public ServerSink {
public:
    explicit TimedSink(std::shared_ptr<ServerSink> inner) : inner_(std::move(inner)) {}
    QCoro::Task<QSet<QString>> existingIds() override { co_return co_await inner_->existingIds(); }
    QCoro::Task<QList<Json>> push(Json items) override
    {
        QElapsedTimer t;
        t.start();
        QList<Json> answer = co_await inner_->push(std::move(items));
        ns += t.nsecsElapsed();
        co_return answer;
    }
    qint64 ns = 0;

private:
    std::shared_ptr<ServerSink> inner_;
};

void runOnce(int n)
{
    ImportTarget target(std::chrono::milliseconds(120'000));
    target.service.setKeepImported(false);
    OutlookStandin standin;
    standin.setMailbox(mailbox(n));
    OutlookImporter importer(standin.options());
    const OutlookStore store = wait(importer.listStores(std::nullopt), std::chrono::minutes(5)).first();

    QElapsedTimer clock;
    double rssStartMb = 0;
    QString phase = QStringLiteral("export");
    StallProbe probe([&phase] { return phase; });
    auto progress = [&](const ImportProgress &p) {
        if (p.label == QStringLiteral("Sunucudaki mailler denetleniyor…") && !clock.isValid()) {
            phase = QStringLiteral("upload");
            rssStartMb = procStatusField("VmRSS:").value_or(0) / 1024.0;
            resetPeakRss();
            probe.start();
            clock.start();
        }
    };
    auto sink = std::make_shared<TimedSink>(std::make_shared<ApiServerSink>(*target.backend, target.account));
    const ImportResult r = wait(importer.importToServer(target.account, store.folders, progress, std::nullopt, 0, sink, store),
                                std::chrono::minutes(20));
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    probe.stop();
    const double peakMb = procStatusField("VmHWM:").value_or(0) / 1024.0;
    std::printf("{\"bench\":\"import_upload\",\"messages\":%d,\"imported\":%d,\"ms\":%.0f,\"messages_per_s\":%.0f,"
                "\"waiting_for_service_ms\":%.0f,\"rss_start_mb\":%.1f,\"peak_mb\":%.1f,\"peak_growth_mb\":%.1f,\"stall_ms\":%.1f,\"stall_phase\":\"%s\",%s"
                "%s}\n",
                n, r.imported, ms, r.imported / (ms / 1000), sink->ns / 1e6, rssStartMb, peakMb, peakMb - rssStartMb, probe.longestMs(),
                qPrintable(probe.longestPhase()), qPrintable(probe.turnFields()),
                qPrintable(goalFields("per_s", r.imported / (ms / 1000), kGoalPerS, GoalKind::atLeast)));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TracingApplication<QApplication> app(argc, argv);
    QList<int> sizes{2500, 10000};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--messages") == 0)
            sizes = {intArgument(i, argc, argv, 10000)};
    }
    for (const int n : sizes)
        runOnce(n);
    return 0;
}
