/*
 * Checks the trace from both ends: the text of a single formatted row, and whole files written by
 * real and hand-made model calls and then read back from a temporary folder. The file tests open
 * the trace, register it with set_model_trace, choose a key, make calls, unregister it and close
 * it before reading, since rows may sit in a stream's buffer until then. Numbers are compared
 * exactly, not within a tolerance, because a row has to give back the same doubles.
 */
#include "conversion/kx_model_trace_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/models/kx_long_complete_pool_ranker_model.h"
#include "engine/models/kx_long_exact_edge_lattice_ranker_model.h"
#include "engine/models/kx_long_repair_gate_gbdt.h"
#include "engine/models/kx_short_context_gbdt.h"
#include "platform/kx_guid.h"

namespace kx {
namespace {

// Empty cells between tabs are kept, but an empty cell after the last tab is lost: "a\t" gives one
// cell. Trace rows with values end in a number, so their cell count is exact.
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> out;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, '\t')) out.push_back(cell);
  return out;
}

// A file that does not exist gives no lines, so the callers' checks on the number of lines catch
// it.
std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

TEST(ModelTraceFiles, LineReadsBackAsTheSameDoubles) {
  // Values that fewer digits or a plain integer format would spoil. 9007199254740993 is 2^53 + 1,
  // which a double cannot hold, so the value stored and expected back is 9007199254740992.
  const std::vector<double> values = {
      0.0, -0.0, 1.0, -5110.0, 214989684.0, 9007199254740993.0, 0.1, 1e-300, -2.5000000000000004, std::log(9001.0)};
  TkxModelTraceCall call;
  call.model = TkxTracedModel::exact_edge;
  call.text = u"持平\t过\n";
  call.candidate = 3;
  call.values = values.data();
  call.count = static_cast<std::int32_t>(values.size());
  call.sum = 0.30000000000000004;
  call.score = -12345678901;
  const std::string line = format_model_trace_line(7, 12, 2, call);
  ASSERT_EQ(line.back(), '\n');
  const std::vector<std::string> cells = split_tabs(line.substr(0, line.size() - 1));
  // The exact-edge layout: clause, key, call, candidate, text, sum and score come before the
  // values, so value i is in cell 7 + i.
  ASSERT_EQ(cells.size(), 7 + values.size());
  EXPECT_EQ(cells[0], "7");
  EXPECT_EQ(cells[1], "12");
  EXPECT_EQ(cells[2], "2");
  EXPECT_EQ(cells[3], "3");
  EXPECT_EQ(cells[4], "持平 过 ");
  EXPECT_EQ(std::strtod(cells[5].c_str(), nullptr), call.sum);
  EXPECT_EQ(cells[6], "-12345678901");
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double back = std::strtod(cells[7 + i].c_str(), nullptr);
    EXPECT_EQ(back, values[i]) << i;
    // 0.0 and -0.0 compare equal, so only the sign bit shows whether the minus sign survived.
    EXPECT_EQ(std::signbit(back), std::signbit(values[i])) << i;
  }
}

TEST(ModelTraceFiles, RowsOfTheScorersWithCallsCountedPerKey) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kx_trace_test_" + new_guid_string());
  std::filesystem::remove_all(dir);
  TkxModelTraceFiles files;
  std::string error;
  ASSERT_TRUE(files.open((dir / "nested").string(), error)) << error;
  set_model_trace(&files);
  // The label gives the trace its text and candidate number, which the features do not carry, so
  // it has to be alive while the model scores.
  const auto rank = [](const char16_t* text, std::int32_t index, std::int32_t legacy_rank) {
    TkxLongFinalRankerFeatures f;
    f.legacy_rank = legacy_rank;
    f.char_lm_score = -4000 - legacy_rank;
    const TkxModelTraceLabel label(text, index);
    return score_long_final_ranker(f);
  };
  files.set_key(0, 5, true);
  const std::int64_t first = rank(u"我喜欢吃苹果", 0, 1);
  rank(u"我喜欢持平过", 1, 2);
  rank(u"我喜欢吃苹果", 0, 1);  // a second ranking of the same key
  TkxExactEdgeFeatures edge{};
  build_exact_edge_features(u"pingguo", u"苹果", 2, 1, 8000, 8000, 30000, 5000, 4, 6, true, edge);
  {
    const TkxModelTraceLabel label(u"苹果", 4);
    score_exact_edge_model(edge);
  }
  // Writing is off for this key, so its row must be missing from the file: the ranker's five lines
  // are the header and four rows.
  files.set_key(0, 6, false);
  rank(u"不写", 0, 1);
  files.set_key(1, 1, true);
  rank(u"新句", 0, 3);
  // Unregistered before the files close, so no later model call can reach an object that is about
  // to go out of scope.
  set_model_trace(nullptr);
  ASSERT_TRUE(files.close(error)) << error;

  const std::vector<std::string> ranker = read_lines(dir / "nested" / "long_final_ranker.tsv");
  ASSERT_EQ(ranker.size(), 5u);
  EXPECT_EQ(split_tabs(ranker[0]).size(), 7u + kx_long_final_ranker_field_count);
  EXPECT_EQ(split_tabs(ranker[0])[4], "text");
  const struct {
    const char* clause;
    const char* key;
    const char* call;
    const char* candidate;
    const char* text;
  } expected[] = {{"0", "5", "1", "0", "我喜欢吃苹果"},
                  {"0", "5", "1", "1", "我喜欢持平过"},
                  {"0", "5", "2", "0", "我喜欢吃苹果"},
                  {"1", "1", "1", "0", "新句"}};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::vector<std::string> c = split_tabs(ranker[i + 1]);
    ASSERT_EQ(c.size(), 7u + kx_long_final_ranker_field_count) << i;
    EXPECT_EQ(c[0], expected[i].clause) << i;
    EXPECT_EQ(c[1], expected[i].key) << i;
    EXPECT_EQ(c[2], expected[i].call) << i;
    EXPECT_EQ(c[3], expected[i].candidate) << i;
    EXPECT_EQ(c[4], expected[i].text) << i;
  }
  // The traced values are what the ranker read: scoring them again gives the
  // traced sum and score.
  const std::vector<std::string> c = split_tabs(ranker[1]);
  TkxLongFinalRankerValues values;
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = std::strtod(c[7 + i].c_str(), nullptr);
  // Two spot checks that the columns are in the ranker's order: the first call had legacy_rank 1,
  // and its char_lm_score was -4000 - 1 = -4001.
  EXPECT_EQ(values[9], 1.0);
  EXPECT_EQ(values[27], -4001.0);
  EXPECT_EQ(std::strtod(c[5].c_str(), nullptr), sum_tree_ensemble(kx_long_final_ranker_tables, values.data()));
  EXPECT_EQ(c[6], std::to_string(first));

  const std::vector<std::string> edges = read_lines(dir / "nested" / "exact_edge.tsv");
  ASSERT_EQ(edges.size(), 2u);
  const std::vector<std::string> e = split_tabs(edges[1]);
  ASSERT_EQ(e.size(), 7u + edge.size());
  EXPECT_EQ(e[3], "4");
  EXPECT_EQ(e[4], "苹果");
  for (std::size_t i = 0; i < edge.size(); ++i) EXPECT_EQ(std::strtod(e[7 + i].c_str(), nullptr), edge[i]) << i;
  std::filesystem::remove_all(dir);
}

TEST(ModelTraceFiles, SmallScorersWriteTheirSecondTextAndCountPasses) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kx_trace_test_" + new_guid_string());
  TkxModelTraceFiles files;
  std::string error;
  ASSERT_TRUE(files.open(dir.string(), error)) << error;
  set_model_trace(&files);
  const std::vector<double> short_values(kx_short_context_feature_count, -0.5);
  const std::vector<double> gate_values(kx_long_repair_gate_feature_count, 2.0);
  files.set_key(3, 9, true);
  // No second text is passed here, so the detail cell is expected to be empty, yet still present.
  const auto short_row = [&](const char16_t* text, std::int32_t place) {
    trace_labelled_model_call(TkxTracedModel::short_context, text, place, short_values.data(),
                              kx_short_context_feature_count, 0.25);
  };
  short_row(u"今天", 0);
  short_row(u"金田", 1);
  short_row(u"今天", 0);  // the page's second rerank in the same key
  // The passes are numbered from 1, so no row has candidate 0 to start a new call. The rows still
  // get calls 1 and 2 because each gate verdict counts by itself; counted like a chooser's pass,
  // both would be call 1.
  for (std::int32_t pass = 1; pass <= 2; ++pass) {
    const TkxModelTraceLabel label(u"我喜欢吃苹果", pass, u"我喜欢持平\t过");
    trace_model_call(TkxTracedModel::long_repair_gate, gate_values.data(), kx_long_repair_gate_feature_count, -1.0, 0);
  }
  set_model_trace(nullptr);
  ASSERT_TRUE(files.close(error)) << error;

  // Every model has its file, with its header, whether it was called or not.
  for (std::int32_t m = 0; m < kx_traced_model_count; ++m) {
    const auto model = static_cast<TkxTracedModel>(m);
    const std::vector<std::string> lines = read_lines(dir / model_trace_file_name(model));
    ASSERT_FALSE(lines.empty()) << m;
    EXPECT_EQ(split_tabs(lines[0]).size(), 7u + static_cast<std::size_t>(model_trace_value_count(model))) << m;
  }
  const std::vector<std::string> rows = read_lines(dir / "short_context.tsv");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(split_tabs(rows[0])[5], "detail");
  // The places were 0, 1, 0: the second 0 starts the second call.
  const char* calls[] = {"1", "1", "2"};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::vector<std::string> c = split_tabs(rows[i + 1]);
    ASSERT_EQ(c.size(), 7u + kx_short_context_feature_count) << i;
    EXPECT_EQ(c[0], "3");
    EXPECT_EQ(c[1], "9");
    EXPECT_EQ(c[2], calls[i]) << i;
    EXPECT_EQ(c[5], "");
    EXPECT_EQ(std::strtod(c[6].c_str(), nullptr), 0.25);
    EXPECT_EQ(std::strtod(c[7].c_str(), nullptr), -0.5);
  }
  const std::vector<std::string> gate = read_lines(dir / "long_repair_gate.tsv");
  ASSERT_EQ(gate.size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) {
    const std::vector<std::string> c = split_tabs(gate[i + 1]);
    ASSERT_EQ(c.size(), 7u + kx_long_repair_gate_feature_count) << i;
    EXPECT_EQ(c[2], std::to_string(i + 1));  // every verdict is a call of its own
    EXPECT_EQ(c[3], std::to_string(i + 1));
    EXPECT_EQ(c[4], "我喜欢吃苹果");
    EXPECT_EQ(c[5], "我喜欢持平 过");
    EXPECT_EQ(std::strtod(c[6].c_str(), nullptr), -1.0);
  }
  std::filesystem::remove_all(dir);
}

TEST(ModelTraceFiles, UnwritableFolderIsAnError) {
  TkxModelTraceFiles files;
  std::string error;
  // On Linux /proc is provided by the kernel and takes no new folders, so creating the directory
  // fails, even for root, and open() returns before it touches a file.
  EXPECT_FALSE(files.open("/proc/kx_no_such_place/trace", error));
  EXPECT_NE(error, "");
}

}  // namespace
}  // namespace kx
