// The mail actions of the application state against the scriptable backend: opening (the body
// fetch, the seen flag, a second mail opened meanwhile), the flag actions, trash and move, the
// error-bar texts (prefixes, an expired session, redaction), attachments, sending and the
// bulk selection.
#include "state_rig.h"

#include "api/api_exception.h"
#include "core/redact.h"
#include "mail/mail_service_exception.h"
#include "store/db.h"

using Op = FakeMailBackend::Op;
using Aspect = AppState::Aspect;

namespace {

const QString kAyse = QStringLiteral("ayse@tolvi.test");
const QString kMehmet = QStringLiteral("mehmet@ornek.test");
// Follows the account's address in the error bar, hence the leading colon; tests build the full
// text as kAyse + kExpired.
const QString kExpired =
    QStringLiteral(": oturum süresi doldu ya da parola değişti. Ayarlar > Hesaplar'dan yeniden giriş yapın.");

// Lets a data table name an action, so that one test body can drive several of them;
// MailRig::run() turns the value into the call.
enum class Action { markRead, markUnread, toggleFlag, trash, move, bulkTrash };

// A local archive account with a read mail in its inbox (open, listed alone in the inbox view)
// and one in a folder of its own.
struct ArchiveOfTwo {
    Account archive;
    qint64 inInbox = 0;
    FolderKey other;
    qint64 elsewhere = 0;
};

// A started state with a service account and an IMAP account (both on the fake), showing the
// inbox view of both.
struct MailRig {
    // Must be declared before the two accounts: members are initialised in the order of
    // declaration, and the constructor uses the rig to add both accounts.
    StateRig rig;
    Account ayse;
    Account mehmet;
    QHash<qint64, MailFolder> archives; // by account id, the target of moveTo

    // Passing false leaves the state unstarted, for tests that have to change the options first.
    // The accounts and their archive folders are in the store either way.
    explicit MailRig(bool start = true)
        : ayse(rig.addAccount(AccountKind::api, kAyse)), mehmet(rig.addAccount(AccountKind::imap, kMehmet))
    {
        for (const Account &account : {ayse, mehmet}) {
            // Each account gets its own archive folder, so that a move can stay within the account
            // of the mail.
            const FolderKey key = rig.db->upsertFolder(*account.id, QStringLiteral("Archive"), QStringLiteral("Arşiv"),
                                                       FolderRole::archive);
            archives.insert(*account.id, rig.folder(key.id));
        }
        if (start)
            begin();
    }

    void begin() { begin(rig.options()); }

    void begin(AppStateOptions options)
    {
        // The options are used up by this call, so a caller that still needs them has to keep a
        // copy.
        rig.start(std::move(options));
        // Awaited, so that a test begins with the inbox view in place and no read of the list
        // still under way.
        wait(state().list().selectSource(ListSource::ofView(SmartView::inbox)));
    }

    // Dereferences the state, so the rig has to be started before this is used.
    AppState &state() { return *rig.state; }
    FakeMailBackend &fake() { return rig.fake; }
    MailItem mail(qint64 id) { return rig.mail(id); }

    // Rows this store connection has written since it was opened.
    qint64 writes() { return rig.db->db().scalar(QStringLiteral("SELECT total_changes()")).toLongLong(); }

    // The ids come in the order shown, so comparing them checks the sorting as well as the
    // content.
    QList<qint64> listed()
    {
        QList<qint64> ids;
        for (const MailItem &m : state().list().mails())
            ids << m.id;
        return ids;
    }

    // Gives 0 when no mail is open, which saves the tests from handling an empty optional.
    qint64 selectedId() { return state().list().selected() ? state().list().selected()->id : 0; }

    ArchiveOfTwo archiveOfTwo()
    {
        // Adds a third account after the start, so the refresh further down is what makes the
        // state and its list take it in.
        ArchiveOfTwo two;
        two.archive = rig.addAccount(AccountKind::local, QStringLiteral("arsiv@ornek.test"));
        two.inInbox = rig.addMail(*two.archive.id, QStringLiteral("Arşivdeki"), {{QStringLiteral("is_seen"), 1}});
        // The role is archive, not inbox, which keeps the second mail out of the inbox view.
        two.other = rig.db->upsertFolder(*two.archive.id, QStringLiteral("Eski"), QStringLiteral("Eski"), FolderRole::archive);
        two.elsewhere = rig.addMail(*two.archive.id, QStringLiteral("Eskide"), {{QStringLiteral("is_seen"), 1}}, two.other.id);
        wait(state().list().refresh());
        // The mail is already read, so opening it leaves its seen flag as it is.
        wait(state().actions().open(mail(two.inInbox)));
        return two;
    }
    // The placeholder makes a failed comparison print something readable when the bar is empty.
    QString errorText() { return state().bars().error().value_or(QStringLiteral("<none>")); }

    // Puts a text in the error bar through a failing action.
    void setSomeError(qint64 mailId)
    {
        // Just the next flag call fails, so later calls of the test behave normally. The flag of
        // the mail passed in changes locally all the same.
        fake().failNext(Op::flag, FakeMailBackend::mailFailure(QStringLiteral("Önceki hata")));
        wait(state().actions().toggleFlag(mail(mailId)));
        QCOMPARE(errorText(), QStringLiteral("Bayrak sunucuya yazılamadı: Önceki hata"));
    }

    // Not a coroutine itself: it starts the chosen action and hands its task to the caller, who
    // has to await it.
    QCoro::Task<> run(Action action, MailItem m)
    {
        switch (action) {
        case Action::markRead: return state().actions().markRead(m);
        case Action::markUnread: return state().actions().markUnread(m);
        case Action::toggleFlag: return state().actions().toggleFlag(m);
        case Action::trash: return state().actions().trash(m);
        // The target is looked up by the account of the mail, so the move goes to that account's
        // own archive.
        case Action::move: return state().actions().moveTo(m, archives.value(m.accountId));
        // The bulk action works on the checked mails, so earlier checks are cleared first and the
        // given mail is the one it acts on.
        case Action::bulkTrash:
            state().list().clearChecks();
            state().list().toggleCheck(m);
            return state().actions().bulkTrash();
        }
        // The cases above return for all six actions; this line gives the function a result on the
        // remaining path.
        return state().actions().markRead(m);
    }
};

// One notification can carry several aspects, so the same emission may count for more than one of
// them. The signal's first argument holds the set.
int emissionsWith(const QSignalSpy &spy, Aspect aspect)
{
    int count = 0;
    for (const QList<QVariant> &args : spy)
        count += qvariant_cast<AppState::Aspects>(args.at(0)).testFlag(aspect) ? 1 : 0;
    return count;
}

// Columns of a mail stored without its body, so that opening it has to fetch one from the backend.
ColumnValues noBody()
{
    return {{QStringLiteral("has_body"), 0}, {QStringLiteral("body_text"), QStringLiteral("")}};
}

} // namespace

// QTest passes column values through the meta-type system. The macro has to stand outside any
// namespace, which is why it follows the anonymous one.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Op)

class TestStateMail : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- Opening

    void openReadMailWithBodyOnlySelects()
    {
        // A mail that is read and has its body leaves nothing to store or ask: opening it is one
        // notification, with no row written and no server call.
        MailRig r;
        const qint64 id = r.rig.addMail(*r.ayse.id, QStringLiteral("Okunmuş"), {{QStringLiteral("is_seen"), 1}});
        wait(r.state().list().refresh());
        // Read after the refresh and the insert, so that the comparison below covers the opening
        // alone.
        const qint64 writesBefore = r.writes();
        QSignalSpy changed(&r.state(), &AppState::changed);

        wait(r.state().actions().open(r.mail(id)));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(r.selectedId(), id);
        QVERIFY(!r.state().list().loadingBody());
        QCOMPARE(r.writes(), writesBefore);
        QCOMPARE(r.fake().calls(Op::body), 0);
        QCOMPARE(r.fake().calls(Op::seen), 0);
    }

    // A large stored mail opens at once without its body, which is read on the store writer's
    // thread while the mail shows as loading; nothing is fetched from the server.
    void openLargeStoredMailReadsItsBodyAside()
    {
        MailRig r;
        // Twelve characters repeated 200000 times make 2.4 million, a body too large to be read
        // along with the opening.
        const QString body = QStringLiteral("<p>büyük</p>").repeated(200'000);
        const qint64 id = r.rig.addMail(*r.ayse.id, QStringLiteral("Büyük"),
                                        {{QStringLiteral("is_seen"), 1}, {QStringLiteral("size"), 3'000'000},
                                         {QStringLiteral("body_html"), body}, {QStringLiteral("has_body"), 1}});
        wait(r.state().list().refresh());
        QSignalSpy changed(&r.state(), &AppState::changed);

        // As the list gives it: its rows carry no body.
        const auto row = std::find_if(r.state().list().mails().cbegin(), r.state().list().mails().cend(),
                                      [id](const MailItem &m) { return m.id == id; });
        QVERIFY(row != r.state().list().mails().cend());
        // The task is kept unawaited, so the checks below see the state as it is at the first
        // suspension, before the body has been read.
        auto opening = r.state().actions().open(*row);
        QCOMPARE(r.selectedId(), id);
        // The store does have the body; the open mail says otherwise because it still is the row
        // from the list.
        QVERIFY(!r.state().list().selected()->hasBody);
        QVERIFY(r.state().list().selected()->bodyHtml.isEmpty());
        QVERIFY(r.state().list().loadingBody());
        wait(std::move(opening));
        QVERIFY(r.state().list().selected()->hasBody);
        QCOMPARE(r.state().list().selected()->bodyHtml, body);
        QVERIFY(!r.state().list().loadingBody());
        // One notification for the mail shown as loading and one for its body.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(r.fake().calls(Op::body), 0);
    }

    void openUnreadMailFetchesBodyAndMarksSeenFirstLocally()
    {
        MailRig r;
        const qint64 id = r.rig.addMail(*r.ayse.id, QStringLiteral("Yeni"), noBody());
        wait(r.state().list().refresh());
        // The fetch stays unanswered until releaseBody(), which gives the test a steady moment to
        // look at the loading state.
        r.fake().holdBody(id);
        // The answer to the seen call is late and, by the next line, a failure. Opening has
        // finished by then, so the test can look at the state both before and after the error.
        r.fake().setDelay(Op::seen, std::chrono::milliseconds(200));
        r.fake().failNext(Op::seen, FakeMailBackend::mailFailure(QStringLiteral("Sunucu yanıt vermedi")));
        QSignalSpy changed(&r.state(), &AppState::changed);

        QCoro::Task<> opening = r.state().actions().open(r.mail(id));
        // The pane shows the mail at once and knows its body is on the way.
        QTRY_COMPARE(r.fake().bodyCalls(), QList<qint64>{id});
        QCOMPARE(r.selectedId(), id);
        QVERIFY(r.state().list().loadingBody());
        QVERIFY(!r.state().list().selected()->hasBody);
        // Both notifications came before the body; its arrival is not among them.
        QCOMPARE(changed.size(), 2);

        // From here the opening can finish: the body is stored and shown, and the mail is marked
        // read.
        r.fake().releaseBody(id);
        wait(std::move(opening));
        QVERIFY(!r.state().list().loadingBody());
        QCOMPARE(r.selectedId(), id);
        QVERIFY(r.state().list().selected()->hasBody);
        // The fake builds the body from the mail's id, so this also shows that the right mail's
        // body arrived.
        QCOMPARE(r.state().list().selected()->bodyText, QStringLiteral("Gövde %1").arg(id));
        // Read in the store and on screen while the server has not answered yet.
        QVERIFY(r.state().list().selected()->seen);
        QVERIFY(r.mail(id).seen);
        // The server has been asked, though its answer is still on the way.
        QCOMPARE(r.fake().calls(Op::seen), 1);
        QVERIFY(!r.state().bars().error());

        // The opening does not wait for the seen call, so its failure reaches the error bar later
        // and on its own.
        QTRY_COMPARE(r.errorText(), QStringLiteral("Okundu işareti sunucuya yazılamadı: Sunucu yanıt vermedi"));
        // The refusal does not undo the local change: the mail stays read in the store.
        QVERIFY(r.mail(id).seen);
        QCOMPARE(r.selectedId(), id);
    }

    void openBodyFailureKeepsTheMailAsGiven()
    {
        MailRig r;
        const qint64 id = r.rig.addMail(*r.ayse.id, QStringLiteral("Kopuk"), noBody());
        wait(r.state().list().refresh());
        // One failing fetch is enough, as the opening does not try again by itself.
        r.fake().failNext(Op::body, FakeMailBackend::mailFailure(QStringLiteral("Bağlantı koptu")));

        wait(r.state().actions().open(r.mail(id)));
        QCOMPARE(r.errorText(), QStringLiteral("İçerik indirilemedi: Bağlantı koptu"));
        QCOMPARE(r.selectedId(), id);
        QVERIFY(!r.state().list().selected()->hasBody);
        // A failed fetch has to end the loading state too, or the pane would wait for a body that
        // is not coming.
        QVERIFY(!r.state().list().loadingBody());
        // The mail counts as read although its body never arrived.
        QVERIFY(r.mail(id).seen);
    }

    void secondMailOpenedWhileFirstBodyLoadsStaysOpen()
    {
        MailRig r;
        const qint64 a = r.rig.addMail(*r.ayse.id, QStringLiteral("Birinci"), noBody());
        // Added with its body, unlike the first mail, so opening it can finish while the first
        // fetch is held.
        const qint64 b = r.rig.addMail(*r.ayse.id, QStringLiteral("İkinci"));
        wait(r.state().list().refresh());
        r.fake().holdBody(a);

        QCoro::Task<> openA = r.state().actions().open(r.mail(a));
        // Makes sure the first opening has reached its fetch before the second mail is opened over
        // it.
        QTRY_VERIFY(r.state().list().loadingBody());
        wait(r.state().actions().open(r.mail(b)));
        QCOMPARE(r.selectedId(), b);
        // B has its body: nothing is loading for the open mail.
        QVERIFY(!r.state().list().loadingBody());

        r.fake().releaseBody(a);
        wait(std::move(openA));
        // The late body must not bring its mail back into the pane; the next mail was chosen
        // meanwhile.
        QCOMPARE(r.selectedId(), b);
        QVERIFY(!r.state().list().loadingBody());
        QVERIFY(r.mail(a).hasBody); // A's body is stored all the same
    }

    void loadingBodyFollowsTheOpenMail()
    {
        MailRig r;
        const qint64 a = r.rig.addMail(*r.ayse.id, QStringLiteral("Birinci"), noBody());
        const qint64 b = r.rig.addMail(*r.ayse.id, QStringLiteral("İkinci"), noBody());
        wait(r.state().list().refresh());
        // Both fetches are held, so the test decides the order in which the bodies arrive.
        r.fake().holdBody(a);
        r.fake().holdBody(b);

        QCoro::Task<> openA = r.state().actions().open(r.mail(a));
        QCoro::Task<> openB = r.state().actions().open(r.mail(b));
        // Opening another mail does not hold back or cancel the first fetch: both are asked, in
        // the order of opening.
        QTRY_COMPARE(r.fake().bodyCalls(), (QList<qint64>{a, b}));
        QCOMPARE(r.selectedId(), b);
        QVERIFY(r.state().list().loadingBody());

        // A arriving first neither reopens A nor ends B's loading.
        r.fake().releaseBody(a);
        wait(std::move(openA));
        QCOMPARE(r.selectedId(), b);
        // The loading state belongs to the open mail. If the end of whichever fetch came first
        // cleared it, the pane would show an empty mail as complete.
        QVERIFY(r.state().list().loadingBody());
        QVERIFY(!r.state().list().selected()->hasBody);

        r.fake().releaseBody(b);
        wait(std::move(openB));
        QCOMPARE(r.selectedId(), b);
        QVERIFY(!r.state().list().loadingBody());
        QVERIFY(r.state().list().selected()->hasBody);
    }

    void openByIdOpensStoredMailsOnly()
    {
        MailRig r;
        const qint64 id = r.rig.addMail(*r.ayse.id, QStringLiteral("Kayıtlı"), {{QStringLiteral("is_seen"), 1}});
        wait(r.state().list().refresh());
        // The store holds one mail, so this id belongs to none; nothing is opened.
        wait(r.state().actions().openById(id + 100));
        QVERIFY(!r.state().list().selected());
        wait(r.state().actions().openById(id));
        QCOMPARE(r.selectedId(), id);
    }

    // ---- Seen and flag

    void flagActions_data()
    {
        // The first columns set up the mail and the server's answer. The last three are what must
        // hold afterwards: the whole text of the error bar, where an empty one means no error, and
        // the two flags.
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("seenBefore");
        QTest::addColumn<bool>("flaggedBefore");
        QTest::addColumn<Op>("op");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("seen");
        QTest::addColumn<bool>("flagged");

        const QString seenPrefix = QStringLiteral("Okundu işareti sunucuya yazılamadı: ");
        const QString flagPrefix = QStringLiteral("Bayrak sunucuya yazılamadı: ");
        const QString server = QStringLiteral("Sunucu reddetti");
        // Read across: an unread, unflagged mail, one successful seen call, no error, and a mail
        // that is read and still unflagged.
        QTest::newRow("markRead") << Action::markRead << false << false << Op::seen << false << QString() << true << false;
        // The mail stays read locally whatever the server says.
        QTest::newRow("markRead fails") << Action::markRead << false << false << Op::seen << true << seenPrefix + server
                                        << true << false;
        QTest::newRow("markUnread") << Action::markUnread << true << false << Op::seen << false << QString() << false << false;
        // No prefix for this one; the mail stays unread locally.
        QTest::newRow("markUnread fails") << Action::markUnread << true << false << Op::seen << true << server << false
                                          << false;
        // The flag rows use a read mail, so an action that touched the seen flag by mistake would
        // fail them.
        QTest::newRow("flag") << Action::toggleFlag << true << false << Op::flag << false << QString() << true << true;
        QTest::newRow("unflag") << Action::toggleFlag << true << true << Op::flag << false << QString() << true << false;
        // As with the seen flag, the local change stays although the server refused it: the mail
        // ends flagged.
        QTest::newRow("flag fails") << Action::toggleFlag << true << false << Op::flag << true << flagPrefix + server
                                    << true << true;
    }

    void flagActions()
    {
        QFETCH(Action, action);
        QFETCH(bool, seenBefore);
        QFETCH(bool, flaggedBefore);
        QFETCH(Op, op);
        QFETCH(bool, fails);
        QFETCH(QString, error);
        QFETCH(bool, seen);
        QFETCH(bool, flagged);

        MailRig r;
        const qint64 id = r.rig.addMail(*r.mehmet.id, QStringLiteral("Konu"),
                                        {{QStringLiteral("is_seen"), seenBefore ? 1 : 0},
                                         {QStringLiteral("is_flagged"), flaggedBefore ? 1 : 0}});
        wait(r.state().list().refresh());
        if (fails)
            r.fake().failNext(op, FakeMailBackend::mailFailure(QStringLiteral("Sunucu reddetti")));

        wait(r.run(action, r.mail(id)));
        // One call whether it succeeds or not: a refused change is not sent again.
        QCOMPARE(r.fake().calls(op), 1);
        // An empty bar becomes an empty string, to match the error column of the rows without a
        // failure.
        QCOMPARE(r.state().bars().error().value_or(QString()), error);
        QCOMPARE(r.mail(id).seen, seen);
        QCOMPARE(r.mail(id).flagged, flagged);
        // The list was read again and shows what the store has.
        QCOMPARE(r.state().list().mails().size(), 1);
        QCOMPARE(r.state().list().mails().at(0).seen, seen);
        QCOMPARE(r.state().list().mails().at(0).flagged, flagged);
    }

    // The reads after an action run on the store's reader, not on the window's connection, and
    // the list and the open mail show what the action changed once it is awaited; an answer of
    // the reader whose list was asked again meanwhile (a folder chosen) shows no list, and
    // answers that come in order are all shown.
    void actionReloadsReadOnTheReader()
    {
        MailRig r;
        const ArchiveOfTwo two = r.archiveOfTwo();
        const qint64 id = two.inInbox;
        const FolderKey &other = two.other;
        const qint64 elsewhere = two.elsewhere;
        // The account has two mails, but the one in its other folder is not part of the inbox
        // view.
        QCOMPARE(r.listed(), QList<qint64>{id});

        // Taken before the watch on the connection begins, so that the test's own read is not
        // recorded.
        const MailItem mail = r.mail(id);
        std::optional<MailReadsOn> reads(std::in_place, *r.rig.db);
        wait(r.state().actions().toggleFlag(mail));
        QCOMPARE(reads->statements(), QStringList());
        // Ends the watch, as the test itself reads the store again further down.
        reads.reset();
        QVERIFY(r.state().list().mails().at(0).flagged);
        QVERIFY(r.state().list().selected()->flagged);

        // Asked while the inbox view is shown and left running, so its answer comes for a list
        // that has been replaced.
        QCoro::Task<> older = r.state().list().reloadOffLoop();
        wait(r.state().list().selectSource(ListSource::ofFolder(r.rig.folder(other.id))));
        wait(std::move(older));
        // Waiting for the older reload did not bring the inbox rows back over the chosen folder.
        QCOMPARE(r.listed(), QList<qint64>{elsewhere});

        wait(r.state().actions().open(r.mail(elsewhere)));
        // Written straight to the store, so the state knows nothing of it until one of the reloads
        // reads the row.
        r.rig.db->setFlagged(elsewhere, true);
        QCoro::Task<> first = r.state().list().reloadOffLoop();
        // With false the reload does not keep the open mail. That tells the two answers apart:
        // after the first the mail is still open and flagged, after the second none is open.
        QCoro::Task<> second = r.state().list().reloadOffLoop(false);
        wait(std::move(first));
        QVERIFY(r.state().list().mails().at(0).flagged);
        QVERIFY(r.state().list().selected()->flagged);
        wait(std::move(second));
        QCOMPARE(r.selectedId(), 0);
    }

    // A switch of the list's source reads on the store's reader: the old source and its rows
    // stay until the answer, which shows the new source with its rows, closes the mail that was
    // open and checks the rows for a check-all asked meanwhile. Of reads of the list asked one
    // after another only the last one's rows are shown (a reload asked before a switch still
    // brings its counts), and a mail opened after a switch was asked stays open.
    void sourceSwitchReadsOnTheReader()
    {
        MailRig r;
        const ArchiveOfTwo two = r.archiveOfTwo();
        const Account &archive = two.archive;
        const qint64 id = two.inInbox;
        const FolderKey &other = two.other;
        const qint64 elsewhere = two.elsewhere;
        MailListState &list = r.state().list();
        // The folder the test switches to, once here and again at the end of a row of requests
        // further down.
        const ListSource old = ListSource::ofFolder(r.rig.folder(other.id));

        std::optional<MailReadsOn> reads(std::in_place, *r.rig.db);
        // Not awaited yet: the lines below look at the list between the request and its answer.
        QCoro::Task<> switched = list.selectSource(old);
        // Asked while the inbox rows are still on screen. It has to wait for the new rows, since
        // checking the old ones would leave checks on mails that are about to go.
        list.checkAll();
        QCOMPARE(list.source().view(), std::optional<SmartView>(SmartView::inbox));
        QCOMPARE(r.listed(), QList<qint64>{id});
        QCOMPARE(r.selectedId(), id);
        QVERIFY(list.checked().isEmpty());
        wait(std::move(switched));
        QCOMPARE(reads->statements(), QStringList());
        reads.reset();
        // The empty folder stands in when the source has none, so the comparison fails cleanly and
        // no empty optional is read.
        QCOMPARE(list.source().folder().value_or(MailFolder()).id, other.id);
        QCOMPARE(r.listed(), QList<qint64>{elsewhere});
        QCOMPARE(r.selectedId(), 0);
        // The mail of the new source is checked and the inbox mail is not, although the request
        // came while the inbox was shown.
        QCOMPARE(list.checked(), QSet<qint64>{elsewhere});

        // Keeping the rows of each change, and not just a count, would reveal inbox rows that were
        // shown for a moment and then replaced.
        QList<QList<qint64>> shown; // the rows at every change of the list
        QObject::connect(r.rig.state.get(), &AppState::changed, r.rig.state.get(), [&](AppState::Aspects aspects) {
            if (aspects.testFlag(Aspect::list))
                shown << r.listed();
        });
        const QMap<SmartView, int> counts = list.viewCounts();
        // Lands in the inbox, so the counts change while the rows of the folder on screen stay the
        // same.
        r.rig.addMail(*archive.id, QStringLiteral("Yeni"));
        // Three reads are asked in a row without awaiting one. The last switch wins, so neither
        // the reload's rows nor those of the inbox may be shown.
        QCoro::Task<> reloaded = list.reloadOffLoop();
        QCoro::Task<> toInbox = list.selectSource(ListSource::ofView(SmartView::inbox));
        QCoro::Task<> back = list.selectSource(old);
        // Opened after the switches were asked, so their answers must not close it as they would a
        // mail that had been open before.
        list.open(r.mail(id));
        wait(std::move(reloaded));
        wait(std::move(toInbox));
        wait(std::move(back));
        // Exactly one change of the list, straight to the folder's row.
        QCOMPARE(shown, QList<QList<qint64>>{{elsewhere}});
        QCOMPARE(list.source().folder().value_or(MailFolder()).id, other.id);
        // The reload lost its rows to the later switches but still delivered its counts, with the
        // new mail in them.
        QVERIFY(list.viewCounts() != counts);
        // The open mail is not in the folder shown; it stays open because it was chosen after the
        // switch.
        QCOMPARE(r.selectedId(), id);
    }

    // ---- Trash and move

    void trashAndMove_data()
    {
        QTest::addColumn<Action>("action");
        // Says whether the mail acted on is also the one in the pane, as that decides whether the
        // pane closes.
        QTest::addColumn<bool>("openIsTarget");
        QTest::addColumn<QString>("failure"); // '' : none; "gone": the account was removed
        QTest::addColumn<QString>("error");

        QTest::newRow("trash open mail") << Action::trash << true << QString() << QString();
        QTest::newRow("trash another mail") << Action::trash << false << QString() << QString();
        QTest::newRow("move open mail") << Action::move << true << QString() << QString();
        QTest::newRow("move another mail") << Action::move << false << QString() << QString();
        QTest::newRow("trash fails") << Action::trash << true << QStringLiteral("Klasör kilitli")
                                     << QStringLiteral("Silinemedi: Klasör kilitli");
        QTest::newRow("move fails") << Action::move << true << QStringLiteral("Klasör kilitli")
                                    << QStringLiteral("Taşınamadı: Klasör kilitli");
        // The open mail has to be the other one here: removing the account takes the target with
        // it, and the pane is expected to stay.
        QTest::newRow("trash, account gone") << Action::trash << false << QStringLiteral("gone")
                                             << QStringLiteral("Silinemedi: Hesap bulunamadı");
        QTest::newRow("move, account gone") << Action::move << false << QStringLiteral("gone")
                                            << QStringLiteral("Taşınamadı: Hesap bulunamadı");
    }

    void trashAndMove()
    {
        QFETCH(Action, action);
        QFETCH(bool, openIsTarget);
        QFETCH(QString, failure);
        QFETCH(QString, error);

        MailRig r;
        const qint64 target = r.rig.addMail(*r.mehmet.id, QStringLiteral("Hedef"), {{QStringLiteral("is_seen"), 1}});
        const qint64 other = r.rig.addMail(*r.ayse.id, QStringLiteral("Diğer"), {{QStringLiteral("is_seen"), 1}});
        wait(r.state().list().refresh());
        // A copy from before the account is removed, since the action is later called with a mail
        // whose account no longer exists.
        const MailItem mail = r.mail(target);
        const qint64 open = openIsTarget ? target : other;
        wait(r.state().actions().open(r.mail(open)));
        const bool gone = failure == QStringLiteral("gone");
        if (gone) {
            r.rig.db->deleteAccount(*r.mehmet.id);
            // Lets the state notice that the account is gone before the action runs.
            wait(r.state().list().refresh());
        } else if (!failure.isEmpty()) {
            // The failure is placed on the call that the chosen action makes.
            r.fake().failNext(action == Action::trash ? Op::trash : Op::move, FakeMailBackend::mailFailure(failure));
        }

        wait(r.run(action, mail));
        QCOMPARE(r.state().bars().error().value_or(QString()), error);
        if (gone) {
            // Without an account there is no server to ask, so the action fails before it reaches
            // the backend.
            QCOMPARE(r.fake().calls(Op::trash) + r.fake().calls(Op::move), 0);
            QCOMPARE(r.selectedId(), open);
        } else if (!failure.isEmpty()) {
            // Nothing moved and the pane stays.
            QCOMPARE(r.selectedId(), open);
            // Unlike the seen and flag changes, a move is not kept locally when the server refuses
            // it: the mail is still in its inbox and in the list.
            QCOMPARE(r.mail(target).folderId, r.rig.inboxOf(*r.mehmet.id));
            QVERIFY(r.listed().contains(target));
        } else {
            // The pane closes when its own mail has left and stays when another one was moved.
            QCOMPARE(r.selectedId(), openIsTarget ? 0 : other);
            // Checks that the mail left the inbox, which holds for the trash and the archive
            // alike, so the same line serves both actions.
            QVERIFY(r.mail(target).folderId != r.rig.inboxOf(*r.mehmet.id));
            QVERIFY(!r.listed().contains(target));
            QVERIFY(r.listed().contains(other));
        }
    }

    // ---- The error bar

    void expiredSessionAsksForNewSignIn_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<Op>("op");
        // The rows differ in the way the failure is reached, single or bulk; the expected text is
        // the same for all of them.
        QTest::newRow("markUnread") << Action::markUnread << Op::seen;
        QTest::newRow("toggleFlag") << Action::toggleFlag << Op::flag;
        QTest::newRow("trash") << Action::trash << Op::trash;
        QTest::newRow("bulkTrash") << Action::bulkTrash << Op::trash;
    }

    void expiredSessionAsksForNewSignIn()
    {
        QFETCH(Action, action);
        QFETCH(Op, op);
        MailRig r;
        const qint64 id = r.rig.addMail(*r.ayse.id, QStringLiteral("Konu"), {{QStringLiteral("is_seen"), 1}});
        wait(r.state().list().refresh());
        // The status 401 is what makes the difference here; a 403 is shown as an ordinary failure
        // in the next test.
        r.fake().failNext(op, FakeMailBackend::apiFailure(401, QStringLiteral("unauthorized"),
                                                          QStringLiteral("Oturum geçersiz")));

        wait(r.run(action, r.mail(id)));
        // The account is remembered as needing a new sign-in, and the other account is left out.
        QCOMPARE(r.state().accounts().reloginNeeded(), QSet<qint64>{*r.ayse.id});
        // The prefix is not used: the text says where to sign in again.
        QCOMPARE(r.errorText(), kAyse + kExpired);
    }

    void otherApiFailuresKeepTheSession()
    {
        MailRig r;
        const qint64 id = r.rig.addMail(*r.ayse.id, QStringLiteral("Konu"), {{QStringLiteral("is_seen"), 1}});
        wait(r.state().list().refresh());
        // An API failure too, but not one of the session: the text keeps the action's prefix and
        // no new sign-in is asked for.
        r.fake().failNext(Op::trash, FakeMailBackend::apiFailure(403, QStringLiteral("forbidden"),
                                                                 QStringLiteral("Erişim engellendi")));
        wait(r.state().actions().trash(r.mail(id)));
        QVERIFY(r.state().accounts().reloginNeeded().isEmpty());
        QCOMPARE(r.errorText(), QStringLiteral("Silinemedi: Erişim engellendi"));
    }

    void errorTextsAreRedacted()
    {
        MailRig r;
        const qint64 id = r.rig.addMail(*r.mehmet.id, QStringLiteral("Konu"), {{QStringLiteral("is_seen"), 1}});
        wait(r.state().list().refresh());
        // A server text that repeats a credential, as the bar might otherwise show it word for
        // word.
        const QString leaky = QStringLiteral("Giriş reddedildi password=secret");
        r.fake().failNext(Op::trash, FakeMailBackend::mailFailure(leaky));

        wait(r.state().actions().trash(r.mail(id)));
        QVERIFY2(!r.errorText().contains(QStringLiteral("secret")), qPrintable(r.errorText()));
        // The redaction is applied to the finished text, prefix included, so the expected value is
        // built in the same way.
        QCOMPARE(r.errorText(), redactSecrets(QStringLiteral("Silinemedi: ") + leaky));
        // The harmless part of the message has to survive, so that the bar still tells what went
        // wrong.
        QVERIFY(r.errorText().startsWith(QStringLiteral("Silinemedi: Giriş reddedildi")));

        // Called without a text, setError() empties the bar.
        r.state().bars().setError();
        QVERIFY(!r.state().bars().error());
    }

    // ---- Attachments

    void attachmentGivesTheBytes()
    {
        MailRig r;
        const qint64 id = r.rig.addMail(*r.mehmet.id, QStringLiteral("Ekli"));
        wait(r.state().list().refresh());
        // Built by hand, and not taken from the mail's row: the fetch goes by the mail's id and
        // the part.
        AttachmentInfo info;
        info.part = QStringLiteral("2");
        info.filename = QStringLiteral("teklif.pdf");
        r.fake().setAttachmentBytes(id, info.part, QByteArray("%PDF-1.4 teklif"));

        QCOMPARE(wait(r.state().actions().attachment(r.mail(id), info)), QByteArray("%PDF-1.4 teklif"));
        QCOMPARE(r.fake().attachmentCalls(), (QList<QPair<qint64, QString>>{{id, info.part}}));
        QVERIFY(!r.state().bars().error());
    }

    void attachmentOfUnknownAccountLeavesTheErrorBar()
    {
        MailRig r;
        const qint64 id = r.rig.addMail(*r.mehmet.id, QStringLiteral("Ekli"));
        const qint64 other = r.rig.addMail(*r.ayse.id, QStringLiteral("Diğer"));
        wait(r.state().list().refresh());
        // The bar holds an older error from another account, so the test can see whether the
        // failing call overwrites or clears it.
        r.setSomeError(other);
        // Read before the account is deleted, as the call below needs a mail that points to an
        // account that is gone.
        const MailItem mail = r.mail(id);
        r.rig.db->deleteAccount(*r.mehmet.id);
        wait(r.state().list().refresh());

        AttachmentInfo info;
        info.part = QStringLiteral("2");
        try {
            wait(r.state().actions().attachment(mail, info));
            // Reached when the call returns normally, so a missing exception fails the test
            // instead of passing silently.
            QFAIL("no failure");
        } catch (const StateException &e) {
            QCOMPARE(e.message(), QStringLiteral("Hesap bulunamadı"));
        }
        // The older error is neither replaced nor cleared; the caller learns of the failure from
        // the exception.
        QCOMPARE(r.errorText(), QStringLiteral("Bayrak sunucuya yazılamadı: Önceki hata"));
        QVERIFY(r.fake().attachmentCalls().isEmpty());
    }

    void attachmentFailureIsShownAndRethrown()
    {
        MailRig r;
        const qint64 id = r.rig.addMail(*r.mehmet.id, QStringLiteral("Ekli"));
        wait(r.state().list().refresh());
        AttachmentInfo info;
        info.part = QStringLiteral("2");
        // Here the account exists and the server fails, which is reported twice: in the bar with a
        // prefix, and to the caller as the exception.
        r.fake().failNext(Op::attachment, FakeMailBackend::mailFailure(QStringLiteral("Zaman aşımı")));
        try {
            wait(r.state().actions().attachment(r.mail(id), info));
            QFAIL("no failure");
        } catch (const MailServiceException &e) {
            // The exception carries the bare message; the prefix belongs to the bar.
            QCOMPARE(e.message(), QStringLiteral("Zaman aşımı"));
        }
        QCOMPARE(r.errorText(), QStringLiteral("Ek indirilemedi: Zaman aşımı"));
    }

    // Inline images: a part that fails is none and the error bar stays as it was.
    void inlinePartsAreQuietOnFailure()
    {
        MailRig r;
        const qint64 id = r.rig.addMail(*r.mehmet.id, QStringLiteral("Resimli"));
        wait(r.state().list().refresh());
        // Two parts, of which the first is going to fail and the second has bytes.
        QList<AttachmentInfo> infos(2);
        infos[0].part = QStringLiteral("2");
        infos[1].part = QStringLiteral("3");
        r.fake().setAttachmentBytes(id, infos[1].part, QByteArray("GIF89a"));
        // Hits the first fetch, that of part "2", and leaves the one after it alone.
        r.fake().failNext(Op::attachment, FakeMailBackend::mailFailure(QStringLiteral("Zaman aşımı")));

        const QList<std::optional<QByteArray>> got = wait(r.state().actions().inlineParts(r.mail(id), infos));
        // The result keeps one entry for each part asked, in the same order, so an empty entry
        // tells which image is missing.
        QCOMPARE(got, (QList<std::optional<QByteArray>>{std::nullopt, QByteArray("GIF89a")}));
        QVERIFY(!r.state().bars().error());
    }

    // ---- Sending

    void sendReloadsWithoutSyncInComposeWindow()
    {
        // Left unstarted because the delay of the sync after sending has to be set before the
        // state is made.
        MailRig r(false);
        AppStateOptions options = r.rig.options();
        // A sync after sending, were there one, would be queued at once.
        options.timings.syncAfterSend = std::chrono::milliseconds(0);
        r.begin(std::move(options));
        // The delay leaves room to store a new mail between the start of the sending and the
        // reload that follows it.
        r.fake().setDelay(Op::send, std::chrono::milliseconds(50));
        Outgoing outgoing;
        outgoing.account = r.mehmet;
        outgoing.to = QStringLiteral("ali@ornek.com");
        outgoing.subject = QStringLiteral("Teklif");

        // Kept as a task, so that the mail below is added while the sending is under way.
        QCoro::Task<QString> sending = r.state().actions().send(outgoing);
        // Stored while the message is on its way: the reload after sending shows it.
        const qint64 id = r.rig.addMail(*r.mehmet.id, QStringLiteral("Gelen yanıt"));
        wait(std::move(sending));
        QCOMPARE(r.fake().sent().size(), 1);
        QCOMPARE(r.fake().sent().at(0).subject, QStringLiteral("Teklif"));
        QVERIFY(r.listed().contains(id));
        QVERIFY(!r.state().bars().error());

        // No sync after sending in a state without automatic sync, nor a tick.
        deliverQueued();
        // The queued events have been delivered, so a sync with no delay would have shown up by
        // now.
        QVERIFY(r.fake().syncCalls().isEmpty());
        QVERIFY(!r.state().sync().ticking());
    }

    void sendIsFollowedByQuickQuietSync()
    {
        MailRig r(false);
        AppStateOptions options = r.rig.options();
        // Turns on the automatic sync that the test before this one leaves off.
        options.autoSync = true;
        // An hour between ticks keeps the timer out of the test: a second sync can then come from
        // the sending alone.
        options.timings.tick = std::chrono::hours(1);
        // Long enough to see that no sync has run when the sending returns, and short enough for
        // the QTRY check to wait for it.
        options.timings.syncAfterSend = std::chrono::milliseconds(300);
        r.rig.start(std::move(options));
        // The start-up sync comes first (the service account has no session and is skipped).
        const qint64 id = *r.mehmet.id;
        QTRY_COMPARE(r.fake().syncCount(id), 1);
        // The first sync must be over before the mail is sent, so that the count of syncs starts
        // from a settled 1.
        QTRY_VERIFY(!r.state().sync().syncing());
        QVERIFY(!r.fake().syncCalls().at(0).quick);

        Outgoing outgoing;
        outgoing.account = r.mehmet;
        outgoing.to = QStringLiteral("ali@ornek.com");
        wait(r.state().actions().send(outgoing));
        // The sending returns without waiting for the sync, which is still to come.
        QCOMPARE(r.fake().syncCount(id), 1);
        QTRY_COMPARE(r.fake().syncCount(id), 2);
        // The follow-up is a quick sync, in contrast to the one at start-up.
        QVERIFY(r.fake().syncCalls().last().quick);
        QVERIFY(!r.state().bars().error());
    }

    void sendFailureIsRethrownUnchanged_data()
    {
        // Both rows expect the exception to come through; they differ in whether the account is
        // marked for a new sign-in.
        QTest::addColumn<qint64>("status");
        QTest::addColumn<bool>("relogin");
        QTest::newRow("401") << qint64(401) << true;
        QTest::newRow("500") << qint64(500) << false;
    }

    void sendFailureIsRethrownUnchanged()
    {
        QFETCH(qint64, status);
        QFETCH(bool, relogin);
        MailRig r;
        r.fake().failNext(Op::send, FakeMailBackend::apiFailure(status, QStringLiteral("x"),
                                                                QStringLiteral("Gönderim reddedildi")));
        Outgoing outgoing;
        outgoing.account = r.ayse;
        outgoing.to = QStringLiteral("ali@ornek.com");
        try {
            wait(r.state().actions().send(outgoing));
            QFAIL("no failure");
        } catch (const ApiException &e) {
            // Type, status and message arrive as the backend gave them, without a prefix or the
            // text about an expired session.
            QCOMPARE(e.status(), status);
            QCOMPARE(e.message(), QStringLiteral("Gönderim reddedildi"));
        }
        // The failure is still looked at on its way to the caller: a 401 marks the account, a 500
        // does not.
        QCOMPARE(r.state().accounts().reloginNeeded().contains(*r.ayse.id), relogin);
        // The composer shows the failure itself.
        QVERIFY(!r.state().bars().error());
        QVERIFY(r.fake().sent().isEmpty());
    }

    // A reply that went out but whose source the store would not mark answered: the send
    // succeeded, so the composer is not told it failed; the error bar says what was not kept.
    void sentButNotMarkedIsToldNotThrown()
    {
        MailRig r;
        // Gives the test time to store the mail below before the sending ends and the list is read
        // again.
        r.fake().setDelay(Op::send, std::chrono::milliseconds(50));
        // The exception stands for a message that went out although the step after it failed, so
        // it must not be treated as a failed sending.
        r.fake().failNext(Op::send, std::make_exception_ptr(SentButNotMarkedException(QStringLiteral("disk dolu"))));
        Outgoing outgoing;
        outgoing.account = r.ayse;
        outgoing.to = QStringLiteral("ali@ornek.com");
        QCoro::Task<QString> sending = r.state().actions().send(outgoing);
        const qint64 id = r.rig.addMail(*r.ayse.id, QStringLiteral("Gelen yanıt"));
        // No value here means that the task ended without an exception.
        QCOMPARE(failureTextOf(std::move(sending)), std::nullopt);
        QCOMPARE(r.state().bars().error(),
                 std::optional<QString>(QStringLiteral("Mail gönderildi, yanıtlandı işareti kaydedilemedi: disk dolu")));
        QVERIFY(r.listed().contains(id)); // reloaded as after any send
    }

    // ---- Bulk selection

    void checksFollowTheList()
    {
        MailRig r;
        const qint64 first = r.rig.addMail(*r.ayse.id, QStringLiteral("Bir"));  // the newest date: listed first
        const qint64 second = r.rig.addMail(*r.mehmet.id, QStringLiteral("İki"));
        // Stored in the trash, so it is absent from the inbox view but can still be checked.
        const qint64 trashed = r.rig.addMail(*r.ayse.id, QStringLiteral("Çöpte"), {}, r.rig.trashOf(*r.ayse.id));
        wait(r.state().list().refresh());
        QCOMPARE(r.listed(), (QList<qint64>{first, second}));

        QSignalSpy changed(&r.state(), &AppState::changed);
        r.state().list().clearChecks();
        // Clearing when nothing is checked is no change and sends no notification.
        QCOMPARE(changed.size(), 0);

        // Checked in the other order, and one mail not in the list.
        r.state().list().toggleCheck(r.mail(second));
        r.state().list().toggleCheck(r.mail(trashed));
        r.state().list().toggleCheck(r.mail(first));
        QCOMPARE(changed.size(), 3);
        QCOMPARE(emissionsWith(changed, Aspect::checks), 3);
        // A mail counts as checked even if the list does not show it.
        QCOMPARE(r.state().list().checked().size(), 3);
        QList<qint64> ids;
        for (const MailItem &m : r.state().list().checkedMails())
            ids << m.id;
        // The checked mails are given in the order of the list, not in that of the checking, and
        // the one outside the list is left out.
        QCOMPARE(ids, (QList<qint64>{first, second}));

        // A second toggle takes the check away again.
        r.state().list().toggleCheck(r.mail(first));
        QCOMPARE(r.state().list().checked(), (QSet<qint64>{second, trashed}));

        r.state().list().checkAll();
        // Checking all replaces the earlier set and does not add to it: the mail in the trash
        // loses its check.
        QCOMPARE(r.state().list().checked(), (QSet<qint64>{first, second}));
        r.state().list().clearChecks();
        QVERIFY(r.state().list().checked().isEmpty());
        // Three toggles, the one that unchecks, checking all and clearing make six; the first
        // clearing added none.
        QCOMPARE(changed.size(), 6);
    }

    void bulkTrashReportsEachFailingAccountOnce()
    {
        MailRig r;
        QList<qint64> ayseMails;
        QList<qint64> mehmetMails;
        // The mails of the two accounts alternate in the list, so failing and succeeding ones are
        // mixed.
        for (int i = 0; i < 5; ++i) {
            ayseMails << r.rig.addMail(*r.ayse.id, QStringLiteral("Ayşe %1").arg(i), {{QStringLiteral("is_seen"), 1}});
            mehmetMails << r.rig.addMail(*r.mehmet.id, QStringLiteral("Mehmet %1").arg(i), {{QStringLiteral("is_seen"), 1}});
        }
        wait(r.state().list().refresh());
        // The open mail is one of those that will be deleted.
        wait(r.state().actions().open(r.mail(ayseMails.at(2))));
        // Given without a number of times, the failure holds for all five mails of this account.
        r.fake().failFor(Op::trash, *r.mehmet.id, FakeMailBackend::mailFailure(QStringLiteral("Sunucuya ulaşılamadı")));
        r.state().list().checkAll();
        QCOMPARE(r.state().list().checked().size(), 10);
        QSignalSpy changed(&r.state(), &AppState::changed);

        wait(r.state().actions().bulkTrash());
        // One failing mail does not end the run: the rest of that account and the other account
        // are still tried.
        QCOMPARE(r.fake().calls(Op::trash), 10);
        // Five mails failed, yet the bar was set once, because the failures came from a single
        // account.
        QCOMPARE(emissionsWith(changed, Aspect::error), 1);
        QCOMPARE(r.errorText(), QStringLiteral("Silinemedi: Sunucuya ulaşılamadı"));
        QVERIFY(r.state().list().checked().isEmpty());
        QVERIFY(!r.state().list().selected()); // the open mail was among the deleted
        QList<qint64> left = r.listed();
        // The list is ordered by date, while the expected ids are in the order of creation, so the
        // ids are sorted before they are compared.
        std::sort(left.begin(), left.end());
        QCOMPARE(left, mehmetMails);
        for (qint64 id : ayseMails)
            QCOMPARE(r.mail(id).folderId, r.rig.trashOf(*r.ayse.id));
    }

    void bulkFlagOnlySetsFlags()
    {
        MailRig r;
        // Already flagged: if the bulk action toggled as the single one does, this mail would lose
        // its flag.
        const qint64 flagged = r.rig.addMail(*r.ayse.id, QStringLiteral("Bayraklı"), {{QStringLiteral("is_flagged"), 1}});
        const qint64 plain = r.rig.addMail(*r.mehmet.id, QStringLiteral("Düz"));
        const qint64 unchecked = r.rig.addMail(*r.mehmet.id, QStringLiteral("Seçilmedi"));
        wait(r.state().list().refresh());
        r.state().list().toggleCheck(r.mail(flagged));
        r.state().list().toggleCheck(r.mail(plain));

        wait(r.state().actions().bulkFlag());
        QVERIFY(r.mail(flagged).flagged);
        QVERIFY(r.mail(plain).flagged);
        QVERIFY(!r.mail(unchecked).flagged);
        // The server is told about both checked mails, the one that already had its flag included.
        QCOMPARE(r.fake().calls(Op::flag), 2);
        QVERIFY(r.state().list().checked().isEmpty());
        QVERIFY(!r.state().bars().error());
    }

    void bulkSeen_data()
    {
        QTest::addColumn<bool>("seen");
        QTest::addColumn<bool>("fails");
        QTest::newRow("read") << true << false;
        QTest::newRow("unread") << false << false;
        QTest::newRow("read, server fails") << true << true;
    }

    void bulkSeen()
    {
        QFETCH(bool, seen);
        QFETCH(bool, fails);
        MailRig r;
        // The opposite of the wanted state, so that both mails really have to change.
        const int before = seen ? 0 : 1;
        const qint64 a = r.rig.addMail(*r.ayse.id, QStringLiteral("Bir"), {{QStringLiteral("is_seen"), before}});
        const qint64 b = r.rig.addMail(*r.mehmet.id, QStringLiteral("İki"), {{QStringLiteral("is_seen"), before}});
        wait(r.state().list().refresh());
        if (fails)
            r.fake().failAlways(Op::seen, FakeMailBackend::mailFailure(QStringLiteral("Sunucu reddetti")));
        r.state().list().checkAll();

        wait(r.state().actions().bulkSeen(seen));
        // Both mails are sent to the server even when the first call fails.
        QCOMPARE(r.fake().calls(Op::seen), 2);
        // The store keeps the new state in each of the three rows, including the one where the
        // server refuses.
        QCOMPARE(r.mail(a).seen, seen);
        QCOMPARE(r.mail(b).seen, seen);
        // The inbox count is one of unread mails: 0 once both are read, 2 when both were made
        // unread.
        QCOMPARE(r.state().list().viewCounts().value(SmartView::inbox), seen ? 0 : 2);
        // Two calls failed in the last row, but the bar shows the text once.
        QCOMPARE(r.state().bars().error().value_or(QString()),
                 fails ? QStringLiteral("Okundu işareti sunucuya yazılamadı: Sunucu reddetti") : QString());
        QVERIFY(r.state().list().checked().isEmpty());
    }
};

QTEST_MAIN(TestStateMail)
#include "test_state_mail.moc"
