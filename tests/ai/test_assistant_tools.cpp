// The assistant's tools on a real store: the search filters and their labels, the inclusive last
// day, reading one mail, statistics, unknown tools, the folder words and that nothing is written.
// Local times are Istanbul time (UTC+3 all year).
#include "ai/agent_exception.h"
#include "ai/assistant.h"
#include "ai_rig.h"
#include "core/json.h"

#include <ctime>

namespace {

// The text is read as local time, so the result depends on the TZ set in initTestCase():
// "2025-03-02 10:00" is 07:00 UTC. Latin-1 is enough because the text holds only digits and
// punctuation.
qint64 local(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm")).toMSecsSinceEpoch();
}

// Reads the literal as UTF-8, so arguments may hold Turkish letters. The text must be valid JSON,
// since value() is taken without a check.
Json args(const char *text) { return json::parse(QString::fromUtf8(text)).value(); }

// Lists the subjects in the order of the result's rows. The tests use subjects as the identity of
// a mail, so a comparison checks which mails were found and how they were sorted.
QStringList subjectsOf(const QString &result)
{
    const Json rows = json::parse(result).value();
    QStringList out;
    for (const Json &row : rows)
        out << json::text(row, "konu");
    return out;
}

// Four mails in three folders: an important supplier invoice, an unread customer request
// awaiting a reply, a newsletter in junk and the user's own offer in sent.
struct ToolsFixture {
    AiRig rig;
    // Members are initialised in declaration order: the assistant is built from the rig's store
    // and agent, and the folder ids below come from the same store, so rig has to stay first.
    Assistant assistant{*rig.db, *rig.agent};
    // Both folders are created with the fixture, before seed(), so tests that add their own mails
    // have them too.
    qint64 sentId = rig.db->upsertFolder(*rig.account.id, QStringLiteral("Sent"), QStringLiteral("Gönderilmiş"), FolderRole::sent).id;
    qint64 junkId = rig.db->upsertFolder(*rig.account.id, QStringLiteral("Junk"), QStringLiteral("İstenmeyen"), FolderRole::junk).id;

    // The mails are added in an order that is not their date order (2 March, 20, 25 and 21
    // February), so a newest-first result cannot come from insertion order. toolsOnlyRead()
    // addresses the second mail as id 2 and needs it unread, so keep the second place for it.
    void seed()
    {
        rig.addMail(QStringLiteral("Fatura Mart"), QStringLiteral("muhasebe@acme.com.tr"), QStringLiteral("Mart faturası ektedir."),
                    {{QStringLiteral("date"), local("2025-03-02 10:00")},
                     {QStringLiteral("category"), QStringLiteral("supplier")},
                     {QStringLiteral("important"), 1},
                     {QStringLiteral("is_seen"), 1}});
        // This mail leaves is_seen unset, which makes it the one unread mail of the four; the
        // "unread" row depends on that.
        rig.addMail(QStringLiteral("Teklif isteği"), QStringLiteral("mehmet@musteri.com"), QStringLiteral("Fiyat teklifi rica ederiz."),
                    {{QStringLiteral("date"), local("2025-02-20 09:00")},
                     {QStringLiteral("from_name"), QStringLiteral("Mehmet Kaya")},
                     {QStringLiteral("category"), QStringLiteral("customer")},
                     {QStringLiteral("needs_reply"), 1}});
        rig.addMail(QStringLiteral("Bülten"), QStringLiteral("news@bulten.com"), QStringLiteral("Kampanyalar"),
                    {{QStringLiteral("date"), local("2025-02-25 10:00")},
                     {QStringLiteral("category"), QStringLiteral("newsletter")},
                     {QStringLiteral("is_seen"), 1}},
                    junkId);
        // The recipient is the address that sent the customer request, so a search for that
        // address or domain finds this mail through its To field.
        rig.addMail(QStringLiteral("Gönderilen teklif"), kAiUser, QStringLiteral("Teklifimiz ektedir."),
                    {{QStringLiteral("date"), local("2025-02-21 15:00")},
                     {QStringLiteral("to_list"), QStringLiteral("mehmet@musteri.com")},
                     {QStringLiteral("is_seen"), 1}},
                    sentId);
    }
};

} // namespace

class TestAssistantTools : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Needed before local() is first called and before the tools format or read a date;
        // otherwise the expected texts would shift with the machine's zone.
        qputenv("TZ", "Europe/Istanbul");
        tzset();
    }

    // ---- mail_ara

    void searchFilters_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QStringList>("subjects");
        QTest::addColumn<QString>("label");
        // The full result, newest first: 2 March, 25 February, 21 February, 20 February. Rows
        // whose filter is dropped expect this same list.
        const QStringList all{"Fatura Mart", "Bülten", "Gönderilen teklif", "Teklif isteği"};
        QTest::newRow("none") << "{}" << all << "Mail arandı · 4 sonuç";
        QTest::newRow("text") << R"({"metin":"fatura"})" << QStringList{"Fatura Mart"} << R"(Mail arandı ("fatura") · 1 sonuç)";
        // One mail matches by its sender and the other by its recipient, so the filter covers both
        // fields although its label speaks of the sender.
        QTest::newRow("sender or To") << R"({"gonderen":"musteri.com"})" << QStringList{"Gönderilen teklif", "Teklif isteği"}
                                      << "Mail arandı (gönderen: musteri.com) · 2 sonuç";
        // The argument uses the stored category word while the label shows the Turkish name for
        // the user.
        QTest::newRow("category") << R"({"kategori":"customer"})" << QStringList{"Teklif isteği"} << "Mail arandı (Müşteri) · 1 sonuç";
        // The bound is the start of that day in local time and is inclusive: the newsletter of 25
        // February 10:00 stays, the mails of 21 and 20 February drop out.
        QTest::newRow("start") << R"({"baslangic":"2025-02-25"})" << QStringList{"Fatura Mart", "Bülten"}
                               << "Mail arandı (2025-02-25 sonrası) · 2 sonuç";
        // A date in another format is ignored instead of failing, and the label leaves it out too,
        // so the user is not told of a filter that was not applied.
        QTest::newRow("unreadable start") << R"({"baslangic":"25.02.2025"})" << all << "Mail arandı · 4 sonuç";
        // The flags, the folder and the limit narrow the result without appearing in the label;
        // just the count changes.
        QTest::newRow("important") << R"({"sadece_onemli":true})" << QStringList{"Fatura Mart"} << "Mail arandı · 1 sonuç";
        QTest::newRow("important as text") << R"({"sadece_onemli":"true"})" << QStringList{"Fatura Mart"} << "Mail arandı · 1 sonuç";
        // Of the text values tried here, "true" counts as the flag and any other word leaves the
        // filter off, so all four mails return.
        QTest::newRow("other text is no flag") << R"({"sadece_onemli":"evet"})" << all << "Mail arandı · 4 sonuç";
        QTest::newRow("unread") << R"({"sadece_okunmamis":true})" << QStringList{"Teklif isteği"} << "Mail arandı · 1 sonuç";
        QTest::newRow("sent folder") << R"({"klasor":"Gönderdiklerim"})" << QStringList{"Gönderilen teklif"} << "Mail arandı · 1 sonuç";
        QTest::newRow("junk folder") << R"({"klasor":"spam"})" << QStringList{"Bülten"} << "Mail arandı · 1 sonuç";
        // A word that normalizeFolderArg() does not know means no folder filter, so the search
        // covers the three folders instead of returning nothing.
        QTest::newRow("unknown folder word") << R"({"klasor":"mutfak"})" << all << "Mail arandı · 4 sonuç";
        // The limit applies after sorting, so the two newest remain. The label counts the rows
        // returned: it says 2 although four mails match.
        QTest::newRow("limit") << R"({"limit":2})" << QStringList{"Fatura Mart", "Bülten"} << "Mail arandı · 2 sonuç";
        // Cut down to 2; rounding would give 3 and let a third mail in.
        QTest::newRow("limit truncated") << R"({"limit":2.9})" << QStringList{"Fatura Mart", "Bülten"} << "Mail arandı · 2 sonuç";
        // Zero is raised to 1, so the newest mail is still returned.
        QTest::newRow("limit held to 1") << R"({"limit":0})" << QStringList{"Fatura Mart"} << "Mail arandı · 1 sonuç";
        QTest::newRow("null limit is none") << R"({"limit":null})" << all << "Mail arandı · 4 sonuç";
        // All filters must hold together. The text and the sender filter each match both the
        // request and the sent offer; the category then leaves the request alone. The label lists
        // its parts in the order text, sender, category, start.
        QTest::newRow("combined") << R"({"metin":"teklif","gonderen":"mehmet","kategori":"customer","baslangic":"2025-02-01"})"
                                  << QStringList{"Teklif isteği"}
                                  << R"(Mail arandı ("teklif", gönderen: mehmet, Müşteri, 2025-02-01 sonrası) · 1 sonuç)";
    }
    void searchFilters()
    {
        QFETCH(QString, arguments);
        QFETCH(QStringList, subjects);
        QFETCH(QString, label);
        ToolsFixture f;
        f.seed();
        const Assistant::ToolRun run = f.assistant.runTool(QStringLiteral("mail_ara"), json::parse(arguments).value());
        QCOMPARE(subjectsOf(run.result), subjects);
        QCOMPARE(run.label, label);
    }

    void searchRowsAreJson()
    {
        ToolsFixture f;
        // The subject holds quotes and a real line break, the two things that would damage the
        // result if it were put together without escaping.
        const qint64 id = f.rig.addMail(QStringLiteral("\"Acil\"\nyeni satır"), QStringLiteral("a@b.com"), QStringLiteral("x"),
                                        {{QStringLiteral("date"), local("2025-03-01 08:00")}});
        const Assistant::ToolRun run = f.assistant.runTool(QStringLiteral("mail_ara"), Json::object());
        // One line of JSON: a subject cannot break out of its string or start a line of its own.
        QVERIFY(!run.result.contains(u'\n'));
        const Json rows = json::parse(run.result).value();
        QCOMPARE(rows.size(), 1u);
        QCOMPARE(rows[0].at("id").get<qint64>(), id);
        // Parsing gives back the original subject, so the escaping loses nothing.
        QCOMPARE(json::text(rows[0], "konu"), QStringLiteral("\"Acil\"\nyeni satır"));
        QCOMPARE(json::text(rows[0], "tarih"), QStringLiteral("2025-03-01T08:00:00.000"));
    }

    void lastDayCountsWhole()
    {
        ToolsFixture f;
        // Each mail carries its own time as its subject, so the expected lists below read as the
        // times that passed the filter. The four times sit on both sides of the two midnights.
        for (const char *at : {"2025-02-28 23:59", "2025-03-01 00:00", "2025-03-01 23:30", "2025-03-02 00:00"})
            f.rig.addMail(QString::fromLatin1(at), QStringLiteral("a@b.com"), QStringLiteral("x"), {{QStringLiteral("date"), local(at)}});

        // The bound reaches to the end of 1 March: 23:30 is in, 00:00 on 2 March is out. Taking
        // the date as its first moment would lose the 23:30 mail.
        QCOMPARE(subjectsOf(f.assistant.runTool(QStringLiteral("mail_ara"), args(R"({"bitis":"2025-03-01"})")).result),
                 (QStringList{"2025-03-01 23:30", "2025-03-01 00:00", "2025-02-28 23:59"}));
        // The same day as start and end selects exactly that local day, with midnight at its
        // beginning included and midnight at its end excluded.
        QCOMPARE(subjectsOf(f.assistant.runTool(QStringLiteral("mail_ara"), args(R"({"baslangic":"2025-03-01","bitis":"2025-03-01"})"))
                                .result),
                 (QStringList{"2025-03-01 23:30", "2025-03-01 00:00"}));
        // An end that is no date is no bound.
        QCOMPARE(subjectsOf(f.assistant.runTool(QStringLiteral("mail_ara"), args(R"({"bitis":"1 Mart"})")).result).size(), 4);
    }

    void limitThatIsNoNumberFails_data()
    {
        QTest::addColumn<QString>("arguments");
        // The limit is stricter than the other arguments: digits as text are refused here,
        // although mail_oku accepts an id written that way and a flag may be the text "true".
        QTest::newRow("digits as text") << R"({"limit":"10"})";
        QTest::newRow("boolean") << R"({"limit":true})";
        QTest::newRow("list") << R"({"limit":[5]})";
    }
    void limitThatIsNoNumberFails()
    {
        QFETCH(QString, arguments);
        ToolsFixture f;
        f.seed();
        try {
            f.assistant.runTool(QStringLiteral("mail_ara"), json::parse(arguments).value());
            // Reached only if runTool() returned normally. The exception is caught by hand, not
            // with a macro, because its message, which names the argument, is checked too.
            QFAIL("no failure");
        } catch (const AgentException &e) {
            QCOMPARE(e.message(), QStringLiteral("Araç argümanı geçersiz: limit"));
        }
    }

    // ---- mail_oku

    void readMail_data()
    {
        QTest::addColumn<QString>("form"); // how the id is written; %1 is the id
        QTest::newRow("number") << "%1";
        // The raw string produces a quoted JSON text with blanks around the digits, so the id has
        // to be trimmed before it is read.
        QTest::newRow("digits as text") << R"(" %1 ")";
        // For id 1 this writes 1.7, which must be truncated to 1; rounding would look for mail 2.
        QTest::newRow("fraction") << "%1.7";
    }
    void readMail()
    {
        QFETCH(QString, form);
        ToolsFixture f;
        const qint64 id = f.rig.addMail(QStringLiteral("Teklif isteği"), QStringLiteral("mehmet@musteri.com"),
                                        QStringLiteral("Merhaba,\nfiyat teklifi rica ederiz."),
                                        {{QStringLiteral("date"), local("2025-02-20 09:00")},
                                         {QStringLiteral("from_name"), QStringLiteral("Mehmet Kaya")},
                                         {QStringLiteral("cc_list"), QStringLiteral("ali@tolvi.test")},
                                         {QStringLiteral("has_attachments"), 1}});
        // args() takes a plain pointer; the joined std::string is a temporary that lives until the
        // end of this statement, long enough for the parse.
        const Json a = args(("{\"id\":" + form.arg(id).toStdString() + "}").c_str());
        const Assistant::ToolRun run = f.assistant.runTool(QStringLiteral("mail_oku"), a);
        // The whole text is compared, so key order and spacing count. The cc list appears as
        // bilgi, and the \n inside the raw string is the two-character JSON escape, not a line
        // break.
        QCOMPARE(run.result, QStringLiteral(R"({"id":%1,"kimden":"Mehmet Kaya <mehmet@musteri.com>","kime":"ayse@tolvi.test",)"
                                            R"("bilgi":"ali@tolvi.test","konu":"Teklif isteği","tarih":"2025-02-20T09:00:00.000",)"
                                            R"("ek_var":true,"metin":"Merhaba,\nfiyat teklifi rica ederiz."})")
                                 .arg(id));
        QCOMPARE(run.label, QStringLiteral("Mail okundu: Teklif isteği"));
    }

    void readMailTextLimits()
    {
        ToolsFixture f;
        // An empty body falls back to the snippet, and an empty subject is replaced by a
        // placeholder in the label.
        const qint64 noBody = f.rig.addMail(QStringLiteral(""), QStringLiteral("a@b.com"), QStringLiteral(""),
                                            {{QStringLiteral("snippet"), QStringLiteral("Yalnızca önizleme")}});
        // 7000 characters are cut to 6000 with an ellipsis added, so the text given to the model
        // has 6001.
        const qint64 longBody = f.rig.addMail(QStringLiteral("Uzun"), QStringLiteral("a@b.com"), QString(7000, u'a'));

        const Assistant::ToolRun empty = f.assistant.runTool(QStringLiteral("mail_oku"), Json{{"id", noBody}});
        QCOMPARE(json::text(json::parse(empty.result).value(), "metin"), QStringLiteral("Yalnızca önizleme"));
        QCOMPARE(empty.label, QStringLiteral("Mail okundu: (konusuz)"));

        const Assistant::ToolRun clipped = f.assistant.runTool(QStringLiteral("mail_oku"), Json{{"id", longBody}});
        QCOMPARE(json::text(json::parse(clipped.result).value(), "metin"), QString(6000, u'a') + QStringLiteral("…"));
    }

    void readUnknownMail_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("label");
        // The label repeats the id as the model gave it, whether number or text, and ends after
        // the # when there is none. The result is the same error object in every case, so the
        // model gets an answer instead of an exception.
        QTest::newRow("unknown id") << R"({"id":9999})" << "Mail okunamadı (#9999)";
        QTest::newRow("unknown id as text") << R"({"id":"9999"})" << "Mail okunamadı (#9999)";
        QTest::newRow("no digits") << R"({"id":"abc"})" << "Mail okunamadı (#abc)";
        QTest::newRow("no id") << "{}" << "Mail okunamadı (#)";
    }
    void readUnknownMail()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, label);
        ToolsFixture f;
        f.seed();
        const Assistant::ToolRun run = f.assistant.runTool(QStringLiteral("mail_oku"), json::parse(arguments).value());
        QCOMPARE(run.result, QStringLiteral(R"({"hata":"mail bulunamadı"})"));
        QCOMPARE(run.label, label);
    }

    // ---- istatistik and unknown tools

    void statistics_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("total");
        // Of the two inbox mails, the request of 20 February lies before the start and the invoice
        // of 2 March after it, so one is counted. The newsletter and the sent offer are also late
        // enough but lie in other folders.
        QTest::newRow("given start") << R"({"baslangic":"2025-02-21"})" << "2025-02-21T00:00:00.000" << 1;
        // Without a start the period begins thirty days before the rig's present, 2025-03-03
        // 12:00, and both inbox mails fall in it.
        QTest::newRow("thirty days back") << "{}" << "2025-02-01T12:00:00.000" << 2;
        // A number is not read as a date even when its digits look like one; the default start
        // applies and the call does not fail.
        QTest::newRow("start that is no text") << R"({"baslangic":20250221})" << "2025-02-01T12:00:00.000" << 2;
    }
    void statistics()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, start);
        QFETCH(int, total);
        ToolsFixture f;
        f.seed();
        const Assistant::ToolRun run = f.assistant.runTool(QStringLiteral("istatistik"), json::parse(arguments).value());
        const Json stats = json::parse(run.result).value();
        QCOMPARE(json::text(stats, "baslangic"), start);
        QCOMPARE(stats.at("toplam").get<int>(), total); // inbox only
        QCOMPARE(run.label, QStringLiteral("İstatistik çıkarıldı"));
    }

    void unknownTool()
    {
        ToolsFixture f;
        // A tool that does not exist is reported as a normal result with an error key, so the
        // conversation with the model can go on.
        const Assistant::ToolRun run = f.assistant.runTool(QStringLiteral("mail_sil"), args(R"({"id":1})"));
        QCOMPARE(run.result, QStringLiteral(R"({"hata":"bilinmeyen araç: mail_sil"})"));
        QCOMPARE(run.label, QStringLiteral("Bilinmeyen araç: mail_sil"));
        // A name of the model's own making stays inside the JSON string.
        const Assistant::ToolRun odd = f.assistant.runTool(QStringLiteral("x\",\"y\":\"z"), Json::object());
        QCOMPARE(json::text(json::parse(odd.result).value(), "hata"), QStringLiteral("bilinmeyen araç: x\",\"y\":\"z"));
    }

    void toolsOnlyRead()
    {
        ToolsFixture f;
        f.seed();
        Db &db = f.rig.db->db();
        // SQLite counts here the rows inserted, updated or deleted on this connection since it was
        // opened. The value is therefore taken after seed(), whose own writes would otherwise be
        // counted.
        const qint64 before = db.scalar(QStringLiteral("SELECT total_changes()")).toLongLong();
        f.assistant.runTool(QStringLiteral("mail_ara"), args(R"({"metin":"teklif","sadece_okunmamis":true})"));
        // Mail 2 is the unread customer request, so a tool that marked it as seen would be caught
        // both by the counter and by the last check.
        f.assistant.runTool(QStringLiteral("mail_oku"), args(R"({"id":2})"));
        f.assistant.runTool(QStringLiteral("istatistik"), Json::object());
        QCOMPARE(db.scalar(QStringLiteral("SELECT total_changes()")).toLongLong(), before);
        QVERIFY(!f.rig.db->mail(2)->seen); // reading is not opening
    }

    // ---- Folder words

    void folderWords_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("role"); // "" for none
        QTest::newRow("gönderilen") << "Gönderilen" << "sent";
        // Written without the Turkish letter, as a model may do; it has to give the same role as
        // the proper spelling.
        QTest::newRow("gonderdiklerim") << "gonderdiklerim" << "sent";
        // Upper case with dotted İ and Ğ: the comparison has to fold Turkish capitals as well as
        // plain ASCII ones.
        QTest::newRow("GÖNDERDİĞİM") << "GÖNDERDİĞİM" << "sent";
        QTest::newRow("giden kutusu") << "giden kutusu" << "sent";
        QTest::newRow("sent items") << " Sent Items " << "sent";
        QTest::newRow("gelen") << "gelen kutusu" << "inbox";
        QTest::newRow("arşiv") << "Arşiv" << "archive";
        QTest::newRow("spam") << "spam klasörü" << "junk";
        QTest::newRow("önemsiz") << "Önemsiz" << "junk";
        QTest::newRow("çöp") << "Çöp kutusu" << "trash";
        QTest::newRow("silinenler") << "silinenler" << "trash";
        QTest::newRow("taslaklar") << "Taslaklar" << "drafts";
        // Holds a word of the inbox group and one of the junk group; the inbox group is matched
        // first, so changing the order of the groups changes this result.
        QTest::newRow("first group wins") << "gelen spam" << "inbox";
        QTest::newRow("unknown") << "mutfak" << "";
        QTest::newRow("blank") << "   " << "";
    }
    void folderWords()
    {
        QFETCH(QString, value);
        QFETCH(QString, role);
        // No role is turned into an empty string so that one column can express both cases.
        // QString treats null and empty as equal here.
        QCOMPARE(normalizeFolderArg(value).value_or(QString()), role);
    }
};

QTEST_GUILESS_MAIN(TestAssistantTools)
#include "test_assistant_tools.moc"
