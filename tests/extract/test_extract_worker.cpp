// The background worker of attachment text: same result as the direct call, off the calling
// thread, and '' once its time limit passes while the stuck job is left to finish.

#include "extract/attachment_text.h"
#include "extract/extract_worker.h"
#include "support/wait.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>

class TestExtractWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matchesDirectCall()
    {
        const QByteArray html = "<html><body><h1>Toplantı notları</h1><ul><li>Bütçe</li><li>Takvim</li></ul></body></html>";
        const QByteArray text = QByteArray(97, 'a') + "\xfc\xfc\xfc kelime";
        ExtractWorker worker;
        QCOMPARE(wait(worker.extract(QStringLiteral("not.html"), QString(), html)),
                 AttachmentText::extract(QStringLiteral("not.html"), QString(), html));
        QCOMPARE(wait(worker.extract(QStringLiteral("a.txt"), QString(), text)),
                 AttachmentText::extract(QStringLiteral("a.txt"), QString(), text));
        const QString shared = wait(extractInWorker(QStringLiteral("not"), QStringLiteral("text/html"), html));
        QVERIFY2(shared.startsWith(QStringLiteral("Toplantı notları")) && shared.endsWith(QStringLiteral("• Takvim")),
                 qPrintable(shared));
        QCOMPARE(wait(worker.extract(QStringLiteral("bozuk.docx"), QString(), "PK")), QString());
    }

    void runsOffTheCallingThread()
    {
        std::atomic<QThread *> ranOn{nullptr};
        ExtractWorker::Options options;
        options.extractor = [&ranOn](const QString &, const QString &, const QByteArray &bytes) {
            ranOn = QThread::currentThread();
            return QString::fromUtf8(bytes);
        };
        ExtractWorker worker(options);
        QCOMPARE(wait(worker.extract(QStringLiteral("a.txt"), QString(), "metin")), QStringLiteral("metin"));
        QVERIFY(ranOn.load() != nullptr);
        QVERIFY(ranOn.load() != QThread::currentThread());
    }

    // A job past the limit gives ''; the next job is not held up by it, and a job whose caller
    // already gave up does no work once it starts.
    void timeLimit()
    {
        QSemaphore release;
        std::atomic<int> started{0};
        ExtractWorker::Options options;
        options.timeLimit = std::chrono::milliseconds(100);
        options.threads = 2;
        options.extractor = [&](const QString &filename, const QString &, const QByteArray &bytes) {
            ++started;
            if (filename == u"takili")
                release.acquire();
            return QString::fromUtf8(bytes);
        };
        {
            ExtractWorker worker(options);
            QCOMPARE(wait(worker.extract(QStringLiteral("takili"), QString(), "sonuç")), QString());
            QCOMPARE(wait(worker.extract(QStringLiteral("hızlı"), QString(), "hızlı sonuç")), QStringLiteral("hızlı sonuç"));
            QCOMPARE(started.load(), 2);
            release.release(); // the stuck job ends; the worker waits for it when destroyed
        }

        ExtractWorker::Options single = options;
        single.threads = 1;
        started = 0;
        ExtractWorker worker(single);
        QCOMPARE(wait(worker.extract(QStringLiteral("takili"), QString(), "bir")), QString());
        QCOMPARE(wait(worker.extract(QStringLiteral("sırada"), QString(), "iki")), QString()); // queued behind it
        release.release();
        QCOMPARE(wait(worker.extract(QStringLiteral("sonra"), QString(), "üç")), QStringLiteral("üç"));
        QCOMPARE(started.load(), 2); // the abandoned queued job never ran its extractor
    }
};

QTEST_GUILESS_MAIN(TestExtractWorker)
#include "test_extract_worker.moc"
