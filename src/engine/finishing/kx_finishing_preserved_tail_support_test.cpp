/*
 * Checks each step of the preserved tail on its own, mostly with tables of cases placed on both
 * sides of a limit. A fixture supplies a fake dictionary and the engine state, and `set_up` turns
 * a key into the context passed to the step. The dangling-initial tests work on a local list,
 * while the restore and promotion tests fill the engine's list and its path array and then read
 * both back. Each case builds a fresh fixture, so no candidate or path carries over to the next.
 */
#include "engine/finishing/kx_finishing_preserved_tail_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

// Stores the path under the text with an empty comment, the key of a complete candidate.
void set_path(TkxLookupFixture& fixture, const std::u16string& text, const std::u16string& path) {
  fixture.e().segment_paths.m_current_segment_path_map[segment_path_map_key(text, u"")] = path;
}

TEST(PreservedTailSupport, TailScoreRule) {
  // The cases sit on both sides of 80 and below zero: 500 + 48 + 160 = 708, 79 + 8 = 87, 80 + 72 +
  // 160 = 312, and -5 is raised to 0 before 8 is added.
  struct Case {
    std::int32_t base, head;
    std::int32_t expected;
  } cases[] = {{500, 2, 708}, {79, 2, 87}, {80, 3, 312}, {-5, 2, 8}};
  for (const Case& c : cases) EXPECT_EQ(particle_tail_score(c.base, c.head), c.expected) << c.base;
}

TEST(PreservedTailSupport, FunctionSyllableTailCompletesThePreservedText) {
  struct Case {
    const char* note;
    std::u16string key;
    std::u16string comment;
    std::u16string expected_text;  // empty: nothing composed
    std::int32_t expected_score;
  };
  const Case cases[] = {
      {"a sentence particle takes the tail score of the dictionary weight", u"nihaoma", u"ma", u"你好吗", 708},
      {"another function syllable adds 880 to the score", u"nihaowo", u"wo", u"你好我", 400 + 880},
      {"men is no function syllable", u"nihaomen", u"men", u"", 0},
      {"the head must be one syllable short of the key", u"nihaoma", u"", u"", 0},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    // 吗 has to win although it is the lightest entry: 马 has no reading registered for ma below,
    // and 妈妈 is not a single character.
    fixture.provider->m_exact[u"ma"] = {fake_candidate(u"马", 300), fake_candidate(u"吗", 250),
                                        fake_candidate(u"妈妈", 900)};
    fixture.provider->m_exact[u"wo"] = {fake_candidate(u"我", 300)};
    fixture.provider->m_exact[u"men"] = {fake_candidate(u"们", 300)};
    // men gets an entry and a reading as well, so its case can fail only on the list of function
    // syllables.
    for (const char16_t* reading : {u"ma|吗", u"wo|我", u"men|们"}) fixture.provider->m_char_readings.insert(reading);
    TkxCandidateBuildContext& ctx = fixture.set_up(c.key);
    ASSERT_EQ(ctx.syllable_count, 3) << c.note;
    TkxCandidate preserved = rule_candidate(u"你好", 400, c.comment);
    // The weight of 500 differs from the score of 400 so that the expected values tell which one
    // was used: 708 comes from the weight, 1280 from the score.
    preserved.has_dict_weight = true;
    preserved.dict_weight = 500;
    // The recorded path is empty, so the expected path begins with the plain text as a single
    // segment.
    set_path(fixture, u"你好", u"");
    TkxCandidate out;
    const bool composed = compose_function_syllable_tail(ctx, preserved, out);
    ASSERT_EQ(composed, !c.expected_text.empty()) << c.note;
    if (!composed) continue;
    EXPECT_EQ(out.text, c.expected_text) << c.note;
    EXPECT_TRUE(out.comment.empty()) << c.note;
    EXPECT_EQ(out.score, c.expected_score) << c.note;
    EXPECT_EQ(out.dict_weight, 500) << c.note;
    EXPECT_TRUE(out.has_dict_weight) << c.note;
    // The index of -1 asks for the path without a list position, as the composed candidate is in
    // no list.
    const std::u16string path = get_candidate_segment_path(fixture.e(), out, -1);
    // Dropping the two code units of 你好 leaves the added character, which must be its own segment.
    EXPECT_EQ(path, u"你好\u0003" + c.expected_text.substr(2)) << c.note;
  }
}

TEST(PreservedTailSupport, DanglingInitialPlacesCompletePartialAndLetterSentence) {
  TkxLookupFixture fixture(/*debug_mode=*/false);
  TkxCandidateBuildContext& ctx = fixture.set_up(u"nihaow");
  ASSERT_EQ(ctx.syllable_count, 3);
  const TkxCandidate pinned = fake_candidate(u"你好", 600, u"w");
  // Only the partial form is present at first. The complete form goes in behind it, and moving the
  // partial form to slot 1 then brings the complete one to the front, which is why 599 stands
  // above 600.
  TkxCandidateList list = {pinned, rule_candidate(u"泥", 100, u"haow")};
  place_dangling_initial_candidates(ctx, list, pinned);
  ASSERT_EQ(candidate_texts(list), (std::vector<std::u16string>{u"你好", u"你好", u"你好我", u"泥"}));
  EXPECT_EQ(list[0].comment, u"");
  EXPECT_EQ(list[0].score, 599);
  EXPECT_EQ(list[1].comment, u"w");
  EXPECT_EQ(list[2].score, 598);
  EXPECT_TRUE(list[2].has_dict_weight);
  EXPECT_EQ(list[2].dict_weight, 598);
  // The new sentence's path must be found by its text, since the local list has no path array
  // beside it.
  EXPECT_EQ(get_candidate_segment_path(fixture.e(), list[2], -1), u"你好\u0003我");
}

TEST(PreservedTailSupport, DanglingInitialLongHeadsGoFirst) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidate pinned;
    TkxCandidateList list;
    std::vector<std::u16string> texts;
    std::vector<std::u16string> comments;
  };
  // In the first case b calls for no completion character, so no third form appears although the
  // text is one syllable short. In the second the complete form moves up from slot 1 and the
  // absent partial form is inserted behind it. In the third, shi is a whole syllable and the list
  // stays as it was.
  const std::vector<Case> cases = {
      {"a four-character text: complete form at index 0 with score + 1",
       u"nihaoshijieb",
       rule_candidate(u"你好世界", 700, u"b"),
       {rule_candidate(u"你好世界", 700, u"b"), rule_candidate(u"甲", 10, u"x")},
       {u"你好世界", u"你好世界", u"甲"},
       {u"", u"b", u"x"}},
      {"a present complete form of three characters moves to the top",
       u"nihaoshib",
       rule_candidate(u"你好是", 700, u"b"),
       {rule_candidate(u"甲", 10, u"x"), rule_candidate(u"你好是", 5)},
       {u"你好是", u"你好是", u"甲"},
       {u"", u"b", u"x"}},
      {"a comment that is not one initial letter places nothing",
       u"nihaoshi",
       rule_candidate(u"你好", 700, u"shi"),
       {rule_candidate(u"甲", 10, u"x")},
       {u"甲"},
       {u"x"}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    TkxCandidateBuildContext& ctx = fixture.set_up(c.key);
    TkxCandidateList list = c.list;
    place_dangling_initial_candidates(ctx, list, c.pinned);
    EXPECT_EQ(candidate_texts(list), c.texts) << c.note;
    std::vector<std::u16string> got;
    for (const TkxCandidate& x : list) got.push_back(x.comment);
    EXPECT_EQ(got, c.comments) << c.note;
    // The score rises from 700 to 701 because texts of three or more characters put their complete
    // form above the partial one.
    if (c.pinned.text == u"你好世界") {
      EXPECT_EQ(list[0].score, 701) << c.note;
    }
  }
}

// A seven-syllable key with a two-segment pinned sentence.
struct RestoreFixture {
  // The path needs two segments, since a sentence with a single segment is not restored. Its words
  // cover 2 + 5 characters, one for each of the seven syllables.
  RestoreFixture() : fixture(/*debug_mode=*/false) {
    ctx = &fixture.set_up(u"nihaoshijiehenmeili");
    set_path(fixture, u"你好世界很美丽", u"你好\u0003世界很美丽");
  }
  TkxLookupFixture fixture;
  TkxCandidateBuildContext* ctx = nullptr;
};

TEST(PreservedTailSupport, PreservedSentenceReturnsUnlessMuchWeaker) {
  struct Case {
    const char* note;
    std::int32_t top_strength;
    bool restored;
  };
  const Case cases[] = {
      {"a top 8000 stronger does not keep the sentence out", 9000, true},
      {"a top more than 8000 stronger keeps its slot", 9001, false},
  };
  for (const Case& c : cases) {
    RestoreFixture f;
    ASSERT_EQ(f.ctx->syllable_count, 7);
    const TkxCandidate pinned = rule_candidate(u"你好世界很美丽", 1000);
    // The top is a partial candidate, so the check for outranked words is not reached and the gap
    // in strength alone decides: 9000 - 1000 is exactly 8000, 9001 is one over.
    f.fixture.e().candidates.m_candidates = {rule_candidate(u"甲", c.top_strength, u"x"),
                                             rule_candidate(u"乙", 5, u"x")};
    // One path for two candidates makes the step pad the array before it inserts, which the size
    // comparison below confirms.
    f.fixture.e().segment_paths.m_candidate_segment_paths = {u"甲"};
    restore_preserved_sentence_top(*f.ctx, pinned);
    const TkxCandidateList& list = f.fixture.e().candidates.m_candidates;
    EXPECT_EQ(list.front().text == u"你好世界很美丽", c.restored) << c.note;
    if (!c.restored) continue;
    const TkxStringArray& paths = f.fixture.e().segment_paths.m_candidate_segment_paths;
    ASSERT_EQ(paths.size(), list.size()) << c.note;
    EXPECT_EQ(paths[0], u"你好\u0003世界很美丽") << c.note;
    EXPECT_EQ(paths[1], u"甲") << c.note << ": the old paths slide down with their candidates";
  }
}

TEST(PreservedTailSupport, PreservedSentenceFoundBelowMovesUpWithItsPath) {
  RestoreFixture f;
  const TkxCandidate pinned = rule_candidate(u"你好世界很美丽", 1000);
  f.fixture.e().candidates.m_candidates = {rule_candidate(u"甲", 900, u"x"), rule_candidate(u"乙", 5, u"x"), pinned};
  // The path at the sentence's slot has three segments, while the fixture remembers one with two.
  // The expected result keeps the three, so a stored path is not replaced when its candidate
  // moves.
  f.fixture.e().segment_paths.m_candidate_segment_paths = {u"甲", u"乙", u"你好\u0003世界\u0003很美丽"};
  restore_preserved_sentence_top(*f.ctx, pinned);
  EXPECT_EQ(candidate_texts(f.fixture.e().candidates.m_candidates),
            (std::vector<std::u16string>{u"你好世界很美丽", u"甲", u"乙"}));
  EXPECT_EQ(f.fixture.e().segment_paths.m_candidate_segment_paths,
            (TkxStringArray{u"你好\u0003世界\u0003很美丽", u"甲", u"乙"}));
}

TEST(PreservedTailSupport, PreservedSentenceWithAnOutrankedWordStaysBelowAFullLengthTop) {
  struct Case {
    const char* note;
    std::u16string first_word;  // the dictionary's first two-character word for nihao
    bool restored;
  };
  const Case cases[] = {
      {"the dictionary's first word for nihao is another: no restore", u"拟好", false},
      {"the dictionary's first word is the sentence's own: restore", u"你好", true},
  };
  for (const Case& c : cases) {
    RestoreFixture f;
    // 你 comes first but has one character, so the second entry is the one compared with 你好.
    f.fixture.provider->m_lookup[u"nihao"] = {fake_candidate(u"你", 900), fake_candidate(c.first_word, 800)};
    const TkxCandidate pinned = rule_candidate(u"你好世界很美丽", 1000);
    // This top is complete, full-length and only 500 stronger, so it passes the strength limit and
    // the word check decides.
    f.fixture.e().candidates.m_candidates = {rule_candidate(u"拟好世界很美丽", 1500), rule_candidate(u"乙", 5, u"x")};
    restore_preserved_sentence_top(*f.ctx, pinned);
    EXPECT_EQ(f.fixture.e().candidates.m_candidates.front().text == u"你好世界很美丽", c.restored) << c.note;
  }
}

TEST(PreservedTailSupport, MuchStrongerSentenceNeeds12000AndFullPasses) {
  struct Case {
    const char* note;
    std::int32_t rival;
    bool full;
    bool promoted;
  };
  const Case cases[] = {
      {"12000 above the top takes the first slot", 13000, true, true},
      {"11999 above is not enough", 12999, true, false},
      {"without full passes nothing moves", 13000, false, false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    TkxCandidateBuildContext& ctx = fixture.set_up(u"nihaoshijiehenhao");
    ASSERT_EQ(ctx.syllable_count, 6);
    // The rival stands at slot 3, inside the range searched, and the entries commented x are no
    // complete sentences and cannot compete. With the top at 1000, the limit is a strength of
    // 13000.
    fixture.e().candidates.m_candidates = {rule_candidate(u"你好世界很好", 1000), rule_candidate(u"甲", 9, u"x"),
                                           rule_candidate(u"乙", 8, u"x"), rule_candidate(u"拟好世界很恨", c.rival),
                                           rule_candidate(u"丙", 7, u"x")};
    fixture.e().segment_paths.m_candidate_segment_paths = {u"p0", u"p1"};
    promote_much_stronger_sentence(ctx, rule_candidate(u"你好世界很好", 1000), c.full);
    const TkxCandidateList& list = fixture.e().candidates.m_candidates;
    EXPECT_EQ(list.front().text == u"拟好世界很恨", c.promoted) << c.note;
    if (c.promoted) {
      // The two given paths are padded to five, then the empty one at slot 3 moves to the front
      // with its candidate and pushes p0 and p1 down.
      EXPECT_EQ(fixture.e().segment_paths.m_candidate_segment_paths, (TkxStringArray{u"", u"p0", u"p1", u"", u""}))
          << c.note;
    }
  }
}

}  // namespace
}  // namespace kx
