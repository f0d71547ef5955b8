// The signature designer offscreen: its model's rules without widgets (opening, template
// switches, the result, the HTML import, image picks and their messages, the swatches, the
// preview's tokens), the dialog's flows through its buttons, the last keystrokes of the
// visual editor reaching a save, a template switch and the code view, the fallback without the
// web engine, the program's way to it storing the signature, the designer by the keyboard
// alone, and screenshots of every template in both themes.
#include "signature/signature_render.h"
#include "state/app_state.h"
#include "state/people_state.h"
#include "state/state_rig.h"
#include "store/app_db.h"
#include "support/test_images.h"
#include "support/wait.h"
#include "support/web_page_eval.h"
#include "ui/screen_timings.h"
#include "ui/signature/signature_code_field.h"
#include "ui/signature/signature_images.h"
#include "ui/signature/signature_start.h"
#include "ui/signature/signature_editor_dialog.h"
#include "ui/signature/signature_preview.h"
#include "ui/signature/signature_wysiwyg.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/keyboard_focus.h"
#include "ui/widgets/window_overlay.h"
#include "support/real_dialog_services.h"
#include "support/recording_window_services.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFocusFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWait = 30'000;

// Files for the pickers, in a folder of the test's own; the window's file dialog answers with the
// next one.
struct Files : RecordingWindowServices {
    QTemporaryDir dir;
    QStringList next; // "" for a cancelled pick
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    QCoro::Task<QStringList> pickFiles(QWidget *context, FileRequest request) override
    {
        const QString path = next.isEmpty() ? QString() : next.takeFirst();
        filesAnswer = path.isEmpty() ? QStringList() : QStringList{path};
        return RecordingWindowServices::pickFiles(context, std::move(request));
    }
};

SignatureData person(SignatureTemplate t = SignatureTemplate::klasik)
{
    SignatureData d;
    d.signatureTemplate = t;
    d.fullName = u"Ayşe Yılmaz"_s;
    d.title = u"Satış Müdürü"_s;
    d.company = u"Tolvi Yazılım"_s;
    d.phone = u"0332 123 45 67"_s;
    d.email = u"ayse@tolvi.test"_s;
    d.website = u"www.tolvi.test"_s;
    d.address = u"Alaaddin Cad. No: 5\nKonya"_s;
    d.social.insert(u"linkedin"_s, u"ayseyilmaz"_s);
    d.plainText = u"Saygılarımla,\nAyşe Yılmaz"_s;
    d.customHtml = u"<table><tr><td style=\"color:#1d4ed8;font-weight:bold\">Ayşe Yılmaz</td></tr><tr><td>Tolvi Yazılım</td></tr></table>"_s;
    return d;
}

QString pngUri(QSize size, QColor colour)
{
    return u"data:image/png;base64,"_s + QString::fromLatin1(pngBytes(size, colour).toBase64());
}

// The designer in a themed window, opened through showSignatureEditor.
struct DesignerRig {
    RecordingWindowServices services; // unless show is given others
    QWidget window;
    std::optional<QCoro::Task<std::optional<SignatureEditResult>>> open;
    explicit DesignerRig(Brightness brightness = Brightness::light, QSize size = QSize(1180, 780))
    {
        ScreenTimings::setCurrent(ScreenTimings().scaled(0));
        applyTheme(&window, buildTheme(brightness));
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    ~DesignerRig()
    {
        if (WindowOverlay *overlay = WindowOverlay::topOf(&window))
            overlay->done(0);
        if (open)
            wait(std::move(*open));
    }
    // The dialog once it is whole, or null (the caller's QVERIFY then ends the case).
    SignatureEditorDialog *show(const SignatureData &data, const QString &name, WindowServices *asked = nullptr)
    {
        open = showSignatureEditor(&window, asked ? *asked : services, data, name);
        deliverQueued();
        // Made over a few turns: the form at once, the rest after (slowly on a busy machine).
        SignatureEditorDialog *d = dialog();
        return d && QTest::qWaitFor([d] { return d->isBuilt(); }, kWait) ? d : nullptr;
    }
    SignatureEditorDialog *dialog() const { return window.findChild<SignatureEditorDialog *>(); }
    std::optional<SignatureEditResult> result()
    {
        auto task = std::move(*open);
        open.reset();
        return wait(std::move(task));
    }
    template <class T>
    T *find(const QString &name) const
    {
        return window.findChild<T *>(name);
    }
};

QString shotDir()
{
    const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
    QDir().mkpath(dir);
    return dir;
}

} // namespace

class TestUiSignatureDesigner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { qunsetenv("TOLVI_NO_WEB_EDITOR"); }
    void openingReadsTheDocument();
    void templateSwitchFillsOnlyEmptyFields();
    void resultTrimsOnlyTheName();
    void htmlImport_data();
    void htmlImport();
    void htmlImportLimit();
    void imagePicks();
    void swatchesAndSampleNotice();
    void previewKeepsDataUrisOut();
    void previewOfTheNewestFromThePool();
    void dialogSavesAndCancels();
    void dialogTakesInputWhileMade();
    void lastKeystrokesAreNeverLost();
    void editorInsertsPictures();
    void withoutTheEngineTheCodeEdits();
    void codeLinesStandApart();
    void designedSignatureIsStored();
    void picksThroughTheRealFileDialog();
    void keyboardAlone();
    void screenshots_data();
    void screenshots();
};

void TestUiSignatureDesigner::openingReadsTheDocument()
{
    SignatureData d = person();
    d.logoWidth = 10;
    d.bannerWidth = 900;
    d.logoDataUri = u"data:image/png;base64,***"_s; // cannot be decoded
    d.bannerDataUri = pngUri({600, 150}, Qt::darkCyan);
    SignatureEditorViewModel m(d, u"İmzam"_s);
    QCOMPARE(m.logoWidth(), 60.0);
    QCOMPARE(m.bannerWidth(), 600.0);
    SignatureFormSnapshot s = m.formSnapshot();
    QVERIFY(s.hasLogo && !s.logoShown); // a logo that shows no thumbnail
    QVERIFY(s.hasBanner && s.bannerShown);
    QCOMPARE(m.social(u"linkedin"_s), u"ayseyilmaz"_s);
    QCOMPARE(m.text(SignatureField::address), d.address);
    d.logoWidth = 500;
    d.bannerWidth = 100;
    SignatureEditorViewModel wide(d, u"x"_s);
    QCOMPARE(wide.logoWidth(), 220.0);
    QCOMPARE(wide.bannerWidth(), 200.0);
    // The undecodable logo keeps its data URI in the preview; the banner is behind its token.
    const QString preview = m.previewHtml(m.data());
    QVERIFY(!preview.contains(*d.bannerDataUri));
    QVERIFY(preview.contains(m.bannerToken()));
}

void TestUiSignatureDesigner::templateSwitchFillsOnlyEmptyFields()
{
    SignatureData d = person();
    d.plainText.clear();
    d.customHtml.clear();
    d.disclaimer = u"Gizlidir."_s;
    SignatureEditorViewModel m(d, u"İmzam"_s);
    const int version = m.webViewVersion();
    m.setTemplate(SignatureTemplate::klasik); // the chosen one: nothing
    QCOMPARE(m.webViewVersion(), version);
    m.setTemplate(SignatureTemplate::metin);
    QVERIFY(m.text(SignatureField::plainText).startsWith(u"Ayşe Yılmaz"_s));
    QVERIFY(!m.text(SignatureField::plainText).contains(u"Gizlidir"_s));
    QCOMPARE(m.webViewVersion(), version + 1);
    m.setTemplate(SignatureTemplate::html);
    // From the classic design (the current template is metin), without the notice.
    QVERIFY(m.text(SignatureField::customHtml).contains(u"Ayşe Yılmaz"_s));
    QVERIFY(!m.text(SignatureField::customHtml).contains(u"Gizlidir"_s));
    m.setText(SignatureField::plainText, u"Kendi metnim"_s);
    m.setText(SignatureField::customHtml, u"<b>kendi</b>"_s);
    m.setTemplate(SignatureTemplate::metin);
    m.setTemplate(SignatureTemplate::html);
    QCOMPARE(m.text(SignatureField::plainText), u"Kendi metnim"_s);
    QCOMPARE(m.text(SignatureField::customHtml), u"<b>kendi</b>"_s);
    // A design with nothing to show starts the free form with the sample table.
    SignatureEditorViewModel empty(SignatureData{}, u"x"_s);
    empty.setTemplate(SignatureTemplate::html);
    QCOMPARE(empty.text(SignatureField::customHtml), SignatureEditorViewModel::sampleTable());
}

void TestUiSignatureDesigner::resultTrimsOnlyTheName()
{
    SignatureEditorViewModel m(person(), u"   "_s);
    QSignalSpy refused(&m, &SignatureEditorViewModel::nameRefused);
    QVERIFY(!wait(m.save()));
    QCOMPARE(refused.size(), 1);
    QCOMPARE(m.formSnapshot().nameError, u"İmzaya bir ad verin."_s);
    m.setName(u"  Kurumsal  "_s);
    QVERIFY(m.formSnapshot().nameError.isEmpty());
    m.setSocial(u"x"_s, u"   "_s);
    m.setSocial(u"instagram"_s, u"  @tolvi  "_s);
    m.setText(SignatureField::title, u"  Unvan  "_s);
    m.setAccent(0xFF047857);
    const std::optional<SignatureEditResult> r = wait(m.save());
    QVERIFY(r);
    QCOMPARE(r->name, u"Kurumsal"_s);
    QCOMPARE(r->data.title, u"  Unvan  "_s);
    QVERIFY(!r->data.social.contains(u"x"_s));
    QCOMPARE(r->data.social.value(u"instagram"_s), u"@tolvi"_s);
    QCOMPARE(r->data.accentColor, qint64(0xFF047857));
    QCOMPARE(r->html, renderSignatureHtml(r->data));
    QCOMPARE(r->plain, renderSignaturePlain(r->data));
}

void TestUiSignatureDesigner::htmlImport_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF<b>\xC4\xB1\xC5\x9F</b>") << u"<b>ış</b>"_s;
    QTest::newRow("declared windows-1254") << QByteArray("<meta charset=\"windows-1254\"><b>\xFD\xFE\xF0</b>") << u"<meta charset=\"windows-1254\"><b>ışğ</b>"_s;
    QTest::newRow("strict UTF-8") << QByteArray("<b>\xC4\x9F\xC3\xBC</b>") << u"<b>ğü</b>"_s;
    QTest::newRow("not UTF-8: the Turkish code page, not Latin-1") << QByteArray("<b>\xDD\xFEk</b>") << u"<b>İşk</b>"_s;
}

void TestUiSignatureDesigner::htmlImport()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    Files files;
    files.next = {files.write(u"imza.htm"_s, bytes)};
    SignatureData d;
    d.signatureTemplate = SignatureTemplate::html;
    SignatureEditorViewModel m(d, u"x"_s, &files);
    const int version = m.webViewVersion();
    wait(m.openHtmlFile(nullptr));
    QCOMPARE(m.text(SignatureField::customHtml), text);
    QCOMPARE(m.webViewVersion(), version + 1);
}

void TestUiSignatureDesigner::htmlImportLimit()
{
    SignatureData d;
    d.signatureTemplate = SignatureTemplate::html;
    SignatureEditorViewModel m(d, u"x"_s);
    m.importHtml(QByteArray(524'289, 'a'));
    QCOMPARE(m.formSnapshot().htmlError, u"Dosya çok büyük (en fazla 512 KB). Görselleri bağlantı olarak verin."_s);
    QVERIFY(m.text(SignatureField::customHtml).isEmpty());
    m.startWithSample();
    QVERIFY(!m.formSnapshot().htmlError.isEmpty()); // the sample leaves the error shown
    m.importHtml(QByteArray(524'288, 'a'));
    QVERIFY(m.formSnapshot().htmlError.isEmpty());
    QCOMPARE(m.text(SignatureField::customHtml).size(), 524'288);
}

void TestUiSignatureDesigner::imagePicks()
{
    Files files;
    const QString logo = files.write(u"logo.gif"_s, pngBytes({120, 60}, Qt::blue)); // a PNG whatever its name says
    const QString big = files.write(u"photo.jpg"_s, pngBytes({2400, 1600}, Qt::darkGreen));
    const QString text = files.write(u"notlar.png"_s, "sadece metin, resim değil");
    const QString broken = files.write(u"bozuk.png"_s, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\0'));
    QFile huge(files.dir.filePath(u"huge.png"_s));
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(20'971'521)); // sparse: nothing written
    huge.close();
    SignatureEditorViewModel m(person(), u"x"_s, &files);

    files.next = {logo};
    wait(m.pickLogo(nullptr));
    QVERIFY(m.logo().dataUri && m.logo().dataUri->startsWith(u"data:image/png;base64,"_s));
    QCOMPARE(m.logo().version, 1);
    QVERIFY(!m.logo().info); // kept as it was
    QVERIFY(!m.logo().busy);
    QVERIFY(m.previewHtml(m.data()).contains(m.logoToken()));

    files.next = {text};
    wait(m.pickLogo(nullptr));
    QCOMPARE(m.formSnapshot().logoLine, u"Yalnızca PNG, JPG, GIF ya da WEBP görseller kullanılabilir."_s);
    QVERIFY(m.formSnapshot().logoIsError);
    QCOMPARE(m.logo().version, 1); // the earlier logo stays
    files.next = {broken};
    wait(m.pickLogo(nullptr));
    QCOMPARE(m.formSnapshot().logoLine, u"Görsel okunamadı; dosya bozuk olabilir."_s);
    files.next = {huge.fileName()};
    wait(m.pickLogo(nullptr));
    QCOMPARE(m.formSnapshot().logoLine, u"Logo dosyası çok büyük (20.0 MB; en fazla 20 MB)."_s);
    files.next = {QString()}; // cancelled: the error goes, the logo stays
    wait(m.pickLogo(nullptr));
    QVERIFY(!m.formSnapshot().logoIsError);
    QCOMPARE(m.logo().version, 1);

    files.next = {big};
    wait(m.pickBanner(nullptr));
    QVERIFY(m.banner().info);
    QVERIFY(m.banner().info->startsWith(u"Görsel e-posta için otomatik küçültüldü: "_s));
    QVERIFY(m.banner().info->endsWith(u" (1200 px)."_s));
    QVERIFY(m.banner().bytes->size() <= 307'200);
    m.removeBanner();
    QVERIFY(!m.banner().dataUri && !m.banner().info);
    QCOMPARE(m.banner().version, 2);
}

void TestUiSignatureDesigner::swatchesAndSampleNotice()
{
    SignatureData d = person();
    d.accentColor = 0xFF123456;
    SignatureEditorViewModel m(d, u"x"_s);
    SignatureFormSnapshot s = m.formSnapshot();
    QCOMPARE(s.swatches.size(), 11);
    QCOMPARE(s.swatches.last().name, u"Mevcut renk"_s);
    QVERIFY(s.swatches.last().chosen);
    m.setAccent(0xFF0E7490);
    s = m.formSnapshot();
    QCOMPARE(s.swatches.size(), 10);
    QVERIFY(s.swatches[3].chosen);
    QVERIFY(s.disclaimerEmpty);
    m.addSampleDisclaimer();
    QVERIFY(!m.formSnapshot().disclaimerEmpty);
    QVERIFY(m.text(SignatureField::disclaimer).contains(u"6698"_s));
}

void TestUiSignatureDesigner::previewKeepsDataUrisOut()
{
    SignatureData d = person(SignatureTemplate::modern);
    d.logoDataUri = pngUri({200, 80}, Qt::red);
    d.bannerDataUri = pngUri({600, 150}, Qt::blue);
    d.bannerWidth = 600;
    SignatureEditorViewModel m(d, u"x"_s);
    QTRY_VERIFY(m.previewCurrent());
    const QString preview = m.previewSnapshot().html;
    QVERIFY(!preview.contains(u"base64"_s));
    QVERIFY(preview.contains(m.logoToken()) && preview.contains(m.bannerToken()));
    QVERIFY(preview.contains(u"width=\"458\""_s)); // the banner drawn at most 458 px wide
    m.copyHtml();
    QVERIFY(m.copied());
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY(copied.contains(*d.logoDataUri));
    QVERIFY(!copied.contains(u"tolvi-logo:"_s));
}

// The free-form preview is made on the pool: its pictures' data URIs are set aside under short
// addresses with the images decoded, and of edits made faster than the pool answers, only the
// newest is shown.
void TestUiSignatureDesigner::previewOfTheNewestFromThePool()
{
    SignatureData d;
    d.signatureTemplate = SignatureTemplate::html;
    const QString picture = pngUri({90, 40}, Qt::green);
    d.customHtml = u"<p>Ayşe</p><img src=\""_s + picture + u"\"><img src=\""_s + picture + u"\">"_s;
    SignatureEditorViewModel m(d, u"Serbest"_s);
    QSignalSpy changed(&m, &SignatureEditorViewModel::changed);
    // The pool's one thread is held while the three edits are made, so none is answered before
    // the next edit (the pool could otherwise be quicker than the window).
    QSemaphore held;
    signatureUiPool().start([&held] { held.acquire(); });
    for (const QString &name : {u"Ali"_s, u"Banu"_s, u"Cem"_s})
        m.setText(SignatureField::customHtml, u"<p>"_s + name + u"</p>"_s + d.customHtml);
    QVERIFY(!m.previewCurrent());
    held.release();
    QTRY_VERIFY(m.previewCurrent());
    deliverQueued(); // an older answer that came late changes nothing
    const SignaturePreviewSnapshot s = m.previewSnapshot();
    QVERIFY(s.html.contains(u"Cem"_s));
    QVERIFY(!s.html.contains(u"Ali"_s) && !s.html.contains(u"Banu"_s));
    QVERIFY(!s.html.contains(u"base64"_s));
    QCOMPARE(s.images.size(), 2);
    for (auto it = s.images.cbegin(); it != s.images.cend(); ++it) {
        QVERIFY(s.html.contains(u"src=\""_s + it.key() + u'"'));
        QCOMPARE(QImage::fromData(it.value()).size(), QSize(90, 40));
    }
    // The three edits' changes and one for the newest answer: the older answers are not applied.
    QCOMPARE(changed.size(), 4);
    // The saved signature keeps the pictures' data URIs.
    m.setName(u"Serbest"_s);
    const std::optional<SignatureEditResult> r = wait(m.save());
    QVERIFY(r && r->html.count(picture) == 2 && r->plain.contains(u"Cem"_s));
}

void TestUiSignatureDesigner::dialogSavesAndCancels()
{
    DesignerRig r;
    SignatureEditorDialog *dialog = r.show(person(), u""_s);
    QVERIFY(dialog);
    QCOMPARE(r.find<QLabel>(u"signature-name-error"_s)->isVisible(), false);
    QTest::mouseClick(r.find<QPushButton>(u"signature-save"_s), Qt::LeftButton);
    QTRY_VERIFY(r.find<QLabel>(u"signature-name-error"_s)->isVisible());
    QVERIFY(r.dialog()); // still open
    QLineEdit *name = r.find<QLineEdit>(u"signature-name"_s);
    QTest::keyClicks(name, u"Kurumsal"_s);
    QVERIFY(!r.find<QLabel>(u"signature-name-error"_s)->isVisible());
    QLineEdit *title = r.find<QLineEdit>(u"signature-field-1"_s);
    title->selectAll();
    QTest::keyClicks(title, u"Genel Mudur"_s);
    // The preview follows the keys.
    QTRY_VERIFY(dialog->preview()->view()->html().contains(u"Genel Mudur"_s));
    QTest::mouseClick(r.find<QAbstractButton>(u"signature-template-modern"_s), Qt::LeftButton);
    QTRY_COMPARE(dialog->model().tmpl(), SignatureTemplate::modern);
    QTest::mouseClick(r.find<QPushButton>(u"signature-save"_s), Qt::LeftButton);
    const std::optional<SignatureEditResult> saved = r.result();
    QVERIFY(saved);
    QCOMPARE(saved->name, u"Kurumsal"_s);
    QCOMPARE(saved->data.title, u"Genel Mudur"_s);
    QCOMPARE(saved->data.signatureTemplate, SignatureTemplate::modern);

    QVERIFY(r.show(person(), u"İmzam"_s));
    QTest::mouseClick(r.find<QPushButton>(u"signature-cancel"_s), Qt::LeftButton);
    QVERIFY(!r.result());
    QVERIFY(r.show(person(), u"İmzam"_s));
    QTest::mouseClick(r.find<QToolButton>(u"signature-close"_s), Qt::LeftButton);
    QVERIFY(!r.result());
}

// The window gets its turns while the dialog is made: the form answers at once, and what was
// done there before the rest came is what the rest shows and what is saved.
void TestUiSignatureDesigner::dialogTakesInputWhileMade()
{
    DesignerRig r;
    auto open = showSignatureEditor(&r.window, r.services, person(SignatureTemplate::html), u"Serbest"_s);
    SignatureEditorDialog *dialog = r.dialog();
    QVERIFY(dialog && !dialog->isBuilt());
    QVERIFY(!dialog->preview() && !dialog->editor());
    QSignalSpy built(dialog, &SignatureEditorDialog::built);
    QTest::mouseClick(r.find<QAbstractButton>(u"signature-template-modern"_s), Qt::LeftButton);
    QTRY_COMPARE(dialog->model().tmpl(), SignatureTemplate::modern);
    QTRY_VERIFY(dialog->isBuilt());
    QCOMPARE(built.size(), 1);
    // The structured template's preview, not the visual editor of the free-form one.
    QVERIFY(!dialog->editor());
    QVERIFY(dialog->preview()->isVisible());
    QTRY_VERIFY(dialog->preview()->view()->html().contains(u"Ayşe Yılmaz"_s));
    for (SignaturePreviewView *thumb : r.find<QWidget>(u"signature-form"_s)->findChildren<SignaturePreviewView *>())
        QVERIFY(!thumb->html().isEmpty());
    r.find<QPushButton>(u"signature-cancel"_s)->click();
    QVERIFY(!wait(std::move(open)));
    // Saved before it was whole: the form's state.
    open = showSignatureEditor(&r.window, r.services, person(), u"Erken"_s);
    deliverQueued();
    QVERIFY(!r.dialog()->isBuilt());
    QTest::mouseClick(r.find<QPushButton>(u"signature-save"_s), Qt::LeftButton);
    const std::optional<SignatureEditResult> saved = wait(std::move(open));
    QVERIFY(saved);
    QCOMPARE(saved->name, u"Erken"_s);
    QCOMPARE(saved->data.signatureTemplate, SignatureTemplate::klasik);
}

void TestUiSignatureDesigner::lastKeystrokesAreNeverLost()
{
    DesignerRig r;
    SignatureEditorDialog *dialog = r.show(person(SignatureTemplate::html), u"Serbest"_s);
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->editor() && dialog->editor()->isReady(), kWait);
    // An edit of the page that it has not reported (no input event): only reading the page
    // finds it.
    const auto type = [&](const QString &text) {
        evaluateInPage(dialog->editor()->engineView()->page(), u"document.body.appendChild(document.createTextNode('%1'))"_s.arg(text));
    };
    type(u"KOD"_s);
    QTest::mouseClick(r.find<QToolButton>(u"signature-mode-code"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(r.find<QTextEdit>(u"signature-html"_s)->isVisible(), kWait);
    QVERIFY(r.find<QTextEdit>(u"signature-html"_s)->toPlainText().endsWith(u"KOD"_s));
    // Back to the design: the editor starts again from the field, edits made there included.
    QTextEdit *code = r.find<QTextEdit>(u"signature-html"_s);
    code->moveCursor(QTextCursor::End);
    code->insertPlainText(u"<i>ek</i>"_s);
    QTest::mouseClick(r.find<QToolButton>(u"signature-mode-design"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->editor() && dialog->editor()->isReady(), kWait);
    QVERIFY(dialog->editor()->model().html().contains(u"<i>ek</i>"_s));
    type(u"SAKLA"_s);
    QTest::mouseClick(r.find<QPushButton>(u"signature-save"_s), Qt::LeftButton);
    const std::optional<SignatureEditResult> saved = r.result();
    QVERIFY(saved);
    QVERIFY(saved->data.customHtml.endsWith(u"SAKLA"_s));
    QVERIFY(saved->html.contains(u"SAKLA"_s));

    dialog = r.show(person(SignatureTemplate::html), u"Serbest"_s);
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->editor() && dialog->editor()->isReady(), kWait);
    type(u"GEC"_s);
    QTest::mouseClick(r.find<QAbstractButton>(u"signature-template-klasik"_s), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->model().tmpl(), SignatureTemplate::klasik, kWait);
    QVERIFY(dialog->model().text(SignatureField::customHtml).endsWith(u"GEC"_s));
}

void TestUiSignatureDesigner::editorInsertsPictures()
{
    Files files;
    const QString text = files.write(u"resim.png"_s, "metin");
    const QString wide = files.write(u"genis.bmp"_s, pngBytes({1400, 300}, Qt::darkMagenta));
    DesignerRig r;
    SignatureEditorDialog *dialog = r.show(person(SignatureTemplate::html), u"Serbest"_s, &files);
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->editor() && dialog->editor()->isReady(), kWait);
    files.next = {text};
    QTest::mouseClick(r.find<QToolButton>(u"signature-insert-image"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(r.find<QLabel>(u"signature-editor-notice"_s)->isVisible(), kWait);
    QCOMPARE(r.find<QLabel>(u"signature-editor-notice"_s)->text(), u"Yalnızca PNG, JPG, GIF ya da WEBP görseller eklenebilir."_s);
    files.next = {wide};
    QTest::mouseClick(r.find<QToolButton>(u"signature-insert-image"_s), Qt::LeftButton);
    // Shrunk to 1200 px and put in at most 600 px wide, as a data URI the cleaning keeps (the
    // page itself names it by a short address).
    QTRY_VERIFY_WITH_TIMEOUT(dialog->model().text(SignatureField::customHtml).contains(u"width=\"600\""_s), kWait);
    QVERIFY(dialog->model().text(SignatureField::customHtml).contains(u"data:image/"_s));
    QVERIFY(!dialog->editor()->model().html().contains(u"data:image/"_s));
    QVERIFY(!r.find<QLabel>(u"signature-editor-notice"_s)->isVisible());
}

void TestUiSignatureDesigner::withoutTheEngineTheCodeEdits()
{
    qputenv("TOLVI_NO_WEB_EDITOR", "1");
    DesignerRig r;
    SignatureEditorDialog *dialog = r.show(person(SignatureTemplate::html), u"Serbest"_s);
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->model().webViewUnavailable(), kWait);
    QTRY_VERIFY(r.find<QLabel>(u"signature-editor-unavailable"_s)->isVisible());
    QVERIFY(!r.find<QWidget>(u"signature-mode-switch"_s)->isVisible());
    QTextEdit *code = r.find<QTextEdit>(u"signature-html"_s);
    QVERIFY(code->isVisible());
    QVERIFY(r.find<QWidget>(u"signature-preview-embedded"_s)->isVisible());
    code->setPlainText(u"<b>Yalnızca kod</b>"_s);
    QTRY_VERIFY(r.find<SignaturePreviewView>(u"signature-preview-view"_s) != nullptr);
    QVERIFY(r.find<QLabel>(u"signature-editor-unavailable"_s)->text().contains(u"Qt WebEngine"_s));
    deliverQueued(); // the layout after the editor went
    QVERIFY(r.find<QWidget>(u"signature-preview-embedded"_s)->y() < r.find<QWidget>(u"signature-editor-holder"_s)->y() + 60);
    QVERIFY(shotDir().size() && r.window.grab().save(shotDir() + u"/designer-html-no-engine-light.png"_s));
    QTest::mouseClick(r.find<QPushButton>(u"signature-save"_s), Qt::LeftButton);
    const std::optional<SignatureEditResult> saved = r.result();
    QVERIFY(saved && saved->data.customHtml == u"<b>Yalnızca kod</b>"_s);
}

// The HTML code's lines stand 1.35 times its 12.5 px apart (QPlainTextEdit kept the font's own
// spacing, 16 px), also for lines typed or pasted; a paste of rich text brings only its text.
void TestUiSignatureDesigner::codeLinesStandApart()
{
    qputenv("TOLVI_NO_WEB_EDITOR", "1");
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        DesignerRig r{brightness};
        SignatureData d = person(SignatureTemplate::html);
        d.customHtml = u"<table>\n<tr><td>Ayşe Yılmaz</td></tr>\n<tr><td>Tolvi Yazılım</td></tr>\n</table>"_s;
        SignatureEditorDialog *dialog = r.show(d, u"Serbest"_s);
        QVERIFY(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->model().webViewUnavailable(), kWait);
        auto *code = r.find<SignatureCodeField>(u"signature-html"_s);
        QTRY_VERIFY(code && code->isVisible() && code->toPlainText() == d.customHtml);
        QCOMPARE(code->font().pointSizeF() * code->logicalDpiY() / 72.0, 12.5);

        code->moveCursor(QTextCursor::End);
        QTest::keyClick(code, Qt::Key_Return);
        QTest::keyClicks(code, "<p>yeni</p>");
        auto *mime = new QMimeData;
        mime->setHtml(u"<b>kalin</b><br><span style=\"font-size:30px\">iri</span>"_s);
        mime->setText(u"kalin\niri"_s);
        QApplication::clipboard()->setMimeData(mime);
        QTest::keyClick(code, Qt::Key_Return);
        QTest::keyClick(code, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(code->toPlainText(), d.customHtml + u"\n<p>yeni</p>\nkalin\niri"_s);
        QTRY_COMPARE(dialog->model().text(SignatureField::customHtml), code->toPlainText());

        // Every line, the first, the typed and the pasted ones, one step below the one before.
        QAbstractTextDocumentLayout *layout = code->document()->documentLayout();
        QTextBlock block = code->document()->firstBlock();
        qreal top = layout->blockBoundingRect(block).top();
        int lines = 1;
        for (block = block.next(); block.isValid(); block = block.next(), ++lines) {
            const qreal next = layout->blockBoundingRect(block).top();
            QVERIFY2(qAbs(next - top - 12.5 * 1.35) < 0.1, qPrintable(u"line %1: %2 px"_s.arg(lines + 1).arg(next - top)));
            top = next;
            for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                QVERIFY(format.fontWeight() <= QFont::Normal && !format.hasProperty(QTextFormat::FontPixelSize));
            }
        }
        QCOMPARE(lines, 7);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->preview() && dialog->preview()->view()->html().contains(u"iri"_s) && !dialog->preview()->view()->layingOut(), kWait);
        QVERIFY(r.window.grab().save(shotDir() + (brightness == Brightness::light ? u"/designer-code-light.png"_s : u"/designer-code-dark.png"_s)));
    }
}

// What the designer saves goes to the state: the account's first signature becomes its default
// for new mail and replies; one opened again is changed in place.
// The designer's four picks (logo, banner, HTML file, the visual editor's picture) through the
// window's own file dialog, typed into and accepted as a user does: each pick ends (the dialog
// answers, then goes) and what was picked is used, and the window takes the focus back while the
// dialog goes.
void TestUiSignatureDesigner::picksThroughTheRealFileDialog()
{
    Files files;
    files.write(u"logo.png"_s, pngBytes({120, 60}, Qt::blue));
    files.write(u"afis.png"_s, pngBytes({600, 150}, Qt::darkCyan));
    QDir(files.dir.path()).mkdir(u"imza_files"_s);
    files.write(u"imza_files/image001.png"_s, pngBytes({40, 20}, Qt::red));
    // An export beside its folder of pictures, one of them missing.
    files.write(u"imza.htm"_s, "<p>Dosyadaki imza</p><img src=\"imza_files/image001.png\"><img src=\"imza_files/yok.png\">");
    StateRig state;
    state.addAccount(AccountKind::imap, u"ayse@tolvi.test"_s);
    state.start();
    // The designer holds the services it was opened with until it is gone, which is when the
    // rig's window goes: they outlive the rig.
    std::optional<RealDialogServices> real;
    DesignerRig r;
    r.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&r.window));
    installKeyboardFocus(&r.window);
    RealDialogServices &services = real.emplace(&r.window, *state.state);
    const QString before = QDir::currentPath();
    QDir::setCurrent(files.dir.path()); // the file dialog opens in the working folder
    const auto cleanUp = qScopeGuard([&] { QDir::setCurrent(before); });
    SignatureEditorDialog *d = r.show(person(), u"x"_s, &services);
    QVERIFY(d);
    const auto pick = [&](const QString &button, const QString &name, const QString &title) {
        auto *b = r.find<QPushButton>(button);
        QVERIFY(b && b->isEnabled());
        b->setFocus(Qt::TabFocusReason); // the focus ring follows it, and comes back to it
        QTest::keyClick(b, Qt::Key_Space);
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = r.window.findChild<QFileDialog *>(u"signature-file_dialog"_s)) && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), title);
        auto *field = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
        QVERIFY(field);
        field->setFocus();
        QTest::keyClicks(field, name);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(!r.window.findChild<QFileDialog *>());
    };
    pick(u"signature-logo-pick"_s, u"logo.png"_s, u"Logo seç"_s);
    QTRY_COMPARE(d->model().logo().version, 1);
    QVERIFY(d->model().logo().dataUri->startsWith(u"data:image/png;base64,"_s));
    QTRY_COMPARE(r.find<QPushButton>(u"signature-logo-pick"_s)->text(), u"Logoyu değiştir"_s);
    pick(u"signature-banner-pick"_s, u"afis.png"_s, u"Banner görseli seç"_s);
    QTRY_COMPARE(d->model().banner().version, 1);
    QTest::mouseClick(r.find<QWidget>(u"signature-template-html"_s), Qt::LeftButton);
    QTRY_VERIFY(r.find<QPushButton>(u"signature-open-html"_s)->isVisible());
    pick(u"signature-open-html"_s, u"imza.htm"_s, u"HTML dosyası aç"_s);
    const QString imported = u"<p>Dosyadaki imza</p><img src=\"data:image/png;base64,"_s +
                             QString::fromLatin1(pngBytes({40, 20}, Qt::red).toBase64()) + u"\"><img src=\"imza_files/yok.png\">"_s;
    QTRY_COMPARE(d->model().text(SignatureField::customHtml), imported);
    QCOMPARE(d->model().htmlError(), std::optional<QString>(u"Şu görseller eklenemedi: yok.png (bulunamadı)."_s));
    // The visual editor's picture, through the same dialog.
    QTRY_VERIFY_WITH_TIMEOUT(d->editor() && d->editor()->isReady(), kWait);
    auto *insert = r.find<QToolButton>(u"signature-insert-image"_s);
    QTRY_VERIFY_WITH_TIMEOUT(insert->isEnabled(), kWait);
    QTest::mouseClick(insert, Qt::LeftButton);
    {
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = r.window.findChild<QFileDialog *>(u"signature-file_dialog"_s)) && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), u"Resim ekle"_s);
        auto *field = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
        field->setFocus();
        QTest::keyClicks(field, u"afis.png"_s);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(!r.window.findChild<QFileDialog *>());
    }
    QTRY_VERIFY_WITH_TIMEOUT(d->model().text(SignatureField::customHtml).count(u"data:image/png;base64,"_s) == 2, kWait);
    const QString withPicture = d->model().text(SignatureField::customHtml);
    // A cancelled pick ends too, and changes nothing.
    auto *open = r.find<QPushButton>(u"signature-open-html"_s);
    QTest::keyClick(open, Qt::Key_Space);
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = r.window.findChild<QFileDialog *>(u"signature-file_dialog"_s)) && dialog->isVisible());
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!r.window.findChild<QFileDialog *>());
    QCOMPARE(d->model().text(SignatureField::customHtml), withPicture);
}

void TestUiSignatureDesigner::designedSignatureIsStored()
{
    StateRig rig;
    const Account account = rig.addAccount(AccountKind::imap, u"ayse@tolvi.test"_s);
    rig.start();
    DesignerRig r;
    const auto design = [&](const std::optional<SignatureItem> &item, const QString &name) {
        auto opening = showSignatureEditor(&r.window, r.services, startingSignatureData(account, item), item ? item->name : u"İmzam"_s);
        [&] { QTRY_VERIFY(r.dialog() && r.dialog()->isBuilt()); }();
        QLineEdit *field = r.find<QLineEdit>(u"signature-name"_s);
        field->setText(name);
        Q_EMIT field->textEdited(name);
        QTest::mouseClick(r.find<QPushButton>(u"signature-save"_s), Qt::LeftButton);
        const std::optional<SignatureEditResult> made = wait(std::move(opening));
        [&] { QVERIFY(made); }();
        return wait(rig.state->people().saveDesigned(*account.id, item, {made->name, made->html, made->plain, made->data.toJsonText()}));
    };
    const SignatureSaving first = design(std::nullopt, u"İmzam"_s);
    QVERIFY(!first.failure);
    const QList<SignatureItem> stored = rig.state->people().signatures(*account.id);
    QCOMPARE(stored.size(), 1);
    QVERIFY(stored[0].defaultNew && stored[0].defaultReply); // the account's first
    QVERIFY(stored[0].html.contains(account.displayName));
    QCOMPARE(SignatureData::fromJsonText(stored[0].dataJson)->email, account.email);
    const SignatureSaving second = design(stored[0], u"Kurumsal"_s);
    QVERIFY(!second.failure);
    QCOMPARE(rig.state->people().signatures(*account.id).size(), 1);
    QCOMPARE(rig.state->people().signatures(*account.id)[0].name, u"Kurumsal"_s);
    QCOMPARE(rig.state->people().defaultSignature(*account.id, true)->name, u"Kurumsal"_s);
    // A third, made new, is not the default.
    const SignatureSaving third = design(std::nullopt, u"Kısa"_s);
    QVERIFY(third.item.id && !third.item.defaultNew && !third.item.defaultReply);
}

namespace {

// A stop by its name; the editor's page by its view's.
QString stopName(const QWidget *w)
{
    return w->objectName().isEmpty() && w->parentWidget() ? w->parentWidget()->objectName() + u"-page"_s : w->objectName();
}

// The Tab stops of the dialog that show now, in the order Tab takes them from the close button.
QStringList tabRound(QWidget *dialog, QWidget *window)
{
    QStringList names;
    QWidget *close = dialog->findChild<QWidget *>(u"signature-close"_s);
    close->setFocus(Qt::TabFocusReason);
    QWidget *previous = nullptr;
    for (int i = 0; i < 200; ++i) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || (i > 0 && focus == close))
            break;
        // A key the editor's page took before its script listened (a slow machine) leaves the
        // focus where it was: the next press moves it, and the stop counts once.
        if (focus != previous) {
            names << stopName(focus);
            // Marked: the ring around it, or a text field's own frame.
            auto *ring = window->findChild<QFocusFrame *>(u"focus-ring"_s);
            // (The engine's own widget, the page, is only named: its type is not this program's.)
            if (!focus->objectName().isEmpty() && wearsFocusRing(focus) && !(ring && ring->isVisible() && ring->widget() == focus))
                names.last() += u" (no ring)"_s;
        }
        previous = focus;
        QTest::keyClick(focus, Qt::Key_Tab);
        // The editor's page hands the focus on when its renderer has taken the key, which on a
        // busy machine may take longer than Qt Test's five seconds.
        QTest::qWaitFor([focus] { return QApplication::focusWidget() != focus; }, kWait);
        deliverQueued();
    }
    return names;
}

QStringList shownStops(QWidget *dialog)
{
    QStringList names;
    for (QWidget *w : layoutTabStops(dialog))
        if (w->isVisible() && w->isEnabled())
            names << stopName(w);
    return names;
}

int swatchesShown(QWidget *dialog)
{
    int shown = 0;
    for (QWidget *w : dialog->findChildren<QWidget *>())
        shown += w->objectName().startsWith(u"signature-swatch-"_s) && w->isVisible();
    return shown;
}

} // namespace

// Every control the designer shows is a Tab stop in the order shown, marked while it has the
// focus, in a structured template and in the free-form one with its editor; Space and Enter
// press a template card or a swatch and the focus stays where it was; Esc closes.
void TestUiSignatureDesigner::keyboardAlone()
{
    DesignerRig r;
    installKeyboardFocus(&r.window);
    SignatureEditorDialog *dialog = r.show(person(SignatureTemplate::klasik), u"İş"_s);
    QVERIFY(dialog);
    const QStringList structured = tabRound(dialog, &r.window);
    QCOMPARE(structured, shownStops(dialog));
    for (const char *card : {"html", "klasik", "modern", "kurumsal", "minimal", "metin"})
        QVERIFY2(structured.contains(u"signature-template-"_s + QLatin1String(card)), card);

    auto *modern = r.find<QAbstractButton>(u"signature-template-modern"_s);
    modern->setFocus(Qt::TabFocusReason);
    QTest::keyClick(modern, Qt::Key_Space);
    QTRY_COMPARE(dialog->model().tmpl(), SignatureTemplate::modern);
    QCOMPARE(QApplication::focusWidget(), modern);
    deliverQueued(); // the swatches made anew show on the next turn
    auto *swatch = r.find<QAbstractButton>(u"signature-swatch-047857"_s);
    r.find<QScrollArea>(u"signature-form"_s)->ensureWidgetVisible(swatch); // where Tab would have brought it
    swatch->setFocus(Qt::TabFocusReason);
    QTest::keyClick(swatch, Qt::Key_Return);
    QTRY_COMPARE(dialog->model().data().accentColor & 0xFFFFFF, qint64(0x047857));
    QCOMPARE(QApplication::focusWidget()->objectName(), u"signature-swatch-047857"_s); // the swatch made anew
    auto *ring = r.window.findChild<QFocusFrame *>(u"focus-ring"_s);
    QTRY_VERIFY(ring->isVisible() && ring->widget() == QApplication::focusWidget());
    QCOMPARE(swatchesShown(dialog), 10);
    QVERIFY(r.window.grab().save(shotDir() + u"/designer-keyboard-light.png"_s));
    applyTheme(&r.window, buildTheme(Brightness::dark)); // the swatches are made again in its colours
    installKeyboardFocus(&r.window);
    QTRY_VERIFY(ring->isVisible() && ring->widget() == QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), u"signature-swatch-047857"_s);
    QTRY_COMPARE(swatchesShown(dialog), 10);
    QVERIFY(r.window.grab().save(shotDir() + u"/designer-keyboard-dark.png"_s));

    // The free-form template: the editor's toolbar and its page between the mode switch and the
    // footer.
    auto *html = r.find<QAbstractButton>(u"signature-template-html"_s);
    html->setFocus(Qt::TabFocusReason);
    QTest::keyClick(html, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->editor() && dialog->editor()->isReady(), kWait);
    const QStringList round = tabRound(dialog, &r.window);
    QCOMPARE(round, shownStops(dialog));
    for (const char *control : {"signature-mode-design", "signature-bold", "signature-redo", "signature-wysiwyg-view-page"})
        QVERIFY2(round.contains(QLatin1String(control)), control);
    // The two modes are one stop, as radio buttons: the arrow keys switch.
    auto *design = r.find<QAbstractButton>(u"signature-mode-design"_s);
    design->setFocus(Qt::TabFocusReason);
    QTest::keyClick(design, Qt::Key_Right);
    // The source comes from the editor's page first.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->model().panelSnapshot().designMode, kWait);
    QCOMPARE(QApplication::focusWidget()->objectName(), u"signature-mode-code"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->editor() && dialog->editor()->isReady(), kWait);

    // Esc closes, also from inside the editor's page.
    QWidget *page = dialog->editor()->engineView()->focusProxy();
    QVERIFY(page);
    page->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!WindowOverlay::topOf(&r.window), kWait);
    QVERIFY(!r.result());
}

void TestUiSignatureDesigner::screenshots_data()
{
    QTest::addColumn<int>("tmpl");
    QTest::addColumn<int>("brightness");
    for (SignatureTemplate t : allSignatureTemplates()) {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            const QString name = signatureTemplateName(t) + (b == Brightness::light ? u"-light"_s : u"-dark"_s);
            QTest::newRow(name.toUtf8().constData()) << int(t) << int(b);
        }
    }
}

void TestUiSignatureDesigner::screenshots()
{
    QFETCH(int, tmpl);
    QFETCH(int, brightness);
    DesignerRig r{Brightness(brightness)};
    SignatureData d = person(SignatureTemplate(tmpl));
    d.logoDataUri = pngUri({160, 64}, QColor(0x1D, 0x4E, 0xD8));
    d.logoWidth = 100;
    d.disclaimer = SignatureEditorViewModel::sampleDisclaimer();
    SignatureEditorDialog *dialog = r.show(d, u"Kurumsal imza"_s);
    QVERIFY(dialog);
    if (SignatureTemplate(tmpl) == SignatureTemplate::html)
        QTRY_VERIFY_WITH_TIMEOUT(dialog->editor() && dialog->editor()->isReady(), kWait);
    QTest::qWait(200); // the engine's first frame
    const QString name = signatureTemplateName(SignatureTemplate(tmpl)) + (Brightness(brightness) == Brightness::light ? u"-light"_s : u"-dark"_s);
    QVERIFY(r.window.grab().save(shotDir() + u"/designer-"_s + name + u".png"_s));
}

QTEST_MAIN(TestUiSignatureDesigner)
#include "test_ui_signature_designer.moc"
