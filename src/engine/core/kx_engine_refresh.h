#pragma once
// The enrichments the refresh driver adds after a lookup.
#include <cstdint>
#include <string_view>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// The reasons the short-prefix display decision gives when it declines the
// short-prefix routes, one bit each in `m_short_prefix_reasons`.
enum class TkxShortPrefixReason : std::uint8_t { guard, modelpath, location, particle, exact, notail };

// The route markers a lookup leaves for the display routes that test them,
// one bit each in `m_route_markers`; the summary line names the same marker
// as text ("shortprefixraw=1" is `short_prefix_raw`). The row that makes the
// line notes its marker; `fixed_head_tail` is named by the fixed head-tail
// route's test, and no row of this engine ends a lookup with it.
enum class TkxRouteMarker : std::uint8_t {
  typo_short_prefix,       // typoshortprefixfast=1
  short_complete,          // shortcompletefast=1
  short321_tail,           // short321tailfast=1
  short_prefix_raw,        // shortprefixraw=1
  short4_prefix_raw,       // short4prefixraw=1
  prefix_partial,          // prefixpartialfast=1 (and the raw prefix partial's rawprefixpartialfast=1)
  trailing_prefix,         // trailingprefixfast=1
  extendable_tail_prefix,  // extendabletailprefixfast=1
  fixed_head_tail,         // fixedheadtail=1
};

// The summary and the notes of the last lookup. Emptied by every lookup but
// the short-promotion note, which the debug tools read after later keys.
struct TkxLastLookupState {
  // What the lookup decided, written in every mode (the debug notes spell
  // the same facts as text, in debug mode only).
  // The cascade row the lookup ended at, or none when no cascade row ended it.
  const char* m_last_lookup_ending_row = nullptr;
  // The pre-light chunk-chain search placed a complete full-length top.
  bool m_last_lookup_fast_dp = false;
  // The reasons the short-prefix display decision gave since the lookup.
  std::uint8_t m_short_prefix_reasons = 0;
  // The route markers the lookup's summary line carries.
  std::uint16_t m_route_markers = 0;
  // Whether the lookup ran in debug mode. The display routes keyed to the
  // lookup's route markers (the long-fast sequence, the two light-DP stages,
  // the particle tails of a prefix-partial page, the longest partial after a
  // dangling prefix, the typo-prefix and fixed head-tail routes, the
  // trailing prefix of a long key, and the marker branches of the
  // short-complete and short-prefix tests) run only for a lookup in debug
  // mode, as the lookup's notes spell those markers only there; the facts
  // themselves are written in every mode. One flag for all of them:
  // `marker_routes_on`.
  bool m_last_lookup_debug_routes = false;

  bool marker_routes_on() const { return m_last_lookup_debug_routes; }
  bool ended_at(std::string_view row) const {
    return m_last_lookup_ending_row != nullptr && row == m_last_lookup_ending_row;
  }
  void note_short_prefix_reason(TkxShortPrefixReason reason) {
    m_short_prefix_reasons |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(reason));
  }
  bool gave_short_prefix_reason(TkxShortPrefixReason reason) const {
    return (m_short_prefix_reasons & (1u << static_cast<unsigned>(reason))) != 0;
  }
  void note_route_marker(TkxRouteMarker marker) {
    m_route_markers |= static_cast<std::uint16_t>(1u << static_cast<unsigned>(marker));
  }
  bool left_route_marker(TkxRouteMarker marker) const {
    return (m_route_markers & (1u << static_cast<unsigned>(marker))) != 0;
  }
  // A display route keyed to a route marker: the lookup left the marker and
  // its marker routes are on.
  bool takes_marker_route(TkxRouteMarker marker) const { return marker_routes_on() && left_route_marker(marker); }

  // The names of the cascade and main-road rows the last lookup ran, in order.
  std::vector<const char*> m_last_road_trace;
  // The names of the rows that closed the last lookup after the cascade.
  std::vector<const char*> m_last_closing_trace;
  std::u16string m_last_lookup_key;
  std::u16string m_last_lookup_normalized_from;
  std::u16string m_partial_tail_swap_key;
  std::int32_t m_last_lookup_syllable_count = 0;
  std::int32_t m_last_three_syllable_partial_preference_kind = 0;
  std::u16string m_last_three_syllable_head_exact_text;
  std::int32_t m_last_three_syllable_head_strength = 0;
  std::int32_t m_last_three_syllable_tail_strength = 0;
  std::int32_t m_last_three_syllable_first_single_strength = 0;
  std::int32_t m_last_three_syllable_last_single_strength = 0;
  std::int32_t m_last_three_syllable_head_path_bonus = 0;
  std::int32_t m_last_three_syllable_tail_path_bonus = 0;
  std::u16string m_last_three_syllable_partial_debug_info;
  std::u16string m_last_full_path_debug_info;
  std::u16string m_last_lookup_debug_extra;
  std::u16string m_last_lookup_timing_info;
  bool m_last_lookup_all_initial_fast = false;
  bool m_last_lookup_literal_user_fast = false;
  bool m_last_lookup_prefix_partial_fast = false;
  bool m_last_lookup_short312_head_fast = false;
  bool m_last_lookup_incremental_partial_reuse = false;
  std::u16string m_last_ranked_query_key;
  std::u16string m_last_ranked_top_path;
  bool m_last_candidates_incrementally_reusable = true;
  std::u16string m_split_particle_query;
  std::u16string m_split_particle_key;
  std::u16string m_split_particle_debug;
  TkxStringArray m_split_particle_rejected;
  std::u16string m_debug_short_promotion_pinyin;
  std::u16string m_debug_short_promotion_baseline;
  std::u16string m_debug_short_promotion_text;
  std::int32_t m_debug_short_promotion_lead = 0;
  std::u16string m_debug_short_promotion_candidates;

  // The key, its repair, the syllable count, the three-syllable partial
  // figures, the notes, the timing line and the fast-path flags.
  void clear_summary() {
    TkxLastLookupState kept;
    kept.m_partial_tail_swap_key = std::move(m_partial_tail_swap_key);
    kept.m_last_ranked_query_key = std::move(m_last_ranked_query_key);
    kept.m_last_ranked_top_path = std::move(m_last_ranked_top_path);
    kept.m_last_candidates_incrementally_reusable = m_last_candidates_incrementally_reusable;
    kept.m_split_particle_query = std::move(m_split_particle_query);
    kept.m_split_particle_key = std::move(m_split_particle_key);
    kept.m_split_particle_debug = std::move(m_split_particle_debug);
    kept.m_split_particle_rejected = std::move(m_split_particle_rejected);
    keep_short_promotion(kept);
    *this = std::move(kept);
  }
  void on_new_lookup() {
    TkxLastLookupState kept;
    keep_short_promotion(kept);
    *this = std::move(kept);
  }

 private:
  void keep_short_promotion(TkxLastLookupState& kept) {
    kept.m_debug_short_promotion_pinyin = std::move(m_debug_short_promotion_pinyin);
    kept.m_debug_short_promotion_baseline = std::move(m_debug_short_promotion_baseline);
    kept.m_debug_short_promotion_text = std::move(m_debug_short_promotion_text);
    kept.m_debug_short_promotion_lead = m_debug_short_promotion_lead;
    kept.m_debug_short_promotion_candidates = std::move(m_debug_short_promotion_candidates);
  }

 public:
};

// Single characters read from a 2-3 letter key that is not a syllable.
void lookup_whole_key_readings(TkxEngineState& e);
// A single syllable read as a head syllable plus a zero-initial tail.
void add_split_syllable_partials(TkxEngineState& e);
// A two-character word spelled by a head syllable and an a/e/o tail.
void find_split_syllable_word(TkxEngineState& e);

void refresh_candidates(TkxEngineState& e);
// The refresh after its page (the raw English entry, the literal, the custom
// phrases, the one-key completion), its time counted from start: the end of
// every refresh of the pinyin lookup, and of a deferred page finished later.
void finish_refresh_after_page(TkxEngineState& e, std::uint64_t start);

}  // namespace kx
