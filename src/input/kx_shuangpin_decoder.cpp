/*
 * Translates between pinyin syllables and the one- or two-key codes of the double-pinyin layouts.
 * Codes are derived from per-layout key tables, and on first use every known syllable is run
 * through that derivation to build one reverse map per layout. decode_shuangpin then cuts raw keys
 * into pairs, looks each up in the map and joins the syllables into pinyin that a plain parser can
 * read again. Later helpers reuse the same pairing to find the raw text behind a unit and to
 * decide whether a semicolon is a code key.
 */
#include "input/kx_shuangpin_decoder.h"

#include <array>

#include "common/kx_text.h"
#include "input/kx_pinyin_parser.h"
#include "input/kx_shuangpin_layouts_data.h"

namespace kx {

namespace {

namespace data = shuangpin_data;

// Columns are the enum value less one, so the key tables must list the layouts in the order of
// TkxPinyinInputScheme.
constexpr int kMicrosoftColumn = pis_microsoft_shuangpin - 1;

// Column of a layout in the key tables; only valid for layouts.
int layout_column(TkxPinyinInputScheme scheme) { return static_cast<int>(scheme) - 1; }

// Returns a pointer into the constant table, which callers may keep, or null when the text is no
// final.
const data::TkxFinalKeyRow* find_final(std::u16string_view final_text) {
  for (const auto& row : data::kFinalKeys) {
    if (final_text == row.final_text) return &row;
  }
  return nullptr;
}

const data::TkxZeroInitialRow* find_zero_initial(std::u16string_view syllable) {
  for (const auto& row : data::kZeroInitialCodes) {
    if (syllable == row.syllable) return &row;
  }
  return nullptr;
}

// Syllables typed as their own letters in every layout.
bool is_own_letter_syllable(std::u16string_view s) {
  return s == u"hm" || s == u"m" || s == u"n" || s == u"ng" || s == u"r";
}

// y and w count as initials here, so "yu" is cut into y and the final u.
constexpr std::u16string_view kSingleInitials = u"bpmfdtnlgkhjqxrzcsyw";

// A syllable cut into the key of its initial and its final row.
struct TkxInitialFinal {
  char16_t initial_key = 0;
  const data::TkxFinalKeyRow* final_row = nullptr;
  // A view into the syllable passed to split_initial_final; it must not outlive that text.
  std::u16string_view initial;
};

// zh, ch and sh are tried first because their first letters are also single initials: "shi" would
// otherwise be cut into s and "hi". On false, out may already hold an initial, so only a true
// result makes it usable.
bool split_initial_final(int column, std::u16string_view s, TkxInitialFinal& out) {
  if (s.size() >= 3 && s[1] == u'h' && (s[0] == u'z' || s[0] == u'c' || s[0] == u's')) {
    const auto& keys = data::kRetroflexKeys[column];
    out.initial_key = s[0] == u'z' ? keys.zh : s[0] == u'c' ? keys.ch : keys.sh;
    out.initial = s.substr(0, 2);
  } else if (s.size() >= 2 && kSingleInitials.find(s[0]) != std::u16string_view::npos) {
    out.initial_key = s[0];
    out.initial = s.substr(0, 1);
  } else {
    return false;
  }
  out.final_row = find_final(s.substr(out.initial.size()));
  return out.final_row != nullptr;
}

// The first code the key tables give the syllable; empty when the text is
// not spelled by them.
std::u16string main_code(int column, std::u16string_view s) {
  if (s.empty()) return {};
  if (const auto* zero = find_zero_initial(s)) return zero->codes[column].main_code;
  // Must come before the split, which would cut "ng" into n and a final "g".
  if (is_own_letter_syllable(s)) return std::u16string(s);
  TkxInitialFinal parts;
  if (!split_initial_final(column, s, parts)) return {};
  return std::u16string{parts.initial_key, parts.final_row->keys[column]};
}

// The main code comes first and the alternatives after it. Empty codes and repeats are dropped by
// add_unique_text, so a syllable the tables cannot spell gives an empty list.
std::vector<std::u16string> codes_for_column(int column, std::u16string_view s) {
  std::vector<std::u16string> codes;
  add_unique_text(codes, main_code(column, s));
  if (const auto* zero = find_zero_initial(s)) {
    add_unique_text(codes, zero->codes[column].second_code);
    return codes;
  }
  // ju, qu, xu and yu can also be typed with the key of the final v.
  if (s.size() == 2 && s[1] == u'u' && (s[0] == u'j' || s[0] == u'q' || s[0] == u'x' || s[0] == u'y')) {
    // The final table has to keep its row for v, as the pointer is used directly.
    const auto* v_row = find_final(u"v");
    add_unique_text(codes, std::u16string{s[0], v_row->keys[column]});
  }
  // Microsoft accepts v wherever its ue/ve key t stands.
  if (column == kMicrosoftColumn) {
    TkxInitialFinal parts;
    // For example, "jue" gets "jv" in addition to "jt".
    if (split_initial_final(column, s, parts) && parts.final_row->keys[column] == u't') {
      add_unique_text(codes, std::u16string{parts.initial_key, u'v'});
    }
  }
  return codes;
}

// Keeps the longer syllable when two share a code (luo over lo, neng over ng).
void add_shuangpin_code(TkxShuangpinCodeTable& map, const std::u16string& code, const std::u16string& syllable) {
  // The decoder looks up one or two keys at a time, so a longer code could not be found.
  if (code.empty() || code.size() > 2) return;
  auto [it, inserted] = map.try_emplace(code, syllable);
  // With equal lengths the earlier syllable stays, so the order of the syllable text matters.
  if (!inserted && syllable.size() > it->second.size()) it->second = syllable;
}

struct TkxShuangpinTables {
  std::vector<std::u16string> syllables;
  std::array<TkxShuangpinCodeTable, data::kLayoutCount> maps;
  // Gives shuangpin_code_table something to return by reference for a scheme that is no layout.
  TkxShuangpinCodeTable empty_map;
};

TkxShuangpinTables build_shuangpin_tables() {
  TkxShuangpinTables t;
  for (auto& s : split_text(data::kSyllableText, u' ')) {
    if (!s.empty()) t.syllables.push_back(std::move(s));
  }
  for (int column = 0; column < data::kLayoutCount; ++column) {
    auto& map = t.maps[column];
    for (const auto& syllable : t.syllables) {
      for (const auto& code : codes_for_column(column, syllable)) add_shuangpin_code(map, code, syllable);
    }
  }
  return t;
}

const TkxShuangpinTables& tables() {
  // Built once on first use; C++ makes this initialization thread-safe. The tables are constant
  // afterwards, so references handed out stay valid until the program ends.
  static const TkxShuangpinTables t = build_shuangpin_tables();
  return t;
}

// True when a plain parse yields exactly the decoded syllables. "xian" parses as one piece, so it
// does not match the two units xi and an.
bool parse_matches_units(const TkxPinyinParser& parser, const std::u16string& text,
                         const std::vector<TkxShuangpinDecodedUnit>& units, std::size_t count) {
  const auto pieces = parser.parse(text);
  if (pieces.size() != count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (!same_text_ascii_ci(pieces[i].text, units[i].pinyin)) return false;
  }
  return true;
}

}  // namespace

bool is_shuangpin_scheme(TkxPinyinInputScheme scheme) {
  // Relies on the enum keeping all layouts in one unbroken range; layout_column is valid only for
  // values that pass here.
  return scheme >= pis_microsoft_shuangpin && scheme <= pis_zhinengabc_shuangpin;
}

// Unlike shuangpin_codes_for_syllable, the functions for single layouts neither trim nor fold
// case, so the syllable must arrive in lower case.
std::u16string microsoft_shuangpin_code(std::u16string_view syllable) {
  return main_code(layout_column(pis_microsoft_shuangpin), syllable);
}
std::u16string xiaohe_shuangpin_code(std::u16string_view syllable) {
  return main_code(layout_column(pis_xiaohe_shuangpin), syllable);
}
std::u16string ziranma_shuangpin_code(std::u16string_view syllable) {
  return main_code(layout_column(pis_ziranma_shuangpin), syllable);
}
std::u16string sogou_shuangpin_code(std::u16string_view syllable) { return microsoft_shuangpin_code(syllable); }
std::u16string ziguang_shuangpin_code(std::u16string_view syllable) {
  return main_code(layout_column(pis_ziguang_shuangpin), syllable);
}
std::u16string pinyinjiajia_shuangpin_code(std::u16string_view syllable) {
  return main_code(layout_column(pis_pinyinjiajia_shuangpin), syllable);
}
std::u16string zhinengabc_shuangpin_code(std::u16string_view syllable) {
  return main_code(layout_column(pis_zhinengabc_shuangpin), syllable);
}

std::vector<std::u16string> shuangpin_codes_for_syllable(TkxPinyinInputScheme scheme, std::u16string_view syllable) {
  if (!is_shuangpin_scheme(scheme)) return {};
  const std::u16string s = ascii_lower(trim_view(syllable));
  if (s.empty()) return {};
  return codes_for_column(layout_column(scheme), s);
}

const std::vector<std::u16string>& shuangpin_syllables() { return tables().syllables; }

// Returns a copy the caller may change; shuangpin_syllables gives the shared list.
std::vector<std::u16string> pinyin_syllable_list() { return tables().syllables; }

const TkxShuangpinCodeTable& shuangpin_code_table(TkxPinyinInputScheme scheme) {
  const auto& t = tables();
  if (!is_shuangpin_scheme(scheme)) return t.empty_map;
  return t.maps[layout_column(scheme)];
}

// Skipping empty text lets callers pass a missing code without checking. Comparison ignores ASCII
// case, and the stored form is lower case.
void add_unique_text(std::vector<std::u16string>& list, std::u16string_view text) {
  if (text.empty()) return;
  for (const auto& item : list) {
    if (same_text_ascii_ci(item, text)) return;
  }
  list.push_back(ascii_lower(text));
}

std::u16string shuangpin_retroflex_key(TkxPinyinInputScheme scheme, char16_t key) {
  if (is_shuangpin_scheme(scheme)) {
    const auto& keys = data::kRetroflexKeys[layout_column(scheme)];
    if (key == keys.zh) return u"zh";
    if (key == keys.ch) return u"ch";
    if (key == keys.sh) return u"sh";
  }
  return std::u16string(1, key);
}

// A scheme that is no layout gives valid = false and no units; the compact text is then the input
// in lower case without apostrophes. For a layout, an unknown pair also clears valid, but decoding
// goes on to the end.
TkxShuangpinDecodeResult decode_shuangpin(TkxPinyinInputScheme scheme, std::u16string_view raw) {
  TkxShuangpinDecodeResult result;
  result.raw_text = std::u16string(raw);
  result.valid = is_shuangpin_scheme(scheme);
  if (!result.valid) {
    result.canonical_text = result.raw_text;
    for (char16_t c : raw) {
      if (c != u'\'') result.compact_pinyin.push_back(ascii_lower_char(c));
    }
    return result;
  }

  const TkxShuangpinCodeTable& map = shuangpin_code_table(scheme);
  // Positions in keys are also used to cut raw, so folding must keep the length.
  const std::u16string keys = ascii_lower(raw);
  const TkxPinyinParser parser;
  bool boundary_pending = false;
  std::size_t pos = 0;
  while (pos < keys.size()) {
    if (keys[pos] == u'\'') {
      // Leading apostrophes set no boundary, and several in a row count as one.
      if (!result.units.empty()) boundary_pending = true;
      ++pos;
      continue;
    }
    // A pair does not reach across an apostrophe: "n'i" decodes as two single keys.
    const std::size_t len = (pos + 1 < keys.size() && keys[pos + 1] != u'\'') ? 2 : 1;
    const std::u16string code = keys.substr(pos, len);

    TkxShuangpinDecodedUnit unit;
    unit.raw_text = std::u16string(raw.substr(pos, len));
    // Counted from 1; decoded_raw_tail takes the 1 off again.
    unit.raw_start = static_cast<std::int32_t>(pos + 1);
    unit.raw_length = static_cast<std::int32_t>(len);
    unit.force_boundary_before = boundary_pending;
    boundary_pending = false;

    if (auto it = map.find(code); it != map.end()) {
      unit.pinyin = it->second;
      unit.complete = true;
      // Even a key that is a syllable by itself may still be the first half of a pair.
      if (len == 1) result.has_pending_key = true;
    } else {
      unit.complete = false;
      // An unknown code is shown by its initial, such as zh for that layout's key, followed by any
      // second key as typed.
      unit.pinyin = shuangpin_retroflex_key(scheme, code[0]);
      if (len == 2) {
        unit.pinyin.push_back(code[1]);
        result.valid = false;
      } else {
        result.has_pending_key = true;
      }
    }

    result.compact_pinyin += unit.pinyin;
    // Stored before the text is joined, because the check below compares the parse with all units,
    // this one included.
    result.units.push_back(std::move(unit));
    const auto& added = result.units.back();
    if (result.canonical_text.empty()) {
      result.canonical_text = added.pinyin;
    } else if (added.force_boundary_before) {
      result.canonical_text += u'\'';
      result.canonical_text += added.pinyin;
    } else {
      // Join directly only when a plain parse would cut the same syllables
      // again (zhong+guo), else keep them apart (xi'an).
      std::u16string joined = result.canonical_text + added.pinyin;
      if (parse_matches_units(parser, joined, result.units, result.units.size())) {
        result.canonical_text = std::move(joined);
      } else {
        result.canonical_text += u'\'';
        result.canonical_text += added.pinyin;
      }
    }
    pos += len;
  }
  return result;
}

// An index of 0 or less gives the whole input, and one past the last unit gives nothing. For
// "ni'hk" index 1 starts at raw_start 4, so the tail is "hk" without the apostrophe.
std::u16string decoded_raw_tail(const TkxShuangpinDecodeResult& result, int index) {
  if (index <= 0) return result.raw_text;
  if (static_cast<std::size_t>(index) >= result.units.size()) return {};
  const auto start = static_cast<std::size_t>(result.units[index].raw_start - 1);
  if (start >= result.raw_text.size()) return {};
  return result.raw_text.substr(start);
}

bool scheme_spells_with_semicolon(TkxPinyinInputScheme scheme) {
  if (!is_shuangpin_scheme(scheme)) return false;
  const auto* ing = find_final(u"ing");
  // A layout counts when its key for the final ing is the semicolon.
  return ing->keys[layout_column(scheme)] == u';';
}

bool semicolon_is_shuangpin_key(TkxPinyinInputScheme scheme, std::u16string_view raw) {
  if (!scheme_spells_with_semicolon(scheme)) return false;
  // Pairing restarts after each apostrophe, so only the keys behind the last one count. An odd
  // number means a first key is waiting: "x" and "ni'x" accept the semicolon, "ni" and empty input
  // do not.
  const auto last_apostrophe = raw.rfind(u'\'');
  const std::size_t tail = last_apostrophe == std::u16string_view::npos ? raw.size() : raw.size() - last_apostrophe - 1;
  return tail % 2 == 1;
}

}  // namespace kx
