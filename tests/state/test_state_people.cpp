// What the application state keeps beside the mail: contacts and signatures (on our service
// first for its accounts), address suggestions, sender rules and corrections by hand.
#include "state_rig.h"

#include "core/failure.h"
#include "core/json.h"

#include <functional>

namespace {

// The account every PeopleRig signs in with. The lambdas below read and seed the service under
// this address, so they see just what belongs to it.
const QString kServiceEmail = QStringLiteral("ayse@tolvi.test");

// The failure text of a call; none when it succeeds.
std::optional<QString> failureOf(const std::function<void()> &call)
{
    // The save and remove lambdas wait for their operation inside the call, so a failure of the
    // operation surfaces here as an exception. Anything not derived from std::exception passes
    // through to the test.
    try {
        call();
    } catch (const std::exception &e) {
        // The text is compared word for word by the tests, e.g. "Kayıt reddedildi." for a scripted
        // refusal carrying that message.
        return failureText(e);
    }
    // An empty optional, not an empty string: a failure whose text is empty still differs from
    // success.
    return std::nullopt;
}

// One stored item as the tests compare it.
struct Stored {
    // Stays 0 when the item came back without an id, which is why a test of a new item checks that
    // it is above 0.
    qint64 id = 0;
    QString name;
    std::optional<qint64> remoteId;
};

// Contacts and signatures go the same way; this is what differs between them.
struct ItemKind {
    // Also the start of an item's own path: with remote id 5 a contact is at "/contacts/5".
    QString path; // on the service, relative to "/api/v1"
    // Saves an item of the account under the name (a new one when id is none); the stored id
    // and remote id as the state returns them.
    std::function<Stored(AppState &, qint64 accountId, std::optional<qint64> id, std::optional<qint64> remoteId,
                         QString name)>
        save;
    // Takes both ids because they name different things: id is the row in the local store,
    // remoteId the item on the service.
    std::function<void(AppState &, qint64 accountId, std::optional<qint64> id, std::optional<qint64> remoteId)> remove;
    // Reads the database directly, past the state, so a test sees what was really written and not
    // what the state reports.
    std::function<QList<Stored>(AppDb &, qint64 accountId)> stored;
    std::function<QList<Json>(FakeTolviService &)> onService;
    // Puts an item on the service without the state taking part; the local store learns nothing of
    // it.
    std::function<void(FakeTolviService &, Json)> addOnService;
};

// The lambdas capture nothing and get the state, the database and the service as arguments, so one
// ItemKind works with whichever rig a test builds. A field added to ItemKind has to be filled here
// and in signatures(), since calling an empty std::function throws.
ItemKind contacts()
{
    ItemKind kind;
    kind.path = QStringLiteral("/contacts");
    kind.save = [](AppState &state, qint64 accountId, std::optional<qint64> id, std::optional<qint64> remoteId, QString name) {
        Contact contact;
        // None asks for a new contact; the id of an earlier save makes the state change that same
        // row.
        contact.id = id;
        contact.accountId = accountId;
        contact.remoteId = remoteId;
        contact.name = name;
        // The address is the same for every contact saved here, so a replaced contact differs from
        // the first one in its name alone.
        contact.email = QStringLiteral("ali@ornek.test");
        contact.company = QStringLiteral("Örnek A.Ş.");
        const Contact saved = wait(state.people().saveContact(contact));
        return Stored{saved.id.value_or(0), saved.name, saved.remoteId};
    };
    kind.remove = [](AppState &state, qint64 accountId, std::optional<qint64> id, std::optional<qint64> remoteId) {
        Contact contact;
        contact.id = id;
        contact.accountId = accountId;
        contact.remoteId = remoteId;
        // Name and company are left unset: a delete has to work from the ids, the account and the
        // address.
        contact.email = QStringLiteral("ali@ornek.test");
        wait(state.people().deleteContact(contact));
    };
    kind.stored = [](AppDb &db, qint64 accountId) {
        QList<Stored> out;
        // The database lists the contacts of all accounts together, so those of the wanted account
        // are picked out here.
        for (const Contact &c : db.contacts()) {
            if (c.accountId == accountId)
                out.append({c.id.value_or(0), c.name, c.remoteId});
        }
        return out;
    };
    kind.onService = [](FakeTolviService &service) { return service.contacts(kServiceEmail); };
    kind.addOnService = [](FakeTolviService &service, Json item) { service.addContact(kServiceEmail, item); };
    return kind;
}

// Follows contacts() field by field, with the same order of arguments, so that the tests can run
// either kind through the same steps.
ItemKind signatures()
{
    ItemKind kind;
    kind.path = QStringLiteral("/signatures");
    kind.save = [](AppState &state, qint64 accountId, std::optional<qint64> id, std::optional<qint64> remoteId, QString name) {
        SignatureItem item;
        item.id = id;
        item.accountId = accountId;
        item.remoteId = remoteId;
        item.name = name;
        // The same text in both forms, and the same for each signature; the tests tell items apart
        // by name and id.
        item.html = QStringLiteral("<p>Saygılarımla</p>");
        item.plain = QStringLiteral("Saygılarımla");
        const SignatureItem saved = wait(state.people().saveSignature(item));
        return Stored{saved.id.value_or(0), saved.name, saved.remoteId};
    };
    kind.remove = [](AppState &state, qint64 accountId, std::optional<qint64> id, std::optional<qint64> remoteId) {
        SignatureItem item;
        item.id = id;
        item.accountId = accountId;
        item.remoteId = remoteId;
        // Only the ids and the account are filled in, so the delete cannot rely on the name or the
        // text.
        wait(state.people().deleteSignature(item));
    };
    kind.stored = [](AppDb &db, qint64 accountId) {
        QList<Stored> out;
        // Unlike the contacts, signatures are asked for by account, so no filter is needed.
        for (const SignatureItem &s : db.signatures(accountId))
            out.append({s.id.value_or(0), s.name, s.remoteId});
        return out;
    };
    kind.onService = [](FakeTolviService &service) { return service.signatures(kServiceEmail); };
    kind.addOnService = [](FakeTolviService &service, Json item) { service.addSignature(kServiceEmail, item); };
    return kind;
}

// Any name but "contact" gives signatures, so the rows of the data functions must spell the kind
// exactly.
ItemKind kindNamed(const QString &name)
{
    return name == QStringLiteral("contact") ? contacts() : signatures();
}

// The data rows carry the kind as a plain name; each test turns it into an ItemKind with
// kindNamed().
void addKindColumn()
{
    QTest::addColumn<QString>("kind");
}

// The service's item with that id, or none.
std::optional<Json> serviceItem(const QList<Json> &items, qint64 id)
{
    for (const Json &item : items) {
        // The id compared is the one the service gave, not the row id of the local store.
        if (json::toInt64(item.value("id", Json())) == id)
            return item;
    }
    return std::nullopt;
}

// The one notification an operation sent carried the people aspect.
bool notifiedPeople(const QSignalSpy &spy)
{
    // Exactly one notification is asked for, so a spy must be new or cleared before each
    // operation. Other aspects may be set beside people.
    return spy.size() == 1 && qvariant_cast<AppState::Aspects>(spy.at(0).at(0)).testFlag(AppState::Aspect::people);
}

// A rig with a signed-in service account and AI off, so the classifier decides by its rules.
struct PeopleRig {
    StateRig rig;
    Account account;

    // The order matters: the token is stored under the account's key, so the account has to be
    // added first, and both are in place before the state starts.
    PeopleRig()
    {
        rig.service.addAccount(kServiceEmail, QStringLiteral("parola"));
        account = rig.addAccount(AccountKind::api, kServiceEmail);
        // This entry is what makes the account signed in. A test that wants an account without a
        // session removes it again.
        wait(rig.store.write(account.tokenKey(), rig.service.issueToken(kServiceEmail)));
        rig.start();
        // Whatever the start asked of the service is forgotten, so the request counts of a test
        // hold its own calls only.
        rig.service.clearRequests();
    }
};

// The stored mail's classification in one line, e.g. "rule newsletter".
QString classification(StateRig &rig, qint64 mailId)
{
    // Reads the mail again from the store, so a call after an operation shows its result and not
    // an earlier copy.
    const MailItem mail = rig.mail(mailId);
    return mail.classifiedBy + QLatin1Char(' ') + enumName(mail.category);
}

} // namespace

// Runs AppState's people part against a real store and a fake service, then compares three places:
// the store, the service's items and request log, and the notifications sent. The first tests run
// once for contacts and once for signatures, with ItemKind hiding the difference; the later ones
// cover suggestions, sender rules and manual corrections. Each test row builds a rig of its own,
// so no test depends on what another one stored. Accounts and mails are normally added before the
// rig starts; an account added later needs a refresh before the state lists it.
class TestStatePeople : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- Contacts and signatures

    // A service account: a new item is created on the service and carries its id from then
    // on; saving it again replaces it there; deleting it removes it there and then here.
    void serviceAccountItemsGoToTheServiceFirst_data()
    {
        addKindColumn();
        QTest::newRow("contact") << QStringLiteral("contact");
        QTest::newRow("signature") << QStringLiteral("signature");
    }

    // Walks one item through create, replace and delete, and after each step checks the request,
    // the store, the service and the notification.
    void serviceAccountItemsGoToTheServiceFirst()
    {
        QFETCH(QString, kind);
        const ItemKind k = kindNamed(kind);
        PeopleRig p;
        StateRig &rig = p.rig;
        const qint64 accountId = *p.account.id;
        // With id 4 taken, the service gives the next item 5, the number all checks below rely on.
        // This item also shows that replacing and deleting 5 leave its neighbour alone.
        k.addOnService(rig.service, Json{{"id", 4}, {"name", "Eski"}});

        QSignalSpy changed(rig.state.get(), &AppState::changed);
        // Neither id is given, so the state has to create the item on both sides.
        const Stored created = k.save(*rig.state, accountId, std::nullopt, std::nullopt, QStringLiteral("Ali Veli"));
        QCOMPARE(rig.service.count("POST", k.path), 1);
        QCOMPARE(created.remoteId, std::optional<qint64>(5));
        QVERIFY(created.id > 0);
        QVERIFY(notifiedPeople(changed));
        QList<Stored> stored = k.stored(*rig.db, accountId);
        // One, not two: the item seeded on the service is not fetched by saving another.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.at(0).remoteId, std::optional<qint64>(5));
        QCOMPARE(json::text(serviceItem(k.onService(rig.service), 5).value(), "name"), QStringLiteral("Ali Veli"));
        // "Bearer " is seven characters long; the token after it is not compared.
        QCOMPARE(rig.service.lastRequest(k.path)->headers.value("authorization").left(7), QByteArray("Bearer "));

        changed.clear();
        // Both ids go back in: the remote id leads to a PUT on the item's own path, the local id
        // to the same row in the store.
        const Stored replaced = k.save(*rig.state, accountId, created.id, created.remoteId, QStringLiteral("Ali Veli Yılmaz"));
        const QString one = k.path + QStringLiteral("/5");
        QCOMPARE(rig.service.count("PUT", one), 1);
        // The count runs from the start of the test, so 1 means the second save sent no further
        // POST.
        QCOMPARE(rig.service.count("POST", k.path), 1);
        QCOMPARE(replaced.remoteId, std::optional<qint64>(5));
        QVERIFY(notifiedPeople(changed));
        stored = k.stored(*rig.db, accountId);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.at(0).id, created.id);
        QCOMPARE(stored.at(0).name, QStringLiteral("Ali Veli Yılmaz"));
        QCOMPARE(json::text(serviceItem(k.onService(rig.service), 5).value(), "name"), QStringLiteral("Ali Veli Yılmaz"));
        // The seeded item 4 and the replaced item 5; a replacement that created a copy would make
        // it three.
        QCOMPARE(k.onService(rig.service).size(), 2);

        changed.clear();
        k.remove(*rig.state, accountId, created.id, created.remoteId);
        QCOMPARE(rig.service.count("DELETE", one), 1);
        QVERIFY(!serviceItem(k.onService(rig.service), 5));
        // The delete took item 5 alone.
        QVERIFY(serviceItem(k.onService(rig.service), 4));
        QVERIFY(k.stored(*rig.db, accountId).isEmpty());
        QVERIFY(notifiedPeople(changed));
    }

    // A refusal of the service (or no session to ask it with) reaches the caller and leaves
    // the store as it was, on save and on delete.
    void serviceFailureLeavesTheStore_data()
    {
        addKindColumn();
        QTest::newRow("contact") << QStringLiteral("contact");
        QTest::newRow("signature") << QStringLiteral("signature");
    }

    // Three failures in a row: a refused save, a refused delete, and both calls without a session.
    // The successful save between the first two gives the delete something to fail on.
    void serviceFailureLeavesTheStore()
    {
        QFETCH(QString, kind);
        const ItemKind k = kindNamed(kind);
        PeopleRig p;
        StateRig &rig = p.rig;
        AppState &state = *rig.state;
        const qint64 accountId = *p.account.id;

        // The script answers the next request on this path only, so the same save succeeds further
        // down. The caller gets the "message" of the answer, not its "error" code.
        rig.service.scriptNext(k.path, FakeResponse::json("{\"error\":\"invalid_input\",\"message\":\"Kayıt reddedildi.\"}", 400));
        QSignalSpy changed(rig.state.get(), &AppState::changed);
        std::optional<QString> failure = failureOf([&] { k.save(state, accountId, std::nullopt, std::nullopt, QStringLiteral("Ali")); });
        QCOMPARE(failure, std::optional<QString>(QStringLiteral("Kayıt reddedildi.")));
        QVERIFY(k.stored(*rig.db, accountId).isEmpty());
        // Nothing was written, so nothing may be announced either.
        QCOMPARE(changed.size(), 0);

        const Stored saved = k.save(state, accountId, std::nullopt, std::nullopt, QStringLiteral("Ali"));
        QVERIFY(saved.remoteId);
        // The delete goes to the item's own path, so its refusal must be scripted there and not on
        // the list's path.
        const QString one = k.path + QLatin1Char('/') + QString::number(*saved.remoteId);
        rig.service.scriptNext(one, FakeResponse::json("{\"error\":\"forbidden\",\"message\":\"Silme izni yok.\"}", 403));
        changed.clear();
        failure = failureOf([&] { k.remove(state, accountId, saved.id, saved.remoteId); });
        QCOMPARE(failure, std::optional<QString>(QStringLiteral("Silme izni yok.")));
        QCOMPARE(k.stored(*rig.db, accountId).size(), 1);
        QCOMPARE(changed.size(), 0);

        // Without a session the service is never asked.
        wait(rig.store.remove(p.account.tokenKey()));
        // The earlier saves and the delete left requests in the log; without this the check for an
        // empty log would fail.
        rig.service.clearRequests();
        failure = failureOf([&] { k.save(state, accountId, saved.id, saved.remoteId, QStringLiteral("Veli")); });
        // Here just the fact of a failure counts, not its wording.
        QVERIFY(failure);
        failure = failureOf([&] { k.remove(state, accountId, saved.id, saved.remoteId); });
        QVERIFY(failure);
        QVERIFY(rig.service.requests().isEmpty());
        // Both calls failed: the row is still there, and it kept "Ali" instead of taking "Veli".
        QCOMPARE(k.stored(*rig.db, accountId).at(0).name, QStringLiteral("Ali"));
    }

    // IMAP and local archive accounts keep their items here only, whatever remote id an
    // item carries.
    void otherAccountsStayLocal_data()
    {
        addKindColumn();
        // The account kind travels as a number and is cast back to AccountKind in the test.
        QTest::addColumn<int>("account");
        QTest::newRow("contact, imap") << QStringLiteral("contact") << int(AccountKind::imap);
        QTest::newRow("contact, local archive") << QStringLiteral("contact") << int(AccountKind::local);
        QTest::newRow("signature, imap") << QStringLiteral("signature") << int(AccountKind::imap);
        QTest::newRow("signature, local archive") << QStringLiteral("signature") << int(AccountKind::local);
    }

    void otherAccountsStayLocal()
    {
        QFETCH(QString, kind);
        QFETCH(int, account);
        const ItemKind k = kindNamed(kind);
        PeopleRig p;
        StateRig &rig = p.rig;
        // Stored beside the signed-in service account, so a session is at hand and the empty
        // request log at the end shows that it was not used.
        const Account other = rig.addAccount(AccountKind(account), QStringLiteral("mehmet@ornek.test"));
        // The account was added after the start. Until a refresh lists it, saving would fail as in
        // unknownAccountFails.
        wait(rig.state->list().refresh());
        const qint64 accountId = *other.id;

        const Stored created = k.save(*rig.state, accountId, std::nullopt, std::nullopt, QStringLiteral("Ali"));
        QVERIFY(!created.remoteId);
        // The service never gave out 9. For a service account a remote id would mean a PUT; here
        // the item must simply be updated in place.
        const Stored again = k.save(*rig.state, accountId, created.id, 9, QStringLiteral("Ali Veli"));
        QCOMPARE(again.id, created.id);
        QCOMPARE(k.stored(*rig.db, accountId).size(), 1);
        QCOMPARE(k.stored(*rig.db, accountId).at(0).name, QStringLiteral("Ali Veli"));
        k.remove(*rig.state, accountId, created.id, 9);
        QVERIFY(k.stored(*rig.db, accountId).isEmpty());
        // Covers the whole run: create, update and delete without one request.
        QVERIFY(rig.service.requests().isEmpty());
    }

    // An item whose account is not listed fails, before the service or the store is touched.
    void unknownAccountFails_data()
    {
        addKindColumn();
        QTest::newRow("contact") << QStringLiteral("contact");
        QTest::newRow("signature") << QStringLiteral("signature");
    }

    void unknownAccountFails()
    {
        QFETCH(QString, kind);
        const ItemKind k = kindNamed(kind);
        PeopleRig p;
        StateRig &rig = p.rig;
        AppState &state = *rig.state;
        // The rig holds a single account, so an id 100 above its own belongs to none.
        const qint64 missing = *p.account.id + 100;

        QCOMPARE(failureOf([&] { k.save(state, missing, std::nullopt, std::nullopt, QStringLiteral("Ali")); }),
                 std::optional<QString>(QStringLiteral("Hesap bulunamadı")));
        // No item has these ids; the failure must name the account, so the account is looked up
        // before the item matters.
        QCOMPARE(failureOf([&] { k.remove(state, missing, 1, 5); }), std::optional<QString>(QStringLiteral("Hesap bulunamadı")));
        QVERIFY(k.stored(*rig.db, missing).isEmpty());
        QVERIFY(rig.service.requests().isEmpty());
    }

    // ---- suggest

    // Saved contacts come first among the suggestions, and at most eight are given.
    void suggestOffersSavedContacts()
    {
        StateRig rig;
        const Account account = rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornek.test"));
        // A sender who matches "ali" too, stored before the start; the saved contact must still
        // take first place.
        rig.addMail(*account.id, QStringLiteral("Merhaba"), {{QStringLiteral("from_email"), QStringLiteral("ali.sık@ornek.test")}});
        rig.start();
        Contact contact;
        contact.accountId = *account.id;
        contact.name = QStringLiteral("Ali Veli");
        contact.email = QStringLiteral("ali@ornek.test");
        wait(rig.state->people().saveContact(contact));

        const QList<DirectoryEntry> found = rig.state->people().suggest(QStringLiteral("ali"));
        QVERIFY(!found.isEmpty());
        // The parentheses keep the commas inside the braces from splitting the macro's arguments.
        QCOMPARE(found.at(0), (DirectoryEntry{QStringLiteral("ali@ornek.test"), QStringLiteral("Ali Veli")}));

        // The contact never receives the id of an earlier save, so each round adds a new one. With
        // the first that makes 11 matches for "ali", of which 8 may be returned.
        for (int i = 0; i < 10; ++i) {
            contact.name = QStringLiteral("Ali %1").arg(i);
            contact.email = QStringLiteral("ali%1@ornek.test").arg(i);
            wait(rig.state->people().saveContact(contact));
        }
        QCOMPARE(rig.state->people().suggest(QStringLiteral("ali")).size(), 8);
    }

    // ---- Sender rules and corrections

    // A rule for the sender (or the whole domain): the status tells it is being applied and is
    // cleared at the end; the sender's mails are classified again by the rule, others stay.
    void markSenderReclassifies_data()
    {
        QTest::addColumn<bool>("wholeDomain");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("colleague"); // the classification of another sender at the domain
        // The rule names one address, so the colleague at the domain keeps the classification it
        // was stored with.
        QTest::newRow("address") << false << QStringLiteral("haber@bulten.test") << QStringLiteral("ai other");
        QTest::newRow("whole domain") << true << QStringLiteral("@bulten.test") << QStringLiteral("rule newsletter");
    }

    void markSenderReclassifies()
    {
        QFETCH(bool, wholeDomain);
        QFETCH(QString, pattern);
        QFETCH(QString, colleague);
        StateRig rig;
        const Account account = rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornek.test"));
        // Each mail starts as "ai other", so one the rule did not reach can be told from one
        // classified as "rule newsletter".
        const auto from = [](const QString &address) {
            return ColumnValues{{QStringLiteral("from_email"), address},
                                {QStringLiteral("classified_by"), QStringLiteral("ai")},
                                {QStringLiteral("category"), QStringLiteral("other")}};
        };
        // Written with capitals: the rule made from this mail must have the lower-case pattern and
        // still match both spellings.
        const qint64 sender = rig.addMail(*account.id, QStringLiteral("Bülten 1"), from(QStringLiteral("Haber@Bulten.test")));
        const qint64 same = rig.addMail(*account.id, QStringLiteral("Bülten 2"), from(QStringLiteral("haber@bulten.test")));
        const qint64 atDomain = rig.addMail(*account.id, QStringLiteral("Kampanya"), from(QStringLiteral("kampanya@bulten.test")));
        // The same name before the @ at another domain, which neither form of the rule may reach.
        const qint64 elsewhere = rig.addMail(*account.id, QStringLiteral("Toplantı"), from(QStringLiteral("haber@ornek.test")));
        rig.start();
        wait(rig.state->list().selectSource(ListSource::ofFolder(rig.folder(rig.inboxOf(*account.id)))));

        QStringList statuses;
        QList<AppState::Aspects> aspects;
        // A spy would keep only the aspects. The status has to be read while each notification is
        // being delivered, as it is empty again at the end.
        connect(rig.state.get(), &AppState::changed, this, [&](AppState::Aspects changed) {
            statuses << rig.state->bars().status();
            aspects << changed;
        });
        wait(rig.state->people().markSender(rig.mail(sender), RuleKind::newsletter, wholeDomain));

        QCOMPARE(statuses.value(0), QStringLiteral("Kural uygulanıyor…"));
        QCOMPARE(statuses.last(), QString());
        // The bars, the lists and the people each changed; the last notification says so at once.
        using Aspect = AppState::Aspect;
        QCOMPARE(aspects.value(0), AppState::Aspects(Aspect::status));
        // Compared as a whole, so a missing aspect fails the test as much as an extra one.
        QCOMPARE(aspects.last(), Aspect::status | Aspect::accounts | Aspect::folders | Aspect::counts | Aspect::list |
                                     Aspect::selection | Aspect::people);
        QCOMPARE(rig.state->bars().status(), QString());
        const QList<SenderRule> rules = rig.db->rules();
        QCOMPARE(rules.size(), 1);
        QCOMPARE(rules.at(0).pattern, pattern);
        QCOMPARE(rules.at(0).kind, RuleKind::newsletter);
        QCOMPARE(classification(rig, sender), QStringLiteral("rule newsletter"));
        QCOMPARE(classification(rig, same), QStringLiteral("rule newsletter"));
        QCOMPARE(classification(rig, atDomain), colleague);
        QCOMPARE(classification(rig, elsewhere), QStringLiteral("ai other"));
        // The list shows the new classification.
        bool listed = false;
        // The flag is needed because a list without the mail would run through this loop without a
        // single comparison.
        for (const MailItem &mail : rig.state->list().mails()) {
            if (mail.id == sender) {
                listed = true;
                QCOMPARE(mail.category, MailCategory::newsletter);
            }
        }
        QVERIFY(listed);
    }

    // A domain holding a LIKE wildcard resets the mails of that domain only.
    void markSenderEscapesWildcards_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QStringList>("others"); // addresses the wildcard would also match
        // Read as a wildcard, "%" stands for any run of characters, so "a%b.test" would match
        // "aqqb.test" as well.
        QTest::newRow("percent") << QStringLiteral("a%b.test")
                                 << QStringList{QStringLiteral("x@aqqb.test"), QStringLiteral("x@posta.aqqb.test")};
        // "_" stands for exactly one character, so here the look-alike has a single "c" in its
        // place.
        QTest::newRow("underscore") << QStringLiteral("a_b.test")
                                    << QStringList{QStringLiteral("x@acb.test"), QStringLiteral("x@posta.acb.test")};
    }

    void markSenderEscapesWildcards()
    {
        QFETCH(QString, domain);
        QFETCH(QStringList, others);
        StateRig rig;
        const Account account = rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornek.test"));
        const auto from = [](const QString &address) {
            // Stored as customer, because the mute rule gives "other": a mail reset by mistake
            // would no longer read "ai customer".
            return ColumnValues{{QStringLiteral("from_email"), address},
                                {QStringLiteral("classified_by"), QStringLiteral("ai")},
                                {QStringLiteral("category"), QStringLiteral("customer")}};
        };
        const qint64 own = rig.addMail(*account.id, QStringLiteral("Kendi"), from(QStringLiteral("x@") + domain));
        QList<qint64> otherIds;
        for (const QString &address : others)
            otherIds << rig.addMail(*account.id, address, from(address));
        rig.start();

        wait(rig.state->people().markSender(rig.mail(own), RuleKind::mute, true));
        QCOMPARE(rig.db->rules().value(0).pattern, QStringLiteral("@") + domain);
        // A mute rule marks the mail as decided by a rule and leaves it in the category other.
        QCOMPARE(classification(rig, own), QStringLiteral("rule other"));
        for (const qint64 id : otherIds)
            QCOMPARE(classification(rig, id), QStringLiteral("ai customer"));
    }

    // A correction by hand: the values not given stay, the mail is marked as the user's, and
    // a later rule for the same sender leaves it alone; deleting that rule resets the others
    // and classifies them again, and still leaves the corrected mail alone.
    void correctionsSurviveRules()
    {
        StateRig rig;
        const Account account = rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornek.test"));
        // Both mails start from the same values. needs_reply and the summary are set so that the
        // correction has something it must not lose.
        const ColumnValues columns{{QStringLiteral("from_email"), QStringLiteral("haber@bulten.test")},
                                   {QStringLiteral("classified_by"), QStringLiteral("ai")},
                                   {QStringLiteral("category"), QStringLiteral("other")},
                                   {QStringLiteral("needs_reply"), 1},
                                   {QStringLiteral("ai_summary"), QStringLiteral("Haftalık özet")}};
        const qint64 corrected = rig.addMail(*account.id, QStringLiteral("Bülten 1"), columns);
        const qint64 sibling = rig.addMail(*account.id, QStringLiteral("Bülten 2"), columns);
        rig.start();

        QSignalSpy changed(rig.state.get(), &AppState::changed);
        ManualClassification values;
        // Only category and importance are given; needsReply stays unset and must keep its stored
        // 1.
        values.category = MailCategory::customer;
        values.important = true;
        wait(rig.state->people().setManualClassification(rig.mail(corrected), values));
        QCOMPARE(changed.size(), 1);
        MailItem mail = rig.mail(corrected);
        QCOMPARE(mail.classifiedBy, QStringLiteral("user"));
        QCOMPARE(mail.category, MailCategory::customer);
        QVERIFY(mail.important);
        QVERIFY(mail.needsReply);
        // The reason is replaced even though it was not among the given values; the summary below
        // is not.
        QCOMPARE(mail.aiReason, QStringLiteral("Elle düzeltildi"));
        QCOMPARE(mail.aiSummary, QStringLiteral("Haftalık özet"));

        // The rule is made from the sibling, but both mails have the same sender, so it matches
        // the corrected one too.
        wait(rig.state->people().markSender(rig.mail(sibling), RuleKind::newsletter));
        QCOMPARE(classification(rig, corrected), QStringLiteral("user customer"));
        QCOMPARE(classification(rig, sibling), QStringLiteral("rule newsletter"));

        changed.clear();
        wait(rig.state->people().deleteRule(rig.db->rules().value(0)));
        QVERIFY(rig.db->rules().isEmpty());
        QCOMPARE(classification(rig, corrected), QStringLiteral("user customer"));
        const MailItem again = rig.mail(sibling);
        // Which classifier takes over is left open. The mail must no longer count as decided by
        // the rule and must not be left unclassified; a failure prints the value found.
        QVERIFY2(again.classifiedBy != QStringLiteral("rule") && !again.classifiedBy.isEmpty(), qPrintable(again.classifiedBy));
        // Once when the rule is gone (the list of rules shows it at once), once after the
        // sender's mail was classified again.
        QCOMPARE(changed.size(), 2);
        for (const QList<QVariant> &notification : changed)
            QVERIFY(qvariant_cast<AppState::Aspects>(notification.at(0)).testFlag(AppState::Aspect::people));
    }
};

QTEST_MAIN(TestStatePeople)
#include "test_state_people.moc"
