/*
 * Exercises the path bonuses, pair evidence and learned penalties through a TkxSqliteDictionary on
 * fixture files. SetUp writes one small base and leaves the dictionary closed, so a test can still
 * replace the base, drop tables or write user rows before it opens. Expectations mix the
 * dictionary's answers with the state behind them: the loaded flags, cached entries and kept
 * statements in m_paths show whether an answer came from memory or from a read. Base rows changed
 * under an open store show up after a close, user rows after note_user_data_written, and several
 * tests depend on that order.
 */
#include "common/kx_gcc_workarounds.h"
#include "dictionary/kx_store_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/testing/kx_fixture_tables.h"
#include "dictionary/testing/kx_store_test.h"

namespace kx {
namespace {

using testing::base_query_paths;
using testing::k_day;

// Segment paths are texts joined by U+0003.
std::u16string path(std::initializer_list<const char16_t*> segments) {
  std::u16string joined;
  bool first = true;
  for (const char16_t* segment : segments) {
    if (!first) joined += kx_segment_path_sep;
    joined += segment;
    first = false;
  }
  return joined;
}

TkxFixtureTable transitions(const std::vector<TkxFixtureRow>& rows) {
  return {u"dict_base_lm_transition", {u"query_pinyin", u"path_text", u"weight"}, rows};
}

TkxFixtureTable path_penalties(const std::vector<TkxFixtureRow>& rows) {
  return {u"dict_user_query_path_penalty", {u"query_pinyin", u"path_text", u"penalty", u"last_used"}, rows};
}

// The rows are picked to collide and to fall out. 中国|人 is in both tables with different weights,
// 中|国人 only among the query paths, and AB|cd meets ab|CD by ASCII case. Weights of 0 and below,
// paths of one or three segments and a query stored with blanks and capitals cover the filters.
// Changing a weight or adding a zhongguoren row shifts the bonuses and counts expected further
// down.
TkxFixtureBase path_base() {
  return TkxFixtureBase{{{u"zhongguo", u"中国", 900}, {u"ren", u"人", 700}},
                        {base_query_paths({
                             {u"zhongguoren", path({u"中国", u"人"}), 700},
                             {u"zhongguoren", path({u"中", u"国人"}), 100},
                             {u"zhongguoren", path({u"中国人"}), 500},  // one segment: never a bonus
                             {u"woaini", path({u"我", u"爱你"}), 420},
                             {u"woaini", path({u"我爱", u"你"}), 0},
                             {u"woaini", path({u"喔", u"爱你"}), -20},
                             {u" TianAnMen ", path({u"天安", u"门"}), 500},
                             {u"ab", path({u"AB", u"cd"}), 300},
                             {u"onlyzero", path({u"只", u"零"}), 0},
                         }),
                         transitions({
                             {u"zhongguoren", path({u"中国", u"人"}), 500},
                             {u"zhongguoren", path({u"中", u"国"}), 500},
                             {u"zhongguoren", path({u"钟", u"国"}), 400},
                             {u"zhongguoren", path({u"中国人民"}), 300},
                             {u"zhongguoren", path({u"中", u"国", u"人"}), 600},
                             {u"xiexie", path({u"谢谢", u"你"}), 600},
                             {u"xiexie", path({u"谢", u"谢"}), 459},
                             {u"ab", path({u"ab", u"CD"}), 200},
                         })}};
}

class StorePaths : public testing::TkxStoreTest {
 protected:
  void SetUp() override { fx.write_base(path_base()); }

  // No base table answers: 中国|人 of zhongguoren gets no bonus and no pair evidence.
  void expect_no_base_path_evidence() {
    // On the usual base this path earns 420, 1500 and an evidence entry, so zeros here show that
    // the tables gave nothing and not that the path is unknown.
    TkxPairPathEvidenceList list;
    EXPECT_EQ(dict.get_query_segment_path_bonus(u"zhongguoren", path({u"中国", u"人"})), 0);
    EXPECT_EQ(dict.get_long_query_segment_path_bonus(u"zhongguoren", path({u"中国", u"人"})), 0);
    EXPECT_EQ(dict.get_lm_transition_bonus(u"zhongguoren", path({u"中国", u"人"})), 0);
    EXPECT_FALSE(dict.get_exact_pair_path_evidence(u"zhongguoren", list));
  }
};

// The weights show the scale: 100 gives six tenths of itself, 60; 420 gives 252 and a further 28,
// 280; 500 gives 328; and 700 would reach 490 but is held at 420. The remaining cases must give 0,
// for a single segment, a weight of 0 or below, an unlisted path, or an empty query or path.
TEST_F(StorePaths, QueryPathBonuses) {
  ASSERT_TRUE(dict.open());
  struct Case {
    const char16_t* query;
    std::u16string path;
    std::int32_t bonus;
  };
  KX_GCC12_BOGUS_RESTRICT_BEGIN
  const std::u16string spaced_path = u" " + path({u"中国", u"人"}) + u" ";
  KX_GCC12_BOGUS_RESTRICT_END
  const Case cases[] = {
      {u"zhongguoren", path({u"中国", u"人"}), 420},  // 420 + 28 + 42, capped
      {u" ZhongGuoRen ", spaced_path, 420},
      {u"zhongguoren", path({u"中", u"国人"}), 60},
      {u"woaini", path({u"我", u"爱你"}), 252 + 28},
      {u"tiananmen", path({u"天安", u"门"}), 300 + 28},
      {u"zhongguoren", path({u"中国人"}), 0},
      {u"woaini", path({u"我爱", u"你"}), 0},
      {u"woaini", path({u"喔", u"爱你"}), 0},
      {u"zhongguoren", path({u"中国", u"仁"}), 0},
      {u"", path({u"中国", u"人"}), 0},
      {u"zhongguoren", u"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dict.get_query_segment_path_bonus(c.query, c.path), c.bonus) << u8(c.query) << " " << u8(c.path);
  }
}

TEST_F(StorePaths, LongQueryBonusesNeedAQueryWithBasePaths) {
  ASSERT_TRUE(dict.open());
  EXPECT_EQ(dict.get_long_query_segment_path_bonus(u"zhongguoren", path({u"中国", u"人"})), 420);
  EXPECT_EQ(dict.get_long_query_segment_path_bonus(u"ZHONGGUOREN", path({u"中", u"国人"})), 60);
  // Listed with weight 0 only: the query is known, the path earns nothing.
  EXPECT_EQ(dict.get_long_query_segment_path_bonus(u"onlyzero", path({u"只", u"零"})), 0);
  // xiexie has transitions but no row among the query paths, so the lookup stops at the pinyin
  // set.
  EXPECT_EQ(dict.get_long_query_segment_path_bonus(u"xiexie", path({u"谢谢", u"你"})), 0);
  EXPECT_EQ(dict.get_long_query_segment_path_bonus(u"", path({u"中国", u"人"})), 0);
  // Both queries gave 0 above; only the set itself tells a known query without a bonus from an
  // unknown one.
  EXPECT_TRUE(is_query_path_pinyin(dict.store(), u"onlyzero"));
  EXPECT_FALSE(is_query_path_pinyin(dict.store(), u"xiexie"));
}

// Ordinary paths earn three times their weight up to 1560: 500 gives 1500, and 600 would give
// 1800. Three single characters are not a pair and so use that scale, while two single characters
// earn at most 48.
TEST_F(StorePaths, TransitionBonuses) {
  ASSERT_TRUE(dict.open());
  struct Case {
    const char16_t* query;
    std::u16string path;
    std::int32_t bonus;
  };
  const Case cases[] = {
      {u"zhongguoren", path({u"中国", u"人"}), 1500},
      {u"zhongguoren", path({u"中", u"国"}), 48},  // two single characters: 500 - 410, at most 48
      {u"zhongguoren", path({u"钟", u"国"}), 0},   // 400 - 410 clamps to 0
      {u"xiexie", path({u"谢", u"谢"}), 48},       // 459 - 410 capped at 48
      {u"xiexie", path({u"谢谢", u"你"}), 1560},   // 1800 capped
      {u"zhongguoren", path({u"中", u"国", u"人"}), 1560},
      {u"zhongguoren", path({u"中国人民"}), 0},  // one segment
      {u"zhongguoren", path({u"中国", u"任"}), 0},
      {u"nothing", path({u"中国", u"人"}), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dict.get_lm_transition_bonus(c.query, c.path), c.bonus) << u8(c.query) << " " << u8(c.path);
  }
  // One entry per query asked, found or not.
  EXPECT_EQ(dict.store().m_paths.m_lm_transition_bonus_cache.size(), 3u);
}

// The path look-ups spell their keys in a buffer of their own up to a bound
// and on the heap past it: a query or a path of any length, in any case and
// with blanks, answers as the same rows under a short query do.
TEST_F(StorePaths, BonusesDoNotDependOnTheLengthOfTheirKeys) {
  // TkxKeyText holds 128 units in place, so 150 letters go to the heap and 120 stay inline.
  const std::u16string long_query(150, u'a');
  const std::u16string mid_query(120, u'b');
  std::u16string long_head;
  for (int i = 0; i < 70; ++i) long_head += u"中国";
  const std::vector<std::u16string> paths = {path({u"中国", u"人"}), path({long_head.c_str(), u"人"})};
  std::vector<TkxFixtureRow> path_rows;
  std::vector<TkxFixtureRow> transition_rows;
  // Every query gets the same paths with the same weights, so the short query's bonuses are the
  // expected values for the long ones.
  for (const std::u16string& q : {std::u16string(u"zhongguoren"), long_query, mid_query}) {
    for (const std::u16string& p : paths) {
      path_rows.push_back({q, p, 700});
      transition_rows.push_back({q, p, 500});
    }
  }
  fx.write_base(
      TkxFixtureBase{{{u"zhongguo", u"中国", 900}}, {base_query_paths(path_rows), transitions(transition_rows)}});
  ASSERT_TRUE(dict.open());
  for (const std::u16string& p : paths) {
    const std::int32_t segment = dict.get_query_segment_path_bonus(u"zhongguoren", p);
    const std::int32_t long_segment = dict.get_long_query_segment_path_bonus(u"zhongguoren", p);
    const std::int32_t transition = dict.get_lm_transition_bonus(u"zhongguoren", p);
    ASSERT_GT(segment, 0) << p.size();
    ASSERT_GT(long_segment, 0) << p.size();
    ASSERT_GT(transition, 0) << p.size();
    for (const std::u16string& q : {long_query, mid_query}) {
      // Two leading blanks put the first letter at index 2. The next line makes it a capital, so
      // each lookup has to trim and lower-case its key on the way into the buffer.
      std::u16string typed = u"  " + q + u" ";
      typed[2] = u'A' + (typed[2] - u'a');
      const std::string note = std::to_string(q.size()) + " " + std::to_string(p.size());
      EXPECT_EQ(dict.get_query_segment_path_bonus(typed, p), segment) << note;
      EXPECT_EQ(dict.get_long_query_segment_path_bonus(typed, p), long_segment) << note;
      EXPECT_EQ(dict.get_lm_transition_bonus(typed, p), transition) << note;
    }
  }
  // Near misses: one letter less than zhongguoren, and 151 letters where the base has 150. A key
  // cut short or compared by its start would answer here.
  EXPECT_EQ(dict.get_query_segment_path_bonus(u"zhongguore", paths[0]), 0);
  EXPECT_EQ(dict.get_lm_transition_bonus(long_query + u"a", paths[0]), 0);
}

TEST_F(StorePaths, TransitionCacheKeepsRecentQueriesWithinItsBounds) {
  ASSERT_TRUE(dict.open());
  ASSERT_EQ(dict.get_lm_transition_bonus(u"xiexie", path({u"谢谢", u"你"})), 1560);
  ASSERT_EQ(dict.get_lm_transition_bonus(u"zhongguoren", path({u"中国", u"人"})), 1500);
  auto& cache = dict.store().m_paths.m_lm_transition_bonus_cache;
  TkxPathBonusList rows;
  ASSERT_TRUE(cache.get(u"zhongguoren", rows));
  EXPECT_EQ(rows.size(), 5u);  // every weighted row of the query, whatever its segment count
  // Other queries push the least recent out, whichever bound they reach first.
  const TkxPathBonusList long_paths(64, TkxPathBonus{std::u16string(40, u'路'), 1});
  // One list has 64 paths of 40 units, 5120 bytes of text, so 512 of them come to 2621440 bytes
  // and run into the bound of 2 MiB well before the bound on entries.
  for (int i = 0; i < 512; ++i) cache.put(u"bulky" + int_to_text(i), long_paths);
  EXPECT_LE(cache.bytes(), k_lm_transition_cache_bytes);
  // 16384 newer queries are as many as the cache may hold, which leaves no place for zhongguoren
  // even if the byte bound were not reached.
  for (std::size_t i = 0; i < k_lm_transition_cache_limit; ++i) cache.put(u"filler" + int_to_text(i), {});
  EXPECT_LE(cache.size(), k_lm_transition_cache_limit);
  EXPECT_LE(cache.bytes(), k_lm_transition_cache_bytes);
  EXPECT_TRUE(cache.contains(u"filler" + int_to_text(static_cast<std::int64_t>(k_lm_transition_cache_limit) - 1)));
  EXPECT_FALSE(cache.contains(u"zhongguoren"));
  // A query dropped is read again with the same answers.
  EXPECT_EQ(dict.get_lm_transition_bonus(u"zhongguoren", path({u"中国", u"人"})), 1500);
  EXPECT_EQ(dict.get_lm_transition_bonus(u"zhongguoren", path({u"中", u"国"})), 48);
  EXPECT_TRUE(cache.contains(u"zhongguoren"));
  dict.close();
  EXPECT_TRUE(cache.empty());
}

TEST_F(StorePaths, StoresOnOneBaseShareItsPathTablesUntilTheFileChanges) {
  TkxSqliteDictionary other{fx.base_path(), fx.user_path(), false};
  ASSERT_TRUE(dict.open());
  ASSERT_TRUE(other.open());
  // These refer to the state inside each store, so they show the new tables after a close and a
  // reopen; a saved table pointer would not.
  const auto& mine = dict.store().m_paths;
  const auto& theirs = other.store().m_paths;
  ASSERT_NE(mine.m_query_path_bonus_cache.table(), nullptr);
  EXPECT_EQ(mine.m_query_path_bonus_cache.table(), theirs.m_query_path_bonus_cache.table());
  EXPECT_EQ(mine.m_base_query_path_pinyin_cache.table(), theirs.m_base_query_path_pinyin_cache.table());
  EXPECT_EQ(other.get_query_segment_path_bonus(u"zhongguoren", path({u"中国", u"人"})), 420);
  EXPECT_TRUE(is_query_path_pinyin(other.store(), u"tiananmen"));

  // A store that closes lets go of its share; the other keeps answering.
  dict.close();
  EXPECT_EQ(mine.m_query_path_bonus_cache.table(), nullptr);
  EXPECT_EQ(other.get_query_segment_path_bonus(u"woaini", path({u"我", u"爱你"})), 280);

  // A changed base file is read anew; a store that still holds the old
  // tables keeps them until it closes.
  ASSERT_TRUE(fx.exec_under(other, u"INSERT INTO dict_base_query_path VALUES('nihao', '你' || char(3) || '好', 300);"));
  // dict was closed, so this open looks at the changed file and builds new tables, while other has
  // stayed open on the ones it took before the insert.
  ASSERT_TRUE(dict.open());
  EXPECT_NE(mine.m_query_path_bonus_cache.table(), theirs.m_query_path_bonus_cache.table());
  EXPECT_GT(dict.get_query_segment_path_bonus(u"nihao", path({u"你", u"好"})), 0);
  EXPECT_TRUE(is_query_path_pinyin(dict.store(), u"nihao"));
  EXPECT_EQ(other.get_query_segment_path_bonus(u"nihao", path({u"你", u"好"})), 0);
  other.close();
  ASSERT_TRUE(other.open());
  EXPECT_EQ(mine.m_query_path_bonus_cache.table(), theirs.m_query_path_bonus_cache.table());
}

TEST_F(StorePaths, AStoreOnABaseMovedIntoPlaceReadsItsTablesWhileTheOldFilesStoreKeepsItsOwn) {
  ASSERT_TRUE(dict.open());
  const std::int32_t known = dict.get_query_segment_path_bonus(u"zhongguoren", path({u"中国", u"人"}));
  ASSERT_GT(known, 0);
  TkxFixtureBase next = path_base();
  // tables[0] is the query-path table, the first that path_base() lists; nihao exists only in the
  // new file and so tells the two apart.
  next.tables[0].rows.push_back({u"nihao", path({u"你", u"好"}), 300});
  // dict is open at this point and keeps the tables it has read. The new file has the same name,
  // so sharing has to follow the file and not its path.
  fx.replace_base(next);
  TkxSqliteDictionary other{fx.base_path(), fx.user_path(), false};
  ASSERT_TRUE(other.open());
  EXPECT_NE(other.store().m_paths.m_query_path_bonus_cache.table(),
            dict.store().m_paths.m_query_path_bonus_cache.table());
  EXPECT_GT(other.get_query_segment_path_bonus(u"nihao", path({u"你", u"好"})), 0);
  EXPECT_TRUE(is_query_path_pinyin(other.store(), u"nihao"));
  EXPECT_EQ(other.get_query_segment_path_bonus(u"zhongguoren", path({u"中国", u"人"})), known);
  EXPECT_EQ(dict.get_query_segment_path_bonus(u"nihao", path({u"你", u"好"})), 0);
  EXPECT_FALSE(is_query_path_pinyin(dict.store(), u"nihao"));
  // A third store on the new file shares the second one's tables.
  TkxSqliteDictionary third{fx.base_path(), fx.user_path(), false};
  ASSERT_TRUE(third.open());
  EXPECT_EQ(third.store().m_paths.m_query_path_bonus_cache.table(),
            other.store().m_paths.m_query_path_bonus_cache.table());
}

TEST_F(StorePaths, PairPathEvidence) {
  ASSERT_TRUE(dict.open());
  TkxPairPathEvidenceList list{{u"stale", 1, 1}};
  ASSERT_TRUE(dict.get_exact_pair_path_evidence(u" ZhongGuoRen ", list));
  // A path in both tables is one entry; paths of other than two segments
  // and empty weights are left out; transition rows are read first, so the
  // path known only as a query path comes last.
  ASSERT_EQ(list.size(), 4u);
  auto entry = [&list](const std::u16string& p) {
    for (const TkxPairPathEvidence& e : list)
      if (e.encoded_path == p) return e;
    ADD_FAILURE() << "missing " << u8(p);
    return TkxPairPathEvidence{};
  };
  const TkxPairPathEvidence both = entry(path({u"中国", u"人"}));
  EXPECT_EQ(both.lm_transition_weight, 500);
  EXPECT_EQ(both.query_path_weight, 700);
  EXPECT_EQ(entry(path({u"中", u"国"})).lm_transition_weight, 500);
  EXPECT_EQ(entry(path({u"中", u"国"})).query_path_weight, 0);
  EXPECT_EQ(entry(path({u"钟", u"国"})).lm_transition_weight, 400);
  EXPECT_EQ(list[3].encoded_path, path({u"中", u"国人"}));
  EXPECT_EQ(list[3].lm_transition_weight, 0);
  EXPECT_EQ(list[3].query_path_weight, 100);

  // Paths differing in ASCII case meet in the entry first seen.
  ASSERT_TRUE(dict.get_exact_pair_path_evidence(u"ab", list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].encoded_path, path({u"ab", u"CD"}));
  EXPECT_EQ(list[0].lm_transition_weight, 200);
  EXPECT_EQ(list[0].query_path_weight, 300);

  // The list still holds the ab entry, so its being empty afterwards shows that a false answer
  // also clears it.
  EXPECT_FALSE(dict.get_exact_pair_path_evidence(u"onlyzero", list));
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(dict.get_exact_pair_path_evidence(u"", list));
}

TEST_F(StorePaths, PairPathEvidenceIsKeptUntilClose) {
  ASSERT_TRUE(dict.open());
  TkxPairPathEvidenceList list;
  // This miss is remembered as an empty list, which is why the row inserted next does not show.
  EXPECT_FALSE(dict.get_exact_pair_path_evidence(u"nihao", list));
  ASSERT_TRUE(fx.exec_under(dict, u"INSERT INTO dict_base_query_path VALUES('nihao', '你' || char(3) || '好', 300);"));
  EXPECT_FALSE(dict.get_exact_pair_path_evidence(u"nihao", list));
  dict.close();
  // The call opens the closed store again by itself, and closing has emptied the evidence cache,
  // so the row is read.
  ASSERT_TRUE(dict.get_exact_pair_path_evidence(u"nihao", list));
  EXPECT_EQ(list[0].query_path_weight, 300);
}

TEST_F(StorePaths, DeferredStoresServeNoBaseEvidence) {
  fx.write_user({});
  ASSERT_TRUE(dict.open_deferred());
  expect_no_base_path_evidence();
  // A deferred store is turned away before any load, so the flag must still be false; had a lookup
  // loaded the bonuses, it would be set.
  EXPECT_FALSE(dict.store().m_paths.m_query_path_bonus_cache_loaded);
  EXPECT_TRUE(dict.store().m_paths.m_lm_transition_bonus_cache.empty());
  // Learned penalties are user data and still work.
  dict.record_query_segment_path_penalty(u"zhongguoren", path({u"中国", u"人"}));
  EXPECT_EQ(dict.get_query_segment_path_penalty(u"zhongguoren", path({u"中国", u"人"})), 96);
}

TEST_F(StorePaths, BasesWithoutPathTables) {
  ASSERT_TRUE(fx.exec(fx.base_path(), u"DROP TABLE dict_base_query_path; DROP TABLE dict_base_lm_transition;"));
  ASSERT_TRUE(dict.open());
  expect_no_base_path_evidence();
  // The missing table is read once per open, not on every call.
  EXPECT_TRUE(dict.store().m_paths.m_query_path_bonus_cache_loaded);
  EXPECT_EQ(dict.store().m_paths.m_stmt_exact_pair_path_evidence, nullptr);
}

TEST_F(StorePaths, RejectedPathsGrowToTheirCap) {
  ASSERT_TRUE(dict.open());
  const std::u16string p = path({u"中国", u"人"});
  const std::int32_t expected[] = {96, 192, 288, 384, 480, 480};
  for (std::int32_t value : expected) {
    // Written with capitals and a leading blank and read without them: the single row counted
    // below shows that all spellings met. The fifth round reaches 480, and the sixth would make
    // 576 but is held there.
    dict.record_query_segment_path_penalty(u" ZhongGuoRen ", u" " + p);
    EXPECT_EQ(dict.get_query_segment_path_penalty(u"zhongguoren", p), value);
  }
  EXPECT_EQ(user_int(u"SELECT penalty FROM dict_user_query_path_penalty WHERE query_pinyin = 'zhongguoren'"), 480);
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_query_path_penalty"), 1);
  EXPECT_EQ(dict.get_query_segment_path_penalty(u"zhongguoren", path({u"中", u"国人"})), 0);
  EXPECT_EQ(dict.get_query_segment_path_penalty(u"zhongguoren", path({u"中国人"})), 0);
}

TEST_F(StorePaths, WithNoPenaltyLearnedNoneIsLookedUpUntilOneIsWritten) {
  ASSERT_TRUE(dict.open());
  const std::u16string p = path({u"中国", u"人"});
  EXPECT_EQ(dict.get_query_segment_path_penalty(u"zhongguoren", p), 0);
  EXPECT_EQ(dict.store().m_paths.m_query_path_penalties_empty.value(), 1);
  EXPECT_EQ(dict.store().m_paths.m_stmt_query_path_penalty, nullptr);  // no row was asked for
  // A penalty recorded here is seen at once.
  dict.record_query_segment_path_penalty(u"zhongguoren", p);
  EXPECT_EQ(dict.get_query_segment_path_penalty(u"zhongguoren", p), 96);
  // Emptied elsewhere, then written by another connection: the change of
  // user data makes the store read the table again.
  ASSERT_TRUE(fx.exec(fx.user_path(), u"DELETE FROM dict_user_query_path_penalty;"));
  // The row was deleted through a connection of the fixture, which the store does not notice. This
  // call empties what the store derived from user data, both the cached penalty of 96 and the
  // emptiness flag.
  note_user_data_written(dict.store());
  EXPECT_EQ(dict.get_query_segment_path_penalty(u"zhongguoren", p), 0);
  EXPECT_EQ(dict.store().m_paths.m_query_path_penalties_empty.value(), 1);
  ASSERT_TRUE(fx.exec(fx.user_path(),
                      u"INSERT INTO dict_user_query_path_penalty(query_pinyin, path_text, penalty, "
                      u"last_used) VALUES ('zhongguoren', '" +
                          p + u"', 192, strftime('%s','now'));"));
  note_user_data_written(dict.store());
  EXPECT_EQ(dict.get_query_segment_path_penalty(u"zhongguoren", p), 192);
}

TEST_F(StorePaths, OnlyHanPathsOfTwoToTenCharactersArePenalised) {
  ASSERT_TRUE(dict.open());
  struct Case {
    std::u16string path;
    bool recorded;
  };
  // All cases share the query q, so each path has to differ for its own answer to count. A path
  // recorded once reads 96, a refused one 0.
  const Case cases[] = {
      {path({u"我们", u"今天"}), true},
      {path({u"一二三四", u"五六七八", u"九十"}), true},     // 10 in all
      {path({u"一二三四", u"五六七八", u"九十百"}), false},  // 11 in all
      {path({u"一二三四五六七八九十百"}), false},
      {path({u"我们"}), false},              // one segment
      {path({u"我们", u" ", u"走"}), true},  // blank segments are skipped
      {path({u"我们", u"ok"}), false},
      {path({u"我们", u"走，"}), false},
      {path({u"\U00020000", u"走"}), true},  // a character beyond the BMP is Han too
  };
  for (const Case& c : cases) {
    dict.record_query_segment_path_penalty(u"q", c.path);
    EXPECT_EQ(dict.get_query_segment_path_penalty(u"q", c.path), c.recorded ? 96 : 0) << u8(c.path);
  }
  EXPECT_FALSE(is_han_segment_path(u""));
  // Two segments as written, but the blank one is skipped and one is too few.
  EXPECT_FALSE(is_han_segment_path(path({u"  ", u"走"})));
  dict.record_query_segment_path_penalty(u"", path({u"我们", u"今天"}));
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_query_path_penalty WHERE query_pinyin = ''"), 0);
}

TEST_F(StorePaths, OldPenaltiesFade) {
  const std::int64_t now = current_unix_seconds();
  fx.write_user({path_penalties({
      {u"a", path({u"中国", u"人"}), 480, now - 10 * k_day},
      {u"b", path({u"中国", u"人"}), 480, now - 3 * k_day},
      {u"c", path({u"中国", u"人"}), 480, now - 40 * k_day},
      {u"d", path({u"中国", u"人"}), 480, now - 100 * k_day},
      {u"e", path({u"中国", u"人"}), 480, now - 200 * k_day},
  })});
  ASSERT_TRUE(dict.open());
  // Of 480, 3 days leave all, 10 days 85 percent (408), 40 days 65 (312), 100 days 40 (192) and
  // 200 days 20 (96).
  const std::pair<const char16_t*, std::int32_t> cases[] = {
      {u"a", 408}, {u"b", 480}, {u"c", 312}, {u"d", 192}, {u"e", 96}};
  for (const auto& [query, value] : cases)
    EXPECT_EQ(dict.get_query_segment_path_penalty(query, path({u"中国", u"人"})), value) << u8(query);
  // A further rejection starts from the stored value and renews the time.
  dict.record_query_segment_path_penalty(u"a", path({u"中国", u"人"}));
  EXPECT_EQ(dict.get_query_segment_path_penalty(u"a", path({u"中国", u"人"})), 480);
}

TEST_F(StorePaths, ClosedStoresRecordNoPenalty) {
  ASSERT_TRUE(dict.open());
  dict.close();
  // Recording returns when the user database is not open, so nothing is stored. The lookup after
  // it may open the store, which is why the rows in the table are counted as well.
  dict.record_query_segment_path_penalty(u"zhongguoren", path({u"中国", u"人"}));
  EXPECT_EQ(dict.get_query_segment_path_penalty(u"zhongguoren", path({u"中国", u"人"})), 0);
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_query_path_penalty"), 0);
}

TEST_F(StorePaths, SegmentPathsAreNotLearned) {
  ASSERT_TRUE(dict.open());
  dict.record_query_segment_path(u"zhongguoren", path({u"中国", u"人"}));
  // record_query_segment_path has an empty body, so the open store must leave this table without
  // rows.
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_query_path"), 0);
}

}  // namespace
}  // namespace kx
