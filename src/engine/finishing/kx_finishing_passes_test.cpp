/*
 * Pins down what finish_lookup_passes does to a finished candidate list and what resolve_tail_text
 * returns for one open tail. A test prepares a fixture with set_up for a key, writes the incoming
 * list into the engine state, runs the pass and reads the same state back, because the pass edits
 * the list in place. Store rows, where a case has them, are loaded before set_up, and the list is
 * filled after it. Most expectations compare the whole list in order as text plus open tail, so an
 * extra, missing or misplaced row fails. The segment paths and the perf line get tests of their
 * own.
 */
#include <gtest/gtest.h>

#include "engine/core/kx_engine_state.h"
#include "common/kx_text.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/finishing/kx_finishing_early_exits.h"
#include "engine/finishing/kx_finishing_passes.h"
#include "engine/promotions/kx_promotions_full_query.h"
#include "engine/promotions/kx_promotions_oracle.h"
#include "engine/promotions/kx_promotions_top.h"
#include "engine/spans/kx_spans_windows.h"
#include "engine/finishing/kx_finishing_wrappers.h"

namespace kx {
namespace {

using testing::same_candidate_rows;
using testing::TkxLookupFixture;
using testing::word;

// Every route ends with the finishing passes, and the perf line they write is
// there in every mode; a list they find nothing to do with (a two-character
// word and a partial on a four-syllable key) stays as it came.
TEST(Finishing, WritesThePerfLineInEveryModeAndKeepsTheCandidates) {
  const TkxCandidateList incoming = {testing::fake_candidate(u"喜欢", 900),
                                     testing::rule_candidate(u"我", 400, u"xihuan")};
  for (const bool debug_mode : {false, true}) {
    TkxLookupFixture f(debug_mode);
    TkxCandidateBuildContext& ctx = f.set_up(u"woxihuanni");
    TkxEngineState& e = f.e();
    e.candidates.m_candidates = incoming;
    // Emptied first, so the text checked below can only have been written by this call.
    e.last_lookup.m_last_lookup_timing_info.clear();
    // Different non-zero counts, so the cache field cannot match by printing zeros or one counter
    // twice.
    ctx.cache_hits = 3;
    ctx.cache_misses = 4;
    finish_lookup_passes(ctx);
    const std::u16string& line = e.last_lookup.m_last_lookup_timing_info;
    // rfind with position 0 tests only the start of the string, which makes this a "starts with"
    // check.
    EXPECT_EQ(line.rfind(u"perf=[lk=", 0), 0u) << u8(line);
    // The steps' own cached lookups count too: the field prints the counters as the pass leaves them.
    EXPECT_GE(ctx.cache_hits, 3);
    EXPECT_NE(line.find(u" cache=" + int_to_text(ctx.cache_hits) + u"/" + int_to_text(ctx.cache_misses) + u" "),
              std::u16string::npos)
        << u8(line);
    EXPECT_TRUE(same_candidate_rows(e.candidates.m_candidates, incoming));
  }
}

// Texts with their comments ("text" or "text|comment") of m_candidates.
std::vector<std::u16string> shown(const TkxCandidateList& list) {
  std::vector<std::u16string> out;
  // The comment of a partial is the part of the key it leaves open: 这 with comment ge becomes
  // "这|ge". Scores are left out, so the tables fix texts and order but not the scores of rows the
  // passes create.
  for (const TkxCandidate& c : list) out.push_back(c.comment.empty() ? c.text : c.text + u"|" + c.comment);
  return out;
}

// One row of a finishing table. Cases fill it by position, so the order of the fields matters;
// variant stands last so that only the traditional case has to name it.
struct TkxFinishCase {
  const char* note;
  std::u16string key;
  testing::TkxProviderRows rows;
  TkxCandidateList incoming;
  std::vector<std::u16string> expected;  // the whole list, "text|comment" for partials
  TkxDictionaryVariant variant = dv_simplified;
};

// The store's rows of a key that has this word: its exact lookup lists it.
testing::TkxProviderRows exact(const std::u16string& key, const std::u16string& text) {
  // The arguments of word are text, score, comment and weight; an empty comment makes the row a
  // complete word instead of a partial.
  return {.exact = {{key, {word(text, 900, {}, 900)}}}};
}

// Builds a new fixture per case, so no rows, settings or candidates carry over to the next one.
// The expected field is not read here; callers compare the returned list themselves.
std::vector<std::u16string> run_finish(const TkxFinishCase& c) {
  TkxLookupFixture f(false);
  f.e().settings.m_config.dictionary_variant = c.variant;
  testing::load_provider_rows(*f.provider, c.rows);
  TkxCandidateBuildContext& ctx = f.set_up(c.key);
  f.e().candidates.m_candidates = c.incoming;
  finish_lookup_passes(ctx);
  return shown(f.e().candidates.m_candidates);
}

// The fixed top goes by text, not score: 的 with 10 still passes 得 with 900. For a demonstrative
// plus measure key the complete words starting with 这 or 那 leave and the bare demonstrative leads
// with the rest open. In the first zhege case 这个 and 这歌 go, 折|ge stays, and 这|ge is created above
// it.
TEST(Finishing, FixedTopAndDemonstrativeMeasureKeys) {
  const std::u16string zhe = u"\u8fd9", na = u"\u90a3";
  // Where a case lists its word in the store, the word is known for the key, so its removal comes
  // from the measure step. The zheren case is the counterpart: 这人 has such a row too and stays.
  const std::vector<TkxFinishCase> cases = {
      {"de puts 的 first, moving it",
       u"de",
       {},
       {word(u"\u5f97", 900, {}, 900), word(u"\u7684", 10)},
       {u"\u7684", u"\u5f97"}},
      {"de puts 的 first, inserting it", u"de", {}, {word(u"\u5f97", 900, {}, 900)}, {u"\u7684", u"\u5f97"}},
      {"zhege: the partial 这 + ge on top, no complete 这X",
       u"zhege",
       {},
       {word(u"\u8fd9\u4e2a", 900, {}, 900), word(u"\u6298", 300, u"ge"), word(u"\u8fd9\u6b4c", 100)},
       {zhe + u"|ge", u"\u6298|ge"}},
      {"zhege in the traditional form",
       u"zhege",
       exact(u"zhege", u"\u9019\u500b"),
       {word(u"\u9019\u500b", 900, {}, 900)},
       {u"\u9019|ge"},
       dv_traditional},
      {"nage and neige give 那",
       u"nage",
       exact(u"nage", u"\u90a3\u4e2a"),
       {word(u"\u90a3\u4e2a", 900, {}, 900)},
       {na + u"|ge"}},
      {"neige", u"neige", exact(u"neige", u"\u90a3\u4e2a"), {word(u"\u90a3\u4e2a", 900, {}, 900)}, {na + u"|ge"}},
      {"zhe yi ge keeps yige open",
       u"zheyige",
       exact(u"zheyige", u"\u8fd9\u4e00\u4e2a"),
       {word(u"\u8fd9\u4e00\u4e2a", 900, {}, 900)},
       {zhe + u"|yige"}},
      {"zhe yi keeps yi open",
       u"zheyi",
       exact(u"zheyi", u"\u8fd9\u4e00"),
       {word(u"\u8fd9\u4e00", 900, {}, 900)},
       {zhe + u"|yi"}},
      {"an existing 这 + ge partial moves up",
       u"zhege",
       {},
       {word(u"\u6298", 300, u"ge"), word(zhe, 100, u"ge")},
       {zhe + u"|ge", u"\u6298|ge"}},
      {"zhexie keeps xie open",
       u"zhexie",
       exact(u"zhexie", u"\u8fd9\u4e9b"),
       {word(u"\u8fd9\u4e9b", 900, {}, 900)},
       {zhe + u"|xie"}},
      {"zhe ren is no measure key",
       u"zheren",
       exact(u"zheren", u"\u8fd9\u4eba"),
       {word(u"\u8fd9\u4eba", 900, {}, 900)},
       {u"\u8fd9\u4eba"}},
  };
  for (const TkxFinishCase& c : cases) EXPECT_EQ(run_finish(c), c.expected) << c.note;
}

// A partial whose tail resolves is replaced by the joined word, which then leads the list. In the
// first case 喜欢|wo stands second; wo reads as 我 from the function words without a store row, and
// 喜欢我 ends above 熙环. In the last case ni needs its exact row 你, while 我|xihuanni finds no word for
// its tail and stays open below.
TEST(Finishing, OpenTailsResolveIntoWords) {
  const std::u16string xihuan = u"\u559c\u6b22";
  const std::vector<TkxFinishCase> cases = {
      {"a three-syllable key completes the tail wo",
       u"xihuanwo",
       exact(u"xihuanwo", xihuan + u"\u6211"),
       {word(u"\u7199\u73af", 100), word(xihuan, 500, u"wo")},
       {xihuan + u"\u6211", u"\u7199\u73af"}},
      // Word plus one character, no word of the key: the self-drop filter
      // takes the completion, and the partial it replaced is gone with it.
      {"...a completion the store does not know is a composition",
       u"xihuanwo",
       {},
       {word(u"\u7199\u73af", 100), word(xihuan, 500, u"wo")},
       {u"\u7199\u73af"}},
      {"a three-syllable key keeps another full-pinyin tail open",
       u"xihuanni",
       {},
       {word(u"\u7199\u73af", 100), word(xihuan, 500, u"ni")},
       {u"\u7199\u73af", xihuan + u"|ni"}},
      {"four syllables complete a tail from its exact word",
       u"woxihuanni",
       {.exact = {{u"ni", {word(u"\u4f60", 800, {}, 800)}}}},
       {word(u"\u6211", 100, u"xihuanni"), word(u"\u6211\u559c\u6b22", 500, u"ni")},
       {u"\u6211\u559c\u6b22\u4f60", u"\u6211|xihuanni"}},
  };
  for (const TkxFinishCase& c : cases) EXPECT_EQ(run_finish(c), c.expected) << c.note;
}

TEST(Finishing, ResolveTailTextTables) {
  struct Row {
    const char* note;
    std::u16string tail;
    testing::TkxProviderRows rows;
    bool found;
    std::u16string text;
    std::int32_t score;
  };
  // Function words count 520 per syllable, so wode gives 2 x 520 = 1040. The tamen row has score
  // 700 and weight 900, and 900 is what comes back. For ha, the first completion 哈|a is itself a
  // partial and is passed over for 哈哈.
  const std::vector<Row> cases = {
      {"the per-syllable table reads ba as 把", u"ba", {}, true, u"\u628a", 520},
      {"two function syllables", u"wode", {}, true, u"\u6211\u7684", 1040},
      {"ta has no function word", u"ta", {}, false, u"", 0},
      {"qing and bei fail once lookups failed", u"qingbei", {}, false, u"", 0},
      {"an exact word comes first",
       u"tamen",
       {.exact = {{u"tamen", {word(u"\u4ed6\u4eec", 700, {}, 900)}}}},
       true,
       u"\u4ed6\u4eec",
       900},
      {"then the first complete prefix completion",
       u"ha",
       {.prefix = {{u"ha", {word(u"\u54c8", 1, u"a"), word(u"\u54c8\u54c8", 300)}}}},
       true,
       u"\u54c8\u54c8",
       300},
  };
  for (const Row& r : cases) {
    TkxLookupFixture f(false);
    testing::load_provider_rows(*f.provider, r.rows);
    // The tail is handed over as an argument, so the key given here only sets up a lookup context
    // and is not what gets resolved.
    TkxCandidateBuildContext& ctx = f.set_up(u"woxihuan");
    // Seeded with values no row expects: the failing rows want an empty text and 0, which shows
    // that both outputs are reset even when the result is false.
    std::u16string text = u"#";
    std::int32_t score = -1;
    EXPECT_EQ(resolve_tail_text(ctx, r.tail, text, score), r.found) << r.note;
    EXPECT_EQ(text, r.text) << r.note;
    EXPECT_EQ(score, r.score) << r.note;
  }
}

TEST(Finishing, HeadWordPartialStaysBelowTheFirstTwoCompletes) {
  const std::u16string head = u"\u6211\u559c\u6b22";                                         // 我喜欢
  const std::u16string ni = u"\u6211\u559c\u6b22\u4f60", ni2 = u"\u6211\u559c\u6b22\u59b3";  // 我喜欢你, 我喜欢妳
  // The woxi row is a trap. If a second, longer tail were tried after ni, its head 我系 would show
  // up as 我系|huanni, and neither case expects that.
  const testing::TkxProviderRows rows = {.exact = {{u"woxihuan", {word(head, 600, {}, 600)}},
                                                   {u"woxi", {word(u"\u6211\u7cfb", 900, {}, 900)}},
                                                   {u"woxihuanni", {word(ni, 900, {}, 900), word(ni2, 800, {}, 800)}}}};
  // The new partial goes in at index 2, under both complete words but above the older partial
  // 我|xihuanni. In the second case it already stands at index 0 and stays there, even though a
  // complete word with a higher score follows it.
  const std::vector<TkxFinishCase> cases = {
      {"inserted below two complete rows",
       u"woxihuanni",
       rows,
       {word(ni, 900, {}, 900), word(ni2, 800, {}, 800), word(u"\u6211", 10, u"xihuanni")},
       {ni, ni2, head + u"|ni", u"\u6211|xihuanni"}},
      {"already within the first two: nothing moves and no second tail length is tried",
       u"woxihuanni",
       rows,
       {word(head, 300, u"ni"), word(u"\u6211\u559c\u6b22\u4f60", 900, {}, 900)},
       {head + u"|ni", u"\u6211\u559c\u6b22\u4f60"}},
  };
  for (const TkxFinishCase& c : cases) EXPECT_EQ(run_finish(c), c.expected) << c.note;
}

TEST(Finishing, ASettledLongLookupSkipsTheRuleSteps) {
  // Seven syllables: the head word of six would be inserted below the top
  // unless the top settles the lookup.
  const std::u16string key = u"woxihuanchipingguole";
  const std::u16string head = u"\u6211\u559c\u6b22\u5403\u82f9\u679c";
  const std::u16string full = head + u"\u4e86";
  // Only the six-syllable head is in the store, leaving le as the open tail of the seven-syllable
  // key.
  const testing::TkxProviderRows rows = {.exact = {{u"woxihuanchipingguo", {word(head, 900, {}, 900)}}}};
  // The limit is inclusive: at exactly 50000 the rule steps are skipped and the single row comes
  // back alone.
  EXPECT_EQ(run_finish({"weight 50000 settles", key, rows, {word(full, 100, {}, 50000)}, {}}),
            (std::vector<std::u16string>{full}));
  // One below the limit the steps run. With just one complete row to stay under, the head partial
  // lands at index 1.
  EXPECT_EQ(run_finish({"weight 49999 does not", key, rows, {word(full, 100, {}, 49999)}, {}}),
            (std::vector<std::u16string>{full, head + u"|le"}));
}

TEST(Finishing, MovedInsertedAndDroppedRowsKeepTheirSegmentPaths) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"zhege");
  TkxEngineState& e = f.e();
  e.candidates.m_candidates = {word(u"\u6298", 300, u"ge"), word(u"\u8fd9\u4e2a", 900, {}, 900),
                               word(u"\u8fd9", 100, u"ge"), word(u"\u54f2", 50, u"ge")};
  // Paths belong to candidates by index, so each edit of one list has to be made in the other.
  // Here index 1 is dropped with 这个 and index 2 moves to the front with 这|ge, which turns she,
  // zhege, zhe, zhe2 into zhe, she, zhe2.
  e.segment_paths.m_candidate_segment_paths = {u"p-she", u"p-zhege", u"p-zhe", u"p-zhe2"};
  finish_lookup_passes(ctx);
  EXPECT_EQ(shown(e.candidates.m_candidates), (std::vector<std::u16string>{u"\u8fd9|ge", u"\u6298|ge", u"\u54f2|ge"}));
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths, (TkxStringArray{u"p-zhe", u"p-she", u"p-zhe2"}));

  // An inserted fixed top gets an empty path in front of the others.
  TkxCandidateBuildContext& de = f.set_up(u"de");
  e.candidates.m_candidates = {word(u"\u5f97", 900, {}, 900), word(u"\u5730", 800)};
  e.segment_paths.m_candidate_segment_paths = {u"p-de2", u"p-de3"};
  finish_lookup_passes(de);
  EXPECT_EQ(shown(e.candidates.m_candidates), (std::vector<std::u16string>{u"\u7684", u"\u5f97", u"\u5730"}));
  // Without the empty entry each path would slip up by one row, and 的 would take the path of 得.
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths, (TkxStringArray{u"", u"p-de2", u"p-de3"}));
}

TEST(Finishing, ThePerfLinePrintsCacheHitsBeforeMisses) {
  TkxLookupFixture f(false);
  // With a one-syllable key the twelve rule steps do not run, so the counters set below are
  // expected in the line unchanged; the four-syllable key of the first test can only ask for at
  // least 3 hits.
  TkxCandidateBuildContext& ctx = f.set_up(u"de");
  ctx.provider_ms = 7;
  ctx.segment_ms = 1;
  ctx.path_ms = 2;
  ctx.runtime_ms = 3;
  ctx.post_ms = 4;
  ctx.sort_ms = 5;
  ctx.cache_hits = 5;
  ctx.cache_misses = 2;
  finish_lookup_passes(ctx);
  const std::u16string& line = f.e().last_lookup.m_last_lookup_timing_info;
  // Hits and misses differ, so 2/5 would fail. The prefix stops at "total=" because that value is
  // not among the ones set above.
  EXPECT_EQ(line.rfind(u"perf=[lk=7 seg=1 path=2 rt=3 post=4 sort=5 cache=5/2 total=", 0), 0u) << u8(line);
  EXPECT_EQ(line.back(), u']');
}

}  // namespace
}  // namespace kx
