/*
 * Builds a reading of a full-pinyin key of three or more syllables from a head word and a tail
 * word and puts it on top of the list. Tail lengths are tried from the longest, at most 4
 * syllables, and the first that yields a result ends the pass. The tail is resolved before the
 * head, because the head's search of the list compares row comments with the tail key kept in the
 * run. With both found, an equal complete row moves up or a new row is inserted; with only the
 * tail found, a full-length row ending with it moves up.
 */
#include "engine/sources/kx_sources_two_word_split.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/spans/kx_spans_solver.h"
#include "common/kx_int_math.h"

namespace kx {
namespace {

constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();

// A dictionary row's weight for a word answer: its score, or its dictionary
// weight when the score is 0 or less.
std::int64_t row_weight(const TkxCandidate& c) { return c.score <= 0 && c.has_dict_weight ? c.dict_weight : c.score; }

// A score may be zero or negative, so found, not the score, tells whether a word was resolved.
struct TkxWordAnswer {
  std::u16string text;
  std::int32_t score = 0;
  bool found = false;
};

// State of one pass. The helpers only read the list; the caller changes it and then returns at
// once. n must equal the size of split_syllables, because the helpers index up to n - 1.
struct TkxTwoWordSplitRun {
  TkxCandidateBuildContext& ctx;
  const TkxCandidateList& list;
  TkxPinyinParseResult split_syllables;
  std::int32_t n = 0;
  std::u16string tail_key;
  std::u16string head_key;

  // Joins the last count normalized syllables without a separator: for dehaoren, count 2 gives
  // haoren. A count outside 1 to n gives an empty key, which is not looked up.
  std::u16string join_tail_syllable_keys(std::int32_t count) const {
    if (count <= 0 || count > n) return {};
    std::u16string key;
    for (std::int32_t i = n - count; i < n; ++i)
      key += normalize_lookup_key(split_syllables[static_cast<std::size_t>(i)].text);
    return key;
  }

  std::u16string join_head_syllable_keys(std::int32_t count) const {
    if (count <= 0 || count > n) return {};
    std::u16string key;
    for (std::int32_t i = 0; i < count; ++i)
      key += normalize_lookup_key(split_syllables[static_cast<std::size_t>(i)].text);
    return key;
  }

  // Leaves out untouched on failure, so the caller's cleared answer stays in place.
  bool span(std::int32_t start, std::int32_t count, TkxWordAnswer& out) {
    const TkxResolvedSpan resolved = resolved_query_span(ctx, start, count);
    if (!resolved.found) return false;
    out = {trim(resolved.text), resolved.score, true};
    return true;
  }

  bool resolve_tail_word(std::int32_t b, TkxWordAnswer& out) {
    out = {};
    // Set before the span solver can return, because resolve_head_word reads tail_key whichever
    // source gave the tail.
    tail_key = join_tail_syllable_keys(b);
    if (b >= 2 && b <= 5 && span(n - b, b, out)) return true;
    if (tail_key.empty()) return false;
    TkxCandidateList rows;
    if (!lookup_candidates_cached(ctx, tail_key, rows)) return false;
    // Starts at the bottom of the 32-bit range so that a row with a negative weight can still be
    // chosen. The strict comparison below keeps the earlier of two equal rows.
    std::int64_t best = kLowest;
    for (std::size_t i = 0; i < rows.size() && i < 8; ++i) {
      const TkxCandidate& c = rows[i];
      const std::u16string t = trim(c.text);
      if (!c.is_complete() || is_runtime_made_candidate(ctx.long_search(), c) ||
          key_reading(ctx).count_text_units(t) != b)
        continue;
      // row_weight is 64 bits wide, so adding the bonus cannot wrap at the 32-bit limit; best
      // keeps the wide value and only the stored score is saturated.
      const std::int64_t w = row_weight(c) + learned_query_choice_bonus(ctx, tail_key, t);
      if (w > best) {
        best = w;
        out = {t, saturate_int32(w), true};
      }
    }
    std::u16string learned;
    std::int32_t bonus = 0;
    if (lookup_learned_query_choice(ctx, tail_key, learned, bonus)) {
      // A learned text counts only with one unit per tail syllable, each able to read its own
      // syllable. With n = 3 and b = 2, units 0 and 1 are matched with syllables 1 and 2. Its
      // bonus must then exceed the best row weight; a tie keeps the row.
      const TkxStringArray units = key_reading(ctx).split_text_units(trim(learned));
      bool matches = static_cast<std::int32_t>(units.size()) == b;
      for (std::int32_t k = 0; k < b && matches; ++k) {
        bool strong = false;
        matches = key_reading(ctx).single_char_matches_key(
            normalize_lookup_key(split_syllables[static_cast<std::size_t>(n - b + k)].text),
            units[static_cast<std::size_t>(k)], strong);
      }
      if (matches && bonus > best) out = {trim(learned), bonus, true};
    }
    return out.found;
  }

  // A head of 2 to 5 syllables goes to the span solver first. Failing that, the fixed character
  // and the dictionary rows compete by weight, and the list is searched only when neither gave an
  // answer.
  bool resolve_head_word(std::int32_t c, TkxWordAnswer& out) {
    out = {};
    if (c >= 2 && c <= 5 && span(0, c, out)) return true;
    head_key = join_head_syllable_keys(c);
    if (c == 1) {
      const std::u16string fixed = head_function_char(lookup_mode(ctx), head_key);
      // 520 plus the learned bonus is what a dictionary row must exceed: without bonuses, 得 at 600
      // replaces 的, while 519 or 520 does not.
      if (!fixed.empty())
        out = {fixed, saturate_int32(static_cast<std::int64_t>(learned_query_choice_bonus(ctx, head_key, fixed)) + 520),
               true};
    }
    TkxCandidateList head_entries;
    if (!head_key.empty() && lookup_candidates_cached(ctx, head_key, head_entries))
      for (std::size_t i = 0; i < head_entries.size() && i < 8; ++i) {
        const TkxCandidate& row = head_entries[i];
        const std::u16string t = trim(row.text);
        if (!row.is_complete() || key_reading(ctx).count_text_units(t) != c) continue;
        const std::int64_t w = row_weight(row) + learned_query_choice_bonus(ctx, head_key, t);
        if (!out.found || w > out.score) out = {t, saturate_int32(w), true};
      }
    if (!out.found)
      for (const TkxCandidate& row : list) {
        const std::u16string t = trim(row.text);
        if (key_reading(ctx).count_text_units(t) != c) continue;
        // A partial row can be the head only if its comment names exactly the tail's syllables,
        // such as 洗 with the comment haoren for xihaoren. A complete row qualifies by its length
        // alone.
        if (!row.is_complete() && normalize_lookup_key(trim_view(row.comment)) != tail_key) continue;
        const std::int64_t w = static_cast<std::int64_t>(row.score) + learned_query_choice_bonus(ctx, head_key, t);
        if (!out.found || w > out.score) out = {t, saturate_int32(w), true};
      }
    return out.found;
  }

  // Returns an index, or -1 when no complete row of n units ends with the text; among equal scores
  // the earlier row wins.
  std::int32_t find_row_ending_with(const std::u16string& text) {
    std::int32_t best = -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const TkxCandidate& row = list[i];
      const std::u16string t = trim(row.text);
      if (!row.is_complete() || key_reading(ctx).count_text_units(t) != n || !text_ends_with(t, text)) continue;
      if (best < 0 || row.score > list[static_cast<std::size_t>(best)].score) best = static_cast<std::int32_t>(i);
    }
    return best;
  }
};

}  // namespace

std::u16string head_function_char(const TkxEngineConfig& mode, const std::u16string& syllable_key) {
  if (syllable_key == u"de") return u"的";
  if (syllable_key == u"yu") return mode.traditional_script() ? u"於" : u"于";
  if (syllable_key == u"zai") return u"在";
  if (syllable_key == u"shi") return u"是";
  if (syllable_key == u"ba") return u"把";
  return {};
}

bool text_ends_with(const std::u16string& text, const std::u16string& suffix) {
  // An empty suffix would otherwise match any text, and the length test keeps the subtraction
  // below from wrapping.
  if (text.empty() || suffix.empty() || text.size() < suffix.size()) return false;
  return same_text_ascii_ci(std::u16string_view(text).substr(text.size() - suffix.size()), suffix);
}

void promote_two_word_split_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (list.size() < 2 || n <= 2 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key)) return;
  TkxTwoWordSplitRun run{ctx, list, key_reading(ctx).split_syllables(normalize_lookup_key(ctx.lookup_key), false),
                         n,   {},   {}};
  // The helpers index the split by n, so a split of another size would be read past its end or
  // leave syllables out.
  if (static_cast<std::int32_t>(run.split_syllables.size()) != n) return;
  // The limit n - 1 leaves the head at least one syllable: n = 3 tries tails of 2 and 1, n = 6
  // tries 4 down to 1.
  for (std::int32_t b = std::min(n - 1, 4); b >= 1; --b) {
    TkxWordAnswer tail;
    if (!run.resolve_tail_word(b, tail)) continue;
    TkxWordAnswer head;
    if (run.resolve_head_word(n - b, head)) {
      const std::u16string reading = head.text + tail.text;
      // A listed row keeps its own score and source. A match at index 0 also ends the pass, so a
      // shorter tail cannot displace it.
      for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].is_complete() && same_text_ascii_ci(trim_view(list[i].text), reading)) {
          move_entry_to_front(list, i);
          return;
        }
      TkxCandidate c;
      c.text = reading;
      // The sum is formed in 64 bits and then saturated: a head of 520 and a tail of 700 give 520
      // + 700 + 960 = 2180.
      c.score = saturate_int32(static_cast<std::int64_t>(head.score) + tail.score + 960);
      c.source = cs_rule;
      // The row holds only the joined text, so the boundary between head and tail is recorded here
      // under that text.
      segment_path_memory(ctx).remember(reading, std::u16string(), head.text + kx_path_separator + tail.text, c.score);
      list.insert(list.begin(), c);
      return;
    }
    // A tail without a head can still pick out a listed row; if none ends with it, the loop goes
    // on to a shorter tail.
    const std::int32_t row = run.find_row_ending_with(tail.text);
    if (row >= 0) {
      move_entry_to_front(list, static_cast<std::size_t>(row));
      return;
    }
  }
}

}  // namespace kx
