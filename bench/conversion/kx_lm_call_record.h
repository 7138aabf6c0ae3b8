#pragma once
// One line of the conversion benchmark's log of the character model's calls
// (--lm-calls): written by the logging model of kx_lm_call_log, read back by
// kx_lm_call_replay_bench, which makes the same calls again on another model.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// The columns of a line, in order. `us` is the call's time in whole
// microseconds; `frames` the caller's return addresses; `args` the call's
// arguments besides min_count, max_nodes, its context and its texts (see
// format_lm_call_args).
struct TkxLmCallRecord {
  std::int32_t clause = -1;
  std::int32_t key = 0;
  std::string kind;
  std::int64_t us = 0;
  std::string frames;
  std::int32_t min_count = 0;
  std::int32_t max_nodes = 0;
  std::int32_t result = 0;
  std::string args;
  std::u16string context;
  std::vector<std::u16string> texts;
};

// The first line of a log.
std::string lm_call_log_header();
// A record as one line (with its line feed). Tabs and line breaks inside
// the context and the texts become spaces; the texts are joined by '|'.
std::string format_lm_call_line(const TkxLmCallRecord& record);
// A line (without its line feed) back into a record; false for the header,
// a line of another number of columns or one whose numbers do not read.
// Texts holding '|' do not come back as they were: the line's count of
// texts then differs from the texts read, which the caller can check.
bool parse_lm_call_line(std::string_view line, TkxLmCallRecord& record, std::int32_t& count);

// The arguments field: "name=value" pairs joined by ';'. A list of numbers
// is its values joined by ','; a list of texts is each text's UTF-16 units
// in hexadecimal joined by '.', the texts joined by ','.
std::string format_lm_call_args(const std::vector<std::pair<std::string, std::string>>& fields);
std::map<std::string, std::string> parse_lm_call_args(std::string_view args);
std::string format_int_list(const std::vector<std::int32_t>& values);
bool parse_int_list(std::string_view text, std::vector<std::int32_t>& values);
std::string format_text_list(const std::vector<std::u16string>& values);
bool parse_text_list(std::string_view text, std::vector<std::u16string>& values);

}  // namespace kx
