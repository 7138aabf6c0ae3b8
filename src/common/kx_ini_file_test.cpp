/*
 * Exercises TkxIniFile mainly through one sample text that mixes line endings, letter cases,
 * repeated sections and malformed lines: it is read, then written to, then has a section erased.
 * Edits are judged by comparing the complete list of lines, so a line that moved or vanished shows
 * up as well as one that changed. Later tests save and reopen real files in a temporary folder and
 * call the line-splitting and line-parsing helpers directly.
 */
#include "common/kx_ini_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "common/kx_text.h"
#include "platform/kx_file_ops.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

// The two engine blocks differ in case and have [ui] between them, so a lookup has to treat
// separate blocks as one section. Lines end in CR LF, LF or a lone CR. The write and erase tests
// spell out the resulting lines, so a change here must be carried over to their expected lists.
const char16_t kSample[] =
    u"; written by hand\r\n"
    u"[Engine]\r\n"
    u"  Input_Mode =  1  \r\n"
    u"debug=0x1F\n"
    u"flag=true\n"
    u"[ui]\r"
    u"width=640\r"
    u"# not a key=1\r\n"
    u"[engine]\n"
    u"input_mode=0\n"
    u"extra = a = b\n"
    u"=orphan\n"
    u"[ ]\n"
    u"[]\n";

TEST(IniFile, ReadsTheLastOccurrenceIgnoringCaseAndBlanks) {
  const TkxIniFile ini(u"", kSample);
  EXPECT_EQ(ini.read_string(u"ENGINE", u"input_mode", u"x"), u"0");  // second block, last line wins
  // Hexadecimal is accepted: 0x1F is 1 * 16 + 15 = 31.
  EXPECT_EQ(ini.read_integer(u"engine", u"debug", 0), 31);
  EXPECT_EQ(ini.read_integer(u"engine", u"flag", 7), 7);  // not an integer
  // A non-zero integer counts as true, while the word "true" in the next two checks is not
  // understood and gives back whichever default was passed.
  EXPECT_TRUE(ini.read_bool(u"engine", u"debug", false));
  EXPECT_TRUE(ini.read_bool(u"engine", u"flag", true));
  EXPECT_FALSE(ini.read_bool(u"engine", u"flag", false));
  // Only the first "=" separates key from value; the second stays in the value.
  EXPECT_EQ(ini.read_string(u"engine", u"extra", u""), u"a = b");
  EXPECT_EQ(ini.read_integer(u"UI", u"Width", 0), 640);
  EXPECT_FALSE(ini.value_exists(u"ui", u"# not a key"));
  EXPECT_FALSE(ini.value_exists(u"engine", u""));
  EXPECT_FALSE(ini.value_exists(u"ui", u"input_mode"));
  EXPECT_EQ(ini.read_string(u"missing", u"key", u"dflt"), u"dflt");
  EXPECT_TRUE(ini.section_exists(u"UI"));
  EXPECT_FALSE(ini.section_exists(u""));  // "[ ]" and "[]" are no headers
}

TEST(IniFile, WritesChangeTheLastOccurrenceAndKeepForeignLines) {
  TkxIniFile ini(u"", kSample);
  // Only the later input_mode line is rewritten; the earlier "  Input_Mode =  1  " keeps its
  // spelling and blanks.
  ini.write_string(u"engine", u"input_mode", u"2");
  // A new key goes after the last line of its section's block, so height lands behind the comment
  // line and before the second engine header, not at the end of the file.
  ini.write_integer(u"ui", u"height", 480);
  ini.write_bool(u"new", u"on", true);
  const std::vector<std::u16string> expected = {u"; written by hand",
                                                u"[Engine]",
                                                u"  Input_Mode =  1  ",
                                                u"debug=0x1F",
                                                u"flag=true",
                                                u"[ui]",
                                                u"width=640",
                                                u"# not a key=1",
                                                u"height=480",
                                                u"[engine]",
                                                u"input_mode=2",
                                                u"extra = a = b",
                                                u"=orphan",
                                                u"[ ]",
                                                u"[]",
                                                u"[new]",
                                                u"on=1"};
  EXPECT_EQ(ini.lines(), expected);
}

TEST(IniFile, EraseSectionRemovesEveryBlockAndRewritesAtTheEnd) {
  TkxIniFile ini(u"", kSample);
  // The second engine block reaches to the end of the sample, because "[ ]" and "[]" start no
  // section. Both of them and "=orphan" are therefore erased with it.
  ini.erase_section(u"ENGINE");
  EXPECT_FALSE(ini.section_exists(u"engine"));
  ini.write_string(u"engine", u"input_mode", u"1");
  const std::vector<std::u16string> expected = {u"; written by hand", u"[ui]",     u"width=640",
                                                u"# not a key=1",     u"[engine]", u"input_mode=1"};
  EXPECT_EQ(ini.lines(), expected);
}

TEST(IniFile, LineBreaksInAValueCannotStartNewLines) {
  TkxIniFile ini;
  // Each CR and each LF turns into one blank: the CR LF after "Evil" leaves two blanks, the single
  // LF after "[log]" leaves one.
  ini.write_string(u"appearance", u"candidate_font_name", u"Evil\r\n[log]\nlog_path=/tmp/x");
  EXPECT_FALSE(ini.section_exists(u"log"));
  // Parsing the joined lines again shows that the text form, and not just the object in memory,
  // holds no [log] section.
  const TkxIniFile reread(u"", join_text(ini.lines(), u"\r\n"));
  EXPECT_FALSE(reread.section_exists(u"log"));
  EXPECT_EQ(reread.read_string(u"appearance", u"candidate_font_name", u""), u"Evil  [log] log_path=/tmp/x");
}

TEST(IniFile, FilesAreUtf8WithBomAndCrLf) {
  const TkxTempFolder folder("kx_ini_test");
  const std::string& dir = folder.path();
  const std::u16string path = u16(dir + "/a.ini");
  // A missing file is no error here: the object starts empty but keeps the path, which is where
  // save() writes below.
  TkxIniFile ini = TkxIniFile::open_utf8(path);  // missing: empty
  EXPECT_TRUE(ini.lines().empty());
  ini.write_string(u"font", u"name", u"微软雅黑");
  ASSERT_TRUE(ini.save());
  EXPECT_EQ(*read_file_bytes(dir + "/a.ini"),
            "\xEF\xBB\xBF[font]\r\nname=\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91\r\n");
  EXPECT_EQ(TkxIniFile::open_utf8(path).read_string(u"font", u"name", u""), u"微软雅黑");

  // Without a byte-order mark the file reads the same.
  ASSERT_TRUE(atomic_write_file(dir + "/b.ini", "[a]\nk=v\n"));
  EXPECT_EQ(TkxIniFile::open_utf8(u16(dir + "/b.ini")).read_string(u"a", u"k", u""), u"v");

  // Bytes that are not UTF-8 make the file unreadable.
  ASSERT_TRUE(atomic_write_file(dir + "/c.ini", "[a]\nk=\xCE\xA2\xC8\xED\n"));
  // 0xC8 opens a two-byte UTF-8 sequence, but 0xED is no continuation byte. Opening such a file
  // throws, whereas read_utf8_lines returns no value, and it does the same for a missing file.
  EXPECT_THROW(TkxIniFile::open_utf8(u16(dir + "/c.ini")), TkxIniReadError);
  EXPECT_FALSE(read_utf8_lines(u16(dir + "/c.ini")).has_value());
  EXPECT_FALSE(read_utf8_lines(u16(dir + "/none.ini")).has_value());
}

TEST(IniFile, LineHelpers) {
  EXPECT_EQ(split_ini_lines(u"a\r\nb\rc\nd"), (std::vector<std::u16string>{u"a", u"b", u"c", u"d"}));
  // A line ending closes its line and opens no further one, so two endings give "a" and one empty
  // line, not two.
  EXPECT_EQ(split_ini_lines(u"a\r\n\r\n"), (std::vector<std::u16string>{u"a", u""}));
  EXPECT_TRUE(split_ini_lines(u"").empty());
  // Blanks are dropped both outside and inside the brackets.
  EXPECT_EQ(parse_ini_section_name(u"  [ meta ]  "), u"meta");
  EXPECT_FALSE(parse_ini_section_name(u"[]").has_value());
  EXPECT_FALSE(parse_ini_section_name(u"[ ]").has_value());
  EXPECT_FALSE(parse_ini_section_name(u"[a").has_value());
  EXPECT_EQ(parse_ini_key_name(u" key = v"), u"key");
  // An empty result means that the line holds no key; comment lines, headers and lines without "="
  // all end that way. An empty value, as in "k=", still leaves a key.
  EXPECT_EQ(parse_ini_key_name(u"=v"), u"");
  EXPECT_EQ(parse_ini_key_name(u" =v"), u"");
  EXPECT_EQ(parse_ini_key_name(u";k=v"), u"");
  EXPECT_EQ(parse_ini_key_name(u"#k=v"), u"");
  EXPECT_EQ(parse_ini_key_name(u"[k]=v"), u"");
  EXPECT_EQ(parse_ini_key_name(u"novalue"), u"");
  EXPECT_EQ(parse_ini_key_name(u"k="), u"k");
}

}  // namespace
}  // namespace kx
