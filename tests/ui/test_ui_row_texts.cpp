// The texts of the message list's rows laid out once: a kept line draws the pixels drawText
// draws (fonts, alignments, clipping, line breaks, other resolutions), and a delegate that
// painted a row before paints it as a new delegate does after its text, width, font or theme
// changed.
#include "ui/list/mail_list_model.h"
#include "ui/list/mail_row_delegate.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/laid_out_line.h"

#include <QPainter>
#include <QStyleOptionViewItem>
#include <QtTest>
#include <functional>

namespace {

// Gives a canvas whose resolution text layout can read. QImage stores dots per metre, so 96 dpi
// becomes 96 / 0.0254 = 3779.5, rounded to 3780, which reads back as 96.
QImage blank(QSize size, int dpi)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; without the fill, two equal drawings could compare
    // as different.
    image.fill(Qt::white);
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

struct LineCase {
    QString text;
    QFont font;
    QRectF rect;
    int flags;
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

// What painter does with the case's font, pen and direction set.
QImage painted(const LineCase &c, int dpi, const QColor &pen, const std::function<void(QPainter &)> &paint)
{
    // The rects of the table reach x = 254 and y = 38 at most, so the canvas holds them all and
    // leaves a margin where text drawn past its rect shows up.
    QImage image = blank(QSize(260, 40), dpi);
    QPainter painter(&image);
    painter.setLayoutDirection(c.direction);
    painter.setFont(c.font);
    painter.setPen(pen);
    paint(painter);
    return image;
}

// The id stays the caller's choice, so a test can swap the content of a row while its id remains
// the same.
ListRow mailListRow(qint64 id, const QString &subject, bool unread, const QString &sender = QStringLiteral("Ayşe Yılmaz"))
{
    ListRow row;
    row.mail.id = id;
    row.mail.sender = sender;
    row.mail.subject = subject;
    row.mail.preview = QStringLiteral("Merhaba, geçen hafta gönderdiğiniz teklifte birim fiyatları güncelledik. Ekteki dosyada yeni "
                                      "koşulları bulabilirsiniz; onayınızı bekliyoruz.");
    // One hour ago, read from the clock at each call. Images are compared only between paints of
    // the same model content, so rows built at different moments do no harm.
    row.mail.date = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
    row.mail.unread = unread;
    row.mail.hasAttachments = true;
    row.mail.category = MailCategory::customer;
    return row;
}

} // namespace

class TestUiRowTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test does not run a slot ending in _data as a test; it calls it first to fill the table,
    // then runs the matching slot once per row.
    void keptLineDrawsAsDrawText_data();
    void keptLineDrawsAsDrawText();
    void warmDelegatePaintsAsAFreshOne();
};

void TestUiRowTexts::keptLineDrawsAsDrawText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<int>("flags");
    // Kept as an int, as the flags are: a streamed value must have exactly the type its column
    // declares, hence the int constants and casts below.
    QTest::addColumn<int>("direction");
    const QFont body = Theme::font(14, 600);
    const QFont small = Theme::font(12);
    const int line = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    const int ltr = Qt::LeftToRight;
    QTest::newRow("turkish") << QStringLiteral("Şule Demir – Fatura ödeme hatırlatması ığüşöç") << body << QRectF(4, 6, 250, 20) << line << ltr;
    QTest::newRow("fractional rect") << QStringLiteral("Haftalık ekip toplantısı") << small << QRectF(3.5, 7.25, 200.5, 17.5) << line << ltr;
    QTest::newRow("clipped: wider") << QStringLiteral("Bu haftanın öne çıkanları: e-posta kampanyalarında yeni dönem") << body
                                    << QRectF(4, 6, 120, 20) << line << ltr;
    // The rect covers only y = 10 to 19, too low for the whole glyphs, so they are cut vertically.
    QTest::newRow("clipped: lower") << QStringLiteral("Gönderiniz dağıtıma çıktı") << body << QRectF(4, 10, 250, 9) << line << ltr;
    QTest::newRow("right, not clipped") << QStringLiteral("14:07") << small << QRectF(200, 6, 30, 20)
                                        << int(Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip) << ltr;
    // The text is wider than its 20 pixels, and TextDontClip lets it spill out of the rect instead
    // of being cut.
    QTest::newRow("right, wider than the rect") << QStringLiteral("17 Ara 2026") << small << QRectF(200, 6, 20, 20)
                                                << int(Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip) << ltr;
    QTest::newRow("centred") << QStringLiteral("AY") << body << QRectF(10, 2, 36, 36) << int(Qt::AlignCenter) << ltr;
    QTest::newRow("top and bottom") << QStringLiteral("Yanıt bekliyor") << small << QRectF(4, 2, 200, 36)
                                    << int(Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine) << ltr;
    // TextSingleLine turns breaks and tabs into spaces, so all the words must stay on one line.
    QTest::newRow("breaks and tabs on one line") << QStringLiteral("Satır\nbir\r\niki\tüç") << body << QRectF(4, 6, 250, 20) << line << ltr;
    // Whether trailing spaces count towards the width decides where right-aligned text starts.
    QTest::newRow("trailing spaces, right") << QStringLiteral("Dün   ") << small << QRectF(100, 6, 120, 20)
                                            << int(Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine) << ltr;
    QTest::newRow("right-to-left words in a line") << QStringLiteral("Teklif: عرض السعر الجديد 2026") << body << QRectF(4, 6, 250, 20)
                                                   << line << ltr;
    QTest::newRow("line separator") << (QStringLiteral("bir") + QChar(QChar::LineSeparator) + QStringLiteral("iki")) << body
                                    << QRectF(4, 2, 250, 36) << line << ltr;
    // U+009C separates variants of one text, longest first; drawText moves on to the next when one
    // does not fit, here in a width of 60.
    QTest::newRow("length variants") << (QStringLiteral("Uzun bir başlık metni") + QChar(0x9c) + QStringLiteral("Kısa")) << body
                                     << QRectF(4, 6, 60, 20) << line << ltr;
    // Without TextSingleLine the newline really breaks, and the two lines are centred together as
    // a block.
    QTest::newRow("several lines") << QStringLiteral("bir\niki") << small << QRectF(4, 2, 250, 36) << int(Qt::AlignLeft | Qt::AlignVCenter)
                                   << ltr;
    // In a right-to-left layout AlignLeft is mirrored, so the text ends at the right edge, x =
    // 254.
    QTest::newRow("right-to-left layout") << QStringLiteral("Sözleşme taslağı") << body << QRectF(4, 6, 250, 20) << line
                                          << int(Qt::RightToLeft);
    QTest::newRow("empty") << QString() << body << QRectF(4, 6, 250, 20) << line << ltr;
}

// Drawn once, drawn again from what was kept, in another colour and at another resolution: each
// time the pixels of drawText.
void TestUiRowTexts::keptLineDrawsAsDrawText()
{
    QFETCH(QString, text);
    QFETCH(QFont, font);
    QFETCH(QRectF, rect);
    QFETCH(int, flags);
    QFETCH(int, direction);
    const LineCase c{text, font, rect, flags, Qt::LayoutDirection(direction)};
    // Lives across the three passes: the second must take the new pen although the text was laid
    // out before, and the third must not reuse measurements that hold only at 96 dpi.
    LaidOutLine kept;
    for (const auto &[dpi, pen] : {std::pair{96, QColor(Qt::black)}, std::pair{96, QColor(20, 90, 200)}, std::pair{144, QColor(Qt::black)}}) {
        const QImage want = painted(c, dpi, pen, [&](QPainter &p) { p.drawText(rect, flags, text); });
        const QImage got = painted(c, dpi, pen, [&](QPainter &p) { kept.draw(p, rect, flags, text); });
        QVERIFY2(got == want, qPrintable(QStringLiteral("at %1 dpi in %2").arg(dpi).arg(pen.name())));
    }
}

// One delegate paints a row through a series of changes; after each a new delegate paints the
// row too, from nothing kept, and the two images are the same.
void TestUiRowTexts::warmDelegatePaintsAsAFreshOne()
{
    MailListModel model;
    ListRow group;
    group.group = QStringLiteral("Bugün");
    model.setRows({group, mailListRow(1, QStringLiteral("Teklif revizyonu – Mart siparişi"), true)});
    // Never shown; it only carries the theme, which reaches the delegate through option.widget.
    QWidget window;
    applyTheme(&window, buildTheme(Brightness::light));
    MailRowDelegate warm;
    int width = 440;
    // Captures by reference, so each call sees the model, width and theme as the last change left
    // them.
    const auto paintRows = [&](const MailRowDelegate &delegate) {
        QImage image = blank(QSize(width, 150), 96);
        QPainter painter(&image);
        int y = 0;
        for (int r = 0; r < model.rowCount(); ++r) {
            QStyleOptionViewItem option;
            option.widget = &window;
            // The height of 1 is a placeholder: sizeHint gets the row's width first, and its
            // answer then sets the real height and the top of the next row.
            option.rect = QRect(0, y, width, 1);
            option.rect.setHeight(delegate.sizeHint(option, model.index(r)).height());
            delegate.paint(&painter, option, model.index(r));
            y += option.rect.height();
        }
        return image;
    };
    // The changes add up, so their order matters: after "narrower" every later step paints at 240,
    // and after "dark theme" every later one is dark.
    const std::pair<const char *, std::function<void()>> changes[] = {
        {"first paint", [] {}},
        {"another subject", [&] { model.setRows({group, mailListRow(1, QStringLiteral("Sözleşme taslağı, üçüncü madde"), true)}); }},
        {"another sender and chip", [&] {
             // Still id 1, so a delegate that recognised kept texts by the id alone would paint
             // the old sender.
             ListRow row = mailListRow(1, QStringLiteral("Sözleşme taslağı, üçüncü madde"), true, QStringLiteral("Gökhan Arslan"));
             row.mail.category = MailCategory::supplier;
             row.mail.awaitingReply = true;
             model.setRows({group, row});
         }},
        {"read: lighter fonts", [&] { model.setRows({group, mailListRow(1, QStringLiteral("Sözleşme taslağı, üçüncü madde"), false)}); }},
        {"narrower", [&] { width = 240; }},
        {"dark theme", [&] { applyTheme(&window, buildTheme(Brightness::dark)); }},
        {"compact", [&] { model.setCompact(true); }},
        {"searching", [&] {
             model.setCompact(false);
             ListRow row = mailListRow(1, QStringLiteral("Sözleşme taslağı"), false);
             row.mail.place = QStringLiteral("ben@ornekfirma.com.tr · Gelen Kutusu");
             model.setSearching(true);
             // The group row is gone, so the mail moves from row 1 to row 0, where the delegate
             // painted a header before.
             model.setRows({row});
         }},
    };
    for (const auto &[name, change] : changes) {
        change();
        // The warm delegate still holds what earlier steps left, so a stale text or width would
        // show here. Its second paint checks reuse with nothing changed; the new delegate's paint
        // then gives the reference.
        const QImage before = paintRows(warm);
        QVERIFY2(paintRows(warm) == before, name);
        const MailRowDelegate fresh;
        QVERIFY2(paintRows(fresh) == before, name);
    }
}

QTEST_MAIN(TestUiRowTexts)
#include "test_ui_row_texts.moc"
