#include "core/failure.h"
#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets an environment variable (or unsets it for a null value) and puts the old state back.
class EnvOverride {
public:
    EnvOverride(const char *name, const QString &value)
        : name_(name), hadValue_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    }
    ~EnvOverride()
    {
        if (hadValue_)
            qputenv(name_, previous_);
        else
            qunsetenv(name_);
    }

private:
    const char *name_;
    bool hadValue_;
    QByteArray previous_;
};

class UmaskOverride {
public:
    explicit UmaskOverride(mode_t mask) : previous_(::umask(mask)) {}
    ~UmaskOverride() { ::umask(previous_); }

private:
    mode_t previous_;
};

// -1 when the path does not exist; a symbolic link is not followed.
int modeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QString failureOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Failure &e) {
        return e.message();
    }
    return QString();
}

} // namespace

class TestPaths : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every missing folder on the way is made owner-only, whatever the umask lets mkdir give.
    void createsDataDirOwnerOnly_data()
    {
        QTest::addColumn<int>("umaskBits");
        QTest::newRow("usual umask") << 022;
        QTest::newRow("umask without owner write") << 0277;
    }

    void createsDataDirOwnerOnly()
    {
        QFETCH(int, umaskBits);
        QTemporaryDir root;
        const QString dir = root.filePath(QStringLiteral("a/b/veri"));
        EnvOverride data("TOLVI_DATA_DIR", QStringLiteral("  ") + dir + QStringLiteral(" \t"));
        UmaskOverride mask{mode_t(umaskBits)};

        QCOMPARE(appDataDir(), dir);
        QCOMPARE(modeOf(root.filePath(QStringLiteral("a"))), 0700);
        QCOMPARE(modeOf(root.filePath(QStringLiteral("a/b"))), 0700);
        QCOMPARE(modeOf(dir), 0700);
    }

    void keepsAnExistingDataDirAsItIs()
    {
        QTemporaryDir root;
        const QString dir = root.filePath(QStringLiteral("veri"));
        QVERIFY(QDir().mkdir(dir));
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
        EnvOverride data("TOLVI_DATA_DIR", dir);

        QCOMPARE(appDataDir(), dir);
        QCOMPARE(appDataDir(), dir);
        QCOMPARE(modeOf(dir), 0755);
    }

    // Unset or blank, the folder is "tolvi_mail" in the per-user data location.
    void fallsBackToTheUserDataLocation_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("unset") << QString();
        QTest::newRow("empty") << QStringLiteral("");
        QTest::newRow("blanks") << QStringLiteral(" \t ");
    }

    void fallsBackToTheUserDataLocation()
    {
        QFETCH(QString, value);
        QTemporaryDir root;
        const QString dataHome = root.filePath(QStringLiteral("share"));
        EnvOverride xdg("XDG_DATA_HOME", dataHome);
        EnvOverride data("TOLVI_DATA_DIR", value);

        const QString expected = dataHome + QStringLiteral("/tolvi_mail");
        QCOMPARE(appDataDir(), expected);
        QCOMPARE(modeOf(expected), 0700);
    }

    void failsWhenTheDataDirCannotBeCreated_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("the path is a file") << QStringLiteral("dosya");
        QTest::newRow("below a file") << QStringLiteral("dosya/veri");
    }

    void failsWhenTheDataDirCannotBeCreated()
    {
        QFETCH(QString, relative);
        QTemporaryDir root;
        QFile file(root.filePath(QStringLiteral("dosya")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString dir = root.filePath(relative);
        EnvOverride data("TOLVI_DATA_DIR", dir);

        QCOMPARE(failureOf([] { appDataDir(); }), QStringLiteral("Veri klasörü oluşturulamadı: ") + dir);
    }

    void createsAPrivateTempDir()
    {
        QTemporaryDir tmp;
        EnvOverride tmpdir("TMPDIR", tmp.path());
        UmaskOverride mask(022);
        const QString expected = tmp.filePath(QStringLiteral("tolvi_mail-%1").arg(::getuid()));

        QCOMPARE(privateTempDir(), expected);
        QCOMPARE(modeOf(expected), 0700);
        QCOMPARE(privateTempDir(), expected); // the second call accepts its own folder
    }

    void tightensAnOpenPrivateTempDir()
    {
        QTemporaryDir tmp;
        EnvOverride tmpdir("TMPDIR", tmp.path());
        const QString dir = tmp.filePath(QStringLiteral("tolvi_mail-%1").arg(::getuid()));
        QVERIFY(QDir().mkdir(dir));
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0777) == 0);

        QCOMPARE(privateTempDir(), dir);
        QCOMPARE(modeOf(dir), 0700);
    }

    // Someone else may have taken the name in a shared temporary folder first.
    void refusesAnUnsafePrivateTempDir_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symbolic link to a private folder") << "link";
        QTest::newRow("regular file") << "file";
        QTest::newRow("another user's folder") << "foreign";
    }

    void refusesAnUnsafePrivateTempDir()
    {
        QFETCH(QString, kind);
        QTemporaryDir tmp;
        EnvOverride tmpdir("TMPDIR", tmp.path());
        const QString dir = tmp.filePath(QStringLiteral("tolvi_mail-%1").arg(::getuid()));
        const QByteArray native = QFile::encodeName(dir);

        if (kind == QLatin1String("link")) {
            const QString target = tmp.filePath(QStringLiteral("elsewhere"));
            QVERIFY(QDir().mkdir(target));
            QVERIFY(::chmod(QFile::encodeName(target).constData(), 0700) == 0);
            QVERIFY(QFile::link(target, dir));
        } else if (kind == QLatin1String("file")) {
            QFile file(dir);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            if (::getuid() != 0)
                QSKIP("handing a folder to another user needs root");
            QVERIFY(QDir().mkdir(dir));
            QVERIFY(::chmod(native.constData(), 0700) == 0);
            QVERIFY(::chown(native.constData(), 65534, 65534) == 0);
        }

        QCOMPARE(failureOf([] { privateTempDir(); }), QStringLiteral("Geçici klasör güvenli değil: ") + dir);
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "test_paths.moc"
