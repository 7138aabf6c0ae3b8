#pragma once
// The step sequences the early rows of the cascade share: the list merges,
// the prefix merge and placement, the fixed head-tail merge, the particle
// finish, and the small tests the rows' conditions are written in. Every
// merge works on the engine's m_candidates.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/kx_engine_user_dictionary.h"  // same_text_and_comment
#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_candidate_terms.h"

namespace kx {

// The engine has a dictionary provider.
bool has_provider(const TkxCandidateBuildContext& ctx);
// The normalised syllables of lookup_key under the standard parse.
TkxStringArray key_syllable_texts(TkxCandidateBuildContext& ctx);
// lookup_key is full pinyin.
bool key_is_full_pinyin(TkxCandidateBuildContext& ctx);
// The long-key gate: incremental, provider, several syllables, 4 < n <= 40,
// neither all initials nor a dangling initial.
bool long_key_gate(TkxCandidateBuildContext& ctx);
// Neither all_initials nor has_dangling_initial.
bool plain_shape(const TkxCandidateBuildContext& ctx);
// The step of the function-word fragment rows: the key's function-word
// sentence partial into function_word_fragment (function_word_fragment_built
// says whether there is one); the row times it and its exit reads it.
bool build_function_word_fragment(TkxCandidateBuildContext& ctx);

// m_candidates := working_list, sorted by the lightweight sort, whose start
// is kept in stage_tick: the row's exit_perf_time (sort_ms) times it.
void publish_working_list_sorted(TkxCandidateBuildContext& ctx);
// m_candidates := m_candidates followed by the new entries of list.
void merge_into_candidates(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// m_candidates := list followed by the entries of m_candidates it lacks.
void merge_in_front(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// scratch_list := the exact leading-prefix words of the key, merged when
// found; true when it found any.
bool prefix_merge(TkxCandidateBuildContext& ctx);
// The same with the weak partials of the prefix list dropped first.
bool weak_prefix_merge(TkxCandidateBuildContext& ctx);
// Partials held in the first page: the top-9 partial, the single-character
// quota, the first-syllable character, the order around it.
void prefix_placement(TkxCandidateBuildContext& ctx);
// fixed_head_tail_list := the three-syllable character pairs of the key;
// true when it is not empty.
bool fetch_fixed_head_tail(TkxCandidateBuildContext& ctx);
// The first-syllable characters without a limit.
void add_head_partials(TkxCandidateBuildContext& ctx);
// Overwrites the first entry of m_candidates with cand (or makes it the
// only entry of an empty list).
void overwrite_first(TkxCandidateBuildContext& ctx, const TkxCandidate& cand);
// Moves cand (same text and comment) to the front, inserting it when absent.
void put_first(TkxCandidateBuildContext& ctx, const TkxCandidate& cand);
// remember_candidate_segment_path of the candidate's text, comment and path
// with the given score.
void record_path(TkxCandidateBuildContext& ctx, const TkxCandidate& cand, const std::u16string& path,
                 std::int32_t score);

// --- Finishers of the cascade rows' exits ------------------------------------------
// Each takes the summary line the row's exit answered.
// The preserved-tail path around the list's top.
void finish_preserved_top(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// The same, then the top (when the list is not empty) is kept visible.
void finish_preserved_forced_top(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// finalize_candidate_list, then the top (when the list is not empty) is kept
// visible.
void finish_final_forced_top(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// The prefix-partial path with the full passes; and with the quick passes,
// for lists the prefix placement has shaped.
void finish_prefix_partial_full(TkxCandidateBuildContext& ctx, const std::u16string& summary);
void finish_prefix_partial_placed(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// finish_inline without a note.
void finish_inline_line(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// The prefix-partial path with the quick passes, the initial tail left as
// typed.
void finish_prefix_partial_uncompleted(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// The preserved-tail path around alternate_candidate; the closed form then
// marks the list as one the next keystroke must not extend.
void finish_preserved_alternate(TkxCandidateBuildContext& ctx, const std::u16string& summary);
void finish_preserved_alternate_closed(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// The preserved-tail path around composed_candidate, head_composed_candidate
// or dictionary_chain_candidate; the chain's form then shows the chain as a
// compound and marks the list as one the next keystroke must not extend.
void finish_preserved_composed(TkxCandidateBuildContext& ctx, const std::u16string& summary);
void finish_preserved_head_composed(TkxCandidateBuildContext& ctx, const std::u16string& summary);
void finish_preserved_chain(TkxCandidateBuildContext& ctx, const std::u16string& summary);
void finish_preserved_chain_compound(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// particle_finish without and with the path notes.
void finish_particle_line(TkxCandidateBuildContext& ctx, const std::u16string& summary);
void finish_particle_line_with_path(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// For the short exact word's list, which its row has shaped whole: no pass
// runs; the full perf line, the summary with the top list and the path notes
// (debug mode), the segment-path steps, page and selection 0.
void finish_exact_word_line(TkxCandidateBuildContext& ctx, const std::u16string& summary);

// The particle finish: leading characters (limit 6), the first-syllable
// character at slot 2, the light sort, no astral singles, the segment-path
// steps, the summary (debug mode), the finishing passes' perf line, page 0.
void particle_finish(TkxCandidateBuildContext& ctx, const std::u16string& summary, bool with_path_debug);

}  // namespace kx
