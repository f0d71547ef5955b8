// The body and its toolbar in a themed window, driven by keys and clicks: the commands the
// toolbar offers, their checked and enabled states as the caret moves, the paste of clipboard
// HTML (over a selection, the caret behind it; plain text when nothing converts), the link
// question, and screenshots of formatted text in both themes.

#include "compose_rig.h"
#include "ui/compose/delta_document.h"
#include "ui/compose/mail_output.h"
#include "ui/widgets/window_overlay.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

namespace {

// Types text key by key, Turkish letters too (QTest's own typing knows ASCII only).
void type(QWidget *w, const QString &text)
{
    // Each key event carries key code 0 and no modifiers, so the character in its text is what the
    // editor has to go by. sendEvent delivers before it returns, so a caller can check the body
    // straight after. It also takes no ownership, which is why the events can live on the stack.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Flattens the document to one string for comparison. A run's attributes follow it in brackets, ¶
// ends a line, and the line's own attributes come after the ¶. The start of a run is not marked:
// "düz kalın[bold] son¶" has only "kalın" in bold. Several attributes stand in alphabetical order,
// whatever order they were applied in.
QString bodyText(const ComposeRig &rig)
{
    return deltaText(rig.controller->delta());
}

// Puts html (and text) on the clipboard and pastes with the keys, waiting for the conversion.
bool pasteByKeys(ComposeRig &rig, const QString &html, const QString &text = {})
{
    // Has no parent and is not deleted here, because setMimeData hands it to the clipboard.
    auto *mime = new QMimeData;
    // A null string leaves the format off the clipboard altogether, which is how a caller asks for
    // a paste of text alone.
    if (!html.isNull())
        mime->setHtml(html);
    if (!text.isNull())
        mime->setText(text);
    QGuiApplication::clipboard()->setMimeData(mime);
    // The spy has to be in place before the key press, or a pasteDone emitted during the press
    // would be missed.
    QSignalSpy done(rig.controller, &RichTextController::pasteDone);
    QTest::keyClick(rig.body, Qt::Key_V, Qt::ControlModifier);
    // Without HTML the signal is not waited for, so true says nothing about the result here and
    // the caller has to check the text itself.
    if (html.isNull())
        return true;
    // The count covers a signal that has already arrived. wait() only sees later ones and would
    // otherwise run its full ten seconds and fail.
    return done.count() > 0 || done.wait(10000);
}

} // namespace

// QtTest runs each private slot as a test of its own, and screenshots_data supplies the rows for
// screenshots. Every test builds its own ComposeRig, so no text, caret or undo history passes from
// one to the next.
class TestComposeBody : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toolbarOffersItsCommandsOnly();
    void inlineKeysAndButtonsFollowTheCaret();
    void lineCommandsAndTheirStates();
    void tabStaysInTheText();
    void undoRedoFollowTheDocument();
    void pasteReplacesTheSelection();
    void pasteWithoutConvertibleHtmlTakesTheText();
    void linkQuestionLinksTheSelection();
    void menusSetSizeColourAndHeading();
    void screenshots_data();
    void screenshots();
};

void TestComposeBody::toolbarOffersItsCommandsOnly()
{
    ComposeRig rig;
    QVERIFY(rig.show());
    QCOMPARE(rig.toolbar->objectName(), QStringLiteral("compose-toolbar"));
    QCOMPARE(rig.body->objectName(), QStringLiteral("compose-editor"));
    QStringList shown;
    // Direct children only, so a button nested deeper, as in a menu, does not count as a toolbar
    // command.
    for (QToolButton *b : rig.toolbar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        shown << b->objectName();
    const QStringList expected{"rich-undo", "rich-redo", "rich-font-size", "rich-bold", "rich-italic", "rich-underline", "rich-strike",
                               "rich-text-color", "rich-background-color", "rich-clear-format", "rich-align-left", "rich-align-center",
                               "rich-align-right", "rich-heading", "rich-ordered-list", "rich-bullet-list", "rich-quote", "rich-indent",
                               "rich-outdent", "rich-link"};
    QCOMPARE(shown, expected); // in the toolbar's order; no font family, code, scripts, check list, justify or search
    const QList<QFrame *> frames = rig.toolbar->findChildren<QFrame *>();
    // Counted by the role property, since QFrame is also the base of other widgets and
    // findChildren returns those too.
    QCOMPARE(std::count_if(frames.begin(), frames.end(), [](QFrame *f) { return f->property("role") == QStringLiteral("vdivider"); }), 5);
    for (QToolButton *b : rig.toolbar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        QVERIFY2(b->width() >= 34 && b->height() >= 34, qPrintable(b->objectName()));
        QVERIFY(!b->accessibleName().isEmpty());
        // Tab focus without click focus lets a mouse click run a command while the body keeps the
        // focus, which later tests rely on when they click and go on typing.
        QCOMPARE(b->focusPolicy(), Qt::TabFocus);
    }
    QVERIFY(rig.body->hasFocus()); // autofocus
    QCOMPARE(rig.body->placeholder(), QStringLiteral("İletinizi yazın"));
}

void TestComposeBody::inlineKeysAndButtonsFollowTheCaret()
{
    ComposeRig rig;
    QVERIFY(rig.show());
    QToolButton *bold = rig.toolbar->button(QStringLiteral("bold"));
    QToolButton *italic = rig.toolbar->button(QStringLiteral("italic"));
    type(rig.body, QStringLiteral("düz "));
    // Nothing is selected, so the key changes the format of what is typed next. The second Ctrl+B
    // turns it off again before " son".
    QTest::keyClick(rig.body, Qt::Key_B, Qt::ControlModifier);
    QVERIFY(bold->isChecked());
    type(rig.body, QStringLiteral("kalın"));
    QTest::keyClick(rig.body, Qt::Key_B, Qt::ControlModifier);
    QVERIFY(!bold->isChecked());
    type(rig.body, QStringLiteral(" son"));
    QCOMPARE(bodyText(rig), QStringLiteral("düz kalın[bold] son¶"));
    // The caret moved into the bold word checks the button; a click formats the selection.
    QTest::keyClick(rig.body, Qt::Key_Home);
    // "düz " takes four places, so six steps from the start put the caret after "ka", well inside
    // the bold word and away from its edges, where the state could depend on the side.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(rig.body, Qt::Key_Right);
    QVERIFY(bold->isChecked());
    QTest::keyClick(rig.body, Qt::Key_End);
    QVERIFY(!bold->isChecked());
    // Three steps back from the end select "son" and leave the space before it plain.
    QTest::keyClick(rig.body, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(rig.body, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(rig.body, Qt::Key_Left, Qt::ShiftModifier);
    QTest::mouseClick(italic, Qt::LeftButton);
    QVERIFY(italic->isChecked());
    QVERIFY(rig.body->hasFocus()); // the click left the focus in the body
    QTest::keyClick(rig.body, Qt::Key_U, Qt::ControlModifier);
    QTest::keyClick(rig.body, Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
    // Applied as italic, underline, strike, but listed alphabetically. The click and both
    // shortcuts act on the same selection, which each command has to leave in place for the next.
    QCOMPARE(bodyText(rig), QStringLiteral("düz kalın[bold] son[italic;strike;underline]¶"));
    QTest::keyClick(rig.body, Qt::Key_Backslash, Qt::ControlModifier); // clear formatting
    // Clearing reaches only the selected "son", so the bold word keeps its format.
    QCOMPARE(bodyText(rig), QStringLiteral("düz kalın[bold] son¶"));
}

void TestComposeBody::lineCommandsAndTheirStates()
{
    ComposeRig rig;
    QVERIFY(rig.show());
    // Takes the id without the "rich-" prefix that the buttons' object names carry.
    auto button = [&](const char *id) { return rig.toolbar->button(QString::fromLatin1(id)); };
    type(rig.body, QStringLiteral("bir"));
    QVERIFY(button("align-left")->isChecked());
    QTest::keyClick(rig.body, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(button("align-center")->isChecked());
    QVERIFY(!button("align-left")->isChecked());
    QTest::mouseClick(button("align-right"), Qt::LeftButton);
    QVERIFY(button("align-right")->isChecked() && !button("align-center")->isChecked());
    QTest::mouseClick(button("align-left"), Qt::LeftButton);
    // A checkable button flips itself on a click by default, so this second click would show up a
    // button that goes unchecked while the line is still left aligned.
    QTest::mouseClick(button("align-left"), Qt::LeftButton); // already left: stays checked
    QVERIFY(button("align-left")->isChecked());
    QTest::keyClick(rig.body, Qt::Key_7, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(button("ordered-list")->isChecked());
    QTest::keyClick(rig.body, Qt::Key_Return);
    type(rig.body, QStringLiteral("iki"));
    QVERIFY(button("ordered-list")->isChecked()); // Enter continues the list
    // The line is at indent zero, so there is nothing to take back. One indent is enough to enable
    // the button.
    QVERIFY(!button("outdent")->isEnabled());
    QTest::mouseClick(button("indent"), Qt::LeftButton);
    QVERIFY(button("outdent")->isEnabled());
    // Changing the kind of list keeps the indent, as the indent=1 beside list=bullet in the
    // expected text shows.
    QTest::mouseClick(button("bullet-list"), Qt::LeftButton);
    QVERIFY(button("bullet-list")->isChecked() && !button("ordered-list")->isChecked());
    QTest::keyClick(rig.body, Qt::Key_Return);
    QVERIFY(button("bullet-list")->isChecked());
    QTest::keyClick(rig.body, Qt::Key_Return); // on the empty item: the list ends
    QVERIFY(!button("bullet-list")->isChecked());
    // Ending the list leaves the new line at indent 1. Without this click the quote below would
    // carry indent=1 as well as blockquote.
    QTest::mouseClick(button("outdent"), Qt::LeftButton);
    type(rig.body, QStringLiteral("alıntı"));
    QTest::mouseClick(button("quote"), Qt::LeftButton);
    QVERIFY(button("quote")->isChecked());
    // Moves the caret from the quote to the "iki" line, so the states must change through caret
    // movement alone, with no edit.
    QTest::keyClick(rig.body, Qt::Key_Up);
    QVERIFY(!button("quote")->isChecked());
    QVERIFY(button("bullet-list")->isChecked());
    QCOMPARE(bodyText(rig), QStringLiteral("bir¶[list=ordered]iki¶[indent=1;list=bullet]alıntı¶[blockquote]"));
    // The document stores flat lines with an indent number, and the mail output turns them into
    // nesting: "iki" at indent 1 becomes a list inside the item "bir", although the two lists
    // differ in kind.
    QCOMPARE(documentToEmailHtml(rig.controller->delta()),
             QStringLiteral("<ol><li>bir<ul><li>iki</li></ul></li></ol>"
                            "<blockquote style=\"border-left: 4px solid #ccc; padding-left: 16px\">alıntı</blockquote>"));
}

// Tab indents a list item or a quoted line (Shift+Tab outdents) and types a tab elsewhere;
// only Ctrl+Tab and Ctrl+Shift+Tab leave the editor.
void TestComposeBody::tabStaysInTheText()
{
    ComposeRig rig;
    QVERIFY(rig.show());
    rig.body->setFocus();
    QTRY_VERIFY(rig.body->hasFocus());
    type(rig.body, QStringLiteral("a"));
    QTest::keyClick(rig.body, Qt::Key_Tab);
    type(rig.body, QStringLiteral("b"));
    QTest::keyClick(rig.body, Qt::Key_Backtab, Qt::ShiftModifier); // a plain line: nothing
    QTest::keyClick(rig.body, Qt::Key_Return);
    QTest::keyClick(rig.body, Qt::Key_8, Qt::ControlModifier | Qt::ShiftModifier); // bullet list
    type(rig.body, QStringLiteral("c"));
    // Two Tabs and one Shift+Tab leave indent 1, which is what the expected text shows for "c".
    // Shift+Tab is sent as Key_Backtab, the key Qt reports for it.
    QTest::keyClick(rig.body, Qt::Key_Tab);
    QTest::keyClick(rig.body, Qt::Key_Tab);
    QTest::keyClick(rig.body, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(rig.body, Qt::Key_Return);
    QTest::keyClick(rig.body, Qt::Key_Return); // the list ends, its indent stays
    // Brings the line back to indent zero. The indent=1 on the quoted "d" therefore comes from the
    // single Tab typed after it; without this step it would be 2.
    QTest::keyClick(rig.body, Qt::Key_Backtab, Qt::ShiftModifier); // an indented line: outdented
    rig.controller->toggleQuote();
    type(rig.body, QStringLiteral("d"));
    QTest::keyClick(rig.body, Qt::Key_Tab);
    QVERIFY(rig.body->hasFocus());
    QCOMPARE(bodyText(rig), QStringLiteral("a\tb¶c¶[indent=1;list=bullet]d¶[blockquote;indent=1]"));
    QTest::keyClick(rig.body, Qt::Key_Tab, Qt::ControlModifier);
    QTRY_VERIFY(!rig.body->hasFocus());
    rig.body->setFocus();
    QTRY_VERIFY(rig.body->hasFocus());
    QTest::keyClick(rig.body, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(!rig.body->hasFocus());
    // Compared again to show that leaving the editor in either direction put no tab in the text
    // and changed no indent.
    QCOMPARE(bodyText(rig), QStringLiteral("a\tb¶c¶[indent=1;list=bullet]d¶[blockquote;indent=1]"));
}

// The five typed letters must come back with a single undo, so typing has to merge into one step.
// The buttons are checked at each end of the history: undo goes off once nothing is left to take
// back.
void TestComposeBody::undoRedoFollowTheDocument()
{
    ComposeRig rig;
    QVERIFY(rig.show());
    QToolButton *undo = rig.toolbar->button(QStringLiteral("undo"));
    QToolButton *redo = rig.toolbar->button(QStringLiteral("redo"));
    QVERIFY(!undo->isEnabled() && !redo->isEnabled());
    type(rig.body, QStringLiteral("metin"));
    QVERIFY(undo->isEnabled());
    QTest::mouseClick(undo, Qt::LeftButton);
    QCOMPARE(rig.body->toPlainText(), QString());
    QVERIFY(redo->isEnabled() && !undo->isEnabled());
    QTest::mouseClick(redo, Qt::LeftButton);
    QCOMPARE(rig.body->toPlainText(), QStringLiteral("metin"));
}

void TestComposeBody::pasteReplacesTheSelection()
{
    ComposeRig rig;
    QVERIFY(rig.show());
    type(rig.body, QStringLiteral("başla SEÇİLİ bitir"));
    QTextCursor c = rig.body->textCursor();
    // "başla " fills positions 0 to 5, and the six letters of "SEÇİLİ" fill 6 to 11, so 6 to 12
    // selects exactly that word.
    c.setPosition(6);
    c.setPosition(12, QTextCursor::KeepAnchor);
    rig.body->setTextCursor(c);
    // The clipboard also holds the text "düz", so the result shows that HTML wins when it
    // converts. The script and the remote image must leave nothing behind.
    QVERIFY(pasteByKeys(rig, QStringLiteral("<p><b>kalın</b> <script>x()</script><img src='https://uzak/a.png'>yeni</p>"), QStringLiteral("düz")));
    QCOMPARE(bodyText(rig), QStringLiteral("başla kalın[bold] yeni bitir¶"));
    // The paste starts at 6 and "kalın yeni" is ten characters long, so the caret belongs at 16,
    // right behind it.
    QCOMPARE(rig.body->textCursor().position(), 6 + 10);
    QVERIFY(!rig.body->textCursor().hasSelection());
    // One undo takes the whole paste back.
    QTest::keyClick(rig.body, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(rig.body->toPlainText(), QStringLiteral("başla SEÇİLİ bitir"));
}

void TestComposeBody::pasteWithoutConvertibleHtmlTakesTheText()
{
    ComposeRig rig;
    QVERIFY(rig.show());
    // An image alone converts to nothing, so the plain text beside it is used instead.
    QVERIFY(pasteByKeys(rig, QStringLiteral("<img src='https://uzak/a.png'>"), QStringLiteral("resim metni")));
    QTRY_COMPARE(rig.body->toPlainText(), QStringLiteral("resim metni"));
    // With no HTML on the clipboard the tags are ordinary characters and must stay readable as
    // typed. The text lands at the caret, behind the first paste.
    QVERIFY(pasteByKeys(rig, QString(), QStringLiteral(" <b>düz</b>")));
    QCOMPARE(bodyText(rig), QStringLiteral("resim metni <b>düz</b>¶"));
}

void TestComposeBody::linkQuestionLinksTheSelection()
{
    ComposeRig rig;
    QVERIFY(rig.show());
    type(rig.body, QStringLiteral("site burada"));
    QTest::keyClick(rig.body, Qt::Key_Home);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(rig.body, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(rig.body, Qt::Key_K, Qt::ControlModifier);
    QLineEdit *field = nullptr;
    // The lookup sits inside the retried condition, so each attempt searches again until the
    // question has opened and its field has the focus. Typing before that could go astray.
    QTRY_VERIFY((field = rig.window.findChild<QLineEdit *>(QStringLiteral("link-address"))) && field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("javascript:alert(1)"));
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(rig.window.findChild<QWidget *>(QStringLiteral("link-error"))->isVisible()); // refused in the question
    // The question stayed open after the refusal, so the same field is used again, and new input
    // must hide the error.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("ornek.com"));
    QVERIFY(!rig.window.findChild<QWidget *>(QStringLiteral("link-error"))->isVisible());
    QVERIFY(!rig.toolbar->button(QStringLiteral("link"))->isChecked()); // not in a link yet
    rig.screenshot(QStringLiteral("compose_link_question"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY(!WindowOverlay::topOf(&rig.window));
    QTRY_COMPARE(bodyText(rig), QStringLiteral("site[link=https://ornek.com] burada¶"));
    QVERIFY(rig.body->hasFocus());
    QVERIFY(rig.toolbar->button(QStringLiteral("link"))->isChecked());
    // Asked again at the link, the address is there, and "Bağlantıyı kaldır" takes it away.
    QTest::keyClick(rig.body, Qt::Key_K, Qt::ControlModifier);
    // Looked up again because the earlier pointer belongs to the first question, which has closed.
    QTRY_VERIFY((field = rig.window.findChild<QLineEdit *>(QStringLiteral("link-address"))));
    QCOMPARE(field->text(), QStringLiteral("https://ornek.com"));
    QTest::mouseClick(rig.window.findChild<QPushButton *>(QStringLiteral("link_remove")), Qt::LeftButton);
    QTRY_COMPARE(bodyText(rig), QStringLiteral("site burada¶"));
}

void TestComposeBody::menusSetSizeColourAndHeading()
{
    ComposeRig rig;
    QVERIFY(rig.show());
    type(rig.body, QStringLiteral("başlık"));
    QMenu *heading = rig.toolbar->openMenu(QStringLiteral("heading"));
    QCOMPARE(heading->actions().size(), 4);
    heading->actions().at(2)->trigger();
    QCOMPARE(rig.toolbar->button(QStringLiteral("heading"))->text(), QStringLiteral("Başlık 2"));
    // Selects the whole word for the size and colour, which are formats of a run. The heading
    // needed no selection, as it belongs to the line.
    QTest::keyClick(rig.body, Qt::Key_Home, Qt::ShiftModifier);
    QMenu *size = rig.toolbar->openMenu(QStringLiteral("font-size"));
    size->actions().at(2)->trigger(); // Büyük
    QMenu *color = rig.toolbar->openMenu(QStringLiteral("text-color"));
    QTest::mouseClick(color->findChild<QToolButton *>(QStringLiteral("rich-swatch-0")), Qt::LeftButton);
    // The document keeps the colour with its alpha first, #FFD93025, while the mail output below
    // writes it as #d93025.
    QCOMPARE(bodyText(rig), QStringLiteral("başlık[color=#FFD93025;size=18]¶[header=2]"));
    QVERIFY(rig.toolbar->button(QStringLiteral("text-color"))->property("set").toBool());
    QCOMPARE(documentToEmailHtml(rig.controller->delta()),
             QStringLiteral("<h2><span style=\"color: #d93025; font-size: 18px\">başlık</span></h2>"));
    // Choosing no colour and the normal size must remove the attributes, not store default values,
    // so only the heading is left.
    rig.toolbar->openMenu(QStringLiteral("text-color"))->findChild<QAction *>(QStringLiteral("rich-color-none"))->trigger();
    rig.toolbar->openMenu(QStringLiteral("font-size"))->actions().at(1)->trigger(); // Normal
    QCOMPARE(bodyText(rig), QStringLiteral("başlık¶[header=2]"));
}

// The row names also become part of the screenshot file names through currentDataTag, so renaming
// a row renames its pictures.
void TestComposeBody::screenshots_data()
{
    QTest::addColumn<Brightness>("brightness");
    QTest::newRow("light") << Brightness::light;
    QTest::newRow("dark") << Brightness::dark;
}

void TestComposeBody::screenshots()
{
    QFETCH(Brightness, brightness);
    ComposeRig rig(brightness);
    QVERIFY(rig.show());
    rig.screenshot(QStringLiteral("compose_empty_") + QString::fromLatin1(QTest::currentDataTag()));
    rig.controller->restore({});
    QVERIFY(pasteByKeys(rig,
                        QStringLiteral("<h1>Haftalık rapor</h1><p>Merhaba ekip, bu haftanın <b>öne çıkanları</b> aşağıda. "
                                       "<span style='color:#c00000'>Teslim tarihi</span> <span style='background:yellow'>cuma</span>; "
                                       "ayrıntılar <a href='https://ornek.com/rapor'>raporda</a>.</p>"
                                       "<ol><li>Satış <i>yüzde 12</i> arttı</li><li>Yeni müşteriler<ul><li>Ankara</li><li>İzmir</li></ul></li></ol>"
                                       "<blockquote>Müşteri memnuniyeti hedefin üstünde.</blockquote><p style='text-align:center'><s>Eski plan</s> "
                                       "yeni plan</p><p>Saygılarımla,<br>Ayşe</p>")));
    QTextCursor c = rig.body->textCursor();
    // Position 3 is inside "Haftalık", so the picture shows the toolbar as it stands for a
    // heading.
    c.setPosition(3);
    rig.body->setTextCursor(c); // in the heading
    rig.screenshot(QStringLiteral("compose_formatted_") + QString::fromLatin1(QTest::currentDataTag()));
    // Switched while open: the toolbar's icons and the link colour follow.
    applyTheme(&rig.window, buildTheme(brightness == Brightness::light ? Brightness::dark : Brightness::light));
    // The tag names the theme the test began with, so compose_switched_light shows the dark theme.
    // The narrow picture below is taken in the switched theme too.
    rig.screenshot(QStringLiteral("compose_switched_") + QString::fromLatin1(QTest::currentDataTag()));
    // Narrow: the toolbar wraps onto more rows.
    rig.window.resize(420, 460);
    // Buttons are at least 34 high, so two rows need 68 or more. The check is retried because the
    // new layout may come only after the resize has been processed.
    QTRY_VERIFY(rig.toolbar->height() > 50);
    rig.screenshot(QStringLiteral("compose_narrow_") + QString::fromLatin1(QTest::currentDataTag()));
}

// Supplies main() with the application object the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestComposeBody)
#include "test_ui_compose_body.moc"
