/*
 * Tests the search for file-local names, first on the project's own tree and then on source texts
 * and a small temporary tree. fileLocalNames is checked on single texts, where the data rows give
 * the names it must find and, by leaving them out, those it must not. unityClashes is checked on
 * whole folders, as it also depends on the layer of a file and on unity_alone.txt.
 */
#include "unity_check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The check ends only this helper when the file cannot be opened; the calling test is marked as
// failed and goes on.
void writeSource(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(text);
}

} // namespace

class TestUnityNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The project itself: no two sources of one layer's unity build keep the same name to
    // themselves (rename one, or list it in app/unity_alone.txt with the reason).
    void projectUnityBuildsShareNoFileLocalName()
    {
        const QStringList clashes = unityClashes(QStringLiteral(TOLVI_SOURCE_DIR));
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(u'\n')));
    }

    void fileLocalNamesOfASource_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("anonymous namespace")
            << QByteArray("namespace {\nconstexpr int kLimit = 3;\nconst QString kGone = QStringLiteral(\"x\");\n"
                          "struct Batch {\n    int n = 0;\n};\nusing Rows = QList<int>;\n"
                          "[[noreturn]] void badShape()\n{\n    int local = 1;\n}\n"
                          "QString printable(const QString &text, bool quick = false) { return text; }\n}\n")
            << QStringList{"Batch", "Rows", "badShape", "kGone", "kLimit", "printable"};
        // kDay counts although its namespace has a name, since a const at namespace scope has
        // internal linkage. shared is an ordinary function that other sources can see, so it is
        // left out.
        QTest::newRow("static and constants at file scope")
            << QByteArray("namespace mail {\nconst int kDay = 1;\n}\nstatic bool isDigit(QChar c) { return c.isDigit(); }\n"
                          "constexpr qint64 kDayMs{86400000};\nQString shared(int a) { return {}; }\n")
            << QStringList{"isDigit", "kDay", "kDayMs"};
        // The lone brace in kBrace and the braces in the raw string would upset the brace count if
        // literals were read as code. Finding `after` shows that the count is still right behind
        // them.
        QTest::newRow("comments and literals")
            << QByteArray("namespace {\n// int kInComment = 1;\n/* void hidden() {} */\nconst char *kText = \"{ int kInString = 2; }\";\n"
                          "const char kBrace = '{';\nconst char *kRaw = R\"x(namespace { int kInRaw = 3; })x\";\nint after = 4;\n}\n")
            << QStringList{"after", "kBrace", "kRaw", "kText"};
        QTest::newRow("named namespace only") << QByteArray("namespace net {\nvoid send() {}\nstruct Reply {};\n}\n")
                                              << QStringList{};
    }
    void fileLocalNamesOfASource()
    {
        QFETCH(QByteArray, source);
        QFETCH(QStringList, names);
        // A QSet has no fixed order. Sorting puts capitals before small letters, so the expected
        // lists must be written that way: Batch, Rows, badShape.
        QStringList found = fileLocalNames(QString::fromUtf8(source)).values();
        found.sort();
        QCOMPARE(found, names);
    }

    // A name shared within a layer is reported, across layers or with one side built alone not.
    void clashesAreLookedForWithinALayer()
    {
        QTemporaryDir dir;
        const QString app = dir.path() + QStringLiteral("/app");
        writeSource(app + QStringLiteral("/ui/list/row.cpp"), "namespace {\nconstexpr int kPadding = 4;\n}\n");
        writeSource(app + QStringLiteral("/ui/sidebar/item.cpp"), "namespace {\nconstexpr int kPadding = 6;\n}\n");
        writeSource(app + QStringLiteral("/store/db.cpp"), "namespace {\nconstexpr int kPadding = 6;\n}\n");
        writeSource(app + QStringLiteral("/unity_alone.txt"), "# comment\n");
        // store/db.cpp uses the same name but belongs to another layer, so it is not in the line.
        // The values 4 and 6 play no part.
        QCOMPARE(unityClashes(dir.path()), QStringList{"ui: kPadding in ui/list/row.cpp, ui/sidebar/item.cpp"});

        writeSource(app + QStringLiteral("/unity_alone.txt"), "ui/sidebar/item.cpp   # kPadding\n");
        QCOMPARE(unityClashes(dir.path()), QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestUnityNames)
#include "test_unity_names.moc"
