#pragma once
#include "core/export.h"
#include "core/json_fwd.h"
#include "store/app_db.h"

#include <QList>

// The store's answers to the assistant's queries as its tools hand them to the model: objects with
// Turkish keys in a fixed order, times as local ISO text, long address lists and snippets clipped.

// The keys "baslangic", "toplam", "okunmamis", "onemli", "yanit_bekleyen", "kategoriler" (category
// to count) and "en_cok_yazanlar" (objects of "adres", "ad", "adet").
TOLVI_EXPORT Json agentStatsJson(const AgentStats &stats);

// The hits as an array, in their order, each an object with the keys id, hesap, klasor, kimden,
// kime, konu, tarih, ozet, kategori, onemli, yanit_bekliyor, okundu, ek_var. "kime" is clipped to
// 160 UTF-16 units; "ozet" is the AI's summary, else the snippet clipped to 240; a clipped text
// ends in "…".
TOLVI_EXPORT Json agentSearchJson(const QList<AgentSearchHit> &hits);
