#include "ui/program/mail_notifier.h"

namespace {

class QuietNotifier : public MailNotifier {
public:
    QCoro::Task<> onNewMails(QList<qint64>) override { co_return; }
    QCoro::Task<> open(qint64) override { co_return; }
    QCoro::Task<> markRead(qint64) override { co_return; }
    void present(AlertItem, AlertStyle) override {}
    QCoro::Task<> test() override { co_return; }
    void markReady() override {}
};

} // namespace

std::unique_ptr<MailNotifier> quietNotifier(AppState &)
{
    return std::make_unique<QuietNotifier>();
}
