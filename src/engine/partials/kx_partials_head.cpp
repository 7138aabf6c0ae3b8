/*
 * Builds and arranges head partials, candidates that cover the first part of a key and carry the
 * remaining syllables in their comment. Some methods add them, from the entries of the first
 * syllable or by cutting down the top candidate; others move rows within the list to make them
 * visible. The demonstrative rule runs through both kinds and through the first-syllable code:
 * zhe, na or nei before a measure syllable favours 这 or 那. Rows are matched by text and comment
 * together, because the comment tells which syllables are still open.
 */
#include "engine/partials/kx_partials_head.h"

#include <algorithm>

#include "common/kx_surrogates.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "engine/kit/kx_kit_page_services.h"

namespace kx {
namespace {

// Each syllable has one simplified and one traditional character. The choice differs from the
// measure set of the first-syllable code: 样, 么, 轮 and 类 are here and 遍 is not, so a change to one
// table does not reach the other.
constexpr TkxSyllableChar kMeasureSyllables[] = {
    {u"ge", u"个", u"個"},   {u"xie", u"些", u"些"},   {u"zhong", u"种", u"種"}, {u"li", u"里", u"裡"},
    {u"yang", u"样", u"樣"}, {u"me", u"么", u"麼"},    {u"ci", u"次", u"次"},    {u"hui", u"回", u"回"},
    {u"lun", u"轮", u"輪"},  {u"lei", u"类", u"類"},   {u"bian", u"边", u"邊"},  {u"mian", u"面", u"面"},
    {u"yan", u"眼", u"眼"},  {u"tian", u"天", u"天"},  {u"nian", u"年", u"年"},  {u"yue", u"月", u"月"},
    {u"xia", u"下", u"下"},  {u"sheng", u"声", u"聲"}, {u"dian", u"点", u"點"},  {u"wei", u"位", u"位"},
};

bool is_partial(const TkxCandidate& c) { return !c.comment.empty(); }

// Callers pass the syllable count of the whole key, not of the head. An entry of 900 in a
// two-syllable key gives 900 - 240 + 200 = 860, and each further syllable costs 120.
std::int32_t head_partial_score(std::int32_t score, std::size_t head_syllables) {
  return score - 120 * static_cast<std::int32_t>(head_syllables) + 200;
}

std::u16string syllable_at(const TkxPinyinParseResult& syllables, std::int32_t i) {
  if (i < 0 || i >= static_cast<std::int32_t>(syllables.size())) return {};
  return syllables[static_cast<std::size_t>(i)].text;
}

// Step 1 of the demonstrative rule.
bool demonstrative_rule_holds(const TkxEngineConfig& mode, const TkxPinyinParseResult& syllables,
                              std::int32_t measure_index) {
  // zhege and zheyige hold at index 1, zhehao does not. Index 0 is refused because the
  // demonstrative itself stands there.
  return !syllables.empty() && measure_index > 0 && measure_index < static_cast<std::int32_t>(syllables.size()) &&
         is_demonstrative_syllable(syllables.front().text) && has_measure_syllable_at(mode, syllables, measure_index);
}

// Moves the entry at from up to to (from > to); the entries between shift down.
void move_entry_up(TkxCandidateList& list, std::size_t from, std::size_t to) {
  // Rows a b c d with from 3 and to 1 become a d b c. A row already at or above the target stays.
  if (from <= to || from >= list.size()) return;
  std::rotate(list.begin() + static_cast<std::ptrdiff_t>(to), list.begin() + static_cast<std::ptrdiff_t>(from),
              list.begin() + static_cast<std::ptrdiff_t>(from) + 1);
}

std::u16string joined_rest(const TkxPinyinParseResult& syllables, bool normalize) {
  std::u16string rest;
  for (std::size_t i = 1; i < syllables.size(); ++i)
    rest += normalize ? normalize_lookup_key(syllables[i].text) : syllables[i].text;
  return rest;
}

// The limited and the scored adding pass; limit 0 means no limit.
void add_leading_char_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t limit, bool scored) {
  const TkxRankingServices ranking = ranking_services(ctx);
  if (!ctx.provider()) return;
  const TkxPinyinParseResult syllables = head_partial_syllables(ctx);
  if (syllables.size() < 2) return;
  const std::u16string head = scored ? normalize_lookup_key(syllables.front().text) : syllables.front().text;
  const std::u16string rest = joined_rest(syllables, false);
  if (head.empty() || rest.empty()) return;
  TkxCandidateList found;
  if (!lookup_candidates_cached(ctx, head, found)) return;

  TkxCandidateList taken;
  // Pass 0 takes the strong characters and pass 1 the others, so a limit cuts the weak ones first.
  // The comparison with the pass number lets an entry through in just one pass.
  for (int pass = 0; pass < 2; ++pass) {
    for (const TkxCandidate& c : found) {
      if (limit > 0 && static_cast<std::int32_t>(taken.size()) >= limit) break;
      if (!is_single_code_point_text(c.text) || !is_single_cjk_candidate(c)) continue;
      if (is_strong_single_cjk_candidate(c) != (pass == 0)) continue;
      TkxCandidate partial = c;
      partial.comment = rest;
      partial.score = head_partial_score(c.score, syllables.size());
      // For zhege 这 gains 760 and another single character loses 160, which opens a gap of 920
      // between them.
      if (scored) partial.score += demonstrative_head_adjustment(ctx, syllables, c.text, 1);
      taken.push_back(std::move(partial));
    }
  }
  if (!taken.empty()) list = ranking.merge_candidate_lists(list, taken, 0);
}

// Splits a segment path at U+0003.
TkxStringArray path_segments(const std::u16string& path) { return split_text(path, kx_path_separator); }

// A complete entry of n characters among the exact (else plain) entries of key.
bool key_has_entry_of_length(TkxCandidateBuildContext& ctx, const std::u16string& key, std::int32_t n,
                             const std::u16string* text, bool weighted_only) {
  TkxCandidateList list;
  // The plain lookup runs only when the exact one fails. An exact list without a fitting entry
  // gives false with no second lookup.
  if (!lookup_exact_candidates_cached(ctx, key, list) && !lookup_candidates_cached(ctx, key, list)) return false;
  for (const TkxCandidate& c : list) {
    if (is_partial(c)) continue;
    const std::u16string t = trim(c.text);
    if (key_reading(ctx).count_text_units(t) != n) continue;
    if (text && t != *text) continue;
    if (weighted_only && !c.has_dict_weight) continue;
    return true;
  }
  return false;
}

}  // namespace

bool is_demonstrative_syllable(std::u16string_view syllable) {
  const std::u16string s = ascii_lower(syllable);
  return s == u"zhe" || s == u"na" || s == u"nei";
}

std::u16string demonstrative_char_for_syllable(const TkxEngineConfig& mode, std::u16string_view syllable) {
  const std::u16string s = ascii_lower(syllable);
  if (s == u"zhe") return mode.traditional_script() ? u"這" : u"这";
  if (s == u"na" || s == u"nei") return u"那";
  return {};
}

std::u16string measure_char_for_syllable(const TkxEngineConfig& mode, std::u16string_view syllable) {
  return syllable_table_char(kMeasureSyllables, ascii_lower(syllable), mode.traditional_script());
}

// A yi counts when a measure syllable follows it directly. zheyige holds at 1 through the ge at 2,
// while zheyi does not, because nothing follows the yi.
bool has_measure_syllable_at(const TkxEngineConfig& mode, const TkxPinyinParseResult& syllables, std::int32_t i) {
  const std::int32_t size = static_cast<std::int32_t>(syllables.size());
  if (i < 0 || i >= size) return false;
  if (!measure_char_for_syllable(mode, syllables[static_cast<std::size_t>(i)].text).empty()) return true;
  return ascii_lower(syllables[static_cast<std::size_t>(i)].text) == u"yi" && i + 1 < size &&
         !measure_char_for_syllable(mode, syllables[static_cast<std::size_t>(i) + 1].text).empty();
}

// Returns the heaviest entry for the demonstrative character. Both outputs are cleared first, so a
// false result leaves an empty candidate and weight 0.
bool get_demonstrative_head_candidate(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables,
                                      std::int32_t measure_index, TkxCandidate& candidate, std::int32_t& weight) {
  candidate = TkxCandidate();
  weight = 0;
  if (!demonstrative_rule_holds(ctx.mode(), syllables, measure_index)) return false;
  const std::u16string d = demonstrative_char_for_syllable(ctx.mode(), syllables.front().text);
  TkxCandidateList found;
  if (!lookup_candidates_cached(ctx, syllables.front().text, found)) return false;
  bool have = false;
  for (const TkxCandidate& c : found) {
    if (is_partial(c) || trim(c.text) != d) continue;
    // A dictionary weight replaces the score even when it is lower. Values of 0 or below are
    // skipped, so a true result comes with a positive weight.
    const std::int32_t value = c.has_dict_weight ? c.dict_weight : c.score;
    if (value <= 0) continue;
    if (!have || value > weight) {
      candidate = c;
      weight = value;
      have = true;
    }
  }
  if (!have) candidate = TkxCandidate();
  return have;
}

// Gives 0 where the rule does not hold, so callers can add it without a check. 这 gains 760 in
// zhege but 680 in zheyige, and text of several characters gets 0.
std::int32_t demonstrative_head_adjustment(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables,
                                           const std::u16string& text, std::int32_t measure_index) {
  const std::u16string t = trim(text);
  if (t.empty() || !demonstrative_rule_holds(ctx.mode(), syllables, measure_index)) return 0;
  if (t == demonstrative_char_for_syllable(ctx.mode(), syllables.front().text)) {
    const bool yi_before_measure = ascii_lower(syllable_at(syllables, measure_index)) == u"yi" &&
                                   measure_index + 1 < static_cast<std::int32_t>(syllables.size());
    return yi_before_measure ? 680 : 760;
  }
  return is_single_code_point_text(t) ? -160 : 0;
}

TkxPinyinParseResult head_partial_syllables(TkxCandidateBuildContext& ctx) {
  TkxPinyinParseResult syllables;
  if (!ctx.key_syllable_text.empty()) {
    for (const std::u16string& piece : split_text(ctx.key_syllable_text, u' ')) {
      const std::u16string t = trim(piece);
      if (t.empty()) continue;
      TkxPinyinSyllable s;
      s.text = normalize_lookup_key(t);
      // The start is not worked out and is 0 for each piece, so users of this result should rely
      // on the text alone.
      s.start_index = 0;
      s.length = static_cast<std::int32_t>(t.size());
      syllables.push_back(std::move(s));
    }
  }
  // Fewer than two pieces cannot give a head and a rest, so the composition is parsed instead.
  // That may also yield fewer than two, which callers check.
  if (syllables.size() < 2)
    syllables = key_reading(ctx).split_syllables(ctx.composition().m_composition_text, ctx.zero_initial_split_mode);
  return syllables;
}

void add_leading_char_partials_limited(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t limit) {
  // A negative limit has to stop here, because the adding pass tests limit > 0 and would treat it
  // as no limit.
  if (limit < 0) return;
  add_leading_char_partials(ctx, list, limit, false);
}

void add_leading_char_partials_scored(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  add_leading_char_partials(ctx, list, 256, true);
}

void add_leading_single_char_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (n < 2) {
    add_leading_char_partials_scored(ctx, list);
    return;
  }
  const std::int32_t page = max_candidate_page_size();
  // Up to three syllables there is no limit, four to six get two pages, and longer keys a page
  // plus three. With a page of 5 rows that is 10 and 8.
  const std::int32_t limit = n <= 3 ? 0 : n <= 6 ? 2 * page : page + 3;
  add_leading_char_partials_limited(ctx, list, limit);
}

void ensure_first_syllable_char_partial_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                                std::int32_t slot) {
  if (!ctx.provider() || list.empty()) return;
  const TkxPinyinParseResult syllables = head_partial_syllables(ctx);
  if (syllables.size() < 2) return;
  const std::u16string head = normalize_lookup_key(syllables.front().text);
  const std::u16string rest = joined_rest(syllables, true);
  if (head.empty() || rest.empty()) return;

  TkxCandidate chosen;
  std::int32_t weight = 0;
  const bool demonstrative = get_demonstrative_head_candidate(ctx, syllables, 1, chosen, weight);
  if (!demonstrative) {
    TkxCandidateList found;
    if (!lookup_candidates_cached(ctx, head, found)) return;
    // have, not best, tells whether a choice exists, so an entry with a weight of 0 or below can
    // still be chosen.
    bool have = false;
    std::int32_t best = 0;
    for (const TkxCandidate& c : found) {
      if (is_partial(c) || !is_single_code_point_text(c.text)) continue;
      const std::int32_t w = c.weight();
      if (!have || w > best) {
        chosen = c;
        best = w;
        have = true;
      }
    }
    if (!have) return;
  }

  const std::u16string chosen_text = trim(chosen.text);
  // An index equal to list.size() means that the partial is not listed yet. push_back then puts it
  // at exactly that index, so the move below serves both cases.
  std::size_t index = list.size();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (same_text_ascii_ci(trim_view(list[i].text), chosen_text) &&
        same_text_ascii_ci(trim_view(list[i].comment), rest)) {
      index = i;
      break;
    }
  }
  if (index == list.size()) {
    TkxCandidate partial = chosen;
    partial.comment = rest;
    partial.score = head_partial_score(chosen.score, syllables.size());
    list.push_back(std::move(partial));
  }

  // A demonstrative goes on top whatever slot asks for. Otherwise slot 4 in a list of three rows
  // ends at index 2; the list holds a row by now, so the last index is at least 0.
  std::int32_t target = demonstrative ? 0 : std::max(slot, 0);
  if (target >= max_candidate_page_size()) target = max_candidate_page_size() - 1;
  if (target >= static_cast<std::int32_t>(list.size())) target = static_cast<std::int32_t>(list.size()) - 1;
  move_entry_up(list, index, static_cast<std::size_t>(target));
}

// With nine rows, window 5, quota 2 and single-character partials at 6 and 8 alone, the old rows
// come out in the order 0 1 2 8 6 3 4 5 7.
void ensure_single_char_partials_in_window(TkxCandidateBuildContext&, TkxCandidateList& list, std::int32_t window,
                                           std::int32_t quota) {
  if (quota <= 0 || window <= 0 || list.empty()) return;
  const std::size_t w = static_cast<std::size_t>(window);
  auto is_single_partial = [](const TkxCandidate& c) { return is_partial(c) && is_single_code_point_text(c.text); };
  std::int32_t count = 0;
  for (std::size_t i = 0; i < std::min(w, list.size()); ++i) count += is_single_partial(list[i]) ? 1 : 0;
  if (count >= quota || list.size() <= w) return;

  // The taken entries fill the window's last slots, so never more than the
  // window holds.
  const std::size_t wanted = std::min(static_cast<std::size_t>(quota - count), w);
  std::vector<std::size_t> taken;
  for (std::size_t i = w; i < list.size() && taken.size() < wanted; ++i)
    if (is_single_partial(list[i])) taken.push_back(i);
  if (taken.empty()) return;

  const std::size_t k = taken.size();
  TkxCandidateList rebuilt;
  rebuilt.reserve(list.size());
  // k is at most w, so this unsigned difference cannot wrap.
  for (std::size_t i = 0; i < w - k; ++i) rebuilt.push_back(list[i]);
  // The first taken ends lowest in the window, at its last slot.
  for (std::size_t i = k; i-- > 0;) rebuilt.push_back(list[taken[i]]);
  for (std::size_t i = w - k; i < w; ++i) rebuilt.push_back(list[i]);
  for (std::size_t i = w; i < list.size(); ++i)
    if (std::find(taken.begin(), taken.end(), i) == taken.end()) rebuilt.push_back(list[i]);
  list = std::move(rebuilt);
}

// Cuts the top candidate to shorter prefixes and lists them right below it. The syllable count,
// the parse and the number of characters must agree on n, or a cut at k would pair the text with
// the wrong open syllables.
void add_top_candidate_prefix_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const TkxKeyReading reading = key_reading(ctx);
  const std::int32_t n = ctx.syllable_count;
  if (list.empty() || n < 2 || n > 8) return;
  const TkxPinyinParseResult syllables =
      reading.split_syllables(ctx.composition().m_composition_text, ctx.zero_initial_split_mode);
  if (static_cast<std::int32_t>(syllables.size()) != n) return;

  // Any of the first three rows may serve as the top, so a partial in front of it does not stop
  // this step.
  std::size_t top_index = list.size();
  for (std::size_t i = 0; i < std::min<std::size_t>(3, list.size()); ++i) {
    if (!is_partial(list[i]) && reading.count_text_units(trim(list[i].text)) == n) {
      top_index = i;
      break;
    }
  }
  if (top_index == list.size()) return;
  const TkxCandidate top = list[top_index];
  const TkxStringArray chars = reading.split_text_units(trim(top.text));
  if (static_cast<std::int32_t>(chars.size()) != n) return;

  auto same_entry = [](const TkxCandidate& c, const std::u16string& text, const std::u16string& comment) {
    return same_text_ascii_ci(trim_view(c.text), text) && same_text_ascii_ci(trim_view(c.comment), comment);
  };
  TkxCandidateList collected;
  // Longest prefix first and three at most: n = 5 gives 4, 3 and 2 characters, n = 3 gives 2 and
  // 1.
  for (std::int32_t k = n - 1; k >= 1 && collected.size() < 3; --k) {
    std::u16string text;
    for (std::int32_t i = 0; i < k; ++i) text += chars[static_cast<std::size_t>(i)];
    std::u16string comment;
    for (std::int32_t i = k; i < n; ++i) comment += normalize_lookup_key(syllables[static_cast<std::size_t>(i)].text);
    if (std::any_of(collected.begin(), collected.end(),
                    [&](const TkxCandidate& c) { return same_entry(c, text, comment); }))
      continue;
    auto existing =
        std::find_if(list.begin(), list.end(), [&](const TkxCandidate& c) { return same_entry(c, text, comment); });
    // A row already listed keeps its own score and fields; the rebuild below merely moves it.
    if (existing != list.end()) {
      collected.push_back(*existing);
      continue;
    }
    TkxCandidate prefix = top;
    prefix.text = text;
    prefix.comment = comment;
    // A top score of 1000 with n = 4 gives 920, 840 and 760. The floor of 1 keeps low scores from
    // reaching zero or below.
    prefix.score = std::max(top.score - 80 * (n - k), 1);
    if (prefix.has_dict_weight) prefix.dict_weight = std::max(prefix.dict_weight - 80 * (n - k), 1);
    collected.push_back(std::move(prefix));
  }
  if (collected.empty()) return;

  TkxCandidateList rebuilt;
  rebuilt.reserve(list.size() + collected.size());
  // Old copies of the collected rows are dropped, so they do not appear twice once the collected
  // ones follow the top.
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i != top_index && std::any_of(collected.begin(), collected.end(), [&](const TkxCandidate& c) {
          return same_entry(list[i], trim(c.text), trim(c.comment));
        }))
      continue;
    rebuilt.push_back(list[i]);
    if (i == top_index) rebuilt.insert(rebuilt.end(), collected.begin(), collected.end());
  }
  list = std::move(rebuilt);
}

// Applies when the top candidate is joined from segments, its head is an entry by itself and its
// last segment is not a weighted one. The head's partial then moves to the top; nothing new is
// built.
void promote_top_path_head_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxSegmentPathMemory path_memory = segment_path_memory(ctx);
  const std::int32_t n = ctx.syllable_count;
  if (list.empty() || !ctx.provider() || (n != 4 && n != 5) || !reading.is_full_pinyin_key(ctx.lookup_key)) return;
  const TkxCandidate& top = list.front();
  if (is_partial(top) || top.source == cs_user || reading.count_text_units(trim(top.text)) != n) return;
  // If the key has a complete entry of full length, the order is left as it is.
  if (key_has_entry_of_length(ctx, ctx.lookup_key, n, nullptr, false)) return;

  const std::u16string path = path_memory.candidate_path(top, -1);
  if (path.find(kx_path_separator) == std::u16string::npos) return;
  const TkxStringArray segments = path_segments(path);
  if (segments.size() < 2) return;
  const std::u16string& last = segments.back();
  const std::int32_t b = reading.count_text_units(last);
  const std::int32_t h = n - b;
  // Both parts need two characters or more: four split as 2 + 2, five as 2 + 3 or 3 + 2.
  if (b < 2 || h < 2) return;
  const TkxPinyinParseResult syllables = reading.split_syllables(ctx.lookup_key, false);
  if (static_cast<std::int32_t>(syllables.size()) != n) return;
  std::u16string head_text;
  // The head may span several segments, such as 1 + 1 before a last one of 2. The joined text must
  // then be an entry for head_key.
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) head_text += segments[i];
  if (reading.count_text_units(head_text) != h) return;

  std::u16string head_key, tail_key;
  for (std::int32_t i = 0; i < n; ++i)
    (i < h ? head_key : tail_key) += normalize_lookup_key(syllables[static_cast<std::size_t>(i)].text);
  if (!key_has_entry_of_length(ctx, head_key, h, &head_text, false)) return;
  const std::u16string last_text = trim(last);
  // A weighted entry for the tail supports the full candidate, so nothing moves.
  if (key_has_entry_of_length(ctx, tail_key, b, &last_text, true)) return;

  // The move ends the use of top: it refers to the first row, which holds the partial afterwards.
  // Without a matching row the list stays unchanged.
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (list[i].text == head_text && list[i].comment == tail_key) {
      move_entry_up(list, i, 0);
      return;
    }
  }
}

// A character above U+FFFF takes two UTF-16 units. A row whose trimmed text is just one such pair
// goes, whether partial or complete; longer words containing one stay, and the remaining rows keep
// their order.
void drop_single_astral_char_candidates(TkxCandidateList& list) {
  std::erase_if(list, [](const TkxCandidate& c) {
    const std::u16string t = trim(c.text);
    return is_surrogate_pair(t);
  });
}

// Counts over the whole list and with the CJK test, so the result need not agree with the count
// taken by the window method.
std::int32_t count_single_cjk_partials(const TkxCandidateList& list) {
  return static_cast<std::int32_t>(std::count_if(
      list.begin(), list.end(), [](const TkxCandidate& c) { return is_partial(c) && is_single_cjk_candidate(c); }));
}

}  // namespace kx
