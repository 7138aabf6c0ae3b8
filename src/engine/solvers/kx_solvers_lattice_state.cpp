/*
 * Sets up the state of one lattice run and keeps the partial readings that end at each syllable
 * position. Setup splits the key, sizes the per-position lists and picks the limits; insertion
 * then merges readings that share a state key, and pruning cuts a position to the beam width.
 * Insertion, pruning and sorting all rest on one comparison, which can run in cycles, so the order
 * in which states are compared is part of the result. Each position's index maps a state key to a
 * place in its list and must be rebuilt when places change.
 */
#include "engine/solvers/kx_solvers_lattice_state.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "common/kx_text.h"
#include "engine/core/kx_engine_learned_evidence.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/finishing/kx_finishing_wrappers.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"

namespace kx {

// The context keeps pointers to ctx, candidates and the lookup's note string, so these must
// outlive the run.
void set_up_lattice_context(TkxSegmentPathLatticeContext& lc, TkxCandidateBuildContext& ctx,
                            TkxCandidateList& candidates, const std::u16string& key) {
  lc.build = &ctx;
  lc.candidates = &candidates;
  lc.services = pass_services(ctx);
  lc.evidence = path_evidence(ctx);
  lc.learned = learned_evidence(ctx);
  lc.paths = segment_path_memory(ctx);
  lc.mode = &lookup_mode(ctx);
  lc.long_search = &ctx.long_search();
  lc.debug_notes = &ctx.last_lookup().m_last_full_path_debug_info;
  lc.key = key;
  lc.syllables = lc.services.reading.split_syllables(key, ctx.zero_initial_split_mode);
  lc.n = static_cast<std::int32_t>(lc.syllables.size());
  lc.extendable = key_has_extendable_tail(ctx, key);
  lc.prefix_full = lc.extendable && lc.services.reading.is_full_pinyin_key(key);
  // A key of ten or more syllables with an extendable tail gets the tighter limits: at ten the
  // beam is 24 wide, at nine it is 48.
  lc.compact = lc.extendable && lc.n >= 10;
  lc.beam_width = lc.compact ? 24 : 48;
  lc.sentence_quota = lc.compact ? 3 : 4;
  lc.partial_quota = lc.compact ? 2 : 4;
  lc.longest_tail = lc.compact ? 3 : 6;
  lc.open_tail_single_options = lc.compact ? 16 : 96;
  lc.open_tail_long_options = lc.compact ? 2 : 4;
  // One place more than there are syllables: position n holds the readings that cover the whole
  // key.
  lc.positions.assign(static_cast<std::size_t>(lc.n + 1), {});
  lc.next_word_first_char.assign(static_cast<std::size_t>(lc.n + 1), {});
  lc.next_word_known.assign(static_cast<std::size_t>(lc.n + 1), false);
  lc.best_single_char.clear();
  lc.context_bonus.clear();
}

bool lattice_has_provider(const TkxSegmentPathLatticeContext& lc) { return lc.services.provider != nullptr; }

bool lattice_debug_mode(const TkxSegmentPathLatticeContext& lc) { return lc.mode->debug_mode; }

void lattice_debug_note(TkxSegmentPathLatticeContext& lc, const std::u16string& note) {
  if (lattice_debug_mode(lc)) *lc.debug_notes += note;
}

bool lattice_traditional(const TkxSegmentPathLatticeContext& lc) { return lc.mode->traditional_script(); }

std::u16string lattice_syllable(const TkxSegmentPathLatticeContext& lc, std::int32_t i) {
  if (i < 0 || i >= lc.n) return {};
  return lc.syllables[static_cast<std::size_t>(i)].text;
}

bool is_runtime_lookup_item(const TkxSegmentPathLatticeContext& lc, const TkxCandidate& item) {
  return is_runtime_made_candidate(*lc.long_search, item);
}

std::int32_t lattice_char_count(const TkxSegmentPathLatticeContext& /*lc*/, const std::u16string& text) {
  return count_text_units(std::u16string_view(text));
}

namespace {

// The state order with the two segment counts given (they are read only when
// the scores and confidences leave the order to the path's shape).
std::int32_t compare_counted_states(const TkxLatticeState& a, std::int32_t sa, const TkxLatticeState& b,
                                    std::int32_t sb) {
  // Widened to 64 bits so that the difference of two far-apart scores cannot overflow.
  const std::int64_t d = std::llabs(static_cast<std::int64_t>(a.score) - static_cast<std::int64_t>(b.score));
  // Scores 1500 and 1000 lie inside the window, so confidence 20 beats 10 whichever scores more;
  // with equal confidence the score is still not used and the shape below decides.
  if (d <= 640) {
    if (a.path_confidence_score != b.path_confidence_score)
      return a.path_confidence_score > b.path_confidence_score ? -1 : 1;
  } else {
    return a.score > b.score ? -1 : 1;
  }
  if (sa != sb) return sa < sb ? -1 : 1;
  if ((a.source == cs_user) != (b.source == cs_user)) return a.source == cs_user ? -1 : 1;
  if (const int c = compare_text_ascii_ci(a.text, b.text); c != 0) return c;
  return compare_text_ascii_ci(a.path_text, b.path_text);
}

// The exchange sort run on state numbers, each state's segment count counted
// once. Its pass at place i only exchanges place i with later places, so the
// places before i are final once pass i - 1 is done: only the first `front`
// passes run, and the places after `front` are left in no particular order.
// The result holds the states of the first `front` places, moved out in order.
std::vector<TkxLatticeState> exchange_sorted_front(std::vector<TkxLatticeState>& states, std::size_t front) {
  const std::size_t count = states.size();
  std::vector<std::uint32_t> order(count);
  std::vector<std::int32_t> segments(count);
  for (std::size_t k = 0; k < count; ++k) {
    order[k] = static_cast<std::uint32_t>(k);
    segments[k] = segment_path_segment_count(states[k].path_text);
  }
  // Place i is read again at each step because an exchange may have changed it. The displaced
  // number goes to place j, not to the next free place, and later passes find it there.
  for (std::size_t i = 0; i < front && i + 1 < count; ++i)
    for (std::size_t j = i + 1; j < count; ++j) {
      const std::uint32_t a = order[i];
      const std::uint32_t b = order[j];
      if (compare_counted_states(states[a], segments[a], states[b], segments[b]) > 0) std::swap(order[i], order[j]);
    }
  std::vector<TkxLatticeState> out;
  out.reserve(std::min(front, count));
  // The states left behind are moved from, so callers overwrite the list with the result.
  for (std::size_t k = 0; k < front && k < count; ++k) out.push_back(std::move(states[order[k]]));
  return out;
}

}  // namespace

std::int32_t compare_segment_path_states(const TkxLatticeState& a, const TkxLatticeState& b) {
  return compare_counted_states(a, segment_path_segment_count(a.path_text), b, segment_path_segment_count(b.path_text));
}

void sort_segment_path_states(std::vector<TkxLatticeState>& states) {
  if (states.size() < 2) return;
  states = exchange_sorted_front(states, states.size());
}

void keep_first_sorted_segment_path_states(std::vector<TkxLatticeState>& states, std::size_t keep) {
  if (states.size() <= keep) {
    sort_segment_path_states(states);
    return;
  }
  states = exchange_sorted_front(states, keep);
}

// The position must lie in 0 .. n. A newcomer replaces a state with the same key only when it
// compares strictly before it; one that scores 600 more with equal confidence, segments, source,
// text and path is a tie, and the kept state stays.
void insert_segment_path_state(TkxSegmentPathLatticeContext& lc, std::int32_t position, const TkxLatticeState& state) {
  TkxLatticePosition& at = lc.positions[static_cast<std::size_t>(position)];
  const std::u16string key = segment_path_state_key(state);
  if (auto it = at.index.find(key); it != at.index.end()) {
    TkxLatticeState& kept = at.states[static_cast<std::size_t>(it->second)];
    if (compare_segment_path_states(state, kept) < 0) {
      // Saved before the assignment overwrites it, so a user source survives replacement by a rule
      // state. The index entry stays right, as key and place are unchanged.
      const TkxCandidateSource old_source = kept.source;
      kept = state;
      kept.source = merge_user_source(old_source, state.source);
    } else {
      kept.source = merge_user_source(kept.source, state.source);
    }
    return;
  }
  at.states.push_back(state);
  at.index.emplace(key, static_cast<std::int32_t>(at.states.size() - 1));
}

void prune_segment_path_states(TkxSegmentPathLatticeContext& lc, std::int32_t position) {
  TkxLatticePosition& at = lc.positions[static_cast<std::size_t>(position)];
  // At or under the beam the list keeps its insertion order, so a reader may not take it as
  // sorted.
  if (static_cast<std::int32_t>(at.states.size()) <= lc.beam_width) return;
  keep_first_sorted_segment_path_states(at.states, static_cast<std::size_t>(lc.beam_width));
  // Sorting and cutting moved the states, so the old places no longer hold.
  at.index.clear();
  for (std::size_t i = 0; i < at.states.size(); ++i)
    at.index.emplace(segment_path_state_key(at.states[i]), static_cast<std::int32_t>(i));
}

std::u16string segment_path_state_key(const TkxLatticeState& state) { return path_state_signature(state); }

std::int32_t segment_path_segment_count(const std::u16string& path) { return count_path_segments(path); }

std::int32_t segment_path_multi_char_segment_count(const std::u16string& path) {
  return count_multi_char_segments(path);
}

std::u16string lattice_span_pinyin(const TkxSegmentPathLatticeContext& lc, std::int32_t start, std::int32_t count) {
  // A span that runs past the end gives an empty text, not a shortened one.
  if (start < 0 || count <= 0 || start + count > lc.n) return {};
  std::u16string s;
  for (std::int32_t i = start; i < start + count; ++i) s += lc.syllables[static_cast<std::size_t>(i)].text;
  return s;
}

std::u16string lattice_span_key(const TkxSegmentPathLatticeContext& lc, std::int32_t start, std::int32_t count) {
  if (start < 0 || count <= 0 || start + count > lc.n) return {};
  std::u16string s;
  for (std::int32_t i = start; i < start + count; ++i)
    s += normalize_lookup_key(lc.syllables[static_cast<std::size_t>(i)].text);
  return s;
}

bool span_has_open_tail(const TkxSegmentPathLatticeContext& lc, const std::u16string& pinyin) {
  const TkxKeyReading& reading = lc.services.reading;
  // Split with the flag off, as are the trial keys below, so that the syllable counts can be
  // compared.
  const TkxPinyinParseResult parse = reading.split_syllables(pinyin, false);
  const std::int32_t k = static_cast<std::int32_t>(parse.size());
  if (k <= 0 || trim_view(parse.back().text).empty()) return false;
  // The tail is open when some letter a to z can be added without raising the syllable count: a
  // two-syllable span needs one letter that leaves the count at two.
  for (char16_t letter = u'a'; letter <= u'z'; ++letter)
    if (reading.count_key_syllables(pinyin + letter, false) == k) return true;
  return false;
}

TkxCandidateSource merge_user_source(TkxCandidateSource a, TkxCandidateSource b) {
  // Any source other than user comes out as cs_rule.
  return (a == cs_user || b == cs_user) ? cs_user : cs_rule;
}

}  // namespace kx
