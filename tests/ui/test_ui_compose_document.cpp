// The body's document read and written as inserts: round trips of every attribute, inserts in
// the middle of a line, one undo step per insert or restore.

#include "compose_rig.h"
#include "ui/compose/delta_document.h"
#include "ui/compose/mail_output.h"

#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace {

// A line's attributes sit on the newline that ends it, not on its text, so the fixtures give
// headings, lists and alignment to this insert.
const QString nl = QStringLiteral("\n");

// Every attribute the body knows, nested lists of both kinds among them.
Delta richFixture()
{
    using namespace delta;
    // Nine lines come out of this: block 0 is the heading, 2 to 4 are the list items, and 7 is
    // empty, made by the leading break of the last insert. The list test finds its items by these
    // numbers, so a line added above them breaks it.
    return {
        {QStringLiteral("Başlık"), {}},
        {nl, attrs({{header(), 1}})},
        {QStringLiteral("Kalın"), attrs({{bold(), true}})},
        {QStringLiteral(" düz "), {}},
        {QStringLiteral("eğik altı çizili"), attrs({{italic(), true}, {underline(), true}})},
        {QStringLiteral(" "), {}},
        {QStringLiteral("çizik"), attrs({{strike(), true}})},
        {QStringLiteral(" "), {}},
        {QStringLiteral("bağlantı"), attrs({{link(), QStringLiteral("https://ornek.com/yol")}})},
        {QStringLiteral(" "), {}},
        {QStringLiteral("kırmızı"), attrs({{color(), QStringLiteral("#FFFF0000")}, {background(), QStringLiteral("#80FFFF00")}})},
        {QStringLiteral(" "), {}},
        {QStringLiteral("büyük"), attrs({{size(), 24}})},
        {nl, attrs({{align(), QStringLiteral("center")}})},
        {QStringLiteral("bir"), {}},
        {nl, attrs({{list(), QStringLiteral("ordered")}})},
        {QStringLiteral("iç"), {}},
        {nl, attrs({{list(), QStringLiteral("bullet")}, {indent(), 1}})},
        {QStringLiteral("iki"), {}},
        {nl, attrs({{list(), QStringLiteral("ordered")}})},
        {QStringLiteral("alıntı"), {}},
        {nl, attrs({{blockquote(), true}})},
        {QStringLiteral("girintili"), {}},
        {nl, attrs({{indent(), 2}, {align(), QStringLiteral("right")}})},
        {QStringLiteral("\nson\n"), {}},
    };
}

} // namespace

// QTest keeps data columns as variants, so Delta is registered here, at global scope and ahead of
// addColumn.
Q_DECLARE_METATYPE(Delta)

class TestComposeDocument : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrips_data();
    void roundTrips();
    void listNumberingContinuesAfterNestedItems();
    void insertInTheMiddleOfALine();
    void insertAndRestoreAreOneUndoStep();
    void unsafeValuesDoNotEnterTheDocument();
};

void TestComposeDocument::roundTrips_data()
{
    QTest::addColumn<Delta>("ops");
    QTest::newRow("every attribute") << richFixture();
    QTest::newRow("one empty line") << Delta{{nl, {}}};
    // One insert with several breaks: the first ends "a", the next two must come back as two empty
    // lines.
    QTest::newRow("empty lines between") << Delta{{QStringLiteral("a\n\n\nb\n"), {}}};
    // Neighbouring items of different kinds must not be joined into one list.
    QTest::newRow("two lists in a row")
        << Delta{{QStringLiteral("a"), {}}, {nl, attrs({{delta::list(), QStringLiteral("bullet")}})},
                 {QStringLiteral("b"), {}}, {nl, attrs({{delta::list(), QStringLiteral("ordered")}})}};
    QTest::newRow("deep list") << Delta{{QStringLiteral("d"), {}}, {nl, attrs({{delta::list(), QStringLiteral("bullet")}, {delta::indent(), 8}})}};
}

void TestComposeDocument::roundTrips()
{
    QFETCH(Delta, ops);
    QTextDocument doc;
    restoreDocument(doc, ops);
    QCOMPARE(deltaText(deltaFromDocument(doc)), deltaText(ops));
    // And the mail written from the document is the one written from the inserts.
    QCOMPARE(documentToEmailHtml(deltaFromDocument(doc)), documentToEmailHtml(ops));
}

void TestComposeDocument::listNumberingContinuesAfterNestedItems()
{
    QTextDocument doc;
    restoreDocument(doc, richFixture());
    const QTextBlock one = doc.findBlockByNumber(2);
    const QTextBlock two = doc.findBlockByNumber(4);
    // Checked first because textList() is null outside a list: two nulls would compare equal
    // below, and itemNumber would then be called through a null pointer.
    QVERIFY(one.textList());
    QCOMPARE(one.textList(), two.textList());
    // itemNumber counts from zero, so 1 means second item. Had "iki" started a list of its own, it
    // would be 0 here.
    QCOMPARE(two.textList()->itemNumber(two), 1);
    QVERIFY(doc.findBlockByNumber(3).textList() != one.textList());
}

void TestComposeDocument::insertInTheMiddleOfALine()
{
    using namespace delta;
    QTextDocument doc;
    restoreDocument(doc, {{QStringLiteral("abcd"), {}}, {nl, attrs({{header(), 2}})}});
    QTextCursor cursor(&doc);
    cursor.setPosition(2);
    cursor.setPosition(3, QTextCursor::KeepAnchor); // "c" replaced
    // The selection leaves "ab" before it and "d" after it. X joins "ab", the break ends that
    // line, and Y lands in front of "d".
    insertDelta(cursor, {{QStringLiteral("X"), attrs({{bold(), true}})}, {nl, attrs({{list(), QStringLiteral("bullet")}})}, {QStringLiteral("Y"), {}}});
    // The line up to the break takes the insert's line attributes, the rest keeps the heading.
    QCOMPARE(deltaText(deltaFromDocument(doc)), QStringLiteral("abX[bold]¶[list=bullet]Yd¶[header=2]"));
    // The cursor ends right behind the insert: X, the break and Y take one position each, so 2
    // becomes 5.
    QCOMPARE(cursor.position(), 2 + 3);
}

void TestComposeDocument::insertAndRestoreAreOneUndoStep()
{
    QTextDocument doc;
    restoreDocument(doc, {{QStringLiteral("önce\n"), {}}});
    const QString before = deltaText(deltaFromDocument(doc));
    QTextCursor cursor(&doc);
    cursor.movePosition(QTextCursor::End);
    insertDelta(cursor, richFixture());
    // Without this check an insert that did nothing would pass the undo comparison below.
    QVERIFY(deltaText(deltaFromDocument(doc)) != before);
    doc.undo();
    QCOMPARE(deltaText(deltaFromDocument(doc)), before);
    // A restore goes onto the undo stack instead of clearing it, so one undo brings the earlier
    // text back.
    restoreDocument(doc, richFixture());
    doc.undo();
    QCOMPARE(deltaText(deltaFromDocument(doc)), before);
}

void TestComposeDocument::unsafeValuesDoNotEnterTheDocument()
{
    using namespace delta;
    QTextDocument doc;
    // A script link, a word that is no colour and an oversized font: each attribute is dropped,
    // while the text itself stays.
    restoreDocument(doc, {{QStringLiteral("x"), attrs({{link(), QStringLiteral("javascript:alert(1)")}, {color(), QStringLiteral("kırmızımsı")}, {size(), 900}})},
                          {nl, {}}});
    QCOMPARE(deltaText(deltaFromDocument(doc)), QStringLiteral("x¶"));
}

// The test class is declared in this source file, so moc's output has to be included after it.
QTEST_MAIN(TestComposeDocument)
#include "test_ui_compose_document.moc"
