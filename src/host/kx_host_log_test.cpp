/*
 * Checks both host log writers against real files in a temporary folder. The tests hand settings
 * to the service writer directly or save them to a configuration file first, then compare the
 * reported path, the level answer and the bytes on disk. Both writers keep their settings in
 * process-wide state, so a test has to apply, load or call host_log_path() before it writes, and
 * the fixture resets that state afterwards.
 */
#include "host/kx_host_log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "common/kx_config.h"
#include "common/kx_log.h"
#include "common/kx_text.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_named_mutex.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

class HostLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_runtime.env.values["LOCALAPPDATA"] = m_folder.path();
    m_log = m_folder.file("service.log");
  }
  void TearDown() override {
    // Other tests of this program expect the writers to be off.
    TkxLogConfig off;
    off.enabled = false;
    // Saved before host_log_path() runs, because that call rereads this file and keeps the
    // resulting empty path for write_host_log.
    write_config(default_config_path(), off);
    host_log_path();
    apply_host_log_config(TkxLogConfig{});
    load_host_log_config(u"");
    apply_host_log_config(TkxLogConfig{});
    // Undoes the 50 ms wait set by the unreadable-configuration test, which would otherwise carry
    // over into later tests.
    set_config_lock_timeout_ms(30000);
  }

  void write_config(const std::u16string& config_path, const TkxLogConfig& config) {
    TkxConfigManager manager(config_path, clmRequired);
    manager.save_log_config(config);
  }
  // A missing file reads as empty text, so a search for a message that was never written simply
  // fails.
  std::string read(const std::string& path) { return read_file_bytes(path).value_or(""); }
  // The path goes in untrimmed, which lets tests pass padded or blank ones.
  static TkxLogConfig enabled(TkxLogLevel level, const std::string& path, std::int32_t max_size_kb = 0) {
    TkxLogConfig config;
    config.enabled = true;
    config.level = level;
    config.max_size_kb = max_size_kb;
    config.log_path = u16(path);
    return config;
  }

  TkxScopedRuntimeDir m_runtime{"kx_hostlog_rt"};
  TkxTempFolder m_folder{"kx_hostlog"};
  std::string m_log;
};

TEST_F(HostLogTest, LevelFilterDecidesWhatIsWritten) {
  struct Case {
    TkxLogLevel configured;
    TkxLogLevel message;
    bool written;
  };
  const Case cases[] = {
      {ll_warn, ll_info, false}, {ll_warn, ll_debug, false}, {ll_warn, ll_warn, true},
      {ll_warn, ll_error, true}, {ll_debug, ll_debug, true}, {ll_error, ll_warn, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.configured) + "/" + std::to_string(c.message));
    // Every case writes the same word, so a file left by the previous case would give a false
    // match.
    delete_file(m_log);
    apply_host_log_config(enabled(c.configured, m_log));
    EXPECT_EQ(host_log_enabled(c.message), c.written);
    write_engine_host_log(c.message, u"probe");
    EXPECT_EQ(read(m_log).find("probe") != std::string::npos, c.written);
  }
}

TEST_F(HostLogTest, DisabledConfigurationWritesNothing) {
  // Path and level would let everything through, so only the switch can explain the silence.
  TkxLogConfig off = enabled(ll_debug, m_log);
  off.enabled = false;
  apply_host_log_config(off);
  for (TkxLogLevel level : {ll_debug, ll_info, ll_warn, ll_error}) EXPECT_FALSE(host_log_enabled(level));
  EXPECT_TRUE(host_log_file().empty());
  host_log_info(u"x");
  write_engine_host_log(ll_error, u"x");
  EXPECT_FALSE(file_exists(m_log));
}

TEST_F(HostLogTest, LineIsTimestampAndMessageWithoutLevelTag) {
  apply_host_log_config(enabled(ll_debug, m_log));
  host_log_info(u"[WARN] dropped late 中文");
  host_log_debug(u"second");
  const std::string text = read(m_log);
  // The byte order mark is expected once, at the start of the file and not on the second line. The
  // whole text must match, so an added level tag would fail.
  const std::regex line(
      "\xEF\xBB\xBF\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} \\[WARN\\] dropped late \xE4\xB8\xAD\xE6\x96\x87\r\n"
      "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} second\r\n");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(HostLogTest, LoadedPathIsTrimmedAndEmptyPathMeansTheCommonLog) {
  const std::u16string config_path = m_folder.file16("a.ini");
  write_config(config_path, enabled(ll_info, "  " + m_log + "\t"));
  load_host_log_config(config_path);
  EXPECT_EQ(host_log_file(), u16(m_log));
  host_log_info(u"hello");
  EXPECT_NE(read(m_log).find("hello"), std::string::npos);

  // Three spaces trim to nothing, which selects the default log even when the settings are applied
  // directly.
  apply_host_log_config(enabled(ll_info, "   "));
  EXPECT_EQ(host_log_file(), default_log_path());
}

TEST_F(HostLogTest, FirstUseReadsTheDefaultConfiguration) {
  write_config(default_config_path(), enabled(ll_info, m_log));
  load_host_log_config(u"");  // back to "not read yet"
  EXPECT_EQ(host_log_file(), u16(m_log));
  EXPECT_TRUE(host_log_enabled(ll_info));
  EXPECT_FALSE(host_log_enabled(ll_debug));
}

TEST_F(HostLogTest, UnreadableConfigurationLeavesLoggingOff) {
  const std::u16string config_path = m_folder.file16("b.ini");
  write_config(config_path, enabled(ll_debug, m_log));
  // Logging is on beforehand, so finding it off later proves that the failed load cleared the old
  // settings.
  apply_host_log_config(enabled(ll_debug, m_log));
  // Another process holds the configuration lock for longer than we wait.
  TkxNamedMutex held(kx_config_mutex_name);
  ASSERT_TRUE(held.try_acquire());
  set_config_lock_timeout_ms(50);
  load_host_log_config(config_path);
  EXPECT_FALSE(host_log_enabled(ll_error));
  EXPECT_TRUE(host_log_file().empty());
}

TEST_F(HostLogTest, ServiceLogRollsOverAndStartupLogNever) {
  const std::string startup = m_folder.file("startup.log");
  // The start-up log gets the same 1 KB limit, so its growth is not due to a missing limit.
  write_config(default_config_path(), enabled(ll_info, startup, 1));
  ASSERT_EQ(host_log_path(), u16(startup));
  apply_host_log_config(enabled(ll_info, m_log, 1));
  // Each line takes 226 bytes: 23 of timestamp, a space, 200 of filler and the line end. The fifth
  // passes 1024, so 20 lines are ample for a rollover.
  const std::u16string filler(200, u'x');
  for (int i = 0; i < 20; ++i) {
    host_log_info(filler);
    write_host_log(filler);
  }
  EXPECT_TRUE(file_exists(m_log + ".1"));
  EXPECT_FALSE(file_exists(startup + ".1"));
  // More than 4000 bytes in one file shows that the start-up lines stayed together.
  EXPECT_GT(file_size(startup).value_or(0), 20 * 200);
}

TEST_F(HostLogTest, StartupPathFollowsTheConfiguration) {
  const std::u16string config_path = default_config_path();
  TkxLogConfig off = enabled(ll_info, m_log);
  off.enabled = false;
  write_config(config_path, off);
  EXPECT_TRUE(host_log_path().empty());
  write_host_log(u"not written");
  EXPECT_FALSE(file_exists(m_log));

  write_config(config_path, enabled(ll_info, " " + m_log + " "));
  // The second call sees the rewritten file, so the earlier empty result is not final.
  EXPECT_EQ(host_log_path(), u16(m_log));
  write_host_log(u"host start");
  EXPECT_NE(read(m_log).find(" host start\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kx
