// Office Open XML and OpenDocument attachments: which parts are read, in which order, the
// spreadsheet garbage check, and the bounds against archives that inflate without end.

#include "extract/attachment_text.h"
#include "support/zip_writer.h"

#include <QTest>

using namespace AttachmentText;

namespace {

// Builds small archives in memory, passes them to the extractor and checks the text that comes
// back. The helpers wrap text in the XML of Word, PowerPoint, Excel or OpenDocument parts,
// testzip::make() packs them, and the tests vary part names, order, sizes and entry counts. Some
// tests also call officeText() or office() directly, to see the text before extract() judges or
// shortens it. The helpers insert text without XML escaping, so fixture strings must not contain
// markup characters such as < or &.
QByteArray para(const QString &text)
{
    return QStringLiteral("<w:p><w:r><w:t>%1</w:t></w:r></w:p>").arg(text).toUtf8();
}

// The root name is filled in separately for the opening and closing tags, with the paragraph
// joined between them as bytes, so a percent sign in the text is never taken for a placeholder.
QByteArray wordPart(const QString &root, const QString &text)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:%1><w:body>").arg(root).toUtf8()
        + para(text) + QStringLiteral("</w:body></w:%1>").arg(root).toUtf8();
}

QByteArray slide(const QString &text)
{
    return QStringLiteral("<p:sld><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>%1</a:t></a:r></a:p></p:txBody></p:sp>"
                          "</p:spTree></p:cSld></p:sld>")
        .arg(text)
        .toUtf8();
}

// Each string is one row with its cells separated by single spaces. A leading s marks a
// shared-string cell: "s0 12" gives a cell of type s holding index 0, then a plain cell holding
// 12. A literal cell text therefore cannot begin with s.
QByteArray sheet(const QStringList &rows)
{
    QByteArray xml = "<worksheet><sheetData>";
    for (const QString &row : rows) {
        xml += "<row>";
        for (const QString &cell : row.split(u' ')) {
            const bool shared = cell.startsWith(u's');
            xml += shared ? "<c t=\"s\"><v>" + cell.mid(1).toUtf8() + "</v></c>" : "<c><v>" + cell.toUtf8() + "</v></c>";
        }
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

QByteArray sharedStrings(const QStringList &strings)
{
    QByteArray xml = "<sst>";
    for (const QString &s : strings)
        xml += "<si><t>" + s.toUtf8() + "</t></si>";
    return xml + "</sst>";
}

// The parentheses matter: the three pieces are joined first and the whole document is then
// converted to UTF-8.
QByteArray odf(const QString &body)
{
    return ("<?xml version=\"1.0\"?><office:document-content><office:body>" + body + "</office:body></office:document-content>")
        .toUtf8();
}

// Only the first docx row packs this part. The other archives do without it and must still be
// read.
const QByteArray contentTypes = "<Types><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";

} // namespace

class TestAttachmentTextOffice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsWantedPartsInNaturalOrder_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("expected");

        // The archive order is deliberately not the expected order. Parts come out sorted by path
        // with numbers compared as numbers, so footer2 precedes footer10 and footnotes fall
        // between footers and headers. The name headerx.xml has no number and is not a wanted
        // part. A blank line separates parts.
        QTest::newRow("docx: body, footers, headers, notes; not styles")
            << "teklif.docx"
            << testzip::make({{"[Content_Types].xml", contentTypes},
                              {"word/", {}},
                              {"word/header1.xml", wordPart("hdr", "Üst bilgi bir")},
                              {"word/footer10.xml", wordPart("ftr", "Alt bilgi on")},
                              {"word/footer2.xml", wordPart("ftr", "Alt bilgi iki")},
                              {"word/styles.xml", wordPart("styles", "Stil metni")},
                              {"word/document.xml", wordPart("document", "Gövde metni burada")},
                              {"word/footnotes.xml", wordPart("footnotes", "Dipnot metni")},
                              {"word/headerx.xml", wordPart("hdr", "Yanlış ad")}})
            << QStringLiteral("Gövde metni burada\n\nAlt bilgi iki\n\nAlt bilgi on\n\nDipnot metni\n\nÜst bilgi bir");
        QTest::newRow("docm: names matched in any case")
            << "makro.DOCM" << testzip::make({{"Word/Document.XML", wordPart("document", "Büyük harfli ad")}})
            << QStringLiteral("Büyük harfli ad");
        // Notes come first because notesSlides sorts before slides. The relationship, layout and
        // unnumbered parts hold valid slide text, so if the name filter let one through, its text
        // would show up in the result.
        QTest::newRow("pptx: slide 10 after slide 2, notes, no layouts")
            << "sunum.pptx"
            << testzip::make({{"ppt/slides/slide10.xml", slide("Onuncu slayt")},
                              {"ppt/slides/slide2.xml", slide("İkinci slayt")},
                              {"ppt/slides/slide1.xml", slide("Birinci slayt")},
                              {"ppt/slides/_rels/slide1.xml.rels", slide("İlişki")},
                              {"ppt/slideLayouts/slideLayout1.xml", slide("Yerleşim")},
                              {"ppt/notesSlides/notesSlide1.xml", slide("Konuşmacı notu")},
                              {"ppt/slides/slide.xml", slide("Numarasız")}})
            << QStringLiteral("Konuşmacı notu\n\nBirinci slayt\n\nİkinci slayt\n\nOnuncu slayt");
        // Shared strings precede the sheet although they are packed after it. Cells keep the
        // stored index, so "s0 s1" comes out as "0 1" and is not replaced by the strings. Cells of
        // a row are joined by a space, rows by a line break.
        QTest::newRow("xlsx: shared strings and stored cell values")
            << "fiyat.xlsx"
            << testzip::make({{"xl/worksheets/sheet1.xml", sheet({"s0 s1", "12 3.5"})},
                              {"xl/sharedStrings.xml", sharedStrings({"Ürün", "Fiyat"})},
                              {"xl/styles.xml", sharedStrings({"Stil"})}})
            << QStringLiteral("Ürün\nFiyat\n\n0 1\n12 3.5");
        // Only content.xml is read, so the text in meta.xml must not appear. A span does not break
        // its paragraph, and a tab element ends up as a space.
        QTest::newRow("odt")
            << "rapor.odt"
            << testzip::make({{"mimetype", "application/vnd.oasis.opendocument.text", true},
                              {"meta.xml", odf("<text:p>Üst veri</text:p>")},
                              {"content.xml", odf("<office:text><text:h>Başlık</text:h><text:p>Paragraf <text:span>bir</text:span>"
                                                  "<text:tab/>sekme</text:p></office:text>")}})
            << QStringLiteral("Başlık\nParagraf bir sekme");
        // Unlike the xlsx cells, these each hold a paragraph, so two cells of one row land on
        // separate lines.
        QTest::newRow("ods")
            << "tablo.ods"
            << testzip::make({{"content.xml", odf("<table:table-row><table:table-cell><text:p>Ad</text:p></table:table-cell>"
                                                  "<table:table-cell><text:p>Şehir</text:p></table:table-cell></table:table-row>")}})
            << QStringLiteral("Ad\nŞehir");
        QTest::newRow("odp")
            << "slaytlar.odp"
            << testzip::make({{"content.xml", odf("<draw:page><draw:frame><draw:text-box><text:p>Slayt başlığı</text:p>"
                                                  "<text:p>Madde<text:line-break/>ikinci satır</text:p></draw:text-box></draw:frame></draw:page>")}})
            << QStringLiteral("Slayt başlığı\nMadde\nikinci satır");
        // A correct signature followed by junk must give an empty string, not an error or the raw
        // bytes.
        QTest::newRow("not an archive") << "bozuk.docx" << QByteArray("PK\x03\x04 bozuk veri") << QString();
        QTest::newRow("empty file") << "bos.xlsx" << QByteArray() << QString();
        QTest::newRow("archive without wanted parts") << "a.pptx" << testzip::make({{"ppt/presentation.xml", slide("Sunum")}})
                                                      << QString();
    }
    void readsWantedPartsInNaturalOrder()
    {
        QFETCH(QString, filename);
        QFETCH(QByteArray, archive);
        QFETCH(QString, expected);
        // The generic MIME type says nothing about the format, so the file extension has to decide
        // it.
        QCOMPARE(extract(filename, QStringLiteral("application/octet-stream"), archive), expected);
    }

    // Single-digit cell values (shared-string indexes, small numbers) stay in the text but do
    // not make a sheet with real text look like garbage.
    void spreadsheetNumbersDoNotMakeGarbage()
    {
        QStringList rows;
        // Multiplying by 7 modulo 10 keeps the value to a single digit: r = 1 gives 7 and r = 3
        // gives 1. The ten rows yield 40 one-digit cells against three real words.
        for (int r = 0; r < 10; ++r)
            rows << QStringLiteral("s0 %1 %2 s1").arg(r).arg((r * 7) % 10);
        const QByteArray xlsx = testzip::make({{"xl/sharedStrings.xml", sharedStrings({"Müşteri listesi", "Şube"})},
                                               {"xl/worksheets/sheet1.xml", sheet(rows)}});
        const OfficeText office = officeText(QStringLiteral("xlsx"), xlsx);
        // This precondition gives the test its point: clean() rejects the full text, so the
        // extract() call below can succeed only by judging the sheet on something other than all
        // its words.
        QCOMPARE(clean(office.text), QString()); // judged on every word, the sheet would be dropped
        const QString text = extract(QStringLiteral("liste.xlsx"), QString(), xlsx);
        QVERIFY2(text.startsWith(QStringLiteral("Müşteri listesi\nŞube\n\n0 0 0 1\n0 1 7 1\n")), qPrintable(text));

        // A sheet of nothing but single digits is still judged on its own words.
        const QByteArray digits = testzip::make({{"xl/worksheets/sheet1.xml", sheet({"1 2 3", "4 5 6"})}});
        QCOMPARE(extract(QStringLiteral("sayilar.xlsx"), QString(), digits), QString());
        // Four of the six values have more than one digit, which is enough to keep the sheet. The
        // single digits 3 and 5 then stay in the output.
        const QByteArray numbers = testzip::make({{"xl/worksheets/sheet1.xml", sheet({"12 250 3", "40 5 66"})}});
        QCOMPARE(extract(QStringLiteral("sayilar.xlsx"), QString(), numbers), QStringLiteral("12 250 3\n40 5 66"));

        // Documents other than spreadsheets are judged as before.
        const QByteArray docx = testzip::make({{"word/document.xml", wordPart("document", "Tablo 1 2 3 4 5 6")}});
        QCOMPARE(extract(QStringLiteral("a.docx"), QString(), docx), QString());
    }

    // An entry that inflates far beyond its cap is cut there; the archive as a whole is capped
    // too. Tags make up the filler so the text stays small and only the markers show.
    void inflationIsBounded()
    {
        const qsizetype mib = 1 << 20;
        // The filler tag is four bytes long, so fill / 4 repeats give fill bytes. A last marker in
        // the result means the part was read to its end; a missing one means it was cut.
        auto part = [](const QString &first, qsizetype fill, const QString &last) {
            QByteArray xml = para(first);
            xml += QByteArray("<x/>").repeated(fill / 4);
            xml += para(last);
            return xml;
        };
        // 30 MiB read whole; 33 MiB cut at 32 MiB; then only 2 MiB are left of the 64 MiB.
        const QByteArray archive = testzip::make({{"word/document.xml", part("BIRINCI", 30 * mib, "BIRSON")},
                                                  {"word/header1.xml", part("IKINCI", 33 * mib, "IKISON")},
                                                  {"word/header2.xml", part("UCUNCU", 30 * mib, "UCSON")}});
        // The parts inflate to about 93 MiB, yet the packed file stays under 2 MiB, so its own
        // size gives no hint of what is inside.
        QVERIFY(archive.size() < 2 * mib);
        // The expected text depends on these two limits. If either changes, the filler sizes above
        // have to be worked out again.
        QCOMPARE(kMaxEntryBytes, 32 * mib);
        QCOMPARE(kMaxArchiveBytes, 64 * mib);
        QCOMPARE(extract(QStringLiteral("bomba.docx"), QString(), archive), QStringLiteral("BIRINCI\nBIRSON\n\nIKINCI\n\nUCUNCU"));
    }

    // Sizes declared in the archive are not trusted either way: a small one does not cut the
    // entry short, a huge one reserves nothing.
    void declaredSizesAreNotTrusted_data()
    {
        QTest::addColumn<quint32>("declared");
        QTest::newRow("too small") << quint32(100);
        QTest::newRow("2 GiB") << quint32(0x7FFFFFFF);
    }
    void declaredSizesAreNotTrusted()
    {
        QFETCH(quint32, declared);
        // The filler is 4 × 262,144 bytes, exactly 1 MiB, far from both declared sizes. The first
        // paragraph takes 36 bytes, so a reader that stopped at 100 would still find BAS but lose
        // SON.
        QByteArray archive = testzip::make({{"word/document.xml", para("BAS") + QByteArray("<x/>").repeated(1 << 18) + para("SON")}});
        // ZIP stores numbers with the low byte first, so 100 is written as 64 00 00 00 in
        // hexadecimal.
        auto put32 = [&archive](qsizetype at, quint32 v) {
            for (int i = 0; i < 4; ++i)
                archive[at + i] = char((v >> (8 * i)) & 0xff);
        };
        // The fixed offset 22 below holds only if the first local header starts at byte 0.
        QVERIFY(archive.startsWith("PK\x03\x04"));
        put32(22, declared); // local header: uncompressed size
        // The archive has one entry, so the first match is its central record. Both copies of the
        // size are overwritten, leaving the reader no correct one to fall back on.
        const qsizetype central = archive.indexOf("PK\x01\x02");
        QVERIFY(central > 0);
        put32(central + 24, declared); // central directory: uncompressed size
        QCOMPARE(extract(QStringLiteral("a.docx"), QString(), archive), QStringLiteral("BAS\nSON"));
    }

    // Text beyond the character limit: the reader stops after the entry that passed it.
    void stopsAfterCharacterLimit()
    {
        const QString words = QStringLiteral("kelime ").repeated(30'000); // 210,000 characters
        const QByteArray archive = testzip::make({{"ppt/slides/slide1.xml", slide(words)}, {"ppt/slides/slide2.xml", slide("SONRAKI")}});
        // office() returns the text before the final cut, which shows that the first slide is kept
        // whole even though it passes the limit. Only extract() shortens the result to exactly
        // kMaxChars.
        const QString text = office(QStringLiteral("pptx"), archive);
        QVERIFY(text.size() > kMaxChars);
        QVERIFY(!text.contains(QStringLiteral("SONRAKI")));
        QCOMPARE(extract(QStringLiteral("a.pptx"), QString(), archive).size(), kMaxChars);
    }

    void onlyFirstEntriesAreExamined()
    {
        QList<testzip::Entry> entries;
        // One filler fewer than the limit makes content.xml, appended last, the final entry still
        // examined. Inserting one more at the front pushes it just past the limit, and the result
        // becomes empty.
        for (int i = 0; i < kMaxZipEntries - 1; ++i)
            entries.append({QStringLiteral("d/%1").arg(i), {}, true});
        entries.append({"content.xml", odf("<text:p>Son girdi okunur</text:p>")});
        const QByteArray within = testzip::make(entries);
        QCOMPARE(extract(QStringLiteral("a.odt"), QString(), within), QStringLiteral("Son girdi okunur"));
        entries.insert(0, {QStringLiteral("d/extra"), {}, true});
        const QByteArray beyond = testzip::make(entries);
        QCOMPARE(extract(QStringLiteral("a.odt"), QString(), beyond), QString());
    }
};

QTEST_GUILESS_MAIN(TestAttachmentTextOffice)
#include "test_attachment_text_office.moc"
