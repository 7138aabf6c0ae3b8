#pragma once
// The long complete pool of a long whole-sentence query (six syllables or
// more) on the first page: it gathers the complete sentences of the visible
// list, the chunk-chain search and the engine's list, adds sentences of its
// own stages, attaches character-LM, word-LM, consensus and signature
// evidence, lets the long final ranking order a selection, and rewrites the
// visible list so that at most two pool sentences lead it.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/kx_engine_long_search_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/solvers/kx_solvers_long_pool_record.h"

namespace kx {

// candidates: the visible working list, just ranked once without a pool;
// source_indices: its rows of m_candidates (may be shorter; a missing entry
// is -1). Both are replaced by the merged list when the pool runs, else the
// list is ranked once more without a pool. Called by the long-pool step of
// page assembly (kx_page_long_pool_step). transitions: the engine's memo of
// transition values kept across keys (none: the run keeps its own).
void apply_long_complete_candidate_pool(const TkxLongSearchServices& sv, TkxCandidateList& candidates,
                                        TkxIntArray& source_indices, const std::u16string& query_key,
                                        const std::vector<TkxPinyinSyllable>& syllables, std::int32_t syllable_count,
                                        TkxLongPoolTransitions* transitions = nullptr);

// Whether the chain search's records of this text were built on retained
// exact edges: false at the first record of the text without one.
bool is_retained_edge_chain_text(const TkxLongSearchServices& sv, const std::u16string& text);

}  // namespace kx
