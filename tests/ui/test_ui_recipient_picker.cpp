// The address-book picker over a real store: its order for an empty search and for a search,
// ticks kept across searches and returned in ticking order, its empty texts, and its look.
#include "compose_view_rig.h"

#include "ui/compose/recipient_picker.h"
#include "ui/contacts/person_list_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Fields not set here keep the defaults of Contact.
Contact contact(qint64 accountId, const QString &name, const QString &email, bool favorite = false,
                const QString &company = QString())
{
    Contact c;
    c.accountId = accountId;
    c.name = name;
    c.email = email;
    c.favorite = favorite;
    c.company = company;
    return c;
}

struct PickerRig {
    StateRig rig;
    qint64 accountId = 0;

    explicit PickerRig(bool withPeople = true)
    {
        // The id is dereferenced at once, so adding the account must succeed; every contact below
        // is stored under it.
        accountId = *rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornek.com")).id;
        if (withPeople) {
            // The word "yazılım" occurs only in this company name, so a search for it can find
            // this contact by nothing else.
            rig.db->upsertContact(contact(accountId, QStringLiteral("Zeynep Ak"), QStringLiteral("zeynep@ornek.com"), false,
                                             QStringLiteral("Deniz Yazılım")));
            // Written in lower case on purpose: compared by character code, "a" (97) comes after
            // "Z" (90) and would put this name behind "Zeynep Ak". Only a comparison that ignores
            // case puts it before.
            rig.db->upsertContact(contact(accountId, QStringLiteral("ayşe kaya"), QStringLiteral("ayse@ornek.com")));
            rig.db->upsertContact(contact(accountId, QStringLiteral("Mert Can"), QStringLiteral("mert@ornek.com"), true));
            rig.db->upsertContact(contact(accountId, QString(), QStringLiteral("bilgi@firma.com"), false, QStringLiteral("Firma")));
            // In the directory but not a contact, so this person is missing from the list of an
            // empty search and turns up only when something is searched.
            rig.db->replaceDirectory(accountId, {{QStringLiteral("ahmet@sirket.com"), QStringLiteral("Ahmet Er")}});
        }
        // Comes last, when the account and its people are already in the store.
        rig.start();
    }
};

// The picker in a themed window, as the composer shows it.
struct PickerHost {
    QWidget window;
    RecipientPicker *picker;

    // The picker works on the caller's state, so a test declares its PickerRig before the host;
    // locals are destroyed in reverse order and the picker goes first.
    PickerHost(AppState &state, Brightness brightness = Brightness::light)
    {
        ScreenTimings::setCurrent(ScreenTimings().scaled(0));
        applyTheme(&window, buildTheme(brightness));
        auto *layout = new QVBoxLayout(&window);
        picker = new RecipientPicker(state, QStringLiteral("Kime: rehberden seç"), &window);
        layout->addWidget(picker, 0, Qt::AlignCenter);
        window.resize(600, 500);
    }

    // Read from the model in its order, not from the view. It does not wait, so the caller has to
    // see loaded() first.
    QStringList rows() const
    {
        QStringList out;
        for (const PickerRow &row : picker->model()->snapshot().rows)
            out << row.recipient.email;
        return out;
    }

    void search(const QString &text)
    {
        // The wait below relies on loaded() turning false together with the text. Otherwise it
        // would end at once on the rows of the previous search.
        picker->searchField()->setText(text);
        QTRY_VERIFY(picker->model()->loaded());
    }
};

// The picker's row of an address: shown, ticked, and ticked or unticked by a click on its tick
// (or elsewhere on the row) where the view shows it.
QString pickerKey(const QString &email)
{
    // Rows are found by this key and not by position, because each search changes which rows there
    // are and where.
    return QStringLiteral("recipient-picker-row:") + email;
}

bool pickerShows(RecipientPicker *picker, const QString &email)
{
    // True when the row is in the list's model, even if it is scrolled out of view.
    return picker->list()->people()->rowOf(pickerKey(email)) >= 0;
}

bool pickerTicked(RecipientPicker *picker, const QString &email)
{
    const int row = picker->list()->people()->rowOf(pickerKey(email));
    // A row that is not in the list counts as not ticked, so a negative check means something only
    // after pickerShows() was true for the same address.
    return row >= 0 && picker->list()->people()->item(row).ticked.value_or(false);
}

void clickPickerRow(RecipientPicker *picker, const QString &email, const QString &part = PersonRowDelegate::kTickPart)
{
    PersonListView *list = picker->list();
    const QRect rect = list->partRect(pickerKey(email), part);
    // The mouse event goes to a point in the viewport, so a row scrolled out of it could not be
    // hit. A failure here leaves only this helper; the address in the message tells which row it
    // was.
    QVERIFY2(rect.isValid() && list->viewport()->rect().contains(rect.center()), qPrintable(email));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, part.isEmpty() ? QPoint(rect.left() + 120, rect.center().y()) : rect.center());
}

} // namespace

// Two ways lead to a picker here. Tests of order and look build one directly in a PickerHost,
// while tests of the result call pickRecipients(), which opens one inside the given window and
// finishes when it is accepted or dismissed.
class TestRecipientPicker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void orderOfResults()
    {
        PickerRig p;
        PickerHost host(*p.rig.state);
        QTRY_VERIFY(host.picker->model()->loaded());
        // Every contact: favourites first, then by lower-cased name (no name sorts first).
        QCOMPARE(host.rows(), (QStringList{QStringLiteral("mert@ornek.com"), QStringLiteral("bilgi@firma.com"), QStringLiteral("ayse@ornek.com"),
                                           QStringLiteral("zeynep@ornek.com")}));
        // A search reaches the directory too, contacts first.
        host.search(QStringLiteral("  a "));
        // The search text was "a" with blanks around it. No name or address contains those blanks,
        // so finding rows at all shows that they are ignored.
        QVERIFY(host.rows().contains(QStringLiteral("ahmet@sirket.com")));
        QCOMPARE(host.rows().first(), QStringLiteral("mert@ornek.com"));
        host.search(QStringLiteral("yazılım")); // the company, as the hint promises
        QCOMPARE(host.rows(), QStringList{QStringLiteral("zeynep@ornek.com")});
        host.search(QStringLiteral("qqq"));
        // A search without matches has its own text, different from the one for an empty address
        // book.
        QCOMPARE(host.picker->model()->snapshot().emptyText, QStringLiteral("Eşleşen kişi yok"));
    }

    void ticksSurviveSearchesInTickingOrder()
    {
        PickerRig p;
        QWidget window;
        window.resize(800, 600);
        applyTheme(&window, buildTheme(Brightness::light));
        QVERIFY(showComposeWindow(window));
        std::optional<QList<Recipient>> picked;
        // Kept apart from the result, because an empty optional is also what a cancelled picker
        // returns.
        bool ended = false;
        // The lambda captures nothing and takes pointers as parameters: parameters are copied into
        // the coroutine, while captures would vanish with the temporary lambda at the end of this
        // statement, with the picker still open. The locals pointed to must outlive the coroutine,
        // hence the wait for ended.
        fireAndForget([](QWidget *w, AppState *state, std::optional<QList<Recipient>> *out, bool *done) -> QCoro::Task<> {
            auto picking = pickRecipients(w, *state, QStringLiteral("Bilgi: rehberden seç"));
            *out = co_await std::move(picking);
            *done = true;
        }(&window, p.rig.state.get(), &picked, &ended), QStringLiteral("test"));
        // The picker is created by the coroutine, so the test looks for it in the window until it
        // appears.
        RecipientPicker *picker = nullptr;
        QTRY_VERIFY((picker = window.findChild<RecipientPicker *>()));
        QTRY_VERIFY(picker->searchField()->hasFocus());
        picker->searchField()->setText(QStringLiteral("ornek"));
        QTRY_VERIFY(pickerShows(picker, QStringLiteral("zeynep@ornek.com")));
        QVERIFY(!picker->acceptButton()->isEnabled());
        QCOMPARE(picker->acceptButton()->text(), QStringLiteral("Ekle"));
        // The tick, the rest of the row, and Space on the current row all tick.
        clickPickerRow(picker, QStringLiteral("zeynep@ornek.com"));
        // An empty part stands for the row as a whole, and the click then lands 120 pixels from
        // its left edge instead of on the tick.
        clickPickerRow(picker, QStringLiteral("ayse@ornek.com"), QString());
        QVERIFY(pickerTicked(picker, QStringLiteral("zeynep@ornek.com")) && pickerTicked(picker, QStringLiteral("ayse@ornek.com")));
        picker->searchField()->setText(QStringLiteral("firma"));
        // Waiting for the old row to go as well makes sure that the new result has replaced the
        // earlier one, so the two ticked rows have really left the list.
        QTRY_VERIFY(pickerShows(picker, QStringLiteral("bilgi@firma.com")) && !pickerShows(picker, QStringLiteral("ayse@ornek.com")));
        picker->list()->setFocus();
        // Space acts on the current row, so the row has to be made current first.
        picker->list()->setCurrentIndex(picker->list()->people()->index(picker->list()->people()->rowOf(pickerKey(QStringLiteral("bilgi@firma.com")))));
        QTest::keyClick(picker->list(), Qt::Key_Space);
        QVERIFY(pickerTicked(picker, QStringLiteral("bilgi@firma.com")));
        // Back at every contact, the ticks of earlier searches are still shown.
        picker->searchField()->clear();
        QTRY_VERIFY(pickerShows(picker, QStringLiteral("mert@ornek.com")));
        QVERIFY(pickerTicked(picker, QStringLiteral("zeynep@ornek.com")));
        // This row was never clicked, which shows that the ticks are restored by address and not
        // given to the whole list.
        QVERIFY(!pickerTicked(picker, QStringLiteral("mert@ornek.com")));
        QCOMPARE(picker->acceptButton()->text(), QStringLiteral("Ekle (3)"));
        saveComposeScreenshot(window, QStringLiteral("recipient-picker-ticked"));
        picker->acceptButton()->click();
        QTRY_VERIFY(ended);
        QVERIFY(picked);
        // The ticking order was Zeynep, ayşe, bilgi. The list's own order is the reverse for these
        // three, so the comparison would fail if the result followed the rows.
        QCOMPARE(*picked, (QList<Recipient>{Recipient{QStringLiteral("Zeynep Ak"), QStringLiteral("zeynep@ornek.com")},
                                            Recipient{QStringLiteral("ayşe kaya"), QStringLiteral("ayse@ornek.com")},
                                            Recipient{QString(), QStringLiteral("bilgi@firma.com")}}));
    }

    void cancelAndEscapeGiveNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Vazgeç") << false;
        QTest::newRow("Esc") << true;
    }

    void cancelAndEscapeGiveNothing()
    {
        QFETCH(bool, escape);
        PickerRig p;
        QWidget window;
        window.resize(800, 600);
        QVERIFY(showComposeWindow(window));
        // Starts out holding an empty list, so that the check for no value at the end passes only
        // if the coroutine has really written its result.
        std::optional<QList<Recipient>> picked{QList<Recipient>{}};
        bool ended = false;
        fireAndForget([](QWidget *w, AppState *state, std::optional<QList<Recipient>> *out, bool *done) -> QCoro::Task<> {
            auto picking = pickRecipients(w, *state, QStringLiteral("Kime: rehberden seç"));
            *out = co_await std::move(picking);
            *done = true;
        }(&window, p.rig.state.get(), &picked, &ended), QStringLiteral("test"));
        RecipientPicker *picker = nullptr;
        QTRY_VERIFY((picker = window.findChild<RecipientPicker *>()));
        QTRY_VERIFY(pickerShows(picker, QStringLiteral("mert@ornek.com")));
        // One person is ticked first, so the test shows that leaving the picker discards ticks and
        // not merely that nothing was chosen.
        clickPickerRow(picker, QStringLiteral("mert@ornek.com"));
        if (escape)
            QTest::keyClick(picker->searchField(), Qt::Key_Escape);
        else
            picker->findChild<QPushButton *>(QStringLiteral("recipient-picker-cancel"))->click();
        QTRY_VERIFY(ended);
        QVERIFY(!picked);
    }

    void emptyBook_data()
    {
        QTest::addColumn<Brightness>("brightness");
        QTest::newRow("light") << Brightness::light;
        QTest::newRow("dark") << Brightness::dark;
    }

    void emptyBook()
    {
        QFETCH(Brightness, brightness);
        // The account exists, but it has neither contacts nor directory entries.
        PickerRig p(false);
        PickerHost host(*p.rig.state, brightness);
        QVERIFY(showComposeWindow(host.window));
        QTRY_VERIFY(host.picker->model()->loaded());
        auto *empty = host.picker->findChild<QLabel *>(QStringLiteral("recipient-picker-empty"));
        QCOMPARE(empty->text(), QStringLiteral("Rehberiniz boş. Aramak için yazın."));
        // isVisible() is true only when the window is shown too, so this check needs the
        // showComposeWindow() call above.
        QVERIFY(empty->isVisible());
        saveComposeScreenshot(host.window, brightness == Brightness::dark ? QStringLiteral("recipient-picker-empty-dark")
                                                                          : QStringLiteral("recipient-picker-empty-light"));
    }

    // Qt Test finds the data of a test by its name plus "_data", so the shared rows need this
    // second function.
    void screenshots_data() { emptyBook_data(); }

    void screenshots()
    {
        QFETCH(Brightness, brightness);
        PickerRig p;
        PickerHost host(*p.rig.state, brightness);
        QVERIFY(showComposeWindow(host.window));
        // clickPickerRow() does not wait for its row, so the row must be there before the call.
        QTRY_VERIFY(pickerShows(host.picker, QStringLiteral("mert@ornek.com")));
        clickPickerRow(host.picker, QStringLiteral("mert@ornek.com"));
        QVERIFY(pickerTicked(host.picker, QStringLiteral("mert@ornek.com")));
        QTest::qWait(20); // the button's new text is laid out
        saveComposeScreenshot(host.window, brightness == Brightness::dark ? QStringLiteral("recipient-picker-dark")
                                                                          : QStringLiteral("recipient-picker-light"));
    }
};

QTEST_MAIN(TestRecipientPicker)
#include "test_ui_recipient_picker.moc"
