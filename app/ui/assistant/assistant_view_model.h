#pragma once
#include "core/export.h"
#include "state/state_aspects.h"
#include "model/mail_item.h"
#include "state/latest_read.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class AppState;

// What the assistant panel shows of the window's chat and the AI client, and what its controls
// do. Reads AppState afresh on every call; of its own it holds only the cited mails, which it
// reads on the store's reader (lookUpCited) and shows as chips once they arrived.
class TOLVI_EXPORT AssistantViewModel {
public:
    static constexpr StateAspects kAspects = StateAspect::chat | StateAspect::services | StateAspect::settings;
    enum class Body { off, empty, chat };

    struct MailChip {
        qint64 id = 0;
        QString label;
        bool operator==(const MailChip &) const = default;
    };

    struct Bubble {
        bool isUser = false;
        bool error = false;   // an answer beginning with "⚠"
        QString text;         // questions as asked; answers without their citations, trimmed
        QStringList tools;    // the tool labels above an answer
        QList<MailChip> chips; // the cited mails, in order
        bool actions = false;  // "Kopyala" and "Yeni mail taslağına aktar"
    };

    explicit AssistantViewModel(AppState &state);

    static QString title() { return QStringLiteral("Tolvi AI"); }
    std::optional<QString> usageLabel() const;
    bool clearVisible() const;

    Body body() const;
    // The text of the off body: not yet enabled on the server, or off.
    QString offText() const;
    static QString introText();
    static QStringList sampleQuestions();

    qsizetype turnCount() const;
    // An answer's chips are those of its cited mails once they were read; a cited mail not
    // stored shows its id.
    Bubble bubble(qsizetype index) const;
    // Asks the store's reader for the chat's cited mails not read yet; citedRead().arrived()
    // follows the answer.
    void lookUpCited();
    LatestRead &citedRead() { return citedRead_; }
    const LatestRead &citedRead() const { return citedRead_; }
    bool asking() const;
    QString askStatus() const;

    bool inputEnabled() const;
    bool stopVisible() const { return asking(); }

    // Asks the question when it is not blank, AI is on and no question is being answered;
    // whether it was asked.
    bool send(const QString &text);
    void stop();
    void clear();
    void close();
    void openMail(qint64 id);

    // The answer's content with every citation ("[#<digits>]" and the blanks before it) taken
    // out, trimmed.
    static QString shownText(const QString &content);
    // The subject ("(konusuz)" when empty), cut to 34 characters and "…"; "#<id>" when the mail
    // is not stored.
    static QString chipLabel(const std::optional<MailItem> &mail, qint64 id);

private:
    AppState &state_;
    LatestRead citedRead_;
    QSet<qint64> looked_;           // cited ids read (found or not)
    QHash<qint64, MailItem> cited_; // those found, without bodies
    QList<qint64> asked_;           // the ids of the read under way
};
