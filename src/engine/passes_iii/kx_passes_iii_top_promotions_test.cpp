/*
 * Exercises the two passes that deal with a last syllable not yet matched: one adds a complete
 * candidate by giving the best partial one more character, the other moves a partial with an open
 * tail back to the top. Each case seeds the fixture's provider with exact words, sets up a key,
 * runs one pass on a list and inspects that list. The helpers that gather and order tail syllables
 * are checked first, without a fixture. The last test covers the segment paths, which run parallel
 * to the engine's own candidate list.
 */
#include "engine/passes_iii/kx_passes_iii_top_promotions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/testing/kx_recording_dictionary.h"
#include "engine/lookup/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;
using testing::word;

TEST(ShortExactTailCompletion, TailSyllablesInPriorityOrder) {
  struct Row {
    const char* note;
    std::u16string tail;
    std::vector<std::u16string> expected;
  };
  const std::vector<Row> rows = {
      {"one letter h: the common syllables it begins", u"h", {u"he", u"hai", u"hen", u"hui"}},
      {"one letter a: the zero-initial finals", u"a", {u"a", u"ai", u"an", u"ao", u"ang"}},
      {"an empty tail", u"", {}},
  };
  for (const Row& row : rows) {
    // The list is sorted before it is compared as a whole, so a row fixes the full set of
    // syllables and their priority order, but not the order in which they were collected.
    TkxStringArray got = collect_tail_syllable_completions(row.tail);
    sort_completion_list_by_priority(got);
    EXPECT_EQ(got, row.expected) << row.note;
  }
  // The longer list for zh is checked by membership only: some real syllables must be in it, and
  // joins of zh with finals that make no syllable must not.
  const TkxStringArray zh = collect_tail_syllable_completions(u"zh");
  for (const std::u16string s : {u"zha", u"zhang", u"zhe"})
    EXPECT_NE(std::find(zh.begin(), zh.end(), s), zh.end()) << u8(s);
  for (const std::u16string s : {u"zhia", u"zhin", u"zhing", u"zhve"})
    EXPECT_EQ(std::find(zh.begin(), zh.end(), s), zh.end()) << u8(s);
}

struct TkxTailCase {
  const char* note;
  std::u16string key;
  std::map<std::u16string, TkxCandidateList> exact;
  std::vector<std::u16string> readings;  // pinyin|character
  TkxCandidateList incoming;
  std::u16string completed;              // the complete text added, empty for none
  // This and dict_weight are compared only when a completion is expected; rows with an empty
  // completed text leave both at 0.
  std::int32_t score;
  std::int32_t dict_weight;
};

TEST(ShortExactTailCompletion, CompletesTheBestPartialByOneCharacter) {
  const TkxCandidateList base = {word(u"你好", 500, u"h")};
  // The weights decide the last rows. With 300 against 290 the gap of 10 is too small and nothing
  // is added, while 300 against 100 yields a completion. In the function character row 很 wins with
  // 300 although 喝 has 900, so weight alone does not settle the choice.
  const std::vector<TkxTailCase> cases = {
      {"a two-syllable key never gets a completion", u"nih", {{u"h", {word(u"和", 900)}}}, {u"h|和"},
       {word(u"你", 500, u"h")}, u"", 0, 0},
      {"an exact reading of the tail", u"nihaoh", {{u"h", {word(u"哈", 300)}}}, {u"h|哈"}, base, u"你好哈", 1380, 500},
      {"a function character of the first syllables the tail may become", u"nihaoh",
       {{u"hen", {word(u"很", 300)}}, {u"he", {word(u"喝", 900)}}}, {u"hen|很", u"he|喝"}, base, u"你好很", 1380, 500},
      {"a one-letter tail whose two best characters are close gets nothing", u"nihaoh",
       {{u"he", {word(u"喝", 300)}}, {u"hai", {word(u"海", 290)}}}, {u"he|喝", u"hai|海"}, base, u"", 0, 0},
      {"a clear winner on a one-letter tail is added", u"nihaoh",
       {{u"he", {word(u"喝", 300)}}, {u"hai", {word(u"海", 100)}}}, {u"he|喝", u"hai|海"}, base, u"你好喝", 1380, 500},
  };
  for (const TkxTailCase& row : cases) {
    TkxLookupFixture f(false);
    f.provider->m_exact = row.exact;
    for (const std::u16string& r : row.readings) f.provider->m_char_readings.insert(r);
    TkxCandidateBuildContext& ctx = f.set_up(row.key);
    TkxCandidateList list = row.incoming;
    ensure_short_exact_tail_completion_visible(ctx, list);
    // Every incoming row carries the comment h, so an entry with an empty comment can only be the
    // one the pass added.
    const auto it = std::find_if(list.begin(), list.end(), [](const TkxCandidate& c) { return c.comment.empty(); });
    if (row.completed.empty()) {
      EXPECT_EQ(list.size(), row.incoming.size()) << row.note;
      EXPECT_EQ(it, list.end()) << row.note;
      continue;
    }
    ASSERT_NE(it, list.end()) << row.note;
    EXPECT_EQ(it->text, row.completed) << row.note;
    EXPECT_EQ(it->score, row.score) << row.note;
    EXPECT_TRUE(it->has_dict_weight) << row.note;
    EXPECT_EQ(it->dict_weight, row.dict_weight) << row.note;
    // The added entry must carry a path that splits before the new character. Both characters of
    // 你好 take one UTF-16 unit each, so substr(2) of 你好哈 leaves 哈.
    EXPECT_EQ(get_candidate_segment_path(f.e(), *it, -1),
              u"你好" + std::u16string(1, kx_path_separator) + row.completed.substr(2))
        << row.note;
  }
}

TEST(IncompleteTailPromotion, BringsTheOpenPartialBackUnlessStronglyCompleted) {
  struct Row {
    const char* note;
    TkxCandidateSource complete_source;
    TkxCandidateList incoming;
    std::vector<std::u16string> expected;
    std::u16string note_text;  // the debug note
  };
  const TkxCandidate top = word(u"你好世界", 900);
  const TkxCandidate open = word(u"你好世", 300, u"jie");
  TkxCandidate user_top = top;
  user_top.source = cs_user;
  const std::vector<Row> rows = {
      {"a short list", cs_rule, {top}, {u"你好世界"}, u" itail=[skip short]"},
      {"a partial top", cs_rule, {open, top}, {u"你好世", u"你好世界"}, u" itail=[skip top-partial]"},
      {"a two-character top only writes its note", cs_rule, {word(u"你好", 900), word(u"你", 1, u"hao")},
       {u"你好", u"你"}, u" itail=[skip top-units=2]"},
      {"the open partial moves to the top", cs_rule, {top, word(u"世界", 1), open},
       {u"你好世", u"你好世界", u"世界"}, u" itail=[promote text=你好世 comment=jie]"},
      {"a user word completing it keeps its place", cs_user, {user_top, open}, {u"你好世界", u"你好世"},
       u" itail=[skip no-partial]"},
  };
  // Each row runs with debug mode off and on: the resulting order must be the same, and the note
  // may appear only when it is on.
  for (const bool debug_mode : {false, true}) {
    for (const Row& row : rows) {
      TkxLookupFixture f(debug_mode);
      f.provider->m_exact = {{u"jie", {word(u"界", 500)}}};
      TkxCandidateBuildContext& ctx = f.set_up(u"nihaoshijie");
      // Cleared after the set-up so that the comparison sees nothing but what the promotion itself
      // appends.
      f.e().last_lookup.m_last_full_path_debug_info.clear();
      TkxCandidateList list = row.incoming;
      promote_incomplete_tail_completion(ctx, list);
      std::vector<std::u16string> got;
      for (const TkxCandidate& c : list) got.push_back(c.text);
      EXPECT_EQ(got, row.expected) << row.note;
      EXPECT_EQ(f.e().last_lookup.m_last_full_path_debug_info, debug_mode ? row.note_text : u"") << row.note;
    }
  }
}

// Passes the engine's own list instead of a local copy, because the stored paths belong to that
// list by position. Moving index 2 to the front must turn a, b, c into c, a, b; otherwise each
// candidate would be read with another one's path.
TEST(IncompleteTailPromotion, ThePathsOfTheEngineListFollowTheMove) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"nihaoshijie");
  TkxEngineState& e = f.e();
  e.candidates.m_candidates = {word(u"你好世界", 900), word(u"世界", 1), word(u"你好世", 300, u"jie")};
  e.segment_paths.m_candidate_segment_paths = {u"a", u"b", u"c"};
  promote_incomplete_tail_completion(ctx, e.candidates.m_candidates);
  EXPECT_EQ(e.candidates.m_candidates.front().text, u"你好世");
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths, (TkxStringArray{u"c", u"a", u"b"}));
}

}  // namespace
}  // namespace kx
