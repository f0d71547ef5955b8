/*
 * Maps a reading-pane task to its fixed strings: a key name, a label, a result title and the
 * Turkish instruction that ends the prompt. The functions are stateless switches over the same
 * enum, so a new task needs a case in each.
 */
#include "ai/mail_task.h"

QString mailTaskName(MailTask task)
{
    switch (task) {
    case MailTask::summarize:
        return QStringLiteral("summarize");
    case MailTask::wants:
        return QStringLiteral("wants");
    case MailTask::todo:
        return QStringLiteral("todo");
    }
    // Reached only by a value outside the enumerators; leaving out a default case lets compilers
    // warn about an unhandled task.
    return QStringLiteral("summarize");
}

QString mailTaskLabel(MailTask task)
{
    switch (task) {
    case MailTask::summarize:
        return QStringLiteral("Özetle");
    case MailTask::wants:
        return QStringLiteral("Ne istiyor?");
    case MailTask::todo:
        return QStringLiteral("Görev çıkar");
    }
    return QStringLiteral("Özetle");
}

QString mailTaskResultTitle(MailTask task)
{
    switch (task) {
    case MailTask::summarize:
        return QStringLiteral("Özet");
    case MailTask::wants:
        return QStringLiteral("Ne istiyor?");
    case MailTask::todo:
        return QStringLiteral("Görevler");
    }
    return QStringLiteral("Özet");
}

QString mailTaskPrompt(MailTask task)
{
    switch (task) {
    case MailTask::summarize:
        return QStringLiteral("Bu maili 3-4 maddede özetle.");
    case MailTask::wants:
        return QStringLiteral("Göndericinin benden ne istediğini ve varsa son tarihi tek cümleyle söyle.");
    case MailTask::todo:
        return QStringLiteral("Bu maildeki yapılması gereken işleri madde madde çıkar; sorumlu ve tarih varsa belirt.");
    }
    // Unlike the other lookups, an unknown value gives an empty instruction instead of falling
    // back to summarize.
    return QString();
}
