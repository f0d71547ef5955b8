// The translation of one mail: segments (subject, HTML text nodes or plain-text lines), batches,
// the first batch alone and then at most two batches in flight.
//
// HTML is never re-serialised: each translated text node is written into the original source at
// the node's source span, so every byte of markup outside the translated text stays as it was.
#include "ai/agent_exception.h"
#include "ai/mail_ai.h"
#include "html/dom.h"
#include "html/parser.h"
#include "mail/mail_text.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace {

const QString kShortReply = QStringLiteral("Çeviri yanıtı eksik geldi. Biraz sonra yeniden deneyin.");
const QString kNothingToTranslate = QStringLiteral("Bu mailde çevrilecek metin yok.");
const QString kSegmentTooLong = QStringLiteral("Bu mail çevrilemeyecek kadar uzun bir bölüm içeriyor.");

// Elements whose text is not shown as mail text, or is written raw (an escaped translation
// would show its entities, an unescaped one could end the element).
bool skippedElement(const html::Element &e)
{
    static const QStringView names[] = {u"script", u"style",  u"head",    u"title",    u"noscript",
                                        u"xmp",    u"iframe", u"noembed", u"noframes", u"plaintext"};
    for (QStringView name : names) {
        if (e.is(name))
            return true;
    }
    return false;
}

bool hasLetter(const QString &text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            if (QChar::isLetter(QChar::surrogateToUcs4(c, text.at(i + 1))))
                return true;
            ++i;
        } else if (c.isLetter()) {
            return true;
        }
    }
    return false;
}

QString escapeText(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

enum class SegmentKind { subject, htmlText, line };

struct Segment {
    SegmentKind kind;
    QString text;         // what is sent
    QString lead, trail;  // white space kept around the translation
    qsizetype offset = 0; // htmlText: the node's span in the source; line: the line's index
    qsizetype length = 0;
};

// Everything one translation works on. Shared by its workers; no MailAi in here.
struct Job {
    std::shared_ptr<MailTranslation> translation;
    std::function<bool()> isCancelled;
    std::function<void()> notify;
    TranslateFn translate;

    bool isHtml = false;
    QString source;    // the HTML body as given
    QStringList lines; // the plain body's lines, edited in place
    QString bodyText;
    std::vector<Segment> segments;
    std::vector<std::optional<QString>> written; // htmlText: the escaped replacement of the span
    QList<QList<int>> batches;

    std::optional<QString> laterTarget;
    int next = 1;
    bool stop = false;
    std::exception_ptr failure;

    bool cancelled() const { return isCancelled && isCancelled(); }
    void changed() const
    {
        if (notify)
            notify();
    }
};

// Adds one candidate when it holds a letter; HTML and the subject collapse their white space.
void addCandidate(Job &job, SegmentKind kind, const QString &raw, qsizetype offset, qsizetype length)
{
    const QString normal = kind == SegmentKind::line ? raw.trimmed() : raw.simplified();
    if (normal.isEmpty() || !hasLetter(normal))
        return;
    qsizetype start = 0;
    while (start < raw.size() && raw.at(start).isSpace())
        ++start;
    qsizetype end = raw.size();
    while (end > start && raw.at(end - 1).isSpace())
        --end;
    Segment s{kind, normal, raw.left(start), raw.mid(end), offset, length};
    job.segments.push_back(std::move(s));
}

void collectHtml(Job &job)
{
    const std::unique_ptr<html::Document> doc = html::parse(job.source);
    const html::Node *scope = doc->body() ? static_cast<const html::Node *>(doc->body()) : doc.get();
    struct Found {
        const html::Text *node;
        qsizetype offset, length;
    };
    std::vector<Found> found;
    const html::Node *node = scope->firstChild();
    while (node) {
        if (node->isElement() && skippedElement(*node->asElement())) {
            node = node->nextSkippingChildren(scope);
            continue;
        }
        if (const html::Text *text = node->asText()) {
            const html::SourceSpan span = text->sourceSpan();
            if (span.isValid() && span.length > 0 && span.offset + span.length <= job.source.size())
                found.push_back({text, span.offset, span.length});
        }
        node = node->nextInOrder(scope);
    }
    // Spans never overlap in a sane parse; should two ever do, the later one in the source is
    // left alone so that writing back cannot garble the other.
    std::vector<std::size_t> bySource(found.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        bySource[i] = i;
    std::sort(bySource.begin(), bySource.end(),
              [&](std::size_t a, std::size_t b) { return found[a].offset < found[b].offset; });
    std::vector<bool> keep(found.size(), true);
    qsizetype reached = 0;
    for (std::size_t i : bySource) {
        if (found[i].offset < reached)
            keep[i] = false;
        else
            reached = found[i].offset + found[i].length;
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (keep[i])
            addCandidate(job, SegmentKind::htmlText, found[i].node->data(), found[i].offset, found[i].length);
    }
}

void collectSegments(Job &job, const MailItem &mail)
{
    addCandidate(job, SegmentKind::subject, mail.subject, 0, 0);
    if (job.isHtml) {
        collectHtml(job);
    } else {
        QString plain = mail.bodyText;
        plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        job.lines = plain.split(u'\n');
        for (qsizetype i = 0; i < job.lines.size(); ++i)
            addCandidate(job, SegmentKind::line, job.lines.at(i), i, 0);
    }
    job.written.resize(job.segments.size());
}

// Batches in segment order; false when the text had to be cut.
bool makeBatches(Job &job)
{
    qsizetype sum = 0;
    qsizetype batchChars = 0;
    QList<int> batch;
    bool cut = false;
    for (std::size_t i = 0; i < job.segments.size(); ++i) {
        const qsizetype length = job.segments[i].text.size();
        if (sum + length > MailAi::kMaxTranslatedChars) {
            cut = true;
            break;
        }
        if (!batch.isEmpty() &&
            (batchChars + length > MailAi::kMaxBatchChars || batch.size() >= MailAi::kMaxBatchSegments)) {
            job.batches.append(batch);
            batch.clear();
            batchChars = 0;
        }
        batch.append(int(i));
        batchChars += length;
        sum += length;
    }
    if (!batch.isEmpty())
        job.batches.append(batch);
    return !cut;
}

QStringList textsOf(const Job &job, int batch)
{
    QStringList texts;
    for (int i : job.batches.at(batch))
        texts << job.segments[std::size_t(i)].text;
    return texts;
}

void write(Job &job, std::size_t index, const QString &translated)
{
    const Segment &s = job.segments[index];
    switch (s.kind) {
    case SegmentKind::subject:
        job.translation->subject = translated;
        break;
    case SegmentKind::htmlText:
        job.written[index] = escapeText(s.lead + translated + s.trail);
        break;
    case SegmentKind::line:
        job.lines[s.offset] = s.lead + translated + s.trail;
        break;
    }
}

void apply(Job &job, int batch, const TranslateResult &reply)
{
    if (reply.items.size() != job.batches.at(batch).size())
        throw AgentException(kShortReply);
    if (reply.same)
        return;
    const QList<int> &indexes = job.batches.at(batch);
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        const QString &item = reply.items.at(i);
        if (!item.trimmed().isEmpty())
            write(job, std::size_t(indexes.at(i)), item);
    }
}

// The source with every written span replaced, from the last span to the first.
QString editedHtml(const Job &job)
{
    std::vector<std::size_t> edits;
    for (std::size_t i = 0; i < job.segments.size(); ++i) {
        if (job.written[i])
            edits.push_back(i);
    }
    std::sort(edits.begin(), edits.end(),
              [&](std::size_t a, std::size_t b) { return job.segments[a].offset > job.segments[b].offset; });
    QString out = job.source;
    for (std::size_t i : edits)
        out.replace(job.segments[i].offset, job.segments[i].length, *job.written[i]);
    return out;
}

// Takes batches from the shared counter until none is left, the caller gave up, or a batch
// failed here or in the other worker. Never throws: the first failure is kept in the job.
QCoro::Task<> worker(std::shared_ptr<Job> job)
{
    try {
        while (!job->stop && job->next < job->batches.size() && !job->cancelled()) {
            const int batch = job->next++;
            QCoro::Task<TranslateResult> pending = job->translate(textsOf(*job, batch), job->laterTarget, std::nullopt);
            const TranslateResult reply = co_await std::move(pending);
            if (job->stop || job->cancelled())
                break;
            apply(*job, batch, reply);
            ++job->translation->done;
            job->changed();
        }
    } catch (...) {
        if (!job->failure)
            job->failure = std::current_exception();
        job->stop = true;
    }
}

QString shownTarget(const TranslateResult &reply, const std::optional<QString> &requested)
{
    if (!reply.target.isEmpty())
        return reply.target;
    if (requested && !requested->isEmpty())
        return *requested;
    return QStringLiteral("tr");
}

// A free coroutine: what it needs is copied into its frame, so the MailAi that started it may
// go while it runs.
QCoro::Task<> translateMail(std::shared_ptr<Job> job, MailItem mail, std::optional<QString> fallback,
                            std::optional<QString> target)
{
    MailTranslation &t = *job->translation;
    collectSegments(*job, mail);
    if (job->segments.empty())
        throw AgentException(kNothingToTranslate);
    t.truncated = !makeBatches(*job);
    if (job->batches.isEmpty())
        throw AgentException(kSegmentTooLong);
    t.total = int(job->batches.size());
    job->changed();

    QCoro::Task<TranslateResult> firstCall = job->translate(textsOf(*job, 0), target, fallback);
    const TranslateResult first = co_await std::move(firstCall);
    if (first.items.size() != job->batches.first().size())
        throw AgentException(kShortReply);
    if (job->cancelled())
        co_return;

    t.source = first.source;
    t.target = shownTarget(first, target);
    if (first.same) {
        t.same = true;
        t.html = job->source;
        t.text = job->bodyText;
        t.done = t.total;
        job->changed();
        co_return;
    }
    apply(*job, 0, first);
    t.done = 1;
    job->changed();

    // Later batches go into the language the service chose for the first one; without an answer
    // the user's choice stands, and without that the service picks again.
    if (!first.target.isEmpty())
        job->laterTarget = first.target;
    else if (target && !target->isEmpty())
        job->laterTarget = target;

    const qsizetype remaining = job->batches.size() - 1;
    std::vector<QCoro::Task<>> workers;
    for (qsizetype i = 0; i < std::min<qsizetype>(MailAi::kWorkers, remaining); ++i)
        workers.push_back(worker(job));
    for (QCoro::Task<> &w : workers)
        co_await std::move(w);
    if (job->failure)
        std::rethrow_exception(job->failure);
    if (job->cancelled())
        co_return;

    if (job->isHtml) {
        t.html = editedHtml(*job);
        t.text = htmlToText(t.html);
    } else {
        t.text = job->lines.join(u'\n');
        t.html = QStringLiteral("");
    }
}

} // namespace

QCoro::Task<> MailAi::translate(MailItem mail, std::shared_ptr<MailTranslation> translation,
                                std::function<bool()> isCancelled, std::optional<QString> fallback,
                                std::function<void()> notify, std::optional<QString> target)
{
    auto job = std::make_shared<Job>();
    job->translation = translation ? std::move(translation) : std::make_shared<MailTranslation>();
    job->isCancelled = std::move(isCancelled);
    job->notify = std::move(notify);
    job->translate = translate_;
    job->isHtml = !mail.bodyHtml.trimmed().isEmpty();
    job->source = mail.bodyHtml;
    job->bodyText = mail.bodyText;
    return translateMail(std::move(job), std::move(mail), std::move(fallback), std::move(target));
}
