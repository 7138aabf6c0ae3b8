/*
 * Checks user-word text in both directions: lines parsed into entries, and entries formatted back
 * into lines. The plain tests work on strings in memory, from whole lines down to the field
 * helpers, while the UserWordFiles tests write real files in a temporary folder and check
 * encodings, bytes and read-back. The usual path is bytes to decoded text through
 * read_user_words_file_text, then to entries and an invalid-line count through parse_user_words.
 * Outputs are mostly preset to values such as "stale" or -1, so a function that leaves its output
 * untouched is noticed.
 */
#include "common/kx_user_word_import.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_text_codec.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

using Entries = std::vector<TkxUserWordImportEntry>;

class UserWordFiles : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return m_dir + "/" + name; }

  TkxTempFolder m_folder{"kx_user_words_test"};
  // Must stay declared after m_folder: members are initialised in declaration order, and this one
  // is read from m_folder.path().
  const std::string m_dir = m_folder.path();
};

// One line through the whole importer: nullopt when the line is invalid.
std::optional<TkxUserWordImportEntry> parse_one(std::u16string_view line) {
  Entries entries;
  // If the parser left this at -1, the sum below would wrap: one entry plus size_t(-1) is 0, not
  // 1, and the check fails.
  std::int32_t invalid = -1;
  const bool ok = parse_user_words(line, entries, invalid);
  EXPECT_EQ(ok, !entries.empty());
  // One line must end up either as an entry or as an invalid line. Blank lines and comments count
  // as neither, so they cannot be passed through this helper.
  EXPECT_EQ(entries.size() + static_cast<std::size_t>(invalid), 1u) << u8(line);
  if (entries.size() != 1) return std::nullopt;
  return entries[0];
}

// The separators decide which form is tried. A line with a tab is judged as tab form alone, while
// one that does not fit the dash form can still be read by its commas.
TEST(UserWordImport, LineForms) {
  struct Case {
    std::u16string line;
    bool valid;
    // Left at the defaults for invalid lines, whose fields are not compared.
    std::u16string text = {}, pinyin = {};
    std::int32_t count = 0;
  };
  // A valid line without a count reads as 1. In the comma form each field is recognised by its
  // content: in "3,5,nihao" the 3 becomes the count, so the 5 can only be the text. In the dash
  // form the position decides, and a leading "12." is dropped before the text is taken.
  const Case cases[] = {
      // comma form, fields in any order
      {u"\u4F60\u597D,ni hao,5", true, u"\u4F60\u597D", u"nihao", 5},
      {u"5,\u4F60\u597D,nihao", true, u"\u4F60\u597D", u"nihao", 5},
      {u"nihao,\u4F60\u597D", true, u"\u4F60\u597D", u"nihao", 1},
      {u"\u4F60\u597D\uFF0CNiHao\uFF0C2\u6B21", true, u"\u4F60\u597D", u"nihao", 2},
      {u"\"\u4F60\u597D\" , \" nihao \" ,\"7\"", true, u"\u4F60\u597D", u"nihao", 7},
      {u"\u4F60\u597D,,nihao,,", true, u"\u4F60\u597D", u"nihao", 1},
      {u"3,5,nihao", true, u"5", u"nihao", 3},      // a second number is the text
      {u"5,\u4F60\u597D", false},                   // no pinyin
      {u"\u4F60\u597D,nihao,\u4E16\u754C", false},  // two texts
      {u"\u4F60\u597D,nihao,hello", false},         // second pinyin
      {u"\u4F60\u597D,ni-hao", false},              // pinyin that does not normalise
      {u"\u4F60\u597D,nihao,0", false},             // 0 is no count, and the text is taken
      {u"\u4F60\u597D nihao", false},               // no separator at all
      // tab form
      {u"3\u6B21\t\u897F\u5B89\txi'an", true, u"\u897F\u5B89", u"xi'an", 3},
      {u"\u897F\t''xi'", true, u"\u897F", u"xi", 1},
      {u"\u4F60\u597D\tnihao,3", false},   // tab form fails, comma form not tried
      {u"\u4F60\u597D\t,nihao,3", false},  // even where the comma form would succeed
      {u"\u4F60,\u597D\tnihao\t4", true, u"\u4F60,\u597D", u"nihao", 4},
      // em-dash form: text, count, pinyin
      {u"12.\u4F60\u597D\u20145\u2014nihao", true, u"\u4F60\u597D", u"nihao", 5},
      {u" \u4F60\u597D \u2014 6\u6B21 \u2014 Ni'Hao ", true, u"\u4F60\u597D", u"ni'hao", 6},
      {u"\u4F60\u597D\u2014nihao", false},                                        // two fields and no comma
      {u"\u4F60\u2014\u597D,nihao,2", true, u"\u4F60\u2014\u597D", u"nihao", 2},  // falls to the comma form
      {u"\u4F60\u597D\u2014x\u2014nihao", false},                                 // the count is required
      {u"ab\u20141\u2014ab", false},                                              // letters in the text
      {u"12.\u20141\u2014ab", false},                                             // nothing left of the text
      {u"\u4F60\u597D\u20141\u2014ni\u2014hao", false},                           // four fields
      // a byte-order mark left on the line
      {u"\uFEFF \u4F60\u597D,nihao,2", true, u"\u4F60\u597D", u"nihao", 2},
  };
  for (const auto& c : cases) {
    const auto entry = parse_one(c.line);
    // Compares only whether an entry came back. A mismatch ends the test here, so the field checks
    // below run only for lines that were meant to be valid.
    ASSERT_EQ(entry.has_value(), c.valid) << u8(c.line);
    if (!entry) continue;
    EXPECT_EQ(entry->text, c.text) << u8(c.line);
    EXPECT_EQ(entry->pinyin, c.pinyin) << u8(c.line);
    EXPECT_EQ(entry->count, c.count) << u8(c.line);
  }
}

TEST(UserWordImport, LineEndingsCommentsAndInvalidCount) {
  // Mixes CRLF, LF and lone CR as line ends; the doubled CR also yields an empty line. Empty,
  // blank and comment lines, and the one holding just a byte-order mark, are skipped without being
  // counted. The last line has no line end and must still be read.
  const std::u16string text =
      u"# comment\r\n"
      u"\u4E00,yi,1\r\n"
      u"\r\n"
      u"   \n"
      u"bad line\n"
      u"\u4E8C,er,2\r"
      u"\u4E09,san,3\r\r"
      u"  # indented comment\n"
      u"\uFEFF\n"
      u"\u56DB\u2014x\u2014si\n"
      u"\u4E94,wu";
  // The old entry must be gone afterwards, since parsing replaces the list and does not append to
  // it.
  Entries entries{{u"stale", u"stale", 9}};
  std::int32_t invalid = -1;
  ASSERT_TRUE(parse_user_words(text, entries, invalid));
  // Entry members are ordered pinyin, text, count, whereas the lines usually put the text first.
  // Swapping the first two here would still compile.
  const Entries expected = {
      {u"yi", u"\u4E00", 1}, {u"er", u"\u4E8C", 2}, {u"san", u"\u4E09", 3}, {u"wu", u"\u4E94", 1}};
  EXPECT_EQ(entries, expected);
  // The two are "bad line", which has no separator, and the dash line whose count is x.
  EXPECT_EQ(invalid, 2);

  // The result is false when no entry was read, even though the call ran through. The count starts
  // anew on each call: adding to the 2 from before would give 4.
  EXPECT_FALSE(parse_user_words(u"junk\nmore junk\n# c\n", entries, invalid));
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(invalid, 2);
  EXPECT_FALSE(parse_user_words(u"", entries, invalid));
  EXPECT_EQ(invalid, 0);
}

// Tests the helpers for single fields directly, so a failure here points at a field rule and not
// at the splitting of lines.
TEST(UserWordImport, FieldRules) {
  struct PinyinCase {
    std::u16string in;
    bool ok;
    std::u16string out;
  };
  // Spaces are dropped, capitals lowered and apostrophes at either end removed, but inner ones
  // stay as typed, even doubled. A tab, digit, hyphen or accented letter fails the whole field,
  // and so does a field with nothing left.
  const PinyinCase pinyin[] = {
      {u" Ni Hao ", true, u"nihao"}, {u"''xi'", true, u"xi"},  {u"xi''an", true, u"xi''an"},
      {u"'''", false, u""},          {u"", false, u""},        {u"ni-hao", false, u""},
      {u"n\u00FC", false, u""},      {u"ni\thao", false, u""}, {u"ni1", false, u""},
  };
  for (const auto& c : pinyin) {
    std::u16string out = u"stale";
    // The output is compared only on success; its content after a failure is not fixed by this
    // test.
    EXPECT_EQ(normalize_user_word_pinyin(c.in, out), c.ok) << u8(c.in);
    if (c.ok) {
      EXPECT_EQ(out, c.out) << u8(c.in);
    }
  }

  struct CountCase {
    std::u16string in;
    bool ok;
    std::int32_t out;
  };
  // A count is a whole number from 1 to 2147483647, the largest int32, with at most one measure
  // word after it. One more, 2147483648, must be refused and not wrap to a negative number.
  const CountCase counts[] = {
      {u"3", true, 3},           {u" 4 \u6B21 ", true, 4}, {u"2147483647", true, 2147483647},
      {u"0", false, 0},          {u"-1", false, 0},        {u"\u6B21", false, 0},
      {u"2147483648", false, 0}, {u"1.5", false, 0},       {u"3\u6B21\u6B21", false, 0},
      {u"", false, 0},           {u"x", false, 0},
  };
  for (const auto& c : counts) {
    std::int32_t out = -7;
    EXPECT_EQ(parse_user_word_count(c.in, out), c.ok) << u8(c.in);
    if (c.ok) {
      EXPECT_EQ(out, c.out) << u8(c.in);
    }
  }

  struct StripCase {
    std::u16string in, out;
  };
  // Only one prefix of digits followed by a dot is removed, so "1.2." leaves "2.". Digits without
  // a dot, or a dot without digits, stay. "7." leaves nothing, which is how a dash line can end up
  // without text.
  const StripCase strips[] = {
      {u"12.\u4F60", u"\u4F60"}, {u" 3. \u597D ", u"\u597D"},  {u"12\u4F60", u"12\u4F60"},
      {u".\u4F60", u".\u4F60"},  {u"1.2.\u4F60", u"2.\u4F60"}, {u"7.", u""},
  };
  for (const auto& c : strips) EXPECT_EQ(strip_line_number_prefix(c.in), c.out) << u8(c.in);

  EXPECT_TRUE(has_ascii_letter(u"\u4F60a"));
  EXPECT_TRUE(has_ascii_letter(u"Z"));
  EXPECT_FALSE(has_ascii_letter(u"\u4F60\uFF41 1"));  // a full-width letter is not ASCII
}

// The formatter must refuse an entry whose line would not parse back to the same entry. A change
// to the parsing rules may therefore need a matching change there.
TEST(UserWordImport, FormatsOnlyLinesThatReadBack) {
  struct Case {
    TkxUserWordImportEntry entry;
    bool ok;
    std::u16string line = {};
  };
  const Case cases[] = {
      {{u"nihao", u"\u4F60\u597D", 5}, true, u"\u4F60\u597D,nihao,5"},
      {{u"xi'an", u"\u897F\u5B89", 1}, true, u"\u897F\u5B89,xi'an,1"},
      {{u"nihao", u"\u4F60,\u597D", 5}, false},  // comma in the text
      {{u"nihao", u"\u4F60\uFF0C\u597D", 5}, false},
      {{u"nihao", u"hi\u4F60", 5}, false},  // ASCII letter in the text
      {{u"nihao", u"\u4F60\u597D", 0}, false},
      {{u"", u"\u4F60\u597D", 1}, false},
      {{u"nihao", u"", 1}, false},
      {{u"NiHao", u"\u4F60\u597D", 1}, false},   // would read back lowered
      {{u"nihao", u" \u4F60\u597D", 1}, false},  // would read back trimmed
      {{u"nihao", u"#\u4F60", 1}, false},        // would be a comment
      {{u"nihao", u"\u4F60\n\u597D", 1}, false},
      {{u"nihao", u"12", 1}, false},  // a number text reads back as the count
  };
  for (const auto& c : cases) {
    std::u16string line = u"stale";
    EXPECT_EQ(format_user_word_line(c.entry, line), c.ok) << u8(c.entry.text);
    // After a refusal the line must be empty, so the "stale" preset has to be cleared even when
    // the result is false.
    EXPECT_EQ(line, c.ok ? c.line : u"") << u8(c.entry.text);
  }
}

TEST(UserWordImport, ExportTextHasItsExactForm) {
  // The middle entry has a comma in its text and cannot be formatted. It is left out without
  // stopping the export, which gives two written lines from three entries.
  const Entries entries = {
      {u"nihao", u"\u4F60\u597D", 5}, {u"nihao", u"\u4F60,\u597D", 2}, {u"shijie", u"\u4E16\u754C", 1}};
  std::int32_t written = -1;
  // The header shows minutes only: 59 seconds and 999 milliseconds are cut off, not rounded up to
  // 09:06. Month, day, hour and minute are padded to two digits.
  const std::u16string text = user_words_export_text(entries, TkxLocalTime{2024, 3, 7, 9, 5, 59, 999}, written);
  EXPECT_EQ(text,
            u"# Virelune IME user words, 2024-03-07 09:05: text,pinyin,count\r\n"
            u"\u4F60\u597D,nihao,5\r\n"
            u"\u4E16\u754C,shijie,1\r\n");
  EXPECT_EQ(written, 2);

  // An empty list still produces the header line, and the count goes back to 0 from the 2 of the
  // call before.
  EXPECT_EQ(user_words_export_text({}, TkxLocalTime{2024, 12, 31, 23, 59, 0, 0}, written),
            u"# Virelune IME user words, 2024-12-31 23:59: text,pinyin,count\r\n");
  EXPECT_EQ(written, 0);
}

TEST_F(UserWordFiles, ExportWritesBomUtf8AndReadsBack) {
  const std::string file = path("words.txt");
  // 5000 bytes is far longer than the export, so a leftover tail would show in the check of the
  // last two bytes and in the read-back.
  ASSERT_TRUE(atomic_write_file(file, std::string(5000, 'x')));  // replaced, not appended to
  // U+20000 takes two UTF-16 units and four UTF-8 bytes, so it checks that surrogate pairs survive
  // both conversions. The last entry cannot be formatted, which makes the expected count 3.
  const Entries entries = {
      {u"nihao", u"\u4F60\u597D", 5}, {u"xi'an", u"\u897F\u5B89", 12}, {u"n", u"\U00020000", 1}, {u"bad", u"a,b", 1}};
  std::int32_t written = -1;
  ASSERT_TRUE(export_user_words_text(u16(file), entries, written));
  EXPECT_EQ(written, 3);

  const auto bytes = read_file_bytes(file);
  ASSERT_TRUE(bytes);
  ASSERT_GE(bytes->size(), 3u);
  EXPECT_EQ(bytes->substr(0, 3), "\xEF\xBB\xBF");
  // The export takes the current time itself, so only the shape of the date can be checked.
  EXPECT_TRUE(std::regex_search(*bytes, std::regex("^\xEF\xBB\xBF# Virelune IME user words, "
                                                   "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}: text,pinyin,count\r\n")));
  EXPECT_EQ(bytes->substr(bytes->size() - 2), "\r\n");

  std::u16string text;
  ASSERT_TRUE(read_user_words_file_text(u16(file), text));
  Entries back;
  std::int32_t invalid = -1;
  ASSERT_TRUE(parse_user_words(text, back, invalid));
  // The header starts with # and is skipped as a comment; otherwise it would count as an invalid
  // line here.
  EXPECT_EQ(invalid, 0);
  EXPECT_EQ(back, Entries(entries.begin(), entries.begin() + 3));
}

TEST_F(UserWordFiles, ExportFailsWhenTheFileCannotBeWritten) {
  std::int32_t written = -1;
  EXPECT_FALSE(
      export_user_words_text(u16(path("missing/folder/words.txt")), {{u"nihao", u"\u4F60\u597D", 5}}, written));
  // The count covers the lines that were formatted, not those that reached the disk. Callers have
  // to go by the return value to know whether the file exists.
  EXPECT_EQ(written, 1);
}

TEST_F(UserWordFiles, ReadsEveryEncoding) {
  const std::u16string word = u"\u4F60\u597D,nihao,3";  // 你好
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string expected;
  };
  // The UTF-16 samples contain zero bytes, so they are built with an explicit length of 8; without
  // it the string would end at the first zero. The GBK sample has no mark and is told apart by its
  // content. An empty file reads successfully as empty text.
  const Case cases[] = {
      {"utf8-bom", "\xEF\xBB\xBF" + utf16_to_utf8(word), word},
      {"utf8", utf16_to_utf8(word), word},
      {"utf16le", std::string("\xFF\xFE\x60\x4F\x7D\x59,\0", 8), u"\u4F60\u597D,"},
      {"utf16be", std::string("\xFE\xFF\x4F\x60\x59\x7D\0,", 8), u"\u4F60\u597D,"},
      {"gbk", "\xC4\xE3\xBA\xC3,nihao,3", word},
      {"empty", "", u""},
      {"bom-only", "\xEF\xBB\xBF", u""},
  };
  for (const auto& c : cases) {
    const std::string file = path(c.name);
    ASSERT_TRUE(atomic_write_file(file, c.bytes));
    std::u16string text = u"stale";
    EXPECT_TRUE(read_user_words_file_text(u16(file), text)) << c.name;
    EXPECT_EQ(text, c.expected) << c.name;
  }

  std::u16string text = u"stale";
  // A file that cannot be read gives false and clears the text, which sets it apart from the empty
  // file above.
  EXPECT_FALSE(read_user_words_file_text(u16(path("absent.txt")), text));
  EXPECT_TRUE(text.empty());
}

TEST_F(UserWordFiles, AUtf8FileWithAStrayByteLosesOnlyThatLineAndNamesIt) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) {
    if (i == 416) bytes += "\xFF";  // one stray byte, on line 417
    bytes += utf16_to_utf8(std::u16string(1, char16_t(0x4E00 + i)) + u"\u4E00,yiyi,2") + "\n";
  }
  const std::string file = path("stray.txt");
  ASSERT_TRUE(atomic_write_file(file, bytes));
  TkxUserWordsFile read;
  ASSERT_TRUE(read_user_words_file(u16(file), read));
  EXPECT_EQ(read.bad_utf8_lines, std::vector<std::int32_t>{417});
  Entries entries;
  std::int32_t invalid = -1;
  ASSERT_TRUE(parse_user_words(read.text, entries, invalid));
  // One of the 1000 lines is dropped, so later entries move up by one: index 416 now holds i =
  // 417, whose first character is 0x4E00 + 417 = 0x4FA1.
  EXPECT_EQ(entries.size(), 999u);
  EXPECT_EQ(entries.front().text, u"\u4E00\u4E00");
  EXPECT_EQ(entries[416].text, u"\u4FA1\u4E00");  // the line after the stray byte

  // A GBK file stays GBK, also when a few of its lines happen to read as UTF-8.
  std::vector<std::int32_t> bad;
  // The last line is plain ASCII and valid in both encodings. The choice is made for the whole
  // file, and no line is reported as bad.
  EXPECT_EQ(decode_user_words_bytes("\xC4\xE3\xBA\xC3,nihao,3\n\xCA\xC0\xBD\xE7,shijie,1\nabc,abc,1", bad),
            u"\u4F60\u597D,nihao,3\n\u4E16\u754C,shijie,1\nabc,abc,1");
  EXPECT_TRUE(bad.empty());
}

TEST_F(UserWordFiles, GbkFileImportsWithoutBom) {
  // 你好,nihao,3 / 世界	shijie in GBK; the lead bytes make the file invalid UTF-8.
  const std::string file = path("gbk.txt");
  // The two lines use different forms: the first has commas and a count of 3, the second a tab and
  // no count, which reads as 1.
  ASSERT_TRUE(atomic_write_file(file, "\xC4\xE3\xBA\xC3,nihao,3\r\n\xCA\xC0\xBD\xE7\tshijie\r\n"));
  std::u16string text;
  ASSERT_TRUE(read_user_words_file_text(u16(file), text));
  Entries entries;
  std::int32_t invalid = -1;
  ASSERT_TRUE(parse_user_words(text, entries, invalid));
  // The extra parentheses keep the commas of the braced list from splitting the macro's arguments.
  EXPECT_EQ(entries, (Entries{{u"nihao", u"\u4F60\u597D", 3}, {u"shijie", u"\u4E16\u754C", 1}}));
  EXPECT_EQ(invalid, 0);
}

}  // namespace
}  // namespace kx
