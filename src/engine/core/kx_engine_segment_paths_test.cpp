/*
 * Checks how segment paths are counted, split, stored, inferred and used for ranking, by driving
 * the engine's free functions on a real engine state. A stub provider supplies dictionary entries,
 * penalties and bonuses; a test fills it and the state by hand, calls one function, then reads
 * back the result or the state's maps and arrays. Expected scores are written as sums of their
 * parts, so a changed weight shows which term moved. State carries over between calls within a
 * test, so the order of calls matters where caching, first-come paths or a spent check is tested.
 */
#include <gtest/gtest.h>

#include "engine/core/kx_engine_state.h"
#include "common/kx_config.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/testing/kx_path_texts.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

using testing::TkxRecordingProvider;

using testing::S;

// The answers depend on the candidate text alone; the key passed by the engine is ignored, so a
// test need not know under which key the engine asks.
class PathProvider : public TkxRecordingProvider {
 public:
  std::map<std::u16string, std::int32_t> m_penalty;  // text -> penalty
  std::map<std::u16string, bool> m_base;             // text -> base entry
  std::int32_t m_context_bonus = 0;
  std::map<std::u16string, std::int32_t> m_choice_bonus;
  // A text that is not listed has penalty 0, which the filter treats as not penalised.
  std::int32_t get_candidate_penalty(const std::u16string&, const std::u16string& text) override {
    auto it = m_penalty.find(text);
    return it == m_penalty.end() ? 0 : it->second;
  }
  // Indexing inserts false for an unknown text, so a text counts as a base entry only when a test
  // sets it to true.
  bool is_base_entry(const std::u16string&, const std::u16string& text) override { return m_base[text]; }
  // The same bonus goes to every text, so a test on scores must work out which segments really
  // count it.
  std::int32_t get_context_bonus(const std::u16string&, const std::u16string&) override { return m_context_bonus; }
  std::int32_t get_query_choice_bonus(const std::u16string&, const std::u16string& text) override {
    auto it = m_choice_bonus.find(text);
    return it == m_choice_bonus.end() ? 0 : it->second;
  }
};

struct SegmentPathsFixture : testing::TkxPinnedEngine<PathProvider> {
  SegmentPathsFixture() : TkxPinnedEngine(candidate_pipeline()) {}
};

// The weight is the same 500 for each candidate built here, so only text, source and comment can
// make the engine treat two of them differently.
TkxCandidate candidate(std::u16string text, TkxCandidateSource source, std::u16string comment = {}) {
  TkxCandidate c = fake_candidate(std::move(text), 500, std::move(comment));
  c.source = source;
  return c;
}

TEST(EngineSegmentPaths, CountsSegmentsOfTheTrimmedPath) {
  const struct {
    std::u16string path;
    std::int32_t count;
  } cases[] = {
      {u"", 0},
      {u"   ", 0},
      {u"我们", 1},
      {u"我们" + S + u"都", 2},
      {u"我们" + S + u" ", 1},
      {u"我们" + S + S + u"都", 3},
      {u" 我们" + S + u"都 ", 2},
  };
  // Counting works on separators, not on filled segments: the doubled separator gives 1 + 2 = 3
  // although the middle is empty. The trailing separator followed by a blank gives 1, so the trim
  // must take the separator away together with the blank.
  for (const auto& c : cases) EXPECT_EQ(count_path_segments(c.path), c.count) << u8(c.path);
}

// A path's segments come out trimmed with the blank ones left out; run
// together, the separators go and the blanks stay.
TEST(EngineSegmentPaths, SegmentsAndTextOfAPath) {
  struct Case {
    std::u16string path;
    std::vector<std::u16string> segments;
    std::u16string text;
  } cases[] = {
      {u"", {}, u""},
      {u"我们", {u"我们"}, u"我们"},
      {u"我们" + S + u"喜欢", {u"我们", u"喜欢"}, u"我们喜欢"},
      {u" 我们 " + S + u"  " + S + u"喜欢" + S, {u"我们", u"喜欢"}, u" 我们   喜欢"},
      {S + S, {}, u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trimmed_path_segments(c.path), c.segments) << u8(c.path);
    // In the fourth row the one blank after 我们 and the two of the blank segment stay, which makes
    // three blanks before 喜欢. The same row yields just two trimmed segments.
    EXPECT_EQ(path_without_separators(c.path), c.text) << u8(c.path);
  }
}

TEST(EngineSegmentPaths, OneCandidateKeyIgnoresCaseAndBlanks) {
  EXPECT_EQ(segment_path_map_key(u" Abc ", u"De"), segment_path_map_key(u"abc", u" dE "));
  // Without the U+0001 between text and comment both sides would be abc, and two different
  // candidates would share one path entry.
  EXPECT_NE(segment_path_map_key(u"ab", u"c"), segment_path_map_key(u"a", u"bc"));
  SegmentPathsFixture fx;
  remember_candidate_path_score(fx.e(), u"ABC", u"", 100);
  remember_candidate_path_score(fx.e(), u"abc ", u"", 80);
  // The no-score value must neither add an entry nor lower the stored one. The later 80 does not
  // lower it either, so the map holds the highest score noted for a key.
  remember_candidate_path_score(fx.e(), u"abc", u"", kx_no_score);
  ASSERT_EQ(fx.e().segment_paths.m_current_segment_path_score_map.size(), 1u);
  EXPECT_EQ(fx.e().segment_paths.m_current_segment_path_score_map.begin()->second, 100);
}

// The lead needed depends on the direction: one segment replaces several only with a lead above
// 240, several replace one only with a lead above 24. Between two multi-segment paths of equal
// preference, fewer segments win, then the shorter length. A full tie keeps the old path, so
// recording the same path again changes nothing.
TEST(EngineSegmentPaths, ReplacementRuleOfThePathStore) {
  const struct {
    std::int64_t old_pref, new_pref;
    std::int32_t old_segs, new_segs;
    std::size_t old_len, new_len;
    bool replaces;
  } cases[] = {
      {0, 240, 2, 1, 3, 2, false},                              // a multi-segment path resists a lead of 240
      {0, 241, 2, 1, 3, 2, true},                               // and yields to a lead above it
      {0, 0, 1, 2, 2, 3, false},                                // equal preference: fewer segments stay
      {0, 24, 1, 2, 2, 3, false},                               // a lead of 24 is not enough
      {0, 25, 1, 2, 2, 3, true},   {0, 0, 3, 2, 4, 3, true},    // equal preference: fewer segments replace
      {0, 0, 2, 2, 5, 4, true},                                 // then the shorter path
      {0, 0, 2, 2, 4, 4, false},   {10, 5, 2, 2, 4, 3, false},  // a weaker path never replaces
  };
  for (const auto& c : cases)
    EXPECT_EQ(segment_path_replaces(c.old_pref, c.new_pref, c.old_segs, c.new_segs, c.old_len, c.new_len), c.replaces)
        << c.old_pref << " " << c.new_pref << " " << c.old_segs << " " << c.new_segs;
}

TEST(EngineSegmentPaths, StoredPathOutranksTheArrayOnlyWhenTheArrayIsEmpty) {
  SegmentPathsFixture fx;
  TkxEngineState& e = fx.e();
  e.segment_paths.m_current_segment_path_map[segment_path_map_key(u"我们都", u"")] = u"我们" + S + u"都";
  const TkxCandidate c = candidate(u"我们都", cs_rule);
  e.segment_paths.m_candidate_segment_paths = {u"", u"我" + S + u"们都"};
  // Slot 0 is empty, so the map answers; slot 1 is filled and wins over the map; index -1 has no
  // slot and goes straight to the map.
  EXPECT_EQ(get_candidate_segment_path(e, c, 0), u"我们" + S + u"都");
  EXPECT_EQ(get_candidate_segment_path(e, c, 1), u"我" + S + u"们都");
  EXPECT_EQ(get_candidate_segment_path(e, c, -1), u"我们" + S + u"都");
  // Index 5 lies past the two slots, so the lookup must check the range before reading, and with
  // no map entry either the path is empty.
  EXPECT_EQ(get_candidate_segment_path(e, candidate(u"别的", cs_rule), 5), u"");
}

TEST(EngineSegmentPaths, QueryPrefixKeepsTheLongestKey) {
  SegmentPathsFixture fx;
  TkxEngineState& e = fx.e();
  const std::u16string path = u"我们" + S + u"都";
  remember_path_query_prefix(e, u"我们", u"women");  // one segment: ignored
  EXPECT_TRUE(e.segment_paths.m_current_segment_path_query_prefix_map.empty());
  remember_path_query_prefix(e, path, u"womendou");
  // The longer key comes first on purpose: if the last write won, the six letters of womend would
  // displace the eight of womendou. The blanks around the second path show that both calls reach
  // the same entry.
  remember_path_query_prefix(e, u" " + path + u" ", u"womend");
  EXPECT_EQ(get_path_query_prefix(e, path), u"womendou");
}

struct InferFixture : SegmentPathsFixture {
  InferFixture() {
    provider->m_exact[u"women"] = {fake_candidate(u"我们", 800)};
    provider->m_exact[u"dou"] = {fake_candidate(u"都", 300)};
    provider->m_exact[u"he"] = {fake_candidate(u"喝", 300)};
    // No entry exists for 们 under men, so a reading that starts with 我 cannot be finished. That
    // leaves 我们 plus 都 as the only multi-segment reading of 我们都.
    provider->m_exact[u"wo"] = {fake_candidate(u"我", 300)};
    provider->m_exact[u"womendou"] = {fake_candidate(u"我们都", 900)};
  }
};

TEST(EngineSegmentPaths, InfersAReadingFromExactEntries) {
  InferFixture fx;
  std::int32_t score = 0;
  std::int32_t segments = 0;
  // 我们都 reads as one entry too, but a multi-segment reading always wins.
  const std::u16string path =
      infer_segment_path_for_query_text_with_score(fx.e(), u"womendou", u"我们都", score, segments, false);
  EXPECT_EQ(path, u"我们" + S + u"都");
  EXPECT_EQ(segments, 2);
  // 我们: 800 + 12*240 + 2*1000; 都: 300 + 12*240 - 900 (not a favoured single).
  EXPECT_EQ(score, (800 + 2880 + 2000) + (300 + 2880 - 900));
  // Cached: the second call asks the provider nothing more.
  const std::size_t asked = fx.provider->m_exact_queries.size();
  infer_segment_path_for_query_text_with_score(fx.e(), u"womendou", u"我们都", score, segments, false);
  EXPECT_EQ(fx.provider->m_exact_queries.size(), asked);
}

// A key of one syllable or over 40, or a text of one character, has no path;
// the answer is kept like any other (the ranking asks it again and again),
// and asked again it is the same without a dictionary read. An empty key or
// text is refused before anything is kept.
TEST(EngineSegmentPaths, InferenceRefusesShortInputsAndKeepsTheAnswer) {
  InferFixture fx;
  std::u16string long_key;
  // 41 syllables, one above the limit of 40.
  for (int i = 0; i < 41; ++i) long_key += u"ma";
  const struct {
    std::u16string query, text;
  } cases[] = {{u"wo", u"我们"}, {u"women", u"我"}, {long_key, u"我们"}, {u"", u"我们"}, {u"women", u"  "}};
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      // Both outputs start at 1 so that the zeros below prove the call resets them, on a refusal
      // as well as on an answer taken from the cache.
      std::int32_t score = 1;
      std::int32_t segments = 1;
      EXPECT_EQ(infer_segment_path_for_query_text_with_score(fx.e(), c.query, c.text, score, segments, false), u"");
      EXPECT_EQ(score, 0);
      EXPECT_EQ(segments, 0);
    }
    // Three of the five cases are kept: one syllable, one character and the long key. The empty
    // key and the blank text leave no entry, and the second round adds none.
    EXPECT_EQ(fx.e().lookup_caches.m_lookup_inferred_segment_path_cache.size(), 3u);
    EXPECT_TRUE(fx.provider->m_exact_queries.empty());
  }
  // One word only: no path, and that answer is kept too.
  std::int32_t score = 1;
  std::int32_t segments = 1;
  EXPECT_EQ(infer_segment_path_for_query_text_with_score(fx.e(), u"women", u"我们", score, segments, false), u"");
  EXPECT_EQ(fx.e().lookup_caches.m_lookup_inferred_segment_path_cache.size(), 4u);
}

TEST(EngineSegmentPaths, SingleCharactersOutsideTheStandaloneSetNeedAllSingle) {
  InferFixture fx;
  std::int32_t score = 0;
  std::int32_t segments = 0;
  // 喝 has the same weight as 都 and an exact entry, so the refusal comes from the character itself
  // and not from a missing or weak entry.
  EXPECT_EQ(infer_segment_path_for_query_text_with_score(fx.e(), u"womenhe", u"我们喝", score, segments, false), u"");
  EXPECT_EQ(infer_segment_path_for_query_text_with_score(fx.e(), u"womenhe", u"我们喝", score, segments, true),
            u"我们" + S + u"喝");
  EXPECT_EQ(segments, 2);
  // The flag is part of the cache key. With one shared entry the second call would get the empty
  // answer kept by the first.
  EXPECT_EQ(fx.e().lookup_caches.m_lookup_inferred_segment_path_cache.size(), 2u);
}

TEST(EngineSegmentPaths, ContextBonusOfAMuchWeakerHomophoneIsCapped) {
  const struct {
    std::int32_t rival_weight, bonus, counted;
  } cases[] = {
      {800, 1000, 1000},   // the entry is the strongest: full bonus
      {1040, 1000, 240},   // a rival 240 stronger: capped at 240
      {1039, 1000, 1000},  // a rival less than 240 stronger: full bonus
      {1040, 200, 200},    // a small bonus is untouched
  };
  for (const auto& c : cases) {
    InferFixture fx;
    // The rival shares the key women but not the text, so it never joins the path; it only sets
    // the strongest weight that 800 is measured against. 1040 - 800 = 240 triggers the cap, 239
    // does not.
    fx.provider->m_exact[u"women"] = {fake_candidate(u"我们", 800), fake_candidate(u"沃们", c.rival_weight)};
    fx.provider->m_context_bonus = c.bonus;
    std::int32_t score = 0;
    std::int32_t segments = 0;
    infer_segment_path_for_query_text_with_score(fx.e(), u"womendou", u"我们都", score, segments, false);
    // The bonus counts four times for 我们 and not at all for 都, although the provider offers it for
    // both. Capped, the total is 5680 + 960 + 2280 = 8920; with the full 1000 it is 11960.
    EXPECT_EQ(score, (800 + 2880 + 2000 + 4 * c.counted) + (300 + 2880 - 900)) << c.rival_weight << " " << c.bonus;
  }
}

TEST(EngineSegmentPaths, PenalisedFilterKeepsProtectedCandidates) {
  SegmentPathsFixture fx;
  TkxEngineState& e = fx.e();
  // The filter needs a lookup key to judge penalties; without one it only aligns the paths with
  // the candidates.
  e.last_lookup.m_last_lookup_key = u"womendou";
  const std::u16string spelled = u"握" + S + u"们" + S + u"都";
  const std::u16string user_spelled = u"卧" + S + u"们" + S + u"都";
  // Apart from the first, each candidate is penalised. 握们都 stays through its spelled path, 窝们
  // carries a comment, and 喔们都 is a base entry.
  e.candidates.m_candidates = {candidate(u"我们都", cs_rule), candidate(u"沃们都", cs_rule),
                               candidate(u"握们都", cs_rule), candidate(u"窝们", cs_rule, u"dou"),
                               candidate(u"卧们都", cs_user), candidate(u"喔们都", cs_rule)};
  // Five paths for six candidates: the last one has no slot, and the filter has to cope with an
  // array shorter than the list.
  e.segment_paths.m_candidate_segment_paths = {u"", u"", spelled, u"", user_spelled};
  fx.provider->m_penalty = {{u"沃们都", 5}, {u"握们都", 5}, {u"窝们", 5}, {u"卧们都", 5}, {u"喔们都", 5}};
  fx.provider->m_base[u"喔们都"] = true;
  filter_penalized_candidates(e);
  // Dropped: the plain penalised word and the user word (its path does not protect it).
  std::vector<std::u16string> kept;
  for (const TkxCandidate& c : e.candidates.m_candidates) kept.push_back(c.text);
  EXPECT_EQ(kept, (std::vector<std::u16string>{u"我们都", u"握们都", u"窝们", u"喔们都"}));
  // Paths move with their candidates: the spelled path goes from slot 2 to slot 1, and the
  // candidate that had no slot gets an empty one. Otherwise a later lookup by index would return a
  // neighbour's path.
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths, (TkxStringArray{u"", spelled, u"", u""}));
}

TEST(EngineSegmentPaths, PenalisedFilterKeepsShortLexiconCompletions) {
  SegmentPathsFixture fx;
  TkxEngineState& e = fx.e();
  e.last_lookup.m_last_lookup_key = u"women";
  // The candidate has none of the grounds used in the test above, no path, comment or base entry,
  // so being listed as a completion for this query is what keeps it.
  e.short_query.m_short_exact_lexicon_completion_query = u"women";
  e.short_query.m_short_exact_lexicon_completion_texts = {u"我们的"};
  e.candidates.m_candidates = {candidate(u"我们的", cs_rule)};
  fx.provider->m_penalty = {{u"我们的", 5}};
  filter_penalized_candidates(e);
  EXPECT_EQ(e.candidates.m_candidates.size(), 1u);
}

TEST(EngineSegmentPaths, NonEmptyStoreOverridesThePathsArray) {
  SegmentPathsFixture fx;
  TkxEngineState& e = fx.e();
  e.candidates.m_candidates = {candidate(u"我们都", cs_rule), candidate(u"我们", cs_rule)};
  e.segment_paths.m_candidate_segment_paths = {u"x" + S + u"y", u"a" + S + u"b", u"extra"};
  e.segment_paths.m_current_segment_path_map[segment_path_map_key(u"我们都", u"")] = u"我们" + S + u"都";
  filter_penalized_candidates(e);  // no lookup key: alignment only
  // Once the map holds an entry, the array is rebuilt from it: 我们 loses its old path because the
  // map has none for it, and the surplus third slot is cut. This is the reverse of the lookup by
  // index, where a filled slot wins.
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths, (TkxStringArray{u"我们" + S + u"都", u""}));
}

TEST(EngineSegmentPaths, LearnedExactScoresAreNormalisedOnlyWithALearnedChoice) {
  SegmentPathsFixture fx;
  TkxCandidateList list = {fake_candidate(u"甲", 300), fake_candidate(u"乙", 500), fake_candidate(u"丙", 400)};
  // A score far above the weight of 300 makes it visible whether the call rewrote it.
  list[0].score = 900;
  const TkxCandidateList before = list;
  EXPECT_FALSE(normalize_learned_prefix_exact_scores(fx.e(), u"women", list));
  EXPECT_EQ(list[0].score, 900);
  // The two bonuses sit on either side of the threshold of 320.
  fx.provider->m_choice_bonus = {{u"甲", 319}, {u"丙", 320}};
  ASSERT_TRUE(normalize_learned_prefix_exact_scores(fx.e(), u"women", list));
  // 甲 drops to its weight (a bonus under 320 counts nothing); 丙 gains 320.
  std::vector<std::pair<std::u16string, std::int32_t>> got;
  for (const TkxCandidate& c : list) got.emplace_back(c.text, c.score);
  // 丙 gets 400 + 320 = 720 and moves from last to first, so the list is sorted again by the new
  // scores and callers must not keep old positions.
  EXPECT_EQ(got, (std::vector<std::pair<std::u16string, std::int32_t>>{{u"丙", 720}, {u"乙", 500}, {u"甲", 300}}));
}

// The short phrase 我们的 shown for the typed and looked-up key wmd, its key
// ending in tail.
void show_wmd_short_phrase(TkxEngineState& e, const std::u16string& tail) {
  e.composition.m_composition_text = u"wmd";
  e.last_lookup.m_last_lookup_key = u"wmd";
  e.short_phrase.m_short_phrase_texts = {u"我们的"};
  // The zero characters are appended one by one because a literal converted to a string ends at
  // its first zero, which would lose the rest of the key.
  e.short_phrase.m_short_phrase_key = std::u16string(u"wmd") + u'\0' + u"wmd" + u'\0' + tail;
}

TEST(EngineSegmentPaths, ShortPhraseTabTextBelongsToTheCurrentReading) {
  SegmentPathsFixture fx;
  TkxEngineState& e = fx.e();
  show_wmd_short_phrase(e, u"tail");
  e.short_phrase.m_short_phrase_tab_text = u"我们都";
  // The key's tail is arbitrary here and still accepted, so only the typed text and the lookup key
  // in front of it decide whether the phrase is current.
  EXPECT_EQ(resolve_short_phrase_tab_text(e, u"我们的"), u"我们都");
  EXPECT_EQ(resolve_short_phrase_tab_text(e, u"别的"), u"别的");
  // The key still begins with wmd, so the proposal is stale for the typed wm and the text comes
  // back unchanged.
  e.composition.m_composition_text = u"wm";
  EXPECT_EQ(resolve_short_phrase_tab_text(e, u"我们的"), u"我们的");
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

TEST(EngineSegmentPathRanking, LastRankedPathSurvivesAPartialTopWhileTheKeyGrows) {
  SegmentPathsFixture fx;
  TkxEngineState& e = fx.e();
  const std::u16string path = u"我们" + S + u"都";
  const struct {
    std::u16string new_key;
    bool keeps;
  } cases[] = {{u"womendoub", true}, {u"womendou", true}, {u"womendo", false}, {u"", false}};
  for (const auto& c : cases) {
    // The call may clear these fields, so each case has to set them again.
    e.last_lookup.m_last_ranked_query_key = u"womendou";
    e.last_lookup.m_last_ranked_top_path = path;
    e.last_lookup.m_last_lookup_key = c.new_key;
    e.candidates.m_candidates = {candidate(u"我们都", cs_rule, u"b")};
    update_last_ranked_top_path(e);
    // The path is kept while the new key begins with the ranked one, an equal key included. A
    // shorter or empty key clears path and key together, so the two never describe different
    // lookups.
    EXPECT_EQ(e.last_lookup.m_last_ranked_top_path, c.keeps ? path : u"") << u8(c.new_key);
    EXPECT_EQ(e.last_lookup.m_last_ranked_query_key, c.keeps ? u"womendou" : u"") << u8(c.new_key);
  }
}

TEST(EngineSegmentPathRanking, AMultiSegmentTopBecomesTheLastRankedPath) {
  SegmentPathsFixture fx;
  TkxEngineState& e = fx.e();
  e.last_lookup.m_last_lookup_key = u"womendou";
  e.candidates.m_candidates = {candidate(u"我们都", cs_rule)};
  e.segment_paths.m_candidate_segment_paths = {u"我们" + S + u"都"};
  update_last_ranked_top_path(e);
  EXPECT_EQ(e.last_lookup.m_last_ranked_query_key, u"womendou");
  EXPECT_EQ(e.last_lookup.m_last_ranked_top_path, u"我们" + S + u"都");
}

TEST(EngineSegmentPathRanking, FirstRecordedPathIsKeptAndEmptyPathsAreIgnored) {
  SegmentPathsFixture fx;
  TkxEngineState& e = fx.e();
  remember_candidate_segment_path(e, u"我们都", u"", u"", 10);
  EXPECT_TRUE(e.segment_paths.m_current_segment_path_map.empty());
  remember_candidate_segment_path(e, u"我们都", u"", u"我们" + S + u"都", 10);
  // Same preference, more segments: the first path stays; the higher score is still noted.
  remember_candidate_segment_path(e, u"我们都", u"", u"我" + S + u"们" + S + u"都", 30);
  const std::u16string key = segment_path_map_key(u"我们都", u"");
  EXPECT_EQ(e.segment_paths.m_current_segment_path_map[key], u"我们" + S + u"都");
  // Path and score are kept by separate rules: the score 30 came with the path that was turned
  // down, so it need not belong to the stored path.
  EXPECT_EQ(e.segment_paths.m_current_segment_path_score_map[key], 30);
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

TEST(EngineSegmentPathRanking, SecondShortPhraseAlternativeIsValidatedOncePerReading) {
  SegmentPathsFixture fx;
  TkxEngineState& e = fx.e();
  show_wmd_short_phrase(e, u"");
  e.short_phrase.m_short_phrase_tab_second = u"我们都";
  // A leftover value shows that the out parameter is overwritten even when nothing is found.
  std::u16string path = u"stale";
  // Not yet validated, and no exact reading for it: nothing, and the check is spent.
  EXPECT_EQ(resolve_short_phrase_tab_second(e, u"我们的", path), u"");
  EXPECT_EQ(path, u"");
  // The flag is set although the check failed, so the same reading is not validated again on the
  // next call.
  EXPECT_TRUE(e.short_phrase.m_short_phrase_tab_second_checked);
  // A validated path is handed out without validating again.
  e.short_phrase.m_short_phrase_tab_second_path = u"我们" + S + u"都";
  EXPECT_EQ(resolve_short_phrase_tab_second(e, u"我们的", path), u"我们都");
  EXPECT_EQ(path, u"我们" + S + u"都");
  // Another shown text is not this reading.
  EXPECT_EQ(resolve_short_phrase_tab_second(e, u"我们", path), u"");
  // The validated path is still in the state, yet the caller gets an empty one, so a path never
  // arrives without its text.
  EXPECT_EQ(path, u"");
}

}  // namespace
}  // namespace kx
