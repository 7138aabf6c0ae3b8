// Exact-segment toolkit and model-retained exact edges of the long complete pool.
#include "engine/solvers/kx_solvers_long_pool_segments.h"

#include <initializer_list>
#include <limits>
#include <string_view>

#include "common/kx_insertion_sort.h"
#include "common/kx_long_ablation.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_policies.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/models/kx_long_edge_retention_model.h"
#include "engine/models/kx_long_exact_edge_lattice_ranker_model.h"
#include "engine/models/kx_model_trace.h"

namespace kx {

namespace {

// Stands between the segments of a path. The transition memo joins key and path with U+0001
// instead, so both marks can occur in one string without being confused.
constexpr char16_t kSegmentSeparator = u'\u0003';

}  // namespace

// Values outside the 32-bit range stop at its ends instead of wrapping: 5000000000 becomes
// 2147483647.
std::int32_t clamp_to_integer(std::int64_t value) { return saturate_int32(value); }

// The largest of the score, the dictionary weight when the entry has one, and a floor of 4096 for
// user entries. A user entry with score 100 and no weight gives 4096; one with score 5000 keeps
// 5000.
std::int32_t pool_candidate_weight(const TkxCandidate& candidate) {
  std::int32_t w = candidate.score;
  if (candidate.has_dict_weight) w = std::max(w, candidate.dict_weight);
  if (candidate.source == cs_user) w = std::max(w, 4096);
  return w;
}

// Joins the normalized syllables of a span and keeps the result in a table by start and count, so
// each key is spelt once. The reference points into that table, or to a static empty string for a
// span outside the query; callers must treat an empty key as no span.
const std::u16string& pool_span_key(TkxLongCompletePoolRun& run, std::int32_t start, std::int32_t count) {
  static const std::u16string none;
  // Negative starts and non-positive counts have to go before the casts to size_t below, where
  // they would turn into huge indexes. The span must also fit both run.n and the syllable rows,
  // which are checked separately.
  if (start < 0 || count <= 0 || start + count > run.n) return none;
  const std::int32_t rows = static_cast<std::int32_t>(run.syllables.size());
  if (start + count > rows) return none;
  // The table is laid out once for a given number of syllables, because a new layout would
  // invalidate the references already handed out. Row s holds the counts 0 to rows - s, so with 6
  // syllables row 4 has three slots, and slot 0 of each row stays unused.
  if (static_cast<std::int32_t>(run.span_keys.size()) != rows) {
    run.span_keys.assign(static_cast<std::size_t>(rows), {});
    for (std::int32_t s = 0; s < rows; ++s)
      run.span_keys[static_cast<std::size_t>(s)].resize(static_cast<std::size_t>(rows - s + 1));
  }
  std::u16string& slot = run.span_keys[static_cast<std::size_t>(start)][static_cast<std::size_t>(count)];
  // Empty doubles as the mark for a key not spelt yet. If the syllables normalize to nothing, the
  // loop simply runs again next time and the result is still empty.
  if (!slot.empty()) return slot;
  for (std::int32_t i = start; i < start + count; ++i)
    slot += normalize_lookup_key(run.syllables[static_cast<std::size_t>(i)].text);
  return slot;
}

// Looks in three places, nearest first: the run's own pointers by key, the build cache under a
// prefixed key, then the provider. What the provider returns goes into the cache, and the caller
// gets a reference to the list there, not a copy.
const TkxCandidateList& pool_exact_list(TkxLongCompletePoolRun& run, const std::u16string& key) {
  static const TkxCandidateList empty;
  if (key.empty()) return empty;
  auto memo = run.exact_lists.find(key);
  if (memo != run.exact_lists.end()) return *memo->second;
  // The build cache's own list, read in place: the cache is a node map that
  // the run only adds to.
  TkxStringMap<TkxCandidateList>& cache = run.services.lookup_memos().m_build_lookup_cache;
  const std::u16string cache_key = u"#exact#" + key;
  auto cached = cache.find(cache_key);
  if (cached == cache.end()) {
    // A missing provider or a failed lookup is stored as an empty list, so the same key is not
    // asked again. The clear drops whatever a failed lookup may have left behind.
    TkxCandidateList list;
    TkxDictionaryProvider* provider = run.services.provider;
    if (provider == nullptr || !provider->lookup_exact_full_pinyin(key, list)) list.clear();
    cached = cache.emplace(cache_key, std::move(list)).first;
  }
  // Only the address is kept here, and the text index and span table hold the same address. A
  // cached list must therefore be neither erased nor changed while the run still uses it.
  return *run.exact_lists.emplace(key, &cached->second).first->second;
}

// A shortcut by position in front of pool_exact_list: after the first request a span finds its
// list by two array steps, with no hashing of the key.
const TkxCandidateList& pool_span_exact_list(TkxLongCompletePoolRun& run, std::int32_t start, std::int32_t count) {
  const std::u16string& key = pool_span_key(run, start, count);
  // Must come before the table is touched, since start may be negative here; the empty key leads
  // to the shared empty list.
  if (key.empty()) return pool_exact_list(run, key);
  // A non-empty key means the span lies inside the query and span_keys has
  // its rows: span_lists gets the same shape.
  if (run.span_lists.size() != run.span_keys.size()) {
    run.span_lists.assign(run.span_keys.size(), {});
    for (std::size_t s = 0; s < run.span_keys.size(); ++s) run.span_lists[s].resize(run.span_keys[s].size(), nullptr);
  }
  // A null slot means not asked yet. A key without entries still has a list with an address, so a
  // miss is remembered as well.
  const TkxCandidateList*& slot = run.span_lists[static_cast<std::size_t>(start)][static_cast<std::size_t>(count)];
  if (slot == nullptr) slot = &pool_exact_list(run, key);
  return *slot;
}

// Copies the list out for callers that want their own. The output is overwritten even when the
// result is false, in which case it is empty.
bool lookup_pool_exact_candidates(TkxLongCompletePoolRun& run, const std::u16string& key, TkxCandidateList& list) {
  list = pool_exact_list(run, key);
  return !list.empty();
}

namespace {

// The slot of the index holding the text, else the free slot where it goes.
std::size_t exact_text_slot(const TkxLongCompletePoolRun::TkxExactTextIndex& index, std::u16string_view text,
                            std::uint32_t hash) {
  // The mask replaces a modulo, which works because the slot count is a power of two. The table
  // must not be empty, and the probe ends because build_exact_text_index leaves at least half of
  // the slots free.
  const std::size_t mask = index.slots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const auto& [held_hash, place] = index.slots[at];
    // A place is the list position plus 1, which frees 0 to mean an unused slot.
    if (place == 0) return at;
    // The stored hash screens out most strangers cheaply, but different texts can share 32 bits,
    // so the text itself has the last word.
    if (held_hash == hash && same_text_ascii_ci(trim_view((*index.list)[place - 1].text), text)) return at;
  }
}

// The hash has to ignore ASCII case just as same_text_ascii_ci does; otherwise Ab and ab would
// start probing at different slots and miss each other.
std::uint32_t folded_hash(std::u16string_view text) { return static_cast<std::uint32_t>(TkxFoldedTextHash{}(text)); }

// Indexes the entries that may back a segment: those with a usable dictionary weight and a blank
// comment. It counts them first, so the table gets its final size before anything is inserted and
// never has to be rehashed.
void build_exact_text_index(TkxLongCompletePoolRun::TkxExactTextIndex& index) {
  const TkxCandidateList& list = *index.list;
  const auto usable = [](const TkxCandidate& c) {
    return is_dict_weight_usable(c.dict_weight, c.has_dict_weight) && trim_view(c.comment).empty();
  };
  std::size_t entries = 0;
  for (const TkxCandidate& c : list)
    if (usable(c)) ++entries;
  // Leaves the slots empty, which find_pool_exact_entry reads as no match before it would probe.
  if (entries == 0) return;
  // Doubles from 8 until at most half of the slots are filled: 4 usable entries fit in 8, while 5
  // need 10 and so get 16.
  std::size_t size = 8;
  while (size < 2 * entries) size *= 2;
  index.slots.assign(size, {0, 0});
  // Going through the list in its own order is what makes the first usable entry of a text the one
  // that is found.
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    if (!usable(c)) continue;
    const std::u16string_view text = trim_view(c.text);
    const std::uint32_t hash = folded_hash(text);
    auto& slot = index.slots[exact_text_slot(index, text, hash)];
    if (slot.second == 0) slot = {hash, static_cast<std::uint32_t>(i) + 1};  // the first entry of a text stays
  }
}

}  // namespace

const TkxCandidate* find_pool_exact_entry(TkxLongCompletePoolRun& run, const std::u16string& key,
                                          std::u16string_view text, std::int32_t units) {
  // The index of a key is made right after its list was first asked for, so
  // a key with an index asks the memo of lists nothing new.
  auto indexed = run.exact_text_positions.find(key);
  if (indexed == run.exact_text_positions.end()) {
    const TkxCandidateList& list = pool_exact_list(run, key);
    // No index is stored for a key without entries; asking again goes back to pool_exact_list,
    // which answers from its memo.
    if (list.empty()) return nullptr;
    TkxLongCompletePoolRun::TkxExactTextIndex index;
    // The index points at the cached list rather than owning one, so it can be moved into the map
    // and its positions still hold.
    index.list = &list;
    build_exact_text_index(index);
    indexed = run.exact_text_positions.emplace(key, std::move(index)).first;
  }
  // Texts equal but for ASCII case have as many characters, so the first
  // entry of the text decides.
  const TkxLongCompletePoolRun::TkxExactTextIndex& index = indexed->second;
  if (index.slots.empty()) return nullptr;
  const std::u16string_view wanted = trim_view(text);
  const std::uint32_t place = index.slots[exact_text_slot(index, wanted, folded_hash(wanted))].second;
  if (place == 0) return nullptr;
  const TkxCandidate& c = (*index.list)[place - 1];
  // The entry must also fill the span: 科学 asked for with three units gives null even though the
  // text was found.
  if (count_text_units(trim_view(c.text)) != units) return nullptr;
  return &c;
}

// The copying form, for callers that need an entry of their own; entry is left untouched when
// nothing is found.
bool find_pool_exact_entry(TkxLongCompletePoolRun& run, const std::u16string& key, const std::u16string& text,
                           std::int32_t units, TkxCandidate& entry) {
  const TkxCandidate* found = find_pool_exact_entry(run, key, std::u16string_view(text), units);
  if (found == nullptr) return false;
  entry = *found;
  return true;
}

// Finds the best split of the text into exact entries by working backwards: states[s] holds the
// best path from character s to the end. Each step puts one segment of up to five characters in
// front of a state already settled. The answer is states[0], and path stays empty when no split
// covers the whole text.
bool infer_complete_pool_exact_path(TkxLongCompletePoolRun& run, const std::u16string& text, std::u16string& path) {
  path.clear();
  std::vector<std::u16string_view> chars;
  split_unit_views(text, chars);
  const std::int32_t n = run.n;
  if (static_cast<std::int32_t>(chars.size()) != n) return false;
  // Where each character starts in text: a segment is a view of text.
  std::vector<std::size_t> offsets(static_cast<std::size_t>(n) + 1, 0);
  // A character may take more than one char16_t, so segments are cut at summed sizes and not at
  // character indexes.
  for (std::int32_t i = 0; i < n; ++i)
    offsets[static_cast<std::size_t>(i) + 1] =
        offsets[static_cast<std::size_t>(i)] + chars[static_cast<std::size_t>(i)].size();
  const std::u16string_view whole(text);
  struct State {
    bool valid = false;
    std::int64_t score = 0;
    std::int32_t segment_count = 0;
    std::u16string path_text;
  };
  std::vector<State> states(static_cast<std::size_t>(n) + 1);
  // The end of the text is the base case: nothing left to spell, with score 0 and no segments.
  states[static_cast<std::size_t>(n)].valid = true;
  for (std::int32_t s = n - 1; s >= 0; --s) {
    State& here = states[static_cast<std::size_t>(s)];
    for (std::int32_t k = 1; k <= std::min(n - s, 5); ++k) {
      const State& later = states[static_cast<std::size_t>(s + k)];
      if (!later.valid) continue;
      const std::size_t from = offsets[static_cast<std::size_t>(s)];
      const std::u16string_view segment = whole.substr(from, offsets[static_cast<std::size_t>(s + k)] - from);
      const std::u16string& key = pool_span_key(run, s, k);
      if (key.empty()) continue;
      const TkxCandidate* entry = find_pool_exact_entry(run, key, segment, k);
      if (entry == nullptr) continue;
      // The squared length makes one long segment worth more than its parts: three characters earn
      // 10800 in one piece and 3600 as singles. Entry weights can still tip the balance, and the
      // sum is 64-bit because several large weights may add up.
      const std::int64_t score = later.score + pool_candidate_weight(*entry) + 1200LL * k * k;
      const std::int32_t segment_count = later.segment_count + 1;
      // The path is spelt only for the state that is kept.
      if (!here.valid || score > here.score || (score == here.score && segment_count < here.segment_count)) {
        here.valid = true;
        here.score = score;
        here.segment_count = segment_count;
        here.path_text.assign(segment);
        // Only the end state has no text, so the last segment gets no separator after it.
        if (!later.path_text.empty()) {
          here.path_text += kSegmentSeparator;
          here.path_text += later.path_text;
        }
      }
    }
  }
  const State& first = states[0];
  if (!first.valid || first.path_text.empty()) return false;
  path = first.path_text;
  return true;
}

namespace {

// Walks the segments once while consumed tracks the query position, so each segment is looked up
// under the key of its own span: in 王小明, 去 the second one uses start 3 and count 1. Signature and
// confidence build up along the way, and on failure check may hold only the part reached so far.
bool check_path(TkxLongCompletePoolRun& run, const std::u16string& text, const std::u16string& path, bool exact_entries,
                TkxPoolPathCheck& check) {
  check = {};
  const std::u16string_view trimmed_path = trim_view(path);
  if (trimmed_path.empty()) return false;
  // The segments are read in place; the text they spell is compared with
  // the trimmed text as they come (ASCII case aside), instead of being
  // joined first.
  const std::u16string_view target = trim_view(text);
  std::size_t spelt = 0;
  bool spells_text = true;
  std::int32_t consumed = 0;
  std::size_t from = 0;
  for (;;) {
    const std::size_t separator = trimmed_path.find(kSegmentSeparator, from);
    const std::u16string_view segment = trim_view(trimmed_path.substr(
        from, separator == std::u16string_view::npos ? std::u16string_view::npos : separator - from));
    const std::int32_t c = count_text_units(segment);
    // A segment without characters, as between two adjacent separators, fails here, and so does
    // one that would run past the last syllable.
    if (c <= 0 || consumed + c > run.n) return false;
    if (exact_entries) {
      const std::u16string& key = pool_span_key(run, consumed, c);
      if (key.empty() || find_pool_exact_entry(run, key, segment, c) == nullptr) return false;
    }
    if (!check.signature.empty()) check.signature += u'-';
    check.signature += int_to_text(c);
    if (spells_text) {
      // The size is tested first so that the substr stays within the target. These are char16_t
      // lengths, whereas consumed counts characters.
      if (spelt + segment.size() > target.size() || !same_text_ascii_ci(target.substr(spelt, segment.size()), segment))
        spells_text = false;
      else
        spelt += segment.size();
    }
    // A segment of two or three characters led by a surname character counts as a possible name
    // wherever it stands: 780 for two, 860 for three, and the highest one is kept.
    if ((c == 2 || c == 3) && is_surname_char(first_unit_view(segment)))
      check.proper_name_confidence = std::max(check.proper_name_confidence, 80 * c + 620);
    consumed += c;
    if (separator == std::u16string_view::npos) break;
    from = separator + 1;
  }
  // The path must use all syllables, agree with the text throughout, and leave no rest of the text
  // unspelt.
  return consumed == run.n && spells_text && spelt == target.size();
}

}  // namespace

bool check_pool_exact_path(TkxLongCompletePoolRun& run, const std::u16string& text, const std::u16string& path,
                           TkxPoolPathCheck& check) {
  return check_path(run, text, path, true, check);
}

// For paths whose words need no exact entry: 王小明, 去, 上课 passes here even if 课 is missing from the
// lists.
bool check_pool_path_shape(TkxLongCompletePoolRun& run, const std::u16string& text, const std::u16string& path,
                           TkxPoolPathCheck& check) {
  return check_path(run, text, path, false, check);
}

// Tries the sources in a fixed order and stops at the first path that verifies: the proposed one,
// or when that is blank the source row's or the candidate's own, then the engine's inference, and
// last the pool's own search. On false, path holds the last attempt and may be empty.
bool resolve_pool_candidate_path(TkxLongCompletePoolRun& run, const TkxCandidate& candidate, std::int32_t source_index,
                                 const std::u16string& proposed, std::u16string& path, TkxPoolPathCheck& check) {
  const std::u16string text = trim(candidate.text);
  const TkxCandidateList& rows = run.services.list;
  path = trim(proposed);
  if (path.empty() && source_index >= 0 && source_index < static_cast<std::int32_t>(rows.size()))
    path = trim(run.services.paths.candidate_path(rows[static_cast<std::size_t>(source_index)], source_index));
  if (path.empty()) path = trim(run.services.paths.candidate_path(candidate, source_index));
  // A path that passes is the answer: checking it again would give the same
  // verdict and the same check record.
  if (check_pool_exact_path(run, text, path, check)) return true;
  // infer_path needs these two for its results, but the verdict rests on the check alone.
  std::int32_t score = 0;
  std::int32_t segments = 0;
  path = trim(run.services.paths.infer_path(run.query_key, text, score, segments, true));
  if (check_pool_exact_path(run, text, path, check)) return true;
  std::u16string inferred;
  // The result can be ignored, because a failed search leaves inferred empty and the check refuses
  // an empty path.
  infer_complete_pool_exact_path(run, text, inferred);
  path = inferred;
  return check_pool_exact_path(run, text, path, check);
}

namespace {

// The run's entry of the text, taking the values the run before asked of it
// when the run has just added it.
TkxPoolTransition& transition_entry_of(TkxLongCompletePoolRun& run, std::u16string_view text) {
  // Carried values are copied only into an entry added just now, so they cannot overwrite what
  // this run has already worked out.
  const auto [entry, added] = run.transitions().try_emplace(text);
  if (added && run.carried_transitions != nullptr)
    if (const TkxPoolTransition* held = run.carried_transitions->previous.find(text)) *entry = *held;
  return *entry;
}

// Spells the memo text into a buffer owned by the run, which saves an allocation per lookup; each
// call overwrites the previous text.
TkxLongCompletePoolRun::TkxPoolTransition& pool_transition_entry(TkxLongCompletePoolRun& run, const std::u16string& key,
                                                                 const std::u16string& path) {
  std::u16string& text = run.transition_text;
  text.assign(key);
  text += u'\u0001';
  text += path;
  return transition_entry_of(run, text);
}

std::int32_t lm_transition_of(TkxLongCompletePoolRun& run, TkxLongCompletePoolRun::TkxPoolTransition& entry,
                              const std::u16string& key, const std::u16string& path) {
  // The flag, not the value, tells whether the provider was asked, since 0 is a valid bonus.
  // Without a provider that 0 is stored as well.
  if (!entry.has_lm) {
    TkxDictionaryProvider* provider = run.services.provider;
    entry.lm = provider == nullptr ? 0 : provider->get_lm_transition_bonus(key, path);
    entry.has_lm = true;
  }
  return entry.lm;
}

}  // namespace

std::int32_t pool_lm_transition_bonus(TkxLongCompletePoolRun& run, const std::u16string& key,
                                      const std::u16string& path) {
  if (key.empty() || path.empty()) return 0;
  return lm_transition_of(run, pool_transition_entry(run, key, path), key, path);
}

// Takes the path in pieces and spells the same memo text as the joined form would, so 去 and 上学
// passed separately share one entry with the path that has the separator between them.
std::int32_t pool_lm_transition_bonus(TkxLongCompletePoolRun& run, const std::u16string& key,
                                      std::initializer_list<std::u16string_view> segments) {
  // The memo's text, key U+0001 path, spelt in place; the path itself is
  // made only when the provider is asked.
  std::u16string& text = run.transition_text;
  text.assign(key);
  text += u'\u0001';
  const std::size_t path_at = text.size();
  bool first = true;
  for (std::u16string_view segment : segments) {
    if (!first) text += kSegmentSeparator;
    text.append(segment);
    first = false;
  }
  // Nothing after the U+0001 means no path, and the answer is 0 before an entry is made, as in the
  // other overload.
  if (key.empty() || text.size() == path_at) return 0;
  TkxLongCompletePoolRun::TkxPoolTransition& entry = transition_entry_of(run, text);
  if (entry.has_lm) return entry.lm;
  return lm_transition_of(run, entry, key, text.substr(path_at));
}

// Combines two bonuses of the provider. From 420 up the language model's value stands alone; below
// that the larger of it and the segment path bonus counts, so 300 and 500 give 500. The result has
// its own field, which keeps the plain bonus available to pool_lm_transition_bonus.
std::int32_t pool_transition_score(TkxLongCompletePoolRun& run, const std::u16string& key, const std::u16string& path) {
  if (key.empty() || path.empty()) return 0;
  TkxLongCompletePoolRun::TkxPoolTransition& entry = pool_transition_entry(run, key, path);
  if (entry.has_score) return entry.score;
  std::int32_t value = lm_transition_of(run, entry, key, path);
  if (value < 420) {
    TkxDictionaryProvider* provider = run.services.provider;
    if (provider != nullptr) value = std::max(value, provider->get_long_query_segment_path_bonus(key, path));
  }
  entry.score = value;
  entry.has_score = true;
  return value;
}

// Packs the three numbers into separate bits: start from bit 32 up, span in bits 24 to 31, rank
// below. For 2, 3, 4 that makes 8640266244. Keys stay distinct as long as no number is negative,
// span is below 256 and rank below 2^24.
std::uint64_t edge_score_key(std::int32_t start, std::int32_t span, std::int32_t rank) {
  return (static_cast<std::uint64_t>(start) << 32) | (static_cast<std::uint64_t>(span) << 24) |
         static_cast<std::uint64_t>(rank);
}

// Scores the exact entries of three to five characters at each start and keeps at most one per
// start, then at most four overall. The result replaces the retained edges in the search records,
// while the score of each entry examined stays in run.edge_model_scores.
void collect_model_retained_exact_edges(TkxLongCompletePoolRun& run) {
  if (is_long_ablated(las_exact_edge_lattice)) return;
  struct Proposal {
    bool valid = false;
    // The lowest finite double, so the first finite score at a start replaces it.
    double model_score = -1.7976931348623157e308;
    double pair_rate = 0.0;
    TkxLongRetainedExactEdge edge;
  };
  std::vector<Proposal> kept;
  const std::int32_t n = run.n;
  for (std::int32_t s = 0; s <= n - 2; ++s) {
    Proposal best;
    // Near the end the spans run out: with n = 6, start 3 has only the three-character span and
    // start 4 has none.
    for (std::int32_t c = 3; c <= std::min(5, n - s); ++c) {
      const std::u16string& key = pool_span_key(run, s, c);
      const TkxCandidateList& list = pool_span_exact_list(run, s, c);
      if (list.empty()) continue;
      std::int32_t r = 0;
      std::int32_t top = 0;
      for (const TkxCandidate& entry : list) {
        if (!trim_view(entry.comment).empty()) continue;
        const std::u16string_view text = trim_view(entry.text);
        if (count_text_units(text) != c) continue;
        // The rank counts only entries that pass the two tests above, so it can be lower than the
        // position in the list. At most 16 of them are scored per span.
        ++r;
        if (r > 16) break;
        const std::int32_t w = pool_candidate_weight(entry);
        // The top weight is that of the first matching entry, which need not be the largest in the
        // list.
        if (r == 1) top = w;
        const std::int32_t retention =
            clamp_to_integer(compute_edge_retention_score(r, w, top, entry.score, c, s, n, entry.source == cs_user));
        TkxExactEdgeFeatures features{};
        build_exact_edge_features(key, text, c, r, w, top, entry.score, retention, s, n, r <= 6, features);
        double m = 0.0;
        {
          const TkxModelTraceLabel label(text, s);
          m = run.edge_scores().score(features);
        }
        // Stored for losers too, under the same rank the features were built with.
        run.edge_model_scores[edge_score_key(s, c, r)] = m;
        // Being strict, this keeps the shorter span and then the lower rank when scores are equal,
        // since both are visited in rising order.
        if (m > best.model_score) {
          best.valid = true;
          best.model_score = m;
          best.pair_rate = features[11];
          best.edge.position = s;
          best.edge.chunk_units = c;
          best.edge.exact_rank = r;
          best.edge.raw_weight = w;
          best.edge.top_weight = top;
          // Used to compare winners of different starts. A score of 3.2 with three characters at
          // rank 1 gives 320000 + 3000 - 100 = 322900, so one more character weighs as much as
          // 0.01 of model score.
          best.edge.confidence = round_half_even(m * 100000.0) + c * 1000LL - r * 100LL;
          best.edge.query_key = key;
          best.edge.text.assign(text);
        }
      }
    }
    if (best.valid && best.model_score >= 2.5) kept.push_back(best);
  }
  // Highest confidence first, ties in the order found.
  insertion_sort(kept, [](const Proposal& a, const Proposal& b) { return a.edge.confidence > b.edge.confidence; });
  // Cut only after sorting, so the edges dropped are those with the lowest confidence.
  if (kept.size() > 4) kept.resize(4);
  std::vector<TkxLongRetainedExactEdge>& edges = run.services.search_records().m_runtime_long_retained_exact_edges;
  edges.clear();
  for (const Proposal& p : kept) edges.push_back(p.edge);
}

}  // namespace kx
