/*
 * Gives each candidate of a list an additive rank score, sorts by it, and then lifts a word with
 * its sentence particle above the partial it completes. One TkxLightweightSortCall serves one
 * call: it derives facts from the key and the provider on first use, and rank_score adds up the
 * terms built on them. set_any_exact_complete has to run before the first rank_score, because the
 * flag it sets lowers other candidates. The sort works on cached ranks, and the particle step
 * comes last because it depends on the sorted positions.
 */
#include "engine/kit/kx_kit_lightweight_sort.h"

#include <algorithm>
#include <numeric>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_bonuses.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_syllable_char.h"

namespace kx {

namespace {

// Stands between the segments of a candidate's path string.
constexpr char16_t kPathSeparator = u'\x03';

// Each row holds a syllable, its simplified character and its traditional one. These particles
// decide which partials promote_particle_completions can act on.
constexpr TkxSyllableChar kSentenceParticles[] = {
    {u"de", u"的", u"的"}, {u"le", u"了", u"了"}, {u"zhe", u"着", u"著"}, {u"la", u"啦", u"啦"},
    {u"ba", u"吧", u"吧"}, {u"ma", u"吗", u"嗎"}, {u"a", u"啊", u"啊"},
};

// Kept apart from the particles because the same syllable can give another character: ba is 把 here
// and 吧 above, zhe is 这 here and 着 above.
constexpr TkxSyllableChar kFunctionWords[] = {
    {u"dan", u"但", u"但"},  {u"yu", u"于", u"於"}, {u"sui", u"虽", u"雖"},  {u"hui", u"会", u"會"},
    {u"yi", u"一", u"一"},   {u"ba", u"把", u"把"}, {u"er", u"而", u"而"},   {u"de", u"的", u"的"},
    {u"wo", u"我", u"我"},   {u"le", u"了", u"了"}, {u"liao", u"了", u"了"}, {u"ni", u"你", u"你"},
    {u"zhe", u"这", u"這"},  {u"ta", u"他", u"他"}, {u"que", u"却", u"卻"},  {u"he", u"和", u"和"},
    {u"bing", u"并", u"並"}, {u"qu", u"去", u"去"}, {u"qie", u"且", u"且"},  {u"zai", u"在", u"在"},
    {u"shi", u"是", u"是"},  {u"ye", u"也", u"也"},
};

// The result for one position of the key. The separate flag remembers a fruitless search as well,
// so it is not repeated for every candidate.
struct TkxBestWord {
  bool looked_up = false;
  std::u16string text;
  std::int32_t weight = 0;
};

// The state of one sort call: everything derived from the key is computed
// on first use and at most once per call.
class TkxLightweightSortCall {
 public:
  TkxLightweightSortCall(TkxCandidateBuildContext& ctx, std::size_t list_size)
      : m_ctx(ctx),
        m_services(page_services(ctx)),
        m_bonuses(text_bonuses(ctx)),
        m_key(ctx.lookup_key),
        m_n(ctx.syllable_count),
        m_list_size(list_size),
        m_traditional(m_services.traditional()) {}

  // True when at least one entry of the list is an exact complete word. rank_score then lowers the
  // competing entries that are not.
  void set_any_exact_complete(const TkxCandidateList& list) {
    m_any_exact_complete = std::any_of(
        list.begin(), list.end(), [this](const TkxCandidate& c) { return is_exact_complete_word(c, units_of(c)); });
  }

  std::int32_t units_of(const TkxCandidate& c) const { return count_text_units(trim_view(c.text)); }

  std::int32_t rank_score(const TkxCandidate& c, std::int32_t u);

  bool traditional() const { return m_traditional; }

 private:
  bool has_provider() const { return m_services.provider != nullptr; }

  // The flag and the value are separate so that a negative answer is remembered too. An empty key
  // counts as not full pinyin.
  bool key_is_full_pinyin() {
    if (!m_full_pinyin_done) {
      m_full_pinyin_done = true;
      m_full_pinyin = !m_key.empty() && m_services.is_full_pinyin_key(m_key);
    }
    return m_full_pinyin;
  }

  // The session's memory comes before the provider's. An entry found there ends the search even if
  // its text is empty.
  const std::u16string& latest_choice_text() {
    if (!m_latest_done) {
      m_latest_done = true;
      if (!m_key.empty()) {
        const auto& memory = m_services.session.m_session_query_latest_text;
        if (auto it = memory.find(m_key); it != memory.end()) {
          m_latest = it->second;
        } else if (has_provider()) {
          m_latest = m_services.get_query_latest_choice_text_cached(m_key);
        }
      }
    }
    return m_latest;
  }

  // An empty candidate text or an empty remembered choice never matches, so a key without a choice
  // brings no bonus.
  bool matches_latest_query_choice(const std::u16string& text) {
    const std::u16string t = trim(text);
    if (t.empty()) return false;
    const std::u16string& latest = latest_choice_text();
    return !latest.empty() && same_text_ascii_ci(t, latest);
  }

  static bool in_list(const std::vector<std::u16string>& words, const std::u16string& text) {
    const std::u16string t = trim(text);
    return std::any_of(words.begin(), words.end(), [&t](const std::u16string& w) { return same_text_ascii_ci(w, t); });
  }

  // Complete dictionary entries with one character per syllable of the key. The list stays empty
  // without a provider, for a single syllable and for a key that is not full pinyin.
  const std::vector<std::u16string>& exact_full_length_words() {
    if (!m_exact_words_done) {
      m_exact_words_done = true;
      if (has_provider() && m_n > 1 && key_is_full_pinyin()) {
        TkxCandidateList exact;
        lookup_exact_full_pinyin_cached(m_ctx, m_key, exact);
        for (const TkxCandidate& c : exact) {
          const std::u16string text = trim(c.text);
          if (trim_view(c.comment).empty() && !text.empty() && count_text_units(text) == m_n)
            m_exact_words.push_back(text);
        }
      }
    }
    return m_exact_words;
  }

  const std::vector<std::u16string>& particle_tail_words() {
    if (!m_particle_words_done) {
      // Set before the filling, which has several early returns: an empty result is final for this
      // call as well.
      m_particle_words_done = true;
      fill_particle_tail_words();
    }
    return m_particle_words;
  }

  // Composes words from the exact entries of the key's head and its trailing particle. For nihaoma
  // with the head nihao, the entry 你好 yields 你好吗, unless the dictionary already has a
  // three-character entry for the whole key.
  void fill_particle_tail_words() {
    if (!has_provider() || m_key.empty() || !key_is_full_pinyin()) return;
    std::u16string particle_key, particle_char, head_key;
    if (!m_services.split_trailing_particle(m_key, particle_key, particle_char, head_key)) return;
    if (particle_char.empty() || head_key.empty()) return;
    // A whole-key entry of one character per syllable leaves no room for a
    // composed word plus particle.
    const std::int32_t key_syllables = static_cast<std::int32_t>(m_services.split_query_syllables(m_key, false).size());
    TkxCandidateList whole;
    lookup_exact_full_pinyin_cached(m_ctx, m_key, whole);
    for (const TkxCandidate& c : whole) {
      const std::u16string text = trim(c.text);
      if (trim_view(c.comment).empty() && !text.empty() && count_text_units(text) == key_syllables) return;
    }
    const std::int32_t head_syllables =
        static_cast<std::int32_t>(m_services.split_query_syllables(head_key, false).size());
    // Only heads of two or three syllables are combined with a particle.
    if (head_syllables < 2 || head_syllables > 3) return;
    TkxCandidateList heads;
    lookup_exact_full_pinyin_cached(m_ctx, head_key, heads);
    for (const TkxCandidate& c : heads) {
      const std::u16string text = trim(c.text);
      if (!trim_view(c.comment).empty() || text.empty() || count_text_units(text) != head_syllables) continue;
      // A word that already ends in the particle would get it twice.
      if (ends_with(text, particle_char)) continue;
      m_particle_words.push_back(text + particle_char);
    }
  }

  // A cs_user entry of full length qualifies without a lookup; other sources must appear among the
  // exact entries of the key. Candidates made at run time are refused first, even if their text is
  // in the dictionary.
  bool is_exact_complete_word(const TkxCandidate& c, std::int32_t u) {
    if (m_n < 2 || !c.comment.empty() || u != m_n || is_runtime_made_candidate(m_services.long_search, c)) return false;
    return c.source == cs_user || in_list(exact_full_length_words(), c.text);
  }

  // A complete candidate that rests on a segment path alone: it has a path score but neither a
  // dictionary weight nor cs_user as its source.
  bool is_path_scored_plain_complete(const TkxCandidate& c) const {
    return m_n >= 2 && c.comment.empty() && candidate_path_score(m_services.segment_paths, c) != kx_no_score &&
           !c.has_dict_weight && c.source != cs_user;
  }

  // Serves keys that repeat one consonant letter two or three times, such as mm for 妈妈. Equal
  // characters give 2200, and three characters with the last two equal give 1700. A dictionary
  // weight adds up to 1800, so 妈妈 with a weight of 2500 gets 2200 + 1800 = 4000.
  std::int32_t repeated_char_word_bonus(const TkxCandidate& c, std::int32_t u) {
    if (!c.comment.empty() || !(c.has_dict_weight || c.source == cs_user) ||
        is_runtime_made_candidate(m_services.long_search, c))
      return 0;
    const std::u16string& k = m_key;
    if (k.size() < 2 || k.size() > 3) return 0;
    if (!std::all_of(k.begin(), k.end(), [&k](char16_t ch) { return ch == k[0]; })) return 0;
    if (std::u16string_view(u"bpmfdtnlgkhjqxzcsryw").find(k[0]) == std::u16string_view::npos) return 0;
    // One character per letter typed, so mm cannot raise a three-character word.
    if (static_cast<std::int32_t>(k.size()) != u) return 0;
    const TkxStringArray chars = m_services.split_text_units(trim(c.text));
    if (static_cast<std::int32_t>(chars.size()) != u) return 0;
    std::int32_t bonus = 0;
    if (std::all_of(chars.begin(), chars.end(), [&chars](const std::u16string& ch) { return ch == chars[0]; })) {
      bonus = 2200;
    } else if (u == 3 && chars[1] == chars[2]) {
      bonus = 1700;
    }
    if (bonus != 0 && c.has_dict_weight) bonus += std::min(c.dict_weight, 1800);
    return bonus;
  }

  // --- Path terms ----------------------------------------------------------

  // The key parse, usable only with one syllable of two or more letters per
  // syllable of the key; else empty.
  const TkxPinyinParseResult& key_parse() {
    if (!m_parse_done) {
      m_parse_done = true;
      // Parsed from the key of the last lookup, not from m_key. The size check below ties the
      // result to this call's syllable count.
      m_parse = TkxPinyinParser().parse(normalize_lookup_key(m_services.last_lookup.m_last_lookup_key));
      const bool usable = static_cast<std::int32_t>(m_parse.size()) == m_n &&
                          std::all_of(m_parse.begin(), m_parse.end(),
                                      [](const TkxPinyinSyllable& s) { return trim(s.text).size() >= 2; });
      // An empty parse is the signal on which all the path terms return 0.
      if (!usable) m_parse.clear();
      const std::size_t len = m_parse.size();
      // One slot for each start where the word still fits: a key of four syllables has three
      // starts for two-syllable words and two for three-syllable words.
      m_best_two.assign(len >= 2 ? len - 1 : 0, TkxBestWord{});
      m_best_three.assign(len >= 3 ? len - 2 : 0, TkxBestWord{});
    }
    return m_parse;
  }

  // No range check here: callers make sure that i lies inside a usable parse.
  std::u16string syllable(std::int32_t i) {
    return normalize_lookup_key(trim_view(key_parse()[static_cast<std::size_t>(i)].text));
  }

  std::u16string key_span_pinyin(std::int32_t start, std::int32_t count) {
    const TkxPinyinParseResult& parse = key_parse();
    if (start < 0 || count <= 0 || start + count > static_cast<std::int32_t>(parse.size())) return {};
    std::u16string out;
    for (std::int32_t i = start; i < start + count; ++i) out += syllable(i);
    return out;
  }

  // Finds the heaviest dictionary word that covers exactly the given syllables. Only the first
  // eight exact entries are examined, and cs_user entries, partials and candidates made at run
  // time do not count. The comparison is strict, so the earlier of two equal weights stays.
  bool best_word_at(std::vector<TkxBestWord>& table, std::int32_t p, std::int32_t length, std::u16string& text,
                    std::int32_t& weight) {
    // The parse sizes the tables, so it must have run before the range check on the next line.
    key_parse();
    if (p < 0 || p >= static_cast<std::int32_t>(table.size())) return false;
    TkxBestWord& slot = table[static_cast<std::size_t>(p)];
    if (!slot.looked_up) {
      slot.looked_up = true;
      const std::u16string span = key_span_pinyin(p, length);
      if (!span.empty() && has_provider()) {
        TkxCandidateList exact;
        lookup_exact_full_pinyin_cached(m_ctx, span, exact);
        const std::size_t limit = std::min<std::size_t>(exact.size(), 8);
        for (std::size_t i = 0; i < limit; ++i) {
          const TkxCandidate& c = exact[i];
          if (!trim_view(c.comment).empty() || c.source == cs_user || !c.has_dict_weight ||
              is_runtime_made_candidate(m_services.long_search, c))
            continue;
          const std::u16string t = trim(c.text);
          if (count_text_units(t) != length) continue;
          // A positive score is taken as the weight; the dictionary weight only stands in when
          // there is none.
          const std::int32_t w = c.score > 0 ? c.score : c.dict_weight;
          if (w > 0 && w > slot.weight) {
            slot.weight = w;
            slot.text = t;
          }
        }
      }
    }
    text = slot.text;
    weight = slot.weight;
    return !slot.text.empty();
  }

  bool best_two_at(std::int32_t p, std::u16string& text, std::int32_t& weight) {
    key_parse();
    return best_word_at(m_best_two, p, 2, text, weight);
  }
  bool best_two_at(std::int32_t p) {
    std::u16string t;
    std::int32_t w = 0;
    return best_two_at(p, t, w);
  }
  bool best_three_at(std::int32_t p, std::u16string& text, std::int32_t& weight) {
    key_parse();
    return best_word_at(m_best_three, p, 3, text, weight);
  }
  bool best_three_at(std::int32_t p) {
    std::u16string t;
    std::int32_t w = 0;
    return best_three_at(p, t, w);
  }

  std::u16string function_char(std::int32_t i) { return function_word_char(syllable(i), m_traditional); }

  // The trimmed segments of the candidate's path when it has more than one;
  // else empty.
  std::vector<std::u16string> path_segments(const TkxCandidate& c) {
    const std::u16string path = m_services.get_candidate_segment_path(c, -1);
    // A path with a single segment has no inner boundary, so it is treated like no path at all.
    if (count_path_segments(path) <= 1) return {};
    std::vector<std::u16string> segments = split_text(trim_view(path), kPathSeparator);
    for (std::u16string& s : segments) s = trim(s);
    return segments;
  }

  // Walks the path with i as the syllable where the current segment starts, counting one character
  // per syllable. Each boundary is compared with the best two-syllable word across it, and each
  // two-character segment with the best words starting at its own position. User entries, partials
  // and single characters get no adjustment.
  std::int64_t path_word_boundary_adjustment(const TkxCandidate& c, std::int32_t u) {
    if (!c.comment.empty() || c.source == cs_user || u <= 1 || key_parse().empty()) return 0;
    const std::vector<std::u16string> segments = path_segments(c);
    if (segments.empty()) return 0;
    const std::int32_t len = static_cast<std::int32_t>(key_parse().size());
    std::int64_t total = 0;
    std::int32_t i = 0;
    for (std::size_t k = 0; k < segments.size(); ++k) {
      const std::u16string& s = segments[k];
      const TkxStringArray chars = m_services.split_text_units(s);
      const std::int32_t b = static_cast<std::int32_t>(chars.size());
      // An empty segment ends the walk; what has been added up to this point still counts.
      if (b <= 0) break;
      const std::int32_t end = i + b;
      const bool has_next = k + 1 < segments.size();
      TkxStringArray next_chars;
      if (has_next) next_chars = m_services.split_text_units(segments[k + 1]);
      const bool next_has_char = has_next && !next_chars.empty();
      if (next_has_char && end < len) {
        std::u16string w;
        std::int32_t weight = 0;
        // Takes the last syllable of this segment and the first of the next. Words below a weight
        // of 700 are too weak to judge the boundary.
        if (best_two_at(end - 1, w, weight) && weight >= 700) {
          const std::u16string pair = chars.back() + next_chars.front();
          // A weight of 1000 costs 1800 + 500 = 2300 when the characters differ. The loss stops
          // growing at 3400, reached with a weight of 3200.
          total += same_text_ascii_ci(pair, w) ? 420 : -(1800 + std::min(weight / 2, 1600));
        }
      }
      if (b == 2 && i + 1 <= len - 1) {
        const std::u16string f0 = function_char(i);
        const std::u16string f1 = function_char(i + 1);
        std::u16string w;
        std::int32_t weight = 0;
        const bool found = best_two_at(i, w, weight);
        if (found) {
          // A segment equal to the best word gains 720, while one that only strings two function
          // words together loses 1600.
          if (same_text_ascii_ci(s, w)) {
            total += 720;
          } else if (same_text_ascii_ci(s, f0 + f1)) {
            total -= 1600;
          }
        }
        // Comes on top of the deduction above, so two function words standing in place of a known
        // word lose 3200 together.
        if (!f0.empty() && !f1.empty() && same_text_ascii_ci(s, f0 + f1) && !w.empty() && !same_text_ascii_ci(s, w))
          total -= 1600;
        if (next_has_char && i + 2 <= len - 1) {
          const std::u16string tri = s + next_chars.front();
          const std::u16string f2 = function_char(i + 2);
          std::u16string w3;
          std::int32_t weight3 = 0;
          // Looks one character into the next segment: the segment plus that character is compared
          // with the best three-syllable word, for 520 more or 880 less.
          if (best_three_at(i, w3, weight3)) {
            if (same_text_ascii_ci(tri, w3)) {
              total += 520;
            } else if (!f0.empty() && !f1.empty() && !f2.empty() && same_text_ascii_ci(tri, f0 + f1 + f2)) {
              total -= 880;
            }
          }
        }
      }
      i = end;
    }
    return total;
  }

  // Raises dictionary words of four or more characters that cover only part of a key of six or
  // more syllables. With u = 4, n = 6 and a weight of 2000 the value is 2400 - 480 + 1000 + 5600 =
  // 8520.
  std::int64_t long_partial_rank_bonus(const TkxCandidate& c, std::int32_t u) {
    if (key_parse().empty()) return 0;
    if (c.comment.empty() || !c.has_dict_weight || c.source == cs_user || u <= 3 || m_n <= 5 || m_n - u <= 0) return 0;
    std::int64_t value = 600LL * u - 80LL * m_n + std::min(c.dict_weight / 2, 1600) + 5600;
    // Position u is the first syllable the word leaves open, and it is in range because u is below
    // the syllable count. A function word there suggests the word ends at a natural place.
    if (!function_char(u).empty()) value += 2200;
    // A complete exact word in the list makes partials less useful, so the 8520 above shrinks to
    // 2840.
    if (m_any_exact_complete) value /= 3;
    return value;
  }

  // Finds two-character segments that tie a function word to a syllable belonging to a
  // neighbouring word. The result is positive or 0, and rank_score subtracts it.
  std::int64_t function_word_split_penalty(const TkxCandidate& c, std::int32_t u) {
    if (key_parse().empty() || c.has_dict_weight || c.source == cs_user || u <= 1) return 0;
    const std::vector<std::u16string> segments = path_segments(c);
    if (segments.empty()) return 0;
    const std::int32_t len = static_cast<std::int32_t>(key_parse().size());
    std::int64_t penalty = 0;
    std::int32_t i = 0;
    for (const std::u16string& s : segments) {
      const std::int32_t chars = count_text_units(s);
      if (chars == 2 && i + 1 <= len - 1) {
        // Left means a dictionary word of two or three syllables ends on the segment's first
        // syllable. Right, below, means one starts on its second syllable.
        const bool left = (i > 0 && best_two_at(i - 1)) || (i > 1 && best_three_at(i - 2));
        const bool right = (i + 2 <= len - 1 && best_two_at(i + 1)) || (i + 3 <= len - 1 && best_three_at(i + 1));
        if (right && !function_char(i).empty()) penalty += 2400;
        // A function word in second place counts only if the key ends with the segment or a word
        // on the right competes as well. Both deductions can apply to one segment and then make
        // 4800.
        if (left && !function_char(i + 1).empty() && (i + 2 > len - 1 || right)) penalty += 2400;
      }
      i += chars;
    }
    return penalty;
  }

  // For a path that ends in a single character while the key's last syllable is a final particle:
  // the particle's own character gains 980, another character loses 920. Words of three characters
  // or fewer are left alone.
  std::int64_t particle_tail_path_adjustment(const TkxCandidate& c, std::int32_t u) {
    if (key_parse().empty() || !c.comment.empty() || u <= 3) return 0;
    const std::vector<std::u16string> segments = path_segments(c);
    if (segments.empty() || count_text_units(segments.back()) != 1) return 0;
    const std::u16string particle =
        final_particle_char(syllable(static_cast<std::int32_t>(key_parse().size()) - 1), m_traditional);
    if (particle.empty()) return 0;
    return segments.back() == particle ? 980 : -920;
  }

 public:
  bool is_particle_tail_word(const std::u16string& text) { return in_list(particle_tail_words(), text); }

 private:
  TkxCandidateBuildContext& m_ctx;
  // Members are initialized in the order they are declared, and m_traditional is read from this
  // one, so it has to stay above it.
  const TkxPageServices m_services;
  const TkxTextBonuses m_bonuses;
  const std::u16string m_key;
  const std::int32_t m_n;
  const std::size_t m_list_size;
  const bool m_traditional;
  bool m_any_exact_complete = false;

  bool m_full_pinyin_done = false;
  bool m_full_pinyin = false;
  bool m_latest_done = false;
  std::u16string m_latest;
  bool m_exact_words_done = false;
  std::vector<std::u16string> m_exact_words;
  bool m_particle_words_done = false;
  std::vector<std::u16string> m_particle_words;
  bool m_parse_done = false;
  TkxPinyinParseResult m_parse;
  std::vector<TkxBestWord> m_best_two;
  std::vector<TkxBestWord> m_best_three;
};

// Sums the terms in 64 bits, starting from the candidate's own score. An empty comment marks a
// candidate as complete, and u is its number of characters.
std::int32_t TkxLightweightSortCall::rank_score(const TkxCandidate& c, std::int32_t u) {
  const bool complete = c.comment.empty();
  const std::int32_t n = m_n;
  std::int64_t r = c.score;
  if (n <= 3) {
    // With fewer than two syllables the context bonus is left out for lists of more than 45
    // entries.
    if (n >= 2 || m_list_size <= 45) r += m_bonuses.context_bonus(c.text);
    if (complete) {
      if (n >= 2) r += m_bonuses.query_choice_bonus(c.text);
      r += m_bonuses.session_text_bonus(c.text);
    }
  }
  if (complete && n <= 3) {
    const std::int32_t b = m_bonuses.latest_choice_bonus(c.text);
    // For keys of up to three syllables this can add to the 12000 for the latest query choice
    // below, as the two are checked independently.
    if (b > 0) r += b + 13000;
  }
  const bool particle_tail = complete && is_particle_tail_word(c.text);
  if (particle_tail) r += 7200;
  if (complete && matches_latest_query_choice(c.text)) r += 12000;
  // Lowers texts with more characters than the key has syllables: three characters for two
  // syllables lose 21600, four lose 23200. Composed particle words are exempt, and so are keys
  // that are not full pinyin.
  if (complete && n > 0 && u > n && key_is_full_pinyin() && !is_particle_tail_word(c.text))
    r -= 20000 + 1600LL * (u - n);
  if (c.source == cs_user) r += 1200;
  if (complete) {
    r += 320;
    if (n >= 4 && u == n) {
      r += 1400;
    } else if (u >= 2) {
      r += 220;
    }
  } else if (u >= 2) {
    r += 640;
  } else if (n >= 3) {
    r -= 960;
  }
  if (n >= 8 && !complete) {
    const std::int32_t k = m_services.count_key_syllables(normalize_lookup_key(c.comment), false);
    // A partial of a long key that leaves three or more syllables open loses at least 60000 + 9000
    // = 69000, which outweighs the ordinary bonuses.
    if (k >= 3) r -= 60000 + 3000LL * k;
  }
  // A weight of 900 adds 300; from 1080 on the addition stays at 360.
  if (c.has_dict_weight) r += std::min(c.dict_weight / 3, 360);
  r += repeated_char_word_bonus(c, u);
  if (is_exact_complete_word(c, u)) {
    // An exact complete word gains 7200 and, with a dictionary weight, up to 2400 more. The branch
    // below lowers its rivals at the same time, which widens the gap.
    r += 7200;
    if (c.has_dict_weight) r += std::min(c.dict_weight / 2, 2400);
  } else if (m_any_exact_complete) {
    // Other candidates of full length lose 4600, except cs_user entries.
    if (complete && u == n && c.source != cs_user) {
      r -= 4600;
    } else if (n <= 6 && is_path_scored_plain_complete(c)) {
      r -= 1800;
    }
  }
  r += path_word_boundary_adjustment(c, u);
  r += long_partial_rank_bonus(c, u);
  r -= function_word_split_penalty(c, u);
  r += particle_tail_path_adjustment(c, u);
  // Scores are 32-bit; a sum past the range wraps as the integer type does.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(r)));
}

// A word plus the sentence particle of a partial's comment, found further
// down, is put in front of that partial.
void promote_particle_completions(TkxCandidateList& list, bool traditional) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::u16string comment = trim(list[i].comment);
    if (comment.empty()) continue;
    const std::u16string text = trim(list[i].text);
    const std::int32_t u = count_text_units(text);
    // Only partials of two or three characters can be completed by a particle here.
    if (u < 2 || u > 3) continue;
    const std::u16string p = sentence_particle_char(normalize_lookup_key(comment), traditional);
    // Nothing is done when the comment is not exactly one particle syllable, or when the text
    // already ends in that particle.
    if (p.empty() || ends_with(text, p)) continue;
    const std::u16string w = text + p;
    for (std::size_t j = i + 1; j < list.size(); ++j) {
      if (trim_view(list[j].comment).empty() && same_text_ascii_ci(trim_view(list[j].text), w)) {
        // Moves the entry at j to i and shifts the entries between them down by one, keeping their
        // order. The partial lands at i + 1 and is visited again, so a second entry with the same
        // text would be lifted as well.
        std::rotate(list.begin() + static_cast<std::ptrdiff_t>(i), list.begin() + static_cast<std::ptrdiff_t>(j),
                    list.begin() + static_cast<std::ptrdiff_t>(j + 1));
        break;
      }
    }
  }
}

}  // namespace

// Compares unit by unit with ASCII letters folded to upper case. If one text is the beginning of
// the other, the shorter comes first: ab precedes ABC, and ab equals AB.
int compare_folded_upper(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = ascii_upper_char(a[i]);
    const char16_t y = ascii_upper_char(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::u16string sentence_particle_char(const std::u16string& syllable, bool traditional) {
  return syllable_table_char(kSentenceParticles, normalize_lookup_key(trim_view(syllable)), traditional);
}

std::u16string function_word_char(const std::u16string& syllable, bool traditional) {
  return syllable_table_char(kFunctionWords, normalize_lookup_key(trim_view(syllable)), traditional);
}

std::u16string final_particle_char(const std::u16string& syllable, bool traditional) {
  return syllable_table_char(kx_sentence_final_particle_chars, normalize_lookup_key(trim_view(syllable)), traditional);
}

// Scores the list exactly as the sort does but leaves its order alone: the value at an index
// belongs to the candidate at the same index.
std::vector<std::int32_t> lightweight_rank_scores(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  TkxLightweightSortCall call(ctx, list.size());
  call.set_any_exact_complete(list);
  std::vector<std::int32_t> ranks;
  ranks.reserve(list.size());
  for (const TkxCandidate& c : list) ranks.push_back(call.rank_score(c, call.units_of(c)));
  return ranks;
}

void sort_candidates_lightweight(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  // Returns early because nothing can change, which also saves the provider lookups.
  if (list.size() <= 1) return;
  TkxLightweightSortCall call(ctx, list.size());
  call.set_any_exact_complete(list);
  const std::size_t count = list.size();
  std::vector<std::u16string> text_cache(count);
  std::vector<std::int32_t> unit_cache(count);
  std::vector<std::int32_t> rank_cache(count);
  // All ranks are fixed before sorting, so the comparison stays consistent and each candidate is
  // scored once.
  for (std::size_t j = 0; j < count; ++j) {
    text_cache[j] = list[j].text;
    unit_cache[j] = call.units_of(list[j]);
    rank_cache[j] = call.rank_score(list[j], unit_cache[j]);
  }
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts indices instead of candidates. Higher ranks come first, then longer texts, then folded
  // text order; entries equal in all three keep their incoming order because the sort is stable.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (rank_cache[a] != rank_cache[b]) return rank_cache[a] > rank_cache[b];
    if (unit_cache[a] != unit_cache[b]) return unit_cache[a] > unit_cache[b];
    return compare_folded_upper(text_cache[a], text_cache[b]) < 0;
  });
  TkxCandidateList sorted;
  sorted.reserve(count);
  // Each index occurs exactly once in the order, so no candidate is moved from twice.
  for (std::size_t index : order) sorted.push_back(std::move(list[index]));
  list = std::move(sorted);
  // Has to follow the sort, which would otherwise undo the promotion by putting the entries back
  // in rank order.
  promote_particle_completions(list, call.traditional());
}

}  // namespace kx
