// The theme while the program runs: with each screen of the main window open in the light theme,
// a switch to dark and back repaints it, read from the pixels of a grab of the window and from
// the text colours of its labels; screenshots of both in <build>/screenshots/ui-shell/. Also the
// one font family of every widget and the rows that grow with their fonts.
#include "core/async.h"
#include "window_rig.h"
#include "state/latest_read.h"
#include "state/state_rig.h"
#include "support/test_images.h"
#include "support/wait.h"
#include "ui/list/mail_row_layout.h"
#include "ui/reader/mail_reader.h"
#include "ui/shell/home_shell.h"
#include "ui/shell/main_window.h"
#include "ui/signature/signature_start.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/web/mail_web_view.h"
#include "ui/widgets/window_overlay.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <optional>

namespace {

// Creates the folder on every call, which does no harm when it is already there. Saving an image
// does not create missing folders, so callers can append a file name to the returned path straight
// away.
QString screenshotDir()
{
    const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
    QDir().mkpath(dir);
    return dir;
}

using Role = QColor ThemeColors::*;

// A point of a widget where a colour role of the theme is painted (or a colour that stays in
// both themes); coordinates below zero count from the right or the bottom edge, and kMiddle is
// the middle.
struct Probe {
    QString name; // the widget's objectName
    QPoint at;
    // A null pointer here means the probe has no role, and the expected colour is then taken from
    // fixed in both themes.
    Role fill;
    QColor fixed = {}; // without a role
};
// Far larger than the width or height of the windows used here, so it cannot be mistaken for a
// real offset from an edge.
constexpr int kMiddle = 100000;

// A label whose text takes a colour role.
struct TextProbe {
    QString name;
    Role text;
};

// The values travel through the test's data table as int and are cast back. A new screen needs
// both a row there and a case in the switch, which has no default: without its case the probe
// lists stay empty and the checks pass with nothing looked at.
enum class Screen { welcome, working, htmlMail, composer, assistant, palette, errorBar, notice, imagePreview, confirm, signatureDesigner };

// The window with the theme's probes.
struct ThemeWindowRig : WindowRig {
    using WindowRig::WindowRig;

    // The colour of the grab at a probe's point, or a note when the widget is missing.
    std::optional<QString> mismatch(const QImage &grab, const Theme &theme, const Probe &probe) const
    {
        const QWidget *widget = window->findChild<QWidget *>(probe.name);
        // A hidden widget is still found by name, but the grab would show whatever lies in its
        // place, so it is reported instead of compared.
        if (!widget || !widget->isVisible())
            return probe.name + QStringLiteral(": not shown");
        // In a widget 300 wide, 4 stays 4, -4 becomes 296 and kMiddle becomes 150; -1 is the last
        // pixel. Each axis is worked out alone, so one probe can mix the middle of the width with
        // a distance from the bottom.
        auto coordinate = [](int v, int size) { return v == kMiddle ? size / 2 : v < 0 ? size + v : v; };
        const QPoint local(coordinate(probe.at.x(), widget->width()), coordinate(probe.at.y(), widget->height()));
        // The grab is read at window coordinates, one image pixel to one unit of the layout. The
        // pixel belongs to whatever is painted on top there, so a probe's point has to be clear of
        // child widgets, text and overlays.
        const QColor got = grab.pixelColor(widget->mapTo(&*window, local));
        const QColor want = probe.fill ? theme.colors.*probe.fill : probe.fixed;
        // The largest difference of the three channels decides; alpha is not compared. Wanting
        // #202020 and getting #222023 gives 3, which still passes, while a difference of 4 in one
        // channel fails.
        const int off = std::max({std::abs(got.red() - want.red()), std::abs(got.green() - want.green()), std::abs(got.blue() - want.blue())});
        if (off <= 3)
            return std::nullopt;
        return QStringLiteral("%1 at %2,%3: %4, not %5").arg(probe.name).arg(local.x()).arg(local.y()).arg(got.name(), want.name());
    }

    // Text is judged by the label's palette and not by pixels, where smoothed glyph edges blend
    // with the background. The label only has to exist: unlike a fill probe, a hidden one is
    // accepted.
    std::optional<QString> mismatch(const Theme &theme, const TextProbe &probe) const
    {
        const QWidget *widget = window->findChild<QWidget *>(probe.name);
        if (!widget)
            return probe.name + QStringLiteral(": missing");
        const QColor got = widget->palette().color(QPalette::WindowText);
        // rgb() leaves the alpha out, and the rest must be equal exactly, as no painting lies
        // between the palette and this comparison. The role must not be null: there is no fixed
        // colour to fall back on.
        if (got.rgb() == (theme.colors.*probe.text).rgb())
            return std::nullopt;
        return QStringLiteral("%1's text: %2, not %3").arg(probe.name, got.name(), (theme.colors.*probe.text).name());
    }

    // One grab serves all the fill probes, so their colours come from the same moment. An empty
    // list means that every probe matched; otherwise each miss has its own note, which lets a
    // failing run name them all at once.
    QStringList mismatches(const Theme &theme, const QList<Probe> &fills, const QList<TextProbe> &texts)
    {
        const QImage grab = window->grab().toImage();
        QStringList out;
        for (const Probe &probe : fills)
            if (auto m = mismatch(grab, theme, probe))
                out << *m;
        for (const TextProbe &probe : texts)
            if (auto m = mismatch(theme, probe))
                out << *m;
        return out;
    }
};

} // namespace

class TestUiShellTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void switchRepaintsTheOpenScreen_data();
    void switchRepaintsTheOpenScreen();
    void everyWidgetTakesTheThemeFamily();
    void rowsGrowWithTheirFonts();
};

void TestUiShellTheme::switchRepaintsTheOpenScreen_data()
{
    // The column is an int because QFETCH can read that without the enum being declared as a meta
    // type. The row tags below also become part of the screenshot file names.
    QTest::addColumn<int>("screen");
    QTest::newRow("welcome") << int(Screen::welcome);
    QTest::newRow("working") << int(Screen::working);
    QTest::newRow("html-mail") << int(Screen::htmlMail);
    QTest::newRow("composer") << int(Screen::composer);
    QTest::newRow("assistant") << int(Screen::assistant);
    QTest::newRow("palette") << int(Screen::palette);
    QTest::newRow("error-bar") << int(Screen::errorBar);
    QTest::newRow("notice") << int(Screen::notice);
    QTest::newRow("image-preview") << int(Screen::imagePreview);
    QTest::newRow("confirm") << int(Screen::confirm);
    QTest::newRow("signature-designer") << int(Screen::signatureDesigner);
}

// Every row builds a window of its own, brings up one screen and picks its probes, then runs the
// same probes three times: in the light theme it starts with, after the switch to dark and after
// the switch back.
void TestUiShellTheme::switchRepaintsTheOpenScreen()
{
    QFETCH(int, screen);
    const auto which = Screen(screen);
    ThemeWindowRig r(which != Screen::welcome);
    // A failed QVERIFY inside the rig's constructor returns from the constructor alone, so the
    // test has to stop itself here before it uses a half-made window.
    if (QTest::currentTestFailed())
        return;
    // The panes of the working screen, under every overlay.
    const QList<Probe> panes{{QStringLiteral("top-bar"), {4, 4}, &ThemeColors::surface},
                             {QStringLiteral("sidebar"), {2, 2}, &ThemeColors::surfaceContainerLow},
                             {QStringLiteral("status-bar"), {4, -4}, &ThemeColors::surfaceContainerLow},
                             {QStringLiteral("mail-list-pane"), {3, 3}, &ThemeColors::surface}};
    QList<Probe> fills;
    QList<TextProbe> texts;
    switch (which) {
    case Screen::welcome:
        fills = {{QStringLiteral("welcome"), {3, 3}, &ThemeColors::surface},
                 {QStringLiteral("welcome-step-1"), {kMiddle, 3}, &ThemeColors::surfaceContainerLow},
                 {QStringLiteral("step-number"), {4, kMiddle}, &ThemeColors::primary}};
        texts = {{QStringLiteral("welcome-title"), &ThemeColors::onSurface},
                 {QStringLiteral("welcome-lead"), &ThemeColors::onSurfaceVariant},
                 {QStringLiteral("welcome-version"), &ThemeColors::outline}};
        break;
    case Screen::working:
        r.openMail();
        fills = panes + QList<Probe>{{QStringLiteral("reader-toolbar"), {-4, 3}, &ThemeColors::surface},
                                     {QStringLiteral("insight-card"), {-20, 3}, &ThemeColors::surfaceContainerLow},
                                     {QStringLiteral("attachment-chip"), {kMiddle, 3}, &ThemeColors::surfaceContainerLow}};
        texts = {{QStringLiteral("mail-list-title"), &ThemeColors::onSurface},
                 {QStringLiteral("sender-address"), &ThemeColors::onSurfaceVariant},
                 {QStringLiteral("status-text"), &ThemeColors::onSurfaceVariant}};
        break;
    case Screen::htmlMail:
        // The mail's card stays white; around it the pane and the bar of blocked images follow.
        r.openMail(true);
        // The null role with Qt::white sends body-html to the fixed colour, so the same white is
        // expected after the switch to dark as well.
        fills = panes + QList<Probe>{{QStringLiteral("reader-toolbar"), {-4, 3}, &ThemeColors::surface},
                                     {QStringLiteral("body-html"), {kMiddle, 6}, nullptr, Qt::white},
                                     {QStringLiteral("body-formatted"), {kMiddle, 3}, &ThemeColors::secondaryContainer}};
        texts = {{QStringLiteral("reader-subject"), &ThemeColors::onSurface},
                 {QStringLiteral("remote-images"), &ThemeColors::primary}};
        break;
    case Screen::composer:
        // The task is kept in the rig and not awaited here, so the test can go on and probe the
        // composer while it is open.
        r.opening.emplace(r.window->openCompose(&*r.window, ComposeRequest{}));
        // The expression is evaluated again on each try, so the widget is looked up anew and the
        // null check guards isVisible() until the composer exists.
        QTRY_VERIFY(r.window->findChild<QWidget *>(QStringLiteral("compose-drop")) &&
                    r.window->findChild<QWidget *>(QStringLiteral("compose-drop"))->isVisible());
        deliverQueued();
        fills = {{QStringLiteral("compose-drop"), {kMiddle, -40}, &ThemeColors::surface},
                 {QStringLiteral("compose-send"), {kMiddle, 4}, &ThemeColors::primary}};
        texts = {{QStringLiteral("compose-title"), &ThemeColors::onSurface},
                 {QStringLiteral("compose-hint"), &ThemeColors::onSurfaceVariant}};
        break;
    case Screen::assistant:
        // This is a toggle, so it relies on the panel being closed in a fresh rig; on an open one
        // it would close the panel and the probes would report it as not shown.
        r.rig.state->assistant().toggleAssistant();
        deliverQueued();
        fills = panes + QList<Probe>{{QStringLiteral("assistant-panel"), {-4, kMiddle}, &ThemeColors::surface}};
        texts = {{QStringLiteral("ai-title"), &ThemeColors::onSurface}};
        break;
    case Screen::palette:
        fireAndForget(r.window->showCommandPalette(&*r.window), QStringLiteral("palette"));
        QTRY_VERIFY(r.window->findChild<QWidget *>(QStringLiteral("palette")));
        fills = {{QStringLiteral("palette"), {kMiddle, 3}, &ThemeColors::surface}};
        texts = {{QStringLiteral("palette-esc"), &ThemeColors::onSurfaceVariant}};
        break;
    case Screen::errorBar:
        r.rig.state->bars().setErrorText(QStringLiteral("Sunucuya ulaşılamadı\nBağlantı zaman aşımına uğradı."));
        // Has to follow setErrorText, since it is this refresh that announces the change; before
        // it the bar would not be told of the text.
        wait(r.rig.state->list().refresh()); // notifies what was marked
        deliverQueued();
        fills = panes + QList<Probe>{{QStringLiteral("error-bar"), {3, 3}, &ThemeColors::errorContainer}};
        texts = {{QStringLiteral("error-text"), &ThemeColors::onErrorContainer}};
        break;
    case Screen::notice:
        r.window->showNotice(QStringLiteral("Taslak kaydedildi."));
        fills = panes + QList<Probe>{{QStringLiteral("window-notice"), {kMiddle, 3}, &ThemeColors::inverseSurface}};
        // The notice is one widget that carries both colours, so the same name serves the fill
        // probe and the text probe.
        texts = {{QStringLiteral("window-notice"), &ThemeColors::inverseOnSurface}};
        break;
    case Screen::imagePreview:
        r.openAttachment(kImage, QStringLiteral("image-preview"));
        fills = {{QStringLiteral("image-preview"), {kMiddle, 3}, &ThemeColors::surface}};
        texts = {{QStringLiteral("image-preview-name"), &ThemeColors::onSurface}};
        break;
    case Screen::confirm:
        r.openAttachment(kRisky, QStringLiteral("risky_open_dialog"));
        fills = {{QStringLiteral("risky_open_dialog"), {kMiddle, 3}, &ThemeColors::surface}};
        texts = {{QStringLiteral("risky_open_text"), &ThemeColors::onSurfaceVariant}};
        break;
    case Screen::signatureDesigner:
        // The window is passed as a parameter and not captured: a coroutine copies its parameters
        // into its own frame, while captures live in the lambda object, which is gone at the end
        // of this statement although the designer is still open. The signature data is a local of
        // the coroutine and lasts as long as the editing for the same reason.
        fireAndForget([](MainWindow *window) -> QCoro::Task<> {
            SignatureData data;
            data.fullName = QStringLiteral("Ayşe Yılmaz");
            auto editing = window->editSignature(window, data, QStringLiteral("İmzam"));
            co_await std::move(editing);
        }(&*r.window),
                      QStringLiteral("İmzalar"));
        QTRY_VERIFY(r.window->findChild<QWidget *>(QStringLiteral("signature-editor")));
        deliverQueued();
        fills = {{QStringLiteral("signature-editor"), {kMiddle, 3}, &ThemeColors::surface},
                 {QStringLiteral("signature-form-content"), {3, 3}, &ThemeColors::surface},
                 {QStringLiteral("signature-preview"), {3, kMiddle}, &ThemeColors::surfaceContainerLow}};
        break;
    }
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // The mail's page draws its frames when the engine sends them, which on a loaded two-core
    // machine can be seconds after the state that asked for them: each check waits for them.
    constexpr int kFrameWait = 30'000;
    // Declared outside the waits so that it keeps the result of the last try. The return value of
    // qWaitFor can then be ignored: the QVERIFY2 after each wait judges this list and prints what
    // was still wrong.
    QStringList wrong;
    QTest::qWaitFor([&] { return (wrong = r.mismatches(buildTheme(Brightness::light), fills, texts)).isEmpty(); }, kFrameWait);
    // Checked before any switch, so that a wrong probe or a screen that never came up is not taken
    // for a failed repaint.
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("light before the switch: ") + wrong.join(QStringLiteral("; "))));
    // Dark comes first because the window is already light: in this order both passes really
    // change the theme.
    for (const Brightness brightness : {Brightness::dark, Brightness::light}) {
        const Theme &theme = buildTheme(brightness);
        applyTheme(&*r.window, theme);
        deliverQueued();
        const QString suffix = theme.dark() ? QStringLiteral("dark") : QStringLiteral("light");
        QTest::qWaitFor([&] { return (wrong = r.mismatches(theme, fills, texts)).isEmpty(); }, kFrameWait);
        // Saved before the verdict, because a failing QVERIFY2 leaves the function: the picture of
        // a wrong screen is then still there to look at. The dark pass of the welcome row writes
        // theme-switch-welcome-dark.png.
        QVERIFY(r.window->grab().save(screenshotDir() + QStringLiteral("/theme-switch-%1-%2.png").arg(name, suffix)));
        QVERIFY2(wrong.isEmpty(), qPrintable(suffix + QStringLiteral(" after the switch: ") + wrong.join(QStringLiteral("; "))));
    }
}

void TestUiShellTheme::everyWidgetTakesTheThemeFamily()
{
    // Buttons, chips and cards as well as titles, the list and the body: one family.
    ThemeWindowRig r(true);
    r.openMail();
    // QFontInfo tells the family really used, not the one asked for. With it on both sides, a
    // machine that substitutes the theme's font still passes as long as every widget gets the same
    // substitute.
    const QString family = QFontInfo(Theme::font(ThemeMetrics().type.bodyMedium)).family();
    QStringList other;
    for (QWidget *widget : r.window->findChildren<QWidget *>()) {
        // Hidden widgets are passed over, and so is the overlay widget itself; visible widgets
        // inside an overlay are still compared.
        if (!widget->isVisible() || qobject_cast<WindowOverlay *>(widget))
            continue;
        const QString used = QFontInfo(widget->font()).family();
        // Collected and not failed at once, so one run lists every stray widget. The class name
        // helps where a widget has no object name.
        if (used != family)
            other << QStringLiteral("%1 (%2): %3").arg(widget->objectName(), QString::fromLatin1(widget->metaObject()->className()), used);
    }
    QVERIFY2(other.isEmpty(), qPrintable(other.join(QStringLiteral("; "))));
    // Probed where the platform's own fonts were seen: a button with a semi-bold style rule.
    auto *button = r.window->findChild<QToolButton *>(QStringLiteral("reader-reply"));
    // Ends the test on a missing button before the next line dereferences it. That line also
    // covers the button when it is hidden, which the loop above would skip.
    QVERIFY(button);
    QCOMPARE(QFontInfo(button->font()).family(), family);
}

void TestUiShellTheme::rowsGrowWithTheirFonts()
{
    const ThemeType &type = ThemeMetrics().type;
    const QFont body = Theme::font(type.bodyMedium);
    const QFont small = Theme::font(type.labelMedium);
    const QFont label = Theme::font(type.labelSmall, 700);
    // At the type scale's sizes the rows keep the design's heights.
    const RowLines lines = rowLines(body, small, label);
    // A default RowLines holds the design's heights, against which the lines measured from real
    // fonts are compared.
    const RowLines design;
    QCOMPARE(lines.sender, design.sender);
    QCOMPARE(lines.preview, design.preview);
    QCOMPARE(lines.chip, design.chip);
    QCOMPARE(lines.group, design.group);
    MailRow row;
    row.preview = QStringLiteral("Önizleme");
    // The parts add up to 94, written out as numbers so that a change to the row's constants shows
    // up here.
    QCOMPARE(mailRowHeight(row, false, false, lines), 10 + 20 + 20 + 34 + 10);
    // Fonts of half as much again: every line grows by what its font needs, the layout with it.
    const QFont bigBody = Theme::font(type.bodyMedium * 3 / 2);
    // The multiplication comes first on purpose: 3 / 2 by itself is 1 in whole numbers and would
    // leave the size as it was.
    const QFont bigSmall = Theme::font(type.labelMedium * 3 / 2);
    const RowLines big = rowLines(bigBody, bigSmall, Theme::font(type.labelSmall * 3 / 2, 700));
    // At this size the font needs more than the design's height, so the line must be exactly as
    // high as the font, with nothing added.
    QCOMPARE(big.sender, QFontMetrics(bigBody).height());
    QCOMPARE(big.preview, QFontMetrics(bigSmall).height());
    QVERIFY(big.chip > design.chip && big.group > design.group && big.compact > design.compact);
    // The row is given the height that mailRowHeight works out for the same lines and flags, so
    // the two functions are tested against each other: a change to one alone breaks the checks
    // below.
    const RowGeometry g = layoutMailRow(QRect(0, 0, 400, mailRowHeight(row, false, false, big)), row, {}, 40, big);
    QCOMPARE(g.subject.height(), big.subject);
    // QRect::bottom() is the last row of pixels inside, so a rectangle at 100 with a height of 20
    // returns 119 and needs the 1 to reach its edge. Preview and padding must then end exactly
    // where the row does, with nothing cut off or left over.
    QCOMPARE(g.preview.bottom() + 1 + rowmetrics::kPadComfortable, mailRowHeight(row, false, false, big));
    // The 34 acts as a least height: the enlarged font pushes the result above it, while the font
    // at its normal size gets exactly 34 back.
    QVERIFY(heightForText(bigBody, 34, 20) > 34);
    QCOMPARE(heightForText(body, 34, 20), 34);
}

QTEST_MAIN(TestUiShellTheme)
#include "test_ui_shell_theme.moc"
