/*
 * Checks that the quoted includes under app/ and host/ point only to the including file's own
 * layer or to layers below it. readLayerGraph turns the layer list into a set of permitted layers
 * for each layer; layerViolations then walks the source folders and passes each file through
 * checkTree to checkFile. Problems are appended to one list of readable lines, beginning with
 * those found in the layer list itself, and an empty list means that the rules hold.
 */
#include "layer_check.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

LayerGraph readLayerGraph(const QString &file)
{
    LayerGraph graph;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        graph.errors << QStringLiteral("cannot read ") + file;
        return graph;
    }
    // Names are lower-case letters only; a digit, a dash or a capital before the colon makes the
    // line an error.
    static const QRegularExpression line(QStringLiteral("^([a-z]+):(.*)$"));
    int number = 0;
    while (!in.atEnd()) {
        ++number;
        const QString text = QString::fromUtf8(in.readLine()).trimmed();
        if (text.isEmpty() || text.startsWith(u'#'))
            continue;
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch()) {
            graph.errors << QStringLiteral("%1:%2: not a layer line").arg(file).arg(number);
            continue;
        }
        const QString layer = m.captured(1);
        QSet<QString> below;
        for (const QString &dep : m.captured(2).split(u' ', Qt::SkipEmptyParts)) {
            // A layer may only build on layers listed above it. This rules out cycles, and a layer
            // naming itself is an error too.
            if (!graph.below.contains(dep)) {
                graph.errors << QStringLiteral("%1:%2: %3 builds on %4, not listed above it").arg(file).arg(number).arg(layer, dep);
                continue;
            }
            // The set includes indirect layers: with "core:", "import: core" and "ui: import", ui
            // gets import and core. One pass is enough because the set of dep was complete when
            // its own line was read.
            below.insert(dep);
            below.unite(graph.below.value(dep));
        }
        graph.layers << layer;
        graph.below.insert(layer, below);
    }
    return graph;
}

namespace {

void checkFile(const QString &root, const QString &path, const QString &layer, const LayerGraph &graph,
               QStringList &out)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        out << path + QStringLiteral(": cannot read");
        return;
    }
    // Angle-bracket includes are not matched and so not checked. The match works line by line, so
    // an include inside a block comment still counts.
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""));
    const QString shown = QDir(root).relativeFilePath(path);
    const QDir own = QFileInfo(path).dir();
    int number = 0;
    while (!in.atEnd()) {
        ++number;
        const QRegularExpressionMatch m = include.match(QString::fromUtf8(in.readLine()));
        if (!m.hasMatch())
            continue;
        const QString name = m.captured(1);
        const QString where = QStringLiteral("%1:%2: ").arg(shown).arg(number);
        const qsizetype slash = name.indexOf(u'/');
        if (slash < 0) {
            // A file beside this one, the generated build settings or a moc file.
            if (!own.exists(name) && name != QLatin1String("build_config.h") && !name.endsWith(QLatin1String(".moc")))
                out << where + QStringLiteral("\"%1\" is no file of this folder").arg(name);
            continue;
        }
        // The first piece of the path names the layer: "import/message_rebuild.h" belongs to
        // import.
        const QString target = name.left(slash);
        // host is refused as a target even for files in host/, which reach each other by bare file
        // name.
        if (!graph.below.contains(target) || target == QLatin1String("host"))
            out << where + QStringLiteral("\"%1\" is not in a layer of app/").arg(name);
        else if (target != layer && !graph.below.value(layer).contains(target))
            out << where + QStringLiteral("%1 must not include \"%2\" (%3 is not below %1)").arg(layer, name, target);
    }
}

void checkTree(const QString &root, const QString &folder, const QString &layer, const LayerGraph &graph,
               QStringList &out)
{
    QDirIterator it(folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    // The iterator promises no order; sorting keeps the report the same on every machine.
    files.sort();
    for (const QString &file : files)
        checkFile(root, file, layer, graph, out);
}

} // namespace

QStringList layerViolations(const QString &root, const LayerGraph &graph)
{
    QStringList out = graph.errors;
    const QDir app(root + QStringLiteral("/app"));
    for (const QString &folder : app.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // An empty folder left behind in a work tree is not part of the project (git keeps none).
        if (!QDirIterator(app.filePath(folder), QDir::Files, QDirIterator::Subdirectories).hasNext())
            continue;
        if (!graph.below.contains(folder) || folder == QLatin1String("host")) {
            out << QStringLiteral("app/%1: a folder that layers.txt does not name").arg(folder);
            continue;
        }
        checkTree(root, app.filePath(folder), folder, graph, out);
    }
    // host/ lies beside app/, so the loop above doesn't reach it. A project without that folder is
    // accepted.
    if (QDir(root + QStringLiteral("/host")).exists())
        checkTree(root, root + QStringLiteral("/host"), QStringLiteral("host"), graph, out);
    return out;
}
