#pragma once
// The visible pool of a key of several syllables, stored as the long visible
// pool that later pages and keystrokes page through: for more than four
// syllables the leading sentences, then head partials (a head word plus the
// rest of the key as comment) from the page and the list, the single
// characters of the first syllable, its re-split characters and the other
// reading of a g/n boundary; for two to four syllables the page and the
// admissible rows ordered by head length. The page becomes the pool's
// current page.
#include <cstdint>

#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// A pool under construction: entries, their rows (-1: made here) and keys.
struct TkxVisiblePool {
  TkxCandidateList items;
  TkxIntArray sources;
  TkxStringMap<bool> keys;
};

// Appends a cleaned copy unless its text is empty or its key (displayed
// text, normalised comment) is known; as_top shows a complete entry plainly
// and a partial as a sentence prefix, as_compound marks a compound. True when
// it was appended.
bool add_visible_pool_entry(TkxEngineState& e, TkxDisplayStageContext& frame, TkxVisiblePool& pool,
                            const TkxCandidate& c, std::int32_t source, bool as_top, bool as_compound);
// A partial whose comment parses into the syllables its head leaves, with
// one character per head syllable (or a u/v variant head): h is the head's
// syllables.
bool partial_head_syllables(TkxEngineState& e, TkxDisplayStageContext& frame, const TkxCandidate& c, std::int32_t& h);
// A head partial whose head is backed: a reading or exact entry of its span,
// a base or user entry, a weighted fuzzy word, or a two-part compound path
// of exact words (path_backed).
bool is_supported_partial_head(TkxEngineState& e, TkxDisplayStageContext& frame, const TkxCandidate& c,
                               std::int32_t source, std::int32_t& h, bool& path_backed);
bool is_path_backed_compound_head(TkxEngineState& e, TkxDisplayStageContext& frame, const TkxCandidate& c,
                                  std::int32_t source, std::int32_t h);
bool is_unsupported_long_partial_head(TkxEngineState& e, TkxDisplayStageContext& frame, const TkxCandidate& c,
                                      std::int32_t source);
// The other reading of a g or n boundary of the first syllable (fang'an
// against fan'gan): the single characters of that head with the rest of the
// key, the first moved up behind the first single-character partial.
void pool_add_alternative_split_chars(TkxEngineState& e, TkxDisplayStageContext& frame, TkxVisiblePool& pool);

// More than four syllables: the head pool; else the short pool.
void build_partial_head_visible_pool(TkxEngineState& e, TkxDisplayStageContext& frame);
// Page 0 of two to four syllables.
void build_short_visible_pool(TkxEngineState& e, TkxDisplayStageContext& frame);

}  // namespace kx
