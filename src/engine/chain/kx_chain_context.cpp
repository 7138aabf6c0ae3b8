/*
 * Prepares the context that one chunk-chain search run works on and answers the small questions
 * the search keeps asking of it. The context is first pointed at the engine's services and
 * settings, then given the syllables of the lookup key, whose count selects the default widths.
 * The widths build on each other, from the beam to the prebeam to the retained width. Span keys
 * are joined from normalised syllables remembered in the context, and renewing one of these also
 * discards the span answers that depend on it. The remaining helpers measure and compare chain
 * texts.
 */
#include "engine/chain/kx_chain_context.h"

#include <algorithm>

#include "common/kx_surrogates.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_path_services.h"

namespace kx {

TExactChunkChainState chain_end_state() {
  TExactChunkChainState s;
  // With equal scores and no anchor on either side, chain_reading_precedes puts -1 behind a state
  // whose anchor_units is 0.
  s.anchor_units = -1;
  return s;
}

TkxChunkChainSearchContext make_chunk_chain_search_context(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  TkxChunkChainSearchContext sc;
  sc.build_context = &ctx;
  sc.candidates = &list;
  // This must come before the split, because reading() returns the key reading held in the
  // services.
  attach_chunk_chain_services(sc, ctx);
  sc.syllables = sc.reading().split_syllables(ctx.lookup_key, false);
  sc.syllable_count = static_cast<std::int32_t>(sc.syllables.size());
  return sc;
}

void attach_chunk_chain_services(TkxChunkChainSearchContext& sc, TkxCandidateBuildContext& ctx) {
  sc.services = pass_services(ctx);
  sc.evidence = path_evidence(ctx);
  sc.paths = segment_path_memory(ctx);
  // From here on addresses are stored, so what they point to must outlive the context. In return,
  // a width override or debug target changed later is seen without attaching again.
  sc.long_search = &ctx.long_search();
  sc.left_context = &ctx.left_context();
  sc.confirmed = &ctx.confirmed();
  sc.lexical_features = &ctx.lookup_caches().m_lookup_exact_lexical_feature_cache;
  sc.mode = &ctx.mode();
  sc.budget = &ctx.search_budget();
  sc.debug = &ctx.debug();
  sc.debug_notes = &ctx.last_lookup().m_last_full_path_debug_info;
}

std::int32_t long_chain_beam_width(const TkxChunkChainSearchContext& sc) {
  const std::int32_t o = sc.budget->m_debug_long_chain_beam_width;
  // Zero or a negative override means none is set.
  return o > 0 ? o : 8;
}

std::int32_t long_chain_prebeam_width(const TkxChunkChainSearchContext& sc) {
  const std::int32_t o = sc.budget->m_debug_long_chain_prebeam_width;
  const std::int32_t w = o > 0 ? o : (sc.syllable_count < 13 ? 16 : 28);
  // A narrower override is raised to the beam width: 4 with a beam of 8 gives 8. Without
  // overrides, 12 syllables give 16 and 13 give 28.
  return std::max(w, long_chain_beam_width(sc));
}

std::int32_t long_chain_retained_width(const TkxChunkChainSearchContext& sc) {
  const std::int32_t beam = long_chain_beam_width(sc);
  const std::int32_t pre = long_chain_prebeam_width(sc);
  // With no overrides this is max(6, min(12, 16)) = 12 for 12 syllables and max(6, min(20, 28)) =
  // 20 for 13. The result cannot exceed the prebeam width, since that is at least the beam width.
  return std::max(std::min(beam, 6), std::min(sc.syllable_count < 13 ? 12 : 20, pre));
}

std::int32_t long_chain_reserved_lineage_count(const TkxChunkChainSearchContext&) { return 0; }

std::int32_t long_chain_option_limit(const TkxChunkChainSearchContext& sc) {
  const std::int32_t o = sc.budget->m_debug_long_chain_option_limit;
  return o > 0 ? o : (sc.syllable_count < 13 ? 4 : 5);
}

std::int32_t long_chain_probe_limit(const TkxChunkChainSearchContext& sc) {
  const std::int32_t o = sc.budget->m_debug_long_chain_probe_limit;
  // Probing fewer entries than the option limit could not fill the options, so an option limit of
  // 20 lifts the default of 16 to 20.
  return std::max(o > 0 ? o : 16, long_chain_option_limit(sc));
}

bool long_chain_beam_states_expanded(const TkxChunkChainSearchContext& sc) {
  return sc.debug->m_debug_expand_long_beam_states;
}

void mark_chain_search_status(TkxChunkChainSearchContext& sc, std::int32_t code) {
  TkxDebugCaptureState& debug = *sc.debug;
  if (!debug.m_debug_target_recall_text.empty()) debug.m_debug_target_chain_search_status = code;
}

std::u16string syllable_span_key(const TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t count) {
  // With six syllables, start 4 and count 2 is the last pair that fits; start 5 and count 2 would
  // need index 6 and gives an empty key.
  if (start < 0 || count <= 0 || start + count - 1 >= static_cast<std::int32_t>(sc.syllables.size())) return {};
  // syllable_key_current indexes this list, so it has to be long enough before the loop starts.
  if (sc.normalized_syllables.size() < sc.syllables.size()) sc.normalized_syllables.resize(sc.syllables.size());
  std::size_t size = 0;
  for (std::int32_t i = start; i < start + count; ++i) {
    auto& [source, normalized] = sc.normalized_syllables[static_cast<std::size_t>(i)];
    if (!syllable_key_current(sc, static_cast<std::size_t>(i))) {
      const std::u16string& text = sc.syllables[static_cast<std::size_t>(i)].text;
      // Span answers covering this syllable were found under its old key, so they are dropped
      // before the key is replaced. A syllable whose text is not empty but normalises to nothing
      // never counts as current and takes this path on every request.
      sc.span_best_exact.forget_syllable(static_cast<std::size_t>(i));
      source = text;
      normalized = normalize_lookup_key(text);
    }
    size += normalized.size();
  }
  std::u16string key;
  key.reserve(size);
  for (std::int32_t i = start; i < start + count; ++i)
    key += sc.normalized_syllables[static_cast<std::size_t>(i)].second;
  return key;
}

// The square favours one long chunk over several short ones: six syllables earn 72000 whole but 2
// * 18000 = 36000 as two threes. Both branches give 72000 at 6; beyond that a syllable adds only
// 900, so 7 earns 72900.
std::int32_t chunk_length_bonus(std::int32_t n) { return n <= 6 ? 2000 * n * n : 72000 + 900 * (n - 6); }

std::int32_t damped_candidate_weight(const TkxCandidate& c) {
  return damped_weight_by_units(c.stored_weight(), count_text_units(trim_view(c.text)));
}

std::int32_t count_nonblank_path_segments(const std::u16string& path) {
  if (trim_view(path).empty()) return 0;
  std::int32_t n = 0;
  for (const std::u16string& part : split_text(path, kx_chain_path_separator))
    if (!trim_view(part).empty()) ++n;
  return n;
}

// Read in place: a high surrogate before the last unit pairs with it (it can
// be nobody else's second half), so no split of the whole text is needed.
std::u16string last_text_unit(const std::u16string& text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && text[b] <= u' ') ++b;
  while (e > b && text[e - 1] <= u' ') --e;
  if (b == e) return {};
  // The count is taken inside the trimmed range and then applied from e in the full text. For two
  // letters, a surrogate pair and a space, e is 4 and n is 2, so units 2 and 3 are returned.
  const std::size_t n = char_units_before(std::u16string_view(text).substr(b, e - b), e - b);
  return text.substr(e - n, n);
}

std::u16string first_char_of(const std::u16string& text) {
  const std::u16string_view t = trim_view(text);
  return t.empty() ? std::u16string() : std::u16string(1, t.front());
}

// A text ending in a surrogate pair gives its second half alone here, where last_text_unit gives
// both units.
std::u16string last_char_of(const std::u16string& text) {
  const std::u16string_view t = trim_view(text);
  return t.empty() ? std::u16string() : std::u16string(1, t.back());
}

bool is_char_code(const std::u16string& text, char16_t code) { return text.size() == 1 && text[0] == code; }

bool first_char_is(const std::u16string& text, char16_t code) {
  const std::u16string_view t = trim_view(text);
  return !t.empty() && t.front() == code;
}

bool chain_debug_mode(const TkxChunkChainSearchContext& sc) { return sc.mode->debug_mode; }

bool chain_traditional(const TkxChunkChainSearchContext& sc) { return sc.mode->traditional_script(); }

std::u16string chain_table_char(const TkxChunkChainSearchContext& sc, std::span<const TkxSyllableChar> table,
                                const std::u16string& syllable) {
  return syllable_table_char(table, normalize_lookup_key(syllable), chain_traditional(sc));
}

void chain_debug_note(TkxChunkChainSearchContext& sc, const std::u16string& note) {
  // The mode is tested only here, after the caller has built the note, so the text is composed
  // even when it is not kept.
  if (chain_debug_mode(sc)) *sc.debug_notes += note;
}

bool same_chain_text(const std::u16string& a, const std::u16string& b) {
  // Folding works unit by unit and cannot change a length, so texts of different sizes are never
  // equal.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && ascii_upper_char(a[i]) != ascii_upper_char(b[i])) return false;
  return true;
}

int compare_chain_text(const std::u16string& a, const std::u16string& b) { return compare_folded_upper(a, b); }

}  // namespace kx
