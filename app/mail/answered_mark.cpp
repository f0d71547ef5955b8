/*
 * Queues the answered mark on the store writer and waits for it, giving any standard exception one
 * type the caller can recognise.
 */
#include "mail/answered_mark.h"

#include "core/failure.h"
#include "mail/mail_service_exception.h"
#include "store/app_db.h"
#include "store/store_writer.h"

QCoro::Task<> storeAnswered(StoreWriter &writer, qint64 id)
{
    try {
        QCoro::Task<> write = writer.runFirst([id](AppDb &db) { db.setAnswered(id); });
        co_await std::move(write);
    } catch (const std::exception &e) {
        throw SentButNotMarkedException(failureText(e));
    }
}
