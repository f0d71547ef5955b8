/*
 * Decides whether a file needs the user's consent before it is opened, and words that question.
 * isRiskyToOpen asks the name first, then the execute permission, then the first kSniffBytes of
 * content, and stops at the first hit. The name checks work on what neutralName leaves, with
 * trailing dots and blanks cut. Apart from a constant table of extensions, the functions share no
 * state.
 */
#include "platform/risky_file.h"

#include "core/neutral_name.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <array>

namespace {

// Entries must be lower case and without a dot, because visibleExtension produces that form and
// the lookup is exact.
const QSet<QString> &riskyExtensions()
{
    static const QSet<QString> set{
        // programs, installers and scripts
        QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"), QStringLiteral("cmd"),
        QStringLiteral("msi"), QStringLiteral("msp"), QStringLiteral("scr"), QStringLiteral("pif"),
        QStringLiteral("vbs"), QStringLiteral("vbe"), QStringLiteral("js"), QStringLiteral("jse"),
        QStringLiteral("wsf"), QStringLiteral("wsh"), QStringLiteral("wsc"), QStringLiteral("sct"),
        QStringLiteral("ps1"), QStringLiteral("psm1"), QStringLiteral("hta"), QStringLiteral("cpl"),
        QStringLiteral("jar"), QStringLiteral("jnlp"), QStringLiteral("lnk"), QStringLiteral("reg"),
        QStringLiteral("msc"), QStringLiteral("inf"), QStringLiteral("scf"), QStringLiteral("url"),
        QStringLiteral("application"), QStringLiteral("gadget"), QStringLiteral("settingcontent-ms"),
        QStringLiteral("msix"), QStringLiteral("msixbundle"), QStringLiteral("appx"), QStringLiteral("appxbundle"),
        QStringLiteral("xll"), QStringLiteral("chm"), QStringLiteral("one"),
        QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("run"), QStringLiteral("desktop"),
        QStringLiteral("appimage"), QStringLiteral("py"), QStringLiteral("pyw"), QStringLiteral("pl"),
        QStringLiteral("rb"), QStringLiteral("php"), QStringLiteral("mjs"), QStringLiteral("ps1xml"),
        QStringLiteral("appinstaller"), QStringLiteral("library-ms"),
        // Linux packages, which the desktop hands to its installer
        QStringLiteral("deb"), QStringLiteral("rpm"), QStringLiteral("flatpak"), QStringLiteral("flatpakref"),
        QStringLiteral("snap"),
        // disk images, which mount and show their programs as files
        QStringLiteral("iso"), QStringLiteral("img"), QStringLiteral("vhd"), QStringLiteral("vhdx"),
        // Office files with macros
        QStringLiteral("docm"), QStringLiteral("dotm"), QStringLiteral("xlsm"), QStringLiteral("xlam"),
        QStringLiteral("pptm"), QStringLiteral("ppam"),
        // web pages and pictures that carry script, opened by the browser from a local file
        QStringLiteral("htm"), QStringLiteral("html"), QStringLiteral("xhtml"), QStringLiteral("shtml"),
        QStringLiteral("mht"), QStringLiteral("mhtml"), QStringLiteral("svg"), QStringLiteral("svgz"),
    };
    return set;
}

// Bytes are compared as unsigned char: where plain char is signed, a byte such as 0xFE would read
// as negative and not match.
bool startsWith(QByteArrayView head, std::initializer_list<unsigned char> magic)
{
    if (head.size() < qsizetype(magic.size()))
        return false;
    qsizetype i = 0;
    for (const unsigned char byte : magic)
        if (static_cast<unsigned char>(head[i++]) != byte)
            return false;
    return true;
}

// The start of the file in lower-case ASCII with the NUL bytes of UTF-16 text and a byte-order
// mark left out, so markup is found in either encoding.
QByteArray markupProbe(QByteArrayView head)
{
    QByteArray out;
    out.reserve(head.size());
    for (const char c : head) {
        const auto byte = static_cast<unsigned char>(c);
        // The bytes FF FE 3C 00 53 00 give "<s": the mark goes as non-ASCII, the zeros as UTF-16
        // padding.
        if (byte == 0 || byte >= 0x80)
            continue;
        out.append(char(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte));
    }
    return out;
}

} // namespace

// Cuts at the end only: "a.exe. ." becomes "a.exe", and a text of nothing but dots and blanks
// becomes empty.
QString withoutTrailingDotsAndBlanks(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && (text.at(end - 1) == u'.' || text.at(end - 1).isSpace()))
        --end;
    text.truncate(end);
    return text;
}

QString visibleExtension(const QString &name)
{
    const QString shown = withoutTrailingDotsAndBlanks(neutralName(name));
    const qsizetype slash = std::max(shown.lastIndexOf(u'/'), shown.lastIndexOf(u'\\'));
    const qsizetype dot = shown.lastIndexOf(u'.');
    // A dot before the last separator belongs to a folder: "dir.d/readme" has its dot at 3 and
    // slash at 5, so no extension. Without a separator slash is -1 and even a leading dot counts,
    // so ".sh" gives "sh".
    if (dot < 0 || dot < slash)
        return {};
    return shown.sliced(dot + 1).trimmed().toLower();
}

bool hasHiddenExtension(const QString &name)
{
    const QString shown = withoutTrailingDotsAndBlanks(neutralName(name));
    const qsizetype slash = std::max(shown.lastIndexOf(u'/'), shown.lastIndexOf(u'\\'));
    const qsizetype dot = shown.lastIndexOf(u'.');
    if (dot < 0 || dot < slash)
        return false;
    // Counts the units between the last separator and the dot: "dir/ab.txt" has them at 3 and 6,
    // which gives 6 - 4 = 2.
    if (dot - (slash + 1) > kShownNameUnits)
        return true;
    // Blanks before the extension push it out of sight as well.
    qsizetype blanks = 0;
    for (qsizetype i = slash + 1; i < dot; ++i) {
        // Only an unbroken run counts, anywhere before the dot; in "a b c.txt" the count falls
        // back to 0 at each letter and never passes 1.
        blanks = shown.at(i).isSpace() ? blanks + 1 : 0;
        if (blanks >= kHidingBlanks)
            return true;
    }
    return false;
}

// A hidden extension is enough by itself, even a harmless one, since the user cannot see what kind
// of file it is.
bool hasRiskyName(const QString &name)
{
    return riskyExtensions().contains(visibleExtension(name)) || hasHiddenExtension(name);
}

bool looksExecutable(QByteArrayView head)
{
    // Callers may pass more than is examined; the min is needed because first() must not be asked
    // for more bytes than the view holds.
    head = head.first(std::min(head.size(), kSniffBytes));
    if (startsWith(head, {'M', 'Z'}) || startsWith(head, {0x7F, 'E', 'L', 'F'}) || startsWith(head, {'#', '!'}))
        return true;
    // Mach-O, both byte orders and word sizes, and universal binaries (also Java classes).
    for (const auto &magic : std::array<std::array<unsigned char, 4>, 5>{{{0xFE, 0xED, 0xFA, 0xCE},
                                                                          {0xFE, 0xED, 0xFA, 0xCF},
                                                                          {0xCE, 0xFA, 0xED, 0xFE},
                                                                          {0xCF, 0xFA, 0xED, 0xFE},
                                                                          {0xCA, 0xFE, 0xBA, 0xBE}}})
        if (startsWith(head, {magic[0], magic[1], magic[2], magic[3]}))
            return true;
    const QByteArray probe = markupProbe(head);
    // Unlike the magic bytes above, these may stand anywhere in the probe, since blanks, comments
    // or an XML declaration can precede the first tag. Plain text that quotes such a tag is
    // therefore flagged too. Markers must be lower case to match the probe.
    for (const char *marker : {"<!doctype html", "<html", "<head", "<body", "<script", "<svg", "<iframe"})
        if (probe.contains(marker))
            return true;
    return false;
}

bool isRiskyToOpen(const QString &file)
{
    const QFileInfo info(file);
    if (hasRiskyName(info.fileName()))
        return true;
    // Folders and missing paths end here, but a risky name has already been reported by then,
    // whether or not the file exists.
    if (!info.isFile())
        return false;
    if (info.isExecutable())
        return true;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return looksExecutable(f.read(kSniffBytes));
}

// Names the file without its folder; DesktopOpener shows the text as plain text, so markup in a
// name appears literally.
QString riskyOpenText(const QString &file)
{
    return QStringLiteral("\"%1\" bir program ya da betik olabilir ve açılınca bilgisayarınızda çalışabilir. "
                          "Yalnız güvendiğiniz bir gönderenden geldiyse açın.")
        .arg(isolatedName(QFileInfo(file).fileName()));
}
