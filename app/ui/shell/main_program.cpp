#include "ui/shell/main_program.h"

#include "platform/program_icon.h"
#include "platform/window_geometry.h"
#include "state/app_state.h"
#include "store/app_db.h"
#include "ui/shell/frame_keeper.h"
#include "ui/shell/main_window.h"
#include "ui/theme/system_scheme.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/accessible_parts.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>

void MainProgram::prepareApplication()
{
    QApplication::setApplicationName(QStringLiteral("Tolvi Mail"));
    // The program's own icon on every window, and the desktop entry the desktop matches it with.
    QApplication::setWindowIcon(QIcon(programIconFile(QStringLiteral("tolvi-mail.ico"))));
    QGuiApplication::setDesktopFileName(QStringLiteral("tolvi-mail"));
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
      window_(std::make_unique<MainWindow>(*state_)), keeper_(new FrameKeeper(window_.get()))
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
    // The outer window at (10, 10), the client area 1480 × 900, the whole frame kept inside a
    // smaller work area; the toolkit's units are logical already. Before the window manager
    // framed the window its frame is unknown: the frame keeper places it again once it is.
    const window_geometry::FrameMargins frame = frameMarginsOf(*window_);
    window_geometry::PixelRect place{10 + frame.left, 10 + frame.top, 1480, 900};
    if (const QScreen *screen = window_->screen()) {
        const QRect free = screen->availableGeometry();
        place = window_geometry::mainWindowClient({free.x(), free.y(), free.width(), free.height()}, frame);
    }
    window_->resize(place.w, place.h);
    window_->move(place.x - frame.left, place.y - frame.top); // a top-level's position is its frame's
    keeper_->placeWhenFramed([](const window_geometry::FrameMargins &margins, const window_geometry::PixelRect &work) {
        return window_geometry::mainWindowClient(work, margins);
    });
}

void MainProgram::show()
{
    place();
    window_->show();
}
