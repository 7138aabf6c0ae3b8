/*
 * Runs the passes that reorder the top of a candidate list against a fake dictionary provider and
 * compares the resulting order, scores, paths and debug notes. The lookup tests share one shape: a
 * TkxLookupFixture holds provider and engine, the provider is given its rows, set_up builds the
 * context for a key, and the pass changes a list in place. The first group follows an unfinished
 * last syllable, from the syllables it may become to the candidate that is added or moved. The
 * second group drives the top promotions through a table whose rows carry the pass itself, then
 * checks the choice bonus and the long heads separately.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/promotions/kx_promotions_top.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/testing/kx_recording_dictionary.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;
using testing::word;

// The short tails are compared as whole lists, so both content and order count. For h, he comes
// first and the three-letter hai, hen and hui follow in text order.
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
    TkxStringArray got = collect_tail_syllable_completions(row.tail);
    // Sorting works in place and comes before the comparison, so the order in which the syllables
    // were collected does not matter here.
    sort_completion_list_by_priority(got);
    EXPECT_EQ(got, row.expected) << row.note;
  }
  // A tail of two letters is built from initial and final pairs, and the result is longer than a
  // one-letter one. It is probed for members instead of being compared whole.
  const TkxStringArray zh = collect_tail_syllable_completions(u"zh");
  for (const std::u16string s : {u"zha", u"zhang", u"zhe"})
    EXPECT_NE(std::find(zh.begin(), zh.end(), s), zh.end()) << u8(s);
  // These strings join zh to a final it cannot take. They guard the filter on allowed pairs:
  // without it every final would be glued to the initial.
  for (const std::u16string s : {u"zhia", u"zhin", u"zhing", u"zhve"})
    EXPECT_EQ(std::find(zh.begin(), zh.end(), s), zh.end()) << u8(s);
}

// One run of the tail completion: exact and readings fill the fake dictionary, incoming is the
// list before the pass, and the remaining fields describe the candidate expected to be added.
struct TkxTailCase {
  const char* note;
  std::u16string key;
  // Keyed by a single syllable, because the pass looks up the character for the tail and not a
  // word for the whole key.
  std::map<std::u16string, TkxCandidateList> exact;
  std::vector<std::u16string> readings;  // pinyin|character
  TkxCandidateList incoming;
  std::u16string completed;  // the complete text added, empty for none
  // Score and dict_weight are compared only when completed is not empty, so rows that expect no
  // completion leave them at 0.
  std::int32_t score;
  std::int32_t dict_weight;
};

// The rows vary what the dictionary knows about the tail h. A function character wins over a
// heavier one (很 300 against 喝 900), while two ordinary characters need a clear gap: 300 against
// 290 adds nothing, 300 against 100 adds 喝.
TEST(ShortExactTailCompletion, CompletesTheBestPartialByOneCharacter) {
  // The partial covers nihao and leaves h open. Every expected completion scores 1380, which is
  // 880 above this 500, and its dictionary weight is the partial's 500 and not the character's
  // 300.
  const TkxCandidateList base = {word(u"你好", 500, u"h")};
  const std::vector<TkxTailCase> cases = {
      {"a two-syllable key never gets a completion",
       u"nih",
       {{u"h", {word(u"和", 900)}}},
       {u"h|和"},
       {word(u"你", 500, u"h")},
       u"",
       0,
       0},
      {"an exact reading of the tail", u"nihaoh", {{u"h", {word(u"哈", 300)}}}, {u"h|哈"}, base, u"你好哈", 1380, 500},
      {"a function character of the first syllables the tail may become",
       u"nihaoh",
       {{u"hen", {word(u"很", 300)}}, {u"he", {word(u"喝", 900)}}},
       {u"hen|很", u"he|喝"},
       base,
       u"你好很",
       1380,
       500},
      {"a one-letter tail whose two best characters are close gets nothing",
       u"nihaoh",
       {{u"he", {word(u"喝", 300)}}, {u"hai", {word(u"海", 290)}}},
       {u"he|喝", u"hai|海"},
       base,
       u"",
       0,
       0},
      {"a clear winner on a one-letter tail is added",
       u"nihaoh",
       {{u"he", {word(u"喝", 300)}}, {u"hai", {word(u"海", 100)}}},
       {u"he|喝", u"hai|海"},
       base,
       u"你好喝",
       1380,
       500},
  };
  for (const TkxTailCase& row : cases) {
    TkxLookupFixture f(false);
    f.provider->m_exact = row.exact;
    for (const std::u16string& r : row.readings) f.provider->m_char_readings.insert(r);
    TkxCandidateBuildContext& ctx = f.set_up(row.key);
    TkxCandidateList list = row.incoming;
    ensure_short_exact_tail_completion_visible(ctx, list);
    // Every incoming candidate in the table carries the comment h, so a candidate with an empty
    // comment can only be the added completion.
    const auto it = std::find_if(list.begin(), list.end(), [](const TkxCandidate& c) { return c.comment.empty(); });
    if (row.completed.empty()) {
      EXPECT_EQ(list.size(), row.incoming.size()) << row.note;
      EXPECT_EQ(it, list.end()) << row.note;
      // Leaves the row here because the iterator is at the end of the list and the checks below
      // dereference it.
      continue;
    }
    // Has to be an ASSERT: going on after a failure would dereference the end iterator.
    ASSERT_NE(it, list.end()) << row.note;
    EXPECT_EQ(it->text, row.completed) << row.note;
    EXPECT_EQ(it->score, row.score) << row.note;
    EXPECT_TRUE(it->has_dict_weight) << row.note;
    EXPECT_EQ(it->dict_weight, row.dict_weight) << row.note;
    // The added candidate must also have a segment path that splits it into the partial and the
    // new character. substr(2) drops the two code units of 你好, so 你好哈 must give 你好, the separator,
    // then 哈.
    EXPECT_EQ(get_candidate_segment_path(f.e(), *it, -1),
              u"你好" + std::u16string(1, kx_path_separator) + row.completed.substr(2))
        << row.note;
  }
}

// Each row ends the pass at a different point, and the debug note tells which one. The order alone
// could not: the short list and the partial top both come out unchanged.
TEST(IncompleteTailPromotion, BringsTheOpenPartialBackUnlessStronglyCompleted) {
  struct Row {
    const char* note;
    TkxCandidateSource complete_source;
    TkxCandidateList incoming;
    std::vector<std::u16string> expected;
    // Compared in full, including the leading space that separates the note from whatever was
    // written before it.
    std::u16string note_text;  // the debug note
  };
  // Covers all four syllables of the key, while the open partial below covers three and leaves jie
  // in its comment.
  const TkxCandidate top = word(u"你好世界", 900);
  const TkxCandidate open = word(u"你好世", 300, u"jie");
  // Same text and score as the rule top, so the source is what marks it as a strong completion of
  // the open partial.
  TkxCandidate user_top = top;
  user_top.source = cs_user;
  const std::vector<Row> rows = {
      {"a short list", cs_rule, {top}, {u"你好世界"}, u" itail=[skip short]"},
      {"a partial top", cs_rule, {open, top}, {u"你好世", u"你好世界"}, u" itail=[skip top-partial]"},
      {"a two-character top only writes its note",
       cs_rule,
       {word(u"你好", 900), word(u"你", 1, u"hao")},
       {u"你好", u"你"},
       u" itail=[skip top-units=2]"},
      {"the open partial moves to the top",
       cs_rule,
       {top, word(u"世界", 1), open},
       {u"你好世", u"你好世界", u"世界"},
       u" itail=[promote text=你好世 comment=jie]"},
      {"a user word completing it keeps its place",
       cs_user,
       {user_top, open},
       {u"你好世界", u"你好世"},
       u" itail=[skip no-partial]"},
  };
  // Both modes must give the same order. Only the note may differ, and it has to stay empty when
  // debug mode is off.
  for (const bool debug_mode : {false, true}) {
    for (const Row& row : rows) {
      TkxLookupFixture f(debug_mode);
      // Gives the open syllable jie an exact character, 界, which is also the one that turns 你好世
      // into 你好世界.
      f.provider->m_exact = {{u"jie", {word(u"界", 500)}}};
      TkxCandidateBuildContext& ctx = f.set_up(u"nihaoshijie");
      // Emptied after set_up so that the comparison below sees just what this pass writes.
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

// Candidates and their segment paths are parallel arrays in the engine. A pass that moves a
// candidate without its path would leave later readers with the path of another candidate.
TEST(IncompleteTailPromotion, ThePathsOfTheEngineListFollowTheMove) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"nihaoshijie");
  TkxEngineState& e = f.e();
  e.candidates.m_candidates = {word(u"你好世界", 900), word(u"世界", 1), word(u"你好世", 300, u"jie")};
  // Placeholder paths that show where each entry went: moving index 2 to the front must turn a, b,
  // c into c, a, b.
  e.segment_paths.m_candidate_segment_paths = {u"a", u"b", u"c"};
  // Passes the engine's own list by reference. The other tests use a local list, which has no
  // paths tied to it.
  promote_incomplete_tail_completion(ctx, e.candidates.m_candidates);
  EXPECT_EQ(e.candidates.m_candidates.front().text, u"你好世");
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths, (TkxStringArray{u"c", u"a", u"b"}));
}

// --- Top promotions ---------------------------------------------------------------------

struct TkxTopCase {
  const char* note;
  std::u16string key;
  // Holding the pass in the row lets one loop serve five different functions with the same
  // signature.
  std::function<void(TkxCandidateBuildContext&, TkxCandidateList&)> pass;
  TkxCandidateList incoming;
  std::vector<std::u16string> expected;
};

std::vector<std::u16string> top_texts(const TkxCandidateList& list) { return testing::candidate_texts(list); }

// In these rows word() stands for a candidate without a dictionary weight and fake_candidate() for
// one with it, which is why 我们爱北 at 500 overtakes 我们爱 at 900. Most rows pair a tempting higher
// score with the rule that must beat it, so a pass that simply took the best score would fail.
TEST(TopPromotions, EachPassPicksOneCandidateForTheTop) {
  const auto covering = promote_covering_weighted_partial;
  const auto longest = promote_longest_weighted_partial;
  const auto extension = promote_complete_extension_of_top_partial;
  const auto twin = prefer_weighted_near_duplicate_top;
  const auto user = promote_latest_user_choice;
  // For the longest partial, 拟好 at 600 beats 你好 at 500, and 你 at 9000 loses because it is shorter.
  // In the twin row 你豪 at 800 wins: 拟好 at 2000 is not accepted as a near duplicate, and 你浩 at 9000
  // sits at index 8, just past the seven candidates after the top.
  const std::vector<TkxTopCase> cases = {
      {"a weighted covering partial takes over an unweighted partial top",
       u"womenaibeijing",
       covering,
       {word(u"我们爱", 900, u"beijing"), fake_candidate(u"我们爱北", 500, u"jing"), word(u"我们", 400, u"aibeijing")},
       {u"我们爱北", u"我们爱", u"我们"}},
      {"a dictionary-weighted complete top stays",
       u"womenaibeijing",
       covering,
       {fake_candidate(u"我们爱背景", 900), fake_candidate(u"我们爱北", 500, u"jing")},
       {u"我们爱背景", u"我们爱北"}},
      {"four syllables are too short for the covering partial",
       u"woaibeijing",
       covering,
       {word(u"我爱", 900, u"beijing"), fake_candidate(u"我爱北", 500, u"jing")},
       {u"我爱", u"我爱北"}},
      {"the longest weighted partial goes first, the higher score among equals",
       u"nihaoma",
       longest,
       {word(u"你", 900, u"haoma"), fake_candidate(u"你好", 500, u"ma"), fake_candidate(u"拟好", 600, u"ma"),
        fake_candidate(u"你", 9000, u"haoma")},
       {u"拟好", u"你", u"你好", u"你"}},
      {"a two-character partial top needs a candidate sharing both characters",
       u"nihaoma",
       extension,
       {word(u"你好", 900, u"ma"), fake_candidate(u"你号码", 5000), word(u"你好吗", 10)},
       {u"你好吗", u"你好", u"你号码"}},
      {"the longer shared prefix wins over the higher score",
       u"nihaomama",
       extension,
       {word(u"你好吗", 900, u"ma"), fake_candidate(u"你好妈妈", 5000), word(u"你好吗妈", 10)},
       {u"你好吗妈", u"你好吗", u"你好妈妈"}},
      {"a shorter shared prefix needs the rest to be a word of the rest of the key",
       u"nihaomama",
       extension,
       {word(u"你好吗", 900, u"ma"), fake_candidate(u"你好麻麻", 5000), fake_candidate(u"你好妈妈", 10)},
       {u"你好妈妈", u"你好吗", u"你好麻麻"}},
      {"the weighted twin of a partial top goes first, no further than place 7",
       u"nihaom",
       twin,
       {word(u"你好", 900, u"m"), fake_candidate(u"你号", 500, u"m"), fake_candidate(u"你豪", 800, u"m"),
        fake_candidate(u"拟好", 2000, u"m"), word(u"甲", 1), word(u"乙", 1), word(u"丙", 1), word(u"丁", 1),
        fake_candidate(u"你浩", 9000, u"m")},
       {u"你豪", u"你好", u"你号", u"拟好", u"甲", u"乙", u"丙", u"丁", u"你浩"}},
      {"a full-pinyin key has no twin promotion",
       u"nihaoma",
       twin,
       {word(u"你好", 900, u"ma"), fake_candidate(u"你号", 500, u"ma")},
       {u"你好", u"你号"}},
      {"a rule top gives way to a user word even with no choice bonus",
       u"nihao",
       user,
       {fake_candidate(u"你好", 900), testing::user_candidate(u"拟好", 800)},
       {u"拟好", u"你好"}},
      {"a user top keeps its place against an equal bonus",
       u"nihao",
       user,
       {testing::user_candidate(u"你好", 900), testing::user_candidate(u"拟好", 800)},
       {u"你好", u"拟好"}},
  };
  for (const TkxTopCase& row : cases) {
    TkxLookupFixture f(false);
    // Needed by the shorter shared prefix row: after 你好 the rest of nihaomama is mama, so 你好妈妈
    // qualifies through 妈妈, while 你好麻麻 is refused in spite of its 5000.
    f.provider->m_exact[u"mama"] = {fake_candidate(u"妈妈", 500)};
    TkxCandidateBuildContext& ctx = f.set_up(row.key);
    TkxCandidateList list = row.incoming;
    row.pass(ctx, list);
    EXPECT_EQ(top_texts(list), row.expected) << row.note;
  }
}

// Counterpart of the table row with equal bonuses, where the user top stays. Here the same two
// candidates change places because 拟好 has a bonus of 300 for this query.
TEST(TopPromotions, LatestChoiceBonusLiftsAUserWordOverAUserTop) {
  TkxLookupFixture f(false);
  // The bonus is stored under query and text joined together, so it belongs to this text typed
  // with this key.
  f.provider->m_query_choice_bonus[testing::join_key({u"nihao", u"拟好"})] = 300;
  TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
  TkxCandidateList list = {testing::user_candidate(u"你好", 900), testing::user_candidate(u"拟好", 800)};
  promote_latest_user_choice(ctx, list);
  EXPECT_EQ(top_texts(list), (std::vector<std::u16string>{u"拟好", u"你好"}));
}

// Neither listed partial has the four characters a long head needs, so the head must come from the
// dictionary and be added to the list.
TEST(TopPromotions, LongHeadPartialIsBuiltFromAnExactHead) {
  TkxLookupFixture f(false);
  // wo men yi qi qu bei jing: heads of 5 and 4 syllables are looked up.
  f.provider->m_exact[u"womenyiqiqu"] = {fake_candidate(u"我们一起去", 900)};
  TkxCandidateBuildContext& ctx = f.set_up(u"womenyiqiqubeijing");
  // Drops the lookups recorded during set_up, so the check at the end sees just the heads the pass
  // asked for.
  f.provider->m_exact_queries.clear();
  TkxCandidateList list = {word(u"我们", 900, u"yiqiqubeijing"), fake_candidate(u"我们", 800, u"yiqiqubeijing")};
  promote_long_head_partial(ctx, list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list.front().text, u"我们一起去");
  EXPECT_EQ(list.front().comment, u"beijing");
  // 900 + 490 - 182 + 920 gives 2128. The dictionary weight stays at the plain 900, without these
  // adjustments.
  EXPECT_EQ(list.front().score, 900 + 98 * 5 - 26 * 7 + 920);
  EXPECT_EQ(list.front().dict_weight, 900);
  // The four-syllable head is asked for as well, although the five-syllable one already gave a
  // row.
  EXPECT_EQ(f.provider->m_exact_queries, (std::vector<std::u16string>{u"womenyiqiqu", u"womenyiqi"}));

  // Lower bound of the key length: with exactly five syllables the list stays as it was, even
  // though the dictionary has a word for the four-syllable head.
  TkxLookupFixture five(false);
  five.provider->m_exact[u"womenyiqi"] = {fake_candidate(u"我们一起", 900)};
  TkxCandidateBuildContext& c5 = five.set_up(u"womenyiqiqu");
  TkxCandidateList short_list = {word(u"我们", 900, u"yiqiqu"), word(u"你", 1)};
  promote_long_head_partial(c5, short_list);
  EXPECT_EQ(top_texts(short_list), (std::vector<std::u16string>{u"我们", u"你"}));
}

TEST(TopPromotions, ListedLongHeadGetsTheFunctionSyllableBonus) {
  // wo men yi qi (de|ta) bei jing: a head of 4 characters followed by de
  // gets 2600 (1000 + 2400 + 500 - 560 + 2600 = 5940) and beats the head of
  // 5 characters (1000 + 3000 + 500 - 560 = 3940); followed by ta it does not.
  struct Row {
    std::u16string key;
    std::u16string expected_top;
  };
  // With ta the four-character head gets 1000 + 2400 + 500 - 560 = 3340 and loses to 3940; the
  // 2600 for de is what turns the order round.
  for (const Row& row :
       std::vector<Row>{{u"womenyiqidebeijing", u"我们一起"}, {u"womenyiqitabeijing", u"我们一起得"}}) {
    TkxLookupFixture f(false);
    TkxCandidateBuildContext& ctx = f.set_up(row.key);
    // substr(5) cuts women and substr(9) cuts womenyiqi, so each comment is the part of the key
    // its text leaves open.
    TkxCandidateList list = {word(u"我们", 900, row.key.substr(5)),
                             fake_candidate(u"我们一起", 1000, row.key.substr(9)),
                             fake_candidate(u"我们一起得", 1000, u"beijing")};
    promote_long_head_partial(ctx, list);
    EXPECT_EQ(list.front().text, row.expected_top) << u8(row.key);
    // Still three entries: a listed head was moved and none was built.
    EXPECT_EQ(list.size(), 3u);
  }
}

}  // namespace
}  // namespace kx
