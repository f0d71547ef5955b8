#pragma once
#include "discovery/mail_provider.h"

#include <QFrame>
#include <QString>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The small views the account wizard is made of.
namespace wizard_parts {

// A rounded box with an icon and a text: an error (error container colours) or an info notice.
class Notice : public QFrame {
public:
    Notice(bool error, QWidget *parent = nullptr);
    void setText(const QString &text);
    QLabel *label() const { return text_; }

private:
    QLabel *icon_;
    QLabel *text_;
};

// "Yakında" on a small rounded badge.
QLabel *soonBadge(const QString &key, QWidget *parent);
// A label in the given type size and weight, plain text, wrapped.
QLabel *textLabel(const QString &text, int pixelSize, int weight, QWidget *parent, bool muted = false);
// A preset's icon in its colour.
QLabel *presetIcon(MailProvider provider, int size, QWidget *parent);
// A text field with a label above it and an icon in front; objectName key.
QLineEdit *labelledField(QVBoxLayout *layout, const QString &label, const QString &icon, const QString &key,
                         QWidget *parent);
// A preset's tile of the providers step.
QAbstractButton *providerTile(MailProvider provider, bool soon, QWidget *parent);
// A chip of the start step: the preset's icon (when given), its text and a "Yakında" badge keyed
// soonKey (none when empty).
QAbstractButton *chipButton(const QString &key, const QString &text, std::optional<MailProvider> provider,
                            const QString &soonKey, QWidget *parent);
// A numbered step card of the Gmail guide; the action goes under its text.
QFrame *stepCard(int number, const QString &title, const QString &text, QWidget *action, QWidget *parent);

} // namespace wizard_parts
