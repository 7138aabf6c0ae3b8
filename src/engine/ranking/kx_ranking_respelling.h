#pragma once
// Homophone respellings of a good sentence by fixed grammatical rules: a
// medial de between an adverbial word and a verb written 地, a de before one
// of a few nouns written 的, yu after 否 or 通过 written 与, shang wei before
// a few verbs written 尚未; and, for a query ending in yi yang, 像 preferred
// to 想. The respelled copy of one of the first eight rows goes to the top.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

void respell_de_as_adverbial_di(const TkxRankingServices& e, TkxPageFrame& frame);
void respell_de_as_attributive_de(const TkxRankingServices& e, TkxPageFrame& frame);
void respell_yu_variant(const TkxRankingServices& e, TkxPageFrame& frame);
void respell_shang_wei_variant(const TkxRankingServices& e, TkxPageFrame& frame);
void prefer_xiang_before_yiyang(const TkxRankingServices& e, TkxPageFrame& frame);

// The characters from a on start an exact phrase: two exact two-character
// words, or one exact word of 4 or 3 characters.
bool exact_phrase_starts_at(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& chars,
                            std::int32_t a);

}  // namespace kx
