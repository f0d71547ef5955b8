#pragma once
#include "core/export.h"

class QLabel;
class QWidget;

// A label of outside text in the reader's column, plain text that the user can select and copy
// with the mouse. No Tab stop: the keyboard reaches the column's controls, and copies the whole
// column with its command.
TOLVI_EXPORT QLabel *readerTextLabel(QWidget *parent, int px, int weight = 400, bool wrap = true);
