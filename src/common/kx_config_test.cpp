/*
 * Runs the configuration manager and its file helpers against real files in a temporary folder,
 * checking both the settings returned and the bytes left on disk. Most tests let the manager write
 * a complete default file, change one thing in it through the ini class or as raw text, and load
 * it again. Read-only loads show how values are parsed while leaving the file alone; loads that
 * own the lock also show clean-up, migration and rewriting. The lock tests hold the named mutex
 * from a second object or a forked process. A derived fixture adds an old and a new folder for
 * moving databases.
 */
#include "common/kx_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>

#include "common/kx_config_file.h"
#include "common/kx_config_keys.h"
#include "common/kx_log.h"
#include "common/kx_shortcut.h"
#include "common/kx_text.h"
#include "common/kx_virtual_keys.h"
#include "platform/kx_environment.h"
#include "platform/testing/kx_test_environment.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_named_mutex.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

using FakeEnvironment = TkxMapEnvironment;

// Collects the paths of everything below the folder, so two snapshots differ when an entry was
// added, removed or renamed, but not when only its content changed. A folder that cannot be opened
// gives an empty set.
std::set<std::string> list_tree(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
    names.insert(it->path().string());
  return names;
}

// Every test runs against its own local-app-data and run-time folders, so it
// never touches the real configuration or contends with another test.
class Config : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ + "/run");
    env_.values["LOCALAPPDATA"] = root_ + "/appdata";
    env_.values["XDG_RUNTIME_DIR"] = root_ + "/run";
    env_.values["HOME"] = root_ + "/home";
    // The code under test finds its folders through this environment, so it must be in place
    // before the first path function or manager is used.
    set_current_environment(&env_);
    path8_ = root_ + "/cfg/virelune_ime.ini";
    path_ = u16(path8_);
  }
  // Runs before the members are destroyed, so the global pointer does not outlive env_. The
  // timeout is set again because some lock tests shorten it, which would otherwise carry over to
  // the next test in the process.
  void TearDown() override {
    set_current_environment(nullptr);
    set_config_lock_timeout_ms(30000);
  }

  // The placeholder lets a comparison fail with readable text when the file does not exist.
  std::string file() const { return read_file_bytes(path8_).value_or("<missing>"); }
  void write(const std::string& bytes) {
    // The folder is made here and not in SetUp, so that a test can check that a read-only manager
    // does not create it.
    fs::create_directories(root_ + "/cfg");
    ASSERT_TRUE(atomic_write_file(path8_, bytes));
  }
  // The file as this build writes it for the default configuration.
  std::string complete_file() {
    { TkxConfigManager(path_, clmRequired).load_engine_config(); }
    // The temporary manager above is already gone here and has let go of the lock, so a test can
    // open the next manager at once.
    return file();
  }
  // Changes the file through the ini class alone. This takes no lock and runs no migration or
  // clean-up, so the next load meets the file just as it was prepared.
  void edit(const std::function<void(TkxIniFile&)>& change) {
    TkxIniFile ini = TkxIniFile::open_utf8(path_);
    change(ini);
    ASSERT_TRUE(ini.save());
  }
  TkxIniFile reread() const { return TkxIniFile::open_utf8(path_); }
  // The manager lives only for this one expression, so the lock is held for a single load and
  // calls can follow each other.
  TkxEngineConfig load(TkxConfigLockMode mode = clmRequired) {
    return TkxConfigManager(path_, mode).load_engine_config();
  }

  FakeEnvironment env_;
  // Must stay ahead of root_, which is initialised from it; members are initialised in the order
  // of their declaration.
  TkxTempFolder folder_{"kx_config_test"};
  const std::string root_ = folder_.path();
  std::string path8_;
  std::u16string path_;
};

TEST_F(Config, PathsLiveUnderTheLocalAppDataFolder) {
  const std::u16string base = u16(root_ + "/appdata/VireluneIme");
  EXPECT_EQ(app_local_data_dir(), base);
  EXPECT_EQ(default_config_path(), base + u"/virelune_ime.ini");
  EXPECT_EQ(user_data_dir(), base + u"/data");
  EXPECT_EQ(user_dict_path(), base + u"/data/user_dict.db");
  // Nothing in the test made this folder; asking for user_data_dir() above did.
  EXPECT_TRUE(directory_exists(root_ + "/appdata/VireluneIme/data"));
  // The fallback to the data folder shows here because the test program has no base_dict folder
  // with this table beside it.
  EXPECT_EQ(wubi_table_path(), base + u"/data/wubi86_table.txt");
  EXPECT_EQ(base_dictionary_path_traditional(), base + u"/data/dict_tc.db");

  const std::u16string exe = u16(root_ + "/exe");
  const std::u16string data = u16(root_ + "/d");
  // The same call is made before and after the file appears beside the program: first the data
  // folder answers, then the program's own copy. Without a program folder the data folder answers
  // again.
  EXPECT_EQ(base_dictionary_path(exe, data, u"dict_sc.db"), data + u"/dict_sc.db");
  fs::create_directories(root_ + "/exe/base_dict");
  ASSERT_TRUE(atomic_write_file(root_ + "/exe/base_dict/dict_sc.db", "x"));
  EXPECT_EQ(base_dictionary_path(exe, data, u"dict_sc.db"), exe + u"/base_dict/dict_sc.db");
  EXPECT_EQ(base_dictionary_path(u"", data, u"dict_sc.db"), data + u"/dict_sc.db");

  EXPECT_FALSE(module_dir().empty());
  EXPECT_EQ(legacy_user_dict_path(), module_dir() + u"/data/user_dict.db");
  EXPECT_EQ(legacy_dict_sc_path(), module_dir() + u"/data/dict_sc.db");
  // An empty path names the default file.
  EXPECT_EQ(TkxConfigManager(u"", clmReadOnly).config_path(), default_config_path());
}

TEST_F(Config, PathSeparatorsAreNormalised) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  // In the source each backslash is written twice, so the first path has runs of two and three of
  // them. The leading pair of a network path stays, extended-length paths keep even their inner
  // runs, a trailing slash stays, and a blank path becomes empty.
  const Case cases[] = {
      {u"C:\\Users\\\\me\\\\\\AppData\\x.log", u"C:/Users/me/AppData/x.log"},
      {u"\\\\server\\\\share\\\\\\logs\\a.log", u"//server/share/logs/a.log"},
      {u"\\\\?\\C:\\a\\\\b", u"\\\\?\\C:\\a\\\\b"},
      {u"//?/x//y", u"//?/x//y"},
      {u"  /home//me///logs/ ", u"/home/me/logs/"},
      {u"relative\\\\dir/file", u"relative/dir/file"},
      {u"", u""},
      {u"   ", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_path_separators(c.in), c.out) << u8(c.in);

  // b is taken back by "..", "." and the empty part vanish, and a, c, d and e remain.
  EXPECT_EQ(resolve_config_path(u"/a/b/../c/./d//e"), u"/a/c/d/e");
  EXPECT_EQ(resolve_config_path(u"/.."), u"/");
  // A relative path hangs off the program's folder, not the current one, so the result does not
  // depend on where the program was started.
  EXPECT_EQ(resolve_config_path(u"config\\user_dict.db"), module_dir() + u"/config/user_dict.db");
  EXPECT_EQ(resolve_config_path(u"  "), u"");
}

TEST_F(Config, MissingFileIsCreatedWithEverySectionAndNotRewrittenAfterwards) {
  const TkxEngineConfig loaded = load();
  EXPECT_EQ(loaded, default_engine_config());
  // Reads the file directly, because a second load through the manager would fill in defaults and
  // hide a missing key.
  const TkxIniFile ini = reread();
  EXPECT_EQ(ini.read_integer(u"meta", u"version", 0), 16);
  EXPECT_EQ(ini.read_integer(u"meta", u"candidate_font_size_version", 0), 2);
  EXPECT_EQ(ini.read_string(u"engine", u"pinyin_scheme", u""), u"full-pinyin");
  EXPECT_EQ(ini.read_string(u"shortcuts", u"input_mode_toggle", u""), u"Shift");
  EXPECT_EQ(ini.read_string(u"shortcuts", u"open_settings", u""), u"Ctrl+Shift+F10");
  EXPECT_EQ(ini.read_string(u"punctuation", u"ascii_symbols", u""), kx_default_ascii_symbols);
  EXPECT_EQ(ini.read_string(u"custom_phrases", u"items", u""), u"[]");
  EXPECT_EQ(ini.read_string(u"appearance", u"candidate_color_scheme", u""), u"clear-white");
  EXPECT_EQ(ini.read_integer(u"log", u"max_size_kb", 0), 1024);
  // The fallback 9 differs from the expected 1, so a missing key would show.
  EXPECT_EQ(ini.read_integer(u"log", u"level", 9), 1);
  // The file starts with the UTF-8 byte order mark and has CRLF line ends.
  EXPECT_EQ(file().substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(file().find("\r\n"), std::string::npos);

  // A file written by this build is left alone by the next locked load: a
  // comment inside [engine] would not survive a rewrite.
  edit([](TkxIniFile&) {});
  std::string text = file();
  const std::string marker = "[engine]\r\n";
  // The comment goes in as raw text right behind the section header, so it lies within the part a
  // rewrite would replace.
  text.insert(text.find(marker) + marker.size(), ";kept\r\n");
  write(text);
  EXPECT_EQ(load(), default_engine_config());
  EXPECT_EQ(file(), text);
}

TEST_F(Config, SaveAndLoadRoundTripEverySetting) {
  TkxEngineConfig c = default_engine_config();
  // The values are chosen so that none of the writer's rules changes them: mixed wubi input, which
  // would force full pinyin, is left alone, and the page, second/third and character keys do not
  // claim the same keys.
  c.input_mode = im_english;
  c.pinyin_input_scheme = pis_ziranma_shuangpin;
  c.fuzzy_pinyin_enabled = true;
  c.fuzzy_pinyin_rules.include(fpr_c_ch);
  c.fuzzy_pinyin_rules.include(fpr_in_ing);
  c.full_width_mode = true;
  c.punctuation_full_width = false;
  c.decimal_period_after_digit = false;
  c.punctuation_ascii_symbols = u"@#";
  c.auto_english = false;
  // Line breaks, a character outside the basic plane, quotes and a backslash have to survive the
  // escaping in the stored list.
  c.custom_phrases = {{u"nh", u"你好\r\n世界"}, {u"sig", u"\U0001F600 \"quoted\" \\"}};
  c.candidate_font_name = u"微软雅黑";
  c.candidate_font_size = 15;
  c.candidate_page_size = 5;
  c.candidate_vertical = true;
  c.candidate_page_key_scheme = cpks_comma_period;
  c.one_key_completion_key = ock_backtick;
  c.second_third_candidate_keys = stck_semicolon_quote;
  c.select_character_keys = sck_brackets;
  c.candidate_color_scheme = 3;
  c.input_mode_hint = false;
  c.candidate_at_input_start = false;
  c.debug_mode = true;
  c.dictionary_variant = dv_traditional;
  // A disabled shortcut keeps its key combination, stored behind the "disabled:" prefix, so it is
  // still there when enabled again.
  c.shortcuts.open_settings.disabled = true;
  // F1 plus 7 is F8, and the last flag is Alt, as the stored text below shows.
  c.shortcuts.full_width_toggle = make_shortcut(VK_F1 + 7, false, false, true);
  c.wubi_context_order = false;
  c.tab_memory = false;
  {
    TkxConfigManager m(path_, clmRequired);
    m.save_engine_config(c);
  }
  EXPECT_EQ(reread().read_string(u"shortcuts", u"open_settings", u""), u"disabled:Ctrl+Shift+F10");
  EXPECT_EQ(reread().read_string(u"shortcuts", u"full_width_toggle", u""), u"Alt+F8");
  // Compares the whole structure, so a setting that is saved but not loaded, or the reverse, shows
  // up here.
  EXPECT_EQ(load(clmReadOnly), c);
  const std::string before = file();
  EXPECT_EQ(load(), c);  // complete and current: no rewrite
  EXPECT_EQ(file(), before);
}

TEST_F(Config, WriterKeepsTheInvariants) {
  TkxEngineConfig c = default_engine_config();
  // Mixed wubi input overrides the two settings that follow: the scheme is written as full-pinyin
  // and the variant as simplified.
  c.wubi_mixed = true;
  c.pinyin_input_scheme = pis_xiaohe_shuangpin;
  c.dictionary_variant = dv_traditional;
  c.candidate_vertical = true;
  // A vertical window does not expand, so the flag is written as 0.
  c.candidate_expand_on_paging = true;
  c.candidate_page_key_scheme = cpks_shift_tab;  // conflicts with Tab completion
  // One correction leads to the next: the page keys fall back from Shift+Tab to minus-plus, and
  // the two groups that also ask for minus-plus then lose it and become none.
  c.second_third_candidate_keys = stck_minus_plus;
  c.select_character_keys = sck_minus_plus;
  // The font size goes to its upper limit of 18, while the page size of 1, below its range,
  // becomes 9. The blank font name is replaced by the default font.
  c.candidate_font_size = 40;
  c.candidate_page_size = 1;
  c.candidate_font_name = u"  ";
  // Shortcuts that were only default-constructed are written as the default set, not as empty
  // texts.
  c.shortcuts = TkxShortcutConfig{};  // never initialised
  {
    TkxConfigManager m(path_, clmRequired);
    m.save_engine_config(c);
  }
  const TkxIniFile ini = reread();
  EXPECT_EQ(ini.read_string(u"engine", u"pinyin_scheme", u""), u"full-pinyin");
  EXPECT_EQ(ini.read_string(u"dictionary", u"variant", u""), u"simplified");
  EXPECT_EQ(ini.read_string(u"appearance", u"candidate_expand_on_paging", u""), u"0");
  EXPECT_EQ(ini.read_string(u"shortcuts", u"candidate_page_keys", u""), u"minus-plus");
  EXPECT_EQ(ini.read_string(u"shortcuts", u"second_third_candidate_keys", u""), u"none");
  EXPECT_EQ(ini.read_string(u"shortcuts", u"select_character_keys", u""), u"none");
  EXPECT_EQ(ini.read_integer(u"appearance", u"candidate_font_size", 0), 18);
  EXPECT_EQ(ini.read_integer(u"appearance", u"candidate_page_size", 0), 9);
  EXPECT_EQ(ini.read_string(u"appearance", u"candidate_font_name", u""), kx_default_candidate_font_name);
  EXPECT_EQ(ini.read_string(u"shortcuts", u"input_mode_toggle", u""), u"Shift");
}

TEST_F(Config, StoredValuesAreParsedClampedAndMigrated) {
  const std::string base = complete_file();
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;  // nullptr removes the key
    std::function<void(const TkxEngineConfig&)> check;
  };
  // Each row changes one key of a complete file. The word "true" does not switch a flag on by
  // itself: punctuation_full_width ends up true and full_width_mode false, whereas the number 2
  // counts as on. An input mode outside the known values gives Chinese. An unknown colour name
  // gives scheme 0.
  const Case cases[] = {
      {u"engine", u"pinyin_scheme", u"FLYPY", [](auto& c) { EXPECT_EQ(c.pinyin_input_scheme, pis_xiaohe_shuangpin); }},
      {u"pinyin", u"fuzzy_rules", u"an-ang;;Z-ZH, foo",
       [](auto& c) { EXPECT_EQ(fuzzy_rules_to_text(c.fuzzy_pinyin_rules), u"z-zh,an-ang"); }},
      {u"punctuation", u"ascii_symbols", u"a@@#\uFF0C!",
       [](auto& c) { EXPECT_EQ(c.punctuation_ascii_symbols, u"@#!"); }},
      {u"appearance", u"candidate_color_scheme", u"PINE-INK", [](auto& c) { EXPECT_EQ(c.candidate_color_scheme, 4); }},
      {u"appearance", u"candidate_color_scheme", u"9", [](auto& c) { EXPECT_EQ(c.candidate_color_scheme, 0); }},
      {u"appearance", u"candidate_color_scheme", u"sunset", [](auto& c) { EXPECT_EQ(c.candidate_color_scheme, 0); }},
      {u"appearance", u"candidate_page_size", u"12", [](auto& c) { EXPECT_EQ(c.candidate_page_size, 9); }},
      {u"appearance", u"candidate_page_size", u"2", [](auto& c) { EXPECT_EQ(c.candidate_page_size, 9); }},
      {u"appearance", u"candidate_page_size", u"5", [](auto& c) { EXPECT_EQ(c.candidate_page_size, 5); }},
      {u"appearance", u"candidate_font_size", u"3", [](auto& c) { EXPECT_EQ(c.candidate_font_size, 7); }},
      {u"appearance", u"candidate_font_size", u"0x10", [](auto& c) { EXPECT_EQ(c.candidate_font_size, 16); }},
      {u"appearance", u"candidate_font_name", u"Fancy?Font",
       [](auto& c) { EXPECT_EQ(c.candidate_font_name, kx_default_candidate_font_name); }},
      {u"appearance", u"candidate_font_name", u"微软雅黑",
       [](auto& c) { EXPECT_EQ(c.candidate_font_name, u"微软雅黑"); }},
      {u"appearance", u"candidate_font_name", u"  Consolas  ",
       [](auto& c) { EXPECT_EQ(c.candidate_font_name, u"Consolas"); }},
      {u"appearance", u"candidate_vertical", u"1", [](auto& c) { EXPECT_TRUE(c.candidate_vertical); }},
      {u"appearance", u"candidate_expand_on_paging", u"1", [](auto& c) { EXPECT_TRUE(c.candidate_expand_on_paging); }},
      {u"engine", u"punctuation_full_width", u"true", [](auto& c) { EXPECT_TRUE(c.punctuation_full_width); }},
      {u"engine", u"full_width_mode", u"true", [](auto& c) { EXPECT_FALSE(c.full_width_mode); }},
      {u"engine", u"full_width_mode", u"2", [](auto& c) { EXPECT_TRUE(c.full_width_mode); }},
      {u"engine", u"input_mode", u"2", [](auto& c) { EXPECT_EQ(c.input_mode, im_chinese); }},
      {u"engine", u"input_mode", u"1", [](auto& c) { EXPECT_EQ(c.input_mode, im_english); }},
      {u"engine", u"debug", u"5", [](auto& c) { EXPECT_TRUE(c.debug_mode); }},
      {u"dictionary", u"variant", u"TC", [](auto& c) { EXPECT_EQ(c.dictionary_variant, dv_traditional); }},
      {u"custom_phrases", u"items", u"[[\"a1\",\"x\"]]", [](auto& c) { EXPECT_TRUE(c.custom_phrases.empty()); }},
      {u"custom_phrases", u"items", u"[[\" NH \",\"\\u4f60\\u597d\"]]",
       [](auto& c) {
         EXPECT_EQ(c.custom_phrases, (std::vector<TkxCustomPhrase>{{u"nh", u"你好"}}));
       }},
      {u"shortcuts", u"second_third_candidate_keys", u"minus-plus",
       [](auto& c) { EXPECT_EQ(c.second_third_candidate_keys, stck_none); }},  // taken by the page keys
      {u"shortcuts", u"candidate_page_keys", u"shift-tab",
       [](auto& c) { EXPECT_EQ(c.candidate_page_key_scheme, cpks_minus_plus); }},
  };
  for (const Case& c : cases) {
    // Starting from the same file each time keeps one row's change from affecting the next.
    write(base);
    edit([&](TkxIniFile& ini) { ini.write_string(c.section, c.key, c.value); });
    SCOPED_TRACE(u8(std::u16string(c.section) + u"." + c.key + u"=" + c.value));
    // A read-only load shows the corrected value in memory alone, without a rewrite of the file
    // playing a part.
    c.check(load(clmReadOnly));
  }
}

TEST_F(Config, AVerticalWindowNeverExpands) {
  complete_file();
  // Both flags are stored as on, which the writer itself would not do; the loader has to settle
  // the conflict as well.
  edit([](TkxIniFile& ini) {
    ini.write_string(u"appearance", u"candidate_vertical", u"1");
    ini.write_string(u"appearance", u"candidate_expand_on_paging", u"1");
  });
  EXPECT_FALSE(load(clmReadOnly).candidate_expand_on_paging);
}

TEST_F(Config, NonCanonicalPinyinSchemeIsRewritten) {
  complete_file();
  // An alias is understood, but a load with the lock replaces it by the canonical name.
  edit([](TkxIniFile& ini) { ini.write_string(u"engine", u"pinyin_scheme", u"FLYPY"); });
  EXPECT_EQ(load().pinyin_input_scheme, pis_xiaohe_shuangpin);
  EXPECT_EQ(reread().read_string(u"engine", u"pinyin_scheme", u""), u"xiaohe-shuangpin");

  // Letter case alone does not force a rewrite.
  edit([](TkxIniFile& ini) { ini.write_string(u"engine", u"pinyin_scheme", u"XIAOHE-SHUANGPIN"); });
  // Taken after the edit, so that a difference could only come from the load.
  const std::string before = file();
  load();
  EXPECT_EQ(file(), before);
}

TEST_F(Config, FontNameMigrationDependsOnTheFileVersion) {
  complete_file();
  // With the current file version a Chinese font name is kept. With version 10 the same name gives
  // way to the default, while the ASCII name Consolas is kept. The loads are read-only, so version
  // 10 is still in the file for the last check.
  edit([](TkxIniFile& ini) { ini.write_string(u"appearance", u"candidate_font_name", u"宋体楷体"); });
  EXPECT_EQ(load(clmReadOnly).candidate_font_name, u"宋体楷体");
  edit([](TkxIniFile& ini) { ini.write_integer(u"meta", u"version", 10); });
  EXPECT_EQ(load(clmReadOnly).candidate_font_name, kx_default_candidate_font_name);
  edit([](TkxIniFile& ini) { ini.write_string(u"appearance", u"candidate_font_name", u"Consolas"); });
  EXPECT_EQ(load(clmReadOnly).candidate_font_name, u"Consolas");
}

TEST_F(Config, LegacyFontNameReaderFallsBackToTheLegacyCodePage) {
  fs::create_directories(root_ + "/cfg");
  // "微软雅黑" in GBK: not valid UTF-8.
  ASSERT_TRUE(atomic_write_file(root_ + "/cfg/old.ini",
                                "[appearance]\r\ncandidate_font_name=\xCE\xA2\xC8\xED\xD1\xC5\xBA\xDA\r\n"));
  // The bytes CE A2 would be a valid UTF-8 pair, but C8 needs a following byte from 80 to BF and
  // gets ED, so the whole file is read as GBK. The section is asked for with a capital letter and
  // still found.
  EXPECT_EQ(read_legacy_ini_string(u16(root_ + "/cfg/old.ini"), u"Appearance", u"candidate_font_name"), u"微软雅黑");
  // The other branch: a byte order mark, plain LF line ends and blanks around the value, none of
  // which may appear in the result.
  ASSERT_TRUE(atomic_write_file(root_ + "/cfg/new.ini", "\xEF\xBB\xBF[appearance]\ncandidate_font_name= 微软雅黑 \n"));
  EXPECT_EQ(read_legacy_ini_string(u16(root_ + "/cfg/new.ini"), u"appearance", u"candidate_font_name"), u"微软雅黑");
  EXPECT_EQ(read_legacy_ini_string(u16(root_ + "/cfg/none.ini"), u"appearance", u"candidate_font_name"), u"");
}

TEST_F(Config, FontSizeMigrationRunsOnce) {
  struct Case {
    const char16_t* stored;
    std::int32_t loaded;
  };
  const std::string base = complete_file();
  // A size from marker version 1 grows by one and is then limited: 12 gives 13, 18 stays 18. The
  // largest 32-bit number must give 18 without wrapping round to a negative number. With no stored
  // size the default 12 comes out, not 13.
  for (const Case& c : {Case{u"12", 13}, {u"18", 18}, {u"6", 7}, {u"2147483647", 18}, {nullptr, 12}}) {
    write(base);
    edit([&](TkxIniFile& ini) {
      ini.write_integer(u"meta", u"candidate_font_size_version", 1);
      if (c.stored) {
        ini.write_string(u"appearance", u"candidate_font_size", c.stored);
      } else {
        // Drops the whole section to stand for a file in which no size was ever stored.
        ini.erase_section(u"appearance");
      }
    });
    // The read-only load migrates in memory only, so the next load still starts from the version 1
    // file.
    EXPECT_EQ(load(clmReadOnly).candidate_font_size, c.loaded);
    EXPECT_EQ(load().candidate_font_size, c.loaded);  // migrates and writes version 2
    EXPECT_EQ(reread().read_integer(u"meta", u"candidate_font_size_version", 0), 2);
    // If the marker had not been written along with the size, 13 would grow to 14 here.
    EXPECT_EQ(load().candidate_font_size, c.loaded);  // not again
  }
}

TEST_F(Config, OlderVersionIsRewrittenOnce) {
  complete_file();
  // All keys are present, so the lower version number alone must cause the rewrite.
  edit([](TkxIniFile& ini) { ini.write_integer(u"meta", u"version", 15); });
  load();
  EXPECT_EQ(reread().read_integer(u"meta", u"version", 0), 16);
  EXPECT_EQ(reread().read_integer(u"meta", u"candidate_font_size_version", 0), 2);
  // The second load must leave these bytes alone, or each start of the program would write the
  // file again.
  const std::string after = file();
  load();
  EXPECT_EQ(file(), after);
}

TEST_F(Config, RewriteIsForcedByMissingRetiredAndLegacyKeys) {
  const std::string base = complete_file();
  struct Case {
    const char16_t* section;
    const char16_t* key;
    bool remove;
    bool rewrite;
  };
  // The rows fall into three groups: required keys whose absence forces a rewrite, retired keys
  // whose presence forces one, and optional keys that may be missing without any effect.
  const Case cases[] = {
      {u"engine", u"input_mode", true, true},
      {u"pinyin", u"fuzzy_rules", true, true},
      {u"appearance", u"candidate_color_scheme", true, true},
      {u"engine", u"debug", true, true},
      {u"dictionary", u"variant", true, true},
      {u"shortcuts", u"one_key_completion_key", true, true},
      {u"shortcuts", u"full_width_toggle", true, true},
      {u"engine", u"max_candidates", false, true},
      {u"engine", u"suppress_nonlexicon_complete_long_candidates", false, true},
      {u"dictionary", u"db_path", false, true},
      {u"shortcuts", u"second_third_candidate_keys", true, false},
      {u"shortcuts", u"select_character_keys", true, false},
      {u"engine", u"tab_memory", true, false},
      {u"appearance", u"input_mode_hint", true, false},
      {u"input", u"auto_english", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(std::u16string(c.section) + u"." + c.key));
    write(base);
    if (c.remove) {
      // Every key name occurs once in the file this build writes.
      std::string text = base;
      // The leading line end and the trailing equals sign make the search match the whole key
      // name, not a longer name that contains it.
      const std::string line = "\r\n" + u8(c.key) + "=";
      const std::size_t at = text.find(line);
      ASSERT_NE(at, std::string::npos);
      // Cuts from the line end before the key up to the one behind its value. The search starts at
      // + 2 to step over the first CRLF, so the neighbouring lines stay separated by exactly one.
      text.erase(at, text.find("\r\n", at + 2) - at);
      write(text);
    } else {
      edit([&](TkxIniFile& ini) { ini.write_string(c.section, c.key, u"1"); });
    }
    // Confirms that the preparation did what the row says before the load is judged by it.
    ASSERT_EQ(reread().value_exists(c.section, c.key), !c.remove);
    const std::string before = file();
    load();
    EXPECT_EQ(file() != before, c.rewrite);
    if (c.rewrite && !c.remove) {
      EXPECT_FALSE(reread().value_exists(c.section, c.key));  // retired keys go
    }
  }
}

TEST_F(Config, DuplicateKeysKeepTheLastLine) {
  complete_file();
  // Adds the key a second time under a header in different letter case, with blanks round the
  // equals sign; both spellings have to count as the same key.
  write(file() + "[ENGINE]\r\nInput_Mode = 1\r\n");
  EXPECT_EQ(load().input_mode, im_english);
  std::size_t count = 0;
  // Counts in the raw lines, because a normal read returns one value and would not show a leftover
  // duplicate.
  for (const auto& line : reread().lines())
    if (same_text_ascii_ci(parse_ini_key_name(line), u"input_mode")) ++count;
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(reread().read_integer(u"engine", u"input_mode", 0), 1);
}

TEST_F(Config, DuplicateCleanUpDropsEarlierLinesOnly) {
  write("; c\r\n[a]\r\nk=1\r\n[B]\r\nk=2\r\n[A]\r\nK = 3\r\nother\r\n# k=9\r\n#k=9\r\n[b]\r\nj=4\r\n");
  EXPECT_TRUE(remove_duplicate_ini_keys(path_));
  // Only k=1 disappears, since K = 3 further down has the same section and key. k=2 belongs to
  // section b, the lines starting with a hash sign stay although they look alike, and an emptied
  // section keeps its header. The rewrite also puts the byte order mark in front.
  EXPECT_EQ(file(), "\xEF\xBB\xBF; c\r\n[a]\r\n[B]\r\nk=2\r\n[A]\r\nK = 3\r\nother\r\n# k=9\r\n#k=9\r\n[b]\r\nj=4\r\n");
  // After one pass there is no repeat left, so the second call reports no change.
  EXPECT_FALSE(remove_duplicate_ini_keys(path_));
  EXPECT_FALSE(remove_duplicate_ini_keys(u16(root_ + "/none.ini")));
  write("[a]\nk=\xFF\nk=2\n");  // not UTF-8: left alone
  EXPECT_FALSE(remove_duplicate_ini_keys(path_));
}

TEST_F(Config, WubiMixedForcesFullPinyinAndSimplified) {
  complete_file();
  edit([](TkxIniFile& ini) {
    ini.write_string(u"engine", u"wubi_mixed", u"1");
    ini.write_string(u"engine", u"pinyin_scheme", u"xiaohe-shuangpin");
    ini.write_string(u"dictionary", u"variant", u"traditional");
  });
  // The conflicting values are still in the file; the loader corrects them in memory.
  const TkxEngineConfig c = load(clmReadOnly);
  EXPECT_EQ(c.pinyin_input_scheme, pis_full_pinyin);
  EXPECT_EQ(c.dictionary_variant, dv_simplified);

  // This manager stays alive while edit changes the file behind its back. The second save gives a
  // different result, which shows that the wubi flag is read from the file at each save and not
  // remembered.
  TkxConfigManager m(path_, clmRequired);
  m.save_dictionary_variant_config(dv_traditional);
  EXPECT_EQ(reread().read_string(u"dictionary", u"variant", u""), u"simplified");
  edit([](TkxIniFile& ini) { ini.write_string(u"engine", u"wubi_mixed", u"0"); });
  m.save_dictionary_variant_config(dv_traditional);
  EXPECT_EQ(reread().read_string(u"dictionary", u"variant", u""), u"traditional");
}

TEST_F(Config, StateSaveRewritesOnlyTheEngineSection) {
  complete_file();
  edit([](TkxIniFile& ini) {
    // Prepares one value of each kind: an alias that should become canonical, flags that should
    // survive, a retired key that should go, an unknown section, and a setting from another
    // section.
    ini.write_string(u"engine", u"pinyin_scheme", u"zrm");
    ini.write_string(u"engine", u"debug", u"1");
    ini.write_string(u"engine", u"wubi_context_order", u"0");
    ini.write_string(u"engine", u"max_candidates", u"7");
    ini.write_string(u"ui", u"width", u"640");
    ini.write_string(u"appearance", u"candidate_page_size", u"6");
  });
  {
    TkxConfigManager m(path_, clmBestEffort);
    // Without the lock the save would do nothing, and the checks below would fail for a misleading
    // reason.
    ASSERT_TRUE(m.config_mutex_owned());
    m.save_engine_state_config(im_english, true, false);
  }
  const TkxIniFile ini = reread();
  EXPECT_EQ(ini.read_string(u"engine", u"input_mode", u""), u"1");
  EXPECT_EQ(ini.read_string(u"engine", u"full_width_mode", u""), u"1");
  EXPECT_EQ(ini.read_string(u"engine", u"punctuation_full_width", u""), u"0");
  // The state save is given just three values, so the rest of [engine] must have been read from
  // the file first. In passing, the alias zrm becomes the canonical name and the retired key is
  // dropped.
  EXPECT_EQ(ini.read_string(u"engine", u"pinyin_scheme", u""), u"ziranma-shuangpin");
  EXPECT_EQ(ini.read_string(u"engine", u"debug", u""), u"1");
  EXPECT_EQ(ini.read_string(u"engine", u"wubi_context_order", u""), u"0");
  EXPECT_EQ(ini.read_string(u"engine", u"tab_memory", u""), u"1");
  EXPECT_FALSE(ini.value_exists(u"engine", u"max_candidates"));
  // Sections other than [engine] keep their content, including one the program does not know.
  EXPECT_EQ(ini.read_string(u"ui", u"width", u""), u"640");
  EXPECT_EQ(ini.read_string(u"appearance", u"candidate_page_size", u""), u"6");
  const TkxEngineConfig c = load(clmReadOnly);
  EXPECT_EQ(c.input_mode, im_english);
  EXPECT_TRUE(c.full_width_mode);
  EXPECT_FALSE(c.punctuation_full_width);
}

TEST_F(Config, ShortcutsFallBackToTheirDefaults) {
  const std::string base = complete_file();
  // Two enabled equal shortcuts: all five return to the defaults, and the file is rewritten.
  edit([](TkxIniFile& ini) {
    // Shift+Space collides with the full-width toggle, which still has its default. That resets
    // the whole set, including the valid Ctrl+F9 below.
    ini.write_string(u"shortcuts", u"input_mode_toggle", u"Shift+Space");
    ini.write_string(u"shortcuts", u"punctuation_toggle", u"Ctrl+F9");
    ini.write_string(u"shortcuts", u"dictionary_variant_toggle", u"disabled:Alt+F1");
  });
  TkxEngineConfig c = load();
  TkxShortcutConfig expected = default_shortcut_config();
  // The reset brings back the key combination but keeps the disabled flag, so the user's choice to
  // switch an action off is not lost.
  expected.dictionary_variant_toggle.disabled = true;
  EXPECT_EQ(c.shortcuts, expected);
  EXPECT_EQ(reread().read_string(u"shortcuts", u"input_mode_toggle", u""), u"Shift");
  EXPECT_EQ(reread().read_string(u"shortcuts", u"punctuation_toggle", u""), u"Ctrl+.");
  EXPECT_EQ(reread().read_string(u"shortcuts", u"dictionary_variant_toggle", u""), u"disabled:Ctrl+Shift+T");

  // A text that does not parse gives that action's default alone.
  write(base);
  edit([](TkxIniFile& ini) {
    // Hyper is no known key. Unlike a collision, this affects one action only, and Ctrl+F9 for
    // punctuation is kept.
    ini.write_string(u"shortcuts", u"open_settings", u"Ctrl+Hyper");
    ini.write_string(u"shortcuts", u"punctuation_toggle", u"Ctrl+F9");
  });
  c = load();
  // The shortcut numbers follow the order of the actions: 4 is open_settings, and 3, used below,
  // is the full-width toggle.
  EXPECT_EQ(c.shortcuts.open_settings, default_shortcut(4));
  EXPECT_EQ(c.shortcuts.punctuation_toggle, make_shortcut(VK_F1 + 8, false, true, false));
  EXPECT_EQ(reread().read_string(u"shortcuts", u"open_settings", u""), u"Ctrl+Shift+F10");

  // An empty value (a key with no name was stored) reads back as the default.
  write(base);
  edit([](TkxIniFile& ini) { ini.write_string(u"shortcuts", u"full_width_toggle", u""); });
  EXPECT_EQ(load(clmReadOnly).shortcuts.full_width_toggle, default_shortcut(3));
}

TEST_F(Config, ReadOnlyManagerNeverTouchesTheFile) {
  // Missing file: nothing is created.
  {
    TkxConfigManager m(path_, clmReadOnly);
    EXPECT_FALSE(m.config_mutex_owned());
    EXPECT_EQ(m.load_engine_config(), default_engine_config());
    m.load_log_config();
    // The four saves must return quietly without writing, as a read-only manager does not hold the
    // lock.
    m.save_engine_config(default_engine_config());
    m.save_engine_state_config(im_english, true, true);
    m.save_dictionary_variant_config(dv_traditional);
    m.save_log_config(default_log_config());
  }
  // Not even the folder may appear, as creating it would already be a change on disk.
  EXPECT_FALSE(fs::exists(root_ + "/cfg"));

  // Outdated file with duplicates: left byte for byte.
  write(
      "[meta]\r\nversion=3\r\n[engine]\r\npinyin_scheme=FLYPY\r\npinyin_scheme=mspy\r\n[dictionary]\r\nuser_db_path=" +
      root_ + "/old/user_dict.db\r\n");
  fs::create_directories(root_ + "/old");
  ASSERT_TRUE(atomic_write_file(root_ + "/old/user_dict.db", "db"));
  const std::string before = file();
  // The file names an existing legacy dictionary, so this snapshot would reveal it being moved, or
  // the settings file being set aside.
  const auto tree = list_tree(root_);
  // The duplicate is still in the file, yet the last line wins, so the read-only result agrees
  // with what the clean-up would leave.
  EXPECT_EQ(load(clmReadOnly).pinyin_input_scheme, pis_microsoft_shuangpin);
  EXPECT_EQ(file(), before);
  EXPECT_EQ(list_tree(root_), tree);

  // Unreadable file: defaults, and the file stays where it is.
  write("[engine]\r\ninput_mode=\xC0\x80\r\n");
  const std::string bad = file();
  // The bytes C0 80 are an overlong form that UTF-8 does not allow, so the file as a whole is
  // rejected and no value in it counts.
  EXPECT_EQ(load(clmReadOnly), default_engine_config());
  EXPECT_EQ(file(), bad);
}

TEST_F(Config, CorruptFileIsQuarantinedByTheLockOwner) {
  const std::string bad = "[engine]\r\ninput_mode=1\r\nfont=\xCE\xA2\xC8\xED\r\n";
  write(bad);
  // The readable input_mode=1 is not rescued: one invalid byte sequence makes the whole file
  // unreadable, and the defaults apply.
  EXPECT_EQ(load(), default_engine_config());
  std::vector<std::string> aside;
  for (const auto& e : fs::directory_iterator(root_ + "/cfg")) {
    const std::string name = e.path().filename().string();
    if (name != "virelune_ime.ini") aside.push_back(name);
  }
  ASSERT_EQ(aside.size(), 1u);
  // The braces belong to the GUID text, and its hexadecimal digits are upper case.
  EXPECT_TRUE(std::regex_match(
      aside[0],
      std::regex(R"(virelune_ime\.ini\.invalid\.\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")))
      << aside[0];
  // The bytes set aside are the original ones, so their content can still be recovered by hand.
  EXPECT_EQ(read_file_bytes(root_ + "/cfg/" + aside[0]).value_or(""), bad);
  EXPECT_EQ(reread().read_integer(u"meta", u"version", 0), 16);  // a fresh file in its place

  const auto tree = list_tree(root_);
  quarantine_invalid_ini(u16(root_ + "/cfg/none.ini"));  // nothing to set aside
  EXPECT_EQ(list_tree(root_), tree);
}

// A settings file far larger than settings take (another program's or a
// fault's) is read without delay, taken for an unreadable file and set
// aside by the lock owner; a FIFO at its name blocks nobody and is replaced.
TEST_F(Config, AHugeFileIsSetAsideAtOnceAndAFifoBlocksNobody) {
  struct TkxPlantedSettings {
    const char* name;
    std::function<void(const std::string&)> plant;
    bool set_aside;
  };
  const TkxPlantedSettings cases[] = {
      {"huge file",
       [](const std::string& at) {
         // The loop below adds lines until the text is longer than the limit. Each key contains
         // the current length and so occurs once, which keeps the clean-up of duplicates out of
         // the picture.
         std::string text = "[engine]\r\ninput_mode=1\r\n";
         while (text.size() <= kx_ini_max_bytes) text += "k" + std::to_string(text.size()) + "=v\r\n";
         ASSERT_TRUE(atomic_write_file(at, text));
       },
       true},
      {"fifo", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, false},
  };
  for (const TkxPlantedSettings& each : cases) {
    SCOPED_TRACE(each.name);
    fs::remove_all(root_ + "/cfg");
    fs::create_directories(root_ + "/cfg");
    each.plant(path8_);
    // The read-only load comes first and must leave the planted entry in place, because the load
    // with the lock has to find it again. For the FIFO, a plain blocking open without a writer
    // would hang here.
    EXPECT_EQ(load(clmReadOnly), default_engine_config());
    EXPECT_EQ(load(), default_engine_config());
    std::size_t aside = 0;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    for (const auto& e : fs::directory_iterator(root_ + "/cfg"))
      if (e.path().filename().string().rfind("virelune_ime.ini.invalid.", 0) == 0) ++aside;
    // The huge file is kept under its new name. The FIFO has no content worth keeping and is
    // replaced without a set-aside copy.
    EXPECT_EQ(aside, each.set_aside ? 1u : 0u);
    EXPECT_EQ(reread().read_integer(u"meta", u"version", 0), 16);  // a fresh file in its place
  }
}

// A settings file the user links from elsewhere stays a link: the writer
// writes the file behind it, as an editor does.
TEST_F(Config, ALinkedFileStaysALinkAndTheFileBehindItIsWritten) {
  fs::create_directories(root_ + "/cfg");
  fs::create_directories(root_ + "/dotfiles");
  const std::string target = root_ + "/dotfiles/virelune_ime.ini";
  // The file holds one setting only, so the load finds it incomplete and has to write it.
  ASSERT_TRUE(atomic_write_file(target, "[appearance]\r\ncandidate_page_size=7\r\n"));
  fs::create_symlink(target, path8_);
  EXPECT_EQ(load().candidate_page_size, 7);  // the file is completed and rewritten
  // Renaming a new file over this path would replace the link by a regular file and cut the tie to
  // the user's own copy.
  EXPECT_TRUE(fs::is_symlink(path8_));
  // Reads the target by its own path, so the result does not depend on the link.
  const std::string written = read_file_bytes(target).value_or("");
  EXPECT_NE(written.find("[meta]"), std::string::npos) << written;
  EXPECT_NE(written.find("candidate_page_size=7"), std::string::npos) << written;
  EXPECT_EQ(load(clmReadOnly).candidate_page_size, 7);
}

TEST_F(Config, LogSection) {
  {
    TkxConfigManager m(path_, clmRequired);
    EXPECT_EQ(m.load_log_config(), default_log_config());
  }
  EXPECT_TRUE(reread().section_exists(u"log"));  // defaults saved for a missing file
  struct Case {
    const char16_t* key;
    const char16_t* value;
    std::function<void(const TkxLogConfig&)> check;
  };
  // A level outside 0 to 3, as 7 and -1 are here, gives info. The size is passed through without a
  // limit, even when negative. A log path is normalised, and an empty one gives the default path.
  const Case cases[] = {
      {u"level", u"7", [](auto& c) { EXPECT_EQ(c.level, ll_info); }},
      {u"level", u"0", [](auto& c) { EXPECT_EQ(c.level, ll_debug); }},
      {u"level", u"3", [](auto& c) { EXPECT_EQ(c.level, ll_error); }},
      {u"level", u"-1", [](auto& c) { EXPECT_EQ(c.level, ll_info); }},
      {u"enabled", u"1", [](auto& c) { EXPECT_TRUE(c.enabled); }},
      {u"max_size_kb", u"-5", [](auto& c) { EXPECT_EQ(c.max_size_kb, -5); }},
      {u"log_path", u"/var//log\\\\ime.log", [](auto& c) { EXPECT_EQ(c.log_path, u"/var/log/ime.log"); }},
      {u"log_path", u"", [](auto& c) { EXPECT_EQ(c.log_path, default_log_path()); }},
  };
  for (const Case& c : cases) {
    // The changes add up in one file, which does no harm because each check looks only at the key
    // of its own row.
    edit([&](TkxIniFile& ini) { ini.write_string(u"log", c.key, c.value); });
    SCOPED_TRACE(u8(c.key));
    c.check(TkxConfigManager(path_, clmReadOnly).load_log_config());
  }
  TkxLogConfig log{true, ll_warn, 64, u"/tmp//x\\y.log"};
  {
    TkxConfigManager m(path_, clmRequired);
    m.save_log_config(log);
  }
  EXPECT_EQ(reread().read_string(u"log", u"log_path", u""), u"/tmp/x/y.log");
  // Saving normalises the path, so the expected value has to be changed to the stored form before
  // the comparison.
  log.log_path = u"/tmp/x/y.log";
  EXPECT_EQ(TkxConfigManager(path_, clmReadOnly).load_log_config(), log);
}

TEST_F(Config, LockModesWithinOneProcess) {
  // A second mutex object in the same process counts as another holder, so contention can be
  // tested without a second process.
  TkxNamedMutex other(kx_config_mutex_name);
  ASSERT_TRUE(other.try_acquire());

  // Keeps the wait short; the constructor below is expected to use up the whole timeout before it
  // throws.
  set_config_lock_timeout_ms(150);
  try {
    TkxConfigManager m(path_, clmRequired);
    ADD_FAILURE() << "a held lock must make clmRequired fail";
  } catch (const TkxConfigLockError& e) {
    EXPECT_STREQ(e.what(), "Timed out waiting for the Virelune IME configuration lock");
  }
  {
    TkxConfigManager best(path_, clmBestEffort);
    // Best effort goes on without the lock: loading gives the defaults, and the saves below write
    // nothing, so no file may appear.
    EXPECT_FALSE(best.config_mutex_owned());
    EXPECT_EQ(best.load_engine_config(), default_engine_config());
    best.save_engine_config(default_engine_config());
    best.save_engine_state_config(im_english, false, false);
    EXPECT_FALSE(fs::exists(path8_));
    TkxConfigManager ro(path_, clmReadOnly);
    EXPECT_FALSE(ro.config_mutex_owned());
  }

  other.release();
  {
    TkxConfigManager owner(path_, clmBestEffort);
    EXPECT_TRUE(owner.config_mutex_owned());
    // The lock belongs to the manager as an object, not to single calls, so it stays taken between
    // its loads and saves.
    EXPECT_FALSE(other.try_acquire());  // held for the manager's lifetime
    // A read-only manager reads alongside the owner.
    owner.save_engine_state_config(im_english, false, true);
    EXPECT_EQ(TkxConfigManager(path_, clmReadOnly).load_engine_config().input_mode, im_english);
  }
  // Succeeds only if the destructor of the manager released the lock at the end of the block.
  EXPECT_TRUE(other.try_acquire());  // released with the manager
}

TEST_F(Config, LockContendedByAnotherProcess) {
  // Two pipes put the processes in step: the child writes a byte once it holds the lock, and the
  // parent writes one when the child may let go.
  int to_parent[2], to_child[2];
  ASSERT_EQ(pipe(to_parent), 0);
  ASSERT_EQ(pipe(to_child), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TkxNamedMutex m(kx_config_mutex_name);
    // The child leaves through _exit so that it does not run the clean-up it inherited, such as
    // deleting the temporary folder. The codes 2, 3 and 4 tell which step failed.
    if (!m.try_acquire()) _exit(2);
    char c = 'L';
    if (::write(to_parent[1], &c, 1) != 1) _exit(3);
    if (read(to_child[0], &c, 1) != 1) _exit(4);
    // Keeps the lock for another 300 ms after the signal, so that the parent's last manager really
    // has to wait for it.
    usleep(300 * 1000);
    m.release();
    _exit(0);
  }
  char c = 0;
  // Blocks until the child has the lock; without this the parent could get there first.
  ASSERT_EQ(read(to_parent[0], &c, 1), 1);
  {
    TkxConfigManager best(path_, clmBestEffort);
    EXPECT_FALSE(best.config_mutex_owned());
    best.load_engine_config();
    EXPECT_FALSE(fs::exists(path8_));
  }
  // The child is still waiting for its signal, so the lock cannot come free during these 100 ms
  // and the timeout is certain.
  set_config_lock_timeout_ms(100);
  EXPECT_THROW(TkxConfigManager(path_, clmRequired), TkxConfigLockError);
  // Has to be well above the child's 300 ms, and must be set before the child is told to go on.
  set_config_lock_timeout_ms(30000);
  ASSERT_EQ(::write(to_child[1], "G", 1), 1);
  {
    // Waits until the other process lets go, then owns the lock.
    TkxConfigManager required(path_, clmRequired);
    EXPECT_TRUE(required.config_mutex_owned());
    required.load_engine_config();
    EXPECT_TRUE(fs::exists(path8_));
  }
  int status = 0;
  // Collects the child and its exit code, so that a failure on the child's side fails the test as
  // well.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]}) close(fd);
}

TEST_F(Config, LockLeftByADeadProcessIsTaken) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Made with new and ended by _exit, so no destructor runs that could release the lock in an
    // orderly way.
    auto* m = new TkxNamedMutex(kx_config_mutex_name);  // never released: the process dies holding it
    _exit(m->try_acquire() ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // One second is ample for a lock whose holder is gone, and limits the wait if the lock were
  // still taken.
  set_config_lock_timeout_ms(1000);
  TkxConfigManager m(path_, clmRequired);
  EXPECT_TRUE(m.config_mutex_owned());
}

// Adds a folder for legacy files and a folder for their new place. The new folder is not created
// by these helpers, so a first migration also has to make the missing parent folder. It inherits
// the separate environment, so the moves stay within the temporary folder.
class LegacyMigration : public Config {
 protected:
  std::string legacy(const std::string& name, const std::string& bytes) {
    fs::create_directories(root_ + "/old");
    const std::string p = root_ + "/old/" + name;
    // A non-fatal check, because the fatal ones return without a value and do not compile in a
    // function that returns a string.
    EXPECT_TRUE(atomic_write_file(p, bytes));
    return p;
  }
  std::string target(const std::string& name) const { return root_ + "/new/" + name; }
  std::optional<std::string> bytes(const std::string& p) const { return read_file_bytes(p); }
};

TEST_F(LegacyMigration, MovesOrCopiesWithoutOverwriting) {
  const std::string db = legacy("user_dict.db", "old");
  migrate_legacy_file(u16(db), u16(target("user_dict.db")), true);
  EXPECT_EQ(bytes(target("user_dict.db")), "old");
  EXPECT_FALSE(file_exists(db));

  // A copy already at the target is never overwritten.
  legacy("user_dict.db", "older");
  migrate_legacy_file(u16(db), u16(target("user_dict.db")), true);
  EXPECT_EQ(bytes(target("user_dict.db")), "old");
  EXPECT_EQ(bytes(db), "older");

  const std::string sc = legacy("dict_sc.db", "base");
  // Blanks around the path are trimmed before use, and the false at the end asks for a copy.
  migrate_legacy_file(u16("  " + sc + " "), u16(target("dict_sc.db")), false);
  EXPECT_EQ(bytes(target("dict_sc.db")), "base");
  EXPECT_EQ(bytes(sc), "base");  // copied, not moved

  // Equal paths ignoring ASCII case, empty paths and missing sources do nothing.
  const std::string upper = legacy("CASE.db", "c");
  // The file case.db does not exist on a case-sensitive file system, so the comparison of the two
  // names must be what stops the move.
  migrate_legacy_file(u16(upper), u16(root_ + "/old/case.db"), true);
  EXPECT_FALSE(file_exists(root_ + "/old/case.db"));
  EXPECT_TRUE(file_exists(upper));
  migrate_legacy_file(u"", u16(target("x.db")), true);
  // Neither call may leave anything behind, although both name a usable target.
  migrate_legacy_file(u16(root_ + "/old/missing.db"), u16(target("x.db")), true);
  EXPECT_FALSE(file_exists(target("x.db")));
}

TEST_F(LegacyMigration, CompanionFilesGoWithTheDatabase) {
  const std::string db = legacy("user_dict.db", "main");
  legacy("user_dict.db-wal", "log");
  legacy("user_dict.db-shm", "index");
  migrate_legacy_file(u16(db), u16(target("user_dict.db")), true);
  EXPECT_EQ(bytes(target("user_dict.db")), "main");
  EXPECT_EQ(bytes(target("user_dict.db-wal")), "log");
  EXPECT_EQ(bytes(target("user_dict.db-shm")), "index");
  // After a move no companion stays behind, where a new database of the same name could pick it
  // up.
  EXPECT_FALSE(file_exists(db + "-wal"));
  EXPECT_FALSE(file_exists(db + "-shm"));

  // A shared-memory index already at the target stays; the log still moves.
  const std::string db2 = legacy("two.db", "main2");
  legacy("two.db-wal", "log2");
  legacy("two.db-shm", "index2");
  fs::create_directories(root_ + "/new");
  ASSERT_TRUE(atomic_write_file(target("two.db-shm"), "stale"));
  migrate_legacy_file(u16(db2), u16(target("two.db")), true);
  EXPECT_EQ(bytes(target("two.db")), "main2");
  EXPECT_EQ(bytes(target("two.db-wal")), "log2");
  // An index already in place is not overwritten, and it does not stop the log, which holds the
  // data, from moving.
  EXPECT_EQ(bytes(target("two.db-shm")), "stale");

  // A log already at the target would be paired with the wrong database:
  // nothing moves, and the legacy database keeps its own log.
  const std::string db3 = legacy("three.db", "main3");
  legacy("three.db-wal", "log3");
  ASSERT_TRUE(atomic_write_file(target("three.db-wal"), "foreign"));
  migrate_legacy_file(u16(db3), u16(target("three.db")), true);
  EXPECT_FALSE(file_exists(target("three.db")));
  EXPECT_EQ(bytes(target("three.db-wal")), "foreign");
  EXPECT_EQ(bytes(db3), "main3");
  EXPECT_EQ(bytes(db3 + "-wal"), "log3");

  // A copied base dictionary takes its log along too and leaves the source whole.
  const std::string sc = legacy("dict_sc.db", "base");
  legacy("dict_sc.db-wal", "baselog");
  migrate_legacy_file(u16(sc), u16(target("dict_sc.db")), false);
  EXPECT_EQ(bytes(target("dict_sc.db-wal")), "baselog");
  EXPECT_EQ(bytes(sc + "-wal"), "baselog");
}

TEST_F(LegacyMigration, LoadMovesTheConfiguredUserDictionaryOnce) {
  const std::string db = legacy("user_dict.db", "words");
  legacy("user_dict.db-wal", "pending");
  complete_file();
  edit(
      [&](TkxIniFile& ini) { ini.write_string(u"dictionary", u"user_db_path", u16(root_ + "\\old\\\\user_dict.db")); });
  // This load does two things: it moves the dictionary together with its log, then rewrites the
  // settings without the old path.
  load();
  const std::string moved = u8(user_dict_path());
  EXPECT_EQ(bytes(moved), "words");
  EXPECT_EQ(bytes(moved + "-wal"), "pending");
  EXPECT_FALSE(file_exists(db));
  EXPECT_FALSE(reread().value_exists(u"dictionary", u"user_db_path"));  // the full save erased it

  // A later legacy copy never replaces the user's current dictionary.
  legacy("user_dict.db", "stale");
  // Puts the erased key back to stand for a settings file that still names an old dictionary. The
  // target exists by now, so both files must keep their content.
  edit([&](TkxIniFile& ini) { ini.write_string(u"dictionary", u"user_db_path", u16(db)); });
  load();
  EXPECT_EQ(bytes(moved), "words");
  EXPECT_EQ(bytes(db), "stale");
}

// Runs one statement through the sqlite3 program and returns what it prints, without the line ends
// at the end. Error output is mixed in, so a failed statement gives its message as the result;
// only a failure to start the shell gives nullopt. The database path stands in single quotes and
// the statement in double quotes, so neither may contain its own kind.
std::optional<std::string> run_sqlite(const std::string& db, const std::string& sql) {
  const std::string cmd = "sqlite3 -batch '" + db + "' \"" + sql + "\" 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  char buf[256];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST_F(LegacyMigration, WordCommittedBeforeMigrationSurvivesIt) {
  if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "sqlite3 program not installed";
  // Snapshot a live WAL database whose last commit is still in its log, as a
  // program that was stopped without a checkpoint leaves it.
  const std::string live = root_ + "/live/user_dict.db";
  fs::create_directories(root_ + "/live");
  fs::create_directories(root_ + "/old");
  const std::string script = root_ + "/live/make.sql";
  // The copy is made from inside the script, while the connection is still open. Closing the last
  // connection would move the log into the database and delete it, and the case under test would
  // be gone.
  ASSERT_TRUE(atomic_write_file(script,
                                "PRAGMA journal_mode=WAL;\n"
                                "CREATE TABLE words(text TEXT);\n"
                                "INSERT INTO words VALUES('\xE9\x9B\xBE\xE7\xAC\xBA');\n"
                                ".shell cp " +
                                    live + " " + live + "-wal " + live + "-shm " + root_ + "/old/\n"));
  ASSERT_EQ(std::system(("sqlite3 -batch '" + live + "' < '" + script + "' >/dev/null 2>&1").c_str()), 0);
  const std::string db = root_ + "/old/user_dict.db";
  // Makes sure the snapshot includes a log before the test relies on it.
  ASSERT_TRUE(file_exists(db + "-wal"));
  // The database file alone does not hold the word yet.
  fs::create_directories(root_ + "/alone");
  // Opens a separate copy, since opening the snapshot itself could merge its log into the
  // database. The word must be missing here, which proves that it exists only in the log.
  ASSERT_TRUE(copy_file(db, root_ + "/alone/user_dict.db", false));
  EXPECT_NE(run_sqlite(root_ + "/alone/user_dict.db", "SELECT text FROM words;").value_or(""),
            "\xE9\x9B\xBE\xE7\xAC\xBA");

  complete_file();
  edit([&](TkxIniFile& ini) { ini.write_string(u"dictionary", u"user_db_path", u16(db)); });
  load();
  // The word can be read only if the log arrived beside the database under the matching name, so
  // that the next opener recovers it.
  EXPECT_EQ(run_sqlite(u8(user_dict_path()), "SELECT text FROM words;"), "\xE9\x9B\xBE\xE7\xAC\xBA");
}

}  // namespace
}  // namespace kx
