#pragma once
// Word rules of the fast chunk-chain search's options: two tests that refuse
// a whole-span word which would swallow a syllable of a stronger neighbouring
// word, a penalty for a two-syllable chunk that contradicts the
// function-character reading of its syllables, the rank bonus from the
// provider's main lookup, the span's top weight and the compound-tail bonus
// at the key's end.
#include <cstdint>
#include <string>

#include "engine/chain/kx_chain_context.h"

namespace kx {

// One span of the fast option builder: syllables start .. start + length - 1.
struct TkxFastChunkSpan {
  TkxChunkChainSearchContext& sc;
  std::int32_t start = 0;
  std::int32_t length = 0;
  std::u16string key;            // syllable_span_key of the span
  std::int32_t probe_limit = 0;  // long_chain_probe_limit
  TkxCandidateList main_list;    // the provider's main lookup of key (keys of at most 6 syllables)
  std::int32_t top_weight_cache = kx_chain_missing_score;

  TkxFastChunkSpan(TkxChunkChainSearchContext& context, std::int32_t s, std::int32_t m);
};

// The head function character of the syllable, else its chunk character.
bool syllable_function_char(const TkxChunkChainSearchContext& sc, const std::u16string& syllable_text,
                            std::u16string& c);
// Simplified characters only, one code unit exactly, whatever the variant.
bool is_chunk_head_function_char(const std::u16string& text);
bool is_numeral_char(const std::u16string& text);
bool is_measure_char(const std::u16string& text);

// 42000 (to subtract) for a two-syllable word that differs from the reading
// of two function syllables or of a numeral and a measure syllable.
std::int32_t function_pair_mismatch_penalty(TkxFastChunkSpan& span, const std::u16string& text);
// Damped weight plus 384 per place above the probe limit of the word's
// position in the main list; the missing score when it is not there.
std::int32_t fast_main_lookup_rank_bonus(TkxFastChunkSpan& span, const std::u16string& text);
// Largest weight of a comment-free CJK entry of the span's length among the
// first probe-limit exact entries; computed once per span.
std::int32_t span_top_exact_weight(TkxFastChunkSpan& span);
// 0..1800 for a two-syllable word that ends the key and weighs a little less
// than the span's top word while the dictionary knows it as a compound tail.
std::int32_t compound_tail_bonus(TkxFastChunkSpan& span, const std::u16string& text, std::int32_t w);
bool fast_hides_next_strong_pair(TkxFastChunkSpan& span, const std::u16string& text, std::int32_t w);
bool fast_absorbs_tail_particle(TkxFastChunkSpan& span, const std::u16string& text, std::int32_t w);

}  // namespace kx
