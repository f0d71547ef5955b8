#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>

// A PNG of one colour, as an inline image or attachment of a test mail.
QByteArray pngBytes(QSize size, QColor colour);
