/*
 * Swaps homophones in complete rows by fixed character rules and brings the result to the top. The
 * respell functions hand run_respelling a rule made of limits, a test, a replacement and two
 * bonuses; it scans the first rows, keeps the best-valued hit and edits the list once at the end.
 * prefer_xiang_before_yiyang creates no text and moves up a row that is already listed. Both paths
 * need one parsed syllable per character, and return early when the parse size differs from the
 * syllable count.
 */
#include "engine/ranking/kx_ranking_respelling.h"

#include <algorithm>
#include <climits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "engine/kit/kx_kit_char_sets.h"

namespace kx {
namespace {

using TkxChars = TkxStringArray;

// A position outside the parse gives an empty string, so the tests can ask for p + 1 without a
// bounds check.
std::u16string syllable(const TkxPageFrame& frame, std::int32_t p) {
  if (p < 0 || p >= static_cast<std::int32_t>(frame.query_parse.size())) return {};
  return normalize_lookup_key(frame.query_parse[static_cast<std::size_t>(p)].text);
}

bool is_char(const std::u16string& c, const char16_t* expected) { return same_text_ascii_ci(c, expected); }

// Replaces count characters from p on: 上位完成的 with p = 0, count = 2 and 尚未 becomes 尚未完成的. The new
// text goes in when the loop reaches p, so p must be a valid index.
std::u16string joined_with(const TkxChars& chars, std::int32_t p, std::int32_t count, const std::u16string& with) {
  std::u16string text;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(chars.size()); ++i) {
    if (i == p) text += with;
    if (i < p || i >= p + count) text += chars[static_cast<std::size_t>(i)];
  }
  return text;
}

// Looks the characters up under the key of just their own syllables. A span that runs past the end
// is simply false, so callers may probe beyond the text.
bool exact_span(const TkxRankingServices& e, TkxPageFrame& frame, const TkxChars& chars, std::int32_t a,
                std::int32_t m) {
  if (a < 0 || m <= 0 || a + m > static_cast<std::int32_t>(chars.size())) return false;
  std::u16string text;
  for (std::int32_t i = a; i < a + m; ++i) text += chars[static_cast<std::size_t>(i)];
  const std::u16string key = query_span_key(frame, a, m);
  return !key.empty() && !text.empty() && exact_lookup_has_text(e, key, text);
}

// Tested on the character right before de, which is the last one of the adverb: for 快速 it is 速
// that counts.
bool is_adverbial_lead_char(const std::u16string& c) {
  return one_unit_of(
      c,
      u"严主低兴决净准力功和围坚外大奇奋好定密小待心快思急性悄意慢挚料断明极楚正浅深清满激然畅直确禁稳细经续般苦荒觉讶赅轻速重静顺顾高默");
}
bool is_adverbial_verb_char(const std::u16string& c) {
  return one_unit_of(
      c,
      u"修做写出利到去发取变听呼回学宣将应开忐想成打找拿持接提握搬改攻放散敲来洒深点用皱看着研离称稳给继联胡脱融被见让记讲说赢走跑跳躺转输迅过追送选逐锁问阐阻降首");
}
// First characters that let the respelling go ahead even when an exact phrase starts there.
bool is_adverbial_override_char(const std::u16string& c) { return one_unit_of(c, u"完散继胡脱钻"); }
bool is_attributive_lead_char(const std::u16string& c) { return one_unit_of(c, u"入功大定性接效有然续"); }
bool is_shang_wei_follower_char(const std::u16string& c) { return one_unit_of(c, u"会出到可完将开得成有能要起"); }

// Needs a lead character before p and a listed noun in the two characters after it. In 有效地分析吧 with
// p = 2, 效 is a lead and 分析 is in the list.
bool wants_attributive_de(const TkxChars& c, std::int32_t p) {
  const auto n = static_cast<std::int32_t>(c.size());
  if (p <= 0 || p + 2 >= n || !is_attributive_lead_char(c[static_cast<std::size_t>(p - 1)])) return false;
  static const std::u16string_view kNouns[] = {u"提问", u"直播", u"竞争", u"打击", u"帮助", u"成果", u"开发", u"攻击",
                                               u"分析", u"探索", u"话题", u"能力", u"视频", u"风格", u"白热"};
  const std::u16string pair = c[static_cast<std::size_t>(p + 1)] + c[static_cast<std::size_t>(p + 2)];
  return std::find(std::begin(kNouns), std::end(kNouns), pair) != std::end(kNouns);
}

// The p >= 2 test guards the look back at 通; 否 needs just one character before yu.
bool is_yu_conjunction_context(const TkxRankingServices& e, const TkxChars& c, std::int32_t p) {
  if (p < 1) return false;
  if (is_char(c[static_cast<std::size_t>(p - 1)], u"否")) return true;
  return p >= 2 && is_char(c[static_cast<std::size_t>(p - 2)], u"通") &&
         is_char(c[static_cast<std::size_t>(p - 1)], e.traditional() ? u"過" : u"过");
}

// One respelling rule: its minimum length, its positions, its test and its
// replacement of the characters, and the bonuses of the scheme.
struct TkxRespelling {
  std::int32_t minimum;
  // The range has to keep the neighbours that the test reads inside the text. The adverbial rule
  // reads p - 1 and p + 1, so it uses 1 and 2, which for n = 5 gives positions 1 to 3.
  std::int32_t first, last_from_end;  // positions first .. n - last_from_end
  bool (*holds)(const TkxRankingServices&, TkxPageFrame&, const TkxChars&, std::int32_t);
  std::u16string (*respell)(const TkxRankingServices&, const TkxChars&, std::int32_t);
  // path_bonus counts only in the choice between hits; raise is what goes into the score of an
  // inserted copy.
  std::int32_t path_bonus;
  std::int32_t raise;
};

// Rows qualify with a blank comment and exactly n characters. The list is changed only after the
// scan, so row numbers and references hold while it runs.
void run_respelling(const TkxRankingServices& e, TkxPageFrame& frame, const TkxRespelling& rule) {
  const std::int32_t n = frame.syllable_count;
  const TkxCandidateList& list = e.list;
  if (list.empty() || n < rule.minimum || static_cast<std::int32_t>(frame.query_parse.size()) != n) return;
  const TkxStringArray& paths = e.segment_paths.working_paths();
  std::int64_t best_value = INT32_MIN;
  std::u16string best_text;
  TkxCandidate templ;
  const std::int32_t rows = std::min<std::int32_t>(static_cast<std::int32_t>(list.size()) - 1, 7);
  for (std::int32_t i = 0; i <= rows; ++i) {
    const TkxCandidate& row = list[static_cast<std::size_t>(i)];
    if (!trim_view(row.comment).empty()) continue;
    const TkxChars c = e.split_text_units(trim(row.text));
    if (static_cast<std::int32_t>(c.size()) != n) continue;
    for (std::int32_t p = rule.first; p <= n - rule.last_from_end; ++p) {
      if (!rule.holds(e, frame, c, p)) continue;
      const std::u16string text = rule.respell(e, c, p);
      const bool has_path =
          static_cast<std::size_t>(i) < paths.size() && !trim_view(paths[static_cast<std::size_t>(i)]).empty();
      // A stored path earns the bonus and each place down costs 256. Under the yu rule a row at
      // index 2 with score 500 and a path is worth 500 + 60000 - 512 = 59988.
      const std::int64_t value = static_cast<std::int64_t>(row.score) + (has_path ? rule.path_bonus : 0) - 256 * i;
      // The value is the same for all positions in a row, so the leftmost position that holds wins
      // there, and on a tie between rows the upper one stays.
      if (value <= best_value) continue;
      best_value = value;
      best_text = text;
      templ = row;
      templ.text = text;
      templ.comment.clear();
      // Added in 64 bits and capped, so that a score near the limit cannot wrap to a negative one.
      templ.score = static_cast<std::int32_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(row.score) + rule.raise, INT32_MAX));
      // The weight belongs to the text the copy was made from and must not vouch for the new
      // spelling.
      templ.has_dict_weight = false;
      templ.dict_weight = 0;
    }
  }
  if (best_text.empty()) return;
  // A row that already has this text is reused as it is, without the raise. After an insertion the
  // second search finds where the copy landed, and a row at 0 needs no move.
  std::int32_t r = find_display_candidate(e, best_text, u"");
  if (r < 0) {
    insert_display_candidate(e, frame, templ, best_text, 0);
    r = find_display_candidate(e, best_text, u"");
  }
  if (r > 0) move_display_candidate(e, r, 0);
}

// 的 stays when the verb starts an exact phrase, as 跑起来 may, unless the verb opens with an override
// such as 继.
bool adverbial_di_holds(const TkxRankingServices& e, TkxPageFrame& frame, const TkxChars& c, std::int32_t p) {
  const auto at = [&](std::int32_t i) -> const std::u16string& { return c[static_cast<std::size_t>(i)]; };
  return syllable(frame, p) == u"de" && is_char(at(p), u"的") && is_adverbial_lead_char(at(p - 1)) &&
         is_adverbial_verb_char(at(p + 1)) &&
         (!exact_phrase_starts_at(e, frame, c, p + 1) || is_adverbial_override_char(at(p + 1)));
}

bool attributive_de_holds(const TkxRankingServices&, TkxPageFrame& frame, const TkxChars& c, std::int32_t p) {
  const std::u16string& at = c[static_cast<std::size_t>(p)];
  return syllable(frame, p) == u"de" && (is_char(at, u"地") || is_char(at, u"得")) && wants_attributive_de(c, p);
}

// The character looked for follows the dictionary variant, so a simplified 于 is left alone in
// traditional mode.
bool yu_holds(const TkxRankingServices& e, TkxPageFrame& frame, const TkxChars& c, std::int32_t p) {
  return syllable(frame, p) == u"yu" && is_char(c[static_cast<std::size_t>(p)], e.traditional() ? u"於" : u"于") &&
         is_yu_conjunction_context(e, c, p);
}

// The follower at p + 2 exists because the range stops at n - 3; in 上位完成的 it is 完.
bool shang_wei_holds(const TkxRankingServices&, TkxPageFrame& frame, const TkxChars& c, std::int32_t p) {
  return syllable(frame, p) == u"shang" && syllable(frame, p + 1) == u"wei" &&
         is_char(c[static_cast<std::size_t>(p)], u"上") && is_char(c[static_cast<std::size_t>(p + 1)], u"位") &&
         is_shang_wei_follower_char(c[static_cast<std::size_t>(p + 2)]);
}

std::u16string as_di(const TkxRankingServices&, const TkxChars& c, std::int32_t p) {
  return joined_with(c, p, 1, u"地");
}
std::u16string as_de(const TkxRankingServices&, const TkxChars& c, std::int32_t p) {
  return joined_with(c, p, 1, u"的");
}
std::u16string as_yu(const TkxRankingServices& e, const TkxChars& c, std::int32_t p) {
  return joined_with(c, p, 1, e.traditional() ? u"與" : u"与");
}
std::u16string as_shang_wei(const TkxRankingServices&, const TkxChars& c, std::int32_t p) {
  return joined_with(c, p, 2, u"尚未");
}

}  // namespace

// A lone two-character word does not count: it needs a second one right after it. With fewer than
// three characters left, both the pair test and the loop fail.
bool exact_phrase_starts_at(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& chars,
                            std::int32_t a) {
  const auto n = static_cast<std::int32_t>(chars.size());
  if (a < 0 || a >= n) return false;
  if (exact_span(e, frame, chars, a, 2) && exact_span(e, frame, chars, a + 2, 2)) return true;
  for (std::int32_t m = std::min(n - a, 4); m >= 3; --m)
    if (exact_span(e, frame, chars, a, m)) return true;
  return false;
}

void respell_de_as_adverbial_di(const TkxRankingServices& e, TkxPageFrame& frame) {
  run_respelling(e, frame, {5, 1, 2, adverbial_di_holds, as_di, 80000, 42000});
}

void respell_de_as_attributive_de(const TkxRankingServices& e, TkxPageFrame& frame) {
  run_respelling(e, frame, {5, 1, 2, attributive_de_holds, as_de, 50000, 36000});
}

// A last_from_end of 1 lets yu be the final character: 通过于 has n = 3 and is tried at positions 1
// and 2.
void respell_yu_variant(const TkxRankingServices& e, TkxPageFrame& frame) {
  run_respelling(e, frame, {3, 1, 1, yu_holds, as_yu, 60000, 32000});
}

// The test looks only forward, so the range can start at 0 and the sentence may open with 上位.
void respell_shang_wei_variant(const TkxRankingServices& e, TkxPageFrame& frame) {
  run_respelling(e, frame, {5, 0, 3, shang_wei_holds, as_shang_wei, 50000, 32000});
}

// Compares the top with the next seven rows and moves up the first that differs from it by 像 in
// place of 想. Scores are not consulted.
void prefer_xiang_before_yiyang(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  const TkxCandidateList& list = e.list;
  if (list.size() < 2 || n < 4 || static_cast<std::int32_t>(frame.query_parse.size()) != n) return;
  if (!trim_view(list.front().comment).empty() || syllable(frame, n - 2) != u"yi" || syllable(frame, n - 1) != u"yang")
    return;
  const char16_t* yang = e.traditional() ? u"樣" : u"样";
  auto ends_in_yiyang = [&](const TkxChars& c) {
    return static_cast<std::int32_t>(c.size()) == n && trim(c[static_cast<std::size_t>(n - 2)]) == u"一" &&
           trim(c[static_cast<std::size_t>(n - 1)]) == yang;
  };
  const TkxChars t = e.split_text_units(trim(list.front().text));
  if (!ends_in_yiyang(t)) return;
  const std::int32_t rows = std::min<std::int32_t>(static_cast<std::int32_t>(list.size()) - 1, 7);
  for (std::int32_t i = 1; i <= rows; ++i) {
    const TkxCandidate& row = list[static_cast<std::size_t>(i)];
    if (!trim_view(row.comment).empty()) continue;
    const TkxChars r = e.split_text_units(trim(row.text));
    if (!ends_in_yiyang(r)) continue;
    // p keeps the last differing position, which is the only one when the count is 1: 好想一样 against
    // 好像一样 gives p = 1.
    std::int32_t differing = 0, p = -1;
    for (std::int32_t k = 0; k < n; ++k) {
      if (trim(r[static_cast<std::size_t>(k)]) == trim(t[static_cast<std::size_t>(k)])) continue;
      ++differing;
      p = k;
    }
    // The count must be tested first, because equal rows leave p at -1, which is no valid index.
    if (differing == 1 && syllable(frame, p) == u"xiang" && trim(t[static_cast<std::size_t>(p)]) == u"想" &&
        trim(r[static_cast<std::size_t>(p)]) == u"像") {
      move_display_candidate(e, i, 0);
      // The move has reordered the list that row refers to, so the loop must not go on.
      return;
    }
  }
}

}  // namespace kx
