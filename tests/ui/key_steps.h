/*
 * Plays a string of words as key clicks on one widget, left to right: each word gives up its
 * modifier prefixes, is looked up in a fixed table and is clicked.
 */
#pragma once
// Keys for the screen tests' tables, written as words: "Down Down S+End C+Space Enter" (S+ holds
// Shift, C+ Ctrl).
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTest>

inline void pressKeys(QWidget *widget, const QString &steps)
{
    static const QHash<QString, Qt::Key> keys{
        {QStringLiteral("Up"), Qt::Key_Up},         {QStringLiteral("Down"), Qt::Key_Down},
        {QStringLiteral("Left"), Qt::Key_Left},     {QStringLiteral("Right"), Qt::Key_Right},
        {QStringLiteral("Home"), Qt::Key_Home},     {QStringLiteral("End"), Qt::Key_End},
        {QStringLiteral("PgUp"), Qt::Key_PageUp},   {QStringLiteral("PgDn"), Qt::Key_PageDown},
        {QStringLiteral("Space"), Qt::Key_Space},   {QStringLiteral("Enter"), Qt::Key_Return},
    };
    for (QString step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        Qt::KeyboardModifiers mods;
        // Shift is taken off before Ctrl, so both together are written "S+C+End"; "C+S+End" leaves
        // "S+End", which the table lacks.
        if (step.startsWith(QLatin1String("S+"))) {
            mods |= Qt::ShiftModifier;
            step.remove(0, 2);
        }
        if (step.startsWith(QLatin1String("C+"))) {
            mods |= Qt::ControlModifier;
            step.remove(0, 2);
        }
        // Returns from this function alone: the keys before an unknown word were already sent.
        QVERIFY2(keys.contains(step), qPrintable(step));
        QTest::keyClick(widget, keys.value(step), mods);
    }
}
