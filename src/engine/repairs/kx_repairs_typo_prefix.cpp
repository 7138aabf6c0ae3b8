/*
 * Builds candidates that spell only the front of a key and carry the syllables left over as the
 * comment. One route walks the syllables from left to right and glues the longest chunks it can
 * resolve, optionally bridging gaps with single fixed characters. The other splits one
 * zero-initial syllable off the end of a key and looks up the head before it as a whole. Both
 * accept a learned choice only if it has one text unit per syllable, and otherwise use the cached
 * dictionary lookups. Either returns false with an emptied output when nothing fits.
 */
#include "engine/repairs/kx_repairs_typo_prefix.h"

#include <algorithm>
#include <climits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/spans/kx_spans_head_chars.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_reuse_support.h"
#include "input/kx_pinyin_parser.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

namespace {

// The greedy typo-tolerant chunking of one call.
class TkxTypoPrefixScan {
 public:
  // The initialisers depend on each other: the count comes from the split syllables and the limit
  // from the count. Members are initialised in the order of their declarations, so those must keep
  // the same order. The limit is one less than the count, which keeps the last syllable out of
  // every chunk and so leaves something for the comment.
  TkxTypoPrefixScan(TkxCandidateBuildContext& ctx, bool allow_single)
      : m_ctx(ctx),
        m_services(pass_services(ctx)),
        m_mode(lookup_mode(ctx)),
        m_long_search(ctx.long_search()),
        m_syllables(key_reading(ctx).split_syllables(reuse_query_key(ctx), false)),
        m_count(static_cast<std::int32_t>(m_syllables.size())),
        m_limit(m_count - 1),
        m_allow_single(allow_single) {}

  // Greedy and without backtracking: once a chunk is taken, its syllables are never divided
  // differently. With five syllables the limit is 4, so lengths 4, 3 and 2 are tried at position
  // 0; if only 2 resolves, the next round has just two syllables left to use.
  bool build(TkxCandidate& out) {
    if (m_count <= 2) return false;
    std::int32_t p = 0;
    std::int32_t chunks = 0;
    std::int32_t score = 64000;
    std::u16string text;
    while (p < m_limit) {
      bool taken = false;
      for (std::int32_t n = std::min(m_limit - p, 4); n >= 2; --n) {
        std::u16string chunk;
        std::int32_t chunk_score = 0;
        // The veto depends on the position and not on the length, so a vetoed position refuses
        // every length here. The loop then falls through to the single character, which is sure to
        // exist because the veto itself required it.
        if (!resolve_typo_chunk(p, n, chunk, chunk_score) || typo_chunk_vetoed(p)) continue;
        text += chunk;
        score += chunk_score;
        p += n;
        ++chunks;
        taken = true;
        break;
      }
      if (taken) continue;
      // Without single characters the walk ends at the first gap, and everything from there on
      // goes into the comment.
      if (!m_allow_single) break;
      std::u16string single;
      if (!typo_single_head_char(p, single)) break;
      text += single;
      score += 900;
      ++p;
    }
    const std::u16string comment = join_syllable_keys(m_syllables, p, m_count - p);
    const std::int32_t chars = m_services.reading.count_text_units(text);
    // Single characters do not raise the chunk count, so a text made of them alone is refused
    // however long it is.
    if (chunks == 0 || text.empty() || comment.empty() || chars <= 1) return false;
    // One two-syllable dictionary chunk of weight 900 gives 64000 + 900 + 480, and the 220 per
    // character adds 440, for a score of 65820.
    out = weighted_rule_candidate(text, score + 220 * chars);
    out.comment = comment;
    append_reuse_note(m_ctx, u" typoprefix=[" + text + u"/" + comment + u" pos=" + int_to_text(p) + u" len=" +
                                 int_to_text(m_count) + u"]");
    return true;
  }

 private:
  // Out-of-range spans give an empty key, which the callers treat as no match.
  std::u16string span(std::int32_t start, std::int32_t n) const {
    if (start < 0 || n <= 0 || start + n > m_count) return {};
    return join_syllable_keys(m_syllables, start, n);
  }

  // The text may already be overwritten when this returns false, for example by a choice of the
  // wrong length, so callers must go by the result alone.
  bool learned_choice(std::int32_t start, std::int32_t n, std::u16string& text, std::int32_t& bonus) {
    const std::u16string key = span(start, n);
    if (key.empty() || !lookup_learned_query_choice(m_ctx, key, text, bonus)) return false;
    text = trim(text);
    return m_services.reading.count_text_units(text) == n;
  }

  // A learned choice for the whole span wins at once and skips the conflict checks. Otherwise the
  // first acceptable entry among the leading eight is taken in list order, even if a later one
  // weighs more.
  bool resolve_typo_chunk(std::int32_t start, std::int32_t n, std::u16string& text, std::int32_t& score) {
    const std::u16string key = span(start, n);
    if (key.empty()) return false;
    std::int32_t bonus = 0;
    if (learned_choice(start, n, text, bonus)) {
      score = 360 * n + bonus;
      return true;
    }
    TkxCandidateList exact;
    if (!lookup_exact_candidates_cached(m_ctx, key, exact)) return false;
    const std::size_t limit = std::min<std::size_t>(8, exact.size());
    for (std::size_t i = 0; i < limit; ++i) {
      const TkxCandidate& c = exact[i];
      const std::u16string t = trim(c.text);
      if (is_partial_candidate(c) || m_services.reading.count_text_units(t) != n) continue;
      const std::int32_t w = c.weight();
      if (learned_prefix_disagrees(t, start, n) || typo_chunk_has_conflict(t, start, n, w)) continue;
      text = t;
      score = w + 240 * n;
      return true;
    }
    return false;
  }

  bool typo_single_head_char(std::int32_t index, std::u16string& text) const {
    if (index < 0 || index >= m_count) return false;
    text = common_head_syllable_char(m_mode, normalize_lookup_key(m_syllables[static_cast<std::size_t>(index)].text));
    return !text.empty();
  }

  // A syllable with a fixed character followed by a chunk that resolves is
  // taken as that character: the chunk starting there is refused.
  bool typo_chunk_vetoed(std::int32_t start) {
    std::u16string single;
    if (!m_allow_single || start >= m_limit - 1 || !typo_single_head_char(start, single)) return false;
    // The lookahead keeps the same limit as the walk, so the chunk after the single character also
    // leaves the last syllable alone. With a limit of 4 and start 0 it tries lengths 2 and 3.
    for (std::int32_t n = 2; n <= std::min(m_limit - start - 1, 4); ++n) {
      std::u16string text;
      std::int32_t score = 0;
      if (resolve_typo_chunk(start + 1, n, text, score)) return true;
    }
    return false;
  }

  // Only the longest learned choice at this start is consulted. If it agrees with the text,
  // shorter ones are not asked, even if they would differ.
  bool learned_prefix_disagrees(const std::u16string& text, std::int32_t start, std::int32_t n) {
    const TkxStringArray chars = m_services.reading.split_text_units(text);
    if (static_cast<std::int32_t>(chars.size()) != n) return false;
    for (std::int32_t i = std::min(n, 4); i >= 2; --i) {
      std::u16string choice;
      std::int32_t bonus = 0;
      if (!learned_choice(start, i, choice, bonus)) continue;
      const TkxStringArray choice_chars = m_services.reading.split_text_units(choice);
      for (std::int32_t j = 0; j < i; ++j)
        if (!same_text_ascii_ci(choice_chars[static_cast<std::size_t>(j)], chars[static_cast<std::size_t>(j)]))
          return true;
      return false;
    }
    return false;
  }

  bool strong_exact_word_at(std::int32_t start, std::int32_t length, std::u16string& text, std::int32_t& weight) {
    const std::u16string key = span(start, length);
    if (start < 0 || length < 2 || key.empty()) return false;
    TkxCandidateList exact;
    if (!lookup_exact_candidates_cached(m_ctx, key, exact)) return false;
    const std::size_t limit = std::min<std::size_t>(4, exact.size());
    for (std::size_t i = 0; i < limit; ++i) {
      const TkxCandidate& c = exact[i];
      if (is_partial_candidate(c) || is_runtime_made_candidate(m_long_search, c)) continue;
      // Only the first entry that is a real word counts.
      const std::u16string t = trim(c.text);
      // The bar drops as words get longer: weight 600 is too little for two syllables but enough
      // for three. An entry below the bar ends the search instead of passing the turn to the next
      // one.
      const std::int32_t minimum = length == 2 ? 900 : length == 3 ? 520 : 420;
      if (m_services.reading.count_text_units(t) != length || c.weight() < minimum) return false;
      text = t;
      weight = c.weight();
      return true;
    }
    return false;
  }

  // A single syllable never counts as a word here. The general lookup is tried only when the exact
  // one fails, not when its entries turn out unsuitable.
  bool typo_span_has_word(std::int32_t start, std::int32_t n) {
    if (n <= 1) return false;
    std::u16string choice;
    std::int32_t bonus = 0;
    if (learned_choice(start, n, choice, bonus)) return true;
    const std::u16string key = span(start, n);
    if (key.empty()) return false;
    TkxCandidateList entries;
    if (!lookup_exact_candidates_cached(m_ctx, key, entries) && !lookup_candidates_cached(m_ctx, key, entries))
      return false;
    for (const TkxCandidate& c : entries)
      if (!is_partial_candidate(c) && m_services.reading.count_text_units(trim(c.text)) == n) return true;
    return false;
  }

  bool typo_chunk_has_conflict(const std::u16string& text, std::int32_t start, std::int32_t n, std::int32_t weight) {
    const TkxStringArray chars = m_services.reading.split_text_units(text);
    if (static_cast<std::int32_t>(chars.size()) != n) return false;
    // A strong word starting inside the chunk that reads its characters otherwise.
    for (std::int32_t k = 1; k < n; ++k) {
      // The rival word may run past the end of the chunk, even into the last syllable of the key,
      // so it is bounded by the full count and not by the limit.
      for (std::int32_t l = std::min(m_count - start - k, 4); l >= 2; --l) {
        std::u16string word;
        std::int32_t word_weight = 0;
        if (!strong_exact_word_at(start + k, l, word, word_weight)) continue;
        const TkxStringArray word_chars = m_services.reading.split_text_units(word);
        bool differs = false;
        // Only the characters both cover are compared: for a chunk of 3 and a word of 4 starting
        // at its second syllable, that is two.
        for (std::int32_t j = 0; j < std::min(n - k, l); ++j)
          if (!same_text_ascii_ci(word_chars[static_cast<std::size_t>(j)], chars[static_cast<std::size_t>(k + j)]))
            differs = true;
        // The rival gets a margin of 220, so a word of weight 900 overturns a chunk weighing up to
        // 1120. The sum is widened to 64 bits so that a large weight cannot overflow.
        if (differs && static_cast<std::int64_t>(word_weight) + 220 >= weight) return true;
      }
    }
    // A function-word syllable after a word, spelled with another character.
    if (n > 2) {
      // One syllable is no word for the span check, so this can first strike at the third
      // character, after a two-syllable word.
      for (std::int32_t k = 1; k < n; ++k) {
        std::u16string f;
        if (!typo_single_head_char(start + k, f) || !typo_span_has_word(start, k)) continue;
        if (chars[static_cast<std::size_t>(k)] != f) return true;
      }
    }
    return false;
  }

  TkxCandidateBuildContext& m_ctx;
  // What it reads and writes of the engine.
  const TkxPassServices m_services;
  const TkxEngineConfig& m_mode;
  const TkxLongSearchRuntime& m_long_search;
  TkxPinyinParseResult m_syllables;
  std::int32_t m_count;
  std::int32_t m_limit;
  bool m_allow_single;
};

// The first lookup that succeeds supplies the whole list; results of the three are not merged.
bool lookup_relaxed_head_candidates(TkxCandidateBuildContext& ctx, const std::u16string& head, TkxCandidateList& out) {
  if (lookup_exact_full_pinyin_cached(ctx, head, out) || lookup_exact_candidates_cached(ctx, head, out)) return true;
  return lookup_candidates_cached(ctx, head, out);
}

}  // namespace

bool build_typo_prefix_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out, bool normalized_only,
                                 bool allow_single) {
  out = {};
  if (!has_dictionary(ctx)) return false;
  if (normalized_only && ctx.last_lookup().m_last_lookup_normalized_from.empty()) return false;
  TkxTypoPrefixScan scan(ctx, allow_single);
  if (scan.build(out)) return true;
  out = {};
  return false;
}

bool build_typo_relaxed_prefix_candidate(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidate& out) {
  out = {};
  if (!has_dictionary(ctx) || trim_view(key).empty()) return false;
  const std::u16string k = normalize_lookup_key(trim_view(key));
  if (k.size() < 4) return false;
  const TkxPinyinParser parser;
  // Cuts run from the longest head to the shortest, and the first cut that yields a text is final.
  // For womenan the rest an leaves the head women.
  for (std::size_t l = k.size() - 1; l >= 2; --l) {
    const std::u16string head = k.substr(0, l);
    const std::u16string rest = k.substr(l);
    if (!is_zero_initial_syllable(rest)) continue;
    const TkxPinyinParseResult head_parse = parser.parse(head);
    const std::int32_t m = static_cast<std::int32_t>(head_parse.size());
    if (m < 2) continue;
    std::u16string joined;
    for (const TkxPinyinSyllable& s : head_parse) joined += normalize_lookup_key(s.text);
    // The parsed syllables must rebuild the head exactly, so a head with letters the parser
    // dropped or changed is passed over.
    if (!same_text_ascii_ci(joined, head)) continue;
    const TkxPinyinParseResult rest_parse = parser.parse(rest);
    if (rest_parse.size() != 1 || normalize_lookup_key(rest_parse[0].text) != rest) continue;

    bool found = false;
    std::int64_t best_score = INT_MIN;
    std::u16string best;
    std::u16string choice;
    std::int32_t bonus = 0;
    if (lookup_learned_query_choice(ctx, head, choice, bonus) && key_reading(ctx).count_text_units(trim(choice)) == m) {
      found = true;
      best = trim(choice);
      best_score = 360 * m + bonus;
    }
    TkxCandidateList entries;
    if (lookup_relaxed_head_candidates(ctx, head, entries)) {
      const std::size_t limit = std::min<std::size_t>(6, entries.size());
      for (std::size_t i = 0; i < limit; ++i) {
        const TkxCandidate& c = entries[i];
        if (is_partial_candidate(c) || key_reading(ctx).count_text_units(trim(c.text)) != m) continue;
        const std::int64_t score = 280 * m + c.weight();
        // An entry must beat the learned choice strictly, so ties keep the latter. For two
        // syllables and no bonus the choice stands at 720, and an entry needs a weight of at least
        // 161, since 560 + 161 is 721.
        if (score > best_score) {
          found = true;
          best_score = score;
          best = trim(c.text);
        }
      }
    }
    if (!found) continue;
    // With two syllables and an entry of weight 900, the best score is 1460 and the result 520 +
    // 1460 + 58000 = 59980.
    out = weighted_rule_candidate(best, static_cast<std::int32_t>(260 * m + best_score + 58000));
    out.comment = rest;
    return true;
  }
  return false;
}

}  // namespace kx
