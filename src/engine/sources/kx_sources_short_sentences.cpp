/*
 * Puts whole-key candidates for short keys into a finished candidate list: sentences with a
 * particle or short tail, numeral plus measure word, the best chain of dictionary words, and
 * strong exact entries. Each public ensure or build function checks the key's length first, works
 * out one text, and then edits the list in place. If the text is already listed that entry is
 * raised or moved, otherwise a new one is inserted, so no second copy appears. Composed texts also
 * have their segment path recorded in the context's path memory. Scores are summed in 64 bits and
 * saturated to 32 bits before they are stored.
 */
#include "engine/sources/kx_sources_short_sentences.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/sources/kx_sources_particle_tail.h"
#include "common/kx_int_math.h"

namespace kx {
namespace {

// Start value of a winner's score, so that the first composed split can replace it.
constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();

// --- Numeral and measure word ---------------------------------------------------------

constexpr TkxSyllableChar kMeasureChars[] = {
    {u"zi", u"字", u"字"},   {u"xiang", u"项", u"項"}, {u"ci", u"次", u"次"},   {u"ge", u"个", u"個"},
    {u"tiao", u"条", u"條"}, {u"zhang", u"张", u"張"}, {u"dian", u"点", u"點"}, {u"bu", u"步", u"步"},
    {u"lun", u"轮", u"輪"},  {u"jie", u"节", u"節"},   {u"ye", u"页", u"頁"},   {u"duan", u"段", u"段"},
    {u"hang", u"行", u"行"}, {u"lie", u"列", u"列"},
};

}  // namespace

// Maps one pinyin syllable to its numeral character after normalising it. Both er and liang give
// 二, so liang + ge is composed with 二 as well.
std::u16string numeral_char_of_syllable(const std::u16string& syllable) {
  static constexpr std::pair<std::u16string_view, std::u16string_view> kNumerals[] = {
      {u"yi", u"一"},  {u"er", u"二"}, {u"liang", u"二"}, {u"san", u"三"}, {u"si", u"四"}, {u"wu", u"五"},
      {u"liu", u"六"}, {u"qi", u"七"}, {u"ba", u"八"},    {u"jiu", u"九"}, {u"shi", u"十"}};
  const std::u16string s = normalize_lookup_key(syllable);
  for (const auto& [key, numeral] : kNumerals)
    if (s == key) return std::u16string(numeral);
  // The empty string means "not a numeral"; callers test for it before composing anything.
  return {};
}

// Looks the syllable up in the measure table and returns the form that fits the script, for ge
// either 个 or 個. An empty result again means no match.
std::u16string measure_char_of_syllable(const TkxEngineConfig& mode, const std::u16string& syllable) {
  return syllable_table_char(kMeasureChars, normalize_lookup_key(syllable), mode.traditional_script());
}

namespace {

// The exact list of the whole key merged with the provider's general lookup
// (pairs of trimmed text and comment not yet present, ASCII case ignored).
TkxCandidateList whole_key_entries(TkxCandidateBuildContext& ctx) {
  TkxCandidateList entries;
  if (ctx.lookup_key.empty()) return entries;
  // A failed lookup must contribute nothing, so whatever it may have left in the list is dropped.
  if (!lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, entries)) entries.clear();
  TkxCandidateList general;
  if (ctx.provider()->lookup(ctx.lookup_key, general))
    for (const TkxCandidate& c : general) {
      // Compares against the growing list, so duplicates inside the general result are removed
      // too. Text and comment must both match: the same text with another comment is a different
      // entry and is kept.
      const bool present = std::any_of(entries.begin(), entries.end(), [&](const TkxCandidate& k) {
        return same_text_ascii_ci(trim_view(k.text), trim_view(c.text)) &&
               same_text_ascii_ci(trim_view(k.comment), trim_view(c.comment));
      });
      if (!present) entries.push_back(c);
    }
  return entries;
}

// Picks the best complete entry that has one character per syllable. The flag, and not a start
// value, marks the first hit, because a score may be zero or negative. On equal scores the earlier
// entry stays, and out_score is written only on success.
bool find_strong_exact_full_key_entry(TkxCandidateBuildContext& ctx, const TkxCandidateList& entries, TkxCandidate& out,
                                      std::int32_t& out_score) {
  bool have = false;
  std::int64_t best = 0;
  for (const TkxCandidate& c : entries) {
    const std::u16string t = trim(c.text);
    if (!c.is_complete() || t.empty() || key_reading(ctx).count_text_units(t) != ctx.syllable_count) continue;
    const std::int32_t w = c.weight();
    // User entries always need a weight of 300. Other entries need it only below four syllables: a
    // dictionary word of weight 250 is refused for a three-syllable key and accepted for a
    // four-syllable one.
    if ((c.source == cs_user && w < 300) || (w < 300 && ctx.syllable_count < 4)) continue;
    // The learned bonus is added after the floor test, so it can reorder accepted entries but
    // never rescue a weak one.
    const std::int64_t s = static_cast<std::int64_t>(w) + learned_query_choice_bonus(ctx, ctx.lookup_key, t);
    if (!have || s > best) {
      have = true;
      best = s;
      out = c;
    }
  }
  if (have) out_score = saturate_int32(best);
  return have;
}

// Tells whether the key has a full-length reading that the strong search turned down for its
// weight. For three-syllable keys this is the condition for composing a sentence at all.
bool has_weak_exact_full_key_entry(TkxCandidateBuildContext& ctx, const TkxCandidateList& entries) {
  for (const TkxCandidate& c : entries) {
    const std::u16string t = trim(c.text);
    if (c.is_complete() && !t.empty() && key_reading(ctx).count_text_units(t) == ctx.syllable_count && c.weight() < 300)
      return true;
  }
  return false;
}

// Looks for an entry whose text and remaining key in the comment together span the whole key, such
// as a two-character text with two syllables left for a four-syllable key. Single characters do
// not count, nor do comments in which no syllable can be counted.
bool has_covering_partial_in_list(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  for (const TkxCandidate& c : list) {
    const std::u16string comment = trim(c.comment);
    if (comment.empty()) continue;
    const std::int32_t u = key_reading(ctx).count_text_units(trim(c.text));
    const std::int32_t k = key_reading(ctx).count_key_syllables(normalize_lookup_key(comment), false);
    if (u >= 2 && k > 0 && u + k == ctx.syllable_count) return true;
  }
  return false;
}

// Raises and never lowers. An entry without a dictionary weight does not gain one here.
void raise_to(TkxCandidate& c, std::int32_t floor) {
  if (c.score < floor) c.score = floor;
  if (c.has_dict_weight && c.dict_weight < floor) c.dict_weight = floor;
}

void raise_and_put_first(TkxCandidateList& list, const TkxCandidate& entry, std::int32_t floor) {
  const std::int32_t i = find_complete_text(list, trim(entry.text));
  if (i == 0) {
    raise_to(list.front(), floor);
  } else if (i > 0) {
    // Raised before the move, because the index is no longer valid for this entry afterwards.
    raise_to(list[static_cast<std::size_t>(i)], floor);
    move_entry_to(list, static_cast<std::size_t>(i), 0);
  } else {
    // Inserts a copy with the entry's own source and weight, so a dictionary or user word is not
    // turned into a rule candidate.
    TkxCandidate c = entry;
    raise_to(c, floor);
    list.insert(list.begin(), std::move(c));
  }
}

// The best sentence found so far, whichever composer produced it. Only the tail loop can set
// particle_tail; the sentences from the pronoun and function-head composers leave it false.
struct TkxParticleWinner {
  bool found = false;
  std::u16string text;
  std::u16string path;
  std::int64_t score = kLowest;
  // Syllables after the head: n - 2 for a pronoun sentence and n - 1 for a function-head sentence,
  // otherwise the tail tried in the loop.
  std::int32_t tail_length = 0;
  bool particle_tail = false;
  // Once set, neither the tail loop nor the function-head sentence may replace the winner's text.
  bool pronoun_won = false;
};

// All winners go through remember(). A pronoun sentence is then also written straight into the
// current path map, where the assignment replaces any path already stored for that text, and its
// score is stored along with it.
void record_particle_tail_path(const TkxSegmentPathMemory& memory, TkxSegmentPathState& store,
                               const TkxParticleWinner& w, const std::u16string& text, std::int32_t score) {
  memory.remember(text, std::u16string(), w.path, score);
  if (!w.pronoun_won) return;
  const std::u16string key = segment_path_map_key(text, std::u16string());
  if (key.empty()) return;
  store.m_current_segment_path_map[key] = w.path;
  remember_candidate_path_score(store, text, std::u16string(), score);
}

}  // namespace

// Works as a chain of gates followed by a contest. The gates leave the list alone or put a strong
// dictionary entry first; after them the pronoun sentence, the head + tail splits and the
// function-head sentence compete for one winner, which ends up on top of the list.
void ensure_sentence_particle_tail_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  TkxDictionaryProvider* provider = ctx.provider();
  const std::int32_t count = ctx.syllable_count;
  if (list.empty() || provider == nullptr || count < 3 || count > 8 ||
      !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key))
    return;
  TkxParticleTailSolver solver(ctx);
  const std::int32_t n = solver.syllable_total();
  // The solver splits the key itself; if its count differs, the positions used below would not
  // match the context's syllable count.
  if (n != count) return;
  TkxComposedSentence pc;
  const bool pc_ok = solver.compose_pronoun_connector_sentence(pc);
  // A four-syllable key that a partial entry already covers is left as it is, unless a pronoun
  // sentence was composed or the last syllable is a particle.
  if (n == 4 && has_covering_partial_in_list(ctx, list) && !pc_ok &&
      !is_sentence_particle_tail_syllable(solver.syllable(n - 1)))
    return;
  if (n >= 4 && same_text_ascii_ci(solver.syllable(0), u"yi")) return;
  const TkxCandidateList entries = whole_key_entries(ctx);
  TkxCandidate strong_entry;
  std::int32_t strong_score = 0;
  // A real entry for the whole key beats any composition, so the search ends here and no path is
  // recorded.
  if (find_strong_exact_full_key_entry(ctx, entries, strong_entry, strong_score)) {
    raise_and_put_first(list, strong_entry, strong_score);
    return;
  }
  if (n == 3 && !has_weak_exact_full_key_entry(ctx, entries)) return;
  TkxParticleWinner winner;
  // The pronoun sentence enters first and cannot be outscored in the loop, which then has no
  // influence on the text.
  if (pc_ok) winner = {true, pc.text, pc.path, pc.score, n - 2, false, true};
  TkxComposedSentence fw;
  const bool fw_ok = solver.compose_function_head_sentence(fw);
  // The order matters because the loop can stop early. Four syllables try 2 + 2 first, since two
  // strong halves settle the matter; three syllables leave only the 2 + 1 split; longer keys try
  // the single-syllable tail first, where a resolved particle ends the search.
  std::vector<std::int32_t> tails;
  if (n == 3)
    tails = {1};
  else if (n == 4)
    tails = {2, 1};
  else
    tails = {1, 2};
  for (std::int32_t t : tails) {
    const std::int32_t h = n - t;
    const bool numeral = t == 1 && is_sentence_particle_tail_syllable(solver.syllable(h));
    TkxParticleSpanAnswer head;
    if (!solver.solve_particle_tail_span(0, h, numeral, false, head)) continue;
    TkxParticleSpanAnswer tail;
    bool particle_tail = false;
    if (t == 1) {
      TkxParticleSpanAnswer pair;
      // If the last two syllables solve as a particle character followed by a measure word, a
      // one-syllable tail would cut that pair apart, so this split is skipped.
      if (h >= 1 && solver.solve_particle_tail_span(h - 1, 2, true, false, pair)) {
        const TkxStringArray units = key_reading(ctx).split_text_units(pair.text);
        if (units.size() >= 2 && units[0] == particle_tail_char(lookup_mode(ctx), solver.syllable(h - 1)) &&
            is_measure_word_char(units[1]))
          continue;
      }
      // The particle reading has priority and counts as strong; an ordinary one-syllable span is
      // only the fallback.
      if (solver.resolve_particle_tail_char(h, tail.text, tail.score)) {
        tail.strong = true;
        particle_tail = true;
      } else if (!solver.solve_particle_tail_span(h, 1, false, false, tail)) {
        continue;
      }
    } else if (!solver.solve_particle_tail_span(h, 2, true, n == 4, tail)) {
      continue;
    }
    const std::u16string text = head.text + tail.text;
    if (key_reading(ctx).count_text_units(text) != count) continue;
    // Two plausible halves are not enough for a 2 + 2 sentence; the pair itself needs evidence.
    if (n == 4 && t == 2 &&
        !has_four_syllable_pair_evidence(ctx, key_reading(ctx).split_syllables(ctx.lookup_key, false), text))
      continue;
    // Long heads earn a square bonus and longer tails a fixed one. With five syllables, tail 1
    // starts from 512 x 16 + 4096 = 12288, while tail 2 starts from 512 x 9 + 4096 + 16384 =
    // 25088, before the scores of head and tail are added.
    std::int64_t score = static_cast<std::int64_t>(head.score) + tail.score + 512LL * h * h + 4096;
    if (t > 1) score += 16384LL * (t - 1);
    score += provider->get_context_bonus(head.text, tail.text);
    if (!winner.pronoun_won && score > winner.score)
      winner = {true, text, head.text + kx_path_separator + tail.text, score, t, particle_tail, false};
    // Stops at the first split that is good enough: two strong halves of a four-syllable key, or a
    // tail resolved as a particle. Splits later in the order are then never scored.
    if ((n == 4 && t == 2 && head.strong && tail.strong && winner.found) || (particle_tail && winner.found)) break;
  }
  if (!winner.found) {
    if (!fw_ok) return;
    winner = {true, fw.text, fw.path, fw.score, n - 1, false, false};
  } else if (fw_ok) {
    std::int32_t path_score = 0;
    std::int32_t path_segments = 0;
    // The path is inferred afresh for the winning text, because the test for a stray single
    // character below judges that path and not the split of the loop.
    winner.path = segment_path_memory(ctx).infer_path(ctx.lookup_key, winner.text, path_score, path_segments, false);
    // The function-head sentence takes over for five or more syllables regardless of score, and
    // for shorter keys only if the winner's path has a stray single character or a lower score.
    if (!winner.pronoun_won && (n >= 5 || solver.path_has_orphan_single_char(winner.path) || fw.score > winner.score))
      winner = {true, fw.text, fw.path, fw.score, n - 1, false, false};
  }
  // A one-syllable tail that is not a particle is the weakest result and gives way to a covering
  // partial. Function-head sentences never stop here, as their tail has at least two syllables.
  if (winner.tail_length == 1 && !winner.particle_tail && has_covering_partial_in_list(ctx, list)) return;
  if (!winner.pronoun_won && solver.path_has_composed_three_char_segment(winner.path)) return;
  const std::int32_t winner_score = saturate_int32(winner.score);
  // A margin over the present top: with 15000 in front the winner gets at least 17048.
  const std::int32_t above_top = saturate_int32(static_cast<std::int64_t>(list.front().score) + 2048);
  const std::int32_t i = find_complete_text(list, winner.text);
  // Already on top: the list and its scores stay unchanged and only the path is recorded.
  if (i == 0) {
    record_particle_tail_path(segment_path_memory(ctx), ctx.segment_paths(), winner, winner.text,
                              std::max(list.front().score, winner_score));
    return;
  }
  if (i > 0) {
    TkxCandidate& c = list[static_cast<std::size_t>(i)];
    c.score = std::max({c.score, above_top, winner_score});
    // Must come before the move, since c refers to a slot in the list and would name another entry
    // afterwards.
    record_particle_tail_path(segment_path_memory(ctx), ctx.segment_paths(), winner, c.text, c.score);
    move_entry_to(list, static_cast<std::size_t>(i), 0);
  } else {
    TkxCandidate c;
    c.text = winner.text;
    c.score = std::max(above_top, winner_score);
    c.source = cs_rule;
    // Recorded before the insertion, which moves the text out of c.
    record_particle_tail_path(segment_path_memory(ctx), ctx.segment_paths(), winner, c.text, c.score);
    list.insert(list.begin(), std::move(c));
  }
  if (lookup_mode(ctx).debug_mode)
    ctx.last_lookup().m_last_full_path_debug_info +=
        u" sptail=[text=" + winner.text + u" score=" + int_to_text(winner_score) + u"]";
}

// Offers numeral + measure word for a two-syllable key, for example yi + ge as 一个. It is placed
// behind the leading full-length words and not on top, so dictionary words keep their lead.
void ensure_numeral_measure_word_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.empty() || !ctx.provider() || ctx.syllable_count != 2 ||
      !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key))
    return;
  const TkxPinyinParseResult syllables = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  if (syllables.size() != 2) return;
  const std::u16string numeral = numeral_char_of_syllable(syllables[0].text);
  const std::u16string measure = measure_char_of_syllable(lookup_mode(ctx), syllables[1].text);
  if (numeral.empty() || measure.empty()) return;
  const std::u16string text = numeral + measure;
  if (list.front().is_complete() && same_text_ascii_ci(trim_view(list.front().text), text)) return;
  const std::int32_t i = find_complete_text(list, text);
  // Counts the unbroken run of complete entries with two characters at the head of the list. The
  // first partial or shorter entry ends it, and b is the slot right after the run.
  std::size_t b = 0;
  while (b < list.size()) {
    const TkxCandidate& c = list[b];
    const std::u16string t = trim(c.text);
    if (t.empty() || !c.is_complete() || key_reading(ctx).count_text_units(t) != ctx.syllable_count) break;
    ++b;
  }
  // k follows the entry to its final slot because its score is read at the end. An entry already
  // inside the leading run is not moved.
  std::size_t k = static_cast<std::size_t>(std::max(i, 0));
  if (i > static_cast<std::int32_t>(b)) {
    move_entry_to(list, static_cast<std::size_t>(i), b);
    k = b;
  } else if (i < 0) {
    TkxCandidate c;
    c.text = text;
    // The position alone decides where it is shown; a score of 0 claims no strength for the
    // composed text.
    c.score = 0;
    c.source = cs_rule;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(b), c);
    k = b;
  }
  segment_path_memory(ctx).remember(text, std::u16string(), numeral + kx_path_separator + measure, list[k].score);
}

// Builds the best chain of words over two to six syllables by dynamic programming. Positions are
// handled from left to right and words only lead forward, so best[pos] is final by the time it is
// extended. The finished chain is then weighed against the top entry.
void build_short_segment_dp_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  TkxDictionaryProvider* provider = ctx.provider();
  const std::int32_t count = ctx.syllable_count;
  if (list.empty() || provider == nullptr || count < 2 || count > 6) return;
  const TkxPinyinParseResult syllables = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  if (static_cast<std::int32_t>(syllables.size()) != count) return;
  const std::size_t n = syllables.size();
  constexpr std::int32_t kUnreached = -536870912;
  // best, text, path, last_word and segments are parallel and indexed by the number of syllables
  // covered. They describe one chain per position, the best so far.
  std::vector<std::int32_t> best(n + 1, kUnreached);
  std::vector<std::u16string> text(n + 1);
  std::vector<std::u16string> path(n + 1);
  std::vector<std::u16string> last_word(n + 1);
  std::vector<std::int32_t> segments(n + 1, 0);
  best[0] = 0;
  // The limit is half of the marker value, so a chain with a negative sum still counts as reached
  // while an untouched position does not.
  const auto reached = [&](std::size_t p) { return best[p] > -268435456; };
  for (std::size_t pos = 0; pos < n; ++pos) {
    if (!reached(pos)) continue;
    for (std::size_t len = 1; len <= std::min<std::size_t>(3, n - pos); ++len) {
      // The whole key as a single word is no composition; without this test a two- or
      // three-syllable key could return its own dictionary entry.
      if (pos == 0 && len == n) continue;
      const std::u16string key = joined_syllable_range(syllables, pos, pos + len);
      if (key.empty()) continue;
      TkxCandidateList entries;
      if (!provider->lookup(key, entries)) continue;
      // Only the first eight entries of a key are considered, which bounds the work and keeps the
      // rank bonus below positive.
      for (std::size_t p = 0; p < entries.size() && p < 8; ++p) {
        const TkxCandidate& c = entries[p];
        const std::u16string w = trim(c.text);
        if (!c.is_complete() || w.empty() || key_reading(ctx).count_text_units(w) != static_cast<std::int32_t>(len))
          continue;
        std::int64_t f = c.has_dict_weight && c.dict_weight > 0 ? c.dict_weight : c.score;
        f += 8LL * provider->get_query_choice_bonus(key, w);
        // A longer word that neither the base dictionary nor the user dictionary confirms is
        // capped at 80 x length + 240: 400 for two syllables, 480 for three. The cap comes after
        // the learned bonus, so learning cannot lift such a word past it.
        if (len >= 2 && !provider->is_base_entry(key, w) && !(c.source == cs_user && provider->is_user_entry(key, w)))
          f = std::min<std::int64_t>(f, 80LL * static_cast<std::int64_t>(len) + 240);
        if (c.source == cs_user && f < 300) continue;
        // Favours longer words and early ranks. A first-ranked two-syllable word gets 1024 + 1024
        // + 192 = 2240, two first-ranked single characters only 2 x (512 + 192) = 1408.
        f += 512LL * static_cast<std::int64_t>(len) + (len > 1 ? 1024 : 0) + (8 - static_cast<std::int64_t>(p)) * 24;
        // The bonus depends on the last word of the chain kept at pos. A weaker chain that would
        // have suited this word better is already gone.
        if (!last_word[pos].empty()) f += provider->get_context_bonus(last_word[pos], w);
        const std::int64_t candidate = best[pos] + f;
        // Strictly greater, so on a tie the chain found first stays.
        if (candidate > best[pos + len]) {
          best[pos + len] = saturate_int32(candidate);
          text[pos + len] = text[pos] + w;
          path[pos + len] = path[pos].empty() ? w : path[pos] + kx_path_separator + w;
          last_word[pos + len] = w;
          segments[pos + len] = segments[pos] + 1;
        }
      }
    }
  }
  if (!reached(n) || segments[n] < 2 || text[n].empty() || key_reading(ctx).count_text_units(text[n]) != count) return;
  const std::int32_t s = best[n];
  const std::u16string& t = text[n];
  const std::u16string& p = path[n];
  const TkxCandidate top = list.front();
  const bool top_full = top.is_complete() && key_reading(ctx).count_text_units(trim(top.text)) == count;
  const std::int32_t top_weight = top.has_dict_weight && top.dict_weight > 0 ? top.dict_weight : top.score;
  // The top already shows this text, so only its path is worth recording.
  if (top_full && same_text_ascii_ci(trim_view(top.text), t)) {
    segment_path_memory(ctx).remember(t, std::u16string(), p, std::max(top.score, s));
    return;
  }
  // A full-length top is protected if it is no user word and weighs 1800 or more; otherwise the
  // chain has to lead by 512, so a user word of weight 2000 yields at 2512 but not at 2511. A
  // partial or shorter top offers no resistance.
  if (top_full && ((top.source != cs_user && top_weight >= 1800) ||
                   static_cast<std::int64_t>(s) < static_cast<std::int64_t>(top_weight) + 512))
    return;
  const std::int32_t raised = saturate_int32(static_cast<std::int64_t>(top.score) + 1024);
  const std::int32_t i = find_complete_text(list, t);
  if (i > 0) {
    TkxCandidate& c = list[static_cast<std::size_t>(i)];
    // The list score only has to pass the old top, while the chain's own sum is kept as the
    // dictionary weight.
    c.score = std::max(c.score, raised);
    c.dict_weight = std::max(c.dict_weight, s);
    c.has_dict_weight = true;
    move_entry_to(list, static_cast<std::size_t>(i), 0);
  } else if (i < 0) {
    TkxCandidate c;
    c.text = t;
    c.score = std::max(raised, s);
    c.source = cs_rule;
    c.has_dict_weight = true;
    c.dict_weight = s;
    list.insert(list.begin(), c);
  }
  segment_path_memory(ctx).remember(t, std::u16string(), p, s);
}

namespace {

constexpr std::u16string_view kHeadFunctionChars =
    u"不与也了于仍从会全再别又只可向和在多大太好如对将小少就已并很想才把挺新无是更最未极没的真给老而能被要让超较还都非颇高";

// The count is tested first, which makes text[0] valid. Comparing one code unit is enough because
// every character in the set fits in one.
bool is_head_function_char(const TkxKeyReading& reading, const std::u16string& text) {
  return reading.count_text_units(text) == 1 && kHeadFunctionChars.find(text[0]) != std::u16string_view::npos;
}

// Three characters depend on the script: 着, 过 and 吗 match only in simplified mode, 著, 過 and 嗎 only
// in traditional mode. The others are accepted in both.
bool is_aspect_or_particle_char(const TkxEngineConfig& mode, const std::u16string& text) {
  const bool traditional = mode.traditional_script();
  for (std::u16string_view c : {u"了", u"嘛", u"吧", u"呢", u"啊", u"呀", u"啦", u"的", u"地", u"得"})
    if (text == c) return true;
  return text == (traditional ? u"著" : u"着") || text == (traditional ? u"過" : u"过") ||
         text == (traditional ? u"嗎" : u"吗");
}

// 3500 for a path that reads as a head function character followed by a word
// of two or more characters.
std::int32_t function_head_path_bonus(const TkxKeyReading& reading, const std::u16string& path) {
  const TkxStringArray parts = split_text(path, kx_path_separator);
  if (parts.size() != 2 || !is_head_function_char(reading, trim(parts[0])) ||
      reading.count_text_units(trim(parts[1])) < 2)
    return 0;
  return 3500;
}

// Rates how well a text reads as a path. Path score 3000, candidate score 6400 and two segments
// give 3000 + 200 - 240 = 2960, or 6460 with the function-head bonus. Without a path the same
// candidate gets 800 - 4096 = -3296, so a text with no known path ranks far down.
std::int32_t path_rank_score(const TkxKeyReading& reading, const std::u16string& path, std::int32_t path_score,
                             std::int32_t segments, std::int32_t candidate_score) {
  if (!path.empty() && segments > 0)
    return saturate_int32(static_cast<std::int64_t>(path_score) + candidate_score / 32 - 120LL * segments +
                          function_head_path_bonus(reading, path));
  return saturate_int32(static_cast<std::int64_t>(candidate_score / 8) - 4096);
}

std::int32_t best_path_rank_score(const TkxKeyReading& reading, const std::u16string& inferred,
                                  const std::u16string& stored, std::int32_t path_score, std::int32_t segments,
                                  std::int32_t candidate_score) {
  std::int64_t rank = path_rank_score(reading, inferred, path_score, segments, candidate_score);
  const std::int32_t stored_bonus = function_head_path_bonus(reading, stored);
  const std::int32_t inferred_bonus = function_head_path_bonus(reading, inferred);
  // Adds only what the stored path earns beyond the inferred one, so a bonus both paths deserve is
  // not counted twice.
  if (stored_bonus > inferred_bonus) rank += stored_bonus - inferred_bonus;
  return saturate_int32(rank);
}

// True if the top reads as a two-character word plus one aspect or particle character and the
// competing entry scores below 1600. The inferred path is used when there is one, else the stored
// path.
bool top_reads_word_plus_particle(TkxCandidateBuildContext& ctx, const std::u16string& inferred,
                                  const std::u16string& stored, std::int32_t entry_score) {
  if (ctx.syllable_count != 3) return false;
  const TkxStringArray parts = split_text(inferred.empty() ? stored : inferred, kx_path_separator);
  if (parts.size() != 2 || key_reading(ctx).count_text_units(trim(parts[0])) != 2) return false;
  const TkxStringArray tail = key_reading(ctx).split_text_units(trim(parts[1]));
  return tail.size() == 1 && is_aspect_or_particle_char(lookup_mode(ctx), tail[0]) && entry_score < 1600;
}

}  // namespace

// Brings the best full-length exact entry of the key to the top. The single exception is a top
// entry that reads clearly better as word plus particle.
void ensure_strong_exact_entry_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (!ctx.provider() || n < 3 || n > 8 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key)) return;
  // Dictionary entries need 520 for three or four syllables and 700 for five to eight. User
  // entries are exempt, and the learned bonus does not help an entry over the limit.
  const std::int32_t threshold = n <= 4 ? 520 : 700;
  TkxCandidateList exact;
  if (!lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, exact)) return;
  const TkxCandidate* winner = nullptr;
  std::int64_t best = 0;
  for (const TkxCandidate& entry : exact) {
    const std::u16string t = trim(entry.text);
    if (!entry.is_complete() || key_reading(ctx).count_text_units(t) != n) continue;
    const std::int32_t w = entry.has_dict_weight ? entry.dict_weight : entry.score;
    if (entry.source != cs_user && w < threshold) continue;
    const std::int64_t s = static_cast<std::int64_t>(w) + learned_query_choice_bonus(ctx, ctx.lookup_key, t);
    if (winner == nullptr || s > best) {
      // Points into exact, which must stay unchanged until the winner is copied below.
      winner = &entry;
      best = s;
    }
  }
  if (winner == nullptr) return;
  const std::int32_t s = saturate_int32(best);
  TkxCandidate c = *winner;
  c.comment.clear();
  c.score = std::max(c.score, s);
  if (!c.has_dict_weight) {
    c.has_dict_weight = true;
    c.dict_weight = s;
  }
  const std::u16string c_text = trim(c.text);
  // A user entry skips the comparison and always goes on top. The comparison also needs a complete
  // top of full length with a different text.
  if (!list.empty() && c.source != cs_user) {
    const TkxCandidate& top = list.front();
    const std::u16string top_text = trim(top.text);
    if (top.is_complete() && !top_text.empty() && key_reading(ctx).count_text_units(top_text) == n &&
        !same_text_ascii_ci(top_text, c_text)) {
      std::int32_t top_score = 0;
      std::int32_t top_segments = 0;
      std::int32_t c_score = 0;
      std::int32_t c_segments = 0;
      const std::u16string top_path =
          segment_path_memory(ctx).infer_path(ctx.lookup_key, top_text, top_score, top_segments, false);
      const std::u16string c_path =
          segment_path_memory(ctx).infer_path(ctx.lookup_key, c_text, c_score, c_segments, false);
      const std::u16string top_stored = segment_path_memory(ctx).candidate_path(top, 0);
      // This copy has no position in the list, hence -1, while the top is looked up at index 0.
      const std::u16string c_stored = segment_path_memory(ctx).candidate_path(c, -1);
      const std::int32_t top_rank =
          best_path_rank_score(key_reading(ctx), top_path, top_stored, top_score, top_segments, top.score);
      const std::int32_t c_rank =
          best_path_rank_score(key_reading(ctx), c_path, c_stored, c_score, c_segments, c.score);
      // All conditions must hold for the old top to stay. A rank lead of exactly 512 is not
      // enough, and neither is a larger lead without the word plus particle reading.
      if (!top_path.empty() && static_cast<std::int64_t>(top_rank) > static_cast<std::int64_t>(c_rank) + 512 &&
          top_reads_word_plus_particle(ctx, top_path, top_stored, s))
        return;
    }
  }
  if (!list.empty() && !same_text_ascii_ci(trim_view(list.front().text), c_text)) {
    c.score = std::max(c.score, saturate_int32(static_cast<std::int64_t>(list.front().score) + 2048));
    c.dict_weight = std::max(c.dict_weight, s);
  }
  const std::int32_t j = find_complete_text(list, c_text);
  if (j > 0) {
    // The old copy is taken out first and the new one goes in front, so the text appears once and
    // carries the updated score and weight.
    list.erase(list.begin() + j);
    list.insert(list.begin(), std::move(c));
  } else if (j < 0) {
    list.insert(list.begin(), std::move(c));
  } else if (list.front().score < c.score) {
    // Already on top: only the score is raised, the entry keeps its other fields.
    list.front().score = c.score;
  }
}

}  // namespace kx
