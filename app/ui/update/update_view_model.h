#pragma once
#include "core/export.h"
#include "ui/view_model.h"

#include <QList>
#include <QString>
#include <optional>

class UpdateController;

// What the update gate shows, read from the controller (no widgets): which of the three faces,
// the mandatory-update page and the banner, with their commands.
enum class UpdateGateFace { content, page, banner };

// The commands of the page's and the banner's buttons.
enum class UpdateCommand {
    continueForNow, // leave the page for now
    retry,          // download again; after a failed installation fetch the installer again unless it still verifies, then start it
    download,
    install,
};

struct TOLVI_EXPORT UpdatePageSnapshot {
    enum class Bar { value, empty, moving };
    QString text;
    QString notes; // empty: no notes box
    Bar bar = Bar::moving;
    int percent = 0;
    QString status;
    bool statusError = false;
    QString current; // "Şu an: …"
    // The bottom row's buttons, left to right.
    QList<UpdateCommand> buttons;
    bool operator==(const UpdatePageSnapshot &) const = default;
};

struct TOLVI_EXPORT UpdateBannerSnapshot {
    QString text;
    QString button; // empty: none
    std::optional<UpdateCommand> command; // the button's
    bool operator==(const UpdateBannerSnapshot &) const = default;
};

// The update gate's view model over the controller, whose every change it says through changed.
class TOLVI_EXPORT UpdateViewModel {
public:
    static constexpr StateAspects kAspects = StateAspect::none;

    explicit UpdateViewModel(UpdateController &controller);

    UpdateGateFace face() const;
    UpdatePageSnapshot page() const;
    UpdateBannerSnapshot banner() const;

    // The label of a command's button (on the page, install reads "Güncelle ve yeniden başlat").
    static QString buttonText(UpdateCommand command, bool onPage = false);
    // The key of a command's button on the page ("update-<key>").
    static QString key(UpdateCommand command);

    void continueForNow();
    void retry();
    void download();
    void install();
    // The command of a button.
    void run(UpdateCommand command);

    ViewChanges changed;

private:
    QString version() const;
    int percent() const;

    UpdateController &controller_;
};
