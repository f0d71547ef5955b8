/*
 * Fetches several parts of a mail one after another through the backend's own attachment().
 */
#include "mail/mail_backend.h"

QCoro::Task<QList<std::optional<QByteArray>>> MailBackend::parts(MailItem mail, QList<AttachmentInfo> infos)
{
    QList<std::optional<QByteArray>> out;
    out.reserve(infos.size());
    for (const AttachmentInfo &info : infos) {
        // Caught per part, so a failure leaves an empty entry and results stay aligned with infos.
        try {
            auto fetch = attachment(mail, info);
            QByteArray bytes = co_await std::move(fetch);
            out.append(std::move(bytes));
        } catch (const std::exception &) {
            out.append(std::nullopt);
        }
    }
    co_return out;
}
