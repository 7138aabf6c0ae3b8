/*
 * Checks both first-place passes on hand-made items, without an engine or a dictionary. A
 * TkxItemSpec names the few fields a case cares about, spec_item turns it into a sort item, the
 * pass edits the list in place and sort_item_texts reduces the result to an order that can be
 * compared. Thresholds are tested in pairs, one value on each side of the limit. The last test
 * runs both passes on one list, guard first, since the order decides the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/sorting/kx_sorting_sort_guards.h"

namespace kx {
namespace {

// The defaults describe an item the guard can work with: confidence 2 is the lowest rank at which
// a top may be challenged, and 96 is the margin the rank gaps in the cases are computed from.
struct TkxItemSpec {
  std::u16string text;
  TkxCandidateSource source = cs_rule;
  std::int32_t dict_weight = -1;  // -1: no dictionary weight
  std::int32_t score = 0;
  std::int32_t rank = 0;
  std::int32_t confidence = 2;
  std::int32_t path_confidence = 0;
  std::int32_t margin = 96;
  std::u16string comment = {};
};

// Derives the dependent fields, so a spec cannot contradict itself: an empty comment makes the
// item complete, a negative dict_weight means no dictionary weight and is stored as 0, and
// text_units is counted from the text. Flags such as is_full_query_exact_dict_text are not
// covered; a test sets them on the result.
TkxCandidateSortItem spec_item(const TkxItemSpec& s) {
  TkxCandidateSortItem i;
  i.candidate.text = s.text;
  i.candidate.comment = s.comment;
  i.candidate.source = s.source;
  i.candidate.has_dict_weight = s.dict_weight >= 0;
  i.candidate.dict_weight = s.dict_weight < 0 ? 0 : s.dict_weight;
  i.candidate.score = s.score;
  i.is_complete = s.comment.empty();
  i.rank_score = s.rank;
  i.confidence_rank = s.confidence;
  i.path_confidence_score = s.path_confidence;
  i.conservative_margin = s.margin;
  i.text_units = count_text_units(s.text);
  i.text_length = static_cast<std::int32_t>(s.text.size());
  return i;
}

std::vector<std::u16string> sort_item_texts(const TkxCandidateSortItems& items) {
  std::vector<std::u16string> out;
  for (const auto& i : items) out.push_back(i.candidate.text);
  return out;
}

// Only the syllable count is set; it decides which texts count as full length.
TkxCandidateSortState guard_state_for(std::int32_t syllables) {
  TkxCandidateSortState s;
  s.syllable_count = syllables;
  return s;
}

// Tops are weighted words of 3 characters on a 2-syllable key (so not plain
// full-length); challengers are weighted words too.
struct TkxGuardCase {
  const char* note;
  TkxCandidateSortItems items;
  std::vector<std::u16string> expected;
};

TEST(SortGuards, FrontRowGuardSwapsOnlyAQualifiedChallengerOfTheFirstFive) {
  // The fixed dictionary weight keeps these items from being plain full-length completes, which
  // the guard skips both as top and as challenger.
  const auto w = [](const char16_t* t, std::int32_t rank, std::int32_t conf, std::int32_t pc,
                    TkxCandidateSource src = cs_rule) {
    return spec_item(
        {.text = t, .source = src, .dict_weight = 500, .rank = rank, .confidence = conf, .path_confidence = pc});
  };
  // With both margins at 96, a gap of 1000 - 904 = 96 passes and 97 does not. A gain of 600 would
  // add 200 but is capped at 96, so the limit becomes 192, exactly 1000 - 808. In the row with
  // four items CCC wins although DDD has the higher rank score, because the search stops at the
  // first match.
  const std::vector<TkxGuardCase> cases = {
      {"a less confident challenger within the margin takes the top",
       {w(u"AAA", 1000, 3, 0), w(u"BBB", 904, 2, 0)},
       {u"BBB", u"AAA"}},
      {"outside the margin nothing moves", {w(u"AAA", 1000, 3, 0), w(u"BBB", 903, 2, 0)}, {u"AAA", u"BBB"}},
      {"a user top is never changed", {w(u"AAA", 1000, 3, 0, cs_user), w(u"BBB", 999, 0, 0)}, {u"AAA", u"BBB"}},
      {"a top of confidence rank 1 is kept", {w(u"AAA", 1000, 1, 0), w(u"BBB", 999, 0, 0)}, {u"AAA", u"BBB"}},
      {"equal confidence needs a path gain above 160",
       {w(u"AAA", 1000, 2, 0), w(u"BBB", 999, 2, 160)},
       {u"AAA", u"BBB"}},
      {"a gain of 200 widens the allowance by 66 (gap 162 passes)",
       {w(u"AAA", 1000, 2, 0), w(u"BBB", 838, 2, 200)},
       {u"BBB", u"AAA"}},
      {"a gain of 200 widens the allowance by 66 (gap 163 fails)",
       {w(u"AAA", 1000, 2, 0), w(u"BBB", 837, 2, 200)},
       {u"AAA", u"BBB"}},
      {"a gain of 288 or more adds the cap of 96", {w(u"AAA", 1000, 2, 0), w(u"BBB", 808, 2, 600)}, {u"BBB", u"AAA"}},
      {"the first qualifying challenger is exchanged, the rest keep their places",
       {w(u"AAA", 1000, 3, 0), w(u"BBB", 500, 3, 0), w(u"CCC", 990, 2, 0), w(u"DDD", 995, 2, 0)},
       {u"CCC", u"BBB", u"AAA", u"DDD"}},
      {"the sixth item is never considered",
       {w(u"AAA", 1000, 3, 0), w(u"BBB", 0, 3, 0), w(u"CCC", 0, 3, 0), w(u"DDD", 0, 3, 0), w(u"EEE", 0, 3, 0),
        w(u"FFF", 999, 0, 0)},
       {u"AAA", u"BBB", u"CCC", u"DDD", u"EEE", u"FFF"}},
  };
  for (const TkxGuardCase& row : cases) {
    // The pass changes its argument, so it works on a copy of the row.
    TkxCandidateSortItems items = row.items;
    apply_front_row_conservative_guard(guard_state_for(2), items);
    EXPECT_EQ(sort_item_texts(items), row.expected) << row.note;
  }
}

TEST(SortGuards, FrontRowGuardKeepsAWholeKeyDictionaryTopAgainstMultiSegmentChallengers) {
  // By rank gap and confidence alone the challenger would win, which leaves the whole-key rule as
  // the only thing that can hold the top.
  TkxCandidateSortItem top = spec_item({.text = u"AAA", .dict_weight = 1600, .rank = 1000, .confidence = 3});
  top.is_full_query_exact_dict_text = true;
  TkxCandidateSortItem challenger = spec_item({.text = u"BBB", .dict_weight = 500, .rank = 999, .confidence = 2});
  challenger.segment_path_count = 2;
  challenger.is_sentence_particle_tail_split = true;
  TkxCandidateSortItems items = {top, challenger};
  apply_front_row_conservative_guard(guard_state_for(2), items);
  EXPECT_EQ(sort_item_texts(items), (std::vector<std::u16string>{u"AAA", u"BBB"})) << "weight 1600 holds";
  items = {top, challenger};
  // 1599 is the highest weight at which the particle tail split is let through.
  items[0].candidate.dict_weight = 1599;
  apply_front_row_conservative_guard(guard_state_for(2), items);
  EXPECT_EQ(sort_item_texts(items), (std::vector<std::u16string>{u"BBB", u"AAA"}))
      << "a particle tail split below 1600 passes";
}

TEST(SortGuards, ScoreLeaderMovesTheHeaviestShortExactWordToTheFront) {
  // A score of 10 next to the dictionary weight shows that the weight is compared and the score
  // ignored.
  const auto dict = [](const char16_t* t, std::int32_t weight, std::int32_t rank = 0) {
    return spec_item({.text = t, .dict_weight = weight, .score = 10, .rank = rank});
  };
  // Has no dictionary weight, so its score counts: 200 + 1000 = 1200.
  const TkxCandidateSortItem user = spec_item({.text = u"UU", .source = cs_user, .score = 200});
  // The heaviest item here, but its comment makes it incomplete, so it must not lead.
  const TkxCandidateSortItem partial = spec_item({.text = u"P", .dict_weight = 5000, .comment = u"xx"});
  struct Row {
    const char* note;
    std::int32_t syllables;
    TkxCandidateSortItems items;
    std::vector<std::u16string> expected;
  };
  // Against a top of 500 the leader must exceed 500 + 96 = 596. Between two user words both sides
  // get the 1000, so 1900 beats 1200 + 96. In the row with equal weights the top is a partial, so
  // no lead is needed and only the rank score chooses between the two words.
  const std::vector<Row> cases = {
      {"a user word (200 + 1000) passes a top of weight 500",
       2,
       {dict(u"AA", 500), partial, user},
       {u"UU", u"AA", u"P"}},
      {"weight 596 is within 96 of 500: nothing moves",
       2,
       {dict(u"AA", 500), partial, dict(u"BB", 596)},
       {u"AA", u"P", u"BB"}},
      {"weight 597 moves, the rows before it shift down",
       2,
       {dict(u"AA", 500), partial, dict(u"BB", 597)},
       {u"BB", u"AA", u"P"}},
      {"a user top stays against a heavier dictionary word", 2, {user, dict(u"BB", 5000)}, {u"UU", u"BB"}},
      {"a user leader replaces a user top",
       2,
       {user, spec_item({.text = u"VV", .source = cs_user, .score = 900})},
       {u"VV", u"UU"}},
      {"equal weights: the higher rank score leads",
       3,
       {partial, dict(u"AAA", 700, 1), dict(u"BBB", 700, 2)},
       {u"BBB", u"P", u"AAA"}},
      {"one syllable: nothing",
       1,
       {spec_item({.text = u"A", .score = 1}), spec_item({.text = u"B", .dict_weight = 9000})},
       {u"A", u"B"}},
      {"four syllables: nothing", 4, {dict(u"AAAA", 1), dict(u"BBBB", 9000)}, {u"AAAA", u"BBBB"}},
  };
  for (const Row& row : cases) {
    TkxCandidateSortItems items = row.items;
    promote_short_exact_complete_score_leader(guard_state_for(row.syllables), items);
    EXPECT_EQ(sort_item_texts(items), row.expected) << row.note;
  }
}

TEST(SortGuards, ThePromotionMayReplaceTheChallengerTheGuardSwappedIn) {
  // Two-syllable key: the top is a three-character weighted word, the
  // challenger a weighted 3-character word, the leader a short exact word.
  TkxCandidateSortItems items = {
      spec_item({.text = u"AAA", .dict_weight = 100, .rank = 1000, .confidence = 3}),
      spec_item({.text = u"BBB", .dict_weight = 100, .rank = 990, .confidence = 2}),
      spec_item({.text = u"CC", .dict_weight = 800, .rank = 10, .confidence = 5}),
  };
  // On a two-syllable key only CC is a short exact word. The guard cannot pick it, because its
  // confidence of 5 is above the top's 3, but it accepts BBB with a rank gap of 10.
  const TkxCandidateSortState s = guard_state_for(2);
  apply_front_row_conservative_guard(s, items);
  EXPECT_EQ(sort_item_texts(items), (std::vector<std::u16string>{u"BBB", u"AAA", u"CC"}));
  // BBB has three characters and so is no short exact word; CC passes it without the 96 check and
  // pushes both others down one place.
  promote_short_exact_complete_score_leader(s, items);
  EXPECT_EQ(sort_item_texts(items), (std::vector<std::u16string>{u"CC", u"BBB", u"AAA"}));
}

}  // namespace
}  // namespace kx
