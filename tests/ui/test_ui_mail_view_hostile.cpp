// Outside mail that asks the body views for unbounded work: the remote-image scan of
// prepareHtml against its pattern and on the unclosed tags that made the pattern quadratic;
// images sized from their headers before any decode; large plain bodies built on the pool and
// laid out in short slices, with no block longer than the layout can take in one. (The hostile
// shapes of HTML on the web engine, and remote images held to the pixel budget there, are in
// test_ui_mail_web.)
#include "render/block_split.h"
#include "render/layout_bounds.h"
#include "support/test_images.h"
#include "ui/mail_view/linkified_text.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/mail_view/mail_text_document.h"
#include "ui/mail_view/prepare_html.h"

#include <QMimeData>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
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

int longestBlock(const QTextDocument &doc)
{
    int longest = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        longest = std::max(longest, block.length() - 1);
    return longest;
}

// What a copy of the whole view carries.
QString copiedAll(MailTextView &view)
{
    view.selectAll();
    const std::unique_ptr<QMimeData> copied(view.createMimeDataFromSelection());
    return copied->text();
}

QUrl dataUrl(const QByteArray &bytes)
{
    return QUrl(u"data:image/png;base64,"_s + QString::fromLatin1(bytes.toBase64()));
}

QImage resourceOf(MailTextDocument &doc, const QUrl &url)
{
    return doc.resource(QTextDocument::ImageResource, url).value<QImage>();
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

    // The pixel budget holds against what the headers claim, before any decode: claims past it
    // are refused undecoded, and a decode that fails gives its share back.
    void imagesSizedFromTheirHeadersFirst()
    {
        MailTextDocument doc;
        doc.setDecodeElsewhere(true);
        QSignalSpy wanted(&doc, &MailTextDocument::decodeWanted);
        const QUrl first = dataUrl(pngClaiming({4096, 4096}));
        const QUrl second = dataUrl(pngClaiming({4096, 4095}));
        const QUrl third = dataUrl(pngClaiming({4096, 4094}));
        QCOMPARE(resourceOf(doc, first).pixel(0, 0), qRgb(238, 240, 243)); // the placeholder
        QCOMPARE(resourceOf(doc, second).pixel(0, 0), qRgb(238, 240, 243));
        QCOMPARE(qAlpha(resourceOf(doc, third).pixel(0, 0)), 0); // refused: the empty image
        QCOMPARE(wanted.count(), 2);
        QCOMPARE(resourceOf(doc, first).size(), QSize(1, 1)); // asked for once

        doc.addDecodedImage(first, QImage()); // the claim had no pixels behind it
        QCOMPARE(qAlpha(resourceOf(doc, first).pixel(0, 0)), 0);
        QCOMPARE(resourceOf(doc, dataUrl(pngClaiming({4000, 4000}))).pixel(0, 0), qRgb(238, 240, 243));
        QCOMPARE(wanted.count(), 3);
        // A header no decoder reads is refused without being asked for.
        QCOMPARE(qAlpha(resourceOf(doc, dataUrl("\x89PNG garbage")).pixel(0, 0)), 0);
        QCOMPARE(wanted.count(), 3);
    }

    // A large plain body is built on the pool (the card is empty meanwhile) and laid out in
    // slices of blocks the layout takes quickly; what the view holds and what is copied are the
    // mail's.
    void largeBodiesLaidOutInSlices_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("one line of address characters") << QString(1'500'000, u'a') + u'@';
        QTest::newRow("long lines and a link") << (u"satır "_s.repeated(2'000) + u"www.ornek.com.tr\n"_s).repeated(40);
    }

    void largeBodiesLaidOutInSlices()
    {
        QFETCH(QString, text);
        MailHtmlEngine engine;
        LinkifiedText view;
        view.setPool(engine.pool());
        view.resize(600, 400);
        view.show();
        QSignalSpy shown(&view, &MailTextView::shown);
        view.setText(text);
        QVERIFY(view.isPreparing());
        QVERIFY(view.document()->characterCount() < 10);
        QVERIFY(shown.wait(60'000));
        QVERIFY(view.lastLayoutSlices() > 1);
        QVERIFY(longestBlock(*view.document()) <= layoutbounds::kMaxBlockLength);
        QVERIFY(view.document()->characterCount() < text.size() * 1.02 + 100);
        QVERIFY(view.sizeHint().height() > 400);
        QCOMPARE(view.plainText(), text);
        QCOMPARE(copiedAll(view), text);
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
        QCOMPARE(copiedAll(view), text);
    }
};

QTEST_MAIN(TestUiMailViewHostile)
#include "test_ui_mail_view_hostile.moc"
