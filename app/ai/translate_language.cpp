/*
 * Serves a fixed table of translation languages, each with its Turkish name in plain, dative and
 * ablative form. translateLanguage scans the table by code, and langName, langTo and langFrom go
 * through it, so the three share one lookup and one fallback. The table does not change once
 * built.
 */
#include "ai/translate_language.h"

const QList<TranslateLanguage> &translateLanguages()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; C++ guards this first initialization against concurrent callers. The case forms are
    // spelled out because the suffix follows vowel harmony: "Almancaya" but "Lehçeye".
    static const QList<TranslateLanguage> table{
        {QStringLiteral("tr"), QStringLiteral("Türkçe"), QStringLiteral("Türkçeye"), QStringLiteral("Türkçeden")},
        {QStringLiteral("en"), QStringLiteral("İngilizce"), QStringLiteral("İngilizceye"),
         QStringLiteral("İngilizceden")},
        {QStringLiteral("de"), QStringLiteral("Almanca"), QStringLiteral("Almancaya"), QStringLiteral("Almancadan")},
        {QStringLiteral("fr"), QStringLiteral("Fransızca"), QStringLiteral("Fransızcaya"),
         QStringLiteral("Fransızcadan")},
        {QStringLiteral("es"), QStringLiteral("İspanyolca"), QStringLiteral("İspanyolcaya"),
         QStringLiteral("İspanyolcadan")},
        {QStringLiteral("it"), QStringLiteral("İtalyanca"), QStringLiteral("İtalyancaya"),
         QStringLiteral("İtalyancadan")},
        {QStringLiteral("ru"), QStringLiteral("Rusça"), QStringLiteral("Rusçaya"), QStringLiteral("Rusçadan")},
        {QStringLiteral("ar"), QStringLiteral("Arapça"), QStringLiteral("Arapçaya"), QStringLiteral("Arapçadan")},
        {QStringLiteral("nl"), QStringLiteral("Hollandaca"), QStringLiteral("Hollandacaya"),
         QStringLiteral("Hollandacadan")},
        {QStringLiteral("pl"), QStringLiteral("Lehçe"), QStringLiteral("Lehçeye"), QStringLiteral("Lehçeden")},
        {QStringLiteral("pt"), QStringLiteral("Portekizce"), QStringLiteral("Portekizceye"),
         QStringLiteral("Portekizceden")},
        {QStringLiteral("zh"), QStringLiteral("Çince"), QStringLiteral("Çinceye"), QStringLiteral("Çinceden")},
        {QStringLiteral("ja"), QStringLiteral("Japonca"), QStringLiteral("Japoncaya"), QStringLiteral("Japoncadan")},
        {QStringLiteral("ko"), QStringLiteral("Korece"), QStringLiteral("Koreceye"), QStringLiteral("Koreceden")},
    };
    return table;
}

std::optional<TranslateLanguage> translateLanguage(const QString &code)
{
    for (const TranslateLanguage &row : translateLanguages()) {
        // The match is exact and case-sensitive: "de" finds a row, "DE" and "de-AT" do not.
        if (row.code == code)
            return row;
    }
    return std::nullopt;
}

QString langName(const QString &code)
{
    const auto row = translateLanguage(code);
    return row ? row->name : code;
}

QString langTo(const QString &code)
{
    const auto row = translateLanguage(code);
    // "de" has a row and gives "Almancaya"; "sv" has none and comes back as "sv".
    return row ? row->toForm : code;
}

QString langFrom(const QString &code)
{
    const auto row = translateLanguage(code);
    return row ? row->fromForm : code;
}
