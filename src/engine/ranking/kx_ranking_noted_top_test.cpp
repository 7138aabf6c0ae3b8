/*
 * Exercises the noted-top functions on small hand-made lists and compares the resulting texts,
 * paths and flags. The fixture supplies the readings, exact entries and user entries that the
 * rules consult, and TNoted prepares a frame that already holds a noted top for the restore tests.
 * Rows built with a third argument carry a comment, the part of the key still unread, which makes
 * them incomplete.
 */
#include "engine/ranking/kx_ranking_noted_top.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

TEST(DisplayNotedTop, TypedApostrophesDropFullLengthRowsThatDoNotReadThePieces) {
  TkxDisplayFixture f(false);
  // Only 西 is given as a reading of xi, so 喜安 fails on its first character. 先 has one character
  // for two syllables and 喜 still has an left over, so neither is judged.
  f.readings({{u"xi", u"西"}, {u"an", u"安"}});
  f.query(u"xi'an",
          {rule_candidate(u"西安", 1), rule_candidate(u"先", 1), rule_candidate(u"喜安", 1),
           rule_candidate(u"喜", 1, u"an")},
          {u"a", u"b", u"c", u"d"});
  ASSERT_EQ(f.frame.syllable_count, 2);
  drop_apostrophe_mismatched_full_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"西安", u"先", u"喜"}));
  // The path c leaves with its row, which shows that rows and paths stay aligned.
  EXPECT_EQ(f.paths(), (TkxStringArray{u"a", u"b", u"d"}));
  // Without an apostrophe nothing is judged.
  f.query(u"xian", {rule_candidate(u"喜安", 1)});
  // Set by hand so that the exit for one-syllable keys cannot be the reason nothing is dropped.
  f.frame.syllable_count = 2;
  drop_apostrophe_mismatched_full_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"喜安"}));
}

TEST(DisplayNotedTop, WithoutADictionaryEveryFullLengthCompleteRowGoesUnderAnApostrophe) {
  TkxDisplayFixture f(false);
  f.readings({{u"xi", u"西"}, {u"an", u"安"}});
  f.query(u"xi'an", {rule_candidate(u"西安", 1), rule_candidate(u"先", 1), rule_candidate(u"西", 1, u"an"),
                     rule_candidate(u"西安城", 1)});
  // 西安 reads correctly but still goes once the dictionary is gone. 西安城 stays because three
  // characters are not the full length of a two-syllable key.
  f.e().dictionary.m_dictionary.reset();
  drop_apostrophe_mismatched_full_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"先", u"西", u"西安城"}));
}

// Three lists are tried on one frame, so the second and third also show that the flag from the
// first is cleared.
TEST(DisplayNotedTop, OnlyAMultiSegmentCompleteTopIsNoted) {
  TkxDisplayFixture f(false);
  f.query(u"woxihuanni", {rule_candidate(u"我喜欢你", 1)}, {seg_path({u"我", u"喜欢", u"你"})});
  note_top_segment_path(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_TRUE(f.frame.has_noted_top);
  EXPECT_EQ(f.frame.noted_top_candidate.text, u"我喜欢你");
  f.query(u"woxihuanni", {rule_candidate(u"我喜欢你", 1)}, {u"我喜欢你"});
  note_top_segment_path(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_FALSE(f.frame.has_noted_top);
  // The single-segment path remains in the frame although nothing counts as noted.
  EXPECT_EQ(f.frame.noted_top_path, u"我喜欢你");
  // The comment ni leaves the row incomplete, so two segments are not enough for a note.
  f.query(u"woxihuanni", {rule_candidate(u"我喜欢", 1, u"ni")}, {seg_path({u"我", u"喜欢"})});
  note_top_segment_path(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_FALSE(f.frame.has_noted_top);
}

// 我喜欢你 noted with its three-segment path, then the list replaced.
struct TNoted {
  TkxDisplayFixture f{false};
  const std::u16string path = seg_path({u"我", u"喜欢", u"你"});
  TNoted() {
    // A user entry of the key, so the list edits accept it back.
    f.user(u"woxihuanni", {u"我喜欢你"});
    f.query(u"woxihuanni", {rule_candidate(u"我喜欢你", 100)}, {path});
    note_top_segment_path(TkxPassReach(f.e()).ranking_services(), f.frame);
  }
  // Replaces rows and paths directly and leaves the frame alone, so the noted state survives. The
  // cache flag is raised so that a test can see the restore clear it.
  void list(TkxCandidateList rows, TkxStringArray paths = {}) {
    f.e().candidates.m_candidates = std::move(rows);
    f.e().segment_paths.m_candidate_segment_paths = std::move(paths);
    f.e().visible.m_visible_candidates_cache_valid = true;
  }
};

TEST(DisplayNotedTop, TheNotedTopReturnsWithItsPathOrIsInsertedAgain) {
  TNoted run;
  // 握 is a single character for four syllables, so the rules that need a full-length top cannot
  // keep it in place.
  run.list({rule_candidate(u"握", 1, u"xihuanni"), rule_candidate(u"我", 1, u"xihuanni"),
            rule_candidate(u"窝", 1, u"x"), rule_candidate(u"沃", 1, u"x"), rule_candidate(u"我喜欢你", 100)},
           {u"p0", u"p1", u"p2", u"p3", u"p4"});
  restore_noted_multi_segment_top(TkxPassReach(run.f.e()).ranking_services(), run.f.frame);
  EXPECT_EQ(run.f.texts()[0], u"我喜欢你");
  // The moved row brings its own p4 along; the noted path is not written over it.
  EXPECT_EQ(run.f.paths(), (TkxStringArray{u"p4", u"p0", u"p1", u"p2", u"p3"}));
  EXPECT_FALSE(run.f.e().visible.m_visible_candidates_cache_valid);

  // The row is gone this time, so it is inserted and gets the noted path. The same note serves
  // again, as restoring does not use it up.
  run.list({rule_candidate(u"握", 1, u"xihuanni")}, {u"p0"});
  restore_noted_multi_segment_top(TkxPassReach(run.f.e()).ranking_services(), run.f.frame);
  EXPECT_EQ(run.f.texts(), (std::vector<std::u16string>{u"我喜欢你", u"握"}));
  EXPECT_EQ(run.f.paths()[0], run.path);

  // An empty list skips the comparison with the current top and goes straight to the insertion.
  run.list({});
  restore_noted_multi_segment_top(TkxPassReach(run.f.e()).ranking_services(), run.f.frame);
  EXPECT_EQ(run.f.texts(), (std::vector<std::u16string>{u"我喜欢你"}));
}

TEST(DisplayNotedTop, AUserTopOrABetterBackedExactTopStays) {
  struct Case {
    const char* note;
    TkxCandidate top;
    std::int32_t top_exact, noted_exact;  // exact weights of the whole key; 0: not exact
    bool stays;
  };
  // The second and third cases lie on either side of the exact-weight margin of 256: 1300 is above
  // 1000 + 256, while 1256 only equals it. In the fourth the noted text has no exact entry, so the
  // top needs only to be less than 1024 behind.
  const Case cases[] = {
      {"a user row", user_candidate(u"我洗欢你", 1), 0, 0, true},
      {"an exact top 300 heavier", rule_candidate(u"我洗欢你", 100), 1300, 1000, true},
      {"an exact top 256 heavier", rule_candidate(u"我洗欢你", 100), 1256, 1000, false},
      {"an exact top over an unlisted noted top", rule_candidate(u"我洗欢你", 100), 1000, 0, true},
      {"an unbacked top", rule_candidate(u"我洗欢你", 100), 0, 0, false},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that neither exact entries nor a reordered list carries over to
    // the next.
    TNoted run;
    TkxCandidateList exact;
    if (c.top_exact > 0) exact.push_back(weighted_rule(u"我洗欢你", c.top_exact));
    if (c.noted_exact > 0) exact.push_back(weighted_rule(u"我喜欢你", c.noted_exact));
    run.f.p().m_exact[u"woxihuanni"] = exact;
    run.list({c.top, rule_candidate(u"我喜欢你", 100)});
    restore_noted_multi_segment_top(TkxPassReach(run.f.e()).ranking_services(), run.f.frame);
    EXPECT_EQ(run.f.texts()[0], c.stays ? u"我洗欢你" : u"我喜欢你") << c.note;
  }
}

TEST(DisplayNotedTop, RowsThatCrossAStrongWordGoWhileACleanOneExists) {
  TkxDisplayFixture f(true);
  // 的确 covers de and que. The path 的 | 缺失 puts a boundary between those two syllables and so
  // splits the stronger word, while 的确 | 是 keeps it whole.
  f.p().m_exact[u"deque"] = {weighted_rule(u"的确", 900)};
  f.query(u"dequeshi", {rule_candidate(u"的缺失", 1), rule_candidate(u"的确是", 1), rule_candidate(u"的缺", 1, u"shi")},
          {seg_path({u"的", u"缺失"}), seg_path({u"的确", u"是"}), u""});
  drop_unsupported_segmentation_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"的确是", u"的缺"}));
  EXPECT_EQ(f.e().last_lookup.m_last_full_path_debug_info, u" disp_xpairdrop=[n=1]");
  // Only crossing rows: nothing goes.
  f.query(u"dequeshi", {rule_candidate(u"的缺失", 1), rule_candidate(u"的缺", 1, u"shi")},
          {seg_path({u"的", u"缺失"})});
  // 的缺 still has shi to read, so it is not judged and cannot serve as the clean row that would
  // allow 的缺失 to go.
  drop_unsupported_segmentation_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"的缺失", u"的缺"}));
}

}  // namespace
}  // namespace kx
