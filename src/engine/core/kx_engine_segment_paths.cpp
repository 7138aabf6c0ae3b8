// Segment paths of the candidates of the current lookup: the path store, the
// inference from exact dictionary entries and the steps that close a lookup.
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_state.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>
#include <unordered_map>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_intf.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_score_math.h"

namespace kx {
namespace {

// A one-character segment is admitted only for these (unless all_single).
constexpr std::u16string_view kx_standalone_chars =
    u"不与且也了于从他们会但你再到却去又只同向和在太她它对将就已并很想我把是最有来的着给而能虽被要让跟过还都";
// These single characters earn a bonus instead of the single-segment malus.
constexpr std::u16string_view kx_favoured_single_chars =
    u"不了会全再和在大太好如小并很把是更最没的真给老而能被要让超高";

// Compares a single UTF-16 code unit, so a character stored as a surrogate pair is never in a set.
bool in_char_set(std::u16string_view set, const std::u16string& ch) {
  return ch.size() == 1 && set.find(ch[0]) != std::u16string_view::npos;
}

// Working state of one inference, shared by the whole recursion. The syllables come from the key
// and the units from the text; the search walks both from the front. The memo is valid only for
// this pair and this all_single setting, so a context must not be reused for another query.
struct TkxInferContext {
  TkxEngineState& e;
  TkxPinyinParseResult syllables;
  TkxStringArray units;
  bool all_single = false;
  std::unordered_map<std::uint64_t, TkxInferredPathState> memo;  // by syllable << 32 | unit
  // The exact lists asked, by pinyin: the build cache's own lists, read in
  // place (the search adds to that node map and never takes from it).
  TkxStringMap<const TkxCandidateList*> exact;
  // strongest_span_weight's answers, by list and span length.
  std::map<std::pair<const void*, std::size_t>, std::int32_t> strongest;
};

// Looks first in the search's own index, then in the engine's build cache, and asks the dictionary
// only when both miss. The returned reference points into the build cache, so nothing may erase or
// replace that entry while the search runs.
const TkxCandidateList& lookup_exact_span_cached(TkxInferContext& ctx, const std::u16string& pinyin) {
  auto hit = ctx.exact.find(pinyin);
  if (hit != ctx.exact.end()) return *hit->second;
  const std::u16string build_key = u"#exact#" + pinyin;
  auto& shared_cache = ctx.e.lookup_caches.m_build_lookup_cache;
  auto shared = shared_cache.find(build_key);
  if (shared == shared_cache.end()) {
    TkxCandidateList list;
    // A failed lookup is stored as an empty list, so the same pinyin is not asked again.
    if (!ctx.e.dictionary.m_dictionary->lookup_exact_full_pinyin(pinyin, list)) list.clear();
    shared = shared_cache.insert_or_assign(build_key, std::move(list)).first;
  }
  return *ctx.exact.emplace(pinyin, &shared->second).first->second;
}

// Orders two paths: valid before invalid, several segments before one, then score, with fewer
// segments deciding when the scores are within 480. So 4600 with 2 segments beats 5000 with 3, but
// 4500 does not, as the gap of 500 is too wide. A full tie returns false, which keeps the path
// found first.
bool is_better_inferred_path(const TkxInferredPathState& a, const TkxInferredPathState& b) {
  if (!a.valid) return false;
  if (!b.valid) return true;
  const bool a_multi = a.segment_count > 1;
  const bool b_multi = b.segment_count > 1;
  if (a_multi != b_multi) return a_multi;
  // Widened because scores may be saturated at the 32-bit limits, where adding 480 would overflow.
  const std::int64_t as = a.score;
  const std::int64_t bs = b.score;
  if (as > bs + 480) return true;
  if (bs > as + 480) return false;
  if (a.segment_count != b.segment_count) return a.segment_count < b.segment_count;
  if (a.score != b.score) return a.score > b.score;
  return a.path_text.size() < b.path_text.size();
}

// The heaviest weight among the first 48 entries of a span's list that have
// a character a syllable of the span (i syllables), once per list and span
// length for the whole search.
std::int32_t strongest_span_weight(TkxInferContext& ctx, const TkxCandidateList& list, std::size_t i) {
  // The length belongs in the key because different syllable splits can join to the same pinyin:
  // "xian" as one syllable and "xi" with "an" as two share a list but want texts of different
  // length.
  const auto key = std::make_pair(static_cast<const void*>(&list), i);
  if (auto it = ctx.strongest.find(key); it != ctx.strongest.end()) return it->second;
  std::int32_t strongest = kx_no_score;
  for (std::size_t idx = 0; idx < list.size() && idx < 48; ++idx) {
    const TkxCandidate& c = list[idx];
    if (!c.comment.empty()) continue;
    if (count_text_units(trim_view(c.text)) != static_cast<std::int32_t>(i)) continue;
    strongest = std::max(strongest, c.weight());
  }
  ctx.strongest.emplace(key, strongest);
  return strongest;
}

// Finds the best way to spell the units from u on with the syllables from s on. It tries each span
// of one to five syllables, matches a dictionary text against the next units and recurses on what
// is left. Both positions grow with every step, so the recursion ends, and the memo keeps a
// position from being searched twice.
TkxInferredPathState search_inferred_path(TkxInferContext& ctx, std::size_t s, std::size_t u) {
  const std::size_t syllable_count = ctx.syllables.size();
  const std::size_t unit_count = ctx.units.size();
  // Both sides used up together is the only valid end; it adds no score and no segment.
  if (s == syllable_count && u == unit_count) return TkxInferredPathState{true, 0, 0, {}};
  // One side ran out before the other, so some syllables or characters would be left over.
  if (s >= syllable_count || u >= unit_count) return TkxInferredPathState{};
  const std::uint64_t memo_key = static_cast<std::uint64_t>(s) << 32 | static_cast<std::uint64_t>(u);
  if (auto it = ctx.memo.find(memo_key); it != ctx.memo.end()) return it->second;

  TkxInferredPathState best;
  for (std::size_t i = 1; i <= 5 && s + i <= syllable_count; ++i) {
    std::u16string pinyin;
    for (std::size_t j = s; j < s + i; ++j) pinyin += ctx.syllables[j].text;
    // The span map is a node map: the recursion below may add entries to it
    // without moving this one.
    const TkxCandidateList& list = lookup_exact_span_cached(ctx, pinyin);
    if (list.empty()) continue;
    const std::int32_t strongest = strongest_span_weight(ctx, list, i);
    for (std::size_t idx = 0; idx < list.size(); ++idx) {
      const TkxCandidate& c = list[idx];
      if (!c.comment.empty()) continue;
      // The first character of the text must be the unit at u: a text whose
      // first code unit differs cannot be spelt here, and is not split.
      if (c.text.empty() || ctx.units[u].empty() || c.text[0] != ctx.units[u][0]) continue;
      // The unit count n is taken from the text and need not equal the syllable count i; s and u
      // advance separately.
      const TkxStringArray chars = split_text_units(ctx.e, c.text);
      const std::size_t n = chars.size();
      // Must come before std::equal, which would otherwise read past the end of the units.
      if (n == 0 || u + n > unit_count) continue;
      if (!std::equal(chars.begin(), chars.end(), ctx.units.begin() + static_cast<std::ptrdiff_t>(u))) continue;
      // Other single characters are refused here, so a text is not simply broken into characters
      // unless all_single allows it.
      if (n == 1 && !ctx.all_single && !in_char_set(kx_standalone_chars, chars[0])) continue;
      const TkxInferredPathState sub = search_inferred_path(ctx, s + i, u + n);
      if (!sub.valid) continue;
      // The place in the list adds 12 * 240 = 2880 for the first entry, 2640 for the second, and a
      // floor of 240 from the twelfth on.
      std::int64_t score = static_cast<std::int64_t>(c.score) + sub.score +
                           static_cast<std::int64_t>(12 - std::min<std::size_t>(idx, 11)) * 240;
      // Favours words: two characters as one word gain 2000, while as two single segments they
      // gain at most 1200 and can lose 1800.
      if (n >= 2) {
        score += 1000 * static_cast<std::int64_t>(n);
      } else {
        score += in_char_set(kx_favoured_single_chars, chars[0]) ? 600 : -900;
      }
      // The first segment of the rest is the right-hand neighbour. At the end of the text it is
      // empty, so the last segment gets no context bonus.
      const std::u16string next_segment = trim(sub.path_text.substr(0, sub.path_text.find(kx_path_separator)));
      if (!next_segment.empty()) {
        std::int64_t bonus = ctx.e.dictionary.m_dictionary->get_context_bonus(c.text, next_segment);
        // A much weaker homophone must not win on context alone.
        if (strongest != kx_no_score && static_cast<std::int64_t>(strongest) - c.weight() >= 240 && bonus >= 240)
          bonus = 240;
        score += 4 * bonus;
      }
      TkxInferredPathState candidate;
      candidate.valid = true;
      // The sum is built in 64 bits and cut to the 32-bit range only here, so a long chain of
      // segments cannot wrap around.
      candidate.score = saturate_int32(score);
      candidate.segment_count = sub.segment_count + 1;
      candidate.path_text = c.text;
      if (!sub.path_text.empty()) candidate.path_text += kx_path_separator + sub.path_text;
      if (is_better_inferred_path(candidate, best)) best = std::move(candidate);
    }
  }
  // Invalid results are stored too, so a dead end is not explored again from another split.
  ctx.memo[memo_key] = best;
  return best;
}

}  // namespace

// Trimming and ASCII lower case make " Ab" and "ab" the same key, and U+0001 keeps text and
// comment apart. Every read and write of the path and score maps must build its key here.
std::u16string segment_path_map_key(const std::u16string& text, const std::u16string& comment) {
  return ascii_lower_joined(trim_view(text), u'\u0001', trim_view(comment));
}

// Counts separators, so a blank piece between two of them still counts as a segment, whereas
// trimmed_path_segments drops it. A path that is blank after trimming has 0 segments.
std::int32_t count_path_segments(const std::u16string& path) {
  const std::u16string_view p = trim_view(path);
  if (p.empty()) return 0;
  return 1 + static_cast<std::int32_t>(std::count(p.begin(), p.end(), kx_path_separator));
}

std::vector<std::u16string> trimmed_path_segments(const std::u16string& path) {
  std::vector<std::u16string> segments;
  for (const std::u16string& piece : split_text(path, kx_path_separator)) {
    std::u16string segment = trim(piece);
    if (!segment.empty()) segments.push_back(std::move(segment));
  }
  return segments;
}

std::u16string path_without_separators(const std::u16string& path) {
  std::u16string out;
  for (char16_t c : path)
    if (c != kx_path_separator) out += c;
  return out;
}

void remember_candidate_path_score(TkxEngineState& e, const std::u16string& text, const std::u16string& comment,
                                   std::int32_t score) {
  remember_candidate_path_score(e.segment_paths, text, comment, score);
}

void remember_candidate_path_score(TkxSegmentPathState& paths, const std::u16string& text,
                                   const std::u16string& comment, std::int32_t score) {
  // The sentinel means that no score is known; storing it would create an entry that looks like a
  // real score.
  if (score == kx_no_score) return;
  const std::u16string key = segment_path_map_key(text, comment);
  auto it = paths.m_current_segment_path_score_map.find(key);
  if (it != paths.m_current_segment_path_score_map.end() && it->second >= score) return;
  paths.m_current_segment_path_score_map[key] = score;
}

// Decides whether a new path takes the place of a recorded one. Against 1000, a path of the same
// kind needs at least 1025; a lead of 1 to 24 keeps the old one, and only an exact tie goes on to
// fewer segments and then shorter length. A single segment against several needs at least 1241.
bool segment_path_replaces(std::int64_t old_preference, std::int64_t new_preference, std::int32_t old_segments,
                           std::int32_t new_segments, std::size_t old_length, std::size_t new_length) {
  // A multi-segment path resists a single-segment one unless it leads clearly.
  if (old_segments >= 2 && new_segments <= 1 && new_preference <= old_preference + 240) return false;
  if (new_preference > old_preference + 24) return true;
  if (new_preference != old_preference) return false;
  if (new_segments != old_segments) return new_segments < old_segments;
  return new_length < old_length;
}

// Keeps the longest key seen for a path: "nihao" replaces "niha", but a later "ni" changes
// nothing. Paths of one segment are not recorded.
void remember_path_query_prefix(TkxEngineState& e, const std::u16string& path, const std::u16string& query) {
  const std::u16string p = trim(path);
  const std::u16string q = normalize_lookup_key(query);
  if (p.empty() || q.empty() || count_path_segments(p) <= 1) return;
  auto it = e.segment_paths.m_current_segment_path_query_prefix_map.find(p);
  if (it == e.segment_paths.m_current_segment_path_query_prefix_map.end()) {
    e.segment_paths.m_current_segment_path_query_prefix_map.emplace(p, q);
  } else if (it->second.empty() || it->second.size() < q.size()) {
    it->second = q;
  }
}

std::u16string get_path_query_prefix(const TkxEngineState& e, const std::u16string& path) {
  auto it = e.segment_paths.m_current_segment_path_query_prefix_map.find(trim(path));
  return it == e.segment_paths.m_current_segment_path_query_prefix_map.end() ? std::u16string() : it->second;
}

std::u16string get_candidate_segment_path(const TkxEngineState& e, const TkxCandidate& candidate, std::int32_t index) {
  return get_candidate_segment_path(e.segment_paths, candidate, index);
}

std::u16string get_candidate_segment_path(const TkxSegmentPathState& paths, const TkxCandidate& candidate,
                                          std::int32_t index) {
  // A row's own path wins over the map. An index of -1, one beyond the paths or an empty row path
  // falls back to the path remembered for the text and comment.
  if (index >= 0 && static_cast<std::size_t>(index) < paths.working_paths().size() &&
      !paths.working_paths()[static_cast<std::size_t>(index)].empty())
    return paths.working_paths()[static_cast<std::size_t>(index)];
  auto it = paths.m_current_segment_path_map.find(segment_path_map_key(candidate.text, candidate.comment));
  return it == paths.m_current_segment_path_map.end() ? std::u16string() : it->second;
}

// Checks the cache, then splits the text into units and the key into syllables and lets
// search_inferred_path match them. Score and segment count are cleared first, so each early return
// leaves them at 0 beside an empty path.
std::u16string infer_segment_path_for_query_text_with_score(TkxEngineState& e, const std::u16string& query,
                                                            const std::u16string& text, std::int32_t& score,
                                                            std::int32_t& segment_count, bool all_single) {
  score = 0;
  segment_count = 0;
  if (!e.dictionary.m_dictionary || query.empty() || text.empty()) return {};
  const std::u16string k = normalize_lookup_key(query);
  const std::u16string_view t = trim_view(text);
  if (k.empty() || t.empty()) return {};
  constexpr std::u16string_view all_single_tag = u"\u0001all-single";
  std::u16string cache_key;
  cache_key.reserve(k.size() + 1 + t.size() + (all_single ? all_single_tag.size() : 0));
  cache_key.append(k);
  cache_key.push_back(u'\u0001');
  cache_key.append(t);
  // The same key and text can have a path under all_single and none without it, so the two answers
  // need separate entries.
  if (all_single) cache_key.append(all_single_tag);
  if (auto hit = e.lookup_caches.m_lookup_inferred_segment_path_cache.find(cache_key);
      hit != e.lookup_caches.m_lookup_inferred_segment_path_cache.end()) {
    score = hit->second.score;
    segment_count = hit->second.segment_count;
    return hit->second.path_text;
  }
  // A text of one character, or a key of one syllable or over 40, has no
  // path; that answer is kept like the others, as the ranking asks again.
  TkxInferredPathCacheValue value;
  TkxInferContext ctx{e, {}, split_text_units(t), all_single, {}, {}, {}};
  if (ctx.units.size() >= 2) {
    ctx.syllables = split_query_syllables(e, k, false);
    if (ctx.syllables.size() >= 2 && ctx.syllables.size() <= 40) {
      const TkxInferredPathState best = search_inferred_path(ctx, 0, 0);
      // A best path of one segment is the whole text as a single entry; it is cached as no path,
      // with score and count 0.
      if (best.valid && best.segment_count > 1) value = {best.path_text, best.score, best.segment_count};
    }
  }
  // The key is moved away here and must not be used afterwards.
  e.lookup_caches.m_lookup_inferred_segment_path_cache.insert_or_assign(std::move(cache_key), value);
  score = value.score;
  segment_count = value.segment_count;
  return value.path_text;
}

std::u16string infer_composition_segment_path_with_score(TkxEngineState& e, const std::u16string& text,
                                                         std::int32_t& score, std::int32_t& segment_count) {
  return infer_segment_path_for_query_text_with_score(e, e.composition.m_composition_text, text, score, segment_count,
                                                      false);
}

std::u16string infer_candidate_segment_path(TkxEngineState& e, const std::u16string& text) {
  std::int32_t score = 0;
  std::int32_t segments = 0;
  return infer_composition_segment_path_with_score(e, text, score, segments);
}

bool segment_path_spells_text(const std::u16string& path, const std::u16string& text) {
  // A path of one segment or none is accepted without comparing it to the text; only a split path
  // is checked.
  if (count_path_segments(path) <= 1) return true;
  std::u16string joined;
  for (const std::u16string& segment : split_text(trim_view(path), kx_path_separator)) {
    const std::u16string s = trim(segment);
    // A blank segment makes the path invalid even if the remaining pieces would join to the text.
    if (s.empty()) return false;
    joined += s;
  }
  return same_text_ascii_ci(joined, trim_view(text));
}

// Requires as many segments as the text has characters. As no segment may be blank and together
// they must give the text, each one is then a single character: a text of three characters needs
// three segments.
bool path_spells_full_text(TkxEngineState& e, const TkxCandidate& candidate, const std::u16string& path) {
  if (candidate.source != cs_rule || !trim_view(candidate.comment).empty()) return false;
  const std::u16string text = trim(candidate.text);
  const std::int32_t n = count_path_segments(path);
  if (n <= 1 || count_text_units(e, text) != n) return false;
  return segment_path_spells_text(path, text);
}

// Removes rows the dictionary penalises for the key and then brings the row paths back in line
// with the list. Rows and paths are compacted together and keep their order, since both are
// addressed by the same index.
void filter_penalized_candidates(TkxEngineState& e) {
  const std::u16string k = normalize_lookup_key(e.last_lookup.m_last_lookup_key);
  if (e.dictionary.m_dictionary && !k.empty() && !e.candidates.working_list().empty()) {
    TkxStringArray paths = e.segment_paths.working_paths();
    // Missing row paths become empty ones, so paths[i] exists for each row in the loop.
    paths.resize(e.candidates.working_list().size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < e.candidates.working_list().size(); ++i) {
      const TkxCandidate& c = e.candidates.working_list()[i];
      const std::u16string text = trim(c.text);
      // All conditions must hold for a drop. A comment, a short exact completion, a base entry or
      // a path that spells the text character by character each saves a penalised row.
      const bool drop = !text.empty() && trim_view(c.comment).empty() &&
                        !is_short_exact_lexicon_completion_text(e, k, text) &&
                        e.dictionary.m_dictionary->get_candidate_penalty(k, text) > 0 &&
                        !e.dictionary.m_dictionary->is_base_entry(k, text) && !path_spells_full_text(e, c, paths[i]);
      if (drop) continue;
      // Skips moving a row onto itself, which could leave its strings emptied.
      if (kept != i) {
        e.candidates.working_list()[kept] = std::move(e.candidates.working_list()[i]);
        paths[kept] = std::move(paths[i]);
      }
      ++kept;
    }
    e.candidates.working_list().resize(kept);
    paths.resize(kept);
    e.segment_paths.working_paths() = std::move(paths);
  }
  // Also needed when the filter above did not run, because the loop below writes one path per row.
  if (e.segment_paths.working_paths().size() != e.candidates.working_list().size())
    e.segment_paths.working_paths().resize(e.candidates.working_list().size());
  // With a filled map each row takes the map's path, and a row the map does not know loses the one
  // it had. An empty map leaves the row paths alone.
  if (!e.candidates.working_list().empty() && !e.segment_paths.m_current_segment_path_map.empty()) {
    for (std::size_t i = 0; i < e.candidates.working_list().size(); ++i) {
      auto it = e.segment_paths.m_current_segment_path_map.find(
          segment_path_map_key(e.candidates.working_list()[i].text, e.candidates.working_list()[i].comment));
      e.segment_paths.working_paths()[i] =
          it == e.segment_paths.m_current_segment_path_map.end() ? std::u16string() : it->second;
    }
  }
}

// Rescores the exact entries only if at least one of them has a learned choice for this key. The
// first pass just looks for it, so on false the list is unchanged in both scores and order.
bool normalize_learned_prefix_exact_scores(TkxEngineState& e, const std::u16string& key, TkxCandidateList& list) {
  if (!e.dictionary.m_dictionary || list.empty() || !is_full_pinyin_key(e, key)) return false;
  const auto is_exact = [](const TkxCandidate& c) {
    return c.source == cs_rule && c.has_dict_weight && c.comment.empty();
  };
  bool learned = false;
  for (const TkxCandidate& c : list) {
    if (is_exact(c) && e.dictionary.m_dictionary->get_query_choice_bonus(key, c.text) > 0) {
      learned = true;
      break;
    }
  }
  if (!learned) return false;
  // All exact rows are rescored, not just the learned one, so that they are compared on the same
  // basis. The score starts from dict_weight and not from the current score, so earlier bonuses
  // are not counted twice.
  for (TkxCandidate& c : list) {
    if (is_exact(c))
      c.score = saturate_int32(static_cast<std::int64_t>(c.dict_weight) + strong_query_choice_bonus(e, key, c.text));
  }
  // User entries come first whatever their score, then higher scores, then text order, which makes
  // ties come out the same each time.
  std::stable_sort(list.begin(), list.end(), [](const TkxCandidate& a, const TkxCandidate& b) {
    const bool au = a.source == cs_user;
    const bool bu = b.source == cs_user;
    if (au != bu) return au;
    if (a.score != b.score) return a.score > b.score;
    return a.text < b.text;
  });
  return true;
}

namespace {
// The reading is current only if text is the first short phrase and the stored key starts with the
// present composition and lookup key, each closed by a zero character so that a shorter key cannot
// match a longer one.
bool short_phrase_reading_is_current(const TkxEngineState& e, const std::u16string& text) {
  if (e.short_phrase.m_short_phrase_texts.empty() || text != e.short_phrase.m_short_phrase_texts.front()) return false;
  std::u16string prefix = e.composition.m_composition_text;
  prefix += u'\0';
  prefix += e.last_lookup.m_last_lookup_key;
  prefix += u'\0';
  return starts_with(e.short_phrase.m_short_phrase_key, prefix);
}
}  // namespace

// Falls back to the text itself when there is no alternative or it belongs to an earlier lookup,
// so the caller can use the result without a test.
std::u16string resolve_short_phrase_tab_text(const TkxEngineState& e, const std::u16string& text) {
  if (e.short_phrase.m_short_phrase_tab_text.empty() || !short_phrase_reading_is_current(e, text)) return text;
  return e.short_phrase.m_short_phrase_tab_text;
}

}  // namespace kx
