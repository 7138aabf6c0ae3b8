// The learned-words window against the real host program: the words come
// from the host's export, the search filters them, and a deletion reaches the
// user database (it is gone after the host restarts).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "common/kx_config.h"
#include "common/kx_shortcut.h"
#include "common/kx_text.h"
#include "common/kx_user_word_import.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "host/testing/kx_host_program_profile.h"
#include "platform/kx_child_process.h"
#include "platform/kx_file_ops.h"
#include "tray/app/kx_tray_host.h"
#include "tray/app/testing/kx_tray_app_testing.h"
#include "ipc/kx_ipc_client.h"

namespace kx {
namespace {

using tray_testing::FakeMenu;
using tray_testing::FakeTrayView;

// A started tray over fakes, whose own pipe client reaches the running host.
struct TrayOverTheHost {
  TrayOverTheHost() {
    menu.m_popup_owner = 1;
    tray.start();
  }
  TkxManualClock clock;
  FakeTrayView view;
  FakeMenu menu;
  TkxIpcClient client{false, 20000};
  TkxTrayHost tray{view, menu, &client, clock, TkxTrayHostOptions{{}, u"{tray}", u""}};
};

class TrayWithRunningHost : public ::testing::Test {
 protected:
  void SetUp() override {
    m_program = testing::host_program_path();
    if (m_program.empty() || !file_exists(m_program)) GTEST_SKIP() << "host program not built";
    m_profile.emplace("kx_tray_running_host");
    m_dictionary.write_base({{{u"zhishi", u"知识", 900},
                              {u"zhishi", u"指示", 800},
                              {u"naxie", u"哪些", 900},
                              {u"zhi", u"知", 900},
                              {u"shi", u"是", 900}}});
    ASSERT_TRUE(m_profile->install_base_dictionary(m_dictionary.base_path()));
    ASSERT_TRUE(start_host()) << m_profile->output();
  }
  void TearDown() override { stop_host(); }

  bool start_host() {
    m_host = m_profile->start(m_program);
    if (!m_host) return false;
    return client.wait_for_host(30000);
  }
  void stop_host() {
    if (!m_host || !m_host->running()) return;
    m_host->request_stop();
    int code = -1;
    EXPECT_TRUE(m_host->wait_for_exit(20000, code));
    EXPECT_EQ(code, 0) << m_profile->output();
    m_host.reset();
  }
  // The words the host exports now.
  std::vector<std::u16string> exported_texts() {
    const std::u16string path = u16(m_profile->run_dir() + "/check.csv");
    std::int32_t count = 0;
    EXPECT_TRUE(client.export_user_words(u"{check}", path, count));
    std::u16string text;
    std::vector<TkxUserWordImportEntry> entries;
    std::int32_t invalid = 0;
    if (read_user_words_file_text(path, text)) parse_user_words(text, entries, invalid);
    std::vector<std::u16string> texts;
    for (const auto& e : entries) texts.push_back(e.text);
    return texts;
  }

  std::string m_program;
  std::optional<testing::TkxHostProgramProfile> m_profile;
  TkxFixtureDictionary m_dictionary;
  std::unique_ptr<TkxChildProcess> m_host;
  TkxIpcClient client{false, 20000};
};

TEST_F(TrayWithRunningHost, LearnedWordsAreListedSearchedAndForgotten) {
  // Words the user typed often, brought in the way the advanced page imports them.
  const std::string words = m_profile->run_dir() + "/words.txt";
  ASSERT_TRUE(atomic_write_file(words, "知识,zhishi,120\n指示,zhi'shi,30\n哪些,naxie,86\n"));
  std::int32_t entries = 0, imported = 0;
  ASSERT_TRUE(client.import_user_words(u"{setup}", u16(words), entries, imported));
  ASSERT_EQ(imported, 3);
  ASSERT_EQ(exported_texts().size(), 3u);

  TrayOverTheHost over;
  FakeTrayView& view = over.view;
  TkxTrayHost& tray = over.tray;
  view.dialog_answers.temp = u16(m_profile->run_dir());
  std::vector<std::u16string> counts;
  view.dialog_answers.on_user_words = [&](TkxUserWordsForm& form) {
    counts.push_back(form.count_text());
    form.set_search_text(u"zhi shi");
    counts.push_back(form.count_text());
    ASSERT_EQ(form.row_count(), 2);
    // Delete 指示 only.
    for (std::int32_t r = 0; r < form.row_count(); ++r)
      if (form.row(r)[0] == u"指示") form.set_selection({r});
    view.dialog_answers.answers = {true};
    form.delete_selected_words();
    counts.push_back(form.count_text());
  };
  view.in_dialog = [&](TkxSettingsForm& form) { form.manage_user_words(); };
  tray.show_settings_dialog();
  ASSERT_EQ(view.dialog_answers.user_words_windows, 1) << u8(view.dialog_answers.last_text());
  EXPECT_EQ(counts, (std::vector<std::u16string>{u"共 3 个词", u"2 个词（共 3 个）", u"1 个词（共 2 个）"}));
  // No temporary export is left behind.
  for (const auto& e : std::filesystem::directory_iterator(m_profile->run_dir()))
    EXPECT_EQ(e.path().filename().string().rfind("virelune_user_words_", 0), std::string::npos);

  std::vector<std::u16string> left = exported_texts();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::u16string>{u"哪些", u"知识"}));
  // In the user database itself: still gone after the host starts again.
  stop_host();
  ASSERT_TRUE(start_host()) << m_profile->output();
  left = exported_texts();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::u16string>{u"哪些", u"知识"}));
}

TEST_F(TrayWithRunningHost, SettingsTheWindowAppliesReachTheHost) {
  TrayOverTheHost over;
  FakeTrayView& view = over.view;
  TkxTrayHost& tray = over.tray;
  view.in_dialog = [&](TkxSettingsForm& form) {
    form.m_combo_shortcut_modifiers[4].index = 5;     // Ctrl + Alt
    form.m_combo_shortcut_keys[4].select_value(120);  // F9
    // The profile logs without a size limit (0), which the window refuses.
    form.m_edit_log_max_size_kb.text = u"1024";
    form.mark_dirty();
    EXPECT_TRUE(form.on_ok_click()) << u8(view.dialog_answers.last_text());
  };
  tray.show_settings_dialog();
  TkxShortcutConfig shortcuts;
  ASSERT_TRUE(client.get_shortcut_config(u"{app}", shortcuts));
  EXPECT_EQ(shortcut_to_text(shortcuts.open_settings), u"Ctrl+Alt+F9");

  // A toggle from the tray reaches the host's state too.
  tray.toggle_input_mode();
  TkxInputMode mode = im_chinese;
  bool full_width = false, punctuation = false;
  ASSERT_TRUE(client.get_state(u"{app}", mode, full_width, punctuation));
  EXPECT_EQ(mode, im_english);
}

}  // namespace
}  // namespace kx
