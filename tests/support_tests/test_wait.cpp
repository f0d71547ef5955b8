// wait() of tests/support: the value or the failure of a task, and a task that never ends stops
// the program at the deadline with the place of the call, instead of hanging until CTest's limit.
#include "core/failure.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace {

// One turn of the event loop first when later is set, so the task really suspends.
QCoro::Task<std::unique_ptr<QString>> valueOf(QString text, bool later)
{
    if (later) {
        QTimer tick;
        tick.start(0);
        co_await tick;
    }
    co_return std::make_unique<QString>(text);
}

QCoro::Task<int> failureOf(QString text, bool later)
{
    if (later) {
        QTimer tick;
        tick.start(0);
        co_await tick;
    }
    throw Failure(text);
}

QCoro::Task<> nothingOf(bool later, int *ran)
{
    if (later) {
        QTimer tick;
        tick.start(0);
        co_await tick;
    }
    ++*ran;
}

QCoro::Task<int> afterSignal(QObject *gate)
{
    co_await qCoro(gate, &QObject::objectNameChanged);
    co_return 7;
}

// Ends the task of afterSignal(gate), then takes a turn of the loop itself.
QCoro::Task<int> releaseThenTick(QObject *gate)
{
    gate->setObjectName(QStringLiteral("açık"));
    QTimer tick;
    tick.start(0);
    co_await tick;
    co_return 3;
}

// Awaits a signal that is never emitted.
QCoro::Task<int> neverEnds(QObject *quiet)
{
    co_await qCoro(quiet, &QObject::objectNameChanged);
    co_return 1;
}

// The program run as a child by the test below: one wait() on a task that never ends.
int hangInChild(int deadlineMs)
{
    static QObject quiet;
    wait(neverEnds(&quiet), std::chrono::milliseconds(deadlineMs));
    std::puts("wait returned");
    return 0;
}

} // namespace

class TestWait : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void outcomes_data()
    {
        QTest::addColumn<bool>("later");
        QTest::newRow("finished at once") << false;
        QTest::newRow("after a turn of the loop") << true;
    }

    void outcomes()
    {
        QFETCH(bool, later);
        // A move-only value comes back.
        const std::unique_ptr<QString> value = wait(valueOf(QStringLiteral("değer"), later));
        QVERIFY(value);
        QCOMPARE(*value, QStringLiteral("değer"));

        int ran = 0;
        wait(nothingOf(later, &ran));
        QCOMPARE(ran, 1);

        // The task's own exception, not a copy of its text in another type.
        try {
            wait(failureOf(QStringLiteral("bağlantı koptu"), later));
            QFAIL("wait() returned for a task that threw");
        } catch (const Failure &e) {
            QCOMPARE(e.message(), QStringLiteral("bağlantı koptu"));
        }
        QCOMPARE(failureTextOf(failureOf(QStringLiteral("ikinci"), later)), std::optional<QString>(QStringLiteral("ikinci")));
        QCOMPARE(failureTextOf(nothingOf(later, &ran)), std::nullopt);
    }

    // A task that ends while a wait started later runs its own loop: the first wait returns
    // once the later one is done, not at its deadline.
    void waitEndsInsideALaterWait()
    {
        QObject gate;
        int inner = 0;
        QTimer::singleShot(0, this, [&gate, &inner] { inner = wait(releaseThenTick(&gate)); });
        QCOMPARE(wait(afterSignal(&gate)), 7);
        QCOMPARE(inner, 3);
    }

    // The hung wait ends the child program with a message naming the call; the scale stretches
    // the deadline it reports.
    void hungTaskEndsTheProgram_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QString>("reported");
        QTest::newRow("plain") << QString() << QStringLiteral("within 100 ms");
        QTest::newRow("scaled") << QStringLiteral("2.5") << QStringLiteral("within 250 ms");
    }

    void hungTaskEndsTheProgram()
    {
        QFETCH(QString, scale);
        QFETCH(QString, reported);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("TOLVI_TEST_TIME_SCALE"));
        if (!scale.isEmpty())
            env.insert(QStringLiteral("TOLVI_TEST_TIME_SCALE"), scale);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hang"), QStringLiteral("100")});
        // Bounds this test only; the child's own deadline is what is checked.
        const bool ended = child.waitForFinished(60'000);
        if (!ended)
            child.kill();
        QVERIFY2(ended, "the child still waits: the deadline did not end it");

        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const QString err = QString::fromUtf8(child.readAllStandardError());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY2(!out.contains(QStringLiteral("wait returned")), qPrintable(out));
        QVERIFY2(err.contains(QStringLiteral("wait() at tests/support_tests/test_wait.cpp:")), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("hangInChild")), qPrintable(err));
        QVERIFY2(err.contains(reported), qPrintable(err));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--hang") == 0)
        return hangInChild(QByteArray(argv[2]).toInt());
    TestWait test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_wait.moc"
