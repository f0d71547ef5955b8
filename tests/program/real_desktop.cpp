// The real program on a desktop as people have one: a window manager (openbox) that frames the
// windows and an XEmbed tray (trayer) on a virtual display. Everything is read from the X
// server as the desktop sees it (xprop, xwininfo, xdotool), frames and not client areas:
// - a plain start puts the whole frame inside the work area, title bar included;
// - started with --hidden before the tray (at login, before the panel), the program waits: the
//   tray started 5 s later gets the program's icon and the window stays hidden; a click on the
//   icon shows the window whole, with the program's icon (_NET_WM_ICON); its close button hides
//   it, the program keeps running and shows its one-time hint as a desktop alert for 8 seconds,
//   although the user's settings say "in the window only, until closed".
// Screenshots go to <build>/screenshots/app/.
#include "store/app_db.h"
#include "support/test_paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A tool's standard output, trimmed; empty when it failed.
QString run(const QString &tool, const QStringList &arguments, bool *ok = nullptr)
{
    QProcess process;
    process.start(tool, arguments);
    const bool done = process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = done;
    return done ? QString::fromUtf8(process.readAllStandardOutput()).trimmed() : QString();
}

bool act(const QString &tool, const QStringList &arguments)
{
    bool ok = false;
    run(tool, arguments, &ok);
    return ok;
}

// The numbers of a cardinal property of a window ("root" for the root window), in order.
QList<qint64> cardinals(const QString &window, const QString &property)
{
    const QStringList where = window == QLatin1String("root") ? QStringList{QStringLiteral("-root")}
                                                              : QStringList{QStringLiteral("-id"), window};
    // Every number, also of an icon, which xprop otherwise draws as a picture.
    const QString text = run(QStringLiteral("xprop"), where + QStringList{QStringLiteral("-notype"), QStringLiteral("-f"), property,
                                                                          QStringLiteral("32c"), QStringLiteral(" = $0+\n"), property});
    QList<qint64> out;
    const qsizetype at = text.indexOf(u'=');
    if (at < 0)
        return out;
    for (const QString &part : text.mid(at + 1).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 value = part.trimmed().toLongLong(&ok);
        if (ok)
            out << value;
    }
    return out;
}

// The windows of a process, by the process id the toolkit puts on each.
QStringList windowsOf(qint64 pid)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid)})
        .split(u'\n', Qt::SkipEmptyParts);
}

struct WindowInfo {
    QRect client; // absolute
    bool viewable = false;
    bool childOfRoot = false;
};

WindowInfo infoOf(const QString &window)
{
    WindowInfo info;
    const QString text = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    const auto number = [&text](const char *label) {
        const QRegularExpression pattern(QStringLiteral("%1:\\s*(-?\\d+)").arg(QRegularExpression::escape(QLatin1String(label))));
        return pattern.match(text).captured(1).toInt();
    };
    info.client = QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
    info.viewable = text.contains(QStringLiteral("Map State: IsViewable"));
    const QString tree = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window, QStringLiteral("-tree")});
    const QRegularExpression parent(QStringLiteral("Parent window id: [^\\n]*"));
    info.childOfRoot = parent.match(tree).captured(0).contains(QStringLiteral("(the root window)"));
    return info;
}

// The window's frame: its client area grown by what the window manager says it added.
QRect frameOf(const QString &window)
{
    const QList<qint64> extents = cardinals(window, QStringLiteral("_NET_FRAME_EXTENTS")); // left, right, top, bottom
    const QRect client = infoOf(window).client;
    if (extents.size() != 4)
        return {};
    return client.adjusted(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
}

QRect workArea()
{
    const QList<qint64> area = cardinals(QStringLiteral("root"), QStringLiteral("_NET_WORKAREA"));
    return area.size() >= 4 ? QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3])) : QRect();
}

// The program's main window: the large one of its windows named "Tolvi Mail" (the toolkit
// also has a 1 × 1 leader window of that name, and the tray icon's is small).
QString mainWindowOf(qint64 pid)
{
    for (const QString &window : windowsOf(pid))
        if (run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}) == QLatin1String("Tolvi Mail")
            && infoOf(window).client.width() > 200)
            return window;
    return {};
}

// The program's icon in the tray: its small window (a tray's slot, not the toolkit's helper
// windows of a few pixels) that lies inside another client's window, not on the root.
QString trayIconOf(qint64 pid)
{
    for (const QString &window : windowsOf(pid)) {
        const WindowInfo info = infoOf(window);
        if (info.client.width() >= 8 && info.client.width() <= 64 && info.client.height() <= 64 && info.viewable && !info.childOfRoot)
            return window;
    }
    return {};
}

// How far the images of _NET_WM_ICON are from the program's icon file, at each size it holds
// (the mean difference of a channel, 0..255); -1 when a size is not in the file.
QList<double> iconDistances(const QList<qint64> &property, const QString &iconFile)
{
    QMap<int, QImage> file;
    QImageReader reader(iconFile);
    do {
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        if (!image.isNull())
            file.insert(image.width(), image);
    } while (reader.jumpToNextImage());
    QList<double> out;
    qsizetype at = 0;
    while (at + 2 <= property.size()) {
        const int w = int(property[at]), h = int(property[at + 1]);
        at += 2;
        if (w <= 0 || h <= 0 || at + qsizetype(w) * h > property.size())
            break;
        if (!file.contains(w) || file[w].height() != h) {
            out << -1;
            at += qsizetype(w) * h;
            continue;
        }
        double sum = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb shown = QRgb(quint32(property[at++]));
                const QRgb mine = file[w].pixel(x, y);
                sum += std::abs(qAlpha(shown) - qAlpha(mine)) + std::abs(qRed(shown) - qRed(mine))
                    + std::abs(qGreen(shown) - qGreen(mine)) + std::abs(qBlue(shown) - qBlue(mine));
            }
        out << sum / (4.0 * w * h);
    }
    return out;
}

void save(const QString &name)
{
    QDir().mkpath(testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA));
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QVERIFY(shot.save(testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA) + u'/' + name));
}

// A process the test starts and ends.
struct Started {
    QProcess process;
    ~Started()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished(5000);
        }
    }
};

} // namespace

class TestProgramDesktopReal : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    Started windowManager_;
    Started tray_;

    // The program with a data folder of its own (no single-instance lock), its notification
    // settings not the defaults.
    void startProgram(Started &program, const QString &name, const QStringList &arguments)
    {
        const QString dataDir = home_.filePath(name);
        QVERIFY(QDir().mkpath(dataDir));
        {
            std::unique_ptr<AppDb> db = AppDb::openAt(dataDir + QStringLiteral("/tolvi_mail.db"));
            db->setSetting(QStringLiteral("notify"), QStringLiteral(R"({"style":"inApp","sound":"kristal","seconds":0})"));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TOLVI_DATA_DIR"), dataDir);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("TOLVI_NO_UPDATE"), QStringLiteral("1"));
        program.process.setProcessEnvironment(environment);
        program.process.setProcessChannelMode(QProcess::ForwardedChannels);
        program.process.start(QStringLiteral(TOLVI_MAIL_EXE), arguments);
        QVERIFY(program.process.waitForStarted());
    }

    void startTray()
    {
        tray_.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tray_.process.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                                                       QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                                       QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--heighttype"),
                                                       QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("28"),
                                                       QStringLiteral("--SetDockType"), QStringLiteral("true"),
                                                       QStringLiteral("--SetPartialStrut"), QStringLiteral("true")});
        QVERIFY(tray_.process.waitForStarted());
    }

    // The window manager's frame known, then the whole frame inside the work area (the program
    // corrects its place once the frame is known).
    static void verifyFrameInside(const QString &window)
    {
        QTRY_VERIFY_WITH_TIMEOUT(frameOf(window).isValid() && frameOf(window).height() > infoOf(window).client.height(), 20000);
        QRect frame;
        QTRY_VERIFY2_WITH_TIMEOUT(workArea().contains(frame = frameOf(window)),
                                  qPrintable(QStringLiteral("frame %1,%2 %3×%4 outside the work area %5,%6 %7×%8; %9")
                                                 .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                                                 .arg(workArea().x()).arg(workArea().y()).arg(workArea().width()).arg(workArea().height())
                                                 .arg(run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE"),
                                                                                    QStringLiteral("WM_NORMAL_HINTS")}).simplified())),
                                  20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        for (const char *tool : {"openbox", "trayer", "xdotool", "xprop", "xwininfo"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 is not installed (bash scripts/setup)").arg(QLatin1String(tool))));
        QVERIFY(home_.isValid());
        windowManager_.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        windowManager_.process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY(windowManager_.process.waitForStarted());
        // Running once it announces itself on the root window.
        QTRY_VERIFY_WITH_TIMEOUT(run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                                     .contains(QStringLiteral("window id")),
                                 20000);
    }

    // A start as from the menu, before any tray: the title bar on the screen, the whole frame
    // inside the work area.
    void plainStartFramesTheWindowOnScreen()
    {
        Started program;
        startProgram(program, QStringLiteral("plain"), {});
        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(!(window = mainWindowOf(program.process.processId())).isEmpty() && infoOf(window).viewable, 60000);
        verifyFrameInside(window);
        if (QTest::currentTestFailed())
            return;
        const QRect frame = frameOf(window);
        // The outer window at (10, 10), where the screen leaves room for it.
        if (workArea().height() >= 10 + frame.height())
            QCOMPARE(frame.topLeft(), QPoint(10, 10));
        save(QStringLiteral("desktop_plain_start.png"));
    }

    // Started hidden at login before the panel: the tray comes 5 s later.
    void hiddenStartBeforeTheTray()
    {
        Started program;
        startProgram(program, QStringLiteral("login"), {QStringLiteral("--hidden")});
        const qint64 pid = program.process.processId();
        // The window is shown when the program has one and it is mapped (a hidden start may
        // not have made its native window at all).
        const auto shown = [pid] {
            const QString main = mainWindowOf(pid);
            return !main.isEmpty() && infoOf(main).viewable;
        };
        // The panel starts 5 s after the program: that delay is the case itself, not a wait for
        // a result.
        QTest::qWait(5000);
        QVERIFY(!shown());
        startTray();

        // The icon lands in the tray; the window stays hidden.
        QString icon;
        QTRY_VERIFY_WITH_TIMEOUT(!(icon = trayIconOf(pid)).isEmpty(), 30000);
        QVERIFY(!shown());
        QCOMPARE(program.process.state(), QProcess::Running);

        // A click on the icon shows the window whole, with the program's icon.
        QVERIFY(act(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("6"),
                                                QStringLiteral("6"), QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_VERIFY_WITH_TIMEOUT(shown(), 20000);
        // The pointer leaves the tray: the hint below would stand under it, and a hovered alert
        // stays until the pointer leaves.
        QVERIFY(act(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("300")}));
        const QString window = mainWindowOf(pid);
        verifyFrameInside(window);
        if (QTest::currentTestFailed())
            return;
        const QList<double> distances = iconDistances(cardinals(window, QStringLiteral("_NET_WM_ICON")),
                                                      testpaths::buildDir() + QStringLiteral("/host/data/assets/tray/tolvi-mail.ico"));
        QVERIFY(!distances.isEmpty());
        for (double distance : distances)
            QVERIFY2(distance >= 0 && distance < 3, qPrintable(QStringLiteral("icon image %1 away from the program's").arg(distance)));
        save(QStringLiteral("desktop_from_tray.png"));

        // Its close button hides it; the program runs on and says so once, for 8 seconds.
        QVERIFY(act(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}));
        QVERIFY(act(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+F4")}));
        QTRY_VERIFY_WITH_TIMEOUT(!infoOf(window).viewable, 20000);
        const auto hintShown = [] {
            return !run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                                   QStringLiteral("^Tolvi Mail bildirimi$")})
                        .isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(hintShown(), 20000);
        QElapsedTimer onScreen;
        onScreen.start();
        QTest::qWait(400); // the alert's last frame, for the picture
        save(QStringLiteral("desktop_hint.png"));
        QTRY_VERIFY_WITH_TIMEOUT(!hintShown(), 40000);
        QVERIFY2(onScreen.elapsed() >= 7000, qPrintable(QString::number(onScreen.elapsed())));
        QCOMPARE(program.process.state(), QProcess::Running);
        QVERIFY(!infoOf(window).viewable);
    }
};

QTEST_MAIN(TestProgramDesktopReal)
#include "real_desktop.moc"
