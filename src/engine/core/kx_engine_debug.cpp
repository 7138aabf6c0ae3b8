// Lookup diagnostics and the debug interface: the three information lines
// the host logs, the capture switches and overrides of the long-sentence
// search, single-step drivers for tools, and read-back of the captures.
#include <algorithm>
#include <cstdio>

#include "common/kx_config.h"
#include "engine/core/kx_engine_state.h"
#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "engine/core/kx_engine_debug.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "input/kx_quick_input.h"
#include "platform/kx_file_ops.h"

namespace kx {
namespace {

// Gathers what the engine remembers about its last lookup and long-sentence search, and lets tools
// steer and replay that work. The long-sentence passes push exact edges into the shared debug
// capture, where a keyed index finds the row of an edge seen before. Setting a recall target or
// toggling beam-state capture empties captured rows, so both belong before the search, and
// read-back after it. The drivers write composition state directly and then run the engine's own
// refresh, so they change the live engine. The read-back calls copy state out.
constexpr char16_t kx_debug_key_sep = u'\u0001';
// Bounds only what the extras may add. A pool that already holds 48 or more entries is left whole,
// not cut down.
constexpr std::size_t kx_one_key_completion_pool_limit = 48;

// Shows both forms when normalization recorded a source text, as in query_norm=[from->key], and
// otherwise only the key, as in query=[key].
std::u16string query_item(const TkxEngineState& e) {
  if (!e.last_lookup.m_last_lookup_normalized_from.empty())
    return u"query_norm=[" + e.last_lookup.m_last_lookup_normalized_from + u"->" + e.last_lookup.m_last_lookup_key +
           u"]";
  return u"query=[" + e.last_lookup.m_last_lookup_key + u"]";
}

// Empty items are dropped here because the joining puts a space before every item once the line
// has text, so an empty one would leave a double space.
void add_item(std::vector<std::u16string>& items, const std::u16string& item) {
  if (!item.empty()) items.push_back(item);
}

// An empty path counts as absent without asking the file system.
bool path_exists(const std::u16string& path) { return !path.empty() && file_exists(u8(path)); }

// The separator keeps the numbers apart: position 1 with 12 units and position 11 with 2 units
// would otherwise both start with 112. Lowercasing makes edges that differ only in ASCII case
// share one row. Callers pass trimmed text, so recording and marking build the same key.
std::u16string exact_edge_key(std::int32_t position, std::int32_t chunk_units, const std::u16string& text) {
  return int_to_text(position) + kx_debug_key_sep + int_to_text(chunk_units) + kx_debug_key_sep + ascii_lower(text);
}

// Resets what a driven composition must not inherit: the quick input and the
// Wubi state of the previous one.
void clear_bypass_input_state(TkxEngineState& e) {
  reset_quick_input_state(e.m_quick_input);
  e.wubi.clear();
}

// The provider's extra completions of a prefix, appended while the pool holds
// fewer than 48 entries; a text and pinyin pair already present, ignoring
// ASCII case, is skipped.
void append_one_key_completion_extras(TkxEngineState& e, const std::u16string& prefix,
                                      TkxOneKeyCompletionList& completions) {
  if (!e.dictionary.m_dictionary || completions.size() >= kx_one_key_completion_pool_limit) return;
  TkxOneKeyCompletionList extras;
  // When the provider reports failure, anything it put into the local list is dropped and the pool
  // stays as it was.
  if (!e.dictionary.m_dictionary->lookup_one_key_completion_extras(prefix, extras)) return;
  for (const TkxOneKeyCompletion& extra : extras) {
    // Checked again for each extra, since the pool grows in this loop: with 47 entries, one new
    // extra is added and the rest are ignored.
    if (completions.size() >= kx_one_key_completion_pool_limit) break;
    // The search covers the growing pool, so two equal extras from the provider also end up as one
    // entry. The same text with another pinyin is kept as a separate entry.
    const bool present = std::any_of(completions.begin(), completions.end(), [&](const TkxOneKeyCompletion& c) {
      return same_text_ascii_ci(c.text, extra.text) && same_text_ascii_ci(c.full_pinyin, extra.full_pinyin);
    });
    if (!present) completions.push_back(extra);
  }
}

// Model scores of texts, or one zero per text when they cannot all be scored.
TkxIntArray char_lm_scores_or_zeros(TkxEngineState& e, const TkxStringArray& texts, std::int32_t kind,
                                    const std::u16string& context) {
  TkxIntArray scores;
  // The assign replaces whatever a failed call left behind, so callers still get one entry per
  // text and can pair scores with texts by index. The failure itself is not reported.
  if (!get_char_lm_scores_cached(e, texts, scores, kind, context)) scores.assign(texts.size(), 0);
  return scores;
}

// Zero or less becomes 0, which the width setter treats as no override; other values are pulled
// into the range. With 2 to 64, -5 gives 0, 1 gives 2 and 100 gives 64.
std::int32_t clamp_override(std::int32_t value, std::int32_t low, std::int32_t high) {
  return value <= 0 ? 0 : std::clamp(value, low, high);
}

}  // namespace

std::u16string join_debug_info_items(const std::vector<std::u16string>& items) {
  std::u16string joined;
  for (const std::u16string& item : items) {
    if (!joined.empty()) joined += u' ';
    joined += item;
  }
  // Quotes go from the whole line, including those typed in the query or found in the context. The
  // trim comes afterwards because removing a quote at either end can expose a space.
  joined.erase(std::remove(joined.begin(), joined.end(), u'"'), joined.end());
  return trim(joined);
}

bool is_debug_target_prefix(const TkxEngineState& e, const std::u16string& text) {
  return is_debug_target_prefix(e.debug, text);
}

// Only the argument is trimmed, since the setter already stored the target trimmed. With target
// "abcd", " AB " matches, while "bc" and "abcde" do not. An unset target matches nothing.
bool is_debug_target_prefix(const TkxDebugCaptureState& debug, const std::u16string& text) {
  const std::u16string t = trim(text);
  const std::u16string& target = debug.m_debug_target_recall_text;
  if (target.empty() || t.empty() || target.size() < t.size()) return false;
  return same_text_ascii_ci(std::u16string_view(target).substr(0, t.size()), t);
}

// Keeps one row per position, unit count and text. The first sighting creates the row, and later
// ones merge into it, so a single row shows each stage at which the edge was recorded.
void record_debug_exact_edge_stage(TkxDebugCaptureState& debug, std::int32_t position,
                                   std::int32_t input_syllable_count, const std::u16string& query_key,
                                   const std::u16string& text, std::int32_t chunk_units, std::int32_t exact_rank,
                                   std::int32_t raw_weight, std::int32_t top_weight, std::int32_t effective_score,
                                   std::int64_t edge_score, bool source_user, bool baseline_option,
                                   std::int32_t stage_mask) {
  const std::u16string t = trim(text);
  // Positions count from 0 and ranks from 1. A call with an empty stage mask is dropped because it
  // would add a row that says nothing about where the edge was seen.
  if (!debug.m_debug_capture_long_beam_states || debug.m_debug_target_recall_text.empty() || position < 0 ||
      chunk_units <= 0 || exact_rank <= 0 || stage_mask == 0 || t.empty())
    return;
  const std::u16string key = exact_edge_key(position, chunk_units, t);
  const std::u16string& target = debug.m_debug_target_recall_text;
  const std::size_t at = static_cast<std::size_t>(position);
  // The bound is tested first because substr throws when the start lies past the end. A start
  // exactly at the end gives an empty view, which cannot equal the non-empty text.
  const bool on_target = at <= target.size() && same_text_ascii_ci(std::u16string_view(target).substr(at, t.size()), t);

  if (auto it = debug.m_debug_long_exact_edge_stage_index.find(key);
      it != debug.m_debug_long_exact_edge_stage_index.end()) {
    TkxLongExactEdgeStageDebug& row = debug.m_debug_long_exact_edge_stages[static_cast<std::size_t>(it->second)];
    // Stage bits accumulate: an edge recorded with 1 and later with 2 holds 3. The flags below
    // likewise only turn from false to true.
    row.stage_mask |= stage_mask;
    row.baseline_option = row.baseline_option || baseline_option;
    row.source_user = row.source_user || source_user;
    if (!row.target && on_target) row.target = true;
    // The figures are replaced together, so rank, weights, scores and query key always come from
    // the same sighting. If a row holds rank 3, a sighting at rank 1 replaces them, and a later
    // one at rank 2 or 1 changes only the mask and flags.
    if (row.exact_rank <= 0 || exact_rank < row.exact_rank) {
      row.exact_rank = exact_rank;
      row.raw_weight = raw_weight;
      row.top_weight = top_weight;
      row.effective_score = effective_score;
      row.edge_score = edge_score;
      row.query_key = query_key;
    }
    return;
  }
  TkxLongExactEdgeStageDebug row;
  row.position = position;
  row.input_syllable_count = input_syllable_count;
  row.chunk_units = chunk_units;
  row.exact_rank = exact_rank;
  row.raw_weight = raw_weight;
  row.top_weight = top_weight;
  row.effective_score = effective_score;
  row.edge_score = edge_score;
  row.source_user = source_user;
  row.baseline_option = baseline_option;
  row.target = on_target;
  row.stage_mask = stage_mask;
  row.query_key = query_key;
  row.text = t;
  // The size is taken before the push, so it is the index the new row is about to get. An index
  // stays valid when the vector reallocates, which a pointer would not, but rows must not be
  // erased or reordered without rebuilding the map.
  debug.m_debug_long_exact_edge_stage_index[key] =
      static_cast<std::int32_t>(debug.m_debug_long_exact_edge_stages.size());
  debug.m_debug_long_exact_edge_stages.push_back(std::move(row));
}

void record_debug_exact_edge_stage(TkxEngineState& e, std::int32_t position, std::int32_t input_syllable_count,
                                   const std::u16string& query_key, const std::u16string& text,
                                   std::int32_t chunk_units, std::int32_t exact_rank, std::int32_t raw_weight,
                                   std::int32_t top_weight, std::int32_t effective_score, std::int64_t edge_score,
                                   bool source_user, bool baseline_option, std::int32_t stage_mask) {
  record_debug_exact_edge_stage(e.debug, position, input_syllable_count, query_key, text, chunk_units, exact_rank,
                                raw_weight, top_weight, effective_score, edge_score, source_user, baseline_option,
                                stage_mask);
}

// Rebuilds each edge's key by walking the path from position 0, and sets the final-path bit on
// rows that exist. It creates no rows, so it has an effect only after the search has recorded its
// edges.
void mark_debug_exact_edge_path(TkxEngineState& e, const std::u16string& segment_path) {
  if (!e.debug.m_debug_capture_long_beam_states || e.debug.m_debug_long_exact_edge_stage_index.empty() ||
      trim_view(segment_path).empty())
    return;
  std::int32_t position = 0;
  for (const std::u16string& part : split_text(segment_path, kx_path_separator)) {
    const std::u16string segment = trim(part);
    // The key holds the recorder's chunk_units, so a segment is found only if that number equals
    // the unit count computed here.
    const std::int32_t n = count_text_units(std::u16string_view(segment));
    if (n <= 0) continue;
    auto it = e.debug.m_debug_long_exact_edge_stage_index.find(exact_edge_key(position, n, segment));
    if (it != e.debug.m_debug_long_exact_edge_stage_index.end())
      e.debug.m_debug_long_exact_edge_stages[static_cast<std::size_t>(it->second)].stage_mask |=
          kx_debug_edge_on_final_path;
    // Advances even when the segment has no captured row, so later segments keep their true
    // positions. Segments of 2, 3 and 1 units are looked up at 0, 2 and 5.
    position += n;
  }
}

// --- Information lines ---------------------------------------------------------

std::u16string TkxEngine::get_lookup_perf_info() const {
  const TkxEngineState& e = *m_state;
  // An empty key means there is no lookup to describe, and the host gets an empty line.
  if (e.last_lookup.m_last_lookup_key.empty()) return {};
  std::vector<std::u16string> items{query_item(e)};
  if (e.last_lookup.m_last_lookup_syllable_count > 0)
    items.push_back(u"syll=" + int_to_text(e.last_lookup.m_last_lookup_syllable_count));
  add_item(items, e.last_lookup.m_last_lookup_timing_info);
  return join_debug_info_items(items);
}

std::u16string TkxEngine::get_lookup_debug_info() const {
  const TkxEngineState& e = *m_state;
  if (e.last_lookup.m_last_lookup_key.empty()) return {};
  std::vector<std::u16string> items{query_item(e)};
  // Outside debug mode the line stops at the query, so the left context and the other diagnostics
  // appear only when the setting asks for them.
  if (e.settings.m_config.debug_mode) {
    if (e.last_lookup.m_last_lookup_syllable_count > 0)
      items.push_back(u"syll=" + int_to_text(e.last_lookup.m_last_lookup_syllable_count));
    const std::u16string left = trim(e.left_context.m_left_context);
    if (!left.empty()) items.push_back(u"ctx=[" + left + u"]");
    add_item(items, e.last_lookup.m_last_lookup_debug_extra);
    add_item(items, e.short_phrase.m_short_phrase_debug);
    add_item(items, e.last_lookup.m_split_particle_debug);
    add_item(items, e.raw_input.m_raw_input_debug);
    add_item(items, e.last_lookup.m_last_lookup_timing_info);
    // The cast yields null both for another provider and for no dictionary at all, so neither case
    // needs its own check.
    if (const auto* sqlite = dynamic_cast<const TkxSqliteDictionary*>(e.dictionary.m_dictionary.get()))
      add_item(items, sqlite->get_last_lookup_debug_hint());
  }
  return join_debug_info_items(items);
}

std::u16string TkxEngine::get_dictionary_debug_info() const {
  const TkxEngineState& e = *m_state;
  auto* sqlite = dynamic_cast<TkxSqliteDictionary*>(e.dictionary.m_dictionary.get());
  const bool memory = dynamic_cast<const TkxInMemoryDictionary*>(e.dictionary.m_dictionary.get()) != nullptr;
  // Any provider that is neither of the two known types is also shown as none, just like a missing
  // one.
  const char16_t* provider = sqlite ? u"sqlite" : memory ? u"memory" : u"none";
  bool ready = false, base_ready = false, user_ready = false;
  std::u16string dict_path;
  // This default stands only when the provider is not SQLite. With a SQLite store, the store's own
  // path replaces it, even if that path is empty.
  std::u16string user_path = user_dict_path();
  if (sqlite) {
    const TkxSqliteStore& store = sqlite->store();
    ready = store.m_ready;
    base_ready = store.m_base_ready;
    user_ready = store.m_user_ready;
    dict_path = store.m_base_db_path;
    user_path = store.m_user_db_path;
  }
  // Without a path from an open store, the line shows the base dictionary that the current script
  // variant would use, so the exists flag still tells whether that file is there.
  if (dict_path.empty()) dict_path = variant_base_dictionary_path(e);
  const std::u16string sc = base_dictionary_path_simplified();
  const std::u16string tc = base_dictionary_path_traditional();
  auto flag = [](bool value) { return value ? std::u16string(u"1") : std::u16string(u"0"); };
  // The first literal is wrapped in a string because two raw character pointers cannot be added.
  // The line does not go through join_debug_info_items, so quotes in paths stay.
  return std::u16string(u"provider=") + provider + u" ready=" + flag(ready) + u" base_ready=" + flag(base_ready) +
         u" user_ready=" + flag(user_ready) + u" variant=" +
         (e.settings.m_config.traditional_script() ? u"traditional" : u"simplified") + u" dict_path=" + dict_path +
         u" exists=" + flag(path_exists(dict_path)) + u" dict_sc=" + sc + u" sc_exists=" + flag(path_exists(sc)) +
         u" dict_tc=" + tc + u" tc_exists=" + flag(path_exists(tc)) + u" user_path=" + user_path + u" user_exists=" +
         flag(path_exists(user_path));
}

// --- Capture switches and overrides -------------------------------------------

void TkxEngine::debug_set_target_recall_text(const std::u16string& text) {
  m_state->debug.m_debug_target_recall_text = trim(text);
  // Results gathered so far were measured against the previous target. The new text is stored
  // first and survives, because clear_captures carries the target and the switches over.
  m_state->debug.clear_captures();
}

// Sets expansion to the same value as capture, so a caller who wants them to differ must call
// debug_enable_long_beam_state_expansion afterwards. Switching off also discards the rows, so they
// must be read before that.
void TkxEngine::debug_enable_long_beam_state_capture(bool enabled) {
  TkxEngineState& e = *m_state;
  e.debug.m_debug_capture_long_beam_states = enabled;
  e.debug.m_debug_expand_long_beam_states = enabled;
  e.debug.m_debug_long_beam_states.clear();
  e.debug.m_debug_long_exact_edge_stages.clear();
  // The index must be emptied together with the rows. A leftover entry would point past the end of
  // the emptied vector on the next recording.
  e.debug.m_debug_long_exact_edge_stage_index.clear();
}

void TkxEngine::debug_enable_long_beam_state_expansion(bool enabled) {
  m_state->debug.m_debug_expand_long_beam_states = enabled;
}

void TkxEngine::debug_enable_long_final_candidate_capture(bool enabled) {
  // Only flips the switch; final candidates captured earlier stay until the captures are cleared.
  m_state->debug.m_debug_capture_long_final_candidates = enabled;
}

void TkxEngine::debug_enable_long_ranking_stage_capture(bool enabled) {
  m_state->debug.m_debug_capture_long_ranking_stages = enabled;
  // Emptied in both directions, so stages from before and after a toggle never mix, and switching
  // off loses them.
  m_state->debug.m_debug_long_ranking_stages.clear();
}

// Widths of 40 and 10 become 40 and 40, since the pre-beam is raised to the beam. Widths of 0 and
// 10 stay as they are, because without a beam override there is nothing to compare with.
void TkxEngine::debug_set_long_chain_beam_widths(std::int32_t beam_width, std::int32_t prebeam_width) {
  TkxEngineState& e = *m_state;
  e.search_budget.m_debug_long_chain_beam_width = clamp_override(beam_width, 2, 64);
  e.search_budget.m_debug_long_chain_prebeam_width = clamp_override(prebeam_width, 2, 128);
  // A pre-beam narrower than the beam would starve it.
  if (e.search_budget.m_debug_long_chain_beam_width > 0 && e.search_budget.m_debug_long_chain_prebeam_width > 0 &&
      e.search_budget.m_debug_long_chain_prebeam_width < e.search_budget.m_debug_long_chain_beam_width)
    e.search_budget.m_debug_long_chain_prebeam_width = e.search_budget.m_debug_long_chain_beam_width;
}

// The two limits are clamped separately, and neither is adjusted to the other.
void TkxEngine::debug_set_long_chain_option_limits(std::int32_t option_limit, std::int32_t probe_limit) {
  m_state->search_budget.m_debug_long_chain_option_limit = clamp_override(option_limit, 2, 32);
  m_state->search_budget.m_debug_long_chain_probe_limit = clamp_override(probe_limit, 4, 64);
}

// Here 0 is an ordinary profile value and -1 is kept as well, so this uses a plain clamp instead
// of clamp_override: 5 becomes 2 and -7 becomes -1.
void TkxEngine::debug_set_long_chain_ranker_profile(std::int32_t profile) {
  m_state->search_budget.m_debug_long_chain_ranker_profile = std::clamp(profile, -1, 2);
}

void TkxEngine::debug_set_long_final_ranker_profile(std::int32_t profile) {
  m_state->search_budget.m_debug_long_final_ranker_profile = std::clamp(profile, -1, 2);
}

void TkxEngine::debug_enable_long_one_key_completion_pool_capture(bool enabled) {
  m_state->completion.m_debug_capture_long_one_key_completion_pool = enabled;
  // Emptying the pool makes the read-back return false once capture is off. Switching on leaves an
  // earlier pool in place.
  if (!enabled) m_state->completion.m_debug_long_one_key_completion_pool.clear();
}

// --- Single-step drivers ---------------------------------------------------------

void TkxEngine::debug_set_composition_text(const std::u16string& text) {
  TkxEngineState& e = *m_state;
  // Comes before the refresh below so that the candidates are looked up in the current dictionary.
  kx::reload_dictionary_if_needed(e);
  clear_bypass_input_state(e);
  // Set after the previous input state is cleared, so the flag describes this text alone. Only an
  // uppercase I, U or V in first place counts as explicit entry.
  e.m_quick_input.explicit_entry = !text.empty() && (text[0] == u'I' || text[0] == u'U' || text[0] == u'V');
  e.composition.m_composition_built_incrementally = false;
  e.composition.m_composition_display_text = text;
  e.composition.m_composition_text = text;
  // Text that classifies as quick input is kept as typed; decoding it as shuangpin would change
  // what the quick input has to read.
  if (shuangpin_active(e) && classify_quick_input(text, true, e.m_quick_input.explicit_entry) == qik_none)
    decode_shuangpin_composition(e);
  e.pending_commit.clear();
  e.paging.m_page_index = 0;
  e.paging.m_selected_index = 0;
  refresh_candidates(e);
  // Must follow the refresh, because the page and selection can only be checked against the new
  // candidate list.
  clamp_page_selection(e);
}

// Replaces the composition, confirmed text, pending commit and left context, then refreshes only
// the completion, not the candidate list. Nothing is restored afterwards, so the engine keeps the
// driven state. The query is trimmed and lowercased but not decoded as shuangpin.
TkxOneKeyCompletion TkxEngine::debug_query_one_key_completion(const std::u16string& query_text,
                                                              const std::u16string& left_context) {
  TkxEngineState& e = *m_state;
  kx::reload_dictionary_if_needed(e);
  clear_bypass_input_state(e);
  e.composition.m_composition_built_incrementally = false;
  e.composition.m_composition_display_text = ascii_lower(trim_view(query_text));
  e.composition.m_composition_text = e.composition.m_composition_display_text;
  e.confirmed.m_confirmed_text.clear();
  e.pending_commit.m_pending_commit_text.clear();
  e.pending_commit.m_pending_commit_remaining.clear();
  e.pending_commit.m_pending_commit_remaining_input_code.clear();
  e.pending_commit.m_has_pending_commit = false;
  // The context has to be in place before the refresh, which works from engine state and takes no
  // context argument.
  kx::set_external_left_context(e, left_context, u"", u"");
  refresh_one_key_completion(e);
  return e.completion.m_one_key_completion;
}

// Returns the dictionary's own pool, without the extras or any scoring, and leaves the composition
// alone.
bool TkxEngine::debug_query_one_key_completion_candidates(const std::u16string& query_text,
                                                          TkxOneKeyCompletionList& completions) {
  completions.clear();
  TkxEngineState& e = *m_state;
  if (!e.dictionary.m_dictionary) return false;
  return e.dictionary.m_dictionary->lookup_one_key_completions(query_text, completions);
}

// Builds the pool as the dictionary's completions plus the extras, then scores each text whole and
// by its first one and two units. An empty pool after a successful lookup still returns true.
bool TkxEngine::debug_score_one_key_completion_candidates(
    const std::u16string& query_text, const std::u16string& left_context, TkxOneKeyCompletionList& completions,
    std::vector<std::int32_t>& char_lm_scores, std::vector<std::int32_t>& reverse_char_lm_scores,
    std::vector<std::int32_t>& prefix1_lm_scores, std::vector<std::int32_t>& prefix2_lm_scores) {
  completions.clear();
  char_lm_scores.clear();
  reverse_char_lm_scores.clear();
  prefix1_lm_scores.clear();
  prefix2_lm_scores.clear();
  TkxEngineState& e = *m_state;
  if (!e.dictionary.m_dictionary) return false;
  if (!e.dictionary.m_dictionary->lookup_one_key_completions(query_text, completions)) {
    // A failed lookup may have left entries behind; clearing them means every output is empty when
    // this returns false.
    completions.clear();
    return false;
  }
  append_one_key_completion_extras(e, query_text, completions);

  const std::size_t n = completions.size();
  TkxStringArray texts;
  TkxStringArray prefixes;
  for (const TkxOneKeyCompletion& c : completions) {
    texts.push_back(c.text);
    const TkxStringArray units = split_text_units(e, trim(c.text));
    // Each completion adds exactly two prefixes, so entry i owns slots 2i and 2i+1. "ABC" gives
    // "A" and "AB", a single unit "A" gives "A" twice, and blank text gives two empty strings,
    // which keeps the pairs aligned.
    prefixes.push_back(units.empty() ? std::u16string() : units[0]);
    prefixes.push_back(units.size() < 2 ? prefixes.back() : units[0] + units[1]);
  }
  // The same tail of the left context serves the whole-text and the prefix scores, so these can be
  // compared. The reverse scores are taken without context.
  const std::u16string context = sentence_tail(left_context, 12);
  char_lm_scores = char_lm_scores_or_zeros(e, texts, 2, context);
  reverse_char_lm_scores = char_lm_scores_or_zeros(e, texts, 5, u"");
  prefix1_lm_scores.assign(n, 0);
  prefix2_lm_scores.assign(n, 0);
  TkxIntArray prefix_scores;
  // The size check guards the indexing below: 3 completions need 6 scores, the last at index 5. If
  // scoring fails or the count differs, both prefix arrays keep their zeros.
  if (n > 0 && get_char_lm_scores_cached(e, prefixes, prefix_scores, 2, context) && prefix_scores.size() == 2 * n) {
    for (std::size_t i = 0; i < n; ++i) {
      prefix1_lm_scores[i] = prefix_scores[2 * i];
      prefix2_lm_scores[i] = prefix_scores[2 * i + 1];
    }
  }
  return true;
}

// Scores a list the caller supplies, with no left context. The arrays are sized before the early
// return, so even on false they hold one zero per completion.
bool TkxEngine::debug_score_one_key_completion_pool(const TkxOneKeyCompletionList& completions,
                                                    std::vector<std::int32_t>& char_lm_scores,
                                                    std::vector<std::int32_t>& suffix_lm_scores,
                                                    std::vector<std::int32_t>& reverse_char_lm_scores,
                                                    std::vector<std::int32_t>& path_lm_scores) {
  const std::size_t n = completions.size();
  char_lm_scores.assign(n, 0);
  suffix_lm_scores.assign(n, 0);
  reverse_char_lm_scores.assign(n, 0);
  path_lm_scores.assign(n, 0);
  TkxEngineState& e = *m_state;
  if (!e.dictionary.m_dictionary || n == 0) return false;
  TkxStringArray texts;
  for (const TkxOneKeyCompletion& c : completions) texts.push_back(c.text);
  char_lm_scores = char_lm_scores_or_zeros(e, texts, 0, u"");
  suffix_lm_scores = char_lm_scores_or_zeros(e, texts, 1, u"");
  reverse_char_lm_scores = char_lm_scores_or_zeros(e, texts, 5, u"");
  for (std::size_t i = 0; i < n; ++i) {
    const std::u16string key = normalize_lookup_key(completions[i].full_pinyin);
    // The transition bonus needs both a normalized pinyin key and a segment path; a completion
    // lacking either keeps 0.
    if (!key.empty() && !completions[i].path_text.empty())
      path_lm_scores[i] = e.dictionary.m_dictionary->get_lm_transition_bonus(key, completions[i].path_text);
  }
  return true;
}

// --- Read-back -------------------------------------------------------------------

bool TkxEngine::debug_get_long_one_key_completion_pool(TkxOneKeyCompletionList& completions) {
  completions = m_state->completion.m_debug_long_one_key_completion_pool;
  return !completions.empty();
}

bool TkxEngine::debug_get_lexical_one_key_completion(TkxOneKeyCompletion& completion) {
  completion = m_state->completion.m_debug_lexical_one_key_completion;
  // The completion is copied out in any case; the result only says whether its text is more than
  // blanks.
  return !trim_view(completion.text).empty();
}

bool TkxEngine::debug_get_ranked_candidates(TkxCandidateList& candidates) {
  candidates = m_state->candidates.m_candidates;
  return !candidates.empty();
}

// All outputs are overwritten even when the result is false, which means that no promoted text is
// recorded.
bool TkxEngine::get_debug_short_promotion(std::u16string& pinyin, std::u16string& baseline_text,
                                          std::u16string& promoted_text, std::u16string& candidates,
                                          std::int32_t& lead) {
  const TkxEngineState& e = *m_state;
  pinyin = e.last_lookup.m_debug_short_promotion_pinyin;
  baseline_text = e.last_lookup.m_debug_short_promotion_baseline;
  promoted_text = e.last_lookup.m_debug_short_promotion_text;
  candidates = e.last_lookup.m_debug_short_promotion_candidates;
  lead = e.last_lookup.m_debug_short_promotion_lead;
  return !promoted_text.empty();
}

std::u16string TkxEngine::get_debug_last_output_commit_text() const {
  return m_state->session.m_last_output_commit_text;
}
std::u16string TkxEngine::get_debug_last_commit_segment_path() const {
  return m_state->confirmed.m_last_debug_commit_segment_path;
}
std::u16string TkxEngine::get_debug_pending_commit_segment_path() const {
  return m_state->pending_commit.m_pending_commit_segment_path;
}

std::int32_t TkxEngine::get_debug_phrase_context_pair_count(const std::u16string& left_text,
                                                            const std::u16string& candidate_text) const {
  const std::u16string left = trim(left_text);
  const std::u16string text = trim(candidate_text);
  if (left.empty() || text.empty()) return 0;
  const auto& pairs = m_state->session.m_phrase_context_pairs;
  // Both sides are trimmed, but case is kept, unlike in the edge keys. Using find keeps the query
  // from inserting an empty pair.
  auto it = pairs.find(left + kx_debug_key_sep + text);
  return it == pairs.end() ? 0 : it->second;
}

// Takes an index into the visible list and maps it to the full candidate list. With sources 0 and
// 3, index 1 becomes 3, while index 5 lies outside the cache and is used as a full-list index.
std::u16string TkxEngine::get_debug_candidate_segment_path(std::int32_t candidate_index) {
  const TkxEngineState& e = *m_state;
  std::int32_t index = candidate_index;
  const TkxIntArray& sources = e.visible.m_visible_candidate_source_indices_cache;
  if (index >= 0 && static_cast<std::size_t>(index) < sources.size()) index = sources[static_cast<std::size_t>(index)];
  // Checked after the mapping, since a cached source index may be negative or past the end of the
  // present list.
  if (index < 0 || static_cast<std::size_t>(index) >= e.candidates.m_candidates.size()) return {};
  return get_candidate_segment_path(e, e.candidates.m_candidates[static_cast<std::size_t>(index)], index);
}

// The search figures belong to the target stored by debug_set_target_recall_text, while the match
// below uses target_text. The two describe the same sentence only if the caller passes the same
// text to both.
TkxTargetRecallDebug TkxEngine::get_debug_target_recall(const std::u16string& target_text) {
  const TkxEngineState& e = *m_state;
  TkxTargetRecallDebug r;
  r.raw_candidate_count = static_cast<std::int32_t>(e.candidates.m_candidates.size());
  r.final_state_found = e.debug.m_debug_target_final_state_found;
  r.final_state_rank = e.debug.m_debug_target_final_state_rank;
  r.final_state_count = e.debug.m_debug_target_final_state_count;
  r.max_generated_syllable = e.debug.m_debug_target_max_generated_syllable;
  r.max_retained_syllable = e.debug.m_debug_target_max_retained_syllable;
  r.chain_generated_syllable = e.debug.m_debug_target_chain_generated_syllable;
  r.chain_prebeam_syllable = e.debug.m_debug_target_chain_prebeam_syllable;
  r.chain_beam_syllable = e.debug.m_debug_target_chain_beam_syllable;
  r.full_path_generated_syllable = e.debug.m_debug_target_full_path_generated_syllable;
  r.full_path_retained_syllable = e.debug.m_debug_target_full_path_retained_syllable;
  r.final_state_source_mask = e.debug.m_debug_target_final_state_source_mask;
  r.chain_final_state_rank = e.debug.m_debug_target_chain_final_state_rank;
  r.light_final_state_rank = e.debug.m_debug_target_light_final_state_rank;
  r.lattice_final_state_rank = e.debug.m_debug_target_lattice_final_state_rank;
  r.oracle_final_state_rank = e.debug.m_debug_target_oracle_final_state_rank;
  r.full_final_state_rank = e.debug.m_debug_target_full_final_state_rank;
  r.chain_build_attempted = e.debug.m_debug_target_chain_build_attempted;
  r.chain_build_accepted = e.debug.m_debug_target_chain_build_accepted;
  r.chain_top_score = e.debug.m_debug_target_chain_top_score;
  r.chain_min_score = e.debug.m_debug_target_chain_min_score;
  r.chain_search_status = e.debug.m_debug_target_chain_search_status;
  r.candidate_stage_mask = e.debug.m_debug_target_candidate_stage_mask;
  r.input_syllable_count = e.last_lookup.m_last_lookup_syllable_count;
  r.full_path_budget_exhausted = e.debug.m_debug_target_full_path_budget_exhausted;

  const std::u16string target = trim(target_text);
  std::int32_t complete = 0;
  for (std::size_t i = 0; i < e.candidates.m_candidates.size(); ++i) {
    const TkxCandidate& c = e.candidates.m_candidates[i];
    const std::u16string text = trim(c.text);
    // Candidates with blank text or with a comment are not counted as complete, but they still
    // take up a raw rank.
    if (text.empty() || !trim_view(c.comment).empty()) continue;
    ++complete;
    // The first match fixes the ranks, and the loop runs on to finish the count. If the second of
    // four candidates has a comment and the fourth matches, its raw rank is 4 and its complete
    // rank is 3. A blank target never matches.
    if (!r.found && same_text_ascii_ci(text, target)) {
      r.found = true;
      r.raw_rank = static_cast<std::int32_t>(i + 1);
      r.complete_rank = complete;
      r.score = c.score;
      r.segment_path = get_candidate_segment_path(e, c, static_cast<std::int32_t>(i));
    }
  }
  r.complete_candidate_count = complete;
  return r;
}

// Returned by value, like the captures below, so a later search or clear does not disturb what a
// tool is holding.
std::vector<TkxLongBeamStateDebug> TkxEngine::get_debug_long_beam_states() const {
  return m_state->debug.m_debug_long_beam_states;
}
std::vector<TkxLongExactEdgeStageDebug> TkxEngine::get_debug_long_exact_edge_stages() const {
  return m_state->debug.m_debug_long_exact_edge_stages;
}
std::vector<TkxLongChainCandidateDebug> TkxEngine::get_debug_long_chain_candidates() const {
  return m_state->debug.m_debug_long_chain_candidates;
}
std::vector<TkxLongFinalCandidateDebug> TkxEngine::get_debug_long_final_candidates() const {
  return m_state->debug.m_debug_long_final_candidates;
}
std::vector<TkxLongRankingStageDebug> TkxEngine::get_debug_long_ranking_stages() const {
  return m_state->debug.m_debug_long_ranking_stages;
}
std::vector<TkxLongRetainedExactEdge> TkxEngine::get_debug_long_retained_exact_edges() const {
  // These edges live in the long-search state rather than the debug capture, so clear_captures
  // does not empty them.
  return m_state->long_search.m_runtime_long_retained_exact_edges;
}

}  // namespace kx
