#pragma once
#include "core/export.h"
#include "model/account.h"
#include "model/attachment_info.h"
#include "model/contact.h"
#include "model/mail_folder.h"
#include "model/mail_item.h"
#include "state/state_aspects.h"
#include "ui/mail_view/prepare_html.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

class AppState;
struct MailConversation;
struct MailTranslation;

// What the reader of one open mail remembers while the same mail stays selected.
struct ReaderMemory {
    bool showHtml = true;
    bool allowRemote = false;
    InlineImages inlineImages;
    bool inlineStarted = false;
    QList<MailItem> thread; // read once on the store's reader, when the reader is made
    std::optional<bool> senderKnown; // a contact has the sender's address; unknown until read
};

// The forms of the toolbar by the pane's width.
struct ToolbarForm {
    static constexpr int kLabelledFrom = 900;
    static constexpr int kFullFrom = 560;
    bool labelled = false; // the compose buttons show their labels
    bool full = false;     // every action has its own button; else "Diğer işlemler"
    static ToolbarForm forWidth(int width) { return {width >= kLabelledFrom, width >= kFullFrom}; }
};

// The sender block at the width inside the scrolling area's margins.
struct SenderBlock {
    static constexpr int kWideFrom = 520;
    bool narrow = false;
    QString avatarName;
    QString name;         // first line, semi-bold
    QString address;      // wide: "  <address>" after the name; narrow: its own line (empty: none)
    bool addContact = false;
    QString to;           // "Kime: …"
    QString cc;           // "Bilgi: …"; empty: no line
    QString date;
    QString accountTitle; // empty without an account
    QColor accountColor;
    bool operator==(const SenderBlock &) const = default;
};

// One entry of the move menu or of "Diğer işlemler". A parent is a name row of the folder tree
// that moves nothing: a path that is no folder, or the mail's own folder above its children.
struct ReaderMenuItem {
    enum class Kind { flag, unread, archive, browser, divider, move, parent };
    Kind kind = Kind::move;
    QString text;
    int indent = 0; // logical pixels
    std::optional<MailFolder> folder;
    bool operator==(const ReaderMenuItem &other) const
    {
        return kind == other.kind && text == other.text && indent == other.indent
               && (folder ? std::optional<qint64>(folder->id) : std::nullopt)
                      == (other.folder ? std::optional<qint64>(other.folder->id) : std::nullopt);
    }
};

// What the toolbar shows of the open mail beyond its commands' state: the menus, whether it has
// an archive to go to, and its flag.
struct ReaderToolbarSnapshot {
    QList<ReaderMenuItem> moveItems;
    QList<ReaderMenuItem> moreItems;
    bool hasArchive = false;
    bool flagged = false;
    QString flagText;
    bool operator==(const ReaderToolbarSnapshot &) const = default;
};

struct ThreadRow {
    qint64 id = 0;
    QString avatarName;
    QString name;
    bool unread = false;
    QString date;
    QString snippet;
    bool current = false;
};

// What the body area shows.
struct BodyChoice {
    enum class Kind { loading, html, text };
    Kind kind = Kind::text;
    bool switchRow = false; // "Biçimli" / "Düz metin"
    QString text;           // for text: the text, else the snippet, else "(içerik yok)"
};

// The reading pane's view of one open mail: every text, form and choice the widgets show,
// computed from AppState and the reader's memory; no widget in it.
class TOLVI_EXPORT ReaderViewModel {
public:
    // What a reader shows; a change of anything else (counts, the status line, the list) leaves it.
    static constexpr StateAspects kAspects = StateAspect::selection | StateAspect::mailAi | StateAspect::accounts
                                             | StateAspect::folders | StateAspect::people | StateAspect::settings
                                             | StateAspect::services;

    // Reads nothing: the conversation and whether the sender is a contact arrive by apply().
    ReaderViewModel(AppState &state, MailItem mail);

    const MailItem &mail() const { return mail_; }
    // A newer copy of the same mail (same id); the memory stays.
    void setMail(MailItem mail) { mail_ = std::move(mail); }
    // Another mail: the memory starts afresh, as a new reader's.
    void showAnother(MailItem mail)
    {
        mail_ = std::move(mail);
        memory_ = {};
    }
    // What the store's reader found for this mail; an answer for another mail is ignored.
    void apply(const MailConversation &found);
    ReaderMemory &memory() { return memory_; }
    const ReaderMemory &memory() const { return memory_; }

    std::optional<Account> account() const;
    // The translation entry of the mail (any state), and the one whose texts are shown.
    const MailTranslation *translationEntry() const;
    const MailTranslation *shownTranslation() const;

    QString subject() const; // "(konu yok)" when empty
    // The HTML shown (a shown translation's, else the mail's); the mail has HTML when it is not blank.
    QString html() const;
    bool hasHtml() const;
    QString text() const;

    SenderBlock senderBlock(int innerWidth) const;
    Contact newContact() const;

    QList<MailFolder> movableFolders() const;
    std::optional<MailFolder> archiveFolder() const;
    QString flagText() const;
    QList<ReaderMenuItem> moveItems() const;
    QList<ReaderMenuItem> moreItems() const;
    ReaderToolbarSnapshot toolbar() const;

    bool showThread() const { return memory_.thread.size() >= 2; }
    QString threadHeader() const;
    QList<ThreadRow> threadRows() const;

    // The attachments shown as chips: the mail's files, the first kMaxChips of them.
    static constexpr int kMaxChips = 5000;
    QList<AttachmentInfo> chips() const;
    // Under the chips of a mail with more files than that: "Bu iletinin N ekinden yalnızca ilk
    // 5.000'i listeleniyor."; '' otherwise.
    QString chipsNote() const;
    bool attachmentsLoading() const;

    // The remote-image button's text; empty when it is not shown.
    QString remoteButtonText(int blocked) const;
    BodyChoice body() const;
    // The plain text shown for the body: the text, else the snippet, else "(içerik yok)".
    QString plainAlternative() const;

    // Every text of the column in its order, one a line, as shown at that inner width with the
    // conversation expanded or not ("Tümünü metin olarak kopyala"). The body is the text of the
    // mail (or of its shown translation), else its snippet.
    QString contentText(int innerWidth, bool threadExpanded) const;

    // The inline images to fetch now; empty after the first real start (which it marks).
    QList<AttachmentInfo> startInlineLoading();

    static bool previewable(const AttachmentInfo &info);
    static constexpr qint64 kMaxInlineBytes = 3 * 1024 * 1024;

private:
    AppState &state_;
    MailItem mail_;
    ReaderMemory memory_;
};
