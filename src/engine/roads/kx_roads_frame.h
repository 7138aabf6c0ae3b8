#pragma once
// What every sub-road of the main lookup road shares: the summary line's
// pieces, the road's inline finish, the step sequences that recur in the
// sub-roads and the seed helpers. The summary line is built on every route in
// every mode (finishers read it); it is stored only in debug mode.
#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "engine/finishing/kx_finishing_long_list_shapes.h"
#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_summary_line.h"
#include "engine/kit/kx_kit_row_runner.h"

namespace kx {

// The road's inline finish: the finishing passes with the perf line; in debug
// mode the summary, " " and the top's debug line (when the list is not empty),
// then the full-path debug text; the segment-path steps; page and selection 0.
void finish_road_inline(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// The inline finish whose debug text compose() builds after the finishing
// passes (routes that order its parts differently compose it themselves).
void finish_road_inline_with_debug_text(TkxCandidateBuildContext& ctx, const std::function<std::u16string()>& compose);
// " " and the top's debug line of m_candidates, empty for an empty list.
std::u16string road_top_debug(TkxCandidateBuildContext& ctx);
// Appends a note to m_last_full_path_debug_info in debug mode only.
void road_debug_note(TkxCandidateBuildContext& ctx, std::u16string_view note);

// The best sub-query sentence made visible (its answer in subquery_result);
// then marked skipped when it found nothing under an unsettled long partial
// top.
void ensure_subquery_sentence_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& out);
void mark_subquery_skipped(TkxCandidateBuildContext& ctx, TkxCandidateList& out);

// --- Recurring sequences ------------------------------------------------------
// Keeps a partial in the first page and the single-character partials the
// page must hold.
void tidy_partial_window(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// tidy_partial_window, the first-syllable character partial, the order around
// the single-character partial and the leading-prefix completions.
void tidy_partial_page(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// The candidate penalties and the learned choice bonuses, each on its own
// (rows of the roads that run them apart) and within the score adjustments.
void penalize_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
void add_learned_choice_bonuses(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// User continuations, penalties, path rewards and learned-choice bonuses.
void apply_score_adjustments(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Particle and measure-word tails, then the sentence-final particle sentence.
void apply_particle_tails(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// The covering, longest and long-head weighted partials promoted in turn.
void promote_partial_heads(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Sets lookup_limit and partial_room and copies the first lookup_limit
// entries of the working list into m_candidates. The room is three pages, or
// one page more than the single-character partials, never above 256.
void limit_working_list(TkxCandidateBuildContext& ctx);
// The list's top is complete and has one character per syllable.
bool has_exact_length_complete_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// The key takes the wide passes: not full pinyin, over 8 syllables, a
// dangling initial or an apostrophe.
bool wide_pass_key(TkxCandidateBuildContext& ctx);
// list := merge_candidate_lists(extra, list) / merge_candidate_lists(list, extra).
void merge_ahead(TkxCandidateBuildContext& ctx, TkxCandidateList& list, const TkxCandidateList& extra);
void merge_behind(TkxCandidateBuildContext& ctx, TkxCandidateList& list, const TkxCandidateList& extra);
// A seed builder's answer: when produced, scratch_list joins the working
// list ahead of it (or becomes it, seeding the road). Answers produced.
bool seed_by(TkxCandidateBuildContext& ctx, bool produced);
// The top of m_candidates satisfies the predicate (false for an empty list).
bool top_is(TkxCandidateBuildContext& ctx, bool (*predicate)(TkxCandidateBuildContext&, const TkxCandidate&));
// The key is full pinyin (is_full_pinyin_key of the lookup key); defined
// with the early cascade steps, which use it too.
bool key_is_full_pinyin(TkxCandidateBuildContext& ctx);
// The key has an open or an extendable tail.
bool key_has_open_or_extendable_tail(TkxCandidateBuildContext& ctx);
// m_candidates of the engine.
TkxCandidateList& road_list(TkxCandidateBuildContext& ctx);
// The top of m_candidates is a user word (false for an empty list).
bool top_is_user_word(TkxCandidateBuildContext& ctx);

// A pass skipped for a long complete top, with its debug note.
template <class Pass>
void unless_long_complete_top(TkxCandidateBuildContext& ctx, std::u16string_view note, Pass&& pass) {
  if (is_long_complete_top(ctx, road_list(ctx)))
    road_debug_note(ctx, note);
  else
    pass();
}

// --- Sequences of a sub-road ------------------------------------------------------
// What the rows of a sub-road's sequence share: the lookup, the road's list
// (m_candidates) and the key's facts the rows test, fixed when the sequence
// starts.
struct TkxSequenceFrame {
  TkxCandidateBuildContext& ctx;
  TkxCandidateList& out;
  std::int32_t n = 0;                          // syllables of the key
  bool full_pinyin = false;                    // key_is_full_pinyin
  bool extendable = false;                     // key_has_extendable_tail_cached
  bool wide = false;                           // wide_pass_key
  bool oracle = false;                         // an oracle sentence took the top (set by a row)
  bool answer = false;                         // what a row's pass answered, for its exit
  bool built = false;                          // a row's source built its candidate (set by a row)
  bool branch = false;                         // a row took a branch the rows after it test
  bool stable_prefix = false;                  // the safe fragment alone leads (set by a row)
  bool structured = false;                     // the list holds a structured long candidate (set by a row)
  bool visible_skipped = false;                // the visible promotions' rows skip the rest (set by their rows)
  bool visible_long_top_budget_spent = false;  // the long key's window-top budget is spent (the same)
  bool skip = false;                           // a group's first row chose to skip its pass (its next rows read it)
};
using TkxSequenceRow = TkxRoadRow<TkxSequenceFrame>;

// The frame of ctx's key and road list.
TkxSequenceFrame sequence_frame(TkxCandidateBuildContext& ctx);
// Runs a sequence's rows, appending their names to the lookup's road trace
// after the main road's row that chose the sub-road; answers whether an exit
// ended the lookup (its row is then the trace's last).
bool run_sequence(const TkxSequenceRow* rows, std::size_t count, TkxSequenceFrame& frame);

// The lookup of a sequence's rows, for their stage times.
inline TkxCandidateBuildContext& row_context(TkxSequenceFrame& f) { return f.ctx; }

// A pass over the road's list as a row: it changes the list and never ends
// the road (what a pass answers is for rows that keep it, not for the
// runner).
template <auto pass>
bool list_row(TkxSequenceFrame& f) {
  pass(f.ctx, f.out);
  return false;
}

// A pass over the lookup alone as a row (it reads and changes the context).
template <auto pass>
bool context_row(TkxSequenceFrame& f) {
  pass(f.ctx);
  return false;
}

// The same pass run only for the wide-pass keys (f.wide); the row runs, and
// is timed, on every key.
template <void (*pass)(TkxCandidateBuildContext&, TkxCandidateList&)>
bool wide_list_row(TkxSequenceFrame& f) {
  if (f.wide) pass(f.ctx, f.out);
  return false;
}

// The pass skipped for a long complete top, with the debug note it leaves
// then (unless_long_complete_top).
template <void (*pass)(TkxCandidateBuildContext&, TkxCandidateList&), const std::u16string_view& note>
bool unless_long_top_row(TkxSequenceFrame& f) {
  unless_long_complete_top(f.ctx, note, [&] { pass(f.ctx, f.out); });
  return false;
}

// The same, and only for the wide-pass keys.
template <void (*pass)(TkxCandidateBuildContext&, TkxCandidateList&), const std::u16string_view& note>
bool wide_unless_long_top_row(TkxSequenceFrame& f) {
  if (f.wide) unless_long_top_row<pass, note>(f);
  return false;
}

// A named group of rows as one row: its rows run in order after its name in
// the trace, and the group ends the road when one of them did.
template <const auto& rows>
bool group_rows(TkxSequenceFrame& f) {
  return run_road_rows(std::data(rows), std::size(rows), f.ctx.road_trace, f) != nullptr;
}

// Steps several roads run as rows: the learned choice of the lookup's key
// visible; the best exact chunk chain's complete candidate visible (complete
// candidates only); the leading partials with the sentence-final particle
// words and the long key's head words; the top oracle sentence, its answer
// left in f.oracle.
void ensure_key_learned_choice_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& out);
void ensure_chunk_chain_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& out);
bool long_head_partials_row(TkxSequenceFrame& f);
bool top_oracle_row(TkxSequenceFrame& f);
// Guards of a group whose first row chose whether to skip its pass (f.skip).
bool skip_chosen(TkxSequenceFrame& f);
bool skip_not_chosen(TkxSequenceFrame& f);

// The sub-query solver, a group the row of its stage (" tss=") runs: skipped,
// with its note, when the top is a long complete candidate.
extern const TkxSequenceRow kx_subquery_solver_rows[3];

// The promotions that close the delayed and the full road, in this order: the
// oracle sentence, the exact oracle sentence, the local chunk consensus, the
// resolved whole query and the sub-span assembled sentence; the full road
// times each as its stage. One table: the delayed road's rows are the timed
// rows without their stages.
extern const std::array<TkxSequenceRow, 5> kx_closing_rows;
extern const std::array<TkxSequenceRow, 5> kx_timed_closing_rows;

// A source of candidates for a key: fills the list and answers whether it
// found any.
using TkxKeySource = bool (*)(TkxCandidateBuildContext&, const std::u16string&, TkxCandidateList&);

// The head sources after the leading partials: the head splits (short
// keys), or the sentence-final particle words and the long-key head words.
enum class TkxHeadSources { head_splits, particle_and_long_heads };

// The leading partials of the key, each source's list merged behind the
// road's list in turn: the all-but-last-syllable partials, the exact leading
// prefixes, then the head sources. With with_safe_fragment the safe initial
// fragment follows: it is merged behind too unless it stands alone as the
// stable prefix (an open or extendable tail not ending in a particle), which
// f.stable_prefix then says. Answers whether the fragment was found (false
// without with_safe_fragment).
bool gather_leading_partials(TkxSequenceFrame& f, TkxHeadSources heads, bool with_safe_fragment);

// The light sort, the partial page's tidy, then the long key's structure
// leader.
void settle_long_partial_page(TkxCandidateBuildContext& ctx, TkxCandidateList& out);
// out seeded from the working list: the safe fragment behind it (when there
// is one), then settle_long_partial_page.
void seed_from_working_list(TkxCandidateBuildContext& ctx, TkxCandidateList& out);

// The light sort and the partial page's tidy, then (unless the key ends in a
// particle syllable) the ranked partial promoted over a weak complete top;
// answers whether it was.
bool rank_partial_page(TkxCandidateBuildContext& ctx, TkxCandidateList& out);
// The chain promotions of the short roads in order: the two-word split, the
// short segment DP sentence (with_segment_dp), the full exact chain, window
// support and the lock score, the full exact chain again, and (outside
// segment mode) the single-character chain.
void promote_short_chains(TkxCandidateBuildContext& ctx, TkxCandidateList& out, bool with_segment_dp);

// The stable prefix page: the list becomes the fragment alone, then the
// leading single-character partials, the partial page's tidy, and the
// fragment put back first (where the tidy moved it).
void place_stable_prefix(TkxCandidateBuildContext& ctx, TkxCandidateList& list, const TkxCandidate& fragment);

// Finishers of exits whose answer is the whole summary line.
void finish_line(TkxSequenceFrame& f, const std::u16string& line);         // finalize_candidate_list
void finish_fast_line(TkxSequenceFrame& f, const std::u16string& line);    // finish_fast_path_lookup
void finish_inline_line(TkxSequenceFrame& f, const std::u16string& line);  // finish_road_inline

}  // namespace kx
