#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// The layer graph of app/layers.txt: each layer with every layer it may include (its own
// dependencies and theirs).
struct LayerGraph {
    QStringList layers; // in file order
    QHash<QString, QSet<QString>> below;
    QStringList errors; // lines that do not parse or name a layer not listed above them
};

LayerGraph readLayerGraph(const QString &file);

// Every include of root/app/<layer>/… and root/host/… that the graph does not allow, one line
// each ("<file>:<line>: <what>"), and every folder of app/ that the graph does not name.
QStringList layerViolations(const QString &root, const LayerGraph &graph);
