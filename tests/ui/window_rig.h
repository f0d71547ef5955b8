/*
 * The constructor fills the store, starts the rig and then builds the window over the rig's state.
 * openMail opens one of the two stored mails through the state's actions and polls until the
 * reader shows it. openAttachment builds on that and keeps the running coroutine in opening while
 * its dialog is up; the destructor answers the dialog and waits the coroutine out. Both calls need
 * a rig built with withMail true, since they go by the stored ids.
 */
#pragma once
// The main window over a store of generated mail (or none, for the welcome screen), with one
// mail of attachments and one HTML mail on top, themed light, shown and active; its readers and
// overlays for the screen tests of the whole window.
#include "mailbox_generator.h"
#include "state/state_rig.h"
#include "support/test_images.h"
#include "support/wait.h"
#include "ui/reader/mail_reader.h"
#include "ui/shell/main_window.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/web/mail_web_view.h"
#include "ui/widgets/window_overlay.h"

#include <QLocale>
#include <QTest>
#include <QToolButton>
#include <optional>

const QString kImage = QStringLiteral("ürün-fotoğrafı.png");
const QString kRisky = QStringLiteral("fatura.js");

// A main window over a store of generated mail, with one mail of attachments on top.
struct WindowRig {
    // Declared before window, so it is destroyed after it: the window is built on *rig.state.
    StateRig rig;
    std::optional<MainWindow> window;
    // Empty until openAttachment finds its file; the destructor has something to finish only when
    // this is set.
    std::optional<QCoro::Task<>> opening;
    // Both ids stay 0 when the rig is built without mail.
    qint64 mail = 0;
    qint64 htmlMail = 0;

    explicit WindowRig(bool withMail)
    {
        // The default locale is process-wide and is not restored, so it outlasts this rig.
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        if (withMail) {
            const StoredMailbox box = storeMailbox(*rig.db, 60);
            rig.now = QDateTime::currentMSecsSinceEpoch();
            const QList<AttachmentInfo> files{part(kImage, QStringLiteral("image/png"), 9100),
                                              part(kRisky, QStringLiteral("text/javascript"), 900)};
            mail = rig.addMail(box.liveAccount, QStringLiteral("Mart kampanyası görselleri"),
                               {{QStringLiteral("from_name"), QStringLiteral("Ayşe Yılmaz")},
                                {QStringLiteral("from_email"), QStringLiteral("ayse.yilmaz@ornekfirma.com.tr")},
                                {QStringLiteral("uid"), 900000}, // above the generated ones
                                {QStringLiteral("date"), rig.now},
                                {QStringLiteral("body_text"), QStringLiteral("Merhaba,\n\nKampanyanın ürün fotoğrafı ekte.\n\nSaygılarımla,\nAyşe")},
                                {QStringLiteral("attachments"), AttachmentInfo::encodeList(files)},
                                {QStringLiteral("has_attachments"), 1}},
                               box.liveInbox);
            // Bytes are registered under mail id and part id, so this has to follow addMail, which
            // yields the id.
            rig.fake.setAttachmentBytes(mail, files[0].part, pngBytes(QSize(900, 600), QColor(0xF59E0B)));
            rig.fake.setAttachmentBytes(mail, files[1].part, QByteArray("x"));
            // Dated 60,000 ms, one minute, before the attachment mail, so newest first puts it
            // second. The forty repeated paragraphs give it a long body.
            htmlMail = rig.addMail(box.liveAccount, QStringLiteral("Mart bülteni"),
                                   {{QStringLiteral("from_name"), QStringLiteral("Ayşe Yılmaz")},
                                    {QStringLiteral("from_email"), QStringLiteral("ayse.yilmaz@ornekfirma.com.tr")},
                                    {QStringLiteral("uid"), 900001},
                                    {QStringLiteral("date"), rig.now - 60'000},
                                    {QStringLiteral("body_html"),
                                     QStringLiteral("<h2>Mart bülteni</h2><img src=\"https://cdn.ornek.test/a.png\" width=\"400\" height=\"120\">"
                                                    "<p>Yeni ürünlerimizi <a href=\"https://ornek.test/urunler\">sayfamızda</a> bulabilirsiniz.</p>")
                                         + QStringLiteral("<p>Ayrıntılar.</p>").repeated(40)}},
                                   box.liveInbox);
        }
        rig.start();
        window.emplace(*rig.state);
        applyTheme(&*window, buildTheme(Brightness::light));
        window->resize(1480, 900);
        window->show();
        // By default a failed check merely returns from the constructor, leaving the window not
        // activated, and the destructor still runs.
        QVERIFY(QTest::qWaitForWindowExposed(&*window));
        window->activateWindow();
        deliverQueued();
    }

    ~WindowRig()
    {
        // An overlay still open is answered, so its coroutine ends before the window goes.
        if (opening) {
            // The close button is tried first; Escape goes to an overlay only when there is no
            // such button.
            if (auto *close = window->findChild<QToolButton *>(QStringLiteral("compose-close")))
                close->click();
            else if (auto *overlay = window->findChild<WindowOverlay *>())
                QTest::keyClick(overlay, Qt::Key_Escape);
            // Members are destroyed after this body, so the window is still there while the
            // coroutine finishes.
            wait(std::move(*opening));
        }
    }

    // The part id comes from the name: fatura.js becomes part-fatura.js. Two files of one mail
    // therefore need different names.
    static AttachmentInfo part(const QString &name, const QString &mime, qint64 size)
    {
        AttachmentInfo info;
        info.part = QStringLiteral("part-") + name;
        info.filename = name;
        info.mime = mime;
        info.size = size;
        return info;
    }

    // Null while the window has no reader, hence the check for it in openMail's first poll.
    MailReader *reader() const { return window->findChild<MailReader *>(); }

    void openMail(bool html = false)
    {
        wait(rig.state->actions().open(rig.mail(html ? htmlMail : mail)));
        QTRY_VERIFY(reader() && reader()->bodyShows() >= 1);
        if (html) {
            // Web content gets 30 seconds to settle, well over the 5 second default of the other
            // polls.
            QTRY_VERIFY_WITH_TIMEOUT(reader()->htmlView()->isSettled(), 30'000);
        } else {
            // Looked up afresh on each try, as the chip may appear only during the wait.
            QTRY_VERIFY(window->findChild<QWidget *>(QStringLiteral("attachment-chip")) &&
                        window->findChild<QWidget *>(QStringLiteral("attachment-chip"))->isVisible());
        }
        // The conversation and the sender block come from the store's reader: in, and shown.
        QTRY_VERIFY(!reader()->conversationRead().waiting());
        deliverQueued();
    }

    void openAttachment(const QString &name, const QString &dialog)
    {
        openMail();
        const MailItem item = rig.mail(mail);
        // Matches on the exact file name, so kImage or kRisky is expected; another name leaves
        // opening empty and fails the check below. The task is stored, not waited for here,
        // because the dialog must stay up for the test.
        for (const AttachmentInfo &info : item.attachments)
            if (info.filename == name)
                opening.emplace(reader()->openAttachment(info));
        QVERIFY(opening);
        QTRY_VERIFY(window->findChild<QWidget *>(dialog) && window->findChild<QWidget *>(dialog)->isVisible());
    }
};
