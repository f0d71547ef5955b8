// Opening a composer: the draft's JSON form, the exact bodies of each opening mode (new mail,
// reply, reply to all, forward, restored draft), the quoted HTML made safe, the hand-over
// folder and the pop-out with attachments, and attachments within the 25 MB limit.
#include "compose_view_rig.h"

#include "ai/ai_config.h"
#include "core/json.h"
#include "render/quoted_html.h"
#include "ui/compose/compose_bodies.h"
#include "ui/compose/compose_draft.h"
#include "ui/compose/compose_mode.h"
#include "ui/compose/handover_folder.h"
#include "ui/compose/mail_output.h"
#include "ui/compose/rich_text_controller.h"
#include "ui/program/secondary_windows.h"
#include "ui/theme/dates.h"
#include "support/temp_data_dir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The HTML tests compare whole strings, so these three pieces must match the produced markup
// character by character. This one opens the div around the typed body.
const QString kWrap = QStringLiteral("<div style=\"font-family:Segoe UI,Arial,sans-serif;font-size:14px;color:#1f2937\">");
// Opens the div that holds the quote's header line.
const QString kQuoteHead = QStringLiteral("<div style=\"margin-top:18px;padding-top:8px;border-top:1px solid #d1d5db;color:#4b5563;"
                                          "font-family:Segoe UI,Arial,sans-serif;font-size:13px\">");
// Closes the header's div and opens the quoted block. The tests add the closing blockquote tag
// themselves.
const QString kQuoteOpen = QStringLiteral("</div><blockquote style=\"margin:8px 0 0 4px;padding-left:10px;border-left:3px solid #d1d5db\">");

// True only when every byte was written. The file closes as the function returns, so the caller
// can hand the path straight to the code under test.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Each test builds a ComposeOpening, gives it to a ComposeViewModel on the rig's state and checks
// the fields, bodies or draft that come out. The rig is rebuilt for every test and data row, while
// the recording services and the runtime folder live as long as the test object.
class TestUiComposeOpen : public QObject {
    Q_OBJECT

    std::unique_ptr<StateRig> rig;
    // Shared by all tests and not reset between them, so a test that counts opened windows brings
    // its own recorder.
    RecordingWindowServices services;
    Account own;
    Account colleague;

    // Waits for the asynchronous result. The bodies are asked for anew on each call, so a later
    // change to the model shows in the next call.
    compose::Bodies bodiesOf(ComposeViewModel &model) { return wait(model.bodies()); }

    // The pop-out's hand-over folder lives in the runtime folder, which the sweep empties: a
    // program of its own, so another compose test running beside this one cannot sweep it.
    QTemporaryDir runtime;

private Q_SLOTS:
    void init()
    {
        // Set before the rig is built, so that whatever looks up the runtime folder afterwards
        // finds this one.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        rig = std::make_unique<StateRig>();
        own = rig->addAccount(AccountKind::imap, QStringLiteral("ben@ornek.test"));
        // The capitals are deliberate: the reply-to-all test lists this address in lower case and
        // expects it to be recognised as an own one.
        colleague = rig->addAccount(AccountKind::imap, QStringLiteral("Ikinci@Ornek.test"));
        // Both accounts are in the store before the start. A test that adds or changes one later
        // has to refresh the list itself.
        rig->start();
    }
    // Destroys the rig after each test, so no account or mail leaks into the next one.
    void cleanup() { rig.reset(); }

    void draftJson()
    {
        const Json empty = ComposeDraft().toJson();
        // Compared as dumped text, so a key added to the draft or a changed default has to be
        // repeated in the literal of DemoSwitchesDraft.
        QCOMPARE(json::dump(empty), json::dump(DemoSwitchesDraft()));
        QVERIFY(SecondaryWindows::composeArguments(empty).startsWith(QStringLiteral("{\"type\":\"compose\",\"draft\":{\"fromId\":null,")));

        ComposeDraft full;
        full.fromId = 7;
        full.delta = Delta{{QStringLiteral("Kalın"), {{QStringLiteral("bold"), true}}}, {QStringLiteral("\n"), {}}};
        full.attachments = {{{QStringLiteral("path"), QStringLiteral("/x/0")}, {QStringLiteral("filename"), QStringLiteral("a.pdf")},
                             {QStringLiteral("mime"), QStringLiteral("application/pdf")}}};
        full.edited = true;
        full.plainText = QStringLiteral("Kalın");
        // The draft goes through text and back, not only through the Json value, because a compose
        // window receives it as text.
        QCOMPARE(ComposeDraft::fromJson(*json::parse(json::dump(full.toJson()))), full);

        const auto read = [](const char *text) { return ComposeDraft::fromJson(*json::parse(QByteArray(text))); };
        // Reading is lenient: a missing or null includeQuote counts as true and only a real false
        // turns it off. The string "true" is not a boolean, so noSignature stays false.
        QVERIFY(read("{}").includeQuote);
        QVERIFY(read("{\"includeQuote\":null}").includeQuote);
        QVERIFY(!read("{\"includeQuote\":false}").includeQuote);
        QVERIFY(!read("{\"noSignature\":\"true\"}").noSignature);
        // An id written as 7.0 still reads as the integer 7.
        QCOMPARE(read("{\"fromId\":7.0}").fromId, std::optional<qint64>(7));
        // Attachment maps hold strings only, so the number 12 is turned into "12" rather than
        // lost.
        QCOMPARE(read("{\"attachments\":[{\"path\":\"p\",\"size\":12}]}").attachments.value(0).value(QStringLiteral("size")),
                 QStringLiteral("12"));
        QCOMPARE(ComposeModes::from(QStringLiteral("Window")), ComposeMode::dialog);
        QCOMPARE(ComposeModes::from(QStringLiteral("fullscreen")), ComposeMode::fullscreen);
    }

    // The empty draft of the compose demonstration, as the program's start-up writes it.
    static Json DemoSwitchesDraft()
    {
        // This helper stands among the slots but is not run as a test, since QTest calls only
        // slots that return void and take no arguments.
        return *json::parse(QStringLiteral("{\"fromId\":null,\"to\":\"\",\"body\":\"\",\"cc\":\"\",\"bcc\":\"\",\"subject\":\"\","
                                           "\"delta\":null,\"signatureId\":null,\"noSignature\":false,\"includeQuote\":true,"
                                           "\"replyToId\":null,\"forwardId\":null,\"replyAll\":false,\"aiDraft\":false,"
                                           "\"attachments\":[],\"edited\":false}"));
    }

    void newMailWithBodyAndSignature()
    {
        own.signature = QStringLiteral("Ben\nhttps://ornek.test/a");
        rig->db->updateAccount(own);
        rig->state->accounts(); // the roster reads the store again below
        // The account was changed after the start, so the list has to be refreshed before the
        // model is built, or the model would see the old account.
        wait(rig->state->list().refresh());
        ComposeOpening opening;
        opening.to = QStringLiteral("zeynep@ornek.test");
        opening.body = QStringLiteral("Merhaba\nDünya");
        ComposeViewModel model(*rig->state, services, opening);
        QCOMPARE(model.title(), QStringLiteral("Yeni mail"));
        QCOMPARE(model.to(), QStringLiteral("zeynep@ornek.test"));
        QCOMPARE(model.sender()->id, own.id);
        const compose::Bodies b = bodiesOf(model);
        // The expected text follows what the model found: no signature adds nothing, while one
        // adds an empty line, the "-- " separator line and its plain form.
        const QString signaturePlain = model.signature() ? model.signature()->plain : QString();
        QCOMPARE(b.plain, QStringLiteral("Merhaba\nDünya") +
                              (signaturePlain.isEmpty() ? QString() : QStringLiteral("\n\n-- \n") + signaturePlain));
        // Only the beginning is compared, because a signature's HTML may follow the wrapped body.
        QVERIFY(b.html.startsWith(kWrap + documentToEmailHtml(model.controller()->delta()) + QStringLiteral("</div>")));
    }

    void signatures()
    {
        // No plain form is set on this item, so the plain body falls back to its name, "Kısa", and
        // not to the "K" inside the markup. The HTML body takes the markup as it is.
        SignatureItem unnamed;
        unnamed.name = QStringLiteral("Kısa");
        unnamed.html = QStringLiteral("<b>K</b>");
        // The last argument is the quote: with none given, the signature is the last thing in both
        // bodies.
        const compose::Bodies b = compose::buildBodies(documentFromText(QStringLiteral("Metin")), unnamed, std::nullopt);
        QCOMPARE(b.plain, QStringLiteral("Metin\n\n-- \nKısa"));
        QCOMPARE(b.html, kWrap + documentToEmailHtml(documentFromText(QStringLiteral("Metin"))) +
                             QStringLiteral("</div><div style=\"margin-top:18px\"><b>K</b></div>"));
        Account legacy = own;
        // Covers escaping and link detection together: the brackets and the ampersand are escaped,
        // and the link stops at "<", so "z" stays outside the anchor.
        legacy.signature = QStringLiteral("Ayşe <ayse@x> & https://x.test/y<z");
        const std::optional<SignatureItem> made = compose::legacySignature(legacy);
        QCOMPARE(made->name, QStringLiteral("Eski imza"));
        // It is made from the account's old text and is no stored signature, so it has no id.
        QVERIFY(!made->id);
        QCOMPARE(made->html, QStringLiteral("Ayşe &lt;ayse@x&gt; &amp; <a href=\"https://x.test/y\">https://x.test/y</a>&lt;z"));
    }

    void subjects_data()
    {
        // A prefix counts whatever its case and with a blank before the colon, and then nothing is
        // added. Reply and forward prefixes are judged apart: "YNT: a" stays as it is for a reply
        // but becomes "Fw: YNT: a" when forwarded.
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("forward");
        QTest::newRow("ynt") << "YNT: a" << "YNT: a" << "Fw: YNT: a";
        QTest::newRow("re blank colon") << "re : a" << "re : a" << "Fw: re : a";
        QTest::newRow("Yn") << "Yn:a" << "Yn:a" << "Fw: Yn:a";
        // A longer word that merely begins like a prefix is ordinary subject text.
        QTest::newRow("word Yanıt") << "Yanıt: a" << "Re: Yanıt: a" << "Fw: Yanıt: a";
        // The prefix must stand at the very start. With a blank before it "Re: " is added again,
        // and the subject's own blank is kept, which gives two blanks in a row.
        QTest::newRow("leading blank") << " Re: a" << "Re:  Re: a" << "Fw:  Re: a";
        QTest::newRow("FW blank") << "FW : a" << "Re: FW : a" << "FW : a";
        QTest::newRow("Fwd") << "fwd:a" << "Re: fwd:a" << "fwd:a";
        QTest::newRow("İlt") << "ilt: a" << "Re: ilt: a" << "ilt: a";
    }
    void subjects()
    {
        QFETCH(QString, subject);
        QFETCH(QString, reply);
        QFETCH(QString, forward);
        QCOMPARE(compose::replySubject(subject), reply);
        QCOMPARE(compose::forwardSubject(subject), forward);
    }

    void replyQuotesPlainAndSafeHtml()
    {
        // The empty sender name makes the address stand in for it, so the header shows the address
        // twice. The HTML part mixes one harmless paragraph with a style, handlers, a script link,
        // a remote and an embedded image, a form and a frame.
        const qint64 id = rig->addMail(*own.id, QStringLiteral("Soru"),
                                       {{QStringLiteral("from_name"), QStringLiteral("")},
                                        {QStringLiteral("body_text"), QStringLiteral("Satır 1\nSatır 2")},
                                        {QStringLiteral("body_html"),
                                         QStringLiteral("<html><head><style>p{}</style></head><body onload=\"x()\"><p onclick=\"y()\">Merhaba "
                                                        "<a href=\"javascript:alert(1)\">tık</a></p><script>kötü()</script>"
                                                        "<img src=\"https://iz.test/p.gif\"><img src=\"cid:logo@x\">"
                                                        "<form><input name=q></form><iframe src=\"https://x\"></iframe></body></html>")}});
        ComposeOpening opening;
        opening.replyTo = rig->mail(id);
        ComposeViewModel model(*rig->state, services, opening);
        QCOMPARE(model.to(), QStringLiteral("gonderen@ornek.test"));
        QCOMPARE(model.subject(), QStringLiteral("Re: Soru"));
        QCOMPARE(model.title(), QStringLiteral("Yanıtla"));
        typeBody(&model, QStringLiteral("Yanıtım"));
        const MailItem mail = rig->mail(id);
        // The date is formatted from the stored mail with the program's own longDate, so the test
        // holds in any time zone.
        const QString header = longDate(mail.dateTime()) + QStringLiteral(" tarihinde gonderen@ornek.test <gonderen@ornek.test> yazdı:");
        const compose::Bodies b = bodiesOf(model);
        // An empty line parts the typed text from the header, and each quoted line gets its own ">
        // ".
        QCOMPARE(b.plain, QStringLiteral("Yanıtım\n\n") + header + QStringLiteral("\n> Satır 1\n> Satır 2"));
        // Of the mail's HTML only the paragraph is left: the script link keeps its text but loses
        // its target, and both images are gone.
        QCOMPARE(b.html, kWrap + documentToEmailHtml(model.controller()->delta()) + QStringLiteral("</div>") + kQuoteHead +
                             compose::textToHtml(header) + kQuoteOpen + QStringLiteral("<p>Merhaba <a>tık</a></p>") +
                             QStringLiteral("</blockquote>"));

        // Turning the quote off removes the header together with the quoted lines, leaving just
        // the typed text.
        model.setIncludeQuote(false);
        QCOMPARE(bodiesOf(model).plain, QStringLiteral("Yanıtım"));
    }

    void sanitiser_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("safe");
        // An image that carries its own data needs no request to a server, so it stays. The same
        // scheme in a link is dropped, as the "links" row shows.
        QTest::newRow("data image kept") << "<img src=\"data:image/png;base64,AA\">" << "<img src=\"data:image/png;base64,AA\">";
        // One remote address costs the element its whole style attribute, not just the one
        // declaration.
        QTest::newRow("remote style") << "<div style=\"background:url(https://x/y)\">a</div>" << "<div>a</div>";
        // CSS reads "\75 " as the letter u and "\r" as a plain r, so both values spell url( once
        // unescaped. A search for the literal word would miss them.
        QTest::newRow("remote style behind an escape")
            << "<div style=\"background:\\75 rl(https://x/y)\">a</div><p style=\"background:u\\rl(https://x/z)\">b</p>"
            << "<div>a</div><p>b</p>";
        // The counterpart to the rows above: a style that loads nothing is kept unchanged.
        QTest::newRow("plain style") << "<div style=\"color:red\">a</div>" << "<div style=\"color:red\">a</div>";
        // Only the address of a web link survives. The target attribute goes too, and a link
        // without an accepted address stays as a bare anchor around its text.
        QTest::newRow("links") << "<a href=\"https://x.test/\" target=\"_blank\">a</a><a href=\"data:text/html,x\">b</a>"
                               << "<a href=\"https://x.test/\">a</a><a>b</a>";
        // The text behind a frameset that is never closed must not vanish along with it.
        QTest::newRow("frames and objects") << "<object data=\"x\"></object><embed src=y><frameset></frameset>t" << "t";
        // The output is written from a parsed tree rather than cut out of the input, which is why
        // a tbody appears that the source did not have.
        QTest::newRow("srcset and background") << "<table background=\"https://x/b.png\"><tr><td>c</td></tr></table>"
                                               << "<table><tbody><tr><td>c</td></tr></tbody></table>";
        // The drawing goes as a whole, so nothing of the script's text is left behind as visible
        // content.
        QTest::newRow("svg with script") << "<svg><script>x</script></svg>ok" << "ok";
    }
    void sanitiser()
    {
        QFETCH(QString, html);
        QFETCH(QString, safe);
        QCOMPARE(sanitizeQuotedHtml(html), safe);
    }

    void replyAllDropsOwnAddressesExactly()
    {
        // The quoted comma must not split a name, and the Cc line mixes in a semicolon as
        // separator. Own addresses are matched without regard to case: "BEN@" is this account and
        // "ikinci@" is the second one, so both drop out.
        const qint64 id = rig->addMail(*own.id, QStringLiteral("Toplantı"),
                                       {{QStringLiteral("to_list"),
                                         QStringLiteral("\"Kaya, Mehmet\" <mehmet@ornek.test>, Ben <BEN@ornek.test>, eski-ben@ornek.test")},
                                        {QStringLiteral("cc_list"), QStringLiteral("ikinci@ornek.test; Üçüncü <ucuncu@ornek.test>")}});
        ComposeOpening opening;
        opening.replyTo = rig->mail(id);
        opening.replyAll = true;
        ComposeViewModel model(*rig->state, services, opening);
        // "eski-ben@…" ends with an own address but is someone else's: it stays.
        QCOMPARE(model.cc(), QStringLiteral("\"Kaya, Mehmet\" <mehmet@ornek.test>, eski-ben@ornek.test, Üçüncü <ucuncu@ornek.test>"));
        // The Cc row is shown only when it has something in it; the mail below, sent to the own
        // address alone, leaves it hidden.
        QVERIFY(model.addressBlock().ccShown);

        const qint64 onlyOwn = rig->addMail(*own.id, QStringLiteral("Kendime"), {{QStringLiteral("to_list"), QStringLiteral("ben@ornek.test")}});
        opening.replyTo = rig->mail(onlyOwn);
        ComposeViewModel second(*rig->state, services, opening);
        QCOMPARE(second.cc(), QString());
        QVERIFY(!second.addressBlock().ccShown);

        // A reply-to address on the mail takes the place of the sender's as the recipient.
        const qint64 withReplyTo = rig->addMail(*own.id, QStringLiteral("Liste"), {{QStringLiteral("reply_to"), QStringLiteral("liste@ornek.test")}});
        opening.replyTo = rig->mail(withReplyTo);
        opening.replyAll = false;
        QCOMPARE(ComposeViewModel(*rig->state, services, opening).to(), QStringLiteral("liste@ornek.test"));

        // A row stored before names were quoted: the comma stays in the name.
        const qint64 legacy = rig->addMail(*own.id, QStringLiteral("Eski"),
                                           {{QStringLiteral("to_list"), QStringLiteral("Kaya, Mehmet <mehmet@ornek.test>, Ben <ben@ornek.test>")},
                                            {QStringLiteral("reply_to"), QStringLiteral("Destek, Ekibi <destek@ornek.test>")}});
        opening.replyTo = rig->mail(legacy);
        opening.replyAll = true;
        ComposeViewModel old(*rig->state, services, opening);
        // The name goes out in quotes, so a later split at the commas keeps it as one recipient.
        QCOMPARE(old.to(), QStringLiteral("\"Destek, Ekibi\" <destek@ornek.test>"));
        QCOMPARE(old.cc(), QStringLiteral("\"Kaya, Mehmet\" <mehmet@ornek.test>"));
    }

    void forwardIsAlwaysQuotedWithItsHeader()
    {
        // Only a text body is given here, so the HTML quote has to be built from it, with breaks
        // and links made from plain text.
        const qint64 id = rig->addMail(*own.id, QStringLiteral("Rapor"),
                                       {{QStringLiteral("body_text"), QStringLiteral("İçerik\nhttp://a.test")},
                                        {QStringLiteral("to_list"), QStringLiteral("ben@ornek.test")}});
        ComposeOpening opening;
        opening.forward = rig->mail(id);
        ComposeViewModel model(*rig->state, services, opening);
        QCOMPARE(model.subject(), QStringLiteral("Fw: Rapor"));
        QCOMPARE(model.to(), QString());
        model.setIncludeQuote(false); // a forward is quoted all the same
        const MailItem mail = rig->mail(id);
        // The header's lines are fixed in wording and order; only the date is taken from the
        // stored mail.
        const QString header = QStringLiteral("---------- İletilen ileti ----------\nKimden: Gönderen <gonderen@ornek.test>\nTarih: ") +
                               longDate(mail.dateTime()) + QStringLiteral("\nKonu: Rapor\nKime: ben@ornek.test");
        const compose::Bodies b = bodiesOf(model);
        // Nothing was typed, so the body starts with the two breaks that precede a quote. Unlike a
        // reply, a forward carries the text without "> " marks.
        QCOMPARE(b.plain, QStringLiteral("\n\n") + header + QStringLiteral("\nİçerik\nhttp://a.test"));
        QVERIFY(b.html.endsWith(kQuoteOpen + QStringLiteral("İçerik<br><a href=\"http://a.test\">http://a.test</a></blockquote>")));
    }

    void forwardOfAMailWithoutBodyQuotesTheDownloadedBody()
    {
        // The stored row has no body at all, so the text expected below can only have come from
        // the download.
        const qint64 id = rig->addMail(*own.id, QStringLiteral("Uzak"), {{QStringLiteral("has_body"), 0}, {QStringLiteral("body_text"), QStringLiteral("")}});
        ComposeOpening opening;
        opening.forward = rig->mail(id);
        ComposeViewModel model(*rig->state, services, opening);
        // The download belongs to the work done after the first frame, so it is waited for before
        // the bodies are compared.
        wait(model.afterFirstFrame());
        QVERIFY2(bodiesOf(model).plain.endsWith(QStringLiteral("\nGövde %1").arg(id)), qPrintable(bodiesOf(model).plain));
    }

    void localArchiveReplyUsesDefaultSender()
    {
        const Account local = rig->addAccount(AccountKind::local, QStringLiteral("arsiv@ornek.test"));
        // The archive account was added after the start, so the list is refreshed to make it
        // known.
        wait(rig->state->list().refresh());
        const qint64 id = rig->addMail(*local.id, QStringLiteral("Eski"));
        ComposeOpening opening;
        opening.replyTo = rig->mail(id);
        ComposeViewModel model(*rig->state, services, opening);
        QVERIFY(model.sender());
        // The mail belongs to a local archive, and a reply would normally go out from the mail's
        // own account. Here another account has to step in.
        QVERIFY(model.sender()->kind != AccountKind::local);
    }

    // The AI draft replaces the body as one undoable edit; asking again while it runs starts
    // no second draft.
    void aiDraftOnce()
    {
        AiConfig config = AiConfig::load(*rig->db);
        config.mode = AiMode::direct;
        // Points the direct mode at the rig's fake endpoint, so the request is answered and
        // counted inside the test.
        config.directUrl = rig->chat.baseUrl().toString();
        config.save(*rig->db);
        // The key goes into the secret store and not into the configuration saved above; both are
        // needed before a draft can be asked for.
        wait(rig->store.write(QStringLiteral("ai:direct_key"), QStringLiteral("sk-deneme-123456")));
        FakeResponse slow = FakeChatEndpoint::answer(QStringLiteral("Sayın Mehmet Bey,\nteşekkürler."));
        // The delay keeps the first draft running while the second request and the busy checks
        // take place.
        slow.delayMs = 300;
        rig->chat.queue(slow);
        const qint64 id = rig->addMail(*own.id, QStringLiteral("Soru"));
        ComposeOpening opening;
        opening.replyTo = rig->mail(id);
        ComposeViewModel model(*rig->state, services, opening);
        typeBody(&model, QStringLiteral("Elle yazılan"));
        model.setAiInstruction(QStringLiteral("  kısa tut "));
        // Kept without waiting: the task runs up to its first suspension right away, so the
        // drafting flag is already set on the next line.
        auto first = model.draftWithAi();
        QVERIFY(model.addressBlock().aiDrafting);
        QVERIFY(!model.canPopOut() && !model.canSend());
        wait(model.draftWithAi()); // Enter again while it runs: nothing
        wait(std::move(first));
        // The second call ended without reaching the endpoint, so just one request was counted.
        QCOMPARE(rig->chat.requests().size(), 1);
        QCOMPARE(documentToPlainText(model.controller()->delta()), QStringLiteral("Sayın Mehmet Bey,\nteşekkürler."));
        // A single undo must bring back the typed text in full, which shows that the replacement
        // was not split into a deletion and an insertion.
        model.controller()->document()->undo();
        QCOMPARE(documentToPlainText(model.controller()->delta()), QStringLiteral("Elle yazılan"));
    }

    // ---- Attachments

    void attachmentLimit()
    {
        ComposeViewModel model(*rig->state, services, {});
        // One byte over the limit is refused and leaves the list empty. Exactly the limit is
        // accepted further down, so the bound is inclusive.
        QVERIFY(!model.addAttachment(QStringLiteral("büyük.bin"), QByteArray(ComposeViewModel::kAttachmentLimit + 1, 'x')));
        QCOMPARE(model.error(), QStringLiteral("Eklerin toplamı 25 MB'ı geçemez. Büyük dosyalar için bulut bağlantısı paylaşın."));
        QVERIFY(model.attachments().isEmpty());
        // The backslashes are cut as path separators on every platform, not only on Windows.
        QVERIFY(model.addAttachment(QStringLiteral("C:\\Belgeler\\tam.bin"), QByteArray(ComposeViewModel::kAttachmentLimit, 'x')));
        QCOMPARE(model.attachments().value(0).filename, QStringLiteral("tam.bin")); // never the path
        QCOMPARE(model.footer().attachmentSummary, QStringLiteral("1 ek · 25.0 MB / 25 MB"));
        // The limit applies to the sum: the list is already full, so even one byte more is
        // refused.
        QVERIFY(!model.addAttachment(QStringLiteral("bir.txt"), QByteArray(1, 'y')));

        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.txt"));
        const QString b = dir.filePath(QStringLiteral("b.bin"));
        const QString c = dir.filePath(QStringLiteral("c.txt"));
        // The middle file fits by itself but not on top of the 3 bytes before it. The last one, a
        // single byte, would still fit, so its absence shows that the loop stops at the first
        // refusal.
        QVERIFY(writeFile(a, "aaa") && writeFile(b, QByteArray(ComposeViewModel::kAttachmentLimit, 'b')) && writeFile(c, "c"));
        ComposeViewModel picked(*rig->state, services, {});
        wait(picked.attachChosen({a, b, c}));
        QCOMPARE(picked.attachments().size(), 1); // the second is refused, the third not tried
        QVERIFY(picked.error().startsWith(QStringLiteral("Eklerin toplamı 25 MB")));

        // A file far over the limit is refused by its size: the command ends before any read.
        QFile huge(dir.filePath(QStringLiteral("kayıt.iso")));
        // 1.5 GB by size, though resizing an empty file takes hardly any disk space on file
        // systems that support sparse files.
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(1536) * 1024 * 1024)); // sparse
        huge.close();
        ComposeViewModel chosen(*rig->state, services, {});
        QCoro::Task<> attaching = chosen.attachChosen({huge.fileName()});
        // Nothing has been waited for, so a finished task here means the call never suspended to
        // read the file.
        QVERIFY(attaching.isReady());
        QVERIFY(chosen.attachments().isEmpty());
        QVERIFY(chosen.error().startsWith(QStringLiteral("Eklerin toplamı 25 MB")));
    }

    void droppedFiles()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("uzantisiz"));
        const QString big = dir.filePath(QStringLiteral("büyük.bin"));
        // The first file has no extension, so its type has to be recognised from its leading
        // bytes. The second fills the limit exactly and fits only into an empty list.
        QVERIFY(writeFile(pdf, "%PDF-1.7\n%\xe2\xe3\n1 0 obj") && writeFile(big, QByteArray(ComposeViewModel::kAttachmentLimit, 'b')));
        QDir(dir.path()).mkdir(QStringLiteral("Klasör"));
        const QString folder = dir.filePath(QStringLiteral("Klasör"));

        ComposeViewModel model(*rig->state, services, {});
        // A folder in the drop does not stop the files beside it: the PDF goes in and the folder
        // is named in the error.
        wait(model.attachPaths({pdf, pdf, folder}));
        QCOMPARE(model.attachments().size(), 1); // the same file twice is added once
        QCOMPARE(model.attachments().value(0).mime, QStringLiteral("application/pdf"));
        QCOMPARE(model.error(), QStringLiteral("Eklenemedi: Klasör (klasör ya da okunamayan dosya)"));

        // The PDF is already attached, so the big file no longer fits. The limit message wins over
        // the folder's, and no count is added because nothing from this drop went in.
        wait(model.attachPaths({folder, big}));
        QCOMPARE(model.error(), QStringLiteral("Eklerin toplamı 25 MB'ı geçemez. Büyük dosyalar için bulut bağlantısı paylaşın."));

        // A drop that adds only some of its files says how many went in.
        const QString small = dir.filePath(QStringLiteral("küçük.txt"));
        QVERIFY(writeFile(small, "k"));
        ComposeViewModel partial(*rig->state, services, {});
        // The small file takes one byte, which leaves the big one a byte too large; hence one
        // added and one not.
        wait(partial.attachPaths({small, big}));
        QCOMPARE(partial.attachments().size(), 1);
        QCOMPARE(partial.error(), QStringLiteral("Eklerin toplamı 25 MB'ı geçemez. Büyük dosyalar için bulut bağlantısı paylaşın. "
                                                 "1 dosya eklendi, 1 dosya eklenmedi."));
    }

    // ---- Hand-over and pop-out

    void handoverFolder()
    {
        // Clears leftovers first, because the number of swept folders is compared at the end.
        HandoverFolder::sweep();
        const QList<QMap<QString, QString>> maps =
            HandoverFolder::write({{QStringLiteral("a.txt"), QStringLiteral("text/plain"), "A"},
                                   {QStringLiteral("b.txt"), QStringLiteral("text/plain"), "B"},
                                   {QStringLiteral("c.txt"), QStringLiteral("text/plain"), "C"}});
        QCOMPARE(maps.size(), 3);
        const QFileInfo first(maps[0].value(QStringLiteral("path")));
        // Files are stored under their index and not under the name given, so "a.txt" becomes "0"
        // and odd or equal names cannot clash on disk. The real name travels in the map.
        QCOMPARE(first.fileName(), QStringLiteral("0"));
        // The folder holds the contents of mail attachments, so neither the group nor others may
        // read it.
        QCOMPARE(QFileInfo(first.absolutePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QCOMPARE(QFileInfo(QDir(first.absolutePath()).filePath(QStringLiteral("2"))).exists(), true);
        // A second hand-over in the same millisecond gets a folder of its own.
        const auto other = HandoverFolder::write({{QStringLiteral("d"), QString(), "D"}});
        QVERIFY(QFileInfo(other[0].value(QStringLiteral("path"))).absolutePath() != first.absolutePath());
        {
            // A program on another data folder starts: its sweep leaves this store's hand-overs.
            const TempDataDir otherStore;
            // While the other store is current, the first store's folder counts neither as
            // sweepable nor as inside. When the block ends, both are true of it again.
            QCOMPARE(HandoverFolder::sweep(), 0);
            QVERIFY(!HandoverFolder::isInside(first.absoluteFilePath()));
        }
        QVERIFY(QFile::exists(first.absoluteFilePath()));
        QVERIFY(HandoverFolder::isInside(first.absoluteFilePath()));

        QTemporaryDir outside;
        const QString elsewhere = outside.filePath(QStringLiteral("0"));
        QVERIFY(writeFile(elsewhere, "x"));
        QVERIFY(!HandoverFolder::take(elsewhere)); // never read or deleted outside the folder
        QVERIFY(QFile::exists(elsewhere));
        // This path begins inside the folder and climbs out through "..", so comparing the start
        // of the string would not be enough to refuse it.
        QVERIFY(!HandoverFolder::take(first.absolutePath() + QStringLiteral("/../") + QFileInfo(first.absolutePath()).fileName() + QStringLiteral("/../../x")));

        // Taking a file returns its bytes and deletes it, so each one can be handed over once.
        QCOMPARE(HandoverFolder::take(first.absoluteFilePath()), std::optional<QByteArray>("A"));
        QVERIFY(!first.exists() && !QFile::exists(first.absoluteFilePath()));
        QVERIFY(QDir(first.absolutePath()).exists()); // the folder stays until the next start
        // The sweep counts folders and not files: three files are still there, "b.txt" and "c.txt"
        // in one folder and "d" in the other, which gives 2.
        QCOMPARE(HandoverFolder::sweep(), 2);
        QVERIFY(!QDir(first.absolutePath()).exists());
    }

    void popOutKeepsEverything()
    {
        HandoverFolder::sweep();
        const qint64 id = rig->addMail(*own.id, QStringLiteral("Soru"));
        ComposeOpening opening;
        opening.replyTo = rig->mail(id);
        // A recorder of its own, so the window count below covers this test's pop-out alone.
        RecordingWindowServices windows;
        ComposeViewModel model(*rig->state, windows, opening);
        QSignalSpy popped(&model, &ComposeViewModel::poppedOut);
        typeBody(&model, QStringLiteral("Yazdıklarım"));
        model.controller()->toggleInline(QStringLiteral("bold"));
        model.setBcc(QStringLiteral("gizli@ornek.test"));
        // Each attachment's content is its own name, so a later check can tell whether name and
        // data stayed together.
        for (const char *name : {"0.txt", "bir.pdf", "iki.png"})
            QVERIFY(model.addAttachment(QString::fromLatin1(name), QByteArray(name)));
        wait(model.popOut());
        QCOMPARE(popped.size(), 1);
        QCOMPARE(windows.composeWindows.size(), 1);
        // Passed through text once more, because the receiving window gets the draft in that form.
        const ComposeDraft draft = ComposeDraft::fromJson(*json::parse(json::dump(windows.composeWindows[0].toJson())));
        QVERIFY(draft.edited);
        QCOMPARE(draft.replyToId, std::optional<qint64>(id));
        QCOMPARE(draft.plainText, QStringLiteral("Yazdıklarım"));
        QCOMPARE(draft.attachments.size(), 3);

        // Rebuilds what the compose window would be given: the mail replied to and the draft, with
        // the flag that marks it as a window.
        ComposeOpening restored;
        restored.replyTo = rig->mail(id);
        restored.inWindow = true;
        restored.draft = draft;
        // Building the model takes the attachments out of the hand-over folder, which is why their
        // files are gone in the loop below.
        ComposeViewModel window(*rig->state, services, restored);
        QCOMPARE(window.bcc(), QStringLiteral("gizli@ornek.test"));
        QVERIFY(window.addressBlock().bccShown);
        QCOMPARE(documentToPlainText(window.controller()->delta()), QStringLiteral("Yazdıklarım"));
        QCOMPARE(window.attachments().size(), 3);
        QCOMPARE(window.attachments().value(1).filename, QStringLiteral("bir.pdf"));
        QCOMPARE(window.attachments().value(2).data, QByteArray("iki.png"));
        for (const auto &file : draft.attachments)
            QVERIFY(!QFile::exists(file.value(QStringLiteral("path"))));
        QVERIFY(!window.canPopOut()); // a compose window offers no pop-out

        // Inserts that cannot be read give the plain text instead.
        ComposeDraft broken = draft;
        // The files were already taken by the window above, so this draft must not refer to them
        // again.
        broken.attachments.clear();
        broken.delta = Delta{};
        restored.draft = broken;
        ComposeViewModel fallback(*rig->state, services, restored);
        QCOMPARE(documentToPlainText(fallback.controller()->delta()), QStringLiteral("Yazdıklarım"));
    }

    void popOutIsOffWhileBusy()
    {
        // The mail has an attachment but no stored body, so opening the forward has to fetch
        // before the file can be attached.
        const qint64 id = rig->addMail(*own.id, QStringLiteral("Ekli"),
                                       {{QStringLiteral("has_attachments"), 1}, {QStringLiteral("has_body"), 0},
                                        {QStringLiteral("attachments"), QStringLiteral("[{\"part\":\"2\",\"filename\":\"a.pdf\",\"mime\":\"application/pdf\",\"size\":3}]")}});
        // Holds the answer back, so the loading state lasts long enough to be checked.
        rig->fake.holdBody(id);
        rig->fake.setAttachmentBytes(id, QStringLiteral("2"), "abc");
        ComposeOpening opening;
        opening.forward = rig->mail(id);
        ComposeViewModel model(*rig->state, services, opening);
        // Nothing is loading until the first frame is done, so the pop-out is still offered here.
        QVERIFY(model.canPopOut());
        // Started but not waited for; the checks that follow need it to be still running.
        auto loading = model.afterFirstFrame();
        // The flag may be set only after a turn of the event loop, so this polls instead of
        // checking once.
        QTRY_VERIFY(model.loadingFiles());
        // Popping out or sending now would leave without the attachment that is still on its way.
        QVERIFY(!model.canPopOut());
        QVERIFY(!model.canSend());
        // Has to come before the wait, which could not finish while the body is held.
        rig->fake.releaseBody(id);
        wait(std::move(loading));
        QCOMPARE(model.attachments().size(), 1);
        QVERIFY(model.canPopOut());
    }
};

QTEST_MAIN(TestUiComposeOpen)
#include "test_ui_compose_open.moc"
