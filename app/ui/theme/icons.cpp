/*
 * Draws the application's icons as glyphs of one icon font, coloured by the caller. A name is
 * mapped to a codepoint, and paintIcon draws that character centred in a rectangle. The QIcon
 * makers wrap the same drawing in an icon engine, which renders at the size asked for and keeps
 * finished pixmaps in Qt's shared cache. The font is registered on the first request for its
 * family name, so the application object must exist by then.
 */
#include "ui/theme/icons.h"

#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

namespace {

// Our names beside the font's own (the model's icon keys come first).
const QHash<QString, char32_t> &codepoints()
{
    // Built once, on first use. A name may stand in more than one group; the hash keeps the last
    // entry for it, so a changed codepoint has to be changed in each. Different names may share a
    // glyph, as "folder" and "move-to-folder" do. The values lie in Unicode's private use area,
    // where a character has a meaning only in the font that defines it.
    static const QHash<QString, char32_t> map{
        // model keys (categories and smart views)
        {QStringLiteral("handshake"), 0xebcb},
        {QStringLiteral("building"), 0xe0af},
        {QStringLiteral("truck"), 0xe558},
        {QStringLiteral("newspaper"), 0xeb81},
        {QStringLiteral("bell"), 0xe7f4},
        {QStringLiteral("label"), 0xe892},
        {QStringLiteral("help"), 0xe8fd},
        {QStringLiteral("priority"), 0xe645},
        {QStringLiteral("reply"), 0xe15e},
        {QStringLiteral("inbox"), 0xe156},
        {QStringLiteral("pause-circle"), 0xe035},
        {QStringLiteral("open-in-new"), 0xe89e},
        {QStringLiteral("fullscreen"), 0xe5d0},
        {QStringLiteral("fullscreen-exit"), 0xe5d1},
        {QStringLiteral("flag"), 0xe153},
        // the insight card and its translation
        {QStringLiteral("translate"), 0xe8e2},
        {QStringLiteral("tune"), 0xe429},
        {QStringLiteral("star"), 0xe838},
        {QStringLiteral("volume-off"), 0xe04f},
        {QStringLiteral("volume-up"), 0xe050},
        {QStringLiteral("play-arrow"), 0xe037},
        {QStringLiteral("schedule"), 0xe8b5},
        {QStringLiteral("short-text"), 0xe261},
        {QStringLiteral("copy"), 0xe14d},
        {QStringLiteral("refresh"), 0xe5d5},
        {QStringLiteral("system-update"), 0xe923},
        {QStringLiteral("arrow-drop-down"), 0xe5c5},
        // the screens' own
        {QStringLiteral("flag-outline"), 0xe16e},
        {QStringLiteral("star-outline"), 0xe83a},
        {QStringLiteral("fullscreen"), 0xe5d0},
        {QStringLiteral("web-asset"), 0xe069},
        {QStringLiteral("attach"), 0xe226},
        {QStringLiteral("mail-unread"), 0xf18a},
        {QStringLiteral("mail-read"), 0xe151},
        {QStringLiteral("delete"), 0xe872},
        {QStringLiteral("checklist"), 0xe6b1},
        {QStringLiteral("deselect"), 0xebb6},
        {QStringLiteral("close"), 0xe5cd},
        {QStringLiteral("search-off"), 0xea76},
        {QStringLiteral("folder-open"), 0xe2c8},
        {QStringLiteral("sparkle"), 0xe65f},
        {QStringLiteral("density-comfortable"), 0xe8e9},
        {QStringLiteral("density-compact"), 0xe8ee},
        {QStringLiteral("check"), 0xe5ca},
        {QStringLiteral("check-box"), 0xe834},
        {QStringLiteral("check-box-blank"), 0xe835},
        {QStringLiteral("sync"), 0xe627},
        // the assistant panel
        {QStringLiteral("search"), 0xe8b6},
        {QStringLiteral("mail"), 0xe158},
        {QStringLiteral("edit-note"), 0xe745},
        {QStringLiteral("send"), 0xe163},
        {QStringLiteral("schedule-send"), 0xea0a},
        {QStringLiteral("open-in-new"), 0xe89e},
        {QStringLiteral("fullscreen"), 0xe5d0},
        {QStringLiteral("fullscreen-exit"), 0xe5d1},
        {QStringLiteral("stop-circle"), 0xef71},
        {QStringLiteral("delete-sweep"), 0xe16c},
        // the reading pane
        {QStringLiteral("reply-all"), 0xe15f},
        {QStringLiteral("forward"), 0xe154},
        {QStringLiteral("open-in-browser"), 0xe89d},
        {QStringLiteral("move-to-folder"), 0xe2c7},
        {QStringLiteral("archive"), 0xe149},
        {QStringLiteral("more-vert"), 0xe5d4},
        {QStringLiteral("image"), 0xe3f4},
        {QStringLiteral("forum"), 0xe0bf},
        {QStringLiteral("expand-more"), 0xe5cf},
        {QStringLiteral("expand-less"), 0xe5ce},
        {QStringLiteral("download"), 0xe2c4},
        {QStringLiteral("person-add"), 0xe7fe},
        {QStringLiteral("file"), 0xe24d},
        {QStringLiteral("pdf"), 0xe415},
        {QStringLiteral("spreadsheet"), 0xe3ec},
        {QStringLiteral("document"), 0xe873},
        {QStringLiteral("warning"), 0xe002},
        // the main window: sidebar and command palette
        {QStringLiteral("menu-open"), 0xe9bd},
        {QStringLiteral("menu"), 0xe5d2},
        {QStringLiteral("edit"), 0xe3c9},
        {QStringLiteral("contacts"), 0xe0ba},
        {QStringLiteral("settings"), 0xe8b8},
        {QStringLiteral("keyboard"), 0xe312},
        {QStringLiteral("chevron-right"), 0xe5cc},
        {QStringLiteral("inventory"), 0xe1a1},
        {QStringLiteral("folder"), 0xe2c7},
        {QStringLiteral("report"), 0xe160},
        // the bars and the welcome screen
        {QStringLiteral("bolt"), 0xea0b},
        {QStringLiteral("check-circle"), 0xe86c},
        {QStringLiteral("error"), 0xe000},
        {QStringLiteral("error-outline"), 0xe001},
        {QStringLiteral("move-to-inbox"), 0xe168},
        {QStringLiteral("add"), 0xe145},
        {QStringLiteral("upload-file"), 0xe9fc},
        // the rich-text toolbar
        {QStringLiteral("undo"), 0xe166},
        {QStringLiteral("redo"), 0xe15a},
        {QStringLiteral("format-size"), 0xe245},
        {QStringLiteral("format-bold"), 0xe238},
        {QStringLiteral("format-italic"), 0xe23f},
        {QStringLiteral("format-underlined"), 0xe249},
        {QStringLiteral("format-strikethrough"), 0xe246},
        {QStringLiteral("format-color-text"), 0xe23c},
        {QStringLiteral("format-color-fill"), 0xe23a},
        {QStringLiteral("format-clear"), 0xe239},
        {QStringLiteral("format-align-left"), 0xe236},
        {QStringLiteral("format-align-center"), 0xe234},
        {QStringLiteral("format-align-right"), 0xe237},
        {QStringLiteral("title"), 0xe264},
        {QStringLiteral("format-list-numbered"), 0xe242},
        {QStringLiteral("format-list-bulleted"), 0xe241},
        {QStringLiteral("format-quote"), 0xe244},
        {QStringLiteral("format-indent-increase"), 0xe23e},
        {QStringLiteral("format-indent-decrease"), 0xe23d},
        {QStringLiteral("link"), 0xe157},
        // the account wizard
        {QStringLiteral("arrow-back"), 0xe5c4},
        {QStringLiteral("info"), 0xe88e},
        {QStringLiteral("lock"), 0xe897},
        {QStringLiteral("visibility"), 0xe8f4},
        {QStringLiteral("visibility-off"), 0xe8f5},
        {QStringLiteral("alternate-email"), 0xe0e6},
        {QStringLiteral("badge"), 0xea67},
        {QStringLiteral("key"), 0xe73c},
        {QStringLiteral("login"), 0xea77},
        {QStringLiteral("paste"), 0xe14f},
        {QStringLiteral("person"), 0xe7fd},
        {QStringLiteral("radio-unchecked"), 0xe836},
        // the signature designer
        {QStringLiteral("radio-checked"), 0xe837},
        {QStringLiteral("dashboard"), 0xe871},
        {QStringLiteral("note"), 0xe06f},
        {QStringLiteral("code"), 0xe86f},
        {QStringLiteral("call"), 0xe0b0},
        {QStringLiteral("share"), 0xe80d},
        {QStringLiteral("gavel"), 0xe90e},
        {QStringLiteral("add-photo"), 0xe43e},
        {QStringLiteral("tolvi"), 0xe0af},
        {QStringLiteral("gmail"), 0xe158},
        {QStringLiteral("outlook"), 0xe156},
        {QStringLiteral("yandex"), 0xe0be},
        {QStringLiteral("server"), 0xe875},
    };
    return map;
}

QFont iconFont(qreal pixelSize)
{
    QFont font(iconFontFamily());
    // Qt refuses a pixel size of 0 or less, so a tiny rectangle still gets 1; 15.6 becomes 16.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    // Without merging, Qt does not take a missing glyph from another font, where the same private
    // codepoint could be a different picture.
    font.setStyleStrategy(QFont::NoFontMerging);
    // Hinting would shift the outlines to the pixel grid and bend the shapes at small sizes.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Renders one named glyph for a QIcon at whatever size is asked for. The colour is fixed when the
// engine is made, so an icon that follows the theme has to be made anew when the theme changes.
class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(QString name, QColor color, bool atLeft = false) : name_(std::move(name)), color_(std::move(color)), atLeft_(atLeft) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = color_;
        // Scales the colour's own alpha instead of replacing it: an opaque colour goes to 0.38,
        // one at half alpha to 0.19. The other modes are drawn alike.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.38f);
        // At the left: a square of the rect's height, the width beyond it left empty.
        paintIcon(*painter, atLeft_ ? QRect(rect.topLeft(), QSize(rect.height(), rect.height())) : rect, name_, color);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // The key must name everything that changes the picture, or one icon would be served for
        // another. The on/off state is left out because paint ignores it. "check" in opaque black
        // at 16 by 16, normal mode and centred, gives "tolvi-icon:check:#ff000000:16x16:0:0".
        const QString key = QStringLiteral("tolvi-icon:%1:%2:%3x%4:%5:%6")
                                .arg(name_, color_.name(QColor::HexArgb))
                                .arg(size.width())
                                .arg(size.height())
                                .arg(int(mode))
                                .arg(int(atLeft_));
        QPixmap pm;
        // The cache has a size limit and may discard entries, so a miss is normal and just draws
        // the glyph again.
        if (QPixmapCache::find(key, &pm))
            return pm;
        pm = QPixmap(size);
        // A new pixmap's content is undefined until filled; transparency lets the background show
        // around the glyph.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        // Ended before the pixmap is shared with the cache, so that no painter is still active on
        // it.
        p.end();
        QPixmapCache::insert(key, pm);
        return pm;
    }

    // QIcon clones its engine when a shared icon is about to be changed; a field added to the
    // class has to be passed on here too, or the copy would draw differently.
    QIconEngine *clone() const override { return new GlyphIconEngine(name_, color_, atLeft_); }
    QString key() const override { return QStringLiteral("tolvi-glyph"); }
    QString iconName() override { return name_; }

private:
    QString name_;
    QColor color_;
    bool atLeft_;
};

} // namespace

char32_t iconCodepoint(const QString &name)
{
    // 0 stands for an unknown name, and paintIcon then draws nothing.
    return codepoints().value(name, 0);
}

QString iconFontFamily()
{
    // The font comes with the library (a resource built from the Debian package's file), so
    // every machine draws the same icons.
    static const QString family = [] {
        // When the font cannot be loaded the id is -1 and the family list is empty; the fallback
        // name then works only where a font of that name is installed. The static keeps the
        // result, so the font is registered once and a failure is not retried.
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/tolvi/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return family;
}

void paintIcon(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color)
{
    const char32_t code = iconCodepoint(name);
    // An unknown name or an empty rectangle leaves the painter untouched.
    if (!code || rect.isEmpty())
        return;
    // The font, pen and render hint set below belong to this glyph alone; restore gives the
    // caller's painter back as it was.
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The shorter side sets the size, so the glyph fits a rectangle of any shape: in 24 by 16 it
    // is 16 px, centred in the width.
    painter.setFont(iconFont(qMin(rect.width(), rect.height())));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString::fromUcs4(&code, 1));
    painter.restore();
}

QIcon themeIcon(const QString &name, const QColor &color)
{
    // QIcon takes ownership of the engine, so nothing here deletes it.
    return QIcon(new GlyphIconEngine(name, color));
}

QIcon themeIconBesideText(const QString &name, const QColor &color)
{
    // Meant to be used with iconBesideTextSize as the icon size: the glyph takes the square at the
    // left and the extra width stays empty as a gap before the text.
    return QIcon(new GlyphIconEngine(name, color, true));
}

QSize iconBesideTextSize(int glyph)
{
    // The height is the glyph's size and the engine draws a square of that height, so for a glyph
    // of 16 the square is 16 by 16 and exactly kIconTextGap pixels remain beside it.
    return {glyph + kIconTextGap, glyph};
}
