/*
 * Checks the coverage tests for long keys, complete candidates and partials, and the exact-window
 * match they build on. The cases fill the provider of a fresh TkxLookupFixture with learned
 * choices or exact lists, set up the key and compare one yes-or-no answer. Windows of a long key
 * get no learned choice, so the positive results come from function-word syllables and, for
 * partials, from exact entries.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/kx_text.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/kit/kx_kit_learned_coverage.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

// A learned choice the provider remembers for a window of the key: the
// helpers answer only for the whole current query of 2 to 4 syllables, so
// a window of a longer key never counts.
void remember_window_choice(TkxLookupFixture& f, const std::u16string& window, const std::u16string& text) {
  // A usable choice takes both rows, the latest text and a positive bonus for that same text, so
  // any refusal comes from the query rule and not from missing data.
  f.provider->m_latest_choice[window] = text;
  f.provider->m_query_choice_bonus[join_key({window, text})] = 900;
}

TEST(KitLearnedCoverage, AKeyIsCoveredByItsFunctionWordSyllablesOnly) {
  struct Case {
    const char* note;
    std::u16string key;
    bool with_function_words;
    bool expected;
  };
  // Keys of seven syllables need all 7. In the ta case the core list gives 6 and the wider list
  // the seventh; ma is in neither list, so that key stops at 6.
  const Case cases[] = {
      {"seven core function words", u"wonihedeshizaishuo", true, true},
      {"the same key without function words", u"wonihedeshizaishuo", false, false},
      {"ta counts in the wider set after the windows", u"wonihedeshizaita", true, true},
      {"ma is no function word: 6 of 7", u"wonihedeshizaima", true, false},
      {"a key of six syllables is not tested", u"wonihedeshizai", true, false},
      {"a key that is not full pinyin", u"wonihedeshizaishuon", true, false},
      // 20 syllables need 10: wo ni he de shi zai shuo yu and ta, le.
      {"twenty syllables need ten", u"wonihedeshizaishuoyutaleqingqingqingqingqingqingqingqingqingqing", true, true},
      {"twenty syllables with nine", u"wonihedeshizaishuoyutaqingqingqingqingqingqingqingqingqingqingqing", true,
       false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    // These choices belong to real windows of the keys, woni at the start and zaishuo at the end
    // of some. The expected values hold without any help from them.
    remember_window_choice(f, u"woni", u"我你");
    remember_window_choice(f, u"zaishuo", u"在说");
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    EXPECT_EQ(key_covered_by_learned_choices(ctx, c.with_function_words), c.expected) << c.note;
  }
}

TEST(KitLearnedCoverage, ATrustedCompleteTopIsCoveredWhenEveryPositionIsExplained) {
  struct Case {
    const char* note;
    std::u16string key;
    std::u16string text;
    TkxCandidateSource source;
    bool expected;
  };
  // The first three cases separate the conditions: ma leaves 6 of 7 positions covered, and the
  // same text that passes as cs_user fails as cs_rule. The last two are refused before any
  // position is counted.
  const Case cases[] = {
      {"seven function-word syllables", u"wonihedeshizaishuo", u"我你和的是在说", cs_user, true},
      {"one syllable left unexplained", u"wonihedeshizaima", u"我你和的是在吗", cs_user, false},
      {"an untrusted candidate (no user word, base entry or path)", u"wonihedeshizaishuo", u"我你和的是在说", cs_rule,
       false},
      {"a text of the wrong length", u"wonihedeshizaishuo", u"我你和的是在", cs_user, false},
      {"six syllables are not tested", u"wonihedeshizai", u"我你和的是在", cs_user, false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    // A learned choice that disagrees with the text would be a conflict;
    // for a window of a long key the helpers answer nothing.
    remember_window_choice(f, u"wonihe", u"卧逆河");
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    TkxCandidate top = fake_candidate(c.text, 900);
    // The source is set by hand because the trust check depends on it.
    top.source = c.source;
    EXPECT_EQ(complete_candidate_covered_by_learned_choices(ctx, top), c.expected) << c.note;
  }
}

TEST(KitLearnedCoverage, APartialHeadIsCoveredByExactWindowsAndFunctionWords) {
  struct Case {
    const char* note;
    std::u16string key;
    std::u16string text;
    std::u16string comment;
    // Exact lists by window key. The key must be the joined syllables of the window, or the lookup
    // for that window finds nothing.
    std::map<std::u16string, TkxCandidateList> exact;
    bool expected;
  };
  // A score of 100 is enough here, since the limit of 4096 applies to two-character windows only.
  const TkxCandidateList renmin = {fake_candidate(u"中国人民", 100)};
  // In the 4095 case 中国人民 and 的 give 4 + 1 = 5 of 8, short of the 7 needed. With the differing
  // entry only 的 and 解放军 count, 1 + 3 = 4 of 8. The last three cases are refused for their comment
  // or key length before any window is tried.
  const Case cases[] = {
      // 中国人民 (4) + 的 (function word) + 解放军 (3): 8 of 8.
      {"a head of eight fully covered",
       u"zhongguorenmindejiefangjunshi",
       u"中国人民的解放军",
       u"shi",
       {{u"zhongguorenmin", renmin}, {u"jiefangjun", {fake_candidate(u"解放军", 10)}}},
       true},
      // 中国人民 + 的 + 解放 (a two-character window of score 4096): 7 of 8.
      {"a head of eight passes with seven",
       u"zhongguorenmindejiefangjunshi",
       u"中国人民的解放军",
       u"shi",
       {{u"zhongguorenmin", renmin}, {u"jiefang", {fake_candidate(u"解放", 4096)}}},
       true},
      {"a two-character window needs a score of 4096",
       u"zhongguorenmindejiefangjunshi",
       u"中国人民的解放军",
       u"shi",
       {{u"zhongguorenmin", renmin}, {u"jiefang", {fake_candidate(u"解放", 4095)}}},
       false},
      {"a head of seven needs all seven",
       u"zhongguorenmindejiefangshi",
       u"中国人民的解放",
       u"shi",
       {{u"zhongguorenmin", renmin}, {u"jiefang", {fake_candidate(u"解放", 4096)}}},
       true},
      {"a head of seven with six",
       u"zhongguorenmindejiefangshi",
       u"中国人民的解放",
       u"shi",
       {{u"zhongguorenmin", renmin}},
       false},
      {"a window whose entry spells another text",
       u"zhongguorenmindejiefangjunshi",
       u"中国人民的解放军",
       u"shi",
       {{u"zhongguorenmin", {fake_candidate(u"中国仁民", 100)}}, {u"jiefangjun", {fake_candidate(u"解放军", 10)}}},
       false},
      {"a final particle as the comment is not tested",
       u"zhongguorenmindejiefangjunle",
       u"中国人民的解放军",
       u"le",
       {{u"zhongguorenmin", renmin}, {u"jiefangjun", {fake_candidate(u"解放军", 10)}}},
       false},
      {"a comment of two syllables",
       u"zhongguorenmindejiefangshishi",
       u"中国人民的解放",
       u"shishi",
       {{u"zhongguorenmin", renmin}, {u"jiefang", {fake_candidate(u"解放", 4096)}}},
       false},
      {"keys of seven syllables are not tested",
       u"zhongguorenmindejieshi",
       u"中国人民的解",
       u"shi",
       {{u"zhongguorenmin", renmin}},
       false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    f.provider->m_exact = c.exact;
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    const TkxCandidate partial = fake_candidate(c.text, 900, c.comment);
    EXPECT_EQ(partial_candidate_covered_by_learned_choices(ctx, partial), c.expected) << c.note;
    // A list whose top is the partial must give the same answer as the partial alone.
    EXPECT_EQ(top_partial_covered_by_learned_choices(ctx, {partial}), c.expected) << c.note;
  }
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"zhongguorenmindejiefangjunshi");
  // An empty list has no top to test and must simply give false.
  EXPECT_FALSE(top_partial_covered_by_learned_choices(ctx, {}));
}

TEST(KitLearnedCoverage, ExactWindowsMatchTheirTextAndLength) {
  struct Case {
    const char* note;
    std::u16string text;
    std::int32_t w;
    bool expected;
  };
  // Each refusal isolates one condition. The entry 节放 has a score of 9000 and fails only because
  // of its comment, and 解 has 9000 too but its window is shorter than 2.
  const Case cases[] = {
      {"a three-character entry of any weight", u"解放军", 3, true},
      {"a two-character entry of score 4096", u"解放", 2, true},
      {"a two-character entry below 4096", u"解方", 2, false},
      {"a partial entry", u"节放", 2, false},
      {"case is folded", u"ABC", 3, true},
      {"a length that differs from the entry's", u"解放军", 2, false},
      {"a window below two", u"解", 1, false},
      {"an empty text", u"", 3, false},
  };
  TkxLookupFixture f(false);
  // The entry abc lets the text ABC show that letter case is ignored, and its score of 1 that
  // three characters need no minimum.
  f.provider->m_exact[u"jiefangjun"] = {fake_candidate(u"解放军", 1), fake_candidate(u"abc", 1)};
  f.provider->m_exact[u"jiefang"] = {fake_candidate(u"解放", 4096), fake_candidate(u"解方", 4095),
                                     fake_candidate(u"节放", 9000, u"jun")};
  f.provider->m_exact[u"jie"] = {fake_candidate(u"解", 9000)};
  // One context serves all cases, because the key to look up is passed as an argument.
  TkxCandidateBuildContext& ctx = f.set_up(u"jiefangjun");
  for (const Case& c : cases) {
    // The key follows from w, so the case of 解放军 with w of 2 searches the list of jiefang, where
    // no entry has that text.
    const std::u16string key = c.w == 3 ? u"jiefangjun" : c.w == 2 ? u"jiefang" : u"jie";
    EXPECT_EQ(exact_window_matches_text(ctx, key, c.text, c.w), c.expected) << c.note;
  }
  EXPECT_FALSE(exact_window_matches_text(ctx, u"", u"解放军", 3));
}

}  // namespace
}  // namespace kx
