/*
 * Decides whether the program may quit without losing mail. quitWouldLoseMail() answers at once
 * from the pending sends and the open composers, while readyToQuit() first lets the sends settle
 * and then asks about each composer that still holds typed text.
 */
#include "ui/program/quit_guard.h"

#include "ui/compose/compose_view_model.h"
#include "ui/compose/pending_sends.h"
#include "ui/window_services.h"

#include <QList>
#include <QPointer>

namespace {

bool guarding = false;

// Lives in the coroutine's frame, so the flag is cleared on each way out, exceptions included.
struct Guarding {
    Guarding() { guarding = true; }
    ~Guarding() { guarding = false; }
    Guarding(const Guarding &) = delete;
    Guarding &operator=(const Guarding &) = delete;
};

} // namespace

bool quitWouldLoseMail()
{
    const PendingSends &pending = PendingSends::instance();
    if (pending.any())
        return true;
    for (const ComposeViewModel *composer : pending.composers())
        if (composer->hasTypedText())
            return true;
    return false;
}

QCoro::Task<bool> readyToQuit(std::function<void()> reveal)
{
    // A second quit during the first is refused. This must come before the guard is made, whose
    // destructor would clear the running quit's flag.
    if (guarding)
        co_return false;
    const Guarding guard;
    PendingSends &pending = PendingSends::instance();
    auto settled = pending.settle();
    const bool sent = co_await std::move(settled);
    if (!sent)
        co_return false; // the failed composer shows why; its text stays
    // Weak pointers in a list of its own, as composers may go away while a question is open.
    QList<QPointer<ComposeViewModel>> holding;
    for (ComposeViewModel *composer : pending.composers())
        if (composer->hasTypedText())
            holding.append(composer);
    if (!holding.isEmpty() && reveal)
        reveal();
    for (const QPointer<ComposeViewModel> &composer : holding) {
        // Checked again because an earlier question may have left time to close this composer or
        // empty it.
        if (!composer || !composer->hasTypedText())
            continue;
        auto asked = composer->services().confirm(nullptr, ComposeViewModel::closeQuestion());
        const bool yes = co_await std::move(asked);
        // The first refusal ends the quit; later composers are not asked.
        if (!yes)
            co_return false;
    }
    co_return true;
}
