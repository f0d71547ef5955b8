#include "layer_check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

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
        QVERIFY(graph.layers.contains(QStringLiteral("core")));
        const QStringList violations = layerViolations(root, graph);
        QVERIFY2(violations.isEmpty(), qPrintable(violations.join(u'\n')));
    }

    // The checker on a small tree of its own: what it must find and what it must let pass.
    void checkerFindsWhatRunsAgainstTheGraph_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("found");
        QTest::newRow("upwards") << "app/net/smtp/client.cpp" << QByteArray("#include \"mail/recipient.h\"\n")
                                 << "app/net/smtp/client.cpp:1: net must not include \"mail/recipient.h\" (mail is not below net)";
        QTest::newRow("sideways") << "app/html/dom.cpp" << QByteArray("#include <QString>\n#include \"net/x.h\"\n")
                                  << "app/html/dom.cpp:2: html must not include \"net/x.h\" (net is not below html)";
        QTest::newRow("test support") << "app/core/a.h" << QByteArray("#include \"support/wait.h\"\n")
                                      << "app/core/a.h:1: \"support/wait.h\" is not in a layer of app/";
        QTest::newRow("no sibling") << "app/mail/a.cpp" << QByteArray("#include \"missing.h\"\n")
                                    << "app/mail/a.cpp:1: \"missing.h\" is no file of this folder";
        QTest::newRow("host upwards") << "host/main.cpp" << QByteArray("#include \"host/other.h\"\n")
                                      << "host/main.cpp:1: \"host/other.h\" is not in a layer of app/";
        QTest::newRow("unknown folder") << "app/extra/a.h" << QByteArray("\n")
                                        << "app/extra: a folder that layers.txt does not name";
        QTest::newRow("below, transitively") << "app/mail/b.cpp" << QByteArray("#include \"core/a.h\"\n# include \"net/n.h\"\n#include \"b.moc\"\n") << "";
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
        writeFile(root + QStringLiteral("/app/layers.txt"), "# comment\ncore:\nhtml: core\nnet: core\nmail: net html\nhost: mail\n");
        writeFile(root + QStringLiteral("/app/mail/c.h"), "#pragma once\n");
        writeFile(root + QStringLiteral("/app/core/a.h"), "#pragma once\n");
        writeFile(root + "/" + file, text);
        const LayerGraph graph = readLayerGraph(root + QStringLiteral("/app/layers.txt"));
        QVERIFY(graph.errors.isEmpty());
        const QStringList violations = layerViolations(root, graph);
        QCOMPARE(violations, found.isEmpty() ? QStringList() : QStringList{found});
    }

    void graphRefusesALayerNotListedAbove()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("layers.txt")), "core: store\nstore: core\n");
        const LayerGraph graph = readLayerGraph(dir.filePath(QStringLiteral("layers.txt")));
        QCOMPARE(graph.errors.size(), 1);
        QVERIFY(graph.errors.first().contains(QStringLiteral("core builds on store, not listed above it")));
        QVERIFY(graph.below.value(QStringLiteral("store")).contains(QStringLiteral("core")));
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "test_layers.moc"
