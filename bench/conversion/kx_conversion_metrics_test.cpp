/*
 * Pins the results of the clause-file parser, the scoring functions, the report formatters and the
 * argument parser with small literal inputs, so no engine or input file is needed. Error messages
 * and report lines are compared as whole strings, which makes wording, column order and rounding
 * part of what is fixed here. The scoring tests build on each other: character counts and edit
 * distance first, then percentile, length bucket and rank, then the tallies that combine them and
 * the tables printed from those tallies. Expected figures are worked out by hand from the inputs,
 * so a change to a rounding rule or bucket bound means recalculating them.
 */
#include "conversion/kx_conversion_metrics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

TEST(ConversionTsv, ReadsClausesAndSkipsHeaderCommentsAndBlankLines) {
  const std::string text =
      "#typed\tsyllables\texpected\tsource\n"
      "zhongguo\tzhong'guo\t中国\tdoc-a\r\n"
      "\n"
      "# a note\n"
      "xian\txi'an\t西安\n"
      "nv\tnv\t女\tdoc-b";  // no final line break
  std::vector<TkxConversionClause> clauses;
  std::string error;
  ASSERT_TRUE(parse_conversion_tsv(text, clauses, error)) << error;
  ASSERT_EQ(clauses.size(), 3u);
  EXPECT_EQ(clauses[0].typed, u"zhongguo");
  EXPECT_EQ(clauses[0].syllables, u"zhong'guo");
  EXPECT_EQ(clauses[0].expected, u"中国");
  EXPECT_EQ(clauses[0].source, u"doc-a");  // CR dropped
  EXPECT_EQ(clauses[0].line, 2);
  // The xian line stops after three columns, so its missing source is read as an empty text and is
  // not an error.
  EXPECT_EQ(clauses[1].source, u"");
  EXPECT_EQ(clauses[1].line, 5);
  EXPECT_EQ(clauses[2].expected, u"女");
  EXPECT_EQ(clauses[2].source, u"doc-b");
}

TEST(ConversionTsv, NamesTheFirstBadLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"#h\nnihao\tni'hao\n", "line 2: expected the columns typed, syllables and expected"},
      {"nihao\tni'hao\t你好\n\tx\t好\n", "line 2: typed and expected must not be empty"},
      {"nihao\tni'hao\t\n", "line 1: typed and expected must not be empty"},
      {"ni hao\tni'hao\t你好\n", "line 1: typed and syllables may hold letters and apostrophes only"},
      {"nihao\tni-hao\t你好\n", "line 1: typed and syllables may hold letters and apostrophes only"},
  };
  // Each case gets its own clauses and error, so nothing left from one parse can satisfy the check
  // of the next.
  for (const auto& c : cases) {
    std::vector<TkxConversionClause> clauses;
    std::string error;
    EXPECT_FALSE(parse_conversion_tsv(c.text, clauses, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(ConversionTsv, ReadsTheSharedClauseFileShape) {
  // The header and one line exactly as the shared data file writes them.
  const std::string text =
      "#typed\tsyllables\texpected\tsource\n"
      "libanen\tli'ba'nen\t黎巴嫩\tlibreoffice-help-zh-cn\n";
  std::vector<TkxConversionClause> clauses;
  std::string error;
  ASSERT_TRUE(parse_conversion_tsv(text, clauses, error)) << error;
  ASSERT_EQ(clauses.size(), 1u);
  // Three characters here, although the same text takes nine bytes in the UTF-8 file: the count is
  // taken after conversion to UTF-16.
  EXPECT_EQ(char_count(clauses[0].expected), 3);
}

TEST(ConversionMetrics, EditDistanceCountsCharactersNotUnits) {
  // Swapping two characters costs 2, since plain Levenshtein has no transposition step. The last
  // case costs 8: two of the eight letters are substituted by the two characters and the other six
  // are deleted.
  const struct {
    std::u16string a, b;
    std::int32_t distance;
  } cases[] = {
      {u"", u"", 0},
      {u"", u"中国", 2},
      {u"中国", u"", 2},
      {u"中国", u"中国", 0},
      {u"中国人", u"中华人", 1},
      {u"先", u"西安", 2},
      {u"西安", u"安西", 2},
      {u"kitten", u"sitting", 3},
      {u"可在此对话框", u"可在此对话", 1},
      // U+20000 and U+20001 are one character each: one substitution.
      {u"\U00020000\u5B57", u"\U00020001\u5B57", 1},
      {u"\U00020000", u"", 1},
      {u"zhongguo", u"中国", 8},
  };
  // Both directions are checked because insertions and deletions trade places when the arguments
  // are swapped, and the distance must not change.
  for (const auto& c : cases) {
    EXPECT_EQ(char_edit_distance(c.a, c.b), c.distance);
    EXPECT_EQ(char_edit_distance(c.b, c.a), c.distance);
  }
  // The text is three UTF-16 units long: a surrogate pair for U+20000 and one unit for U+5B57.
  EXPECT_EQ(char_count(u"\U00020000\u5B57"), 2);
  EXPECT_EQ(char_count(u"\xD800x"), 2);  // a lone surrogate stays one character
}

TEST(ConversionMetrics, PercentileIsNearestRank) {
  // The values are deliberately out of order, so percentile has to sort them itself; it takes its
  // vector by value, which leaves this one unchanged for the following cases.
  const std::vector<std::int64_t> ten = {10, 1, 9, 2, 8, 3, 7, 4, 6, 5};
  // The rank is percent of the count, rounded up. For ten values, 95 gives 9.5 and so the 10th
  // value, 10, while 90 gives exactly the 9th. For four values, 51 gives 2.04 and so the 3rd.
  // Percent 0 would give rank 0 and yields the smallest value instead.
  const struct {
    std::vector<std::int64_t> values;
    double percent;
    std::int64_t expected;
  } cases[] = {
      {{}, 50, 0},  {{7}, 50, 7}, {{7}, 99, 7},   {ten, 50, 5},          {ten, 95, 10},         {ten, 90, 9},
      {ten, 10, 1}, {ten, 0, 1},  {ten, 100, 10}, {{1, 2, 3, 4}, 50, 2}, {{1, 2, 3, 4}, 51, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(percentile(c.values, c.percent), c.expected) << c.percent;

  // With 1 to 100 each value equals its rank, so a rank pushed up by a floating-point error would
  // show at once as 100 instead of 99.
  std::vector<std::int64_t> hundred;
  for (int i = 100; i >= 1; --i) hundred.push_back(i);
  EXPECT_EQ(percentile(hundred, 99), 99);
  EXPECT_EQ(percentile(hundred, 95), 95);
}

TEST(ConversionMetrics, LengthBucketsHaveClosedBounds) {
  // Both ends of each range are tried, along with the lengths 1 and 25 just outside, which must
  // give -1 and not the nearest bucket.
  const struct {
    std::int32_t chars;
    int bucket;
  } cases[] = {{0, -1}, {1, -1}, {2, 0}, {4, 0}, {5, 1}, {8, 1}, {9, 2}, {14, 2}, {15, 3}, {24, 3}, {25, -1}};
  for (const auto& c : cases) EXPECT_EQ(length_bucket(c.chars), c.bucket) << c.chars;
  EXPECT_STREQ(length_bucket_label(0), "2-4");
  EXPECT_STREQ(length_bucket_label(3), "15-24");
}

TEST(ConversionMetrics, RankLooksAtTheFirstFiveTextsOnly) {
  // A sixth text is ignored even when it matches, and the match is exact: a trailing space is
  // enough to make the rank 0.
  const struct {
    std::vector<std::u16string> texts;
    int rank;
  } cases[] = {
      {{}, 0},
      {{u"西安"}, 1},
      {{u"先", u"西安"}, 2},
      {{u"a", u"b", u"c", u"d", u"西安"}, 5},
      {{u"a", u"b", u"c", u"d", u"e", u"西安"}, 0},
      {{u"西安 "}, 0},
  };
  for (const auto& c : cases) {
    // The braces fill expected, top_texts and key_latencies_us in that order; the two later
    // members fall back to their empty default initialisers.
    TkxClauseOutcome outcome{u"西安", c.texts, {}};
    EXPECT_EQ(rank_of_expected(outcome), c.rank) << c.texts.size();
  }
}

TEST(ConversionMetrics, SummaryTalliesOverallAndByBucket) {
  TkxConversionSummary summary;
  summary.add({u"中国", {u"中国", u"中过"}, {100, 200}});         // top-1, 2 chars
  summary.add({u"西安", {u"先", u"西安"}, {300, 400, 500}});      // top-5 only, distance 2
  summary.add({u"可在此对话框", {u"可在此对话", u"x"}, {1000}});  // miss, distance 1, 6 chars
  // One character falls in no bucket, so length_bucket gives -1, which must not be used as an
  // index into buckets. With no text shown, the expected text is compared with an empty one, which
  // adds a distance of 1.
  summary.add({u"一", {}, {50}});                                 // 1 char: overall only
  const TkxConversionTally& all = summary.overall;
  EXPECT_EQ(all.clauses, 4);
  EXPECT_EQ(all.top1, 1);
  EXPECT_EQ(all.top5, 2);
  // The terms follow the order of the add calls; the second clause scores 2 because only its first
  // text counts, although the right one stands second.
  EXPECT_EQ(all.edit_distance_sum, 0 + 2 + 1 + 1);
  EXPECT_EQ(all.length_sum, 2 + 2 + 6 + 1);
  // The accuracy is taken from the sums, 4 edits over 11 characters or about 0.636, and is not the
  // mean of the clauses' own accuracies.
  EXPECT_DOUBLE_EQ(all.char_accuracy(), 1.0 - 4.0 / 11.0);
  EXPECT_EQ(all.key_latencies_us.size(), 7u);

  EXPECT_EQ(summary.buckets[0].clauses, 2);
  EXPECT_EQ(summary.buckets[0].top1, 1);
  EXPECT_EQ(summary.buckets[0].top5, 2);
  // Latencies are appended clause after clause in the order added.
  EXPECT_EQ(summary.buckets[0].key_latencies_us, (std::vector<std::int64_t>{100, 200, 300, 400, 500}));
  EXPECT_EQ(summary.buckets[1].clauses, 1);
  EXPECT_DOUBLE_EQ(summary.buckets[1].char_accuracy(), 1.0 - 1.0 / 6.0);
  EXPECT_EQ(summary.buckets[2].clauses, 0);
  EXPECT_EQ(summary.buckets[3].clauses, 0);
}

TEST(ConversionMetrics, CharAccuracyGoesBelowZeroWhenLettersStandInForAClause) {
  TkxConversionTally tally;
  // Eight edits against two expected characters give 1 - 4 = -3; the result is not clamped at 0.
  tally.add({u"中国", {u"zhongguo"}, {}});
  EXPECT_DOUBLE_EQ(tally.char_accuracy(), 1.0 - 8.0 / 2.0);
  // An empty tally has a length sum of 0, so it needs its own answer to avoid dividing 0 by 0.
  EXPECT_DOUBLE_EQ(TkxConversionTally{}.char_accuracy(), 0.0);
}

TEST(ConversionReport, TableHasOneRowPerBucketAndTheRunFigures) {
  TkxConversionSummary summary;
  summary.add({u"中国", {u"中国"}, {1000, 3000}});
  // One edit over 2 + 6 characters gives the 87.5% of the overall row, while its own bucket shows
  // 1 - 1/6 as 83.3%.
  summary.add({u"可在此对话框", {u"可在此对话"}, {2000}});
  // The braces give load time, run time and peak memory; the key count of 3 in the second table
  // comes from the latencies in the summary. The overall p50 is the 2nd of 1000, 2000 and 3000
  // microseconds, printed as 2.00 ms, and the 2-4 row takes the 1st of its two values. Buckets
  // without clauses print dashes, so they can't be mistaken for a measured zero.
  const std::string table = format_summary_table(summary, {812.34, 4567.0, 123456});
  EXPECT_EQ(table,
            "| length | clauses | top-1 | top-5 | char accuracy | key p50 ms | key p95 ms | key p99 ms | key max ms |\n"
            "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n"
            "| all | 2 | 50.0% | 50.0% | 87.5% | 2.00 | 3.00 | 3.00 | 3.00 |\n"
            "| 2-4 | 1 | 100.0% | 100.0% | 100.0% | 1.00 | 3.00 | 3.00 | 3.00 |\n"
            "| 5-8 | 1 | 0.0% | 0.0% | 83.3% | 2.00 | 2.00 | 2.00 | 2.00 |\n"
            "| 9-14 | 0 | - | - | - | - | - | - | - |\n"
            "| 15-24 | 0 | - | - | - | - | - | - | - |\n"
            "\n"
            "| load ms | run ms | keys | peak RSS KiB |\n"
            "|---:|---:|---:|---:|\n"
            "| 812.3 | 4567.0 | 3 | 123456 |\n");
}

// The first page's top-1 against the final one, and the times to each, by
// length; a bucket without keys shows none.
TEST(ConversionReport, PageTableSetsTheFirstPageBesideTheFinalOne) {
  TkxConversionSummary summary;
  TkxClauseOutcome repaired{u"中国", {u"中国"}, {1000, 2000}};
  repaired.final_latencies_us = {1000, 9000};
  // The first page led with a wrong text and the final page with the right one, so this clause
  // counts for the final top-1 but not for the first-page top-1.
  repaired.first_top_texts = {u"钟国"};
  TkxClauseOutcome kept{u"可在此对话框", {u"可在此对话框"}, {3000}};
  // The final times pooled over both clauses are 1000, 3000 and 9000, so the overall final p50 is
  // 3.00 ms against 2.00 ms for the first page.
  kept.final_latencies_us = {3000};
  kept.first_top_texts = {u"可在此对话框"};
  summary.add(repaired);
  summary.add(kept);
  EXPECT_EQ(format_page_table(summary),
            "| length | clauses | first-page top-1 | final top-1 | first p50 ms | first p95 ms | first p99 ms | final "
            "p50 ms | final p95 ms | final p99 ms |\n"
            "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n"
            "| all | 2 | 50.0% | 100.0% | 2.00 | 3.00 | 3.00 | 3.00 | 9.00 | 9.00 |\n"
            "| 2-4 | 1 | 0.0% | 100.0% | 1.00 | 2.00 | 2.00 | 1.00 | 9.00 | 9.00 |\n"
            "| 5-8 | 1 | 100.0% | 100.0% | 3.00 | 3.00 | 3.00 | 3.00 | 3.00 | 3.00 |\n"
            "| 9-14 | 0 | - | - | - | - | - | - | - | - |\n"
            "| 15-24 | 0 | - | - | - | - | - | - | - | - |\n");
}

TEST(ConversionReport, PerClauseLinesHoldFiveColumns) {
  EXPECT_EQ(format_per_clause_header(), "#peer\tvirelune\n");
  // The first outcome holds six texts and the line keeps five. An outcome with nothing shown still
  // writes its four tabs, so the column count holds. In the last case the tab and the line break
  // inside the texts turn into spaces.
  const struct {
    TkxClauseOutcome outcome;
    std::string line;
  } cases[] = {
      {{u"西安", {u"先", u"西安", u"现", u"线", u"县", u"仙"}, {120, 95, 3011}},
       "西安\t先\t2\t120,95,3011\t先|西安|现|线|县\n"},
      {{u"中国", {u"中国"}, {7}}, "中国\t中国\t1\t7\t中国\n"},
      {{u"中国", {}, {}}, "中国\t\t0\t\t\n"},
      {{u"中国", {u"a\tb", u"c\nd"}, {1, 2}}, "中国\ta b\t0\t1,2\ta b|c d\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_per_clause_line(c.outcome), c.line);
  // Pages finished after their keys add the times to the final page and the
  // first page's first text.
  TkxClauseOutcome finished{u"中国", {u"中国"}, {7, 9}};
  // Filling these two members is what takes the line from five columns to seven; the cases above
  // leave them empty.
  finished.final_latencies_us = {7, 30};
  finished.first_top_texts = {u"钟国", u"中国"};
  EXPECT_EQ(format_per_clause_line(finished), "中国\t中国\t1\t7,9\t中国\t7,30\t钟国\n");
  EXPECT_EQ(format_per_clause_meta(2000, {812.34, 60000.0, 98765}),
            "#meta\tclauses=2000\tload_ms=812.3\trun_ms=60000.0\tpeak_rss_kb=98765\n");
}

TEST(ConversionBenchArgs, ReadsOptionsInAnyOrder) {
  // The same options object goes through all the parses below, so each successful parse has to
  // start again from the defaults.
  TkxConversionBenchOptions options;
  std::string error;
  ASSERT_TRUE(parse_conversion_bench_args(
      {"--limit", "50", "clauses.tsv", "--apostrophes", "--per-clause", "out.tsv", "--dict", "d.db"}, options, error))
      << error;
  EXPECT_EQ(options.tsv_path, "clauses.tsv");
  EXPECT_EQ(options.limit, 50);
  EXPECT_TRUE(options.apostrophes);
  EXPECT_EQ(options.per_clause_path, "out.tsv");
  EXPECT_EQ(options.dictionary_path, "d.db");

  ASSERT_TRUE(parse_conversion_bench_args({"clauses.tsv"}, options, error));
  EXPECT_EQ(options.budget, TkxBenchBudget::deterministic);  // figures that repeat unless asked otherwise
  // The limit of 50 from the parse before must be gone, as must the apostrophes flag and the
  // per-clause path.
  EXPECT_EQ(options.limit, 0);
  EXPECT_FALSE(options.apostrophes);
  EXPECT_TRUE(options.per_clause_path.empty());
  EXPECT_TRUE(options.char_lm);    // the model is typed with unless switched off
  EXPECT_FALSE(options.cpu_time);  // keys are timed on the wall clock unless asked otherwise
  ASSERT_TRUE(parse_conversion_bench_args({"a.tsv", "--no-char-lm"}, options, error)) << error;
  EXPECT_FALSE(options.char_lm);
  ASSERT_TRUE(parse_conversion_bench_args({"a.tsv", "--cpu-time"}, options, error)) << error;
  EXPECT_TRUE(options.cpu_time);

  EXPECT_TRUE(options.trace_models_dir.empty());
  // The dependent option comes before the one it needs, so that requirement can only be judged
  // once all arguments have been read.
  ASSERT_TRUE(parse_conversion_bench_args({"a.tsv", "--trace-last-key", "--trace-models", "traces"}, options, error))
      << error;
  EXPECT_EQ(options.trace_models_dir, "traces");
  EXPECT_TRUE(options.trace_last_key_only);

  EXPECT_EQ(options.context_runs, 0);
  ASSERT_TRUE(parse_conversion_bench_args({"a.tsv", "--context-runs", "2"}, options, error)) << error;
  EXPECT_EQ(options.context_runs, 2);
  EXPECT_FALSE(options.commit_in_order);
  ASSERT_TRUE(parse_conversion_bench_args({"a.tsv", "--commit-in-order", "--context-runs", "8"}, options, error))
      << error;
  EXPECT_TRUE(options.commit_in_order);
  EXPECT_EQ(options.context_runs, 8);

  EXPECT_EQ(options.lm_threads, 0);  // the host's own thread count unless asked
  ASSERT_TRUE(parse_conversion_bench_args({"a.tsv", "--lm-threads", "1", "--lm-calls", "calls.tsv"}, options, error))
      << error;
  EXPECT_EQ(options.lm_threads, 1);
  EXPECT_EQ(options.lm_calls_path, "calls.tsv");

  // Pages are finished after their keys, each before the next key, unless asked otherwise.
  EXPECT_FALSE(options.page_models_on_key);
  EXPECT_EQ(options.key_interval_ms, 0);
  EXPECT_EQ(options.space_wait_ms, -1);
  // A wait of 0 is a valid value and differs from the default of -1, which stands for the host's
  // own wait.
  ASSERT_TRUE(
      parse_conversion_bench_args({"a.tsv", "--key-interval-ms", "120", "--space-wait-ms", "0"}, options, error))
      << error;
  EXPECT_EQ(options.key_interval_ms, 120);
  EXPECT_EQ(options.space_wait_ms, 0);
  // The key interval of 120 from the previous parse would clash with this option if it were still
  // set.
  ASSERT_TRUE(parse_conversion_bench_args({"a.tsv", "--page-models-on-key"}, options, error)) << error;
  EXPECT_TRUE(options.page_models_on_key);

  // Help is accepted without a clause file, which is otherwise an error.
  ASSERT_TRUE(parse_conversion_bench_args({"--help"}, options, error));
  EXPECT_TRUE(options.help);

  // Each name printed for a budget must be accepted back by --budget and give the same value, so
  // the two mappings can't drift apart.
  for (TkxBenchBudget budget :
       {TkxBenchBudget::deterministic, TkxBenchBudget::production, TkxBenchBudget::wall_clock}) {
    ASSERT_TRUE(parse_conversion_bench_args({"a.tsv", "--budget", bench_budget_name(budget)}, options, error));
    EXPECT_EQ(options.budget, budget);
  }
  EXPECT_NE(conversion_bench_usage().find("--budget MODE     the long searches' budget: deterministic (the default"),
            std::string::npos);
}

TEST(ConversionBenchArgs, ApostrophesTypeTheSyllablesWhereTheFileGivesThem) {
  // Two things have to hold for the syllables to be typed: the option is on and the file gives
  // them. The middle case has the option on but no syllables and falls back to the plain letters.
  const struct {
    bool apostrophes;
    std::u16string syllables;
    std::u16string keys;
  } cases[] = {
      {true, u"xi'an", u"xi'an"},
      {true, u"", u"xian"},
      {false, u"xi'an", u"xian"},
  };
  for (const auto& c : cases) {
    TkxConversionBenchOptions options;
    options.apostrophes = c.apostrophes;
    // clause_keys returns a reference, so the clause is kept in a local that outlives the
    // comparison.
    const TkxConversionClause clause{u"xian", c.syllables, u"西安", u"", 1};
    EXPECT_EQ(clause_keys(options, clause), c.keys)
        << "apostrophes " << c.apostrophes << ", syllables given " << !c.syllables.empty();
  }
}

TEST(ConversionBenchArgs, RejectsBadArguments) {
  // A number must be whole, in range and free of trailing characters: 12x is refused, and
  // 99999999999 does not fit in 32 bits. The wait's default of -1 can't be given explicitly. The
  // conflict with --no-char-lm is found whichever of the two options comes first.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{}, "no clause file given"},
      {{"--limit", "10"}, "no clause file given"},
      {{"a.tsv", "--limit"}, "--limit needs a value"},
      {{"a.tsv", "--limit", "0"}, "--limit needs a whole number of at least 1, not 0"},
      {{"a.tsv", "--limit", "-3"}, "--limit needs a whole number of at least 1, not -3"},
      {{"a.tsv", "--limit", "12x"}, "--limit needs a whole number of at least 1, not 12x"},
      {{"a.tsv", "--limit", "99999999999"}, "--limit needs a whole number of at least 1, not 99999999999"},
      {{"a.tsv", "--per-clause"}, "--per-clause needs a value"},
      {{"a.tsv", "--fast"}, "unknown option --fast"},
      {{"a.tsv", "--budget"}, "--budget needs a value"},
      {{"a.tsv", "--budget", "fast"}, "--budget is deterministic, production or wall-clock, not fast"},
      {{"a.tsv", "b.tsv"}, "one clause file only, not also b.tsv"},
      {{"a.tsv", "--trace-models"}, "--trace-models needs a value"},
      {{"a.tsv", "--trace-last-key"}, "--trace-last-key needs --trace-models"},
      {{"a.tsv", "--context-runs", "1"}, "--context-runs needs a whole number of at least 2, not 1"},
      {{"a.tsv", "--context-runs", "4x"}, "--context-runs needs a whole number of at least 2, not 4x"},
      {{"a.tsv", "--lm-threads", "0"}, "--lm-threads needs a whole number of at least 1, not 0"},
      {{"a.tsv", "--lm-calls"}, "--lm-calls needs a value"},
      {{"a.tsv", "--no-char-lm", "--lm-threads", "2"}, "--lm-threads needs the character model"},
      {{"a.tsv", "--lm-calls", "c.tsv", "--no-char-lm"}, "--lm-calls needs the character model"},
      {{"a.tsv", "--key-interval-ms", "0"}, "--key-interval-ms needs a whole number of at least 1, not 0"},
      {{"a.tsv", "--space-wait-ms", "-1"}, "--space-wait-ms needs a whole number of at least 0, not -1"},
      {{"a.tsv", "--page-models-on-key", "--key-interval-ms", "120"},
       "--page-models-on-key leaves no page to finish after its key"},
  };
  // Options are fresh for each case, and the whole message is compared, including the offending
  // value it quotes.
  for (const auto& c : cases) {
    TkxConversionBenchOptions options;
    std::string error;
    EXPECT_FALSE(parse_conversion_bench_args(c.args, options, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace kx
