#pragma once
// Context and session evidence of the segment-path lattice: what the session
// chose for a span's pinyin, the context pairs and phrase contexts after the
// previous segments, the popularity of the text across the junction, and
// whether the previous segment and the new one form one dictionary entry.
#include <cstdint>
#include <string>

#include "engine/solvers/kx_solvers_lattice_state.h"

namespace kx {

// Keyed by query_choice_key (session_query_choice_key) of the normalised
// span pinyin and the text.
std::int32_t session_span_choice_bonus(TkxSegmentPathLatticeContext& lc, const std::u16string& span_pinyin,
                                       const std::u16string& text);
bool is_session_latest_text(TkxSegmentPathLatticeContext& lc, const std::u16string& span_pinyin,
                            const std::u16string& text);
// context_pair_bonus of the lattice: the segment builder's, which reads the
// same pair memory and provider bonus.
std::int32_t lattice_context_pair_bonus(TkxSegmentPathLatticeContext& lc, const std::u16string& prev_text,
                                        const std::u16string& text);
std::int32_t junction_prefix_popularity_bonus(TkxSegmentPathLatticeContext& lc, const std::u16string& prev_prev_text,
                                              const std::u16string& prev_text, const std::u16string& text);
std::int32_t lattice_context_bonus(TkxSegmentPathLatticeContext& lc, const std::u16string& prev_prev_text,
                                   const std::u16string& prev_text, const std::u16string& text);
// The same, read once per run for each three texts (kept in lc.context_bonus).
std::int32_t lattice_context_bonus_once(TkxSegmentPathLatticeContext& lc, const std::u16string& prev_prev_text,
                                        const std::u16string& prev_text, const std::u16string& text);
// Cached per run, zeros included.
std::int32_t previous_pinyin_pair_bonus(TkxSegmentPathLatticeContext& lc, const std::u16string& prev_pinyin,
                                        const std::u16string& prev_text, const std::u16string& span_pinyin,
                                        const std::u16string& text);
// The last min(k, count) characters of the trimmed text.
std::u16string tail_text_units(TkxSegmentPathLatticeContext& lc, const std::u16string& text, std::int32_t k);

}  // namespace kx
