// The translation of a mail against a scripted translation function: which segments go, how
// they are batched, how the answers are written back (plain lines, HTML text nodes with every
// other byte kept), and how the batches run: the first alone, then two workers at most, with
// cancellation and failures.
#include "ai/agent_exception.h"
#include "ai/mail_ai.h"
#include "ai/translator.h"
#include "ai_rig.h"
#include "mail/mail_text.h"

#include <qcoro/qcorotimer.h>

namespace {

// Runs MailAi::translate() against a scripted translator and checks what is sent, what is written
// back and in which order batches run. fakeFunction() wraps a shared FakeTranslate, and fakeCall()
// logs each call there before it answers. Run ties such a fake to one MailTranslation, a cancel
// flag and a notification counter; a test sets the hooks first, starts the run with go() or
// failure(), then compares the logged calls with the published result. The index of a call doubles
// as its batch number, since batches are taken in order. The last test uses the real Translator
// with AiRig's service.
const QString kNone = QStringLiteral("-"); // "no code" in the data tables

struct Call {
    QStringList texts;
    std::optional<QString> target;
    std::optional<QString> fallback;
};

// A translation service in the test: records every call, answers "«text»" in the language
// asked, and can delay, fail, answer short or say "same" per call.
struct FakeTranslate {
    QList<Call> calls;
    QStringList events; // "start <n>", "end <n>"
    int inFlight = 0;
    int maxInFlight = 0;
    // In milliseconds, by call number; 0 lets the call finish without suspending.
    std::function<int(int)> delayFor = [](int) { return 0; };
    std::function<QString(const QString &)> item = [](const QString &t) { return QStringLiteral("«") + t + u'»'; };
    // Echoes the requested language; with none requested the answer is an empty string, as if the
    // service had named no language.
    std::function<QString(int, const Call &)> replyTarget = [](int, const Call &c) {
        return c.target.value_or(QString());
    };
    // Runs after the call is logged and before its delay, so a test can change state while the
    // request is out.
    std::function<void(int)> onCall;
    // Compared with the call number; an unset optional equals no number, so nothing fails by
    // default. shortAt works the same way.
    std::optional<int> failAt;
    std::optional<int> shortAt;
    bool sameFirst = false;
};

// A free coroutine with its arguments by value: they live in the coroutine's frame and stay valid
// across the sleep, whatever happens to the function object that started it.
QCoro::Task<TranslateResult> fakeCall(std::shared_ptr<FakeTranslate> f, QStringList texts,
                                      std::optional<QString> target, std::optional<QString> fallback)
{
    // Taken before the append, so the first call is 0 and n is also its index in calls.
    const int n = int(f->calls.size());
    f->calls.append({texts, target, fallback});
    f->events << QStringLiteral("start %1").arg(n);
    // Raised before the peak is taken: a call that starts while another one sleeps takes inFlight
    // from 1 to 2 and the peak to 2.
    f->maxInFlight = std::max(f->maxInFlight, ++f->inFlight);
    if (f->onCall)
        f->onCall(n);
    const int delay = f->delayFor(n);
    if (delay > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
    // Lowered and logged before the throw below, so a failing call also leaves its end event and a
    // correct count.
    --f->inFlight;
    f->events << QStringLiteral("end %1").arg(n);
    if (f->failAt == n)
        throw AgentException(QStringLiteral("Çeviri hizmeti yanıt vermedi."));
    TranslateResult r;
    for (const QString &t : texts)
        r.items << f->item(t);
    if (f->shortAt == n)
        r.items.removeLast();
    r.source = QStringLiteral("en");
    // Looked up by index after the sleep, because calls may have grown meanwhile and a reference
    // taken earlier could dangle.
    r.target = f->replyTarget(n, f->calls.at(n));
    r.same = f->sameFirst && n == 0;
    co_return r;
}

TranslateFn fakeFunction(std::shared_ptr<FakeTranslate> f)
{
    return [f](QStringList texts, std::optional<QString> target, std::optional<QString> fallback) {
        return fakeCall(f, std::move(texts), std::move(target), std::move(fallback));
    };
}

CompleteFn noCompletion()
{
    return [](ChatMessages, CompleteOptions) -> QCoro::Task<QString> {
        throw AgentException(QStringLiteral("tamamlama beklenmiyordu"));
    };
}

MailItem plainMail(const QString &subject, const QString &body)
{
    MailItem m;
    m.id = 1;
    m.subject = subject;
    m.bodyText = body;
    m.hasBody = true;
    return m;
}

// The plain text is filled besides the HTML, so a result shows which of the two was used. With an
// empty html this is a plain mail, which nothingToSend() relies on.
MailItem htmlMail(const QString &subject, const QString &html, const QString &text = QStringLiteral("düz hali"))
{
    MailItem m = plainMail(subject, text);
    m.bodyHtml = html;
    return m;
}

// Only the dash becomes no value; an empty table cell stays an empty string.
std::optional<QString> code(const QString &text) { return text == kNone ? std::nullopt : std::optional<QString>(text); }

// One translation run with its notifications counted.
struct Run {
    std::shared_ptr<FakeTranslate> fake = std::make_shared<FakeTranslate>();
    std::shared_ptr<MailTranslation> t = std::make_shared<MailTranslation>();
    std::shared_ptr<int> notified = std::make_shared<int>(0);
    std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    std::function<void()> onNotify;

    QCoro::Task<> start(const MailItem &mail, std::optional<QString> target = QStringLiteral("de"),
                        std::optional<QString> fallback = std::nullopt)
    {
        // Local, so it is gone once start() returns while the task may still be pending; the task
        // has to carry what it needs by itself.
        MailAi ai(noCompletion(), fakeFunction(fake));
        // The callbacks capture these copies and not the Run. onNotify is copied here too, so it
        // has to be set before the run starts.
        auto count = notified;
        auto hook = onNotify;
        auto flag = cancelled;
        return ai.translate(
            mail, t, [flag] { return *flag; }, fallback,
            [count, hook] {
                ++*count;
                if (hook)
                    hook();
            },
            target);
    }
    void go(const MailItem &mail, std::optional<QString> target = QStringLiteral("de"),
            std::optional<QString> fallback = std::nullopt)
    {
        wait(start(mail, target, fallback));
    }
    QString failure(const MailItem &mail) { return failureOf<AgentException>(start(mail)); }
};

// count lines of text, "%1" numbering them.
QString lines(const QString &text, int count)
{
    const bool numbered = text.contains(QLatin1String("%1"));
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << (numbered ? text.arg(i) : text);
    return out.join(u'\n');
}

} // namespace

class TestMailTranslate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Blank lines and lines without letters stay out; the rest keep their indentation and
    // trailing blanks around the translation.
    void plainTextLines()
    {
        Run run;
        // The bold letters lie outside the 16-bit range and are stored as surrogate pairs, so the
        // search for letters has to go by code point; the emoji are pairs too but no letters.
        const QString body =
            QStringLiteral("Hello world\n\n   Indented line  \n12345\n-- ... --\r\nSecond line\r\n\t\n😀 🎉\n𝐀𝐁𝐂\nThird");
        run.go(plainMail(QStringLiteral("  Meeting   notes "), body), QStringLiteral("de"), QStringLiteral("en"));

        QCOMPARE(run.fake->calls.size(), 1);
        QCOMPARE(run.fake->calls[0].texts,
                 QStringList({"Meeting notes", "Hello world", "Indented line", "Second line", "𝐀𝐁𝐂", "Third"}));
        QCOMPARE(run.fake->calls[0].fallback, std::optional<QString>(QStringLiteral("en")));
        const MailTranslation &t = *run.t;
        // CRLF line ends come back as plain line feeds. Lines that were not sent stay in their
        // place, even the one with just a tab.
        QCOMPARE(t.text,
                 QStringLiteral("«Hello world»\n\n   «Indented line»  \n12345\n-- ... --\n«Second line»\n\t\n😀 🎉\n«𝐀𝐁𝐂»\n«Third»"));
        QCOMPARE(t.subject, std::optional<QString>(QStringLiteral("«Meeting notes»")));
        QCOMPARE(t.html, QString());
        QCOMPARE(t.target, QStringLiteral("de"));
        QCOMPARE(t.source, QStringLiteral("en"));
        QCOMPARE(t.total, 1);
        QCOMPARE(t.done, 1);
        QVERIFY(!t.truncated && !t.same);
        QCOMPARE(*run.notified, 2); // batches known, first batch done

        // A subject without letters is not sent and stays unset, so the body line becomes the
        // first segment.
        Run digits;
        digits.go(plainMail(QStringLiteral("2024 / 15"), QStringLiteral("Merhaba")));
        QCOMPARE(digits.fake->calls[0].texts, QStringList({"Merhaba"}));
        QVERIFY(!digits.t->subject);
    }

    // Only the text of translated text nodes changes; doctype, head, comments, attributes,
    // entities elsewhere, letter case and spacing of the markup stay byte for byte.
    void htmlKeepsItsMarkup()
    {
        // Holds readable text where none may be sent: title, style, comment, attributes, script,
        // noscript, xmp and iframe. The paragraph of digits has no letters and is left out too.
        const QString source =
            QStringLiteral("<!DOCTYPE html>\n<HTML lang=en><head><meta charset=\"utf-8\"><title>Weekly report</title>\n"
                           "<style>p { color: red } /* Style text */</style></head>\n"
                           "<BODY class=main style='margin:0'>\n<!-- Hidden comment -->\n"
                           "<P CLASS='a'  data-x=\"1\" title=\"a &amp; b\">Hello &amp; welcome</P>\n"
                           "<script>var s = \"<b>Script text</b>\";</script><noscript>Enable scripts</noscript>\n"
            "<xmp>Raw &amp; text</xmp><iframe>Frame text</iframe>\n"
                           "<div>\n  Spaced   out\n  text  <br/>Tail &lt;tag&gt;<img src=x.png alt=\"Picture\"></div>\n"
                           "<p>2024 - 15</p><table><tr><td>Cell</td></tr></table>\n</BODY></HTML>\n");
        Run run;
        run.go(htmlMail(QString(), source));

        QCOMPARE(run.fake->calls.size(), 1);
        // Entities are decoded and runs of blanks collapsed before sending, so the service gets
        // readable text and no markup.
        QCOMPARE(run.fake->calls[0].texts, QStringList({"Hello & welcome", "Spaced out text", "Tail <tag>", "Cell"}));
        // Built from the source by replacing just the four translated places, so a change of any
        // other byte makes the comparison fail.
        QString expected = source;
        expected.replace(QStringLiteral(">Hello &amp; welcome</P>"), QStringLiteral(">«Hello &amp; welcome»</P>"));
        expected.replace(QStringLiteral("\n  Spaced   out\n  text  <br/>"),
                         QStringLiteral("\n  «Spaced out text»  <br/>"));
        expected.replace(QStringLiteral("Tail &lt;tag&gt;"), QStringLiteral("«Tail &lt;tag&gt;»"));
        expected.replace(QStringLiteral(">Cell<"), QStringLiteral(">«Cell»<"));
        QCOMPARE(run.t->html, expected);
        // The plain text is derived from the translated HTML, not from the mail's own plain text.
        QCOMPARE(run.t->text, htmlToText(expected));
        QVERIFY(!run.t->subject);
    }

    // A translation that looks like markup stays text.
    void translatedTextIsEscaped()
    {
        Run run;
        // Written back raw, this would close the paragraph and add a script element; the angle
        // brackets and the ampersand have to arrive as entities.
        run.fake->item = [](const QString &) { return QStringLiteral("</p><script>alert(1)</script> & co"); };
        run.go(htmlMail(QString(), QStringLiteral("<p>Hello</p>")));
        QCOMPARE(run.t->html, QStringLiteral("<p>&lt;/p&gt;&lt;script&gt;alert(1)&lt;/script&gt; &amp; co</p>"));
    }

    void batching_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QList<int>>("batchSizes");
        QTest::addColumn<bool>("truncated");
        QTest::newRow("251 segments") << lines(QStringLiteral("satır %1"), 251) << QList<int>{250, 1} << false;
        // Twelve lines of 1,000 reach 12,000 exactly and still fit; the thirteenth would pass it.
        QTest::newRow("12,000 characters")
            << QStringList(13, QString(1000, u'a')).join(u'\n') << QList<int>{12, 1} << false;
        // 13,000 is over the batch size, yet the segment is neither split nor dropped. It does not
        // fit behind the 5,000, and the 100 do not fit behind it, which gives three batches.
        QTest::newRow("long segment alone")
            << (QString(5000, u'a') + u'\n' + QString(13000, u'b') + u'\n' + QString(100, u'c')) << QList<int>{1, 1, 1}
            << false;
        // 250 segments are only 2,500 characters here, so the count decides the batches: 40,000 /
        // 10 = 4,000 segments, and 4,000 / 250 = 16 batches. The last 500 lines are not sent.
        QTest::newRow("45,000 in 10-character segments")
            << lines(QStringLiteral("abcdefghij"), 4500) << QList<int>(16, 250) << true;
    }

    void batching()
    {
        QFETCH(QString, body);
        QFETCH(QList<int>, batchSizes);
        QFETCH(bool, truncated);
        Run run;
        run.go(plainMail(QString(), body));
        QList<int> sizes;
        for (const Call &c : run.fake->calls)
            sizes << int(c.texts.size());
        QCOMPARE(sizes, batchSizes);
        // total and done count batches, not segments, and leave out the text beyond the limit.
        QCOMPARE(run.t->total, int(batchSizes.size()));
        QCOMPARE(run.t->done, int(batchSizes.size()));
        QCOMPARE(run.t->truncated, truncated);
        if (truncated) {
            // 4,000 segments of 10 reach the limit exactly; the rest stays as it was.
            const QStringList out = run.t->text.split(u'\n');
            QCOMPARE(out.size(), 4500);
            QCOMPARE(out[3999], QStringLiteral("«abcdefghij»"));
            QCOMPARE(out[4000], QStringLiteral("abcdefghij"));
            QCOMPARE(out[4499], QStringLiteral("abcdefghij"));
        }
    }

    void nothingToSend_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("message");
        const QString none = QStringLiteral("Bu mailde çevrilecek metin yok.");
        QTest::newRow("digits and blanks") << "123"
                                           << "\n 42 \n-- --\n"
                                           << "" << none;
        // The mail has HTML, so its plain text does not step in even though the HTML yields
        // nothing.
        QTest::newRow("only script and style") << ""
                                               << "Düz metin"
                                               << "<style>a{}</style><script>go()</script><p> 12 </p>" << none;
        // One character over the 40,000 allowed for a whole mail. As the first segment it leaves
        // nothing to send, and that case has its own message.
        QTest::newRow("first segment too long")
            << "" << QString(40'001, u'x') << ""
            << QStringLiteral("Bu mail çevrilemeyecek kadar uzun bir bölüm içeriyor.");
    }

    void nothingToSend()
    {
        QFETCH(QString, subject);
        QFETCH(QString, text);
        QFETCH(QString, html);
        QFETCH(QString, message);
        Run run;
        QCOMPARE(run.failure(htmlMail(subject, html, text)), message);
        QVERIFY(run.fake->calls.isEmpty());
    }

    // The mail is already in the target language: nothing is rewritten and the rest is not sent.
    void sameOnTheFirstBatch()
    {
        QString html;
        // With the subject that makes 252 segments, so there is a second batch that must not go
        // out.
        for (int i = 0; i < 251; ++i)
            html += QStringLiteral("<p>Paragraf %1</p>").arg(i);
        Run run;
        run.fake->sameFirst = true;
        run.fake->replyTarget = [](int, const Call &) { return QStringLiteral("tr"); };
        run.go(htmlMail(QStringLiteral("Konu"), html, QStringLiteral("düz")), QStringLiteral("tr"));
        QCOMPARE(run.fake->calls.size(), 1);
        QVERIFY(run.t->same);
        QCOMPARE(run.t->total, 2);
        // done is set to total although the second batch was skipped, so the progress reads as
        // complete.
        QCOMPARE(run.t->done, 2);
        QCOMPARE(run.t->html, html);
        // The mail's own plain text, not one derived from the HTML as after a real translation.
        QCOMPARE(run.t->text, QStringLiteral("düz"));
        QCOMPARE(run.t->target, QStringLiteral("tr"));
        QVERIFY(!run.t->subject);
    }

    // Writing back an answer of blanks would erase the line, so the original stays with its
    // indentation and trailing blank.
    void blankItemKeepsItsSegment()
    {
        Run run;
        run.fake->item = [](const QString &t) {
            return t == u"Second" ? QStringLiteral(" \t") : QString(QStringLiteral("«") + t + QStringLiteral("»"));
        };
        run.go(plainMail(QString(), QStringLiteral("First\n  Second \nThird")));
        QCOMPARE(run.t->text, QStringLiteral("«First»\n  Second \n«Third»"));
    }

    void shortReplyFails_data()
    {
        QTest::addColumn<int>("shortAt");
        QTest::newRow("first batch") << 0;
        QTest::newRow("later batch") << 1;
    }

    void shortReplyFails()
    {
        QFETCH(int, shortAt);
        Run run;
        run.fake->shortAt = shortAt;
        // Subject and 251 lines give batches of 250 and 2. The subject is in the first, so it is
        // written only if that one was complete; the body has to wait for the second.
        QCOMPARE(run.failure(plainMail(QStringLiteral("Konu"), lines(QStringLiteral("satır %1"), 251))),
                 QStringLiteral("Çeviri yanıtı eksik geldi. Biraz sonra yeniden deneyin."));
        QCOMPARE(run.t->text, QString());                  // nothing of the body is published
        QCOMPARE(run.t->subject.has_value(), shortAt > 0); // a subject already written stays
    }

    void cancellation()
    {
        // 701 segments with the subject: batches of 250, 250 and 201.
        const MailItem mail = plainMail(QStringLiteral("Konu"), lines(QStringLiteral("satır %1"), 700));

        // Given up after the first batch: nothing more is sent or published.
        Run after;
        // The first notification comes with done still 0, so the flag is raised at the second one.
        after.onNotify = [t = after.t, flag = after.cancelled] {
            if (t->done == 1)
                *flag = true;
        };
        after.go(mail);
        QCOMPARE(after.fake->calls.size(), 1);
        QCOMPARE(after.t->done, 1);
        QCOMPARE(after.t->text, QString());

        // Given up while the first batch was on its way: its answer is not written.
        Run during;
        during.fake->onCall = [flag = during.cancelled](int) { *flag = true; };
        during.fake->delayFor = [](int) { return 5; };
        // Returning without an exception shows that giving up is not reported as a failure.
        during.go(mail);
        QCOMPARE(during.fake->calls.size(), 1);
        QCOMPARE(during.t->done, 0);
        // The batches are planned before the first one is sent, so total is known while none is
        // done.
        QCOMPARE(during.t->total, 3);
        QVERIFY(!during.t->subject);
    }

    // The MailAi that started a translation may go while it runs.
    void translationOutlivesItsMailAi()
    {
        auto fake = std::make_shared<FakeTranslate>();
        // A delay is needed: with 0 the run could finish inside translate() and the reset would
        // prove nothing.
        fake->delayFor = [](int) { return 5; };
        auto t = std::make_shared<MailTranslation>();
        auto ai = std::make_unique<MailAi>(noCompletion(), fakeFunction(fake));
        QCoro::Task<> pending = ai->translate(
            plainMail(QString(), lines(QStringLiteral("satır %1"), 600)), t, [] { return false; }, std::nullopt, [] {},
            QStringLiteral("de"));
        ai.reset();
        wait(std::move(pending));
        QCOMPARE(t->done, 3);
        QVERIFY(t->text.startsWith(QStringLiteral("«satır 0»\n«satır 1»")));
    }

    // The first batch runs alone, then two at most; batches are taken in order and all land.
    void atMostTwoInFlight()
    {
        Run run;
        // Uneven delays: batch 1 takes 3 + 7 = 10 ms and batch 2 takes 3 + 14 % 11 = 6 ms, so
        // answers come back out of order and still have to land on their own lines.
        run.fake->delayFor = [](int n) { return 3 + (n * 7) % 11; };
        run.go(plainMail(QString(), lines(QStringLiteral("satır %1"), 250 * 6 + 1)));
        QCOMPARE(run.fake->calls.size(), 7);
        QCOMPARE(run.fake->events.mid(0, 3), QStringList({"start 0", "end 0", "start 1"}));
        QCOMPARE(run.fake->events[3], QStringLiteral("start 2"));
        QCOMPARE(run.fake->maxInFlight, 2);
        for (int b = 0; b < 7; ++b)
            QCOMPARE(run.fake->calls[b].texts.first(), QStringLiteral("satır %1").arg(b * 250));
        QCOMPARE(run.t->done, 7);
        const QStringList out = run.t->text.split(u'\n');
        QCOMPARE(out.size(), 1501);
        for (const QString &line : out)
            QVERIFY(line.startsWith(u'«'));
    }

    // Later batches go into the language the service chose for the first one, else the one
    // asked for, else none; fallback only with the first.
    void laterBatchesTarget_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("firstReply");
        QTest::addColumn<QString>("later");
        QTest::addColumn<QString>("shown");
        QTest::newRow("service's choice") << "de"
                                          << "en"
                                          << "fr"
                                          << "fr"
                                          << "fr";
        QTest::newRow("no answer: asked") << "de" << kNone << ""
                                          << "de"
                                          << "de";
        // With no language asked for or named in the answer, later calls carry no target and the
        // result shows tr.
        QTest::newRow("no answer, none asked") << kNone << "en"
                                               << "" << kNone << "tr";
        QTest::newRow("default chosen") << kNone << kNone << "es"
                                        << "es"
                                        << "es";
    }

    void laterBatchesTarget()
    {
        QFETCH(QString, requested);
        QFETCH(QString, fallback);
        QFETCH(QString, firstReply);
        QFETCH(QString, later);
        QFETCH(QString, shown);
        Run run;
        // Only the first answer is scripted; later calls echo the target they were given.
        run.fake->replyTarget = [firstReply](int n, const Call &c) {
            return n == 0 ? firstReply : c.target.value_or(QString());
        };
        run.go(plainMail(QString(), lines(QStringLiteral("satır %1"), 600)), code(requested), code(fallback));
        QCOMPARE(run.fake->calls.size(), 3);
        QCOMPARE(run.fake->calls[0].target, code(requested));
        QCOMPARE(run.fake->calls[0].fallback, code(fallback));
        for (int i = 1; i < 3; ++i) {
            QCOMPARE(run.fake->calls[i].target, code(later));
            QVERIFY(!run.fake->calls[i].fallback);
        }
        QCOMPARE(run.t->target, shown);
    }

    // A failing batch stops the other worker from taking more; the failure comes once both
    // workers have ended.
    void failingWorkerStopsTheOther_data()
    {
        QTest::addColumn<int>("slowDelay"); // of batch 1
        QTest::addColumn<int>("failAt");
        QTest::addColumn<int>("calls");
        QTest::addColumn<QString>("lastEvent");
        // Batch 2 fails after 2 ms while batch 1 sleeps for 60. Three calls in all mean that
        // nobody took batch 3, and batch 1's end as the last event shows that the run waited for
        // it.
        QTest::newRow("other one in flight") << 60 << 2 << 3 << "end 1";
        // Without delays batch 1 fails before the second worker takes batch 2, so only calls 0 and
        // 1 exist.
        QTest::newRow("fails before the other starts") << 0 << 1 << 2 << "end 1";
    }

    void failingWorkerStopsTheOther()
    {
        QFETCH(int, slowDelay);
        QFETCH(int, failAt);
        QFETCH(int, calls);
        QFETCH(QString, lastEvent);
        Run run;
        run.fake->delayFor = [slowDelay](int n) { return n == 1 ? slowDelay : (slowDelay ? 2 : 0); };
        run.fake->failAt = failAt;
        // 1,251 lines make six batches, so there is work left that a worker could still take after
        // the failure.
        QCOMPARE(run.failure(plainMail(QString(), lines(QStringLiteral("satır %1"), 250 * 5 + 1))),
                 QStringLiteral("Çeviri hizmeti yanıt vermedi."));
        QCOMPARE(run.fake->calls.size(), calls);
        QCOMPARE(run.fake->events.last(), lastEvent);
        QCOMPARE(run.t->text, QString());
    }

    // Through the real translator and the fake service.
    void throughTheService()
    {
        AiRig rig;
        Translator translator(*rig.db, *rig.backend);
        MailAi ai(noCompletion(), translator.callFunction());
        auto t = std::make_shared<MailTranslation>();
        wait(ai.translate(
            htmlMail(QStringLiteral("Greetings"), QStringLiteral("<div><p>Hello <b>dear</b> friend</p></div>")), t,
            [] { return false; }, std::nullopt, [] {}, QStringLiteral("de")));
        QCOMPARE(t->subject, std::optional<QString>(QStringLiteral("[de] Greetings")));
        // The b element splits the sentence into three text nodes, each translated by itself; the
        // blanks around it stay outside the translations.
        QCOMPARE(t->html, QStringLiteral("<div><p>[de] Hello <b>[de] dear</b> [de] friend</p></div>"));
        QCOMPARE(t->target, QStringLiteral("de"));
        QCOMPARE(t->source, QStringLiteral("en"));
        QCOMPARE(rig.service.count(QStringLiteral("/translate")), 1);
    }
};

// Runs without a GUI but with a QCoreApplication, whose event loop drives the timers behind
// fakeCall()'s sleeps.
QTEST_GUILESS_MAIN(TestMailTranslate)
#include "test_mail_translate.moc"
