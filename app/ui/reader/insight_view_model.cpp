/*
 * Turns the state held for a mail into plain views for the card, its menus and the translation
 * bar, and passes the user's actions on to that state. The reading methods compute their result at
 * each call and change nothing. The actions work on mail_ and mostly start tasks nobody waits for,
 * so what they bring about is seen when a view is next computed. Task results are found by mail id
 * and task name together, translations by mail id alone.
 */
#include "ui/reader/insight_view_model.h"

#include "ai/agent_client.h"
#include "ai/translator.h"
#include "core/async.h"
#include "state/app_state.h"

QString mailTaskIcon(MailTask task)
{
    // There is no default case, so compilers can warn when a new task is left out; a value outside
    // the enum gets an empty name.
    switch (task) {
    case MailTask::summarize:
        return QStringLiteral("short-text");
    case MailTask::wants:
        return QStringLiteral("help");
    case MailTask::todo:
        return QStringLiteral("checklist");
    }
    return {};
}

namespace {

// For mail 42 this gives "42:" and the task's name. It must equal the key the results are stored
// under, or card() would find none of them.
QString resultKey(qint64 mailId, MailTask task)
{
    return QString::number(mailId) + QLatin1Char(':') + mailTaskName(task);
}

} // namespace

QString classifierLabel(const QString &classifiedBy)
{
    if (classifiedBy == QLatin1String("ai"))
        return QStringLiteral("Tolvi AI");
    if (classifiedBy == QLatin1String("rule"))
        return QStringLiteral("Kural");
    if (classifiedBy == QLatin1String("heuristic"))
        return QStringLiteral("Kural tahmini");
    if (classifiedBy == QLatin1String("user"))
        return QStringLiteral("Siz");
    // An empty or unknown value ends here as well, so the label is never blank.
    return QStringLiteral("Sınıflanmadı");
}

QString InsightViewModel::defaultTarget() const
{
    return state_.settings().translateDefault();
}

InsightView InsightViewModel::card(const MailItem &mail) const
{
    InsightView view;
    view.classifier = classifierLabel(mail.classifiedBy);
    view.category = mail.category;
    view.important = mail.important;
    view.awaitingReply = mail.needsReply && !mail.answered;
    view.summary = mail.aiSummary;
    view.reason = mail.aiReason;
    const QString domain = mail.fromDomain();
    // Without a domain the whole row is hidden, so the "Müşteri ()" built below is not seen.
    view.senderChips = !domain.isEmpty();
    view.customerChip = QStringLiteral("Müşteri (") + domain + QLatin1Char(')');

    // Both are read afresh: the AI mode and the accounts may change between redraws.
    const bool aiOn = state_.services().agent().enabled();
    const bool canTranslate = state_.services().translator().account().has_value();
    view.aiSection = aiOn || canTranslate;
    if (!view.aiSection)
        return view;
    view.aiLabel = aiOn ? QStringLiteral("Tolvi AI ile:") : QStringLiteral("Çeviri:");
    if (aiOn) {
        const QHash<QString, MailAiResult> &results = state_.aiTasks().taskResults();
        // Follows the order of kMailTasks, which thereby becomes the order of the tiles on the
        // card. Each task gets a chip, but a tile only if a result entry exists, be it running,
        // failed or finished.
        for (MailTask task : kMailTasks) {
            const auto found = results.constFind(resultKey(mail.id, task));
            const bool running = found != results.constEnd() && found->running;
            view.taskChips.append({task, QStringLiteral("ai-task-") + mailTaskName(task), mailTaskLabel(task),
                                   mailTaskIcon(task), running});
            if (found == results.constEnd())
                continue;
            AiResultTileView tile;
            tile.task = task;
            tile.key = QStringLiteral("ai-result-") + mailTaskName(task);
            tile.title = mailTaskResultTitle(task);
            tile.text = found->text;
            tile.error = found->error;
            tile.running = found->running;
            // While a task runs its tile can neither be copied nor regenerated; after an error it
            // can be regenerated but not copied.
            tile.canCopy = !found->running && !found->error;
            tile.canRegenerate = !found->running;
            view.tiles.append(tile);
        }
    }
    if (canTranslate) {
        // value() gives a null pointer for a mail without a translation, hence the test before
        // running is read.
        const std::shared_ptr<MailTranslation> translation = state_.aiTasks().translations().value(mail.id);
        TranslateChipView chip;
        chip.running = translation && translation->running;
        chip.tooltip = QStringLiteral("Çevir (varsayılan: ") + langName(defaultTarget()) + QLatin1Char(')');
        view.translate = chip;
    }
    return view;
}

// The first two entries name the opposite of the mail's present state, matching correct(), which
// negates that state.
QList<FixMenuItem> InsightViewModel::fixMenu(const MailItem &mail) const
{
    using Kind = FixMenuItem::Kind;
    QList<FixMenuItem> items;
    items.append({Kind::important, mail.important ? QStringLiteral("Önemli değil") : QStringLiteral("Önemli olarak işaretle"),
                  QStringLiteral("priority"), std::nullopt, std::nullopt});
    items.append({Kind::needsReply, mail.needsReply ? QStringLiteral("Yanıt beklemiyor") : QStringLiteral("Yanıt bekliyor"),
                  QStringLiteral("reply"), std::nullopt, std::nullopt});
    items.append({Kind::divider, {}, {}, std::nullopt, std::nullopt});
    for (MailCategory category : kMailCategories) {
        // Unknown stands for no category, so it is not offered as a choice.
        if (category == MailCategory::unknown)
            continue;
        items.append({Kind::category, mailCategoryLabel(category), mailCategoryIcon(category), category, std::nullopt});
    }
    // A rule on a sender without a domain would match nothing real or the wrong senders.
    if (mail.fromDomain().isEmpty())
        return items;
    items.append({Kind::divider, {}, {}, std::nullopt, std::nullopt});
    for (RuleKind kind : kRuleKinds)
        items.append({Kind::senderRule, QStringLiteral("Gönderici kuralı: ") + ruleKindLabel(kind), {}, std::nullopt, kind});
    return items;
}

QList<LangMenuItem> InsightViewModel::langMenu() const
{
    using Kind = LangMenuItem::Kind;
    QList<LangMenuItem> items;
    items.append({Kind::heading, QStringLiteral("Şu dile çevir"), {}, {}, false});
    // Read once before the loop; the last field of each entry marks the language that equals it.
    const QString target = defaultTarget();
    for (const TranslateLanguage &language : state_.aiTasks().translateChoices())
        items.append({Kind::language, language.name, language.code, QStringLiteral("translate-to-") + language.code,
                      language.code == target});
    items.append({Kind::divider, {}, {}, {}, false});
    items.append({Kind::settings, QStringLiteral("Çeviri ayarları…"), {}, {}, false});
    return items;
}

std::optional<TranslationBarView> InsightViewModel::translationBar(const MailItem &mail) const
{
    const std::shared_ptr<MailTranslation> translation = state_.aiTasks().translations().value(mail.id);
    if (!translation)
        return std::nullopt;
    return translationBarView(*translation);
}

// The order of the checks decides which state wins: running comes before an error, an error before
// "same language", and only then does it matter whether the translation or the original is
// showing.
TranslationBarView translationBarView(const MailTranslation &t)
{
    using State = TranslationBarView::State;
    TranslationBarView view;
    view.showing = t.showing;
    if (t.running) {
        view.state = State::running;
        view.done = t.done;
        view.total = t.total;
        // With no total yet the count is left out; 2 of 5 done reads "Çevriliyor… (2/5)".
        view.message = t.total > 0 ? QStringLiteral("Çevriliyor… (%1/%2)").arg(t.done).arg(t.total) : QStringLiteral("Çevriliyor…");
        view.cancel = true;
        return view;
    }
    if (t.error) {
        view.state = State::failed;
        view.message = QStringLiteral("Çeviri yapılamadı: ") + *t.error;
        view.errorText = true;
        view.retry = true;
        view.close = true;
        return view;
    }
    // From here on the translation has ended without an error, and the three remaining states all
    // offer another language and closing.
    view.otherLanguage = true;
    view.close = true;
    // Nothing was translated, so there is no toggle between two texts.
    if (t.same) {
        view.state = State::same;
        view.message = QStringLiteral("Bu mail zaten ") + langName(t.target) + QStringLiteral(" dilinde, çevrilecek bir şey yok.");
        return view;
    }
    if (t.showing) {
        view.state = State::shown;
        QString message;
        // If the source language is not known, the message begins with the target language.
        if (!t.source.isEmpty())
            message = langFrom(t.source) + QLatin1Char(' ');
        message += t.targetLabel() + QStringLiteral(" çevrildi");
        if (t.truncated)
            message += QStringLiteral(" · Mail çok uzun, yalnızca ilk bölümü çevrildi");
        view.message = message;
        view.toggle = QStringLiteral("Orijinali göster");
        return view;
    }
    view.state = State::hidden;
    view.message = QStringLiteral("Orijinal metin gösteriliyor");
    view.toggle = QStringLiteral("Çeviriyi göster");
    return view;
}

void InsightViewModel::markSender(RuleKind kind, bool wholeDomain)
{
    fireAndForget(state_.people().markSender(mail_, kind, wholeDomain), QStringLiteral("Gönderici kuralı"));
}

void InsightViewModel::correct(const FixMenuItem &item)
{
    // Stays empty for dividers, for sender rules, which go through markSender, and for items
    // without their category; nothing is saved then.
    std::optional<ManualClassification> values;
    switch (item.kind) {
    // An empty field means that this value is not being corrected. For an important mail the click
    // sends no category, important = false and no needsReply.
    case FixMenuItem::Kind::important: values = ManualClassification{std::nullopt, !mail_.important, std::nullopt}; break;
    case FixMenuItem::Kind::needsReply: values = ManualClassification{std::nullopt, std::nullopt, !mail_.needsReply}; break;
    case FixMenuItem::Kind::category:
        if (item.category)
            values = ManualClassification{*item.category, std::nullopt, std::nullopt};
        break;
    case FixMenuItem::Kind::senderRule:
        if (item.rule)
            markSender(*item.rule);
        break;
    case FixMenuItem::Kind::divider: break;
    }
    if (values)
        fireAndForget(state_.people().setManualClassification(mail_, *values), QStringLiteral("Elle düzeltme"));
}

void InsightViewModel::runTask(MailTask task)
{
    fireAndForget(state_.aiTasks().runMailTask(mail_, task), mailTaskLabel(task));
}

void InsightViewModel::closeTask(MailTask task)
{
    state_.aiTasks().closeMailTask(mail_.id, task);
}

void InsightViewModel::translate()
{
    fireAndForget(state_.aiTasks().translateMail(mail_), QStringLiteral("Çeviri"));
}

void InsightViewModel::clearTranslation()
{
    state_.aiTasks().clearTranslation(mail_.id);
}

// Clearing has to come first: both steps go by the same mail, so clearing afterwards would hit the
// entry of the new run.
void InsightViewModel::retryTranslation()
{
    clearTranslation();
    translate();
}

void InsightViewModel::toggleTranslation()
{
    const std::shared_ptr<MailTranslation> entry = state_.aiTasks().translations().value(mail_.id);
    // Without an entry the inner test is false, so the call asks to show; with a translation on
    // display it asks to hide.
    state_.aiTasks().showTranslation(mail_.id, !(entry && entry->showing));
}
