/*
 * Tests which stored continuations may extend the top candidate of a long query, and by how much
 * the best of them must lead. The first tests pass hand-built values straight to the admission,
 * scoring and path functions. The fixture tests put entries and continuations into a fake
 * provider, show a page, and then call the completion, most of them through run(). A continuation
 * is found under the anchor path it was stored with, so the page's path, the base entries and that
 * key have to agree. The scores are built from 8 × evidence, 3 × sources and 48 for an anchor of
 * two segments.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/completion/kx_completion_long.h"

#include <gtest/gtest.h>

#include "engine/completion/testing/kx_completion_fixture.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

using testing::kSep;
using testing::TkxCompletionFixture;
using testing::word;

// The suffix doubles as its own path, so each continuation built here is a single segment. The
// feedback counts keep their defaults unless a test sets them.
TkxLongOneKeyCompletion stored(const std::u16string& suffix, const std::u16string& pinyin, std::int32_t evidence,
                               std::int32_t sources) {
  TkxLongOneKeyCompletion c;
  c.anchor_text = u"今天去";
  c.anchor_path = std::u16string(u"今天") + kSep + u"去";
  c.suffix_text = suffix;
  c.suffix_pinyin = pinyin;
  c.suffix_path = suffix;
  c.evidence = evidence;
  c.source_count = sources;
  return c;
}

TEST(LongCompletionScore, WeakOrRejectedStoredContinuationsAreNotConsidered) {
  struct Case {
    const char* name;
    std::int32_t evidence;
    std::int32_t sources;
    std::int32_t accepts;
    std::int32_t rejects;
    bool admitted;
  };
  // Each pair sits on either side of one limit while the other values pass: evidence 559 or 560,
  // and ten or nine rejects against three accepts. Four sources fail where the five of the other
  // rows pass.
  for (const Case& c : {Case{"evidence 559", 559, 5, 0, 0, false}, Case{"evidence 560", 560, 5, 0, 0, true},
                        Case{"4 sources", 600, 4, 0, 0, false}, Case{"3 against 10", 600, 5, 3, 10, false},
                        Case{"3 against 9", 600, 5, 3, 9, true}}) {
    TkxLongOneKeyCompletion v = stored(u"公园", u"gongyuan", c.evidence, c.sources);
    v.feedback_count = c.accepts;
    v.feedback_reject_count = c.rejects;
    EXPECT_EQ(long_completion_admitted(v), c.admitted) << c.name;
  }
  // Evidence and sources are good enough here, so the refusal can only come from the suffix being
  // blank.
  TkxLongOneKeyCompletion blank = stored(u" ", u"gongyuan", 600, 5);
  EXPECT_FALSE(long_completion_admitted(blank));
}

TEST(LongCompletionScore, FeedbackAndSourcesAreCapped) {
  TkxLongOneKeyCompletion a = stored(u"公园", u"gongyuan", 600, 64);
  TkxLongOneKeyCompletion b = stored(u"公园", u"gongyuan", 600, 500);
  EXPECT_EQ(long_completion_base_score(a, 2), long_completion_base_score(b, 2));
  // 4800 for evidence, 192 for sources and 48 for the two segments make 5040. The 500 sources of b
  // give the same sum because sources count no further than 64.
  EXPECT_EQ(long_completion_base_score(a, 2), 8 * 600 + 3 * 64 + 48);
  a.feedback_count = 8;
  b.feedback_count = 20;
  EXPECT_EQ(long_completion_base_score(a, 1), long_completion_base_score(b, 1));
  // With accepts and sources both past their caps, the two items differ only in the rejects, which
  // cost 88 points apiece: 3 × 88 = 264.
  a.feedback_reject_count = 3;
  EXPECT_EQ(long_completion_base_score(a, 1) - long_completion_base_score(b, 1), -3 * 88);
}

TEST(LongCompletionPath, TailAnchorsNeedExactSegments) {
  TkxLongCompletionPathAnalysis analysis{true, {u"我们", u"今天", u"去"}, {true, true, true}};
  std::u16string path;
  ASSERT_TRUE(tail_anchor_path(analysis, 3, path));
  EXPECT_EQ(path, std::u16string(u"我们") + kSep + u"今天" + kSep + u"去");
  // The analysis has three segments, so a tail of four cannot be formed.
  EXPECT_FALSE(tail_anchor_path(analysis, 4, path));
  // Only segments inside the tail matter: 今天 spoils the tail of two, while the tail of one holds
  // just 去 and still passes.
  analysis.exact_segments[1] = false;
  EXPECT_FALSE(tail_anchor_path(analysis, 2, path));
  ASSERT_TRUE(tail_anchor_path(analysis, 1, path));
  EXPECT_EQ(path, u"去");
}

// A five-syllable composition whose top reads 我们|今天|去, with stored
// continuations after 今天|去.
class LongCompletion : public ::testing::Test {
 protected:
  // The base entries make each segment of 我们|今天|去 exact under its syllables, which a tail needs to
  // serve as an anchor.
  LongCompletion() {
    f.compose(u"womenjintianqu");
    f.provider->base_entries = {{u"women", u"我们"}, {u"jintian", u"今天"}, {u"qu", u"去"}};
    top_path = std::u16string(u"我们") + kSep + u"今天" + kSep + u"去";
  }
  void show(TkxCandidateList page, std::vector<std::u16string> paths) { f.show_page(page, paths); }
  // The query is fixed to womenjintianqu whatever was composed, so a test with other keys has to
  // make the call itself. The page and the stored list must be set before this runs.
  bool run(TkxOneKeyCompletion& completion, std::int32_t& score, const TkxOneKeyCompletion& current = {}) {
    TkxEngineState& e = f.state();
    const TkxPinyinParseResult syllables = split_query_syllables(e, u"womenjintianqu", false);
    return try_refresh_long_one_key_completion(TkxCompletionParts(TkxPassReach(e)), syllables, u"womenjintianqu",
                                               current, completion, score);
  }
  // Replaces the whole list under 今天|去, so a test can call it repeatedly without items left over
  // from an earlier case.
  void set_stored(TkxLongOneKeyCompletionList list) {
    f.provider->long_completions[std::u16string(u"今天") + kSep + u"去"] = std::move(list);
  }

  // Members are built in this order and destroyed in reverse, so env_values exists before env
  // takes it and is still there when env goes away.
  TkxCompletionFixture f;
  std::u16string top_path;
  TkxMapEnvironment env_values;  // none of the repair switches is set
  TkxScopedEnvironment env{env_values};
};

TEST_F(LongCompletion, TheWinnerNeedsALeadOf18) {
  show({word(u"我们今天去", 900, u"", 900)}, {top_path});
  struct Case {
    std::int32_t second_sources;
    bool proposed;
  };
  // 8 × 600 + 3 × 14 against 8 × 600 + 3 × sources: 6 more sources are 18.
  for (const Case& c : {Case{9, false}, Case{8, true}}) {
    // Against 14 sources, 9 leave a lead of 3 × 5 = 15 and nothing is proposed, while 8 leave
    // exactly 18, which is enough.
    set_stored({stored(u"公园", u"gong'yuan", 600, 14), stored(u"学校", u"xue'xiao", 600, c.second_sources)});
    TkxOneKeyCompletion completion;
    std::int32_t score = 0;
    EXPECT_EQ(run(completion, score), c.proposed) << c.second_sources;
    if (!c.proposed) continue;
    EXPECT_EQ(completion.text, u"我们今天去公园");
    // The stored gong'yuan is joined to the typed keys without its apostrophe.
    EXPECT_EQ(completion.full_pinyin, u"womenjintianqugongyuan");
    EXPECT_EQ(completion.path_text, top_path + kSep + u"公园");
    EXPECT_EQ(completion.anchor_text, u"我们今天去");
    EXPECT_EQ(completion.suffix_text, u"公园");
    EXPECT_EQ(completion.source, okcs_long_transition);
    // The weight is the stored evidence of 600, not the score of 4890 that decided the contest.
    EXPECT_EQ(completion.weight, 600);
    // The anchors 今天|去 and 去 are both asked; the score is the stored
    // continuation's with its anchor of two segments.
    EXPECT_EQ(score, 8 * 600 + 3 * 14 + 48);
  }
}

TEST_F(LongCompletion, AnItemThatRereadsTheTypedKeysNeverWins) {
  show({word(u"我们今天去", 900, u"", 900)}, {top_path});
  // 公园 is 8 × 100 = 800 points ahead and would win on score. Once it is dropped as a rereading, it
  // must not count as a rival either, or 学校 would miss the margin.
  set_stored({stored(u"公园", u"gong'yuan", 700, 5), stored(u"学校", u"xue'xiao", 600, 5)});
  f.provider->rereading_texts = {u"我们今天去公园"};
  TkxOneKeyCompletion completion;
  std::int32_t score = 0;
  ASSERT_TRUE(run(completion, score));
  EXPECT_EQ(completion.suffix_text, u"学校");
}

TEST_F(LongCompletion, AThreeSyllableQueryNeverGetsOne) {
  f.compose(u"jintianqu");
  show({word(u"今天去", 900, u"", 900)}, {std::u16string(u"今天") + kSep + u"去"});
  // Evidence, sources and anchor path would all do for a longer query, so the number of syllables
  // is what decides here.
  set_stored({stored(u"公园", u"gong'yuan", 700, 5)});
  TkxOneKeyCompletion completion;
  std::int32_t score = 0;
  const TkxPinyinParseResult syllables = split_query_syllables(f.state(), u"jintianqu", false);
  EXPECT_FALSE(try_refresh_long_one_key_completion(TkxCompletionParts(TkxPassReach(f.state())), syllables, u"jintianqu",
                                                   {}, completion, score));
}

TEST_F(LongCompletion, ASecondFullCandidateMustBackTheAnchor) {
  set_stored({stored(u"公园", u"gong'yuan", 700, 5)});
  TkxOneKeyCompletion completion;
  std::int32_t score = 0;
  // 他们明天去 shares the anchor 去 but not the head: no anchor is trusted.
  show({word(u"我们今天去", 900, u"", 900), word(u"他们明天去", 800, u"", 800)},
       {top_path, std::u16string(u"他们") + kSep + u"明天" + kSep + u"去"});
  // These entries make 他们 and 明天 exact under the typed syllables, so the refusal comes from the
  // candidates disagreeing and not from unknown words.
  f.provider->base_entries.insert({u"women", u"他们"});
  f.provider->base_entries.insert({u"jintian", u"明天"});
  EXPECT_FALSE(run(completion, score));
  // 我们明天去 agrees on its first two characters and backs 去, but the
  // stored continuations hang on 今天|去, which it does not back.
  show({word(u"我们今天去", 900, u"", 900), word(u"我们明天去", 800, u"", 800)},
       {top_path, std::u16string(u"我们") + kSep + u"明天" + kSep + u"去"});
  EXPECT_FALSE(run(completion, score));
  f.provider->long_completions[u"去"] = {stored(u"公园", u"gong'yuan", 700, 5)};
  // stored() writes 今天|去 as the anchor path, so the value has to be changed to agree with the key
  // it is now stored under.
  f.provider->long_completions[u"去"][0].anchor_path = u"去";
  ASSERT_TRUE(run(completion, score));
  EXPECT_EQ(completion.anchor_path, u"去");
  // The neural request names both tops.
  const TkxLongNeuralCompletionRequest& request = f.state().completion.m_long_neural_completion_request;
  // The request is prepared during the same run. Its first anchor path is the backed 去 and not the
  // longer 今天|去.
  EXPECT_TRUE(f.state().completion.m_has_long_neural_completion_request);
  EXPECT_EQ(request.top1_text, u"我们今天去");
  EXPECT_EQ(request.top1_anchor_path, u"去");
  EXPECT_EQ(request.top2_text, u"我们明天去");
  // Apostrophes keep the syllable borders that the joined query prefix loses; the neural
  // application splits this field on them.
  EXPECT_EQ(request.query_syllables, u"wo'men'jin'tian'qu");
}

TEST_F(LongCompletion, TheShownCompletionGets72WhileItStillFits) {
  show({word(u"我们今天去", 900, u"", 900)}, {top_path});
  // 学校 leads by 3 × 20 = 60 before the bonus of the shown 公园.
  set_stored({stored(u"学校", u"xue'xiao", 600, 25), stored(u"公园", u"gong'yuan", 600, 5)});
  // The shown proposal repeats the stored 公园 in anchor path and suffix, and its pinyin continues
  // the typed keys.
  TkxOneKeyCompletion current;
  current.source = okcs_long_transition;
  current.anchor_path = std::u16string(u"今天") + kSep + u"去";
  current.suffix_text = u"公园";
  current.full_pinyin = u"womenjintianqugongyuan";
  TkxOneKeyCompletion completion;
  std::int32_t score = 0;
  // 72 - 60 = 12 is below the margin of 18.
  EXPECT_FALSE(run(completion, score, current));
  set_stored({stored(u"学校", u"xue'xiao", 600, 23), stored(u"公园", u"gong'yuan", 600, 5)});
  ASSERT_TRUE(run(completion, score, current));
  EXPECT_EQ(completion.suffix_text, u"公园");  // 72 - 54 = 18
  // This pinyin no longer reaches past the typed keys, so the bonus falls away and 学校 wins by its
  // plain lead of 54.
  current.full_pinyin = u"women";
  ASSERT_TRUE(run(completion, score, current));
  EXPECT_EQ(completion.suffix_text, u"学校");
}

TEST_F(LongCompletion, TheShortPhraseTabTextAnchorsOnItsOwnPath) {
  // The page shows 我们今天区; the short-phrase judge offers 我们今天去 on Tab
  // in its place.
  TkxShortPhraseState& s = f.state().short_phrase;
  s.m_short_phrase_texts = {u"我们今天区"};
  s.m_short_phrase_tab_text = u"我们今天去";
  // The zero characters are appended one by one because a string built from a literal would end at
  // the first zero inside it.
  s.m_short_phrase_key = std::u16string(u"womenjintianqu") + u'\0' + u"womenjintianqu" + u'\0';
  show({word(u"我们今天区", 900, u"", 900)}, {std::u16string(u"我们") + kSep + u"今天" + kSep + u"区"});
  set_stored({stored(u"公园", u"gong'yuan", 700, 5)});
  TkxOneKeyCompletion completion;
  std::int32_t score = 0;
  // Without its path the Tab text cannot be read word by word.
  EXPECT_FALSE(run(completion, score));
  // The path splits the Tab text into 我们|今天|去, whose segments are all base entries, so 今天|去 can
  // serve as the anchor.
  s.m_short_phrase_tab_path = top_path;
  ASSERT_TRUE(run(completion, score));
  EXPECT_EQ(completion.text, u"我们今天去公园");
  EXPECT_EQ(completion.path_text, top_path + kSep + u"公园");
  EXPECT_EQ(completion.anchor_path, std::u16string(u"今天") + kSep + u"去");
}

}  // namespace
}  // namespace kx
