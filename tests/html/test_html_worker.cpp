/*
 * Checks html::WorkerParser, which parses HTML in separate worker processes, against the
 * in-process parser and against workers that abort, hang, get killed or don't exist. Trees are
 * turned into text by dumpTree and the dump overloads, so a mismatch shows up as a readable string
 * difference. Each test makes its Rig first and its parsers after it, because the list of refused
 * inputs lives in the Rig's temporary folder. The parser's counters then show which path an input
 * took, which the resulting tree alone can't tell.
 */
#include "html/gumbo_parse.h"
#include "html/parser.h"
#include "html/worker_parser.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Everything a parse result carries: node kinds, names, namespaces, attributes in order, texts
// with their source spans.
void dumpTree(const html::Node &top, QString &out)
{
    for (const html::Node *n = &top; n; n = n->nextInOrder(&top)) {
        // One space for each step up to top, so nesting is part of the comparison: a child and a
        // following sibling would otherwise print alike. The walk has to stay below top, or this
        // loop would run past the root to a null parent.
        for (const html::Node *p = n; p != &top; p = p->parent())
            out += u' ';
        if (const html::Element *e = n->asElement()) {
            out += u'<' + e->localName() + u' ' + QString::number(int(e->ns()));
            // Written in stored order and not sorted, so a parser that reorders attributes gives
            // another dump.
            for (const html::Attribute &a : e->attributes())
                out += u" %1=\"%2\""_s.arg(a.name, a.value);
            out += u'>';
        } else if (const html::Text *t = n->asText()) {
            // A text "x" with offset 3 and length 1 prints as 3+1 "x". The data goes in last, so a
            // "%1" inside the text isn't taken for a placeholder by a later arg().
            out += u"%1+%2 \"%3\""_s.arg(t->sourceSpan().offset).arg(t->sourceSpan().length).arg(t->data());
        } else if (n->type() == html::NodeType::Comment) {
            out += u"comment \"%1\""_s.arg(static_cast<const html::Comment *>(n)->data());
        } else if (n->type() == html::NodeType::Doctype) {
            const auto *d = static_cast<const html::Doctype *>(n);
            out += u"doctype %1|%2|%3"_s.arg(d->name(), d->publicId(), d->systemId());
        }
        out += u'\n';
    }
}

QString dump(const html::Document &document)
{
    // The two flags lead the dump, so documents with equal trees but different flags still compare
    // as different.
    QString out = u"truncated=%1 flattened=%2\n"_s.arg(document.inputTruncated()).arg(document.nestingFlattened());
    for (const html::Node *n = document.firstChild(); n; n = n->nextSibling())
        dumpTree(*n, out);
    return out;
}

QString dump(const html::NodeList &nodes)
{
    QString out;
    for (const auto &n : nodes)
        dumpTree(*n, out);
    return out;
}

// Each test has its own list of refused inputs and a worker with the test hooks.
struct Rig {
    // Removed with the Rig, so a parser must not outlive it; declaring the Rig first in a test
    // gives that order.
    QTemporaryDir dir;
    html::WorkerParserOptions options(int deadlineMs = 0) const
    {
        html::WorkerParserOptions o;
        // Two parsers made from one Rig share this file, which is how refusedInputIsNeverSentAgain
        // plays a restart of the program.
        o.poisonFile = dir.filePath(u"refused"_s);
        // With a single worker the number of starts is exact: one more for each worker that died
        // and was needed again.
        o.processes = 1;
        o.deadlineMs = deadlineMs;
        o.testHooks = true;
        return o;
    }
};

// The escape ends before the h, which is not a hex digit; a word starting with a to f would be
// swallowed by it.
const QString kHang = u"\x01hang"_s;

} // namespace

class TestHtmlWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the slot ending in _data first and then runs its namesake once for each row,
    // so the two names must stay in step.
    void sameTreeAsInProcess_data();
    void sameTreeAsInProcess();
    void abortingMarkupGivesItsText_data();
    void abortingMarkupGivesItsText();
    void refusedInputIsNeverSentAgain();
    void workerKilledIsStartedAgain();
    void missingWorkerGivesPlainText();
    void parsesFromManyThreads();
};

void TestHtmlWorker::sameTreeAsInProcess_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("context"); // empty: a whole document

    // HTML lowercases attribute names, so B=2 and b=3 collide and the first one wins.
    QTest::newRow("doctype, head, attributes in order")
        << uR"(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0//EN" "x.dtd"><title>t</title><p B=2 a=1 b=3>x &amp; y</p>)"_s
        << QString();
    QTest::newRow("foreign content and unknown names")
        << uR"(<svg viewBox="0 0 1 1"><foreignObject><p>x</p></foreignObject><path xlink:href=#a /></svg><math><mi>x</mi></math><o:p>o</o:p>)"_s
        << QString();
    // 𝄞 is two UTF-16 units but four UTF-8 bytes, so a span counted in the wrong unit differs for
    // the text after it.
    QTest::newRow("comments, whitespace and non-ASCII text")
        << u"<div>\n  <!-- c -->ığüşöç 𝄞 \u202E<b>b</b></div>"_s << QString();
    QTest::newRow("frameset has no body") << u"<frameset><frame src=a></frameset>"_s << QString();
    // Each of the 600 x becomes an opening div that is never closed, which gives 600 levels.
    QTest::newRow("nesting guard flattens")
        << QString(600, u'x').replace(u"x"_s, u"<div>"_s) + u"deep"_s << QString();
    QTest::newRow("empty document") << QString() << QString();
    // The context decides here: in a row the td tags make cells, in a body they would be dropped.
    QTest::newRow("cells in a row context") << u"<td>a</td><td b=1>b"_s << u"tr"_s;
    QTest::newRow("body fragment with spans") << u"a<br>b <i>c</i> &lt;d"_s << u"body"_s;
    QTest::newRow("unknown context is a div") << u"<li>x"_s << u"nosuch"_s;
}

void TestHtmlWorker::sameTreeAsInProcess()
{
    QFETCH(QString, source);
    QFETCH(QString, context);
    Rig rig;
    html::WorkerParser parser(rig.options());
    if (context.isEmpty())
        QCOMPARE(dump(*parser.parse(source)), dump(*html::detail::parseInProcess(source)));
    else
        QCOMPARE(dump(parser.parseFragment(source, context)), dump(html::detail::parseFragmentInProcess(source, context)));
    // One request and nothing given up prove that the tree came from the worker and not from the
    // plain-text fallback.
    QCOMPARE(parser.counters().requests, 1);
    QCOMPARE(parser.counters().givenUp, 0);
}

// Markup on which libgumbo fails its own assertions and aborts, past the nesting guard: the
// worker dies on it twice (it is sent to a new worker once more), the input is refused from then
// on, and the parse gives the input's visible text.
void TestHtmlWorker::abortingMarkupGivesItsText_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("text");

    // The table tag gives the line break, the CDATA content is dropped and the y after it stays.
    QTest::newRow("CDATA and text in an svg title in a table")
        << u"<table><svg><title><![CDATA[x]]>y"_s << QString() << u"\ny"_s;
    // The end of the paragraph and the start of the table together give one line break, not two.
    QTest::newRow("the same in an svg desc") << u"<p>a</p><table><svg><desc><![CDATA[x]]>b</desc></svg>"_s << QString()
                                             << u"\na\nb"_s;
    QTest::newRow("MathML mi") << u"<table><math><mi><![CDATA[1]]>+2</mi></math></table>c"_s << QString()
                               << u"\n+2\nc"_s;
    QTest::newRow("MathML mtext") << u"<table><math><mtext><![CDATA[x]]> y"_s << QString() << u"\n y"_s;
    QTest::newRow("svg foreignObject") << u"<table><svg><foreignObject><![CDATA[x]]>z"_s << QString() << u"\nz"_s;
    QTest::newRow("fragment in a cell") << u"<table><math><mo><![CDATA[x]]>y"_s << u"td"_s << u"\ny"_s;
    QTest::newRow("fragment in a body") << u"<b>k</b><table><svg><title><![CDATA[q]]>k"_s << u"body"_s << u"k\nk"_s;
}

void TestHtmlWorker::abortingMarkupGivesItsText()
{
    QFETCH(QString, source);
    QFETCH(QString, context);
    QFETCH(QString, text);
    Rig rig;
    html::WorkerParser parser(rig.options());
    if (context.isEmpty()) {
        const auto document = parser.parse(source);
        QVERIFY(document->body());
        QCOMPARE(html::textContent(*document->body()), text);
        QVERIFY(document->nestingFlattened());
    } else {
        const html::NodeList nodes = parser.parseFragment(source, context);
        // A given-up fragment comes back as one node holding the whole text, so front() is enough
        // below.
        QCOMPARE(nodes.size(), 1u);
        QCOMPARE(html::textContent(*nodes.front()), text);
    }
    QCOMPARE(parser.counters().givenUp, 1);
    // The first sending and the one repeat on a new worker.
    QCOMPARE(parser.counters().requests, 2);
    // The next worker parses as ever.
    const auto after = parser.parse(u"<p>ok</p>"_s);
    QCOMPARE(html::textContent(*after->body()), u"ok"_s);
    // Two workers died on the input above; the third one parsed this.
    QCOMPARE(parser.counters().starts, 3);
}

void TestHtmlWorker::refusedInputIsNeverSentAgain()
{
    Rig rig;
    const QString poison = u"<table><svg><title><![CDATA[x]]>y<b>z</b>"_s;
    {
        // The block ends this parser before the next one is made, so what the second knows can
        // come only from the file.
        html::WorkerParser parser(rig.options());
        parser.parse(poison);
        QCOMPARE(parser.counters().requests, 2);
        parser.parse(poison);
        QCOMPARE(parser.counters().requests, 2);
        QCOMPARE(parser.counters().refused, 1);
        // As a fragment it is another input.
        parser.parseFragment(poison, u"body");
        QCOMPARE(parser.counters().givenUp, 2);
    }
    // The program started anew over the same data folder.
    html::WorkerParser again(rig.options());
    const auto document = again.parse(poison);
    QCOMPARE(html::textContent(*document->body()), u"\nyz"_s);
    again.parseFragment(poison, u"body");
    // Both inputs are answered from the stored list, so no worker is even started.
    QCOMPARE(again.counters().requests, 0);
    QCOMPARE(again.counters().refused, 2);
    QCOMPARE(again.counters().starts, 0);
}

void TestHtmlWorker::workerKilledIsStartedAgain()
{
    Rig rig;
    // A deadline the hang goes over, long enough for a worker's start on a busy machine.
    html::WorkerParser parser(rig.options(3000));
    QCOMPARE(html::textContent(*parser.parse(u"<p>one</p>"_s)->body()), u"one"_s);

    // Killed from outside between two requests: the next parse starts a new worker and is not
    // taken for a killing input.
    const std::vector<long long> pids = parser.workerPids();
    QCOMPARE(pids.size(), 1u);
    ::kill(pid_t(pids.front()), SIGKILL);
    QCOMPARE(html::textContent(*parser.parse(u"<p>two</p>"_s)->body()), u"two"_s);
    QCOMPARE(parser.counters().givenUp, 0);

    // Over its deadline: killed by the caller, the input gets its text, the next parse works.
    const auto hung = parser.parse(kHang + u"<i>three</i>"_s);
    QCOMPARE(html::textContent(*hung->body()), kHang + u"three"_s);
    QCOMPARE(parser.counters().givenUp, 1);
    QCOMPARE(html::textContent(*parser.parse(u"<p>four</p>"_s)->body()), u"four"_s);
    // One for the first parse, one after the outside kill, one after the deadline. A hanging input
    // is thus not sent a second time, unlike an aborting one; a repeat would make it four.
    QCOMPARE(parser.counters().starts, 3);
    QVERIFY(parser.workerPids() != pids);
}

void TestHtmlWorker::missingWorkerGivesPlainText()
{
    Rig rig;
    html::WorkerParserOptions options = rig.options();
    options.workerPath = rig.dir.filePath(u"no_such_worker"_s);
    html::WorkerParser parser(options);
    // Expected from this: the style text and the comment vanish, both character references are
    // decoded, the paragraph's end and the br make one line break, and the unfinished tag at the
    // end is dropped.
    const auto document = parser.parse(u"<style>p{}</style><p>a&lt;b &#x11F;</p><!-- c --><br>d<b"_s);
    QVERIFY(document->head());
    QCOMPARE(html::textContent(*document->body()), u"\na<b ğ\nd"_s);
    QCOMPARE(html::textContent(*parser.parseFragment(u"<td>x</td>"_s, u"tr").front()), u"x"_s);
    QCOMPARE(parser.counters().starts, 0);
    QCOMPARE(parser.counters().givenUp, 0); // not the input's fault
}

void TestHtmlWorker::parsesFromManyThreads()
{
    Rig rig;
    html::WorkerParserOptions options = rig.options();
    options.processes = 2;
    html::WorkerParser parser(options);
    // Sized before the threads start: each writes only its own slot, so no lock is needed as long
    // as the vector isn't resized.
    std::vector<QString> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&parser, &seen, t] {
            for (int i = 0; i < 20; ++i) {
                const QString expected = u"t%1-%2"_s.arg(t).arg(i);
                const QString got = html::textContent(*parser.parse(u"<p>"_s + expected)->body());
                // Noted here and compared after the join, since a failing QCOMPARE would only
                // return from this lambda and not from the test.
                if (got != expected)
                    seen[std::size_t(t)] = got;
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    for (const QString &wrong : seen)
        QCOMPARE(wrong, QString());
    // 8 threads times 20 parses, each sent exactly once.
    QCOMPARE(parser.counters().requests, 160);
    QVERIFY(parser.counters().starts <= 2);
}

QTEST_GUILESS_MAIN(TestHtmlWorker)
#include "test_html_worker.moc"
