/*
 * Adds up the attachments' raw bytes, before any transfer encoding.
 */
#include "model/outgoing.h"

qint64 Outgoing::attachmentBytes() const
{
    qint64 total = 0;
    for (const OutgoingAttachment &a : attachments)
        total += a.data.size();
    return total;
}
