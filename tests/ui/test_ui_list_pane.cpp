// The message list pane on a real state (a store file and the scriptable backend), offscreen:
// the bodies (list, explanations, placeholder while the first sync runs), clicks and hover
// actions at the delegate's rectangles, check mode and the bulk bar, the keyboard (cursor,
// opening, checks, the selection model), the density switch, the top mail kept across
// reloads, and screenshots of both themes and densities in <build>/screenshots/ui-list/.
#include "state/state_rig.h"
#include "support/wait.h"
#include "ui/key_steps.h"
#include "ui/list/list_bulk_bar.h"
#include "ui/list/list_empty_state.h"
#include "ui/list/list_skeleton.h"
#include "ui/list/mail_list_model.h"
#include "ui/list/mail_list_pane.h"
#include "ui/list/mail_list_view.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/elided_label.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVector3D>
#include <algorithm>
#include <functional>

namespace {

struct Seed {
    const char *name;
    const char *email;
    const char *subject;
    const char *snippet;
    int minutesAgo;
    bool seen = false;
    bool flagged = false;
    bool attachments = false;
    const char *category = "unknown";
    bool important = false;
    bool needsReply = false;
    const char *summary = "";
};

// A realistic Turkish inbox, newest first.
const Seed kSeeds[] = {
    {"Ayşe Yılmaz", "ayse.yilmaz@ornekfirma.com.tr", "Teklif revizyonu – Mart siparişi",
     "Merhaba, geçen hafta gönderdiğiniz teklifte birim fiyatları güncelledik. Ekteki dosyada yeni koşulları bulabilirsiniz; onayınızı bekliyoruz.",
     12, false, false, true, "customer", true, true, ""},
    {"Mehmet Öztürk", "mehmet@tolvi.com.tr", "Haftalık ekip toplantısı notları",
     "Toplantıda konuşulan başlıklar: yeni sürümün takvimi, destek taleplerinin dağılımı ve ikinci çeyrek hedefleri.", 55, true,
     false, false, "internal", false, false, "Sürüm takvimi cumaya kaydı; destek talepleri ikiye bölünecek."},
    {"Kargo Takip", "bildirim@kargotakip.com.tr", "Gönderiniz dağıtıma çıktı",
     "Sayın müşterimiz, 4829 numaralı gönderiniz bugün dağıtıma çıkmıştır. Tahmini teslim saati 14:00 – 18:00.", 130, true, false,
     false, "notification"},
    {"Şule Demir", "sule.demir@tedarikci.com", "Fatura #2025-0315 ödeme hatırlatması",
     "İyi günler, vadesi geçen faturanız için hatırlatma yapmak istedik. Ödeme yapıldıysa lütfen bu mesajı dikkate almayınız.",
     60 * 20, false, true, true, "supplier", false, true},
    {"İlker Çelik", "ilker@musteri.com.tr", "Re: Kurulum sonrası sorular",
     "Teşekkürler, kurulum sorunsuz tamamlandı. Yalnızca raporlama ekranında tarih filtresi beklediğimiz gibi çalışmıyor.",
     60 * 26, true, false, false, "customer", false, false},
    {"Bülten – Dijital Pazarlama", "bulten@pazarlama.com", "Bu haftanın öne çıkanları: e-posta kampanyalarında yeni dönem",
     "Açılma oranlarını artırmanın yedi yolu, kişiselleştirme örnekleri ve daha fazlası bu sayımızda.", 60 * 50, true, false, false,
     "newsletter"},
    {"Gökhan Arslan", "gokhan.arslan@ornekfirma.com.tr", "Sözleşme taslağı",
     "Hukuk biriminin düzeltmeleriyle sözleşme taslağını ekte gönderiyorum. Üçüncü maddedeki süreyi birlikte değerlendirelim.",
     60 * 75, false, false, true, "customer"},
    {"Zeynep Kaya", "zeynep@tolvi.com.tr", "", "Yarın ofiste olmayacağım, acil konular için telefonla ulaşabilirsiniz.", 60 * 24 * 5,
     true, false, false, "internal"},
    {"noreply@banka.com.tr", "noreply@banka.com.tr", "Hesap özetiniz hazır",
     "Mart dönemine ait hesap özetinize internet şubemizden ulaşabilirsiniz.", 60 * 24 * 9, true, false, false, "notification"},
    {"Hakan Şahin", "hakan@musteri.com.tr", "Yıllık bakım anlaşması yenileme",
     "Mevcut anlaşmamızın bitiş tarihi yaklaşıyor; yenileme koşullarını görüşmek için uygun bir zaman önerir misiniz?",
     60 * 24 * 40, true, true, false, "customer", true},
    {"Elif Aydın", "elif.aydin@tedarikci.com", "Numune gönderimi",
     "İstediğiniz üç farklı numune bugün kargoya verildi, takip numarasını ayrıca ileteceğim.", 60 * 24 * 70, true, false, false,
     "supplier"},
};

QString screenshotDir()
{
    const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
    QDir().mkpath(dir);
    return dir;
}

// A started state with one account, a themed window and the pane in it.
struct PaneRig {
    StateRig rig;
    Account account;
    QWidget window;
    MailListPane *pane = nullptr;
    QList<qint64> ids; // the seeded mails, newest first

    explicit PaneRig(bool seed = true, Brightness brightness = Brightness::light)
    {
        rig.now = QDateTime::currentMSecsSinceEpoch();
        account = rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornekfirma.com.tr"));
        if (seed)
            for (const Seed &s : kSeeds)
                ids << addSeed(s);
        rig.start();
        wait(rig.state->list().selectSource(ListSource::ofView(SmartView::inbox)));
        applyTheme(&window, buildTheme(brightness));
        window.resize(440, 760);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        pane = new MailListPane(*rig.state, &window);
        layout->addWidget(pane);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    qint64 addSeed(const Seed &s)
    {
        return rig.addMail(*account.id, QString::fromUtf8(s.subject),
                           {{QStringLiteral("from_name"), QString::fromUtf8(s.name)},
                            {QStringLiteral("from_email"), QString::fromUtf8(s.email)},
                            {QStringLiteral("snippet"), QString::fromUtf8(s.snippet)},
                            {QStringLiteral("date"), rig.now - qint64(s.minutesAgo) * StateRig::kMinute},
                            {QStringLiteral("is_seen"), s.seen ? 1 : 0},
                            {QStringLiteral("is_flagged"), s.flagged ? 1 : 0},
                            {QStringLiteral("has_attachments"), s.attachments ? 1 : 0},
                            {QStringLiteral("category"), QString::fromUtf8(s.category)},
                            {QStringLiteral("important"), s.important ? 1 : 0},
                            {QStringLiteral("needs_reply"), s.needsReply ? 1 : 0},
                            {QStringLiteral("ai_summary"), QString::fromUtf8(s.summary)}});
    }

    MailListView *view() const { return pane->view(); }
    MailListModel *model() const { return pane->model(); }
    template <typename T>
    T *find(const char *name) const { return pane->findChild<T *>(QString::fromLatin1(name)); }
    QWidget *body() const { return pane->findChild<QStackedWidget *>()->currentWidget(); }

    QRect rowRect(qint64 id) const { return view()->visualRect(model()->index(model()->rowOfMail(id))); }
    // The pointer over a row and off the list, as the window system reports it to the view's
    // viewport (QTest's moves of a widget do not follow the pointer across its windows).
    void hover(qint64 id) const
    {
        const QPointF at = rowRect(id).center();
        QHoverEvent move(QEvent::HoverMove, at, view()->viewport()->mapToGlobal(at), at - QPointF(1, 0));
        QCoreApplication::sendEvent(view()->viewport(), &move);
    }
    void moveOff() const
    {
        QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(1, 1));
        QCoreApplication::sendEvent(view()->viewport(), &leave);
    }
    void click(const QPoint &at) const { QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, at); }

    // The row as the view paints it now.
    QImage rowImage(qint64 id) const { return view()->viewport()->grab(rowRect(id)).toImage(); }
    // The mails (as indexes into ids) of the view's current row and of its selection.
    int cursorIndex() const
    {
        const QModelIndex current = view()->currentIndex();
        return current.isValid() ? int(ids.indexOf(model()->rowAt(current.row()).mail.id)) : -1;
    }
    QList<int> selectedIndexes() const
    {
        QList<int> out;
        for (const QModelIndex &index : view()->selectionModel()->selectedIndexes())
            out << int(ids.indexOf(model()->rowAt(index.row()).mail.id));
        std::sort(out.begin(), out.end());
        return out;
    }
    int openIndex() const
    {
        const auto &open = rig.state->list().selected();
        return open ? int(ids.indexOf(open->id)) : -1;
    }
    QList<int> checkedIndexes() const
    {
        QList<int> out;
        for (qint64 id : rig.state->list().checked())
            out << int(ids.indexOf(id));
        std::sort(out.begin(), out.end());
        return out;
    }

    void shot(const QString &name)
    {
        QCoreApplication::processEvents();
        QVERIFY(window.grab().save(screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
};

} // namespace

class TestUiListPane : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void emptyStatesAndTheirButton();
    void emptyStateTextsShowWhole();
    void placeholderWhileTheFirstSyncRuns();
    void clicksAndHoverActions();
    void checkModeAndBulkBar();
    void keyboard_data();
    void keyboard();
    void keyboardFollowsTheStateAndPages();
    void densitySwitch();
    void unreadDateAndChipsOfANarrowRow();
    void keepsTheTopMailAcrossReloads();
    void anotherListOpensAtItsNewestMail();
    void screenshots();
};

void TestUiListPane::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
}

void TestUiListPane::emptyStatesAndTheirButton()
{
    PaneRig p(false);
    auto *empty = p.find<ListEmptyState>("mail-empty");
    QCOMPARE(p.body(), empty);
    QCOMPARE(empty->shown().title, QStringLiteral("Gelen kutunuz boş"));
    auto *inboxButton = p.find<QPushButton>("go-inbox");
    QVERIFY(!inboxButton->isVisible());
    QVERIFY(!p.find<QToolButton>("select-all")->isEnabled());
    QCOMPARE(p.find<ElidedLabel>("mail-list-title")->text(), QStringLiteral("Tüm gelenler"));

    wait(p.rig.state->list().selectSource(ListSource::ofView(SmartView::flagged)));
    QCOMPARE(empty->shown().title, QStringLiteral("Bayraklı mail yok"));
    QCOMPARE(empty->shown().text,
             QStringLiteral("Akıllı kutular şu an yalnızca kurallarla dolar. Tolvi AI açılırsa ayrım daha isabetli olur."));
    QVERIFY(inboxButton->isVisible());
    QTest::mouseClick(inboxButton, Qt::LeftButton);
    QTRY_COMPARE(p.rig.state->list().source().view(), std::optional(SmartView::inbox));

    wait(p.rig.state->list().selectSource(ListSource::ofFolder(p.rig.folder(p.rig.trashOf(*p.account.id)))));
    QCOMPARE(empty->shown().title, QStringLiteral("Bu klasör boş"));
    QVERIFY(!inboxButton->isVisible());
    p.shot(QStringLiteral("empty-folder-light"));

    p.rig.state->list().setSearch(QStringLiteral("fatura"));
    QTRY_VERIFY(!p.rig.state->list().listReading());
    QCOMPARE(empty->shown().title, QStringLiteral("Sonuç bulunamadı"));
    QCOMPARE(empty->shown().icon, QStringLiteral("search-off"));
    QCOMPARE(p.find<ElidedLabel>("mail-list-title")->text(), QStringLiteral("Arama sonuçları · 0"));
    QCOMPARE(p.body(), empty);
}

void TestUiListPane::emptyStateTextsShowWhole()
{
    PaneRig p(false);
    auto *empty = p.find<ListEmptyState>("mail-empty");
    const auto whole = [&](const char *key, int paneWidth, const QString &what) {
        auto *label = empty->findChild<QLabel *>(QString::fromLatin1(key));
        const QString where = QStringLiteral("%1 at %2: %3").arg(QString::fromLatin1(key)).arg(paneWidth).arg(what);
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(where));
        QVERIFY2(empty->rect().contains(label->geometry()), qPrintable(where));
    };
    const std::function<void()> states[] = {
        [&] { wait(p.rig.state->list().selectSource(ListSource::ofFolder(p.rig.folder(p.rig.trashOf(*p.account.id))))); },
        [&] { wait(p.rig.state->list().selectSource(ListSource::ofView(SmartView::flagged))); },
        [&] {
            p.rig.state->list().setSearch(QStringLiteral("fatura"));
            QTRY_VERIFY(!p.rig.state->list().listReading());
        },
    };
    for (const int width : {240, 300, 440, 900}) {
        p.window.resize(width, 760);
        QCOMPARE(p.window.width(), width);
        for (const auto &state : states) {
            state();
            QCoreApplication::processEvents();
            whole("mail-empty-title", width, empty->shown().title);
            whole("mail-empty-text", width, empty->shown().text);
        }
    }
    p.window.resize(240, 760);
    wait(p.rig.state->list().selectSource(ListSource::ofView(SmartView::flagged)));
    p.shot(QStringLiteral("empty-view-narrow-light"));
}

void TestUiListPane::placeholderWhileTheFirstSyncRuns()
{
    PaneRig p(false);
    p.rig.fake.hold(*p.account.id);
    fireAndForget(p.rig.state->sync().syncAll(), QStringLiteral("test sync"));
    auto *skeleton = p.find<ListSkeleton>("mail-skeleton");
    QTRY_COMPARE(p.body(), skeleton);
    QVERIFY(skeleton->pulsing());
    p.shot(QStringLiteral("skeleton-light"));
    p.rig.fake.release(*p.account.id);
    QTRY_VERIFY(!p.rig.state->sync().syncing());
    QCOMPARE(p.body(), p.find<ListEmptyState>("mail-empty"));
    QVERIFY(!skeleton->pulsing()); // its animation ends with it
}

void TestUiListPane::clicksAndHoverActions()
{
    PaneRig p;
    QCOMPARE(p.body(), p.view());
    const qint64 first = p.ids[0];
    const qint64 third = p.ids[2];

    // The hovered row is painted with its actions: the hover reaches the delegate from the view.
    p.moveOff();
    const QImage idle = p.rowImage(third);
    p.hover(third);
    QTRY_VERIFY(p.rowImage(third) != idle);
    const RowGeometry g = p.view()->geometryOf(third);
    QCOMPARE(g.actions.size(), 3);
    // Each hover action lies inside its row, to the right of the sender.
    for (const QRect &action : g.actions) {
        QVERIFY(p.rowRect(third).contains(action));
        QVERIFY(action.left() > g.sender.right());
    }
    QCOMPARE(p.view()->actionAt(g.actions[2].center())->second, RowAction::trash);
    QCOMPARE(p.view()->actionAt(g.sender.center())->second, RowAction::open);

    // The flag action flags the mail through the state (and its backend).
    p.click(g.actions[1].center());
    QTRY_VERIFY(p.rig.mail(third).flagged);
    QCOMPARE(p.rig.fake.calls(FakeMailBackend::Op::flag), 1);
    // The read action of an already read mail marks it unread.
    QVERIFY(p.rig.mail(third).seen);
    p.click(p.view()->geometryOf(third).actions[0].center());
    QTRY_VERIFY(!p.rig.mail(third).seen);
    // Delete removes it from the list: a narrow removal, no reset.
    QSignalSpy resets(p.model(), &QAbstractItemModel::modelReset);
    p.click(p.view()->geometryOf(third).actions[2].center());
    QTRY_COMPARE(p.model()->rowOfMail(third), -1);
    QCOMPARE(p.rig.fake.calls(FakeMailBackend::Op::trash), 1);
    QCOMPARE(resets.size(), 0);

    // A click on a row opens it.
    p.click(p.rowRect(first).center());
    QTRY_VERIFY(p.rig.state->list().selected() && p.rig.state->list().selected()->id == first);
    QVERIFY(p.model()->isSelected(first));

    // The pointer leaving the list clears the hover.
    p.hover(first);
    const QImage hovered = p.rowImage(first);
    p.moveOff();
    QTRY_VERIFY(p.rowImage(first) != hovered);
}

// Keys from a start (the open mail and the checked ones, as indexes into the seeded mails, which
// the list shows in that order between its date labels): where the cursor ends, which mail is
// open, which are checked. A plain move opens; Ctrl moves the cursor alone, and so does any move
// in check mode; Shift checks the range it passes; Space checks, Enter opens.
void TestUiListPane::keyboard_data()
{
    QTest::addColumn<int>("open");
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("opened");
    QTest::addColumn<QList<int>>("checkedAfter");
    const int last = int(std::size(kSeeds)) - 1;
    // The focus puts the cursor on the first mail when none is open, without opening it.
    QTest::newRow("no open mail: the cursor on the first") << -1 << QList<int>{} << "" << 0 << -1 << QList<int>{};
    QTest::newRow("no open mail: down opens the second") << -1 << QList<int>{} << "Down" << 1 << 1 << QList<int>{};
    QTest::newRow("no open mail: enter opens the first") << -1 << QList<int>{} << "Enter" << 0 << 0 << QList<int>{};
    QTest::newRow("home passes the first date label") << 5 << QList<int>{} << "Home" << 0 << 0 << QList<int>{};
    QTest::newRow("down opens the next") << 0 << QList<int>{} << "Down" << 1 << 1 << QList<int>{};
    QTest::newRow("down over date labels") << 1 << QList<int>{} << "Down Down Down Down" << 5 << 5 << QList<int>{};
    QTest::newRow("up at the top stays") << 0 << QList<int>{} << "Up Up" << 0 << 0 << QList<int>{};
    QTest::newRow("end") << 0 << QList<int>{} << "End" << last << last << QList<int>{};
    QTest::newRow("down at the end stays") << last << QList<int>{} << "Down" << last << last << QList<int>{};
    QTest::newRow("ctrl moves the cursor alone") << 2 << QList<int>{} << "C+Down C+Down" << 4 << 2 << QList<int>{};
    QTest::newRow("space checks the cursor's mail") << 2 << QList<int>{} << "C+Down Space" << 3 << 2 << QList<int>{3};
    QTest::newRow("check mode: a move only moves") << 2 << QList<int>{6} << "Down Up Up" << 1 << 2 << QList<int>{6};
    QTest::newRow("check mode: enter opens") << 2 << QList<int>{6} << "Down Enter" << 3 << 3 << QList<int>{6};
    QTest::newRow("shift checks the range") << 2 << QList<int>{} << "S+Down S+Down" << 4 << 2 << QList<int>{2, 3, 4};
    QTest::newRow("shift up from the top") << 1 << QList<int>{} << "S+Up S+Up" << 0 << 1 << QList<int>{0, 1};
    QTest::newRow("shift end checks to the last")
        << last - 2 << QList<int>{0} << "S+End" << last << last - 2 << QList<int>{0, last - 2, last - 1, last};
    QTest::newRow("space again unchecks") << 4 << QList<int>{4} << "Space" << 4 << 4 << QList<int>{};
}

void TestUiListPane::keyboard()
{
    QFETCH(int, open);
    QFETCH(QList<int>, checked);
    QFETCH(QString, keys);
    PaneRig p;
    if (open >= 0)
        wait(p.rig.state->actions().open(p.rig.mail(p.ids[open])));
    for (int i : checked)
        p.rig.state->list().toggleCheck(p.rig.mail(p.ids[i]));
    p.view()->setFocus();
    QTRY_VERIFY(p.view()->hasFocus());
    // The cursor starts on the open mail, or the first.
    QCOMPARE(p.cursorIndex(), std::max(open, 0));

    QFETCH(int, cursor);
    QFETCH(int, opened);
    QFETCH(QList<int>, checkedAfter);
    pressKeys(p.view(), keys);
    QTRY_COMPARE(p.openIndex(), opened);
    QTRY_COMPARE(p.checkedIndexes(), checkedAfter);
    QCOMPARE(p.cursorIndex(), cursor);
    // The cursor is never on a date label, and the selection shows the checks, else the open mail.
    QVERIFY(!p.model()->rowAt(p.view()->currentIndex().row()).isGroup());
    QCOMPARE(p.selectedIndexes(), !checkedAfter.isEmpty() ? checkedAfter : opened >= 0 ? QList<int>{opened} : QList<int>{});
}


void TestUiListPane::checkModeAndBulkBar()
{
    PaneRig p;
    auto *bulk = p.find<ListBulkBar>("bulk-bar");
    auto *selectAll = p.find<QToolButton>("select-all");
    QVERIFY(!bulk->isVisible());
    QCOMPARE(selectAll->toolTip(), QStringLiteral("Tümünü seç"));

    // The checkbox of a hovered row checks it.
    p.hover(p.ids[1]);
    QTRY_VERIFY(p.view()->geometryOf(p.ids[1]).actions.size() == 3);
    p.click(p.view()->geometryOf(p.ids[1]).checkbox.center());
    QTRY_VERIFY(p.rig.state->list().checked().contains(p.ids[1]));
    QVERIFY(bulk->isVisible());
    QCOMPARE(p.find<QLabel>("bulk-count")->text(), QStringLiteral("1 seçili"));
    QCOMPARE(selectAll->toolTip(), QStringLiteral("Seçimi kaldır"));

    // In check mode a click on another row checks it instead of opening it.
    p.click(p.rowRect(p.ids[4]).center());
    QTRY_COMPARE(p.rig.state->list().checked().size(), 2);
    QVERIFY(!p.rig.state->list().selected());
    QCOMPARE(p.find<QLabel>("bulk-count")->text(), QStringLiteral("2 seçili"));
    p.shot(QStringLiteral("checked-light"));

    // Bulk flag acts on the checked mails; the checks end with it.
    QTest::mouseClick(p.find<QToolButton>("bulk-flag"), Qt::LeftButton);
    QTRY_VERIFY(p.rig.mail(p.ids[1]).flagged && p.rig.mail(p.ids[4]).flagged);
    QTRY_VERIFY(p.rig.state->list().checked().isEmpty());
    QVERIFY(!bulk->isVisible());

    // Select all, then the bar's own clear.
    QTest::mouseClick(selectAll, Qt::LeftButton);
    QCOMPARE(p.rig.state->list().checked().size(), qsizetype(std::size(kSeeds)));
    QTest::mouseClick(p.find<QToolButton>("bulk-clear"), Qt::LeftButton);
    QVERIFY(p.rig.state->list().checked().isEmpty());
    QVERIFY(!p.model()->anyChecked());
}

// The cursor follows a mail opened elsewhere and survives a reload; the list takes the focus by
// click and by Tab; a page moves by the viewport's height; screenshots of the focused list.
void TestUiListPane::keyboardFollowsTheStateAndPages()
{
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        PaneRig p(true, brightness);
        wait(p.rig.state->actions().open(p.rig.mail(p.ids[8])));
        QCOMPARE(p.cursorIndex(), 8);
        QCOMPARE(p.selectedIndexes(), QList<int>{8});
        QVERIFY(p.view()->viewport()->rect().intersects(p.rowRect(p.ids[8])));
        wait(p.rig.state->list().refresh());
        QCOMPARE(p.cursorIndex(), 8);

        // Tab from the header's buttons reaches the list.
        p.find<QToolButton>("density-toggle")->setFocus();
        for (int i = 0; i < 4 && !p.view()->hasFocus(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QVERIFY(p.view()->hasFocus());
        p.find<QToolButton>("density-toggle")->setFocus();
        p.click(p.rowRect(p.ids[1]).center());
        QVERIFY(p.view()->hasFocus());
        QTRY_COMPARE(p.openIndex(), 1);

        pressKeys(p.view(), QStringLiteral("Home PgDn"));
        const int page = p.cursorIndex();
        QVERIFY2(page > 1 && page < int(std::size(kSeeds)) - 1, qPrintable(QString::number(page)));
        QTRY_COMPARE(p.openIndex(), page);
        pressKeys(p.view(), QStringLiteral("PgUp"));
        QTRY_COMPARE(p.openIndex(), 0);

        // Keys faster than the list paints (a held key) open only the last mail: the unread
        // one passed on the way stays unread.
        wait(p.rig.state->actions().open(p.rig.mail(p.ids[5])));
        QVERIFY(!p.rig.mail(p.ids[6]).seen);
        pressKeys(p.view(), QStringLiteral("Down Down"));
        QTRY_COMPARE(p.openIndex(), 7);
        QVERIFY(!p.rig.mail(p.ids[6]).seen);
        pressKeys(p.view(), QStringLiteral("Home"));
        QTRY_COMPARE(p.openIndex(), 0);

        // The list focused by Tab (wearing the window's focus ring), the open mail and the
        // cursor moved alone in check mode.
        p.find<QToolButton>("density-toggle")->setFocus();
        for (int i = 0; i < 4 && !p.view()->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        pressKeys(p.view(), QStringLiteral("Down C+Down C+Down Space C+Down"));
        QTRY_COMPARE(p.checkedIndexes(), QList<int>{3});
        p.shot(QStringLiteral("focused-") + (brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
}

void TestUiListPane::densitySwitch()
{
    PaneRig p;
    auto *density = p.find<QToolButton>("density-toggle");
    QCOMPARE(density->toolTip(), QStringLiteral("Sıkı görünüm"));
    const int comfortable = p.rowRect(p.ids[0]).height();
    QTest::mouseClick(density, Qt::LeftButton);
    QCOMPARE(p.rig.db->setting(QStringLiteral("ui.density")), std::optional<QString>(QStringLiteral("compact")));
    QVERIFY(p.model()->compact());
    QCOMPARE(density->toolTip(), QStringLiteral("Rahat görünüm"));
    QTRY_COMPARE(p.rowRect(p.ids[0]).height(), 36);
    QVERIFY(comfortable > 80);
    // Compact rows show no preview and no chips.
    QVERIFY(p.view()->geometryOf(p.ids[0]).preview.isEmpty());
    QVERIFY(p.view()->geometryOf(p.ids[0]).chips.isEmpty());
    QTest::mouseClick(density, Qt::LeftButton);
    QCOMPARE(p.rig.db->setting(QStringLiteral("ui.density")), std::nullopt);
    QTRY_COMPARE(p.rowRect(p.ids[0]).height(), comfortable);
}

// An unread row's date takes the primary colour, a read one's the secondary text colour; in a
// narrow list a row keeps one line of chips (the second chip drops rather than wraps).
void TestUiListPane::unreadDateAndChipsOfANarrowRow()
{
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        PaneRig p(true, brightness);
        p.moveOff();
        const ThemeColors &c = buildTheme(brightness).colors;
        // The pointer off the list each time: the window system may still report the pointer
        // over a row after the window shows, and a hovered row shows its actions, not its date.
        // Which of two colours the date is drawn in: every ink pixel is a blend of the row's
        // background and the text colour, so the colour whose blends lie nearest the ink wins.
        // (A glyph need not have one fully covered pixel: "00:18" at this size has none, so
        // looking for the exact colour failed at some times of day.)
        const auto dateIn = [&](qint64 id, const QColor &want, const QColor &other) {
            p.moveOff();
            const QRect row = p.rowRect(id);
            const QRect date = p.view()->geometryOf(id, false).date.translated(-row.topLeft());
            const QImage image = p.rowImage(id);
            QHash<QRgb, int> counts;
            for (int y = date.top(); y <= date.bottom(); ++y)
                for (int x = date.left(); x <= date.right(); ++x)
                    ++counts[image.pixel(x, y)];
            QRgb background = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.value() > counts.value(background))
                    background = it.key();
            const QVector3D bg(qRed(background), qGreen(background), qBlue(background));
            // The distance of a pixel from the blends of the background with a colour.
            const auto offBlend = [&](const QVector3D &px, const QColor &fg) {
                const QVector3D span = QVector3D(fg.red(), fg.green(), fg.blue()) - bg;
                const float t = std::clamp(QVector3D::dotProduct(px - bg, span) / std::max(span.lengthSquared(), 1.0f), 0.0f, 1.0f);
                return (px - (bg + t * span)).length();
            };
            float toWant = 0, toOther = 0;
            int ink = 0;
            for (int y = date.top(); y <= date.bottom(); ++y)
                for (int x = date.left(); x <= date.right(); ++x) {
                    const QRgb rgb = image.pixel(x, y);
                    const QVector3D px(qRed(rgb), qGreen(rgb), qBlue(rgb));
                    if ((px - bg).length() < 40)
                        continue;
                    ++ink;
                    toWant += offBlend(px, want);
                    toOther += offBlend(px, other);
                }
            return ink > 0 && toWant < toOther;
        };
        QTRY_VERIFY_WITH_TIMEOUT(dateIn(p.ids[0], c.primary, c.onSurfaceVariant), 20000); // unread
        QTRY_VERIFY_WITH_TIMEOUT(dateIn(p.ids[1], c.onSurfaceVariant, c.primary), 20000); // read
        const int height = p.rowRect(p.ids[0]).height();
        const int chipLine = p.view()->geometryOf(p.ids[0], false).chips.height();
        p.window.resize(240, 760);
        QTRY_COMPARE(p.view()->viewport()->width() < 240, true);
        QCOMPARE(p.rowRect(p.ids[0]).height(), height);
        QCOMPARE(p.view()->geometryOf(p.ids[0], false).chips.height(), chipLine);
        p.shot(QStringLiteral("narrow-rows-") + (brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
}

void TestUiListPane::keepsTheTopMailAcrossReloads()
{
    PaneRig p(false);
    QList<qint64> ids;
    for (int i = 0; i < 80; ++i)
        ids << p.rig.addMail(*p.account.id, QStringLiteral("Mail %1").arg(i),
                             {{QStringLiteral("date"), p.rig.now - qint64(i) * 97 * StateRig::kMinute}});
    wait(p.rig.state->list().refresh());
    QTRY_COMPARE(p.model()->rowOfMail(ids.last()) >= 0, true);
    QScrollBar *bar = p.view()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const QModelIndex top = p.view()->indexAt(QPoint(1, 1));
    int row = top.row();
    while (p.model()->rowAt(row).isGroup())
        ++row;
    const qint64 anchor = p.model()->rowAt(row).mail.id;
    const int y = p.rowRect(anchor).top();

    // New mail above, a reload: the same mail stays at the same place.
    QSignalSpy resets(p.model(), &QAbstractItemModel::modelReset);
    for (int i = 0; i < 3; ++i)
        p.rig.addMail(*p.account.id, QStringLiteral("Yeni %1").arg(i), {{QStringLiteral("date"), p.rig.now + 60'000}});
    wait(p.rig.state->list().refresh());
    QCOMPARE(resets.size(), 0);
    QCOMPARE(p.rowRect(anchor).top(), y);

    // At the very top, the list stays at the top so new mail shows.
    bar->setValue(0);
    p.rig.addMail(*p.account.id, QStringLiteral("En yeni"), {{QStringLiteral("date"), p.rig.now + 120'000}});
    wait(p.rig.state->list().refresh());
    QCOMPARE(bar->value(), 0);
    QCOMPARE(p.model()->rowAt(1).mail.subject, QStringLiteral("En yeni"));
}

void TestUiListPane::anotherListOpensAtItsNewestMail()
{
    PaneRig p(false);
    for (int i = 0; i < 80; ++i)
        p.rig.addMail(*p.account.id, QStringLiteral("Mail %1").arg(i), {{QStringLiteral("date"), p.rig.now - qint64(i) * 97 * StateRig::kMinute}});
    wait(p.rig.state->list().refresh());
    QScrollBar *bar = p.view()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    const auto scrolledDown = [&] {
        bar->setValue(bar->maximum());
        QVERIFY(bar->value() > 0);
    };
    // A folder, a view, a search and a search for another text are each a list of their own.
    scrolledDown();
    wait(p.rig.state->list().selectSource(ListSource::ofFolder(p.rig.folder(p.rig.inboxOf(*p.account.id)))));
    QCOMPARE(bar->value(), 0);
    QCOMPARE(p.model()->rowAt(1).mail.subject, QStringLiteral("Mail 0"));
    scrolledDown();
    wait(p.rig.state->list().selectSource(ListSource::ofView(SmartView::inbox)));
    QCOMPARE(bar->value(), 0);
    scrolledDown();
    p.rig.state->list().setSearch(QStringLiteral("mail"));
    QTRY_VERIFY(!p.rig.state->list().listReading());
    QVERIFY(p.model()->searching());
    QCOMPARE(bar->value(), 0);
    scrolledDown();
    p.rig.state->list().setSearch(QStringLiteral("mail 1"));
    QTRY_VERIFY(!p.rig.state->list().listReading());
    QCOMPARE(bar->value(), 0);
}

void TestUiListPane::screenshots()
{
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        const QString theme = brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        PaneRig p(true, brightness);
        p.rig.state->list().open(p.rig.mail(p.ids[1]));
        wait(p.rig.state->list().refresh());
        p.moveOff();
        const QImage idle = p.rowImage(p.ids[3]);
        p.hover(p.ids[3]);
        QTRY_VERIFY(p.rowImage(p.ids[3]) != idle);
        p.shot(QStringLiteral("comfortable-") + theme);
        p.rig.state->settings().setCompactList(true);
        p.shot(QStringLiteral("compact-") + theme);
        p.rig.state->settings().setCompactList(false);
        p.rig.state->list().setSearch(QStringLiteral("teklif"));
        QTRY_VERIFY(!p.rig.state->list().listReading());
        QVERIFY(p.model()->searching());
        p.shot(QStringLiteral("search-") + theme);
    }
}

QTEST_MAIN(TestUiListPane)
#include "test_ui_list_pane.moc"
