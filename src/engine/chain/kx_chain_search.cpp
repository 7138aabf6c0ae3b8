/*
 * Puts a whole-key reading into the caller's candidate list and usually on its first row. run()
 * goes through a series of exits, each with its own status number, and then starts the fast
 * search. An accepted result goes to fast_road; a miss on a key of up to 20 syllables goes to
 * lattice_road, which also weighs the full-length rows already in the list. Both roads edit the
 * list in place through insert_row and move_row, which keep the engine's per-row paths in step
 * with the rows.
 */
#include "engine/chain/kx_chain_search.h"

#include <algorithm>
#include <vector>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_context.h"
#include "engine/chain/kx_chain_fast_dp.h"
#include "engine/chain/kx_chain_lattice.h"
#include "engine/chain/kx_chain_repair_gate.h"
#include "engine/chain/kx_chain_repairs.h"
#include "engine/chain/kx_chain_visible.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_key_predicates.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "platform/kx_clock.h"
#include "common/kx_int_math.h"

namespace kx {
namespace {

constexpr std::int32_t kx_stage_chain_search = 1024;

// Raises a counter for the life of the guard.
class TkxDepthGuard {
 public:
  // An inactive guard stores null, so neither end of its life touches the counter. This lets a
  // caller make the raise depend on a condition without a second scope.
  explicit TkxDepthGuard(std::int32_t& counter, bool active = true) : m_counter(active ? &counter : nullptr) {
    if (m_counter) ++*m_counter;
  }
  ~TkxDepthGuard() {
    if (m_counter) --*m_counter;
  }
  // A copy would lower the same counter a second time, so copying is ruled out.
  TkxDepthGuard(const TkxDepthGuard&) = delete;
  TkxDepthGuard& operator=(const TkxDepthGuard&) = delete;

 private:
  std::int32_t* m_counter;
};

// Holds references to the caller's context and list, so it must not outlive the call. n is the
// syllable count of the key, and a text counts as full-length when it has exactly n text units.
struct TkxChainRoot {
  TkxCandidateBuildContext& ctx;
  TkxCandidateList& list;
  TkxChunkChainSearchContext sc;
  std::int32_t n;

  // The engine's per-row paths follow the rows of its own list.
  TkxStringArray* row_paths() {
    // Null when the list has no path array or when the two sizes differ. Callers then edit the
    // rows alone, because an index into the paths would not match the row.
    TkxStringArray* paths = sc.paths.row_paths_of(list);
    return paths && paths->size() == list.size() ? paths : nullptr;
  }
  void insert_row(std::size_t at, TkxCandidate c, const std::u16string& path) {
    // Fetched before the insert: once the list is one row longer the sizes differ and row_paths()
    // would return null, leaving the paths one entry short.
    TkxStringArray* paths = row_paths();
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(c));
    if (paths) paths->insert(paths->begin() + static_cast<std::ptrdiff_t>(at), path);
  }
  // Moves row from to row to; the rows between shift by one.
  void move_row(std::size_t from, std::size_t to) {
    // Must be read while the list is still whole, as row_paths() compares the sizes.
    TkxStringArray* paths = row_paths();
    if (from == to) return;
    TkxCandidate c = std::move(list[from]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
    // The target index counts after the erase, so it is the row's final place. Moving row 3 to 1
    // in a, b, c, d gives a, d, b, c.
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), std::move(c));
    if (paths) {
      std::u16string p = std::move((*paths)[from]);
      paths->erase(paths->begin() + static_cast<std::ptrdiff_t>(from));
      paths->insert(paths->begin() + static_cast<std::ptrdiff_t>(to), std::move(p));
    }
  }
  void set_row_path(std::size_t at, const std::u16string& path) {
    // An empty path leaves the recorded one as it was.
    if (TkxStringArray* paths = row_paths(); paths && !path.empty()) (*paths)[at] = path;
  }

  std::int32_t units(const std::u16string& text) { return count_text_units(text); }
  bool full_length(const TkxCandidate& c) { return trim_view(c.comment).empty() && units(trim(c.text)) == n; }
  // Gives the first row with a blank comment and an equal trimmed text, or -1. Rows with a comment
  // don't count as duplicates, so the same text may stand in the list once more with a comment.
  std::int32_t find_plain(const std::u16string& text) {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (trim_view(list[i].comment).empty() && compare_chain_text(trim(list[i].text), text) == 0)
        return static_cast<std::int32_t>(i);
    return -1;
  }

  // Adds a reading at the wanted row, or reuses the plain row that already has its text, so no
  // second plain copy appears. Readings that are empty or not n units long are dropped. Positions
  // past the end are clamped to the end.
  void insert_chain_state_candidate(const TExactChunkChainState& state, std::int32_t position) {
    const std::u16string text = trim(state.text);
    if (text.empty() || units(text) != n) return;
    std::size_t at =
        static_cast<std::size_t>(std::clamp<std::int32_t>(position, 0, static_cast<std::int32_t>(list.size())));
    std::int32_t score = state.score;
    // A reading meant for the first row must score at least 2048 above the row there now: with 900
    // on top, a state of 500 is entered with 2948. The sum is made in 64 bits and capped, so a top
    // near INT32_MAX can't wrap.
    if (at == 0 && !list.empty())
      score = static_cast<std::int32_t>(
          std::min<std::int64_t>(std::max<std::int64_t>(score, std::int64_t{list[0].score} + 2048), INT32_MAX));
    const std::int32_t found = find_plain(text);
    std::size_t row = at;
    if (found < 0) {
      insert_row(at, weighted_rule_candidate(text, score), u"");
    } else if (static_cast<std::size_t>(found) <= at) {
      // The text already stands at or above the wanted row. It keeps its place, and its score and
      // weight can only rise.
      TkxCandidate& c = list[static_cast<std::size_t>(found)];
      c.score = std::max(c.score, score);
      c.has_dict_weight = true;
      c.dict_weight = std::max(c.dict_weight, c.score);
      row = static_cast<std::size_t>(found);
    } else {
      // The text stands further down, so its row is moved up and rewritten as a rule candidate.
      // Here the score is replaced, not merged with the old one.
      move_row(static_cast<std::size_t>(found), at);
      TkxCandidate& c = list[at];
      c.text = text;
      c.comment.clear();
      c.score = score;
      c.dict_weight = score;
      c.source = cs_rule;
      c.has_dict_weight = true;
    }
    // row is where the reading ended up in each of the three cases, so the path is stored with the
    // score that row now has.
    if (!state.path.empty()) {
      sc.paths.remember(text, u"", state.path, list[row].score);
      set_row_path(row, state.path);
    }
    if (compare_chain_text(text, sc.debug->m_debug_target_recall_text) == 0 && !text.empty())
      sc.debug->m_debug_target_candidate_stage_mask |= 1;
  }

  // Puts the reading on the first row whatever the other scores are. Its score is the larger of
  // the row's own and the state's, with no margin over the next row, so later code can't assume
  // that the list is sorted by score.
  void promote_chain_state_to_top(const TExactChunkChainState& state) {
    const std::u16string text = trim(state.text);
    if (text.empty() || units(text) != n) return;
    const std::int32_t found = find_plain(text);
    if (found < 0) {
      // The blank row is filled in below, by the same lines that rewrite a moved one.
      insert_row(0, TkxCandidate{}, u"");
    } else {
      move_row(static_cast<std::size_t>(found), 0);
    }
    TkxCandidate& c = list[0];
    c.text = text;
    c.comment.clear();
    c.source = cs_rule;
    c.has_dict_weight = true;
    c.score = std::max(c.score, state.score);
    c.dict_weight = std::max(c.dict_weight, c.score);
    if (!state.path.empty()) {
      sc.paths.remember(text, u"", state.path, c.score);
      set_row_path(0, state.path);
    }
  }

  // Lets one of rows 1 to 3 overtake a full-length top, if it is full-length too and leads by more
  // than 256. Each hit raises the bar: with 5000, 5200, 5300 and 5500, row 1 is only 200 ahead,
  // row 2 is taken at 300 ahead, and row 3 fails because it is 200 above row 2.
  void promote_clear_full_length_leader() {
    if (list.size() < 2 || !full_length(list[0])) return;
    std::size_t leader = 0;
    std::int64_t leader_score = list[0].score;
    for (std::size_t i = 1; i <= std::min<std::size_t>(list.size() - 1, 3); ++i) {
      if (full_length(list[i]) && list[i].score > leader_score + 256) {
        leader = i;
        leader_score = list[i].score;
      }
    }
    if (leader != 0) move_row(leader, 0);
  }

  void note(const std::u16string& text) { chain_debug_note(sc, text); }

  // Enters the readings of an accepted fast search. states[0] is treated as the best one and is
  // the only one that may be repaired; text, path, score and segments serve the direct acceptance
  // test and the notes.
  void fast_road(bool force_search, bool allow_full_repair, bool allow_tail_repair, const std::u16string& text,
                 const std::u16string& path, std::int32_t score, std::int32_t segments,
                 const std::vector<TExactChunkChainState>& states) {
    const bool ranker_first = !states.empty() && states[0].ranker_model_ordered;
    // Direct acceptance while the key grows step by step: one clear reading goes on top with no
    // repair and no alternatives. It must lead the second state by at least 256 and be well
    // covered by chunks. For n = 10 this means a score of 90000 or more and at most 7 segments.
    if (is_incremental_composition_step(ctx) && !force_search && !states.empty() &&
        (states.size() == 1 || std::int64_t{states[0].score} >= std::int64_t{states[1].score} + 256) && n >= 10 &&
        units(trim(text)) == n && !trim_view(path).empty() && std::int64_t{score} >= std::int64_t{n} * 9000 &&
        segments <= n - 3) {
      promote_chain_state_to_top(states[0]);
      note_debug_target_stage(ctx, kx_stage_chain_search, list);
      note(u" xfastdirect=[text=" + text + u" score=" + int_to_text(score) + u" seg=" + int_to_text(segments) + u"]");
      return;
    }
    const std::uint64_t start = current_clock().now_ms();
    bool repaired = false;
    TExactChunkChainState repaired_state;
    for (std::size_t i = 0; i < std::min<std::size_t>(states.size(), 6); ++i) {
      const TExactChunkChainState state = states[i];
      if (i == 0) {
        TExactChunkChainState candidate;
        // The last argument limits the repair to the tail, and is true only when full repair is
        // off. A repair that is made but not accepted is dropped, and the state is entered as it
        // stands.
        if ((allow_full_repair || allow_tail_repair) &&
            repair_fast_chunk_chain_result(sc, state, candidate, allow_tail_repair && !allow_full_repair) &&
            accept_fast_chain_repair(sc, state, candidate)) {
          // An order set by the ranker is kept, so the repaired reading goes below the state.
          // Otherwise it goes above.
          if (ranker_first) {
            insert_chain_state_candidate(state, 0);
            insert_chain_state_candidate(candidate, 1);
          } else {
            insert_chain_state_candidate(candidate, 0);
            insert_chain_state_candidate(state, 1);
          }
          repaired = true;
          repaired_state = candidate;
          note(u" xfastrepair=[" + candidate.text + u" score=" + int_to_text(candidate.score) + u"]");
        } else {
          insert_chain_state_candidate(state, 0);
        }
      } else {
        // After a repair the first state has used two rows, so state 1 goes to row 2, state 2 to
        // row 3 and so on.
        insert_chain_state_candidate(state, static_cast<std::int32_t>(repaired ? i + 1 : i));
      }
    }
    // Runs after all insertions and fixes which reading leads: states[0], unless a repair was
    // accepted and the ranker did not set the order.
    if (!states.empty()) promote_chain_state_to_top(ranker_first || !repaired ? states[0] : repaired_state);
    // Skipped for ranker order, since comparing scores here could overturn it.
    if (!ranker_first) promote_clear_full_length_leader();
    note_debug_target_stage(ctx, kx_stage_chain_search, list);
    note(u" xfastdp=[text=" + text + u" score=" + int_to_text(score) + u" seg=" + int_to_text(segments) + u" alts=" +
         int_to_text(static_cast<std::int64_t>(states.size())) + u"]");
    note(u" txfastup=" + int_to_text(static_cast<std::int64_t>(current_clock().now_ms() - start)));
  }

  // Puts lattice and visible texts on one scale: the score of the inferred path plus the learned
  // bonus, less 1536 when the text counts as composed of characters. A score of 5000 with a bonus
  // of 300 gives 5300, or 3764 when composed. The path goes back to the caller through inferred.
  std::int32_t text_metric(const std::u16string& text, std::u16string& inferred, bool& composed) {
    std::int32_t score = 0;
    std::int32_t segs = 0;
    inferred = sc.paths.infer_path(ctx.lookup_key, text, score, segs, false);
    TkxCandidate probe;
    probe.text = text;
    composed = sc.paths.is_char_composed(ctx.lookup_key, probe);
    const std::int64_t v =
        std::int64_t{score} + learned_query_choice_bonus(ctx, ctx.lookup_key, text) - (composed ? 1536 : 0);
    return saturate_int32(v);
  }

  // Takes the lattice result, lets a clearly better visible row replace it, and then decides
  // whether the winner goes above the current top. Relies on run() having turned away an empty
  // list, because it reads list[0].
  void lattice_road() {
    mark_chain_search_status(sc, 9);
    // Raised only for keys of up to 8 syllables, and lowered again on each return of this road.
    TkxDepthGuard oracle_guard(sc.long_search->m_disable_subspan_standalone_oracle, n <= 8);
    TkxLatticeResult winner;
    TkxLatticeResult found_result;
    if (search_exact_chunk_lattice(sc, found_result) && !found_result.text.empty() && units(found_result.text) == n) {
      note(u" xlattice=[text=" + found_result.text + u" score=" + int_to_text(found_result.score) + u" seg=" +
           int_to_text(found_result.segments) + u" top= topscore=" + int_to_text(kx_chain_missing_score) + u"]");
      // winner is filled only from a full-length result, so a failed or shorter one leaves it
      // empty and ends in the miss below.
      winner = found_result;
      note(u" xlattice=[promote text=" + winner.text + u" seg=" + int_to_text(winner.segments) + u"]");
    }
    std::int32_t chain_bonus = 0;
    std::int32_t chain_metric = kx_chain_missing_score;
    bool chain_composed = false;
    if (!winner.text.empty()) {
      chain_bonus = learned_query_choice_bonus(ctx, ctx.lookup_key, winner.text);
      std::u16string inferred;
      chain_metric = text_metric(winner.text, inferred, chain_composed);
      // A path inferred from the text replaces the lattice's own; if none can be inferred, the
      // lattice path stays.
      if (!inferred.empty()) winner.path = inferred;
    }
    const std::u16string winner_text = trim(winner.text);
    // A reading without an anchor goes on only if the user's learned choices give it a positive
    // bonus.
    if (winner_text.empty() || (!winner.has_anchor && chain_bonus <= 0) || units(winner_text) != n) {
      note(u" xchain=[miss text=" + winner.text + u" anchor=" + int_to_text(winner.has_anchor ? 1 : 0) + u" seg=" +
           int_to_text(winner.segments) + u"]");
      return;
    }
    // The best visible full-length candidate.
    std::int32_t best = -1;
    std::int32_t best_metric = 0;
    bool best_composed = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const TkxCandidate& c = list[i];
      const std::u16string t = trim(c.text);
      if (!trim_view(c.comment).empty() || t.empty() || units(t) != n) continue;
      std::u16string inferred;
      bool composed = false;
      const std::int32_t metric = text_metric(t, inferred, composed);
      // Equal metrics are decided by text order, so the pick doesn't depend on the order of the
      // rows.
      if (best < 0 || metric > best_metric ||
          (metric == best_metric && compare_chain_text(t, trim(list[static_cast<std::size_t>(best)].text)) < 0)) {
        best = static_cast<std::int32_t>(i);
        best_metric = metric;
        best_composed = composed;
      }
    }
    if (best >= 0) {
      const TkxCandidate& v = list[static_cast<std::size_t>(best)];
      const std::u16string vt = trim(v.text);
      // The visible row must be more than 2048 ahead: against 10000, a metric of 12048 loses and
      // 12049 wins. On equal metrics it wins only when the lattice text is composed and the
      // visible one is not.
      if (compare_chain_text(vt, winner.text) != 0 &&
          (std::int64_t{best_metric} > std::int64_t{chain_metric} + 2048 ||
           (best_metric == chain_metric && !best_composed && chain_composed))) {
        winner.text = vt;
        chain_bonus = learned_query_choice_bonus(ctx, ctx.lookup_key, vt);
        std::u16string path = sc.paths.candidate_path(v, best);
        if (path.empty()) {
          std::int32_t s = 0;
          std::int32_t segs = 0;
          path = sc.paths.infer_path(ctx.lookup_key, vt, s, segs, false);
        }
        winner.path = path;
        // Kept at 1 or more, as the path may still be empty after both attempts.
        winner.segments = std::max(count_nonblank_path_segments(path), 1);
        winner.has_anchor = true;
        winner.anchor_units = n;
        note(u" xchain=[prefer_visible text=" + vt + u" metric=" + int_to_text(best_metric) + u" xmetric=" +
             int_to_text(chain_metric) + u"]");
      }
    }
    const std::int32_t found = find_plain(trim(winner.text));
    if (found == 0) return;
    const TkxCandidate& top = list[0];
    const std::int32_t top_segments = count_nonblank_path_segments(sc.paths.candidate_path(top, 0));
    const std::int32_t top_bonus = learned_query_choice_bonus(ctx, ctx.lookup_key, trim(top.text));
    // A winner found on a lower row is moved up in any case, so the other tests decide only for
    // texts not yet in the list. These get in when the top has a comment or is not full-length,
    // when they use fewer segments, have a larger learned bonus, or score more than 4096 above the
    // top.
    const bool promote = !trim_view(top.comment).empty() || units(trim(top.text)) != n ||
                         (top_segments > 0 && winner.segments < top_segments) ||
                         (top_segments == 0 && winner.has_anchor && winner.segments <= 2) || found > 0 ||
                         chain_bonus > top_bonus || std::int64_t{winner.score} > std::int64_t{top.score} + 4096;
    if (!promote) {
      note(u" xchain=[skip text=" + winner.text + u" seg=" + int_to_text(winner.segments) + u" topseg=" +
           int_to_text(top_segments) + u" top=" + top.text + u"]");
      return;
    }
    // At least 2048 above the old top, or the winner's own score if that is higher: a top of 900
    // and a winner of 1500 give 2948.
    const std::int32_t target = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::max<std::int64_t>(std::int64_t{top.score} + 2048, winner.score), INT32_MAX));
    std::size_t row = 0;
    if (found > 0) {
      row = static_cast<std::size_t>(found);
      if (list[row].score < target) list[row].score = target;
    } else {
      insert_row(0, weighted_rule_candidate(trim(winner.text), target), u"");
      row = 0;
    }
    // Set before the final move, since move_row carries the path along with its row.
    if (!winner.path.empty()) {
      sc.paths.remember(trim(winner.text), u"", winner.path, list[row].score);
      set_row_path(row, winner.path);
    }
    move_row(row, 0);
    note(u" xchain=[promote text=" + winner.text + u" seg=" + int_to_text(winner.segments) + u"]");
  }

  // The order of the exits matters: the later steps rely on a non-empty list, a provider and at
  // least 5 syllables. force_search skips the two checks of the visible rows, but not the length
  // limits or the remembered miss.
  void run(bool force_search, bool allow_full_repair, bool allow_tail_repair) {
    TkxDictionaryProvider* provider = sc.provider();
    if (list.empty() || n < 3 || !sc.reading().is_full_pinyin_key(ctx.lookup_key) || !provider) {
      mark_chain_search_status(sc, 1);
      return;
    }
    if (n < 5) {
      mark_chain_search_status(sc, 2);
      return;
    }
    if (!force_search && n >= 8 && trim_view(list[0].comment).empty() && units(trim(list[0].text)) == n &&
        is_trusted_exact_top(sc, list)) {
      mark_chain_search_status(sc, 3);
      return;
    }
    if (!force_search && keep_or_promote_fast_visible_chain(sc)) {
      mark_chain_search_status(sc, 4);
      return;
    }
    // Set below by an earlier miss in the same context, so a repeated call doesn't pay for the
    // fast search again.
    if (n >= 21 && ctx.memos.chunk_chain.fast_search_miss) {
      mark_chain_search_status(sc, 5);
      note(u" xfastdp=[cached-miss]");
      return;
    }
    if (sc.syllable_count != n) {
      mark_chain_search_status(sc, 6);
      return;
    }
    // Stands for an accepted fast search; a miss overwrites it with 8 here or with 9 in
    // lattice_road.
    mark_chain_search_status(sc, 7);
    std::u16string text;
    std::u16string path;
    std::int32_t score = 0;
    std::int32_t segments = 0;
    std::vector<TExactChunkChainState> states;
    bool accepted = false;
    {
      const std::uint64_t start = current_clock().now_ms();
      // The block ends the guard before either road runs, so the filter is raised for the fast
      // search alone.
      TkxDepthGuard filter(ctx.exact_filter_depth);
      accepted = run_fast_chunk_chain_dp(sc, text, path, score, segments, states);
      note(u" txfastdp=" + int_to_text(static_cast<std::int64_t>(current_clock().now_ms() - start)));
    }
    if (accepted && !text.empty()) {
      fast_road(force_search, allow_full_repair, allow_tail_repair, text, path, score, segments, states);
      return;
    }
    // Keys this long get no lattice search. The miss is stored in the context, where the next call
    // finds it.
    if (n >= 21) {
      mark_chain_search_status(sc, 8);
      ctx.memos.chunk_chain.fast_search_miss = true;
      return;
    }
    lattice_road();
  }
};

}  // namespace

void ensure_best_exact_chunk_chain_complete_candidate_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                                              bool force_search, bool allow_full_repair,
                                                              bool allow_tail_repair) {
  // The root is rebuilt on each call; what must last between calls lives in ctx.memos.
  TkxChainRoot root{ctx, list, make_chunk_chain_search_context(ctx, list), ctx.syllable_count};
  root.run(force_search, allow_full_repair, allow_tail_repair);
}

}  // namespace kx
