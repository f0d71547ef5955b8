/*
 * Maps the compose modes to the names they are stored under and to the texts shown for them.
 * from() finds a mode by comparing with name(), so the two cannot drift apart, and dialog is the
 * fallback in both directions.
 */
#include "ui/compose/compose_mode.h"

ComposeMode ComposeModes::from(const QString &text)
{
    // A new mode has to join this list as well, or its stored name would read back as dialog.
    for (const ComposeMode mode : {ComposeMode::dialog, ComposeMode::fullscreen, ComposeMode::window})
        if (name(mode) == text)
            return mode;
    return ComposeMode::dialog;
}

QString ComposeModes::name(ComposeMode mode)
{
    switch (mode) {
    case ComposeMode::fullscreen:
        return QStringLiteral("fullscreen");
    case ComposeMode::window:
        return QStringLiteral("window");
    // The switch has no default, so a compiler can warn when an enumerator lacks its case.
    case ComposeMode::dialog:
        break;
    }
    return QStringLiteral("dialog");
}

QString ComposeModes::label(ComposeMode mode)
{
    switch (mode) {
    case ComposeMode::fullscreen:
        return QStringLiteral("Tam ekran");
    case ComposeMode::window:
        return QStringLiteral("Ayrı pencere");
    case ComposeMode::dialog:
        break;
    }
    return QStringLiteral("Uygulama içinde pencere");
}

QString ComposeModes::description(ComposeMode mode)
{
    switch (mode) {
    case ComposeMode::fullscreen:
        return QStringLiteral("Yazma alanı uygulama penceresinin tamamını kaplar.");
    case ComposeMode::window:
        return QStringLiteral("Her mail Windows'ta ayrı bir pencerede açılır; ana pencereyi kullanmaya devam edebilirsiniz.");
    case ComposeMode::dialog:
        break;
    }
    return QStringLiteral("Uygulamanın ortasında açılır.");
}
