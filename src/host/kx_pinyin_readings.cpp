/*
 * Loads the readings table from JSON and splits typed letters into one reading per character of a
 * draft. The loader checks the file's shape and its symbol numbers before it returns a table, and
 * a bad file ends in an exception, so no half-read table gets out. The character readings are
 * packed into sorted arrays that are searched by bisection, and the alignment looks each draft
 * unit up there while it counts the possible splits.
 */
#include "host/kx_pinyin_readings.h"

#include <algorithm>

#include "common/kx_surrogates.h"
#include "host/kx_lm_runtime.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_json.h"
#include "platform/kx_text_codec.h"

namespace kx {

namespace {
constexpr const char* kInvalid = "Invalid pinyin LM readings";

// The reference points into the parsed document, which must outlive its use.
const TkxJsonValue& required(const TkxJsonValue& object, const char* name, TkxJsonValue::Kind kind) {
  const TkxJsonValue* v = object.member(name);
  if (v == nullptr || v->kind != kind) throw TkxLmLoadError(kInvalid);
  return *v;
}

std::uint32_t token(const TkxJsonValue& tokens, const char* name) {
  const TkxJsonValue* v = tokens.member(name);
  if (v == nullptr || !v->is_integer() || v->integer < 0 || v->integer > 0x10FFFF) throw TkxLmLoadError(kInvalid);
  return static_cast<std::uint32_t>(v->integer);
}

// Takes 64 bits so that the sum of a 32-bit base and a syllable's position is tested without
// wrapping.
bool is_scalar(std::uint64_t cp) { return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0; }

}  // namespace

// Sorts positions instead of the entries, so that a tie can be broken by position. With one
// character at positions 0 and 3, position 3 comes first and position 0 is skipped as a repeat.
// The order is by UTF-16 units, which find relies on.
void TkxCharReadings::assign(std::vector<std::pair<std::u16string, std::vector<std::u16string>>> entries) {
  // By character, a character's later entry first, so that it is the one kept.
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&entries](std::size_t a, std::size_t b) {
    return entries[a].first != entries[b].first ? entries[a].first < entries[b].first : a > b;
  });
  m_text.clear();
  m_chars.clear();
  m_readings.clear();
  const auto add_text = [this](std::u16string_view s) {
    // Offsets into the text are stored in 32 bits, so a longer text is refused before it is
    // appended.
    if (m_text.size() + s.size() > UINT32_MAX) throw TkxLmLoadError(kInvalid);
    m_text.append(s);
  };
  for (std::size_t k = 0; k < order.size(); ++k) {
    const auto& [character, list] = entries[order[k]];
    if (k > 0 && entries[order[k - 1]].first == character) continue;
    m_chars.push_back({static_cast<std::uint32_t>(m_text.size()), static_cast<std::uint32_t>(character.size()),
                       static_cast<std::uint32_t>(m_readings.size())});
    add_text(character);
    for (const std::u16string& r : list) {
      m_readings.push_back({static_cast<std::uint32_t>(m_text.size()), static_cast<std::uint32_t>(r.size())});
      add_text(r);
    }
  }
  // The closing entry lets reading_count subtract neighbours for the last character too. It is
  // written even for an empty table, and size() leaves it out.
  m_chars.push_back({0, 0, static_cast<std::uint32_t>(m_readings.size())});
  m_text.shrink_to_fit();
  m_chars.shrink_to_fit();
  m_readings.shrink_to_fit();
}

// Bisects for the first character not less than the one sought. That may be a different one, or
// the end, hence the last comparison.
std::size_t TkxCharReadings::find(std::u16string_view character) const {
  const std::size_t n = size();
  std::size_t lo = 0, hi = n;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (this->character(mid) < character)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < n && this->character(lo) == character ? lo : n;
}

TkxPinyinReadings read_pinyin_readings(const std::string& path) {
  const auto bytes = read_file_bytes(path);
  if (!bytes) throw TkxLmLoadError(std::string("Cannot read ") + kx_lm_readings_file);
  const auto json = parse_json(*bytes);
  if (!json || !json->is_object()) throw TkxLmLoadError(kInvalid);
  TkxPinyinReadings table;
  const auto& syllables = required(*json, "syllables", TkxJsonValue::Kind::array);
  for (std::size_t i = 0; i < syllables.items.size(); ++i) {
    if (!syllables.items[i].is_string()) throw TkxLmLoadError(kInvalid);
    // The position in the array is kept as the syllable's number; a syllable listed twice keeps
    // the later one.
    table.syllable_index[utf8_to_utf16(syllables.items[i].text)] = static_cast<std::int32_t>(i);
  }
  const auto& tokens = required(*json, "tokens", TkxJsonValue::Kind::object);
  table.syllable_base = token(tokens, "syllable_base");
  table.sep = token(tokens, "sep");
  table.draft = token(tokens, "draft");
  // Every symbol goes into the model's input text as a character.
  if (!is_scalar(table.sep) || !is_scalar(table.draft)) throw TkxLmLoadError(kInvalid);
  // Syllable i stands for the code point syllable_base + i, so the whole run must avoid the
  // surrogates: a base of 0xD7FF passes with one syllable but fails with two, as the second would
  // be 0xD800.
  for (std::size_t i = 0; i < syllables.items.size(); ++i)
    if (!is_scalar(static_cast<std::uint64_t>(table.syllable_base) + i)) throw TkxLmLoadError(kInvalid);
  std::vector<std::pair<std::u16string, std::vector<std::u16string>>> readings;
  for (const auto& [name, value] : required(*json, "readings", TkxJsonValue::Kind::object).members) {
    if (!value.is_array()) throw TkxLmLoadError(kInvalid);
    std::vector<std::u16string> list;
    for (const auto& r : value.items) {
      if (!r.is_string()) throw TkxLmLoadError(kInvalid);
      list.push_back(utf8_to_utf16(r.text));
    }
    readings.emplace_back(utf8_to_utf16(name), std::move(list));
  }
  table.readings.assign(std::move(readings));
  for (const auto& [name, value] : required(*json, "homophones", TkxJsonValue::Kind::object).members) {
    if (!value.is_array()) throw TkxLmLoadError(kInvalid);
    std::vector<std::uint32_t> list;
    for (const auto& c : value.items) {
      if (!c.is_string()) throw TkxLmLoadError(kInvalid);
      list.push_back(first_code_point(utf8_to_utf16(c.text)));
    }
    table.homophones[utf8_to_utf16(name)] = std::move(list);
  }
  return table;
}

// ways[p][i] counts the splits of the first i letters over the first p draft units. For "xian" and
// a draft read xi, an, the count 1 goes from [0][0] to [1][2] to [2][4]. On failure syllables is
// left empty; an empty query with an empty draft succeeds with no syllables.
bool align_pinyin(const TkxPinyinReadings& table, const std::u16string& query_text, const std::u16string& draft_text,
                  std::vector<std::u16string>& syllables) {
  syllables.clear();
  std::u16string letters;
  // Marks letter offsets where an apostrophe stood: "xi'an" marks 2, so a reading covering letters
  // 0 to 4 is refused below, while one that starts or ends at 2 is allowed.
  std::vector<bool> boundary(query_text.size() + 1, false);
  for (char16_t ch : query_text) {
    if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch - u'A' + u'a');
    if (ch == u'\'')
      boundary[letters.size()] = true;
    else if (ch >= u'a' && ch <= u'z')
      letters.push_back(ch);
    else
      return false;
  }
  const std::size_t d = draft_text.size();
  const std::size_t l = letters.size();
  std::vector<std::vector<std::uint8_t>> ways(d + 1, std::vector<std::uint8_t>(l + 1, 0));
  std::vector<std::vector<std::size_t>> back(d + 1, std::vector<std::size_t>(l + 1, 0));
  std::vector<std::vector<std::u16string_view>> used(d + 1, std::vector<std::u16string_view>(l + 1));
  ways[0][0] = 1;
  for (std::size_t p = 0; p < d; ++p) {
    const std::size_t at = table.readings.find(std::u16string_view(&draft_text[p], 1));
    if (at == table.readings.size()) return false;
    for (std::size_t i = 0; i < l; ++i) {
      if (ways[p][i] == 0) continue;
      for (std::size_t k = 0; k < table.readings.reading_count(at); ++k) {
        const std::u16string_view r = table.readings.reading(at, k);
        const std::size_t j = i + r.size();
        if (r.empty() || j > l || std::u16string_view(letters).substr(i, r.size()) != r) continue;
        bool inside = false;
        for (std::size_t k = i + 1; k < j; ++k) inside = inside || boundary[k];
        if (inside) continue;
        if (ways[p + 1][j] == 0) {
          back[p + 1][j] = i;
          used[p + 1][j] = r;
        }
        // Stops at 2, which already means ambiguous, so the byte cannot overflow on a long draft.
        ways[p + 1][j] = static_cast<std::uint8_t>(std::min(2, ways[p + 1][j] + ways[p][i]));
      }
    }
  }
  // Counts only add up along a path, so a final 1 means that each cell on the way back was reached
  // once, and the first step stored in back and used is the only one.
  if (ways[d][l] != 1) return false;
  syllables.assign(d, std::u16string());
  std::size_t j = l;
  for (std::size_t p = d; p >= 1; --p) {
    syllables[p - 1] = std::u16string(used[p][j]);
    j = back[p][j];
  }
  return true;
}

}  // namespace kx
