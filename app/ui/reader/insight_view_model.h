#pragma once

#include "ai/mail_task.h"
#include "ai/mail_translation.h"
#include "ai/translate_language.h"
#include "core/export.h"
#include "state/state_aspects.h"
#include "model/enums.h"
#include "model/mail_item.h"

#include <QList>
#include <QString>
#include <optional>

class AppState;

// Everything the insight card, its menus and the translation bar show for one mail, computed
// from AppState without widgets. The widgets only lay these values out.

// The icon of a task's chip: short text, a question, a checklist.
TOLVI_EXPORT QString mailTaskIcon(MailTask task);

// "Tolvi AI", "Kural", "Kural tahmini", "Siz", or "Sınıflanmadı" for any other tag.
TOLVI_EXPORT QString classifierLabel(const QString &classifiedBy);

struct AiTaskChipView {
    MailTask task = MailTask::summarize;
    QString key;   // "ai-task-<name>"
    QString label; // "Özetle", …
    QString icon;
    bool running = false; // shows a spinner and cannot be pressed
    bool operator==(const AiTaskChipView &) const = default;
};

struct AiResultTileView {
    MailTask task = MailTask::summarize;
    QString key;   // "ai-result-<name>"
    QString title; // "Özet", …
    QString text;  // Markdown
    std::optional<QString> error;
    bool running = false;
    bool canCopy = false;       // neither running nor failed
    bool canRegenerate = false; // not running
    bool operator==(const AiResultTileView &) const = default;
};

struct TranslateChipView {
    bool running = false; // a translation of the mail runs: neither part can be pressed
    QString tooltip;      // "Çevir (varsayılan: Türkçe)"
    bool operator==(const TranslateChipView &) const = default;
};

struct InsightView {
    QString classifier;
    MailCategory category = MailCategory::unknown;
    bool important = false;
    bool awaitingReply = false; // needs a reply and not answered yet
    QString summary;            // shown when not empty
    QString reason;             // shown when not empty
    // The sender-rule chips; only for a sender with a domain, since a rule on an address
    // without one would match nothing real.
    bool senderChips = false;
    QString customerChip; // "Müşteri (ornek.com)"
    bool aiSection = false;
    QString aiLabel; // "Tolvi AI ile:" or "Çeviri:"
    QList<AiTaskChipView> taskChips;            // only while AI is on
    std::optional<TranslateChipView> translate; // only with a translation account
    QList<AiResultTileView> tiles;              // only while AI is on, in task order
    bool operator==(const InsightView &) const = default;
};

// One entry of the correction menu.
struct FixMenuItem {
    enum class Kind { important, needsReply, divider, category, senderRule };
    Kind kind = Kind::divider;
    QString text;
    QString icon;
    std::optional<MailCategory> category;
    std::optional<RuleKind> rule;
};

// One entry of the language menu.
struct LangMenuItem {
    enum class Kind { heading, language, divider, settings };
    Kind kind = Kind::heading;
    QString text;
    QString code;           // languages only
    QString key;            // "translate-to-<code>"
    bool isDefault = false; // the language of "translate.target": "varsayılan" at its right
};

struct TranslationBarView {
    enum class State { running, failed, same, shown, hidden };
    State state = State::running;
    QString message;
    bool errorText = false;    // the message in the error colour
    int done = 0;
    int total = 0;             // 0: the progress bar is indeterminate
    bool cancel = false;       // "İptal"
    bool retry = false;        // "Tekrar dene"
    bool otherLanguage = false; // "Başka dile çevir"
    std::optional<QString> toggle; // "Orijinali göster" or "Çeviriyi göster"
    bool close = false;        // "Kapat"
    bool showing = false;      // the entry's showing flag, which the toggle flips
    bool operator==(const TranslationBarView &) const = default;
};

// The insight card over the state, for the mail it was last given: its one region (the card) as
// a snapshot, its menus, and what its chips and menu entries do.
class TOLVI_EXPORT InsightViewModel {
public:
    // The card reads the mail's AI results and translation, the AI and translation services and
    // the default target language.
    static constexpr StateAspects kAspects = StateAspect::selection | StateAspect::mailAi | StateAspect::services
                                             | StateAspect::settings | StateAspect::accounts;

    explicit InsightViewModel(AppState &state) : state_(state) {}

    // The mail the commands act on and the snapshot shows.
    void setMail(MailItem mail) { mail_ = std::move(mail); }
    const MailItem &mail() const { return mail_; }
    InsightView snapshot() const { return card(mail_); }

    // ---- What the card's controls do, for the mail given last
    // A sender chip or a "Gönderici kuralı" entry.
    void markSender(RuleKind kind, bool wholeDomain = false);
    // An entry of the correction menu (fixMenu): importance, reply, a category or a sender rule.
    void correct(const FixMenuItem &item);
    // A task chip or "Yeniden üret".
    void runTask(MailTask task);
    // "Kapat" of a result tile.
    void closeTask(MailTask task);
    // The translate chip's left part: into the default target.
    void translate();
    // The translation bar: "İptal" and "Kapat"; "Tekrar dene" (into the default target, whichever
    // had failed); "Orijinali göster" / "Çeviriyi göster".
    void clearTranslation();
    void retryTranslation();
    void toggleTranslation();

    InsightView card(const MailItem &mail) const;
    QList<FixMenuItem> fixMenu(const MailItem &mail) const;
    QList<LangMenuItem> langMenu() const;
    // None when the mail has no translation entry (the bar is hidden).
    std::optional<TranslationBarView> translationBar(const MailItem &mail) const;

    // The language a translation goes into when none is picked.
    QString defaultTarget() const;

private:
    AppState &state_;
    MailItem mail_;
};

// The bar's view of one translation entry (the first state that applies).
TOLVI_EXPORT TranslationBarView translationBarView(const MailTranslation &translation);
