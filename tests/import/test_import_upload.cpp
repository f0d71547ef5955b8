// The upload of an export: batches of 25 items and 8 MiB, the size limit, de-duplication by
// message id, the service's answers (fewer results, over quota), and a whole import through the
// stand-in into the fake service, twice.
#include "core/json.h"
#include "import/outlook_importer.h"
#include "import/server_sink.h"
#include "support/fake_tolvi_records.h"
#include "support/import_target.h"
#include "support/outlook_standin.h"
#include "support/recording_sink.h"
#include "support/wait.h"

#include <QTest>

namespace {

Json mail(int i, std::string id = {})
{
    return Json{{"subject", "Konu " + std::to_string(i)}, {"fromEmail", "a@b.com"}, {"text", "metin " + std::to_string(i)},
                {"messageId", id.empty() ? "<m" + std::to_string(i) + "@ornek.com>" : id}};
}

// Takes and returns the item by value, so the caller's original stays without the attachment. The
// size is that of the raw content; base64 makes it a third larger in the rebuilt message.
Json withAttachment(Json item, qsizetype bytes)
{
    item["attachments"] = Json::array({Json{{"name", "veri.bin"}, {"content", std::string(size_t(bytes), 'x')}}});
    return item;
}

// One store whose inbox holds the items, plus an empty folder below the inbox.
Json mailboxOf(Json items)
{
    return Json{{"stores", Json::array({Json{{"id", "S"}, {"name", "Arşiv"},
        {"folders", Json::array({Json{{"id", "F"}, {"path", "Gelen Kutusu"}, {"role", "inbox"}, {"items", items}},
                                 Json{{"id", "G"}, {"path", "Gelen Kutusu/Projeler"}, {"items", Json::array()}}})}}})}};
}

// An import into a sink that only records what it is sent. The sink is a plain member, so a test
// can set its answers before import() and read its batches afterwards.
struct Run {
    OutlookStandin standin;
    RecordingSink sink;
    OutlookStore store;

    // The mailbox has to be set before the listing, since the store and folders used by import()
    // come from it. first() relies on mailboxOf making exactly one store.
    explicit Run(Json items)
    {
        standin.setMailbox(mailboxOf(std::move(items)));
        OutlookImporter lister(standin.options());
        store = wait(lister.listStores(std::nullopt)).first();
    }
    // With a failure pointer the import is expected to fail: its text is stored there and an empty
    // result is returned. Without one the result is waited for.
    ImportResult import(std::optional<QString> *failure = nullptr)
    {
        OutlookImporter importer(standin.options());
        // The shared pointer has an empty deleter because the sink belongs to Run. Both branches
        // below wait for the task, so it is done with the sink before Run goes away.
        auto task = importer.importToServer({}, store.folders, [](const ImportProgress &) {}, std::nullopt, 0,
                                            std::shared_ptr<ServerSink>(&sink, [](ServerSink *) {}), store);
        if (failure) {
            *failure = failureTextOf(std::move(task));
            return {};
        }
        return wait(std::move(task));
    }
};

} // namespace

class TestImportUpload : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // 120 mails fill four batches of 25 and leave 20, which must still be sent at the end although
    // they don't fill a batch.
    void batchesOf25()
    {
        Json items = Json::array();
        for (int i = 1; i <= 120; ++i)
            items.push_back(mail(i));
        Run run(items);
        const ImportResult r = run.import();
        QCOMPARE(run.sink.sizes(), (QList<int>{25, 25, 25, 25, 20}));
        QCOMPARE(r.imported, 120);
        const Json &item = run.sink.batches[0][0];
        QCOMPARE(json::dump(item["folder"]), QStringLiteral(R"({"role":"inbox","path":[]})"));
        // mail() sets neither a read state nor a date, so these two checks pin the values that
        // such an item arrives with.
        QCOMPARE(item["seen"].get<bool>(), true);
        QCOMPARE(json::text(item, "date"), QStringLiteral("2024-03-01T10:00:00.0000000Z"));
        // "raw" is the rebuilt message in base64. The id of the first mail shows that the order
        // was kept.
        QVERIFY(QByteArray::fromBase64(json::text(item, "raw").toLatin1()).contains("Message-Id: <m1@ornek.com>"));
    }

    // The limits meet in one run: a batch closes at 25 items or 8 MiB, and a single message above
    // the size limit is left out.
    void aLargeMessageTravelsAlone()
    {
        Json items = Json::array();
        for (int i = 1; i <= 10; ++i)
            items.push_back(mail(i));
        // 7 MiB becomes about 9.3 MiB in base64: more than a batch may hold, but still allowed for
        // one message, so it is sent by itself.
        items.push_back(withAttachment(mail(11), 7 * 1024 * 1024)); // about 9.3 MiB rebuilt
        items.push_back(mail(12));
        items.push_back(withAttachment(mail(13), 20 * 1024 * 1024)); // over 24 MiB rebuilt: skipped
        items.push_back(mail(14));
        Run run(items);
        const ImportResult r = run.import();
        // The ten small mails are sent off before the large one, which makes up the second batch.
        // The skipped thirteenth doesn't split the last batch, so 12 and 14 travel together: 10 +
        // 1 + 2 = 13 imported.
        QCOMPARE(run.sink.sizes(), (QList<int>{10, 1, 2}));
        QCOMPARE(r.imported, 13);
        QCOMPARE(r.skipped, 1);
    }

    void duplicatesAndKnownIds()
    {
        // Mail 1 is known to the server in another spelling, mail 3 repeats the id of mail 2, and
        // mail 4 has a blank id. That leaves 2 and 4 to upload.
        Json items = Json::array({mail(1, "<Bilinen@Ornek.COM>"), mail(2), mail(3, "<m2@ornek.com>"), mail(4, " ")});
        Run run(items);
        run.sink.ids = {QStringLiteral("bilinen@ornek.com")};
        const ImportResult r = run.import();
        QCOMPARE(r.alreadyThere, 2); // on the server; earlier in this import
        QCOMPARE(r.imported, 2);
        // Item 1 of the only batch is mail 4, as mail 2 comes first. Its blank id has been
        // replaced by a computed one, which is also written into the message so that the server
        // stores it.
        const QByteArray raw = QByteArray::fromBase64(json::text(run.sink.batches[0][1], "raw").toLatin1());
        QVERIFY(QRegularExpression(QStringLiteral("Message-Id: <outlook\\.[0-9a-f]{40}@tolvi-ice-aktarma>"))
                    .match(QString::fromLatin1(raw))
                    .hasMatch());
    }

    void theServiceAnswers()
    {
        Json items = Json::array();
        for (int i = 1; i <= 25; ++i)
            items.push_back(mail(i));
        Run fewer(items);
        // 25 mails are sent and 23 results come back. The two without a result can't be counted as
        // imported and become skipped.
        fewer.sink.answer = [](const Json &) {
            QList<Json> out;
            for (int i = 0; i < 23; ++i)
                out.append(Json{{"ok", true}});
            return out;
        };
        ImportResult r = fewer.import();
        QCOMPARE(r.imported, 23);
        QCOMPARE(r.skipped, 2);

        items = Json::array();
        for (int i = 1; i <= 150; ++i)
            items.push_back(mail(i));
        // 150 mails would make six batches. The third item of the fifth is refused for quota, so 4
        // × 25 + 2 = 102 are reported as uploaded, even though the answer marks the items after it
        // as ok.
        Run quota(items);
        int batch = 0;
        quota.sink.answer = [&batch](const Json &b) {
            QList<Json> out;
            for (size_t i = 0; i < b.size(); ++i)
                out.append(batch == 4 && i == 2 ? Json{{"ok", false}, {"error", "over_quota"}} : Json{{"ok", true}});
            ++batch;
            return out;
        };
        std::optional<QString> failure;
        quota.import(&failure);
        QCOMPARE(failure.value_or(QString()),
                 QStringLiteral("Posta kutusunun kotası doldu: 102 mail yüklendi, kalanlar yüklenemedi. Kotayı artırıp "
                                "aktarımı yeniden başlatın; yüklenmiş olanlar tekrar eklenmez."));
        // The sixth batch is not sent once the quota is full.
        QCOMPARE(batch, 5);
    }

    // A 2xx answer without "results" for the first batch: its 25 mails stay in the counts (as
    // skipped) and the next run finds every mail on the server. An id with blanks and non-ASCII
    // reaches the server as it came, so the next run knows it too.
    void everyMailIsCountedAndKnownOnTheNextRun()
    {
        ImportTarget target;
        Json items = Json::array();
        for (int i = 1; i <= 80; ++i)
            items.push_back(mail(i));
        // Index 3 is the fourth mail and so falls in the first batch, the one whose results get
        // lost.
        items[3]["messageId"] = "<Ab Cd.Çağrı@Örnek.com>";
        OutlookStandin standin;
        standin.setMailbox(mailboxOf(items));
        OutlookImporter importer(standin.options());
        const OutlookStore store = wait(importer.listStores(std::nullopt)).first();
        auto sink = std::make_shared<ApiServerSink>(*target.backend, target.account);
        // Both runs share one importer and one sink, so the second run has to learn what exists
        // from the server.
        auto import = [&] {
            return wait(importer.importToServer(target.account, store.folders, [](const ImportProgress &) {}, std::nullopt, 0,
                                                sink, store));
        };
        // Only the next answer is changed, and only on its way back. 80 mails make batches of 25,
        // 25, 25 and 5, so losing the first results leaves 55 confirmed.
        target.service.editNext(QStringLiteral("/messages/import"), [](Json &answer) { answer.erase("results"); });
        ImportResult r = import();
        QCOMPARE(r.imported, 55);
        QCOMPARE(r.skipped, 25);
        QCOMPARE(target.service.imported().size(), 80); // the service had stored the first batch after all
        bool written = false;
        // The id is lower-cased, but its blank and its non-ASCII letters are unencoded in the
        // header. The line breaks on both sides make this match the whole header line.
        for (const Json &item : target.service.imported())
            written |= QByteArray::fromBase64(json::text(item, "raw").toLatin1()).contains("\r\nMessage-Id: <ab cd.çağrı@örnek.com>\r\n");
        QVERIFY(written);

        // The 25 mails counted as skipped before are now found as already there, so nothing is
        // uploaded twice.
        r = import();
        QCOMPARE(r.alreadyThere, 80);
        QCOMPARE(r.imported, 0);
        QCOMPARE(r.skipped, 0);
    }

    void intoTheServiceTwice()
    {
        ImportTarget target;
        FakeTolviService &service = target.service;
        const QString user = target.user;
        const Account account = target.account;
        OutlookStandin standin;
        OutlookImporter importer(standin.options());
        const OutlookStore store = wait(importer.listStores(std::nullopt)).first();
        QList<OutlookFolder> chosen;
        // The junk folder is left out of the choice, so its mails appear in none of the counts.
        for (const OutlookFolder &f : store.folders) {
            if (f.role != FolderRole::junk)
                chosen.append(f);
        }
        auto sink = std::make_shared<ApiServerSink>(*target.backend, account);
        ImportResult r = wait(importer.importToServer(account, chosen, [](const ImportProgress &) {}, std::nullopt, 0, sink, store));
        QCOMPARE(r.imported, 5);
        QCOMPARE(r.skipped, 0); // the meeting invitation is not a skipped mail
        QCOMPARE(r.account.email, user);
        // Four under the inbox and one in Sent add up to the five imported.
        QCOMPARE(service.folder(user, QStringLiteral("INBOX"))->messages.size(), 4); // Projeler goes under the inbox
        QCOMPARE(service.folder(user, QStringLiteral("Sent"))->messages.size(), 1);

        r = wait(importer.importToServer(account, chosen, [](const ImportProgress &) {}, std::nullopt, 0, sink, store));
        QCOMPARE(r.imported, 0);
        QCOMPARE(r.alreadyThere, 5);

        // With the tokens revoked, reading the ids on the server fails before any upload, and the
        // error text names that step.
        service.revokeTokens();
        const QString text = failureTextOf(importer.importToServer(account, chosen, [](const ImportProgress &) {}, std::nullopt,
                                                                   0, sink, store))
                                 .value_or(QString());
        QVERIFY2(text.startsWith(QStringLiteral("Sunucudaki mailler okunamadı: ")), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestImportUpload)
#include "test_import_upload.moc"
