/*
 * Finds the best-scoring Chinese text for a run of pinyin syllables by working from the last
 * syllable back to the first. resolve_query_span checks the range, reads the memo, then offers
 * fixed characters, top characters, learned choices and exact words to relax_span_edge, which
 * keeps one best continuation per position. Two corrections may then overwrite position 0: a
 * whole-span word, and for three syllables a pair joined to a fixed character. The tables in the
 * build context's span_solver memo are shared by these steps, so ensure_span_caches has to run
 * before code that indexes them.
 */
#include "engine/spans/kx_spans_solver.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

namespace {

// Marks a position that no edge has reached. Computed scores are clamped to at least one above
// this value, so a very bad score still counts as reached.
constexpr std::int32_t kUnreached = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kUnsetCount = std::numeric_limits<std::int32_t>::max();
// Joins edge texts in a path. path_segments splits on the same character, so the two uses must
// stay in step.
constexpr char16_t kSegmentSeparator = u'\u0003';

// Syllables with a fixed function-word character: simplified and
// traditional forms.
constexpr TkxSyllableChar kFixedChars[] = {
    {u"dan", u"但", u"但"}, {u"qu", u"去", u"去"},  {u"zai", u"在", u"在"}, {u"sui", u"虽", u"雖"},
    {u"ye", u"也", u"也"},  {u"zhe", u"这", u"這"}, {u"yi", u"一", u"一"},  {u"hui", u"会", u"會"},
    {u"que", u"却", u"卻"}, {u"wo", u"我", u"我"},  {u"ba", u"吧", u"吧"},  {u"bing", u"并", u"並"},
    {u"ni", u"你", u"你"},  {u"de", u"的", u"的"},  {u"qie", u"且", u"且"}, {u"he", u"和", u"和"},
};

TkxSpanSolverMemo& memo_of(TkxCandidateBuildContext& ctx) { return ctx.memos.span_solver; }

TkxDictionaryProvider* provider_of(TkxCandidateBuildContext& ctx) { return ctx.provider(); }

bool ci_equal(std::u16string_view a, std::u16string_view b) { return compare_text_ascii_ci(a, b) == 0; }
bool ci_before(std::u16string_view a, std::u16string_view b) { return compare_text_ascii_ci(a, b) < 0; }

std::int32_t syllable_total(TkxCandidateBuildContext& ctx) {
  return static_cast<std::int32_t>(memo_of(ctx).span_syllables.size());
}

bool syllable_inside(TkxCandidateBuildContext& ctx, std::int32_t p) { return p >= 0 && p < syllable_total(ctx); }

// The first solver call of the lookup takes the standard split of the key
// and sizes every table; a split that disagrees with the key's syllable
// count is dropped, so every later call fails.
void ensure_span_caches(TkxCandidateBuildContext& ctx) {
  TkxSpanSolverMemo& m = memo_of(ctx);
  if (m.span_cache_ready) return;
  // Set before the split is attempted, so a rejected split is remembered and not computed again on
  // later calls.
  m.span_cache_ready = true;
  m.span_syllables = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  if (static_cast<std::int32_t>(m.span_syllables.size()) != ctx.syllable_count) {
    m.span_syllables.clear();
    return;
  }
  // Tables get one row per syllable. After a rejected split they are not sized here, which is why
  // callers test the syllable range before indexing a row.
  m.size_tables(m.span_syllables.size());
}

// The normalized keys of syllables p .. p + k - 1 of the solver's split;
// empty when the range leaves the split.
std::u16string span_key(TkxCandidateBuildContext& ctx, std::int32_t p, std::int32_t k) {
  // The lower bounds are tested before the loop casts the index to size_t, where a negative
  // position would turn into a huge one.
  if (p < 0 || k < 1 || p + k > syllable_total(ctx)) return {};
  std::u16string key;
  const TkxPinyinParseResult& s = memo_of(ctx).span_syllables;
  for (std::int32_t i = p; i < p + k; ++i) key += normalize_lookup_key(s[static_cast<std::size_t>(i)].text);
  return key;
}

std::u16string fixed_char_at(TkxCandidateBuildContext& ctx, std::int32_t p) {
  return fixed_syllable_char(lookup_mode(ctx), span_key(ctx, p, 1));
}

// A complete entry that the lookup did not build at run time.
bool is_usable_entry(const TkxLongSearchRuntime& runtime, const TkxCandidate& c) {
  return trim_view(c.comment).empty() && !is_runtime_made_candidate(runtime, c);
}

// The weight a word edge of k syllables takes: the score of a fuzzy match,
// else the dictionary weight for short words, for words without a positive
// score and where it is the larger.
std::int32_t span_entry_weight(const TkxEngineConfig& config, const TkxCandidate& c, std::int32_t k) {
  // A costed fuzzy match returns its score at once, so a larger dictionary weight cannot replace
  // it.
  if (config.fuzzy_pinyin_active() && c.fuzzy_cost > 0) return c.score;
  // For k = 3 with score 500, a dictionary weight of 900 gives 900 and one of 300 gives 500. For k
  // = 2 the dictionary weight is taken in both cases.
  if (c.has_dict_weight && (k <= 2 || c.score <= 0 || c.dict_weight > c.score)) return c.dict_weight;
  return c.score;
}

bool exact_list(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& list) {
  return lookup_exact_full_pinyin_cached(ctx, key, list);
}

// The largest weight of the exact entries of syllable p spelled c, found
// from the exact list; false when the list is empty (weight unknown) or
// when no such entry weighs above 0 (known to have none).
enum class TkxFixedWeight { unknown, none, found };

TkxFixedWeight lookup_fixed_char_weight(TkxCandidateBuildContext& ctx, std::int32_t p, const std::u16string& c,
                                        std::int32_t& weight) {
  weight = 0;
  TkxCandidateList list;
  if (!exact_list(ctx, span_key(ctx, p, 1), list)) return TkxFixedWeight::unknown;
  std::int32_t best = 0;
  bool any = false;
  for (const TkxCandidate& entry : list) {
    // Entries with a comment are skipped, and the text must equal c exactly after trimming,
    // without the case folding that ci_equal applies elsewhere.
    if (!trim_view(entry.comment).empty() || trim(entry.text) != c) continue;
    const std::int32_t w = entry.weight();
    if (!any || w > best) best = w;
    any = true;
  }
  // A matching entry with weight 0 or less is reported like a missing one, so callers fall back to
  // their default weight in both cases.
  if (!any || best <= 0) return TkxFixedWeight::none;
  weight = best;
  return TkxFixedWeight::found;
}

// The dictionary weight of the fixed character c of syllable p, cached per
// syllable (an unknown weight is not cached).
bool fixed_char_dict_weight(TkxCandidateBuildContext& ctx, std::int32_t p, const std::u16string& c,
                            std::int32_t& weight) {
  weight = 0;
  if (!provider_of(ctx) || c.empty() || !syllable_inside(ctx, p)) return false;
  TkxSpanSolverMemo& m = memo_of(ctx);
  const std::size_t row = static_cast<std::size_t>(p);
  // State 2 means a weight is stored and 1 means the syllable is known to have none. Any other
  // state leads to a lookup.
  if (m.span_fixed_char_state[row] == 2) {
    weight = m.span_fixed_char_weight[row];
    return true;
  }
  if (m.span_fixed_char_state[row] == 1) return false;
  const TkxFixedWeight found = lookup_fixed_char_weight(ctx, p, c, weight);
  // Leaves the state untouched, so a later call tries the lookup again instead of remembering a
  // failed one as "none".
  if (found == TkxFixedWeight::unknown) return false;
  m.span_fixed_char_state[row] = found == TkxFixedWeight::found ? 2 : 1;
  m.span_fixed_char_weight[row] = weight;
  return found == TkxFixedWeight::found;
}

// The same weight without the cache (the three-syllable split).
bool fixed_char_dict_weight_uncached(TkxCandidateBuildContext& ctx, std::int32_t p, const std::u16string& c,
                                     std::int32_t& weight) {
  weight = 0;
  if (!provider_of(ctx) || c.empty() || !syllable_inside(ctx, p)) return false;
  return lookup_fixed_char_weight(ctx, p, c, weight) == TkxFixedWeight::found;
}

// The best two-syllable word at syllable p among the first 12 exact
// entries of syllables p and p + 1: its weight, less 96 per list position,
// plus 1152; the first entry wins ties.
bool best_two_syllable_word_at(TkxCandidateBuildContext& ctx, std::int32_t p, std::u16string& word,
                               std::int32_t& word_score) {
  word.clear();
  word_score = 0;
  if (!provider_of(ctx) || p < 0 || !syllable_inside(ctx, p + 1)) return false;
  TkxSpanSolverMemo& m = memo_of(ctx);
  const std::size_t row = static_cast<std::size_t>(p);
  // Both outcomes are remembered: 2 for a word and 1 for none. With state 1 the stored word is
  // empty and its score 0, the same as the outputs of a fresh miss.
  if (m.span_pair_word_state[row] != 0) {
    word = m.span_pair_word[row];
    word_score = m.span_pair_word_score[row];
    return m.span_pair_word_state[row] == 2;
  }
  const std::u16string key = span_key(ctx, p, 2);
  TkxCandidateList list;
  bool found = false;
  if (exact_list(ctx, key, list)) {
    const std::size_t limit = std::min<std::size_t>(list.size(), 12);
    for (std::size_t index = 0; index < limit; ++index) {
      const TkxCandidate& entry = list[index];
      if (!is_usable_entry(ctx.long_search(), entry) || !is_cjk_text_of_length(entry.text, 2)) continue;
      const std::u16string text = trim(entry.text);
      // Rank counts against later entries. With no learned bonus, weight 1000 at index 0 gives
      // 1000 + 1152 = 2152, while weight 1100 at index 2 gives 1100 - 192 + 1152 = 2060, so the
      // first stays ahead.
      const std::int32_t score = span_entry_weight(lookup_mode(ctx), entry, 2) +
                                 learned_query_choice_bonus(ctx, key, text) - 96 * static_cast<std::int32_t>(index) +
                                 1152;
      if (!found || score > word_score) {
        word = text;
        word_score = score;
        found = true;
      }
    }
  }
  // A failed list lookup is stored as "none" too, unlike the fixed-character weight, which is left
  // open for another try.
  m.span_pair_word_state[row] = found ? 2 : 1;
  m.span_pair_word[row] = word;
  m.span_pair_word_score[row] = word_score;
  return found;
}

std::u16string first_unit(const TkxKeyReading& reading, const std::u16string& text) {
  const TkxStringArray units = reading.split_text_units(text);
  return units.empty() ? std::u16string() : units.front();
}

// The trimmed segments of a path.
TkxStringArray path_segments(const std::u16string& path) {
  TkxStringArray out;
  std::size_t begin = 0;
  // The test includes begin == size, so an empty path yields one empty segment and a trailing
  // separator yields an empty last one. first_nonempty_segment lets callers step over these.
  while (begin <= path.size()) {
    const std::size_t end = path.find(kSegmentSeparator, begin);
    const std::size_t stop = end == std::u16string::npos ? path.size() : end;
    out.push_back(trim(std::u16string_view(path).substr(begin, stop - begin)));
    if (end == std::u16string::npos) break;
    begin = end + 1;
  }
  return out;
}

std::u16string first_nonempty_segment(const TkxStringArray& segments) {
  for (const std::u16string& s : segments)
    if (!s.empty()) return s;
  return {};
}

// The working arrays of one dynamic program, indexed by the position inside
// the span (position len is its end).
struct TkxSpanWork {
  // best[i] is the score of the best text covering positions i to the end, and the other arrays
  // describe that same text. All six must be updated together.
  std::vector<std::int32_t> best;
  std::vector<std::int32_t> segs;
  std::vector<std::int32_t> anchor;
  std::vector<bool> has_anchor;
  std::vector<std::u16string> text;
  std::vector<std::u16string> path;

  explicit TkxSpanWork(std::int32_t len)
      : best(static_cast<std::size_t>(len) + 1, kUnreached),
        segs(static_cast<std::size_t>(len) + 1, kUnsetCount),
        anchor(static_cast<std::size_t>(len) + 1, -1),
        has_anchor(static_cast<std::size_t>(len) + 1, false),
        text(static_cast<std::size_t>(len) + 1),
        path(static_cast<std::size_t>(len) + 1) {
    const std::size_t end = static_cast<std::size_t>(len);
    // The end position is the base case: an empty remainder with score 0 and no edges. Every other
    // position starts unreached.
    best[end] = 0;
    segs[end] = 0;
  }
  bool reached(std::int32_t i) const { return best[static_cast<std::size_t>(i)] != kUnreached; }
};

struct TkxSpanCall {
  TkxCandidateBuildContext& ctx;
  std::int32_t start;
  std::int32_t len;
  TkxSpanWork work;
};

// Relaxes the edge of k syllables at position i with text t and base score s.
void relax_span_edge(TkxSpanCall& call, std::int32_t i, std::int32_t k, const std::u16string& raw, std::int32_t s) {
  // Tries one edge from position i to i + k, followed by the best remainder already stored at i +
  // k. The caller must have settled that position first, because its score and edge count are
  // added without a check here.
  TkxSpanWork& w = call.work;
  const std::u16string t = trim(raw);
  // One text unit per syllable is required, so a word whose length disagrees with its reading
  // cannot enter the answer.
  if (t.empty() || key_reading(call.ctx).count_text_units(t) != k) return;
  const std::int32_t j = i + k;
  const std::size_t jj = static_cast<std::size_t>(j);
  // The square favours long edges: two single characters earn 2400 but one pair 4800, and three
  // singles earn 3600 against 10800 + 3200 = 14000 for a three-syllable word. The sum is 64-bit so
  // that added bonuses cannot wrap before the clamp.
  std::int64_t score = static_cast<std::int64_t>(s) + k * k * 1200 + (k >= 3 ? 3200 : 0);
  std::int32_t segments = 1;
  bool has_anchor = k >= 3;
  std::int32_t anchor = k >= 3 ? k : 0;
  std::u16string text = t;
  std::u16string path = t;
  TkxDictionaryProvider* provider = provider_of(call.ctx);
  if (j < call.len) {
    score += w.best[jj];
    segments += w.segs[jj];
    // The anchor is the longest edge of three or more syllables in the whole text, so the
    // remainder's anchor is carried forward when it is longer.
    if (w.has_anchor[jj]) {
      has_anchor = true;
      anchor = std::max(anchor, w.anchor[jj]);
    }
    text = t + w.text[jj];
    if (!w.path[jj].empty()) path = t + kSegmentSeparator + w.path[jj];
    const TkxStringArray next = path_segments(w.path[jj]);
    std::u16string g;
    // The context partner is the first later segment of at least two units, even if single
    // characters stand before it. Only when there is none does the first non-empty segment serve.
    for (const std::u16string& seg : next) {
      if (key_reading(call.ctx).count_text_units(seg) >= 2) {
        g = seg;
        break;
      }
    }
    if (g.empty()) g = first_nonempty_segment(next);
    if (provider && !w.path[jj].empty() && !g.empty()) score += provider->get_context_bonus(t, g);
    // The prefix bonus is asked for only when this edge and its partner make 2 to 6 units
    // together. An empty partner leaves the edge text on its own.
    const std::int32_t joined = key_reading(call.ctx).count_text_units(t + g);
    if (provider && joined >= 2 && joined <= 6) score += provider->get_base_text_prefix_bonus(t + g);
  }
  // Checks a single character against the best two-syllable word starting at the same syllable.
  // This discourages splitting a strong word into one character plus an unrelated remainder.
  if (k == 1 && j < call.len && !w.path[jj].empty()) {
    const std::u16string f = first_nonempty_segment(path_segments(w.path[jj]));
    const std::u16string n = first_unit(key_reading(call.ctx), f);
    std::u16string word;
    std::int32_t ws = 0;
    // Position i is relative to the span, while the pair cache is indexed by the syllable in the
    // whole key, hence the added start.
    if (!n.empty() && best_two_syllable_word_at(call.ctx, call.start + i, word, ws)) {
      if (ci_equal(t + n, word)) {
        // The character and the next one spell the pair word, so the split is rewarded. A word
        // score of 8000 adds 2000 + 1200 = 3200, and from 19200 upward the bonus stays at 6000.
        score += std::min<std::int64_t>(ws / 4, 4800) + 1200;
      } else if ((t == u"的" || t == u"得" || t == u"地") && key_reading(call.ctx).count_text_units(f) >= 2) {
        // These three particles are exempt from the penalty below when a word of two or more units
        // follows them.
        score += 1800;
      } else {
        // The stronger the ignored word, the larger the loss: a word score of 2000 costs 16000 +
        // 24000 = 40000, and from 6000 upward the cost stays at 72000.
        score -= std::min<std::int64_t>(std::int64_t{8} * ws, 48000) + 24000;
      }
    }
  }
  const std::int32_t candidate = static_cast<std::int32_t>(std::clamp<std::int64_t>(
      score, std::numeric_limits<std::int32_t>::min() + 1, std::numeric_limits<std::int32_t>::max()));
  const std::size_t ii = static_cast<std::size_t>(i);
  bool replace = false;
  // Equal scores are settled in order by having an anchor, a longer anchor, fewer segments, and
  // then the text that sorts first. On a full tie the stored text stays, so the result does not
  // depend on chance.
  if (candidate != w.best[ii]) {
    replace = candidate > w.best[ii];
  } else if (has_anchor != w.has_anchor[ii]) {
    replace = has_anchor;
  } else if (anchor != w.anchor[ii]) {
    replace = anchor > w.anchor[ii];
  } else if (segments != w.segs[ii]) {
    replace = segments < w.segs[ii];
  } else {
    replace = w.text[ii].empty() || ci_before(text, w.text[ii]);
  }
  if (!replace) return;
  w.best[ii] = candidate;
  w.segs[ii] = segments;
  w.anchor[ii] = anchor;
  w.has_anchor[ii] = has_anchor;
  w.text[ii] = std::move(text);
  w.path[ii] = std::move(path);
}

// The best exact word (or learned choice) for the whole span.
struct TkxWholeSpanChoice {
  std::u16string text;
  std::int32_t score = 0;
  bool has_anchor = false;
  std::int32_t anchor = 0;
  std::int32_t learned_bonus = 0;
};

bool resolve_whole_span_direct(TkxCandidateBuildContext& ctx, std::int32_t start, std::int32_t len,
                               TkxWholeSpanChoice& out) {
  out = {};
  if (len < 2) return false;
  const std::u16string key = span_key(ctx, start, len);
  if (key.empty()) return false;
  bool found = false;
  std::u16string learned_text;
  std::int32_t learned = 0;
  // The learned choice is entered first, as the score to beat. Its text must have one CJK
  // character per syllable, otherwise it is cleared and gives no extra weight to listed entries.
  if (lookup_learned_query_choice(ctx, key, learned_text, learned) && is_cjk_text_of_length(learned_text, len)) {
    learned_text = trim(learned_text);
    out.text = learned_text;
    // For three or more syllables 25920 is 12000 + 12000 + 1920, the same extras that a
    // first-place entry with the learned text receives below.
    out.score = learned + (len < 3 ? 13920 : 25920);
    out.has_anchor = len >= 3;
    out.anchor = len >= 3 ? len : 0;
    out.learned_bonus = len >= 3 ? std::max(0, learned) : 0;
    found = true;
  } else {
    learned_text.clear();
  }
  TkxCandidateList list;
  exact_list(ctx, key, list);
  const std::size_t limit = std::min<std::size_t>(list.size(), 8);
  for (std::size_t index = 0; index < limit; ++index) {
    const TkxCandidate& entry = list[index];
    if (!is_usable_entry(ctx.long_search(), entry) || !is_cjk_text_of_length(entry.text, len)) continue;
    const std::u16string text = trim(entry.text);
    std::int64_t weight = entry.score;
    if (entry.has_dict_weight && (len <= 2 || entry.score <= 0 || entry.dict_weight > entry.score))
      weight = entry.dict_weight;
    weight += learned_query_choice_bonus(ctx, key, text);
    if (!learned_text.empty() && ci_equal(learned_text, text)) {
      weight += 12000;
      if (len >= 3) weight += 12000;
    }
    // List order counts: index 0 adds 1920 and index 7 adds 240.
    weight += (8 - static_cast<std::int64_t>(index)) * 240;
    const std::int64_t score = weight + len * len * 1200 + (len >= 3 ? 3200 : 0);
    const std::int32_t s = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        score, std::numeric_limits<std::int32_t>::min() + 1, std::numeric_limits<std::int32_t>::max()));
    if (!found || s > out.score || (s == out.score && ci_before(text, out.text))) {
      out.text = text;
      out.score = s;
      out.has_anchor = len >= 3;
      out.anchor = len >= 3 ? len : 0;
      // A listed entry that takes the lead drops the learned bonus, so it must pass the score
      // tests in resolve_query_span to replace the answer.
      out.learned_bonus = 0;
      found = true;
    }
  }
  return found;
}

// The best 2+1 or 1+2 reading of a three-syllable span built from a fixed
// function-word character and a two-syllable exact word.
bool resolve_three_syllable_split(TkxCandidateBuildContext& ctx, std::int32_t start, std::u16string& best_text,
                                  std::int32_t& best_score) {
  best_text.clear();
  best_score = 0;
  // Testing the last syllable is enough for the upper end, since start is already known not to be
  // negative.
  if (start < 0 || !syllable_inside(ctx, start + 2)) return false;
  const std::u16string k3 = span_key(ctx, start, 3);
  if (k3.empty()) return false;
  TkxDictionaryProvider* provider = provider_of(ctx);
  bool found = false;
  auto consider = [&](const std::u16string& left, std::int32_t a, const std::u16string& right, std::int32_t b) {
    const std::u16string joined = left + right;
    if (!is_cjk_text_of_length(joined, 3)) return;
    // 14000 equals the length bonus of a three-syllable edge, 9 * 1200 + 3200, so the joined text
    // competes on the same scale. With a = 1000 and b = 2320 the sum 7416 compresses to 957,
    // giving 14957 before bonuses.
    std::int64_t score = static_cast<std::int64_t>(compress_span_score(a + b + 4096, 2)) + 14000;
    if (provider) score += provider->get_context_bonus(left, right) + provider->get_base_text_prefix_bonus(joined);
    score += learned_query_choice_bonus(ctx, k3, joined);
    const std::int32_t s = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        score, std::numeric_limits<std::int32_t>::min() + 1, std::numeric_limits<std::int32_t>::max()));
    if (!found || s > best_score || (s == best_score && ci_before(joined, best_text))) {
      best_text = joined;
      best_score = s;
      found = true;
    }
  };
  // The fixed character of syllable p with its edge weight.
  auto fixed_with_weight = [&](std::int32_t p, std::u16string& c, std::int32_t& weight) {
    c = fixed_char_at(ctx, p);
    if (c.empty()) return false;
    std::int32_t w = 0;
    // A fixed character without a known positive weight counts as 520, so it weighs 520 + 1800 =
    // 2320 before any learned bonus. The main program uses the same default.
    if (!fixed_char_dict_weight_uncached(ctx, p, c, w)) w = 520;
    weight = w + 1800 + learned_query_choice_bonus(ctx, span_key(ctx, p, 1), c);
    return true;
  };
  // The usable two-character words of syllables p and p + 1 with weights.
  auto for_each_word = [&](std::int32_t p, auto&& visit) {
    const std::u16string key = span_key(ctx, p, 2);
    TkxCandidateList list;
    // An empty key or a failed lookup visits nothing, so that split adds no reading.
    if (key.empty() || !exact_list(ctx, key, list)) return;
    const std::size_t limit = std::min<std::size_t>(list.size(), 8);
    for (std::size_t index = 0; index < limit; ++index) {
      const TkxCandidate& entry = list[index];
      if (!is_usable_entry(ctx.long_search(), entry) || !is_cjk_text_of_length(entry.text, 2)) continue;
      const std::u16string text = trim(entry.text);
      visit(text, entry.weight() + learned_query_choice_bonus(ctx, key, text));
    }
  };
  std::u16string c;
  std::int32_t wc = 0;
  // Both splits go through the same comparison: first a pair followed by the fixed last character,
  // then the fixed first character followed by a pair.
  if (fixed_with_weight(start + 2, c, wc))
    for_each_word(start, [&](const std::u16string& text, std::int32_t ww) { consider(text, ww, c, wc); });
  if (fixed_with_weight(start, c, wc))
    for_each_word(start + 1, [&](const std::u16string& text, std::int32_t ww) { consider(c, wc, text, ww); });
  // A learned three-character choice is used as a reading of its own only when neither split gave
  // one. Otherwise learning acts through the bonus inside consider.
  if (!found) {
    std::u16string t;
    std::int32_t b = 0;
    if (lookup_learned_query_choice(ctx, k3, t, b) && is_cjk_text_of_length(t, 3)) {
      best_text = trim(t);
      best_score = compress_span_score(b + 4096, 2) + 14000;
      found = true;
    }
  }
  return found;
}

void store_span(TkxCandidateBuildContext& ctx, std::int32_t start, std::int32_t len, const TkxSpanWork* answer) {
  if (ctx.long_search().m_disable_subspan_standalone_oracle > 0) return;
  TkxSpanSolverMemo& m = memo_of(ctx);
  const std::size_t row = static_cast<std::size_t>(start);
  const std::size_t cell = static_cast<std::size_t>(len);
  // State 1 records that the span has no answer, so the program is not run again for it. State 2
  // below marks the other columns of the cell as filled.
  if (!answer) {
    m.span_state[row][cell] = 1;
    return;
  }
  m.span_state[row][cell] = 2;
  // Index 0 describes the text for the whole span. The later positions are working values and are
  // not kept.
  m.span_text[row][cell] = answer->text[0];
  m.span_score[row][cell] = answer->best[0];
  m.span_segments[row][cell] = answer->segs[0];
  m.span_path[row][cell] = answer->path[0];
  m.span_has_anchor[row][cell] = answer->has_anchor[0];
  m.span_anchor[row][cell] = answer->anchor[0];
}

void append_debug(TkxCandidateBuildContext& ctx, const std::u16string& note) { append_full_path_note(ctx, note); }

}  // namespace

std::u16string fixed_syllable_char(const TkxEngineConfig& mode, std::u16string_view syllable) {
  // The syllable is normalized before the table search, so raw text and the output of span_key are
  // both accepted.
  return syllable_table_char(kFixedChars, normalize_lookup_key(syllable), mode.traditional_script());
}

std::int32_t compress_span_score(std::int32_t x, std::int32_t k) {
  // The curve is continuous at its limit, so order is kept up to rounding. For one syllable 1380
  // becomes 1200 / 12 + 180 = 280, and for two syllables 1240 becomes 1000 / 10 + 240 = 340.
  if (k == 1) return x <= 180 ? x : (x - 180) / 12 + 180;
  if (k == 2) return x <= 240 ? x : (x - 240) / 10 + 240;
  return x;
}

void collect_top_span_chars(TkxCandidateBuildContext& ctx, std::int32_t p, std::int32_t n, TkxStringArray& chars,
                            TkxIntArray& scores) {
  chars.clear();
  scores.clear();
  ensure_span_caches(ctx);
  if (n <= 0 || !provider_of(ctx) || !syllable_inside(ctx, p)) return;
  TkxSpanSolverMemo& m = memo_of(ctx);
  const std::size_t row = static_cast<std::size_t>(p);
  // The cache has one row per syllable and none per n, so a ready row returns the list as the call
  // that filled it built it.
  if (m.span_top_chars_ready[row]) {
    chars = m.span_top_chars[row];
    scores = m.span_top_char_scores[row];
    return;
  }
  const std::u16string key = span_key(ctx, p, 1);
  const std::u16string& syllable = m.span_syllables[row].text;
  TkxCandidateList list;
  // Returns without marking the row ready, so a failed lookup is tried again by the next call.
  if (!exact_list(ctx, key, list)) return;
  // Better: higher score, then the text that sorts first.
  auto better = [](std::int32_t sa, const std::u16string& ta, std::int32_t sb, const std::u16string& tb) {
    return sa > sb || (sa == sb && ci_before(ta, tb));
  };
  // Moves a new or improved entry forward until the one before it is at least as good. Characters
  // and scores are swapped together because they are matched by index.
  auto bubble_up = [&](std::size_t at) {
    while (at > 0 && better(scores[at], chars[at], scores[at - 1], chars[at - 1])) {
      std::swap(scores[at], scores[at - 1]);
      std::swap(chars[at], chars[at - 1]);
      --at;
    }
  };
  const std::size_t limit = std::min<std::size_t>(list.size(), 16);
  for (std::size_t index = 0; index < limit; ++index) {
    const TkxCandidate& entry = list[index];
    if (!trim_view(entry.comment).empty() || !is_cjk_text_of_length(entry.text, 1)) continue;
    const std::u16string ch = trim(entry.text);
    bool strong = false;
    // The character must fit the syllable as it was split from the key, not just the normalized
    // form used for the lookup. A strong match is worth 256 more.
    if (!key_reading(ctx).single_char_matches_key(syllable, ch, strong)) continue;
    const std::int32_t score = entry.weight() + learned_query_choice_bonus(ctx, key, ch) + (strong ? 256 : 0);
    auto listed = std::find_if(chars.begin(), chars.end(), [&](const std::u16string& c) { return ci_equal(c, ch); });
    if (listed != chars.end()) {
      const std::size_t at = static_cast<std::size_t>(listed - chars.begin());
      // A repeated character keeps its best score and a single place, so it cannot crowd others
      // out of the n slots.
      if (score > scores[at]) {
        scores[at] = score;
        bubble_up(at);
      }
    } else if (static_cast<std::int32_t>(chars.size()) < n) {
      chars.push_back(ch);
      scores.push_back(score);
      bubble_up(chars.size() - 1);
    } else if (better(score, ch, scores.back(), chars.back())) {
      chars.back() = ch;
      scores.back() = score;
      bubble_up(chars.size() - 1);
    }
  }
  m.span_top_chars_ready[row] = true;
  m.span_top_chars[row] = chars;
  m.span_top_char_scores[row] = scores;
}

void collect_span_words(TkxCandidateBuildContext& ctx, std::int32_t p, std::int32_t k, TkxStringArray& words,
                        TkxIntArray& scores) {
  words.clear();
  scores.clear();
  ensure_span_caches(ctx);
  if (k < 2 || k > kx_span_max_length || !provider_of(ctx) || !syllable_inside(ctx, p)) return;
  TkxSpanSolverMemo& m = memo_of(ctx);
  const std::size_t row = static_cast<std::size_t>(p);
  const std::size_t cell = static_cast<std::size_t>(k);
  if (m.span_words_ready[row][cell]) {
    words = m.span_words[row][cell];
    scores = m.span_word_scores[row][cell];
    return;
  }
  // Marked ready before the lookups, so an empty result is remembered as well and the provider is
  // not asked again for this cell.
  m.span_words_ready[row][cell] = true;
  const std::u16string key = span_key(ctx, p, k);
  if (key.empty()) return;
  TkxCandidateList list;
  // Only pairs get a second, general provider lookup when the exact list gives nothing. If that
  // call reports failure, whatever it left in the list is discarded.
  if (!exact_list(ctx, key, list) && k == 2) {
    if (!timed_provider_call(ctx, [&](TkxDictionaryProvider& provider) { return provider.lookup(key, list); }))
      list.clear();
  }
  const std::u16string fixed = k == 2 ? fixed_char_at(ctx, p) : std::u16string();
  const std::size_t limit = std::min<std::size_t>(list.size(), 8);
  for (std::size_t index = 0; index < limit; ++index) {
    const TkxCandidate& entry = list[index];
    if (!is_usable_entry(ctx.long_search(), entry) || !is_cjk_text_of_length(entry.text, k)) continue;
    const std::u16string text = trim(entry.text);
    const std::int32_t w = span_entry_weight(lookup_mode(ctx), entry, k) + learned_query_choice_bonus(ctx, key, text);
    // Drops a weak pair whose first character differs from the syllable's fixed one. With 也 fixed
    // for "ye", a pair starting with another character is dropped at weight 600 but kept at 800.
    // User entries are exempt, and the weight tested is the one before compression.
    if (k == 2 && entry.source != cs_user && w < 720 && !fixed.empty()) {
      const std::u16string head = first_unit(key_reading(ctx), text);
      if (!head.empty() && !ci_equal(head, fixed)) continue;
    }
    words.push_back(text);
    scores.push_back(compress_span_score(w, k));
  }
  m.span_words[row][cell] = words;
  m.span_word_scores[row][cell] = scores;
}

std::int32_t span_oracle_extra_bonus(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                                     const std::u16string& /*text*/) {
  return 0;
}

TkxResolvedSpan resolved_query_span(TkxCandidateBuildContext& ctx, std::int32_t start, std::int32_t len) {
  TkxResolvedSpan s;
  s.found = resolve_query_span(ctx, start, len, s.text, s.score, s.segments, s.path, s.has_anchor, s.anchor);
  return s;
}

// With score 20000, an anchor of 4 and 3 segments the value is 20000 + 768 - 192 = 20576. The
// 64-bit type keeps the additions from overflowing near the limits of the score.
std::int64_t anchored_span_value(const TkxResolvedSpan& span) {
  std::int64_t v = span.score;
  if (span.has_anchor) v += 192LL * span.anchor;
  if (span.segments > 1) v -= 96LL * (span.segments - 1);
  return v;
}

bool resolve_query_span(TkxCandidateBuildContext& ctx, std::int32_t start, std::int32_t len, std::u16string& text,
                        std::int32_t& score, std::int32_t& segments, std::u16string& path, bool& has_anchor,
                        std::int32_t& anchor) {
  text.clear();
  path.clear();
  score = 0;
  segments = 0;
  has_anchor = false;
  anchor = -1;
  // This bound uses the syllable count of the lookup. The solver's own split is tested again
  // below, because it is empty after a disagreement.
  if (len < 1 || len > kx_span_max_length || start < 0 || start + len - 1 >= ctx.syllable_count) return false;
  if (!key_reading(ctx).is_full_pinyin_key(ctx.lookup_key)) return false;
  ensure_span_caches(ctx);
  TkxSpanSolverMemo& m = memo_of(ctx);
  if (start >= syllable_total(ctx) || m.span_state.empty()) return false;
  const std::size_t row = static_cast<std::size_t>(start);
  const std::size_t cell = static_cast<std::size_t>(len);
  if (m.span_state[row][cell] == 2) {
    text = m.span_text[row][cell];
    score = m.span_score[row][cell];
    segments = m.span_segments[row][cell];
    path = m.span_path[row][cell];
    has_anchor = m.span_has_anchor[row][cell];
    anchor = m.span_anchor[row][cell];
    return true;
  }
  if (m.span_state[row][cell] == 1) return false;

  TkxSpanCall call{ctx, start, len, TkxSpanWork(len)};
  TkxSpanWork& w = call.work;
  // Runs from right to left because each edge needs the finished result of the position where it
  // ends.
  for (std::int32_t i = len - 1; i >= 0; --i) {
    const std::int32_t p = start + i;
    // Single characters need a settled remainder directly after them, or the end of the span.
    // Longer edges are tested separately below, so a word can still bridge a syllable that has no
    // usable character.
    const bool next_reached = i + 1 == len || w.reached(i + 1);
    const std::u16string c = fixed_char_at(ctx, p);
    if (!c.empty() && next_reached) {
      std::int32_t weight = 0;
      if (!fixed_char_dict_weight(ctx, p, c, weight)) weight = 520;
      weight += learned_query_choice_bonus(ctx, span_key(ctx, p, 1), c);
      // With the default weight and no learned bonus, 2320 compresses to 2140 / 12 + 180 = 358, to
      // which the edge adds 1200 for its length.
      relax_span_edge(call, i, 1, c, compress_span_score(weight + 1800, 1));
    }
    if (next_reached) {
      TkxStringArray chars;
      TkxIntArray char_scores;
      collect_top_span_chars(ctx, p, 6, chars, char_scores);
      // The fixed character was already offered with its own weight, so it is not offered a second
      // time from the list.
      for (std::size_t n = 0; n < chars.size(); ++n)
        if (!ci_equal(chars[n], c)) relax_span_edge(call, i, 1, chars[n], compress_span_score(char_scores[n], 1));
    }
    for (std::int32_t k = 2; k <= std::min(len - i, kx_span_max_length); ++k) {
      if (i + k != len && !w.reached(i + k)) continue;
      const std::u16string key = span_key(ctx, p, k);
      if (key.empty()) continue;
      std::u16string choice;
      std::int32_t bonus = 0;
      // The learned choice enters with its bonus plus 12000 and is not compressed, while listed
      // words arrive with compressed scores. This puts it well ahead of a pair of ordinary weight.
      if (lookup_learned_query_choice(ctx, key, choice, bonus) && is_cjk_text_of_length(choice, k))
        relax_span_edge(call, i, k, choice, bonus + 12000);
      TkxStringArray words;
      TkxIntArray word_scores;
      collect_span_words(ctx, p, k, words, word_scores);
      for (std::size_t n = 0; n < words.size(); ++n) relax_span_edge(call, i, k, words[n], word_scores[n]);
    }
  }
  // No chain of edges covers the whole span. The failure is stored so that the same span is
  // answered at once next time.
  if (!w.reached(0) || w.text[0].empty()) {
    store_span(ctx, start, len, nullptr);
    return false;
  }

  TkxWholeSpanChoice direct;
  if (resolve_whole_span_direct(ctx, start, len, direct) && !direct.text.empty() && !ci_equal(direct.text, w.text[0])) {
    const bool shares_head =
        ci_equal(first_unit(key_reading(ctx), direct.text), first_unit(key_reading(ctx), w.text[0]));
    // Without a learned bonus, a one-edge answer is kept. A two-syllable answer of 7000 made of
    // two characters yields to a word with the same first character from 6488 up. An answer of
    // three or more edges yields only from 2048 points above its own score.
    const bool replace =
        direct.learned_bonus > 0 ||
        (w.segs[0] > 1 &&
         ((len == 2 && static_cast<std::int64_t>(direct.score) >= std::int64_t{w.best[0]} - 512 && shares_head) ||
          (w.segs[0] >= 3 && static_cast<std::int64_t>(direct.score) >= std::int64_t{w.best[0]} + 2048)));
    if (replace) {
      // All six values at index 0 change together, so the stored score, path and anchor describe
      // the new text.
      w.text[0] = direct.text;
      w.best[0] = direct.score;
      w.segs[0] = 1;
      w.has_anchor[0] = direct.has_anchor;
      w.anchor[0] = direct.anchor;
      w.path[0] = direct.text;
    }
  }

  if (len == 3) {
    std::u16string t3;
    std::int32_t s3 = 0;
    if (resolve_three_syllable_split(ctx, start, t3, s3) && !t3.empty()) {
      // The note is written before the decision, so it also appears for a reading that is then
      // turned down. A span answered from the cache returns earlier and adds no note.
      append_debug(ctx, u" tfix3=[text=" + t3 + u" score=" + int_to_text(s3) + u"]");
      const std::int64_t best = w.best[0];
      // The margin depends on the current answer. Against a score of 15000, a reading needs 13976
      // if that answer has several edges, 14488 if it has no anchor, and more than 17048
      // otherwise. The same text is accepted at any score.
      if (ci_equal(t3, w.text[0]) || (w.segs[0] > 1 && s3 >= best - 1024) || (!w.has_anchor[0] && s3 >= best - 512) ||
          s3 > best + 2048) {
        w.text[0] = t3;
        // The score is not lowered by the change. The joined reading then counts as one edge with
        // an anchor of at least 3, although it was built from two parts, and its path holds a
        // single segment.
        w.best[0] = std::max(w.best[0], s3);
        w.segs[0] = 1;
        w.has_anchor[0] = true;
        w.anchor[0] = std::max(w.anchor[0], 3);
        w.path[0] = t3;
      }
    }
  }

  text = w.text[0];
  score = w.best[0];
  segments = w.segs[0];
  path = w.path[0];
  has_anchor = w.has_anchor[0];
  anchor = w.anchor[0];
  // Stored after both corrections, so a cached answer equals the one returned here. The outputs
  // are already set, so the call succeeds even when store_span declines to store.
  store_span(ctx, start, len, &w);
  return true;
}

}  // namespace kx
