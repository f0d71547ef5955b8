// The signatures section of the settings dialog over a real store: its view model without
// widgets (the accounts offered, making, editing and duplicating through the designer's starting
// document, the default chips, the question before a delete, linking to the other accounts and
// the failures it shows), then the section itself with the real designer and question, and
// screenshots in both themes.
#include "core/json.h"
#include "signature/signature_render.h"
#include "state/app_state.h"
#include "state/state_rig.h"
#include "store/app_db.h"
#include "support/real_dialog_services.h"
#include "settings_tab_rig.h"
#include "support/wait.h"
#include "ui/screen_timings.h"
#include "ui/settings/settings_sections.h"
#include "ui/settings/signatures_tab.h"
#include "ui/settings/signatures_tab_view_model.h"
#include "ui/signature/signature_editor_dialog.h"
#include "ui/signature/signature_preview.h"
#include "ui/signature/signature_wysiwyg.h" // the dialog header names its editor without defining it
#include "ui/widgets/window_overlay.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// What the section asked of the designer, the link dialog and the question, with the answers
// it is given, one per call.
struct Asked : RecordingWindowServices {
    QList<std::pair<SignatureData, QString>> edits;
    QList<std::optional<SignatureEditResult>> editAnswers; // none: cancelled
    QList<SignatureLinkRequest> links;
    std::optional<SignatureLinkChoice> linkAnswer;
    QStringList questions; // the names asked about
    bool deleteAnswer = false;

    QCoro::Task<std::optional<SignatureEditResult>> editSignature(QWidget *, SignatureData data, QString name) override
    {
        edits.append({data, name});
        std::optional<SignatureEditResult> answer = editAnswers.isEmpty() ? std::nullopt : editAnswers.takeFirst();
        co_return answer;
    }
    QCoro::Task<bool> confirm(QWidget *, ConfirmRequest request) override
    {
        // The name stands between the first pair of quotes.
        questions.append(request.text.section(QLatin1Char('"'), 1, 1));
        co_return bool(deleteAnswer);
    }
    SignatureLinkAsk link()
    {
        return [this](SignatureLinkRequest request) -> QCoro::Task<std::optional<SignatureLinkChoice>> {
            links.append(request);
            co_return linkAnswer;
        };
    }
};

// Every signature preview under root shows its signature laid out.
bool previewsLaidOut(const QWidget &root)
{
    const QList<SignaturePreviewView *> previews = root.findChildren<SignaturePreviewView *>();
    return std::none_of(previews.cbegin(), previews.cend(), [](const SignaturePreviewView *p) { return p->layingOut(); });
}

// The designer's answer: the document rendered under the name.
SignatureEditResult saved(const QString &name, SignatureData data)
{
    return {name, renderSignatureHtml(data), renderSignaturePlain(data), data};
}

SignatureData person(const QString &email)
{
    SignatureData d;
    d.fullName = u"Ayşe Yılmaz"_s;
    d.title = u"Satış Müdürü"_s;
    d.company = u"Tolvi Yazılım"_s;
    d.email = email;
    return d;
}

// Two IMAP accounts, a third of our service (signed in) and a local archive.
struct SignaturesRig {
    StateRig rig;
    Account ayse, ali, servis, archive;
    Asked asked;

    SignaturesRig()
    {
        ayse = rig.addAccount(AccountKind::imap, u"ayse@ornek.test"_s);
        ali = rig.addAccount(AccountKind::imap, u"ali@ornek.test"_s);
        rig.service.addAccount(u"servis@tolvi.test"_s, u"parola"_s);
        servis = rig.addAccount(AccountKind::api, u"servis@tolvi.test"_s);
        wait(rig.store.write(servis.tokenKey(), rig.service.issueToken(u"servis@tolvi.test"_s)));
        archive = rig.addAccount(AccountKind::local, u"arsiv@ornek.test"_s);
        rig.start();
    }

    qint64 store(const Account &account, const QString &name, const QString &html, const QString &dataJson = u"{}"_s,
                 bool asNew = false, bool asReply = false)
    {
        SignatureItem item;
        item.accountId = *account.id;
        item.name = name;
        item.html = html;
        item.plain = html;
        item.dataJson = dataJson;
        item.defaultNew = asNew;
        item.defaultReply = asReply;
        return rig.db->saveSignature(item);
    }
    QList<SignatureItem> of(const Account &account) { return rig.db->signatures(*account.id); }
    std::optional<SignatureItem> named(const Account &account, const QString &name)
    {
        for (const SignatureItem &s : of(account)) {
            if (s.name == name)
                return s;
        }
        return std::nullopt;
    }
};

} // namespace

class TestUiSettingsSignatures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ScreenTimings::setCurrent(ScreenTimings().scaled(0)); }

    // The accounts that are not local archives, in order; the first until one is chosen; the
    // note says where the signatures of each kind are kept.
    void offersTheAccountsThatKeepSignatures()
    {
        SignaturesRig r;
        SignaturesTabViewModel model(*r.rig.state, r.asked, r.asked.link());
        SignaturesHead head = model.head();
        QStringList emails;
        for (const SignatureLinkTarget &a : head.accounts)
            emails << a.email;
        QCOMPARE(emails, (QStringList{u"ayse@ornek.test"_s, u"ali@ornek.test"_s, u"servis@tolvi.test"_s}));
        QCOMPARE(head.shown, 0);
        QCOMPARE(head.note, u"Bu hesap IMAP ile bağlı; imzalar yalnızca bu bilgisayarda saklanır."_s);
        model.chooseAccount(*r.servis.id);
        head = model.head();
        QCOMPARE(head.shown, 2);
        QCOMPARE(head.note, u"İmzalar sunucuda saklanır; aynı hesabı açtığınız her cihazda (mobil dahil) kullanılır."_s);
        // An account that went away: the first again.
        model.chooseAccount(*r.archive.id);
        QCOMPARE(model.head().shown, 0);
    }

    // "Yeni imza" and "HTML ile ekle" start from the account's own data; the first signature of
    // an account is its default for both, later ones are not; a cancelled designer stores nothing.
    void createsFromTheTemplates()
    {
        SignaturesRig r;
        SignaturesTabViewModel model(*r.rig.state, r.asked, r.asked.link());
        wait(model.create());
        QCOMPARE(r.asked.edits.size(), 1);
        QCOMPARE(r.asked.edits[0].second, u"İmzam"_s);
        QCOMPARE(r.asked.edits[0].first.signatureTemplate, SignatureTemplate::klasik);
        QCOMPARE(r.asked.edits[0].first.fullName, r.ayse.displayName);
        QCOMPARE(r.asked.edits[0].first.email, r.ayse.email);
        QVERIFY(r.of(r.ayse).isEmpty());

        r.asked.editAnswers = {saved(u"Kurumsal"_s, person(r.ayse.email)), saved(u"Kısa"_s, person(r.ayse.email))};
        wait(model.create());
        wait(model.create(true));
        QCOMPARE(r.asked.edits[2].first.signatureTemplate, SignatureTemplate::html);
        QVERIFY(r.asked.edits[2].first.customHtml.isEmpty());
        const std::optional<SignatureItem> first = r.named(r.ayse, u"Kurumsal"_s);
        const std::optional<SignatureItem> second = r.named(r.ayse, u"Kısa"_s);
        QVERIFY(first && second);
        QVERIFY(first->defaultNew && first->defaultReply);
        QVERIFY(!second->defaultNew && !second->defaultReply);
        QVERIFY(first->html.contains(u"Satış Müdürü"_s));
        QCOMPARE(SignatureData::fromJsonText(first->dataJson)->title, u"Satış Müdürü"_s);
        QCOMPARE(model.cards().size(), 2);
    }

    // Editing opens the stored document, or the free-form template over stored HTML without one;
    // the edit replaces the item and keeps its flags. Duplicating opens the source under the next
    // free copy name and makes a new signature that is no default; the source stays.
    void editsAndDuplicates()
    {
        SignaturesRig r;
        const qint64 legacy = r.store(r.ayse, u"Eski"_s, u"<b>Eski imza</b>"_s, u"{}"_s, true, true);
        const qint64 designed = r.store(r.ayse, u"Yeni"_s, u"<p>x</p>"_s, person(r.ayse.email).toJsonText());
        r.store(r.ayse, u"Yeni (kopya)"_s, u"<p>y</p>"_s);
        SignaturesTabViewModel model(*r.rig.state, r.asked, r.asked.link());

        SignatureData edited = person(r.ayse.email);
        edited.fullName = u"Ayşe Demir"_s;
        r.asked.editAnswers = {saved(u"Eski"_s, edited)};
        wait(model.edit(legacy));
        QCOMPARE(r.asked.edits[0].first.signatureTemplate, SignatureTemplate::html);
        QCOMPARE(r.asked.edits[0].first.customHtml, u"<b>Eski imza</b>"_s);
        QCOMPARE(r.asked.edits[0].first.email, r.ayse.email);
        QCOMPARE(r.asked.edits[0].second, u"Eski"_s);
        const SignatureItem afterEdit = *r.named(r.ayse, u"Eski"_s);
        QCOMPARE(afterEdit.id, legacy);
        QVERIFY(afterEdit.defaultNew && afterEdit.defaultReply);
        QVERIFY(afterEdit.html.contains(u"Ayşe Demir"_s));

        r.asked.editAnswers = {saved(u"Yeni (kopya 2)"_s, edited)};
        wait(model.duplicate(designed));
        QCOMPARE(r.asked.edits[1].second, u"Yeni (kopya 2)"_s);
        QCOMPARE(r.asked.edits[1].first.fullName, u"Ayşe Yılmaz"_s); // the source's document
        QCOMPARE(r.of(r.ayse).size(), 4);
        const SignatureItem copy = *r.named(r.ayse, u"Yeni (kopya 2)"_s);
        QVERIFY(copy.id != designed && !copy.defaultNew && !copy.defaultReply);
        QCOMPARE(r.named(r.ayse, u"Yeni"_s)->html, u"<p>x</p>"_s);
    }

    // A chip sets its flag, and the store clears it on the account's other signatures.
    void defaultChipsAreOnePerAccount()
    {
        SignaturesRig r;
        const qint64 a = r.store(r.ayse, u"A"_s, u"a"_s, u"{}"_s, true, true);
        const qint64 b = r.store(r.ayse, u"B"_s, u"b"_s);
        SignaturesTabViewModel model(*r.rig.state, r.asked, r.asked.link());
        wait(model.setDefaultReply(b, true));
        QCOMPARE(model.cards()[0].id, a);
        QVERIFY(model.cards()[0].defaultNew && !model.cards()[0].defaultReply);
        QVERIFY(!model.cards()[1].defaultNew && model.cards()[1].defaultReply);
        wait(model.setDefaultNew(a, false));
        QVERIFY(!model.cards()[0].defaultNew);
    }

    // Two chips of a signature on our service pressed one after the other, the first still on its
    // way to the service: both show pressed at once and both land, here and on the service, which
    // keeps one copy of the signature.
    void quickChipsOnTheServiceBothLand()
    {
        SignaturesRig r;
        SignaturesTabViewModel model(*r.rig.state, r.asked, r.asked.link());
        model.chooseAccount(*r.servis.id);
        r.asked.editAnswers = {saved(u"Servis"_s, person(r.servis.email)), saved(u"Kısa"_s, person(r.servis.email))};
        wait(model.create());
        wait(model.create()); // not a default
        const qint64 id = *r.named(r.servis, u"Kısa"_s)->id;
        const auto card = [&] {
            for (const SignatureCard &c : model.cards())
                if (c.id == id)
                    return c;
            return SignatureCard{};
        };
        auto asNew = model.setDefaultNew(id, true);
        auto asReply = model.setDefaultReply(id, true);
        QVERIFY(card().defaultNew && card().defaultReply);
        wait(std::move(asNew));
        wait(std::move(asReply));
        const SignatureItem stored = *r.named(r.servis, u"Kısa"_s);
        QVERIFY(stored.defaultNew && stored.defaultReply);
        QVERIFY(card().defaultNew && card().defaultReply);
        QCOMPARE(model.head().error, QString());
        const QList<Json> remote = r.rig.service.signatures(r.servis.email);
        QCOMPARE(remote.size(), 2);
        int matched = 0;
        for (const Json &s : remote) {
            if (json::text(s, "name") != u"Kısa"_s)
                continue;
            ++matched;
            QVERIFY(s["default_new"].get<bool>() && s["default_reply"].get<bool>());
        }
        QCOMPARE(matched, 1);
    }

    // A large signature's preview is laid out off the window's thread: the card is there at
    // once, its preview follows once laid out.
    void largePreviewLaidOutOffTheWindowsThread()
    {
        SignaturesRig r;
        const QString big = u"<p>"_s + u"Saygılarımla, Ayşe Yılmaz · "_s.repeated(20000) + u"</p>"_s;
        r.store(r.ayse, u"Uzun"_s, big);
        SettingsTabWindow shown(Brightness::light, QSize(820, 640));
        auto *tab = new SignaturesTab(*r.rig.state, r.asked, &shown.window, r.asked.link());
        QVERIFY(shown.show(tab));
        SignaturePreviewView *preview = nullptr;
        QTRY_VERIFY((preview = tab->findChild<SignaturePreviewView *>()) && preview->html() == big);
        QVERIFY(preview->layingOut());
        QVERIFY(preview->document()->isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!preview->layingOut(), 30'000);
        QVERIFY(preview->document()->toPlainText().startsWith(u"Saygılarımla"_s));
        QCOMPARE(preview->document()->thread(), preview->thread());
        QTRY_VERIFY(preview->height() > 200);
    }

    // "Sil" asks first: no deletes nothing, yes deletes it (on our service too).
    void deleteAsksFirst()
    {
        SignaturesRig r;
        SignaturesTabViewModel model(*r.rig.state, r.asked, r.asked.link());
        model.chooseAccount(*r.servis.id);
        r.asked.editAnswers = {saved(u"Servis"_s, person(r.servis.email))};
        wait(model.create());
        QCOMPARE(r.rig.service.signatures(r.servis.email).size(), 1);
        const qint64 id = model.cards().value(0).id;
        wait(model.remove(id));
        QCOMPARE(r.asked.questions, QStringList{u"Servis"_s});
        QCOMPARE(model.cards().size(), 1);
        r.asked.deleteAnswer = true;
        wait(model.remove(id));
        QVERIFY(model.cards().isEmpty());
        QVERIFY(r.rig.service.signatures(r.servis.email).isEmpty());
    }

    // Linking writes each ticked account a copy with its own address, re-rendered, or replaces
    // the copy of the same name (letter case counts); a signature without a document is copied
    // as it is; the notice counts the accounts.
    void linksToTheOtherAccounts()
    {
        SignaturesRig r;
        const qint64 source = r.store(r.ayse, u"Kurumsal"_s, renderSignatureHtml(person(r.ayse.email)),
                                      person(r.ayse.email).toJsonText(), true, false);
        r.store(r.ali, u"Kurumsal"_s, u"<p>eski</p>"_s, u"{}"_s, false, true);
        r.store(r.ali, u"kurumsal"_s, u"<p>küçük</p>"_s);
        SignaturesTabViewModel model(*r.rig.state, r.asked, r.asked.link());

        r.asked.linkAnswer = SignatureLinkChoice{{*r.ali.id, *r.servis.id}, false, true};
        wait(model.link(source));
        const SignatureLinkRequest &request = r.asked.links.value(0);
        QCOMPARE(request.title, u"\"Kurumsal\" imzasını hesaplara bağla"_s);
        QCOMPARE(request.targets.size(), 2);
        QCOMPARE(request.targets[0].email, r.ali.email);
        QVERIFY(request.defaultNew && !request.defaultReply);

        QCOMPARE(r.of(r.ali).size(), 2);
        const SignatureItem ali = *r.named(r.ali, u"Kurumsal"_s);
        QVERIFY(ali.html.contains(r.ali.email) && !ali.html.contains(r.ayse.email));
        QCOMPARE(SignatureData::fromJsonText(ali.dataJson)->email, r.ali.email);
        QVERIFY(!ali.defaultNew && ali.defaultReply);
        QCOMPARE(r.named(r.ali, u"kurumsal"_s)->html, u"<p>küçük</p>"_s);
        QVERIFY(r.named(r.servis, u"Kurumsal"_s)->html.contains(r.servis.email));
        QCOMPARE(r.rig.service.signatures(r.servis.email).size(), 1);
        QCOMPARE(r.asked.notices, QStringList{u"\"Kurumsal\" 2 hesaba bağlandı"_s});

        // Without a document: the stored HTML and text, unchanged.
        const qint64 plain = r.store(r.ayse, u"Düz"_s, u"<i>ayse@ornek.test</i>"_s);
        r.asked.linkAnswer = SignatureLinkChoice{{*r.ali.id}, true, true};
        wait(model.link(plain));
        QCOMPARE(r.named(r.ali, u"Düz"_s)->html, u"<i>ayse@ornek.test</i>"_s);
        QCOMPARE(r.named(r.ali, u"Düz"_s)->dataJson, u"{}"_s);
        // Closing the dialog changes nothing.
        r.asked.linkAnswer.reset();
        const int before = r.of(r.servis).size();
        wait(model.link(plain));
        QCOMPARE(r.of(r.servis).size(), before);
    }

    // Failures show as "Kaydedilemedi: " and the reason until an action succeeds; with no other
    // account the link says so.
    void failuresShowUntilTheNextSuccess()
    {
        SignaturesRig r;
        SignaturesTabViewModel model(*r.rig.state, r.asked, r.asked.link());
        model.chooseAccount(*r.servis.id);
        wait(r.rig.store.remove(r.servis.tokenKey())); // the session is gone
        r.asked.editAnswers = {saved(u"Servis"_s, person(r.servis.email))};
        wait(model.create());
        QVERIFY2(model.head().error.startsWith(u"Kaydedilemedi: "_s), qPrintable(model.head().error));
        QVERIFY(model.cards().isEmpty());
        model.chooseAccount(*r.ayse.id);
        r.asked.editAnswers = {saved(u"Yerel"_s, person(r.ayse.email))};
        wait(model.create());
        QCOMPARE(model.head().error, QString());

        SignaturesRig lone;
        // Only one account that is not an archive.
        wait(lone.rig.state->accounts().removeAccount(lone.ali));
        wait(lone.rig.state->accounts().removeAccount(lone.servis));
        SignaturesTabViewModel single(*lone.rig.state, lone.asked, lone.asked.link());
        const qint64 id = lone.store(lone.ayse, u"Tek"_s, u"t"_s);
        wait(single.link(id));
        QCOMPARE(single.head().error, u"Bağlanacak başka hesap yok."_s);
        QVERIFY(lone.asked.links.isEmpty());
    }

    // The section with the real designer and question: a new signature appears as a card, a
    // chip toggled keeps its widget (and focus), "Sil" asks in the window and deletes on yes.
    void sectionWithTheDesignerAndTheQuestion()
    {
        SignaturesRig r;
        SettingsTabWindow shown(Brightness::light, QSize(900, 700));
        QWidget &window = shown.window;
        RealDialogServices services(&window, *r.rig.state);
        QWidget *tab = makeSignaturesTab({*r.rig.state, services, &window}, &window);
        QVERIFY(shown.show(tab));
        QVERIFY(window.findChild<QLabel *>(u"signature-none"_s)->isVisible());

        QTest::mouseClick(window.findChild<QPushButton *>(u"signature-new"_s), Qt::LeftButton);
        QTRY_VERIFY(window.findChild<SignatureEditorDialog *>());
        QCOMPARE(window.findChild<QLineEdit *>(u"signature-name"_s)->text(), u"İmzam"_s);
        QTest::mouseClick(window.findChild<QPushButton *>(u"signature-save"_s), Qt::LeftButton);
        QTRY_VERIFY(window.findChild<QToolButton *>(u"signature-copy-İmzam"_s));
        QVERIFY(!window.findChild<QLabel *>(u"signature-none"_s)->isVisible());
        QTRY_VERIFY(!WindowOverlay::topOf(&window));

        // Tab goes from the account through the two buttons to the card's chips and actions.
        window.findChild<QComboBox *>(u"signature-account"_s)->setFocus(Qt::TabFocusReason);
        QStringList order;
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(order, (QStringList{u"signature-new"_s, u"signature-new-html"_s, u"signature-default-new-İmzam"_s,
                                     u"signature-default-reply-İmzam"_s, u"signature-link-İmzam"_s, u"signature-copy-İmzam"_s,
                                     u"signature-edit-İmzam"_s}));
        QToolButton *reply = window.findChild<QToolButton *>(u"signature-default-reply-İmzam"_s);
        QVERIFY(reply->isChecked());
        reply->setFocus();
        QTest::keyClick(reply, Qt::Key_Space);
        QTRY_VERIFY(!r.of(r.ayse).value(0).defaultReply);
        QCOMPARE(window.findChild<QToolButton *>(u"signature-default-reply-İmzam"_s), reply);
        QVERIFY(!reply->isChecked() && reply->hasFocus());

        QTest::mouseClick(window.findChild<QToolButton *>(u"signature-delete-İmzam"_s), Qt::LeftButton);
        QTRY_VERIFY(window.findChild<QPushButton *>(u"signature-delete_accept"_s));
        QVERIFY(window.findChild<QLabel *>(u"signature-delete_text"_s)->text().contains(u"\"İmzam\""_s));
        QTRY_VERIFY(previewsLaidOut(window));
        QVERIFY(shown.shot(u"signatures-delete-question-light"_s));
        QTest::keyClick(WindowOverlay::topOf(&window), Qt::Key_Escape);
        QTRY_VERIFY(!window.findChild<QPushButton *>(u"signature-delete_accept"_s)); // the closed question is gone
        QCOMPARE(r.of(r.ayse).size(), 1);
        QTest::mouseClick(window.findChild<QToolButton *>(u"signature-delete-İmzam"_s), Qt::LeftButton);
        QTRY_VERIFY(window.findChild<QPushButton *>(u"signature-delete_accept"_s));
        QTest::mouseClick(window.findChild<QPushButton *>(u"signature-delete_accept"_s), Qt::LeftButton);
        QTRY_VERIFY(r.of(r.ayse).isEmpty());
        QTRY_VERIFY(window.findChild<QLabel *>(u"signature-none"_s)->isVisible());

        // The link dialog: "Bağla" only with an account ticked.
        r.store(r.ayse, u"Kurumsal"_s, renderSignatureHtml(person(r.ayse.email)), person(r.ayse.email).toJsonText(), true, true);
        static_cast<SignaturesTab *>(tab)->refresh();
        QTest::mouseClick(window.findChild<QToolButton *>(u"signature-link-Kurumsal"_s), Qt::LeftButton);
        QTRY_VERIFY(window.findChild<QPushButton *>(u"signature-link_accept"_s));
        QPushButton *accept = window.findChild<QPushButton *>(u"signature-link_accept"_s);
        QVERIFY(!accept->isEnabled());
        window.findChild<QCheckBox *>(u"signature-link-target:ali@ornek.test"_s)->setChecked(true);
        QVERIFY(accept->isEnabled());
        QVERIFY(shown.shot(u"signatures-link-light"_s));
        QTest::mouseClick(accept, Qt::LeftButton);
        QTRY_VERIFY(r.named(r.ali, u"Kurumsal"_s));
        QTRY_COMPARE(services.recorded.notices, QStringList{u"\"Kurumsal\" 1 hesaba bağlandı"_s});
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("brightness");
        QTest::newRow("light") << int(Brightness::light);
        QTest::newRow("dark") << int(Brightness::dark);
    }

    void screenshots()
    {
        QFETCH(int, brightness);
        const Brightness shade = Brightness(brightness);
        SignaturesRig r;
        SignatureData full = person(r.ayse.email);
        full.phone = u"0332 123 45 67"_s;
        full.website = u"www.ornek.test"_s;
        r.store(r.ayse, u"Kurumsal"_s, renderSignatureHtml(full), full.toJsonText(), true, true);
        r.store(r.ayse, u"Kısa"_s, u"<p>Saygılarımla,<br><b>Ayşe</b></p>"_s);
        SettingsTabWindow shown(shade, QSize(820, 640));
        QWidget &window = shown.window;
        auto *tab = new SignaturesTab(*r.rig.state, r.asked, &window, r.asked.link());
        QVERIFY(shown.show(tab));
        QTRY_VERIFY(previewsLaidOut(window));
        const QString name = shade == Brightness::dark ? u"dark"_s : u"light"_s;
        QVERIFY(shown.shot(u"signatures-"_s + name));
        wait(r.rig.store.remove(r.servis.tokenKey()));
        tab->model().chooseAccount(*r.servis.id);
        r.asked.editAnswers = {saved(u"Servis"_s, person(r.servis.email))};
        wait(tab->model().create());
        QVERIFY(window.findChild<QLabel *>(u"signature-error"_s)->isVisible());
        QVERIFY(shown.shot(u"signatures-empty-error-"_s + name));
    }
};

QTEST_MAIN(TestUiSettingsSignatures)
#include "test_ui_settings_signatures.moc"
