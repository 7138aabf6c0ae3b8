/*
 * Checks the quick-input unit through its public functions, without an engine. Typed text goes
 * into the classifier or the candidate generator, and many results are compared as whole lists,
 * because the order of the candidates is part of the contract. Dates and times come from fixed
 * TkxLocalTime values, so no result depends on the machine's clock. The later tests feed generated
 * lists back in, to check the text refreshed at commit and the merge into another candidate list,
 * and then cover the number keys and the state held for the engine.
 */
#include "common/kx_gcc_workarounds.h"
#include "input/kx_quick_input.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "input/kx_quick_input_tables.h"
#include "input/testing/kx_text_lists.h"

namespace kx {
namespace {

using Texts = std::vector<std::u16string>;

// The last field is 0 for every date built here, so the different weekday names expected below can
// only follow from year, month and day.
TkxLocalTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return TkxLocalTime{year, month, day, hour, minute, second, 0};
}

// Month, day, hour, minute and second all have one digit, so this one value shows where zeros are
// padded ("2024-03-05", "07:08:09") and where they are not ("2024年3月5日").
const TkxLocalTime kTuesday = at(2024, 3, 5, 7, 8, 9);

// Drops comment, source and score. Tests that care about those fields call quick_input_candidates
// themselves and look at the rows.
Texts texts_of(const TkxCandidateList& list) {
  Texts out;
  for (const auto& c : list) out.push_back(c.text);
  return out;
}

using testing::show;

Texts candidates(std::u16string_view text, bool traditional = false, const TkxLocalTime& now = kTuesday) {
  return texts_of(quick_input_candidates(text, traditional, now));
}

// With a double-pinyin layout the entry letters count only after an explicit entry: "ufh" is then
// qik_none, while "Ufh" with explicit_entry is qik_symbols. Two cases differ from their
// neighbours: the date aliases work only in lower case and without an explicit entry, and an
// unfinished code such as "Ub" is not reported as a prefix in explicit entry, though "ub" is in
// full pinyin.
TEST(QuickInputClassify, KindsUnderFullAndDoublePinyin) {
  struct {
    const char16_t* text;
    bool double_pinyin;
    bool explicit_entry;
    TkxQuickInputKind kind;
  } const cases[] = {
      {u"", false, false, qik_none},
      {u"v", false, false, qik_number},
      {u"v12.3", false, false, qik_number},
      {u"i-1", false, false, qik_number},
      {u"V1.2.3", false, false, qik_number},  // shape only; the candidates reject it
      {u"va", false, false, qik_none},
      {u"vfh", false, false, qik_none},
      {u"v12", true, false, qik_none},
      {u"V12", true, true, qik_number},
      {u"u", false, false, qik_symbols},
      {u"uu", false, false, qik_symbols},
      {u"ufh", false, false, qik_symbols},
      {u"Ufh", false, false, qik_symbols},
      {u"UUBD", false, false, qik_symbols},
      {u"uurq", false, false, qik_symbols},
      {u"uxq", false, false, qik_symbols},
      {u"uuu", false, false, qik_none},
      {u"ub", false, false, qik_symbol_prefix},
      {u"ux", false, false, qik_symbol_prefix},
      {u"uuj", false, false, qik_symbol_prefix},
      {u"ua", false, false, qik_none},
      {u"ufhx", false, false, qik_none},
      {u"ufh", true, false, qik_none},
      {u"ub", true, false, qik_none},
      {u"Ufh", true, true, qik_symbols},
      {u"Ub", true, true, qik_none},
      {u"rq", false, false, qik_date_alias},
      {u"sj", false, false, qik_date_alias},
      {u"xq", false, false, qik_date_alias},
      {u"RQ", false, false, qik_none},
      {u"rq", true, true, qik_none},
      {u"ni", false, false, qik_none},
      {u"abc@qq", false, false, qik_address},
      {u"www.x", true, false, qik_address},  // addresses pass in every layout
  };
  for (const auto& c : cases)
    EXPECT_EQ(classify_quick_input(c.text, c.double_pinyin, c.explicit_entry), c.kind)
        << u8(c.text) << " double=" << c.double_pinyin << " explicit=" << c.explicit_entry;
}

// The forms come in a fixed order: plain reading, financial reading, money, then digit by digit.
// The digit form appears only for whole numbers, and the money form only with at most two
// decimals. A form equal to an earlier one is left out: for "v-0" the financial reading would
// again be 零, so three rows remain. In the money form 整 closes an amount that does not end in 分:
// 12.5 gives 伍角整, 12.05 gives 零伍分. A zero yuan part is dropped when jiao or fen follow, so 0.05 is
// just 伍分.
TEST(QuickInputNumbers, ChineseForms) {
  struct {
    const char16_t* text;
    bool traditional;
    Texts want;
  } const cases[] = {
      {u"v12.34", false, {u"十二点三四", u"壹拾贰点叁肆", u"壹拾贰元叁角肆分"}},
      {u"v10", false, {u"十", u"壹拾", u"壹拾元整", u"一〇"}},
      {u"i10", false, {u"十", u"壹拾", u"壹拾元整", u"一〇"}},
      {u"v12.05", false, {u"十二点零五", u"壹拾贰点零伍", u"壹拾贰元零伍分"}},
      {u"v12.5", false, {u"十二点五", u"壹拾贰点伍", u"壹拾贰元伍角整"}},
      {u"v0.5", false, {u"零点五", u"零点伍", u"伍角整"}},
      {u"v0.05", false, {u"零点零五", u"零点零伍", u"伍分"}},
      {u"v3.00", false, {u"三点零零", u"叁点零零", u"叁元整"}},
      {u"v1.234", false, {u"一点二三四", u"壹点贰叁肆"}},  // no money form past fen
      {u"v1.12345678", false, {u"一点一二三四五六七八", u"壹点壹贰叁肆伍陆柒捌"}},
      {u"v007", false, {u"七", u"柒", u"柒元整", u"〇〇七"}},
      {u"v-0", false, {u"零", u"零元整", u"〇"}},  // no minus sign on zero
      {u"v-0.0", false, {u"零点零", u"零元整"}},
      {u"v-5", false, {u"负五", u"负伍", u"负伍元整"}},  // the digit form repeats 负五
      {u"v-0.5", false, {u"负零点五", u"负零点伍", u"负伍角整"}},
      {u"v-12", true, {u"負十二", u"負壹拾貳", u"負壹拾貳元整", u"負一二"}},
      {u"V12.5", true, {u"十二點五", u"壹拾貳點伍", u"壹拾貳元伍角整"}},
      {u"v1000000000000000", false, {u"一千万亿", u"壹仟万亿", u"壹仟万亿元整", u"一〇〇〇〇〇〇〇〇〇〇〇〇〇〇〇"}},
  };
  for (const auto& c : cases) {
    // Whole lists are compared, so a missing, additional or reordered form fails the case, not
    // just a wrong spelling.
    const Texts got = candidates(c.text, c.traditional);
    EXPECT_EQ(got, c.want) << u8(c.text) << " got " << show(got);
  }
}

TEST(QuickInputNumbers, FirstFormOfLongerNumbers) {
  EXPECT_EQ(candidates(u"v10012").front(), u"一万零一十二");
  // A zero 亿 group still names 亿 in simplified script, not in traditional.
  EXPECT_EQ(candidates(u"v1234000056789012").front(), u"一千二百三十四万亿零五千六百七十八万九千零一十二");
  // The digits fall into groups of four: 1234, 0000, 5678 and 9012. The top group takes 万亿 in
  // simplified script and 兆 in traditional, and the empty second group leaves a single 零 before
  // 五千六百七十八.
  EXPECT_EQ(candidates(u"v1234000056789012", true).front(), u"一千二百三十四兆零五千六百七十八萬九千零一十二");
}

// Covers both length limits from the outside: seventeen whole digits and nine decimals are
// refused, while sixteen digits (below) and eight decimals (in ChineseForms) are accepted. A point
// needs digits on both sides, a minus sign may stand only once and in front, and full-width digits
// do not count as digits.
TEST(QuickInputNumbers, MalformedNumbersGiveNothing) {
  for (const char16_t* text : {u"v1.2.3", u"v.5", u"v5.", u"v12a", u"v12345678901234567", u"v1.123456789", u"v-",
                               u"v--5", u"v5-", u"v-.5", u"v1-2", u"v１２"})
    EXPECT_TRUE(candidates(text).empty()) << u8(text) << " got " << show(candidates(text));
  // Sixteen digits are still spelled out.
  EXPECT_FALSE(candidates(u"v1234567890123456").empty());
}

TEST(QuickInputNumbers, BareEntryLetterShowsTheHint) {
  for (const bool traditional : {false, true}) {
    for (const char16_t* text : {u"v", u"V", u"i", u"I"}) {
      const TkxCandidateList list = quick_input_candidates(text, traditional, kTuesday);
      ASSERT_EQ(list.size(), 1u) << u8(text);
      // The candidate repeats the typed letter in its own case, so choosing it yields what was
      // typed; the hint is carried by the comment alone.
      EXPECT_EQ(list[0].text, text);
      EXPECT_EQ(list[0].comment, traditional ? u"輸入數字；a/b/c/d 選詞" : u"输入数字；a/b/c/d 选词");
      EXPECT_EQ(list[0].source, cs_quick_input);
    }
  }
}

// Leading zeros are ignored, and a string of zeros reads as one 零. A leading 一十 shortens to 十 in
// the plain reading only, so 10 is 十 but 110 is 一百一十, and the financial form keeps 壹拾. Zeros
// inside a number collapse to one 零, also across groups: 100500 is 十万零五百, but 101000 is 十万一千,
// since its lower group has a thousands digit. A large top part is read as a number of its own:
// 1000100000000 is 10001 times 亿, hence 一万零一亿.
TEST(QuickInputNumbers, ChineseNumberText) {
  struct {
    const char16_t* digits;
    bool financial;
    bool traditional;
    const char16_t* want;
  } const cases[] = {
      {u"0", false, false, u"零"},
      {u"000", true, false, u"零"},
      {u"007", false, false, u"七"},
      {u"10", false, false, u"十"},
      {u"10", true, false, u"壹拾"},
      {u"15", false, false, u"十五"},
      {u"110", false, false, u"一百一十"},
      {u"1001", false, false, u"一千零一"},
      {u"10010", false, false, u"一万零一十"},
      {u"10012", false, false, u"一万零一十二"},
      {u"100000", false, false, u"十万"},
      {u"100500", false, false, u"十万零五百"},
      {u"101000", false, false, u"十万一千"},
      {u"1000001", false, false, u"一百万零一"},
      {u"20000000", false, false, u"二千万"},
      {u"100000000", false, false, u"一亿"},
      {u"100000001", false, false, u"一亿零一"},
      {u"120000000", false, false, u"一亿二千万"},
      {u"100010000", false, false, u"一亿零一万"},
      {u"1000000000000", false, false, u"一万亿"},
      {u"1000000000000", false, true, u"一兆"},
      {u"1000100000000", false, false, u"一万零一亿"},
      {u"25", true, true, u"貳拾伍"},
      {u"30405", true, false, u"叁万零肆佰零伍"},
      {u"9999999999999999", false, false, u"九千九百九十九万九千九百九十九亿九千九百九十九万九千九百九十九"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(chinese_number_text(c.digits, c.financial, c.traditional), c.want)
        << u8(c.digits) << " financial=" << c.financial << " traditional=" << c.traditional;
}

// The counts are written out here instead of being derived from the table, so an item lost or
// merged through a wrong separator is noticed.
TEST(QuickInputSymbols, CategoryListsHoldTheirDeclaredItems) {
  ASSERT_EQ(quick_input_categories.size(), 9u);
  struct {
    const char16_t* text;
    std::size_t count;
    const char16_t* first;
    const char16_t* last;
  } const cases[] = {
      {u"ufh", 29, u"★", u"⊗"}, {u"uxh", 40, u"①", u"Ⅹ"}, {u"usx", 34, u"±", u"³"},
      {u"ujt", 17, u"←", u"↪"}, {u"udw", 21, u"℃", u"¢"}, {u"ubd", 28, u"，", u"·"},
  };
  for (const auto& c : cases) {
    const Texts got = candidates(c.text);
    // The size must be asserted before front() and back(), which are undefined on an empty list.
    ASSERT_EQ(got.size(), c.count) << u8(c.text);
    EXPECT_EQ(got.front(), c.first) << u8(c.text);
    EXPECT_EQ(got.back(), c.last) << u8(c.text);
    // Every prefix spelling opens the same list.
    for (const std::u16string& alias : {u"u" + std::u16string(c.text), ascii_upper(c.text)})
      EXPECT_EQ(candidates(alias), got) << u8(alias);
  }
  // Items of more than one character must stay whole. Twenty circled numbers come first, so index
  // 20 is the first item with its own punctuation, and index 13 of the units is the two-letter mL.
  const Texts xh = candidates(u"uxh");
  EXPECT_EQ(xh[20], u"一、");
  EXPECT_EQ(candidates(u"udw")[13], u"mL");
}

// Each row's text is the code with its "u", ready to be classified again as a symbol list, while
// the category name goes into the comment. Only the comment changes with the script.
TEST(QuickInputSymbols, BareUListsTheNineCategories) {
  const Texts codes = {u"ufh", u"uxh", u"usx", u"ujt", u"udw", u"ubd", u"urq", u"usj", u"uxq"};
  const Texts simplified = {u"特殊符号", u"数字序号", u"数学符号", u"箭头", u"单位",
                            u"标点",     u"日期",     u"时间",     u"星期"};
  const Texts traditional = {u"特殊符號", u"數字序號", u"數學符號", u"箭頭", u"單位",
                             u"標點",     u"日期",     u"時間",     u"星期"};
  for (const char16_t* text : {u"u", u"uu", u"U"}) {
    for (const bool trad : {false, true}) {
      const TkxCandidateList list = quick_input_candidates(text, trad, kTuesday);
      ASSERT_EQ(list.size(), 9u) << u8(text);
      for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].text, codes[i]);
        EXPECT_EQ(list[i].comment, trad ? traditional[i] : simplified[i]);
        EXPECT_EQ(list[i].source, cs_quick_input);
        EXPECT_EQ(list[i].score, 0);
      }
    }
  }
  // A third "u" is not a code, and "ub" is only the start of one: it classifies as
  // qik_symbol_prefix but has no candidates yet.
  EXPECT_TRUE(candidates(u"uuu").empty());
  EXPECT_TRUE(candidates(u"ub").empty());
}

// The date forms differ in padding: the Chinese one writes month and day as they are, the other
// two pad them to two digits. In the weekday pair only the short form depends on the script, 周
// against 週.
TEST(QuickInputDates, DateTimeAndWeekdayFollowTheGivenTime) {
  EXPECT_EQ(candidates(u"rq"), (Texts{u"2024年3月5日", u"2024-03-05", u"2024/03/05"}));
  EXPECT_EQ(candidates(u"urq"), candidates(u"rq"));
  EXPECT_EQ(candidates(u"rq", false, at(2025, 11, 23)), (Texts{u"2025年11月23日", u"2025-11-23", u"2025/11/23"}));
  EXPECT_EQ(candidates(u"sj"), (Texts{u"07:08:09", u"2024-03-05 07:08:09"}));
  EXPECT_EQ(candidates(u"usj", false, at(1999, 12, 31, 23, 59, 0)), (Texts{u"23:59:00", u"1999-12-31 23:59:00"}));
  EXPECT_EQ(candidates(u"xq"), (Texts{u"星期二", u"周二"}));
  EXPECT_EQ(candidates(u"xq", true), (Texts{u"星期二", u"週二"}));
}

// The dates surround the hard spots of the calendar: leap days in 2000 and 2024, January dates, a
// year's last day, and 1 March 1900, which directly follows 28 February because 1900 was not a
// leap year.
TEST(QuickInputDates, WeekdayNames) {
  struct {
    TkxLocalTime date;
    const char16_t* name;
  } const cases[] = {
      {at(2023, 1, 1), u"星期日"},  {at(2024, 6, 15), u"星期六"}, {at(1999, 12, 31), u"星期五"},
      {at(2000, 2, 29), u"星期二"}, {at(1900, 3, 1), u"星期四"},  {at(2024, 1, 1), u"星期一"},
      {at(2024, 2, 29), u"星期四"}, {at(2024, 3, 6), u"星期三"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(candidates(u"xq", false, c.date).front(), c.name)
        << c.date.year << "-" << c.date.month << "-" << c.date.day;
}

TEST(QuickInputAddresses, TypedTextThenCompletions) {
  EXPECT_EQ(candidates(u"abc@q"), (Texts{u"abc@q", u"abc@qq.com"}));
  EXPECT_EQ(candidates(u"www.abc.c"), (Texts{u"www.abc.c", u"www.abc.com", u"www.abc.cn", u"www.abc.com.cn"}));
  EXPECT_EQ(candidates(u"abc@qq.com"), (Texts{u"abc@qq.com"}));
  // Addresses are not held to the 40-unit limit of the other forms.
  const std::u16string long_host = u"www." + std::u16string(37, u'a') + u".c";
  // Guards the setup: 4 + 37 + 2 = 43 units, which is over kx_quick_input_max_length. The four
  // candidates expected next are the typed text and its three endings.
  ASSERT_EQ(long_host.size(), 43u);
  EXPECT_EQ(candidates(long_host).size(), 4u);
  for (const auto& c : quick_input_candidates(long_host, false, kTuesday)) EXPECT_EQ(c.source, cs_quick_input);
}

TEST(QuickInputAddresses, NonAddressTextsBeyondFortyUnitsGiveNothing) {
  EXPECT_TRUE(candidates(std::u16string(41, u'u')).empty());
  EXPECT_TRUE(candidates(u"v" + std::u16string(40, u'1')).empty());
  EXPECT_TRUE(candidates(u"").empty());
  EXPECT_TRUE(candidates(u"nihao").empty());
}

TEST(QuickInputCommit, DateAndTimeAreTakenAtCommit) {
  const TkxLocalTime shown_at = at(2024, 3, 5, 23, 59, 59);
  // Two seconds later but past midnight, so date, time and weekday all change. A commit that
  // reused the shown text would fail in each case.
  const TkxLocalTime commit_at = at(2024, 3, 6, 0, 0, 1);
  struct {
    const char16_t* text;
    std::size_t chosen;
    const char16_t* want;
  } const cases[] = {
      {u"rq", 1, u"2024-03-06"},
      {u"urq", 0, u"2024年3月6日"},
      {u"sj", 1, u"2024-03-06 00:00:01"},
      {u"xq", 1, u"周三"},
  };
  for (const auto& c : cases) {
    const TkxCandidateList shown = quick_input_candidates(c.text, false, shown_at);
    // The chosen row's place among the shown ones selects the form to regenerate: row 1 of "rq" is
    // the dashed date, so 2024-03-05 becomes 2024-03-06 and does not switch to another notation.
    EXPECT_EQ(refresh_quick_input_commit_text(c.text, shown[c.chosen], shown, false, commit_at), c.want) << u8(c.text);
  }

  const TkxCandidateList shown = quick_input_candidates(u"rq", false, shown_at);
  // Not a quick-input row, or not among the shown ones: committed as chosen.
  TkxCandidate rule = shown[1];
  // The text still equals a shown row here, so the source alone has to keep it from being
  // refreshed.
  rule.source = cs_rule;
  EXPECT_EQ(refresh_quick_input_commit_text(u"rq", rule, shown, false, commit_at), u"2024-03-05");
  TkxCandidate stray = shown[1];
  stray.text = u"2020-01-01";
  EXPECT_EQ(refresh_quick_input_commit_text(u"rq", stray, shown, false, commit_at), u"2020-01-01");
  // Other quick input is committed as shown.
  const TkxCandidateList number = quick_input_candidates(u"v12", false, shown_at);
  EXPECT_EQ(refresh_quick_input_commit_text(u"v12", number[1], number, false, commit_at), u"壹拾贰");
}

TEST(QuickInputCommit, InsertAfterTheFirstTwoCandidates) {
  auto make = [](std::initializer_list<const char16_t*> texts, TkxCandidateSource source) {
    TkxCandidateList list;
    for (const char16_t* t : texts) {
      TkxCandidate c;
      c.text = t;
      c.source = source;
      list.push_back(c);
    }
    return list;
  };
  // With three existing rows the new ones go in at min(3, 2) = 2, before "c"; with one row they go
  // in at 1, and an empty list simply receives them. The -1 entries keep later rows paired with
  // their own source index, so "c" still has 2.
  const TkxCandidateList quick = make({u"q1", u"q2"}, cs_quick_input);
  struct {
    TkxCandidateList list;
    std::vector<std::int32_t> index;
    Texts want_texts;
    std::vector<std::int32_t> want_index;
  } cases[] = {
      {make({u"a", u"b", u"c"}, cs_rule), {0, 1, 2}, {u"a", u"b", u"q1", u"q2", u"c"}, {0, 1, -1, -1, 2}},
      {make({u"a"}, cs_user), {0}, {u"a", u"q1", u"q2"}, {0, -1, -1}},
      {{}, {}, {u"q1", u"q2"}, {-1, -1}},
      // An index array shorter than the list takes its entries at its end.
      {make({u"a", u"b", u"c"}, cs_rule), {7}, {u"a", u"b", u"q1", u"q2", u"c"}, {7, -1, -1}},
  };
  // The function edits both arguments in place, which is why the cases are not const.
  for (auto& c : cases) {
    insert_quick_input_candidates(c.list, c.index, quick);
    EXPECT_EQ(texts_of(c.list), c.want_texts) << show(c.want_texts);
    EXPECT_EQ(c.index, c.want_index) << show(c.want_texts);
  }

  // One quick-input row anywhere in the list blocks the insertion, so a repeated call cannot add
  // the rows twice. The index must stay untouched as well, or the two would lose step.
  TkxCandidateList holding = make({u"a", u"b"}, cs_rule);
  holding.push_back(quick[0]);
  std::vector<std::int32_t> index = {0, 1, -1};
  insert_quick_input_candidates(holding, index, quick);
  EXPECT_EQ(holding.size(), 3u);
  EXPECT_EQ(index.size(), 3u);

  TkxCandidateList plain = make({u"a"}, cs_rule);
  std::vector<std::int32_t> plain_index = {0};
  insert_quick_input_candidates(plain, plain_index, {});
  EXPECT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain_index.size(), 1u);
}

// Virtual key codes: 48 to 57 are the main-row digits, 96 to 105 the numeric pad, 109 and 189
// minus, 110 and 190 period. The refused codes include direct neighbours such as 47, 58 and 106,
// which pin the ends of the ranges.
TEST(QuickInputKeys, NumberKeys) {
  struct {
    std::uint16_t key;
    bool handled;
    char16_t ch;
  } const cases[] = {
      {48, true, u'0'},  {57, true, u'9'},  {53, true, u'5'},  {96, true, u'0'},  {105, true, u'9'}, {100, true, u'4'},
      {109, true, u'-'}, {189, true, u'-'}, {110, true, u'.'}, {190, true, u'.'}, {47, false, 0},    {58, false, 0},
      {65, false, 0},    {106, false, 0},   {111, false, 0},   {187, false, 0},   {191, false, 0},
  };
  for (const auto& c : cases) {
    char16_t ch = 0;
    EXPECT_EQ(quick_input_number_key(c.key, TkxKeyState{}, ch), c.handled) << c.key;
    if (c.handled) {
      EXPECT_EQ(ch, c.ch) << c.key;
    }
  }
  // Each of the first three flags alone makes the digit key be refused; the fourth alone does not.
  char16_t ch = 0;
  EXPECT_FALSE(quick_input_number_key(49, TkxKeyState{true, false, false, false}, ch));
  EXPECT_FALSE(quick_input_number_key(49, TkxKeyState{false, true, false, false}, ch));
  EXPECT_FALSE(quick_input_number_key(49, TkxKeyState{false, false, true, false}, ch));
  EXPECT_TRUE(quick_input_number_key(49, TkxKeyState{false, false, false, true}, ch));
  EXPECT_EQ(ch, u'1');
}

TEST(QuickInputState, ResetAndActiveKinds) {
  TkxQuickInputState state;
  // Every field gets a value other than its default first, so a field that the reset forgets shows
  // up. A field added to the state needs a line here too.
  state.explicit_entry = state.explicit_mode = state.pending_commit = true;
  state.address_after_at = state.address_after_word = true;
  state.kind = qik_address;
  state.generated = quick_input_candidates(u"ufh", false, kTuesday);
  state.address_before = u"me@";
  reset_quick_input_state(state);
  EXPECT_FALSE(state.explicit_entry || state.explicit_mode || state.pending_commit || state.address_after_at ||
               state.address_after_word);
  EXPECT_EQ(state.kind, qik_none);
  EXPECT_TRUE(state.generated.empty());
  EXPECT_TRUE(state.address_before.empty());

  // Indexed by the enum value. Only qik_none and qik_date_alias are inactive: "rq" typed without
  // "u" gives candidates but does not count as quick-input mode.
  const bool active[] = {false, true, true, false, true, true, true};
  for (int kind = qik_none; kind <= qik_address; ++kind) {
    state.kind = static_cast<TkxQuickInputKind>(kind);
    EXPECT_EQ(quick_input_state_active(state), active[kind]) << kind;
  }
}

// At most two letters go, so "uuufh" keeps its third "u", and only from the front, so "fu" stays.
// Case is folded before the prefix is looked for, as "uUFH" shows.
TEST(QuickInputState, StripPrefix) {
  struct {
    const char16_t* text;
    const char16_t* code;
  } const cases[] = {
      {u"", u""},       {u"u", u""},        {u"uu", u""},   {u"uuu", u"u"},   {u"UUfh", u"fh"},
      {u"uUFH", u"fh"}, {u"uuufh", u"ufh"}, {u"Rq", u"rq"}, {u"v12", u"v12"}, {u"fu", u"fu"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_quick_input_prefix(c.text), c.code) << u8(c.text);
}

}  // namespace
}  // namespace kx
