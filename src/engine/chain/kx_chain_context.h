#pragma once
// The shared frame of the chunk-chain search: the search context that every
// nested operation of one search run reads, the option and chain-state
// records, the search widths with their debug overrides, the stage marker and
// the small text and weight helpers the search leans on.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/kx_engine_commit.h"
#include "engine/core/kx_engine_debug.h"
#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_path_evidence.h"
#include "engine/core/kx_engine_segment_path_memory.h"
#include "engine/core/kx_long_search_records.h"
#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_pass_contract.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "engine/models/kx_long_edge_retention_model.h"

namespace kx {

// The lowest 32-bit integer stands for a missing score, 2147483647 for a
// missing segment count.
inline constexpr std::int32_t kx_chain_missing_score = INT32_MIN;
inline constexpr std::int32_t kx_chain_missing_segments = INT32_MAX;
// Joins the segments of a segment path.
inline constexpr char16_t kx_chain_path_separator = u'\u0003';
// head followed by rest, the separator only between two non-empty paths.
inline std::u16string join_chain_paths(const std::u16string& head, const std::u16string& rest) {
  if (rest.empty()) return head;
  return head.empty() ? rest : head + kx_chain_path_separator + rest;
}

// One exact chunk over a span of syllables, offered to the search.
struct TExactChunkChainOption {
  std::u16string text;
  std::u16string path;       // the text, or the two parts joined by U+0003
  std::u16string query_key;  // syllable_span_key of the span
  std::int32_t score = 0;
  std::int32_t exact_rank = 0;  // 1-based rank in the span's exact list, 0 = not recorded
  std::int32_t raw_weight = 0;
  std::int32_t top_weight = 0;
  std::int64_t edge_retention_score = 0;
  TkxLongEdgeRetentionFeatures edge_retention_features{};
  double exact_edge_model_score = 0;
  bool source_user = false;
  bool direct_exact = false;
  bool edge_expanded_only = false;
  bool baseline_option = false;
  std::int32_t segments = 0;
  bool has_anchor = false;
  std::int32_t anchor_units = 0;
};

// One partial chain from a syllable position to the end of the key.
struct TExactChunkChainState {
  std::u16string text;
  std::u16string path;
  std::u16string first_chunk_text;
  std::u16string first_chunk_query_key;
  std::int32_t first_chunk_exact_rank = 0;
  std::int32_t first_chunk_raw_weight = 0;
  std::int32_t first_chunk_top_weight = 0;
  std::int32_t first_chunk_effective_score = 0;
  std::int64_t first_chunk_edge_score = 0;
  double first_chunk_exact_edge_model_score = 0;
  bool first_chunk_source_user = false;
  bool first_chunk_baseline_option = false;
  std::int32_t score = 0;
  std::int32_t segments = 0;
  bool has_anchor = false;
  std::int32_t anchor_units = 0;  // -1 in the end state
  bool baseline_lineage = false;
  std::int32_t retained_exact_edge_count = 0;
  std::int32_t retained_exact_edge_position = 0;
  std::int32_t retained_exact_edge_units = 0;
  std::int32_t retained_exact_edge_rank = 0;
  std::int32_t retained_exact_edge_top_weight = 0;
  std::int64_t retained_exact_edge_confidence = 0;
  std::int32_t ranker_original_rank = 0;
  std::int32_t ranker_first_stage_score = 0;
  std::int64_t ranker_second_stage_score = 0;
  bool ranker_model_ordered = false;
  bool ranker_features_valid = false;
  std::u16string ranker_feature_context_key;
  TkxLongSecondStageFeatures ranker_features;
};

// The state at position syllable_count: every field zero but anchor_units -1.
TExactChunkChainState chain_end_state();

// best_exact_chunk_text's answers by syllable span, laid out by list asked
// (whole or usable rows), weight floor (400, 700, 800, 900), start and length
// (2..5) for the split, script form and probe limit they were asked under
// (best_exact_span_text). known: 0 not asked yet, 1 asked (texts holds the
// word, empty for none); covered: the syllables some answer's span covers.
struct TkxSpanBestExactMemo {
  std::vector<std::int8_t> known;
  std::vector<std::u16string> texts;
  std::vector<std::int8_t> covered;
  std::size_t syllables = 0;
  bool traditional = false;
  std::int32_t probe_limit = 0;
  std::u16string scratch;  // the answer for a floor outside the layout
  // Forgets every answer when one covers syllable i (about to be normalised
  // again); the texts stay allocated for the next answers.
  void forget_syllable(std::size_t i) {
    if (i >= covered.size() || covered[i] == 0) return;
    std::fill(known.begin(), known.end(), std::int8_t{0});
    std::fill(covered.begin(), covered.end(), std::int8_t{0});
  }
};

inline constexpr std::int8_t kx_tail_syllable_other = 0;
inline constexpr std::int8_t kx_tail_syllable_de = 1;
inline constexpr std::int8_t kx_tail_syllable_le = 2;

// The state of one run of the chunk-chain search.
struct TkxChunkChainSearchContext {
  TkxCandidateBuildContext* build_context = nullptr;  // not owned
  TkxCandidateList* candidates = nullptr;             // the engine's m_candidates; not owned
  // What the search reads of the engine, set with the context: the services
  // of the lookup (provider, models, session memories, key reading), the
  // evidence for paths and the engine's path memory, the long search's
  // runtime texts, the mode and the budget, the debug targets it reports on
  // and the lookup's notes.
  TkxPassServices services;
  TkxPathEvidence evidence;
  TkxSegmentPathMemory paths;
  TkxLongSearchRuntime* long_search = nullptr;
  // The text before the composition (confirmed_left_context reads them) and
  // the lookup's memo of the exact entries' lexical features.
  const TkxLeftContextState* left_context = nullptr;
  const TkxConfirmedState* confirmed = nullptr;
  TkxStringMap<TkxExactLexicalFeatureCacheValue>* lexical_features = nullptr;
  const TkxEngineConfig* mode = nullptr;
  const TkxSearchBudgetState* budget = nullptr;
  TkxDebugCaptureState* debug = nullptr;
  std::u16string* debug_notes = nullptr;  // m_last_full_path_debug_info
  TkxPinyinParseResult syllables;         // standard split of the key
  std::int32_t syllable_count = 0;
  // syllable_count + 1 lists; list p holds chains from syllable p to the end
  // (written by the lattice search).
  std::vector<std::vector<TExactChunkChainState>> chain_states;
  // The exact lists this search asked for, by key, as the build's lookup
  // gave them: the whole lists (the build cache's own, which stay in place
  // while the search lives, or one empty list for a key the build does not
  // ask), and those asked while the build leaves out rows of unusable weight.
  // The search asks each key many times; the lists are served from here by
  // reference (chain_exact_list).
  TkxStringMap<const TkxCandidateList*> exact_lists;
  TkxStringMap<TkxCandidateList> usable_exact_lists;
  // The strongest exact entries this search found, by list, key, length and
  // weight floor (best_exact_chunk_text): the same lists and learned
  // choices give the same answer for the whole search. Empty text: none.
  TkxStringMap<std::u16string> best_exact_texts;
  // The normalised key of each syllable beside the text it was made from
  // (syllable_span_key); a syllable whose text is not that text any more is
  // normalised again.
  mutable std::vector<std::pair<std::u16string, std::u16string>> normalized_syllables;
  // The same answers as best_exact_texts by span, beside it: the search asks
  // the same spans for every chain it joins, and a span's answer needs neither
  // its key spelled nor a memo key built and hashed. Forgotten whenever a
  // syllable that an answer's span covers is normalised again.
  mutable TkxSpanBestExactMemo span_best_exact;
  // The last syllable of each key's parse that is_weak_particle_tail_word
  // asked about (kx_tail_syllable_*): de, le, or another or none.
  mutable TkxStringMap<std::int8_t> particle_tail_keys;

  TkxDictionaryProvider* provider() const { return services.provider; }
  const TkxKeyReading& reading() const { return services.reading; }
};

// Points sc's services, mode, budget, debug targets and notes at the engine
// ctx runs on.
void attach_chunk_chain_services(TkxChunkChainSearchContext& sc, TkxCandidateBuildContext& ctx);

// A context over the build's lookup key: its standard split and count.
TkxChunkChainSearchContext make_chunk_chain_search_context(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

// --- Widths and their overrides ----------------------------------------------
std::int32_t long_chain_beam_width(const TkxChunkChainSearchContext& sc);
std::int32_t long_chain_prebeam_width(const TkxChunkChainSearchContext& sc);
std::int32_t long_chain_retained_width(const TkxChunkChainSearchContext& sc);
// The pruning takes this many leading states first; always 0.
std::int32_t long_chain_reserved_lineage_count(const TkxChunkChainSearchContext& sc);
std::int32_t long_chain_option_limit(const TkxChunkChainSearchContext& sc);
std::int32_t long_chain_probe_limit(const TkxChunkChainSearchContext& sc);
bool long_chain_beam_states_expanded(const TkxChunkChainSearchContext& sc);

// Stores the route code in m_debug_target_chain_search_status while a debug
// target is set (also named record_chain_search_status).
void mark_chain_search_status(TkxChunkChainSearchContext& sc, std::int32_t code);

// --- Text and weight helpers -------------------------------------------------
// Normalised keys of syllables start .. start + count - 1 joined; empty for a
// span outside the key (also named join_span_syllables_key,
// dictionary_chain_span_key, chain_span_key, light_span_key, oracle_span_key).
std::u16string syllable_span_key(const TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t count);
// Syllable i's normalised key was made from the syllable's present text (what
// syllable_span_key would not normalise again). The texts are compared as
// bytes: equal code units are equal bytes, and the byte compare is cheaper
// than the unit-by-unit one on every question the search asks of a span.
inline bool syllable_key_current(const TkxChunkChainSearchContext& sc, std::size_t i) {
  const std::u16string& text = sc.syllables[i].text;
  const auto& [source, normalized] = sc.normalized_syllables[i];
  if (source.size() != text.size() || (normalized.empty() && !text.empty())) return false;
  return text.empty() || std::memcmp(source.data(), text.data(), text.size() * sizeof(char16_t)) == 0;
}
std::int32_t chunk_length_bonus(std::int32_t syllables);
// The weight flattened above a knee that grows with the text's length (also
// named compressed_exact_weight).
std::int32_t damped_candidate_weight(const TkxCandidate& candidate);
// Segments of a U+0003 path with a non-blank trimmed text (also named
// count_nonempty_path_segments).
std::int32_t count_nonblank_path_segments(const std::u16string& path);
// The last character of the trimmed text (a surrogate pair stays one).
std::u16string last_text_unit(const std::u16string& text);
// First / last UTF-16 unit of the trimmed text; empty for a blank text.
std::u16string first_char_of(const std::u16string& text);
std::u16string last_char_of(const std::u16string& text);
// The text is exactly that one code unit (no trimming).
bool is_char_code(const std::u16string& text, char16_t code);
bool first_char_is(const std::u16string& text, char16_t code);

// The debug-mode note writer of the search: appends to m_last_full_path_debug_info.
void chain_debug_note(TkxChunkChainSearchContext& sc, const std::u16string& note);
bool chain_debug_mode(const TkxChunkChainSearchContext& sc);
bool chain_traditional(const TkxChunkChainSearchContext& sc);
// The character of the syllable's row of table in the search's script; empty
// when the syllable has no row.
std::u16string chain_table_char(const TkxChunkChainSearchContext& sc, std::span<const TkxSyllableChar> table,
                                const std::u16string& syllable);
// Code-unit order with a..z folded to capitals: negative, 0 or positive.
int compare_chain_text(const std::u16string& a, const std::u16string& b);
// compare_chain_text(a, b) == 0, without the order: the same length and the
// same units with a..z folded, folding only where the units differ.
bool same_chain_text(const std::u16string& a, const std::u16string& b);
// The one order of chain readings, options and states alike: higher score,
// then an anchor, a larger anchor, fewer segments, then the text (an empty
// text last).
template <typename Reading>
bool chain_reading_precedes(const Reading& a, const Reading& b) {
  if (a.score != b.score) return a.score > b.score;
  if (a.has_anchor != b.has_anchor) return a.has_anchor;
  if (a.anchor_units != b.anchor_units) return a.anchor_units > b.anchor_units;
  if (a.segments != b.segments) return a.segments < b.segments;
  return !a.text.empty() && (b.text.empty() || compare_chain_text(a.text, b.text) < 0);
}

}  // namespace kx
