#pragma once
#include "core/export.h"
#include "model/outgoing.h"
#include "ui/compose/compose_draft.h"

#include <QList>
#include <QString>

// The mails between their send command and the end of their send, kept on disk so that a crash,
// a kill or a power cut loses none: below "pending_sends" in the data folder (owner-only), one
// sub-folder per send, named by the time in milliseconds (a suffix keeps it unique), holding the
// composer's draft ("draft.json", written last: a folder without it is a write cut short), its
// attachments by position ("0", "1", …) and, once the message is about to reach the server,
// "final-dot" (from then on it may have gone out). Nothing is ever sent from here: what a run
// left is reopened in a composer at the next start.
class TOLVI_EXPORT PendingSendFolder {
public:
    // A send that an earlier run left: its draft (edited, its attachments as hand-over maps that
    // a composer reads and deletes) and whether the message may have gone out.
    struct Left {
        QString folder;
        ComposeDraft draft;
        bool mayHaveGone = false;
    };

    // The base folder, made owner-only when missing; '' when it cannot be made.
    static QString base();
    // Keeps one send: the draft (its own attachment maps are ignored) and the attachments' bytes.
    // Returns the send's folder; throws Failure when it cannot be written (what was written goes).
    static QString keep(const ComposeDraft &draft, const QList<OutgoingAttachment> &attachments);
    // The message of the send kept in folder is about to reach the server.
    static void markMayHaveGone(const QString &folder);
    // The send has ended: its folder goes.
    static void remove(const QString &folder);
    // The sends that earlier runs left, oldest first, each moved out of this folder: its
    // attachments into the hand-over folder, its folder removed. Folders cut short are removed.
    // File work: run it off the window's thread.
    static QList<Left> takeLeftOver();
};
