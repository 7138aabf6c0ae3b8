/*
 * Runs the logger against a real file in a temporary folder and reads the bytes back. The fixture
 * installs a map-based environment for each test and removes it afterwards, so the tests share no
 * settings.
 */
#include "common/kx_logger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <regex>

#include "common/kx_text.h"
#include "platform/kx_environment.h"
#include "platform/testing/kx_test_environment.h"
#include "platform/kx_file_ops.h"

namespace kx {
namespace {

using LoggerEnvironment = TkxMapEnvironment;

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_env.values["XDG_RUNTIME_DIR"] = m_dir;  // the log mutexes
    set_current_environment(&m_env);
    m_path = m_dir + "/logs/tray.log";
  }
  // Uninstalls the environment while m_env still exists; the fixture's members are destroyed after
  // this.
  void TearDown() override { set_current_environment(nullptr); }
  // A file that can't be read counts as empty text, so a test may ask before anything was logged.
  std::string content() { return read_file_bytes(m_path).value_or(""); }
  // Must stay declared above m_dir, whose initializer calls path() on it; members are built in
  // declaration order.
  TkxTempFolder m_folder{"kx_logger_test"};
  const std::string m_dir = m_folder.path();
  std::string m_path;
  LoggerEnvironment m_env;
};

TEST_F(LoggerTest, LinesCarryTimeAndLevelAndTheMessageUnchanged) {
  TkxLogger logger(u16(m_path));
  logger.info(u"first\tline\r\nstill first");
  logger.debug(u"dropped at the default level");
  logger.error(u"second");
  const std::string text = content();
  // Guards the substr(3) below, which throws on text shorter than three bytes.
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(text.find("\xEF\xBB\xBF", 3), std::string::npos);  // the mark is written once
  const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(INFO|ERROR)\] )");
  const std::string body = text.substr(3);
  EXPECT_TRUE(std::regex_search(body, line));
  EXPECT_NE(body.find("[INFO] first\tline\r\nstill first\r\n"), std::string::npos);
  EXPECT_NE(body.find("[ERROR] second\r\n"), std::string::npos);
  EXPECT_EQ(body.find("dropped"), std::string::npos);
}

TEST_F(LoggerTest, LevelFiltersLowerMessages) {
  TkxLogger logger(u16(m_path));
  logger.set_level(ll_warn);
  logger.info(u"quiet");
  EXPECT_EQ(content(), "");
  logger.warn(u"loud");
  EXPECT_NE(content().find("[WARN] loud"), std::string::npos);
  logger.set_level(ll_debug);
  logger.debug(u"detail");
  EXPECT_NE(content().find("[DEBUG] detail"), std::string::npos);
  EXPECT_EQ(TkxLogger::level_text(static_cast<TkxLogLevel>(7)), u"INFO");
}

// With a limit of 1 KB, two 600-character messages come to more than 1024 bytes, so the older text
// has to move to the ".1" file.
TEST_F(LoggerTest, SizeLimitRollsTheFileOver) {
  TkxLogger logger(u16(m_path), 1);
  const std::u16string chunk(600, u'x');
  logger.info(chunk);
  logger.info(chunk);
  logger.info(u"after the roll");
  EXPECT_TRUE(file_exists(m_path + ".1"));
  EXPECT_NE(content().find("after the roll"), std::string::npos);
  // One chunk line (31 + 600 + 2), the last line (31 + 14 + 2) and the 3-byte mark make 683 bytes,
  // while two chunks would exceed 1200.
  EXPECT_LT(content().size(), 700u);
}

}  // namespace
}  // namespace kx
