/*
 * Holds the section shown and the sections a search leaves, and computes the panel's sizes from
 * the window's. The constructor sets both without a signal, an empty search matching all sections.
 * Later changes come through select() and setSearch(); the latter recomputes the matches through
 * matchingSections() and may call select() in turn. An index anywhere here is a row of the
 * sections() table.
 */
#include "ui/settings/settings_dialog_view_model.h"

#include "core/fold.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

constexpr int kDialogEdge = 24;
constexpr int kDialogWidest = 1080;
constexpr int kDialogTallest = 720;
// From this window height on the panel is 720 high; a window of 760 leaves 20 above and below. One
// of 700 gives 700 - 2 * 24 = 652.
constexpr int kTallWindow = 760;
constexpr int kWideWindow = 960;

} // namespace

SettingsDialogViewModel::SettingsDialogViewModel(int tab, QObject *parent)
    : QObject(parent), index_(clampTab(tab)), matches_(matchingSections({}))
{
}

const QList<SettingsSectionEntry> &SettingsDialogViewModel::sections()
{
    // Row order is the tab index that callers pass and matches_ holds. The table must keep
    // kSectionCount rows, because matchingSections() reads that many with at().
    static const QList<SettingsSectionEntry> table{
        {QStringLiteral("Hesaplar"), QStringLiteral("alternate-email"),
         QStringLiteral("hesap parola şifre oturum giriş eposta mail gmail outlook yandex içe aktar pst devre dışı varsayılan gönderici oauth")},
        {QStringLiteral("İmzalar"), QStringLiteral("edit"), QStringLiteral("imza imzalar şablon html yasal uyarı logo")},
        {QStringLiteral("Tolvi AI"), QStringLiteral("sparkle"),
         QStringLiteral("yapay zeka ai asistan özet sınıflandırma kota gizlilik anahtar model")},
        {QStringLiteral("Bildirimler"), QStringLiteral("bell"), QStringLiteral("bildirim uyarı ses masaüstü rozet sessiz tepsi arka plan")},
        {QStringLiteral("Gönderici kuralları"), QStringLiteral("checklist"),
         QStringLiteral("kural müşteri vip önemsiz domain gönderici susturma")},
        {QStringLiteral("Genel"), QStringLiteral("tune"),
         QStringLiteral("genel yazma pencere tam ekran görünüm tema başlangıç güncelleme sürüm çeviri dil çevir varsayılan türkçe ingilizce")},
        {QStringLiteral("Klavye kısayolları"), QStringLiteral("keyboard"), QStringLiteral("kısayol klavye tuş ctrl f5 f1 palet komut")},
    };
    return table;
}

int SettingsDialogViewModel::clampTab(int tab)
{
    return std::clamp(tab, 0, kSectionCount - 1);
}

QList<int> SettingsDialogViewModel::matchingSections(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList tokens = foldText(text).split(blanks, Qt::SkipEmptyParts);
    QList<int> found;
    for (int i = 0; i < kSectionCount; ++i) {
        const SettingsSectionEntry &entry = sections().at(i);
        // The blank keeps a word from matching across the end of the title and the start of the
        // keywords.
        const QString haystack = foldText(QString(entry.title + QLatin1Char(' ') + entry.keywords));
        // Words match as substrings in any order, so "gmail oturum" finds only row 0. With no
        // tokens all_of is true and every row is found.
        if (std::all_of(tokens.begin(), tokens.end(), [&](const QString &token) { return haystack.contains(token); }))
            found.append(i);
    }
    return found;
}

QSize SettingsDialogViewModel::maximumSize(QSize window)
{
    const int width = std::min(kDialogWidest, window.width() - 2 * kDialogEdge);
    const int height = window.height() >= kTallWindow ? kDialogTallest : window.height() - 2 * kDialogEdge;
    return {std::max(0, width), std::max(0, height)};
}

int SettingsDialogViewModel::navigationWidth(int windowWidth)
{
    return windowWidth >= kWideWindow ? 240 : 200;
}

void SettingsDialogViewModel::select(int index)
{
    index = clampTab(index);
    if (index == index_)
        return;
    index_ = index;
    Q_EMIT indexChanged(index_);
}

void SettingsDialogViewModel::setSearch(const QString &text)
{
    search_ = text;
    const QList<int> found = matchingSections(text);
    // Announced before select() below, so a listener to indexChanged already finds the new
    // matches.
    if (found != matches_) {
        matches_ = found;
        Q_EMIT matchesChanged();
    }
    if (!matches_.isEmpty() && !matches_.contains(index_))
        select(matches_.first());
}
