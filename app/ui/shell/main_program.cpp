#include "ui/shell/main_program.h"

#include "state/app_state.h"
#include "store/app_db.h"
#include "ui/shell/main_window.h"
#include "ui/theme/system_scheme.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"

#include <QApplication>
#include <QLocale>

void MainProgram::prepareApplication()
{
    QApplication::setApplicationName(QStringLiteral("Tolvi Mail"));
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
}

MainProgram::MainProgram(std::unique_ptr<AppDb> db, AppStateOptions options)
    : brightness_(std::make_unique<SystemBrightness>()),
      state_(std::make_unique<AppState>(std::move(db), std::move(options))),
      window_(std::make_unique<MainWindow>(*state_))
{
    applyTheme(window_.get(), buildTheme(brightness_->current()));
    QObject::connect(brightness_.get(), &SystemBrightness::changed, window_.get(),
                     [w = window_.get()](Brightness b) { applyTheme(w, buildTheme(b)); });
}

MainProgram::~MainProgram()
{
    window_.reset();
    state_->dispose();
}

void MainProgram::show()
{
    window_->resize(1480, 900);
    window_->show();
}
