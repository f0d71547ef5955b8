/*
 * Checks the project's sources against the layer graph and for names that would collide in a unity
 * build, and tests the checkers themselves on small inputs. The project tests read the tree under
 * TOLVI_SOURCE_DIR and pass when the returned list is empty; otherwise its lines become the
 * failure text. The other tests write a tree into a temporary folder, or take a source text from a
 * data row, and compare the results. Most comparisons are exact, so a new wording of a checker's
 * message has to be followed here.
 */
#include "layer_check.h"
#include "unity_check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates the folders of the path first, since QFile::open does not. QVERIFY returns from this
// helper only: after a failed open the test counts as failed, but its caller runs on.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(text);
}

} // namespace

class TestLayers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The project itself: every include of app/ and host/ follows app/layers.txt.
    void projectFollowsTheLayers()
    {
        const QString root = QStringLiteral(TOLVI_SOURCE_DIR);
        const LayerGraph graph = readLayerGraph(root + QStringLiteral("/app/layers.txt"));
        // Fails here when the graph was not read, before the comparison that depends on it.
        QVERIFY(graph.layers.contains(QStringLiteral("core")));
        const QStringList violations = layerViolations(root, graph);
        QVERIFY2(violations.isEmpty(), qPrintable(violations.join(u'\n')));
    }

    // The checker on a small tree of its own: what it must find and what it must let pass.
    void checkerFindsWhatRunsAgainstTheGraph_data()
    {
        // Each row adds one file to the tree that the test function builds. `found` is the single
        // line expected; an empty one means that the file must pass.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("found");
        QTest::newRow("upwards") << "app/net/smtp/client.cpp" << QByteArray("#include \"mail/recipient.h\"\n")
                                 << "app/net/smtp/client.cpp:1: net must not include \"mail/recipient.h\" (mail is not below net)";
        // The forbidden include stands on the second line, so this row also fixes the line number
        // in the report. html and net both build on core, but neither builds on the other.
        QTest::newRow("sideways") << "app/html/dom.cpp" << QByteArray("#include <QString>\n#include \"net/x.h\"\n")
                                  << "app/html/dom.cpp:2: html must not include \"net/x.h\" (net is not below html)";
        QTest::newRow("test support") << "app/core/a.h" << QByteArray("#include \"support/wait.h\"\n")
                                      << "app/core/a.h:1: \"support/wait.h\" is not in a layer of app/";
        QTest::newRow("no sibling") << "app/mail/a.cpp" << QByteArray("#include \"missing.h\"\n")
                                    << "app/mail/a.cpp:1: \"missing.h\" is no file of this folder";
        // The graph has an entry for host, yet an include that starts with host/ is refused, even
        // from host itself.
        QTest::newRow("host upwards") << "host/main.cpp" << QByteArray("#include \"host/other.h\"\n")
                                      << "host/main.cpp:1: \"host/other.h\" is not in a layer of app/";
        // This file includes nothing: the folder alone is the violation, reported without a line
        // number.
        QTest::newRow("unknown folder") << "app/extra/a.h" << QByteArray("\n")
                                        << "app/extra: a folder that layers.txt does not name";
        // mail names only net and html, so core/a.h is allowed through them. The space in `#
        // include` and a .moc name without a file beside it must not lead to a report.
        QTest::newRow("below, transitively") << "app/mail/b.cpp" << QByteArray("#include \"core/a.h\"\n# include \"net/n.h\"\n#include \"b.moc\"\n") << "";
        // Both spellings of c.h lead to the file that is written for each row; build_config.h is
        // not in the tree and must pass all the same.
        QTest::newRow("own layer and sibling") << "app/mail/c.cpp" << QByteArray("#include \"mail/c.h\"\n#include \"c.h\"\n#include \"build_config.h\"\n") << "";
        QTest::newRow("host below") << "host/main.cpp" << QByteArray("#include \"mail/c.h\"\n") << "";
    }
    void checkerFindsWhatRunsAgainstTheGraph()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(QString, found);
        QTemporaryDir dir;
        const QString root = dir.path();
        // Each layer names only layers listed above it. Below mail are net, html and core; below
        // host are those three and mail.
        writeFile(root + QStringLiteral("/app/layers.txt"), "# comment\ncore:\nhtml: core\nnet: core\nmail: net html\nhost: mail\n");
        writeFile(root + QStringLiteral("/app/mail/c.h"), "#pragma once\n");
        writeFile(root + QStringLiteral("/app/core/a.h"), "#pragma once\n");
        // Written last, because the "test support" row replaces app/core/a.h, which the line above
        // has just written.
        writeFile(root + "/" + file, text);
        const LayerGraph graph = readLayerGraph(root + QStringLiteral("/app/layers.txt"));
        QVERIFY(graph.errors.isEmpty());
        const QStringList violations = layerViolations(root, graph);
        QCOMPARE(violations, found.isEmpty() ? QStringList() : QStringList{found});
    }

    // core names store one line too early, which gives the one error. The line of store is still
    // read after it, so core ends up below store.
    void graphRefusesALayerNotListedAbove()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("layers.txt")), "core: store\nstore: core\n");
        const LayerGraph graph = readLayerGraph(dir.filePath(QStringLiteral("layers.txt")));
        QCOMPARE(graph.errors.size(), 1);
        QVERIFY(graph.errors.first().contains(QStringLiteral("core builds on store, not listed above it")));
        QVERIFY(graph.below.value(QStringLiteral("store")).contains(QStringLiteral("core")));
    }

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
        // The member n and the variable local sit inside inner braces and must stay out, and so
        // must the default argument `quick = false`, which looks like a variable.
        QTest::newRow("anonymous namespace")
            << QByteArray("namespace {\nconstexpr int kLimit = 3;\nconst QString kGone = QStringLiteral(\"x\");\n"
                          "struct Batch {\n    int n = 0;\n};\nusing Rows = QList<int>;\n"
                          "[[noreturn]] void badShape()\n{\n    int local = 1;\n}\n"
                          "QString printable(const QString &text, bool quick = false) { return text; }\n}\n")
            << QStringList{"Batch", "Rows", "badShape", "kGone", "kLimit", "printable"};
        QTest::newRow("static and constants at file scope")
            << QByteArray("namespace mail {\nconst int kDay = 1;\n}\nstatic bool isDigit(QChar c) { return c.isDigit(); }\n"
                          "constexpr qint64 kDayMs{86400000};\nQString shared(int a) { return {}; }\n")
            << QStringList{"isDigit", "kDay", "kDayMs"};
        QTest::newRow("comments and literals")
            << QByteArray("namespace {\n// int kInComment = 1;\n/* void hidden() {} */\nconst char *kText = \"{ int kInString = 2; }\";\n"
                          "const char kBrace = '{';\nconst char *kRaw = R\"x(namespace { int kInRaw = 3; })x\";\nint after = 4;\n}\n")
            << QStringList{"after", "kBrace", "kRaw", "kText"};
        // With its body cut to "{}", the class ends in `QObject {};`, which has the shape of a
        // variable definition. Only Blocker may be found.
        QTest::newRow("a class and its base")
            << QByteArray("namespace {\nclass Blocker : public QObject {\npublic:\n    int n = 0;\n};\n}\n")
            << QStringList{"Blocker"};
        QTest::newRow("named namespace only") << QByteArray("namespace net {\nvoid send() {}\nstruct Reply {};\n}\n")
                                              << QStringList{};
    }
    void fileLocalNamesOfASource()
    {
        QFETCH(QByteArray, source);
        QFETCH(QStringList, names);
        QStringList found = fileLocalNames(QString::fromUtf8(source)).values();
        found.sort();
        QCOMPARE(found, names);
    }

    // A name shared within a layer is reported, across layers or with one side built alone not.
    void clashesAreLookedForWithinALayer()
    {
        QTemporaryDir dir;
        const QString app = dir.path() + QStringLiteral("/app");
        writeFile(app + QStringLiteral("/ui/list/row.cpp"), "namespace {\nconstexpr int kPadding = 4;\n}\n");
        writeFile(app + QStringLiteral("/ui/sidebar/item.cpp"), "namespace {\nconstexpr int kPadding = 6;\n}\n");
        writeFile(app + QStringLiteral("/store/db.cpp"), "namespace {\nconstexpr int kPadding = 6;\n}\n");
        writeFile(app + QStringLiteral("/unity_alone.txt"), "# comment\n");
        QCOMPARE(unityClashes(dir.path()), QStringList{"ui: kPadding in ui/list/row.cpp, ui/sidebar/item.cpp"});

        // The text from # on is dropped, which leaves the path of item.cpp. Without that file only
        // row.cpp defines kPadding in ui, so nothing clashes.
        writeFile(app + QStringLiteral("/unity_alone.txt"), "ui/sidebar/item.cpp   # kPadding\n");
        QCOMPARE(unityClashes(dir.path()), QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "test_layers.moc"
