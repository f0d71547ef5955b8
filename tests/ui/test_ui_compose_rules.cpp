// The composer screen's rules: what a new mail, a reply and a forward show; the Cc and Bcc
// links; the address-book buttons' join; the signature and quote previews; the AI row; the
// title bar in each form and during a countdown; the keys (Enter in the subject, a press on the
// page, Ctrl+Enter) and the question before closing with typed text.
#include "compose_view_rig.h"

#include "state/people_state.h"
#include "ui/compose/rich_body.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/window_overlay.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// Whether the widget of that key would show with the composer (hidden ancestors count).
bool shown(ComposerHost &host, const QString &key)
{
    QWidget *w = host.view->findChild<QWidget *>(key);
    return w && w->isVisibleTo(host.view);
}

} // namespace

class TestUiComposeRules : public QObject {
    Q_OBJECT

    std::unique_ptr<StateRig> rig;
    RecordingWindowServices services;
    Account own;

    qint64 storedMail(const QString &body)
    {
        return rig->addMail(*own.id, QStringLiteral("Teklif"),
                            {{QStringLiteral("from_name"), QStringLiteral("Mehmet Kaya")},
                             {QStringLiteral("from_email"), QStringLiteral("mehmet@ornek.test")},
                             {QStringLiteral("body_text"), body}});
    }

private Q_SLOTS:
    void init()
    {
        rig = std::make_unique<StateRig>();
        own = rig->addAccount(AccountKind::imap, QStringLiteral("ben@ornek.test"));
        rig->db->setSetting(QStringLiteral("ai.mode"), QStringLiteral("off"));
        rig->start();
    }
    void cleanup() { rig.reset(); }

    // Each opening's switch, AI row, quote preview and hint.
    void perOpening_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("quoteSwitch");
        QTest::addColumn<bool>("quoteShown");
        QTest::addColumn<bool>("quoteRemove");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("title");
        QTest::newRow("new") << "new" << false << false << false << QString() << QStringLiteral("Yeni mail");
        QTest::newRow("reply") << "reply" << true << true << true << QStringLiteral("Önceki ileti · gönderilen mailde tamamı yer alır")
                               << QStringLiteral("Re: Teklif — Yanıtla");
        QTest::newRow("forward") << "forward" << false << true << false << QStringLiteral("İletilen ileti · gönderilen mailde tamamı yer alır")
                                 << QStringLiteral("Fw: Teklif — İlet");
    }
    void perOpening()
    {
        QFETCH(QString, kind);
        QFETCH(bool, quoteSwitch);
        QFETCH(bool, quoteShown);
        QFETCH(bool, quoteRemove);
        QFETCH(QString, caption);
        QFETCH(QString, title);
        ComposeOpening opening;
        if (kind == QLatin1String("reply"))
            opening.replyTo = rig->mail(storedMail(QStringLiteral("Merhaba")));
        if (kind == QLatin1String("forward"))
            opening.forward = rig->mail(storedMail(QStringLiteral("Merhaba")));
        ComposerHost host(*rig->state, opening);
        QCOMPARE(shown(host, QStringLiteral("compose-quote")), quoteSwitch);
        QCOMPARE(shown(host, QStringLiteral("compose-ai-instruction")), kind == QLatin1String("reply"));
        QCOMPARE(shown(host, QStringLiteral("compose-quote-preview")), quoteShown);
        QCOMPARE(shown(host, QStringLiteral("compose-quote-remove")), quoteRemove);
        QCOMPARE(host.model->page().quoteCaption, caption);
        QCOMPARE(host.view->findChild<ElidedLabel *>(QStringLiteral("compose-title"))->text(), title);
        const QString hint = host.view->findChild<ElidedLabel *>(QStringLiteral("compose-hint"))->text();
        QCOMPARE(hint.contains(QStringLiteral("taslakları otomatik gönderilmez")), kind == QLatin1String("reply"));
        if (kind == QLatin1String("reply")) {
            // The switch flips the quote, and the preview with it; "Kaldır" clears it.
            auto *quote = host.view->findChild<QToolButton *>(QStringLiteral("compose-quote"));
            QVERIFY(quote->isChecked());
            QCOMPARE(quote->toolTip(), QStringLiteral("Önceki ileti maile eklenecek (kaldırmak için tıklayın)"));
            quote->click();
            QVERIFY(!host.model->includeQuote());
            QVERIFY(!shown(host, QStringLiteral("compose-quote-preview")));
            QCOMPARE(quote->toolTip(), QStringLiteral("Önceki iletiyi maile ekle"));
            quote->click();
            host.view->findChild<QToolButton *>(QStringLiteral("compose-quote-remove"))->click();
            QVERIFY(!host.model->includeQuote() && !quote->isChecked());
        }
        // The title follows the subject as typed; the attachment cards stay as they are.
        QVERIFY(host.model->addAttachment(QStringLiteral("not.txt"), "not"));
        QPointer<QWidget> card = host.view->findChild<QWidget *>(QStringLiteral("compose-attachment"));
        QVERIFY(card);
        host.view->subjectField()->setText(QStringLiteral("  Yeni konu "));
        Q_EMIT host.view->subjectField()->textEdited(host.view->subjectField()->text());
        QVERIFY(host.view->findChild<ElidedLabel *>(QStringLiteral("compose-title"))->text().startsWith(QStringLiteral("Yeni konu — ")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(card);
    }

    // The quote preview: the first 14 lines of the plain body, "…" after a longer one, the
    // snippet for a blank body.
    void quoteLines()
    {
        QStringList twenty;
        for (int i = 1; i <= 20; ++i)
            twenty << QStringLiteral("satır %1").arg(i);
        ComposeOpening opening;
        opening.replyTo = rig->mail(storedMail(twenty.join(QLatin1Char('\n'))));
        QCOMPARE(ComposeViewModel(*rig->state, services, opening).page().quoteLines,
                 twenty.mid(0, 14).join(QLatin1Char('\n')) + QStringLiteral("\n…"));
        opening.replyTo = rig->mail(storedMail(twenty.mid(0, 14).join(QLatin1Char('\n'))));
        QCOMPARE(ComposeViewModel(*rig->state, services, opening).page().quoteLines, twenty.mid(0, 14).join(QLatin1Char('\n')));
        MailItem blank = rig->mail(storedMail(QStringLiteral("  \n ")));
        blank.snippet = QStringLiteral("Kısa özet");
        opening.replyTo = blank;
        QCOMPARE(ComposeViewModel(*rig->state, services, opening).page().quoteLines, QStringLiteral("Kısa özet"));
    }

    // "Bilgi" and "Gizli" show their rows and go; the address-book buttons join the picked
    // address forms behind the row's text.
    void addressRows()
    {
        const QStringList answer{QStringLiteral("Ayşe Yılmaz <ayse@ornek.test>"), QStringLiteral("can@ornek.test")};
        ComposerHost host(*rig->state, {});
        host.ownServices.recipientsAnswer = answer;
        const QStringList &titles = host.ownServices.recipientTitles;
        QVERIFY(host.show());
        QVERIFY(host.view->findChild<QToolButton *>(QStringLiteral("compose-show-cc"))->isVisible());
        QVERIFY(host.view->findChild<QToolButton *>(QStringLiteral("compose-show-bcc"))->isVisible());
        host.view->findChild<QToolButton *>(QStringLiteral("compose-show-cc"))->click();
        QVERIFY(host.view->findChild<QLineEdit *>(QStringLiteral("compose-cc"))->isVisible());
        QVERIFY(!host.view->findChild<QToolButton *>(QStringLiteral("compose-show-cc"))->isVisible());
        QVERIFY(host.view->findChild<QToolButton *>(QStringLiteral("compose-show-bcc"))->isVisible());
        host.view->findChild<QToolButton *>(QStringLiteral("compose-show-bcc"))->click();
        QVERIFY(!host.view->findChild<QToolButton *>(QStringLiteral("compose-show-bcc"))->isVisible());
        QVERIFY(host.view->findChild<QLineEdit *>(QStringLiteral("compose-bcc"))->isVisible());

        auto *pickTo = host.view->findChild<QPushButton *>(QStringLiteral("compose-pick-Kime"));
        QCOMPARE(pickTo->toolTip(), QStringLiteral("Rehberden seç"));
        QCOMPARE(pickTo->focusPolicy(), Qt::NoFocus);
        host.view->toField()->setText(QStringLiteral(" zeynep@ornek.test "));
        Q_EMIT host.view->toField()->textEdited(host.view->toField()->text());
        pickTo->click();
        QTRY_COMPARE(host.model->to(), QStringLiteral("zeynep@ornek.test, Ayşe Yılmaz <ayse@ornek.test>, can@ornek.test"));
        QCOMPARE(host.view->toField()->text(), host.model->to());
        QCOMPARE(titles, QStringList{QStringLiteral("Kime: rehberden seç")});
        host.view->findChild<QPushButton *>(QStringLiteral("compose-pick-Gizli"))->click();
        QTRY_COMPARE(host.model->bcc(), answer.join(QStringLiteral(", "))); // an empty row takes the picks alone
        QCOMPARE(titles.last(), QStringLiteral("Gizli: rehberden seç"));
        host.ownServices.recipientsAnswer.clear(); // cancelled: nothing changes
        host.view->findChild<QPushButton *>(QStringLiteral("compose-pick-Bilgi"))->click();
        QTRY_COMPARE(titles.size(), 3);
        QCOMPARE(host.model->cc(), QString());
    }

    // The signature preview with its links: "Düzenle" only for a stored signature, "Kaldır"
    // sets the no-signature flag; an empty HTML shows no preview but still goes out.
    void signaturePreview()
    {
        SignatureItem item;
        item.accountId = *own.id;
        item.name = QStringLiteral("Resmi");
        item.html = QStringLiteral("<p>Saygılarımla</p>");
        item.defaultNew = item.defaultReply = true;
        wait(rig->state->people().saveSignature(item));
        {
            ComposerHost host(*rig->state, {});
            QVERIFY(shown(host, QStringLiteral("compose-signature-preview")));
            QVERIFY(shown(host, QStringLiteral("compose-signature-preview-edit")));
            host.view->findChild<QToolButton *>(QStringLiteral("compose-signature-preview-remove"))->click();
            QVERIFY(!host.model->signature());
            QVERIFY(!shown(host, QStringLiteral("compose-signature-preview")));
        }
        item = rig->db->signatures(*own.id).value(0);
        item.html = QString();
        item.plain = QStringLiteral("Düz imza");
        wait(rig->state->people().saveSignature(item));
        ComposerHost host(*rig->state, {});
        QVERIFY(!shown(host, QStringLiteral("compose-signature-preview")));
        QVERIFY(host.model->signature().has_value());
        QVERIFY(wait(host.model->bodies()).plain.contains(QStringLiteral("Düz imza")));
    }

    // The AI row's button: its text and state follow the AI's availability and a request.
    void aiButton()
    {
        ComposeOpening opening;
        opening.replyTo = rig->mail(storedMail(QStringLiteral("Merhaba")));
        {
            ComposerHost host(*rig->state, opening);
            auto *button = host.view->findChild<QToolButton *>(QStringLiteral("compose-ai-draft"));
            QCOMPARE(button->text(), QStringLiteral("Tolvi AI kapalı"));
            QVERIFY(!button->isEnabled());
        }
        rig->db->setSetting(QStringLiteral("ai.mode"), QStringLiteral("direct"));
        ComposerHost host(*rig->state, opening);
        auto *button = host.view->findChild<QToolButton *>(QStringLiteral("compose-ai-draft"));
        QCOMPARE(button->text(), QStringLiteral("Taslak yaz"));
        QVERIFY(button->isEnabled());
        QCOMPARE(host.view->aiField()->placeholderText(),
                 QStringLiteral("Yanıt talimatı (isteğe bağlı): ör. teşekkür et, fiyatı yarın ileteceğimizi söyle"));
    }

    // The title bar: the full-screen switch flips the form; a compose window has none; during
    // a countdown only the undo bar takes input.
    void titleBar()
    {
        {
            ComposerHost host(*rig->state, {});
            auto *full = host.view->findChild<QToolButton *>(QStringLiteral("compose-fullscreen"));
            QCOMPARE(full->toolTip(), QStringLiteral("Tam ekran"));
            full->click();
            QVERIFY(host.model->fullscreen());
            QCOMPARE(full->toolTip(), QStringLiteral("Tam ekrandan çık"));

            rig->db->setSetting(QStringLiteral("send.undo_seconds"), QStringLiteral("30"));
            host.model->setTo(QStringLiteral("zeynep@ornek.test"));
            host.model->setSubject(QStringLiteral("Notlar"));
            wait(host.model->send());
            QVERIFY(host.model->undoing());
            auto *close = host.view->findChild<QToolButton *>(QStringLiteral("compose-close"));
            QVERIFY(!close->isEnabled());
            QCOMPARE(close->toolTip(), QStringLiteral("Önce \"Geri al\" ya da \"Şimdi gönder\"i seçin"));
            QVERIFY(!full->isEnabled());
            QVERIFY(!host.view->findChild<QToolButton *>(QStringLiteral("compose-signature"))->isEnabled());
            QVERIFY(shown(host, QStringLiteral("undo-bar")));
            host.model->undo();
            QVERIFY(close->isEnabled() && full->isEnabled());
        }
        ComposeOpening inWindow;
        inWindow.inWindow = true;
        ComposerHost host(*rig->state, inWindow);
        QVERIFY(!shown(host, QStringLiteral("compose-header")));
        QVERIFY(!shown(host, QStringLiteral("compose-popout")));
        QVERIFY(!shown(host, QStringLiteral("compose-fullscreen")));
    }

    // Enter in the subject and a press on the page put the caret at the end of the body;
    // Ctrl+Enter in a field starts the send.
    void keys()
    {
        rig->db->setSetting(QStringLiteral("send.undo_seconds"), QStringLiteral("30"));
        ComposeOpening opening;
        opening.to = QStringLiteral("zeynep@ornek.test");
        opening.subject = QStringLiteral("Notlar");
        opening.body = QStringLiteral("İlk satır\nikinci satır");
        ComposerHost host(*rig->state, opening);
        QVERIFY(host.show());
        QVERIFY(host.view->toField()->hasFocus());
        // The row holding the focus is marked (its bottom line turns primary), only that one.
        QVERIFY(host.view->toField()->parentWidget()->property("focused").toBool());
        host.view->subjectField()->setFocus();
        QVERIFY(host.view->subjectField()->parentWidget()->property("focused").toBool());
        QVERIFY(!host.view->toField()->parentWidget()->property("focused").toBool());
        QTest::keyClick(host.view->subjectField(), Qt::Key_Return);
        QVERIFY(host.view->body()->hasFocus());
        QCOMPARE(host.view->body()->textCursor().position(), host.view->body()->document()->characterCount() - 1);

        host.view->subjectField()->setFocus();
        QWidget *page = host.view->findChild<QWidget *>(QStringLiteral("compose-page"));
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(page->width() / 2, page->height() - 4));
        QVERIFY(host.view->body()->hasFocus());

        // Tab walks the rows in their order into the body; the address-book buttons are skipped.
        host.view->findChild<QComboBox *>(QStringLiteral("compose-from"))->setFocus(Qt::TabFocusReason);
        QStringList chain;
        for (int i = 0; i < 6; ++i) {
            chain << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(chain, (QStringList{QStringLiteral("compose-from"), QStringLiteral("compose-to"), QStringLiteral("compose-show-cc"),
                                     QStringLiteral("compose-show-bcc"), QStringLiteral("compose-subject"), QStringLiteral("compose-editor")}));

        QTest::keyClick(host.view->subjectField(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(host.model->undoing());
        host.model->undo();
    }

    // Closing asks first when something was typed; without typed text it closes at once.
    void closeQuestion()
    {
        {
            ComposeOpening prefilled;
            prefilled.to = QStringLiteral("zeynep@ornek.test"); // from a link, not typed
            ComposerHost host(*rig->state, prefilled);
            QVERIFY(host.show());
            QSignalSpy closing(host.view, &ComposeView::closeRequested);
            host.view->findChild<QToolButton *>(QStringLiteral("compose-close"))->click();
            QTRY_COMPARE(closing.size(), 1);
        }
        ComposerHost host(*rig->state, {});
        host.ownServices.questionsIn = &host.window; // the real question
        QVERIFY(host.show());
        QSignalSpy closing(host.view, &ComposeView::closeRequested);
        typeBody(host.model, QStringLiteral("Yarım kalan cümle"));
        QVERIFY(host.model->hasTypedText());
        // Pressed again until a question shows: the answer to the last one may still be on its way.
        const auto asked = [&host]() -> QFrame * {
            host.view->findChild<QToolButton *>(QStringLiteral("compose-close"))->click();
            for (QFrame *dialog : host.window.findChildren<QFrame *>(QStringLiteral("compose-close-question_dialog")))
                if (dialog->isVisible())
                    return dialog;
            return nullptr;
        };
        for (const bool accept : {false, true}) {
            QPointer<QFrame> dialog;
            QTRY_VERIFY((dialog = asked()));
            QCOMPARE(closing.size(), 0);
            if (!accept)
                host.screenshot(QStringLiteral("composer-close-question-light"));
            dialog->findChild<QPushButton *>(accept ? QStringLiteral("compose-close-question_accept")
                                                    : QStringLiteral("compose-close-question_cancel"))
                ->click();
        }
        QTRY_COMPARE(closing.size(), 1);
    }
};

QTEST_MAIN(TestUiComposeRules)
#include "test_ui_compose_rules.moc"
