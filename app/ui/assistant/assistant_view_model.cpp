#include "ui/assistant/assistant_view_model.h"

#include "ai/agent_client.h"
#include "core/async.h"
#include "state/app_state.h"
#include "store/app_db.h"

#include <QRegularExpression>

namespace {
constexpr qsizetype kChipChars = 34;
const QString kStopped = QStringLiteral("Durduruldu.");
const QString kWarning = QStringLiteral("⚠");
} // namespace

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
    for (qint64 id : turn.mailRefs())
        bubble.chips << MailChip{id, chipLabel(state_.db().mail(id), id)};
    bubble.actions = !bubble.error && !bubble.text.isEmpty() && turn.content != kStopped;
    return bubble;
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
    state_.assistant().toggleAssistant();
}

void AssistantViewModel::openMail(qint64 id)
{
    fireAndForget(state_.actions().openById(id), QStringLiteral("Mail açılamadı"));
}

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
    return subject.left(cut) + QStringLiteral("…");
}
