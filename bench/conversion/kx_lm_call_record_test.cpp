#include "conversion/kx_lm_call_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

std::string without_line_feed(std::string line) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

// What the replay reads back is what the log wrote, for every kind of call
// the log holds: the texts in order, the arguments, the numbers.
TEST(LmCallRecordTest, LinesReadBackAsWritten) {
  TkxLmCallRecord query;
  query.clause = 12;
  query.key = 7;
  query.kind = "query";
  query.us = 4321;
  query.frames = "6f7a2e,6ee358";
  query.min_count = 48;
  query.max_nodes = 128;
  query.result = 48;
  query.args = format_lm_call_args({{"next", format_int_list({0, 3, 47})},
                                    {"query", format_text_list({u"的", u"，", u"\U00020000", u","})},
                                    {"query_count", "4"}});
  query.context = u"，";
  query.texts = {u"一定要，", u"一叮咬", u""};
  TkxLmCallRecord correction;
  correction.kind = "correct_long";
  correction.min_count = 3;
  correction.result = 1;
  correction.args = format_lm_call_args({{"floor", "-4"}});
  correction.context = u"在开始之前";
  correction.texts = {u"anzhuangxitong", u"安装系统"};
  TkxLmCallRecord no_texts;
  no_texts.kind = "score";
  no_texts.result = -1;

  for (const TkxLmCallRecord& written : {query, correction, no_texts}) {
    SCOPED_TRACE(written.kind);
    TkxLmCallRecord read;
    std::int32_t count = -1;
    ASSERT_TRUE(parse_lm_call_line(without_line_feed(format_lm_call_line(written)), read, count));
    EXPECT_EQ(count, static_cast<std::int32_t>(written.texts.size()));
    EXPECT_EQ(read.clause, written.clause);
    EXPECT_EQ(read.key, written.key);
    EXPECT_EQ(read.kind, written.kind);
    EXPECT_EQ(read.us, written.us);
    EXPECT_EQ(read.frames, written.frames);
    EXPECT_EQ(read.min_count, written.min_count);
    EXPECT_EQ(read.max_nodes, written.max_nodes);
    EXPECT_EQ(read.result, written.result);
    EXPECT_EQ(read.args, written.args);
    EXPECT_EQ(read.context, written.context);
    EXPECT_EQ(read.texts, written.texts);
  }

  const auto args = parse_lm_call_args(query.args);
  std::vector<std::int32_t> next;
  std::vector<std::u16string> chars;
  ASSERT_TRUE(parse_int_list(args.at("next"), next));
  ASSERT_TRUE(parse_text_list(args.at("query"), chars));
  EXPECT_EQ(next, (std::vector<std::int32_t>{0, 3, 47}));
  // A comma and a character beyond the basic plane survive the list.
  EXPECT_EQ(chars, (std::vector<std::u16string>{u"的", u"，", u"\U00020000", u","}));
  EXPECT_EQ(args.at("query_count"), "4");
}

// Tabs and line breaks in a text would shift the columns: they are written
// as spaces. A text holding the separator '|' comes back split, and the
// line's own count of texts tells the reader so.
TEST(LmCallRecordTest, SeparatorsInsideTextsCannotShiftTheColumns) {
  TkxLmCallRecord r;
  r.kind = "score";
  r.context = u"上一行\n下一行\t";
  r.texts = {u"a\tb", u"x|y"};
  TkxLmCallRecord read;
  std::int32_t count = 0;
  ASSERT_TRUE(parse_lm_call_line(without_line_feed(format_lm_call_line(r)), read, count));
  EXPECT_EQ(read.context, u"上一行 下一行 ");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(read.texts, (std::vector<std::u16string>{u"a b", u"x", u"y"}));
}

TEST(LmCallRecordTest, HeaderAndBrokenLinesAreRefused) {
  TkxLmCallRecord r;
  std::int32_t count = 0;
  EXPECT_FALSE(parse_lm_call_line(without_line_feed(lm_call_log_header()), r, count));
  EXPECT_FALSE(parse_lm_call_line("0\t1\tscore\t12", r, count));
  EXPECT_FALSE(parse_lm_call_line("0\t1\tscore\tfast\t\t0\t0\t1\t1\t\t\t安装", r, count));
  std::vector<std::int32_t> numbers;
  EXPECT_FALSE(parse_int_list("1,x", numbers));
  std::vector<std::u16string> texts;
  EXPECT_FALSE(parse_text_list("4e00.zz", texts));
  EXPECT_FALSE(parse_text_list("110000", texts));
}

}  // namespace
}  // namespace kx
