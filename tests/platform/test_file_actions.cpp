// Handing links and files to the desktop: which links go out, the file names written, the private
// temporary folder, the confirmation before anything that may run, and the desktop dialogs' answers.
#include "core/failure.h"
#include "core/paths.h"
#include "platform/desktop_opener.h"
#include "platform/file_actions.h"
#include "support/recording_window_services.h"
#include "support/temp_data_dir.h"
#include "support/wait.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// An unreadable file yields a marker text instead of an empty array, so a comparison can tell it
// apart from a file that exists but has no content.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Runs answer on the first top-level widget of type T once it is shown.
template <typename T>
void answerWhenShown(std::function<void(T *)> answer)
{
    // The timer has no parent. It frees itself from its own slot once a matching dialog has been
    // answered, which is why the function can return at once while the polling goes on.
    auto *timer = new QTimer;
    timer->setInterval(10);
    // Both captures are by value, because the first tick comes after this function has returned
    // and its parameter is gone.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // The cast skips other top-level widgets, and the visibility check skips a dialog that
            // has been built but is not on screen yet; the next tick 10 ms later looks again.
            if (auto *dialog = qobject_cast<T *>(w); dialog && dialog->isVisible()) {
                timer->deleteLater();
                // deleteLater only takes effect back in the event loop, so the timer is stopped by
                // hand before the answer runs. Otherwise a further tick could answer a second
                // dialog.
                timer->stop();
                answer(dialog);
                // Leaving right after the answer matters: the answer may delete the dialog, and
                // the list being walked holds plain pointers that would then dangle.
                return;
            }
        }
    });
    timer->start();
}

} // namespace

// Each slot ending in _data fills the table for the slot of the same name, which runs once per
// row. The functions under test deliver their results later, so each call goes through wait(), and
// a RecordingOpener stands in for the desktop and keeps what it was handed.
class TestFileActions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openExternalAllowsOnlyWebMailAndPhoneLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://tolvi.com.tr/yardim?a=1#b" << true;
        // Surrounding blanks and the newline are dropped and the scheme is matched regardless of
        // case, so this counts as a plain http link.
        QTest::newRow("http in capitals, blanks around") << "  HTTP://Example.COM/  \n" << true;
        QTest::newRow("https in capitals") << "HTTPS://example.com" << true;
        QTest::newRow("mailto") << "mailto:ayse@example.com?subject=Merhaba" << true;
        QTest::newRow("tel") << "tel:+905551112233" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("javascript, mixed case and blanks") << " JavaScript:alert(1)" << false;
        QTest::newRow("file") << "file:///belgeler/rapor.pdf" << false;
        QTest::newRow("data") << "data:text/html,<script>alert(1)</script>" << false;
        QTest::newRow("custom handler") << "ms-settings:privacy" << false;
        QTest::newRow("bare word") << "merhaba" << false;
        QTest::newRow("relative path") << "/yardim/sayfa" << false;
        QTest::newRow("empty") << "" << false;
        // An allowed scheme is not enough: here the blank in the host, and in the next row a
        // percent sign without two hex digits, make the whole link refused.
        QTest::newRow("not a strict URI") << "https://exa mple.com/" << false;
        QTest::newRow("bad percent escape") << "https://example.com/%zz" << false;
    }
    void openExternalAllowsOnlyWebMailAndPhoneLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        RecordingOpener opener;
        QCOMPARE(wait(openExternal(opener, url)), opened);
        // The returned flag and the recorder must agree: exactly one link handed over on success,
        // none at all on refusal.
        QCOMPARE(opener.urls.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(opener.urls.first(), QUrl(url.trimmed()));
    }

    void safeFileName_data()
    {
        // 200 characters, well over the 150 that a written name may have, so each row using the
        // whole stem forces a cut.
        const QString longStem = QStringLiteral("a").repeated(200);
        // This character lies outside the basic plane and takes two QChar units, a surrogate pair
        // that a cut must not split.
        const QString emoji = QStringLiteral("\U0001F600");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("kept") << "Teklif 2024 (son).pdf" << "Teklif 2024 (son).pdf";
        // Replacement is one for one: nine forbidden characters become nine underscores, and the
        // rest of the name keeps its place.
        QTest::newRow("forbidden characters") << "a\\b/c:d*e?f\"g<h>i|j.txt" << "a_b_c_d_e_f_g_h_i_j.txt";
        QTest::newRow("only forbidden characters") << "<>:\"/\\|?*" << "_________";
        QTest::newRow("control characters") << QStringLiteral("a\tb\nc\u0001d\u001F.txt") << "a_b_c_d_.txt";
        QTest::newRow("blanks around") << "  rapor.pdf   " << "rapor.pdf";
        QTest::newRow("only blanks") << "    " << "dosya";
        // Only spaces are trimmed here. The tab turns into an underscore, so something is left and
        // the fallback name "dosya" is not used, unlike the row of pure blanks above.
        QTest::newRow("a tab is a control character") << " \t " << "_";
        QTest::newRow("empty") << "" << "dosya";
        QTest::newRow("dot") << "." << "dosya";
        QTest::newRow("dot dot") << ".." << "dosya";
        // Dots and blanks are stripped from the end together, in any mix. Nothing remains here, so
        // the fallback name steps in.
        QTest::newRow("dots and blanks") << " . .. " << "dosya";
        QTest::newRow("trailing dots and blanks dropped") << "fatura.exe. . " << "fatura.exe";
        QTest::newRow("leading dot kept") << ".ayarlar" << ".ayarlar";
        // Windows reserves these names whatever their case or extension, so an underscore goes in
        // front. The part before the first dot decides: "Com1.tar.gz" is caught, while
        // "console.log" merely starts alike and stays.
        QTest::newRow("device name") << "CON" << "_CON";
        QTest::newRow("device name with extension") << "nul.txt" << "_nul.txt";
        QTest::newRow("numbered device") << "Com1.tar.gz" << "_Com1.tar.gz";
        QTest::newRow("device-like word") << "console.log" << "console.log";
        // The stem gives way, not the extension: 146 characters plus the 4 of ".pdf" make exactly
        // 150.
        QTest::newRow("long name keeps extension") << longStem + ".pdf" << longStem.left(146) + ".pdf";
        QTest::newRow("exactly 150") << longStem.left(146) + ".pdf" << longStem.left(146) + ".pdf";
        QTest::newRow("long without extension") << longStem << longStem.left(150);
        // An extension too long to keep is treated as ordinary text, so the name is cut at 150:
        // the 2 characters of "a." plus 148 more.
        QTest::newRow("long extension cut as text") << "a." + longStem << "a." + longStem.left(148);
        // With ".pdf" kept there is room for 146 units. The pair would occupy units 146 and 147,
        // so it is dropped whole and the result has 149 units. In the next row it ends exactly at
        // 146 and stays.
        QTest::newRow("cut before a surrogate pair")
            << longStem.left(145) + emoji + "x.pdf" << longStem.left(145) + ".pdf";
        QTest::newRow("surrogate pair kept whole") << longStem.left(144) + emoji + "x.pdf" << longStem.left(144) + emoji + ".pdf";
        QTest::newRow("plain cut before a surrogate pair") << longStem.left(149) + emoji + "x" << longStem.left(149);
        // The cut at 150 would end on the first of the two blanks, so blanks must be trimmed after
        // cutting as well; 149 characters remain.
        QTest::newRow("cut leaves no trailing blank") << longStem.left(149) + "  bc" << longStem.left(149);
    }
    void safeFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        // The leading :: is needed because this slot has the same name and would hide the free
        // function inside the class.
        const QString out = ::safeFileName(name);
        QCOMPARE(out, safe);
        QVERIFY(out.size() <= 150);
    }

    void saveAsWritesWhereTheUserChose()
    {
        QTemporaryDir dir;
        RecordingOpener opener;
        // No savePath has been set, so saveAs returns no path, as when the user cancels. The
        // suggestion had already been cleaned by then: "a/b.pdf" was offered as "a_b.pdf".
        QVERIFY(!wait(saveAs(opener, QStringLiteral("a/b.pdf"), "x")));
        QCOMPARE(opener.suggestedNames, QStringList{QStringLiteral("a_b.pdf")});

        const QString path = dir.filePath(QStringLiteral("kayıt.pdf"));
        opener.savePath = path;
        QCOMPARE(wait(saveAs(opener, QStringLiteral("b.pdf"), "ilk")), std::optional<QString>(path));
        QCOMPARE(wait(saveAs(opener, QStringLiteral("b.pdf"), "ikinci")), std::optional<QString>(path));
        QCOMPARE(contentOf(path), QByteArray("ikinci"));
        // Hidden files are listed too, so a leftover working file beside the target would show up
        // after the two saves.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kayıt.pdf")});

        // The parent folders do not exist. A failed write throws Failure, which keeps it distinct
        // from the empty result of a cancelled dialog.
        opener.savePath = dir.filePath(QStringLiteral("yok/klasör/b.pdf"));
        QVERIFY_THROWS_EXCEPTION(Failure, wait(saveAs(opener, QStringLiteral("b.pdf"), "x")));
    }

    void writeTempUsesThePrivateFolder()
    {
        const QString first = wait(writeTemp(QStringLiteral("../rapor?.pdf"), "birinci"));
        // The slash becomes an underscore like the question mark, so "../rapor?.pdf" turns into
        // one flat name and cannot climb out of the folder.
        QCOMPARE(first, privateTempDir() + QStringLiteral("/.._rapor_.pdf"));
        QCOMPARE(contentOf(first), QByteArray("birinci"));
        // The User bits describe the current user and may be reported beside the Owner bits, so
        // they are masked out. A bit for group or others would still make the comparison fail.
        QCOMPARE(QFile::permissions(first) & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        // The folder needs the execute bit as well, since without it the owner could not enter it.
        QCOMPARE(QFile::permissions(privateTempDir()) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The same attachment name shares one file; the second replaces the first.
        const QString second = wait(writeTemp(QStringLiteral("../rapor?.pdf"), "ikinci"));
        QCOMPARE(second, first);
        QCOMPARE(contentOf(second), QByteArray("ikinci"));
        QVERIFY(QFile::remove(first));
    }

    void openFileAsksBeforeAnythingThatMayRun_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("executableBit");
        QTest::addColumn<bool>("asks");
        QTest::newRow("pdf") << "rapor.pdf" << false << false;
        QTest::newRow("picture") << "resim.JPG" << false << false;
        QTest::newRow("no extension") << "BENİOKU" << false << false;
        QTest::newRow("exe") << "fatura.exe" << false << true;
        QTest::newRow("double extension, capitals") << "fatura.pdf.EXE" << false << true;
        // A trailing dot does not hide the type: it is ignored and "exe" is still found.
        QTest::newRow("trailing dot") << "fatura.exe." << false << true;
        QTest::newRow("script") << "kur.ps1" << false << true;
        QTest::newRow("shortcut") << "belge.lnk" << false << true;
        QTest::newRow("desktop entry") << "uygulama.desktop" << false << true;
        QTest::newRow("java archive") << "oyun.jar" << false << true;
        // The name has no extension, so the file's permission alone has to trigger the question.
        QTest::newRow("executable bit") << "calistir" << true << true;
    }
    void openFileAsksBeforeAnythingThatMayRun()
    {
        QFETCH(QString, name);
        QFETCH(bool, executableBit);
        QFETCH(bool, asks);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        {
            // The inner block closes the file before it is examined. Its single "x" is no program
            // signature, so only name or permission can decide the outcome.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        if (executableBit)
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        // This recorder keeps its default answer, which refuses. Rows that ask must end with the
        // path among the confirmations and nothing opened; the others open without a question.
        RecordingOpener declines;
        QCOMPARE(wait(openFile(declines, path)), asks ? FileOpen::declined : FileOpen::opened);
        QCOMPARE(declines.confirmations, asks ? QStringList{path} : QStringList{});
        QCOMPARE(declines.files, asks ? QStringList{} : QStringList{path});

        // A fresh recorder starts with empty lists. With consent given, each row must open its
        // file exactly once.
        RecordingOpener confirms;
        confirms.confirmAnswer = true;
        QCOMPARE(wait(openFile(confirms, path)), FileOpen::opened);
        QCOMPARE(confirms.files, QStringList{path});
    }

    // The desktop dialogs are awaited, not run in a nested loop; their answers come back.
    void desktopDialogsAnswer()
    {
        DesktopOpener desktop;
        // The answer has to be armed before the call below, because wait() does not return until
        // the dialog has closed.
        answerWhenShown<QMessageBox>([](QMessageBox *box) {
            // The button is found by its object name, so the test does not depend on the wording
            // or order of the buttons.
            box->findChild<QPushButton *>(QStringLiteral("risky_open_cancel"))->click();
        });
        QVERIFY(!wait(desktop.confirmRiskyOpen(QStringLiteral("fatura.exe"))));
        answerWhenShown<QMessageBox>([](QMessageBox *box) {
            box->findChild<QPushButton *>(QStringLiteral("risky_open_accept"))->click();
        });
        QVERIFY(wait(desktop.confirmRiskyOpen(QStringLiteral("fatura.exe"))));
        // A dialog that goes away with its window counts as declined.
        answerWhenShown<QMessageBox>([](QMessageBox *box) { delete box; });
        QVERIFY(!wait(desktop.confirmRiskyOpen(QStringLiteral("fatura.exe"))));

        QTemporaryDir dir;
        const QString chosen = dir.filePath(QStringLiteral("seçilen.pdf"));
        answerWhenShown<QFileDialog>([chosen](QFileDialog *dialog) {
            QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
            dialog->selectFile(chosen);
            // QFileDialog makes accept() protected while QDialog has it public, hence the cast.
            // The call is virtual, so the file dialog's override still runs.
            static_cast<QDialog *>(dialog)->accept(); // the save dialog's own accept checks the choice
        });
        QCOMPARE(wait(desktop.chooseSavePath(QStringLiteral("rapor.pdf"))), std::optional<QString>(chosen));
        // Rejecting must give an optional without a value, not one that holds an empty path.
        answerWhenShown<QFileDialog>([](QFileDialog *dialog) { static_cast<QDialog *>(dialog)->reject(); });
        QCOMPARE(wait(desktop.chooseSavePath(QStringLiteral("rapor.pdf"))), std::optional<QString>());
    }

    void defaultOpenerCanBeReplaced()
    {
        RecordingOpener recording;
        QVERIFY(dynamic_cast<DesktopOpener *>(&defaultOpener()));
        setDefaultOpener(&recording);
        // The cast brings both sides to the same pointer type, so the comparison checks that the
        // very same object comes back.
        QCOMPARE(&defaultOpener(), static_cast<Opener *>(&recording));
        // Passing null brings the desktop opener back. It must happen before this function ends,
        // since the recorder is a local object and the default would otherwise point to a dead
        // one.
        setDefaultOpener(nullptr);
        QVERIFY(dynamic_cast<DesktopOpener *>(&defaultOpener()));
    }
};

// The dialog test needs widgets, so the generated main must set up a QApplication. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestFileActions)
#include "test_file_actions.moc"
