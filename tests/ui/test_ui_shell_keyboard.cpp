// The working screen by keyboard alone, on a real state (a store file and the scriptable
// backend), offscreen: the Tab order over every pane and over the signature designer above it,
// the focus ring in both themes, Enter and Space on the screen's buttons, Qt's own texts in
// Turkish, and outside names with an "&" in menu texts. Screenshots of the focus ring go to
// <build>/screenshots/ui-shell/.
#include "state/outlook_import_job.h"
#include "support/wait.h"
#include "ui/reader/mail_reader.h"
#include "ui/reader/reader_pane.h"
#include "ui/reader/reader_toolbar.h"
#include "ui/reader/thread_section.h"
#include "ui/shell/main_program.h"
#include "ui/shell_rig.h"
#include "ui/signature/signature_editor_dialog.h"
#include "ui/signature/signature_wysiwyg.h"
#include "ui/web/mail_web_view.h"
#include "ui/widgets/keyboard_focus.h"
#include "ui/widgets/window_overlay.h"
#include "support/test_paths.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QFocusFrame>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTextEdit>
#include <QToolButton>
#include <cmath>

namespace {

QString screenshotDir()
{
    const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
    QDir().mkpath(dir);
    return dir;
}

QString attachments()
{
    AttachmentInfo info;
    info.part = QStringLiteral("2");
    info.filename = QStringLiteral("teklif.pdf");
    info.mime = QStringLiteral("application/pdf");
    info.size = 48213;
    return AttachmentInfo::encodeList({info});
}

// The working screen over an IMAP account whose inbox holds a conversation of two mails, the
// later one with an attachment, a mail in HTML with a link and a remote image, and a folder
// "Ar&Ge".
struct KeyboardRig : ShellRig {
    Account account;
    qint64 first = 0;
    qint64 second = 0;
    qint64 html = 0;

    KeyboardRig()
    {
        account = rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornekfirma.com.tr"));
        rig.db->upsertFolder(*account.id, QStringLiteral("Ar&Ge"), QStringLiteral("Ar&Ge"), FolderRole::other);
        first = rig.addMail(*account.id, QStringLiteral("Teklif"),
                            {{QStringLiteral("message_id"), QStringLiteral("<1@ornek.test>")}, {QStringLiteral("is_seen"), 1}});
        second = rig.addMail(*account.id, QStringLiteral("Re: Teklif"),
                             {{QStringLiteral("message_id"), QStringLiteral("<2@ornek.test>")},
                              {QStringLiteral("in_reply_to"), QStringLiteral("<1@ornek.test>")},
                              {QStringLiteral("attachments"), attachments()},
                              {QStringLiteral("has_attachments"), 1}});
        html = rig.addMail(*account.id, QStringLiteral("Bülten"),
                           {{QStringLiteral("message_id"), QStringLiteral("<3@ornek.test>")},
                            {QStringLiteral("body_html"), QStringLiteral("<p>Merhaba,</p><img src=\"https://cdn.ornek.test/a.png\" width=\"300\">"
                                                                         "<p><a href=\"https://ornek.test/kampanya\">Kampanya</a></p>")},
                            {QStringLiteral("body_text"), QStringLiteral("Merhaba,\nhttps://ornek.test/kampanya")},
                            {QStringLiteral("attachments"), attachments()},
                            {QStringLiteral("has_attachments"), 1}});
    }

    void start()
    {
        ShellRig::start();
        wait(rig.state->list().selectSource(ListSource::ofView(SmartView::inbox)));
        deliverQueued();
    }

    // Opens the mail and waits for its conversation, which is read off the window's thread.
    void open(qint64 id)
    {
        wait(rig.state->actions().open(rig.mail(id)));
        deliverQueued();
        // The conversation's rows come with its read from the store's reader.
        QTRY_VERIFY(reader() && !reader()->conversationRead().waiting());
        deliverQueued();
    }
    MailReader *reader() const { return shell->readerPane()->reader(); }
    QFocusFrame *ring() const { return window.findChild<QFocusFrame *>(QStringLiteral("focus-ring")); }
};

// Gives widget the focus as reason would (a widget that has it already gets no new focus event).
void focusBy(QWidget *widget, Qt::FocusReason reason)
{
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    widget->setFocus(reason);
}

// WCAG's contrast ratio of two opaque colours.
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

// The colour of the ring's top edge over the middle of widget, as the window shows it.
QColor ringPixel(QWidget *window, QWidget *widget)
{
    const QImage shot = window->grab().toImage();
    const QPoint top = widget->mapTo(window, QPoint(widget->width() / 2, 0));
    const ThemeMetrics m;
    return shot.pixelColor(QPoint(top.x(), top.y() - m.focusRingOffset - 1) * shot.devicePixelRatio());
}

} // namespace

class TestUiShellKeyboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tabOrder_data();
    void tabOrder();
    void ringShowsForTheKeyboardInBothThemes();
    void readerActionsByKeys();
    void enterAndSpacePressButtons_data();
    void enterAndSpacePressButtons();
    void qtTextsAreTurkish();
    void outsideNamesKeepTheirAmpersand();
};

void TestUiShellKeyboard::tabOrder_data()
{
    QTest::addColumn<QString>("mail"); // the open mail: none, "conversation" or "html"
    QTest::addColumn<bool>("others"); // the sidebar hidden, the assistant open, an error shown
    QTest::addColumn<bool>("designer"); // the signature designer open over the screen
    QTest::addColumn<QStringList>("expected");
    const QStringList top{QStringLiteral("global-search"), QStringLiteral("top-sync"), QStringLiteral("top-palette"),
                          QStringLiteral("top-ai")};
    const QStringList sidebar{QStringLiteral("sidebar-hide"),     QStringLiteral("sidebar-compose"),
                              QStringLiteral("palette-hint"),     QStringLiteral("sidebar-list"),
                              QStringLiteral("sidebar-contacts"), QStringLiteral("sidebar-add-account"),
                              QStringLiteral("sidebar-settings")};
    const QStringList list{QStringLiteral("density-toggle"), QStringLiteral("select-all"), QStringLiteral("mail-list")};
    // The toolbar, the column (scrolled by the keyboard), its controls top to bottom.
    const QStringList reader{
        QStringLiteral("reader-reply"),  QStringLiteral("reader-reply-all"), QStringLiteral("reader-forward"),
        QStringLiteral("reader-ai-draft"), QStringLiteral("reader-browser"), QStringLiteral("reader-move"),
        QStringLiteral("reader-flag"),   QStringLiteral("reader-unread"),    QStringLiteral("reader-delete"),
        QStringLiteral("reader-scroll"), QStringLiteral("add-contact"),      QStringLiteral("insight-fix"),
        QStringLiteral("insight-rule-customer"), QStringLiteral("insight-rule-vip"), QStringLiteral("insight-rule-mute"),
        QStringLiteral("thread-header"), QStringLiteral("thread-toggle"),    QStringLiteral("thread-row"),
        QStringLiteral("attachment-chip"), QStringLiteral("attachment-save"), QStringLiteral("body-text")};
    const QStringList status{QStringLiteral("status-import"), QStringLiteral("status-ai")};
    const QStringList error{QStringLiteral("error-toggle"), QStringLiteral("error-retry"), QStringLiteral("error-close")};
    const QStringList assistant{QStringLiteral("ai-close"), QStringLiteral("ai-settings")};
    // The title's close button, the form (scrolled by the keyboard) and its controls top to
    // bottom (the name, the template cards, the accent's swatches, each section's fields and
    // buttons), the preview's copy button and scroll area, the footer.
    QStringList designer{QStringLiteral("signature-close"), QStringLiteral("signature-form"), QStringLiteral("signature-name")};
    for (const char *card : {"html", "klasik", "modern", "kurumsal", "minimal", "metin"})
        designer << QStringLiteral("signature-template-") + QLatin1String(card);
    for (const char *swatch : {"1d4ed8", "0f172a", "334155", "0e7490", "047857", "4d7c0f", "b45309", "b91c1c", "9d174d", "6d28d9"})
        designer << QStringLiteral("signature-swatch-") + QLatin1String(swatch);
    // Name and title; telephones, e-mail and web site, address; company and department, logo.
    for (int field : {0, 1, 4, 5, 6, 7, 8, 2, 3})
        designer << QStringLiteral("signature-field-%1").arg(field);
    designer << QStringLiteral("signature-logo-pick");
    for (const char *network : {"linkedin", "instagram", "facebook", "x", "youtube"})
        designer << QStringLiteral("signature-social-") + QLatin1String(network);
    designer << QStringLiteral("signature-banner-pick") << QStringLiteral("signature-field-10") << QStringLiteral("signature-sample-disclaimer")
             << QStringLiteral("signature-copy-html") << QStringLiteral("signature-preview-scroll") << QStringLiteral("signature-cancel")
             << QStringLiteral("signature-save");
    QTest::newRow("no mail open") << QString() << false << false << top + sidebar + list + status;
    QTest::newRow("a conversation open") << QStringLiteral("conversation") << false << false << top + sidebar + list + reader + status;
    // The body's switch (its segments one stop, moved by the arrows) and the bar of blocked
    // images; the page itself is no stop (the column scrolls it).
    const QStringList html{QStringLiteral("reader-reply"),  QStringLiteral("reader-reply-all"), QStringLiteral("reader-forward"),
                           QStringLiteral("reader-ai-draft"), QStringLiteral("reader-browser"), QStringLiteral("reader-move"),
                           QStringLiteral("reader-flag"),   QStringLiteral("reader-unread"),    QStringLiteral("reader-delete"),
                           QStringLiteral("reader-scroll"), QStringLiteral("add-contact"),      QStringLiteral("insight-fix"),
                           QStringLiteral("insight-rule-customer"), QStringLiteral("insight-rule-vip"), QStringLiteral("insight-rule-mute"),
                           QStringLiteral("attachment-chip"), QStringLiteral("attachment-save"), QStringLiteral("body-formatted"),
                           QStringLiteral("remote-images")};
    QTest::newRow("an HTML mail") << QStringLiteral("html") << false << false << top + sidebar + list + html + status;
    QTest::newRow("error, no sidebar, assistant")
        << QStringLiteral("conversation") << true << false
        << error + QStringList{QStringLiteral("top-show-sidebar")} + top + list + reader + assistant + status;
    QTest::newRow("the signature designer") << QString() << false << true << designer;
}

void TestUiShellKeyboard::tabOrder()
{
    QFETCH(QString, mail);
    QFETCH(bool, others);
    QFETCH(bool, designer);
    QFETCH(QStringList, expected);
    KeyboardRig k;
    k.start();
    std::optional<QCoro::Task<std::optional<SignatureEditResult>>> designing;
    const auto closeDesigner = qScopeGuard([&] {
        if (WindowOverlay *overlay = WindowOverlay::topOf(&k.window))
            overlay->done(0);
        if (designing)
            wait(std::move(*designing));
    });
    if (others) {
        k.rig.state->settings().toggleSidebar();
        k.rig.state->assistant().toggleAssistant();
        k.rig.state->bars().setErrorText(QStringLiteral("Sunucuya bağlanılamadı\nAyrıntı"));
        deliverQueued();
    }
    if (mail == QLatin1String("conversation")) {
        k.open(k.second);
        k.reader()->threadSection()->setExpanded(true);
    } else if (mail == QLatin1String("html")) {
        k.open(k.html);
        QTRY_VERIFY(k.reader()->htmlView()->isSettled());
    }
    // The import item shows while a result is held.
    OutlookImportJob &job = OutlookImportJob::instance();
    QVERIFY(job.begin());
    job.fail(QStringLiteral("PST dosyası okunamadı"));
    const auto dismiss = qScopeGuard([&job] { job.dismiss(); });
    deliverQueued();

    QStringList names;
    k.shell->working()->setFocus(Qt::OtherFocusReason);
    if (designer) {
        SignatureData data;
        data.fullName = QStringLiteral("Ayşe Yılmaz");
        designing = showSignatureEditor(&k.window, k.services, data, QStringLiteral("İş"));
        deliverQueued();
        auto *dialog = k.window.findChild<SignatureEditorDialog *>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isBuilt()); // the right column and the thumbnails come a few turns later
    }
    for (int i = 0; i < expected.size() + 1; ++i) {
        k.key(Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        names << focus->objectName();
        // Every stop is marked: the ring around it, or a text field's own frame.
        if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus))
            continue;
        QVERIFY2(wearsFocusRing(focus), qPrintable(focus->objectName()));
        QFocusFrame *ring = k.ring();
        QVERIFY2(ring && ring->isVisible(), qPrintable(focus->objectName()));
        const QRect around(ring->mapToGlobal(QPoint(0, 0)), ring->size());
        const QRect control(focus->mapToGlobal(QPoint(0, 0)), focus->size());
        QVERIFY2(around.contains(control) && around != control, qPrintable(focus->objectName()));
    }
    // Round the screen and back to the first stop.
    QCOMPARE(names.mid(0, expected.size()), expected);
    QCOMPARE(names.last(), expected.first());
    // Shift+Tab goes back the same way.
    k.key(Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->objectName(), expected.last());
    k.key(Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->objectName(), expected[expected.size() - 2]);
}

// The ring shows once the focus moved by Tab and goes with a click; it is drawn in the theme's
// primary colour, which stands out from the surfaces it lies on, and follows a switch of theme.
void TestUiShellKeyboard::ringShowsForTheKeyboardInBothThemes()
{
    KeyboardRig k;
    k.start();
    k.open(k.second);
    k.reader()->threadSection()->setExpanded(true);
    auto *reply = k.reader()->findChild<QToolButton *>(QStringLiteral("reader-reply"));
    auto *chip = k.reader()->findChild<QAbstractButton *>(QStringLiteral("attachment-chip"));
    focusBy(reply, Qt::MouseFocusReason);
    QVERIFY(!k.ring() || !k.ring()->isVisible());

    focusBy(reply, Qt::TabFocusReason);
    QVERIFY(k.ring() && k.ring()->isVisible());
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        const Theme theme = buildTheme(brightness);
        applyTheme(&k.window, theme); // switched while the ring shows
        deliverQueued();
        const QString name = brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        QVERIFY2(near(ringPixel(&k.window, reply), theme.colors.primary), qPrintable(name)); // still there
        for (const QColor &under : {theme.colors.surface, theme.colors.surfaceContainerLow, theme.colors.surfaceContainerHigh})
            QVERIFY2(contrast(theme.colors.primary, under) >= 3.0, qPrintable(name));
        for (const char *other : {"attachment-chip", "sidebar-compose", "mail-list", "thread-row", "reader-reply"}) {
            QWidget *control = k.window.findChild<QWidget *>(QString::fromLatin1(other));
            focusBy(control, Qt::TabFocusReason);
            QVERIFY2(near(ringPixel(&k.window, control), theme.colors.primary), other);
            QVERIFY(k.window.grab().save(screenshotDir() + QStringLiteral("/focus-ring-%1-%2.png").arg(QLatin1String(other), name)));
        }
    }

    // A click hides it, also when the focus then moves by the program; the next Tab shows it.
    focusBy(reply, Qt::MouseFocusReason);
    QVERIFY(!k.ring()->isVisible());
    focusBy(chip, Qt::OtherFocusReason);
    QVERIFY(!k.ring()->isVisible());
    k.key(Qt::Key_Tab);
    QVERIFY(k.ring()->isVisible());
}

// The reading pane's work by the keyboard alone, on an HTML mail: Enter on an attachment opens
// it, on the bar of blocked images shows them and leaves the focus in the column, the window's
// keys reply; the states with the focus marked, in both themes, switched while open.
void TestUiShellKeyboard::readerActionsByKeys()
{
    KeyboardRig k;
    k.start();
    k.rig.fake.setAttachmentBytes(k.html, QStringLiteral("2"), QByteArray("%PDF-1.4"));
    k.open(k.html);
    QTRY_VERIFY_WITH_TIMEOUT(k.reader()->htmlView()->isSettled(), 30'000);
    const auto focusName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
    const auto tabTo = [&](const QString &name) {
        k.shell->working()->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 80 && focusName() != name; ++i)
            k.key(Qt::Key_Tab);
        QCOMPARE(focusName(), name);
    };
    const auto shoot = [&](const QString &name) {
        for (Brightness brightness : {Brightness::dark, Brightness::light}) {
            applyTheme(&k.window, buildTheme(brightness));
            deliverQueued();
            QVERIFY2(k.ring() && k.ring()->isVisible(), qPrintable(name));
            QVERIFY(k.window.grab().save(screenshotDir() + QStringLiteral("/reader-keys-%1-%2.png")
                                             .arg(name, brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"))));
        }
    };
    tabTo(QStringLiteral("attachment-chip"));
    shoot(QStringLiteral("attachment"));
    k.key(Qt::Key_Return);
    QTRY_COMPARE(k.services.recordingOpener.files.size(), 1);
    QVERIFY(k.services.recordingOpener.files[0].endsWith(QStringLiteral("teklif.pdf")));

    tabTo(QStringLiteral("remote-images"));
    shoot(QStringLiteral("remote-images"));
    k.key(Qt::Key_Space);
    QTRY_VERIFY(!k.reader()->findChild<QWidget *>(QStringLiteral("remote-images"))->isVisible());
    QCOMPARE(focusName(), QStringLiteral("body-formatted"));
    QVERIFY(k.ring()->isVisible());
    // The segments move by the arrows, as a group of choices: plain text and back.
    k.key(Qt::Key_Right);
    QCOMPARE(focusName(), QStringLiteral("body-plain"));
    QTRY_VERIFY(k.reader()->findChild<QWidget *>(QStringLiteral("body-text"))->isVisible());
    shoot(QStringLiteral("plain"));
    k.key(Qt::Key_Left);
    QTRY_VERIFY(k.reader()->findChild<QWidget *>(QStringLiteral("body-html"))->isVisible());

    k.key(Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(k.services.composes.size(), 1);
    QVERIFY(k.services.composes[0].replyTo && k.services.composes[0].replyTo->id == k.html);
}

void TestUiShellKeyboard::enterAndSpacePressButtons_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("press");
    QTest::addColumn<QString>("accessible");
    const QList<std::pair<const char *, QString>> buttons{
        {"attachment-chip", QStringLiteral("teklif.pdf")},
        {"thread-row", QString()}, // the sender and the date
        {"status-import", QStringLiteral("Outlook aktarımı tamamlanamadı")},
        {"reader-reply", QStringLiteral("Yanıtla")},
        {"sidebar-compose", QString()},
    };
    for (const auto &[key, accessible] : buttons) {
        QTest::addRow("%s, Enter", key) << QString::fromLatin1(key) << int(Qt::Key_Return) << accessible;
        QTest::addRow("%s, Space", key) << QString::fromLatin1(key) << int(Qt::Key_Space) << accessible;
    }
}

void TestUiShellKeyboard::enterAndSpacePressButtons()
{
    QFETCH(QString, key);
    QFETCH(int, press);
    QFETCH(QString, accessible);
    OutlookImportJob &job = OutlookImportJob::instance();
    QVERIFY(job.begin());
    job.fail(QStringLiteral("PST dosyası okunamadı"));
    const auto dismiss = qScopeGuard([&job] { job.dismiss(); });
    KeyboardRig k;
    k.start();
    k.open(k.second);
    k.reader()->threadSection()->setExpanded(true);
    auto *button = k.window.findChild<QAbstractButton *>(key);
    QVERIFY(button && button->isVisible());
    QVERIFY(button->focusPolicy() & Qt::TabFocus);
    const QString name = QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
    QVERIFY(!name.isEmpty());
    if (!accessible.isEmpty())
        QCOMPARE(name, accessible);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    focusBy(button, Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key(press));
    QCOMPARE(clicked.size(), 1);
    // With a modifier, Enter is not the button's.
    QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(clicked.size(), 1);
}

// Qt's own menus of text fields and views speak Turkish once the program is prepared.
void TestUiShellKeyboard::qtTextsAreTurkish()
{
    MainProgram::prepareApplication();
    QLineEdit field;
    QTextEdit view;
    view.setReadOnly(true);
    view.setPlainText(QStringLiteral("metin"));
    const auto texts = [](QMenu *menu) {
        QStringList out;
        for (QAction *action : menu->actions())
            out << action->iconText().section(u'\t', 0, 0); // the keys after the tab
        delete menu;
        return out;
    };
    const QStringList fieldMenu = texts(field.createStandardContextMenu());
    for (const char *text : {"Geri al", "Kes", "Kopyala", "Yapıştır", "Tümünü Seç"})
        QVERIFY2(fieldMenu.contains(QString::fromUtf8(text)), qPrintable(fieldMenu.join(u',')));
    const QStringList viewMenu = texts(view.createStandardContextMenu());
    for (const char *text : {"Kopyala", "Tümünü Seç"})
        QVERIFY2(viewMenu.contains(QString::fromUtf8(text)), qPrintable(viewMenu.join(u',')));
}

// A folder named "Ar&Ge" shows as it is in the menus that list folders, without a shortcut
// letter.
void TestUiShellKeyboard::outsideNamesKeepTheirAmpersand()
{
    KeyboardRig k;
    k.start();
    k.open(k.second);
    auto *move = k.reader()->findChild<QToolButton *>(QStringLiteral("reader-move"));
    focusBy(move, Qt::TabFocusReason);
    k.key(Qt::Key_Return);
    auto *menu = k.reader()->findChild<QMenu *>(QStringLiteral("reader-move-menu"));
    QVERIFY(menu && menu->isVisible());
    const auto find = [](QMenu *m, const QString &shown) -> QAction * {
        for (QAction *action : m->actions())
            if (action->iconText() == shown)
                return action;
        return nullptr;
    };
    QAction *folder = find(menu, QStringLiteral("Ar&Ge"));
    QVERIFY(folder);
    QVERIFY(QKeySequence::mnemonic(folder->text()).isEmpty());
    menu->close();
    QAction *moveTo = find(k.reader()->toolbar()->moreMenu(), QStringLiteral("Taşı: Ar&Ge"));
    QVERIFY(moveTo);
    QVERIFY(QKeySequence::mnemonic(moveTo->text()).isEmpty());
}

QTEST_MAIN(TestUiShellKeyboard)
#include "test_ui_shell_keyboard.moc"
