// The composer's signature menu: its entries for each kind of sender, what a choice does, the
// designer opened on the selected signature or a new one, and what a save that failed leaves in
// the mail; and the menu as the screen builds it.
#include "compose_view_rig.h"
#include "support/test_paths.h"

#include "signature/signature_data.h"
#include "core/timed_wait.h"
#include "state/people_state.h"
#include "ui/compose/compose_bodies.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace {

// The designer: records what it was opened with and answers as told (none: cancelled); a
// held answer waits for release().
struct FakeDesigner : RecordingWindowServices {
    // One entry for each time the designer was opened, in order: the document it started from and
    // the suggested name.
    QList<std::pair<SignatureData, QString>> opened;
    // Stays set after use, so each further opening gets the same answer until answerWith()
    // replaces it.
    std::optional<SignatureEditResult> answer;
    bool hold = false;
    OneShot released;

    // A static coroutine with the data and the name taken by value: they live in its frame and
    // remain valid while it is suspended. The fake itself is only pointed to and has to outlive
    // the task.
    static QCoro::Task<std::optional<SignatureEditResult>> run(FakeDesigner *self, SignatureData data, QString name)
    {
        // Recorded before any waiting, so a test can see that the designer is open while its
        // answer is still held back.
        self->opened.append({data, name});
        if (self->hold) {
            // The wait is limited to 20 seconds, and its result is not looked at. The answer is
            // read only afterwards.
            auto waiting = waitForShot(&self->released, std::chrono::seconds(20));
            co_await std::move(waiting);
        }
        co_return self->answer;
    }
    QCoro::Task<std::optional<SignatureEditResult>> editSignature(QWidget *, SignatureData data, QString name) override
    {
        return run(this, std::move(data), std::move(name));
    }
    // Uses one name for the signature, its third field and the full name in the document, so a
    // test can tell from the full name which design the designer is opened with later.
    void answerWith(const QString &name, const QString &html)
    {
        SignatureData data;
        data.signatureTemplate = SignatureTemplate::klasik;
        data.fullName = name;
        answer = SignatureEditResult{name, html, name, data};
    }
};

// The entries as "text[value]", a "*" before a checked one and "—" for the divider.
QStringList entriesOf(const ComposeViewModel &model)
{
    // The value in brackets is what chooseSignature() takes: none, legacy, edit, new or id: with a
    // number. An entry with an empty value is the divider.
    QStringList out;
    for (const ComposeViewModel::SignatureEntry &e : model.signatureMenu())
        out << (e.value.isEmpty() ? QStringLiteral("—") : (e.checked ? QStringLiteral("*") : QString()) + e.text + QLatin1Char('[') + e.value + QLatin1Char(']'));
    return out;
}

} // namespace

// Each test builds a composer over a new StateRig with a FakeDesigner in place of the real one,
// makes a choice by its menu value, and then compares three things: what the designer was opened
// with, what the database stores and what the composer shows. The designer is declared before the
// model in each test, because the model keeps using it and must be destroyed first.
class TestUiComposeSignatures : public QObject {
    Q_OBJECT

    std::unique_ptr<StateRig> rig;

    // Saves through the application's state, as the program does, and returns the stored item with
    // its id. byDefault makes it the default for new mails and for replies alike.
    SignatureItem store(qint64 accountId, const QString &name, const QString &html, bool byDefault = false,
                        const QString &dataJson = QStringLiteral("{}"))
    {
        SignatureItem item;
        item.accountId = accountId;
        item.name = name;
        item.html = html;
        item.plain = name;
        item.dataJson = dataJson;
        item.defaultNew = item.defaultReply = byDefault;
        return wait(rig->state->people().saveSignature(item));
    }

private Q_SLOTS:
    // The rig is not started here: each test first adds the accounts it needs and then calls
    // start() itself.
    void init() { rig = std::make_unique<StateRig>(); }
    void cleanup() { rig.reset(); }

    // Without a sender only "İmza yok"; a sender without signatures may add one; the legacy
    // text shows while it is the selected one.
    void entriesPerSender()
    {
        // An account of the local kind cannot send, so the composer opens without a sender.
        rig->addAccount(AccountKind::local, QStringLiteral("arsiv@ornek.test"));
        rig->start();
        FakeDesigner designer;
        {
            ComposeViewModel model(*rig->state, designer, {});
            QCOMPARE(entriesOf(model), QStringList{QStringLiteral("*İmza yok[none]")});
            // Without a sender neither way into the designer may open it, so the fake has recorded
            // nothing.
            wait(model.chooseSignature(QStringLiteral("new")));
            wait(model.editSignature());
            QVERIFY(designer.opened.isEmpty());
        }
        // A new rig for the next kind of account. The model of the block above is already out of
        // scope, so nothing refers to the state that is replaced here.
        rig = std::make_unique<StateRig>();
        const Account plain = rig->addAccount(AccountKind::imap, QStringLiteral("ben@ornek.test"));
        rig->start();
        {
            ComposeViewModel model(*rig->state, designer, {});
            QCOMPARE(model.sender()->id, plain.id);
            // Nothing is selected that could be edited, so the menu offers a new signature but no
            // edit entry.
            QCOMPARE(entriesOf(model), (QStringList{QStringLiteral("*İmza yok[none]"), QStringLiteral("—"),
                                                    QStringLiteral("Yeni imza ekle…[new]")}));
        }
        rig = std::make_unique<StateRig>();
        Account legacy = rig->addAccount(AccountKind::imap, QStringLiteral("ben@ornek.test"));
        // The legacy text is a field of the account and not a row among the signatures, so it is
        // written with the account before the rig starts.
        legacy.signature = QStringLiteral("Saygılarımla,\nDeneme");
        rig->db->updateAccount(legacy);
        rig->start();
        ComposeViewModel model(*rig->state, designer, {});
        QCOMPARE(entriesOf(model), (QStringList{QStringLiteral("*Eski imza[legacy]"), QStringLiteral("İmza yok[none]"),
                                                QStringLiteral("—"), QStringLiteral("Yeni imza ekle…[new]")}));
        QVERIFY(!model.page().canEditSignature); // the legacy text has no id: no "Düzenle"
        wait(model.chooseSignature(QStringLiteral("none")));
        // The legacy entry remains in the menu after "none" is chosen, so the writer can go back
        // to it.
        QCOMPARE(entriesOf(model).mid(0, 2), (QStringList{QStringLiteral("Eski imza[legacy]"), QStringLiteral("*İmza yok[none]")}));
        QVERIFY(!model.page().signatureShown);
        wait(model.chooseSignature(QStringLiteral("legacy")));
        QCOMPARE(model.signature()->name, QStringLiteral("Eski imza"));

        // A new signature from there: stored as the first one, the legacy text kept in the account.
        designer.answerWith(QStringLiteral("Kurumsal"), QStringLiteral("<p>Kurumsal</p>"));
        wait(model.chooseSignature(QStringLiteral("new")));
        // For the first signature of an account the designer suggests "İmzam" and starts from the
        // klasik template, filled with the account's name and address.
        QCOMPARE(designer.opened.last().second, QStringLiteral("İmzam"));
        QCOMPARE(designer.opened.last().first.signatureTemplate, SignatureTemplate::klasik);
        QCOMPARE(designer.opened.last().first.fullName, QStringLiteral("Deneme Kişi"));
        QCOMPARE(designer.opened.last().first.email, QStringLiteral("ben@ornek.test"));
        QCOMPARE(rig->db->account(*legacy.id)->signature, legacy.signature);
        const QList<SignatureItem> stored = rig->db->signatures(*legacy.id);
        QCOMPARE(stored.size(), 1);
        // The first stored signature becomes the default for new mails and replies without being
        // asked for.
        QVERIFY(stored[0].defaultNew && stored[0].defaultReply);
        QCOMPARE(model.signature()->id, stored[0].id);
        // The legacy entry went with the selection; editing is offered now.
        QCOMPARE(entriesOf(model), (QStringList{QStringLiteral("*Kurumsal[id:") + QString::number(*stored[0].id) + QLatin1Char(']'),
                                                QStringLiteral("İmza yok[none]"), QStringLiteral("—"),
                                                QStringLiteral("Seçili imzayı düzenle[edit]"), QStringLiteral("Yeni imza ekle…[new]")}));
    }

    // Stored signatures in name order; "İmza yok" and the same entry again restore it; a
    // further new one is offered as "Yeni imza" and stored without defaults.
    void chooseAndCreateFurther()
    {
        const Account own = rig->addAccount(AccountKind::imap, QStringLiteral("ben@ornek.test"));
        rig->start();
        const SignatureItem kisa = store(*own.id, QStringLiteral("kısa"), QStringLiteral("<p>K</p>"));
        const SignatureItem resmi = store(*own.id, QStringLiteral("Resmi"), QStringLiteral("<p>R</p>"), true);
        FakeDesigner designer;
        ComposeViewModel model(*rig->state, designer, {});
        // A new composer starts with the account's default signature selected, not with the first
        // in the list.
        QCOMPARE(model.signature()->id, resmi.id);
        const QString kisaEntry = QStringLiteral("kısa[id:") + QString::number(*kisa.id) + QLatin1Char(']');
        const QString resmiEntry = QStringLiteral("Resmi[id:") + QString::number(*resmi.id) + QLatin1Char(']');
        // The order ignores case: "kısa" stands before "Resmi", although a capital R has the lower
        // character code.
        QCOMPARE(entriesOf(model).mid(0, 3), (QStringList{kisaEntry, QLatin1Char('*') + resmiEntry, QStringLiteral("İmza yok[none]")}));
        wait(model.chooseSignature(QStringLiteral("none")));
        QVERIFY(!model.signature());
        wait(model.chooseSignature(QStringLiteral("id:") + QString::number(*resmi.id)));
        QCOMPARE(model.signature()->id, resmi.id);
        wait(model.chooseSignature(QStringLiteral("id:") + QString::number(*kisa.id)));
        QCOMPARE(model.signature()->name, QStringLiteral("kısa"));
        wait(model.chooseSignature(QStringLiteral("id:999"))); // no such one: the selection stays
        QCOMPARE(model.signature()->name, QStringLiteral("kısa"));

        designer.answerWith(QStringLiteral("Üçüncü"), QStringLiteral("<p>3</p>"));
        wait(model.chooseSignature(QStringLiteral("new")));
        QCOMPARE(designer.opened.last().second, QStringLiteral("Yeni imza"));
        QCOMPARE(model.signature()->name, QStringLiteral("Üçüncü"));
        const QList<SignatureItem> all = rig->db->signatures(*own.id);
        QCOMPARE(all.size(), 3);
        // The new signature is found by the id the model has selected, which also proves that the
        // selection points at a stored row.
        const auto third = std::find_if(all.begin(), all.end(), [&](const SignatureItem &i) { return i.id == model.signature()->id; });
        QVERIFY(third != all.end() && !third->defaultNew && !third->defaultReply);
        // A further signature does not take over the default; it still belongs to the one stored
        // with it.
        QVERIFY(rig->db->defaultSignature(*own.id, false)->id == resmi.id);
    }

    // The designer opens on the stored document, or on the free-form template over the HTML
    // when the document is empty or cannot be read; the edit replaces the stored one.
    void editOpensTheRightDocument_data()
    {
        QTest::addColumn<QString>("dataJson");
        QTest::addColumn<bool>("freeForm");
        SignatureData designed;
        designed.signatureTemplate = SignatureTemplate::modern;
        designed.fullName = QStringLiteral("Ayşe Yılmaz");
        // Only this row holds a document that can be used. The others are an object without
        // content, valid JSON of the wrong kind and a text cut off in the middle, and they all
        // lead to the free-form template.
        QTest::newRow("designed") << designed.toJsonText() << false;
        QTest::newRow("empty object") << QStringLiteral("{}") << true;
        QTest::newRow("not an object") << QStringLiteral("[1,2]") << true;
        QTest::newRow("unreadable") << QStringLiteral("{\"template\":") << true;
    }
    void editOpensTheRightDocument()
    {
        QFETCH(QString, dataJson);
        QFETCH(bool, freeForm);
        const Account own = rig->addAccount(AccountKind::imap, QStringLiteral("ben@ornek.test"));
        rig->start();
        // Stored as the default, so the composer opens with it selected and "edit" has something
        // to work on.
        const SignatureItem item = store(*own.id, QStringLiteral("Resmi"), QStringLiteral("<p>Eski hali</p>"), true, dataJson);
        FakeDesigner designer;
        ComposeViewModel model(*rig->state, designer, {});
        QVERIFY(model.page().canEditSignature);
        designer.answerWith(QStringLiteral("Resmi 2"), QStringLiteral("<p>Yeni hali</p>"));
        wait(model.chooseSignature(QStringLiteral("edit")));
        QCOMPARE(designer.opened.size(), 1);
        const auto &[data, name] = designer.opened[0];
        QCOMPARE(name, QStringLiteral("Resmi"));
        if (freeForm) {
            QCOMPARE(data.signatureTemplate, SignatureTemplate::html);
            // The stored HTML becomes the editable content, so a signature without a readable
            // design is not lost when it is edited.
            QCOMPARE(data.customHtml, QStringLiteral("<p>Eski hali</p>"));
            QCOMPARE(data.email, QStringLiteral("ben@ornek.test"));
        } else {
            QCOMPARE(data.signatureTemplate, SignatureTemplate::modern);
            QCOMPARE(data.fullName, QStringLiteral("Ayşe Yılmaz"));
        }
        const QList<SignatureItem> stored = rig->db->signatures(*own.id);
        QCOMPARE(stored.size(), 1);
        // The edit is written to the same row: still one signature, with the id it had before.
        QCOMPARE(stored[0].id, item.id);
        QCOMPARE(stored[0].html, QStringLiteral("<p>Yeni hali</p>"));
        QVERIFY(stored[0].defaultNew); // the flags stay with the edited one
        // The open composer shows the new HTML at once, without being opened again.
        QCOMPARE(model.page().signatureHtml, QStringLiteral("<p>Yeni hali</p>"));
    }

    // Cancelled, or the composer closed while the designer was open: nothing is stored.
    void cancelledOrClosed()
    {
        const Account own = rig->addAccount(AccountKind::imap, QStringLiteral("ben@ornek.test"));
        rig->start();
        FakeDesigner designer;
        {
            ComposeViewModel model(*rig->state, designer, {});
            // The fake has no answer yet, which stands for a cancelled dialog: it was opened, but
            // nothing was selected or stored.
            wait(model.chooseSignature(QStringLiteral("new")));
            QCOMPARE(designer.opened.size(), 1);
            QVERIFY(!model.signature());
        }
        designer.answerWith(QStringLiteral("Geç"), QStringLiteral("<p>G</p>"));
        designer.hold = true;
        // Held by a pointer so that the composer can be destroyed while its designer is still
        // open.
        auto model = std::make_unique<ComposeViewModel>(*rig->state, designer, ComposeOpening{});
        // The task runs up to its first suspension when called, so the designer is already
        // recorded as open before anything is awaited.
        auto editing = model->editSignature(true);
        QCOMPARE(designer.opened.size(), 2);
        // The composer has to be gone before the answer is released. The task then resumes without
        // its model and must not touch it or store the result.
        model.reset();
        designer.released.fire(true);
        // Waits for the task to end, so the check that follows looks at the database after the
        // last point where something could have been stored.
        wait(std::move(editing));
        QVERIFY(rig->db->signatures(*own.id).isEmpty());
    }

    // A save the service refuses: the error bar says so, and the new signature stays in this
    // mail, marked in the menu as not stored, until a later save stores it.
    void failedSaveKeepsTheSignature()
    {
        const QString address = QStringLiteral("ben@tolvi.test");
        rig->service.addAccount(address, QStringLiteral("parola"));
        const Account own = rig->addAccount(AccountKind::api, address);
        // This kind of account signs in with a token, which has to be in the store before the rig
        // starts.
        wait(rig->store.write(own.tokenKey(), rig->service.issueToken(address)));
        rig->start();
        FakeDesigner designer;
        ComposeViewModel model(*rig->state, designer, {});
        designer.answerWith(QStringLiteral("Yeni"), QStringLiteral("<p>Yeni imzam</p>"));
        // Only the next request to this path is refused; the save further down gets the service's
        // normal answer.
        rig->service.scriptNext(QStringLiteral("/signatures"),
                                FakeResponse::json("{\"error\":\"invalid_input\",\"message\":\"Kayıt reddedildi.\"}", 400));
        wait(model.chooseSignature(QStringLiteral("new")));
        QVERIFY2(model.error().startsWith(QStringLiteral("İmza kaydedilemedi: ")), qPrintable(model.error()));
        QVERIFY(rig->db->signatures(*own.id).isEmpty());
        QCOMPARE(model.signature()->name, QStringLiteral("Yeni"));
        QVERIFY(model.page().signatureUnsaved);
        QVERIFY(model.page().signatureShown);
        // A signature without an id uses the value "legacy" in the menu. Unlike the old account
        // text it can be edited, because its design is still at hand.
        QCOMPARE(entriesOf(model), (QStringList{QStringLiteral("*Yeni · kaydedilmedi[legacy]"), QStringLiteral("İmza yok[none]"),
                                                QStringLiteral("—"), QStringLiteral("Seçili imzayı düzenle[edit]"),
                                                QStringLiteral("Yeni imza ekle…[new]")}));
        // The mail is built with the signature even though it was not stored.
        QVERIFY(wait(model.bodies()).html.contains(QStringLiteral("Yeni imzam")));

        // Edited again and stored this time: the same design comes back, and it is the first.
        wait(model.chooseSignature(QStringLiteral("edit")));
        QCOMPARE(designer.opened.last().second, QStringLiteral("Yeni"));
        // The full name is the one from the first answer, so the designer was opened on the design
        // whose save had failed and not on an empty one.
        QCOMPARE(designer.opened.last().first.fullName, QStringLiteral("Yeni"));
        const QList<SignatureItem> stored = rig->db->signatures(*own.id);
        QCOMPARE(stored.size(), 1);
        // The refused attempt does not count: this is the account's first stored signature and so
        // becomes the default for both cases.
        QVERIFY(stored[0].defaultNew && stored[0].defaultReply);
        QCOMPARE(model.signature()->id, stored[0].id);
        QVERIFY(!model.page().signatureUnsaved);
        QCOMPARE(model.error(), QString());
    }

    // The ribbon's menu shows the model's entries with their keys and runs the choice.
    void menuOnScreen_data()
    {
        QTest::addColumn<Brightness>("brightness");
        QTest::newRow("light") << Brightness::light;
        QTest::newRow("dark") << Brightness::dark;
    }
    void menuOnScreen()
    {
        QFETCH(Brightness, brightness);
        const Account own = rig->addAccount(AccountKind::imap, QStringLiteral("ben@ornek.test"));
        rig->start();
        // The ampersand in the name is there for the menu, where Qt would take a single one as the
        // mark of a shortcut letter.
        const SignatureItem resmi = store(*own.id, QStringLiteral("Resmi & Kısa"), QStringLiteral("<p>R</p>"), true);
        FakeDesigner designer;
        ComposerHost host(*rig->state, {}, &designer, brightness);
        QVERIFY(host.show());
        auto *button = host.view->findChild<QToolButton *>(QStringLiteral("compose-signature"));
        QCOMPARE(button->toolTip(), QStringLiteral("İmza seç"));
        QMenu *menu = host.view->signatureMenu();
        // Emits the signal by hand, so the menu fills its entries and they can be read before it
        // is on the screen.
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QStringList texts;
        for (QAction *action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
        // "&" appears doubled in the action's text, which Qt draws as one plain ampersand.
        QCOMPARE(texts, (QStringList{QStringLiteral("Resmi && Kısa"), QStringLiteral("İmza yok"), QStringLiteral("—"),
                                     QStringLiteral("Seçili imzayı düzenle"), QStringLiteral("Yeni imza ekle…")}));
        QVERIFY(host.view->findChild<QAction *>(QStringLiteral("compose-signature-edit")));
        QVERIFY(host.view->findChild<QAction *>(QStringLiteral("compose-signature-new")));
        // popup() returns at once, whereas exec() would block until the menu closes, and the test
        // still has to take its picture.
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        QTRY_VERIFY(menu->isVisible());
        // save() does not create directories, so the folder has to exist before the picture is
        // written.
        QDir().mkpath(testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA));
        QVERIFY(menu->grab().save((testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA) + QStringLiteral("/composer-signature-menu-")) +
                                     (brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light")) + QStringLiteral(".png")));
        menu->hide();
        QVERIFY(!menu->actions()[0]->icon().isNull()); // the check mark of the selected one
        QVERIFY(menu->actions()[1]->icon().isNull());
        // The second action is "İmza yok". The choice runs as a task, so the selection is polled
        // and not read right after the trigger.
        menu->actions()[1]->trigger();
        QTRY_VERIFY(!host.model->signature());
        QVERIFY(!host.view->findChild<QWidget *>(QStringLiteral("compose-signature-preview"))->isVisible());
        QCOMPARE(resmi.name, QStringLiteral("Resmi & Kısa"));
    }
};

QTEST_MAIN(TestUiComposeSignatures)
#include "test_ui_compose_signatures.moc"
