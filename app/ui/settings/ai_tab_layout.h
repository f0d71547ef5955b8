#pragma once
// The frame that the AI, sender rules and shortcuts sections share: their margins, spacing and
// the labels of their texts.
#include <QMargins>
#include <QString>

class QLabel;
class QWidget;

inline constexpr int kSettingsTabSpacing = 12;
QMargins settingsTabMargins();
// A wrapped plain text, its accessible name the text itself.
QLabel *settingsText(const QString &text, QWidget *parent, const char *name);
// The label above a field, its buddy the field.
QLabel *settingsFieldLabel(const QString &text, QWidget *field, QWidget *parent);
