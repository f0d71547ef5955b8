// What the reading pane decides, without widgets: the view model of one open mail on a real
// state, the links of a body and the page written for the browser.
#include "ai/mail_translation.h"
#include "state/mail_lookups.h"
#include "support/wait.h"
#include "ui/reader/browser_page.h"
#include "ui/reader/mail_link.h"
#include "ui/reader/reader_view_model.h"
#include "ui/reader_rig.h"

#include <QTest>

// Feeds the reading pane's decision code known mails and compares the exact texts and choices that
// come back. Qt Test runs each private slot by itself, and a slot ending in _data fills the table
// of rows for the slot of the same name. The view model tests build their own ReaderData, start
// its rig and make a ReaderViewModel from the rig's state and one mail. Conversation answers do
// not reach the model by themselves: a test waits for the lookup and hands the answer to apply().
// The link and browser page tests need no state and call free functions, the latter on one mail
// built by hand.
class TestUiReaderModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void senderBlockForms_data();
    void senderBlockForms();
    void subjectAndAddressBook();
    void mailOfUnknownAccount();
    void toolbarFormsAndMenus();
    void inlineImagesToFetch();
    void manyFilesSayHowManyAreListed_data();
    void manyFilesSayHowManyAreListed();
    void bodyChoice();
    void translationShownInPlace();
    void copiedTextReadsTheModel();
    void links_data();
    void links();
    void browserPageBlocksWhatActs();
    void browserPageWithRemoteAllowed();
};

void TestUiReaderModel::senderBlockForms_data()
{
    // The first two columns are the input; the other three are the expected block, which QTEST
    // finds by column name.
    QTest::addColumn<QString>("fromName");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("narrow");
    // The pair at 520 and 519 pins the border: 520 is the first wide width. The wide address
    // carries two leading blanks and angle brackets, because it follows the name on the same line
    // of text.
    QTest::newRow("named, wide") << "Ayşe Yılmaz" << 520 << "Ayşe Yılmaz" << "  <ayse@ornek.test>" << false;
    QTest::newRow("named, narrow") << "Ayşe Yılmaz" << 519 << "Ayşe Yılmaz" << "ayse@ornek.test" << true;
    // Without a display name the wide form shows the address twice, the narrow form once.
    QTest::newRow("no name, wide") << "" << 700 << "ayse@ornek.test" << "  <ayse@ornek.test>" << false;
    // The address has moved into the name's place, so the address field is empty rather than a
    // repeat.
    QTest::newRow("no name, narrow") << "" << 400 << "ayse@ornek.test" << "" << true;
}

void TestUiReaderModel::senderBlockForms()
{
    QFETCH(QString, fromName);
    QFETCH(int, width);
    ReaderData d;
    // The recipient is not set here, so the "Kime" text checked below rests on the address the rig
    // gives its mails.
    const qint64 id = d.add(QStringLiteral("Teklif"), {{QStringLiteral("from_name"), fromName},
                                                       {QStringLiteral("from_email"), QStringLiteral("ayse@ornek.test")},
                                                       {QStringLiteral("cc_list"), QStringLiteral("ekip@ornek.test")}});
    d.rig.start();
    ReaderViewModel model(*d.rig.state, d.rig.mail(id));
    const SenderBlock block = model.senderBlock(width);
    QTEST(block.name, "name");
    QTEST(block.address, "address");
    QTEST(block.narrow, "narrow");
    // The avatar follows the name as shown, not the stored one: in the rows without a display name
    // it is built from the address.
    QCOMPARE(block.avatarName, block.name);
    QCOMPARE(block.to, QStringLiteral("Kime: ben@ornek.test"));
    QCOMPARE(block.cc, QStringLiteral("Bilgi: ekip@ornek.test"));
    QCOMPARE(block.date, QStringLiteral("5 Mart 2025 Çarşamba, 14:06"));
    QCOMPARE(block.accountTitle, d.account.title());
}

void TestUiReaderModel::subjectAndAddressBook()
{
    ReaderData d;
    const qint64 id = d.add(QString());
    // The three escapes are a right-to-left override, an isolate and a zero-width space. All three
    // must go, while the ordinary blank before the last one stays, hence the trailing blank in the
    // expected text. An escape takes exactly four hex digits, so the "f" of "fdp" is a letter of
    // its own.
    const qint64 reordered = d.add(QStringLiteral("Fatura \u202Efdp.exe\u2066 \u200B"));
    d.rig.start();
    ReaderViewModel model(*d.rig.state, d.rig.mail(id));
    QCOMPARE(model.subject(), QStringLiteral("(konu yok)"));
    // The sender's subject cannot reorder or hide its letters, as the sender's name cannot.
    QCOMPARE(ReaderViewModel(*d.rig.state, d.rig.mail(reordered)).subject(), QStringLiteral("Fatura fdp.exe "));
    // Whether the sender is a contact comes from the store's reader; until then no button.
    QVERIFY(!model.senderBlock(600).addContact);
    // Asks the store again and applies the fresh answer to the same model. It has to run after
    // each change to the contacts, since the model keeps its last answer until it is given
    // another.
    const auto lookUp = [&] { model.apply(wait(d.rig.state->lookups().conversation(model.mail()))); };
    lookUp();
    QVERIFY(model.senderBlock(600).addContact);
    // The contact is a prefilled draft from the mail's sender and account. It has no id yet, which
    // is what lets the upsert below store it as a new one.
    const Contact contact = model.newContact();
    QCOMPARE(contact.accountId, *d.account.id);
    QCOMPARE(contact.name, QStringLiteral("Gönderen"));
    QCOMPARE(contact.email, QStringLiteral("gonderen@ornek.test"));
    QVERIFY(contact.phone.isEmpty() && contact.company.isEmpty() && !contact.favorite && !contact.id);

    // A contact whose address only contains the sender's is not the sender.
    Contact other = contact;
    // This address ends with the sender's full address, so a comparison by substring would take it
    // for the sender and hide the button.
    other.email = QStringLiteral("eski.gonderen@ornek.test");
    d.rig.db->upsertContact(other);
    lookUp();
    QVERIFY(model.senderBlock(600).addContact);
    // Now the exact address is stored, and the next answer must remove the button.
    d.rig.db->upsertContact(contact);
    lookUp();
    QVERIFY(!model.senderBlock(600).addContact);
    // An answer for another mail is not this mail's.
    MailConversation elsewhere{model.mail().id + 1, {}, false};
    // The answer carries the id of the next mail, so apply() must drop it and leave the button
    // hidden as the last matching answer left it.
    model.apply(elsewhere);
    QVERIFY(!model.senderBlock(600).addContact);
}

// A mail whose account the state does not have must still open, with an empty account title and no
// action that needs an account.
void TestUiReaderModel::mailOfUnknownAccount()
{
    ReaderData d;
    d.rig.start();
    // The mail is built in memory and not added to the database; both ids are chosen to match
    // nothing in the rig.
    MailItem orphan;
    orphan.id = 9999;
    orphan.accountId = 4242;
    orphan.fromEmail = QStringLiteral("kim@ornek.test");
    ReaderViewModel model(*d.rig.state, orphan);
    // The answer is applied first because a missing answer hides the contact button too. Only with
    // it in place does the check below show that the unknown account is the reason.
    model.apply(wait(d.rig.state->lookups().conversation(orphan)));
    const SenderBlock block = model.senderBlock(600);
    QVERIFY(!block.addContact);
    QVERIFY(block.accountTitle.isEmpty());
    // With no folder to move to, the divider of the full menu goes as well, so the count below is
    // three and not four.
    QVERIFY(model.movableFolders().isEmpty());
    // No archive and no folder to move to: flag, unread and the browser remain.
    QCOMPARE(model.moreItems().size(), 3);
}

void TestUiReaderModel::toolbarFormsAndMenus()
{
    // Two borders, each tested on both sides: from 900 the buttons carry labels, from 560 to 899
    // the toolbar is full but unlabelled, and at 559 it is no longer full.
    QCOMPARE(ToolbarForm::forWidth(900).labelled, true);
    QCOMPARE(ToolbarForm::forWidth(899).labelled, false);
    QCOMPARE(ToolbarForm::forWidth(899).full, true);
    QCOMPARE(ToolbarForm::forWidth(560).full, true);
    QCOMPARE(ToolbarForm::forWidth(559).full, false);

    ReaderData d;
    const qint64 id = d.add(QStringLiteral("Teklif"), {{QStringLiteral("is_flagged"), 1}});
    d.rig.start();
    ReaderViewModel model(*d.rig.state, d.rig.mail(id));
    QCOMPARE(model.archiveFolder()->id, d.archiveId);
    using Kind = ReaderMenuItem::Kind;
    // Writes each row as text@indent, with a star for a row that only names a parent. "2025@16" is
    // a folder indented by 16, "Projeler@0*" a name row at the left edge. One comparison of string
    // lists then covers order, indent and kind.
    const auto menu = [](const QList<ReaderMenuItem> &items) {
        QStringList out;
        for (const ReaderMenuItem &item : items)
            out << QStringLiteral("%1@%2%3").arg(item.text).arg(item.indent).arg(item.kind == Kind::parent ? "*" : "");
        return out;
    };
    // The account's folder tree without the mail's own folder: roles are never indented, a
    // nested folder sits under its parent, here a name row ("Projeler" is no folder).
    QCOMPARE(menu(model.moveItems()), (QStringList{"Arşiv@0", "Projeler@0*", "2025@16", "Çöp Kutusu@0"}));

    const QList<ReaderMenuItem> more = model.moreItems();
    QList<Kind> kinds;
    for (const ReaderMenuItem &item : more)
        kinds << item.kind;
    // The first five rows have a fixed order, so the folder rows begin at index 5, which the slice
    // below relies on.
    const QList<Kind> head{Kind::flag, Kind::unread, Kind::archive, Kind::browser, Kind::divider};
    QCOMPARE(kinds.mid(0, 5), head);
    // The mail was added with is_flagged set, so the entry offers to remove the flag.
    QCOMPARE(more[0].text, QStringLiteral("Bayrağı kaldır"));
    // These are the same rows as moveItems(), but each real target gets the "Taşı: " prefix. The
    // name row stays bare because nothing can be moved there.
    QCOMPARE(menu(more.mid(5)), (QStringList{"Taşı: Arşiv@0", "Projeler@0*", "Taşı: 2025@16", "Taşı: Çöp Kutusu@0"}));

    // A mail in the parent itself: its folder stays as a name row over its children; without
    // children it is left out.
    const qint64 parent = d.rig.db->upsertFolder(*d.account.id, QStringLiteral("Projeler"), QStringLiteral("Projeler"), FolderRole::other).id;
    const qint64 inParent = d.add(QStringLiteral("Proje"), {{QStringLiteral("folder_id"), parent}});
    // The folder was written straight to the database after the state had started, so the refresh
    // is awaited before a model reads the folder tree again.
    wait(d.rig.state->list().refresh());
    QCOMPARE(menu(ReaderViewModel(*d.rig.state, d.rig.mail(inParent)).moveItems()),
             (QStringList{"Gelen Kutusu@0", "Arşiv@0", "Projeler@0*", "2025@16", "Çöp Kutusu@0"}));
    // Here the mail's own folder is the only child of "Projeler". It is left out, and the parent,
    // by now a real folder, turns from a name row into a plain target without the star.
    const qint64 inNested = d.add(QStringLiteral("2025 planı"), {{QStringLiteral("folder_id"), d.nestedId}});
    QCOMPARE(menu(ReaderViewModel(*d.rig.state, d.rig.mail(inNested)).moveItems()),
             (QStringList{"Gelen Kutusu@0", "Arşiv@0", "Projeler@0", "Çöp Kutusu@0"}));
}

// Decides which inline parts the pane fetches by itself: they must be below the size limit and be
// named by the body's HTML.
void TestUiReaderModel::inlineImagesToFetch()
{
    constexpr qint64 limit = ReaderViewModel::kMaxInlineBytes;
    // Three times 1024 times 1024. Writing the number out makes a change of the constant show up
    // here.
    QCOMPARE(limit, 3145728);
    // Each part fails for one reason except the first. The limit is exclusive, so 3145727 bytes
    // pass and 3145728 do not; the third and fourth differ from the HTML in letter case, of the
    // scheme and of the id; the fifth is not used in the body; the last is an ordinary file.
    const QList<AttachmentInfo> parts{
        ReaderData::part(QStringLiteral("a.png"), QStringLiteral("image/png"), limit - 1, QStringLiteral("ok@x"), true),
        ReaderData::part(QStringLiteral("b.png"), QStringLiteral("image/png"), limit, QStringLiteral("big@x"), true),
        ReaderData::part(QStringLiteral("c.png"), QStringLiteral("image/png"), 10, QStringLiteral("upper@x"), true),
        ReaderData::part(QStringLiteral("d.png"), QStringLiteral("image/png"), 10, QStringLiteral("Case@x"), true),
        ReaderData::part(QStringLiteral("e.png"), QStringLiteral("image/png"), 10, QStringLiteral("unused@x"), true),
        ReaderData::part(QStringLiteral("f.pdf"), QStringLiteral("application/pdf"), 10),
    };
    const QString html = QStringLiteral("<img src=\"cid:ok@x\"><img src=\"cid:big@x\"><img src=\"CID:upper@x\">"
                                        "<img src=\"cid:case@x\">");
    ReaderData d;
    const qint64 id = d.add(QStringLiteral("Resimli"), {{QStringLiteral("body_html"), html},
                                                        {QStringLiteral("attachments"), ReaderData::encode(parts)},
                                                        {QStringLiteral("has_attachments"), 1}});
    // The same HTML and parts as above, but marked as having no stored body, so that mark alone
    // accounts for the different result.
    const qint64 noBody = d.add(QStringLiteral("Gövdesiz"), {{QStringLiteral("body_html"), html},
                                                             {QStringLiteral("attachments"), ReaderData::encode(parts)},
                                                             {QStringLiteral("has_body"), 0}});
    d.rig.start();
    ReaderViewModel model(*d.rig.state, d.rig.mail(id));
    const QList<AttachmentInfo> wanted = model.startInlineLoading();
    QCOMPARE(wanted.size(), 1);
    QCOMPARE(wanted[0].cid, QStringLiteral("ok@x"));
    QVERIFY(model.startInlineLoading().isEmpty()); // once per reader

    // Before the body is stored nothing starts, and the first copy with the body starts it.
    ReaderViewModel waiting(*d.rig.state, d.rig.mail(noBody));
    QVERIFY(waiting.startInlineLoading().isEmpty());
    // A call that comes too early must not use up the single start, or the images would not be
    // fetched once the body is there.
    QVERIFY(!waiting.memory().inlineStarted);
    MailItem loaded = d.rig.mail(noBody);
    loaded.hasBody = true;
    // The newer copy of the mail goes into the existing model, as happens when a body arrives
    // while the mail is open.
    waiting.setMail(loaded);
    QCOMPARE(waiting.startInlineLoading().size(), 1);

    // Inline parts are no chips; while the body is missing the attachments are said to load.
    QCOMPARE(model.chips().size(), 1);
    QCOMPARE(model.chips()[0].filename, QStringLiteral("f.pdf"));
    QVERIFY(!model.attachmentsLoading());
    // Whether a file can be previewed is read from the part alone, without a model: the image can,
    // the PDF cannot.
    QVERIFY(ReaderViewModel::previewable(parts[0]));
    QVERIFY(!ReaderViewModel::previewable(parts[5]));
}

// A mail of more files than the pane shows as chips lists the first ones and says how many it
// has; up to the limit there is no note.
void TestUiReaderModel::manyFilesSayHowManyAreListed_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("chips");
    QTest::addColumn<QString>("note");
    // A null QString in the note column means that no note is expected; the test below checks for
    // null, not for a text.
    QTest::newRow("at the limit") << 5000 << 5000 << QString();
    QTest::newRow("one more") << 5001 << 5000 << QStringLiteral("Bu iletinin 5.001 ekinden yalnızca ilk 5.000'i listeleniyor.");
    // The test adds one inline logo to the files of every row. Were it counted, the note would say
    // 12.001.
    QTest::newRow("twelve thousand, inline images not counted")
        << 12000 << 5000 << QStringLiteral("Bu iletinin 12.000 ekinden yalnızca ilk 5.000'i listeleniyor.");
}

void TestUiReaderModel::manyFilesSayHowManyAreListed()
{
    QFETCH(int, files);
    QFETCH(int, chips);
    QFETCH(QString, note);
    QList<AttachmentInfo> parts;
    for (int i = 0; i < files; ++i)
        parts << ReaderData::part(QStringLiteral("ek-%1.txt").arg(i + 1), QStringLiteral("text/plain"), 10);
    parts << ReaderData::part(QStringLiteral("logo.png"), QStringLiteral("image/png"), 10, QStringLiteral("logo@x"), true);
    ReaderData d;
    const qint64 id = d.add(QStringLiteral("Çok ekli"), {{QStringLiteral("attachments"), ReaderData::encode(parts)},
                                                          {QStringLiteral("has_attachments"), 1}});
    d.rig.start();
    ReaderViewModel model(*d.rig.state, d.rig.mail(id));
    QCOMPARE(model.chips().size(), chips);
    QCOMPARE(model.chips().first().filename, QStringLiteral("ek-1.txt"));
    // The chips keep the mail's order and are cut at the end: of 5001 files the last one listed is
    // ek-5000.txt.
    QCOMPARE(model.chips().last().filename, QStringLiteral("ek-%1.txt").arg(chips));
    QCOMPARE(model.chipsNote(), note.isNull() ? QString() : note);
    // The copied text carries the note exactly when the pane shows one.
    QCOMPARE(model.contentText(600, false).contains(QStringLiteral("ekinden yalnızca")), !note.isNull());
}

// Covers which form of the body is shown, what the text form falls back to, and when the button
// for blocked images appears. The fallback goes from the body text to the snippet and then to a
// placeholder.
void TestUiReaderModel::bodyChoice()
{
    ReaderData d;
    const qint64 plain = d.add(QStringLiteral("Düz"), {{QStringLiteral("body_text"), QStringLiteral("Merhaba")}});
    // One image address is in double quotes and one in single quotes, and both must count as
    // blocked. The empty body text makes the snippet the only source for the text form.
    const qint64 html = d.add(QStringLiteral("Biçimli"), {{QStringLiteral("body_html"), QStringLiteral("<p>Merhaba <img src=\"https://x.test/a.png\">"
                                                                                                      "<img src='http://x.test/b.png'></p>")},
                                                          {QStringLiteral("body_text"), QString()},
                                                          {QStringLiteral("snippet"), QStringLiteral("Özet")}});
    const qint64 empty = d.add(QStringLiteral("Boş"), {{QStringLiteral("body_html"), QStringLiteral("<p>x</p>")},
                                                       {QStringLiteral("body_text"), QString()},
                                                       {QStringLiteral("snippet"), QString()}});
    // HTML made only of white space counts as no HTML, so no switch between the forms is offered.
    const qint64 blank = d.add(QStringLiteral("Boşluk"), {{QStringLiteral("body_html"), QStringLiteral("  \n ")}});
    d.rig.start();

    ReaderViewModel p(*d.rig.state, d.rig.mail(plain));
    QCOMPARE(p.body().kind, BodyChoice::Kind::text);
    QVERIFY(!p.body().switchRow);
    QCOMPARE(p.body().text, QStringLiteral("Merhaba"));
    QVERIFY(p.remoteButtonText(0).isEmpty());

    ReaderViewModel h(*d.rig.state, d.rig.mail(html));
    QCOMPARE(h.body().kind, BodyChoice::Kind::html);
    QVERIFY(h.body().switchRow);
    // The count comes from preparing the HTML with remote images off; the model only turns the
    // number into the button's text.
    const int blocked = prepareHtml(h.html(), {}, false).blocked;
    QCOMPARE(h.remoteButtonText(blocked), QStringLiteral("2 uzak resim engellendi · Göster"));
    // memory() gives access to the reader's own choices, and the next call to body() already
    // follows the changed value.
    h.memory().showHtml = false;
    QCOMPARE(h.body().kind, BodyChoice::Kind::text);
    QCOMPARE(h.body().text, QStringLiteral("Özet"));
    // The count passed in is still 2, but the text form shows no images, so there is nothing to
    // offer.
    QVERIFY(h.remoteButtonText(blocked).isEmpty());
    h.memory().showHtml = true;
    // Once remote images are allowed the button must go even if the caller still passes the old
    // count.
    h.memory().allowRemote = true;
    QVERIFY(h.remoteButtonText(blocked).isEmpty());

    ReaderViewModel e(*d.rig.state, d.rig.mail(empty));
    e.memory().showHtml = false;
    QCOMPARE(e.body().text, QStringLiteral("(içerik yok)"));

    ReaderViewModel b(*d.rig.state, d.rig.mail(blank));
    QVERIFY(!b.hasHtml());
    QVERIFY(!b.body().switchRow);
}

void TestUiReaderModel::translationShownInPlace()
{
    ReaderData d;
    const qint64 id = d.add(QStringLiteral("Quote"), {{QStringLiteral("body_html"), QStringLiteral("<p>Hello</p>")}});
    d.rig.start();
    ReaderViewModel model(*d.rig.state, d.rig.mail(id));
    // With no translation entry the model hands out the mail's own subject and HTML unchanged.
    QVERIFY(!model.translationEntry());
    QCOMPARE(model.subject(), QStringLiteral("Quote"));
    QCOMPARE(model.html(), QStringLiteral("<p>Hello</p>"));
}

// "Tümünü metin olarak kopyala" copies what the column shows, from the model: the body as text
// in either body form, the conversation's rows only when it is expanded, the attachments note
// only while they load.
void TestUiReaderModel::copiedTextReadsTheModel()
{
    ReaderData d;
    const qint64 first = d.add(QStringLiteral("Teklif"), {{QStringLiteral("message_id"), QStringLiteral("<1@ornek.test>")},
                                                         {QStringLiteral("from_name"), QStringLiteral("Mehmet Kaya")}});
    // The in_reply_to value matches the first mail's message id, which makes the two one
    // conversation. The row has a body text but is marked has_body 0, so the line about loading
    // attachments appears together with the body.
    const qint64 id = d.add(QStringLiteral("Re: Teklif"),
                            {{QStringLiteral("message_id"), QStringLiteral("<2@ornek.test>")},
                             {QStringLiteral("in_reply_to"), QStringLiteral("<1@ornek.test>")},
                             {QStringLiteral("from_name"), QStringLiteral("Ayşe Yılmaz")},
                             {QStringLiteral("body_html"), QStringLiteral("<p>Fiyat <b>güncel</b></p>")},
                             {QStringLiteral("body_text"), QStringLiteral("Fiyat güncel")},
                             {QStringLiteral("has_attachments"), 1},
                             {QStringLiteral("has_body"), 0}});
    Q_UNUSED(first);
    d.rig.start();
    ReaderViewModel model(*d.rig.state, d.rig.mail(id));
    // The conversation line and its rows come from this answer, so it has to be applied before any
    // text is read.
    model.apply(wait(d.rig.state->lookups().conversation(model.mail())));
    const QString collapsed = model.contentText(600, false);
    // Split into lines, so the checks below match whole lines and not parts of longer ones. The
    // body is expected to be the last line.
    const QStringList lines = collapsed.split(u'\n');
    QCOMPARE(lines.first(), QStringLiteral("Re: Teklif"));
    QVERIFY(lines.contains(QStringLiteral("Ayşe Yılmaz  <gonderen@ornek.test>")));
    QVERIFY(lines.contains(QStringLiteral("Kime: ben@ornek.test")));
    QVERIFY(lines.contains(QStringLiteral("Sınıflanmadı")));
    QVERIFY(lines.contains(QStringLiteral("Yazışma · 2 ileti")));
    // Collapsed, the conversation gives only its heading with the count; the other sender's name
    // may not leak into the copy.
    QVERIFY(!collapsed.contains(QStringLiteral("Mehmet Kaya")));
    QVERIFY(lines.contains(QStringLiteral("Ekler yükleniyor…")));
    QCOMPARE(lines.last(), QStringLiteral("Fiyat güncel"));

    QVERIFY(model.contentText(600, true).contains(QStringLiteral("Mehmet Kaya")));
    // Switching the form on screen must not change the copied body, which is text in both cases.
    model.memory().showHtml = false;
    QCOMPARE(model.contentText(600, false).split(u'\n').last(), QStringLiteral("Fiyat güncel"));
    // The narrow form writes the date and the account on one line.
    QVERIFY(model.contentText(400, false).contains(QStringLiteral("  ·  ") + d.account.title()));
}

void TestUiReaderModel::links_data()
{
    QTest::addColumn<QString>("url");
    // The kind travels as an int, so the enum need not be known to Qt's meta type system.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("target");
    const int compose = int(MailLink::Kind::compose);
    const int external = int(MailLink::Kind::external);
    const int ignored = int(MailLink::Kind::ignored);
    // A compose link has no target; its fields are in the parsed mail, which links() compares
    // separately.
    QTest::newRow("mail") << "mailto:ali%40ornek.test?subject=Selam" << compose << "";
    QTest::newRow("bare mail") << "mailto:" << compose << "";
    // "%zz" is no valid percent code. Such a link is ignored instead of being treated as an
    // external one.
    QTest::newRow("unreadable mail") << "mailto:ali%zz@ornek.test" << ignored << "";
    // Any letter case is the mail scheme: none reaches the desktop's mail handler with its fields.
    QTest::newRow("scheme in capitals") << "MAILTO:ali@ornek.test?bcc=x@y.test" << compose << "";
    QTest::newRow("scheme in title case") << "Mailto:ali@ornek.test?attach=a.txt" << compose << "";
    // An external address must come through unchanged, query included.
    QTest::newRow("web") << "https://ornek.test/a?b" << external << "https://ornek.test/a?b";
}

void TestUiReaderModel::links()
{
    QFETCH(QString, url);
    const MailLink link = classifyMailLink(url);
    QTEST(int(link.kind), "kind");
    QTEST(link.target, "target");
    // Only compose links carry a parsed mail, so only for them is the parser asked for the
    // expected value; for other links it may have none.
    if (link.kind == MailLink::Kind::compose)
        QCOMPARE(link.mail, parseMailtoLink(url).value());
}

namespace {

// Gives both page tests the same mail. Its HTML mixes content that must survive, such as text and
// a style sheet, with elements that load, send or run something.
MailItem hostileMail()
{
    MailItem m;
    m.id = 77;
    m.subject = QStringLiteral("<Fatura> & ödeme");
    m.fromName = QStringLiteral("Ayşe");
    m.fromEmail = QStringLiteral("ayse@ornek.test");
    m.to = QStringLiteral("ben@ornek.test");
    // The time is built as local time, so the expected 14:07 does not depend on the time zone of
    // the machine running the test.
    m.date = QDateTime(QDate(2025, 3, 5), QTime(14, 7)).toMSecsSinceEpoch();
    m.bodyHtml = QStringLiteral(
        "<html><head><meta http-equiv=\"refresh\" content=\"0;url=https://evil.test\"><base href=\"https://evil.test/\">"
        "<style>p{color:red}</style></head><body><p>Merhaba</p><img src=\"https://track.test/p.gif\">"
        "<img src=\"cid:logo@x\"><form action=\"https://evil.test/steal\"><p>Şifre</p><input name=p></form>"
        "<iframe src=\"https://evil.test/f\"></iframe><object data=\"x.swf\"></object><embed src=\"y.swf\">"
        "<script>alert(1)</script><frameset><frame src=\"z\"></frameset></body></html>");
    return m;
}

} // namespace

void TestUiReaderModel::browserPageBlocksWhatActs()
{
    // The key is the content id without "cid:". Three bytes are enough for an image here, since
    // the page only encodes them: "PNG" becomes "UE5H".
    const InlineImages images{{QStringLiteral("logo@x"), InlineImage{QByteArray("PNG"), QStringLiteral("image/png")}}};
    const QString page = browserPage(hostileMail(), images, false);
    // The start of the page is pinned because a policy in a meta tag governs only what comes after
    // it. It must stand before anything taken from the mail.
    QVERIFY(page.startsWith(QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">"
                                           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                                           "img-src data: cid:; style-src 'unsafe-inline';")));
    QVERIFY(page.contains(QStringLiteral("<title>&lt;Fatura&gt; &amp; ödeme</title>")));
    QVERIFY(page.contains(QStringLiteral("<b>Kimden:</b> Ayşe &lt;ayse@ornek.test&gt;<br><b>Kime:</b> ben@ornek.test<br>"
                                         "<b>Tarih:</b> 5 Mart 2025 Çarşamba, 14:07")));
    QVERIFY(page.contains(QStringLiteral("<p>Merhaba</p>")));
    QVERIFY(page.contains(QStringLiteral("<p>Şifre</p>"))); // a form's text stays
    QVERIFY(page.contains(QStringLiteral("<style>p{color:red}</style>")));
    QVERIFY(page.contains(QStringLiteral("src=\"data:image/png;base64,") + QString::fromLatin1(QByteArray("PNG").toBase64())));
    // The leading blank matters: without it the search would also match the end of
    // data-blocked-src, where the address is kept on purpose.
    QVERIFY(!page.contains(QStringLiteral(" src=\"https://track.test/p.gif\"")));
    QVERIFY(page.contains(QStringLiteral("data-blocked-src=\"https://track.test/p.gif\"")));
    // Plain substring searches, so "<frame" covers "<frameset" too and "evil.test" catches the
    // address in whatever attribute it might survive. The second argument of QVERIFY2 names the
    // piece that was found.
    for (const char *gone : {"refresh", "<base", "<form", "action=", "<iframe", "<object", "<embed", "<script", "alert(",
                             "<frame", "evil.test"})
        QVERIFY2(!page.contains(QLatin1String(gone)), gone);

    // With no HTML the page falls back to the body text, escaped in a pre element. The empty
    // subject stays empty here, unlike in the view model, which shows a placeholder.
    MailItem plain = hostileMail();
    plain.bodyHtml.clear();
    plain.subject.clear();
    plain.bodyText = QStringLiteral("1 < 2 & <b>kalın değil</b>");
    const QString text = browserPage(plain, {}, false);
    QVERIFY(text.contains(QStringLiteral("<title></title>")));
    QVERIFY(text.contains(QStringLiteral("<h2></h2>")));
    QVERIFY(text.contains(QStringLiteral("<pre style=\"white-space:pre-wrap;font-family:Segoe UI,Arial,sans-serif\">"
                                         "1 &lt; 2 &amp; &lt;b&gt;kalın değil&lt;/b&gt;</pre>")));
    // The file name is built from the mail's id, so no letters of the subject reach the file
    // system.
    QCOMPARE(browserPageName(plain), QStringLiteral("ileti-77.html"));
}

// Allowing remote content widens the policy for images only: the tracking image keeps its address,
// while frames and the refresh are removed as before.
void TestUiReaderModel::browserPageWithRemoteAllowed()
{
    const QString page = browserPage(hostileMail(), {}, true);
    QVERIFY(page.contains(QStringLiteral("img-src data: cid: https: http:;")));
    QVERIFY(page.contains(QStringLiteral("src=\"https://track.test/p.gif\"")));
    QVERIFY(!page.contains(QStringLiteral("<iframe")));
    QVERIFY(!page.contains(QStringLiteral("refresh")));
}

// The class with Q_OBJECT is defined in this .cpp file, so the moc output has to be included here,
// after the class.
QTEST_MAIN(TestUiReaderModel)
#include "test_ui_reader_model.moc"
