/*
 * Checks the status widget in three areas: arithmetic on transparency, drag distance and screen
 * position; placement saved to and read from a configuration file on disk; and the item states and
 * texts derived from the engine configuration. The arithmetic and policy tests work on values in
 * memory alone. The file tests share a fixture whose paths all lie under its TrayFolders member,
 * and they judge a write by reading the file back or by comparing its raw bytes.
 */
#include "tray/app/kx_status_widget_appearance.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/kx_config.h"
#include "common/kx_ini_file.h"
#include "common/kx_text.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_named_mutex.h"
#include "tray/app/kx_status_widget_policy.h"
#include "tray/app/testing/kx_tray_app_testing.h"

namespace kx {
namespace {

using tray_testing::TrayFolders;

TEST(StatusWidgetAppearance, TransparencyClampsAndTurnsIntoAlpha) {
  struct Case {
    // The alpha is (25550 - 255 * clamped) / 100 in integers, and the extra 50 rounds to the
    // nearest value: 50 % gives 12800 / 100 = 128, where truncation alone would give 127.
    std::int32_t percent, clamped, alpha;
  } cases[] = {{0, 0, 255}, {90, 90, 26}, {120, 90, 26}, {-3, 0, 255}, {50, 50, 128}};
  for (const Case& c : cases) {
    EXPECT_EQ(clamp_status_widget_transparency(c.percent), c.clamped);
    EXPECT_EQ(status_widget_alpha(c.percent), c.alpha);
  }
  TkxIniFile ini(u"", u"[ui]\r\nstatus_widget_transparency= 120 \r\n");
  EXPECT_EQ(read_status_widget_transparency(&ini), 90);
  TkxIniFile bad(u"", u"[ui]\r\nstatus_widget_transparency=half\r\n");
  EXPECT_EQ(read_status_widget_transparency(&bad), 0);
  EXPECT_EQ(read_status_widget_transparency(nullptr), 0);
}

TEST(StatusWidgetAppearance, ClickOrDragByDistance) {
  // The axes are compared separately, so one pixel on both at once is still a click.
  EXPECT_FALSE(status_drag_moved({10, 10}, {11, 9}));
  EXPECT_TRUE(status_drag_moved({10, 10}, {12, 10}));
  EXPECT_TRUE(status_drag_moved({10, 10}, {10, 8}));
}

TEST(StatusWidgetAppearance, PlacementStaysOnAMonitor) {
  const std::vector<TkxMonitorArea> monitors = {{{0, 0, 1920, 1040}, true}, {{1920, 0, 3200, 1024}, false}};
  struct Case {
    TkxPoint in, out;
    bool moved;
  } cases[] = {
      {{100, 100}, {100, 100}, false},
      {{1700, 100}, {1920 - 286, 100}, true},                   // mostly on the first monitor
      {{1900, 100}, {1920, 100}, true},                         // mostly on the second
      {{2000, 1000}, {2000, 1024 - 40}, true},                  // on the second, clamped
      {{5000, 5000}, {1920 - 286 - 12, 1040 - 40 - 12}, true},  // on none
      {{-50, 10}, {0, 10}, true},
      {{-50, -50}, {1920 - 286 - 12, 1040 - 40 - 12}, true},  // above every monitor
  };
  for (const Case& c : cases) {
    TkxPoint p = c.in;
    // The empty fallback area plays no part, because the first monitor is primary. The widget at x
    // 1700 covers 220 columns of the first monitor and 66 of the second, so it is pulled back to
    // 1634. At (-50, -50) it ends at y -10, overlaps nothing and gets the default corner (1622,
    // 988).
    EXPECT_EQ(ensure_status_widget_on_screen(p, 286, 40, monitors, {}), c.moved) << c.in.x;
    EXPECT_EQ(p, c.out) << c.in.x;
  }
  // Larger than the area: the left and top edges win.
  TkxPoint p{50, 50};
  // The widget starts at y 50, where the area ends, so the overlap is zero and the default origin
  // (-112, -22) is used first. The final max with the left and top edges then lifts both values to
  // 0.
  ensure_status_widget_on_screen(p, 400, 60, {{{0, 0, 300, 50}, true}}, {});
  EXPECT_EQ(p, (TkxPoint{0, 0}));
}

class StatusWidgetPlacementFile : public ::testing::Test {
 protected:
  std::string path8() const { return folders.file("appdata/VireluneIme/virelune_ime.ini"); }
  std::u16string path() const { return u16(path8()); }
  std::vector<std::string> folder_names() const {
    std::vector<std::string> names;
    // The iterator throws when the folder is missing, and its order is unspecified, so an exact
    // comparison suits a list of one name.
    for (const auto& e : std::filesystem::directory_iterator(folders.file("appdata/VireluneIme")))
      names.push_back(e.path().filename().string());
    return names;
  }
  TrayFolders folders;
};

TEST_F(StatusWidgetPlacementFile, RoundTripKeepsTheOtherSections) {
  {
    // The inner scope destroys this manager before the widget's write opens its own on the same
    // file.
    TkxConfigManager host(path(), clmRequired);
    TkxEngineConfig c = host.load_engine_config();
    c.candidate_page_size = 6;
    host.save_engine_config(c);
  }
  // Hidden and a negative y differ from the defaults, so a match must come from the file. The
  // transparency of 130 is clamped to 90 on the way.
  const TkxStatusWidgetPlacement written{false, {123, -45}, 130};
  ASSERT_TRUE(write_status_widget_placement(path(), written));
  TkxStatusWidgetPlacement read;
  ASSERT_TRUE(read_status_widget_placement(path(), read));
  EXPECT_EQ(read, (TkxStatusWidgetPlacement{false, {123, -45}, 90}));
  EXPECT_EQ(TkxConfigManager(path(), clmReadOnly).load_engine_config().candidate_page_size, 6);
}

// The widget's file access must never set the user's settings aside: an
// unreadable file is reported and left where it is, by the read and the write.
TEST_F(StatusWidgetPlacementFile, AnUnreadableFileIsNeitherQuarantinedNorOverwritten) {
  std::filesystem::create_directories(folders.file("appdata/VireluneIme"));
  // The byte FF cannot occur in UTF-8. The space after \xFE also ends the escape: a "b" directly
  // behind it would be read as another hex digit.
  const std::string bytes = "[engine]\r\ncandidate_page_size=6\r\n\xFF\xFE broken";
  ASSERT_TRUE(atomic_write_file(path8(), bytes));
  TkxStatusWidgetPlacement placement;
  // A non-default origin shows that the failed read returns before it assigns to placement.
  placement.origin = {7, 8};
  EXPECT_FALSE(read_status_widget_placement(path(), placement));
  EXPECT_EQ(placement.origin, (TkxPoint{7, 8}));
  EXPECT_FALSE(write_status_widget_placement(path(), placement));
  EXPECT_EQ(read_file_bytes(path8()).value_or(""), bytes);
  // An exact listing also catches a renamed copy or a leftover temporary file.
  EXPECT_EQ(folder_names(), std::vector<std::string>{"virelune_ime.ini"});
}

// The write takes the configuration lock when it is free, so the host's
// writes and the widget's cannot interleave; when the host holds it, the
// widget still writes (best effort) rather than block the tray.
TEST_F(StatusWidgetPlacementFile, WriteTakesTheConfigurationLockWhenFree) {
  TkxNamedMutex lock(kx_config_mutex_name);
  ASSERT_TRUE(write_status_widget_placement(path(), {true, {1, 2}, 0}));
  // On success the mutex stays held until release() below, so the next write runs against a taken
  // lock.
  EXPECT_TRUE(lock.try_acquire());                                        // released again after the write
  ASSERT_TRUE(write_status_widget_placement(path(), {true, {3, 4}, 0}));  // held elsewhere: still written
  lock.release();
  TkxStatusWidgetPlacement read;
  ASSERT_TRUE(read_status_widget_placement(path(), read));
  EXPECT_EQ(read.origin, (TkxPoint{3, 4}));
}

TEST(StatusWidgetPolicy, ItemsByModeAndWubi) {
  EXPECT_TRUE(status_widget_item_enabled(im_chinese, swi_dictionary_variant, false));
  EXPECT_FALSE(status_widget_item_enabled(im_chinese, swi_dictionary_variant, true));
  EXPECT_FALSE(status_widget_item_enabled(im_english, swi_pinyin_scheme, false));
  EXPECT_FALSE(status_widget_item_enabled(im_english, swi_punctuation, false));
  EXPECT_TRUE(status_widget_item_enabled(im_english, swi_full_width, false));
  EXPECT_TRUE(status_widget_item_enabled(im_english, swi_input_mode, true));
}

TEST(StatusWidgetPolicy, TextsFollowTheState) {
  // The same configuration is changed step by step, so each later block inherits what the earlier
  // ones set.
  TkxEngineConfig c = default_engine_config();
  c.pinyin_input_scheme = pis_xiaohe_shuangpin;
  c.dictionary_variant = dv_traditional;
  TkxStatusWidgetTexts t = status_widget_texts(c);
  EXPECT_EQ(t.mode + t.variant + t.scheme + t.full_width, u"中繁鹤半");
  EXPECT_EQ(t.scheme_hint, u"拼音方案：小鹤双拼");
  EXPECT_EQ(t.mode_hint, u"切换中文/英文（Shift）");
  EXPECT_EQ(t.settings_hint, u"设置（Ctrl+Shift+F10）");
  EXPECT_TRUE(t.chinese_punctuation);

  c.wubi_mixed = true;
  t = status_widget_texts(c);
  EXPECT_EQ(t.scheme, u"五");
  EXPECT_EQ(t.variant_hint, u"五笔混输只用简体");
  EXPECT_FALSE(t.variant_enabled);
  EXPECT_EQ(t.variant_color, 0x848B94u);
  // An item disabled by Wubi still shows its hint, which gives the reason, but takes no click. In
  // English mode, below, the disabled scheme item shows no hint either.
  EXPECT_TRUE(status_widget_item_shows_hint(c, swi_dictionary_variant));
  EXPECT_FALSE(status_widget_item_clickable(c, swi_dictionary_variant));

  // With Wubi off again, the dashes expected below come from English mode alone, although the
  // traditional variant and the Xiaohe scheme are still set.
  c.wubi_mixed = false;
  c.input_mode = im_english;
  c.full_width_mode = true;
  t = status_widget_texts(c);
  EXPECT_EQ(t.mode + t.variant + t.scheme + t.full_width, u"英--全");
  EXPECT_FALSE(t.chinese_punctuation);
  EXPECT_EQ(t.scheme_color, 0x848B94u);
  EXPECT_FALSE(status_widget_item_shows_hint(c, swi_pinyin_scheme));
  EXPECT_TRUE(status_widget_item_clickable(c, swi_full_width));
  EXPECT_FALSE(status_widget_item_clickable(c, swi_pinyin_scheme));
}

}  // namespace
}  // namespace kx
