/*
 * Checks the candidate sort at three depths. Hand-made items go straight to the comparer, where
 * tables of pairs name the item that must win and, in one test, the rule that must decide. Small
 * lists then go through the item builder to check flags, rank adjustments and the preferred kind
 * it leaves in the state. Whole lists finally go through sort_candidates, which must reorder rows
 * unchanged and carry the engine's segment paths along. The last two need a lookup fixture whose
 * set_up has run for a key, with settings such as the script variant changed before it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/kx_engine_state.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/sorting/kx_sorting_candidate_sort.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;
using testing::word;

// A hand-made item for the comparer: complete unless a comment is given.
TkxCandidateSortItem item(const std::u16string& text, std::int32_t rank, std::int32_t confidence = 2,
                          std::int32_t margin = 140, const std::u16string& comment = {}) {
  TkxCandidateSortItem i;
  i.candidate = word(text, rank, comment);
  // The flag is filled here because the comparer reads it instead of the comment. A test that
  // changes the comment later must change this too.
  i.is_complete = comment.empty();
  // The rank is written directly, so comparer tests depend neither on the scoring formula nor on
  // the list-wide adjustments.
  i.rank_score = rank;
  i.confidence_rank = confidence;
  i.conservative_margin = margin;
  // Items start with the same source rank, so the source can break a tie only where a test changes
  // it.
  i.source_rank = 1;
  // Both lengths come from the text given here. Tests that later replace candidate.text use a
  // replacement of the same length, which keeps these counts true.
  i.text_units = count_text_units(text);
  i.text_length = static_cast<std::int32_t>(text.size());
  return i;
}

// Intent layers are on from three syllables: state_for(2) leaves them off, state_for(3) turns them
// on. The preferred kind stays 0 and both phrase flags stay false until a test sets them.
TkxCandidateSortState state_for(std::int32_t syllables) {
  TkxCandidateSortState s;
  s.syllable_count = syllables;
  s.use_intent_layers = syllables >= 3;
  return s;
}

// Most rows give the expected winner the lower rank score, so that a pass cannot come from the
// rank alone. The loop at the end runs each pair in both argument orders and each item against
// itself.
TEST(CandidateSort, ComparerRulesDecidePairsInBothArgumentOrders) {
  struct Row {
    const char* note;
    TkxCandidateSortState state;
    TkxCandidateSortItem first;  // the item that must go first
    TkxCandidateSortItem second;
  };
  std::vector<Row> cases;
  {
    TkxCandidateSortItem fixed = item(u"\u7684", 0);
    fixed.is_fixed_top_candidate = true;
    cases.push_back({"the fixed top goes first whatever the rank", state_for(1), fixed, item(u"\u5f97", 9000)});
  }
  {
    TkxCandidateSortItem a = item(u"AA", 0);
    // The scores differ by 164 - 100 = 64 and the segments are 1 against 2, which together
    // outweigh a rank of 0 against 5000.
    a.candidate.score = 164;
    a.segment_path_count = 1;
    TkxCandidateSortItem b = item(u"BB", 5000);
    b.candidate.score = 100;
    b.segment_path_count = 2;
    cases.push_back({"plain full-length: 64 points more score and fewer segments", state_for(2), a, b});
    // The row above holds its own copy of the item, so changing the score here affects only the
    // next row. Now 163 - 100 = 63 misses the threshold and rank 5000 wins.
    a.candidate.score = 163;
    cases.push_back({"plain full-length: 63 points apart falls to rank score", state_for(2), b, a});
  }
  {
    // The gap of 150 is wider than both margins of 140, so the higher rank wins although the other
    // item has the better confidence, 1 against 2.
    TkxCandidateSortItem a = item(u"AA", 150, 2, 140);
    TkxCandidateSortItem b = item(u"BB", 0, 1, 140);
    cases.push_back({"150 apart with margins of 140: rank score decides", state_for(2), a, b});
    // One margin of 280 is enough to make the same gap of 150 count as close. Confidence then
    // decides, and the lower number goes first.
    b.conservative_margin = 280;
    cases.push_back({"150 apart with a runtime chain margin of 280: confidence decides", state_for(2), b, a});
  }
  {
    // The rank gap of 100 lies inside the margin of 140 and the confidences are equal, so the
    // comparison gets as far as path confidence, 120 against 0.
    TkxCandidateSortItem a = item(u"AA", 0);
    a.path_confidence_score = 120;
    const TkxCandidateSortItem b = item(u"BB", 100);
    cases.push_back({"close rank scores: a path confidence 120 higher goes first", state_for(2), a, b});
  }
  {
    // The two particle texts differ only in case, ABC and abc, and must still be recognised as the
    // same text.
    TkxCandidateSortItem full = item(u"ABC", 3000);
    full.short_particle_complete_text = u"ABC";
    TkxCandidateSortItem partial = item(u"AB", 9000, 2, 140, u"le");
    partial.short_particle_partial_complete_text = u"abc";
    cases.push_back({"a short text before the partial it completes with a particle", state_for(3), full, partial});
  }
  {
    // The partial has both the higher rank and the better confidence, 0 against 2, so only the
    // exact-word flag can put this item first.
    TkxCandidateSortItem exact = item(u"AB", 0);
    exact.is_full_query_exact_dict_text = true;
    cases.push_back(
        {"an exact word of the whole key before a partial", state_for(2), exact, item(u"A", 9000, 0, 140, u"b")});
  }
  {
    TkxCandidateSortItem user = item(u"AB", 0);
    user.candidate.source = cs_user;
    user.source_rank = 0;
    cases.push_back({"a complete user word before a rule word", state_for(2), user, item(u"CD", 9000)});
    // The same user word now carries the chain flag and the state reports competing exact phrases.
    // It loses its precedence, and rank 9000 beats 0.
    user.is_problematic_single_char_chain = true;
    TkxCandidateSortState competing = state_for(2);
    competing.has_competing_exact_phrase = true;
    cases.push_back(
        {"...but not a problematic chain against competing exact phrases", competing, item(u"CD", 9000), user});
  }
  {
    TkxCandidateSortState s = state_for(3);
    s.preferred_three_syllable_partial_kind = 1;
    TkxCandidateSortItem one = item(u"A", 0, 2, 140, u"bc");
    one.is_one_plus_two_partial = true;
    TkxCandidateSortItem two = item(u"AB", 5000, 2, 140, u"c");
    two.is_two_plus_one_partial = true;
    cases.push_back({"preferred kind 1: a one-plus-two partial first", s, one, two});
    // Both items are now of the preferred kind, so that preference cancels out. A rank lead of 24
    // is still too small and layer 7 goes before 9; a lead of 25 is enough and overrides the
    // layer.
    one.layer = 7;
    TkxCandidateSortItem other = one;
    other.candidate.text = u"B";
    other.layer = 9;
    other.rank_score = 24;
    cases.push_back({"two one-plus-two partials: 24 apart is no lead, the layer decides", s, one, other});
    other.rank_score = 25;
    cases.push_back({"two one-plus-two partials: more than 24 apart leads", s, other, one});
  }
  {
    TkxCandidateSortState s = state_for(3);
    // Layer 0 beats layer 1 despite 0 against 9000 in rank; state_for(3) has turned the layers on.
    TkxCandidateSortItem low = item(u"A", 0, 2, 140);
    low.layer = 0;
    TkxCandidateSortItem high = item(u"B", 9000, 2, 140);
    high.layer = 1;
    cases.push_back({"three syllables: the lower layer first", s, low, high});
  }
  {
    // By raw code units "AC" would come first, since 'A' is 0x41 and 'a' is 0x61. Ignoring case, b
    // comes before c and "ab" wins.
    const TkxCandidateSortItem a = item(u"ab", 10);
    const TkxCandidateSortItem b = item(u"AC", 10);
    cases.push_back({"equal in every rule: the text ignoring case", state_for(2), a, b});
  }
  for (const Row& row : cases) {
    EXPECT_LT(compare_sort_items(row.state, row.first, row.second), 0) << row.note;
    // The swapped call catches a rule that looks at one argument only, and the self-comparisons
    // catch a rule that puts an item before itself.
    EXPECT_GT(compare_sort_items(row.state, row.second, row.first), 0) << row.note;
    EXPECT_EQ(compare_sort_items(row.state, row.first, row.first), 0) << row.note;
    EXPECT_EQ(compare_sort_items(row.state, row.second, row.second), 0) << row.note;
  }
}

// A pair of items and the comparer's rule that must put the first before
// the second.
struct SortRulePair {
  // Compared as a whole string with the name in the rule table, so renaming a rule there means
  // changing the text here as well.
  std::string rule;
  TkxCandidateSortState state;
  TkxCandidateSortItem first;
  TkxCandidateSortItem second;
};

// Uses the same confidence 2 and margin 140 as the defaults of item(), so a partial and a complete
// item tie on both unless a row changes them.
TkxCandidateSortItem sort_partial(const std::u16string& text, std::int32_t rank, const std::u16string& comment) {
  return item(text, rank, 2, 140, comment);
}

// Takes the state by value and returns the changed copy, which lets a row adjust one field inside
// its braces without a named variable.
template <class Change>
TkxCandidateSortState with_state(TkxCandidateSortState s, Change change) {
  change(s);
  return s;
}

// The pairs of rules 1 to 8.
std::vector<SortRulePair> head_rule_pairs() {
  // A pair must slip past the rules before its own, because the first rule that separates two
  // items decides. Adding a flag to an item here can therefore move the decision to an earlier
  // rule.
  std::vector<SortRulePair> rows;
  {
    TkxCandidateSortItem a = item(u"A", 0);
    a.is_fixed_top_candidate = true;
    rows.push_back({"1 fixed top", state_for(1), a, item(u"B", 9000)});
  }
  {
    TkxCandidateSortItem full = item(u"ABC", 0);
    full.short_particle_complete_text = u"ABC";
    TkxCandidateSortItem p = sort_partial(u"AB", 9000, u"le");
    p.short_particle_partial_complete_text = u"abc";
    rows.push_back({"2 short complete text before its particle partial", state_for(3), full, p});
  }
  {
    TkxCandidateSortItem a = item(u"AA", 0);
    a.candidate.score = 164;
    a.segment_path_count = 1;
    TkxCandidateSortItem b = item(u"BB", 5000);
    b.candidate.score = 100;
    b.segment_path_count = 2;
    rows.push_back({"3 plain full length: higher score with fewer segments", state_for(2), a, b});
  }
  {
    // The supported head phrase is used twice: against a two-plus-one partial rule 4a decides,
    // against a full-length text 4c does.
    TkxCandidateSortItem a = sort_partial(u"A", 0, u"bc");
    a.is_supported_head_phrase_partial = true;
    TkxCandidateSortItem b = sort_partial(u"AB", 9000, u"c");
    b.is_two_plus_one_partial = true;
    rows.push_back({"4a supported head phrase before a two-plus-one partial", state_for(3), a, b});
    TkxCandidateSortItem full = item(u"ABC", 9000);
    rows.push_back({"4c supported head phrase before a plain full-length text", state_for(3), a, full});
    TkxCandidateSortItem weighted = sort_partial(u"AB", 0, u"c");
    weighted.is_two_plus_one_partial = true;
    weighted.is_weighted_partial_phrase = true;
    rows.push_back({"4d weighted two-plus-one before a plain full-length text", state_for(3), weighted, full});
    // Against the same weighted partial, a dictionary weight and two path segments on the
    // full-length text move the decision from 4d to 4e.
    TkxCandidateSortItem path = item(u"ABC", 9000);
    path.candidate.has_dict_weight = true;
    path.segment_path_count = 2;
    rows.push_back({"4e weighted two-plus-one before a plain full path", state_for(3), weighted, path});
  }
  {
    TkxCandidateSortItem a = sort_partial(u"A", 0, u"bc");
    a.is_base_exact_prefix_partial = true;
    TkxCandidateSortItem b = sort_partial(u"B", 9000, u"ac");
    b.is_user_prefix_partial = true;
    rows.push_back({"4b base exact prefix before a user prefix", state_for(3), a, b});
  }
  {
    // The opponent picks the rule for this exact word: a partial is settled by 5a, another
    // full-length text by 5d.
    TkxCandidateSortItem exact = item(u"AB", 0);
    exact.is_full_query_exact_dict_text = true;
    rows.push_back(
        {"5a exact word of the whole key before a partial", state_for(2), exact, sort_partial(u"A", 9000, u"b")});
    rows.push_back(
        {"5d exact word of the whole key before another full-length text", state_for(2), exact, item(u"CD", 9000)});
    // Serves rules 5b and 6. The first needs a user word of low score as opponent; the second
    // needs a plain text and the state's competing-phrase flag.
    TkxCandidateSortItem dict = item(u"AB", 0);
    dict.candidate.has_dict_weight = true;
    TkxCandidateSortItem weak_user = item(u"CD", 9000);
    weak_user.candidate.source = cs_user;
    weak_user.candidate.score = 8;
    rows.push_back({"5b dictionary word of the whole key before a weak user word", state_for(2), dict, weak_user});
    TkxCandidateSortItem user = item(u"AB", 0);
    // Only the candidate's source changes; source_rank stays 1 on both sides, so rule 19 could not
    // explain the result.
    user.candidate.source = cs_user;
    rows.push_back({"5c complete user word before a complete other word", state_for(2), user, item(u"CD", 9000)});
    rows.push_back({"6 dictionary word of the whole key before a plain multi-character text",
                    with_state(state_for(2), [](TkxCandidateSortState& s) { s.has_competing_exact_phrase = true; }),
                    dict, item(u"CD", 9000)});
  }
  {
    TkxCandidateSortItem strong_full = item(u"ABCD", 0);
    strong_full.is_weighted_complete_phrase = true;
    rows.push_back({"7a strong full-length text", state_for(4), strong_full, item(u"EFGH", 9000)});
    // Of four syllables the first partial leaves two, so its head covers two; the second leaves
    // three, so its head covers one.
    TkxCandidateSortItem long_head = sort_partial(u"AB", 0, u"cd");
    long_head.partial_comment_syllables = 2;
    TkxCandidateSortItem short_head = sort_partial(u"A", 9000, u"bcd");
    short_head.partial_comment_syllables = 3;
    rows.push_back({"7b long-headed partial before a one-character head", state_for(4), long_head, short_head});
  }
  {
    TkxCandidateSortItem weighted = item(u"AB", 0);
    weighted.is_weighted_complete_phrase = true;
    TkxCandidateSortItem chain = item(u"CD", 9000);
    chain.is_problematic_single_char_chain = true;
    rows.push_back({"8 weighted phrase before a problematic single-character chain",
                    with_state(state_for(2), [](TkxCandidateSortState& s) { s.has_weighted_complete_phrase = true; }),
                    weighted, chain});
    // Placed among the head rules because it reuses the chain item. Here the state reports no
    // weighted phrase, so rule 8 does not settle the pair and it falls through to 14.
    rows.push_back({"14 problematic chain below another multi-character text", state_for(1), item(u"AB", 0), chain});
  }
  return rows;
}

// The pairs of rules 9 to 21.
std::vector<SortRulePair> tail_rule_pairs() {
  std::vector<SortRulePair> rows;
  {
    TkxCandidateSortItem context_choice = item(u"AB", 0);
    context_choice.is_latest_context_query_choice = true;
    rows.push_back({"9a latest choice in this context", state_for(2), context_choice, item(u"CD", 9000)});
    TkxCandidateSortItem choice = item(u"AB", 0);
    choice.is_latest_query_choice = true;
    rows.push_back({"9b latest choice", state_for(2), choice, item(u"CD", 9000)});
    TkxCandidateSortItem prioritized = item(u"AB", 0);
    prioritized.is_prioritized_user_phrase = true;
    rows.push_back({"10 prioritized user phrase", state_for(2), prioritized, item(u"CD", 9000)});
  }
  {
    // Here the expected winner also has the higher rank, 80 against 0, so the sign of the
    // comparison proves little. The check on the rule's name is what ties the result to rule 11.
    TkxCandidateSortItem demonstrative = sort_partial(u"A", 80, u"b");
    demonstrative.is_demonstrative_head_friendly_partial = true;
    TkxCandidateSortItem weighted = item(u"CD", 0);
    weighted.is_weighted_complete_phrase = true;
    rows.push_back({"11 demonstrative plus measure partial", state_for(2), demonstrative, weighted});
  }
  {
    TkxCandidateSortItem one = sort_partial(u"A", 0, u"bc");
    one.is_one_plus_two_partial = true;
    TkxCandidateSortItem two = sort_partial(u"AB", 5000, u"c");
    two.is_two_plus_one_partial = true;
    rows.push_back(
        {"12a preferred one-plus-two partial",
         with_state(state_for(3), [](TkxCandidateSortState& s) { s.preferred_three_syllable_partial_kind = 1; }), one,
         two});
    // The ranks are swapped for the mirrored case, so the preferred two-plus-one partial again
    // wins against a rank of 5000. The 12a row keeps its own copies.
    two.rank_score = 0;
    one.rank_score = 5000;
    rows.push_back(
        {"12b preferred two-plus-one partial",
         with_state(state_for(3), [](TkxCandidateSortState& s) { s.preferred_three_syllable_partial_kind = 2; }), two,
         one});
    // The preferred kind stays 0 here, which leaves the decision to the anchor flag instead of 12a
    // or 12b.
    TkxCandidateSortItem anchor = sort_partial(u"A", 0, u"bc");
    anchor.is_boundary_anchor_partial = true;
    rows.push_back({"12c boundary anchor partial", state_for(3), anchor, sort_partial(u"B", 9000, u"ac")});
  }
  {
    // One syllable and one character bring a complete user word to rule 13; the two-syllable pair
    // among the head rules is settled by 5c.
    TkxCandidateSortItem user = item(u"A", 0);
    user.candidate.source = cs_user;
    rows.push_back({"13 complete user word", state_for(1), user, item(u"B", 9000)});
  }
  {
    TkxCandidateSortItem low = item(u"A", 0);
    TkxCandidateSortItem high = item(u"B", 9000);
    high.layer = 1;
    rows.push_back({"15 lower coverage layer", state_for(3), low, high});
  }
  {
    // The gap is 150 in both rows that use this item. Against a margin of 280 it is close and
    // confidence decides (rule 16); against 140 it is not, and rank decides (rule 18).
    TkxCandidateSortItem a = item(u"AA", 150, 2, 140);
    TkxCandidateSortItem b = item(u"BB", 0, 1, 280);
    rows.push_back({"16 close rank scores: better confidence", state_for(2), b, a});
    rows.push_back({"18 higher rank score", state_for(2), a, item(u"BB", 0, 1, 140)});
    TkxCandidateSortItem path = item(u"AA", 0);
    path.path_confidence_score = 120;
    rows.push_back({"17 close rank scores: path confidence 120 higher", state_for(2), path, item(u"BB", 100)});
  }
  {
    // The last three rows keep both ranks at 10, since a difference in rank, path confidence or
    // confidence would be settled before source, length and text are reached.
    TkxCandidateSortItem better = item(u"AA", 10);
    better.source_rank = 0;
    rows.push_back({"19 better source", state_for(2), better, item(u"BB", 10)});
    rows.push_back({"20 shorter text", state_for(2), item(u"AB", 10), item(u"ABC", 10)});
    rows.push_back({"21 text ignoring ASCII case", state_for(2), item(u"ab", 10), item(u"AC", 10)});
  }
  return rows;
}

// Works in both directions: each pair must be decided by the rule it names, and each rule in the
// table must have a pair. A new rule without a row here fails the test.
TEST(CandidateSort, EachComparerRuleDecidesAPairOfItsOwn) {
  std::vector<SortRulePair> rows = head_rule_pairs();
  for (SortRulePair& row : tail_rule_pairs()) rows.push_back(std::move(row));
  for (const SortRulePair& row : rows) {
    const char* rule = deciding_candidate_sort_rule(row.state, row.first, row.second);
    // A null name becomes "none" first, because building a std::string from a null pointer is
    // undefined. An undecided pair then shows up as an ordinary mismatch.
    EXPECT_EQ(rule == nullptr ? std::string("none") : std::string(rule), row.rule);
    EXPECT_LT(compare_sort_items(row.state, row.first, row.second), 0) << row.rule;
    EXPECT_GT(compare_sort_items(row.state, row.second, row.first), 0) << row.rule;
  }
  for (const TkxCandidateSortRule& rule : candidate_sort_rules())
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const SortRulePair& row) { return row.rule == rule.name; }))
        << "no pair for " << rule.name;
}

// An item with both flags fits both sides of rule 8, so the rule would put it before itself. A
// rule that holds in both directions must be passed over, and a later one decides.
TEST(CandidateSort, AnItemThatIsBothWeightedPhraseAndProblematicChainIsNeverBeforeItself) {
  TkxCandidateSortState s = state_for(2);
  s.has_weighted_complete_phrase = true;
  TkxCandidateSortItem a = item(u"AB", 100);
  a.is_weighted_complete_phrase = true;
  a.is_problematic_single_char_chain = true;
  // Copied after both flags are set, so rule 8 holds both ways between a and b and cancels out;
  // rank 200 then beats 100.
  TkxCandidateSortItem b = a;
  b.candidate.text = u"CD";
  b.rank_score = 200;
  EXPECT_EQ(compare_sort_items(s, a, a), 0);
  EXPECT_GT(compare_sort_items(s, a, b), 0) << "the pair falls to the rank score";
  EXPECT_LT(compare_sort_items(s, b, a), 0);
  // Only the weighted flag is set here, so rule 8 holds in one direction and rank 0 still goes
  // before 100.
  TkxCandidateSortItem c = item(u"EF", 0);
  c.is_weighted_complete_phrase = true;
  EXPECT_LT(compare_sort_items(s, c, a), 0) << "a weighted phrase before a problematic chain";
  EXPECT_GT(compare_sort_items(s, a, c), 0);
  // A result of 0 does not mean identical items: these two differ in case and still tie in each
  // rule.
  TkxCandidateSortItem same = item(u"ab", 10);
  TkxCandidateSortItem same_upper = item(u"AB", 10);
  EXPECT_EQ(compare_sort_items(s, same, same_upper), 0) << "texts equal ignoring case";
}

TEST(CandidateSort, OrderingEndsOnACycleAndKeepsEveryItem) {
  // Close rank scores order by confidence, far ones by rank score:
  // A before B, B before C, C before A.
  const TkxCandidateSortState s = state_for(2);
  // With margins of 140, A to B and B to C are 130 apart and ordered by confidence, 0 before 1
  // before 2. C and A are 260 apart, so rank puts C before A and closes the cycle.
  TkxCandidateSortItems items = {item(u"C", 260, 2), item(u"A", 0, 0), item(u"B", 130, 1)};
  // These assertions confirm that the cycle exists. Without them a change to the windows could
  // leave the test passing on an ordinary list.
  ASSERT_LT(compare_sort_items(s, items[1], items[2]), 0);
  ASSERT_LT(compare_sort_items(s, items[2], items[0]), 0);
  ASSERT_LT(compare_sort_items(s, items[0], items[1]), 0);
  order_sort_items(s, items);
  std::vector<std::u16string> texts;
  for (const auto& i : items) texts.push_back(i.candidate.text);
  // No order is right for a cycle, so the texts are sorted before the check, which asks only that
  // no item is lost or duplicated.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"A", u"B", u"C"}));
}

TEST(CandidateSort, ListsOfNoneOrOneCandidateStayAndTouchNoCache) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"zhongguo");
  // Sizes are taken after set_up, so entries made by preparing the key do not count against the
  // sort.
  const std::size_t lookups = f.e().lookup_caches.m_build_lookup_cache.size();
  const std::size_t features = f.e().lookup_caches.m_lookup_display_feature_cache.size();
  for (TkxCandidateList list : {TkxCandidateList{}, TkxCandidateList{word(u"\u4e2d\u56fd", 5)}}) {
    const TkxCandidateList before = list;
    sort_candidates(ctx, list);
    EXPECT_TRUE(testing::same_candidate_rows(list, before));
  }
  EXPECT_EQ(f.e().lookup_caches.m_build_lookup_cache.size(), lookups);
  EXPECT_EQ(f.e().lookup_caches.m_lookup_display_feature_cache.size(), features);
}

TEST(CandidateSort, SortsWholeListsByTheirRules) {
  using Row = testing::TkxListCase;
  // In the first row the fixed top wins with 10 against 900 and 800. In the third, four characters
  // for a two-syllable key sink below the two-character word despite 5000 against 900.
  const std::vector<Row> cases = {
      {"the fixed top of de stands first",
       u"de",
       {word(u"\u5f97", 900, {}, 900, cs_rule), word(u"\u5730", 800, {}, 800, cs_rule), word(u"\u7684", 10)},
       {u"\u7684", u"\u5f97", u"\u5730"}},
      {"higher rank score first, rows keep their fields",
       u"zhongguo",
       {word(u"\u949f", 10, u"guo"), word(u"\u4e2d\u56fd", 900, {}, 900, cs_rule)},
       {u"\u4e2d\u56fd", u"\u949f"}},
      {"a text longer than a full-pinyin key sinks below the key's own",
       u"zhongguo",
       {word(u"\u4e2d\u56fd\u4eba\u6c11", 5000, {}, 5000, cs_rule), word(u"\u4e2d\u56fd", 900, {}, 900, cs_rule)},
       {u"\u4e2d\u56fd", u"\u4e2d\u56fd\u4eba\u6c11"}},
  };
  for (const Row& row : cases) {
    // A new fixture for each row keeps caches and remembered paths of one key from reaching the
    // next.
    TkxLookupFixture f(false);
    TkxCandidateBuildContext& ctx = f.set_up(row.key);
    TkxCandidateList list = row.incoming;
    sort_candidates(ctx, list);
    EXPECT_EQ(candidate_texts(list), row.expected) << row.note;
    for (const TkxCandidate& c : list) {
      // Finding a row by its text works because no list in the table repeats one. Comparing whole
      // rows shows that rank adjustments stay in the sort items and do not leak into the
      // candidates.
      const auto it = std::find_if(row.incoming.begin(), row.incoming.end(),
                                   [&](const TkxCandidate& x) { return x.text == c.text; });
      ASSERT_NE(it, row.incoming.end());
      EXPECT_TRUE(testing::same_candidate_rows({c}, {*it})) << row.note;
    }
  }
}

TEST(CandidateSort, OverlongCompleteLosesRankAndItsChoiceFlags) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"woxihuan");
  // The lengths below mean something only if the key splits into three syllables, so the test
  // stops here if it does not.
  ASSERT_EQ(f.e().last_lookup.m_last_lookup_syllable_count, 3);
  // Five characters exceed the three syllables; the other candidate has exactly three. Score and
  // source are the same, so the length accounts for the lost rank and the cleared flag.
  const TkxCandidate five = word(u"\u6211\u559c\u6b22\u4f60\u5440", 100, {}, -1, cs_user);
  const TkxCandidate three = word(u"\u6211\u559c\u6b22", 100, {}, -1, cs_user);
  TkxCandidateSortState state;
  const TkxCandidateSortItems items = build_candidate_sort_items(ctx, {five, three}, state);
  // The expected value is relative to candidate_rank_score, so the test pins the deduction and not
  // the base formula.
  EXPECT_EQ(items[0].rank_score, candidate_rank_score(f.e(), five) - 5560);
  EXPECT_FALSE(items[0].is_prioritized_user_phrase);
  EXPECT_EQ(items[1].rank_score, candidate_rank_score(f.e(), three));
  EXPECT_TRUE(items[1].is_prioritized_user_phrase);
}

TEST(CandidateSort, PreferredKindOnePenalisesWeightedTwoPlusOnePartialsUnlessAWholePhraseStartsWithThem) {
  const std::u16string head = u"\u559c\u6b22";  // 喜欢
  for (const bool with_phrase : {false, true}) {
    TkxLookupFixture f(false);
    TkxCandidateBuildContext& ctx = f.set_up(u"xihuanni");
    ASSERT_EQ(f.e().last_lookup.m_last_lookup_syllable_count, 3);
    // Set by hand after set_up so that the preference does not depend on the lookup. The builder
    // must pass it on to the state.
    f.e().last_lookup.m_last_three_syllable_partial_preference_kind = 1;
    const TkxCandidate partial = word(head, 500, u"ni", 500, cs_rule);
    // The first partial has two characters with one syllable left, the second one character with
    // two left, which gives one partial of each kind.
    TkxCandidateList list = {partial, word(u"\u7199", 300, u"huanni")};
    // The phrase starts with the partial's text and turns the deduction of 6000 into a gain of
    // 420. It is appended last so that the indices 0 and 1 below keep their meaning.
    if (with_phrase) list.push_back(word(head + u"\u4f60", 900, {}, 900, cs_rule));
    TkxCandidateSortState state;
    const TkxCandidateSortItems items = build_candidate_sort_items(ctx, list, state);
    EXPECT_EQ(state.preferred_three_syllable_partial_kind, 1);
    EXPECT_TRUE(items[0].is_two_plus_one_partial);
    EXPECT_TRUE(items[1].is_one_plus_two_partial);
    const std::int32_t base = candidate_rank_score(f.e(), partial);
    EXPECT_EQ(items[0].is_complete_phrase_prefix_partial, with_phrase);
    EXPECT_EQ(items[0].rank_score, with_phrase ? base + 420 : base - 6000);
  }
}

TEST(CandidateSort, BoundaryAnchoredPartialsTakeTheirKindFromTheRememberedScore) {
  struct Row {
    std::int32_t path_score;
    bool anchor, one_plus_two, two_plus_one;
    std::int32_t kind;
  };
  // From 1000000 upwards the score marks an anchor, and 999999 just misses it. Above that, 10005
  // gives kind 1 and 20005 gives kind 2, while 30000 leaves an anchor without a kind.
  const std::vector<Row> cases = {
      {1000000 + 10000 + 5, true, true, false, 1},
      {1000000 + 20000 + 5, true, false, true, 2},
      {1000000 + 30000, true, false, false, 0},
      {999999, false, false, false, 0},
  };
  for (const Row& row : cases) {
    TkxLookupFixture f(false);
    TkxCandidateBuildContext& ctx = f.set_up(u"zhongguorenmin");
    // The partial covers two of four syllables, so its shape is neither one-plus-two nor
    // two-plus-one. Either flag must therefore come from the remembered score.
    const TkxCandidate partial = word(u"\u4e2d\u56fd", 100, u"renmin");
    // Remembered under the candidate's own text and comment, and before the items are built,
    // because the builder looks it up there.
    remember_candidate_path_score(f.e(), partial.text, partial.comment, row.path_score);
    TkxCandidateSortState state;
    const TkxCandidateSortItems items =
        build_candidate_sort_items(ctx, {partial, word(u"\u949f", 1, u"guorenmin")}, state);
    EXPECT_EQ(items[0].is_boundary_anchor_partial, row.anchor) << row.path_score;
    EXPECT_EQ(items[0].is_one_plus_two_partial, row.one_plus_two) << row.path_score;
    EXPECT_EQ(items[0].is_two_plus_one_partial, row.two_plus_one) << row.path_score;
    EXPECT_EQ(state.preferred_three_syllable_partial_kind, row.kind) << row.path_score;
  }
}

TEST(CandidateSort, ParticleTailSplitFollowsTheScriptVariant) {
  const std::u16string sep(1, u'\u0003');
  struct Row {
    TkxDictionaryVariant variant;
    std::u16string particle;
    bool split;
  };
  // Both scripts are tried with the other script's form as well, so a test that accepted either
  // form of a particle would fail.
  const std::vector<Row> cases = {
      {dv_simplified, u"\u7740", true},                                                                           // 着
      {dv_simplified, u"\u8457", false},                                                                          // 著
      {dv_traditional, u"\u8457", true},  {dv_traditional, u"\u7740", false}, {dv_traditional, u"\u904e", true},  // 過
      {dv_traditional, u"\u8fc7", false},                                                                         // 过
  };
  for (const Row& row : cases) {
    TkxLookupFixture f(false);
    f.e().settings.m_config.dictionary_variant = row.variant;
    TkxCandidateBuildContext& ctx = f.set_up(u"kanshuzhe");
    const TkxCandidate c = word(u"\u770b\u4e66" + row.particle, 100);
    // The separator marks the particle as a segment of its own at the end of the path, which is
    // the split being tested.
    remember_candidate_segment_path(f.e(), c.text, c.comment, u"\u770b\u4e66" + sep + row.particle, 100);
    TkxCandidateSortState state;
    const TkxCandidateSortItems items = build_candidate_sort_items(ctx, {c, word(u"X", 1, u"zhe")}, state);
    EXPECT_EQ(items[0].is_sentence_particle_tail_split, row.split) << u8(row.particle);
  }
}

TEST(CandidateSort, SortingTheEnginesListMovesEachRowsSegmentPath) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"zhongguo");
  TkxEngineState& e = f.e();
  const TkxCandidateList rows = {word(u"\u949f", 10, u"guo"), word(u"\u79cd\u679c", 50),
                                 word(u"\u4e2d\u56fd", 900, {}, 900, cs_rule)};
  // Each label belongs to the row at the same index, so a path that stays behind when its row
  // moves is visible.
  const TkxStringArray paths = {u"path-zhong", u"path-zhongguo-plain", u"path-zhongguo"};
  const auto path_of = [&](const TkxCandidate& c) {
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].text == c.text) return paths[i];
    // An unknown text yields a value that matches none of the labels, so the comparison fails
    // instead of reading past the array.
    return std::u16string(u"?");
  };
  e.candidates.m_candidates = rows;
  e.segment_paths.m_candidate_segment_paths = paths;
  sort_candidates(ctx, e.candidates.m_candidates);
  // Stops the test if nothing moved, since the path check would then pass without showing that
  // paths follow their rows.
  ASSERT_EQ(e.candidates.m_candidates.front().text, u"\u4e2d\u56fd") << "the weighted word moved up";
  ASSERT_EQ(e.segment_paths.m_candidate_segment_paths.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(e.segment_paths.m_candidate_segment_paths[i], path_of(e.candidates.m_candidates[i])) << i;

  // A path array shorter than the list is padded before the rows move.
  e.candidates.m_candidates = {word(u"\u949f", 10, u"guo"), word(u"\u4e2d\u56fd", 900, {}, 900, cs_rule)};
  // One path for two rows: the second row gets an empty path, then moves to the front and takes it
  // along, giving "" and "path-zhong".
  e.segment_paths.m_candidate_segment_paths = {u"path-zhong"};
  sort_candidates(ctx, e.candidates.m_candidates);
  ASSERT_EQ(e.candidates.m_candidates.front().text, u"\u4e2d\u56fd");
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths, (TkxStringArray{u"", u"path-zhong"}));

  // Another list leaves the engine's paths alone.
  TkxCandidateList other = {word(u"\u949f", 10, u"guo"), word(u"\u4e2d\u56fd", 900, {}, 900, cs_rule)};
  // As many paths as the other list has rows, so only the fact that it is not the engine's own
  // list keeps them from being permuted.
  e.segment_paths.m_candidate_segment_paths = {u"keep-0", u"keep-1"};
  sort_candidates(ctx, other);
  EXPECT_EQ(candidate_texts(other), (std::vector<std::u16string>{u"\u4e2d\u56fd", u"\u949f"}));
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths, (TkxStringArray{u"keep-0", u"keep-1"}));
}

TEST(CandidateSort, FunctionWordCharactersFollowTheScriptVariant) {
  struct Row {
    TkxDictionaryVariant variant;
    const char16_t* syllable;
    const char16_t* expected;
  };
  // The same syllable gives a different character in each script, as yu and zhe show. "Hui" checks
  // that case is ignored, and ba and zai that a syllable outside the set gives an empty string.
  const std::vector<Row> cases = {
      {dv_simplified, u"wo", u"\u6211"},  {dv_simplified, u"yu", u"\u4e0e"},   {dv_traditional, u"yu", u"\u8207"},
      {dv_simplified, u"zhe", u"\u8fd9"}, {dv_traditional, u"zhe", u"\u9019"}, {dv_traditional, u"qing", u"\u8acb"},
      {dv_simplified, u"Hui", u"\u4f1a"}, {dv_simplified, u"ba", u""},         {dv_simplified, u"zai", u""},
  };
  for (const Row& row : cases) {
    TkxLookupFixture f(false);
    f.e().settings.m_config.dictionary_variant = row.variant;
    TkxCandidateBuildContext& ctx = f.set_up(u"woxihuan");
    EXPECT_EQ(function_word_char_of_syllable(ctx, row.syllable), row.expected) << u8(row.syllable);
  }
}

}  // namespace
}  // namespace kx
