#include "host/kx_pinyin_readings.h"

#include "common/kx_surrogates.h"
#include "host/kx_lm_runtime.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_json.h"
#include "platform/kx_text_codec.h"

namespace kx {

namespace {
constexpr const char* kInvalid = "Invalid pinyin LM readings";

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

bool is_scalar(std::uint64_t cp) { return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0; }

}  // namespace

TkxPinyinReadings read_pinyin_readings(const std::string& path) {
  const auto bytes = read_file_bytes(path);
  if (!bytes) throw TkxLmLoadError(std::string("Cannot read ") + kx_lm_readings_file);
  const auto json = parse_json(*bytes);
  if (!json || !json->is_object()) throw TkxLmLoadError(kInvalid);
  TkxPinyinReadings table;
  const auto& syllables = required(*json, "syllables", TkxJsonValue::Kind::array);
  for (std::size_t i = 0; i < syllables.items.size(); ++i) {
    if (!syllables.items[i].is_string()) throw TkxLmLoadError(kInvalid);
    table.syllable_index[utf8_to_utf16(syllables.items[i].text)] = static_cast<std::int32_t>(i);
  }
  const auto& tokens = required(*json, "tokens", TkxJsonValue::Kind::object);
  table.syllable_base = token(tokens, "syllable_base");
  table.sep = token(tokens, "sep");
  table.draft = token(tokens, "draft");
  // Every symbol goes into the model's input text as a character.
  if (!is_scalar(table.sep) || !is_scalar(table.draft)) throw TkxLmLoadError(kInvalid);
  for (std::size_t i = 0; i < syllables.items.size(); ++i)
    if (!is_scalar(static_cast<std::uint64_t>(table.syllable_base) + i)) throw TkxLmLoadError(kInvalid);
  for (const auto& [name, value] : required(*json, "readings", TkxJsonValue::Kind::object).members) {
    if (!value.is_array()) throw TkxLmLoadError(kInvalid);
    std::vector<std::u16string> list;
    for (const auto& r : value.items) {
      if (!r.is_string()) throw TkxLmLoadError(kInvalid);
      list.push_back(utf8_to_utf16(r.text));
    }
    table.readings[utf8_to_utf16(name)] = std::move(list);
  }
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

bool align_pinyin(const TkxPinyinReadings& table, const std::u16string& query_text, const std::u16string& draft_text,
                  std::vector<std::u16string>& syllables) {
  syllables.clear();
  std::u16string letters;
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
  std::vector<std::vector<const std::u16string*>> used(d + 1, std::vector<const std::u16string*>(l + 1, nullptr));
  ways[0][0] = 1;
  for (std::size_t p = 0; p < d; ++p) {
    const auto it = table.readings.find(std::u16string(1, draft_text[p]));
    if (it == table.readings.end()) return false;
    for (std::size_t i = 0; i < l; ++i) {
      if (ways[p][i] == 0) continue;
      for (const auto& r : it->second) {
        const std::size_t j = i + r.size();
        if (r.empty() || j > l || letters.compare(i, r.size(), r) != 0) continue;
        bool inside = false;
        for (std::size_t k = i + 1; k < j; ++k) inside = inside || boundary[k];
        if (inside) continue;
        if (ways[p + 1][j] == 0) {
          back[p + 1][j] = i;
          used[p + 1][j] = &r;
        }
        ways[p + 1][j] = static_cast<std::uint8_t>(std::min(2, ways[p + 1][j] + ways[p][i]));
      }
    }
  }
  if (ways[d][l] != 1) return false;
  syllables.assign(d, std::u16string());
  std::size_t j = l;
  for (std::size_t p = d; p >= 1; --p) {
    syllables[p - 1] = *used[p][j];
    j = back[p][j];
  }
  return true;
}

}  // namespace kx
