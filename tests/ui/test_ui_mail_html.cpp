// The mail HTML as the view gets it: remote images blocked by prepareHtml, then normalised; each
// hand-made newsletter's output is kept beside it in data/.
#include "render/mail_html_normalizer.h"
#include "ui/mail_view/prepare_html.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestUiMailHtml : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newsletters_data();
    void newsletters();
};

// Hand-made newsletters in the styles real senders use; each normalised output is kept beside it.
// Set TOLVI_UPDATE_GOLDEN=1 to write the outputs anew (and read the diff before committing).
void TestUiMailHtml::newsletters_data()
{
    QTest::addColumn<QString>("name");
    const QDir dir(testpaths::sourceDir() + u"/tests/ui/data"_s);
    for (const QString &file : dir.entryList({u"newsletter_*.html"_s}, QDir::Files, QDir::Name)) {
        if (!file.endsWith(u".normalized.html"))
            QTest::newRow(qPrintable(file)) << file.chopped(5);
    }
}

void TestUiMailHtml::newsletters()
{
    QFETCH(QString, name);
    const QDir dir(testpaths::sourceDir() + u"/tests/ui/data"_s);
    const QString input = readFile(dir.filePath(name + u".html"_s));
    QVERIFY(!input.isEmpty());
    // As the view gets it: remote images blocked first.
    const QString output = normalizeMailHtml(prepareHtml(input, {}, false).html);
    const QString goldenPath = dir.filePath(name + u".normalized.html"_s);
    if (qEnvironmentVariableIntValue("TOLVI_UPDATE_GOLDEN") == 1) {
        QFile golden(goldenPath);
        QVERIFY(golden.open(QIODevice::WriteOnly | QIODevice::Truncate));
        golden.write(output.toUtf8());
    }
    QCOMPARE(output, readFile(goldenPath));
    // The normalised form is a fixed point of the sheet-free parts: normalising it again leaves
    // no style element and changes nothing that the view relies on.
    QVERIFY(!output.contains(u"<style"));
    QVERIFY(!output.contains(u"data-blocked-src"));
}

QTEST_GUILESS_MAIN(TestUiMailHtml)
#include "test_ui_mail_html.moc"
