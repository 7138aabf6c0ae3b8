/*
 * Turns a model call record into one line of tab-separated text and back. The line has twelve
 * columns, the last holding the texts joined with "|". The args column is itself a list of
 * name=value fields split by ";", whose values may be number lists or texts in hex. Each level
 * uses its own separator, so the parsers can split from the outside in.
 */
#include "conversion/kx_lm_call_record.h"

#include <charconv>
#include <cstdio>

#include "common/kx_text.h"

namespace kx {

namespace {

// A tab or line end inside a text would start a new column or row, so it becomes a space and is
// read back as one. Working on bytes is sound because UTF-8 never uses these values inside a
// longer character.
std::string flat(const std::u16string& s) {
  std::string out = u8(s);
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

// Keeps empty pieces: n separators give n + 1 pieces, and an empty text gives one empty piece. The
// pieces point into text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = text.find(separator, at);
    out.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) return out;
    at = end + 1;
  }
}

// The whole text must be the number: "12x", an empty field or a value too large for T is refused.
template <class T>
bool read_number(std::string_view text, T& value, int base = 10) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// Must match the names in the header and the fields that format_lm_call_line writes.
constexpr std::size_t kColumns = 12;

}  // namespace

std::string lm_call_log_header() {
  return "clause\tkey\tkind\tus\tframes\tmin_count\tmax_nodes\tresult\tcount\targs\tcontext\ttexts\n";
}

std::string format_lm_call_line(const TkxLmCallRecord& r) {
  std::string joined;
  for (std::size_t i = 0; i < r.texts.size(); ++i) {
    if (i > 0) joined += '|';
    joined += flat(r.texts[i]);
  }
  std::string line;
  // Eleven fields, each closed by a tab; the joined texts follow as the twelfth. The count tells
  // no texts from one empty text, as both leave the last column empty.
  for (const std::string& field : {std::to_string(r.clause), std::to_string(r.key), r.kind, std::to_string(r.us),
                                   r.frames, std::to_string(r.min_count), std::to_string(r.max_nodes),
                                   std::to_string(r.result), std::to_string(r.texts.size()), r.args, flat(r.context)}) {
    line += field;
    line += '\t';
  }
  return line + joined + '\n';
}

// Expects the line without its newline. The header line is refused because "clause" is not a
// number. A wrong number of columns leaves r untouched, while a bad number leaves it partly
// filled. count is returned as written and is not compared with the texts found.
bool parse_lm_call_line(std::string_view line, TkxLmCallRecord& r, std::int32_t& count) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::vector<std::string_view> f = split(line, '\t');
  if (f.size() != kColumns) return false;
  r = TkxLmCallRecord();
  if (!read_number(f[0], r.clause) || !read_number(f[1], r.key) || !read_number(f[3], r.us) ||
      !read_number(f[5], r.min_count) || !read_number(f[6], r.max_nodes) || !read_number(f[7], r.result) ||
      !read_number(f[8], count))
    return false;
  r.kind = std::string(f[2]);
  r.frames = std::string(f[4]);
  r.args = std::string(f[9]);
  r.context = u16(std::string(f[10]));
  if (count > 0)
    for (const std::string_view text : split(f[11], '|')) r.texts.push_back(u16(std::string(text)));
  return true;
}

// Joins the fields in the given order, for example "next=0,2;top_k=5".
std::string format_lm_call_args(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += ';';
    out += name + "=" + value;
  }
  return out;
}

// Splits at the first "=", so a value may contain more of them. A field without one is skipped,
// and a repeated name keeps its last value.
std::map<std::string, std::string> parse_lm_call_args(std::string_view args) {
  std::map<std::string, std::string> out;
  if (args.empty()) return out;
  for (const std::string_view field : split(args, ';')) {
    const std::size_t eq = field.find('=');
    if (eq == std::string_view::npos) continue;
    out[std::string(field.substr(0, eq))] = std::string(field.substr(eq + 1));
  }
  return out;
}

std::string format_int_list(const std::vector<std::int32_t>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) out += (i > 0 ? "," : "") + std::to_string(values[i]);
  return out;
}

// The reverse of format_int_list. Empty text is an empty list and succeeds; after a bad item,
// values holds the items before it.
bool parse_int_list(std::string_view text, std::vector<std::int32_t>& values) {
  values.clear();
  if (text.empty()) return true;
  for (const std::string_view item : split(text, ',')) {
    std::int32_t v = 0;
    if (!read_number(item, v)) return false;
    values.push_back(v);
  }
  return true;
}

// Writes UTF-16 code units in hex, with "." between units and "," between strings: "ab" and "c"
// become "61.62,63".
std::string format_text_list(const std::vector<std::u16string>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    for (std::size_t k = 0; k < values[i].size(); ++k) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "%s%x", k > 0 ? "." : "", static_cast<unsigned>(values[i][k]));
      out += buffer;
    }
  }
  return out;
}

bool parse_text_list(std::string_view text, std::vector<std::u16string>& values) {
  values.clear();
  if (text.empty()) return true;
  for (const std::string_view item : split(text, ',')) {
    std::u16string value;
    // An empty item stands for an empty string. Splitting it would give one empty unit, which
    // read_number refuses.
    if (!item.empty())
      for (const std::string_view unit : split(item, '.')) {
        unsigned v = 0;
        // A larger value would lose its upper bits in the cast to char16_t.
        if (!read_number(unit, v, 16) || v > 0xFFFF) return false;
        value.push_back(static_cast<char16_t>(v));
      }
    values.push_back(value);
  }
  return true;
}

}  // namespace kx
