// Start at login on Linux: the XDG autostart file in a temporary configuration folder.
#include "platform/program_icon.h"
#include "platform/xdg_autostart.h"

#include <QDir>
#include <QImage>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks XdgAutoStart through the files it reads and writes: the Exec value built from a program
// path, the entry that set() creates and removes, and the state isEnabled() reads from entries
// written by hand. The tests that touch files work in a temporary configuration folder of their
// own, so no entry passes from one to another. What they do share is the process environment:
// TOLVI_DATA_DIR decides whether the feature is supported, so it is cleared before each test.
class TestProgramAutostart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so a value inherited from
    // the shell or left by leftAlone() cannot switch the feature off.
    void init() { qunsetenv("TOLVI_DATA_DIR"); }

    void execLineEscaped_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/tolvi_mail" << "\"/usr/bin/tolvi_mail\" --hidden";
        QTest::newRow("blanks") << "/opt/Tolvi Mail/tolvi_mail" << "\"/opt/Tolvi Mail/tolvi_mail\" --hidden";
        // Two layers of escaping add up: quoting turns " into \", and the string value of a
        // desktop file doubles that backslash, so the file holds two backslashes before the quote.
        QTest::newRow("quote") << "/a\"b/t" << "\"/a\\\\\"b/t\" --hidden";
        QTest::newRow("dollar, backtick") << "/a$HOME`x`/t" << "\"/a\\\\$HOME\\\\`x\\\\`/t\" --hidden";
        // The same two layers make four backslashes out of one: 1 to 2 for the quoting, 2 to 4 for
        // the string value.
        QTest::newRow("backslash") << "/a\\b/t" << "\"/a\\\\\\\\b/t\" --hidden";
        // A launcher would read %f as a field code and replace it; %% stands for one percent sign.
        QTest::newRow("percent") << "/a%f/t" << "\"/a%%f/t\" --hidden";
        QTest::newRow("Turkish") << "/home/şule/tolvi_mail" << "\"/home/şule/tolvi_mail\" --hidden";
        // A line break would end the key's line in the file, so there is no valid value and the
        // result is empty.
        QTest::newRow("newline") << "/a\nb/t" << "";
    }
    void execLineEscaped()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(XdgAutoStart::execLine(path), exec);
    }

    void onAndOff()
    {
        QTemporaryDir config;
        XdgAutoStart autoStart(config.path(), QStringLiteral("/opt/Tolvi Mail/tolvi_mail"));
        QVERIFY(autoStart.supported());
        QVERIFY(!autoStart.isEnabled());
        autoStart.set(true);
        QVERIFY(autoStart.isEnabled());
        QCOMPARE(autoStart.filePath(), config.filePath(QStringLiteral("autostart/tolvi-mail.desktop")));
        QFile file(autoStart.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        QCOMPARE(lines.value(0), QStringLiteral("[Desktop Entry]"));
        QVERIFY(lines.contains(QStringLiteral("Type=Application")));
        QVERIFY(lines.contains(QStringLiteral("Exec=\"/opt/Tolvi Mail/tolvi_mail\" --hidden")));
        // The program's own icon, a picture the desktop can show.
        const QString icon = programIconFile(QStringLiteral("tolvi-mail.png"));
        QVERIFY(lines.contains(QStringLiteral("Icon=") + icon));
        // A missing or unreadable picture gives a null QImage of size 0 × 0, so this also proves
        // that the icon file exists.
        QCOMPARE(QImage(icon).size(), QSize(256, 256));
        autoStart.set(false);
        QVERIFY(!autoStart.isEnabled());
        QVERIFY(!QFile::exists(autoStart.filePath()));
    }

    // An entry the desktop's settings turned off keeps its file with Hidden=true.
    void stateOfAnEntry_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("enabled");
        const QByteArray head = "[Desktop Entry]\nType=Application\nExec=\"/usr/bin/tolvi_mail\" --hidden\n";
        QTest::newRow("ours") << head << true;
        QTest::newRow("Hidden=true") << head + "Hidden=true\n" << false;
        QTest::newRow("blanks around =") << head + "Hidden = true\r\n" << false;
        QTest::newRow("Hidden=false") << head + "Hidden=false\n" << true;
        QTest::newRow("another key") << head + "HiddenX=true\n" << true;
        // The key counts in the [Desktop Entry] group alone; here it belongs to the action's
        // group, so the entry stays on.
        QTest::newRow("another group") << head + "[Desktop Action x]\nHidden=true\n" << true;
    }
    void stateOfAnEntry()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, enabled);
        QTemporaryDir config;
        XdgAutoStart autoStart(config.path(), QStringLiteral("/usr/bin/tolvi_mail"));
        QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("autostart"))));
        QFile file(autoStart.filePath());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(entry) == entry.size());
        // Closing flushes QFile's buffer; before that isEnabled() could read an empty or partial
        // file.
        file.close();
        QCOMPARE(autoStart.isEnabled(), enabled);
        // Turning it on writes the entry again, shown.
        autoStart.set(true);
        QVERIFY(autoStart.isEnabled());
    }

    // TOLVI_DATA_DIR, even empty, leaves the entry alone; a path no Exec line holds writes nothing.
    void leftAlone()
    {
        QTemporaryDir config;
        XdgAutoStart autoStart(config.path(), QStringLiteral("/usr/bin/tolvi_mail"));
        qputenv("TOLVI_DATA_DIR", "");
        QVERIFY(!autoStart.supported());
        autoStart.set(true);
        QVERIFY(!autoStart.isEnabled());
        // With the variable gone, the path with the line break is the one reason left for the next
        // entry not to be written.
        qunsetenv("TOLVI_DATA_DIR");
        XdgAutoStart odd(config.path(), QStringLiteral("/a\nb"));
        odd.set(true);
        QVERIFY(!odd.isEnabled());
    }
};

QTEST_GUILESS_MAIN(TestProgramAutostart)
#include "test_program_autostart.moc"
