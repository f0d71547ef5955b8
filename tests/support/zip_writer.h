#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// Small ZIP archives built in memory for tests: Office and OpenDocument fixtures, archives that
// inflate far beyond what they store. Programs that use it link libzip themselves.
namespace testzip {

struct Entry {
    QString name;    // a name ending in "/" is a folder entry
    QByteArray data;
    bool stored = false; // true: no compression
};

// The bytes of a ZIP archive holding the entries in the given order. Throws on failure.
QByteArray make(const QList<Entry> &entries);

} // namespace testzip
