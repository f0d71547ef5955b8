#include "ui/shell/main_program.h"

#include "platform/window_geometry.h"
#include "state/app_state.h"
#include "store/app_db.h"
#include "ui/shell/main_window.h"
#include "ui/theme/system_scheme.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/accessible_parts.h"

#include <QApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>

void MainProgram::prepareApplication()
{
    QApplication::setApplicationName(QStringLiteral("Tolvi Mail"));
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    QLocale::setDefault(turkish);
    installAccessibleParts(); // names for the parts of Qt's controls
    // Qt's own texts (the menus of text fields and views, its dialogs' buttons) in Turkish.
    static QTranslator *qtTexts = nullptr;
    if (qtTexts)
        return;
    qtTexts = new QTranslator(qApp);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (qtTexts->load(turkish, QStringLiteral("qtbase"), QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(qtTexts);
    else
        qWarning() << "Qt's Turkish texts not found in" << folder;
}

namespace {

// The program's window paints its first frame while the store's reader reads its first list.
AppStateOptions programOptions(AppStateOptions options)
{
    options.firstListOnReader = true;
    return options;
}

} // namespace

MainProgram::MainProgram(std::unique_ptr<AppDb> db, AppStateOptions options)
    : brightness_(std::make_unique<SystemBrightness>()),
      state_(std::make_unique<AppState>(std::move(db), programOptions(std::move(options)))),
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

void MainProgram::place()
{
    // At (10, 10) with 1480 × 900, kept inside a smaller work area; the toolkit's units are
    // logical already.
    if (const QScreen *screen = window_->screen()) {
        const QRect free = screen->availableGeometry();
        const window_geometry::PixelRect place =
            window_geometry::mainWindowRect({free.x(), free.y(), free.width(), free.height()}, 1.0);
        window_->setGeometry(place.x, place.y, place.w, place.h);
    } else {
        window_->setGeometry(10, 10, 1480, 900);
    }
}

void MainProgram::show()
{
    place();
    window_->show();
}
