// What a screen reader meets: the accessible tree of the main window, the composer, the account
// wizard and the settings dialog in their main states, walked as an assistive technology walks
// it, with Qt's Turkish texts loaded as the program loads them. Every interactive control (buttons,
// boxes, fields, tabs, menu entries, links, the rows of a list), hidden ones included, must carry
// a name; a failure lists each one without, by its objectName and its parents'.
#include "compose_view_rig.h"
#include "settings_rig.h"
#include "window_rig.h"
#include "wizard_screen_rig.h"

#include "core/async.h"
#include "state/people_state.h"
#include "ui/compose/compose_view.h"
#include "ui/reader/reader_toolbar.h"
#include "ui/settings/settings_dialog_view_model.h"
#include "ui/shell/main_program.h"

#include <QAccessible>
#include <QMenu>
#include <QSet>
#include <QTest>

using namespace wizard_test;

namespace {

// Roles a user reaches and acts on; an item of a view counts when it takes the focus.
bool interactive(const QAccessibleInterface *node)
{
    switch (node->role()) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ScrollBar:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::Link:
    case QAccessible::EditableText:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
        return true;
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::Cell:
        return node->state().focusable;
    default:
        return node->state().editable;
    }
}

QString roleName(QAccessible::Role role)
{
    return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role));
}

// An object by its objectName (its class where it has none) and its parents' up to the window.
QString chainOf(const QObject *object)
{
    QStringList names;
    for (const QObject *o = object; o; o = o->parent()) {
        names << (o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName());
        if (o->isWidgetType() && static_cast<const QWidget *>(o)->isWindow())
            break;
    }
    return names.join(QStringLiteral(" < "));
}

struct Walk {
    QStringList unnamed;
    QSet<QAccessible::Id> seen;
    int controls = 0;

    // Below a node: every child, hidden ones too (the accessibility bus lists them, and a hidden
    // control shows in a state this walk does not reach).
    void from(QAccessibleInterface *node, const QString &where)
    {
        if (!node || !node->isValid())
            return;
        const QAccessible::Id id = QAccessible::uniqueId(node);
        if (seen.contains(id))
            return;
        seen.insert(id);
        const QString here = node->object() ? chainOf(node->object()) : where;
        if (interactive(node)) {
            ++controls;
            if (node->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << QStringLiteral("%1 (%2)").arg(node->object() ? here : where, roleName(node->role()));
        }
        // The web engine's view holds Qt Quick's tree of the page, not controls of ours (the mail
        // names its own links); its interfaces come from a library the sanitizers cannot check.
        if (node->object() && node->object()->inherits("QWebEngineView"))
            return;
        const int count = node->childCount();
        for (int i = 0; i < count; ++i)
            from(node->child(i), QStringLiteral("%1 #%2").arg(here).arg(i));
    }
};

// The controls without a name under a window, its menus included (a menu that a button or an
// entry opens is its child in the tree; one a screen pops up itself is walked on its own).
Walk walkWindow(QWidget *window)
{
    Walk walk;
    walk.from(QAccessible::queryAccessibleInterface(window), chainOf(window));
    for (QMenu *menu : window->findChildren<QMenu *>())
        walk.from(QAccessible::queryAccessibleInterface(menu), chainOf(menu));
    return walk;
}

void expectNamed(QWidget *window)
{
    deliverQueued();
    const Walk walk = walkWindow(window);
    QVERIFY2(walk.seen.size() > 1, "the window has no accessible tree");
    QVERIFY2(walk.unnamed.isEmpty(),
             qPrintable(QStringLiteral("%1 of %2 controls without a name:\n  ").arg(walk.unnamed.size()).arg(walk.controls)
                        + walk.unnamed.join(QStringLiteral("\n  "))));
}

enum class WindowState { welcome, working, htmlMail, assistant, palette, composer };

enum class WizardState { start, providers, gmail, gmailAppPassword, outlook, yandex, imap, servers, error, progress, ready };

} // namespace

class TestUiAccessibility : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MainProgram::prepareApplication(); }

    void mainWindow_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("welcome") << int(WindowState::welcome);
        QTest::newRow("working") << int(WindowState::working);
        QTest::newRow("html-mail") << int(WindowState::htmlMail);
        QTest::newRow("assistant") << int(WindowState::assistant);
        QTest::newRow("palette") << int(WindowState::palette);
        QTest::newRow("composer") << int(WindowState::composer);
    }
    void mainWindow()
    {
        QFETCH(int, state);
        const auto which = WindowState(state);
        WindowRig r(which != WindowState::welcome);
        if (QTest::currentTestFailed())
            return;
        switch (which) {
        case WindowState::welcome:
            break;
        case WindowState::working:
            r.openMail();
            // The error bar with its buttons, over the open mail.
            r.rig.state->bars().setErrorText(QStringLiteral("Sunucuya ulaşılamadı\nBağlantı zaman aşımına uğradı."));
            wait(r.rig.state->list().refresh());
            QVERIFY(r.window->findChild<ReaderToolbar *>()->moreMenu()->actions().size() > 1);
            break;
        case WindowState::htmlMail:
            r.openMail(true);
            QVERIFY(r.window->findChild<ReaderToolbar *>()->moveMenu()->actions().size() > 1);
            break;
        case WindowState::assistant:
            r.openMail();
            r.rig.state->assistant().toggleAssistant();
            QTRY_VERIFY(r.window->findChild<QWidget *>(QStringLiteral("assistant-panel")));
            break;
        case WindowState::palette:
            fireAndForget(r.window->showCommandPalette(&*r.window), QStringLiteral("palette"));
            QTRY_VERIFY(r.window->findChild<QWidget *>(QStringLiteral("palette")));
            break;
        case WindowState::composer:
            r.opening.emplace(r.window->openCompose(&*r.window, ComposeRequest{}));
            QTRY_VERIFY(r.window->findChild<QWidget *>(QStringLiteral("compose-drop")) &&
                        r.window->findChild<QWidget *>(QStringLiteral("compose-drop"))->isVisible());
            break;
        }
        expectNamed(&*r.window);
    }

    // A reply with its files and its signature menu, in a window of its own.
    void composerReply()
    {
        StateRig rig;
        const Account own = rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornek.test"));
        rig.start();
        SignatureItem signature;
        signature.accountId = *own.id;
        signature.name = QStringLiteral("Kurumsal");
        signature.html = QStringLiteral("<p><b>Deneme Kişi</b><br>Satış Müdürü</p>");
        signature.defaultReply = true;
        wait(rig.state->people().saveSignature(signature));
        const qint64 id = rig.addMail(*own.id, QStringLiteral("Teklif hakkında"),
                                      {{QStringLiteral("from_name"), QStringLiteral("Mehmet Kaya")},
                                       {QStringLiteral("from_email"), QStringLiteral("mehmet@ornek.test")},
                                       {QStringLiteral("to_list"), QStringLiteral("ben@ornek.test, Zeynep <zeynep@ornek.test>")}});
        ComposeOpening opening;
        opening.replyTo = rig.mail(id);
        opening.replyAll = true;
        ComposerHost host(*rig.state, opening);
        QVERIFY(host.model->addAttachment(QStringLiteral("teklif.pdf"), QByteArray(4800, 'x')));
        QVERIFY(host.show());
        auto *signatures = host.view->findChild<QMenu *>(QStringLiteral("compose-signature-menu"));
        Q_EMIT signatures->aboutToShow(); // its entries are made as it opens
        QVERIFY(signatures->actions().size() > 1);
        expectNamed(&host.window);
    }

    void wizard_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("start") << int(WizardState::start);
        QTest::newRow("providers") << int(WizardState::providers);
        QTest::newRow("gmail") << int(WizardState::gmail);
        QTest::newRow("gmail-app-password") << int(WizardState::gmailAppPassword);
        QTest::newRow("outlook") << int(WizardState::outlook);
        QTest::newRow("yandex") << int(WizardState::yandex);
        QTest::newRow("imap") << int(WizardState::imap);
        QTest::newRow("servers") << int(WizardState::servers);
        QTest::newRow("error") << int(WizardState::error);
        QTest::newRow("progress") << int(WizardState::progress);
        QTest::newRow("ready") << int(WizardState::ready);
    }
    void wizard()
    {
        QFETCH(int, state);
        ScreenRig s;
        s.w.rig.service.addAccount(QStringLiteral("ayse@tolvi.test"), QStringLiteral("parola"), QStringLiteral("Ayşe Yılmaz"));
        s.w.setMx(QStringLiteral("tolvi.test"), QStringLiteral("mail.tolvi.com.tr"));
        s.w.rig.db->setSetting(QStringLiteral("oauth.google.client_id"), QStringLiteral("google-kimlik"));
        WizardEnvironment env = s.w.environment();
        env.closeDelay = std::chrono::hours(1); // the ready view stays
        s.start(Brightness::light, env);
        if (QTest::currentTestFailed())
            return;
        switch (WizardState(state)) {
        case WizardState::start:
            break;
        case WizardState::providers:
            s.wizard->showProviders();
            break;
        case WizardState::gmail:
            s.wizard->openProvider(MailProvider::gmail);
            break;
        case WizardState::gmailAppPassword:
            s.wizard->openProvider(MailProvider::gmail);
            s.wizard->setUseAppPassword(true);
            break;
        case WizardState::outlook:
            s.wizard->openProvider(MailProvider::outlook);
            break;
        case WizardState::yandex:
            s.wizard->openProvider(MailProvider::yandex);
            break;
        case WizardState::imap:
            s.wizard->openProvider(MailProvider::imap);
            break;
        case WizardState::servers:
            s.wizard->openProvider(MailProvider::imap);
            s.w.type(QStringLiteral("ayse@example.com"), QStringLiteral("parola"));
            wait(s.wizard->discoverImap());
            QCOMPARE(s.wizard->snapshot().step, WizardStep::servers);
            break;
        case WizardState::error:
            s.w.type(QStringLiteral("ayse@tolvi.test"), QStringLiteral("yanlis"));
            wait(s.wizard->addTolvi());
            QVERIFY(s.find(QStringLiteral("account-error"))->isVisible());
            break;
        case WizardState::progress:
            s.w.rig.service.stallNext(QStringLiteral("/auth/login"), 400);
            s.w.type(QStringLiteral("ayse@tolvi.test"), QStringLiteral("parola"));
            s.wizard->submit();
            QTRY_COMPARE(s.wizard->snapshot().step, WizardStep::progress);
            break;
        case WizardState::ready:
            s.w.type(QStringLiteral("ayse@tolvi.test"), QStringLiteral("parola"));
            wait(s.wizard->smartAdd());
            QVERIFY(s.find(QStringLiteral("account-ready"))->isVisible());
            break;
        }
        expectNamed(&s.window);
    }

    void settings_data()
    {
        QTest::addColumn<int>("section");
        for (int i = 0; i < SettingsDialogViewModel::kSectionCount; ++i)
            QTest::newRow(qPrintable(QStringLiteral("section-%1").arg(i))) << i;
    }
    void settings()
    {
        QFETCH(int, section);
        SettingsRig r;
        const Account own = r.rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornek.test"));
        r.rig.start();
        SignatureItem signature;
        signature.accountId = *own.id;
        signature.name = QStringLiteral("Kurumsal");
        signature.html = QStringLiteral("<p>Deneme Kişi</p>");
        signature.defaultNew = true;
        wait(r.rig.state->people().saveSignature(signature));
        QVERIFY(r.show(section));
        expectNamed(&r.window);
    }
};

QTEST_MAIN(TestUiAccessibility)
#include "test_ui_accessibility.moc"
