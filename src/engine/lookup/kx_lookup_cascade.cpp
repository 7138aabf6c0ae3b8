// The order of the lookup cascade lives in one table below: the set-up
// stages, the fast-path rows, the seed stage and the main road, each run in
// turn until one of them ends the lookup. Rows that are not built yet are
// marked where they slot in; until the main road is built, the provider's own
// ranked list (else the composition itself) stands in for it.
#include "engine/lookup/kx_lookup_cascade.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/lookup/kx_lookup_main_road.h"
#include "engine/passes_i/kx_passes_i_finishers.h"

namespace kx {
namespace {

std::int32_t candidate_weight(const TkxCandidate& c) {
  return c.has_dict_weight ? std::max(c.score, c.dict_weight) : c.score;
}

// Candidates without a comment get the given comment.
void comment_complete_entries(TkxCandidateList& list, const std::u16string& comment) {
  for (TkxCandidate& c : list)
    if (trim(c.comment).empty()) c.comment = comment;
}

void store_debug_summary(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  TkxEngineState& e = *ctx.engine;
  if (!e.settings.m_config.debug_mode) return;
  e.last_lookup.m_last_lookup_debug_extra = summary;
  if (!e.candidates.m_candidates.empty()) e.last_lookup.m_last_lookup_debug_extra += u" " + top_list_debug(ctx);
}

void close_segment_paths_and_page(TkxEngineState& e) {
  filter_penalized_candidates(e);
  update_last_ranked_top_path(e);
  e.paging.m_page_index = 0;
  e.paging.m_selected_index = 0;
}

// --- Stages of the cascade; each answers true when it ended the lookup -------------------

bool stage_lookup_key(TkxCandidateBuildContext& ctx) {
  if (!set_up_lookup_key(ctx)) return false;
  run_all_initials_row(ctx);
  return true;
}

bool stage_key_facts(TkxCandidateBuildContext& ctx) {
  set_up_key_facts(ctx);
  return false;
}

bool stage_short_key_facts(TkxCandidateBuildContext& ctx) {
  set_up_short_key_facts(ctx);
  return false;
}

bool stage_init(TkxCandidateBuildContext& ctx) {
  set_up_init_stage(ctx);
  return false;
}

struct TkxCascadeStage {
  const char* name;
  bool (*run)(TkxCandidateBuildContext&);
};

// The cascade in order. The first stage that answers true has ended the
// lookup through its finisher.
constexpr TkxCascadeStage kx_cascade_stages[] = {
    {"lookup-key", stage_lookup_key},  // ends with the all-initials row for 8+ initials
    {"key-facts", stage_key_facts},
    // Incremental rows: forced top from the previous list, long tail partial reuse.
    {"short-key-facts", stage_short_key_facts},
    // Reuse and short exact rows, up to the short two-syllable single prefix.
    {"init", stage_init},
    // Typo, apostrophe and dangling-initial rows; short compositions and raw
    // short prefixes; ranked, chain and fragment rows; then the seed stage.
    {"main-road", run_main_road},
};

}  // namespace

bool pick_best_short_complete_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list,
                                        TkxCandidate& out) {
  const std::int32_t n = ctx.syllable_count;
  std::int32_t wanted = 0;
  if (n >= 1 && n <= 3) wanted = n;
  if (n == 4) wanted = 3;
  if (wanted == 0) return false;
  const TkxCandidate* best = nullptr;
  for (const TkxCandidate& c : list) {
    if (!trim(c.comment).empty()) continue;
    if (count_text_units(*ctx.engine, trim(c.text)) != wanted) continue;
    if (!best || candidate_weight(c) > candidate_weight(*best)) best = &c;
  }
  if (!best) return false;
  out = *best;
  out.comment.clear();
  return true;
}

void run_all_initials_row(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = *ctx.engine;
  const std::u16string& key = ctx.lookup_key;
  e.candidates.m_candidates.clear();

  // The previous list of a shorter all-initials key, extended by the letters
  // typed since.
  if (!ctx.previous_lookup_key.empty() && !ctx.previous_candidates.empty() &&
      key.size() >= ctx.previous_lookup_key.size() &&
      same_text_ascii_ci(std::u16string_view(key).substr(0, ctx.previous_lookup_key.size()), ctx.previous_lookup_key)) {
    e.candidates.m_candidates = ctx.previous_candidates;
    const std::u16string rest = key.substr(ctx.previous_lookup_key.size());
    const std::int32_t letters = static_cast<std::int32_t>(key.size());
    for (TkxCandidate& c : e.candidates.m_candidates) {
      if (!trim(c.comment).empty())
        c.comment += rest;
      else if (count_text_units(e, trim(c.text)) < letters)
        c.comment = rest;
    }
  }

  if (e.candidates.m_candidates.empty() && e.dictionary.m_dictionary) {
    ctx.working_list.clear();
    timed_provider_call(ctx, [&](TkxDictionaryProvider& d) { return d.lookup_full_pinyin_prefix(key, ctx.working_list); });
    TkxCandidate best;
    if (pick_best_short_complete_candidate(ctx, ctx.working_list, best)) e.candidates.m_candidates.push_back(std::move(best));
  }

  if (e.candidates.m_candidates.empty() && e.dictionary.m_dictionary) {
    const std::u16string first = key.substr(0, 1);
    const std::u16string rest = key.substr(1);
    TkxCandidateList list;
    bool found = timed_provider_call(ctx, [&](TkxDictionaryProvider& d) { return d.lookup(first, list); });
    if (!found) {
      list.clear();
      timed_provider_call(ctx, [&](TkxDictionaryProvider& d) { return d.lookup_full_pinyin_prefix(first, list); });
    }
    comment_complete_entries(list, rest);
    e.candidates.m_candidates = std::move(list);
  }

  if (e.candidates.m_candidates.empty() || trim(e.candidates.m_candidates.front().text).empty()) {
    TkxCandidate raw;
    raw.text = key;
    e.candidates.m_candidates.assign(1, raw);
  }

  ctx.syllable_count = static_cast<std::int32_t>(key.size());
  e.last_lookup.m_last_lookup_syllable_count = ctx.syllable_count;
  finish_all_initial_fast_path(
      ctx, u"multi=1 seg=0 dangling=0 head_only=1 runtime=0 redup=0 allinitfast=1 allearly=1 allinit=1 len=" +
               int_to_text(ctx.syllable_count));
}

void finish_inline(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  TkxEngineState& e = *ctx.engine;
  write_full_perf_line(ctx);
  store_debug_summary(ctx, summary);
  close_segment_paths_and_page(e);
}

void finish_reuse(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  TkxEngineState& e = *ctx.engine;
  e.segment_paths.m_candidate_segment_paths.clear();
  write_short_perf_line(ctx);
  if (e.settings.m_config.debug_mode) e.last_lookup.m_last_lookup_debug_extra = summary + u" " + top_list_debug(ctx);
  update_last_ranked_top_path(e);
  e.paging.m_page_index = 0;
  e.paging.m_selected_index = 0;
}

void run_lookup_cascade(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = *ctx.engine;
  reset_lookup(ctx);
  if (e.composition.m_composition_text.empty()) {
    e.last_lookup.m_partial_tail_swap_key.clear();
    return;
  }
  for (const TkxCascadeStage& stage : kx_cascade_stages) {
    if (stage.run(ctx)) {
      ctx.ended_at_stage = stage.name;
      return;
    }
  }
}

}  // namespace kx
