/*
 * Builds partial candidates: text for the leading syllables of a pinyin key, with the unread rest
 * of the key kept in the comment. TkxFragmentBuilder gathers heads from the last ranked path, from
 * word composition, from light sentences and from exact entries, and keeps the one with the
 * highest value. Its result is computed once per context and stored in a memo, which the deferral
 * test reads as well. A separate route handles compositions with a lone initial letter inside: it
 * splits the typed text by a syllable table, cuts before that letter and composes the head with
 * TkxHeadComposer.
 */
#include "engine/repairs/kx_repairs_safe_fragment.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/spans/kx_spans_head_chars.h"
#include "engine/kit/kx_kit_key_predicates.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_learned_coverage.h"
#include "engine/kit/kx_kit_reuse_support.h"
#include "engine/spans/kx_spans_lightweight.h"
#include "input/kx_pinyin_parser.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

namespace {

// The best entry of a scan: the largest weight, the first winning ties.
struct TkxBestEntry {
  bool found = false;
  TkxCandidate entry;
  std::int32_t weight = 0;
  void offer(const TkxCandidate& c, std::int32_t w) {
    // The weight is compared only once something has been found, so a first entry with a zero or
    // negative weight is still accepted.
    if (found && w <= weight) return;
    found = true;
    entry = c;
    weight = w;
  }
};

// --- The fragment builder ------------------------------------------------------

class TkxFragmentBuilder {
 public:
  // The context is held by reference and must outlive the builder. The syllables are split once
  // here, and the windows used later are index ranges into that split.
  explicit TkxFragmentBuilder(TkxCandidateBuildContext& ctx)
      : m_ctx(ctx),
        m_services(pass_services(ctx)),
        m_paths(segment_path_memory(ctx)),
        m_mode(lookup_mode(ctx)),
        m_n(ctx.syllable_count),
        m_syllables(key_reading(ctx).split_syllables(reuse_query_key(ctx), false)) {}

  bool build(TkxCandidate& out) {
    out = {};
    // The split must give exactly as many syllables as the context counts, because m_n bounds each
    // index into m_syllables. With fewer than three syllables there is no room for a head of two
    // and a tail.
    if (!has_dictionary(m_ctx) || !m_services.reading.is_full_pinyin_key(reuse_query_key(m_ctx)) || m_n < 3 ||
        static_cast<std::int32_t>(m_syllables.size()) != m_n)
      return false;
    TkxCandidate ranked;
    // The ranked path comes first with the largest bonus, but it still has to pass the same two
    // conflict tests as the dictionary heads.
    if (fragment_from_ranked_top_path(ranked)) {
      const std::u16string text = trim(ranked.text);
      const std::int32_t u = m_services.reading.count_text_units(text);
      if (u >= 2 && !conflicts_with_window_choice(text, 0, u) && !misplaces_function_char(text, 0, u))
        consider(ranked, 2400);
    }
    const bool sentence_mode = is_delayed_segment_key(m_ctx);
    // Heads run from all but one syllable down to all but four, and never below two: nine
    // syllables try 8, 7, 6 and 5, three syllables try only 2. A longer head does not end the
    // search, since consider compares values across lengths.
    for (std::int32_t h = m_n - 1; h >= std::max(m_n - 4, 2); --h) {
      const std::u16string head_key = keys(0, h);
      const std::u16string tail_key = keys(h, m_n - h);
      if (head_key.empty() || tail_key.empty()) continue;
      std::u16string text;
      std::int32_t score = 0;
      if (compose_head_from_words(h, text, score)) {
        // The length terms favour long heads: with five syllables, a head of four adds 880 - 30 +
        // 3600 = 4450 and a head of three adds 660 - 60 + 3600 = 4200.
        TkxCandidate c = fragment(text, tail_key, score + 220 * h - 30 * (m_n - h) + 3600);
        trim_fragment_to_head(c, h, tail_key);
        consider(c, 2200);
      }
      TkxBestEntry light;
      // Light sentences are built only for keys of up to eight syllables, heads of three to five,
      // and outside delayed-segment keys.
      if (m_n <= 8 && h >= 3 && h <= 5 && !sentence_mode && best_light_sentence_head(head_key, h, light)) {
        TkxCandidate c = fragment(trim(light.entry.text), tail_key, light.weight + 220 * h - 30 * (m_n - h) + 4800);
        trim_fragment_to_head(c, h, tail_key);
        consider(c, 1600);
      }
      TkxCandidateList entries;
      // Heads of three or more syllables accept exact entries only; a head of two may use the
      // general lookup. This stage is the last of the loop body, so a failed lookup skips nothing
      // but itself.
      const bool looked_up = h >= 3 ? lookup_exact_candidates_cached(m_ctx, head_key, entries)
                                    : lookup_candidates_cached(m_ctx, head_key, entries);
      if (!looked_up) continue;
      TkxBestEntry exact;
      const std::size_t limit = std::min<std::size_t>(16, entries.size());
      for (std::size_t i = 0; i < limit; ++i)
        if (complete_of_length(entries[i], h) && passes_conflict_tests(trim(entries[i].text), 0, h))
          exact.offer(entries[i], max_entry_weight(entries[i]));
      if (!exact.found) continue;
      TkxCandidate c = exact.entry;
      c.comment = tail_key;
      c.score = exact.weight + 160 * h - 30 * (m_n - h) + 3600;
      c.dict_weight = c.score;
      c.has_dict_weight = true;
      trim_fragment_to_head(c, h, tail_key);
      consider(c, 0);
    }
    if (!m_has_best) return false;
    out = m_best;
    return true;
  }

  // True when the text disagrees with a preferred word in some window of two to four syllables. A
  // learned choice stands for the window first, and a strong exact word is asked for only when
  // nothing is learned. The text must have one unit per syllable to be aligned with the windows;
  // otherwise the answer is false. For a text of three units the windows are 0-2, then 0-1 and
  // 1-2.
  bool conflicts_with_window_choice(const std::u16string& text, std::int32_t start, std::int32_t n) {
    const TkxStringArray chars = m_services.reading.split_text_units(trim(text));
    if (static_cast<std::int32_t>(chars.size()) != n) return false;
    for (std::int32_t w = std::min(n, 4); w >= 2; --w) {
      for (std::int32_t c = 0; c <= n - w; ++c) {
        const std::u16string key = keys(start + c, w);
        if (key.empty()) continue;
        std::u16string choice;
        std::int32_t bonus = 0;
        if (!lookup_learned_query_choice(m_ctx, key, choice, bonus)) choice = strong_exact_choice(key, w);
        if (choice.empty()) continue;
        const TkxStringArray choice_chars = m_services.reading.split_text_units(trim(choice));
        // A choice whose length differs from the window cannot be compared unit by unit, so it has
        // no say. A learned choice of the wrong length is not replaced by the dictionary's word.
        if (static_cast<std::int32_t>(choice_chars.size()) != w) continue;
        for (std::int32_t i = 0; i < w; ++i)
          if (choice_chars[static_cast<std::size_t>(i)] != chars[static_cast<std::size_t>(c + i)]) return true;
      }
    }
    return false;
  }

  // True when a syllable that has a common character follows a span that is a word by itself, yet
  // the text shows another character there. The span before it needs at least two syllables, so
  // the first position that can fail is index 2, and texts of one or two units always pass.
  bool misplaces_function_char(const std::u16string& text, std::int32_t start, std::int32_t n) {
    if (n <= 2) return false;
    const TkxStringArray chars = m_services.reading.split_text_units(trim(text));
    if (static_cast<std::int32_t>(chars.size()) != n) return false;
    for (std::int32_t i = 1; i < n; ++i) {
      const std::u16string f = common_head_syllable_char(m_mode, keys(start + i, 1));
      if (f.empty() || !span_has_exact_word(start, i)) continue;
      if (chars[static_cast<std::size_t>(i)] != f) return true;
    }
    return false;
  }

 private:
  std::u16string keys(std::int32_t start, std::int32_t count) const {
    return count <= 0 ? std::u16string() : join_syllable_keys(m_syllables, start, count);
  }

  static std::int32_t max_entry_weight(const TkxCandidate& c) { return c.weight(); }

  // A non-empty comment marks a candidate that leaves part of its key unread, so only entries
  // without one count as covering the span.
  bool complete_of_length(const TkxCandidate& c, std::int32_t length) {
    if (!trim_view(c.comment).empty()) return false;
    const std::u16string text = trim(c.text);
    return !text.empty() && m_services.reading.count_text_units(text) == length;
  }

  bool passes_conflict_tests(const std::u16string& text, std::int32_t start, std::int32_t n) {
    return !conflicts_with_window_choice(text, start, n) && !misplaces_function_char(text, start, n);
  }

  // The unread key travels in the comment. Consumers take it from there, as the deferral test does
  // when it counts the tail's syllables.
  static TkxCandidate fragment(const std::u16string& text, const std::u16string& tail_key, std::int32_t score) {
    TkxCandidate c = weighted_rule_candidate(text, score);
    c.comment = tail_key;
    return c;
  }

  // Limits the text to its first h units so that text and comment together cover the key once.
  // Shorter text is left alone, and the score is not recalculated.
  void trim_fragment_to_head(TkxCandidate& c, std::int32_t h, const std::u16string& tail_key) {
    const std::u16string text = trim(c.text);
    if (h <= 0 || m_services.reading.count_text_units(text) < h) return;
    const TkxStringArray units = m_services.reading.split_text_units(text);
    std::u16string head;
    for (std::int32_t i = 0; i < h; ++i) head += units[static_cast<std::size_t>(i)];
    c.text = head;
    c.comment = tail_key;
  }

  // Ranks a head by its score, its source's bonus and the support of a segment path. The bonus
  // enters only the comparison: the stored candidate keeps its own score. On equal values the
  // longer head wins, and on equal length the earlier one stays, which makes the order of calls in
  // build significant.
  void consider(const TkxCandidate& c, std::int32_t bonus) {
    const std::u16string text = trim(c.text);
    if (text.empty() || trim_view(c.comment).empty()) return;
    const std::int32_t u = m_services.reading.count_text_units(text);
    // A head covering all syllables would leave no tail and is not a fragment.
    if (u < 2 || u >= m_n) return;
    std::int64_t value = static_cast<std::int64_t>(c.score) + bonus;
    const std::u16string head_key = keys(0, u);
    if (!head_key.empty()) {
      std::int32_t path_score = 0;
      std::int32_t segments = 0;
      const std::u16string path = m_paths.infer_path(head_key, text, path_score, segments, false);
      if (!path.empty()) {
        // Path support is an eighth of the path score, held between 0 and 2400, so it stops
        // growing at 19200. A path score of 8000 over two segments adds 1000 + 240 + 900 = 2140.
        value += std::min(std::max(path_score / 8, 0), 2400);
        if (segments >= 2) value += 120 * segments + 900;
      }
    }
    if (m_has_best && value < m_best_value) return;
    if (m_has_best && value == m_best_value && u <= m_best_length) return;
    m_has_best = true;
    m_best = c;
    m_best_value = value;
    m_best_length = u;
  }

  // Takes the longest run of leading segments from the last ranked path that still fits the
  // current key. The path may stem from a different key, so the run must leave a tail, match the
  // key's beginning and consist of segments accepted as exact. One unit is taken to stand for one
  // syllable.
  bool fragment_from_ranked_top_path(TkxCandidate& out) {
    const std::u16string path = trim(m_ctx.last_lookup().m_last_ranked_top_path);
    if (count_path_segments(path) < 2) return false;
    const TkxStringArray segments = split_path_segments(path);
    const std::u16string key = reuse_query_key(m_ctx);
    for (std::int32_t c = static_cast<std::int32_t>(segments.size()); c >= 1; --c) {
      std::u16string text;
      for (std::int32_t i = 0; i < c; ++i) text += segments[static_cast<std::size_t>(i)];
      const std::int32_t d = m_services.reading.count_text_units(text);
      // From ten syllables on, the tail may hold at most four: a key of twelve needs a head of at
      // least eight.
      if (text.empty() || d <= 0 || d >= m_n || (m_n >= 10 && d < m_n - 4)) continue;
      const std::u16string head_key = keys(0, d);
      if (head_key.empty() || !starts_with_ci(key, head_key)) continue;
      if (!path_prefix_segments_are_exact(m_ctx, segments, c - 1, m_syllables, d)) continue;
      const std::u16string tail_key = keys(d, m_n - d);
      if (tail_key.empty()) continue;
      // For a head of eight units the score is 2048 + 68000 = 70048.
      out = fragment(text, tail_key, 256 * d + 68000);
      return true;
    }
    return false;
  }

  // Fills n syllables greedily from the left, longest word first, and never goes back on a word
  // already placed. One syllable that can't be filled makes the whole composition fail. The
  // outputs may then hold a partial text, so they are meaningful only when the result is true.
  bool compose_head_from_words(std::int32_t n, std::u16string& text, std::int32_t& score) {
    text.clear();
    score = 0;
    std::int32_t p = 0;
    std::int32_t words = 0;
    while (p < n) {
      bool placed = false;
      for (std::int32_t j = std::min(n - p, 4); j >= 2 && !placed; --j) {
        const std::u16string key = keys(p, j);
        std::u16string choice;
        std::int32_t bonus = 0;
        if (lookup_learned_query_choice(m_ctx, key, choice, bonus) &&
            m_services.reading.count_text_units(trim(choice)) == j) {
          text += trim(choice);
          score += 260 * j + bonus;
          placed = true;
        } else if (j <= 3) {
          TkxBestEntry word;
          if (best_exact_word_for_span(key, j, p, word)) {
            text += trim(word.entry.text);
            score += 220 * j + word.weight + 1200;
            placed = true;
          }
        }
        if (placed) {
          ++words;
          p += j;
        }
      }
      if (placed) continue;
      // A composition never starts with a single character.
      if (words == 0) return false;
      TkxBestEntry single;
      if (!best_single_char_for_syllable(p, single)) return false;
      text += trim(single.entry.text);
      score += single.weight + 500;
      ++p;
    }
    return words > 0 && m_services.reading.count_text_units(text) == n;
  }

  // The general lookup serves as a fallback for two syllables only. The start offset is passed on
  // because the conflict tests compare against windows of the whole key and not of the word alone.
  bool best_exact_word_for_span(const std::u16string& key, std::int32_t j, std::int32_t start, TkxBestEntry& best) {
    TkxCandidateList entries;
    if (!lookup_exact_candidates_cached(m_ctx, key, entries) &&
        !(j < 3 && lookup_candidates_cached(m_ctx, key, entries)))
      return false;
    const std::size_t limit = std::min<std::size_t>(12, entries.size());
    for (std::size_t i = 0; i < limit; ++i)
      if (complete_of_length(entries[i], j) && passes_conflict_tests(trim(entries[i].text), start, j))
        best.offer(entries[i], max_entry_weight(entries[i]));
    return best.found;
  }

  // Asks the provider directly instead of going through the cached lookups, so it relies on build
  // having checked for a dictionary beforehand.
  bool best_single_char_for_syllable(std::int32_t p, TkxBestEntry& best) {
    TkxCandidateList entries;
    if (!m_services.provider->lookup(keys(p, 1), entries)) return false;
    for (const TkxCandidate& c : entries)
      if (m_services.reading.count_text_units(trim(c.text)) == 1) best.offer(c, max_entry_weight(c));
    return best.found;
  }

  bool best_light_sentence_head(const std::u16string& head_key, std::int32_t h, TkxBestEntry& best) {
    TkxCandidateList sentences;
    if (!build_lightweight_sentence_candidates(m_ctx, head_key, sentences)) return false;
    for (const TkxCandidate& c : sentences)
      if (complete_of_length(c, h) && passes_conflict_tests(trim(c.text), 0, h)) best.offer(c, max_entry_weight(c));
    return best.found;
  }

  // The leading exact word of a window when it leads clearly enough to count
  // as the choice for its syllables; empty otherwise.
  std::u16string strong_exact_choice(const std::u16string& key, std::int32_t w) {
    TkxCandidateList entries;
    if (!lookup_exact_candidates_cached(m_ctx, key, entries)) return {};
    bool has_leader = false;
    bool has_runner = false;
    std::int32_t leader = 0;
    std::int32_t runner = 0;
    std::u16string choice;
    for (const TkxCandidate& c : entries) {
      if (!complete_of_length(c, w)) continue;
      const std::int32_t weight = max_entry_weight(c);
      if (!has_leader || weight > leader) {
        if (has_leader) {
          runner = leader;
          has_runner = true;
        }
        has_leader = true;
        leader = weight;
        choice = trim(c.text);
      } else if (!has_runner || weight > runner) {
        has_runner = true;
        runner = weight;
      }
    }
    if (!has_leader) return {};
    if (w < 3 && leader < 4096) return {};
    // With a runner-up, the leader must be ahead by 6000 or reach 1.65 times its weight; either is
    // enough. A leader of 10000 fails against 7000, but passes against 6000 because 1000000 is not
    // below 990000. The products are 64-bit so that large weights don't overflow. A two-syllable
    // leader also needs at least 4096 by itself.
    if (has_runner && static_cast<std::int64_t>(leader) < static_cast<std::int64_t>(runner) + 6000 &&
        static_cast<std::int64_t>(leader) * 100 < static_cast<std::int64_t>(runner) * 165)
      return {};
    return choice;
  }

  // A single syllable never counts as a word here, which is what spares the second character of a
  // text in misplaces_function_char.
  bool span_has_exact_word(std::int32_t start, std::int32_t len) {
    if (len < 2) return false;
    const std::u16string key = keys(start, len);
    if (key.empty()) return false;
    std::u16string choice;
    std::int32_t bonus = 0;
    if (lookup_learned_query_choice(m_ctx, key, choice, bonus) &&
        m_services.reading.count_text_units(trim(choice)) == len)
      return true;
    TkxCandidateList entries;
    if (!lookup_exact_candidates_cached(m_ctx, key, entries) &&
        !(len <= 2 && lookup_candidates_cached(m_ctx, key, entries)))
      return false;
    for (const TkxCandidate& c : entries)
      if (complete_of_length(c, len)) return true;
    return false;
  }

  TkxCandidateBuildContext& m_ctx;
  // What it reads and writes of the engine.
  const TkxPassServices m_services;
  const TkxSegmentPathMemory m_paths;
  const TkxEngineConfig& m_mode;
  std::int32_t m_n;
  TkxPinyinParseResult m_syllables;
  bool m_has_best = false;
  TkxCandidate m_best;
  // Read only once m_has_best is set, so the starting value never competes with a real one.
  std::int64_t m_best_value = INT_MIN;
  std::int32_t m_best_length = 0;
};

// --- The dangling initial prefix ----------------------------------------------------

bool is_initial_letter(const std::u16string& s) {
  if (s.size() != 1) return false;
  const char16_t c = ascii_lower_char(s[0]);
  // The vowels and v are excluded because they begin no syllable as an initial; a falls outside
  // the range. Two-letter initials such as zh are not single letters and give false.
  return c >= u'b' && c <= u'z' && c != u'e' && c != u'i' && c != u'o' && c != u'u' && c != u'v';
}

constexpr const char16_t* k_zero_initial_syllables[] = {u"ang", u"eng", u"ai", u"an", u"ao", u"ei",
                                                        u"en",  u"er",  u"ou", u"a",  u"e",  u"o"};
constexpr const char16_t* k_initials[] = {u"zh", u"ch", u"sh", u"b", u"p", u"m", u"f", u"d", u"t", u"n", u"l", u"g",
                                          u"k",  u"h",  u"j",  u"q", u"x", u"r", u"z", u"c", u"s", u"y", u"w"};
// The letter v is the keyboard form of ü, as in lv.
constexpr const char16_t* k_finals[] = {u"iang", u"iong", u"uang", u"uai", u"uan", u"iao", u"ian", u"ing", u"ang",
                                        u"eng",  u"ong",  u"ai",   u"an",  u"ao",  u"ei",  u"en",  u"er",  u"ou",
                                        u"ia",   u"ie",   u"in",   u"iu",  u"ua",  u"ui",  u"un",  u"uo",  u"ve",
                                        u"van",  u"vn",   u"ue",   u"a",   u"e",   u"i",   u"o",   u"u",   u"v"};

bool is_table_syllable(std::u16string_view s) {
  if (s.empty()) return false;
  for (const char16_t* z : k_zero_initial_syllables)
    if (s == z) return true;
  for (const char16_t* initial : k_initials) {
    const std::u16string_view i(initial);
    // The initial must be followed by something, so a bare zh is no syllable. An initial that
    // matches without a valid final does not end the search; the next initial is tried.
    if (s.size() <= i.size() || s.substr(0, i.size()) != i) continue;
    const std::u16string_view rest = s.substr(i.size());
    for (const char16_t* f : k_finals)
      if (rest == f && initial_allows_final(i, rest)) return true;
  }
  return false;
}

// The composition cut left to right into the longest table syllables, a
// lone initial letter standing as its own piece; start_index is 1-based.
bool split_composition_by_syllable_table(const std::u16string& composition, TkxPinyinParseResult& parse) {
  // The cut is greedy and never revised: fangan becomes fang and an, not fan and gan. For womenzh
  // the pieces are wo, men, z and h, since zh alone is no table syllable. A letter that neither
  // begins a syllable nor is an initial empties the result. Start positions count in the
  // normalized key, which may differ from the typed text.
  parse.clear();
  const std::u16string key = normalize_lookup_key(composition);
  if (key.empty()) return false;
  std::size_t at = 0;
  while (at < key.size()) {
    std::size_t taken = 0;
    // Six letters are the longest table syllable, as in zhuang.
    for (std::size_t len = std::min<std::size_t>(6, key.size() - at); len >= 1; --len) {
      if (is_table_syllable(std::u16string_view(key).substr(at, len))) {
        taken = len;
        break;
      }
    }
    if (taken == 0) {
      if (!is_initial_letter(key.substr(at, 1))) {
        parse.clear();
        return false;
      }
      taken = 1;
    }
    parse.push_back({key.substr(at, taken), static_cast<std::int32_t>(at + 1), static_cast<std::int32_t>(taken)});
    at += taken;
  }
  return !parse.empty();
}

// Holds references only, so context and parse must outlive it. The first h pieces form the head.
struct TkxHeadComposer {
  TkxCandidateBuildContext& ctx;
  const TkxPinyinParseResult& parse;
  std::int32_t h;

  std::u16string span_key(std::int32_t p, std::int32_t l) const {
    // Spans are bounded by h and not by the parse, so no word can reach over the cut into the
    // tail.
    if (p < 0 || l <= 0 || p + l > h) return {};
    return join_syllable_keys(parse, p, l);
  }

  bool best_head_span_word(std::int32_t p, std::int32_t l, std::u16string& text, std::int32_t& value) const {
    const std::u16string key = span_key(p, l);
    if (key.empty()) return false;
    TkxCandidateList pool;
    TkxCandidateList exact;
    if (lookup_exact_candidates_cached(ctx, key, exact)) pool = merge_candidate_lists(lookup_mode(ctx), {}, exact, 0);
    std::u16string lead;
    // For three or more syllables the general lookup is used only when exact entries exist; it
    // then adds candidates and names the leading text. Shorter spans always ask it.
    if (!pool.empty() || l < 3) {
      TkxCandidateList general;
      if (lookup_candidates_cached(ctx, key, general)) {
        lead = trim(general.front().text);
        pool = merge_candidate_lists(lookup_mode(ctx), pool, general, 0);
      }
    }
    bool found = false;
    for (const TkxCandidate& c : pool) {
      const std::u16string t = trim(c.text);
      if (!trim_view(c.comment).empty() || t.empty() || key_reading(ctx).count_text_units(t) != l) continue;
      std::int32_t v = c.weight();
      if (c.source == cs_user) v += 1000;
      // The general lookup's first text gets 3200 and a user entry 1000, so a user entry of weight
      // 900 that also leads counts as 5100. On equal values the earlier entry stays.
      if (!lead.empty() && same_text_ascii_ci(t, lead)) v += 3200;
      if (!found || v > value) {
        found = true;
        value = v;
        text = t;
      }
    }
    return found;
  }

  // Finds the best division of the head by dynamic programming: best[i] is the highest sum that
  // covers the first i syllables. Steps only go forward, so a position is final by the time it is
  // extended. Equal sums prefer fewer pieces.
  bool compose(std::u16string& text, std::int32_t& value) const {
    if (h < 2) return false;
    std::vector<std::int64_t> best(static_cast<std::size_t>(h + 1), INT_MIN);
    std::vector<std::u16string> texts(static_cast<std::size_t>(h + 1));
    std::vector<std::int32_t> pieces(static_cast<std::size_t>(h + 1), INT_MAX);
    best[0] = 0;
    pieces[0] = 0;
    auto relax = [&](std::int32_t p, std::int32_t l, const std::u16string& t, std::int32_t v, std::int32_t step) {
      const std::size_t from = static_cast<std::size_t>(p);
      const std::size_t to = static_cast<std::size_t>(p + l);
      const std::int64_t candidate = best[from] + v + step;
      if (candidate > best[to] || (candidate == best[to] && pieces[from] + 1 < pieces[to])) {
        best[to] = candidate;
        texts[to] = texts[from] + t;
        pieces[to] = pieces[from] + 1;
      }
    };
    for (std::int32_t p = 0; p < h; ++p) {
      // INT_MIN marks a position that no sequence of pieces has reached; extending it would build
      // text with a gap.
      if (best[static_cast<std::size_t>(p)] == INT_MIN) continue;
      bool any = false;
      for (std::int32_t l = std::min(h - p, 4); l >= 2; --l) {
        std::u16string t;
        std::int32_t v = 0;
        if (!best_head_span_word(p, l, t, v)) continue;
        relax(p, l, t, v, 90 * l + 760);
        any = true;
      }
      // A single character is tried only where no longer word starts. With three syllables and a
      // word on the first two, the division into one and two is therefore never considered.
      if (!any) {
        std::u16string t;
        std::int32_t v = 0;
        if (best_head_span_word(p, 1, t, v)) relax(p, 1, t, v, -80);
      }
    }
    const std::size_t end = static_cast<std::size_t>(h);
    if (best[end] == INT_MIN || texts[end].empty()) return false;
    text = texts[end];
    value = static_cast<std::int32_t>(best[end]);
    return true;
  }
};

}  // namespace

bool get_safe_initial_fragment_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out) {
  TkxSafeInitialFragmentMemo& memo = ctx.memos.safe_initial_fragment;
  if (!memo.computed) {
    // Set before the work, so a failure is remembered like a success. The memo has no key of its
    // own and holds for this context as it was at the first call.
    memo.computed = true;
    memo.found = false;
    memo.candidate = {};
    const std::u16string key = reuse_query_key(ctx);
    const bool full = key_reading(ctx).is_full_pinyin_key(key);
    // A dangling initial normally rules the fragment out. It is tolerated when the last lookup
    // recorded a form it was normalized from and the key is full pinyin with more than four
    // syllables.
    const bool normalized_inner_initial_key = ctx.multi_syllable &&
                                              !ctx.last_lookup().m_last_lookup_normalized_from.empty() &&
                                              ctx.has_dangling_initial && full && ctx.syllable_count > 4;
    if (has_dictionary(ctx) && ctx.multi_syllable && full && ctx.syllable_count >= 4 && !ctx.all_initials &&
        (!ctx.has_dangling_initial || normalized_inner_initial_key)) {
      TkxFragmentBuilder builder(ctx);
      memo.found = builder.build(memo.candidate) && !trim_view(memo.candidate.text).empty() &&
                   !trim_view(memo.candidate.comment).empty();
      if (!memo.found) memo.candidate = {};
    }
  }
  out = memo.found ? memo.candidate : TkxCandidate{};
  return memo.found;
}

// True when a long key still being typed can be answered by the fragment for now. The tail must
// still be able to grow, and no learned or strong exact word may already cover the last two or
// three syllables, because such a word would resolve the end better than an open tail.
bool can_defer_to_safe_initial_fragment(TkxCandidateBuildContext& ctx) {
  const std::u16string key = reuse_query_key(ctx);
  if (!is_incremental_composition_step(ctx) || !is_delayed_segment_key(ctx) ||
      !key_reading(ctx).is_full_pinyin_key(key) || ctx.syllable_count <= 6 || ctx.all_initials ||
      ctx.has_dangling_initial)
    return false;
  if (!current_key_has_open_tail(ctx) && !key_has_extendable_tail_cached(ctx, key, ctx.syllable_count)) return false;
  if (has_learned_tail_choice(ctx, 2) || has_strong_exact_suffix_word(ctx, 2) || has_learned_tail_choice(ctx, 3) ||
      has_strong_exact_suffix_word(ctx, 3))
    return false;
  TkxCandidate fragment;
  if (!get_safe_initial_fragment_candidate(ctx, fragment)) return false;
  const std::int32_t tail =
      key_reading(ctx).count_key_syllables(normalize_lookup_key(trim_view(fragment.comment)), false);
  // The builder allows tails of up to four syllables, but deferring accepts one or two. With eight
  // syllables a head of six qualifies and a head of five does not.
  if (tail < 1 || tail > 2) return false;
  return partial_candidate_covered_by_learned_choices(ctx, fragment);
}

// Works on the typed composition rather than the lookup key. The head ends before the first lone
// initial letter, and that letter with everything after it becomes the comment. On failure the
// output is left empty.
bool build_dangling_initial_prefix_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out) {
  out = {};
  const std::u16string composition = trim(ctx.composition().m_composition_text);
  if (!has_dictionary(ctx) || composition.empty()) return false;
  TkxPinyinParseResult parse;
  // The table split is discarded when it fails or gives fewer than three pieces, and the general
  // parser then decides.
  if (!split_composition_by_syllable_table(composition, parse) || parse.size() < 3) {
    const TkxPinyinParser parser;
    parse = parser.parse(composition);
  }
  const std::int32_t count = static_cast<std::int32_t>(parse.size());
  if (count < 3) return false;
  // The last syllable is not examined.
  std::int32_t h = -1;
  for (std::int32_t i = 0; i <= count - 2; ++i) {
    if (is_initial_letter(parse[static_cast<std::size_t>(i)].text)) {
      h = i;
      break;
    }
  }
  // Zero means the composition begins with the lone initial, which leaves no head; -1 means none
  // was found before the last piece.
  if (h <= 0) return false;
  const std::u16string head_key = join_syllable_keys(parse, 0, h);
  const std::u16string tail_key = join_syllable_keys(parse, h, count - h);
  if (head_key.empty() || tail_key.empty()) return false;

  const TkxHeadComposer composer{ctx, parse, h};
  std::u16string text;
  std::int32_t value = 0;
  if (composer.compose(text, value)) {
    out.text = text;
    out.comment = tail_key;
    out.source = cs_rule;
    // For womenzh the head has two pieces and the tail two, which adds 320 - 90 + 7200 = 7430 to
    // the composed value. The dictionary weight keeps the bare value without these terms, unlike
    // the builder's fragments, where both are equal.
    out.score = value + 160 * h - 45 * (count - h) + 7200;
    out.dict_weight = value;
    out.has_dict_weight = true;
    return true;
  }
  // Reached when the head is a single syllable, which compose refuses, or when no division covers
  // it. A complete entry of h units for the whole head then takes its place, keeping its own
  // source.
  TkxCandidateList entries;
  if (!lookup_exact_candidates_cached(ctx, head_key, entries) && !lookup_candidates_cached(ctx, head_key, entries))
    return false;
  TkxBestEntry best;
  for (const TkxCandidate& c : entries) {
    const std::u16string t = trim(c.text);
    if (!trim_view(c.comment).empty() || t.empty() || key_reading(ctx).count_text_units(t) != h) continue;
    best.offer(c, c.weight());
  }
  if (!best.found) return false;
  out = best.entry;
  out.comment = tail_key;
  out.score = best.weight + 160 * h - 45 * (count - h) + 7200;
  out.dict_weight = best.weight;
  out.has_dict_weight = true;
  if (!trim_view(out.text).empty()) return true;
  out = {};
  return false;
}

}  // namespace kx
