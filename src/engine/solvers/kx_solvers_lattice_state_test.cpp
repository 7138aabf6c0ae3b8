/*
 * Checks the state order and the exchange sort, then insertion, pruning, path counts and span
 * texts. The order tests work on hand-made states and need no engine; the later ones run on a
 * context set up for the three-syllable key womende. The sort is held against a plain exchange
 * sort that swaps the states themselves, because the order has cycles and a library sort, which
 * needs a consistent order, could not serve as the reference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/solvers/kx_solvers_lattice_state.h"

namespace kx {
namespace {

TkxLatticeState state(std::u16string text, std::int32_t score, std::int32_t confidence, std::u16string path,
                      TkxCandidateSource source = cs_rule) {
  TkxLatticeState s;
  s.text = std::move(text);
  s.score = score;
  s.path_confidence_score = confidence;
  s.path_text = std::move(path);
  s.source = source;
  return s;
}

std::vector<std::u16string> lattice_texts(const std::vector<TkxLatticeState>& states) {
  std::vector<std::u16string> out;
  for (const TkxLatticeState& s : states) out.push_back(s.text);
  return out;
}

TEST(LatticeStateOrder, ConfidenceInsideTheWindowScoreOutsideThenShapeSourceText) {
  struct Row {
    const char* note;
    TkxLatticeState a;
    TkxLatticeState b;
    int sign;  // of compare(a, b)
  };
  // U+0003 separates the segments of a path, so this one counts two.
  const std::u16string two = u"甲\u0003乙";
  // The rows go down the order step by step; 640 and 700 apart lie on the two sides of the
  // window's edge.
  const std::vector<Row> rows = {
      {"500 apart: the higher confidence goes first although it scores less", state(u"a", 1500, 10, u"a"),
       state(u"b", 1000, 20, u"b"), 1},
      {"exactly 640 apart still compares confidence", state(u"a", 1640, 10, u"a"), state(u"b", 1000, 20, u"b"), 1},
      {"700 apart: the higher score goes first", state(u"a", 1700, 10, u"a"), state(u"b", 1000, 20, u"b"), -1},
      {"equal confidence inside the window: fewer segments first", state(u"a", 1600, 5, two),
       state(u"b", 1000, 5, u"b"), 1},
      {"then a user state first", state(u"a", 1000, 5, u"a"), state(u"b", 1000, 5, u"b", cs_user), 1},
      {"then the text, ASCII letters folded", state(u"B", 1000, 5, u"x"), state(u"a", 1000, 5, u"x"), 1},
      {"then the path", state(u"a", 1000, 5, u"a"), state(u"a", 1000, 5, u"b"), -1},
      {"identical states are equal", state(u"a", 1000, 5, u"a"), state(u"a", 1000, 5, u"a"), 0},
  };
  for (const Row& row : rows) {
    const std::int32_t c = compare_segment_path_states(row.a, row.b);
    EXPECT_EQ((c > 0) - (c < 0), row.sign) << row.note;
  }
}

TEST(LatticeStateOrder, ExchangeSortResolvesACycleByItsLoopOrder) {
  // A before B (fewer segments, 600 apart), B before C (same), C before A
  // (1200 apart, by score): the exchange sort gives C, A, B.
  std::vector<TkxLatticeState> states = {state(u"A", 0, 0, u"x"), state(u"B", 600, 0, u"x\u0003y"),
                                         state(u"C", 1200, 0, u"x\u0003y\u0003z")};
  // The sort's result means something only if the cycle is really there, so that is checked first.
  ASSERT_LT(compare_segment_path_states(states[0], states[1]), 0);
  ASSERT_LT(compare_segment_path_states(states[1], states[2]), 0);
  ASSERT_LT(compare_segment_path_states(states[2], states[0]), 0);
  // Pass 0 keeps A before B, then exchanges A with C, giving C, B, A; pass 1 exchanges B and A,
  // giving C, A, B.
  sort_segment_path_states(states);
  EXPECT_EQ(lattice_texts(states), (std::vector<std::u16string>{u"C", u"A", u"B"}));
}

// The exchange sort as it runs on the states themselves, every pass.
void whole_exchange_sort(std::vector<TkxLatticeState>& states) {
  for (std::size_t i = 0; i + 1 < states.size(); ++i)
    for (std::size_t j = i + 1; j < states.size(); ++j)
      if (compare_segment_path_states(states[i], states[j]) > 0) std::swap(states[i], states[j]);
}

// States whose scores often fall within 640 of each other, with few distinct
// confidences, segment counts, sources and texts, so that every step of the
// order (and its cycles) is taken.
std::vector<TkxLatticeState> mixed_states(std::size_t count, std::uint32_t seed) {
  std::vector<TkxLatticeState> out;
  std::uint32_t x = seed;
  // A generator with a fixed seed, so a failure repeats. The multiplication wraps, as unsigned
  // arithmetic may, and the shift drops the low bits, which repeat after few steps.
  const auto next = [&x](std::uint32_t m) {
    x = x * 1103515245u + 12345u;
    return (x >> 8) % m;
  };
  const std::vector<std::u16string> paths = {u"甲", u"甲\u0003乙", u"甲乙", u"甲\u0003乙\u0003丙", u"a\u0003B"};
  const std::vector<std::u16string> texts = {u"甲乙", u"a", u"A", u"乙甲", u"b"};
  for (std::size_t k = 0; k < count; ++k) {
    // Scores run from -1000 to 2999 and confidences are 0, 40 or 80. The language leaves open in
    // which order the arguments draw their numbers; the test does not depend on it, because it
    // compares lists copied from the same states.
    TkxLatticeState s =
        state(texts[next(5)], static_cast<std::int32_t>(next(4000)) - 1000, static_cast<std::int32_t>(next(3)) * 40,
              paths[next(5)], next(4) == 0 ? cs_user : cs_rule);
    s.prev_text = int_to_text(static_cast<std::int32_t>(k));  // tells apart states that compare equal
    out.push_back(std::move(s));
  }
  return out;
}

TEST(LatticeStateOrder, TheFirstPlacesOfTheSortAreWhatTheWholeSortGivesThem) {
  struct Row {
    std::size_t count;
    std::size_t keep;
  };
  // Covers empty and single lists, a keep above the count (5 and 9), counts exactly at and one
  // over the wide beam (48 and 49), the narrow beam of 24, and cuts to nothing.
  const std::vector<Row> rows = {{0, 0},   {1, 0},   {1, 1},   {2, 1},    {3, 2},   {5, 9},     {49, 48},
                                 {48, 48}, {60, 24}, {97, 48}, {200, 48}, {200, 1}, {300, 299}, {64, 0}};
  for (const Row& row : rows)
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
      // All three lists start as copies of the same states, so the numbers in prev_text show which
      // state ended up at which place.
      std::vector<TkxLatticeState> reference = mixed_states(row.count, seed);
      std::vector<TkxLatticeState> kept = reference;
      std::vector<TkxLatticeState> sorted = reference;
      whole_exchange_sort(reference);
      keep_first_sorted_segment_path_states(kept, row.keep);
      sort_segment_path_states(sorted);
      ASSERT_EQ(kept.size(), std::min(row.count, row.keep)) << row.count << " keep " << row.keep;
      ASSERT_EQ(sorted.size(), row.count);
      // The full sort is checked at every place, the shortened one only at the places it keeps.
      for (std::size_t i = 0; i < row.count; ++i) {
        EXPECT_EQ(sorted[i].prev_text, reference[i].prev_text) << row.count << " seed " << seed << " place " << i;
        if (i < kept.size()) {
          EXPECT_EQ(kept[i].prev_text, reference[i].prev_text)
              << row.count << " keep " << row.keep << " seed " << seed << " place " << i;
        }
      }
    }
  // The cycle of three, cut at one and two places.
  for (std::size_t keep = 1; keep <= 3; ++keep) {
    // With keep 1 only pass 0 runs, and it already brings C to the front; with keep 3 the list is
    // not over the limit and goes through the full sort.
    std::vector<TkxLatticeState> states = {state(u"A", 0, 0, u"x"), state(u"B", 600, 0, u"x\u0003y"),
                                           state(u"C", 1200, 0, u"x\u0003y\u0003z")};
    keep_first_sorted_segment_path_states(states, keep);
    const std::vector<std::u16string> all = {u"C", u"A", u"B"};
    EXPECT_EQ(lattice_texts(states), std::vector<std::u16string>(all.begin(), all.begin() + keep));
  }
}

// The context points at the list and at the fixture's build context, so all three live together.
// The key gives three syllables and therefore positions 0 to 3.
struct LatticeStateFixture : ::testing::Test {
  testing::TkxLookupFixture fixture{false};
  TkxCandidateList list;
  TkxSegmentPathLatticeContext lc;
  void SetUp() override {
    TkxCandidateBuildContext& ctx = fixture.set_up(u"womende");
    set_up_lattice_context(lc, ctx, list, u"womende");
  }
};

TEST_F(LatticeStateFixture, InsertKeepsTheStrictlyBetterStateAndAnyUserSource) {
  struct Row {
    const char* note;
    TkxLatticeState kept;
    TkxLatticeState incoming;
    std::int32_t score;
    TkxCandidateSource source;
  };
  // The unequal scores lie 800 apart, beyond the 640 window, so the score decides which state is
  // better.
  const std::vector<Row> rows = {
      {"a better newcomer replaces the kept state", state(u"x", 100, 0, u"x"), state(u"x", 900, 0, u"x"), 900, cs_rule},
      {"a tie keeps the kept state", state(u"x", 100, 0, u"x"), state(u"x", 100, 0, u"x"), 100, cs_rule},
      {"a worse user newcomer makes the kept state a user state", state(u"x", 900, 0, u"x"),
       state(u"x", 100, 0, u"x", cs_user), 900, cs_user},
      {"a better rule newcomer keeps the replaced user source", state(u"x", 100, 0, u"x", cs_user),
       state(u"x", 900, 0, u"x"), 900, cs_user},
  };
  for (const Row& row : rows) {
    lc.positions[1] = {};
    insert_segment_path_state(lc, 1, row.kept);
    insert_segment_path_state(lc, 1, row.incoming);
    ASSERT_EQ(lc.positions[1].states.size(), 1u) << row.note;
    EXPECT_EQ(lc.positions[1].states[0].score, row.score) << row.note;
    EXPECT_EQ(lc.positions[1].states[0].source, row.source) << row.note;
  }
}

TEST_F(LatticeStateFixture, StatesDifferingInTheirLastSegmentsOrMultiFlagStayApart) {
  TkxLatticeState a = state(u"甲乙", 100, 0, u"甲乙");
  TkxLatticeState b = a;
  b.prev_text = u"乙";
  TkxLatticeState c = a;
  c.prev_pinyin_text = u"yi";
  TkxLatticeState d = a;
  d.has_multi_segment = true;
  TkxLatticeState e = a;
  e.text = u"  甲乙 ";  // trimmed, the same key as a
  // Five states go in and four stay: b, c and d each differ from a in one field of the key, while
  // e falls on a.
  for (const TkxLatticeState* s : {&a, &b, &c, &d, &e}) insert_segment_path_state(lc, 2, *s);
  EXPECT_EQ(lc.positions[2].states.size(), 4u);
}

TEST_F(LatticeStateFixture, PruneCutsToTheBeamInSortedOrderAndRebuildsTheIndex) {
  // Three syllables are too few for the compact limits.
  ASSERT_EQ(lc.beam_width, 48);
  // Scores at least 1000 apart are ordered by score alone, so the cut drops s0 and s1.
  for (std::int32_t i = 0; i < 50; ++i)
    insert_segment_path_state(lc, 3, state(u"s" + int_to_text(i), i * 1000, 0, u"p"));
  prune_segment_path_states(lc, 3);
  ASSERT_EQ(lc.positions[3].states.size(), 48u);
  EXPECT_EQ(lc.positions[3].states.front().text, u"s49");
  EXPECT_EQ(lc.positions[3].states.back().text, u"s2");
  // The rebuilt index still finds a kept state by its key.
  insert_segment_path_state(lc, 3, state(u"s10", 999999, 0, u"p"));
  EXPECT_EQ(lc.positions[3].states.size(), 48u);
  // s10 sits at place 49 - 10 = 39 and stays there after its score is replaced: insertion does not
  // sort.
  EXPECT_EQ(lc.positions[3].states[39].score, 999999);
  // At or under the beam nothing is reordered.
  insert_segment_path_state(lc, 2, state(u"low", 0, 0, u"p"));
  // Sorted, high would come first, as it scores 5000 more.
  insert_segment_path_state(lc, 2, state(u"high", 5000, 0, u"p"));
  prune_segment_path_states(lc, 2);
  EXPECT_EQ(lattice_texts(lc.positions[2].states), (std::vector<std::u16string>{u"low", u"high"}));
}

TEST_F(LatticeStateFixture, PathCountsAndSpanTexts) {
  struct Row {
    std::u16string path;
    std::int32_t segments;
    std::int32_t multi;
  };
  // A path of blanks has no segment. 我们 and 的 make two segments, of which only 我们 has more than
  // one character.
  const std::vector<Row> rows = {{u"", 0, 0},           {u"  ", 0, 0},
                                 {u"我们", 1, 1},       {u"我们\u0003的", 2, 1},
                                 {u"我\u0003的", 2, 0}, {u"我们\u0003的人们", 2, 2}};
  for (const Row& row : rows) {
    EXPECT_EQ(segment_path_segment_count(row.path), row.segments);
    EXPECT_EQ(segment_path_multi_char_segment_count(row.path), row.multi);
  }
  // The span pinyin joins the syllables as they stand; the span key
  // normalises each.
  lc.syllables[0].text = u"Wo";
  EXPECT_EQ(lattice_span_pinyin(lc, 0, 2), u"Women");
  EXPECT_EQ(lattice_span_key(lc, 0, 2), u"women");
  EXPECT_EQ(lattice_span_pinyin(lc, 1, 2), u"mende");
  // Start 2 and count 2 would need a fourth syllable.
  EXPECT_EQ(lattice_span_pinyin(lc, 2, 2), u"");
  EXPECT_EQ(lattice_span_pinyin(lc, -1, 1), u"");
  EXPECT_EQ(lattice_span_pinyin(lc, 0, 0), u"");
}

}  // namespace
}  // namespace kx
