/*
 * Scores how well a complete candidate reads along its recorded segment path, and reorders a
 * candidate list by that score. Each promotion call builds one model, whose syllables and cache of
 * two-character words serve every candidate scored in that call. The scoring walks the segments
 * from left to right and uses the running character count as a syllable position, which works
 * because one character per syllable is checked first. Promotion runs in a fixed order: weight,
 * base-entry stop, path quality, then numeral spelling. Each step sees the list as the step before
 * left it, and segment paths move together with their entries.
 */
#include "engine/spans/kx_spans_path_quality.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"
#include "common/kx_int_math.h"
#include "engine/kit/kx_kit_char_sets.h"

namespace kx {

namespace {

std::int32_t n_of(const TkxPathQualityModel& m) { return m.ctx.syllable_count; }

// Trimmed comment empty and one character per syllable.
bool is_complete_for_query(TkxPathQualityModel& m, const TkxCandidate& c) {
  // This equality lets later code use a character index as a syllable index.
  return trim_view(c.comment).empty() && key_reading(m.ctx).count_text_units(trim(c.text)) == n_of(m);
}

std::u16string quality_span_key(const TkxPathQualityModel& m, std::int32_t p, std::int32_t k) {
  return join_syllable_keys(m.syllables, p, k);
}

// The best entry of k characters among the first 32 of the exact list.
bool best_word_of_length(TkxPathQualityModel& m, const std::u16string& key, std::int32_t k, std::u16string& word,
                         std::int32_t& score) {
  // Both outputs are reset first, so every false return leaves an empty word and a zero score.
  word.clear();
  score = 0;
  TkxDictionaryProvider* provider = m.ctx.provider();
  if (provider == nullptr || key.empty()) return false;
  TkxCandidateList exact;
  if (!provider->lookup_exact_full_pinyin(key, exact)) return false;
  bool found = false;
  std::int64_t best = 0;
  // Skipped entries still use up a place, so the limit counts list positions and not matching
  // words.
  for (std::size_t i = 0; i < exact.size() && i < 32; ++i) {
    const TkxCandidate& c = exact[i];
    const std::u16string t = trim(c.text);
    if (!trim_view(c.comment).empty() || key_reading(m.ctx).count_text_units(t) != k) continue;
    // Each place down the list costs 32 points, so a lower entry needs more than 32 extra weight
    // per place to win, and a tie keeps the earlier one. Weight 900 scores 1924 at index 0 and
    // 1860 at index 2.
    const std::int64_t value = static_cast<std::int64_t>(c.weight()) + 1024 - 32 * static_cast<std::int64_t>(i);
    if (!found || value > best) {
      found = true;
      best = value;
      word = t;
    }
  }
  if (found) score = saturate_int32(best);
  return found;
}

// Cuts one UTF-16 unit, which is a whole character for the BMP characters it is compared with; a
// surrogate half simply equals none of them.
std::u16string last_unit(const std::u16string& s) { return s.empty() ? std::u16string{} : s.substr(s.size() - 1); }
std::u16string first_unit(const std::u16string& s) { return s.empty() ? std::u16string{} : s.substr(0, 1); }

// Moves list entry from to position to (< from); the segment paths move the
// same way when the list is m_candidates, writing only positions inside that
// array (a path taken from beyond its end is empty).
void move_candidate_with_path(const TkxSegmentPathMemory& memory, TkxCandidateList& list, std::int32_t from,
                              std::int32_t to) {
  // Only upward moves are done; any other pair of positions leaves list and paths untouched.
  if (from < 0 || static_cast<std::size_t>(from) >= list.size() || to >= from || to < 0) return;
  // The entry is copied out before the erase, which would destroy it. As to lies before from, the
  // erase does not shift the insert position.
  TkxCandidate c = list[static_cast<std::size_t>(from)];
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, std::move(c));
  TkxStringArray* rows = memory.row_paths_of(list);
  if (rows == nullptr) return;
  TkxStringArray& paths = *rows;
  // Returns a copy, so the moved path survives the shifting below.
  const auto path_at = [&](std::int32_t i) {
    return static_cast<std::size_t>(i) < paths.size() ? paths[static_cast<std::size_t>(i)] : std::u16string{};
  };
  const std::u16string moved = path_at(from);
  // Runs downwards so that each slot reads its upper neighbour before that one is overwritten.
  // With paths {p0, p1} and a move from 2 to 0, slot 2 is skipped, slot 1 takes p0 and slot 0 ends
  // up empty.
  for (std::int32_t i = from; i > to; --i)
    if (static_cast<std::size_t>(i) < paths.size()) paths[static_cast<std::size_t>(i)] = path_at(i - 1);
  if (static_cast<std::size_t>(to) < paths.size()) paths[static_cast<std::size_t>(to)] = moved;
}

}  // namespace

TkxPathQualityModel::TkxPathQualityModel(TkxCandidateBuildContext& context)
    : ctx(context), syllables(key_reading(context).split_syllables(context.lookup_key, false)) {
  // The cache is sized by the context's syllable count, not by the parse, so readers must check a
  // position against both sizes. A negative count gives an empty cache.
  const std::size_t n = static_cast<std::size_t>(std::max(context.syllable_count, 0));
  pair_computed.assign(n, false);
  pair_text.assign(n, std::u16string{});
  pair_score.assign(n, 0);
}

bool is_direction_compound(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  static constexpr std::u16string_view heads = u"上下东内前北南右后外左西里";
  static constexpr std::u16string_view tails = u"侧头方端边部面";
  const TkxStringArray units = key_reading(ctx).split_text_units(trim(text));
  return units.size() == 2 && one_unit_of(units[0], heads) && one_unit_of(units[1], tails);
}

bool is_function_char(const std::u16string& text) {
  static constexpr std::u16string_view chars =
      u"不与也了于仍从会全再别只可向和在多大太好如对将小少就已并很想才把挺新无是更最未极没的真给老而能被要让超较还都非高";
  return one_unit_of(text, chars);
}

bool starts_with_action_verb(const std::u16string& text) {
  static constexpr std::u16string_view verbs =
      u"使保做写去发变坐处学展工带帮成执找投接提改来注流测看继观解训说读走转输运进选钻问";
  return one_unit_of(first_unit(text), verbs);
}

std::u16string measure_word_for_syllable(const TkxEngineConfig& mode, const std::u16string& syllable) {
  const bool traditional = mode.traditional_script();
  // Normalizing first lets a syllable written as GE match ge. The script matters only for the
  // words whose two forms differ.
  const std::u16string s = normalize_lookup_key(syllable);
  if (s == u"ci") return u"次";
  if (s == u"ge") return traditional ? u"個" : u"个";
  if (s == u"tiao") return traditional ? u"條" : u"条";
  if (s == u"zhang") return traditional ? u"張" : u"张";
  if (s == u"ben") return u"本";
  if (s == u"pian") return u"片";
  if (s == u"bu") return u"步";
  if (s == u"lun") return traditional ? u"輪" : u"轮";
  if (s == u"hui") return u"回";
  if (s == u"xia") return u"下";
  return {};
}

std::int32_t yi_measure_score(TkxPathQualityModel& model, const TkxCandidate& candidate) {
  const std::int32_t n = n_of(model);
  if (n < 2 || !trim_view(candidate.comment).empty()) return 0;
  const TkxStringArray chars = key_reading(model.ctx).split_text_units(trim(candidate.text));
  // Characters and parsed syllables must line up one to one, as the loop reads both at the same
  // index.
  if (static_cast<std::int32_t>(chars.size()) != n || model.syllables.size() != chars.size()) return 0;
  std::int32_t total = 0;
  // i is the first syllable of a pair, so the pair lies within the last three. For woyaoyige (n =
  // 4) i takes 1 and 2: yao is skipped, then yi + ge counts. As yi itself has no measure word, two
  // overlapping pairs cannot both count and the total is -22000, 0 or 22000.
  for (std::int32_t i = std::max(0, n - 3); i <= n - 2; ++i) {
    const auto at = [](const auto& v, std::int32_t k) { return v[static_cast<std::size_t>(k)]; };
    if (normalize_lookup_key(at(model.syllables, i).text) != u"yi") continue;
    const std::u16string measure = measure_word_for_syllable(lookup_mode(model.ctx), at(model.syllables, i + 1).text);
    if (measure.empty()) continue;
    // Both characters have to be right; one wrong character costs as much as two.
    const bool spelt = same_text_ascii_ci(at(chars, i), u"一") && same_text_ascii_ci(at(chars, i + 1), measure);
    total += spelt ? 22000 : -22000;
  }
  return total;
}

std::int32_t segment_word_score(TkxPathQualityModel& model, const std::u16string& key, const std::u16string& s,
                                std::int32_t len) {
  // Every way of not finding the word gives this same penalty: -1120 for one character, -1340 for
  // two.
  const std::int32_t fallback = -220 * len - 900;
  TkxDictionaryProvider* provider = model.ctx.provider();
  if (key.empty() || s.empty() || provider == nullptr) return fallback;
  TkxCandidateList exact;
  if (!provider->lookup_exact_full_pinyin(key, exact)) return fallback;
  for (std::size_t i = 0; i < exact.size() && i < 32; ++i) {
    const TkxCandidate& c = exact[i];
    if (!trim_view(c.comment).empty() || !same_text_ascii_ci(trim_view(c.text), s)) continue;
    // Weight counts up to 2400 and each list place costs 140. A two-character word of weight 900
    // at index 0 gets 900 + 360 + 5380 = 6640. The first matching entry decides.
    std::int32_t score = std::min(c.weight(), 2400) + 180 * len - 140 * static_cast<std::int32_t>(i) + 5380;
    if (len >= 3) score += 520;
    // Adds to the bonus above, so four or more characters earn 2920 in total.
    if (len >= 4) score += 2400;
    return score;
  }
  return fallback;
}

bool quality_word_at(TkxPathQualityModel& model, std::int32_t p, std::int32_t k, std::u16string& word,
                     std::int32_t& score) {
  word.clear();
  score = 0;
  // Single characters are refused, and the span must end within the parsed syllables.
  if (p < 0 || k < 2 || p + k > static_cast<std::int32_t>(model.syllables.size())) return false;
  return best_word_of_length(model, quality_span_key(model, p, k), k, word, score);
}

bool quality_pair_word_at(TkxPathQualityModel& model, std::int32_t p, std::u16string& word, std::int32_t& score) {
  word.clear();
  score = 0;
  if (p < 0 || p + 2 > static_cast<std::int32_t>(model.syllables.size()) ||
      static_cast<std::size_t>(p) >= model.pair_computed.size() || !model.ctx.provider())
    return false;
  const std::size_t i = static_cast<std::size_t>(p);
  if (!model.pair_computed[i]) {
    // Marked before the lookup and whatever its result, so a position without a word is asked once
    // too; its cached text stays empty and the function then returns false.
    model.pair_computed[i] = true;
    best_word_of_length(model, quality_span_key(model, p, 2), 2, model.pair_text[i], model.pair_score[i]);
  }
  word = model.pair_text[i];
  score = model.pair_score[i];
  return !word.empty();
}

std::int32_t de_di_score(const std::u16string& prev, const std::u16string& s, const std::u16string& next) {
  const std::u16string last = last_unit(s);
  const bool di = last == u"地";
  if (!di && last != u"的") return 0;
  // 般 is accepted at the end of the previous segment or at the start of this one, so 一般 + 地 and 般地
  // are treated alike.
  const bool ban = last_unit(prev) == u"般" || first_unit(s) == u"般";
  // The verb test takes precedence over length: 看书 after 地 earns 9000 as a verb, where 苹果 costs
  // 14000 as another word of two characters.
  const bool verb = starts_with_action_verb(next);
  const std::int32_t m = count_text_units(next);
  std::int32_t score = 0;
  if (di) {
    if (ban) score += 6000;
    if (!next.empty()) {
      if (verb)
        score += 9000;
      else if (m >= 2)
        score -= 14000;
    }
  } else if (ban && verb) {
    score -= 14000;
  } else if (!next.empty() && m >= 2 && !verb) {
    score += 9000;
  }
  return score;
}

std::int32_t score_candidate_path_quality(TkxPathQualityModel& model, const TkxCandidate& candidate,
                                          std::int32_t index) {
  // Tested first because the walk below depends on one character per syllable.
  if (!is_complete_for_query(model, candidate)) return kIncompletePathQuality;
  const std::int32_t n = n_of(model);
  TkxDictionaryProvider* provider = model.ctx.provider();
  const std::u16string text = trim(candidate.text);
  std::int64_t q = 0;
  if (candidate.source == cs_user) q += 5000;
  q += yi_measure_score(model, candidate);
  if (provider != nullptr && provider->is_base_entry(model.ctx.lookup_key, text)) q += 12000;

  const TkxStringArray& paths = model.ctx.segment_paths().m_candidate_segment_paths;
  // The index must be the entry's current position, as the row's own path is preferred. An empty
  // slot inside the array is used as it is; only an index outside the array falls back to the path
  // remembered for the candidate.
  const std::u16string path = index >= 0 && static_cast<std::size_t>(index) < paths.size()
                                  ? paths[static_cast<std::size_t>(index)]
                                  : segment_path_memory(model.ctx).candidate_path(candidate, -1);
  // Without at least two segments there is nothing to walk, so only the source, numeral and
  // base-entry terms count, less 12000.
  if (count_path_segments(path) <= 1) return saturate_int32(q - 12000);

  TkxStringArray segments = split_text(path, u'\u0003');
  for (std::u16string& s : segments) s = trim(s);
  std::int32_t pos = 0;
  std::u16string prev;
  std::u16string prev2;
  std::u16string last_single;
  std::int32_t last_single_pos = -1;
  bool prev_single = false;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const std::u16string& s = segments[k];
    const std::int32_t len = key_reading(model.ctx).count_text_units(s);
    // An empty segment or one running past the key ends the walk; the terms earned so far stay in
    // the result.
    if (s.empty() || len < 1 || pos + len > n) return saturate_int32(q - 16000);
    const bool last_segment = k + 1 == segments.size();
    const std::u16string next = last_segment ? std::u16string{} : segments[k + 1];
    q += de_di_score(prev, s, next);
    // A six-character segment loses 2400 + 6000 = 8400.
    if (len > 5) q -= 400LL * len + 6000;
    if (len == 1 && !last_segment) {
      const std::int32_t h = key_reading(model.ctx).count_text_units(next);
      std::u16string word;
      std::int32_t ws = 0;
      // Looks ahead from a single character: when the dictionary's best word over it and the whole
      // next segment, three or four characters, reads differently, the split is penalized. A word
      // scoring 1924 costs 10924.
      if (!next.empty() && 1 + h >= 3 && 1 + h <= 4 && quality_word_at(model, pos, 1 + h, word, ws) && ws >= 900 &&
          !same_text_ascii_ci(word, s + next))
        q -= std::min(ws, 9000) + 9000;
      const TkxStringArray next_chars = key_reading(model.ctx).split_text_units(next);
      // The same check against the pair formed with only the first character of a two-character
      // neighbour. It costs far more: a pair scoring 1924 takes off 7696 + 36000 = 43696. Both
      // penalties can fall on one segment.
      if (h == 2 && next_chars.size() == 2 && quality_pair_word_at(model, pos, word, ws) && ws >= 520 &&
          !same_text_ascii_ci(word, s + next_chars[0]))
        q -= std::min<std::int64_t>(4LL * ws, 16000) + 36000;
    }
    q += segment_word_score(model, quality_span_key(model, pos, len), s, len);
    if (len == 2 && is_direction_compound(model.ctx, s) && key_reading(model.ctx).count_text_units(prev) >= 2)
      q += 9600;
    if (len == 2) {
      std::u16string word;
      std::int32_t ps = 0;
      // A segment equal to the dictionary's best pair here gains half its score, capped, plus
      // 1800: 962 + 1800 = 2762 for a score of 1924.
      if (quality_pair_word_at(model, pos, word, ps) && same_text_ascii_ci(word, s)) q += std::min(ps / 2, 1800) + 1800;
    }
    if (!prev.empty() && provider != nullptr) {
      q += 4LL * provider->get_context_bonus(prev, s);
      // The three-segment bonus can first apply at the third segment.
      if (!prev2.empty()) q += 6LL * provider->get_context_trigram_bonus(prev2, prev, s);
    }
    if (len == 1) {
      if (prev_single && last_single_pos + 1 == pos) {
        std::u16string word;
        std::int32_t ps = 0;
        // Two neighbouring singles are compared with the best pair at their syllables. For a pair
        // scoring 1924, agreement earns 641 + 520 = 1161 and disagreement costs 7696 + 42000 =
        // 49696; with no known pair the cost is 760.
        if (quality_pair_word_at(model, last_single_pos, word, ps)) {
          if (same_text_ascii_ci(word, last_single + s))
            q += std::min(ps / 3, 1200) + 520;
          else
            q -= std::min<std::int64_t>(4LL * ps, 18000) + 42000;
        } else {
          q -= 760;
        }
      }
      q += is_function_char(s) ? 960 : -520;
      last_single = s;
      last_single_pos = pos;
      prev_single = true;
    } else {
      // A longer segment breaks the run, so singles on either side of it are not paired.
      last_single.clear();
      last_single_pos = -1;
      prev_single = false;
    }
    pos += len;
    prev2 = prev;
    prev = s;
  }
  // A path that ends short of the key keeps all its terms but pays the same 16000 as one that
  // overruns.
  if (pos != n) q -= 16000;
  return saturate_int32(q);
}

void promote_measure_word_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  TkxDictionaryProvider* provider = ctx.provider();
  const std::int32_t n = ctx.syllable_count;
  if (list.size() < 2 || provider == nullptr || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) || n <= 3) return;
  TkxPathQualityModel model(ctx);
  // Syllable positions index the parse, so a parse of another length cannot be scored.
  if (model.syllables.size() != static_cast<std::size_t>(n)) return;
  // At most indices 0 to 8 take part; later entries are neither scored nor moved, though they
  // shift when one is lifted past them.
  const std::int32_t last = std::min(static_cast<std::int32_t>(list.size()) - 1, 8);
  const auto entry = [&](std::int32_t i) -> const TkxCandidate& { return list[static_cast<std::size_t>(i)]; };

  // A complete entry that clearly outweighs the top (and every earlier pick).
  if (is_complete_for_query(model, entry(0))) {
    std::int64_t w = entry(0).weight();
    std::int32_t heavier = -1;
    for (std::int32_t i = 1; i <= last; ++i) {
      if (!is_complete_for_query(model, entry(i))) continue;
      const std::int32_t weight = entry(i).weight();
      // The bar rises with each pick, so the result need not be the heaviest: for 5000, 5300 and
      // 5500 the second is picked, and 5500 then misses 5556.
      if (weight > w + 256) {
        heavier = i;
        w = weight;
      }
    }
    if (heavier > 0) move_candidate_with_path(segment_path_memory(ctx), list, heavier, 0);
  }

  // Looks at the top as the weight step left it, and ends the numeral step as well.
  if (is_complete_for_query(model, entry(0)) && provider->is_base_entry(ctx.lookup_key, trim(entry(0).text))) return;

  const std::int64_t qt = score_candidate_path_quality(model, entry(0), 0);
  const std::int64_t q2 = list.size() >= 2 ? score_candidate_path_quality(model, entry(1), 1) : kIncompletePathQuality;
  std::int32_t b = -1;
  std::int64_t qb = kIncompletePathQuality;
  for (std::int32_t i = 1; i <= last; ++i) {
    const std::int64_t q = i == 1 ? q2 : score_candidate_path_quality(model, entry(i), i);
    // Incomplete entries only equal the starting value and are never picked, so b stays -1 if
    // there is no complete one. A tie keeps the earlier entry.
    if (q > qb) {
      b = i;
      qb = q;
    }
  }
  if (b < 0) return;
  // Written before any move, while b still points at the chosen entry.
  append_full_path_note(ctx, u" qeval=[idx=" + int_to_text(b) + u" top=" + int_to_text(qt) + u" best=" +
                                 int_to_text(qb) + u" diff=" + int_to_text(qb - qt) + u" text=" + trim(entry(b).text) +
                                 u"]");
  // An incomplete top holds the very low sentinel score, so a complete entry normally clears this
  // margin with ease.
  if (qb >= qt + 2400) {
    move_candidate_with_path(segment_path_memory(ctx), list, b, 0);
    append_full_path_note(ctx, u" qpromote=[to=1 idx=" + int_to_text(b) + u" q=" + int_to_text(qb - qt) + u" text=" +
                                   trim(entry(0).text) + u"]");
  } else if (b > 1 && qb >= q2 + 900) {
    move_candidate_with_path(segment_path_memory(ctx), list, b, 1);
    append_full_path_note(ctx, u" qpromote=[to=2 idx=" + int_to_text(b) + u" q=" + int_to_text(qb - q2) + u" text=" +
                                   trim(entry(1).text) + u"]");
  }

  // The numeral + measure-word fix.
  std::int32_t f = -1;
  std::int64_t c = 0;
  for (std::int32_t i = 0; i <= last; ++i) {
    const std::int32_t y = yi_measure_score(model, entry(i));
    if (y <= 0) continue;
    // Adds the ordinary candidate score, not the path quality, so entries with the right spelling
    // are ranked by score.
    const std::int64_t v = static_cast<std::int64_t>(y) + entry(i).score;
    if (f < 0 || v > c) {
      f = i;
      c = v;
    }
  }
  if (f > 0) {
    const std::int32_t y0 = yi_measure_score(model, entry(0));
    const std::int64_t top_value = static_cast<std::int64_t>(y0) + entry(0).score;
    // Both values include their numeral term. If both spell it correctly, scores 1000 and 9000
    // give 23000 against 31000, which just meets the 8000 margin; a misspelt top starts 44000
    // behind.
    if ((y0 <= 0 || top_value < c - 2000) && c >= top_value + 8000) {
      move_candidate_with_path(segment_path_memory(ctx), list, f, 0);
      append_full_path_note(ctx, u" qfixqty=[idx=" + int_to_text(f) + u" score=" + int_to_text(c - top_value) +
                                     u" text=" + trim(entry(0).text) + u"]");
    }
  }
}

}  // namespace kx
