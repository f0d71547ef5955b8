/*
 * Table-driven checks of four functions that reduce mail bodies to plain text: HTML to text,
 * white-space normalizing, a one-line snippet, and a trimmed text without quoted history. Qt Test
 * runs a _data slot first to fill named rows of input and expected output; the slot of the same
 * name then runs once per row, calls the function and compares the exact string. Limits are pinned
 * by rows on both sides of them, so a change of one character in a limit fails a row. A last test
 * without rows feeds the same functions very large inputs.
 */
#include "mail/mail_text.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestMailText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The pairing goes by name alone: htmlToText_data() feeds htmlToText(). Renaming one without
    // the other leaves the test without its rows, and QFETCH then finds no data.
    void htmlToText_data();
    void htmlToText();
    void normalizeText_data();
    void normalizeText();
    void makeSnippet_data();
    void makeSnippet();
    void trimForAi_data();
    void trimForAi();
    void hostileInput();
};

void TestMailText::htmlToText_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");

    // The address before the repeated letters is 18 characters long, so 101 letters bring it to
    // exactly 119, and one more makes 120. These are the two sides of the length limit tested
    // below.
    const QString link119 = u"https://ornek.com/"_s + u"a"_s.repeated(119 - 18);
    const QString link120 = link119 + u"b"_s;

    QTest::newRow("list items on their own lines")
        << u"<p>Liste:</p><ul><li>Bir</li><li>İki <b>kalın</b></li></ul>"_s << u"Liste:\n\n• Bir\n\n• İki kalın"_s;
    // Cells of one row are joined by a blank and each row ends its line. Text straight after the
    // table is set off by an empty line, unlike text after a heading or section, which only starts
    // a new line.
    QTest::newRow("table cells separated by blanks")
        << u"<table><tr><td>A</td><td>B</td></tr><tr><th>C</th><td>D</td></tr></table>Son"_s << u"A B\nC D\n\nSon"_s;
    QTest::newRow("link address after its text")
        << u"<a href=\"https://ornek.com/x\">tıkla</a> lütfen"_s << u"tıkla (https://ornek.com/x) lütfen"_s;
    // The address is left out when the link's text already contains it, not only when the two are
    // equal: here the text has "Adres: " in front.
    QTest::newRow("link whose text is its address")
        << u"<a href=\"https://ornek.com\">Adres: https://ornek.com</a>"_s << u"Adres: https://ornek.com"_s;
    QTest::newRow("link of 119 characters") << u"<a href=\"%1\">x</a>"_s.arg(link119) << u"x (%1)"_s.arg(link119);
    // One character longer than the row before, and the address is dropped while the link's text
    // stays.
    QTest::newRow("link of 120 characters") << u"<a href=\"%1\">x</a>"_s.arg(link120) << u"x"_s;
    QTest::newRow("mailto link") << u"<a href=\"mailto:ali@ornek.com\">Ali</a>"_s << u"Ali"_s;
    QTest::newRow("anchor without address") << u"<a name=top>Başa</a>"_s << u"Başa"_s;
    // The second style and title stand inside the body, so leaving out the head alone would not
    // pass this row.
    QTest::newRow("style, script, head and title dropped")
        << u"<html><head><title>Başlık</title><style>p{color:red}</style><meta charset=utf-8></head>"
           "<body><script>alert('x')</script><p>Metin</p><style>.x{}</style><title>t2</title></body></html>"_s
        << u"Metin"_s;
    QTest::newRow("many empty lines between paragraphs become one")
        << u"<p>Bir</p><br><br><br><br><p>İki</p><div></div><div></div><div>Üç</div>"_s << u"Bir\n\nİki\n\nÜç"_s;
    // The paragraphs alone decide the result: one line feed between them, however many the source
    // has. An empty line appears only when the markup asks for one, as the br elements do in the
    // row above.
    QTest::newRow("line feeds of the source are only white space")
        << u"<p>Bir</p>\n\n\n\n<p>İki</p>"_s << u"Bir\nİki"_s;
    QTest::newRow("line breaks") << u"Satır 1<br>Satır 2<br/><br>Satır 3"_s << u"Satır 1\nSatır 2\n\nSatır 3"_s;
    QTest::newRow("white space of the source collapses")
        << u"<p>  çok\n\t boşluk&nbsp;&nbsp;var </p>"_s << u"çok boşluk var"_s;
    QTest::newRow("headings, quotes and sections end lines")
        << u"<h1>Başlık</h1><blockquote>alıntı</blockquote><section>bölüm</section>son"_s
        << u"Başlık\nalıntı\nbölüm\nson"_s;
    QTest::newRow("comments give nothing") << u"a<!-- gizli -->b"_s << u"ab"_s;
    // 304 is U+0130 and x15F is U+015F. The decoded "<tr>" has to come out as text, so references
    // must not be decoded before the tags are recognized.
    QTest::newRow("character references decoded") << u"&lt;tr&gt; &amp; &#304;&#x15F;"_s << u"<tr> & İş"_s;
    QTest::newRow("plain text input") << u"Merhaba   dünya"_s << u"Merhaba dünya"_s;
    QTest::newRow("frameset document has no body") << u"<frameset><frame src=a></frameset>"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestMailText::htmlToText()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    // The leading :: is needed: inside the class the plain name finds the slot, which takes no
    // arguments and hides the function under test.
    QCOMPARE(::htmlToText(html), text);
}

void TestMailText::normalizeText_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("crlf pairs") << u"a\r\nb\r\n\r\nc"_s << u"a\nb\n\nc"_s;
    // Only the pair CR LF becomes a line feed. A CR on its own is neither a line end nor a blank
    // to collapse, so the blanks around it stay too.
    QTest::newRow("lone carriage return stays") << u"a\rb \r c"_s << u"a\rb \r c"_s;
    QTest::newRow("blanks, tabs and no-break spaces") << u"a \t\u00a0 b\t\tc"_s << u"a b c"_s;
    QTest::newRow("blanks around line feeds") << u"a   \n   b \n\n c"_s << u"a\nb\n\nc"_s;
    QTest::newRow("three or more line feeds") << u"a\n\n\n\nb\n\n\nc"_s << u"a\n\nb\n\nc"_s;
    // Blanks next to line feeds have to go before runs of line feeds are shortened. Otherwise
    // these four line feeds, parted by blanks, would not be seen as one run and would not shrink
    // to two.
    QTest::newRow("blank lines with blanks") << u"a\n \n\t\n \u00a0 \nb"_s << u"a\n\nb"_s;
    QTest::newRow("ends trimmed") << u" \n\t a b \n \r\n"_s << u"a b"_s;
    // Collapsing covers the blank, the tab and the no-break space; U+2003 between letters is left
    // as it is.
    QTest::newRow("other spaces kept inside") << u"a\u2003b"_s << u"a\u2003b"_s;
    QTest::newRow("only white space") << u" \n\n \t"_s << QString();
}

void TestMailText::normalizeText()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QCOMPARE(::normalizeText(input), output);
}

void TestMailText::makeSnippet_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("snippet");

    const QString a220 = u"a"_s.repeated(220);
    QTest::newRow("lines joined, empty ones skipped") << u"  Bir \n\n\tİki  \r\n Üç"_s << u"Bir İki Üç"_s;
    // Quoted lines are passed over, not taken as the end: the reply below them still becomes the
    // snippet.
    QTest::newRow("quoted first line skipped") << u"> eski metin\n>> daha eski\nYeni yanıt"_s << u"Yeni yanıt"_s;
    QTest::newRow("only quoted lines") << u"> a\n  > b\n"_s << QString();
    // An attribution line ends the snippet. It and all that follows are dropped, even lines
    // without a quote mark, such as "eski" in the next row.
    QTest::newRow("english attribution")
        << u"Teşekkürler.\nOn Mon, 3 Jun 2024, Ali <ali@ornek.com> wrote:\n> eski"_s << u"Teşekkürler."_s;
    QTest::newRow("turkish attribution with date")
        << u"Tamam.\n12.03.2024 14:05 tarihinde Ali şunu yazdı:\neski"_s << u"Tamam."_s;
    QTest::newRow("short date") << u"Evet\n1/2/24 Ali wrote\neski"_s << u"Evet"_s;
    QTest::newRow("german attribution") << u"Ja\nAm Montag hat Ali geschrieben, er schrieb\nalt"_s << u"Ja"_s;
    QTest::newRow("french attribution") << u"Oui\nLe lundi, Ali a écrit:\nvieux"_s << u"Oui"_s;
    // A year needs more than one digit: "1/2/24" in the row above starts an attribution, "1/2/3"
    // is ordinary text and is joined to the next line.
    QTest::newRow("date with one-digit year is no attribution") << u"1/2/3 wrote\nx"_s << u"1/2/3 wrote x"_s;
    QTest::newRow("attribution word not at the end") << u"On time\nwe wrote it"_s << u"On time we wrote it"_s;
    QTest::newRow("lower-case attribution is text") << u"on Monday Ali wrote:\nx"_s << u"on Monday Ali wrote: x"_s;
    QTest::newRow("signature delimiter") << u"Merhaba\n-- \nAli Veli\nTel"_s << u"Merhaba"_s;
    QTest::newRow("two dashes inside a line") << u"a -- b\nc"_s << u"a -- b c"_s;
    QTest::newRow("220 characters uncut") << a220 << a220;
    QTest::newRow("221 characters cut") << a220 + u"b"_s << a220 + u"…"_s;
    // The limit counts the joining blanks: 100 + 1 + 100 + 1 + 18 = 220, then the ellipsis.
    QTest::newRow("joined lines over the limit") << (u"b"_s.repeated(100) + u"\n"_s).repeated(5)
                                                 << (u"b"_s.repeated(100) + u" "_s + u"b"_s.repeated(100) + u" "_s
                                                     + u"b"_s.repeated(18) + u"…"_s);
    // The emoji takes two UTF-16 units, at 219 and 220. A cut after 220 units would keep only its
    // first half, so the snippet stops at 219.
    QTest::newRow("cut never splits a surrogate pair")
        << u"a"_s.repeated(219) + u"😀b"_s << u"a"_s.repeated(219) + u"…"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestMailText::makeSnippet()
{
    QFETCH(QString, body);
    QFETCH(QString, snippet);
    QCOMPARE(::makeSnippet(body), snippet);
}

void TestMailText::trimForAi_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("result");

    const QString x49 = u"x"_s.repeated(49);
    const QString x79 = u"x"_s.repeated(79);
    const QString x80 = u"x"_s.repeated(80);
    const QString long100 = u"y"_s.repeated(100);
    // A marker cuts only when it starts past offset 80. The line feed counts: 49 letters put
    // "Kimden" at 50, 79 at 80, and 80 at 81, the first offset that cuts.
    QTest::newRow("Kimden at 50 is kept") << x49 + u"\nKimden: Ali\neski"_s << 1500 << x49 + u"\nKimden: Ali\neski"_s;
    QTest::newRow("Kimden at 80 is kept") << x79 + u"\nKimden: Ali\neski"_s << 1500 << x79 + u"\nKimden: Ali\neski"_s;
    QTest::newRow("Kimden at 81 is cut") << x80 + u"\nKimden: Ali\neski"_s << 1500 << x80;
    // The "From:" line stands at 9 + 100 + 1 = 110, far enough to cut by itself, yet a text that
    // opens with a quote is kept whole.
    QTest::newRow("quoted start keeps everything")
        << u"> alıntı\n"_s + long100 + u"\nFrom: ali@ornek.com\neski"_s << 5000
        << u"> alıntı\n"_s + long100 + u"\nFrom: ali@ornek.com\neski"_s;
    QTest::newRow("quoted line") << long100 + u"\n> eski"_s << 5000 << long100;
    QTest::newRow("outlook separator") << long100 + u"\n\n-----Original Message-----\nFrom: a"_s << 5000 << long100;
    QTest::newRow("turkish separator") << long100 + u"\n-----Orijinal İleti-----\n"_s << 5000 << long100;
    QTest::newRow("english attribution") << long100 + u"\nOn Mon, Ali wrote:\n> x"_s << 5000 << long100;
    QTest::newRow("turkish attribution")
        << long100 + u"\n3 Haz 2024 14:05 tarihinde Ali <a@b.c> şunu yazdı:\nx"_s << 5000 << long100;
    QTest::newRow("From: without a value") << long100 + u"\nFrom: \nson"_s << 5000 << long100 + u"\nFrom: \nson"_s;
    QTest::newRow("On without wrote:") << long100 + u"\nOn wrote:\nOn Monday we wrote"_s << 5000
                                       << long100 + u"\nOn wrote:\nOn Monday we wrote"_s;
    QTest::newRow("marker inside a line") << long100 + u" From: a\nb"_s << 5000 << long100 + u" From: a\nb"_s;
    QTest::newRow("trimmed") << u"  \n metin \n "_s << 10 << u"metin"_s;
    // The maximum counts the text without the ellipsis, so a cut result is one character longer
    // than max.
    QTest::newRow("cut to max") << u"abcdef"_s << 3 << u"abc…"_s;
    QTest::newRow("exactly max") << u"abc"_s << 3 << u"abc"_s;
    QTest::newRow("cut never splits a surrogate pair") << u"ab😀c"_s << 3 << u"ab…"_s;
    // A negative maximum acts as zero: nothing of the text is left, only the ellipsis.
    QTest::newRow("negative max") << u"abc"_s << -1 << u"…"_s;
}

void TestMailText::trimForAi()
{
    QFETCH(QString, text);
    QFETCH(int, max);
    QFETCH(QString, result);
    QCOMPARE(::trimForAi(text, max), result);
}

// Input shapes that make naive patterns quadratic; the results must still be right.
void TestMailText::hostileInput()
{
    const QString longLine = u"Uzun "_s.repeated(200000) + u"wrote"_s; // one line of a megabyte
    // "Uzun " has five characters, so 44 of them fill the 220 exactly. The line ends in "wrote"
    // but opens like no attribution, so it has to count as text.
    QCOMPARE(::makeSnippet(longLine), u"Uzun "_s.repeated(44) + u"…"_s);
    QCOMPARE(::trimForAi(longLine, 1500).size(), 1501);
    QCOMPARE(::normalizeText(u" \t "_s.repeated(300000) + u"a"_s), u"a"_s);

    const QString blankLines = u"\n"_s.repeated(100000) + u" \n"_s.repeated(100000) + u"son"_s;
    QCOMPARE(::makeSnippet(blankLines), u"son"_s);
    QCOMPARE(::normalizeText(blankLines), u"son"_s);
    QCOMPARE(::trimForAi(blankLines, 10), u"son"_s);

    // A line that almost matches every history marker, many times over.
    const QString nearMisses = u"On x tarihinde y From: "_s.repeated(50000);
    QCOMPARE(::trimForAi(u"a"_s.repeated(100) + u"\n"_s + nearMisses, 50).size(), 51);
    // Every word is a full date, so an attribution could begin at each of them, but no attribution
    // word follows. The line stays text and is cut to 220 characters and the ellipsis.
    QCOMPARE(::makeSnippet(u"12/12/1212 "_s.repeated(100000)).size(), 221);

    // None of the elements is closed, so the parser meets 100000 openings in a row. Counting the
    // letters shows that no text is lost.
    QCOMPARE(::htmlToText(u"<div>x"_s.repeated(100000)).count(u'x'), 100000);
    QCOMPARE(::htmlToText(u"<li>x"_s.repeated(100000)).count(u'•'), 100000);
    QCOMPARE(::htmlToText(u"<a href=\"http://a.b/c\">x"_s.repeated(20000)).count(u"(http://a.b/"), 20000);
}

// Runs the slots under a QCoreApplication, so no display is needed. The .moc file has to be
// included after the class because a class with Q_OBJECT is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestMailText)
#include "test_mail_text.moc"
