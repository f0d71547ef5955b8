// The Markdown dialect of the AI's answers: the line rules of the blocks and the inline split, as
// tables of cases.
#include "render/markdown_parse.h"

#include <QTest>

namespace {

// One line per block: "p:", "h<level>:", "item<indent>:<marker>:", "code:", "table:" (cells by
// "," and rows by "/"), "rule".
QString describe(const MdBlock &block)
{
    // std::visit needs one overload for each alternative of the block variant and the same return
    // type from all of them, so a new kind of block stops the build here until it gets its own
    // text form.
    struct {
        QString operator()(const MdPara &b) const { return QStringLiteral("p:") + b.text; }
        QString operator()(const MdHeading &b) const { return QStringLiteral("h%1:").arg(b.level) + b.text; }
        QString operator()(const MdItem &b) const
        {
            // The marker is rebuilt from the number with a full stop, so "3)" and "3." both come
            // out as "3." and the cases can't tell the two apart.
            const QString marker = b.number ? QString::number(*b.number) + QLatin1Char('.') : QStringLiteral("•");
            // The text is appended after the arg() calls and not passed through them, so a "%1"
            // inside it would not be taken for a placeholder.
            return QStringLiteral("item%1:%2:").arg(b.indent).arg(marker) + b.text;
        }
        QString operator()(const MdCode &b) const { return QStringLiteral("code:") + b.text; }
        QString operator()(const MdTable &b) const
        {
            QStringList rows;
            // Nothing is escaped, so cells in the cases must hold no comma or slash, or two
            // different tables could read alike.
            for (const QStringList &row : b.rows)
                rows << row.join(QLatin1Char(','));
            return QStringLiteral("table:") + rows.join(QLatin1Char('/'));
        }
        QString operator()(const MdRule &) const { return QStringLiteral("rule"); }
    } visitor;
    return std::visit(visitor, block);
}

QStringList describeAll(const QString &text)
{
    QStringList out;
    for (const MdBlock &block : parseMarkdown(text))
        out << describe(block);
    return out;
}

// Spans joined by " | ": plain text as it is, else flags ("b", "i", "c", "l(<target>)") and ":".
QString describeInline(const QString &text)
{
    // The flags are added in a fixed order, which the expected texts must follow: bold italic is
    // "bi", a bold link "bl(...)".
    QStringList out;
    for (const MdSpan &span : parseInline(text)) {
        QString flags;
        if (span.bold)
            flags += QLatin1Char('b');
        if (span.italic)
            flags += QLatin1Char('i');
        if (span.code)
            flags += QLatin1Char('c');
        if (!span.link.isEmpty())
            flags += QStringLiteral("l(") + span.link + QLatin1Char(')');
        out << (flags.isEmpty() ? span.text : flags + QLatin1Char(':') + span.text);
    }
    // The separator brings its own spaces. In "b:kalın  | bi:eğik" the first blank belongs to the
    // span and the second to the separator.
    return out.join(QStringLiteral(" | "));
}

} // namespace

// QTest runs the private slots as tests and calls the slot with the same name plus "_data" first,
// then the test once for each row.
class TestRenderMarkdownParse : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void blocks_data()
    {
        // The streamed values must match the column types in order. A plain literal is stored as a
        // QString, but the lists have to be spelled out.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("three hashes") << "### Başlık  " << QStringList{"h3:Başlık"};
        QTest::newRow("four hashes, inner spaces") << "####   Dört   " << QStringList{"h4:Dört"};
        // Four levels of heading are known. With a fifth hash the line is a paragraph and keeps
        // its hashes.
        QTest::newRow("five hashes") << "##### Beş" << QStringList{"p:##### Beş"};
        QTest::newRow("hash without space") << "#etiket" << QStringList{"p:#etiket"};
        QTest::newRow("bullet level 1") << "  - alt madde" << QStringList{"item1:•:alt madde"};
        QTest::newRow("bullet star and dot") << "* bir\n• iki" << QStringList{"item0:•:bir", "item0:•:iki"};
        // Two blanks make one indent level, so these ten would give 5, and the level stops at 3.
        QTest::newRow("deep bullet capped") << "          - derin" << QStringList{"item3:•:derin"};
        QTest::newRow("dash without space") << "-madde" << QStringList{"p:-madde"};
        QTest::newRow("number with paren") << "3) üçüncü" << QStringList{"item0:3.:üçüncü"};
        QTest::newRow("number with dot, indented") << "    12. on iki" << QStringList{"item2:12.:on iki"};
        // A line that opens with a year must not turn into a list item. One and two digits are
        // accepted above.
        QTest::newRow("four digits") << "2025. yıl" << QStringList{"p:2025. yıl"};
        QTest::newRow("rules") << "---\n*****\n ___ \n--" << QStringList{"rule", "rule", "rule", "p:--"};
        QTest::newRow("mixed rule") << "-*-" << QStringList{"p:-*-"};
        // The separator row leaves no trace in the rows, cells lose their outer blanks, and the
        // first line without a bar ends the table.
        QTest::newRow("table without separator row")
            << "| Firma | Tutar |\n|:--|--:|\n| Acme |  120 |\nsonra" << QStringList{"table:Firma,Tutar/Acme,120", "p:sonra"};
        QTest::newRow("table rows need only a leading bar")
            << "| a | b |\n|c\n| d |" << QStringList{"table:a,b/c/d"};
        // "|c" above has this same shape but counts as a row because it follows a table row.
        QTest::newRow("one bar is no table") << "|yalnız" << QStringList{"p:|yalnız"};
        // No block comes out at all, not a table with zero rows.
        QTest::newRow("only a separator row") << "|---|:--:|" << QStringList{};
        // Only the blanks at a line's end go. The line break and the indent of the second line
        // stay in the paragraph.
        QTest::newRow("paragraph lines joined, trailing blanks cut")
            << "satır bir  \n  satır iki\n\nyeni" << QStringList{"p:satır bir\n  satır iki", "p:yeni"};
        // The carriage returns must go before lines are judged, or the "\r" line would not count
        // as blank and the paragraph would run on.
        QTest::newRow("CRLF") << "a\r\nb\r\n\r\n# c" << QStringList{"p:a\nb", "h1:c"};
        QTest::newRow("block closes paragraph") << "önce\n- madde\nsonra" << QStringList{"p:önce", "item0:•:madde", "p:sonra"};
        // Block rules are off inside a fence and indents survive. The word after the opening fence
        // is not part of the code text.
        QTest::newRow("closed fence") << "```sql\n## kodda başlık\n  - kodda madde\n```\nsonra"
                                      << QStringList{"code:## kodda başlık\n  - kodda madde", "p:sonra"};
        QTest::newRow("unclosed fence takes the rest") << "metin\n```\n| a | b |\n---" << QStringList{"p:metin", "code:| a | b |\n---"};
        QTest::newRow("empty code") << "```\n```" << QStringList{"code:"};
        QTest::newRow("markup stays text") << "<b>kalın</b> &amp;" << QStringList{"p:<b>kalın</b> &amp;"};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void blocks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(describeAll(text), expected);
    }

    void inlineSpans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "düz metin" << "düz metin";
        QTest::newRow("bold holds italic") << "**kalın *eğik* son**" << "b:kalın  | bi:eğik | b: son";
        QTest::newRow("italic") << "bir *eğik* söz" << "bir  | i:eğik |  söz";
        // A star with a letter or digit on its outer side opens no italic, so products such as
        // this one stay whole.
        QTest::newRow("star inside a word") << "2*3*4" << "2*3*4";
        // The letter test has to know Unicode: with an ASCII one, "ğ" would look like a word
        // boundary and "ı" would become italic.
        QTest::newRow("star after a Turkish letter") << "ağ*ı*" << "ağ*ı*";
        QTest::newRow("stars with spaces") << "a * b * c" << "a * b * c";
        QTest::newRow("unclosed bold") << "**yarım" << "**yarım";
        QTest::newRow("code keeps markup") << "`<b>**kod**</b>`" << "c:<b>**kod**</b>";
        QTest::newRow("bracketed link") << "[portal](https://a.com.tr/p?q=1)" << "l(https://a.com.tr/p?q=1):portal";
        // A target with a scheme that is not accepted leaves the whole source as one plain span,
        // brackets included.
        QTest::newRow("bracketed link, other scheme") << "[tıkla](javascript:alert(1))" << "[tıkla](javascript:alert(1))";
        QTest::newRow("bracketed link, ftp") << "[dosya](ftp://a.com/x)" << "[dosya](ftp://a.com/x)";
        QTest::newRow("bare address, full stop outside") << "Bkz. https://tolvi.com.tr/a." << "Bkz.  | l(https://tolvi.com.tr/a):https://tolvi.com.tr/a | .";
        // Only the run of marks at the end is cut off, as a span of its own. The "?" before "y=1"
        // has more address after it and stays.
        QTest::newRow("bare address, several marks") << "http://a.com/x?y=1!?;" << "l(http://a.com/x?y=1):http://a.com/x?y=1 | !?;";
        QTest::newRow("bare address in parentheses") << "(https://a.com)" << "( | l(https://a.com):https://a.com | )";
        QTest::newRow("bare address stops at angle") << "<https://a.com>" << "< | l(https://a.com):https://a.com | >";
        QTest::newRow("no scheme no link") << "www.tolvi.com.tr ve mailto:a@b.c" << "www.tolvi.com.tr ve mailto:a@b.c";
        QTest::newRow("bold link") << "**[site](https://a.b)**" << "bl(https://a.b):site";
        QTest::newRow("escapes stay text") << "&amp; <i>x</i>" << "&amp; <i>x</i>";
    }

    void inlineSpans()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(describeInline(text), expected);
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class lives in this .cpp.
QTEST_GUILESS_MAIN(TestRenderMarkdownParse)
#include "test_render_markdown_parse.moc"
