// The composer's address field as chips: key-by-key sequences of typing, separators, Enter, Tab,
// Backspace and paste, the suggestions under it, loading a text from outside and taking a chip
// back into the input.
#include "compose_rig.h"
#include "key_steps.h"

#include "ui/compose/recipient_field.h"
#include "ui/widgets/elided_label.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The address book the suggestions come from: (email, name), matched by a lower-cased part.
const QList<AddressSuggestion> kBook{
    {QStringLiteral("ali@ornek.com"), QStringLiteral("Ali Veli")},
    {QStringLiteral("alim@ornek.com"), QString()},
    {QStringLiteral("ayse@ornek.com"), QStringLiteral("Ayşe Kaya")},
};

QList<AddressSuggestion> bookLookup(const QString &query)
{
    QList<AddressSuggestion> out;
    for (const AddressSuggestion &s : kBook) {
        if (s.first.contains(query.toLower()) || s.second.toLower().contains(query.toLower()))
            out << s;
    }
    return out;
}

// The field under test with a further field after it for Tab, in a themed window.
struct FieldHost {
    // The window owns the field and the input after it as children, so the two raw pointers below
    // are valid as long as the host and are not deleted by hand.
    QWidget window;
    RecipientField *field;
    QLineEdit *next;
    QStringList queries; // every lookup asked

    explicit FieldHost(Brightness brightness = Brightness::light)
    {
        ScreenTimings::setCurrent(ScreenTimings().scaled(0));
        applyTheme(&window, buildTheme(brightness));
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(16, 16, 16, 16);
        // The query is taken by value, so the coroutine has its own copy. The body has no
        // co_await, so the captured host is used only before the result is returned.
        field = new RecipientField(
            [this](QString q, LatestRead::Ticket) -> QCoro::Task<QList<AddressSuggestion>> {
                queries << q;
                co_return bookLookup(q);
            },
            QStringLiteral("compose-to"), &window);
        layout->addWidget(field);
        next = new QLineEdit(&window);
        next->setObjectName(QStringLiteral("compose-subject"));
        layout->addWidget(next);
        layout->addStretch(1);
        window.resize(560, 380);
    }

    // Must have returned true before run() is called: keys go to QApplication::focusWidget(),
    // which is null while no window of the application is active. The focus is set before the
    // wait, so the input has it once the window becomes active.
    bool show()
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        window.activateWindow();
        field->input()->setFocus();
        return QTest::qWaitForWindowActive(&window);
    }

    // The chips as labels, an invalid one marked with "!".
    QString chips() const
    {
        QStringList out;
        for (RecipientChip *chip : field->chipWidgets()) {
            const QString label = chip->findChild<ElidedLabel *>()->text();
            out << (chip->property("invalid").toBool() ? QStringLiteral("!") + label : label);
        }
        return out.join(QLatin1Char('|'));
    }

    // Steps separated by " ¦ ": "t:text" types, "p:text" pastes, anything else are keys
    // (key_steps.h words, and Tab, Backspace).
    void run(const QString &steps)
    {
        for (const QString &step : steps.split(QStringLiteral(" ¦ "), Qt::SkipEmptyParts)) {
            // Read anew for each step, because a step such as Tab can move the focus.
            QWidget *focused = QApplication::focusWidget();
            if (step.startsWith(QLatin1String("t:"))) {
                QTest::keyClicks(focused, step.mid(2));
            } else if (step.startsWith(QLatin1String("p:"))) {
                // The test data spells a line break as a backslash and an "n"; the real character
                // is put in only here, on its way to the clipboard.
                QApplication::clipboard()->setText(QString(step.mid(2)).replace(QStringLiteral("\\n"), QStringLiteral("\n")));
                QTest::keyClick(focused, Qt::Key_V, Qt::ControlModifier);
            } else if (step == QLatin1String("Tab")) {
                QTest::keyClick(focused, Qt::Key_Tab);
            } else if (step == QLatin1String("Backspace")) {
                QTest::keyClick(focused, Qt::Key_Backspace);
            } else {
                pressKeys(focused, step);
            }
            // The suggestions of what was typed have come, as they do between two keys.
            QTRY_VERIFY(!field->model()->suggestionsPending());
        }
    }
};

} // namespace

// Each test builds its own FieldHost, so chips, typed text and recorded lookups do not carry over
// between tests or data rows. The clipboard is shared by them, which is why a paste step sets it
// right before use.
class TestRecipientField : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keySequences_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("chips");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("outer");
        // The comma ends the first item and makes the chip "Ali". The semicolon ends the second,
        // whose address differs only in case, so it is dropped and the input is emptied all the
        // same.
        QTest::newRow("comma makes a chip, a duplicate in other case and a semicolon do not")
            << "t:Ali <ali@x.com>, ALI@X.COM;" << "Ali" << "" << "Ali <ali@x.com>";
        QTest::newRow("typed text is part of the outer text") << "t:a@x.com, b@x" << "a@x.com" << "b@x" << "a@x.com, b@x";
        QTest::newRow("comma inside quotes waits for Enter")
            << "t:\"Yilmaz, Ali\" <ali@x.com>" << "" << "\"Yilmaz, Ali\" <ali@x.com>" << "\"Yilmaz, Ali\" <ali@x.com>";
        // The label shows the bare name, but the outer text keeps the quotes: without them the
        // comma in the name would split one recipient into two when the text is read again.
        QTest::newRow("Enter on the quoted name makes a chip without the quotes")
            << "t:\"Yilmaz, Ali\" <ali@x.com> ¦ Enter" << "Yilmaz, Ali" << "" << "\"Yilmaz, Ali\" <ali@x.com>";
        QTest::newRow("Enter on a partial text takes the first suggestion") << "t:ali ¦ Enter" << "Ali Veli" << "" << "Ali Veli <ali@ornek.com>";
        QTest::newRow("Down moves the highlight Enter takes") << "t:ali ¦ Down ¦ Enter" << "alim@ornek.com" << "" << "alim@ornek.com";
        // The highlight starts on row 0 of two, so wrapping lands on row 1. Staying put would give
        // "Ali Veli" instead.
        QTest::newRow("Up wraps to the last suggestion") << "t:ali ¦ Up ¦ Enter" << "alim@ornek.com" << "" << "alim@ornek.com";
        QTest::newRow("Enter on a valid address keeps it even with suggestions")
            << "t:ali@ornek.co ¦ Enter" << "ali@ornek.co" << "" << "ali@ornek.co";
        // The text is kept as an invalid chip and still appears in the outer text, so a mistyped
        // recipient is not silently lost.
        QTest::newRow("Enter without a suggestion makes an invalid chip") << "t:zz ¦ Enter" << "!zz" << "" << "zz";
        QTest::newRow("Tab takes the suggestion and moves on") << "t:ay ¦ Tab" << "Ayşe Kaya" << "" << "Ayşe Kaya <ayse@ornek.com>";
        QTest::newRow("Backspace in an empty input removes the last chip")
            << "t:a@x.com, b@x.com, ¦ Backspace" << "a@x.com" << "" << "a@x.com";
        QTest::newRow("Backspace with text deletes a character")
            << "t:a@x.com, c@x ¦ Backspace" << "a@x.com" << "c@" << "a@x.com, c@";
        QTest::newRow("Backspace empties the input, the next removes a chip")
            << "t:a@x.com, b@x.com,x ¦ Backspace ¦ Backspace" << "a@x.com" << "" << "a@x.com";
        // The semicolon and the line break each end an item. Nothing follows the third address, so
        // it stays in the input as typed text would, while the outer text has all three.
        QTest::newRow("paste of a list with a line break")
            << "p:a@x.com; Bora <b@x.com>\\nc@x.com" << "a@x.com|Bora" << "c@x.com" << "a@x.com, Bora <b@x.com>, c@x.com";
        QTest::newRow("a separator alone adds nothing") << "t:, ;" << "" << "" << "";
        QTest::newRow("a chosen address is not suggested again") << "t:ali ¦ Enter ¦ t:ali ¦ Enter" << "Ali Veli|alim@ornek.com" << ""
                                                                  << "Ali Veli <ali@ornek.com>, alim@ornek.com";
    }

    void keySequences()
    {
        QFETCH(QString, steps);
        QFETCH(QString, chips);
        QFETCH(QString, input);
        QFETCH(QString, outer);
        FieldHost host;
        QVERIFY(host.show());
        // Created before the first key, so that the last recorded signal carries the final text.
        // Without any signal the comparison below uses an empty string, which passes only where
        // the expected outer text is empty.
        QSignalSpy edited(host.field, &RecipientField::textEdited);
        host.run(steps);
        QCOMPARE(host.chips(), chips);
        QCOMPARE(host.field->input()->text(), input);
        QCOMPARE(host.field->text(), outer);
        // What the composer was told is what the field holds.
        QCOMPARE(edited.isEmpty() ? QString() : edited.last().at(0).toString(), outer);
    }

    void suggestionsNeedTwoCharactersAndSkipChips()
    {
        FieldHost host;
        QVERIFY(host.show());
        host.run(QStringLiteral("t:a"));
        QVERIFY(!host.field->suggestionList());
        // Shows that a single character does not even start a lookup, rather than only hiding its
        // result.
        QVERIFY(host.queries.isEmpty());
        host.run(QStringLiteral("t:l"));
        QListView *list = host.field->suggestionList();
        QVERIFY(list);
        QCOMPARE(list->model()->rowCount(), 2);
        QCOMPARE(list->currentIndex().row(), 0);
        // A chip's address is left out of the next suggestions.
        host.run(QStringLiteral("Enter ¦ t:al"));
        // Fetched again because taking a suggestion closes the list, so the earlier pointer must
        // not be used any more.
        list = host.field->suggestionList();
        QVERIFY(list);
        QCOMPARE(list->model()->rowCount(), 1);
        QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("alim@ornek.com"));
        // A click on a row takes it; the focus stays in the input.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        QCOMPARE(host.chips(), QStringLiteral("Ali Veli|alim@ornek.com"));
        QVERIFY(host.field->input()->hasFocus());
        QVERIFY(!host.field->suggestionList());
    }

    void leavingTheFieldCommits()
    {
        FieldHost host;
        QVERIFY(host.show());
        host.run(QStringLiteral("t:deniz@ornek.com"));
        QCOMPARE(host.field->text(), QStringLiteral("deniz@ornek.com")); // already before leaving
        QTest::mouseClick(host.next, Qt::LeftButton);
        QTRY_VERIFY(host.next->hasFocus());
        // The wait allows for the chip being made after the focus has moved. The outer text is the
        // same before and after, since typed text already counted as part of it.
        QTRY_COMPARE(host.chips(), QStringLiteral("deniz@ornek.com"));
        QCOMPARE(host.field->input()->text(), QString());
        QCOMPARE(host.field->text(), QStringLiteral("deniz@ornek.com"));
    }

    void loadingFromOutside()
    {
        FieldHost host;
        QVERIFY(host.show());
        QSignalSpy edited(host.field, &RecipientField::textEdited);
        host.field->setText(QStringLiteral("Ali <>"));
        QCOMPARE(host.chips(), QStringLiteral("!Ali"));
        RecipientChip *chip = host.field->chipWidgets().value(0);
        // The name ends in the chip's address, which is empty for "Ali <>"; the tooltip below ends
        // the same way.
        QCOMPARE(chip->objectName(), QStringLiteral("recipient-chip:"));
        QCOMPARE(chip->toolTip(), QStringLiteral("Geçerli bir e-posta adresi değil: "));
        // The same item typed is refused (no address) and the input empties.
        host.run(QStringLiteral("t:Ali <>,"));
        QCOMPARE(host.chips(), QStringLiteral("!Ali"));
        QCOMPARE(host.field->input()->text(), QString());
        // A reply's list with a duplicate ignoring case loads once; loading is not an edit.
        edited.clear();
        // Loading replaces the chip that was there. Of the two spellings of one address the first
        // stays, with its name, so three items give two chips.
        host.field->setText(QStringLiteral("Ali Veli <ali@ornek.com>, ALI@ornek.com, b@x.com"));
        QCOMPARE(host.chips(), QStringLiteral("Ali Veli|b@x.com"));
        QVERIFY(edited.isEmpty());
        QCOMPARE(host.field->chipWidgets().value(1)->toolTip(), QStringLiteral("b@x.com"));
        // The field's own write is not loaded again over the typed text.
        host.run(QStringLiteral("t:c@"));
        // Loading turns every item into a chip, so taking this text as new would make "c@" an
        // invalid chip and empty the input in the middle of typing.
        host.field->setText(host.field->text());
        QCOMPARE(host.field->input()->text(), QStringLiteral("c@"));
    }

    void chipButtonsAndEditing()
    {
        FieldHost host;
        QVERIFY(host.show());
        host.field->setText(QStringLiteral("Ali Veli <ali@ornek.com>, b@x.com, c@x.com"));
        host.run(QStringLiteral("t:d@x"));
        // A double click takes the chip back into the input; what was typed becomes a chip.
        RecipientChip *first = host.field->chipWidgets().value(0);
        // The chip leaves the field with this double click, so its pointer is not used afterwards
        // and later checks ask the field for its chips again.
        QTest::mouseDClick(first, Qt::LeftButton, {}, QPoint(12, first->height() / 2));
        QCOMPARE(host.chips(), QStringLiteral("b@x.com|c@x.com|!d@x"));
        // The input gets the full form with the address, not just the label, so nothing is lost
        // when it becomes a chip again.
        QCOMPARE(host.field->input()->text(), QStringLiteral("Ali Veli <ali@ornek.com>"));
        QCOMPARE(host.field->input()->cursorPosition(), host.field->input()->text().size());
        QVERIFY(host.field->input()->hasFocus());
        // The remove button takes no focus and removes only its chip.
        auto *remove = host.field->chipWidgets().value(1)->findChild<QToolButton *>(QStringLiteral("recipient-chip-remove"));
        QCOMPARE(remove->focusPolicy(), Qt::NoFocus);
        remove->click();
        QCOMPARE(host.chips(), QStringLiteral("b@x.com|!d@x"));
        // The input's text comes after all chips, so the recipient taken back for editing has
        // moved from first place to last.
        QCOMPARE(host.field->text(), QStringLiteral("b@x.com, d@x, Ali Veli <ali@ornek.com>"));
    }

    void screenshots_data()
    {
        QTest::addColumn<Brightness>("brightness");
        QTest::newRow("light") << Brightness::light;
        QTest::newRow("dark") << Brightness::dark;
    }

    void screenshots()
    {
        QFETCH(Brightness, brightness);
        FieldHost host(brightness);
        QVERIFY(host.show());
        // One chip of each look: a name, a name long enough to be shortened, a text that is no
        // address, and a bare address.
        host.field->setText(QStringLiteral("Ali Veli <ali@ornek.com>, Çok Uzun Bir Ad Soyad Taşıyan Bir Alıcı <uzun@ornek.com>, "
                                           "yanlis-adres, deniz@ornek.com"));
        host.run(QStringLiteral("t:ay"));
        QVERIFY(host.field->suggestionList());
        const QString suffix = brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        saveComposeScreenshot(host.window, QStringLiteral("recipient-field-") + suffix);
    }
};

// The tests use widgets, so the main function made here has to create a QApplication. The include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestRecipientField)
#include "test_ui_recipient_field.moc"
