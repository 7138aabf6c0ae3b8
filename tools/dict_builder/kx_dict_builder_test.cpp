/*
 * Tests the dictionary build at two levels. The first tests feed small literals to the readers,
 * the entry assembly, the script converter, the character model, the Wubi rows, the path tables
 * and the argument parser, and compare exact results. The BuilderSliceTest cases share one run of
 * run_dict_build over small source files, made before the first of them, and then query the
 * written databases and the Wubi table as files. Two of those cases compare precomputed tables
 * with the slower scans they stand for. The last tests give run_dict_build a missing source or a
 * failing held-out text and expect an error and no database.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_sqlite.h"
#include "kx_builder_pinyin.h"
#include "kx_builder_sources.h"
#include "kx_char_ngram.h"
#include "kx_dict_assembly.h"
#include "kx_dict_builder.h"
#include "kx_path_tables.h"
#include "kx_s2t_converter.h"
#include "kx_wubi_builder.h"
#include "platform/kx_file_ops.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// The trailing slash matters, because file names are appended to this string directly.
const std::string k_slice = std::string(KX_TEST_DATA_DIR) + "/dict_builder/";
// Leads out of the test data into the tool's own folder, so the slice build reads the curated
// lists themselves. An edit to supplement.txt or reading_overrides.txt therefore reaches the
// expectations of the slice tests.
const std::string k_curated = std::string(KX_TEST_DATA_DIR) + "/../tools/dict_builder/";

class TempFolder : public TkxTempFolder {
 public:
  TempFolder() : TkxTempFolder("kx_dict_builder_test") {}
};

// Builds a syllable list from plain literals. Without it each case would need its own vector of
// u16string, and the comparisons with the pinyin functions would not read as one line.
std::vector<std::u16string> syl(std::initializer_list<const char16_t*> list) {
  std::vector<std::u16string> out;
  for (auto* s : list) out.emplace_back(s);
  return out;
}

// A syllable starting with a, e or o gets an apostrophe in front unless it is the first one. So
// "tian an men" becomes tian'anmen, with one apostrophe and none before "men", and a lone "an"
// stays as it is.
TEST(BuilderPinyin, StoredFormPutsApostrophesOnlyBeforeVowelSyllables) {
  struct Case {
    std::vector<std::u16string> syllables;
    std::u16string form;
  } cases[] = {
      {syl({u"zhong", u"guo"}), u"zhongguo"},
      {syl({u"xi", u"an"}), u"xi'an"},
      {syl({u"tian", u"an", u"men"}), u"tian'anmen"},
      {syl({u"hua", u"er"}), u"hua'er"},
      {syl({u"e", u"ou"}), u"e'ou"},
      {syl({u"an"}), u"an"},
      {syl({u"lv", u"se"}), u"lvse"},
  };
  for (const auto& c : cases) EXPECT_EQ(base_pinyin_form(c.syllables), c.form) << u8(c.form);
}

// Apostrophes and spaces both separate syllables, and capitals are folded. The u-umlaut ends up as
// v whether it was written as the letter itself or as "ue" after n or l, and a closing "r" becomes
// "er". One bad syllable rejects the whole reading: "zhong'gox" gives an empty list, not just
// "zhong".
TEST(BuilderPinyin, SourceReadingsAreNormalisedAndValidated) {
  struct Case {
    std::u16string reading;
    std::vector<std::u16string> syllables;  // empty: rejected
  } cases[] = {
      {u"zhong'guo", syl({u"zhong", u"guo"})},
      {u"Zhong Guo", syl({u"zhong", u"guo"})},
      {u"nue dai", syl({u"nve", u"dai"})},
      {u"lue", syl({u"lve"})},
      {u"l\u00fc se", syl({u"lv", u"se"})},
      {u"na'r", syl({u"na", u"er"})},
      {u"0%", {}},
      {u"zhong'gox", {}},
      {u"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_source_reading(c.reading), c.syllables) << u8(c.reading);
}

// A syllable in zh, ch or sh may be shortened to one letter or two, so the keys double with each
// such syllable: "chang cheng" gives cc, chc, cch and chch. Five of them would give 32 keys, which
// is why the list is cut to two there. The vector comparisons also fix the order, short key first.
TEST(BuilderPinyin, JianpinSpellsEveryRetroflexInitialBothWays) {
  EXPECT_EQ(jianpin_variants(syl({u"zhong", u"guo"})), (syl({u"zg", u"zhg"})));
  EXPECT_EQ(jianpin_variants(syl({u"xi", u"an"})), (syl({u"xa"})));
  auto cc = jianpin_variants(syl({u"chang", u"cheng"}));
  EXPECT_EQ(cc.size(), 4u);
  EXPECT_NE(std::find(cc.begin(), cc.end(), u"chc"), cc.end());
  EXPECT_NE(std::find(cc.begin(), cc.end(), u"cch"), cc.end());
  // Five retroflex initials: only the all-short and all-long keys.
  EXPECT_EQ(jianpin_variants(syl({u"zhi", u"chi", u"shi", u"zhu", u"chu"})), (syl({u"zcszc", u"zhchshzhch"})));
}

TEST(BuilderSources, ReadersSkipWhatTheyCannotUse) {
  TkxReadingStats stats;
  // Two lines are refused for their text, "0%" and "abc", which makes not_han 2. The readings of
  // one text keep the order of the dump, not the order of their shares, so di at -3.5 stays in
  // front of de at 0.
  auto map = read_reading_dump("中国 zhong'guo 0\n0% ling'fen 0\nabc a 0\n的 di -3.5\n的 de 0\n的 de -1\n", stats);
  EXPECT_EQ(stats.not_han, 2);
  ASSERT_EQ(map.count(u"的"), 1u);
  ASSERT_EQ(map[u"的"].size(), 2u);  // the repeated reading is dropped
  EXPECT_DOUBLE_EQ(map[u"的"][0].log10_share, -3.5);

  TkxCountMap counts;
  TkxReadingStats rime_stats;
  auto rime = read_tabbed_pinyin_dict("name: x\n...\n的\tde\t10\n的\tdi\t2\n略\tlue\t3\n", counts, rime_stats);
  // The counts of one text are summed over its readings, 10 + 2 = 12. The line before "..." is
  // header and yields no entry.
  EXPECT_DOUBLE_EQ(counts[u"的"], 12);
  EXPECT_EQ(rime[u"略"][0].syllables, syl({u"lve"}));

  std::vector<std::string> errors;
  // The comment line is skipped silently, while the line without a number and the one with 5000
  // each add an error. The good line is still kept, so one bad line does not discard the list.
  auto sup = read_supplement("# c\n新冠\txin'guan\t820\n坏\tbad\n新词\txin'ci\t5000\n", errors);
  EXPECT_EQ(sup.size(), 1u);
  EXPECT_EQ(errors.size(), 2u);
  // The same error list goes in again and is appended to, so the count rises from 2 to 3 for the
  // one bad share "x". A lone "-" in place of a reading marks the text to be dropped.
  auto ov = read_overrides("便宜\tpian'yi\t0\n便宜\tbian'yi\t-1.3\n错\t-\n坏\tcuo\tx\n", errors);
  EXPECT_EQ(ov[u"便宜"].readings.size(), 2u);
  EXPECT_TRUE(ov[u"错"].drop);
  EXPECT_EQ(errors.size(), 3u);
}

TEST(BuilderAssembly, WeightsBlendSourcesAndReadingShares) {
  // Zero probability still gives 1, so a weight does not fall to 0. For 1e-9 the formula gives 100
  // ln(1.1) = 9.5, rounded to 10.
  EXPECT_EQ(weight_of_probability(0), 1);
  EXPECT_EQ(weight_of_probability(1.0), 1842);  // round(100 ln(1 + 10^8))
  EXPECT_EQ(weight_of_probability(1e-9), 10);

  TkxDictSources s;
  TkxReadingStats stats;
  s.readings = read_reading_dump("的 de 0\n的 di -1\n乙 yi 0\n丙 bing 0\n", stats);
  // Each source is turned into probabilities by its own total. 的 has 100 of 200 in both, so 0.5
  // twice. 丁 has a frequency but no reading, and 丙 has a reading but no frequency, which covers
  // both one-sided cases.
  s.frequencies.push_back({"a", {{u"的", 100}, {u"乙", 100}}});
  s.frequencies.push_back({"b", {{u"的", 100}, {u"丁", 100}}});
  TkxAssembly a = assemble_base_entries(s);
  std::unordered_map<std::u16string, TkxBaseEntry> by_key;
  // The key holds text and pinyin, because a text with two readings has two entries and the second
  // would overwrite the first under the text alone.
  for (const auto& e : a.entries) by_key[e.text + u"|" + e.pinyin] = e;
  const auto& de = by_key[u"的|de"];
  const auto& di = by_key[u"的|di"];
  // Same probability in both sources; the second reading loses 100 ln 10.
  EXPECT_EQ(de.weight, weight_of_probability(0.5));
  // 100 ln 10 is 230.26. The weight of 0.5 is 1773, so this row has 1543. Working the weight out
  // afresh from 0.05 would round to 1542, so the loss has to be taken from the rounded weight for
  // this line to hold.
  EXPECT_EQ(di.weight, de.weight - 230);
  EXPECT_TRUE(de.eligible);
  EXPECT_FALSE(di.eligible);
  // Known to one source of two: half a decade below its own probability.
  EXPECT_EQ(by_key[u"乙|yi"].weight, weight_of_probability(0.5 * std::pow(10.0, -0.5)));
  // A word with a reading but no frequency is kept at a floor weight, the same value that a
  // probability of 1e-9 gives above.
  EXPECT_EQ(by_key[u"丙|bing"].weight, 10);
  EXPECT_EQ(a.word_frequency.size(), 2u);  // 丙 is known to no source
}

// Covers readings that write "lu" or "nu" for a character that reads "lv" or "nv". The repair uses
// the single-character readings in the same map, and changes a syllable only where the character
// has the v reading and lacks the u one.
TEST(BuilderAssembly, WordsSpellingUmlautAsUAfterLOrNTakeTheCharactersVSpelling) {
  TkxReadingStats stats;
  // 律 and 女 read only lv and nv alone; 绿 reads lu as well; 路 has no v
  // reading. 女将 also lists its right reading, at a lower share.
  TkxReadingMap readings = read_reading_dump(
      "律 lv 0\n女 nv 0\n将 jiang 0\n节 jie 0\n绿 lv 0\n绿 lu -1\n林 lin 0\n路 lu 0\n"
      "节律 jie'lu 0\n女将 nu'jiang 0\n女将 nv'jiang -0.5\n绿林 lu'lin 0\n路口 lu'kou 0\n",
      stats);
  // The map is changed in place, and the result counts texts, not syllables or readings: 节律 and
  // 女将.
  EXPECT_EQ(mend_umlaut_readings(readings), 2);
  ASSERT_EQ(readings[u"节律"].size(), 1u);
  EXPECT_EQ(readings[u"节律"][0].syllables, syl({u"jie", u"lv"}));
  ASSERT_EQ(readings[u"女将"].size(), 1u);  // the two readings are one now, at the larger share
  EXPECT_EQ(readings[u"女将"][0].syllables, syl({u"nv", u"jiang"}));
  // The shares were 0 for the mended nu'jiang and -0.5 for the listed nv'jiang. Keeping both would
  // leave two equal readings of one text.
  EXPECT_DOUBLE_EQ(readings[u"女将"][0].log10_share, 0.0);
  EXPECT_EQ(readings[u"绿林"][0].syllables, syl({u"lu", u"lin"}));  // a reading of 绿 alone
  EXPECT_EQ(readings[u"路口"][0].syllables, syl({u"lu", u"kou"}));  // 口 is unknown, 路 has no lv
  EXPECT_EQ(readings[u"律"][0].syllables, syl({u"lv"}));

  // The assembled rows spell the mended reading, and the overrides still win.
  TkxDictSources s;
  // Here the raw dump goes straight into the sources without a call to mend_umlaut_readings, so
  // the v spelling found below shows that assemble_base_entries does the mending itself.
  s.readings = read_reading_dump("律 lv 0\n节 jie 0\n节律 jie'lu 0\n律令 lu'ling 0\n", stats);
  std::vector<std::string> errors;
  s.overrides = read_overrides("律令\tlu'ling\t0\n", errors);
  TkxAssembly a = assemble_base_entries(s);
  std::map<std::u16string, std::u16string> pinyin_of;
  // One slot per text is enough here, since each of these texts ends up with a single reading.
  for (const auto& e : a.entries) pinyin_of[e.text] = e.pinyin;
  EXPECT_EQ(pinyin_of[u"节律"], u"jielv");
  EXPECT_EQ(pinyin_of[u"律令"], u"luling");
  // 律令 is counted although its override puts "lu" back, so the number covers what the mending
  // touched and not what remains in the entries.
  EXPECT_EQ(a.mended_umlaut_texts, 2);
}

TEST(BuilderScript, PhrasesWinOverCharactersAndTraditionalOnlyTextsAreFound) {
  TkxS2tConverter conv;
  // 发 has two traditional forms, and the first one listed is taken when no phrase covers it, so 发展
  // becomes 發展. In 头头发 the first 头 is converted alone and the phrase still matches from the second
  // character on.
  conv.load(read_conversion_table("头发\t頭髮\n"), read_conversion_table("发\t發 髮\n头\t頭\n展\t展\n"));
  EXPECT_EQ(conv.convert(u"头发"), u"頭髮");
  EXPECT_EQ(conv.convert(u"发展"), u"發展");
  EXPECT_EQ(conv.convert(u"头头发"), u"頭頭髮");
  EXPECT_EQ(conv.convert(u""), u"");
  auto ts = read_conversion_table("長\t长\n乾\t干 乾\n");
  // A character counts as traditional only when its simplified forms do not include itself. 長 maps
  // to 长 alone, while 乾 lists 乾 as one of its own forms, so 乾坤 is accepted. 长 has no line in the
  // table and passes too.
  EXPECT_TRUE(holds_traditional_only_char(u"長城", ts));
  EXPECT_FALSE(holds_traditional_only_char(u"乾坤", ts));
  EXPECT_FALSE(holds_traditional_only_char(u"长城", ts));
}

TEST(BuilderNgram, FrequentTextsScoreHigherAndBackOffIsConsistent) {
  TkxCharNgramModel model;
  model.add_text(u"的", 1000);
  model.add_text(u"中国", 500);
  model.add_text(u"中间", 100);
  model.add_text(u"蝌蚪", 1);
  TkxCharNgramOptions options;
  options.estimate = TkxCharLmEstimate::absolute_discount;
  // min_count is indexed by n-gram length. With 2 at lengths 2 to 4, the single count of 蝌蚪 is too
  // small to keep, while 中国 with 500 and 中间 with 100 stay.
  options.min_count[2] = 2;
  options.min_count[3] = 2;
  options.min_count[4] = 2;
  auto rows = model.build(options);
  std::unordered_map<std::u16string, TkxCharNgramRow> map;
  for (const auto& r : rows) map[r.ngram] = r;
  ASSERT_TRUE(map.count(u"的") && map.count(u"蝌"));
  EXPECT_GT(map[u"的"].score, map[u"蝌"].score);
  // Pruned below the minimum count: 蝌蚪's bigram is gone, its unigram stays.
  EXPECT_EQ(map.count(u"蝌蚪"), 0u);
  EXPECT_EQ(map.count(u"中国"), 1u);
  // Every kept n-gram's history is a row (or all start tokens).
  for (const auto& r : rows) {
    // A single character has no shorter history to look up, so the check starts at length 2.
    if (r.ngram.size() < 2) continue;
    std::u16string h = r.ngram.substr(0, r.ngram.size() - 1);
    EXPECT_TRUE(map.count(h)) << u8(r.ngram);
  }
  // Both orders use the same two characters, so the difference comes from what the model learnt
  // about their sequence and not from how common each one is.
  EXPECT_GT(char_lm_sentence_score(map, u"中国"), char_lm_sentence_score(map, u"国中"));
  EXPECT_GT(char_lm_sentence_score(map, u"的"), char_lm_sentence_score(map, u"蝌"));
  // An empty sentence has no character to score and gets this fixed low score, so it cannot win a
  // comparison by having nothing to lose.
  EXPECT_EQ(char_lm_sentence_score(map, u""), -30000);
}

// The literals are chosen so that each kind from 1 to 5 appears once or more, with one text in
// both tables and one row that must be skipped.
TEST(BuilderWubi, RowsGetKindsRanksAndScores) {
  TkxWubiSource main_table;
  main_table.phrases = {{u"a", u"工", 99},      {u"aaaa", u"工", 9},    {u"khk", u"中", 999}, {u"ab", u"中", 5},
                        {u"khlg", u"中国", 10}, {u"khlg", u"跑车", 20}, {u"kh", u"㖞", 1},    {u"zzts", u"§", 1}};
  // The full codes decide how a character's shorter codes are judged. "a" begins aaaa, the full
  // code of 工, while neither "ab" nor "khl" begins khk, the full code of 中, and those two rows
  // come out as kind 4 below.
  main_table.full_codes = {{u"工", u"aaaa"}, {u"中", u"khk"}, {u"㖞", u"khkw"}};
  TkxWubiSource extra;
  extra.phrases = {{u"khlg", u"跨国", 500}, {u"khlg", u"中国", 5}, {u"khl", u"中", 1}};
  std::unordered_set<char16_t> gb = {u'工', u'中'};
  TkxWubiBuildStats stats;
  auto rows = build_wubi_rows(main_table, &extra, gb, stats);
  std::map<std::pair<std::u16string, std::u16string>, TkxWubiOutRow> rows_by;
  for (const auto& r : rows) rows_by[{r.code, r.text}] = r;
  // operator[] makes a default row for a pair that is not there, so a missing row shows up as a
  // wrong kind or rank and does not stop the test.
  auto by = [&](const char16_t* code, const char16_t* text) { return rows_by[{code, text}]; };
  EXPECT_EQ(stats.skipped_code, 1);
  EXPECT_EQ(by(u"a", u"工").kind, 1);
  EXPECT_EQ(by(u"a", u"工").score, 40);  // round(20 log10 100)
  EXPECT_EQ(by(u"ab", u"中").kind, 4);
  // 㖞 is missing from the GB set passed in, which sets it apart from 工 at "a", although "kh" also
  // begins its full code.
  EXPECT_EQ(by(u"kh", u"㖞").kind, 3);
  EXPECT_EQ(by(u"khl", u"中").kind, 4);
  // Main-table words first by frequency, then the second table's own words.
  EXPECT_EQ(by(u"khlg", u"跑车").rank, 1);
  // Within the main table 20 comes before 10. 跨国 has 500 and still ranks third, because the
  // frequencies of the two tables are not compared with each other. 中国 stands in both tables but
  // gets one row, with the main table's place and kind.
  EXPECT_EQ(by(u"khlg", u"中国").rank, 2);
  EXPECT_EQ(by(u"khlg", u"中国").kind, 2);
  EXPECT_EQ(by(u"khlg", u"跨国").rank, 3);
  EXPECT_EQ(by(u"khlg", u"跨国").kind, 5);
  // The comparison is strict, so it checks the sort order and also that no two rows of one code
  // share a rank.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_TRUE(rows[i - 1].code < rows[i].code ||
                (rows[i - 1].code == rows[i].code && rows[i - 1].rank < rows[i].rank));
  }
  std::string text = format_wubi_table(rows, "header");
  EXPECT_EQ(text.rfind("# header\n", 0), 0u);
  // The columns are code, text, kind, rank and score, separated by tabs.
  EXPECT_NE(text.find("a\t工\t1\t1\t40\n"), std::string::npos);
}

TEST(BuilderArgs, UnknownOrIncompleteArgumentsAreRefused) {
  TkxDictBuildOptions o;
  // The same options object goes through the calls below. The parser writes into it and does not
  // reset it, so a value set by one call is still there in the next.
  std::string message;
  EXPECT_FALSE(parse_dict_build_args({"--readings"}, o, message));
  EXPECT_FALSE(parse_dict_build_args({"--bogus", "x"}, o, message));
  EXPECT_FALSE(parse_dict_build_args({"--readings", "r"}, o, message));  // required ones missing
  EXPECT_TRUE(parse_dict_build_args(
      {"--readings", "r", "--st-phrases", "p", "--st-characters", "c", "--ts-characters", "t", "--wubi-main", "w",
       "--out-dir", "o", "--lm-min-count", "3,5,9", "--lm-word-share", "0.25", "--held-out", "h"},
      o, message))
      << message;
  // The three numbers are for lengths 2, 3 and 4, so the last one lands in entry 4.
  EXPECT_EQ(o.lm.min_count[4], 9);
  EXPECT_DOUBLE_EQ(o.lm_word_share, 0.25);
  EXPECT_EQ(o.held_out_path, "h");
  EXPECT_TRUE(o.paths_from_model_pairs);
  EXPECT_FALSE(parse_dict_build_args({"--lm-word-share", "much"}, o, message));
  EXPECT_FALSE(parse_dict_build_args({"--path-sources", "all"}, o, message));
  // No call so far has passed --lm-span-starts, so this reads the default before the next calls
  // try to change it.
  EXPECT_EQ(o.lm.span_starts, TkxSpanStartCounts::neighbour);
  EXPECT_FALSE(parse_dict_build_args({"--lm-span-starts", "raw"}, o, message));
  EXPECT_TRUE(parse_dict_build_args({"--readings", "r", "--st-phrases", "p", "--st-characters", "c", "--ts-characters",
                                     "t", "--wubi-main", "w", "--out-dir", "o", "--lm-span-starts", "trigrams"},
                                    o, message));
  EXPECT_EQ(o.lm.span_starts, TkxSpanStartCounts::trigrams);
  EXPECT_TRUE(parse_dict_build_args({"--readings", "r", "--st-phrases", "p", "--st-characters", "c", "--ts-characters",
                                     "t", "--wubi-main", "w", "--out-dir", "o", "--path-sources", "corpus"},
                                    o, message));
  // "corpus" limits the path rows to the corpus pairs, which is the opposite of the default
  // checked further up.
  EXPECT_FALSE(o.paths_from_model_pairs);
  EXPECT_FALSE(parse_dict_build_args({"--lm-word-share", "-1"}, o, message));
  EXPECT_FALSE(parse_dict_build_args({"--pair-frequencies", "maybe"}, o, message));
  EXPECT_FALSE(parse_dict_build_args({"--running-text-count", "0"}, o, message));
  EXPECT_TRUE(parse_dict_build_args(
      {"--readings",         "r", "--st-phrases", "p", "--st-characters",        "c",    "--ts-characters", "t",
       "--wubi-main",        "w", "--out-dir",    "o", "--running-pseudo-count", "0.25", "--web-pairs",     "wp",
       "--web-pairs-weight", "2", "--web-freq",   "wf"},
      o, message))
      << message;
  EXPECT_DOUBLE_EQ(o.running_pseudo_count, 0.25);
  EXPECT_DOUBLE_EQ(o.web_pairs_weight, 2);
  EXPECT_EQ(o.web_pairs_path, "wp");
  EXPECT_EQ(o.web_freq_path, "wf");
  EXPECT_FALSE(parse_dict_build_args({"--running-pseudo-count", "-1"}, o, message));
  EXPECT_FALSE(parse_dict_build_args({"--web-pairs-weight", "0"}, o, message));
}

// The builder's options for the small slice of every source, writing into
// `dir`/base_dict (the Wubi databases made there first).
TkxDictBuildOptions slice_options(TempFolder& dir) {
  for (const char* name : {"wubi_main", "wubi_extra"}) {
    TkxSqliteConnection db(u16(dir.file(std::string(name) + ".db")));
    auto sql = read_file_bytes(k_slice + name + ".sql");
    // EXPECT and not ASSERT, because a fatal assertion needs a function returning void and this
    // one returns the options. The check on sql below then keeps a missing file from being
    // dereferenced.
    EXPECT_TRUE(sql.has_value());
    if (sql) {
      EXPECT_TRUE(db.exec(u16(*sql))) << u8(db.errmsg());
    }
    // Closed before the next database is made and before the caller starts the build, which opens
    // the same files by path.
    db.close();
  }
  TkxDictBuildOptions o;
  o.readings_path = k_slice + "readings.txt";
  o.pinyin_dict_path = k_slice + "pinyin_simp.dict.yaml";
  o.word_freq_path = k_slice + "word_freq.txt";
  o.st_phrases_path = k_slice + "STPhrases.txt";
  o.st_characters_path = k_slice + "STCharacters.txt";
  o.ts_characters_path = k_slice + "TSCharacters.txt";
  o.gb2312_path = k_slice + "Unihan_OtherMappings.txt";
  // These two paths and out_dir lie in the caller's temporary folder, so `dir` has to live as long
  // as the options are in use.
  o.wubi_main_path = dir.file("wubi_main.db");
  o.wubi_extra_path = dir.file("wubi_extra.db");
  o.supplement_path = k_curated + "supplement.txt";
  o.overrides_path = k_curated + "reading_overrides.txt";
  o.word_pairs_path = k_slice + "word_pairs.txt";
  o.model_pairs_path = k_slice + "model_pairs.txt";
  o.model_triples_path = k_slice + "model_triples.txt";
  o.held_out_path = k_slice + "held_out.txt";
  o.running_text_path = k_slice + "training_clauses.tsv";
  // The default of 60 would leave the small counts of the slice without path rows.
  o.path_min_count = 5;
  o.out_dir = dir.file("base_dict");
  o.source_versions = {"slice=1"};
  // Zero turns the pruning off, so n-grams that occur once in the slice can still be looked up in
  // the tests.
  o.lm.min_count[2] = o.lm.min_count[3] = o.lm.min_count[4] = 0;
  return o;
}

// Runs the builder on a small slice of every source and reads the result the
// way the store's lookups do.
class BuilderSliceTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, because a build is far slower than the queries. The tests share
  // the result and must not change the files. Each begins by asserting s_result->ok, so a failed
  // build is reported as such and not as a row of empty queries.
  static void SetUpTestSuite() {
    s_dir = new TempFolder();
    TkxDictBuildOptions o = slice_options(*s_dir);
    s_result = new TkxDictBuildResult(run_dict_build(o));
  }
  static void TearDownTestSuite() {
    delete s_result;
    delete s_dir;
  }

  // The texts of one query's rows, heaviest first.
  static std::vector<std::u16string> texts(const std::string& db_name, std::u16string_view sql,
                                           std::u16string_view arg) {
    return texts_at(s_dir->file("base_dict/" + db_name), sql, arg);
  }
  // Returns the first column of each row as text, so numbers come back as strings too and callers
  // parse them. `arg` is bound to ?1 as text. If the query cannot be prepared, the list is empty,
  // but the failure has already been recorded.
  static std::vector<std::u16string> texts_at(const std::string& path, std::u16string_view sql,
                                              std::u16string_view arg) {
    std::vector<std::u16string> out;
    TkxSqliteConnection db(u16(path));
    EXPECT_TRUE(db.open(k_sqlite_open_readonly));
    {
      // The inner block ends the statement's life before db.close(), since SQLite does not fully
      // close a connection that still has an open statement.
      TkxSqliteStatement st(db, sql);
      EXPECT_TRUE(st.ok()) << u8(db.errmsg());
      if (st.ok()) {
        db.bind_text(st.get(), 1, arg);
        while (db.step(st.get()) == k_sqlite_row) out.push_back(db.column_text(st.get(), 0));
      }
    }
    db.close();
    return out;
  }
  // The second sort key settles equal weights by text, so front() gives the same word on each run.
  static std::vector<std::u16string> exact(const std::string& db, std::u16string_view pinyin) {
    return texts(db, u"SELECT text FROM dict_base WHERE pinyin = ?1 ORDER BY weight DESC, text ASC", pinyin);
  }

  // Pointers, so that nothing is built before SetUpTestSuite and the folder can be removed from
  // use in TearDownTestSuite, not at program exit.
  static TempFolder* s_dir;
  static TkxDictBuildResult* s_result;
};
TempFolder* BuilderSliceTest::s_dir = nullptr;
TkxDictBuildResult* BuilderSliceTest::s_result = nullptr;

TEST_F(BuilderSliceTest, WritesTheThreeFilesAndAReport) {
  ASSERT_TRUE(s_result->ok) << (s_result->errors.empty() ? "" : s_result->errors.front());
  for (const char* f : {"dict_sc.db", "dict_tc.db", "wubi86_table.txt", "build_report.txt"})
    EXPECT_TRUE(file_exists(s_dir->file(std::string("base_dict/") + f))) << f;
  EXPECT_NE(s_result->report.find("slice=1"), std::string::npos);
  EXPECT_NE(s_result->report.find("dict_base: "), std::string::npos);
  EXPECT_NE(s_result->report.find("time taken: "), std::string::npos);
  EXPECT_NE(s_result->report.find("word model: 4 pairs, 2 triples"), std::string::npos) << s_result->report;
  EXPECT_NE(s_result->report.find("held-out sentences: 3"), std::string::npos) << s_result->report;
  EXPECT_NE(s_result->report.find("running text, Kneser-Ney: perplexity "), std::string::npos);
  // The three numbers come from one file: one real training clause is counted, one pseudo-text
  // clause is left out because running_pseudo_count stays 0, and one validation clause goes to the
  // held-out check.
  EXPECT_NE(s_result->report.find("training clauses: 1 counted at 1 each (1 of pseudo-text left out), 1 held out"),
            std::string::npos)
      << s_result->report;
  EXPECT_NE(s_result->report.find("validation clauses: 1"), std::string::npos) << s_result->report;
}

// The real training clauses are counted whole, as sentences, in both
// directions and both scripts; pseudo-text is not.
TEST_F(BuilderSliceTest, TrainingClausesAreRunningText) {
  ASSERT_TRUE(s_result->ok);
  // The table name is joined into the SQL because a parameter can stand for a value but not for a
  // name. Only the n-gram is bound.
  auto has = [](const std::string& db, std::u16string_view table, std::u16string_view ngram) {
    return !texts(db, u"SELECT score FROM " + std::u16string(table) + u" WHERE ngram = ?1", ngram).empty();
  };
  // U+0002 marks the start of a sentence and U+0003 its end. Three start marks fill the history of
  // the first character, so this n-gram has length 4 like the others. With the next two lines it
  // covers the beginning, middle and end of a clause.
  EXPECT_TRUE(has("dict_sc.db", u"dict_base_char_lm", u"\u0002\u0002\u0002西"));
  EXPECT_TRUE(has("dict_sc.db", u"dict_base_char_lm", u"安的银行"));
  EXPECT_TRUE(has("dict_sc.db", u"dict_base_char_lm", u"的银行\u0003"));
  // The reverse model stores its n-grams back to front, so this is the same stretch as 安的银行 above.
  EXPECT_TRUE(has("dict_sc.db", u"dict_base_char_reverse_lm", u"行银的安"));
  EXPECT_TRUE(has("dict_tc.db", u"dict_base_char_lm", u"安的銀行"));
  EXPECT_FALSE(has("dict_sc.db", u"dict_base_char_lm", u"行的西安"));
  EXPECT_FALSE(has("dict_sc.db", u"dict_base_char_lm", u"银行的中"));  // held out
}

TEST_F(BuilderSliceTest, FullPinyinFindsTheWordsHeaviestFirst) {
  ASSERT_TRUE(s_result->ok);
  struct Case {
    std::u16string pinyin;
    std::u16string first;
  } cases[] = {
      {u"zhongguo", u"中国"}, {u"yinhang", u"银行"}, {u"nv'er", u"女儿"},        {u"lvse", u"绿色"},
      {u"xi'an", u"西安"},    {u"de", u"的"},        {u"tian'anmen", u"天安门"}, {u"na'er", u"哪儿"},
      {u"xinguan", u"新冠"},  {u"bianyi", u"便宜"},
  };
  for (const auto& c : cases) {
    auto found = exact("dict_sc.db", c.pinyin);
    ASSERT_FALSE(found.empty()) << u8(c.pinyin);
    EXPECT_EQ(found.front(), c.first) << u8(c.pinyin);
  }
  // Junk syllables and traditional-only texts are not there.
  EXPECT_TRUE(texts("dict_sc.db", u"SELECT text FROM dict_base WHERE text = ?1", u"長城").empty());
  EXPECT_TRUE(texts("dict_sc.db", u"SELECT text FROM dict_base WHERE text = ?1", u"0%").empty());
  // A closing "r" is expanded to "er" when the readings are split, so 哪儿 is found under na'er and
  // nothing may remain under "nar".
  EXPECT_TRUE(exact("dict_sc.db", u"nar").empty());
  // Compares the whole list, so an extra row such as the traditional spelling under the same
  // pinyin would fail here too.
  EXPECT_EQ(exact("dict_sc.db", u"changcheng"), std::vector<std::u16string>{u"长城"});
}

TEST_F(BuilderSliceTest, ApostropheRowsHaveLetterAliasesAndWeightsArePositive) {
  ASSERT_TRUE(s_result->ok);
  // Typed letters carry no apostrophe, so xi'an must also be reachable as "xian". The alias table
  // maps the bare letters to the id of the word.
  auto alias = texts("dict_sc.db",
                     u"SELECT b.text FROM dict_base_pinyin_alias a INNER JOIN dict_base b ON b.id = a.word_id WHERE "
                     u"a.compact_pinyin = ?1 ORDER BY b.weight DESC, b.text ASC",
                     u"xian");
  ASSERT_FALSE(alias.empty());
  EXPECT_EQ(alias.front(), u"西安");
  // Lists rows with an apostrophe in the pinyin but no alias equal to the pinyin without it. The
  // four quotes in the SQL are one apostrophe as a string. An empty answer means there is no gap.
  auto missing = texts("dict_sc.db",
                       u"SELECT b.text FROM dict_base b WHERE instr(b.pinyin, ?1) > 0 AND NOT EXISTS (SELECT 1 FROM "
                       u"dict_base_pinyin_alias a WHERE a.word_id = b.id AND a.compact_pinyin = "
                       u"replace(b.pinyin, '''', ''))",
                       u"'");
  EXPECT_TRUE(missing.empty());
  // The bound "1" is text and compares as a number only through the numeric affinity of the weight
  // column. Probability 1 has weight 1842, so the upper limit of 2000 leaves a little room.
  EXPECT_TRUE(texts("dict_sc.db", u"SELECT text FROM dict_base WHERE weight < ?1 OR weight > 2000", u"1").empty());
  // Exactly one eligible row per text: the heaviest.
  EXPECT_TRUE(texts("dict_sc.db",
                    u"SELECT text FROM dict_base GROUP BY text HAVING SUM(contains_popularity_eligible) <> 1 OR "
                    u"MAX(CASE WHEN contains_popularity_eligible = 1 THEN weight END) < MAX(weight) OR ?1 = ''",
                    u"x")
                  .empty());
  auto de = texts("dict_sc.db", u"SELECT pinyin FROM dict_base WHERE text = ?1 ORDER BY weight DESC", u"的");
  EXPECT_EQ(de, (std::vector<std::u16string>{u"de", u"di"}));
}

TEST_F(BuilderSliceTest, AbbreviationsTakeBothRetroflexSpellings) {
  ASSERT_TRUE(s_result->ok);
  // The inner query takes the 64 heaviest ids for the key before the join, so the limit applies to
  // the abbreviation rows and the outer sort only orders what is left.
  const char16_t* sql =
      u"SELECT b.text FROM (SELECT word_id, weight FROM dict_jianpin WHERE jianpin = ?1 ORDER BY weight DESC LIMIT "
      u"64) j INNER JOIN dict_base b ON b.id = j.word_id ORDER BY j.weight DESC, b.weight DESC, b.text ASC";
  for (const char16_t* key : {u"zg", u"zhg"}) {
    auto found = texts("dict_sc.db", sql, key);
    ASSERT_FALSE(found.empty()) << u8(key);
    EXPECT_EQ(found.front(), u"中国") << u8(key);
  }
  // 长城 has two ch syllables, and this checks its all-short key and the next line its all-long key.
  EXPECT_EQ(texts("dict_sc.db", sql, u"cc"), std::vector<std::u16string>{u"长城"});
  EXPECT_EQ(texts("dict_sc.db", sql, u"chch"), std::vector<std::u16string>{u"长城"});
}

TEST_F(BuilderSliceTest, TraditionalDatabaseKeepsPinyinAndWeight) {
  ASSERT_TRUE(s_result->ok);
  auto zg = exact("dict_tc.db", u"zhongguo");
  ASSERT_FALSE(zg.empty());
  EXPECT_EQ(zg.front(), u"中國");
  EXPECT_EQ(exact("dict_tc.db", u"toufa"), std::vector<std::u16string>{u"頭髮"});
  EXPECT_EQ(exact("dict_tc.db", u"fazhan"), std::vector<std::u16string>{u"發展"});
  // Conversion changes the text alone. The same word must carry the same weight in both databases,
  // so that the ranking does not depend on the script.
  auto sc_w = texts("dict_sc.db", u"SELECT weight FROM dict_base WHERE pinyin = ?1 AND text = '中国'", u"zhongguo");
  auto tc_w = texts("dict_tc.db", u"SELECT weight FROM dict_base WHERE pinyin = ?1 AND text = '中國'", u"zhongguo");
  EXPECT_EQ(sc_w, tc_w);
  EXPECT_FALSE(texts("dict_tc.db",
                     u"SELECT b.text FROM dict_jianpin j JOIN dict_base b ON b.id = j.word_id WHERE j.jianpin = ?1",
                     u"zhg")
                   .empty());
}

TEST_F(BuilderSliceTest, EvidenceTablesAreFilled) {
  ASSERT_TRUE(s_result->ok);
  // Picks the key column from the table name: the character models use `ngram`, the frequency
  // tables `text`. The optional keeps a missing row apart from a row whose score is 0.
  auto score = [](const std::string& db, std::u16string_view table, std::u16string_view key) {
    auto v = texts(db,
                   u"SELECT score FROM " + std::u16string(table) + u" WHERE " +
                       (table.find(u"lm") != std::u16string_view::npos ? u"ngram" : u"text") + u" = ?1",
                   key);
    return v.empty() ? std::optional<int>() : std::optional<int>(parse_int_def(v.front(), 0));
  };
  auto de = score("dict_sc.db", u"dict_base_char_lm", u"的");
  auto ke = score("dict_sc.db", u"dict_base_char_lm", u"蝌");
  ASSERT_TRUE(de && ke);
  EXPECT_GT(*de, *ke);
  EXPECT_TRUE(score("dict_sc.db", u"dict_base_char_reverse_lm", u"蚪蝌").has_value());
  // The reversed pair belongs to the reverse table alone. Finding it here would mean that the two
  // directions were mixed up.
  EXPECT_FALSE(score("dict_sc.db", u"dict_base_char_lm", u"蚪蝌").has_value());
  // The start marks by themselves have a row, as they are the history of the first character of a
  // sentence.
  EXPECT_TRUE(score("dict_sc.db", u"dict_base_char_lm", u"\u0002\u0002\u0002").has_value());
  EXPECT_TRUE(score("dict_tc.db", u"dict_base_char_lm", u"中國").has_value());
  // Across word boundaries, in both scripts and both directions.
  EXPECT_TRUE(score("dict_sc.db", u"dict_base_char_lm", u"国的").has_value());
  EXPECT_TRUE(score("dict_sc.db", u"dict_base_char_lm", u"国的银").has_value());
  EXPECT_TRUE(score("dict_sc.db", u"dict_base_char_reverse_lm", u"的国").has_value());
  EXPECT_TRUE(score("dict_tc.db", u"dict_base_char_lm", u"國銀").has_value());
  EXPECT_TRUE(score("dict_sc.db", u"dict_base_char_lm", u"行\u0003").has_value());
  EXPECT_TRUE(score("dict_sc.db", u"dict_base_word_frequency", u"中国").has_value());
  EXPECT_GT(*score("dict_sc.db", u"dict_base_word_frequency", u"中国"),
            *score("dict_sc.db", u"dict_base_word_frequency", u"蝌蚪"));
  EXPECT_TRUE(score("dict_sc.db", u"dict_base_conversation_frequency", u"女儿").has_value());
  EXPECT_TRUE(score("dict_tc.db", u"dict_base_conversation_frequency", u"女兒").has_value());
}

// A token's weight is the sum over the words that contain it, with each text counted once. The
// scan takes the eligible row of a text. If no row is eligible, it takes the heaviest, and the
// lowest id among equals. The table must give the same sums, or results would change with the way
// they are looked up.
TEST_F(BuilderSliceTest, ContainsPopularityTableAgreesWithTheScan) {
  ASSERT_TRUE(s_result->ok);
  // The store's fallback when the table is missing: every base row scanned.
  const char16_t* scan =
      u"SELECT COALESCE(SUM(b.weight), 0) FROM dict_base AS b WHERE instr(b.text, ?1) > 0 AND "
      u"(b.contains_popularity_eligible <> 0 OR NOT EXISTS (SELECT 1 FROM dict_base AS counted WHERE counted.text = "
      u"b.text AND (counted.contains_popularity_eligible <> 0 OR counted.weight > b.weight OR (counted.weight = "
      u"b.weight AND counted.id < b.id))))";
  const char16_t* table = u"SELECT weight FROM dict_base_contains_popularity WHERE token = ?1";
  for (const char* db : {"dict_sc.db", "dict_tc.db"}) {
    // The condition on ?1 is true for each row and is there to give the query the parameter that
    // texts() binds.
    const auto tokens = texts(db, u"SELECT token FROM dict_base_contains_popularity WHERE ?1 <> ''", u"x");
    ASSERT_GT(tokens.size(), 20u) << db;
    // Every tenth token: each check opens the database twice.
    for (std::size_t i = 0; i < tokens.size(); i += 10)
      EXPECT_EQ(texts(db, table, tokens[i]), texts(db, scan, tokens[i])) << db << " " << u8(tokens[i]);
  }
  // The table has no row where the scan answers 0, so a reader has to take a missing row as 0.
  EXPECT_TRUE(texts("dict_sc.db", table, u"蝌蚪的").empty()) << "a text inside no word has no row";
  EXPECT_EQ(texts("dict_sc.db", scan, u"蝌蚪的"), std::vector<std::u16string>{u"0"});
}

// A path joins its words with U+0003, and a tail is what follows such a mark up to the end. 银行
// ends both 中国-银行 and 的-银行, so its row must count two paths.
TEST_F(BuilderSliceTest, QueryPathTailTableAgreesWithTheScan) {
  ASSERT_TRUE(s_result->ok);
  // The store's fallback when the table is missing: every query path scanned.
  const char16_t* scan =
      u"SELECT COUNT(1) || ',' || COALESCE(SUM(weight), 0) || ',' || COALESCE(MAX(weight), 0) "
      u"FROM dict_base_query_path WHERE path_text LIKE '%' || char(3) || ?1";
  // Count, sum and maximum are joined into one string, so a single comparison checks all three
  // columns.
  const char16_t* table =
      u"SELECT path_count || ',' || weight_sum || ',' || weight_max FROM dict_base_query_path_tail WHERE tail = ?1";
  for (const char* db : {"dict_sc.db", "dict_tc.db"}) {
    const auto tails = texts(db, u"SELECT tail FROM dict_base_query_path_tail WHERE ?1 <> ''", u"x");
    // Guards the loop below, which would pass without checking anything if the table were empty.
    ASSERT_GE(tails.size(), 3u) << db;
    for (const std::u16string& tail : tails)
      EXPECT_EQ(texts(db, table, tail), texts(db, scan, tail)) << db << " " << u8(tail);
  }
  // A tail shared by two paths sums both.
  EXPECT_EQ(texts("dict_sc.db", u"SELECT path_count FROM dict_base_query_path_tail WHERE tail = ?1", u"银行"),
            std::vector<std::u16string>{u"2"});
  EXPECT_TRUE(texts("dict_sc.db", table, u"蝌蚪").empty()) << "a text that ends no path has no row";
  EXPECT_EQ(texts("dict_sc.db", scan, u"蝌蚪"), std::vector<std::u16string>{u"0,0,0"});
}

TEST_F(BuilderSliceTest, WordPairsGiveSegmentPaths) {
  ASSERT_TRUE(s_result->ok);
  const char16_t* paths = u"SELECT path_text FROM dict_base_query_path WHERE query_pinyin = ?1";
  const char16_t* transitions = u"SELECT weight FROM dict_base_lm_transition WHERE query_pinyin = ?1";
  // The key is the pinyin of both words run together, and the text keeps U+0003 between them, so
  // the word boundary is not lost.
  EXPECT_EQ(texts("dict_sc.db", paths, u"zhongguode"), std::vector<std::u16string>{u"中国\u0003的"});
  EXPECT_EQ(texts("dict_sc.db", paths, u"zhongguoyinhang"), std::vector<std::u16string>{u"中国\u0003银行"});
  EXPECT_EQ(texts("dict_tc.db", paths, u"zhongguoyinhang"), std::vector<std::u16string>{u"中國\u0003銀行"});
  EXPECT_EQ(texts("dict_sc.db", paths, u"zhongguo"), std::vector<std::u16string>{u"中\u0003国"});
  // A pair only the word model knows.
  EXPECT_EQ(texts("dict_sc.db", paths, u"deyinhang"), std::vector<std::u16string>{u"的\u0003银行"});
  // Below the minimum count, at a sentence start, or with an unknown word: no row.
  EXPECT_TRUE(texts("dict_sc.db", paths, u"xi'anyinhang").empty());
  // Keys hold letters only, as nverlvse for 女儿 and 绿色 shows in the next test. The query is tried
  // with and without the apostrophe, so a row under either spelling would be found.
  EXPECT_TRUE(texts("dict_sc.db", paths, u"xianyinhang").empty());
  auto strong = texts("dict_sc.db", transitions, u"zhongguode");
  auto weak = texts("dict_sc.db", transitions, u"zhongguoyinhang");
  ASSERT_EQ(strong.size(), 1u);
  ASSERT_EQ(weak.size(), 1u);
  // Both pairs start with 中国, so the total they are divided by is the same and the more frequent
  // follower must have the larger weight.
  EXPECT_GT(parse_int_def(strong[0], 0), parse_int_def(weak[0], 0));
}

// The web word model's pairs count at their weight beside the first model's
// (a path from a pair it alone holds), and its unigram joins the frequency
// sources (a word only it knows gets a frequency).
TEST_F(BuilderSliceTest, WebModelPairsMakePathsAndItsUnigramWeighsWords) {
  ASSERT_TRUE(s_result->ok);
  TempFolder dir;
  // This build goes into its own folder. The shared build without the web sources stays untouched
  // and serves as the contrast below.
  TkxDictBuildOptions o = slice_options(dir);
  o.web_pairs_path = k_slice + "web_pairs.txt";
  o.web_pairs_weight = 2;
  o.web_freq_path = k_slice + "web_freq.txt";
  const TkxDictBuildResult web = run_dict_build(o);
  ASSERT_TRUE(web.ok) << (web.errors.empty() ? "" : web.errors.front());
  EXPECT_NE(web.report.find("web word model: 2 pairs at weight 2"), std::string::npos) << web.report;
  EXPECT_NE(web.report.find("word model: 4 pairs, 2 triples"), std::string::npos) << web.report;
  EXPECT_NE(web.report.find("frequency sources: word_freq (13) pinyin_dict (7) web_freq (2)"), std::string::npos)
      << web.report;
  const std::string sc = dir.file("base_dict/dict_sc.db");
  const char16_t* paths = u"SELECT path_text || ',' || weight FROM dict_base_query_path WHERE query_pinyin = ?1";
  // 40 twice: round(100 ln 81).
  EXPECT_EQ(texts_at(sc, paths, u"nverlvse"), std::vector<std::u16string>{u"女儿\u0003绿色,439"});
  // 3 twice reaches the minimum count of 5; once it would not.
  EXPECT_EQ(texts_at(sc, paths, u"zhongguonver"), std::vector<std::u16string>{u"中国\u0003女儿,195"});
  EXPECT_TRUE(texts("dict_sc.db", paths, u"nverlvse").empty());
  const char16_t* frequency = u"SELECT score FROM dict_base_word_frequency WHERE text = ?1";
  EXPECT_EQ(texts_at(sc, frequency, u"种过").size(), 1u);
  EXPECT_TRUE(texts("dict_sc.db", frequency, u"种过").empty());
  const char16_t* weight = u"SELECT weight FROM dict_base WHERE text = ?1";
  // 种过 has a row in both builds because it has a reading. What the web unigram adds is its
  // frequency, and that has to raise the weight.
  EXPECT_GT(parse_int_def(texts_at(sc, weight, u"种过").at(0), 0),
            parse_int_def(texts("dict_sc.db", weight, u"种过").at(0), 0));
}

// In running text a word is the second member of one pair, so counting second words counts each
// occurrence once. 中国 gets 5 + 1 = 6, and the 5 from the sentence start is needed for that. The
// end mark and "ab" are not Chinese words and are left out.
TEST(BuilderPaths, WordCountsAreTheSecondWordsOfThePairs) {
  auto counts = word_counts_of_pairs(
      {{u"<s>", u"中国", 5}, {u"中国", u"银行", 2}, {u"的", u"中国", 1}, {u"银行", u"</s>", 9}, {u"中国", u"ab", 4}});
  EXPECT_EQ(counts, (std::unordered_map<std::u16string, double>{{u"中国", 6}, {u"银行", 2}}));
}

// Repeated pairs within one source are added, 9 + 2 = 11, and only then are the sources compared,
// 11 against 10. Adding across sources would count the same evidence twice. A pair found in one
// source alone keeps its count.
TEST(BuilderPaths, TwoSourcesMergeToTheLargerCount) {
  auto merged = merge_pair_sources({{u"阿", u"波", 9}, {u"阿", u"波", 2}, {u"阿", u"不", 1}},
                                   {{u"阿", u"波", 10}, {u"阿", u"不", 0.5}, {u"<s>", u"阿", 3}});
  std::map<std::pair<std::u16string, std::u16string>, double> by;
  for (const auto& p : merged) by[{p.first, p.second}] = p.count;
  EXPECT_EQ(by, (std::map<std::pair<std::u16string, std::u16string>, double>{
                    {{u"阿", u"波"}, 11}, {{u"阿", u"不"}, 1}, {{u"<s>", u"阿"}, 3}}));
}

TEST(BuilderPaths, WeightsFollowCountsAndShares) {
  std::vector<TkxBaseEntry> entries = {
      {u"a", {u"a"}, u"阿", 100, true}, {u"bo", {u"bo"}, u"波", 100, true}, {u"bu", {u"bu"}, u"不", 100, true}};
  auto pairs = read_word_pairs("阿\t波\t9\n阿\t不\t1\n<s>\t阿\t50\nbad line\n");
  // The line without tabs is skipped. The pair with <s> is read but gives no path row, because the
  // sentence start has no pinyin.
  ASSERT_EQ(pairs.size(), 3u);
  std::vector<TkxPathWeight> qp, lm;
  build_path_tables(pairs, entries, 1, qp, lm);
  ASSERT_EQ(qp.size(), 2u);
  ASSERT_EQ(lm.size(), 2u);
  EXPECT_EQ(qp[0].query_pinyin, u"abo");
  EXPECT_EQ(qp[0].weight, 230);  // round(100 ln 10)
  // The transition weight uses the pair's share among the pairs with the same first word, here 9
  // of 10 for 阿-波 and 1 of 10 for 阿-不. The query path weight above uses the plain count, ln(1 +
  // 9).
  EXPECT_EQ(lm[0].weight, 680);  // round(100 ln(1 + 1000 x 0.9))
  EXPECT_EQ(lm[1].weight, 462);  // round(100 ln(1 + 1000 x 0.1))
  // The same two vectors are passed again, and the size of 1 below shows that they are refilled
  // and not appended to. With a minimum of 2, the pair with count 1 drops out.
  build_path_tables(pairs, entries, 2, qp, lm);
  EXPECT_EQ(qp.size(), 1u);
}

TEST_F(BuilderSliceTest, DatabaseIsReadOnlyFriendly) {
  ASSERT_TRUE(s_result->ok);
  EXPECT_EQ(texts("dict_sc.db", u"PRAGMA journal_mode", u""), std::vector<std::u16string>{u"delete"});
  EXPECT_EQ(texts("dict_sc.db", u"SELECT value FROM meta WHERE key = ?1", u"schema_version"),
            std::vector<std::u16string>{u"24"});
  // The working file of the build must not be left beside the finished database.
  EXPECT_FALSE(file_exists(s_dir->file("base_dict/dict_sc.db.building")));
}

TEST_F(BuilderSliceTest, WubiTableLoadsCodesInOrder) {
  ASSERT_TRUE(s_result->ok);
  auto bytes = read_file_bytes(s_dir->file("base_dict/wubi86_table.txt"));
  ASSERT_TRUE(bytes.has_value());
  auto lines = split_utf8_lines(*bytes);
  std::vector<std::string> rows;
  for (const auto& l : lines)
    if (!l.empty() && l[0] != '#') rows.push_back(l);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().rfind("a\t工\t1\t1\t", 0), 0u);
  // Stays false when no khlg row exists at all, so a missing code fails the test just like a wrong
  // first word. The loop stops at the first khlg row, because the order in the file is what
  // counts.
  bool khlg_first = false;
  for (const auto& r : rows)
    if (r.rfind("khlg\t", 0) == 0) {
      khlg_first = r.rfind("khlg\t中国\t2\t1\t", 0) == 0;
      break;
    }
  EXPECT_TRUE(khlg_first);
  for (const auto& r : rows) EXPECT_EQ(r.find("zzts"), std::string::npos);
}

TEST(BuilderRun, MissingSourceFailsWithoutOutput) {
  TempFolder dir;
  TkxDictBuildOptions o;
  o.readings_path = dir.file("absent.txt");
  // One absent path serves for all three tables. The options not set here are the optional ones
  // and stay empty.
  o.st_phrases_path = o.st_characters_path = o.ts_characters_path = dir.file("absent2.txt");
  o.wubi_main_path = dir.file("absent.db");
  o.out_dir = dir.file("out");
  auto result = run_dict_build(o);
  EXPECT_FALSE(result.ok);
  ASSERT_FALSE(result.errors.empty());
  EXPECT_FALSE(file_exists(dir.file("out/dict_sc.db")));
}

TEST(BuilderRun, HeldOutTextWorseThanTheWordsAloneFailsTheBuild) {
  // Without running text the model knows no sentence around a word, which
  // the dictionary-words-only model of a one-word sentence does.
  TempFolder dir;
  // Each held-out sentence is a single dictionary word, the case in which the words-only model
  // does well.
  ASSERT_TRUE(atomic_write_file(dir.file("held_out.txt"), "蝌蚪\n中国\n"));
  TkxDictBuildOptions o;
  o.readings_path = k_slice + "readings.txt";
  o.st_phrases_path = k_slice + "STPhrases.txt";
  o.st_characters_path = k_slice + "STCharacters.txt";
  o.ts_characters_path = k_slice + "TSCharacters.txt";
  // This file does not exist either, yet the first error expected below is the perplexity one, so
  // the held-out check has to come before a missing Wubi table is reported.
  o.wubi_main_path = dir.file("absent.db");
  o.held_out_path = dir.file("held_out.txt");
  o.out_dir = dir.file("out");
  auto result = run_dict_build(o);
  EXPECT_FALSE(result.ok);
  ASSERT_FALSE(result.errors.empty());
  EXPECT_NE(result.errors.front().find("held-out perplexity did not improve"), std::string::npos)
      << result.errors.front();
  // The check has to stop the build before a database appears under its final name, so a model
  // that fails it cannot be picked up.
  EXPECT_FALSE(file_exists(dir.file("out/dict_sc.db")));
}

}  // namespace
}  // namespace kx
