// Files that may run when opened: their names as the user sees them (bidirectional and invisible
// characters neutralised), the types that ask first, the content that asks first whatever the
// name, and the neutral names written to disk.
#include "core/paths.h"
#include "platform/file_actions.h"
#include "platform/risky_file.h"
#include "support/recording_window_services.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

// Names and content are first checked apart, as plain tables without any file, and then together
// through writeTemp and openFile.
class TestRiskyFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // For each raw name the columns hold the name on disk, the extension found and whether it
    // asks. The disk name keeps its letter case, while the extension is in lower case.
    void namesAsShown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written"); // safeFileName: what lands on disk
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("risky");
        QTest::newRow("document") << "rapor.pdf" << "rapor.pdf" << "pdf" << false;
        // U+202E makes the text after it display right to left, so this name looks like
        // "a.pdfexe.pdf". The character is removed, not replaced by an underscore, and the real
        // ending "exe" comes out.
        QTest::newRow("override hides an exe") << QStringLiteral("a.pdf\u202Efdp.exe") << "a.pdffdp.exe" << "exe" << true;
        QTest::newRow("isolate hides an exe") << QStringLiteral("fatura\u2067exe.pdf\u2069.scr") << "faturaexe.pdf.scr" << "scr" << true;
        QTest::newRow("zero width in the extension") << QStringLiteral("kur.e\u200Bx\u200De") << "kur.exe" << "exe" << true;
        // Invisible characters go before the extension is looked up. Otherwise the ending would be
        // an unknown type instead of "pdf".
        QTest::newRow("invisible after .pdf counts as .pdf") << QStringLiteral("rapor.pdf\u200B") << "rapor.pdf" << "pdf" << false;
        QTest::newRow("trailing dots and blanks") << "fatura.exe . ." << "fatura.exe" << "exe" << true;
        // Both kinds of trailing character must go: after the blank is trimmed and U+FEFF removed,
        // "js" is left.
        QTest::newRow("trailing blank after invisible") << QStringLiteral("a.js\uFEFF ") << "a.js" << "js" << true;
        QTest::newRow("mixed case") << "Teklif.HtMl" << "Teklif.HtMl" << "html" << true;
        QTest::newRow("disk image") << "kurulum.ISO" << "kurulum.ISO" << "iso" << true;
        QTest::newRow("vhdx") << "disk.vhdx" << "disk.vhdx" << "vhdx" << true;
        QTest::newRow("help file") << "yardim.chm" << "yardim.chm" << "chm" << true;
        QTest::newRow("add-in") << "hesap.xll" << "hesap.xll" << "xll" << true;
        QTest::newRow("OneNote") << "not.one" << "not.one" << "one" << true;
        QTest::newRow("app package") << "uygulama.msixbundle" << "uygulama.msixbundle" << "msixbundle" << true;
        QTest::newRow("settings shortcut") << "ayar.SettingContent-ms" << "ayar.SettingContent-ms" << "settingcontent-ms" << true;
        QTest::newRow("script component") << "b.wsc" << "b.wsc" << "wsc" << true;
        QTest::newRow("web archive") << "sayfa.mhtml" << "sayfa.mhtml" << "mhtml" << true;
        QTest::newRow("java launch") << "oyun.jnlp" << "oyun.jnlp" << "jnlp" << true;
        QTest::newRow("macro document") << "teklif.docm" << "teklif.docm" << "docm" << true;
        QTest::newRow("macro add-in") << "eklenti.ppam" << "eklenti.ppam" << "ppam" << true;
        QTest::newRow("svg picture") << "logo.svgz" << "logo.svgz" << "svgz" << true;
        QTest::newRow("exe kept") << "kur.exe" << "kur.exe" << "exe" << true;
        // The counterpart to "docm" above: the macro-free format opens without a question, so the
        // match must be on the whole extension and not on its beginning.
        QTest::newRow("Office file without macros") << "teklif.docx" << "teklif.docx" << "docx" << false;
        QTest::newRow("no extension") << "BENİOKU" << "BENİOKU" << "" << false;
        // Types that run or install, whatever the content.
        for (const char *extension : {"deb", "flatpakref", "appinstaller", "library-ms", "ps1xml", "rb", "php", "mjs"})
            QTest::newRow(extension) << QStringLiteral("dosya.%1").arg(QLatin1String(extension))
                                     << QStringLiteral("dosya.%1").arg(QLatin1String(extension))
                                     << QString::fromLatin1(extension) << true;
        // The extension where the shown name is cut off.
        const QString longBase = QStringLiteral("Fatura_2026_Aralik_").repeated(4);
        // The base is 19 characters repeated four times, so with ".pdf" the name has 80. The type
        // is harmless, but the user would not see it, and that alone makes the name risky.
        QTest::newRow("extension past the shown length") << longBase + QStringLiteral(".pdf")
                                                         << longBase + QStringLiteral(".pdf") << "pdf" << true;
        // 60 characters plus 4 make 64, which still fits, so the same extension is not risky here.
        QTest::newRow("long name within the shown length") << longBase.left(60) + QStringLiteral(".pdf")
                                                           << longBase.left(60) + QStringLiteral(".pdf") << "pdf" << false;
        // Three blanks in a row are enough to make a harmless "txt" risky, since the visible part
        // seems to end in ".pdf". The next row shows that two are tolerated. The blanks stay in
        // the name on disk either way.
        QTest::newRow("blanks push the extension away") << "rapor.pdf   .txt" << "rapor.pdf   .txt" << "txt" << true;
        QTest::newRow("two blanks are a gap") << "rapor  son.txt" << "rapor  son.txt" << "txt" << false;
    }
    void namesAsShown()
    {
        QFETCH(QString, name);
        QFETCH(QString, written);
        QFETCH(QString, extension);
        QFETCH(bool, risky);
        // Each of the three functions gets the raw name, not another's result, so each has to cope
        // with invisible characters and trailing blanks by itself.
        QCOMPARE(safeFileName(name), written);
        QCOMPARE(visibleExtension(name), extension);
        QCOMPARE(hasRiskyName(name), risky);
    }

    void contentSniffing_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("executable");
        // The length is given wherever the bytes contain zeros; without it QByteArray would stop
        // at the first one and the sample would be cut short.
        QTest::newRow("Windows program") << QByteArray("MZ\x90\0\3\0\0\0", 8) << true;
        // The literal is split because E is a hex digit and would otherwise be read as part of the
        // \x7f escape.
        QTest::newRow("ELF") << QByteArray("\x7f" "ELF\2\1\1", 7) << true;
        QTest::newRow("Mach-O 64") << QByteArray("\xcf\xfa\xed\xfe\7\0\0\1", 8) << true;
        QTest::newRow("Mach-O big-endian") << QByteArray("\xfe\xed\xfa\xce", 4) << true;
        QTest::newRow("universal binary") << QByteArray("\xca\xfe\xba\xbe\0\0\0\2", 8) << true;
        QTest::newRow("shell script") << QByteArray("#!/bin/sh\nrm -rf ~\n") << true;
        // The byte order mark and the line break in front must not hide the markup.
        QTest::newRow("HTML page") << QByteArray("\xef\xbb\xbf\n<!DOCTYPE html><p>Fatura</p>") << true;
        // The tag follows 320 bytes of plain text, 16 repeated 20 times, and is in capitals. So
        // the search looks beyond the first bytes and ignores case.
        QTest::newRow("script after some text") << QByteArray("Fatura ektedir.\n").repeated(20) + "<SCRIPT>x()</script>" << true;
        QTest::newRow("SVG") << QByteArray("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\">") << true;
        // After the byte order mark each letter is followed by a zero byte, so a search for plain
        // "<html" would miss it; the two-byte form has to be recognised too.
        QTest::newRow("UTF-16 HTML") << QByteArray("\xff\xfe<\0h\0t\0m\0l\0>\0", 14) << true;
        QTest::newRow("PDF") << QByteArray("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n") << false;
        QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << false;
        // The bare words are harmless; without the opening angle bracket they are no markup.
        QTest::newRow("text mentioning html") << QByteArray("Sayfa html olarak gelmedi, svg de yok.") << false;
        // Only the beginning is searched: a tag behind 2000 blanks is out of reach and does not
        // count.
        QTest::newRow("marker past the start") << QByteArray(2000, ' ') + "<html>" << false;
        // Input shorter than a signature must simply not match, even when its only byte is how one
        // begins.
        QTest::newRow("one byte") << QByteArray("M") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void contentSniffing()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, executable);
        QCOMPARE(looksExecutable(head), executable);
    }

    // A program whose name ends in ".pdf" and an invisible character is written under its visible
    // name and still asks before it opens; the question names it isolated.
    void contentMakesAFileRisky()
    {
        // Four bytes of a program's start are enough. The name on disk becomes a harmless
        // "fatura.pdf", so the question further down can only come from the content.
        const QString program = wait(writeTemp(QStringLiteral("fatura.pdf\u200B"), QByteArray("MZ\x90\0", 4)));
        QCOMPARE(QFileInfo(program).fileName(), QStringLiteral("fatura.pdf"));
        QCOMPARE(QFileInfo(program).dir().path(), privateTempDir());
        const QString document = wait(writeTemp(QStringLiteral("rapor.pdf"), "%PDF-1.4\n"));

        // The recorder refuses by default, so the program is declined after one question, while
        // the document opens without needing consent.
        RecordingOpener opener;
        QCOMPARE(wait(openFile(opener, program)), FileOpen::declined);
        QCOMPARE(opener.confirmations, QStringList{program});
        QCOMPARE(wait(openFile(opener, document)), FileOpen::opened);
        QCOMPARE(opener.files, QStringList{document});
        // The folder is left out and the override character removed. The name then sits between
        // U+2068 and U+2069, which keep its writing direction from affecting the rest of the
        // question.
        QVERIFY(riskyOpenText(QStringLiteral("/x/a.pdf\u202Efdp.exe")).startsWith(QStringLiteral("\"\u2068a.pdffdp.exe\u2069\" ")));
        // The private folder is not a per-test directory that cleans up after itself, so the test
        // removes both files.
        QVERIFY(QFile::remove(program));
        QVERIFY(QFile::remove(document));
    }
};

QTEST_MAIN(TestRiskyFile)
#include "test_risky_file.moc"
