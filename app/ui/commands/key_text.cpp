#include "ui/commands/key_text.h"

#include <QStringList>

namespace {

// The key without its modifiers, by Qt's portable name (its native names are translated: "Sil",
// "Çıkış", "Giriş"), except the delete key written out ("Del") and the main Enter key, which Qt
// calls "Return".
QString bareKeyName(Qt::Key key)
{
    switch (key) {
    case Qt::Key_Delete:
        return QStringLiteral("Delete");
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("Enter");
    case Qt::Key_Escape:
        return QStringLiteral("Esc");
    default:
        return QKeySequence(key).toString(QKeySequence::PortableText);
    }
}

} // namespace

QString keyText(const QKeySequence &keys)
{
    QStringList combinations;
    for (int i = 0; i < keys.count(); ++i) {
        const QKeyCombination combination = keys[i];
        const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
        QString text;
        if (modifiers & Qt::ControlModifier)
            text += QStringLiteral("Ctrl+");
        if (modifiers & Qt::AltModifier)
            text += QStringLiteral("Alt+");
        if (modifiers & Qt::ShiftModifier)
            text += QStringLiteral("Shift+");
        if (modifiers & Qt::MetaModifier)
            text += QStringLiteral("Meta+");
        combinations.append(text + bareKeyName(combination.key()));
    }
    return combinations.join(QStringLiteral(", "));
}
