// The application state with its real backends: an IMAP account on a local Dovecot and an
// account of our service on its fake, from the start-up task's first sync through
// classification by the AI, the new-mail hand-over, opening, searching and deleting.
#include "state_rig.h"

#include "core/json.h"
#include "support/dovecot_server.h"
#include "support/fake_tolvi_records.h"

#include <QTest>

namespace {

QByteArray rawMail(const QString &subject, const QByteArray &body)
{
    const QByteArray id = QByteArray::number(qHash(subject), 16);
    return "From: Mehmet Kaya <mehmet@example.com>\r\nTo: ayse@example.com\r\nSubject: " + subject.toUtf8() +
           "\r\nMessage-ID: <" + id + "@example.com>\r\nDate: Mon, 2 Jun 2025 10:00:00 +0300\r\n\r\n" + body;
}

// The classifier's request lists its mails as a JSON array in the second message; every one is
// answered as an important customer mail.
QString classifyAll(const Json &body)
{
    const std::optional<Json> list = json::parse(json::text(body.at("messages").at(1), "content"));
    Json answer = Json::array();
    if (list && list->is_array())
        for (const Json &mail : *list)
            answer.push_back(Json{{"id", mail.at("id")},
                                  {"category", "customer"},
                                  {"important", true},
                                  {"needs_reply", false},
                                  {"summary", "Müşteri yazdı."},
                                  {"reason", "Deneme."}});
    return json::dump(answer);
}

qint64 countWhere(AppDb &db, const QString &sql)
{
    return db.db().scalar(sql).toLongLong();
}

} // namespace

class TestStateEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startUpSyncsClassifiesAndServesTheScreens()
    {
        DovecotServer dovecot;
        QVERIFY(dovecot.start());
        QVERIFY(dovecot.deliver(QStringLiteral("INBOX"), rawMail(QStringLiteral("Teklif talebi"), "Fiyat listesi rica ederim.\r\n")));
        QVERIFY(dovecot.deliver(QStringLiteral("INBOX"), rawMail(QStringLiteral("Toplanti notlari"), "Yarin saat onda.\r\n")));

        StateRig rig;
        rig.useFake = false;
        // The IMAP account, with its password in the secure store.
        Account imap = dovecot.account();
        imap.id = rig.db->insertAccount(imap);
        wait(rig.store.write(imap.secretKey(), dovecot.password()));
        // The service account, signed in, with two messages in its inbox.
        const QString user = QStringLiteral("zeynep@tolvi.test");
        rig.service.addAccount(user, QStringLiteral("parola"));
        rig.service.addFolder(user, QStringLiteral("INBOX"), QStringLiteral("Gelen Kutusu"));
        rig.service.addMessage(user, QStringLiteral("INBOX"),
                               FakeTolviService::Message::simple(QStringLiteral("Sipariş onayı"), QStringLiteral("ali@musteri.com"),
                                                                 QStringLiteral("Siparişiniz hazır.")));
        rig.service.addMessage(user, QStringLiteral("INBOX"),
                               FakeTolviService::Message::simple(QStringLiteral("Kargo çıktı"), QStringLiteral("veli@musteri.com"),
                                                                 QStringLiteral("Takip numarası ektedir.")));
        Account api = Account::api(0xFF2563EB, QStringLiteral("Zeynep"), user);
        api.id = rig.db->insertAccount(api);
        wait(rig.store.write(api.tokenKey(), rig.service.issueToken(user)));
        // Classification goes to our service's AI.
        rig.service.setAiReply(classifyAll);

        AppStateOptions options = rig.options();
        options.autoSync = true;
        options.timings.tick = std::chrono::hours(1); // only the start-up task syncs here
        options.mail.timeouts.connect = std::chrono::seconds(5);
        QList<qint64> announced;
        rig.start(options);
        AppState &state = *rig.state;
        state.sync().setOnNewMails([&announced](QList<qint64> ids) -> QCoro::Task<> {
            announced += ids;
            co_return;
        });

        QTRY_VERIFY_WITH_TIMEOUT(state.bars().status().startsWith(QStringLiteral("Güncel · ")), 20000);
        QCOMPARE(state.bars().error(), std::nullopt);
        QCOMPARE(announced.size(), 4);
        QCOMPARE(countWhere(*rig.db, QStringLiteral("SELECT COUNT(*) FROM mails WHERE classified_by = 'ai'")), 4);
        QVERIFY(!rig.service.aiRequests().isEmpty());
        // Both accounts' folders are listed, inbox first; the important view shows all four.
        QCOMPARE(state.list().foldersByAccount().value(*imap.id).first().role, FolderRole::inbox);
        QCOMPARE(state.list().foldersByAccount().value(*api.id).first().role, FolderRole::inbox);
        QCOMPARE(state.list().mails().size(), 4);
        QCOMPARE(state.list().viewCounts().value(SmartView::important), 4);

        // Opening an unread IMAP mail: read in the store at once, then on the server.
        std::optional<MailItem> offer;
        for (const MailItem &mail : state.list().mails())
            if (mail.subject == QLatin1String("Teklif talebi"))
                offer = mail;
        QVERIFY(offer && !offer->seen);
        wait(state.actions().open(*offer));
        QVERIFY(state.list().selected() && state.list().selected()->seen);
        QVERIFY(state.list().selected()->bodyText.contains(QStringLiteral("Fiyat listesi")));
        const qint64 offerUid = offer->uid;
        QTRY_VERIFY_WITH_TIMEOUT(dovecot.messageFlags(QStringLiteral("INBOX"), offerUid).contains(QStringLiteral("\\Seen")), 10000);

        const MailItem opened = *state.list().selected();
        // The local search finds the service's mail by a word of its body.
        state.list().setSearch(QStringLiteral("takip"));
        QTRY_VERIFY(!state.list().listReading());
        QCOMPARE(state.list().mails().size(), 1);
        QCOMPARE(state.list().mails().first().subject, QStringLiteral("Kargo çıktı"));
        state.list().setSearch(QString());
        QCOMPARE(state.list().selected(), std::nullopt); // a new search closes the open mail

        // Deleting the open mail moves it to the server's trash and closes the reading pane.
        wait(state.actions().open(opened));
        QVERIFY(state.list().selected());
        wait(state.actions().trash(opened));
        QCOMPARE(state.list().selected(), std::nullopt);
        QCOMPARE(state.bars().error(), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(dovecot.mailboxUids(QStringLiteral("Trash")).size(), 1, 10000);
        QCOMPARE(dovecot.mailboxUids(QStringLiteral("INBOX")).size(), 1);

        // A later pass brings only what is new.
        QVERIFY(dovecot.deliver(QStringLiteral("INBOX"), rawMail(QStringLiteral("Yeni soru"), "Bir sorum var.\r\n")));
        announced.clear();
        wait(state.sync().syncAll());
        QCOMPARE(announced.size(), 1);
        QCOMPARE(rig.db->mail(announced.first())->subject, QStringLiteral("Yeni soru"));
    }

    void wrongPasswordIsShownAndRetriedNextPass()
    {
        DovecotServer dovecot;
        QVERIFY(dovecot.start());
        StateRig rig;
        rig.useFake = false;
        Account imap = dovecot.account();
        imap.id = rig.db->insertAccount(imap);
        wait(rig.store.write(imap.secretKey(), QStringLiteral("yanlis-parola")));
        AppStateOptions options = rig.options();
        options.mail.timeouts.connect = std::chrono::seconds(5);
        rig.start(options);
        AppState &state = *rig.state;

        // A refused login is not transient: it is shown on every pass and sets no back-off.
        for (int pass = 0; pass < 2; ++pass) {
            SyncAllOptions quiet;
            quiet.quiet = true;
            wait(state.sync().syncAll(quiet));
            QVERIFY(state.bars().error());
            QVERIFY2(state.bars().error()->startsWith(dovecot.user() + QStringLiteral(": IMAP girişi başarısız")),
                     qPrintable(*state.bars().error()));
            QVERIFY(!state.bars().error()->contains(QStringLiteral("yanlis-parola")));
            QVERIFY(state.sync().retryAfter().isEmpty());
        }

        // With the right password the next user-started pass clears the text.
        wait(rig.store.write(imap.secretKey(), dovecot.password()));
        wait(state.sync().syncAll());
        QCOMPARE(state.bars().error(), std::nullopt);
        QVERIFY(state.bars().status().startsWith(QStringLiteral("Güncel · ")));
    }
};

QTEST_GUILESS_MAIN(TestStateEndToEnd)
#include "test_state_end_to_end.moc"
