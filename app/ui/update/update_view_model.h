#pragma once
#include "core/export.h"

#include <QString>
#include <QStringList>

class UpdateController;

// What the update gate shows, read from the controller (no widgets): which of the three faces,
// the mandatory-update page and the banner, with their commands.
enum class UpdateGateFace { content, page, banner };

struct TOLVI_EXPORT UpdatePageSnapshot {
    enum class Bar { value, empty, moving };
    QString text;
    QString notes; // empty: no notes box
    Bar bar = Bar::moving;
    int percent = 0;
    QString status;
    bool statusError = false;
    QString current; // "Şu an: …"
    // The bottom row's buttons, left to right, as command ids (see UpdateViewModel::press).
    QStringList buttons;
    bool operator==(const UpdatePageSnapshot &) const = default;
};

struct TOLVI_EXPORT UpdateBannerSnapshot {
    QString text;
    QString button;  // empty: none
    QString command; // the button's command id
    bool operator==(const UpdateBannerSnapshot &) const = default;
};

class TOLVI_EXPORT UpdateViewModel {
public:
    explicit UpdateViewModel(UpdateController &controller) : controller_(controller) {}

    UpdateGateFace face() const;
    UpdatePageSnapshot page() const;
    UpdateBannerSnapshot banner() const;

    // The label of a command's button (on the page, "install" reads "Güncelle ve yeniden başlat").
    static QString buttonText(const QString &command, bool onPage = false);
    // "continue" (leave the page for now), "retry" (download again, or start the installer again
    // after its start failed), "download", "install".
    void press(const QString &command);

private:
    QString version() const;
    int percent() const;

    UpdateController &controller_;
};
