/*
 * Works out what a reader shows anew on each call from the mail, the state and the reader's
 * memory, so there are no cached results to refresh when the state changes. Subject, HTML and text
 * all go through shownTranslation(), which decides between the translation and the mail itself.
 * The thread and the contact check stay empty or unknown until apply() brings them. toolbar()
 * bundles both menus for the toolbar, and contentText() puts the column together from the same
 * methods the widgets use, so a change in one of them also reaches the copied text. Only apply()
 * and startInlineLoading() write to the memory here.
 */
#include "ui/reader/reader_view_model.h"

#include "ai/mail_translation.h"
#include "core/neutral_name.h"
#include "state/app_state.h"
#include "state/mail_lookups.h"
#include "ui/commands/commands_view_model.h"
#include "ui/folder_tree.h"
#include "ui/reader/insight_view_model.h"
#include "ui/theme/dates.h"

#include <QLocale>
#include <algorithm>

ReaderViewModel::ReaderViewModel(AppState &state, MailItem mail) : state_(state), mail_(std::move(mail)) {}

void ReaderViewModel::apply(const MailConversation &found)
{
    // The answer can come after the reader has gone on to another mail; without this check the old
    // conversation would appear under the new one.
    if (found.mailId != mail_.id)
        return;
    memory_.thread = found.thread;
    memory_.senderKnown = found.senderKnown;
}

std::optional<Account> ReaderViewModel::account() const
{
    return state_.accounts().accountOf(mail_);
}

const MailTranslation *ReaderViewModel::translationEntry() const
{
    const auto &all = state_.aiTasks().translations();
    const auto found = all.constFind(mail_.id);
    // The entry belongs to the map in the state, so use the pointer at once and don't keep it
    // across a state change.
    return found == all.constEnd() ? nullptr : found->get();
}

const MailTranslation *ReaderViewModel::shownTranslation() const
{
    const MailTranslation *entry = translationEntry();
    // An entry that is running, has failed or is switched off gives null, and the callers then
    // fall back to the mail's own texts.
    if (entry && !entry->running && !entry->error && entry->showing)
        return entry;
    return nullptr;
}

QString ReaderViewModel::subject() const
{
    const MailTranslation *shown = shownTranslation();
    // A translation without a subject, or with an empty one, keeps the mail's subject.
    const QString subject = shown && shown->subject && !shown->subject->isEmpty() ? *shown->subject : mail_.subject;
    // The subject comes from the sender: shown without what could reorder or hide its letters.
    const QString shownSubject = neutralName(subject);
    // Tested after neutralName(), so a subject of which nothing is left also gets the placeholder.
    return shownSubject.isEmpty() ? QStringLiteral("(konu yok)") : shownSubject;
}

QString ReaderViewModel::html() const
{
    const MailTranslation *shown = shownTranslation();
    // A shown translation replaces the HTML even when its own is empty; hasHtml() is then false
    // and body() turns to plain text.
    return shown ? shown->html : mail_.bodyHtml;
}

bool ReaderViewModel::hasHtml() const
{
    const QString h = html();
    // Blank means empty or only white space: "\r\n " is no HTML, while a lone tag counts as some.
    return std::any_of(h.cbegin(), h.cend(), [](QChar c) { return !c.isSpace(); });
}

QString ReaderViewModel::text() const
{
    const MailTranslation *shown = shownTranslation();
    return shown ? shown->text : mail_.bodyText;
}

SenderBlock ReaderViewModel::senderBlock(int innerWidth) const
{
    SenderBlock out;
    // 519 is narrow, 520 is wide.
    out.narrow = innerWidth < SenderBlock::kWideFrom;
    // Names and addresses come from the sender: shown neutralised.
    out.avatarName = neutralName(mail_.senderLabel());
    out.name = out.avatarName;
    // Wide, the address continues the name's line, hence the leading spaces and brackets. Narrow,
    // it is a line of its own, left empty when the mail has no sender name.
    if (!out.narrow)
        out.address = QStringLiteral("  <") + neutralName(mail_.fromEmail) + QStringLiteral(">");
    else if (!mail_.fromName.isEmpty())
        out.address = neutralName(mail_.fromEmail);
    const std::optional<Account> acc = account();
    // The comparison with false is deliberate: senderKnown is optional, and an unknown value does
    // not equal false. The offer thus appears only once the contacts were read and the sender was
    // not among them; a plain negation would also show it before that.
    out.addContact = acc && !mail_.fromEmail.isEmpty() && memory_.senderKnown == false;
    out.to = QStringLiteral("Kime: ") + neutralName(mail_.to);
    if (!mail_.cc.isEmpty())
        out.cc = QStringLiteral("Bilgi: ") + neutralName(mail_.cc);
    out.date = longDate(mail_.dateTime());
    if (acc) {
        out.accountTitle = acc->title();
        out.accountColor = acc->color();
    }
    return out;
}

Contact ReaderViewModel::newContact() const
{
    Contact contact;
    // Without an account, or with one that has no id yet, accountId keeps its default.
    if (const std::optional<Account> acc = account(); acc && acc->id)
        contact.accountId = *acc->id;
    contact.name = mail_.fromName;
    contact.email = mail_.fromEmail;
    return contact;
}

QList<MailFolder> ReaderViewModel::movableFolders() const
{
    QList<MailFolder> out;
    for (const MailFolder &folder : state_.list().foldersByAccount().value(mail_.accountId))
        if (folder.id != mail_.folderId)
            out.append(folder);
    return out;
}

std::optional<MailFolder> ReaderViewModel::archiveFolder() const
{
    return CommandsViewModel::archiveFolderOf(state_, mail_);
}

QString ReaderViewModel::flagText() const
{
    return mail_.flagged ? QStringLiteral("Bayrağı kaldır") : QStringLiteral("Bayrakla");
}

QList<ReaderMenuItem> ReaderViewModel::moveItems() const
{
    // The account's folder tree; the mail's own folder stays as a name row over its children.
    const QList<FolderTreeEntry> tree = folderTree(state_.list().foldersByAccount().value(mail_.accountId));
    QList<ReaderMenuItem> out;
    bool anyMove = false;
    for (qsizetype i = 0; i < tree.size(); ++i) {
        const FolderTreeEntry &entry = tree[i];
        // Levels past 4 share the deepest indent: level 2 gives 32, levels 4 and 7 both give 64.
        const int indent = std::clamp(entry.level, 0, 4) * 16;
        // An entry without a folder is a mere path and so never the mail's own.
        const bool own = entry.folder && entry.folder->id == mail_.folderId;
        // Other folders are targets; paths always become name rows. The own folder becomes one
        // only if the next entry lies deeper, meaning it has children: at level 1 it stays before
        // a level 2 entry and is left out before another level 1 entry or at the end.
        if (entry.folder && !own) {
            out.append({ReaderMenuItem::Kind::move, entry.label, indent, entry.folder});
            anyMove = true;
        } else if (!own || (i + 1 < tree.size() && tree[i + 1].level > entry.level)) {
            out.append({ReaderMenuItem::Kind::parent, entry.label, indent});
        }
    }
    // Name rows alone offer nothing to choose. The empty list disables the toolbar's move button
    // and spares moreItems() its divider.
    if (!anyMove)
        out.clear();
    return out;
}

QList<ReaderMenuItem> ReaderViewModel::moreItems() const
{
    using Kind = ReaderMenuItem::Kind;
    QList<ReaderMenuItem> out{{Kind::flag, flagText()}, {Kind::unread, QStringLiteral("Okunmadı yap")}};
    if (const std::optional<MailFolder> archive = archiveFolder())
        out.append({Kind::archive, QStringLiteral("Arşivle"), 0, archive});
    out.append({Kind::browser, QStringLiteral("Tarayıcıda aç")});
    const QList<ReaderMenuItem> moves = moveItems();
    if (!moves.isEmpty())
        out.append({Kind::divider, {}});
    // Copied, as the text changes. Here the targets stand among other actions, so each says that
    // it moves, while name rows keep the bare name.
    for (ReaderMenuItem item : moves) {
        if (item.kind == Kind::move)
            item.text = QStringLiteral("Taşı: ") + item.text;
        out.append(item);
    }
    return out;
}

ReaderToolbarSnapshot ReaderViewModel::toolbar() const
{
    // The order must follow the struct's fields: both lists have the same type, so swapping them
    // would still compile.
    return {moveItems(), moreItems(), archiveFolder().has_value(), mail_.flagged, flagText()};
}

QString ReaderViewModel::threadHeader() const
{
    return QStringLiteral("Yazışma · %1 ileti").arg(memory_.thread.size());
}

QList<ThreadRow> ReaderViewModel::threadRows() const
{
    QList<ThreadRow> out;
    for (const MailItem &m : memory_.thread) {
        const QString name = neutralName(m.senderLabel());
        out.append({m.id, name, name, !m.seen, shortDate(m.dateTime()), m.snippet, m.id == mail_.id});
    }
    return out;
}

QList<AttachmentInfo> ReaderViewModel::chips() const
{
    QList<AttachmentInfo> files = mail_.files();
    // With 5001 files the last one is cut and chipsNote() says so; with 5000 there is no note.
    if (files.size() > kMaxChips)
        files.resize(kMaxChips);
    return files;
}

QString ReaderViewModel::chipsNote() const
{
    const qsizetype files = mail_.files().size();
    if (files <= kMaxChips)
        return {};
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    // Both numbers are grouped the Turkish way, 7200 as "7.200", and filled in by one arg() call
    // in the order of the sentence.
    return QStringLiteral("Bu iletinin %1 ekinden yalnızca ilk %2'i listeleniyor.")
        .arg(turkish.toString(qlonglong(files)), turkish.toString(kMaxChips));
}

bool ReaderViewModel::attachmentsLoading() const
{
    // Covers the time when the mail is known to have attachments but its body has not come. Once
    // the body is there this ends, even if no file turned up.
    return chips().isEmpty() && mail_.hasAttachments && !mail_.hasBody;
}

QString ReaderViewModel::remoteButtonText(int blocked) const
{
    // The plain text view loads no images, so the button belongs to the HTML view alone and goes
    // once remote images are allowed.
    if (!memory_.showHtml || blocked <= 0 || memory_.allowRemote)
        return {};
    return QStringLiteral("%1 uzak resim engellendi · Göster").arg(blocked);
}

BodyChoice ReaderViewModel::body() const
{
    BodyChoice out;
    out.switchRow = hasHtml();
    // Comes before the HTML choice. The state's loading flag alone is not enough: a mail that
    // already has its body stays visible. switchRow is already set by then, and the text stays
    // empty.
    if (state_.list().loadingBody() && !mail_.hasBody) {
        out.kind = BodyChoice::Kind::loading;
        return out;
    }
    if (out.switchRow && memory_.showHtml) {
        out.kind = BodyChoice::Kind::html;
        return out;
    }
    out.text = plainAlternative();
    return out;
}

QString ReaderViewModel::plainAlternative() const
{
    QString out = text();
    // Only a truly empty text falls through to the snippet; one of mere spaces is kept.
    if (out.isEmpty())
        out = mail_.snippet;
    if (out.isEmpty())
        out = QStringLiteral("(içerik yok)");
    return out;
}

QString ReaderViewModel::contentText(int innerWidth, bool threadExpanded) const
{
    QStringList lines;
    const auto add = [&lines](const QString &text) {
        // Blank parts are dropped here, so a missing copy line, account or note needs no check of
        // its own below.
        if (!text.trimmed().isEmpty())
            lines << text;
    };
    add(subject());
    const SenderBlock sender = senderBlock(innerWidth);
    // Follows the two layouts of senderBlock(): one line for name and address when wide, two when
    // narrow.
    add(sender.narrow ? sender.name : sender.name + sender.address);
    if (sender.narrow)
        add(sender.address);
    add(sender.to);
    add(sender.cc);
    if (sender.narrow) {
        add(sender.accountTitle.isEmpty() ? sender.date : sender.date + QStringLiteral("  ·  ") + sender.accountTitle);
    } else {
        add(sender.date);
        add(sender.accountTitle);
    }
    const InsightViewModel insight(state_);
    if (const std::optional<TranslationBarView> bar = insight.translationBar(mail_))
        add(bar->message);
    const InsightView card = insight.card(mail_);
    add(card.classifier);
    add(card.summary);
    add(card.reason);
    for (const AiResultTileView &tile : card.tiles) {
        add(tile.title);
        // While a tile is running its error and text are passed over; after that an error wins
        // over the text.
        add(tile.running ? QStringLiteral("Mail okunuyor…") : tile.error.value_or(tile.text));
    }
    if (showThread()) {
        add(threadHeader());
        if (threadExpanded)
            for (const ThreadRow &row : threadRows())
                add(row.name + QStringLiteral("  ") + row.date + QLatin1Char('\n') + row.snippet);
    }
    for (const AttachmentInfo &info : chips())
        add(info.filename + QLatin1Char('\n') + info.sizeLabel());
    add(chipsNote());
    if (attachmentsLoading())
        add(QStringLiteral("Ekler yükleniyor…"));
    // A body still loading adds no line. For HTML the plain text stands in for the markup, then
    // the snippet, without the "(içerik yok)" placeholder.
    const BodyChoice shown = body();
    if (shown.kind == BodyChoice::Kind::text)
        add(shown.text);
    else if (shown.kind == BodyChoice::Kind::html)
        add(!text().isEmpty() ? text() : mail_.snippet);
    return lines.join(u'\n');
}

QList<AttachmentInfo> ReaderViewModel::startInlineLoading()
{
    // Checked before the mark is set, so a call made before the body arrives does not use up the
    // one start. After that even a mail without matching images counts as started.
    if (memory_.inlineStarted || !mail_.hasBody || mail_.bodyHtml.isEmpty())
        return {};
    memory_.inlineStarted = true;
    QList<AttachmentInfo> out;
    // An empty cid must be ruled out first, as the bare "cid:" would match any reference in the
    // HTML. A file of exactly 3145728 bytes is already too big.
    for (const AttachmentInfo &info : mail_.attachments)
        if (!info.cid.isEmpty() && info.size < kMaxInlineBytes && mail_.bodyHtml.contains(QStringLiteral("cid:") + info.cid))
            out.append(info);
    return out;
}

bool ReaderViewModel::previewable(const AttachmentInfo &info)
{
    static const QStringList kinds{QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/jpg"),
                                   QStringLiteral("image/gif"), QStringLiteral("image/webp"), QStringLiteral("image/bmp")};
    // The type must match whole apart from its case: "IMAGE/PNG" passes, a type followed by
    // parameters does not.
    return kinds.contains(info.mime.toLower());
}
