/*
 * Sets up and maintains the state of one solver run: its budget, its ranked option lists and the
 * final placement of its sentence. The constructor takes the query split and starts the clock,
 * after which the search calls subquery_budget_exhausted as it works. Options go through
 * insert_subquery_beam_option, which keeps a list sorted, free of repeated texts and within its
 * cap. place_subquery_sentence ends the run by putting the sentence at the head of the candidate
 * list.
 */
#include "engine/solvers/kx_solvers_sub_query_state.h"

#include <algorithm>
#include <climits>

#include "common/kx_insertion_sort.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_search_budget.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "platform/kx_clock.h"

namespace kx {

// Members are initialised in the order of their declaration, so sc has to be declared before n and
// the clock base, which read its syllable count.
TkxSubquerySolverContext::TkxSubquerySolverContext(TkxCandidateBuildContext& context, TkxCandidateList& list,
                                                   bool& placed_flag)
    : ctx(context),
      candidates(list),
      placed(placed_flag),
      sc(make_chunk_chain_search_context(context, list)),
      n(sc.syllable_count),
      start_tick(current_clock().now_ms()),
      wall_clock_base_ms(subquery_wall_clock_base_ms(sc.syllable_count)),
      incremental(context.composition().m_composition_built_incrementally) {}

void TkxSubquerySolverContext::note(const std::u16string& text) const {
  if (debug()) *sc.debug_notes += text;
}

std::uint64_t subquery_wall_clock_base_ms(std::int32_t syllables) {
  if (syllables >= 18) return 192;
  if (syllables >= 14) return 224;
  return 288;
}

bool subquery_budget_exhausted(TkxSubquerySolverContext& sq) {
  if (sq.exhausted) return true;
  ++sq.work;
  const bool incremental = sq.incremental;
  const std::uint64_t wall = incremental ? sq.wall_clock_base_ms : 0;
  // An incremental query of 20 syllables gets 192 and 384 here; any other composition passes zeros
  // for both.
  const std::uint64_t production = incremental ? 2 * sq.wall_clock_base_ms : 0;
  if (!check_search_budget(*sq.sc.budget, incremental, sq.start_tick, sq.work, kx_subquery_work_limit, wall, production,
                           true))
    return false;
  sq.exhausted = true;
  // The sticky flag lets this point be reached once per run, so the text is built and noted a
  // single time.
  sq.note(u" tss_budget=[mode=" + int_to_text(static_cast<std::int32_t>(sq.sc.budget->m_search_budget_mode)) +
          u" work=" + int_to_text(sq.work) + u"]");
  return true;
}

TSubquerySolverBeamOption single_chunk_beam_option(const std::u16string& text, std::int32_t score,
                                                   std::int32_t segments) {
  TSubquerySolverBeamOption o;
  o.text = text;
  o.path = text;
  o.first_chunk = text;
  o.score = score;
  o.segments = segments;
  return o;
}

// Ranks by higher score, then fewer segments, then smaller text, with an empty text last. Equal
// options give false both ways, which a stable sort relies on to keep their order.
bool subquery_beam_option_better(const TSubquerySolverBeamOption& a, const TSubquerySolverBeamOption& b) {
  if (a.score != b.score) return a.score > b.score;
  if (a.segments != b.segments) return a.segments < b.segments;
  return !a.text.empty() && (b.text.empty() || compare_chain_text(a.text, b.text) < 0);
}

void sort_subquery_beam_options(TSubquerySolverBeamOptionArray& list, std::int32_t cap) {
  insertion_sort(list, subquery_beam_option_better);
  if (cap > 0 && list.size() > static_cast<std::size_t>(cap)) list.resize(static_cast<std::size_t>(cap));
}

void insert_subquery_beam_option(TSubquerySolverBeamOptionArray& list, const TSubquerySolverBeamOption& option,
                                 std::int32_t cap) {
  if (option.text.empty()) return;
  for (TSubquerySolverBeamOption& existing : list) {
    // A text appears at most once, so the first match settles the matter: a better option takes
    // its place and forces a new sort, a worse one changes nothing.
    if (compare_chain_text(existing.text, option.text) != 0) continue;
    if (subquery_beam_option_better(option, existing)) {
      existing = option;
      sort_subquery_beam_options(list, cap);
    }
    return;
  }
  // The newcomer is added before the cut, so a full list of four briefly holds five, and the
  // newcomer itself is dropped if it ranks last.
  list.push_back(option);
  sort_subquery_beam_options(list, cap);
}

std::int32_t find_complete_subquery_row(const TkxCandidateList& list, const std::u16string& text) {
  const std::u16string t = trim(text);
  for (std::size_t i = 0; i < list.size(); ++i)
    if (trim_view(list[i].comment).empty() && compare_chain_text(trim(list[i].text), t) == 0)
      return static_cast<std::int32_t>(i);
  return -1;
}

void place_subquery_sentence(TkxSubquerySolverContext& sq, const std::u16string& text, std::int32_t score,
                             const std::u16string& path) {
  TkxCandidateList& list = sq.candidates;
  const std::int32_t k = find_complete_subquery_row(list, text);
  if (k > 0) {
    // The row is copied out first because erase destroys it. It keeps its old score, so the list
    // need not be in score order afterwards.
    TkxCandidate moved = list[static_cast<std::size_t>(k)];
    list.erase(list.begin() + k);
    list.insert(list.begin(), std::move(moved));
  } else if (k < 0) {
    // With a top score of 9000 and a sentence score of 7000 the new row gets 13096. The sum is
    // made in 64 bits and then clamped, so it cannot wrap around.
    const std::int64_t top = list.empty() ? score : std::max(list.front().score, score);
    TkxCandidate c;
    c.text = text;
    c.score = static_cast<std::int32_t>(std::min<std::int64_t>(top + 4096, INT32_MAX));
    c.source = cs_rule;
    // The path must be recorded before c is moved into the list, as its text cannot be relied on
    // after that.
    sq.sc.paths.remember(c.text, u"", path, c.score);
    list.insert(list.begin(), std::move(c));
  }
  sq.placed = true;
}

}  // namespace kx
