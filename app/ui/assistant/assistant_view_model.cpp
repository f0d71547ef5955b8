/*
 * Answers what the assistant panel should show and passes its commands on to the state. Chat,
 * status and AI availability are read from AppState on each call, so nothing here needs refreshing
 * when they change. The exception is the cited mails: lookUpCited collects the ids not read yet,
 * its read fills looked_ and cited_, and bubble() gives an answer its chips once all its ids are
 * in looked_. An id in looked_ but not in cited_ is a mail that was not found.
 */
#include "ui/assistant/assistant_view_model.h"

#include "ai/agent_client.h"
#include "core/async.h"
#include "state/app_state.h"

#include <QRegularExpression>
#include <algorithm>

namespace {
// Counted in UTF-16 units, as QString counts, and without the ellipsis.
constexpr qsizetype kChipChars = 34;
const QString kStopped = QStringLiteral("Durduruldu.");
const QString kWarning = QStringLiteral("⚠");
} // namespace

AssistantViewModel::AssistantViewModel(AppState &state) : state_(state), citedRead_(std::chrono::milliseconds(0)) {}

std::optional<QString> AssistantViewModel::usageLabel() const
{
    return state_.services().agent().usageLabel();
}

bool AssistantViewModel::clearVisible() const
{
    return !state_.assistant().chat().isEmpty();
}

AssistantViewModel::Body AssistantViewModel::body() const
{
    // Tested before the chat, so turning AI off hides a conversation without removing it from the
    // state.
    if (!state_.services().agent().enabled())
        return Body::off;
    return state_.assistant().chat().isEmpty() ? Body::empty : Body::chat;
}

QString AssistantViewModel::offText() const
{
    if (state_.services().agent().serverUnavailable())
        return QStringLiteral("Tolvi AI sunucuda henüz etkinleştirilmedi. Akıllı kutular şu an yalnızca kurallarla çalışıyor.");
    return QStringLiteral("Tolvi AI kapalı. Akıllı kutular şu an yalnızca kurallarla çalışıyor.");
}

QString AssistantViewModel::introText()
{
    return QStringLiteral("Maillerinizle ilgili her şeyi sorabilirsiniz. Tolvi AI yerel arşivinizde arar, ilgili mailleri okur ve "
                          "kaynak göstererek yanıtlar.");
}

QStringList AssistantViewModel::sampleQuestions()
{
    return {QStringLiteral("Bugün yanıt bekleyen müşteri mailleri hangileri?"), QStringLiteral("Bu hafta gelen teklif taleplerini özetle"),
            QStringLiteral("Fatura ya da ödeme ile ilgili son mailler neler?"), QStringLiteral("Son 30 günde en çok kim yazdı?")};
}

qsizetype AssistantViewModel::turnCount() const
{
    return state_.assistant().chat().size();
}

// The index must be below turnCount(). Questions return early, so they never carry tools, chips or
// actions, and a citation typed into one stays visible.
AssistantViewModel::Bubble AssistantViewModel::bubble(qsizetype index) const
{
    const ChatTurn &turn = state_.assistant().chat().at(index);
    Bubble bubble;
    bubble.isUser = turn.isUser;
    if (turn.isUser) {
        bubble.text = turn.content;
        return bubble;
    }
    bubble.error = turn.content.startsWith(kWarning);
    bubble.text = shownText(turn.content);
    bubble.tools = turn.tools;
    const QList<qint64> refs = turn.mailRefs();
    // The chips come all at once, when every cited mail of the answer was read.
    if (std::all_of(refs.cbegin(), refs.cend(), [this](qint64 id) { return looked_.contains(id); }))
        for (qint64 id : refs) {
            const auto found = cited_.constFind(id);
            bubble.chips << MailChip{id, chipLabel(found == cited_.constEnd() ? std::nullopt : std::optional<MailItem>(*found), id)};
        }
    // Tested on the shown text: an answer that is only "[#12]" becomes empty and offers nothing to
    // copy.
    bubble.actions = !bubble.error && !bubble.text.isEmpty() && turn.content != kStopped;
    return bubble;
}

// Collects the missing ids in chat order, each once. The panel calls this on every chat update, so
// a list equal to the one under way is not asked for again. If 7 and 9 are being read and a new
// answer cites 12, the next request names 7, 9 and 12, because the first two are not in looked_
// yet.
void AssistantViewModel::lookUpCited()
{
    QList<qint64> ids;
    for (const ChatTurn &turn : state_.assistant().chat())
        for (qint64 id : turn.mailRefs())
            if (!looked_.contains(id) && !ids.contains(id))
                ids << id;
    if (ids.isEmpty() || ids == asked_)
        return;
    asked_ = ids;
    // The read starts from this view model's own timer, so the state it names outlives it.
    MailLookups *lookups = &state_.lookups();
    citedRead_.request<QHash<qint64, MailItem>>(
        [lookups, ids](LatestRead::Ticket ticket) { return lookups->mailsById(ids, ticket); },
        [this, ids](QHash<qint64, MailItem> found) {
            // Every requested id is marked, found or not. Otherwise a mail missing from the store
            // would be asked for again and again and would hold back the other chips of its
            // answer.
            for (qint64 id : ids)
                looked_.insert(id);
            cited_.insert(found);
            asked_.clear();
        });
}

bool AssistantViewModel::asking() const
{
    return state_.assistant().asking();
}

QString AssistantViewModel::askStatus() const
{
    return state_.assistant().askStatus();
}

bool AssistantViewModel::inputEnabled() const
{
    return state_.services().agent().enabled();
}

// True means the question was handed over, not that it was answered; the answer shows up later in
// the chat.
bool AssistantViewModel::send(const QString &text)
{
    if (text.trimmed().isEmpty() || asking() || !inputEnabled())
        return false;
    fireAndForget(state_.assistant().ask(text), QStringLiteral("Asistan"));
    return true;
}

void AssistantViewModel::stop()
{
    state_.assistant().stopAsk();
}

void AssistantViewModel::clear()
{
    state_.assistant().clearChat();
}

void AssistantViewModel::close()
{
    // This is a toggle, so it closes only while the assistant is open.
    state_.assistant().toggleAssistant();
}

void AssistantViewModel::openMail(qint64 id)
{
    fireAndForget(state_.actions().openById(id), QStringLiteral("Mail açılamadı"));
}

// For example "teklif [#12], fatura [#7]." becomes "teklif, fatura.", as the blanks before a
// citation go with it.
QString AssistantViewModel::shownText(const QString &content)
{
    static const QRegularExpression citation(QStringLiteral("\\s*\\[#\\d+\\]"), QRegularExpression::UseUnicodePropertiesOption);
    QString text = content;
    text.remove(citation);
    return text.trimmed();
}

QString AssistantViewModel::chipLabel(const std::optional<MailItem> &mail, qint64 id)
{
    if (!mail)
        return QStringLiteral("#") + QString::number(id);
    const QString subject = mail->subject.isEmpty() ? QStringLiteral("(konusuz)") : mail->subject;
    if (subject.size() <= kChipChars)
        return subject;
    // Never half of a surrogate pair.
    const qsizetype cut = subject.at(kChipChars - 1).isHighSurrogate() ? kChipChars - 1 : kChipChars;
    // A subject of 34 units is shown whole, while one of 35 keeps 34 and gains the ellipsis, or
    // keeps 33 if the cut would split a pair.
    return subject.left(cut) + QStringLiteral("…");
}
