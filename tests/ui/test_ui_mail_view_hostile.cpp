// Outside mail that asks the body views for unbounded work: the remote-image scan of
// prepareHtml against its pattern and on the unclosed tags that made the pattern quadratic, and
// the documents the views build from hostile tables and words, checked by what bounds their
// layout (table nesting, grid cells, longest run) and by the text they keep.
#include "render/layout_bounds.h"
#include "ui/mail_view/linkified_text.h"
#include "ui/mail_view/mail_document_builder.h"
#include "ui/mail_view/mail_text_document.h"
#include "ui/mail_view/prepare_html.h"
#include "ui/mail_view/text_document_fit.h"

#include <QMimeData>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The pattern the remote-image scan follows, as a regular expression: the reference for small
// inputs.
QString referenceBlocked(const QString &html, int &blocked)
{
    static const QRegularExpression remoteImage(u"(<img(?![A-Za-z0-9_])[^>]*?)\\ssrc\\s*=\\s*([\"'])https?://"_s,
                                                QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    for (auto it = remoteImage.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(html).sliced(last, m.capturedStart() - last);
        out += m.captured(1) + u" data-blocked-src="_s + m.captured(2) + u"https://"_s;
        last = m.capturedEnd();
        ++blocked;
    }
    out += QStringView(html).sliced(last);
    return out;
}

int tableDepth(QTextFrame *frame)
{
    int deepest = 0;
    for (QTextFrame *child : frame->childFrames())
        deepest = std::max(deepest, tableDepth(child) + (qobject_cast<QTextTable *>(child) ? 1 : 0));
    return deepest;
}

qint64 gridCells(QTextFrame *frame)
{
    qint64 cells = 0;
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(child))
            cells += qint64(table->rows()) * table->columns();
        cells += gridCells(child);
    }
    return cells;
}

qsizetype longestRun(const QString &text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = (c == layoutbounds::kBreak || c.isSpace()) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

MailDocumentPtr documentOf(const QString &html)
{
    return buildMailDocument(fitForTextDocument(html, FitOptions()), MailDocumentSetup(), nullptr);
}

} // namespace

class TestUiMailViewHostile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Random markup of the pieces the pattern turns on blocks what the pattern blocks.
    void remoteImagesFollowThePattern()
    {
        const QStringList pieces{u"<img"_s, u"<IMG"_s, u"<imgx"_s, u" "_s,  u"\t"_s, u"src"_s,  u"SRC"_s,
                                 u"="_s,    u"\""_s,   u"'"_s,     u">"_s,  u"a"_s,  u"http://"_s, u"HTTPS://"_s,
                                 u"http:/"_s, u"_"_s,  u"ş"_s};
        QRandomGenerator random(11);
        for (int i = 0; i < 5000; ++i) {
            QString html;
            const int length = random.bounded(1, 16);
            for (int k = 0; k < length; ++k)
                html += pieces[random.bounded(int(pieces.size()))];
            int expectedCount = 0;
            const QString expected = referenceBlocked(html, expectedCount);
            const PreparedHtml got = prepareHtml(html, {}, false);
            QCOMPARE(got.html, expected);
            QCOMPARE(got.blocked, expectedCount);
        }
    }

    void hostileImageTags_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("blocked");
        const QString remote = u"<img src=\"http://a.example/p.png\">"_s;
        QTest::newRow("unclosed img tags") << u"<img "_s.repeated(80'000) << 0;
        QTest::newRow("unclosed tags, then a remote one") << u"<img "_s.repeated(80'000) + remote << 1;
        QTest::newRow("sources without quotes") << u"<img"_s + u" src="_s.repeated(100'000) << 0;
        QTest::newRow("many remote images") << remote.repeated(20'000) << 20'000;
    }

    void hostileImageTags()
    {
        QFETCH(QString, html);
        QFETCH(int, blocked);
        const PreparedHtml got = prepareHtml(html, {}, false);
        QCOMPARE(got.blocked, blocked);
        QCOMPARE(got.html.count(u"data-blocked-src"_s), blocked);
        // Each ' src="http://' became ' data-blocked-src="https://', 14 characters more.
        QCOMPARE(got.html.size(), html.size() + 14 * qsizetype(blocked));
    }

    void hostileDocuments_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text"); // in the document's text

        QTest::newRow("tables twenty deep")
            << u"<table><tr><td>"_s.repeated(20) + u"en içteki"_s + u"</td></tr></table>"_s.repeated(20) << u"en içteki"_s;
        QTest::newRow("800 cells of huge spans")
            << u"<table>"_s + u"<tr><td colspan=65535>hücre</td></tr>"_s.repeated(800) + u"</table>"_s << u"hücre"_s;
        QTest::newRow("one long word") << u"<p>"_s + QString(500'000, u'w') + u"</p>"_s << QString(150, u'w');
        QTest::newRow("long word in a cell") << u"<table><tr><td>"_s + QString(100'000, u'h') + u"</td></tr></table>"_s
                                             << QString(150, u'h');
    }

    void hostileDocuments()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        const MailDocumentPtr doc = documentOf(html);
        QVERIFY(tableDepth(doc->rootFrame()) <= layoutbounds::kMaxTableDepth);
        QVERIFY(gridCells(doc->rootFrame()) <= layoutbounds::kMaxTableCells);
        const QString plain = doc->toPlainText();
        QVERIFY(longestRun(plain) <= layoutbounds::kMaxUnbrokenRun);
        QVERIFY(plain.contains(text));
        // Memory follows the input: the text and a break for every run of the limit.
        QVERIFY(doc->characterCount() < html.size() + html.size() / layoutbounds::kMaxUnbrokenRun + 1000);
    }

    // The plain-text view breaks runs for layout only: what it holds and what is copied are the
    // mail's own text.
    void plainTextBreaksForLayoutOnly()
    {
        const QString text = u"Bakın "_s + QString(300'000, u'k') + u" www.ornek.com.tr/"_s + QString(1000, u'y');
        LinkifiedText view;
        view.setText(text);
        QCOMPARE(view.text(), text);
        QVERIFY(longestRun(view.document()->toPlainText()) <= layoutbounds::kMaxUnbrokenRun);
        QCOMPARE(view.plainText(), text);
        view.selectAll();
        const std::unique_ptr<QMimeData> copied(view.createMimeDataFromSelection());
        QCOMPARE(copied->text(), text);
    }
};

QTEST_MAIN(TestUiMailViewHostile)
#include "test_ui_mail_view_hostile.moc"
