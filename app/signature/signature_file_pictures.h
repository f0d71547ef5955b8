#pragma once
#include "core/export.h"

#include <QString>
#include <QStringList>

// An imported signature file with the pictures beside it taken in: an exported .htm points at
// its pictures by relative addresses ("Imzam_files/image001.png"); each such picture inside the
// file's folder (or a folder below it) is read, shrunk within the limits of an inserted image
// and written into the HTML as a data URI. What could not be taken in is named, one entry a
// file: its name, " (", why, ")". Synchronous: run it off the GUI thread.
struct SignatureFilePictures {
    QString html;
    QStringList missed;
    int embedded = 0;
};

// At most this many pictures are taken in; the others are named as missed.
inline constexpr int kSignatureFileMaxPictures = 16;

TOLVI_EXPORT SignatureFilePictures embedSignatureFilePictures(const QString &html, const QString &folder);
