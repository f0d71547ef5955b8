#pragma once
#include "core/export.h"
#include "net/mailto_link.h"
#include "ui/widgets/confirm_overlay.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;
class WindowServices;

// What a link clicked in a mail body leads to.
struct MailLink {
    enum class Kind {
        compose,  // a readable "mailto:" link: the composer, with what it asks for
        external, // any other link: handed to the desktop
        ignored,  // a "mailto:" link with a malformed escape or an address that is none
    };
    Kind kind = Kind::ignored;
    QString target;  // for external: the link itself
    MailtoLink mail; // for compose: its recipients, subject and body (parseMailtoLink)
};

// A "mailto:" link (the scheme in any letter case) is read by parseMailtoLink: the composer,
// or nothing when it cannot be read; any other link goes to the desktop.
TOLVI_EXPORT MailLink classifyMailLink(const QString &url);

// A link whose visible text names one site while it leads to another.
struct LinkMismatch {
    // Both as a link's hover shows them (shownHostName).
    QString shownHost;  // the host the text shows
    QString targetHost; // the host the link goes to
    bool operator==(const LinkMismatch &) const = default;
};

// For a web link and the visible text of its anchor: a mismatch when the text is itself an
// address ("www.banka.com.tr", "https://banka.com.tr/giris") whose registrable domain differs
// from the link's. Text that is no address, other schemes and same-site links give none.
TOLVI_EXPORT std::optional<LinkMismatch> linkMismatch(const QString &href, const QString &text);

// The question asked before such a link opens, naming both hosts.
TOLVI_EXPORT ConfirmRequest linkMismatchQuestion(const LinkMismatch &mismatch);

// Opens a link of a mail's text as a click on it does, wherever that text stands (the reading
// pane, the composer's body): a readable "mailto:" link opens the composer, a link whose text
// names another site asks first, any other link goes to the desktop ("Bağlantı açılamadı: …" when
// it cannot). wanted: whether the link is still wanted once the question was answered (the
// screen still shows the same mail); the context's end also ends it.
TOLVI_EXPORT QCoro::Task<> openMailLink(WindowServices &services, QPointer<QWidget> context, QString url, QString text,
                                        std::function<bool()> wanted = {});
