// MailService: bodies, attachments, flags, moves, deletion and sending of single messages.
#include "mail/mail_service.h"

#include "core/async.h"
#include "core/failure.h"
#include "core/redact.h"
#include "mail/answered_mark.h"
#include "mail/attachment_list.h"
#include "mail/large_message.h"
#include "mail/mail_service_exception.h"
#include "mail/mail_service_internal.h"
#include "mail/mail_text.h"
#include "mail/mime_message.h"
#include "mail/parse_pool.h"
#include "store/app_db.h"
#include "store/mail_size.h"
#include "store/store_writer.h"

#include <QDebug>
#include <QSet>
#include <algorithm>

using namespace mail_service_internal;

namespace {

using Work = std::function<QCoro::Task<>(imap::Client *)>;

// Connects, selects path, runs work and closes in the background. Failures after sign-in carry
// the texts of serverFailure.
QCoro::Task<> inMailbox(Account account, QString secret, net::Timeouts timeouts, imap::Limits limits, QString path,
                        Work work)
{
    std::unique_ptr<imap::Client> opened = co_await MailService::openImap(account, secret, timeouts, limits);
    const ImapSession client(std::move(opened));
    try {
        co_await client->select(path);
        co_await work(client.get());
    } catch (const net::Error &e) {
        throw serverFailure(Protocol::imap, e, account.imapHost, account.imapPort);
    }
}

// The answers, or none when this client refused them (beyond its limits, or unreadable); the
// connection stays usable then.
QCoro::Task<std::optional<QList<imap::Message>>> unlessRefused(imap::Client *client, QString uid, QString items)
{
    try {
        QList<imap::Message> answers = co_await client->uidFetch(uid, items);
        co_return answers;
    } catch (const net::Error &e) {
        if (!e.refused())
            throw;
    }
    co_return std::nullopt;
}

// The whole message with its structure. A structure this client refuses to read is left out; the
// parsed message then names the attachments. A message beyond what the client holds (tooLarge
// already set from its stored size, or set here when its answer was refused) gives its structure
// alone, when that can be read.
QCoro::Task<> fetchWhole(imap::Client *client, QString uid, std::shared_ptr<QList<imap::Message>> out,
                         std::shared_ptr<bool> tooLarge)
{
    if (!*tooLarge) {
        const QStringList tries{QStringLiteral("(UID BODYSTRUCTURE BODY.PEEK[])"), QStringLiteral("(UID BODY.PEEK[])")};
        for (const QString &items : tries) {
            auto fetch = unlessRefused(client, uid, items);
            std::optional<QList<imap::Message>> answers = co_await std::move(fetch);
            if (answers) {
                *out = std::move(*answers);
                co_return;
            }
        }
        *tooLarge = true;
    }
    auto fetch = unlessRefused(client, uid, QStringLiteral("(UID BODYSTRUCTURE)"));
    std::optional<QList<imap::Message>> answers = co_await std::move(fetch);
    if (answers) {
        *out = std::move(*answers);
        co_return;
    }
    // The message is there, but even its structure is beyond the client: a note alone.
    imap::Message bare;
    bare.uid = uid.toLongLong();
    *out = {bare};
}

bool isSection(const QString &section)
{
    if (section.isEmpty() || section.size() > 200 || section.startsWith(u'.') || section.endsWith(u'.')
        || section.contains(QStringLiteral("..")))
        return false;
    return std::all_of(section.cbegin(), section.cend(), [](QChar c) { return c == u'.' || (c >= u'0' && c <= u'9'); });
}

// The parts the list names, from the whole message: each at its section and of its type. A
// message whose boundaries the parser draws otherwise than the server gives another part there,
// or none.
QList<std::optional<QByteArray>> listedParts(const QByteArray &raw, const QList<AttachmentInfo> &infos)
{
    QList<std::optional<QByteArray>> out(infos.size());
    const std::optional<MimeMessage> parsed = MimeMessage::parse(raw);
    if (!parsed)
        return out;
    // A mail may list tens of thousands of parts: looked up by section, not searched per part.
    QHash<QString, QString> types;
    for (const MimePart &part : parsed->parts())
        types.insert(part.section, part.mime);
    for (qsizetype i = 0; i < infos.size(); ++i) {
        const AttachmentInfo &info = infos.at(i);
        const auto type = types.constFind(info.part);
        if (type != types.cend() && type->compare(info.mime, Qt::CaseInsensitive) == 0)
            out[i] = parsed->partContent(info.part);
    }
    return out;
}

// Whether a part's own MIME header (its fields alone) names the media type given; a part
// without Content-Type is text/plain.
bool headerNamesType(const QByteArray &partHeader, const QString &mime)
{
    const std::optional<MimeMessage> fields = MimeMessage::parse(partHeader + "\r\n");
    const QString type = fields ? fields->header(QStringLiteral("Content-Type")).value_or(QString()) : QString();
    const QString named = type.section(u';', 0, 0).trimmed();
    return (named.isEmpty() ? QStringLiteral("text/plain") : named).compare(mime, Qt::CaseInsensitive) == 0;
}

// One part alone by its section as the server numbers it, in ranges of rangeBytes so that no
// answer is beyond the client's limits, with its own MIME header to undo the transfer encoding.
// With expectedMime, the part's MIME header is read first and must name that type, else
// nothing is fetched (a list our parser numbered may number otherwise than the server).
// The pieces are joined and decoded on the parse pool: for a part of tens of megabytes either
// holds the event loop for hundreds of milliseconds.
QCoro::Task<std::optional<QByteArray>> fetchSection(imap::Client *client, QString uid, QString section,
                                                    qint64 rangeBytes, std::optional<QString> expectedMime = std::nullopt)
{
    constexpr qint64 kMaxPart = qint64(1) << 30;
    const qint64 uidNumber = uid.toLongLong();
    QByteArray header;
    if (expectedMime) {
        const QString items = QStringLiteral("(UID BODY.PEEK[%1.MIME])").arg(section);
        const QList<imap::Message> answers = co_await client->uidFetch(uid, items);
        const QString key = section + QStringLiteral(".MIME");
        bool named = false;
        for (const imap::Message &m : answers)
            if (m.uid == uidNumber && m.sections.contains(key))
                named = headerNamesType(m.sections.value(key), *expectedMime);
        if (!named)
            co_return std::nullopt;
    }
    QList<QByteArray> pieces;
    qint64 total = 0;
    for (;;) {
        const qint64 offset = total;
        const QString range = QStringLiteral("BODY.PEEK[%1]<%2.%3>").arg(section).arg(offset).arg(rangeBytes);
        const QString items = offset == 0 ? QStringLiteral("(UID BODY.PEEK[%1.MIME] %2)").arg(section, range)
                                          : QStringLiteral("(UID %1)").arg(range);
        const QList<imap::Message> answers = co_await client->uidFetch(uid, items);
        const imap::Message *answer = nullptr;
        for (const imap::Message &m : answers)
            if (m.uid == uidNumber && m.sections.contains(section))
                answer = &m;
        if (!answer)
            break;
        const QByteArray piece = answer->sections.value(section);
        if (offset == 0)
            header = answer->sections.value(section + QStringLiteral(".MIME"));
        total += piece.size();
        pieces << piece;
        if (piece.size() < rangeBytes)
            break;
        if (total >= kMaxPart)
            co_return std::nullopt;
    }
    // Servers answer a section that does not exist with an empty string.
    if (total == 0)
        co_return std::nullopt;
    auto decode = [header, pieces = std::move(pieces), total]() mutable {
        QByteArray content;
        content.reserve(qsizetype(total));
        for (QByteArray &piece : pieces) {
            content += piece;
            piece = QByteArray();
        }
        return header.isEmpty() ? content : decodeTransferEncoding(header, content);
    };
    QCoro::Task<QByteArray> decoding = parse_pool::run<QByteArray>(std::move(decode));
    QByteArray decoded = co_await std::move(decoding);
    co_return decoded;
}

// The bytes of the listed parts on one connection: from the whole message, fetched once and
// parsed on the pool, else each missing part alone by its section.
QCoro::Task<> fetchParts(imap::Client *client, QString uid, QList<AttachmentInfo> infos, bool tooLarge,
                         qint64 rangeBytes, std::shared_ptr<QList<std::optional<QByteArray>>> out)
{
    const qint64 uidNumber = uid.toLongLong();
    // One part asked for (a click, an inline image): by its section, so a message of thousands
    // of parts is not downloaded whole for each; the whole message when the section does not
    // hold the part listed.
    if (!tooLarge && infos.size() == 1 && isSection(infos.first().part)) {
        auto fetch = fetchSection(client, uid, infos.first().part, rangeBytes, infos.first().mime);
        std::optional<QByteArray> alone = co_await std::move(fetch);
        if (alone) {
            *out = {std::move(alone)};
            co_return;
        }
    }
    QByteArray raw;
    // A message beyond what the client holds is only ever fetched by its parts.
    if (!tooLarge) {
        auto fetch = unlessRefused(client, uid, QStringLiteral("(UID BODY.PEEK[])"));
        const std::optional<QList<imap::Message>> answers = co_await std::move(fetch);
        for (const imap::Message &m : answers.value_or(QList<imap::Message>()))
            if (m.uid == uidNumber && m.sections.contains(QString()))
                raw = m.sections.value(QString());
    }
    auto parse = [raw, infos]() { return listedParts(raw, infos); };
    QCoro::Task<QList<std::optional<QByteArray>>> parsing =
        parse_pool::run<QList<std::optional<QByteArray>>>(std::move(parse));
    *out = co_await std::move(parsing);
    for (qsizetype i = 0; i < infos.size(); ++i) {
        if ((*out)[i] || !isSection(infos.at(i).part))
            continue;
        qDebug() << "attachment: part" << infos.at(i).part << "not found in the whole message; fetching it by section";
        auto fetch = fetchSection(client, uid, infos.at(i).part, rangeBytes);
        (*out)[i] = co_await std::move(fetch);
    }
}

QCoro::Task<> storeFlag(imap::Client *client, QString uidSet, bool add, QString flag)
{
    QStringList flags;
    flags << flag;
    co_await client->uidStore(uidSet, add, flags);
}

// Marks the messages \Deleted and expunges exactly them where the server can (UIDPLUS). Without
// it nothing is expunged: a plain EXPUNGE would also remove whatever else is marked deleted in
// the folder, and UID EXPUNGE does not exist there. The message then stays, marked deleted.
QCoro::Task<> deleteMessages(imap::Client *client, QString uidSet)
{
    QStringList flags;
    flags << QStringLiteral("\\Deleted");
    co_await client->uidStore(uidSet, true, flags);
    const QString uidPlus = QStringLiteral("UIDPLUS");
    const bool canExpunge = co_await offers(client, uidPlus);
    if (canExpunge)
        co_await client->uidExpunge(uidSet);
}

// One MOVE where the server has it; else a copy into the target and a deletion here.
QCoro::Task<> moveMessages(imap::Client *client, QString uidSet, QString target)
{
    const QString move = QStringLiteral("MOVE");
    const bool canMove = co_await offers(client, move);
    if (canMove) {
        co_await client->uidMove(uidSet, target);
        co_return;
    }
    co_await client->uidCopy(uidSet, target);
    co_await deleteMessages(client, uidSet);
}

QCoro::Task<> appendTo(imap::Client *client, QString path, QByteArray message, QStringList flags)
{
    co_await client->append(path, message, flags);
}

// The message of the fetched answers that carries the UID and its whole content.
const imap::Message *messageWithUid(const QList<imap::Message> &answers, qint64 uid)
{
    for (const imap::Message &m : answers)
        if (m.uid == uid && m.sections.contains(QString()))
            return &m;
    return nullptr;
}

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return true;
    return false;
}

MimeAddress mimeAddress(const Recipient &r)
{
    return MimeAddress{r.name, r.email};
}

} // namespace

QList<Recipient> MailService::parseAddresses(const QString &text)
{
    // Split at commas and semicolons outside quotes and brackets, so a quoted name with a comma
    // stays one address. A line break inside a piece is no separator here: it makes the piece
    // invalid, so a pasted text that is not an address list is refused, never sent to its lines.
    QList<Recipient> out;
    for (const QString &piece : Recipient::split(text, Recipient::LineBreaks::keep)) {
        const QString trimmed = piece.trimmed();
        if (trimmed.isEmpty())
            continue;
        const Recipient r = Recipient::parse(trimmed);
        // The address goes into the SMTP envelope as it is: it must be plausible and clean, and
        // the name goes into a header.
        if (!r.valid() || hasControlCharacter(r.email) || trimmed.contains(u'\n') || trimmed.contains(u'\r'))
            throw MailServiceException(QStringLiteral("Geçersiz adres: ") + trimmed);
        out << r;
    }
    return out;
}

QCoro::Task<bool> MailService::onServer(qint64 mailId, ServerAction action)
{
    const auto alive = alive_.guard();
    const std::optional<MailLocation> location = db_.mailLocation(mailId);
    if (!location)
        co_return false;
    const std::optional<Account> account = db_.account(location->accountId);
    if (!account)
        co_return false;
    const QString secret = co_await password(*account);
    if (!alive)
        co_return false;
    const QString uidSet = QString::number(location->uid);
    const Work work = [action, uidSet](imap::Client *client) { return action(client, uidSet); };
    co_await inMailbox(*account, secret, options_.timeouts, options_.imapLimits, location->path, work);
    co_return true;
}

QCoro::Task<std::optional<MailItem>> MailService::ensureBody(MailItem mail)
{
    if (mail.hasBody)
        co_return std::optional<MailItem>(std::move(mail));
    const auto alive = alive_.guard();
    const std::optional<MailLocation> location = db_.mailLocation(mail.id);
    const std::optional<Account> account = location ? db_.account(location->accountId) : std::nullopt;
    if (!location || !account)
        co_return std::optional<MailItem>(std::move(mail));

    const QString secret = co_await password(*account);
    if (!alive)
        co_return std::optional<MailItem>(std::move(mail));
    // One message at a time; the client's literal limit bounds what it may hold.
    auto answers = std::make_shared<QList<imap::Message>>();
    auto tooLarge = std::make_shared<bool>(storedMailSize(db_, mail.id).value_or(0) > options_.imapLimits.maxLiteral);
    const QString uid = QString::number(location->uid);
    const Work work = [answers, uid, tooLarge](imap::Client *client) { return fetchWhole(client, uid, answers, tooLarge); };
    co_await inMailbox(*account, secret, options_.timeouts, options_.imapLimits, location->path, work);
    if (!alive)
        co_return std::optional<MailItem>(std::move(mail));
    if (*tooLarge) {
        // Stored as far as it can be: a note for the body and the parts its structure lists
        // (which download in ranges), every image among them a file, as no HTML shows them.
        std::optional<imap::BodyPart> structure;
        bool found = false;
        for (const imap::Message &m : *answers) {
            if (m.uid != location->uid)
                continue;
            found = true;
            if (m.structure)
                structure = m.structure;
        }
        if (!found)
            co_return std::optional<MailItem>(std::move(mail));
        const QList<AttachmentInfo> parts = attachmentList(structure, nullptr, QString());
        const QString note = tooLargeNote();
        const qint64 id = mail.id;
        QCoro::Task<std::optional<MailItem>> storing = writer_.run([id, parts, note](AppDb &db) {
            db.setFullBody(id, parts, QString(), makeSnippet(note), note);
            return db.mail(id);
        });
        std::optional<MailItem> stored = co_await std::move(storing);
        if (!alive)
            co_return std::optional<MailItem>(std::move(mail));
        co_return stored;
    }

    const imap::Message *fetched = messageWithUid(*answers, location->uid);
    if (!fetched)
        co_return std::optional<MailItem>(std::move(mail));
    // Parsing and the text of a large HTML mail take long: on the parse pool, the bytes moved in.
    struct Body {
        QList<AttachmentInfo> attachments;
        QString html;
        QString text;
        QString snippet;
    };
    QByteArray whole = fetched->sections.value(QString());
    std::optional<imap::BodyPart> structure = fetched->structure;
    answers.reset();
    const qint64 messageUid = location->uid;
    auto parse = [whole = std::move(whole), structure = std::move(structure), messageUid]() -> std::optional<Body> {
        const std::optional<MimeMessage> full = MimeMessage::parse(whole);
        if (!full) {
            qDebug() << "ensureBody: the message does not parse, UID" << messageUid;
            return std::nullopt;
        }
        const std::pair<QString, QString> body = Detail::extractBody(*full);
        return Body{attachmentList(structure, &*full, body.first), body.first, body.second, makeSnippet(body.second)};
    };
    QCoro::Task<std::optional<Body>> parsing = parse_pool::run<std::optional<Body>>(std::move(parse));
    std::optional<Body> body = co_await std::move(parsing);
    if (!alive || !body)
        co_return std::optional<MailItem>(std::move(mail));
    // Stored and read back on the writer: reading megabytes of HTML is no work for the loop either.
    const qint64 id = mail.id;
    QCoro::Task<std::optional<MailItem>> storing = writer_.run([id, body = std::move(*body)](AppDb &db) {
        db.setFullBody(id, body.attachments, body.html, body.snippet, body.text);
        return db.mail(id);
    });
    std::optional<MailItem> stored = co_await std::move(storing);
    if (!alive)
        co_return std::optional<MailItem>(std::move(mail));
    co_return stored;
}

QCoro::Task<QByteArray> MailService::attachment(MailItem mail, AttachmentInfo info)
{
    QList<AttachmentInfo> one{info};
    auto fetch = fetchPartsOf(mail, one);
    const QList<std::optional<QByteArray>> got = co_await std::move(fetch);
    if (got.isEmpty() || !got.first())
        throw MailServiceException(QStringLiteral("Ek indirilemedi"));
    co_return *got.first();
}

QCoro::Task<QList<std::optional<QByteArray>>> MailService::parts(MailItem mail, QList<AttachmentInfo> infos)
{
    if (infos.isEmpty())
        co_return QList<std::optional<QByteArray>>{};
    auto fetch = fetchPartsOf(mail, infos);
    QList<std::optional<QByteArray>> got = co_await std::move(fetch);
    co_return got;
}

QCoro::Task<QList<std::optional<QByteArray>>> MailService::fetchPartsOf(MailItem mail, QList<AttachmentInfo> infos)
{
    const auto alive = alive_.guard();
    const std::optional<MailLocation> location = db_.mailLocation(mail.id);
    const std::optional<Account> account = location ? db_.account(location->accountId) : std::nullopt;
    if (!location || !account)
        throw MailServiceException(QStringLiteral("İleti bulunamadı"));

    const QString secret = co_await password(*account);
    if (!alive)
        throw MailServiceException(QStringLiteral("Ek indirilemedi"));
    auto content = std::make_shared<QList<std::optional<QByteArray>>>();
    const QString uid = QString::number(location->uid);
    const qint64 maxLiteral = options_.imapLimits.maxLiteral;
    const bool tooLarge = storedMailSize(db_, mail.id).value_or(0) > maxLiteral;
    const qint64 range = std::min(kRangeBytes, maxLiteral);
    const Work work = [content, uid, infos, tooLarge, range](imap::Client *client) {
        return fetchParts(client, uid, infos, tooLarge, range, content);
    };
    co_await inMailbox(*account, secret, options_.timeouts, options_.imapLimits, location->path, work);
    QList<std::optional<QByteArray>> got = std::move(*content);
    got.resize(infos.size());
    co_return got;
}

QCoro::Task<> MailService::setSeen(MailItem mail, bool seen)
{
    const auto alive = alive_.guard();
    QCoro::Task<> write = writer_.runFirst([id = mail.id, seen](AppDb &db) { db.setSeen(id, seen); });
    co_await std::move(write);
    if (!alive)
        co_return;
    const ServerAction action = [seen](imap::Client *client, QString uidSet) {
        return storeFlag(client, std::move(uidSet), seen, QStringLiteral("\\Seen"));
    };
    co_await onServer(mail.id, action);
}

QCoro::Task<> MailService::setFlagged(MailItem mail, bool flagged)
{
    const auto alive = alive_.guard();
    QCoro::Task<> write = writer_.runFirst([id = mail.id, flagged](AppDb &db) { db.setFlagged(id, flagged); });
    co_await std::move(write);
    if (!alive)
        co_return;
    const ServerAction action = [flagged](imap::Client *client, QString uidSet) {
        return storeFlag(client, std::move(uidSet), flagged, QStringLiteral("\\Flagged"));
    };
    co_await onServer(mail.id, action);
}

QCoro::Task<> MailService::moveTo(MailItem mail, MailFolder folder)
{
    if (folder.id == mail.folderId)
        co_return;
    // A UID MOVE can only reach a folder of the same server; another account's path could name
    // some unrelated folder here.
    if (folder.accountId != mail.accountId)
        throw MailServiceException::otherAccountsFolder();
    const auto alive = alive_.guard();
    const QString target = folder.path;
    const ServerAction action = [target](imap::Client *client, QString uidSet) {
        return moveMessages(client, std::move(uidSet), target);
    };
    co_await onServer(mail.id, action);
    if (!alive)
        co_return;
    // The message reappears under the target at that folder's next sync.
    QCoro::Task<> removal = writer_.runFirst([id = mail.id](AppDb &db) { db.deleteMail(id); });
    co_await std::move(removal);
}

QCoro::Task<> MailService::moveToTrash(MailItem mail)
{
    std::optional<MailFolder> trash;
    for (const MailFolder &f : db_.folders(mail.accountId)) {
        if (f.role == FolderRole::trash) {
            trash = f;
            break;
        }
    }
    const auto alive = alive_.guard();
    ServerAction action;
    if (trash && trash->id != mail.folderId) {
        const QString target = trash->path;
        action = [target](imap::Client *client, QString uidSet) {
            return moveMessages(client, std::move(uidSet), target);
        };
    } else {
        // Already in the trash, or no trash at all: gone for good.
        action = [](imap::Client *client, QString uidSet) { return deleteMessages(client, std::move(uidSet)); };
    }
    co_await onServer(mail.id, action);
    if (!alive)
        co_return;
    QCoro::Task<> removal = writer_.runFirst([id = mail.id](AppDb &db) { db.deleteMail(id); });
    co_await std::move(removal);
}

QCoro::Task<> MailService::send(Outgoing outgoing)
{
    const Submission submission = buildSubmission(outgoing);
    const Account account = outgoing.account;
    const auto alive = alive_.guard();
    const QString secret = co_await password(account);
    if (!alive)
        co_return;
    co_await submit(account, secret, submission);
    if (!alive)
        co_return;
    // From here on the message is sent; nothing below may turn that into a failed send (a
    // refused answered mark throws SentButNotMarkedException, a refused Sent copy
    // SentCopyFailedException, both saying it went out).
    std::exception_ptr noCopy;
    try {
        co_await keepSentCopy(account, secret, submission.sentCopy);
    } catch (const SentCopyFailedException &) {
        noCopy = std::current_exception();
    }
    if (!alive)
        co_return;
    QCoro::Task<> answered = markAnswered(outgoing);
    co_await std::move(answered);
    if (noCopy)
        std::rethrow_exception(noCopy);
}

MailService::Submission MailService::buildSubmission(const Outgoing &outgoing) const
{
    const QList<Recipient> to = parseAddresses(outgoing.to);
    if (to.isEmpty())
        throw MailServiceException(QStringLiteral("En az bir alıcı girin"));
    const QList<Recipient> cc = parseAddresses(outgoing.cc);
    const QList<Recipient> bcc = parseAddresses(outgoing.bcc);
    const Account &account = outgoing.account;
    Submission submission;
    submission.sender = account.email.trimmed();
    if (!Recipient{QString(), submission.sender}.valid() || hasControlCharacter(submission.sender))
        throw MailServiceException(QStringLiteral("Geçersiz adres: ") + submission.sender);

    OutgoingMime mime;
    mime.from = MimeAddress{account.displayName, submission.sender};
    for (const Recipient &r : to)
        mime.to << mimeAddress(r);
    for (const Recipient &r : cc)
        mime.cc << mimeAddress(r);
    for (const Recipient &r : bcc)
        mime.bcc << mimeAddress(r);
    mime.subject = outgoing.subject;
    mime.text = outgoing.text;
    mime.html = outgoing.html;
    mime.attachments = outgoing.attachments;
    mime.date = options_.clock();
    if (outgoing.source && !outgoing.source->messageId.trimmed().isEmpty()) {
        const QString messageId = outgoing.source->messageId.trimmed();
        mime.inReplyTo = messageId;
        QStringList refs;
        if (!outgoing.source->refs.trimmed().isEmpty())
            refs << outgoing.source->refs.simplified();
        refs << messageId;
        mime.references = refs.join(u' ');
    }
    BuiltMime built = buildMime(mime);
    submission.submitted = std::move(built.submitted);
    submission.sentCopy = std::move(built.sentCopy);
    submission.mayHaveGone = outgoing.mayHaveGone;

    // Every recipient once: a repeated RCPT TO may deliver twice.
    QSet<QString> seen;
    for (const QList<Recipient> *list : {&to, &cc, &bcc})
        for (const Recipient &r : *list)
            if (!seen.contains(r.email.toLower())) {
                seen.insert(r.email.toLower());
                submission.recipients << r.email;
            }
    return submission;
}

namespace {

// What a refusal of the server means for the user: a 4xx may pass later, a 5xx will not.
QString refusalText(const QString &serverText)
{
    if (serverText.startsWith(u'4'))
        return QStringLiteral("Sunucu şimdilik kabul etmedi; bir süre sonra yeniden deneyin.");
    if (serverText.startsWith(u'5'))
        return QStringLiteral("Sunucu kabul etmedi; yeniden denemek sonucu değiştirmez.");
    return QString();
}

QString withMeaning(QString text, const QString &serverText)
{
    const QString meaning = refusalText(serverText);
    return meaning.isEmpty() ? text : text + QStringLiteral(". ") + meaning;
}

} // namespace

QCoro::Task<> MailService::submit(Account account, QString secret, Submission submission)
{
    std::unique_ptr<smtp::Client> opened = co_await openSmtp(account, secret, options_.timeouts);
    const SmtpSession client(std::move(opened));
    // Set once the message and its final dot are on their way: a silence after that may hide
    // a mail that went out.
    auto pastFinalDot = std::make_shared<bool>(false);
    const std::function<void()> told = submission.mayHaveGone;
    const std::function<void()> beforeFinalDot = [pastFinalDot, told] {
        *pastFinalDot = true;
        if (told)
            told();
    };
    try {
        co_await client->sendMail(submission.sender, submission.recipients, submission.submitted, beforeFinalDot);
    } catch (const smtp::RecipientRefused &e) {
        throw MailServiceException(withMeaning(QStringLiteral("Gönderilemedi: alıcı kabul edilmedi: ") + e.recipient() +
                                                   QStringLiteral(" (") + redactSecrets(e.message()) + u')',
                                               e.message()));
    } catch (const net::Error &e) {
        if (e.kind() == net::ErrorKind::protocol)
            throw MailServiceException(withMeaning(QStringLiteral("Gönderilemedi: ") + redactSecrets(e.message()), e.message()));
        if (*pastFinalDot)
            throw MailServiceException(QStringLiteral("Sunucu mailin sonunda yanıt vermedi; mail gönderilmiş olabilir. "
                                                      "Yeniden göndermeden önce Gönderilmiş klasörünü kontrol edin."));
        throw serverFailure(Protocol::smtp, e, account.smtpHost, account.smtpPort);
    }
}

QCoro::Task<> MailService::keepSentCopy(Account account, QString secret, QByteArray sentCopy)
{
    std::optional<MailFolder> sentFolder;
    if (account.id) {
        for (const MailFolder &f : db_.folders(*account.id)) {
            if (f.role == FolderRole::sent) {
                sentFolder = f;
                break;
            }
        }
    }
    if (!sentFolder)
        co_return;
    try {
        std::unique_ptr<imap::Client> opened = co_await openImap(account, secret, options_.timeouts, options_.imapLimits);
        const ImapSession imap(std::move(opened));
        QStringList flags;
        flags << QStringLiteral("\\Seen");
        co_await appendTo(imap.get(), sentFolder->path, sentCopy, flags);
    } catch (const std::exception &e) {
        throw SentCopyFailedException(redactSecrets(failureText(e)));
    } catch (...) {
        throw SentCopyFailedException(QStringLiteral("bilinmeyen hata"));
    }
}

QCoro::Task<> MailService::markAnswered(Outgoing outgoing)
{
    if (!outgoing.source || outgoing.forward)
        co_return;
    // The server's flag first, in the background: the mail was answered whether or not the store
    // takes the mark, and the folder's next sync brings a refused mark back from the server.
    const ServerAction answered = [](imap::Client *client, QString uidSet) {
        return storeFlag(client, std::move(uidSet), true, QStringLiteral("\\Answered"));
    };
    fireAndForget(onServer(outgoing.source->id, answered), QStringLiteral("the answered flag on the server"));
    QCoro::Task<> stored = storeAnswered(writer_, outgoing.source->id);
    co_await std::move(stored);
}
