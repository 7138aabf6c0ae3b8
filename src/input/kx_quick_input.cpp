/*
 * Turns special typed entries into candidates: symbol codes after u, numbers after v or i, the
 * codes for date, time and weekday, and addresses. classify_quick_input names the kind of entry,
 * while quick_input_candidates works from the text alone and builds the list; both test for an
 * address first. insert_quick_input_candidates then merges that list into the ordinary one, and
 * refresh_quick_input_commit_text rebuilds it at commit time so that a clock reading is current.
 * The functions keep no state between calls: the time, the script and the lists come from the
 * caller.
 */
#include "input/kx_quick_input.h"

#include <algorithm>

#include "common/kx_gcc_workarounds.h"
#include "common/kx_text.h"
#include "input/kx_address_input.h"
#include "input/kx_quick_input_tables.h"

namespace kx {

namespace {

// In the digit strings a character's position is its value, so they are indexed with the digit
// itself and must keep all ten entries in order.
constexpr std::u16string_view kLowerDigits = u"零一二三四五六七八九";
constexpr std::u16string_view kFinancialDigits = u"零壹贰叁肆伍陆柒捌玖";
constexpr std::u16string_view kFinancialDigitsTraditional = u"零壹貳參肆伍陸柒捌玖";
// Indexed by the digit's place within its group of four, less one: tens 0, hundreds 1, thousands
// 2.
constexpr std::u16string_view kSmallUnits = u"十百千";
constexpr std::u16string_view kFinancialSmallUnits = u"拾佰仟";
// Indexed by the group of four digits counted from the right. The fourth simplified group says 万
// again and relies on the 亿 after it, so a one with twelve zeros reads 一万亿; the traditional form
// has its own unit and reads 一兆.
constexpr std::array<std::u16string_view, 4> kGroupUnits = {u"", u"万", u"亿", u"万"};
constexpr std::array<std::u16string_view, 4> kGroupUnitsTraditional = {u"", u"萬", u"億", u"兆"};
// Used where digits are spelled singly, with 〇 for zero in place of the 零 used in amounts.
constexpr std::u16string_view kDigitByDigit = u"〇一二三四五六七八九";
constexpr char16_t kZeroDigit = u'零';
constexpr std::u16string_view kWeekdayNames = u"日一二三四五六";  // Sunday first

bool is_number_entry_char(char16_t c) { return c == u'I' || c == u'V' || c == u'i' || c == u'v'; }

// There is no range check: d must lie between 0 and 9, which holds for callers that pass digits
// they have already tested.
char16_t financial_digit(int d, bool traditional) {
  return (traditional ? kFinancialDigitsTraditional : kFinancialDigits)[static_cast<std::size_t>(d)];
}

// Compares exactly, so the code has to be in lower case and without its leading u. Returns a
// pointer into the table, or null for an unknown code.
const TkxQuickInputCategory* find_category(std::u16string_view code) {
  for (const auto& category : quick_input_categories)
    if (category.code == code) return &category;
  return nullptr;
}

// A category without items does not count, which lets such a code fall through to the date, time
// and number branches of quick_input_candidates.
bool is_symbol_list_code(std::u16string_view code) {
  const TkxQuickInputCategory* category = find_category(code);
  return category != nullptr && !category->items.empty();
}

bool is_date_alias_code(std::u16string_view code) { return code == u"rq" || code == u"sj" || code == u"xq"; }

// The source set here is what the insert and refresh functions later recognise quick candidates
// by.
TkxCandidate quick_candidate(std::u16string text, std::u16string comment = {}) {
  TkxCandidate c;
  c.text = std::move(text);
  c.comment = std::move(comment);
  c.source = cs_quick_input;
  return c;
}

// Appends unless a candidate with the same text is listed already.
void add_candidate(TkxCandidateList& list, std::u16string text) {
  // The first of two equal texts keeps its place. For the number 5 the digit-by-digit form 五
  // equals the plain form and is dropped.
  const bool listed = std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) { return c.text == text; });
  if (!listed) list.push_back(quick_candidate(std::move(text)));
}

// The width is a minimum, so longer numbers are not cut. A minus sign comes on top of it: -5 at
// width 4 gives "-0005".
std::u16string padded(int value, int width) {
  std::u16string digits = int_to_text(value < 0 ? -value : value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), u'0');
  return value < 0 ? u"-" + digits : digits;
}

std::u16string iso_date(const TkxLocalTime& now) {
  return padded(now.year, 4) + u"-" + padded(now.month, 2) + u"-" + padded(now.day, 2);
}

std::u16string clock_time(const TkxLocalTime& now) {
  return padded(now.hour, 2) + u":" + padded(now.minute, 2) + u":" + padded(now.second, 2);
}

// 0 = Sunday, for a date of the proleptic Gregorian calendar.
int day_of_week(int year, int month, int day) {
  static constexpr int kMonthOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // Keeps the table index below within its 12 entries; a month outside the range reads as Sunday.
  if (month < 1 || month > 12) return 0;
  // January and February count as part of the year before, which puts the leap day at the end of
  // the counted year.
  if (month < 3) year -= 1;
  const int y = year;
  // Floor division keeps years before 1 (never shown in practice) in range.
  auto fdiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  // A year of 365 days moves the weekday on by one, and a leap year by one more, which the three
  // quotients count. The month offset and the day add the rest.
  const int w = (y + fdiv(y, 4) - fdiv(y, 100) + fdiv(y, 400) + kMonthOffsets[month - 1] + day) % 7;
  // In C++ the remainder of a negative sum is negative, and the result is used as an index.
  return w < 0 ? w + 7 : w;
}

// The order of the forms matters, because a refresh at commit finds the chosen form again by its
// position. The three differ in their separators, so none is dropped as a repeat.
void add_date_candidates(TkxCandidateList& list, const TkxLocalTime& now) {
  add_candidate(list, int_to_text(now.year) + u"年" + int_to_text(now.month) + u"月" + int_to_text(now.day) + u"日");
  add_candidate(list, iso_date(now));
  add_candidate(list, padded(now.year, 4) + u"/" + padded(now.month, 2) + u"/" + padded(now.day, 2));
}

void add_time_candidates(TkxCandidateList& list, const TkxLocalTime& now) {
  add_candidate(list, clock_time(now));
  add_candidate(list, iso_date(now) + u" " + clock_time(now));
}

void add_weekday_candidates(TkxCandidateList& list, bool traditional, const TkxLocalTime& now) {
  const std::u16string name(1, kWeekdayNames[static_cast<std::size_t>(day_of_week(now.year, now.month, now.day))]);
  add_candidate(list, u"星期" + name);
  add_candidate(list, (traditional ? u"週" : u"周") + name);
}

// The Chinese forms of the number typed after "v" or "i" (number_text is the
// text after that letter).
void add_number_candidates(TkxCandidateList& list, std::u16string_view number_text, bool traditional) {
  std::u16string_view s = number_text;
  const bool negative = !s.empty() && s.front() == u'-';
  // Only a leading minus is taken as a sign; a later one stops the scan below.
  if (negative) s.remove_prefix(1);
  if (s.empty()) return;

  std::size_t point = std::u16string_view::npos;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (is_ascii_digit(s[i])) continue;
    // A second point or any other character ends the work without a candidate.
    if (s[i] != u'.' || point != std::u16string_view::npos) return;
    point = i;
  }
  // The point needs a digit on both sides, so ".5" and "5." give nothing.
  if (point == 0 || (point != std::u16string_view::npos && point + 1 == s.size())) return;
  const std::u16string_view int_digits = point == std::u16string_view::npos ? s : s.substr(0, point);
  const std::u16string_view frac_digits =
      point == std::u16string_view::npos ? std::u16string_view() : s.substr(point + 1);
  // Sixteen digits fill the four groups that have a unit.
  if (int_digits.size() >= 17 || frac_digits.size() > 8) return;

  // A minus before zero is dropped, so "-0.0" reads as plain zero.
  const bool some_non_zero = std::any_of(s.begin(), s.end(), [](char16_t c) { return c >= u'1' && c <= u'9'; });
  const std::u16string sign = negative && some_non_zero ? (traditional ? u"負" : u"负") : u"";
  const std::u16string upper_int = chinese_number_text(int_digits, true, traditional);
  std::u16string plain = sign + chinese_number_text(int_digits, false, traditional);
  std::u16string upper = sign + upper_int;
  // Taken before the point and fraction are appended to upper, so the amount starts from the whole
  // yuan alone.
  std::u16string money = upper + u"元";

  if (!frac_digits.empty()) {
    const std::u16string_view point_text = traditional ? u"點" : u"点";
    plain += point_text;
    upper += point_text;
    // Fraction digits are read one by one and zeros are kept: 1.50 becomes 一点五零.
    for (const char16_t c : frac_digits) {
      plain += kLowerDigits[static_cast<std::size_t>(c - u'0')];
      upper += financial_digit(c - u'0', traditional);
    }
  }
  add_candidate(list, plain);
  add_candidate(list, upper);

  // Jiao and fen are tenths and hundredths of a yuan, so a longer fraction gets no money form.
  if (frac_digits.size() <= 2) {
    const int jiao = frac_digits.size() >= 1 ? frac_digits[0] - u'0' : 0;
    const int fen = frac_digits.size() >= 2 ? frac_digits[1] - u'0' : 0;
    if (jiao == 0 && fen == 0) {
      money += u"整";
    } else {
      // No "零元" before the jiao and fen of an amount below one yuan.
      if (upper_int == u"零") money = sign;
      if (jiao > 0) {
        money += financial_digit(jiao, traditional);
        money += u"角";
      } else if (!money.empty() && money != sign) {
        // Zero jiao are named only after whole yuan: 3.05 gives 叁元零伍分, while 0.05 gives just 伍分
        // and -0.05 gives 负伍分.
        money += kZeroDigit;
      }
      if (fen == 0) {
        money += u"整";
      } else {
        money += financial_digit(fen, traditional);
        money += u"分";
      }
    }
    add_candidate(list, money);
  }

  // Spells the digits as typed, leading zeros included: 007 gives 〇〇七 here but 七 in the plain
  // form.
  if (frac_digits.empty()) {
    std::u16string spelled = sign;
    for (const char16_t c : int_digits) spelled += kDigitByDigit[static_cast<std::size_t>(c - u'0')];
    add_candidate(list, spelled);
  }
}

}  // namespace

// Removes at most two leading u, so "u" and "uu" both leave an empty code and "uuu" leaves "u".
// Text without a leading u is merely put in lower case, which is how "rq" reaches the date branch.
std::u16string strip_quick_input_prefix(std::u16string_view text) {
  std::u16string code = ascii_lower(text);
  for (int i = 0; i < 2 && !code.empty() && code.front() == u'u'; ++i) code.erase(0, 1);
  return code;
}

TkxQuickInputKind classify_quick_input(std::u16string_view text, bool double_pinyin, bool explicit_entry) {
  if (looks_like_address(text)) return qik_address;
  // In double-pinyin layouts u, v and i are ordinary keys unless typed in
  // upper case.
  if (text.empty() || (double_pinyin && !explicit_entry)) return qik_none;
  const char16_t first = text.front();
  if (is_number_entry_char(first)) {
    // A lone letter passes too, since all_of holds for an empty range; it later gets the usage
    // hint. The test is loose: "v1-2" counts as a number here but yields no candidates.
    const bool numeric = std::all_of(text.begin() + 1, text.end(),
                                     [](char16_t c) { return is_ascii_digit(c) || c == u'-' || c == u'.'; });
    return numeric ? qik_number : qik_none;
  }
  if (first == u'U' || first == u'u') {
    const std::u16string code = strip_quick_input_prefix(text);
    // An empty code means only u was typed, which asks for the list of categories.
    if (code.empty() || find_category(code) != nullptr) return qik_symbols;
    if (!double_pinyin && code.size() == 1 && quick_input_code_letters.find(code[0]) != std::u16string_view::npos)
      return qik_symbol_prefix;
  }
  // Compares the text as typed, so "RQ" is not recognised here.
  if (!double_pinyin && is_date_alias_code(text)) return qik_date_alias;
  return qik_none;
}

TkxCandidateList quick_input_candidates(std::u16string_view text, bool traditional, const TkxLocalTime& now) {
  TkxCandidateList list;
  // Comes before the length limit, so a long address is still completed; the typed text itself is
  // the first candidate.
  if (looks_like_address(text)) {
    add_candidate(list, std::u16string(text));
    for (auto& completion : address_completions(text))
      if (!completion.empty()) add_candidate(list, std::move(completion));
    return list;
  }
  if (text.empty() || text.size() > static_cast<std::size_t>(kx_quick_input_max_length)) return list;

  const std::u16string code = strip_quick_input_prefix(text);
  if (code.empty()) {
    // Each row shows what to type for a category, with its description as the comment.
    for (const auto& category : quick_input_categories) {
      KX_GCC12_BOGUS_RESTRICT_BEGIN
      list.push_back(quick_candidate(u"u" + std::u16string(category.code),
                                     std::u16string(traditional ? category.traditional_comment : category.comment)));
      KX_GCC12_BOGUS_RESTRICT_END
    }
  } else if (is_symbol_list_code(code)) {
    for (auto& item : split_text(find_category(code)->items, u'|')) add_candidate(list, std::move(item));
  } else if (code == u"rq") {
    add_date_candidates(list, now);
  } else if (code == u"sj") {
    add_time_candidates(list, now);
  } else if (code == u"xq") {
    add_weekday_candidates(list, traditional, now);
  } else if (is_number_entry_char(text.front())) {
    const std::u16string_view number_text = text.substr(1);
    // A letter without a number gets itself as the candidate and a hint on usage as the comment.
    if (number_text.empty())
      list.push_back(
          quick_candidate(std::u16string(text),
                          std::u16string(traditional ? quick_input_number_hint_traditional : quick_input_number_hint)));
    else
      add_number_candidates(list, number_text, traditional);
  }
  return list;
}

std::u16string refresh_quick_input_commit_text(std::u16string_view text, const TkxCandidate& chosen,
                                               const TkxCandidateList& shown, bool traditional,
                                               const TkxLocalTime& now) {
  // Symbols and numbers do not depend on the clock, so they are committed as chosen.
  if (chosen.source != cs_quick_input || !is_date_alias_code(strip_quick_input_prefix(text))) return chosen.text;
  const auto it =
      std::find_if(shown.begin(), shown.end(), [&](const TkxCandidate& c) { return c.text == chosen.text; });
  if (it == shown.end()) return chosen.text;
  // The position is the link between the old and new lists: if the second time form was chosen,
  // the second form of the fresh list is committed. The shown list must therefore hold the quick
  // candidates from its start, in the order they were built.
  const auto position = static_cast<std::size_t>(it - shown.begin());
  const TkxCandidateList fresh = quick_input_candidates(text, traditional, now);
  return position < fresh.size() ? fresh[position].text : chosen.text;
}

void insert_quick_input_candidates(TkxCandidateList& list, std::vector<std::int32_t>& source_index,
                                   const TkxCandidateList& quick) {
  if (quick.empty()) return;
  // A list that already holds quick candidates is left alone, so a second call does not insert
  // them twice.
  if (std::any_of(list.begin(), list.end(), [](const TkxCandidate& c) { return c.source == cs_quick_input; })) return;
  // The first two ordinary candidates keep their places; in a shorter list the quick ones go to
  // the end.
  const std::size_t at = std::min<std::size_t>(list.size(), 2);
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), quick.begin(), quick.end());
  // The parallel array may be shorter than the list; insert where it ends then.
  const std::size_t index_at = std::min(at, source_index.size());
  // Each inserted candidate gets an entry of -1, so later entries move along with their
  // candidates. With 5 candidates but 1 entry, the list grows at 2 and this array at 1.
  source_index.insert(source_index.begin() + static_cast<std::ptrdiff_t>(index_at), quick.size(), -1);
}

// Two ranges of key codes lead to the same digits: 50 and 98 both give '2'. When the result is
// false, ch is left untouched.
bool quick_input_number_key(std::uint16_t virtual_key, const TkxKeyState& key_state, char16_t& ch) {
  if (key_state.shift_down || key_state.ctrl_down || key_state.alt_down) return false;
  if (virtual_key >= 48 && virtual_key <= 57) {
    ch = static_cast<char16_t>(u'0' + (virtual_key - 48));
    return true;
  }
  if (virtual_key >= 96 && virtual_key <= 105) {
    ch = static_cast<char16_t>(u'0' + (virtual_key - 96));
    return true;
  }
  switch (virtual_key) {
    case 109:
    case 189: ch = u'-'; return true;
    case 110:
    case 190: ch = u'.'; return true;
    default: return false;
  }
}

// Expects digits only. Leading zeros are dropped down to the last digit, and an empty text gives
// an empty result.
std::u16string chinese_number_text(std::u16string_view digits, bool financial, bool traditional) {
  while (digits.size() > 1 && digits.front() == u'0') digits.remove_prefix(1);
  if (digits == u"0") return std::u16string(1, kZeroDigit);

  const std::u16string_view small_units = financial ? kFinancialSmallUnits : kSmallUnits;
  const auto& group_units = traditional ? kGroupUnitsTraditional : kGroupUnits;
  // Groups of four are counted from the right, so the first may be shorter: 10050 splits into 1
  // and 0050.
  const std::size_t group_count = (digits.size() + 3) / 4;
  const std::size_t head_length = digits.size() - (group_count - 1) * 4;

  std::u16string result;
  bool pending_zero = false;
  std::size_t pos = 0;
  for (std::size_t g = 0; g < group_count; ++g) {
    const std::size_t k = group_count - 1 - g;
    const std::size_t length = g == 0 ? head_length : 4;
    const std::u16string_view group = digits.substr(pos, length);
    pos += length;
    // More than 16 digits has no group unit; callers never pass that many.
    const std::u16string_view group_unit = k < group_units.size() ? group_units[k] : std::u16string_view();
    int value = 0;
    for (const char16_t c : group) value = value * 10 + (c - u'0');

    if (value == 0) {
      // Simplified script still names the 亿 of "…万亿零…".
      if (!traditional && group_count == 4 && k == 2) result += group_unit;
      // A group of zeros is not spoken by itself; it leaves a 零 owing to the next group that has a
      // value.
      if (!result.empty()) pending_zero = true;
      continue;
    }
    // A gap before this group is bridged by one 零: 100001234 gives 一亿零一千二百三十四. A group below 1000
    // has a leading zero of its own and needs it too.
    if (!result.empty() && (pending_zero || value < 1000)) result += kZeroDigit;
    pending_zero = false;
    for (std::size_t i = 0; i < group.size(); ++i) {
      const int d = group[i] - u'0';
      const std::size_t r = group.size() - 1 - i;
      if (d == 0) {
        if (!result.empty()) pending_zero = true;
        continue;
      }
      // The check on the last character prevents a double 零: in 10050 one was added before the
      // group, and its two leading zeros must not add another, giving 一万零五十.
      if (pending_zero && !result.empty() && result.back() != kZeroDigit) result += kZeroDigit;
      pending_zero = false;
      // An opening ten drops its one: 15 is 十五 and 150000 is 十五万. Later in a number it stays, as
      // in 一百一十五, and so it does in the financial form 壹拾伍.
      const bool leading_ten = d == 1 && r == 1 && !financial && result.empty();
      if (!leading_ten)
        result += financial ? financial_digit(d, traditional) : kLowerDigits[static_cast<std::size_t>(d)];
      if (r > 0) result += small_units[r - 1];
    }
    result += group_unit;
    // Zeros at the end of a group do not carry over: 12003000 reads 一千二百万三千, without 零.
    pending_zero = false;
  }
  return result;
}

void reset_quick_input_state(TkxQuickInputState& state) { state = TkxQuickInputState{}; }

// The date alias kind is not listed, so it counts as inactive just like no quick input at all.
bool quick_input_state_active(const TkxQuickInputState& state) {
  switch (state.kind) {
    case qik_symbols:
    case qik_number:
    case qik_symbol_prefix:
    case qik_literal:
    case qik_address: return true;
    default: return false;
  }
}

}  // namespace kx
