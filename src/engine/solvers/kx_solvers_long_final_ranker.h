#pragma once
// The long final ranking: re-orders a list of whole-sentence candidates of a
// long query (more than five syllables). Every candidate gets one
// TkxLongFinalRankerFeatures record from itself, its chunk-chain record and
// its complete-pool record; the ensemble scores the records of a pool list,
// the order is sorted by score, and a fixed pipeline of fifteen named stages
// follows, of which the anchor guard and the deep local repair can move a
// candidate. As side products it leaves the character-LM long pool and, in
// debug mode or with a capture switch, the debug records.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_long_search_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/models/kx_gbdt_tables.h"

namespace kx {

// The stage's name; "unknown" outside 0..14.
std::u16string long_ranking_stage_name(std::int32_t code);

// Both lists are permuted the same way, and only when the final order is
// written back; source_indices is first extended with -1 to the list length.
// pool: the list is the ranked complete pool; shadow_top1 and shadow_top2 are
// the trimmed texts of the shadow ranking's first two rows (may be empty).
void rank_long_final_candidates(const TkxLongSearchServices& sv, TkxCandidateList& candidates,
                                TkxIntArray& source_indices, bool pool, const std::u16string& shadow_top1,
                                const std::u16string& shadow_top2);
// The same with the given ensemble in place of the shipped one.
void rank_long_final_candidates(const TkxLongSearchServices& sv, TkxCandidateList& candidates,
                                TkxIntArray& source_indices, bool pool, const std::u16string& shadow_top1,
                                const std::u16string& shadow_top2, const TkxGbdtTables& model);

}  // namespace kx
