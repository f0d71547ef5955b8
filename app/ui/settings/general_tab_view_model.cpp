/*
 * Turns the stored general settings into one GeneralTabValues snapshot and writes each choice back
 * as soon as it is made. Nothing is cached: values() reads the settings, the start entry and the
 * language list anew on each call, so a setter only has to store its value and emit changed() for
 * the next snapshot to be right. Lists are built around the stored value, so a delay or target
 * language that is not on offer still gets an entry.
 */
#include "ui/settings/general_tab_view_model.h"

#include "platform/autostart.h"
#include "state/app_state.h"
#include "store/app_db.h"

#include <algorithm>

namespace {

const QString kCloseToTray = QStringLiteral("close_to_tray");
const QString kUndoSeconds = QStringLiteral("send.undo_seconds");
const QString kComposeMode = QStringLiteral("compose_mode");
// Used when no delay is stored or the stored text is not a whole number.
constexpr int kDefaultUndo = 10;

QString undoLabel(int seconds)
{
    return seconds == 0 ? QStringLiteral("Kapalı (hemen gönder)") : QString::number(seconds) + QStringLiteral(" saniye");
}

} // namespace

GeneralTabViewModel::GeneralTabViewModel(AppState &state, AutoStart &autoStart, QObject *parent)
    : QObject(parent), state_(state), autoStart_(autoStart)
{
}

QString GeneralTabViewModel::systemName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#else
    return QStringLiteral("Linux");
#endif
}

// Takes the list by value, so values() can extend the same choices once for the target and once
// for the alternative without one addition showing up in the other list.
QList<TranslateLanguage> GeneralTabViewModel::withCurrent(QList<TranslateLanguage> list, const QString &code)
{
    if (std::any_of(list.begin(), list.end(), [&](const TranslateLanguage &l) { return l.code == code; }))
        return list;
    if (const std::optional<TranslateLanguage> row = translateLanguage(code))
        list.append(*row);
    else
        list.append(TranslateLanguage{code, code, code, code});
    return list;
}

namespace {

QList<LanguageChoice> choicesOf(const QList<TranslateLanguage> &languages)
{
    QList<LanguageChoice> out;
    out.reserve(languages.size());
    for (const TranslateLanguage &language : languages)
        out.append({language.code, language.name});
    return out;
}

} // namespace

GeneralTabValues GeneralTabViewModel::values() const
{
    WindowSettings &settings = state_.settings();
    GeneralTabValues v;
    // A missing value compares unequal to "0", so closing to the tray is on until it is switched
    // off.
    v.closeToTray = settings.value(kCloseToTray) != QStringLiteral("0");

    const bool supported = autoStart_.supported();
    v.autoStartTitle = systemName() + QStringLiteral(" açıldığında başlat");
    v.autoStartNote = supported ? QStringLiteral("Oturum açınca Tolvi Mail simge durumunda başlar, mailler hazır olur.")
                                : QStringLiteral("Bu çalıştırmada kullanılamaz (test veri klasörü).");
    v.autoStartOn = autoStart_.isEnabled();
    v.autoStartChangeable = supported;

    // Missing text fails to parse and gives 10, while a stored "0" parses and stays 0, which is
    // why ok is tested and not the number.
    bool ok = false;
    const int stored = settings.value(kUndoSeconds).value_or(QString()).toInt(&ok, 10);
    v.undoSeconds = ok ? stored : kDefaultUndo;
    for (const int seconds : {0, 5, 10, 20, 30})
        v.undoChoices.append({seconds, undoLabel(seconds)});
    // A stored delay of its own (another build's, or set by hand) stays what it is.
    if (std::none_of(v.undoChoices.begin(), v.undoChoices.end(), [&](const UndoDelayChoice &c) { return c.seconds == v.undoSeconds; })) {
        // upper_bound needs the ascending order of the choices above: a stored 15 goes before 20,
        // giving 0, 5, 10, 15, 20, 30.
        const UndoDelayChoice own{v.undoSeconds, undoLabel(v.undoSeconds)};
        v.undoChoices.insert(std::upper_bound(v.undoChoices.begin(), v.undoChoices.end(), own,
                                              [](const UndoDelayChoice &a, const UndoDelayChoice &b) { return a.seconds < b.seconds; }),
                             own);
    }

    v.target = settings.translateDefault();
    v.alt = settings.translateAlt();
    const QList<TranslateLanguage> choices = state_.aiTasks().translateChoices();
    v.targetChoices = choicesOf(withCurrent(choices, v.target));
    v.altLabel = QStringLiteral("Mail zaten ") + langName(v.target) + QStringLiteral(" ise şu dile çevir");
    // The target is left out, since this language is for mail that is already in the target.
    for (const TranslateLanguage &language : withCurrent(choices, v.alt))
        if (language.code != v.target)
            v.altChoices.append({language.code, language.name});

    v.composeMode = ComposeModes::from(settings.value(kComposeMode).value_or(QString()));
    v.composeWindowNote = ComposeModes::description(ComposeMode::window);
    // On Linux, for example, "Windows'ta" in the description becomes "Linux'ta".
    if (systemName() != QLatin1String("Windows"))
        v.composeWindowNote.replace(QStringLiteral("Windows'ta"), systemName() + QStringLiteral("'ta"));
    return v;
}

void GeneralTabViewModel::setCloseToTray(bool on)
{
    state_.settings().setValue(kCloseToTray, on ? QStringLiteral("1") : QStringLiteral("0"));
    Q_EMIT changed();
}

void GeneralTabViewModel::setAutoStart(bool on)
{
    // Without support nothing is written and changed() is not emitted.
    if (!autoStart_.supported())
        return;
    autoStart_.set(on);
    // What the system holds now, not what was asked.
    Q_EMIT changed();
}

void GeneralTabViewModel::setUndoSeconds(int seconds)
{
    state_.settings().setValue(kUndoSeconds, QString::number(seconds));
    Q_EMIT changed();
}

void GeneralTabViewModel::setTarget(const QString &code)
{
    // A new target also alters altLabel and altChoices, so the whole snapshot has to be read
    // again, not just the target.
    state_.settings().setTranslateDefaults(code, std::nullopt);
    Q_EMIT changed();
}

void GeneralTabViewModel::setAlt(const QString &code)
{
    state_.settings().setTranslateDefaults(std::nullopt, code);
    Q_EMIT changed();
}

void GeneralTabViewModel::setComposeMode(ComposeMode mode)
{
    state_.settings().setValue(kComposeMode, ComposeModes::name(mode));
    Q_EMIT changed();
}
