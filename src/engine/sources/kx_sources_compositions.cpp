/*
 * Composes candidates for keys of three to six syllables by joining exact dictionary rows of their
 * parts, and lifts a suitable row to the front of a three-syllable list. The compose functions
 * work alike: test the key, split it into normalized syllables, fetch the rows of each span
 * through the cached exact lookup, pick pieces by weight and join them. A success fills the
 * candidate and its separated path, and stores that path in the segment path memory under the text
 * with an empty comment. The five-syllable chain may still be replaced by a two-word reading, so
 * its path is stored last.
 */
#include "engine/sources/kx_sources_compositions.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"

namespace kx {
namespace {

// A dictionary row's weight as a piece of a composition: user rows count 1000 more.
std::int64_t piece_weight(const TkxCandidate& c) {
  // Widened before adding, since scores later sum several pieces and offsets up to 300000.
  return static_cast<std::int64_t>(c.weight()) + (c.source == cs_user ? 1000 : 0);
}

// Matches a single UTF-16 unit only, so an empty text or a longer word is never taken for a member
// of the set.
bool one_of(std::u16string_view set, const std::u16string& text) {
  return text.size() == 1 && set.find(text[0]) != std::u16string_view::npos;
}

// Heads of a character + word composition (the leading function characters without 是).
constexpr std::u16string_view k_single_plus_word_heads =
    u"不与也于仍从会你先全再别又只可向和在多太对将少就很您想我才把挺无更最未没真第给能被要让超较还都非高";
// These heads skip the character model check in compose_single_plus_word_candidate and keep the
// default display kind.
constexpr std::u16string_view k_personal_heads = u"你您我最";
// After a head word that starts with 第 these characters gain 4096 as the tail.
constexpr std::u16string_view k_measure_chars = u"个列层条次步段点种章类节行轮页项";
// Single-character heads the three-syllable promotion prefers, by variant.
constexpr std::u16string_view k_head_modifiers_simplified =
    u"我一不再在高很太最更又也已将可会能要想没无非未仍都还才就只别多少全超真挺较颇极把被让给向对从于和与但虽而是的了";
constexpr std::u16string_view k_head_modifiers_traditional =
    u"我一不再在高很太最更又也已將可會能要想沒無非未仍都還才就只別多少全超真挺較頗極把被讓給向對從於和與但雖而是的了";

// Marks the result as a dictionary-weighted row whose weight equals its score, so code that
// compares weights sees the composed total. The sum arrives in 64 bits and is capped at the 32-bit
// maximum. The comment stays empty, which matches the empty comment the path is remembered under.
TkxCandidate composed(const std::u16string& text, std::int64_t score, TkxCandidateDisplayKind kind) {
  TkxCandidate c;
  c.text = text;
  c.score = static_cast<std::int32_t>(std::min<std::int64_t>(score, std::numeric_limits<std::int32_t>::max()));
  c.source = cs_rule;
  c.has_dict_weight = true;
  c.dict_weight = c.score;
  c.fuzzy_cost = 0;
  c.display_kind = kind;
  return c;
}

// Normalizing matters because the syllables are joined into lookup keys and compared with literals
// such as "de" and "shi".
TkxPinyinParseResult normalized_syllables(TkxCandidateBuildContext& ctx) {
  TkxPinyinParseResult s = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  for (TkxPinyinSyllable& syllable : s) syllable.text = normalize_lookup_key(syllable.text);
  return s;
}

// The preconditions both three-syllable compositions share; fills the syllables.
bool three_syllable_composition_applies(TkxCandidateBuildContext& ctx, TkxPinyinParseResult& s) {
  if (!ctx.provider() || !ctx.multi_syllable || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) ||
      ctx.all_initials)
    return false;
  // A whole-key entry that passes this test ends the attempt, so no composed text competes with
  // it.
  if (has_full_key_exact_entry(ctx, 512)) return false;
  s = normalized_syllables(ctx);
  // s is filled even when this is false; callers read it only after a true result, which
  // guarantees the indexes 0 to 2.
  return s.size() == 3;
}

// Returns the rows by value, and an empty list when nothing is found. Callers keep pointers into
// the list, so they must hold it in a named variable for as long as they use the pick.
TkxCandidateList exact_rows(TkxCandidateBuildContext& ctx, const std::u16string& key) {
  TkxCandidateList rows;
  lookup_exact_full_pinyin_cached(ctx, key, rows);
  return rows;
}

// Remembers out.score rather than the score passed in, so the stored path carries the capped value
// the candidate has.
void finish_composition(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path,
                        const std::u16string& head, const std::u16string& tail, std::int64_t score,
                        TkxCandidateDisplayKind kind) {
  out = composed(head + tail, score, kind);
  out_path = head + kx_path_separator + tail;
  segment_path_memory(ctx).remember(out.text, u"", out_path, out.score);
}

// Moves list[index] to the front; a score not above the first row's becomes
// that score + 1.
void move_to_front_above_top(TkxCandidateList& list, std::size_t index) {
  if (index == 0) return;
  // Must precede the rotation, while index 0 still names the old top; the raised score keeps the
  // new order consistent with the scores.
  if (list[index].score <= list[0].score) list[index].score = list[0].score + 1;
  std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(index),
              list.begin() + static_cast<std::ptrdiff_t>(index) + 1);
}

// Sentence heads of the exact-piece composition: the leading function
// characters plus 了 and 的.
constexpr std::u16string_view k_sentence_heads =
    u"不与也了于仍从会你先全再别又只可向和在多太对将少就很您想我才把挺无是更最未没的真第给能被要让超较还都非高";
constexpr std::u16string_view k_structural_particles = u"的得地";
// As the middle character of a two-one-rest split, these need no dictionary proof that they follow
// the head word.
constexpr std::u16string_view k_middle_linking_chars = u"与同和在跟";

// The same exemption as for the linking characters, decided by the syllable alone whatever
// character was picked.
bool is_middle_particle_syllable(const std::u16string& syllable) {
  return syllable == u"de" || syllable == u"le" || syllable == u"la" || syllable == u"ba" || syllable == u"ma";
}

// One slot per start position. Text, path, score and pieces cover everything from that position to
// the end of the key, so a longer solution is built by putting one piece in front.
struct TkxExactPieceMemo {
  std::int32_t state = 0;  // 0 not searched, 1 no solution, 2 solved
  std::u16string text;
  std::u16string path;
  std::int64_t score = 0;
  std::int32_t pieces = 0;
  std::int32_t first_length = 0;
};

// The lowest score doubles as the mark for no sentence, which callers must test before using the
// text.
struct TkxExactPieceSentence {
  std::u16string text;
  std::u16string path;
  std::int64_t score = std::numeric_limits<std::int64_t>::min();
};

// The memoised segmentation of syllables p..n-1 into exact pieces: single
// characters only at the end or as structural particles, words of 2..4
// syllables weighing at least 360.
class TkxExactPieceSearch {
 public:
  // One slot more than there are syllables, for the empty rest behind the last one. The vector is
  // never resized, so pointers returned by solve stay valid during the recursion. The context and
  // the syllables are held by reference and must outlive the search.
  TkxExactPieceSearch(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables)
      : m_ctx(ctx), m_syllables(syllables), m_memo(syllables.size() + 1) {}

  // The solved segmentation from position p, or null.
  const TkxExactPieceMemo* solve(std::int32_t p) {
    const std::int32_t n = static_cast<std::int32_t>(m_syllables.size());
    TkxExactPieceMemo& slot = m_memo[static_cast<std::size_t>(p)];
    if (slot.state == 2) return &slot;
    if (slot.state == 1) return nullptr;
    // The end of the key is solved by an empty text with score 0 and no pieces, which stops the
    // recursion.
    if (p == n) {
      slot.state = 2;
      return &slot;
    }
    TkxExactPieceMemo best;
    bool have = false;
    // Only a strictly higher score replaces the best, so on a tie the option offered first stays:
    // the single character, then the longer word.
    auto offer = [&](const TkxExactPieceMemo& option) {
      if (option.text.empty() || option.path.empty()) return;
      if (!have || option.score > best.score) {
        best = option;
        have = true;
      }
    };
    // Leaves out the separator when nothing follows, so a path never ends in one.
    auto joined = [](const std::u16string& piece, const TkxExactPieceMemo& rest) {
      return rest.path.empty() ? piece : piece + kx_path_separator + rest.path;
    };

    // One character.
    {
      const std::u16string& syllable = m_syllables[static_cast<std::size_t>(p)].text;
      const TkxCandidateList rows = exact_rows(m_ctx, syllable);
      const TkxCandidate* pick = nullptr;
      std::int64_t weight = 0;
      for (std::size_t i = 0; i < rows.size() && i < 24; ++i) {
        const TkxCandidate& c = rows[i];
        const std::u16string text = trim(c.text);
        if (!c.is_complete() || key_reading(m_ctx).count_text_units(text) != 1) continue;
        std::int64_t w = piece_weight(c);
        // These bonuses stay in the weight and so also count in the option's score; they are not
        // just tie breakers for the pick.
        if (one_of(k_structural_particles, text)) w += 1024;
        if (syllable == u"shi" && text == u"是") w += 4096;
        if (!pick || w > weight) {
          pick = &c;
          weight = w;
        }
      }
      if (pick) {
        const std::u16string ch = trim(pick->text);
        const bool last = p == n - 1;
        // Only the heaviest character gets this test. If it is neither last nor a particle, no
        // lighter character is tried and the position depends on the words below.
        if (last || one_of(k_structural_particles, ch)) {
          if (const TkxExactPieceMemo* rest = solve(p + 1)) {
            TkxExactPieceMemo option;
            option.text = ch + rest->text;
            option.path = joined(ch, *rest);
            // A particle inside the sentence gains another 4096, so a split around 的 usually
            // outscores words of ordinary weight.
            option.score = weight + rest->score + (!last && rest->pieces >= 1 ? 4096 : 0);
            option.pieces = rest->pieces + 1;
            option.first_length = 1;
            offer(option);
          }
        }
      }
    }
    // Words, longest first.
    for (std::int32_t length = std::min(n - p, 4); length >= 2; --length) {
      const TkxCandidateList rows = exact_rows(m_ctx, join_syllable_keys(m_syllables, p, length));
      const TkxCandidate* pick = nullptr;
      std::int64_t weight = 0;
      for (std::size_t i = 0; i < rows.size() && i < 24; ++i) {
        const TkxCandidate& c = rows[i];
        if (!c.is_complete() || key_reading(m_ctx).count_text_units(trim(c.text)) != length) continue;
        if (!pick || piece_weight(c) > weight) {
          pick = &c;
          weight = piece_weight(c);
        }
      }
      // The user bonus is already included, so a user row of weight 0 counts as 1000 and passes.
      if (!pick || weight < 360) continue;
      if (const TkxExactPieceMemo* rest = solve(p + length)) {
        const std::u16string word = trim(pick->text);
        TkxExactPieceMemo option;
        option.text = word + rest->text;
        option.path = joined(word, *rest);
        // Favours long words. With three syllables left, a word of weight 400 for all of them
        // scores 656, ahead of a two-syllable word of 400 with a plain final character of 200,
        // which scores 600.
        option.score = weight + rest->score + (length >= 3 ? 256 : 0);
        option.pieces = rest->pieces + 1;
        option.first_length = length;
        offer(option);
      }
    }
    TkxExactPieceMemo& memo = m_memo[static_cast<std::size_t>(p)];
    if (!have) {
      // Failure is stored too, so other splits that reach this position do not search it again.
      memo.state = 1;
      return nullptr;
    }
    memo = best;
    memo.state = 2;
    return &memo;
  }

 private:
  TkxCandidateBuildContext& m_ctx;
  const TkxPinyinParseResult& m_syllables;
  std::vector<TkxExactPieceMemo> m_memo;
};

// The best complete row of exactly chars characters among the first limit
// rows (all rows when limit is 0), by piece weight plus bonus(row).
template <class Bonus>
const TkxCandidate* best_piece(const TkxKeyReading& reading, const TkxCandidateList& rows, std::int32_t chars,
                               std::size_t limit, std::int64_t& weight, Bonus&& bonus) {
  // The result points into rows, which the caller must keep alive. bonus can reject a row by
  // returning false, or write an extra weight that starts at 0; of equal rows the earlier one
  // stays.
  const TkxCandidate* pick = nullptr;
  for (std::size_t i = 0; i < rows.size() && (limit == 0 || i < limit); ++i) {
    const TkxCandidate& c = rows[i];
    if (!c.is_complete() || reading.count_text_units(trim(c.text)) != chars) continue;
    std::int64_t w = 0;
    if (!bonus(c, w)) continue;
    w += piece_weight(c);
    if (!pick || w > weight) {
      pick = &c;
      weight = w;
    }
  }
  return pick;
}

// Five or six syllables: a two-syllable word, one character and one word for
// the rest; no sentence (the smallest score) when a step fails.
TkxExactPieceSentence compose_two_one_rest(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& s) {
  const std::int32_t n = static_cast<std::int32_t>(s.size());
  const TkxExactPieceSentence none;
  // When the syllables from the third on already form one word of weight 360 or more, splitting
  // them into a character and a rest would tear it apart, so this shape gives up.
  const TkxCandidateList tail_words = exact_rows(ctx, join_syllable_keys(s, 2, n - 2));
  if (std::any_of(tail_words.begin(), tail_words.end(), [&](const TkxCandidate& c) {
        return c.is_complete() && key_reading(ctx).count_text_units(trim(c.text)) == n - 2 && c.weight() >= 360;
      }))
    return none;
  const TkxCandidateList heads = exact_rows(ctx, join_syllable_keys(s, 0, 2));
  const TkxCandidateList middles = exact_rows(ctx, s[2].text);
  const TkxCandidateList rests = exact_rows(ctx, join_syllable_keys(s, 3, n - 3));
  if (heads.empty() || middles.empty() || rests.empty()) return none;
  auto any_row = [](const TkxCandidate&, std::int64_t&) { return true; };
  std::int64_t head_weight = 0;
  const TkxCandidate* head = best_piece(key_reading(ctx), heads, 2, 0, head_weight, any_row);
  // The head needs 512, more than the 360 asked of the rest; a user row reaches it through its
  // bonus.
  if (!head || head_weight <= 511) return none;
  std::int64_t middle_weight = 0;
  const TkxCandidate* middle =
      best_piece(key_reading(ctx), middles, 1, 24, middle_weight, [&](const TkxCandidate& c, std::int64_t& bonus) {
        bool strong = false;
        // A character that is no reading of the syllable is rejected, and a strong reading gains
        // 96.
        if (!key_reading(ctx).single_char_matches_key(s[2].text, trim(c.text), strong)) return false;
        bonus = strong ? 96 : 0;
        return true;
      });
  if (!middle) return none;
  const std::u16string head_text = trim(head->text);
  const std::u16string middle_text = trim(middle->text);
  // Any other middle character is accepted only if the head and it are together a known entry of
  // the first three syllables, which keeps arbitrary characters from being glued to a word.
  if (!is_middle_particle_syllable(s[2].text) && !one_of(k_middle_linking_chars, middle_text) &&
      !is_base_or_user_entry(ctx, join_syllable_keys(s, 0, 3), head_text + middle_text))
    return none;
  std::int64_t rest_weight = 0;
  const TkxCandidate* rest = best_piece(key_reading(ctx), rests, n - 3, 24, rest_weight, any_row);
  if (!rest || rest_weight <= 359) return none;
  const std::u16string rest_text = trim(rest->text);
  TkxExactPieceSentence sentence;
  sentence.text = head_text + middle_text + rest_text;
  sentence.path = head_text + kx_path_separator + middle_text + kx_path_separator + rest_text;
  // Carries the same offset of 300000 as the sentence-head route in compose_exact_piece_candidate,
  // so the two scores can be compared directly.
  sentence.score = head_weight + middle_weight + rest_weight + 300000;
  return sentence;
}

// A row's strength capped at 4096.
std::int64_t capped_piece_weight(const TkxCandidate& c) { return std::min<std::int64_t>(c.weight(), 4096); }

// The evidence of a word pair: the first row with that path decides; a
// transition weight below 420 gives 0, else three times it, at most 1560.
std::int64_t pair_transition_evidence(const TkxPairPathEvidenceList& rows, const std::u16string& path) {
  for (const TkxPairPathEvidence& row : rows) {
    if (trim(row.encoded_path) != path) continue;
    // The smallest accepted weight, 420, gives 1260, and from 520 on the result stays at 1560.
    if (row.lm_transition_weight < 420) return 0;
    return std::min<std::int64_t>(3LL * row.lm_transition_weight, 1560);
  }
  return 0;
}

// The exact lookup of the span holds a complete non-user row with the text
// weighing at least 80, and the provider knows it as a base entry.
bool is_strong_base_piece(TkxCandidateBuildContext& ctx, const std::u16string& span_key, const std::u16string& text) {
  const TkxCandidateList rows = exact_rows(ctx, span_key);
  const bool listed = std::any_of(rows.begin(), rows.end(), [&](const TkxCandidate& c) {
    return c.is_complete() && c.source != cs_user && trim(c.text) == text && capped_piece_weight(c) >= 80;
  });
  return listed && ctx.provider()->is_base_entry(span_key, text);
}

// The character model may replace the three-word chain of a five-syllable key
// by a two-word reading of the whole key that it clearly prefers; the chain
// then becomes the runner-up.
void overturn_by_strong_exact_pair(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path,
                                   TkxCandidate& out_second) {
  TkxDictionaryProvider* provider = ctx.provider();
  const TkxEngineConfig& config = lookup_mode(ctx);
  // The overturn is limited to plain full pinyin without fuzzy matching or a typed separator.
  if (config.fuzzy_pinyin_active() || ctx.has_apostrophe || config.pinyin_input_scheme != pis_full_pinyin) return;
  const TkxCandidateList whole = exact_rows(ctx, ctx.lookup_key);
  // A five-character row for the whole key stops the overturn whatever its weight.
  if (std::any_of(whole.begin(), whole.end(), [&](const TkxCandidate& c) {
        return c.is_complete() && key_reading(ctx).count_text_units(trim(c.text)) == 5;
      }))
    return;
  TkxPairPathEvidenceList evidence;
  if (!provider->get_exact_pair_path_evidence(ctx.lookup_key, evidence)) return;
  const TkxPinyinParseResult s = normalized_syllables(ctx);

  struct Reading {
    std::u16string text, path;
    std::int64_t rank;
  };
  // The chain sits at index 0 with the highest possible rank, so no pair can be inserted before
  // it. Index 0 therefore means that the chain stays.
  std::vector<Reading> readings = {{out.text, out_path, std::numeric_limits<std::int32_t>::max()}};
  for (const TkxPairPathEvidence& row : evidence) {
    if (row.lm_transition_weight < 390) continue;
    const TkxStringArray parts = split_text(trim_view(row.encoded_path), kx_path_separator);
    if (parts.size() != 2) continue;
    const std::int32_t first = key_reading(ctx).count_text_units(parts[0]);
    const std::int32_t second = key_reading(ctx).count_text_units(parts[1]);
    if (!((first == 2 && second == 3) || (first == 3 && second == 2))) continue;
    if (!is_strong_base_piece(ctx, join_syllable_keys(s, 0, first), parts[0]) ||
        !is_strong_base_piece(ctx, join_syllable_keys(s, first, second), parts[1]))
      continue;
    const std::u16string text = parts[0] + parts[1];
    // Also drops a pair that spells the chain's own text with other boundaries, so no text is
    // scored against itself.
    if (std::any_of(readings.begin(), readings.end(), [&](const Reading& r) { return r.text == text; })) continue;
    // Finds the place behind the last reading of equal or higher weight, which keeps the list in
    // descending order. With pairs of 900 and 600 present, another 600 goes to index 3.
    std::size_t at = 1;
    for (std::size_t i = 0; i < readings.size(); ++i)
      if (readings[i].rank >= row.lm_transition_weight) at = i + 1;
    // At most eight readings, the chain included, go to the model; a pair that would land behind
    // them is dropped, and one inserted earlier pushes the weakest out.
    if (at >= 8) continue;
    readings.insert(readings.begin() + static_cast<std::ptrdiff_t>(at),
                    Reading{text, parts[0] + kx_path_separator + parts[1], row.lm_transition_weight});
    if (readings.size() > 8) readings.resize(8);
  }
  if (readings.size() < 2) return;

  TkxStringArray texts;
  for (const Reading& r : readings) texts.push_back(r.text);
  TkxIntArray scores;
  // scores[i] belongs to readings[i], so a result of another length cannot be assigned and ends
  // the attempt. The first scoring uses no left context.
  if (!provider->get_char_lm_continuation_scores(u"", texts, scores) || scores.size() != texts.size()) return;
  // max_element returns the first maximum, so a tie with the chain yields index 0 and changes
  // nothing.
  const std::size_t winner = static_cast<std::size_t>(std::max_element(scores.begin(), scores.end()) - scores.begin());
  if (winner == 0) return;
  std::int64_t best_other = std::numeric_limits<std::int64_t>::min();
  for (std::size_t i = 0; i < scores.size(); ++i)
    if (i != winner) best_other = std::max<std::int64_t>(best_other, scores[i]);
  // A lead of 255 over the second best is too small; 256 is enough.
  if (static_cast<std::int64_t>(scores[winner]) - best_other < 256) return;

  const std::u16string context = sentence_tail_20(nearest_trimmed_left_context(ctx.left_context()));
  // With text to the left, the same reading must also score strictly highest after that text.
  // Failed context scoring keeps the chain, while an empty context skips this second test.
  if (!context.empty()) {
    TkxIntArray context_scores;
    if (!provider->get_char_lm_continuation_scores(context, texts, context_scores) ||
        context_scores.size() != texts.size())
      return;
    for (std::size_t i = 0; i < context_scores.size(); ++i)
      if (i != winner && context_scores[i] >= context_scores[winner]) return;
  }

  // The chain is copied and its path remembered before out and out_path are overwritten below. The
  // winner's path is stored by the caller.
  out_second = out;
  segment_path_memory(ctx).remember(out_second.text, u"", out_path, out_second.score);
  out.text = readings[winner].text;
  // The limit is the 32-bit maximum less 128, so the addition cannot overflow. Below that limit
  // the winner ends exactly 128 above the chain it replaces.
  out.score = std::min(out.score, 2147483519) + 128;
  // Restores the equality of score and weight that composed() sets up.
  out.dict_weight = out.score;
  out_path = readings[winner].path;
  lookup_memos(ctx).m_lookup_query_latest_text_cache[u"S5PW" + std::u16string(1, u'\u0001') + ctx.lookup_key] =
      out.text;
  if (lookup_mode(ctx).debug_mode) ctx.last_lookup().m_last_full_path_debug_info += u" strongexact5pair=" + out.text;
}

}  // namespace

bool compose_single_plus_word_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path) {
  TkxPinyinParseResult s;
  if (!three_syllable_composition_applies(ctx, s) || s[0].text == u"yi") return false;
  const TkxCandidateList heads = exact_rows(ctx, s[0].text);
  const TkxCandidateList tails = exact_rows(ctx, s[1].text + s[2].text);
  if (heads.empty() || tails.empty()) return false;

  const TkxCandidate* head = nullptr;
  std::int64_t head_weight = 0;
  // All head rows are examined, because the allowed characters may stand far down the list of a
  // common syllable; the tail search below stops after 24 rows.
  for (const TkxCandidate& c : heads) {
    const std::u16string text = trim(c.text);
    if (!c.is_complete() || !one_of(k_single_plus_word_heads, text)) continue;
    bool strong = false;
    if (!key_reading(ctx).single_char_matches_key(s[0].text, text, strong)) continue;
    const std::int64_t weight = piece_weight(c) + (strong ? 96 : 0);
    if (!head || weight > head_weight) {
      head = &c;
      head_weight = weight;
    }
  }
  const TkxCandidate* tail = nullptr;
  std::int64_t tail_weight = 0;
  for (std::size_t i = 0; i < tails.size() && i < 24; ++i) {
    const TkxCandidate& c = tails[i];
    if (!c.is_complete() || key_reading(ctx).count_text_units(trim(c.text)) != 2) continue;
    if (!tail || piece_weight(c) > tail_weight) {
      tail = &c;
      tail_weight = piece_weight(c);
    }
  }
  // Only the tail has a minimum weight. The head is already limited to the listed characters and
  // to readings of the first syllable.
  if (!head || !tail || tail_weight < 360) return false;

  const std::u16string head_text = trim(head->text);
  const std::u16string tail_text = trim(tail->text);
  TkxCandidateDisplayKind kind = cdk_default;
  if (!one_of(k_personal_heads, head_text)) {
    // The model decides only the display kind. If it gives no score, or one below -1200, the
    // candidate is still composed with the default kind.
    TkxIntArray scores;
    if (path_evidence(ctx).char_lm_scores({head_text + tail_text}, scores, 0, u"") && scores.size() == 1 &&
        scores[0] >= -1200)
      kind = cdk_lm_compound;
  }
  // A tail of 800 and a strong head of 500 give 800 + 596 + 120000 = 121396.
  finish_composition(ctx, out, out_path, head_text, tail_text, tail_weight + head_weight + 120000, kind);
  return true;
}

bool compose_word_plus_single_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path) {
  TkxPinyinParseResult s;
  // The parse and the context count syllables separately; both must say three.
  if (!three_syllable_composition_applies(ctx, s) || ctx.syllable_count != 3) return false;
  // A dangling initial is accepted only when the last lookup recorded a form its key was
  // normalized from.
  if (ctx.has_dangling_initial && ctx.last_lookup().m_last_lookup_normalized_from.empty()) return false;
  const TkxCandidateList heads = exact_rows(ctx, s[0].text + s[1].text);
  const TkxCandidateList tails = exact_rows(ctx, s[2].text);
  if (heads.empty() || tails.empty()) return false;

  const TkxCandidate* head = nullptr;
  std::int64_t head_weight = 0;
  for (const TkxCandidate& c : heads) {
    const std::u16string text = trim(c.text);
    if (!c.is_complete() || key_reading(ctx).count_text_units(text) != 2) continue;
    // text[0] is valid because the text was just found to have two characters. The bonus lets a 第
    // word of weight 300 (4396) beat a homophone of 2000, and lifts it over the 512 needed below.
    const std::int64_t weight = piece_weight(c) + (text[0] == u'第' ? 4096 : 0);
    if (!head || weight > head_weight) {
      head = &c;
      head_weight = weight;
    }
  }
  if (!head || head_weight <= 511) return false;
  const std::u16string head_text = trim(head->text);
  const bool ordinal = head_text[0] == u'第';

  const TkxCandidate* tail = nullptr;
  std::int64_t tail_weight = 0;
  for (std::size_t i = 0; i < tails.size() && i < 24; ++i) {
    const TkxCandidate& c = tails[i];
    const std::u16string text = trim(c.text);
    if (!c.is_complete() || key_reading(ctx).count_text_units(text) != 1) continue;
    bool strong = false;
    if (!key_reading(ctx).single_char_matches_key(s[2].text, text, strong)) continue;
    std::int64_t weight = piece_weight(c) + (strong ? 96 : 0);
    // 的 and, after an ordinal head, the measure characters get 4096, enough to pass homophones of
    // ordinary weight. The bonus also raises the score of the finished candidate.
    if (s[2].text == u"de" && text == u"的") weight += 4096;
    if (ordinal && one_of(k_measure_chars, text)) weight += 4096;
    if (!tail || weight > tail_weight) {
      tail = &c;
      tail_weight = weight;
    }
  }
  if (!tail) return false;
  finish_composition(ctx, out, out_path, head_text, trim(tail->text), tail_weight + head_weight + 120000, cdk_default);
  return true;
}

void promote_three_syllable_head_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.empty() || ctx.syllable_count != 3 || ctx.has_initial_tail) return;
  // A three-character user word ends the function, so no single-character head can be lifted above
  // it.
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    if (c.is_complete() && c.source == cs_user && key_reading(ctx).count_text_units(trim(c.text)) == 3) {
      move_to_front_above_top(list, i);
      return;
    }
  }
  auto comment_syllables = [&](const TkxCandidate& c) {
    return key_reading(ctx).count_key_syllables(normalize_lookup_key(trim_view(c.comment)), false);
  };
  // The highest stored weight among two-character partials that leave one syllable. From 1000 on,
  // such a word-first reading blocks the modifier route below, but not the segment preference.
  std::int32_t m = 0;
  for (const TkxCandidate& c : list)
    if (!c.is_complete() && key_reading(ctx).count_text_units(trim(c.text)) == 2 && comment_syllables(c) == 1)
      m = std::max(m, c.stored_weight());

  // When this holds, any one-character row that leaves two syllables qualifies, without the
  // modifier list or a dictionary check.
  const bool segment_prefers_head = ctx.last_lookup().m_last_three_syllable_partial_preference_kind == 1 &&
                                    ctx.last_lookup().m_last_three_syllable_head_strength <= 0;
  const std::u16string_view modifiers =
      lookup_mode(ctx).traditional_script() ? k_head_modifiers_traditional : k_head_modifiers_simplified;
  TkxDictionaryProvider* provider = ctx.provider();
  // Whether the rest of the key reads as a strong or learned two-character word.
  auto rest_is_strong_word = [&](const std::u16string& rest) {
    if (!provider || rest.empty() || !key_reading(ctx).is_full_pinyin_key(rest)) return false;
    TkxCandidateList rows;
    // Asks the provider's main lookup, not the exact one, so the rows are filtered for complete
    // two-character words here.
    if (!provider->lookup(rest, rows)) return false;
    for (std::size_t i = 0; i < rows.size() && i < 24; ++i) {
      const TkxCandidate& r = rows[i];
      if (r.is_complete() && key_reading(ctx).count_text_units(trim(r.text)) == 2 &&
          (r.source == cs_user || r.weight() >= 520))
        return true;
    }
    return false;
  };
  std::size_t best = list.size();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    const std::u16string text = trim(c.text);
    if (c.is_complete() || key_reading(ctx).count_text_units(text) != 1 || comment_syllables(c) != 2) continue;
    // The dictionary is asked last, and only for characters in the modifier list, so most rows
    // cost no lookup.
    const bool preferred = segment_prefers_head || (m < 1000 && one_of(modifiers, text) &&
                                                    rest_is_strong_word(normalize_lookup_key(trim_view(c.comment))));
    if (preferred && (best == list.size() || c.weight() > list[best].weight())) best = i;
  }
  // best still equals list.size() when no row qualified, and the list then stays as it is.
  if (best < list.size()) move_to_front_above_top(list, best);
}

bool compose_exact_piece_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path) {
  const std::int32_t n = ctx.syllable_count;
  if (!ctx.provider() || !ctx.multi_syllable || n < 4 || n > 6 ||
      !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) || ctx.all_initials || ctx.has_dangling_initial)
    return false;
  const TkxPinyinParseResult s = normalized_syllables(ctx);
  // n is used to index and join the syllables, so a parse of another length must be refused.
  if (static_cast<std::int32_t>(s.size()) != n) return false;
  TkxExactPieceSearch search(ctx, s);
  TkxExactPieceSentence head_sentence;
  bool have_head = false;
  {
    const TkxCandidateList heads = exact_rows(ctx, s[0].text);
    const TkxCandidate* head = nullptr;
    std::int64_t head_weight = 0;
    for (std::size_t i = 0; i < heads.size() && i < 24; ++i) {
      const TkxCandidate& c = heads[i];
      if (!c.is_complete() || !one_of(k_sentence_heads, trim(c.text))) continue;
      if (!head || piece_weight(c) > head_weight) {
        head = &c;
        head_weight = piece_weight(c);
      }
    }
    if (head) {
      // Starts at 1 because the sentence head takes syllable 0.
      const TkxExactPieceMemo* tail = search.solve(1);
      // With four syllables the tail must be a single piece, that is one three-syllable word;
      // longer keys may use several pieces.
      if (tail && key_reading(ctx).count_text_units(tail->text) == n - 1 && (n != 4 || tail->pieces == 1)) {
        const std::u16string head_text = trim(head->text);
        head_sentence = {head_text + tail->text, head_text + kx_path_separator + tail->path,
                         head_weight + tail->score + 300000};
        have_head = true;
      }
    }
  }

  TkxExactPieceSentence chosen = head_sentence;
  bool have = have_head;
  if (n == 5 || n == 6) {
    const TkxExactPieceSentence split = compose_two_one_rest(ctx, s);
    // The split wins ties, since the head sentence stays only with a strictly higher score. A
    // failed split has the lowest score and never replaces it.
    if (split.score > std::numeric_limits<std::int64_t>::min() && !(have_head && head_sentence.score > split.score)) {
      chosen = split;
      have = true;
    }
  }
  if (!have) return false;
  out = composed(chosen.text, chosen.score, cdk_default);
  out_path = chosen.path;
  segment_path_memory(ctx).remember(out.text, u"", out_path, out.score);
  return true;
}

bool compose_five_syllable_exact_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path,
                                           TkxCandidate& out_second) {
  // Cleared before any return, so an empty text tells the caller that there is no runner-up.
  out_second = TkxCandidate{};
  TkxDictionaryProvider* provider = ctx.provider();
  if (!provider || ctx.syllable_count != 5 || ctx.all_initials || ctx.has_dangling_initial ||
      !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) || has_full_key_exact_entry(ctx, 512))
    return false;
  const TkxPinyinParseResult s = normalized_syllables(ctx);
  if (s.size() != 5) return false;

  struct Split {
    std::int32_t a, b, c;
  };
  // The ways to cut five syllables into two words of two and one single character. For equal
  // totals the earlier split stays, as a later one must score strictly more.
  static constexpr Split splits[] = {{2, 2, 1}, {1, 2, 2}, {2, 1, 2}};
  std::int64_t best_total = std::numeric_limits<std::int64_t>::min();
  bool found = false;
  for (const Split& split : splits) {
    const std::int32_t lengths[3] = {split.a, split.b, split.c};
    // For 2-2-1 the spans start at 0, 2 and 4.
    const std::int32_t starts[3] = {0, split.a, split.a + split.b};
    TkxCandidateList words[3];
    bool complete = true;
    for (int i = 0; i < 3 && complete; ++i) {
      const TkxCandidateList rows = exact_rows(ctx, join_syllable_keys(s, starts[i], lengths[i]));
      for (const TkxCandidate& c : rows) {
        // Keeps the first eight fitting rows in lookup order, which limits a split to 8 * 8 * 8 =
        // 512 combinations.
        if (words[i].size() >= 8) break;
        if (c.is_complete() && key_reading(ctx).count_text_units(trim(c.text)) == lengths[i]) words[i].push_back(c);
      }
      complete = !words[i].empty();
    }
    if (!complete) continue;
    TkxPairPathEvidenceList left;
    TkxPairPathEvidenceList right;
    // The two evidence queries overlap in the middle word: one covers words one and two, the other
    // words two and three. Both must succeed or the split is dropped.
    if (!provider->get_exact_pair_path_evidence(join_syllable_keys(s, 0, split.a + split.b), left) ||
        !provider->get_exact_pair_path_evidence(join_syllable_keys(s, split.a, split.b + split.c), right))
      continue;
    for (const TkxCandidate& w1 : words[0]) {
      const std::u16string t1 = trim(w1.text);
      for (const TkxCandidate& w2 : words[1]) {
        const std::u16string t2 = trim(w2.text);
        const std::int64_t e1 = pair_transition_evidence(left, t1 + kx_path_separator + t2);
        // A first pair without evidence is skipped before the inner loop, so a chain needs proof
        // at both joints.
        if (e1 <= 0) continue;
        for (const TkxCandidate& w3 : words[2]) {
          const std::u16string t3 = trim(w3.text);
          const std::int64_t e2 = pair_transition_evidence(right, t2 + kx_path_separator + t3);
          if (e2 <= 0) continue;
          // Transitions outweigh word strength: capped weights add at most 12288, transitions up
          // to 24960. Weights of 500, 600 and 700 with transition weights 420 and 500 give 1800 +
          // 300000 + (1260 + 1500) * 8 = 323880.
          const std::int64_t total =
              capped_piece_weight(w1) + capped_piece_weight(w2) + capped_piece_weight(w3) + 300000 + (e1 + e2) * 8;
          if (total <= best_total) continue;
          best_total = total;
          found = true;
          out = composed(t1 + t2 + t3, total, cdk_lm_compound);
          out_path = t1 + kx_path_separator + t2 + kx_path_separator + t3;
        }
      }
    }
  }
  if (!found) return false;
  // Must run before the path is remembered, because it may replace both the text and the path of
  // out.
  overturn_by_strong_exact_pair(ctx, out, out_path, out_second);
  segment_path_memory(ctx).remember(out.text, u"", out_path, out.score);
  return true;
}

}  // namespace kx
