/*
 * Drives the functions that close a lookup's fast path, mostly by planting candidates and segment
 * paths in a fixture's engine state and calling one function on the build context. The tests then
 * read back the list, the paging, the perf line and the debug text. Several planted lists come
 * with a path stored under the sentence text and an empty comment, because the number of segments
 * in that path decides which road a long key takes. Where debug mode matters, the same cases run
 * with it on and off, since notes may appear only when it is on while the effect on the list and
 * paging must hold in both.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/finishing/kx_finishing_finishers.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::any_perf_line;
using testing::TkxLookupFixture;

// Nine syllables: wo jin tian hen xiang chi ping guo le.
const std::u16string kx_nine_key = u"wojintianhenxiangchipingguole";
// One character for each of the nine syllables, so a candidate with this text and no comment
// counts as a full-length complete top.
const std::u16string kx_nine_sentence = u"我今天很想吃苹果了";

// Every entry gets its own number in the text, so removing duplicates cannot shorten the list and
// a smaller size afterwards must come from a cut. The comment "x" makes each one a partial
// candidate.
TkxCandidateList filler(std::size_t count) {
  TkxCandidateList list;
  for (std::size_t i = 0; i < count; ++i)
    list.push_back(rule_candidate(u"词" + int_to_text(static_cast<std::int64_t>(i)), 100, u"x"));
  return list;
}

std::string debug_extra(TkxLookupFixture& f) { return u8(f.e().last_lookup.m_last_lookup_debug_extra); }

// The size test comes first because s.size() - tail.size() is unsigned and would wrap around for a
// string shorter than the tail. An empty tail matches every string.
bool ends_with8(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// All four cases share one key and one sentence. Each of the last three changes a single condition
// of the first, so a failure points at the condition that stopped being checked.
TEST(Finishers, LiteRoadForLongMultiSegmentSentencesOnly) {
  struct Case {
    const char* note;
    bool abbreviated;
    bool all_initials;
    bool two_segments;
    bool lite;
  };
  const Case cases[] = {
      {"a nine-syllable two-segment sentence takes the lite road", false, false, true, true},
      {"a one-segment sentence does not", false, false, false, false},
      {"an abbreviated key does not", true, false, true, false},
      {"a key of initials only does not", false, true, true, false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(/*debug_mode=*/true);
    TkxCandidateBuildContext& ctx = f.set_up(kx_nine_key);
    ASSERT_EQ(ctx.syllable_count, 9) << c.note;
    // The flags are overwritten after set_up, which derived the context from a fully spelled key.
    // That keeps the syllable count at 9 and lets the flag alone turn the lite road down.
    ctx.has_dangling_initial = c.abbreviated;
    ctx.all_initials = c.all_initials;
    f.e().candidates.m_candidates = {fake_candidate(kx_nine_sentence, 900), rule_candidate(u"我", 100, u"jintian")};
    f.e().segment_paths.m_candidate_segment_paths = {c.two_segments ? u"我今天\u0003很想吃苹果了" : kx_nine_sentence};
    f.e().segment_paths.m_current_segment_path_map[segment_path_map_key(kx_nine_sentence, u"")] =
        f.e().segment_paths.m_candidate_segment_paths[0];
    finish_direct_lite_lookup(ctx, u"multi=1 predictprefix=1");
    const std::string debug = debug_extra(f);
    // rfind with start position 0 can match only at the very beginning, so this checks that the
    // caller's summary opens the line and the top's description follows directly.
    EXPECT_EQ(debug.rfind("multi=1 predictprefix=1 top=[", 0), 0u) << c.note << ": " << debug;
    // The marker has to be the last note of the line, and it has to be missing in the three cases
    // that go down the full road.
    EXPECT_EQ(ends_with8(debug, " directlite=1"), c.lite) << c.note << ": " << debug;
    EXPECT_EQ(f.e().candidates.m_candidates.front().text, kx_nine_sentence) << c.note;
  }
}

// A path that leaves one sentence gets the sentence's prefix partial above
// it; the finisher still finishes the sentence as the top. The fixture's store
// backs none of the sentence's characters, as a key split the sentence does
// not follow would: taken for a partial top, the list went down the
// prefix-partial road, whose filters dropped the sentence and kept its prefix.
TEST(Finishers, ASentenceUnderItsOwnPrefixPartialIsFinishedAsTheTop) {
  // The two keys lie on either side of the lite road's limit of more than 8 syllables, yet both
  // have the 6 syllables that the sentence-prefix partial needs.
  struct Case {
    const char* note;
    std::u16string key;
    std::u16string sentence;
    std::u16string path;
    std::u16string partial_comment;  // of the partial above the sentence
    bool lite;
  };
  const std::vector<Case> cases = {
      {"nine syllables, a two-segment sentence: the lite road", kx_nine_key, kx_nine_sentence,
       u"我今天\u0003很想吃苹果了", u"le", true},
      {"six syllables: the full road", u"nihaoshijiehenhao", u"你好世界很好", u"你好\u0003世界\u0003很好", u"hao",
       false},
  };
  for (bool debug : {false, true}) {
    for (const Case& c : cases) {
      TkxLookupFixture f(debug);
      TkxCandidateBuildContext& ctx = f.set_up(c.key);
      f.e().candidates.m_candidates = {fake_candidate(c.sentence, 900)};
      f.e().segment_paths.m_candidate_segment_paths = {c.path};
      f.e().segment_paths.m_current_segment_path_map[segment_path_map_key(c.sentence, u"")] = c.path;
      ensure_top_sentence_prefix_partial(ctx);  // as the path does
      // A reference to the engine's own list, so the checks after the finisher see its result and
      // not the state before it.
      const TkxCandidateList& list = f.e().candidates.m_candidates;
      ASSERT_EQ(list.size(), 2u) << c.note;
      ASSERT_EQ(list[0].comment, c.partial_comment) << c.note << ": the partial stands above the lone sentence";
      // The partial was inserted at slot 0, so an empty path has to be inserted there too. Without
      // it the sentence's path would stand at the partial's index.
      ASSERT_EQ(f.e().segment_paths.m_candidate_segment_paths, (TkxStringArray{u"", c.path})) << c.note;

      finish_direct_lite_lookup(ctx, u"multi=1 prelightfastdp=1");
      ASSERT_FALSE(list.empty()) << c.note;
      EXPECT_EQ(list[0].text, c.sentence) << c.note;
      EXPECT_TRUE(list[0].comment.empty()) << c.note;
      // Cutting one UTF-16 unit cuts one character here, because each character of these sentences
      // takes a single unit.
      const std::u16string prefix = c.sentence.substr(0, c.sentence.size() - 1);
      std::size_t partials = 0;
      // Text and comment are both compared, so another candidate with the same text but a
      // different remainder would not be counted as the prefix partial.
      for (const TkxCandidate& cand : list)
        if (cand.text == prefix && cand.comment == c.partial_comment) ++partials;
      EXPECT_EQ(partials, 1u) << c.note << ": the prefix partial stays, once";
      EXPECT_FALSE(f.e().last_lookup.m_last_lookup_prefix_partial_fast) << c.note;
      // Only the lite road is held to an exact slot for the partial. For the full road the test
      // asks just that the partial survives once, wherever the passes leave it.
      if (c.lite) {
        ASSERT_GE(list.size(), 2u) << c.note;
        EXPECT_EQ(list[1].text, prefix) << c.note << ": right after the only sentence";
      }
      if (debug) {
        EXPECT_EQ(ends_with8(debug_extra(f), " directlite=1"), c.lite) << c.note << ": " << debug_extra(f);
      }
    }
  }
}

// Only the sentence's own prefix partial is set aside: a partial of another
// text or another comment above it is a partial top.
TEST(Finishers, APartialTopThatIsNotTheSentencesPrefixStaysAPartialTop) {
  const std::u16string prefix = u"我今天很想吃苹果";
  // Each top misses the sentence's own prefix partial in one way: the right text with the comment
  // "lei" instead of "le", the right comment with one character changed, and a much shorter prefix
  // with six syllables left over. All score 820, which is 900 minus 80, the score the real partial
  // would have, so the score cannot give them away.
  const std::vector<TkxCandidate> tops = {rule_candidate(prefix, 820, u"lei"),
                                          rule_candidate(u"我今天很想吃平果", 820, u"le"),
                                          rule_candidate(u"我今天", 820, u"henxiangchipingguole")};
  for (const TkxCandidate& top : tops) {
    TkxLookupFixture f(/*debug_mode=*/true);
    TkxCandidateBuildContext& ctx = f.set_up(kx_nine_key);
    f.e().candidates.m_candidates = {top, fake_candidate(kx_nine_sentence, 900)};
    f.e().segment_paths.m_current_segment_path_map[segment_path_map_key(kx_nine_sentence, u"")] =
        u"我今天\u0003很想吃苹果了";
    finish_direct_lite_lookup(ctx, u"multi=1 prelightfastdp=1");
    // The marker is written in debug mode only, so this check means something only because the
    // fixture was built with debug mode on.
    EXPECT_EQ(debug_extra(f).find("directlite"), std::string::npos) << u8(top.text) << ": " << debug_extra(f);
  }
}

TEST(Finishers, LiteRoadCutsToTheLookupLimitAndAllInitialsTo36) {
  {
    TkxLookupFixture f(/*debug_mode=*/false);
    TkxCandidateBuildContext& ctx = f.set_up(kx_nine_key);
    f.e().candidates.m_candidates = filler(1000);
    // The sentence goes on top of 1000 distinct fillers, so 1001 candidates enter and 256 must
    // remain.
    f.e().candidates.m_candidates.insert(f.e().candidates.m_candidates.begin(), fake_candidate(kx_nine_sentence, 900));
    f.e().segment_paths.m_current_segment_path_map[segment_path_map_key(kx_nine_sentence, u"")] =
        u"我今天\u0003很想吃苹果了";
    finish_direct_lite_lookup(ctx, u"s");
    EXPECT_EQ(f.e().candidates.m_candidates.size(), 256u);
  }
  {
    TkxLookupFixture f(/*debug_mode=*/false);
    TkxCandidateBuildContext& ctx = f.set_up(kx_nine_key);
    f.e().candidates.m_candidates = filler(1000);
    // The path list starts as long as the candidate list and must be cut to the same 36 entries,
    // as paths are matched to candidates by index.
    f.e().segment_paths.m_candidate_segment_paths.assign(1000, u"p");
    finish_all_initial_fast_path(ctx, u"s");
    EXPECT_EQ(f.e().candidates.m_candidates.size(), 36u);
    EXPECT_EQ(f.e().segment_paths.m_candidate_segment_paths.size(), 36u);
    EXPECT_TRUE(f.e().last_lookup.m_last_lookup_all_initial_fast);
  }
}

// The saved top and the strong-word test: a later top that breaks a word of
// 700 or more the saved top had in the same syllables brings the saved top
// back; 699 does not.
TEST(Finishers, ASentenceThatBreaksAStrongWordGivesTheTopBack) {
  struct Case {
    const char* note;
    std::int32_t word_strength;
    bool lost;
  };
  const Case cases[] = {{"a word of 700 is strong", 700, true}, {"699 is not", 699, false}};
  for (const Case& c : cases) {
    TkxLookupFixture f(/*debug_mode=*/false);
    // The store's word for the first two syllables is what the strength limit is measured against.
    // 你好 is part of the saved top 你好世界, while the later top 拟好世界 has 拟好 in that window.
    f.provider->m_exact[u"nihao"] = {fake_candidate(u"你好", c.word_strength)};
    TkxCandidateBuildContext& ctx = f.set_up(u"nihaoshijie");
    f.e().candidates.m_candidates = {fake_candidate(u"你好世界", 900), rule_candidate(u"你", 100, u"haoshijie")};
    const TkxSavedTop saved = save_top(ctx);
    ASSERT_TRUE(saved.valid) << c.note;
    // A later pass puts another sentence first.
    f.e().candidates.m_candidates.insert(f.e().candidates.m_candidates.begin(), rule_candidate(u"拟好世界", 950));
    // The test function only reports the loss and changes nothing. Bringing the top back is a
    // separate call, which is why the 699 case still has 拟好世界 first.
    EXPECT_EQ(top_lost_strong_word(ctx, saved), c.lost) << c.note;
    if (c.lost) restore_saved_top(ctx, saved);
    EXPECT_EQ(candidate_texts(f.e().candidates.m_candidates).front(), c.lost ? u"你好世界" : u"拟好世界") << c.note;
    // Two planted candidates plus the inserted sentence make three. A restore that inserted a copy
    // instead of moving the saved top up would leave four.
    EXPECT_EQ(f.e().candidates.m_candidates.size(), 3u) << c.note << ": the top moves, it is not copied";
  }
}

// Covers the two edges of saving and restoring: a top that does not qualify gives an invalid
// result, and a saved top that has left the list is put back from the saved copy.
TEST(Finishers, SavedTopNeedsAFullLengthCompleteTopAndIsInsertedWhenGone) {
  TkxLookupFixture f(/*debug_mode=*/false);
  TkxCandidateBuildContext& ctx = f.set_up(u"nihaoshijie");
  f.e().candidates.m_candidates = {rule_candidate(u"你好", 900, u"shijie")};
  EXPECT_FALSE(save_top(ctx).valid) << "a partial top is not saved";
  f.e().candidates.m_candidates = {fake_candidate(u"你好世界", 900)};
  const TkxSavedTop saved = save_top(ctx);
  ASSERT_TRUE(saved.valid);
  // The second candidate has the saved text but the comment "x", so it must not be taken for the
  // saved top. The restore inserts, and the text then stands in the list twice.
  f.e().candidates.m_candidates = {rule_candidate(u"拟好世界", 950), rule_candidate(u"你好世界", 1, u"x")};
  restore_saved_top(ctx, saved);
  EXPECT_EQ(candidate_texts(f.e().candidates.m_candidates),
            (std::vector<std::u16string>{u"你好世界", u"拟好世界", u"你好世界"}))
      << "a candidate with another comment is not the saved top";
}

// In each expected list the partial has some candidate below it: with one or two sentences and
// nothing else, it goes in front of the last sentence instead of at the end.
TEST(Finishers, SentencePrefixPartialSlots) {
  // Six syllables: ni hao shi jie hen hao.
  const std::u16string key = u"nihaoshijiehenhao";
  const TkxCandidate first = fake_candidate(u"你好世界很好", 500);
  const TkxCandidate second = fake_candidate(u"拟好世界很好", 400);
  struct Case {
    const char* note;
    TkxCandidateList list;
    std::vector<std::u16string> expected;
  };
  // The last case shows that a partial already in the list is taken out before the slot is used.
  // The second sentence stands at index 3, drops to 2 once the partial is gone, and the partial
  // lands at 3. The list stays at five candidates.
  const std::vector<Case> cases = {
      {"the only sentence: the partial goes above it", {first}, {u"你好世界很", u"你好世界很好"}},
      {"two sentences then others: right after the second",
       {first, second, rule_candidate(u"你", 10, u"haoshijiehenhao")},
       {u"你好世界很好", u"拟好世界很好", u"你好世界很", u"你"}},
      {"just two sentences: between them", {first, second}, {u"你好世界很好", u"你好世界很", u"拟好世界很好"}},
      {"a present partial moves to the slot",
       {first, rule_candidate(u"你好世界很", 1, u"hao"), rule_candidate(u"甲", 5, u"x"), second,
        rule_candidate(u"乙", 5, u"x")},
       {u"你好世界很好", u"甲", u"拟好世界很好", u"你好世界很", u"乙"}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(/*debug_mode=*/false);
    TkxCandidateBuildContext& ctx = f.set_up(key);
    ASSERT_EQ(ctx.syllable_count, 6);
    f.e().candidates.m_candidates = c.list;
    ensure_top_sentence_prefix_partial(ctx);
    EXPECT_EQ(candidate_texts(f.e().candidates.m_candidates), c.expected) << c.note;
    // There may be fewer paths than candidates, but never more, since a path beyond the last
    // candidate would belong to nothing.
    EXPECT_LE(f.e().segment_paths.m_candidate_segment_paths.size(), f.e().candidates.m_candidates.size()) << c.note;
  }
}

TEST(Finishers, SentencePrefixPartialFieldsAndPaths) {
  TkxLookupFixture f(/*debug_mode=*/false);
  TkxCandidateBuildContext& ctx = f.set_up(u"nihaoshijiehenhao");
  // A score of 50 is chosen to go below zero: 50 minus 80 is -30, which must come out as 0.
  TkxCandidate top = fake_candidate(u"你好世界很好", 50);
  top.source = cs_user;
  f.e().candidates.m_candidates = {top, rule_candidate(u"甲", 5, u"x")};
  // One path for two candidates, so the list is shorter than the candidate list before the partial
  // goes in.
  f.e().segment_paths.m_candidate_segment_paths = {u"你好\u0003世界\u0003很好"};
  ensure_top_sentence_prefix_partial(ctx);
  const TkxCandidateList& list = f.e().candidates.m_candidates;
  ASSERT_EQ(candidate_texts(list), (std::vector<std::u16string>{u"你好世界很好", u"你好世界很", u"甲"}));
  EXPECT_EQ(list[1].comment, u"hao");
  EXPECT_EQ(list[1].score, 0) << "80 below, never below 0";
  // The partial is a copy of the top with some fields replaced. It must not carry a dictionary
  // weight, because that would belong to the whole sentence and not to the shortened text.
  EXPECT_FALSE(list[1].has_dict_weight);
  EXPECT_EQ(list[1].dict_weight, 0);
  EXPECT_EQ(list[1].source, cs_user) << "the rest is the top's";
  // The top keeps its path, the partial gets an empty one, and a further empty entry pads the list
  // so that 甲 has a slot of its own.
  EXPECT_EQ(f.e().segment_paths.m_candidate_segment_paths, (TkxStringArray{u"你好\u0003世界\u0003很好", u"", u""}));

  // The key ni hao shi jie hen is one syllable short of the minimum of 6, so an otherwise suitable
  // top gets no partial.
  TkxLookupFixture five(/*debug_mode=*/false);
  TkxCandidateBuildContext& short_ctx = five.set_up(u"nihaoshijiehen");
  five.e().candidates.m_candidates = {fake_candidate(u"你好世界很", 500)};
  ensure_top_sentence_prefix_partial(short_ctx);
  EXPECT_EQ(five.e().candidates.m_candidates.size(), 1u) << "five syllables are too few";
}

// Runs the gate through its outcomes. The return value tells the caller whether the lookup is
// finished; on false the caller still has the untouched list to work with.
TEST(Finishers, PartialTopGateDeclinesHandsOverOrFinishes) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList list;
    bool finished;
    const char* full_path_note;  // in debug mode
  };
  const std::vector<Case> cases = {
      {"a full-length complete top: declined",
       u"nihao",
       {fake_candidate(u"你好", 900)},
       false,
       " fpfast=[defer-complete]"},
      {"a partial top on a key with an initial tail: the preserved-tail path",
       u"nihaow",
       {fake_candidate(u"你好", 900, u"w")},
       true,
       " fpfast=[preserve-partial] [ps-tail]"},
      {"anything else: the prefix finisher", u"nihao", {rule_candidate(u"你", 900, u"hao")}, true, ""},
      {"an empty list: the prefix finisher", u"nihao", {}, true, ""},
  };
  for (bool debug : {false, true}) {
    for (const Case& c : cases) {
      TkxLookupFixture f(debug);
      TkxCandidateBuildContext& ctx = f.set_up(c.key);
      f.e().candidates.m_candidates = c.list;
      // Page 3 and selection 2 differ from what a finisher leaves, so a reset to 0 and an
      // untouched state can be told apart.
      f.e().paging.m_page_index = 3;
      f.e().paging.m_selected_index = 2;
      EXPECT_EQ(try_finish_partial_top_fast_path(ctx, u"summary=1"), c.finished) << c.note;
      const std::string info = u8(f.e().last_lookup.m_last_full_path_debug_info);
      if (debug) {
        if (*c.full_path_note) {
          EXPECT_NE(info.find(c.full_path_note), std::string::npos) << c.note << ": " << info;
        }
        // An empty expected note means that no "fpfast" text may appear at all, so the two sides
        // must agree in both directions.
        EXPECT_EQ(info.find("fpfast") == std::string::npos, !*c.full_path_note) << c.note << ": " << info;
      } else {
        EXPECT_TRUE(info.empty()) << c.note << ": " << info;
        EXPECT_TRUE(f.e().last_lookup.m_last_lookup_debug_extra.empty()) << c.note;
      }
      // When the gate declines, even the perf line must stay empty: whoever finishes the lookup
      // later writes it. The debug note checked above is the one trace left behind.
      if (!c.finished) {
        EXPECT_EQ(candidate_texts(f.e().candidates.m_candidates), candidate_texts(c.list)) << c.note;
        EXPECT_EQ(f.e().paging.m_page_index, 3) << c.note << ": nothing changed";
        EXPECT_TRUE(f.e().last_lookup.m_last_lookup_timing_info.empty()) << c.note;
      } else {
        EXPECT_EQ(f.e().paging.m_page_index, 0) << c.note;
        EXPECT_EQ(f.e().paging.m_selected_index, 0) << c.note;
      }
    }
  }
}

// Every finisher writes the perf line in both modes, the summary only in
// debug mode, and leaves page 0 with the first candidate selected.
TEST(Finishers, EveryFinisherClosesTheSameWayInBothModes) {
  using Finisher = std::function<void(TkxCandidateBuildContext&, const std::u16string&)>;
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList list;
    Finisher finish;
    const char* marker;  // the finisher's own note, debug mode only
  };
  // The first list holds the sentence twice, so the duplicate pass has something to remove. The
  // others hold a single candidate, which gives the check on " dedupe=0" a case with nothing to
  // count.
  const std::vector<Case> cases = {
      {"direct lite, lite road",
       kx_nine_key,
       {fake_candidate(kx_nine_sentence, 900), fake_candidate(kx_nine_sentence, 5)},
       finish_direct_lite_lookup,
       " directlite=1"},
      {"direct lite, full road", u"nihao", {fake_candidate(u"你好", 900)}, finish_direct_lite_lookup, ""},
      {"prefix finisher", u"nihao", {fake_candidate(u"你好", 900)}, finish_prefix_fast_path, ""},
      {"all initials", u"nihao", {fake_candidate(u"你好", 900)}, finish_all_initial_fast_path, ""},
  };
  for (bool debug : {false, true}) {
    for (const Case& c : cases) {
      TkxLookupFixture f(debug);
      f.provider->m_exact[u"nihao"] = {fake_candidate(u"你好", 900)};  // the store's word of the key
      TkxCandidateBuildContext& ctx = f.set_up(c.key);
      f.e().candidates.m_candidates = c.list;
      // Planted in every case but of use only to the nine-syllable one, whose sentence it makes
      // multi-segment and so fit for the lite road.
      f.e().segment_paths.m_current_segment_path_map[segment_path_map_key(kx_nine_sentence, u"")] =
          u"我今天\u0003很想吃苹果了";
      f.e().paging.m_page_index = 2;
      f.e().paging.m_selected_index = 4;
      f.e().visible.m_visible_candidates_cache_valid = true;
      c.finish(ctx, u"multi=0 seg=0");
      const TkxEngineState& e = f.e();
      // regex_match has to cover the whole line, so extra text before or after the perf line would
      // fail here.
      EXPECT_TRUE(std::regex_match(u8(e.last_lookup.m_last_lookup_timing_info), any_perf_line())) << c.note;
      EXPECT_EQ(e.paging.m_page_index, 0) << c.note;
      EXPECT_EQ(e.paging.m_selected_index, 0) << c.note;
      const std::string debug_line = u8(e.last_lookup.m_last_lookup_debug_extra);
      if (!debug) {
        EXPECT_TRUE(debug_line.empty()) << c.note << ": " << debug_line;
        // Everything below looks at the debug line, which is empty in this mode.
        continue;
      }
      EXPECT_EQ(debug_line.rfind("multi=0 seg=0 top=[", 0), 0u) << c.note << ": " << debug_line;
      if (*c.marker) {
        EXPECT_TRUE(ends_with8(debug_line, c.marker)) << c.note << ": " << debug_line;
      }
      EXPECT_EQ(debug_line.find(" dedupe=0"), std::string::npos) << c.note << ": no count of nothing";
    }
  }
}

// The two finishers ask different questions. The direct one looks at the top, so its partial
// stands first; the prefix one looks through the whole list, so its partial stands second under a
// complete top.
TEST(Finishers, PartialListsGoOnToThePrefixPartialPath) {
  struct Case {
    const char* note;
    TkxCandidateList list;
    std::function<void(TkxCandidateBuildContext&, const std::u16string&)> finish;
  };
  // 你 with the comment "hao" above 你好 has the shape of a sentence's own prefix partial, yet on
  // this two-syllable key it must still count as a partial top and be handed on.
  const std::vector<Case> cases = {
      {"direct lite with a partial top",
       {rule_candidate(u"你", 900, u"hao"), fake_candidate(u"你好", 800)},
       finish_direct_lite_lookup},
      {"prefix finisher with a partial anywhere",
       {fake_candidate(u"你好", 800), rule_candidate(u"你", 900, u"hao")},
       finish_prefix_fast_path},
  };
  for (bool debug : {false, true}) {
    for (const Case& c : cases) {
      TkxLookupFixture f(debug);
      TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
      f.e().candidates.m_candidates = c.list;
      c.finish(ctx, u"short2prefixraw=1");
      // The flag is engine state and not a debug note, so it shows in both modes which road the
      // list took.
      EXPECT_TRUE(f.e().last_lookup.m_last_lookup_prefix_partial_fast) << c.note << ": set in every mode";
      EXPECT_EQ(debug_extra(f).find("directlite"), std::string::npos) << c.note;
      EXPECT_EQ(f.e().paging.m_page_index, 0) << c.note;
    }
  }
}

}  // namespace
}  // namespace kx
