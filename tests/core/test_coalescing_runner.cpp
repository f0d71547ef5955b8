// The coalescing runner: requests during a pass collapse into one more pass; a failure
// reaches the caller that started the passes and leaves the runner idle.
#include "core/coalescing_runner.h"
#include "core/failure.h"
#include "support/wait.h"

#include <QTest>
#include <chrono>
#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace {

// A task that counts its passes, waits on the event loop, and can be told to fail a pass or
// to ask for another pass while it runs.
struct Counter {
    int passes = 0;
    int failOnPass = 0;
    int requestUpToPass = 0; // passes 1..n each ask for another pass
    CoalescingRunner *runner = nullptr;

    CoalescingRunner::TaskFunction task()
    {
        return [this]() -> QCoro::Task<> { return pass(this); };
    }
    static QCoro::Task<> pass(Counter *self)
    {
        const int n = ++self->passes;
        if (n <= self->requestUpToPass)
            co_await self->runner->run(); // returns at once: a pass is running
        co_await QCoro::sleepFor(5ms);
        if (n == self->failOnPass)
            throw Failure(QStringLiteral("Yerleşim yapılamadı."));
    }
};

} // namespace

class TestCoalescingRunner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void requestsDuringAPassGiveOneMorePass()
    {
        Counter counter;
        CoalescingRunner runner(counter.task());
        counter.runner = &runner;
        QVERIFY(!runner.isRunning());

        QCoro::Task<> first = runner.run();
        // The pass starts at once, before the event loop runs.
        QCOMPARE(counter.passes, 1);
        QVERIFY(runner.isRunning());
        for (int i = 0; i < 3; ++i) {
            QCoro::Task<> joined = runner.run();
            QVERIFY(joined.isReady()); // callers during a pass do not wait
        }
        wait(std::move(first));
        QCOMPARE(counter.passes, 2);
        QVERIFY(!runner.isRunning());

        wait(runner.run());
        QCOMPARE(counter.passes, 3);
    }

    void requestFromWithinThePassCounts()
    {
        Counter counter;
        CoalescingRunner runner(counter.task());
        counter.runner = &runner;
        counter.requestUpToPass = 2;
        // Pass 1 asks for pass 2, which asks for pass 3.
        wait(runner.run());
        QCOMPARE(counter.passes, 3);
        QVERIFY(!runner.isRunning());
    }

    void failureReachesTheStarterAndLeavesTheRunnerIdle()
    {
        Counter counter;
        CoalescingRunner runner(counter.task());
        counter.runner = &runner;
        counter.failOnPass = 1;
        QVERIFY_THROWS_EXCEPTION(Failure, wait(runner.run()));
        QVERIFY(!runner.isRunning());
        wait(runner.run());
        QCOMPARE(counter.passes, 2);
    }

    void failureOfAFurtherPassEndsThePasses()
    {
        Counter counter;
        CoalescingRunner runner(counter.task());
        counter.runner = &runner;
        counter.failOnPass = 2;
        QCoro::Task<> first = runner.run();
        runner.run();
        // Requested during pass 1; pass 2 fails and no third pass follows although the
        // request below arrives during pass 2.
        QCoro::Task<> waitForSecond = [](Counter *c, CoalescingRunner *r) -> QCoro::Task<> {
            while (c->passes < 2)
                co_await QCoro::sleepFor(1ms);
            r->run();
        }(&counter, &runner);
        try {
            wait(std::move(first));
            QFAIL("the failure of the second pass did not reach the starter");
        } catch (const Failure &f) {
            QCOMPARE(f.message(), QStringLiteral("Yerleşim yapılamadı."));
        }
        wait(std::move(waitForSecond));
        QCOMPARE(counter.passes, 2);
        QVERIFY(!runner.isRunning());
    }

    void noFurtherPassOnceTheRunnerIsGone()
    {
        Counter counter;
        auto runner = std::make_unique<CoalescingRunner>(counter.task());
        counter.runner = runner.get();
        QCoro::Task<> first = runner->run();
        runner->run();
        runner.reset();
        wait(std::move(first));
        QCOMPARE(counter.passes, 1);
    }
};

QTEST_GUILESS_MAIN(TestCoalescingRunner)
#include "test_coalescing_runner.moc"
