// RTF attachments: code pages of hexadecimal escapes, Unicode escapes with their fallback
// characters, skipped groups and control symbols.

#include "extract/attachment_text.h"

#include <QTest>

using namespace AttachmentText;

// Checks the RTF reader at two levels. plainText() compares the direct output of rtf() with each
// table row, including trailing line breaks, while throughExtract() sends bytes through extract(),
// where blank lines are also tidied. Most rows isolate one rule, so a failing row name points to
// the rule that broke. The rows are raw string literals where possible, because RTF is full of
// backslashes.
class TestAttachmentTextRtf : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void plainText_data()
    {
        QTest::addColumn<QString>("rtf");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Turkish code page")
            << R"({\rtf1\ansi\ansicpg1254\deff0{\fonttbl{\f0\fnil\fcharset162 Calibri;}}{\*\generator Riched20 10.0.19041;})"
               R"(\viewkind4\uc1 \pard\f0\fs22 G\'fcnayd\'fdn \u351?ehir\par ikinci sat\'fdr\par})"
            << QStringLiteral("Günaydın şehir\nikinci satır\n");
        // The escape fd is ı in code page 1254 above but ý here, which shows that the code page
        // was really applied.
        QTest::newRow("default code page 1252") << R"({\rtf1\ansi G\'fcnayd\'fdn \'93t\'fdrnak\'94})"
                                                << QStringLiteral("Günaydýn “týrnak”");
        // Two escapes form one character, so bytes must be gathered before they are decoded.
        QTest::newRow("double-byte code page") << R"({\rtf1\ansi\ansicpg932 \'82\'a0\'82\'a2})" << QStringLiteral("あい");
        QTest::newRow("no fallback with uc0") << R"({\uc0 \u351\u287 abc})" << QStringLiteral("şğabc");
        QTest::newRow("hex escapes are fallback characters") << R"({\uc2\u351\'73\'73 son})" << QStringLiteral("ş son");
        // The inner uc0 ends with its group. Back at two, the second escape swallows both a and b;
        // the space before them only ends the control word and is not counted.
        QTest::newRow("uc is kept per group") << R"({\uc2 {\uc0 \u351}\u287 ab})" << QStringLiteral("şğ");
        QTest::newRow("default fallback of one") << R"(\u351?\u305?k)" << QStringLiteral("şık");
        // Negative codes are 16-bit values: adding 65536 gives D83D and DE00 in hexadecimal, which
        // join into one character.
        QTest::newRow("negative codes, surrogate pair") << R"(\u-10179?\u-8704?)" << QStringLiteral("😀");
        QTest::newRow("ignorable group with nested groups") << R"({\rtf1 a{\*\themedata {\x iç}{veri}} b})" << "a b";
        QTest::newRow("tables and pictures skipped")
            << R"({\rtf1{\colortbl;\red0\green0\blue0;}{\stylesheet{\s0 Normal;}}{\pict\pngblip 89504e47}metin})" << "metin";
        // The last control word is pard, not par followed by a d, so it adds no line break.
        QTest::newRow("par, line, tab") << R"(a\par b\line c\tab d\pard e)" << "a\nb\nc\tde";
        QTest::newRow("control symbols") << R"(\{ \} \\ x\~y a\-b)" << QStringLiteral("{ } \\ x\u00a0y ab");
        QTest::newRow("source line breaks are no text") << "{\\rtf1 bir\r\niki\\\nson}" << "biriki\nson";
        // The space ends the control word, then exactly three characters are skipped, leaving b.
        QTest::newRow("binary data skipped") << R"(a\bin3 xyzb)" << "ab";
        QTest::newRow("quotes and dashes") << R"(O\rquote nun \ldblquote s\rdblquote\emdash x)" << QStringLiteral("O’nun “s”—x");
        QTest::newRow("braces removed") << "{{{iç}}}" << QStringLiteral("iç");
    }
    void plainText()
    {
        QFETCH(QString, rtf);
        QFETCH(QString, expected);
        // The local variable rtf hides the function of the same name, so the call needs its
        // namespace.
        QCOMPARE(AttachmentText::rtf(rtf), expected);
    }

    void throughExtract()
    {
        // Three paragraph breaks in a row shrink to a single blank line in the result.
        const QByteArray doc = R"({\rtf1\ansi\ansicpg1254{\fonttbl{\f0 Arial;}}\f0 \'c7al\'fd\'femalar \u351?imdi ba\'felad\'fd\par\par\par Son.})";
        QCOMPARE(extract(QStringLiteral("not.RTF"), QString(), doc), QStringLiteral("Çalışmalar şimdi başladı\n\nSon."));
        // An escape beyond the last code point fails the whole attachment.
        QCOMPARE(extract(QStringLiteral("a.rtf"), QString(), R"({\rtf1 metin \u1114112? burada})"), QString());
    }
};

QTEST_GUILESS_MAIN(TestAttachmentTextRtf)
#include "test_attachment_text_rtf.moc"
