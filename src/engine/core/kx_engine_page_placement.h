#pragma once
// The page operations of the visible caches: the traditional form of a
// stored page, the dedupe key of a displayed candidate, and the placement of
// one candidate on the page and in the long pool together.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// Converts the page to traditional script; a row of m_candidates takes the
// converted text only when the entry still names it (same text), and an
// entry that converts to the text and comment of an earlier one is dropped.
// Unpaired arrays raise std::invalid_argument.
void convert_visible_page_to_traditional(TkxEngineState& e, TkxCandidateList& page, TkxIntArray& sources);
// candidate_dedup_key of the text as it is displayed (converted for
// dv_traditional).
std::u16string variant_candidate_dedup_key(const TkxEngineState& e, const TkxCandidate& candidate,
                                           const std::u16string& comment);
// Places the candidate at position on the page and, when the long pool
// matches, in the pool: a complete entry of the same trimmed text moves
// instead (with its own source index); with exact_length_units > 0 only the
// first two complete entries of that many characters stay; a page that was
// full keeps its length, the pool is never cut.
void place_candidate_on_page_and_pool(TkxEngineState& e, TkxCandidateList& page, TkxIntArray& sources,
                                      const TkxCandidate& candidate, std::int32_t source_index, std::int32_t page_size,
                                      std::int32_t exact_length_units, std::int32_t position);
// Places the complete entry of the trimmed text first on the page and in the
// pool: the page's own entry, else the candidate list's, else a rule entry
// at the page top's score added to the list (with its segment path where a
// path is given and the list's paths are aligned with it).
void place_complete_text_on_top(TkxEngineState& e, TkxCandidateList& page, TkxIntArray& sources,
                                const std::u16string& text, const std::u16string* path, std::int32_t page_size);
// The same at position (clamped to the page), the entries from there on
// moving down; a rule entry added to the list takes the score of the entry
// whose place it takes (the last one's past the page's end).
void place_complete_text_at(TkxEngineState& e, TkxCandidateList& page, TkxIntArray& sources, const std::u16string& text,
                            const std::u16string* path, std::int32_t page_size, std::int32_t position);

}  // namespace kx
