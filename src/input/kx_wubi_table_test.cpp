#include "input/kx_wubi_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "common/kx_text.h"

namespace kx {
namespace {

const std::string kMiniTable = std::string(KX_TEST_DATA_DIR) + "/wubi/wubi86_mini.txt";

struct TkxExpectedRow {
  const char16_t* text;
  TkxWubiEntryKind kind;
  std::int32_t score;
};

void expect_rows(const std::vector<TkxWubiEntry>& got, std::u16string_view code,
                 const std::vector<TkxExpectedRow>& want) {
  ASSERT_EQ(got.size(), want.size()) << u8(code);
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].code, code) << u8(code) << " row " << i;
    EXPECT_EQ(got[i].text, want[i].text) << u8(code) << " row " << i;
    EXPECT_EQ(got[i].kind, want[i].kind) << u8(code) << " row " << i;
    EXPECT_EQ(got[i].score, want[i].score) << u8(code) << " row " << i;
  }
}

class WubiTableFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_table.load_from_file(u16(kMiniTable))); }
  TkxWubiTable m_table;
};

TEST_F(WubiTableFixture, LoadsOnlyTheWellFormedLines) {
  // 21 accepted rows under 19 distinct codes; every malformed line is gone.
  EXPECT_EQ(m_table.code_count(), 19);
  EXPECT_EQ(m_table.entry_count(), 21);
  for (const char16_t* skipped : {u"abc", u"zz", u"Ab", u"abcde", u"ab", u" a"}) {
    EXPECT_TRUE(m_table.lookup(skipped).empty()) << u8(skipped);
    EXPECT_EQ(m_table.entry_total(skipped), 0) << u8(skipped);
  }
}

TEST_F(WubiTableFixture, LookupByExactCodeInRankOrder) {
  // The byte-order mark does not hide the first line's code.
  expect_rows(m_table.lookup(u"a"), u"a", {{u"工", wek_common_char, 900}});
  // No fifth field: score 0.
  expect_rows(m_table.lookup(u"aa"), u"aa", {{u"式", wek_common_char, 0}});
  // Ranks 2 and 1 in file order come back rank 1 first.
  expect_rows(m_table.lookup(u"gg"), u"gg", {{u"王", wek_common_char, 500}, {u"五", wek_char, 400}});
  // A rank that is no number sorts after every ranked row of its code.
  expect_rows(m_table.lookup(u"ggtt"), u"ggtt", {{u"王牌", wek_word, 4}, {u"五笔", wek_lexicon_word, 3}});
  // An empty fifth field scores 0; fields after the fifth are ignored.
  expect_rows(m_table.lookup(u"lgy"), u"lgy", {{u"国", wek_char, 0}});
  expect_rows(m_table.lookup(u"ww"), u"ww", {{u"从", wek_char, 7}});
  expect_rows(m_table.lookup(u"ffff"), u"ffff", {{u"\U00020000", wek_char, 2}});

  EXPECT_EQ(m_table.entry_total(u"gg"), 2);
  EXPECT_EQ(m_table.entry_total(u"a"), 1);
  for (const char16_t* absent : {u"", u"b", u"aaa", u"ggg", u"yyyy", u"G"}) {
    EXPECT_TRUE(m_table.lookup(absent).empty()) << u8(absent);
    EXPECT_EQ(m_table.entry_total(absent), 0) << u8(absent);
  }
}

TEST_F(WubiTableFixture, LookupLongerListsOnlyLongerCodesByCodeThenRank) {
  const auto g = m_table.lookup_longer(u"g");
  std::vector<std::pair<std::u16string, std::u16string>> got;
  for (const auto& e : g) got.emplace_back(e.code, e.text);
  const std::vector<std::pair<std::u16string, std::u16string>> want = {
      {u"gg", u"王"}, {u"gg", u"五"}, {u"ggll", u"王国"}, {u"ggtt", u"王牌"}, {u"ggtt", u"五笔"}, {u"ghk", u"互"}};
  EXPECT_EQ(got, want);

  struct {
    const char16_t* prefix;
    std::size_t rows;
  } const cases[] = {
      {u"gg", 3},                         // ggll, ggtt (two rows); not gg itself
      {u"a", 2},                          // aa, aaaa
      {u"aaaa", 0},                       // nothing longer than a full code
      {u"ghk", 0},  {u"b", 0}, {u"", 0},  // an empty prefix lists nothing rather than everything
      {u"z", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(m_table.lookup_longer(c.prefix).size(), c.rows) << u8(c.prefix);
}

TEST_F(WubiTableFixture, CharacterCodesComeFromSingleCharacterKindsOnly) {
  struct {
    const char16_t* ch;
    const char16_t* full;
    const char16_t* shortest;
  } const cases[] = {
      {u"工", u"aaaa", u"a"},  // codes of lengths 1 and 4
      {u"国", u"lgyi", u"l"},  // lengths 1, 3 and 4
      {u"中", u"khk", u"k"},   // the word row khkg does not count
      {u"人", u"w", u"w"},     // the tolerant row wwww does not count
      {u"王", u"gg", u"gg"},
      {u"禾", u"", u""},    // only a lexicon-word row
      {u"王国", u"", u""},  // words have no character code
      {u"\U00020000", u"ffff", u"ffff"},
      {u"乙", u"", u""},  // only on skipped lines
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m_table.full_code(c.ch), c.full) << u8(c.ch);
    EXPECT_EQ(m_table.shortest_code(c.ch), c.shortest) << u8(c.ch);
  }
}

TEST_F(WubiTableFixture, WordCodeFromFullCodes) {
  struct {
    const char16_t* text;
    const char16_t* code;
  } const cases[] = {
      {u"工国", u"aalg"},          // two characters: two letters each
      {u"中国人", u"klw"},         // three: one, one, then the first two of a one-letter code
      {u"中国工人", u"klaw"},      // four: the first letter of each
      {u"中国工人国", u"klal"},    // five: first, second, third and last
      {u"\U00020000工", u"ffaa"},  // a surrogate pair is one character
      {u"中禾", u""},              // a character without a full code
      {u"工", u""},                // a single character is no word
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(m_table.word_code(c.text), c.code) << u8(c.text);
}

TEST(WubiTable, ParseRowAppliesFieldDefaults) {
  TkxWubiRow row;
  ASSERT_TRUE(parse_wubi_row(u"abcd\t字\t2\tnot-a-number", row));
  EXPECT_EQ(row.code, u"abcd");
  EXPECT_EQ(row.text, u"字");
  EXPECT_EQ(row.kind, wek_word);
  EXPECT_EQ(row.rank, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(row.score, 0);

  ASSERT_TRUE(parse_wubi_row(u"y\t字\t5\t\tjunk", row));
  EXPECT_EQ(row.rank, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(row.score, 0);

  ASSERT_TRUE(parse_wubi_row(u"y\t字\t1\t-3\t-12", row));
  EXPECT_EQ(row.rank, -3);
  EXPECT_EQ(row.score, -12);

  for (const char16_t* bad : {u"", u"#a\t字\t1\t1", u"a\t字\t1", u"a\t\t1\t1", u"z\t字\t1\t1", u"aZ\t字\t1\t1",
                              u"abcde\t字\t1\t1", u"a\t字\t0\t1", u"a\t字\t6\t1", u"a\t字\t\t1", u"a b\t字\t1\t1"})
    EXPECT_FALSE(parse_wubi_row(bad, row)) << u8(bad);
}

TEST(WubiTable, CodeLetterTests) {
  EXPECT_TRUE(is_wubi_code(u"a"));
  EXPECT_TRUE(is_wubi_code(u"yyyy"));
  for (const char16_t* bad : {u"", u"z", u"abz", u"A", u"abcde", u"a1", u"é"})
    EXPECT_FALSE(is_wubi_code(bad)) << u8(bad);
}

TEST(WubiTable, SplitTextElementsKeepsSurrogatePairsTogether) {
  using V = std::vector<std::u16string>;
  EXPECT_EQ(split_text_elements(u"a\U00020000b"), (V{u"a", u"\U00020000", u"b"}));
  // A lone or reversed surrogate is an element of its own.
  const std::u16string lone{char16_t(0xD840), u'x', char16_t(0xDC00), char16_t(0xD840)};
  EXPECT_EQ(split_text_elements(lone).size(), 4u);
  EXPECT_TRUE(split_text_elements(u"").empty());
}

TEST(WubiTable, LoadFromLinesReplacesTheContent) {
  TkxWubiTable table;
  table.load_from_lines({u"a\t工\t1\t1", u"aa\t式\t1\t1"});
  ASSERT_EQ(table.code_count(), 2);
  ASSERT_EQ(table.full_code(u"工"), u"a");
  table.load_from_lines({u"b\t子\t3\t1"});
  EXPECT_EQ(table.code_count(), 1);
  EXPECT_EQ(table.entry_count(), 1);
  EXPECT_TRUE(table.lookup(u"a").empty());
  EXPECT_EQ(table.full_code(u"工"), u"");
  EXPECT_EQ(table.full_code(u"子"), u"b");
  table.load_from_lines({});
  EXPECT_EQ(table.code_count(), 0);
  EXPECT_TRUE(table.lookup_longer(u"b").empty());
}

TEST(WubiTable, RowsTheTextFilterRefusesAreLeftOut) {
  // Rows of a character no font draws (㐂, and a word holding it) go; the
  // others, and the codes of the characters they hold, stay.
  TkxWubiTable table;
  table.m_text_filter = [](std::u16string_view text) { return text.find(u'㐂') == std::u16string_view::npos; };
  table.load_from_lines({u"aaaa\t工\t1\t1", u"aaab\t㐂\t3\t1", u"aaab\t恭恭\t2\t2", u"aabb\t工㐂\t2\t1"});
  ASSERT_EQ(table.lookup(u"aaab").size(), 1u);
  EXPECT_EQ(table.lookup(u"aaab")[0].text, u"恭恭");
  EXPECT_TRUE(table.lookup(u"aabb").empty());
  EXPECT_EQ(table.full_code(u"㐂"), u"");
  EXPECT_EQ(table.full_code(u"工"), u"aaaa");
}

TEST(WubiTable, EqualLengthCodesKeepTheSmallerCode) {
  TkxWubiTable table;
  table.load_from_lines({u"bbbb\t字\t3\t1", u"aaaa\t字\t1\t1", u"cc\t字\t1\t1", u"dd\t字\t3\t1"});
  EXPECT_EQ(table.full_code(u"字"), u"aaaa");
  EXPECT_EQ(table.shortest_code(u"字"), u"cc");
}

TEST(WubiTable, FailedLoadsLeaveTheTableUnchanged) {
  TkxWubiTable table;
  ASSERT_TRUE(table.load_from_file(u16(kMiniTable)));
  EXPECT_FALSE(table.load_from_file(u""));
  EXPECT_FALSE(table.load_from_file(u16(kMiniTable + ".missing")));
  EXPECT_FALSE(table.load_from_file(u16(std::string(KX_TEST_DATA_DIR) + "/wubi")));  // a folder
  EXPECT_EQ(table.code_count(), 19);
}

TEST(WubiTable, FileWithoutRowsDoesNotLoad) {
  const std::string path = ::testing::TempDir() + "/kx_wubi_comments_only.txt";
  std::ofstream(path) << "# nothing here\n\nzz\t乙\t1\t1\n";
  TkxWubiTable table;
  EXPECT_FALSE(table.load_from_file(u16(path)));
  EXPECT_EQ(shared_wubi_table(u16(path)), nullptr);
  std::filesystem::remove(path);
}

TEST(WubiTableRegistry, OneTablePerFileUnderAnySpelling) {
  const TkxWubiTable* table = shared_wubi_table(u16(kMiniTable));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->code_count(), 19);

  const std::filesystem::path absolute(kMiniTable);
  const std::string dotted = (absolute.parent_path() / ".." / "wubi" / "." / absolute.filename()).string();
  const std::string relative = std::filesystem::relative(absolute).string();
  const std::string upper = u8(ascii_upper(u16(kMiniTable)));
  for (const std::string& spelling : {kMiniTable, dotted, relative, upper})
    EXPECT_EQ(shared_wubi_table(u16(spelling)), table) << spelling;
  EXPECT_EQ(shared_wubi_table(u""), nullptr);
}

TEST(WubiTableRegistry, MissingFileIsRetriedOnTheNextCall) {
  const std::string path = ::testing::TempDir() + "/kx_wubi_appears_later.txt";
  std::filesystem::remove(path);
  EXPECT_EQ(shared_wubi_table(u16(path)), nullptr);
  std::ofstream(path) << "a\t工\t1\t1\n";
  const TkxWubiTable* table = shared_wubi_table(u16(path));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->lookup(u"a").size(), 1u);
  // Registered tables stay as loaded even when the file changes afterwards.
  std::ofstream(path) << "b\t子\t1\t1\nc\t丁\t1\t1\n";
  EXPECT_EQ(shared_wubi_table(u16(path)), table);
  EXPECT_EQ(table->code_count(), 1);
  std::filesystem::remove(path);
}

TEST(WubiTableRegistry, ConcurrentCallersShareOneTable) {
  const std::string path = ::testing::TempDir() + "/kx_wubi_concurrent.txt";
  std::ofstream(path) << "a\t工\t1\t1\naa\t式\t1\t1\n";
  std::vector<const TkxWubiTable*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = shared_wubi_table(u16(path)); });
  for (auto& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  for (const auto* t : seen) EXPECT_EQ(t, seen[0]);
  EXPECT_EQ(seen[0]->code_count(), 2);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace kx
