// The HTML mail as a user sees it on a real display: the main window on the desktop's platform
// (xcb on a virtual display of its own, with_xvfb.sh), read from the X server's image of the
// screen, not from a grab of the widgets (which paints them in Qt's order whatever the display
// shows). The first HTML mail after the start never turns the window black, and every overlay
// over an open HTML mail shows its own pixels, none of the mail's page. Screenshots of what was
// judged go to <build>/screenshots/ui-reader/.
#include "core/async.h"
#include "state/state_rig.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "ui/reader/mail_reader.h"
#include "ui/shell/main_window.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/web/mail_web_view.h"
#include "ui/widgets/window_overlay.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QWebEngineView>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <optional>

namespace {

// The mail's colour: nothing else of the window is painted in it.
const QColor kPageColour(0xE1, 0x1D, 0x48);

QString screenshotPath(const QString &name)
{
    const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

// The X server's image of the whole screen.
QImage screen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

bool isPageColour(QRgb pixel)
{
    return std::abs(qRed(pixel) - kPageColour.red()) <= 6 && std::abs(qGreen(pixel) - kPageColour.green()) <= 6
           && std::abs(qBlue(pixel) - kPageColour.blue()) <= 6;
}

// The pixels of area (in screen coordinates) in the mail's colour, sampled every third pixel.
int pagePixels(const QImage &shot, const QRect &area)
{
    int n = 0;
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); y += 3)
        for (int x = inside.left(); x <= inside.right(); x += 3)
            n += isPageColour(shot.pixel(x, y));
    return n;
}

// The share of area's pixels that are black, sampled every fourth pixel.
double blackShare(const QImage &shot, const QRect &area)
{
    int black = 0, all = 0;
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); y += 4)
        for (int x = inside.left(); x <= inside.right(); x += 4) {
            const QRgb p = shot.pixel(x, y);
            ++all;
            black += qRed(p) < 12 && qGreen(p) < 12 && qBlue(p) < 12;
        }
    return all ? double(black) / all : 0;
}

QRect onScreen(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// The main window on the display over a store with one HTML mail, a newsletter in one colour.
struct DisplayRig {
    StateRig rig;
    std::optional<MainWindow> window;
    std::optional<QCoro::Task<>> opening;
    qint64 htmlMail = 0;

    explicit DisplayRig(bool withAccount = true)
    {
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        if (withAccount)
            addNewsletter();
        rig.start();
        window.emplace(*rig.state);
        applyTheme(&*window, buildTheme(Brightness::light));
        window->setGeometry(40, 40, 1480, 900);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(&*window));
        window->activateWindow();
        deliverQueued();
    }

    void addNewsletter()
    {
        const Account account = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ornek.test"));
        const QString block = QStringLiteral("<p style=\"margin:0;padding:14px;background:%1;color:#ffffff\">Haftanın fırsatları</p>")
                                  .arg(kPageColour.name());
        htmlMail = rig.addMail(*account.id, QStringLiteral("Mart bülteni"),
                               {{QStringLiteral("body_html"),
                                 QStringLiteral("<div style=\"background:%1\">").arg(kPageColour.name()) + block.repeated(80)
                                     + QStringLiteral("</div>")}});
    }

    ~DisplayRig()
    {
        // An overlay still open is answered, so its coroutine ends before the window goes.
        if (opening) {
            if (auto *close = window->findChild<QToolButton *>(QStringLiteral("compose-close")))
                close->click();
            else if (WindowOverlay *overlay = WindowOverlay::topOf(&*window))
                overlay->done(0);
            wait(std::move(*opening));
        }
    }

    MailReader *reader() const { return window->findChild<MailReader *>(); }

    // Where the mail's page shows: its engine view within the reading pane's column.
    QRect pageArea() const
    {
        const QWidget *view = reader()->htmlView()->engineView();
        QRect area = onScreen(view);
        for (const QWidget *w = view->parentWidget(); w && w != &*window; w = w->parentWidget())
            area &= onScreen(w);
        return area;
    }

    void startOpening()
    {
        fireAndForget(rig.state->actions().open(rig.mail(htmlMail)), QStringLiteral("open"));
    }

    bool htmlShown() const { return reader() && reader()->htmlView() && reader()->htmlView()->isSettled() && reader()->bodyShows() >= 1; }
};

} // namespace

class TestUiReaderDisplay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstHtmlMailNeverBlacksTheWindow();
    void overlaysCoverTheMailPage_data();
    void overlaysCoverTheMailPage();
    void everyScreenTakesTheThemeFamily_data();
    void everyScreenTakesTheThemeFamily();
};

void TestUiReaderDisplay::firstHtmlMailNeverBlacksTheWindow()
{
    // The first engine view of the process: the window shows it without changing its surface.
    // A frame the window's thread is too busy to see is read by a watcher of the display in a
    // process of its own (this program, started with --watch).
    DisplayRig r;
    if (QTest::currentTestFailed())
        return;
    const QRect frame = onScreen(&*r.window);
    QTRY_VERIFY(blackShare(screen(), frame) < 0.05);
    QProcess watcher;
    watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    watcher.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--watch"), QStringLiteral("%1,%2,%3,%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()),
                   screenshotPath(QStringLiteral("first-html-darkest"))});
    QVERIFY(watcher.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT((watcher.waitForReadyRead(50), watcher.canReadLine()), 30'000);
    QCOMPARE(watcher.readLine(), QByteArray("watching\n"));
    r.startOpening();
    QTRY_VERIFY_WITH_TIMEOUT(r.htmlShown() && pagePixels(screen(), r.pageArea()) > 0, 60'000);
    // The page shown, the watcher reads a few more frames and tells the darkest.
    watcher.write("shown\n");
    QVERIFY(watcher.waitForFinished(30'000));
    const QByteArray darkest = watcher.readAll().trimmed();
    bool ok = false;
    const double worst = darkest.toDouble(&ok);
    QVERIFY2(ok, darkest.constData());
    QVERIFY2(worst < 0.05, qPrintable(QStringLiteral("%1 % of the window black at one moment").arg(int(worst * 100))));
}

void TestUiReaderDisplay::overlaysCoverTheMailPage_data()
{
    QTest::addColumn<QString>("overlay");
    QTest::newRow("composer") << QStringLiteral("compose-drop");
    QTest::newRow("settings") << QStringLiteral("settings-dialog");
    QTest::newRow("notice") << QStringLiteral("window-notice");
}

void TestUiReaderDisplay::overlaysCoverTheMailPage()
{
    QFETCH(QString, overlay);
    DisplayRig r;
    if (QTest::currentTestFailed())
        return;
    r.startOpening();
    QTRY_VERIFY_WITH_TIMEOUT(r.htmlShown(), 60'000);
    const QRect page = r.pageArea();
    // The fixture: the page is on the screen, in its colour.
    QTRY_VERIFY_WITH_TIMEOUT(pagePixels(screen(), page) > page.width() * page.height() / 9 / 2, 30'000);

    if (overlay == QLatin1String("compose-drop"))
        r.opening.emplace(r.window->openCompose(&*r.window, ComposeRequest{}));
    else if (overlay == QLatin1String("settings-dialog"))
        r.opening.emplace(r.window->showSettingsDialog(&*r.window, SettingsSection::accounts));
    else
        r.window->showNotice(QStringLiteral("Mail gönderildi."));
    QTRY_VERIFY(r.window->findChild<QWidget *>(overlay) && r.window->findChild<QWidget *>(overlay)->isVisible());
    QWidget *panel = r.window->findChild<QWidget *>(overlay);
    // Inside its rounded corners.
    const QRect covered = onScreen(panel).adjusted(12, 12, -12, -12) & page;
    QVERIFY2(!covered.isEmpty(), "the overlay does not lie over the page");

    // What the display shows once the overlay is painted: none of the page in its panel, and
    // where a dialog's backdrop lies, none of the page's own colour around it either (dimmed).
    const bool dims = qobject_cast<WindowOverlay *>(panel->parentWidget()) != nullptr;
    QImage shot;
    const bool covers = QTest::qWaitFor([&] {
        shot = screen();
        return pagePixels(shot, dims ? page : covered) == 0;
    }, 10'000);
    QVERIFY(shot.copy(onScreen(&*r.window)).save(screenshotPath(QStringLiteral("html-mail-under-") + QString::fromLatin1(QTest::currentDataTag()))));
    QVERIFY2(covers, qPrintable(QStringLiteral("%1 pixels of the mail's page show through the overlay").arg(pagePixels(shot, dims ? page : covered))));
}

void TestUiReaderDisplay::everyScreenTakesTheThemeFamily_data()
{
    QTest::addColumn<QString>("screen");
    QTest::newRow("welcome") << QStringLiteral("welcome");
    QTest::newRow("html-mail") << QStringLiteral("html-mail");
    QTest::newRow("composer") << QStringLiteral("compose-drop");
    QTest::newRow("settings") << QStringLiteral("settings-dialog");
}

// On the desktop's platform, whose theme gives the classes of widgets fonts of its own: every
// widget shown, buttons, chips, cards and steps as well as titles, takes the theme's family.
void TestUiReaderDisplay::everyScreenTakesTheThemeFamily()
{
    QFETCH(QString, screen);
    DisplayRig r(screen != QLatin1String("welcome"));
    if (QTest::currentTestFailed())
        return;
    if (screen == QLatin1String("welcome")) {
        QTRY_VERIFY(r.window->findChild<QWidget *>(QStringLiteral("welcome")));
    } else {
        r.startOpening();
        QTRY_VERIFY_WITH_TIMEOUT(r.htmlShown(), 60'000);
        if (screen == QLatin1String("compose-drop"))
            r.opening.emplace(r.window->openCompose(&*r.window, ComposeRequest{}));
        else if (screen == QLatin1String("settings-dialog"))
            r.opening.emplace(r.window->showSettingsDialog(&*r.window, SettingsSection::accounts));
        if (r.opening)
            QTRY_VERIFY(r.window->findChild<QWidget *>(screen) && r.window->findChild<QWidget *>(screen)->isVisible());
    }
    deliverQueued();
    const QString family = QFontInfo(Theme::font(ThemeMetrics().type.bodyMedium)).family();
    QStringList other;
    for (QWidget *widget : r.window->findChildren<QWidget *>()) {
        // The engine's own widgets draw the page, whose text has the page's family.
        bool engine = false;
        for (QWidget *w = widget; w && !engine; w = w->parentWidget())
            engine = qobject_cast<QWebEngineView *>(w) != nullptr;
        if (engine || !widget->isVisible())
            continue;
        const QString used = QFontInfo(widget->font()).family();
        if (used != family)
            other << QStringLiteral("%1 (%2): %3").arg(widget->objectName(), QString::fromLatin1(widget->metaObject()->className()), used);
    }
    QVERIFY2(other.isEmpty(), qPrintable(other.join(QStringLiteral("; "))));
}

namespace {

// The watcher: reads the area of the screen as fast as it can until told the page is shown and
// twenty reads after that, keeps the darkest read (saved as a picture) and prints its black share.
int watch(const QString &area, const QString &picture)
{
    const QStringList n = area.split(QLatin1Char(','));
    const QRect rect(n.value(0).toInt(), n.value(1).toInt(), n.value(2).toInt(), n.value(3).toInt());
    ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK);
    std::printf("watching\n");
    std::fflush(stdout);
    double worst = 0;
    QImage darkest;
    int after = -1;
    QElapsedTimer elapsed;
    elapsed.start();
    while (after < 20 && elapsed.elapsed() < 90'000) {
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
        const double share = blackShare(shot, shot.rect());
        if (share >= worst) {
            worst = share;
            darkest = shot;
        }
        if (after >= 0)
            ++after;
        else if (char told[16]; ::read(0, told, sizeof told) > 0)
            after = 0;
    }
    darkest.save(picture);
    std::printf("%.3f\n", worst);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && !std::strcmp(argv[1], "--watch")) {
        QGuiApplication app(argc, argv);
        return watch(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    TestUiReaderDisplay test;
    return QTest::qExec(&test, argc, argv);
}
#include "reader_display.moc"
