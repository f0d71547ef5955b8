// Application state benchmark: a window's state object on a large store with several accounts
// that sync against a local peer.
//
//   state_bench [--mails N] [--accounts K] [--new M] [--repeats R] [--reloads L] [--store FILE]
//               [--trace] [--reload-store FILE] [--gui-writes MS]
//
// The store holds N mails (100,000), classified and indexed: most of them in K accounts of our
// service (4), whose mailboxes a fake of the service on its own thread holds too, so a sync
// finds them all present; the rest in a local archive, half of it copies of live mail. Senders
// are skewed and a few percent of the mails are important or wait for a reply.
//
// "state_reload": one refresh on the store's reader, as a screen asks it (accounts, folders
// with their counts, the smart-view counts and the list) with the important view and with the
// biggest folder as the list's source, L times each (21); the median and the longest, and the
// medians of the three reads (on the window's connection). Goal: 50 ms.
//
// "state_full_pass": a user-started sync of every account while the peer holds M new mails
// per account (150), most in the inbox; the classifier sends them to the service's AI in
// batches, and the pass ends with a reload. A probe timer of 5 ms measures the longest stall
// of the event loop, for the pass and for the attachment indexing it starts; the phase names
// where the longest stall ended. Meanwhile the window makes a small write of its own every MS
// milliseconds (20; 0 for none), as the screens do: in turns a setting through its settings and
// the flag of a mail of the local archive through its actions (the list's flag button). After one untimed pass, R passes (3), each
// with fresh mail; the line gives the medians (and the worst pass's stall), the refresh right
// after the pass (on the store's reader, as the window asks it: its wall time and the window
// thread's longest turn meanwhile) and the longest the window's call to write took during it. Goal: no
// stall over 16 ms (a frame).
//
// --trace prints every stall over the goal to standard error, with the phase and the status
// text at its end. --store FILE keeps the filled store in FILE and starts from a copy of it
// when FILE exists, so repeated runs (profiling) skip the fill. Options this program does not
// know are ignored, so scripts/bench can pass the same arguments to every benchmark.
//
// --reload-store FILE measures only "state_reload" on the store in FILE, opened in place (no
// copy, no peer, no pass): for a large store that another benchmark made, e.g. store_bench's
// --query-db file of a million mails. Its sources are the important view and its biggest folder.

#include "ai/ai_config.h"
#include "bench_support.h"
#include "core/async.h"
#include "core/json.h"
#include "mailbox_generator.h"
#include "model/account.h"
#include "state/app_state.h"
#include "state/list_source.h"
#include "state/window_settings.h"
#include "store/app_db.h"
#include "support/fake_tolvi_records.h"
#include "support/fake_tolvi_service.h"
#include "support/memory_secure_store.h"
#include "support/test_tls.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kFillBatch = 400;
constexpr double kReloadGoalMs = 50;
constexpr double kStallGoalMs = 16; // a frame

struct Options {
    int mails = 100000;
    int accounts = 4;
    int fresh = 150; // new mails per account and pass
    int repeats = 3;
    int reloads = 21;
    QString store;
    QString reloadStore; // reloads only, on this store as it is
    bool trace = false; // every stall over the goal to standard error
    int guiWrites = 20; // the window's small write every this many milliseconds; 0 for none
};

Options parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        auto value = [&](int fallback) { return intArgument(i, argc, argv, fallback); };
        if (!std::strcmp(argv[i], "--mails"))
            o.mails = value(o.mails);
        else if (!std::strcmp(argv[i], "--accounts"))
            o.accounts = std::max(1, value(o.accounts));
        else if (!std::strcmp(argv[i], "--new"))
            o.fresh = value(o.fresh);
        else if (!std::strcmp(argv[i], "--repeats"))
            o.repeats = std::max(1, value(o.repeats));
        else if (!std::strcmp(argv[i], "--reloads"))
            o.reloads = std::max(1, value(o.reloads));
        else if (!std::strcmp(argv[i], "--store") && i + 1 < argc)
            o.store = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--reload-store") && i + 1 < argc)
            o.reloadStore = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--trace"))
            o.trace = true;
        else if (!std::strcmp(argv[i], "--gui-writes"))
            o.guiWrites = value(o.guiWrites);
    }
    return o;
}

double maxOf(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double msSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// ---- The mailbox layout

struct FolderPlan {
    const char *path;
    const char *role; // nullptr: a folder without a role
    int weight;       // percent of an account's mail
};

const FolderPlan kFolders[] = {
    {"INBOX", "inbox", 68},  {"Sent", "sent", 12},        {"Archive", "archive", 8}, {"Projeler", nullptr, 4},
    {"Müşteriler", nullptr, 3}, {"Faturalar", nullptr, 2}, {"Trash", "trash", 2},    {"Junk", "junk", 1},
};
const char *const kArchiveFolders[] = {"Gelen Kutusu", "Gönderilmiş Öğeler", "Eski Projeler"};
const char *const kCategories[] = {"customer", "internal", "newsletter", "notification", "supplier", "other"};
const char *const kClassifiers[] = {"rule", "ai", "ai", "heuristic", "heuristic", "user"};
// Shares of the mailbox held by the service accounts in turn (a main account and smaller
// ones) and by the archive; further accounts share the last weight.
const int kAccountWeights[] = {40, 22, 14, 12};
constexpr int kArchiveWeight = 12;

const char *const kEmails[] = {"ben@tolvi.com.tr", "satis@tolvi.com.tr", "destek@tolvi.com.tr", "muhasebe@tolvi.com.tr"};
const QString kArchiveEmail = QStringLiteral("arsiv@tolvi.local");
const MailboxShape kShape{.people = 3000, .skewedSenders = true, .maxGapMinutes = 42, .tailWords = 30000};

QString accountEmail(int i)
{
    if (i < int(std::size(kEmails)))
        return QString::fromUtf8(kEmails[i]);
    return QStringLiteral("hesap%1@tolvi.com.tr").arg(i + 1);
}

FolderRole roleOf(const char *role)
{
    return role ? folderRoleFromName(QString::fromLatin1(role)) : FolderRole::other;
}

template <typename T, std::size_t N>
const T &weighted(BenchRandom &rnd, const T (&items)[N], const std::function<int(const T &)> &weight)
{
    int total = 0;
    for (const T &item : items)
        total += weight(item);
    qint64 r = rnd.range(0, total - 1);
    for (const T &item : items) {
        if (r < weight(item))
            return item;
        r -= weight(item);
    }
    return items[N - 1];
}

// Fills an empty store: K service accounts with the folders of kFolders, a local archive, and
// n classified mails, all with their attachments indexed.
void fillStore(AppDb &db, const Options &o)
{
    std::vector<qint64> accounts;
    QHash<qint64, QList<qint64>> folders; // account -> folder ids in kFolders order
    for (int i = 0; i < o.accounts; ++i) {
        Account a = Account::api(0xFF3366CC + i * 0x1020, QStringLiteral("Gülşen Öztürk"), accountEmail(i));
        const qint64 id = db.insertAccount(a);
        accounts.push_back(id);
        for (const FolderPlan &f : kFolders)
            folders[id] << db.upsertFolder(id, QString::fromUtf8(f.path), QString::fromUtf8(f.path), roleOf(f.role)).id;
    }
    Account archive;
    archive.kind = AccountKind::local;
    archive.email = kArchiveEmail;
    archive.displayName = QStringLiteral("Outlook arşivi · ") + accountEmail(0);
    archive.ownerEmail = accountEmail(0);
    const qint64 archiveId = db.insertAccount(archive);
    for (const char *path : kArchiveFolders) {
        const QString p = QString::fromUtf8(path);
        const FolderRole role = p == QStringLiteral("Gelen Kutusu") ? FolderRole::inbox
                                : p == QStringLiteral("Gönderilmiş Öğeler") ? FolderRole::sent
                                                                            : FolderRole::other;
        folders[archiveId] << db.upsertFolder(archiveId, p, p, role).id;
    }

    const int weightSum = [&] {
        int sum = kArchiveWeight;
        for (int i = 0; i < o.accounts; ++i)
            sum += kAccountWeights[std::min<int>(i, int(std::size(kAccountWeights)) - 1)];
        return sum;
    }();
    BenchRandom rnd(kMailboxSeed ^ 0x57A7EULL);
    MailboxStream stream(o.mails, kMailboxSeed, kShape);
    QHash<qint64, qint64> nextUid; // folder -> uid
    QList<ColumnValues> recentLive;
    QList<ColumnValues> batch;
    db.runInTransaction([&] {
        while (!stream.atEnd()) {
            SyntheticMail m = stream.next();
            qint64 r = rnd.range(0, weightSum - 1);
            qint64 account = archiveId;
            for (int i = 0; i < o.accounts; ++i) {
                const int w = kAccountWeights[std::min<int>(i, int(std::size(kAccountWeights)) - 1)];
                if (r < w) {
                    account = accounts[i];
                    break;
                }
                r -= w;
            }
            qint64 folder = 0;
            if (account == archiveId) {
                const qint64 pick = rnd.range(0, 99);
                folder = folders[archiveId].at(pick < 80 ? 0 : pick < 95 ? 1 : 2);
            } else {
                const FolderPlan &f = weighted<FolderPlan>(rnd, kFolders, [](const FolderPlan &p) { return p.weight; });
                folder = folders[account].at(&f - kFolders);
            }
            const qint64 uid = ++nextUid[folder];
            // Half of the archive repeats mail a live account holds (the same Message-ID).
            if (account == archiveId && !recentLive.isEmpty() && rnd.chance(50)) {
                ColumnValues copy = recentLive.at(qsizetype(rnd.range(0, recentLive.size() - 1)));
                copy[0].second = account;
                copy[1].second = folder;
                copy[2].second = uid;
                batch << copy;
            } else {
                m.uid = uid;
                ColumnValues row = m.columns(account, folder);
                row.append({QStringLiteral("category"), QString::fromLatin1(rnd.pick(kCategories))});
                row.append({QStringLiteral("important"), int(rnd.chance(6))});
                row.append({QStringLiteral("needs_reply"), int(rnd.chance(8))});
                row.append({QStringLiteral("classified_by"), QString::fromLatin1(rnd.pick(kClassifiers))});
                row.append({QStringLiteral("att_state"), m.attachments.isEmpty() ? 0 : 1});
                if (account != archiveId) {
                    recentLive << row;
                    if (recentLive.size() > 1000)
                        recentLive.removeFirst();
                }
                batch << row;
            }
            if (batch.size() == kFillBatch) {
                db.insertMails(batch);
                batch.clear();
            }
        }
        if (!batch.isEmpty())
            db.insertMails(batch);
    });

    // The attachment index is the current extractor's, as in a store that has been in use.
    db.setSetting(QStringLiteral("att_extractor"), AttachmentIndexer::kExtractorVersion);
    AiConfig ai;
    ai.mode = AiMode::tolvi;
    ai.accountId = accounts.front();
    ai.save(db);
}

// ---- The peer

// The fake of our service on a thread of its own: its work is the server's, not a stall of
// the window's event loop. Every call into it runs on its thread and is waited for.
class Peer {
public:
    Peer()
    {
        thread_.start();
        context_ = new QObject;
        context_->moveToThread(&thread_);
        QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
        run([this] { service_ = std::make_unique<FakeTolviService>(); });
    }
    ~Peer()
    {
        run([this] { service_.reset(); });
        thread_.quit();
        thread_.wait();
    }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    void run(std::function<void()> action)
    {
        QMetaObject::invokeMethod(context_, std::move(action), Qt::BlockingQueuedConnection);
    }
    // Only inside run().
    FakeTolviService &service() { return *service_; }
    TolviApiOptions clientOptions()
    {
        TolviApiOptions options;
        run([&] { options = service_->clientOptions(std::chrono::seconds(60)); });
        return options;
    }

private:
    QThread thread_;
    QObject *context_ = nullptr;
    std::unique_ptr<FakeTolviService> service_;
};

// The AI's answer to a classification batch: an entry for every mail id it was sent.
QString classificationAnswer(const Json &body)
{
    Json answer = Json::array();
    const auto messages = body.find("messages");
    if (messages == body.end() || !messages->is_array() || messages->empty())
        return QStringLiteral("[]");
    const std::optional<Json> mails = json::parse(json::text(messages->back(), "content"));
    if (!mails || !mails->is_array())
        return QStringLiteral("[]");
    for (const Json &mail : *mails) {
        const std::optional<qint64> id = json::toInt64(mail.value("id", Json()));
        if (!id)
            continue;
        Json entry = Json::object();
        entry["id"] = *id;
        entry["category"] = kCategories[*id % std::size(kCategories)];
        entry["important"] = *id % 5 == 0;
        entry["needs_reply"] = *id % 7 == 0;
        entry["summary"] = json::fromQString(QStringLiteral("Gönderen bir teklif ve teslim tarihi soruyor."));
        entry["reason"] = json::fromQString(QStringLiteral("Teklif ve tarih içeriyor."));
        answer.push_back(entry);
    }
    return json::dump(answer);
}

// The peer's model of the stored mailboxes: every stored mail of a service account exists on
// the peer under its UID, and each folder's stored cursor is the peer's, so a sync finds all
// of them present and nothing new. Returns the biggest folder.
MailFolder mirrorOnPeer(AppDb &db, Peer &peer, MemorySecureStore &secrets)
{
    MailFolder biggest;
    for (const Account &account : db.accounts()) {
        if (account.kind != AccountKind::api)
            continue;
        const QString email = account.email;
        QString token;
        peer.run([&] {
            FakeTolviService &s = peer.service();
            s.addAccount(email, QStringLiteral("parola"), account.displayName);
            for (const FolderPlan &f : kFolders)
                s.addFolder(email, QString::fromUtf8(f.path), QString::fromUtf8(f.path),
                            f.role ? std::optional<QString>(QString::fromLatin1(f.role)) : std::nullopt);
            token = s.issueToken(email);
        });
        wait(secrets.write(account.tokenKey(), token));
        const QList<MailFolder> folders = db.folders(*account.id);
        for (const MailFolder &folder : folders) {
            if (folder.total > biggest.total)
                biggest = folder;
            QList<qint64> uids;
            for (const Row &r : db.db().query(QStringLiteral("SELECT uid FROM mails WHERE folder_id = ? ORDER BY uid"), {folder.id}))
                uids << r.integer(QStringLiteral("uid"));
            const QString path = folder.path;
            peer.run([&] {
                for (qint64 uid : std::as_const(uids)) {
                    FakeTolviService::Message stub;
                    stub.uid = uid;
                    peer.service().addMessage(email, path, stub);
                }
            });
        }
        qint64 modseq = 0;
        peer.run([&] { modseq = peer.service().modseq(email); });
        db.runInTransaction([&] {
            for (const MailFolder &folder : folders) {
                const qint64 low = db.db().scalar(QStringLiteral("SELECT COALESCE(MIN(uid), 0) FROM mails WHERE folder_id = ?"), {folder.id}).toLongLong();
                const qint64 high = db.db().scalar(QStringLiteral("SELECT COALESCE(MAX(uid), 0) FROM mails WHERE folder_id = ?"), {folder.id}).toLongLong();
                db.saveFolderState(folder.id, 1, high, modseq, low);
            }
        });
    }
    peer.run([&] {
        peer.service().setAiLimit(100000000);
        peer.service().setAiReply(classificationAnswer);
    });
    return biggest;
}

Json addressList(const QString &text)
{
    Json list = Json::array();
    for (const QString &piece : text.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        const qsizetype open = piece.lastIndexOf(u'<');
        Json a = Json::object();
        if (open > 0 && piece.endsWith(u'>')) {
            a["name"] = json::fromQString(piece.left(open).trimmed());
            a["email"] = json::fromQString(piece.mid(open + 1, piece.size() - open - 2));
        } else {
            a["name"] = "";
            a["email"] = json::fromQString(piece.trimmed());
        }
        list.push_back(a);
    }
    return list;
}

// Puts perAccount new mails into every service mailbox on the peer: newest now, a minute
// apart, most into the inbox; the mails that carry files get one text file to index.
void deliverNewMail(Peer &peer, const QStringList &emails, int perAccount, int pass)
{
    if (perAccount == 0)
        return;
    const int total = perAccount * int(emails.size());
    MailboxStream stream(total, kMailboxSeed ^ (0xF00DULL + pass), kShape);
    BenchRandom rnd(kMailboxSeed ^ (0xBEEFULL + pass));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<std::tuple<QString, QString, FakeTolviService::Message>> mails;
    for (int i = 0; !stream.atEnd(); ++i) {
        const SyntheticMail m = stream.next();
        FakeTolviService::Message msg;
        Json &f = msg.fields;
        f["message_id"] = json::fromQString(m.messageId);
        f["in_reply_to"] = json::fromQString(m.inReplyTo);
        f["references"] = json::fromQString(m.refs);
        Json from = Json::object();
        from["name"] = json::fromQString(m.fromName);
        from["email"] = json::fromQString(m.fromEmail);
        f["from"] = from;
        f["to"] = addressList(m.toList);
        f["cc"] = addressList(m.ccList);
        f["reply_to"] = addressList(m.replyTo);
        f["subject"] = json::fromQString(m.subject);
        const qint64 date = now - qint64(total - i) * 60'000;
        f["date"] = json::fromQString(QDateTime::fromMSecsSinceEpoch(date, Qt::UTC).toString(Qt::ISODateWithMs));
        f["preview"] = json::fromQString(m.snippet);
        f["is_bulk"] = m.bulk;
        msg.text = m.bodyText;
        if (m.flagged)
            msg.flags << QStringLiteral("\\Flagged");
        if (!m.attachments.isEmpty()) {
            FakeTolviService::Attachment file;
            file.part = QStringLiteral("2");
            file.filename = QStringLiteral("notlar_%1.txt").arg(i);
            file.mime = QStringLiteral("text/plain");
            file.data = m.bodyText.left(4000).toUtf8();
            msg.attachments << file;
        }
        const qint64 pick = rnd.range(0, 99);
        const QString path = pick < 80 ? QStringLiteral("INBOX") : pick < 90 ? QStringLiteral("Projeler") : QStringLiteral("Müşteriler");
        mails.append({emails.at(i % emails.size()), path, std::move(msg)});
    }
    peer.run([&] {
        for (auto &[email, path, msg] : mails)
            peer.service().addMessage(email, path, msg);
    });
}

// ---- The stall probe

// Stalls over the goal go to standard error when tracing.
std::function<void(double, const QString &)> stallTrace(bool trace)
{
    if (!trace)
        return {};
    return [](double ms, const QString &phase) { std::fprintf(stderr, "state_bench: stall %.1f ms, %s\n", ms, qPrintable(phase)); };
}

// ---- Scenarios

struct ReloadFigures {
    double medianMs = 0;
    double maxMs = 0;
    double countsMs = 0;
    double foldersMs = 0;
    double listMs = 0;
    qsizetype rows = 0;
};

ReloadFigures measureReloads(AppState &state, const ListSource &source, int reloads)
{
    wait(state.list().selectSource(source));
    wait(state.list().refresh()); // warm: statements prepared, pages cached
    std::vector<double> whole, counts, folders, list;
    AppDb &db = state.db();
    ListMailsOptions query;
    query.view = source.view();
    if (source.folder())
        query.folderId = source.folder()->id;
    for (int i = 0; i < reloads; ++i) {
        QElapsedTimer t;
        t.start();
        wait(state.list().refresh());
        whole.push_back(msSince(t));

        // The same reads one by one, to see where the time goes.
        t.restart();
        db.viewCounts();
        counts.push_back(msSince(t));
        t.restart();
        for (const Account &account : state.accounts().accounts())
            db.folders(*account.id);
        folders.push_back(msSince(t));
        t.restart();
        db.listMails(QString(), query);
        list.push_back(msSince(t));
    }
    ReloadFigures f;
    f.medianMs = median(whole);
    f.maxMs = maxOf(whole);
    f.countsMs = median(counts);
    f.foldersMs = median(folders);
    f.listMs = median(list);
    f.rows = state.list().mails().size();
    return f;
}

struct PassFigures {
    double passMs = 0;
    double stallMs = 0;
    QString stallPhase;
    int stallsOverGoal = 0;
    double indexMs = 0;
    double indexStallMs = 0;
    double reloadMs = 0;    // the refresh right after the pass, on the store's reader
    double reloadCpuMs = 0; // the window thread's longest turn by its CPU meanwhile
    LoopTurn turn;          // the pass's and the indexing's longest turn by the thread's CPU
    int turnsOverGoal = 0;
    double guiWriteMs = 0; // the longest call of the window to write during the pass
    qint64 fresh = 0;
    qint64 classified = 0;
    qint64 byAi = 0;
    int notifications = 0;
    QString status;
    QString error;
};

QString phaseOf(const AppState &state)
{
    if (state.bars().status().startsWith(QStringLiteral("Sınıflandırılıyor")))
        return QStringLiteral("classify");
    if (state.sync().syncing())
        return QStringLiteral("accounts");
    if (state.indexer().indexing())
        return QStringLiteral("index");
    return QStringLiteral("finish");
}

PassFigures runPass(AppState &state, Peer &peer, const QStringList &emails, int perAccount, int pass, bool trace,
                    int writeEveryMs)
{
    deliverNewMail(peer, emails, perAccount, pass);
    Db &sql = state.db().db();
    const qint64 before = sql.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM mails")).toLongLong();

    PassFigures f;
    const QMetaObject::Connection counting =
        QObject::connect(&state, &AppState::changed, [&f](AppState::Aspects) { ++f.notifications; });
    StallProbe probe(
        [&state, trace] {
            return trace ? phaseOf(state) + QStringLiteral(": ") + state.bars().status() : phaseOf(state);
        },
        kStallGoalMs, stallTrace(trace));
    // What a screen does meanwhile: a small write of its own now and then, in turns a setting
    // and the flag of an archive mail (whose row is read once, before the pass).
    const qint64 archived =
        sql.scalar(QStringLiteral("SELECT m.id FROM mails m JOIN accounts a ON a.id = m.account_id "
                                  "WHERE a.kind = 'local' ORDER BY m.id LIMIT 1"))
            .toLongLong();
    std::optional<MailItem> flagged = state.db().mail(archived);
    QTimer guiWrites;
    guiWrites.setInterval(writeEveryMs);
    int toggles = 0;
    QObject::connect(&guiWrites, &QTimer::timeout, [&] {
        QElapsedTimer w;
        w.start();
        if (++toggles % 2 || !flagged) {
            // As a screen writes a setting: queued in front of the writer's batches.
            state.settings().setValue(QStringLiteral("bench.toggle"), QString::number(toggles % 4));
        } else {
            fireAndForget(state.actions().toggleFlag(*flagged), QStringLiteral("bench flag"));
            flagged->flagged = !flagged->flagged;
        }
        f.guiWriteMs = std::max(f.guiWriteMs, msSince(w));
    });
    QElapsedTimer t;
    probe.start();
    if (writeEveryMs > 0)
        guiWrites.start();
    t.start();
    // A full pass over large accounts may take minutes on a slow machine; no tests' deadline here.
    wait(state.sync().syncAll(), std::chrono::hours(1));
    f.passMs = msSince(t);
    guiWrites.stop();
    probe.stop();
    f.stallMs = probe.longestMs();
    f.stallPhase = probe.longestPhase();
    f.stallsOverGoal = probe.overThreshold();
    probe.mergeInto(f.turn, f.turnsOverGoal);
    f.status = state.bars().status();
    f.error = state.bars().error().value_or(QString());

    // The attachment indexing the pass started, until it has finished.
    StallProbe indexProbe([] { return QStringLiteral("index"); }, kStallGoalMs, stallTrace(trace));
    indexProbe.start();
    t.restart();
    if (state.indexer().indexing()) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!state.indexer().indexing())
                loop.quit();
        });
        poll.start(20);
        loop.exec();
    }
    f.indexMs = msSince(t);
    indexProbe.stop();
    f.indexStallMs = indexProbe.longestMs();
    indexProbe.mergeInto(f.turn, f.turnsOverGoal);
    QObject::disconnect(counting);
    // The refresh after the pass as the window asks it, on the store's reader: its wall time
    // until it is shown, and the longest turn of the window thread by its CPU meanwhile.
    StallProbe refreshProbe({}, kStallGoalMs, stallTrace(trace));
    refreshProbe.start();
    t.restart();
    wait(state.list().reloadOffLoop(), std::chrono::minutes(5));
    f.reloadMs = msSince(t);
    refreshProbe.stop();
    f.reloadCpuMs = refreshProbe.longestTurn().cpuMs;

    f.fresh = sql.scalar(QStringLiteral("SELECT COUNT(*) FROM mails WHERE id > ?"), {before}).toLongLong();
    f.classified = sql.scalar(QStringLiteral("SELECT COUNT(*) FROM mails WHERE id > ? AND classified_by <> ''"), {before}).toLongLong();
    f.byAi = sql.scalar(QStringLiteral("SELECT COUNT(*) FROM mails WHERE id > ? AND classified_by = 'ai'"), {before}).toLongLong();
    return f;
}

QString jsonText(const QString &text)
{
    return QString::fromUtf8(json::dumpUtf8(json::fromQString(text)));
}

// Opens the store of the data folder, filled: from a copy of the kept store when there is
// one, else filled here (and kept when asked).
std::unique_ptr<AppDb> openFilledStore(const Options &o, const QString &dataDir, double &fillSeconds)
{
    const QString path = QDir(dataDir).filePath(QStringLiteral("tolvi_mail.db"));
    QElapsedTimer t;
    t.start();
    if (!o.store.isEmpty() && QFile::exists(o.store)) {
        if (!QFile::copy(o.store, path))
            throw std::runtime_error("cannot copy the kept store");
        // The copy's gigabytes go to the disk before the passes, whose writes would otherwise
        // wait behind their write-back.
        if (QFile copy(path); copy.open(QIODevice::ReadWrite))
            ::fsync(copy.handle());
        fillSeconds = 0;
        return AppDb::open();
    }
    {
        auto db = AppDb::open();
        fillStore(*db, o);
        db->db().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    fillSeconds = t.nsecsElapsed() / 1e9;
    if (!o.store.isEmpty()) {
        QFile::remove(o.store);
        if (!QFile::copy(path, o.store))
            std::fprintf(stderr, "state_bench: cannot keep the store in %s\n", qPrintable(o.store));
    }
    return AppDb::open();
}

void printReloads(AppState &state, const MailFolder &biggest, qint64 stored, int accounts, int reloads, double constructMs)
{
    const struct {
        const char *name;
        ListSource source;
    } sources[] = {{"important", ListSource::ofView(SmartView::important)}, {"biggest_folder", ListSource::ofFolder(biggest)}};
    for (const auto &s : sources) {
        const ReloadFigures r = measureReloads(state, s.source, reloads);
        std::printf("{\"bench\":\"state_reload\",\"source\":\"%s\",\"mails\":%lld,\"accounts\":%d,\"folder_mails\":%lld,"
                    "\"rows\":%lld,\"median_ms\":%.1f,\"max_ms\":%.1f,\"view_counts_ms\":%.1f,\"folders_ms\":%.1f,"
                    "\"list_ms\":%.1f,\"first_load_ms\":%.1f,\"reloads\":%d,%s}\n",
                    s.name, stored, accounts, s.source.folder() ? biggest.total : qint64(0), qint64(r.rows), r.medianMs,
                    r.maxMs, r.countsMs, r.foldersMs, r.listMs, constructMs, reloads,
                    qPrintable(goalFields("ms", r.medianMs, kReloadGoalMs)));
        std::fflush(stdout);
    }
}

// The reloads alone on a store kept elsewhere, opened where it lies.
int runReloadsOnly(const Options &o)
{
    QElapsedTimer t;
    t.start();
    std::unique_ptr<AppDb> db = AppDb::openAt(o.reloadStore);
    std::fprintf(stderr, "state_bench: %s opened in %.1f s\n", qPrintable(o.reloadStore), msSince(t) / 1000);
    const qint64 stored = db->db().scalar(QStringLiteral("SELECT COUNT(*) FROM mails")).toLongLong();
    MailFolder biggest;
    const QList<Account> accounts = db->accounts();
    for (const Account &account : accounts)
        for (const MailFolder &f : db->folders(*account.id))
            if (f.total > biggest.total)
                biggest = f;
    MemorySecureStore secrets;
    AppStateOptions options;
    options.autoSync = false;
    options.secureStore = &secrets;
    t.restart();
    AppState state(std::move(db), options);
    const double constructMs = msSince(t);
    printReloads(state, biggest, stored, int(accounts.size()), o.reloads, constructMs);
    state.dispose();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    TracingApplication<QCoreApplication> app(argc, argv);
    const Options o = parse(argc, argv);
    StallProbe::traceTurns(o.trace);
    testtls::trustTestCa();

    QTemporaryDir data;
    qputenv("TOLVI_DATA_DIR", data.path().toUtf8());
    try {
        if (!o.reloadStore.isEmpty())
            return runReloadsOnly(o);
        double fillSeconds = 0;
        std::unique_ptr<AppDb> db = openFilledStore(o, data.path(), fillSeconds);
        const qint64 stored = db->db().scalar(QStringLiteral("SELECT COUNT(*) FROM mails")).toLongLong();
        const double mbytes = QFileInfo(QDir(data.path()).filePath(QStringLiteral("tolvi_mail.db"))).size() / 1048576.0;

        Peer peer;
        MemorySecureStore secrets;
        const MailFolder biggest = mirrorOnPeer(*db, peer, secrets);
        QStringList emails;
        for (const Account &a : db->accounts())
            if (a.kind == AccountKind::api)
                emails << a.email;
        std::fprintf(stderr, "state_bench: %lld mails (%.0f MB) in %lld accounts, filled in %.1f s\n", stored, mbytes,
                     qint64(emails.size()) + 1, fillSeconds);

        AppStateOptions options;
        options.autoSync = false;
        options.secureStore = &secrets;
        options.api = peer.clientOptions();
        QElapsedTimer t;
        t.start();
        AppState state(std::move(db), options);
        const double constructMs = msSince(t);

        printReloads(state, biggest, stored, o.accounts, o.reloads, constructMs);

        wait(state.list().selectSource(ListSource::ofView(SmartView::important)));
        runPass(state, peer, emails, o.fresh, 0, o.trace, o.guiWrites); // warm-up: connections, statements, caches
        std::vector<double> passMs, stallMs, indexMs, indexStallMs, reloadMs, guiWriteMs;
        PassFigures last;
        PassFigures worst;
        int overGoal = 0;
        std::vector<double> turnCpuMs, reloadCpuMs;
        LoopTurn longestTurn;
        int turnsOverGoal = 0;
        for (int r = 1; r <= o.repeats; ++r) {
            last = runPass(state, peer, emails, o.fresh, r, o.trace, o.guiWrites);
            passMs.push_back(last.passMs);
            stallMs.push_back(last.stallMs);
            indexMs.push_back(last.indexMs);
            indexStallMs.push_back(last.indexStallMs);
            reloadMs.push_back(last.reloadMs);
            guiWriteMs.push_back(last.guiWriteMs);
            overGoal += last.stallsOverGoal;
            turnCpuMs.push_back(last.turn.cpuMs);
            reloadCpuMs.push_back(last.reloadCpuMs);
            turnsOverGoal += last.turnsOverGoal;
            if (last.turn.cpuMs > longestTurn.cpuMs)
                longestTurn = last.turn;
            if (last.stallMs >= worst.stallMs)
                worst = last;
            std::fprintf(stderr, "state_bench: pass %d: %.0f ms, stall %.1f ms (%s), longest turn %.1f ms of CPU (%s), "
                                 "%lld new, %lld classified (%lld by AI), status %s%s%s\n",
                         r, last.passMs, last.stallMs, qPrintable(last.stallPhase), last.turn.cpuMs, qPrintable(last.turn.what),
                         last.fresh, last.classified, last.byAi,
                         qPrintable(last.status), last.error.isEmpty() ? "" : ", error ", qPrintable(last.error));
        }
        std::printf("{\"bench\":\"state_full_pass\",\"mails\":%lld,\"accounts\":%d,\"new_per_account\":%d,\"new\":%lld,"
                    "\"classified\":%lld,\"by_ai\":%lld,\"pass_ms\":%.0f,\"max_stall_ms\":%.1f,\"worst_stall_ms\":%.1f,"
                    "\"worst_stall_phase\":%s,\"stalls_over_goal\":%d,\"notifications\":%d,\"index_ms\":%.0f,"
                    "\"index_max_stall_ms\":%.1f,\"reload_after_ms\":%.1f,\"reload_after_cpu_ms\":%.1f,\"gui_write_max_ms\":%.1f,"
                    "\"error\":%s,\"median_turn_cpu_ms\":%.1f,%s\"repeats\":%d,\"goal_stall_ms\":%.0f,\"ok\":%s}\n",
                    stored, o.accounts, o.fresh, last.fresh, last.classified, last.byAi, median(passMs), median(stallMs),
                    maxOf(stallMs), qPrintable(jsonText(worst.stallPhase)), overGoal, last.notifications, median(indexMs),
                    median(indexStallMs), median(reloadMs), median(reloadCpuMs), median(guiWriteMs), qPrintable(jsonText(last.error)),
                    median(turnCpuMs), qPrintable(StallProbe::turnFields(longestTurn, turnsOverGoal)), o.repeats, kStallGoalMs,
                    turnsOverGoal == 0 && median(reloadCpuMs) <= kStallGoalMs ? "true" : "false");
        std::fflush(stdout);
        state.dispose();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "state_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
