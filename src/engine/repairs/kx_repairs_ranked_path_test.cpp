/*
 * Pins the three ranked-path functions against a fake dictionary filled anew for every case. The
 * helpers extend and validate set up a context for the key, place or clear the state kept from the
 * last lookup, and return the answer together with what the call wrote. Extension tests compare
 * text, comment, score and path. Validation tests also read the debug notes, since these tell
 * which check rejected the path. Direction tests call the function directly and look at the one
 * segment that was swapped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/testing/kx_path_texts.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/repairs/kx_repairs_ranked_path.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

using testing::S;

// The dictionary of the sentence 我们很中国 (wo men hen zhong guo): the
// words under their plain and their apostrophe-joined keys (the path check
// asks for the latter), the single characters by their readings.
void load_sentence_words(TkxLookupFixture& f) {
  auto& exact = f.provider->m_exact;
  exact[u"women"] = exact[u"wo'men"] = {fake_candidate(u"我们", 900)};
  exact[u"zhongguo"] = exact[u"zhong'guo"] = {fake_candidate(u"中国", 900)};
  exact[u"hen"] = {fake_candidate(u"很", 800)};
  exact[u"le"] = {fake_candidate(u"了", 700)};
  exact[u"qu"] = {fake_candidate(u"去", 800)};
  exact[u"beijing"] = exact[u"bei'jing"] = {fake_candidate(u"北京", 900)};
  // An entry is the reading, a bar and the character. 中 and 谷 are listed so that the ranked
  // segment 中谷 has readings for its characters although no word 中谷 exists here.
  for (const char16_t* reading : {u"wo|我", u"men|们", u"hen|很", u"qu|去", u"zhong|中", u"gu|谷"})
    f.provider->m_char_readings.insert(reading);
}

using testing::TkxBuiltCandidate;

TkxBuiltCandidate extend(TkxLookupFixture& f, const std::u16string& ranked_key, const std::u16string& ranked_path,
                         const std::u16string& key) {
  f.e().last_lookup.m_last_ranked_query_key = ranked_key;
  f.e().last_lookup.m_last_ranked_top_path = ranked_path;
  TkxCandidateBuildContext& ctx = f.set_up(key);
  // The ranked key and path are written again after set_up, so the call below sees exactly these
  // values whatever set_up does to the lookup state, while the first writing makes them present
  // during set_up too.
  f.e().last_lookup.m_last_ranked_query_key = ranked_key;
  f.e().last_lookup.m_last_ranked_top_path = ranked_path;
  TkxBuiltCandidate out;
  out.found = extend_last_ranked_path(ctx, out.candidate, out.path);
  return out;
}

TEST(RepairsRankedPath, ExtensionReResolvesTheTailOrLeavesItOpen) {
  struct Case {
    const char* note;
    std::u16string ranked_key;
    std::u16string ranked_path;
    std::u16string key;
    bool found;
    std::u16string text;
    std::u16string comment;
    std::int32_t score;
    std::u16string path;
  };
  const Case cases[] = {
      {"gu grew into guo: the short last word is dropped and read again with the single 很 before it",
       u"womenhenzhonggu", u"我们" + S + u"很" + S + u"中谷", u"womenhenzhongguo", true, u"我们很中国", u"",
       // 很 800 - 240 + 240, 中国 900 + 1440 + 3200 + 240 + 640; + 256·2 + 512·3 + 66000
       7220 + 512 + 1536 + 66000, u"我们" + S + u"很" + S + u"中国"},
      {"a three-character last segment over as many syllables cannot be extended", u"womenqubeijin",
       u"我们" + S + u"去北京", u"womenqubeijing", false, u"", u"", 0, u""},
      {"a syllable that may still grow (zha, zhan) stays the comment", u"womenhenzhongguo",
       u"我们" + S + u"很" + S + u"中国", u"womenhenzhongguozha", true, u"我们很中国", u"zha", 256 * 5 + 64000,
       u"我们" + S + u"很" + S + u"中国"},
      {"the particle le is resolved at once", u"womenhenzhongguo", u"我们" + S + u"很" + S + u"中国",
       u"womenhenzhongguole", true, u"我们很中国了", u"", 256 * 5 + 64000 + 700 + 512,
       u"我们" + S + u"很" + S + u"中国" + S + u"了"},
      {"a tail of five syllables", u"women", u"我" + S + u"们", u"womenqushanghaiwanba", false, u"", u"", 0, u""},
      {"a key that does not extend the ranked key", u"womenqu", u"我们" + S + u"去", u"nimenqubeijing", false, u"", u"",
       0, u""},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    load_sentence_words(f);
    const TkxBuiltCandidate got = extend(f, c.ranked_key, c.ranked_path, c.key);
    EXPECT_EQ(got.found, c.found) << c.note;
    // In this table a refusal must also leave the outputs empty.
    // AnUnresolvableTailKeepsThePartialButAnswersFalse covers the refusal that does not.
    if (!c.found) {
      EXPECT_TRUE(got.candidate.text.empty()) << c.note;
      EXPECT_TRUE(got.path.empty()) << c.note;
      continue;
    }
    EXPECT_EQ(got.candidate.text, c.text) << c.note;
    EXPECT_EQ(got.candidate.comment, c.comment) << c.note;
    EXPECT_EQ(got.candidate.score, c.score) << c.note;
    EXPECT_TRUE(got.candidate.has_dict_weight) << c.note;
    // The dictionary weight has to follow the final score, bonuses included: for the le case both
    // are 1280 + 64000 + 700 + 512 = 66492.
    EXPECT_EQ(got.candidate.dict_weight, c.score) << c.note;
    EXPECT_EQ(got.candidate.source, cs_rule) << c.note;
    EXPECT_EQ(got.path, c.path) << c.note;
  }
}

// The ranked path and key are those of the le case above, which succeeds. The one difference is a
// dictionary entry for the whole key, so that entry alone causes the refusal, even with a weight
// of only 500.
TEST(RepairsRankedPath, AWholeKeyWordLeavesTheWorkToTheExactPaths) {
  TkxLookupFixture f(false);
  load_sentence_words(f);
  f.provider->m_exact[u"womenhenzhongguole"] = {fake_candidate(u"我们很中国了", 500)};
  EXPECT_FALSE(extend(f, u"womenhenzhongguo", u"我们" + S + u"很" + S + u"中国", u"womenhenzhongguole").found);
}

// Callers must go by the return value and not by whether the candidate is empty: here the ranked
// text is already stored with the unread syllable as its comment when the answer turns out false.
TEST(RepairsRankedPath, AnUnresolvableTailKeepsThePartialButAnswersFalse) {
  TkxLookupFixture f(false);
  load_sentence_words(f);
  // ba is full pinyin, can grow (ban) but is a particle, and has no word.
  const TkxBuiltCandidate got =
      extend(f, u"womenhenzhongguo", u"我们" + S + u"很" + S + u"中国", u"womenhenzhongguoba");
  EXPECT_FALSE(got.found);
  EXPECT_EQ(got.candidate.text, u"我们很中国");
  EXPECT_EQ(got.candidate.comment, u"ba");
}

// --- Validation ------------------------------------------------------------------

struct TkxValidation {
  bool doubtful = false;
  std::u16string notes;
};

TkxValidation validate(TkxLookupFixture& f, const std::u16string& key, const std::u16string& text,
                       const std::u16string& path) {
  TkxCandidateBuildContext& ctx = f.set_up(key);
  // Cleared after set_up and just before the call, so the notes hold only what this validation
  // appended and can be compared as a whole string.
  f.e().last_lookup.m_last_full_path_debug_info.clear();
  TkxValidation out;
  out.doubtful = validate_ranked_path(ctx, text, path);
  out.notes = f.e().last_lookup.m_last_full_path_debug_info;
  return out;
}

TEST(RepairsRankedPath, ACloseRivalOfASegmentMakesThePathDoubtful) {
  struct Case {
    std::int32_t rival_weight;
    bool doubtful;
    const char16_t* note;
  };
  // The gap is the current weight minus the rival's: 820 - 760 = 60 is close enough to raise
  // doubt, 820 - 723 = 97 is not. Parts count from zero, so part=1 is the second segment.
  const Case cases[] = {
      {760, true, u" rvclose=[part=1 from=事实 to=实施 gap=60]"}, {723, false, u""},  // a gap of 97
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(true);
    f.provider->m_exact[u"women"] = {fake_candidate(u"我们", 900)};
    f.provider->m_exact[u"shishi"] = {fake_candidate(u"事实", 820), fake_candidate(u"实施", c.rival_weight)};
    const TkxValidation got = validate(f, u"womenshishi", u"我们事实", u"我们" + S + u"事实");
    EXPECT_EQ(got.doubtful, c.doubtful) << c.rival_weight;
    // Position 0 means the close-rival note comes first, with no other check having written before
    // it.
    EXPECT_EQ(got.notes.find(u" rvclose="), c.doubtful ? 0u : std::u16string::npos) << u8(got.notes);
    if (c.doubtful) {
      EXPECT_EQ(got.notes, c.note);
    }
  }
}

// Equal learned bonuses (300 against 300) keep the current path, and a lead of a single point
// (301) is enough to doubt it. The dictionary weights lie 300 apart, so the close-rival check
// stays quiet and the learned bonus alone decides.
TEST(RepairsRankedPath, ALearnedRivalPathMustScoreHigherThanTheCurrentOne) {
  for (const std::int32_t rival_bonus : {300, 301}) {
    TkxLookupFixture f(true);
    f.provider->m_exact[u"women"] = {fake_candidate(u"我们", 900)};
    f.provider->m_exact[u"shishi"] = {fake_candidate(u"事实", 500), fake_candidate(u"实施", 200)};
    // A bonus is stored under the query key joined with the full segmented path, so the two
    // segmentations of the same key carry separate bonuses.
    f.provider->m_path_bonus[join_key({u"womenshishi", u"我们" + S + u"事实"})] = 300;
    f.provider->m_path_bonus[join_key({u"womenshishi", u"我们" + S + u"实施"})] = rival_bonus;
    const TkxValidation got = validate(f, u"womenshishi", u"我们事实", u"我们" + S + u"事实");
    EXPECT_EQ(got.doubtful, rival_bonus == 301) << rival_bonus;
    if (got.doubtful) {
      EXPECT_EQ(got.notes, u" rvpath=[part=1 from=事实 to=实施 delta=1]");
    }
  }
}

// The rival 东边 weighs 500 and the current 冬边 600, so weight cannot be the reason for the doubt.
// What counts is that a direction word fits behind a place character.
TEST(RepairsRankedPath, ADirectionWordAfterAPlaceCharacterIsARivalReason) {
  TkxLookupFixture f(true);
  f.provider->m_exact[u"dongbian"] = {fake_candidate(u"东边", 500), fake_candidate(u"冬边", 600)};
  // 城 is a place suffix: the ordinary word 冬边 after it has the rival 东边.
  const TkxValidation got = validate(f, u"chengdongbian", u"城冬边", u"城" + S + u"冬边");
  EXPECT_TRUE(got.doubtful);
  EXPECT_EQ(got.notes, u" rvdir=[part=1 from=冬边 to=东边]");
}

TEST(RepairsRankedPath, TheCrossBoundaryScanReportsOnlyForShortQueries) {
  // The path splits 我门 over a boundary; the dictionary's 我们 straddles
  // it. Neither segment beside the boundary is a strong word, so the
  // supported rival fires; at nine syllables the scan does not run.
  struct Case {
    std::u16string key;
    std::u16string text;
    std::u16string path;
    bool doubtful;
  };
  // Both cases start with the same three segments and the same straddling 我们. Only the length
  // differs, five syllables against nine, so the second result shows the length limit and not a
  // missing rival.
  const Case cases[] = {
      {u"womenshixuesheng", u"我门是学生", u"我" + S + u"门是" + S + u"学生", true},
      {u"womenshixueshenghaohaoxueba", u"我门是学生好好学吧",
       u"我" + S + u"门是" + S + u"学生" + S + u"好好学" + S + u"吧", false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(true);
    f.provider->m_exact[u"women"] = {fake_candidate(u"我们", 900)};
    const TkxValidation got = validate(f, c.key, c.text, c.path);
    EXPECT_EQ(got.doubtful, c.doubtful) << u8(c.key);
    EXPECT_EQ(got.notes, c.doubtful ? u" rvcross=[start=0 len=2 key=women from=我门 to=我们]" : u"") << u8(c.key);
  }
}

// The three calls share one dictionary with rivals only 20 apart (820 and 800). The last call has
// matching lengths and is doubtful, which proves that the first two answer false because of the
// length mismatch and not for want of a rival.
TEST(RepairsRankedPath, ValidationNeedsOneCharacterPerSyllableAndAFullPath) {
  TkxLookupFixture f(false);
  f.provider->m_exact[u"shishi"] = {fake_candidate(u"事实", 820), fake_candidate(u"实施", 800)};
  EXPECT_FALSE(validate(f, u"womenshishi", u"我们事实", u"我们" + S + u"事").doubtful);  // path too short
  EXPECT_FALSE(validate(f, u"womenshishi", u"我们事", u"我们" + S + u"事").doubtful);    // text too short
  EXPECT_TRUE(validate(f, u"womenshishi", u"我们事实", u"我们" + S + u"事实").doubtful);
}

// --- Direction revision ----------------------------------------------------------

TEST(RepairsRankedPath, DirectionRevisionReplacesTheBestQualifyingSegmentOnly) {
  struct Case {
    const char* note;
    std::u16string key;
    std::u16string text;
    std::u16string path;
    bool revised;
    std::u16string out_text;
    std::u16string out_path;
  };
  const Case cases[] = {
      {"after 城 the ordinary 冬边 becomes 东边", u"chengdongbian", u"城冬边", u"城" + S + u"冬边", true, u"城东边",
       u"城" + S + u"东边"},
      {"the first segment is never revised", u"dongbianshi", u"冬边市", u"冬边" + S + u"市", false, u"", u""},
      {"a direction word is left alone", u"chengdongbian", u"城东边", u"城" + S + u"东边", false, u"", u""},
      {"of two qualifying segments the one with the heavier rival", u"chengdongbianshilibian", u"城冬边市理编",
       u"城" + S + u"冬边" + S + u"市" + S + u"理编", true, u"城冬边市里边",
       u"城" + S + u"冬边" + S + u"市" + S + u"里边"},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    // In both pairs the ordinary word outweighs the direction word, 900 against 500 or 700, so a
    // revision never comes from weight alone. Between two revisable segments the direction words'
    // own weights decide: 里边 with 700 beats 东边 with 500, and 冬边 stays as it was.
    f.provider->m_exact[u"dongbian"] = {fake_candidate(u"冬边", 900), fake_candidate(u"东边", 500)};
    f.provider->m_exact[u"libian"] = {fake_candidate(u"理编", 900), fake_candidate(u"里边", 700)};
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    TkxCandidate in = fake_candidate(c.text, 1000);
    TkxCandidate out;
    std::u16string out_path;
    EXPECT_EQ(revalidate_ranked_direction_path(ctx, in, c.path, out, out_path), c.revised) << c.note;
    EXPECT_EQ(out.text, c.out_text) << c.note;
    EXPECT_EQ(out_path, c.out_path) << c.note;
    if (c.revised) {
      // The revised score is the incoming score plus the weight of the inserted word plus 12000:
      // 1000 + 500 + 12000 = 13500 for 东边, and 13700 for 里边.
      EXPECT_EQ(out.score, 1000 + (c.out_text == u"城东边" ? 500 : 700) + 12000) << c.note;
      EXPECT_EQ(out.dict_weight, out.score) << c.note;
    }
  }
}

}  // namespace
}  // namespace kx
