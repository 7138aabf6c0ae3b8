#pragma once
// The finishers of the lookup's fast paths. Each takes the list the path left
// in m_candidates, runs the short chain of shaping passes chosen for that kind
// of path, writes the perf line (every mode) and the path summary with its
// notes (debug mode only), filters penalised candidates, remembers the ranked
// top path and leaves page 0 with the first candidate selected. The two fast
// paths the finishers hand lists on to, try_prefix_partial_fast_path and
// try_preserved_tail_fast_path, come with this header.
#include <string>

#include "engine/kit/kx_kit_build_context.h"
#include "engine/finishing/kx_finishing_prefix_partial.h"
#include "engine/finishing/kx_finishing_preserved_tail.h"

namespace kx {

// For paths that produced their list directly. A partial top goes on to the
// prefix-partial fast path, unless it is the sentence-prefix partial of the
// sentence right below it: that sentence is the top and goes back to the
// first slot. A long key (more than 8 syllables) whose top is a
// multi-segment sentence takes the lite road (duplicates, the saved top, the
// sentence-prefix partial, the lookup limit: " directlite=1"); every other
// list gets the partial and promotion passes.
void finish_direct_lite_lookup(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// For prefix fast paths: a list with any partial goes on to the prefix-partial
// fast path, else the finishing passes run.
void finish_prefix_fast_path(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// For keys typed as initials only: duplicates removed, the list cut to 36.
void finish_all_initial_fast_path(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// Declines (false, nothing changed) when the top is a full-length complete
// candidate; hands a partial top on a key with an initial tail to the
// preserved-tail fast path; finishes every other list through
// finish_prefix_fast_path.
bool try_finish_partial_top_fast_path(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// Its two halves, for a road whose exit asks first: the path declines a list
// whose top is a complete candidate of the key's length (noting it in debug
// mode), and finishes any other.
bool partial_top_fast_path_declines(TkxCandidateBuildContext& ctx);
void finish_partial_top_fast_path(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// The top a direct path computed, kept so that later passes cannot replace
// it without cause.
struct TkxSavedTop {
  bool valid = false;
  TkxCandidate candidate;
  std::u16string text;             // trimmed
  TkxPinyinParseResult syllables;  // of the key, as many as the key has
};
// A copy of a full-length complete top whose key splits into as many
// syllables as it has; invalid otherwise.
TkxSavedTop save_top(TkxCandidateBuildContext& ctx);
// The saved top comes back to the first slot: moved up when present (same
// text, exactly the same trimmed comment), else inserted as saved. The
// segment-path list is left as it is.
void restore_saved_top(TkxCandidateBuildContext& ctx, const TkxSavedTop& saved);
// The current top differs from the saved one in a window of 2 to 6
// syllables where the saved top held a word of strength 700 or more.
bool top_lost_strong_word(TkxCandidateBuildContext& ctx, const TkxSavedTop& saved);

// On keys of 6 or more syllables with a full-length complete top: offers the
// top without its last character, the last syllable as its comment, 80 below
// the top, after the second full-length sentence (or the only one).
void ensure_top_sentence_prefix_partial(TkxCandidateBuildContext& ctx);

}  // namespace kx
