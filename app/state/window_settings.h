#pragma once
#include "core/export.h"
#include "state/state_part.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class SyncEngine;
struct AiConfig;

// The settings a window keeps in the store: list density, sidebar, pane widths, the translation
// languages and the AI settings.
//
// Aspects: settings, services (what the AI said about itself after its settings changed).
class TOLVI_EXPORT WindowSettings : private StatePart {
public:
    WindowSettings(StateContext &context, SyncEngine &sync) : StatePart(context), sync_(sync) {}

    bool compactList();
    void setCompactList(bool on);
    bool sidebarHidden();
    void toggleSidebar();
    int paneWidth(const QString &name, int fallback);
    void setPaneWidth(const QString &name, double width);

    // The language a mail is translated into when none is picked ("tr" unless set), and the
    // one used when the mail is already in that language ("en" unless set).
    QString translateDefault();
    QString translateAlt();
    // The two always differ: the second gives way when both are the same.
    void setTranslateDefaults(std::optional<QString> target, std::optional<QString> alt);

    // The AI settings as stored now.
    AiConfig aiConfig();
    void saveAiConfig(const AiConfig &config);

    // Any other setting of the window as stored now (one row of the window's connection), none
    // when unset.
    std::optional<QString> value(const QString &key);
    // Any other setting of the window, written as these are (on the writer, in front of its
    // batches; the window's reads see it at once), without a notification.
    void setValue(const QString &key, std::optional<QString> value);
    // Removes a setting that held a secret (one kept there by an older build): with SQLite's
    // secure delete on, so its bytes are overwritten rather than left in free pages, and the
    // log checkpointed, so no earlier page holding it stays in the WAL file. Failures are passed on.
    QCoro::Task<> eraseSecretSetting(QString key);

private:
    // Stores the setting and notifies.
    void store(const QString &key, std::optional<QString> value);

    SyncEngine &sync_;
};
