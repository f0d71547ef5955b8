#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>

// A PNG of one colour, as an inline image or attachment of a test mail.
QByteArray pngBytes(QSize size, QColor colour);
// A PNG whose header claims the size, with hardly any pixel data: a few bytes that a decoder
// would take for a canvas of that size.
QByteArray pngClaiming(QSize size);
