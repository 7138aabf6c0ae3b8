/*
 * Reorders long sentences by adding grammar evidence to their weight. The total of a row is its
 * damped weight, a score for the character after each 地 or 的 in the plain text, and a score for
 * its segment path. The path score walks the segments with a syllable offset and looks up to two
 * segments ahead. The stage compares the next rows with the top and moves at most one of them. A
 * caller can also demand that a moved row contain one of a few single-character splits typical of
 * correct grammar.
 */
#include "engine/ranking/kx_ranking_grammatical_sentence.h"

#include <algorithm>
#include <climits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "common/kx_int_math.h"
#include "engine/kit/kx_kit_char_sets.h"

namespace kx {
namespace {

bool first_char_in(const TkxRankingServices& e, const std::u16string& text, std::u16string_view set) {
  const TkxStringArray units = e.split_text_units(trim(text));
  // Only a first unit of one UTF-16 code unit can match, since the sets are searched by code unit.
  return !units.empty() && units.front().size() == 1 && set.find(units.front()[0]) != std::u16string_view::npos;
}

constexpr std::u16string_view kVerbChars =
    u"产使保做关写包去发取变围坐处学展工带帮应开成执找投拿接描提改来注流测生用看继获落观解让训识说读走转输运进选钻问降";
constexpr std::u16string_view kComplementChars = u"不了出到好完开很快慢明有清熟白直真稳红老起近远透错高";

bool is_verb_char(const TkxRankingServices& e, const std::u16string& text) {
  return first_char_in(e, text, kVerbChars);
}
bool is_complement_char(const TkxRankingServices& e, const std::u16string& text) {
  return first_char_in(e, text, kComplementChars);
}
bool is_subject_pronoun_char(const std::u16string& text) { return one_unit_of(text, u"我你他她它"); }

bool is_aux_or_verb_char(const TkxRankingServices& e, const std::u16string& text) {
  const std::u16string_view aux = e.traditional() ? u"不並會能想要知覺可應需已正再還都就只把被給讓向"
                                                  : u"不并会能想要知觉可应需已正再还都就只把被给让向";
  return one_unit_of(text, aux) || is_verb_char(e, text);
}
bool is_direction_char(const TkxRankingServices& e, const std::u16string& text) {
  return one_unit_of(text, e.traditional() ? u"北南東西上下前後左右裡外" : u"北南东西上下前后左右里外");
}
bool is_place_char(const TkxRankingServices& e, const std::u16string& text) {
  return one_unit_of(text, e.traditional() ? u"園館場店校院樓站城區市村鎮縣路街橋河海山島門廳室房家公寓"
                                           : u"园馆场店校院楼站城区市村镇县路街桥河海山岛门厅室房家公寓");
}
const char16_t* variant(const TkxRankingServices& e, const char16_t* simplified, const char16_t* traditional_form) {
  return e.traditional() ? traditional_form : simplified;
}

bool usable(const TkxRankingServices& e, const TkxPageFrame& frame, const TkxCandidate& row) {
  return trim_view(row.comment).empty() && e.count_text_units(trim(row.text)) == frame.syllable_count;
}

// The row's segments, trimmed; empty for a path of one segment.
TkxStringArray row_segments(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t index) {
  const TkxCandidate row = e.list[static_cast<std::size_t>(index)];
  const std::u16string path = trim(display_candidate_segment_path(e, frame, row, index));
  // A row that is one whole segment gives no segments, so it scores 0 for its path and never
  // counts as having a grammatical split.
  if (count_path_segments(path) <= 1) return {};
  TkxStringArray segments = split_text(path, kx_path_separator);
  for (std::u16string& s : segments) s = trim(s);
  return segments;
}

struct TkxSegmentShape {
  std::u16string text, first, last;
  std::int32_t length = 0;
};

TkxSegmentShape shape_of(const TkxRankingServices& e, const TkxStringArray& segments, std::size_t i) {
  TkxSegmentShape shape;
  // An index past the end gives an empty shape of length 0. The callers rely on this to look ahead
  // without checking bounds and to recognise the end of the sentence.
  if (i >= segments.size()) return shape;
  shape.text = segments[i];
  const TkxStringArray units = e.split_text_units(shape.text);
  shape.length = static_cast<std::int32_t>(units.size());
  if (!units.empty()) {
    shape.first = units.front();
    shape.last = units.back();
  }
  return shape;
}

bool exact_weight(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t offset, const std::u16string& text,
                  std::int32_t length, std::int32_t& weight) {
  // Cleared first, so the caller reads 0 when there is no key or no text to look up.
  weight = 0;
  const std::u16string key = query_span_key(frame, offset, length);
  if (key.empty() || text.empty() || length <= 0) return false;
  return best_exact_weight_for_text(e, key, text, length, weight);
}

}  // namespace

std::int32_t grammatical_weight(const TkxPageFrame& frame, const TkxCandidate& row) {
  std::int64_t w = row.score;
  if (row.has_dict_weight && row.dict_weight > w) w = row.dict_weight;
  // Flattens large weights so that grammar terms of a few thousand can still decide. 53348 becomes
  // 24000 + 29348 / 32 = 24917; the cap of 36000 is reached at 408000.
  if (frame.syllable_count >= 8 && w > 24000) w = std::min<std::int64_t>(24000 + (w - 24000) / 32, 36000);
  return static_cast<std::int32_t>(w);
}

// Works on neighbouring characters and ignores the segmentation. 地 before 走 gains 5000 while 的 in
// its place loses 7000, so that choice alone is worth 12000. A final 地 or 的 has no next character
// and changes nothing.
std::int32_t de_di_pair_score(const TkxRankingServices& e, const std::u16string& text) {
  const TkxStringArray units = e.split_text_units(trim(text));
  std::int64_t score = 0;
  for (std::size_t i = 0; i + 1 < units.size(); ++i) {
    const std::u16string& a = units[i];
    const std::u16string& b = units[i + 1];
    if (a.empty() || b.empty()) continue;
    if (a == u"地")
      score += is_verb_char(e, b) ? 5000 : -12000;
    else if (a == u"的")
      score += is_verb_char(e, b) ? -7000 : 3000;
  }
  return saturate_int32(score);
}

std::int32_t segment_grammar_score(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t index) {
  const TkxStringArray segments = row_segments(e, frame, index);
  if (segments.empty()) return 0;
  std::int64_t score = 0;
  // `offset` is the syllable where the current segment starts, which holds because each character
  // stands for one syllable. `run` counts consecutive longer segments without an exact weight of
  // 700.
  std::int32_t offset = 0, run = 0;
  bool run_after_strong = false, previous_strong = false;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const TkxSegmentShape s = shape_of(e, segments, i);
    if (s.text.empty() || s.length == 0) break;
    const TkxSegmentShape t = shape_of(e, segments, i + 1);
    const TkxSegmentShape u = shape_of(e, segments, i + 2);
    const std::int32_t L = s.length, M = t.length, K = u.length;
    const bool tv = !t.first.empty() && is_verb_char(e, t.first);
    bool strong = false, backed = false;
    std::int32_t w = 0;
    // A single character ends a run of weak words.
    if (L < 2) {
      run = 0;
      run_after_strong = false;
    } else {
      backed = exact_weight(e, frame, offset, s.text, L, w);
      // Four characters count as strong even without an exact entry; three need an entry of weight
      // 900 or more.
      strong = L >= 4 || (backed && L >= 3 && w >= 900);
      if (backed && w >= 700) {
        run = 0;
        run_after_strong = false;
      } else {
        // Remembers, at the first weak word, whether the segment before the run was strong; the
        // penalty applies only then.
        if (run == 0) run_after_strong = previous_strong;
        ++run;
        // The first weak word is free. The second costs 26000 and the third another 34000, so
        // three in a row after a strong segment lose 60000.
        if (run_after_strong && run >= 2) score -= 26000 + 8000 * static_cast<std::int64_t>(run - 2);
      }
      if (strong) score += 16000;
      if (backed) {
        // Weights from 460 to 519 are neutral: the bonus starts at 520 and the penalty below 460.
        if (L == 2) {
          if (w >= 900)
            score += 11000;
          else if (w >= 700)
            score += 8000;
          else if (w >= 520)
            score += 4200;
          else if (w < 460)
            score -= 6200;
        } else if (w >= 700) {
          // Three characters of weight 900 add 1800 + 7000 here, on top of the 16000 for a strong
          // segment. The doubled weight stops counting at 2500.
          score += std::min<std::int64_t>(2 * static_cast<std::int64_t>(w), 5000) + 7000;
        }
      }
      // Rewards a place word such as 上面 followed by 的 as its own segment.
      if (L == 2 && is_direction_char(e, s.first) && s.last == u"面" && M == 1 && t.first == u"的") score += 18000;
    }
    // These bonuses need the character to be a segment of its own with a word of two or more after
    // it, such as 对 before its object or a pronoun before an auxiliary or verb.
    if (L == 1) {
      if (!t.text.empty() && M >= 2) {
        if (s.last == variant(e, u"对", u"對"))
          score += 14000;
        else if (is_subject_pronoun_char(s.last) && is_aux_or_verb_char(e, t.first))
          score += 9000;
        else if (s.last == u"更" && t.first == variant(e, u"为", u"為"))
          score += 12000;
        else if (s.last == u"去" && is_place_char(e, t.last))
          score += 14000;
      } else if (M == 1 && !u.text.empty() && K >= 2) {
        // 并 and 不 as two separate characters before a longer word.
        if (s.last == variant(e, u"并", u"並") && t.first == u"不") score += 16000;
      }
    }
    if (L >= 2 && M >= 2 && s.last == u"去" && is_place_char(e, t.last)) score += 14000;
    if (s.last == u"地") {
      // Tested before the verb rule, so a word ending in 地 that lacks an exact weight of 700 loses
      // 18000 before another word even when that word starts with a verb.
      if (L >= 2 && M >= 2 && !(backed && w >= 700))
        score -= 18000;
      else if (tv)
        score += 6000;
      else if (!t.text.empty())
        score -= 8000;
    } else if (s.last == u"的") {
      // 的 at the end of a longer segment is judged by what follows: a verb costs 10000, other text
      // gains 3000.
      if (L != 1) {
        if (tv)
          score -= 10000;
        else if (!t.text.empty())
          score += 3000;
      } else if (M >= 2) {
        // True when the word after 的 ends the sentence or is followed by another word, not by a
        // single character.
        const bool open_end = u.text.empty() || K >= 2;
        if (open_end) score += 12000;
        if (K == 1 && u.first == u"是") score -= 12000;
        std::int32_t next = 0;
        // The word after 的 starts one syllable later, hence offset + 1. An exact weight of 900
        // there raises the gain from 12000 to 26000.
        if (open_end && exact_weight(e, frame, offset + 1, t.text, M, next) && next >= 900) score += 14000;
      }
    } else if (s.last == u"得") {
      // 得 needs something after it. Between two words it gains 14000 before a complement such as 好
      // and loses 10000 before others; a lone 得 with text after it is left neutral.
      if (t.text.empty())
        score -= 7000;
      else if (L >= 2 && M >= 2 && is_complement_char(e, t.first))
        score += 14000;
      else if (L >= 2 && M >= 2)
        score -= 10000;
    }
    offset += L;
    previous_strong = strong;
  }
  return saturate_int32(score);
}

// Looks for the same 对, pronoun, 更为 and 并不 patterns the path score rewards, but reports only
// whether one is present. The 去 and 的 patterns do not count as a split.
bool has_grammatical_single_char_split(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t index) {
  const TkxStringArray segments = row_segments(e, frame, index);
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    const TkxSegmentShape s = shape_of(e, segments, i);
    const TkxSegmentShape t = shape_of(e, segments, i + 1);
    if (s.length == 0 || t.length == 0) continue;
    if (s.length == 1 && t.length >= 2) {
      if (s.text == variant(e, u"对", u"對")) return true;
      if (is_subject_pronoun_char(s.text) && is_aux_or_verb_char(e, t.first)) return true;
      if (s.text == u"更" && t.first == variant(e, u"为", u"為")) return true;
    } else if (s.length == 1 && t.length == 1 && shape_of(e, segments, i + 2).length >= 2) {
      if (s.text == variant(e, u"并", u"並") && t.first == u"不") return true;
    }
  }
  return false;
}

void promote_grammatical_long_sentence_candidate(const TkxRankingServices& e, TkxPageFrame& frame,
                                                 bool require_grammatical_split) {
  const TkxCandidateList& list = e.list;
  if (frame.syllable_count < 8 || list.size() < 2) return;
  // Summed in 64 bits, as each part may reach the limits of a 32-bit value. The row index is also
  // used to find the row's path, so it must be its current place in the list.
  auto total = [&](std::int32_t i) {
    const TkxCandidate& row = list[static_cast<std::size_t>(i)];
    return static_cast<std::int64_t>(grammatical_weight(frame, row)) + de_di_pair_score(e, trim(row.text)) +
           segment_grammar_score(e, frame, i);
  };
  const bool top_usable = usable(e, frame, list.front());
  const std::int64_t top_total = total(0);
  std::int32_t best = -1;
  std::int64_t best_total = 0;
  const std::int32_t last = std::min<std::int32_t>(7, static_cast<std::int32_t>(list.size()) - 1);
  for (std::int32_t i = 1; i <= last; ++i) {
    const TkxCandidate& row = list[static_cast<std::size_t>(i)];
    if (!usable(e, frame, row) || trim_view(row.text).empty()) continue;
    if (require_grammatical_split && !has_grammatical_single_char_split(e, frame, i)) continue;
    const std::int64_t t = total(i);
    // A later row must be strictly better, so equal totals keep the earlier one.
    if (best >= 0 && t <= best_total) continue;
    best = i;
    best_total = t;
  }
  if (best < 0) return;
  // A usable top of 20000 is replaced only from 20128 on, so near ties leave it alone. If the top
  // is partial or of another length, a row may lie up to 2200 below it and still move, here from
  // 17800 on.
  if (best_total >= (top_usable ? top_total + 128 : top_total - 2200)) move_display_candidate(e, best, 0);
}

}  // namespace kx
