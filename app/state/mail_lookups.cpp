/*
 * Looks up stored mails, contacts and addresses for callers that want an answer without changing
 * the list's state. Except for the single-mail read, which blocks on the window's connection, each
 * lookup moves its arguments into a job for the store's reader and awaits it. The job asks its
 * ticket whether the question is still wanted; a stale ticket or a disposed state gives an empty
 * answer, so empty does not prove that the store holds nothing.
 */
#include "state/mail_lookups.h"

#include "store/app_db.h"
#include "store/store_reader.h"
#include "store/thread_query.h"

#include <algorithm>

std::optional<MailItem> MailLookups::mail(qint64 id)
{
    return ctx_.db().mail(id);
}

QCoro::Task<MailConversation> MailLookups::conversation(MailItem mail, Ticket ticket)
{
    if (ctx_.disposed())
        co_return MailConversation{mail.id, {}, false};
    auto read = ctx_.reader().run([mail = std::move(mail), ticket](AppDb &db) {
        MailConversation out;
        out.mailId = mail.id;
        // Checked once the job runs, so a question outdated while it queued costs no reads; the
        // mail id is already set and tells whose answer this is.
        if (ticket.stale())
            return out;
        out.thread = ThreadQuery::thread(db, mail);
        if (!mail.fromEmail.isEmpty()) {
            const QList<Contact> found = db.contacts(mail.fromEmail);
            // The search may return other contacts too, so only an exact, case-sensitive match of
            // the address counts.
            out.senderKnown = std::any_of(found.cbegin(), found.cend(), [&](const Contact &c) { return c.email == mail.fromEmail; });
        }
        return out;
    });
    MailConversation found = co_await std::move(read);
    co_return found;
}

QCoro::Task<QHash<qint64, MailItem>> MailLookups::mailsById(QList<qint64> ids, Ticket ticket)
{
    if (ctx_.disposed())
        co_return QHash<qint64, MailItem>();
    auto read = ctx_.reader().run([ids = std::move(ids), ticket](AppDb &db) {
        QHash<qint64, MailItem> out;
        for (qint64 id : ids) {
            // Asked before each read so a long list can stop midway; the part already read is
            // dropped.
            if (ticket.stale())
                return QHash<qint64, MailItem>();
            // For ids 5, 9, 5 the second 5 is not read again; an id without a stored mail gets no
            // entry.
            if (out.contains(id))
                continue;
            if (std::optional<MailItem> mail = db.mail(id)) {
                // Bodies are dropped to keep the answer small, while hasBody stays as stored.
                mail->bodyHtml.clear();
                mail->bodyText.clear();
                out.insert(id, std::move(*mail));
            }
        }
        return out;
    });
    QHash<qint64, MailItem> found = co_await std::move(read);
    co_return found;
}

QCoro::Task<QList<MailItem>> MailLookups::searchMails(QString query, int limit, Ticket ticket)
{
    if (ctx_.disposed())
        co_return QList<MailItem>();
    auto read = ctx_.reader().run([query = std::move(query), limit, ticket](AppDb &db) {
        if (ticket.stale())
            return QList<MailItem>();
        // Only the limit is set: the list's current source and the service's hits play no part
        // here.
        ListMailsOptions options;
        options.limit = limit;
        return db.listMails(query, options);
    });
    QList<MailItem> found = co_await std::move(read);
    co_return found;
}

QCoro::Task<QList<Contact>> MailLookups::contacts(QString search, Ticket ticket)
{
    if (ctx_.disposed())
        co_return QList<Contact>();
    auto read = ctx_.reader().run([search = std::move(search), ticket](AppDb &db) {
        return ticket.stale() ? QList<Contact>() : db.contacts(search);
    });
    QList<Contact> found = co_await std::move(read);
    co_return found;
}

QCoro::Task<QList<DirectoryEntry>> MailLookups::addresses(QString query, int limit, Ticket ticket)
{
    if (ctx_.disposed())
        co_return QList<DirectoryEntry>();
    auto read = ctx_.reader().run([query = std::move(query), limit, ticket](AppDb &db) {
        return ticket.stale() ? QList<DirectoryEntry>() : db.suggestAddresses(query, limit);
    });
    QList<DirectoryEntry> found = co_await std::move(read);
    co_return found;
}

QCoro::Task<QList<QList<DirectoryEntry>>> MailLookups::directories(QList<qint64> accountIds, Ticket ticket)
{
    if (ctx_.disposed())
        co_return QList<QList<DirectoryEntry>>();
    auto read = ctx_.reader().run([ids = std::move(accountIds), ticket](AppDb &db) {
        QList<QList<DirectoryEntry>> out;
        for (qint64 id : ids) {
            if (ticket.stale())
                return QList<QList<DirectoryEntry>>();
            // One list per id, in the order asked, even when empty: for accounts 3 and 7, index 1
            // is account 7's. A stale answer has no lists at all, so check the size before
            // indexing.
            out << db.directory(id);
        }
        return out;
    });
    QList<QList<DirectoryEntry>> found = co_await std::move(read);
    co_return found;
}
