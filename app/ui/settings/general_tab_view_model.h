#pragma once
#include "ai/translate_language.h"
#include "core/export.h"
#include "state/state_aspects.h"
#include "ui/compose/compose_mode.h"

#include <QList>
#include <QObject>
#include <QString>

class AppState;
class AutoStart;

// One entry of the send delay's list.
struct UndoDelayChoice {
    int seconds = 0;
    QString label;
    bool operator==(const UndoDelayChoice &) const = default;
};

// One entry of a language list: what it shows and the code it stands for.
struct LanguageChoice {
    QString code;
    QString name;
    bool operator==(const LanguageChoice &) const = default;
};

// What the general section shows.
struct GeneralTabValues {
    bool closeToTray = true;
    QString autoStartTitle;
    QString autoStartNote;
    bool autoStartOn = false;
    bool autoStartChangeable = false;
    QList<UndoDelayChoice> undoChoices;
    int undoSeconds = 10;
    QList<LanguageChoice> targetChoices;
    QString target;
    QString altLabel;
    QList<LanguageChoice> altChoices;
    QString alt;
    ComposeMode composeMode = ComposeMode::dialog;
    QString composeWindowNote; // the window mode's description, naming this system
    bool operator==(const GeneralTabValues &) const = default;
};

// The view model of the general section: the settings that belong to no account, read from the
// window's settings (the translation service may name its languages while the section is shown),
// stored at once. The system's start entry is not the state's: changed() follows it.
class TOLVI_EXPORT GeneralTabViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr StateAspects kAspects = StateAspect::settings | StateAspect::services;

    GeneralTabViewModel(AppState &state, AutoStart &autoStart, QObject *parent = nullptr);

    GeneralTabValues values() const;

    // The name of the running system in the section's texts ("Windows", "Linux", …).
    static QString systemName();
    // The list keeps the current code choosable when it does not offer it: the table's row of a
    // known code, else an entry of the code itself, appended at the end.
    static QList<TranslateLanguage> withCurrent(QList<TranslateLanguage> list, const QString &code);

    void setCloseToTray(bool on);
    void setAutoStart(bool on);
    void setUndoSeconds(int seconds);
    void setTarget(const QString &code);
    void setAlt(const QString &code);
    void setComposeMode(ComposeMode mode);

Q_SIGNALS:
    void changed();

private:
    AppState &state_;
    AutoStart &autoStart_;
};
