/*
 * Exercises the full segment path search end to end and its state helpers one by one. The search
 * tests fill a fixture's lookup table, build a segment context for a key, run the search, then
 * read three places: the candidate list in the context, the path and score maps in the engine, and
 * the end note. An empty comment marks a complete candidate; a non-empty one holds the pinyin left
 * unread and is also part of the key for the recorded path. The later tests feed hand-built states
 * to the comparison and the sort, and raw path strings to the segment counter.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/sorting/kx_sorting_full_segment_path.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/kx_engine_search_budget.h"
#include "engine/sorting/testing/kx_segment_fixture.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

using testing::rows_of;
using testing::segment_context;
using testing::TkxLookupFixture;
using testing::segment_weighted;
using testing::word;

std::u16string path_sep() { return std::u16string(1, kx_path_separator); }

// Looks up by text and comment together, since one text can be recorded with different unread
// tails. An unrecorded pair gives an empty string, so a missing path shows up as a failed
// comparison and not as a crash.
std::u16string recorded_path(const TkxEngineState& e, const std::u16string& text, const std::u16string& comment) {
  const auto& map = e.segment_paths.m_current_segment_path_map;
  auto it = map.find(segment_path_map_key(text, comment));
  return it != map.end() ? it->second : std::u16string();
}

// Keys are whole syllable runs, so a segment is found only if its joined pinyin is listed here. In
// woainizhongguo that allows 我爱你 + 中国, while nizhong is present with an empty list and gives no
// word across that boundary.
const std::map<std::u16string, TkxCandidateList> kWoAiNi = {
    {u"wo", {segment_weighted(u"我", 600)}},         {u"ai", {segment_weighted(u"爱", 600)}},
    {u"ni", {segment_weighted(u"你", 600)}},         {u"woai", {segment_weighted(u"我爱", 700)}},
    {u"aini", {segment_weighted(u"爱你", 800)}},     {u"woaini", {segment_weighted(u"我爱你", 900)}},
    {u"zhong", {segment_weighted(u"中", 600)}},      {u"guo", {segment_weighted(u"国", 600)}},
    {u"zhongguo", {segment_weighted(u"中国", 900)}}, {u"nizhong", {}},
};

struct TkxSearchCase {
  const char* note;
  std::u16string key;
  std::vector<std::u16string> complete;  // texts of the complete candidates, in order
  std::vector<std::u16string> paths;     // their recorded paths
  std::u16string note_start;             // the end note starts with this
  std::u16string note_part;              // and holds this
};

TEST(FullSegmentPathSearch, CompleteCandidatesNeedTwoSegmentsAndAWord) {
  const std::vector<TkxSearchCase> cases = {
      {"one syllable: nothing, not even the note", u"wo", {}, {}, u"untouched", u""},
      {"eight syllables: the zero note with an empty position text",
       u"wowowowonininini",
       {},
       {},
       u" fullpath_end=[states=0 multiseg=0 pos=]",
       u""},
      {"two syllables: two single characters never make a complete candidate",
       u"zhongguo",
       {},
       {},
       u" fullpath_end=[states=",
       u"pos= sample="},
      {"three syllables: one plus two or two plus one, never three characters nor one word",
       u"woaini",
       {u"我爱你"},
       {u"我" + path_sep() + u"爱你"},
       u" fullpath_end=[states=",
       u"sample="},
      {"five syllables count the states of every expanded position",
       u"woainizhongguo",
       {},
       {},
       u" fullpath_end=[states=",
       u"pos=0:1,"},
  };
  for (const TkxSearchCase& row : cases) {
    TkxLookupFixture f(false);
    f.provider->m_lookup = kWoAiNi;
    TkxSegmentBuildContext sc = segment_context(f, row.key);
    // The marker text separates "note not written" from "note written": the one-syllable row must
    // still find it, and the longer rows must find it replaced.
    f.e().last_lookup.m_last_full_path_debug_info = u"untouched";
    search_full_segment_path(sc);
    std::vector<std::u16string> complete;
    std::vector<std::u16string> paths;
    for (const TkxCandidate& c : sc.segment_candidates) {
      if (!c.comment.empty()) continue;
      complete.push_back(c.text);
      paths.push_back(recorded_path(f.e(), c.text, u""));
    }
    // The five-syllable row leaves its expected lists empty without meaning that there are no
    // candidates, so they are not compared. That row is checked only through the segment count and
    // the note below.
    if (row.key != u"woainizhongguo") {
      EXPECT_EQ(complete, row.complete) << row.note;
      EXPECT_EQ(paths, row.paths) << row.note;
    }
    // Runs for the five-syllable key too, where 我爱你 + 中国 would count as 2 and 我 + 爱你 + 中国 as 3,
    // which fails.
    for (const std::u16string& p : paths) EXPECT_EQ(count_path_segments(p), 2) << row.note;
    const std::u16string& note = f.e().last_lookup.m_last_full_path_debug_info;
    // substr clamps to the length of the note, so a note that is too short fails the comparison
    // without throwing.
    EXPECT_EQ(note.substr(0, row.note_start.size()), row.note_start) << row.note << " " << u8(note);
    // An empty note_part is found at position 0, so rows that leave it empty pass this check
    // whatever the note says.
    EXPECT_NE(note.find(row.note_part), std::u16string::npos) << row.note << " " << u8(note);
  }
}

TEST(FullSegmentPathSearch, PartialsAndHeadPartialsCarryTheirPathsAndMarkers) {
  TkxLookupFixture f(false);
  f.provider->m_lookup = kWoAiNi;
  TkxSegmentBuildContext sc = segment_context(f, u"woainizhongguo");
  search_full_segment_path(sc);
  bool saw_partial = false;
  for (const TkxCandidate& c : sc.segment_candidates) {
    if (c.comment.empty()) continue;
    const std::u16string path = recorded_path(f.e(), c.text, c.comment);
    // Stops the test here, because the segment count further down means nothing without a recorded
    // path.
    ASSERT_FALSE(path.empty()) << u8(c.text);
    const std::int32_t score = testing::remembered_path_score(f.e(), c.text, c.comment);
    // Remembered scores from 1000000 up identify head partials, and the ten-thousands above that
    // base give the kind. For example, 1020500 leaves 20500, and integer division by 10000 gives
    // kind 2.
    if (score >= 1000000) {
      // A head partial: one character plus the rest, or two characters plus the rest.
      const std::int32_t kind = (score - 1000000) / 10000;
      EXPECT_TRUE((kind == 1 && c.comment == u"ainizhongguo") || (kind == 2 && c.comment == u"nizhongguo"))
          << u8(c.text) << " " << u8(c.comment);
      // Head partials leave long tails such as ainizhongguo, so they must not reach the short-tail
      // checks below.
      continue;
    }
    saw_partial = true;
    // Tails of one or two syllables only, from paths of several segments.
    EXPECT_TRUE(c.comment == u"guo" || c.comment == u"zhongguo") << u8(c.comment);
    EXPECT_GE(count_path_segments(path), 2) << u8(c.text);
    EXPECT_EQ(score, c.score) << u8(c.text);
  }
  // Guards against an empty pass: with no ordinary partial in the list, the loop would check
  // nothing and still succeed.
  EXPECT_TRUE(saw_partial);
}

// Inside the key a single character is no segment where a dictionary word
// starts: with chi'ping a word, chi stays in that word, and the reading that
// needs chi alone only appears once no word starts there.
TEST(FullSegmentPathSearch, NoSingleCharacterInsideTheKeyWhereAWordStarts) {
  const std::map<std::u16string, TkxCandidateList> rows = {
      {u"wo", {segment_weighted(u"我", 1363)}},
      {u"xi", {segment_weighted(u"系", 900), segment_weighted(u"喜", 850)}},
      {u"huan", {segment_weighted(u"换", 900)}},
      {u"chi", {segment_weighted(u"吃", 1108), segment_weighted(u"持", 855)}},
      {u"ping", {segment_weighted(u"平", 947)}},
      {u"guo", {segment_weighted(u"过", 1184), segment_weighted(u"果", 869)}},
      {u"xihuan", {segment_weighted(u"喜欢", 1047)}},
      {u"pingguo", {segment_weighted(u"苹果", 809)}},
  };
  struct Row {
    const char* note;
    bool chi_ping_is_a_word;
    bool chi_alone_read;  // some complete candidate reads chi as 吃 before 苹果
  };
  const std::vector<Row> cases = {
      {"a word starts at chi: chi is never a segment of its own", true, false},
      {"no word starts at chi: chi alone before the next word", false, true},
  };
  for (const Row& row : cases) {
    TkxLookupFixture f(false);
    f.provider->m_lookup = rows;
    // Adds the word to the fixture's own copy, so the shared rows stay without chiping for the
    // other case.
    if (row.chi_ping_is_a_word) f.provider->m_lookup[u"chiping"] = {segment_weighted(u"持平", 596)};
    TkxSegmentBuildContext sc = segment_context(f, u"woxihuanchipingguo");
    search_full_segment_path(sc);
    bool chi_alone = false;
    bool any_complete = false;
    for (const TkxCandidate& c : sc.segment_candidates) {
      if (!c.comment.empty()) continue;
      any_complete = true;
      const std::u16string path = recorded_path(f.e(), c.text, u"");
      // Separators on both sides match 吃 only as a whole inner segment, as in 我, 喜欢, 吃, 苹果. A 吃
      // inside a longer word, or at either end of the path, does not match.
      if (path.find(path_sep() + u"吃" + path_sep()) != std::u16string::npos) chi_alone = true;
      if (row.chi_ping_is_a_word) {
        EXPECT_NE(path.find(u"持平"), std::u16string::npos) << row.note << " " << u8(path);
      }
    }
    // Without a complete candidate chi_alone would stay false, and the first case would pass for
    // the wrong reason.
    EXPECT_TRUE(any_complete) << row.note;
    EXPECT_EQ(chi_alone, row.chi_alone_read) << row.note;
  }
}

// A clock that moves on by a fixed step every time it is read.
class TkxSteppingClock final : public IkxClock {
 public:
  explicit TkxSteppingClock(std::uint64_t step) : m_step(step) {}
  // Advances before returning, so with a step of 50 the readings are 1050, 1100, 1150 and so on.
  // Time passes only through reads, which makes running out of budget independent of machine
  // speed.
  std::uint64_t now_ms() const override { return m_now += m_step; }

 private:
  std::uint64_t m_step;
  // Mutable because now_ms is const in the interface yet has to move the time on.
  mutable std::uint64_t m_now = 1000;
};

TEST(FullSegmentPathSearch, TheBudgetFollowsThePolicyAndTheSearchKeepsWhatItReached) {
  struct Row {
    const char* note;
    TkxSearchBudgetMode mode;
    bool incremental;
    bool exhausted;
  };
  const std::vector<Row> rows = {
      {"wall clock on a typed composition runs out", sbm_wall_clock, true, true},
      {"production on a typed composition runs out", sbm_production, true, true},
      {"production on a decoded composition counts work only", sbm_production, false, false},
      {"deterministic never reads the clock", sbm_deterministic, true, false},
  };
  std::vector<std::u16string> reference;
  for (const Row& row : rows) {
    TkxSteppingClock clock(50);
    // Installs a pointer to a local object, so it has to be cleared again before the clock goes
    // out of scope at the end of the iteration.
    set_current_clock(&clock);
    TkxLookupFixture f(false);
    f.provider->m_lookup = kWoAiNi;
    debug_set_search_budget_policy(f.e(), row.mode, 100);
    TkxSegmentBuildContext sc = segment_context(f, u"woainizhongguo");
    f.e().composition.m_composition_built_incrementally = row.incremental;
    f.e().debug.m_debug_target_recall_text = u"我";
    search_full_segment_path(sc);
    set_current_clock(nullptr);
    EXPECT_EQ(f.e().debug.m_debug_target_full_path_budget_exhausted, row.exhausted) << row.note;
    EXPECT_EQ(f.e().last_lookup.m_last_full_path_debug_info.substr(0, 15), u" fullpath_end=[") << row.note;
    // Runs that hit the limit may stop with fewer results, so only the others are compared. The
    // first of them, production on a decoded composition, becomes the reference for the
    // deterministic run.
    if (!row.exhausted) {
      // Without a clock limit every run gives the same candidates.
      const std::vector<std::u16string> got = rows_of(sc.segment_candidates);
      EXPECT_FALSE(got.empty()) << row.note;
      if (reference.empty()) {
        reference = got;
      } else {
        EXPECT_EQ(got, reference) << row.note;
      }
    }
  }
}

// Sets confidence and preference independently, although the search derives the first from the
// second, so that a test can vary one ranking criterion at a time. Note that confidence comes
// before preference in the arguments.
TkxSegmentPathSearchState search_state(const std::u16string& text, std::int32_t score, std::int32_t conf,
                                       std::int32_t pref = 0, TkxCandidateSource source = cs_rule, bool multi = false,
                                       const std::u16string& path = u"") {
  TkxSegmentPathSearchState s;
  s.text = text;
  s.score = score;
  s.path_confidence_score = conf;
  s.path_preference_score = pref;
  s.source = source;
  s.has_multi_segment = multi;
  s.path_text = path;
  return s;
}

TEST(FullSegmentPathSearch, StateOrderIsAntisymmetricAndSortedByExchange) {
  const std::vector<TkxSegmentPathSearchState> states = {
      search_state(u"我爱", 500, 0),
      search_state(u"我爱", 500, 100),    // same text, more confidence
      search_state(u"我爱", 500, 0, 80),  // same text, more preference
      search_state(u"我爱", 500, 0, 0, cs_rule, true, u"我" + path_sep() + u"爱"),
      search_state(u"喔艾", 600, 0),                    // higher score
      search_state(u"喔艾", 400, 200),                  // within 144 of 500, more confidence
      search_state(u"屋矮", 500, 0, 0, cs_user),        // user before rule
      search_state(u"屋矮", 500, 0, 0, cs_rule, true),  // multi-segment first
      search_state(u"我爱你", 500, 0),                  // more characters first
  };
  for (const auto& a : states) {
    EXPECT_EQ(compare_path_states(a, a), 0);
    for (const auto& b : states) {
      const std::int32_t ab = compare_path_states(a, b);
      const std::int32_t ba = compare_path_states(b, a);
      // Both orders of a pair are visited, so this one check also covers the opposite sign and,
      // with it, ties: a zero one way requires a zero the other way.
      EXPECT_EQ(ab<0, ba> 0) << u8(a.text) << " " << u8(b.text);
    }
  }
  struct Pair {
    const char* note;
    std::size_t first;
    std::size_t second;
  };
  // The numbers are positions in states, so reordering that list changes what is tested. In the
  // pair 4, 0 the scores 600 and 500 are also within 144, but confidence is equal and the score
  // decides; in 5, 0 the lower score 400 wins through confidence 200.
  const std::vector<Pair> firsts = {
      {"equal texts: higher confidence", 1, 0}, {"equal texts: higher preference", 2, 0},
      {"equal texts: fewer segments", 0, 3},    {"higher score", 4, 0},
      {"close scores: confidence", 5, 0},       {"user before rule", 6, 7},
      {"multi-segment before single", 7, 0},    {"more characters", 8, 0},
  };
  for (const Pair& p : firsts) EXPECT_LT(compare_path_states(states[p.first], states[p.second]), 0) << p.note;

  // a < b (close scores, confidence), b < c (the same), c < a (scores far
  // apart): the exchange sort's answer is fixed.
  std::vector<TkxSegmentPathSearchState> cycle = {search_state(u"甲", 0, 200), search_state(u"乙", 140, 100),
                                                  search_state(u"丙", 280, 0)};
  // std::sort requires a consistent ordering, which this cycle breaks. Comparing the front state
  // with the later ones first swaps 丙 with 甲, giving 丙, 乙, 甲; the next position then swaps 乙 with
  // 甲. The result keeps neighbours in order although 乙 still compares before 丙.
  sort_path_states(cycle);
  std::vector<std::u16string> order;
  for (const auto& s : cycle) order.push_back(s.text);
  EXPECT_EQ(order, (std::vector<std::u16string>{u"丙", u"甲", u"乙"}));
}

TEST(FullSegmentPathSearch, CountsMultiCharacterSegments) {
  EXPECT_EQ(count_multi_char_segments(u""), 0);
  // Two units long, but trimming leaves nothing to count.
  EXPECT_EQ(count_multi_char_segments(u"  "), 0);
  EXPECT_EQ(count_multi_char_segments(u"我" + path_sep() + u"爱你"), 1);
  EXPECT_EQ(count_multi_char_segments(u"我们" + path_sep() + u"爱" + path_sep() + u"你们"), 2);
  // One character stored as a surrogate pair: counting UTF-16 units would give two and wrongly
  // make this a multi-character segment.
  EXPECT_EQ(count_multi_char_segments(u"\U00020000"), 0);
}

}  // namespace
}  // namespace kx
