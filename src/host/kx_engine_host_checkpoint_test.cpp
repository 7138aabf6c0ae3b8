// The idle-time checkpoint of the user dictionary's write-ahead log.
#include <gtest/gtest.h>

#include "common/kx_config.h"
#include "dictionary/kx_sqlite.h"
#include "host/testing/kx_host_service_fixture.h"
#include "platform/kx_named_mutex.h"

namespace kx {
namespace {

using testing::TkxHostServiceFixture;

// Each test gets a real database in WAL mode in the fixture's folder, with debug logging on. The
// host's ticks are read and set directly, so a test can tell whether a checkpoint was attempted
// and which activity it covered.
class HostCheckpoint : public ::testing::Test {
 protected:
  void SetUp() override {
    path = user_dict_path();
    // Checked first, because the tests move this file away and overwrite it.
    ASSERT_TRUE(path.find(u16(fx.folder())) == 0) << "the user dictionary must live in the test's folder";
    TkxSqliteConnection db(path);
    ASSERT_TRUE(
        db.exec(u"PRAGMA journal_mode=WAL; CREATE TABLE words(pinyin TEXT, text TEXT);"
                u"INSERT INTO words VALUES('nihao', 'x');"));
    db.close();
    debug(true);
  }
  void debug(bool on) {
    std::lock_guard lock(fx.host->m_lock);
    fx.host->m_config.debug_mode = on;
  }
  // The user typed, then paused for idle_ms.
  void typed_then_idle(std::uint64_t idle_ms) {
    // Stamps the activity tick at the present time, so after the advance the host sees a pause of
    // exactly idle_ms.
    fx.host->note_session_input(u"client");
    fx.clock.advance(idle_ms);
  }
  std::uint64_t attempt() { return fx.host->m_last_user_dict_checkpoint_attempt_tick; }
  std::uint64_t covered() { return fx.host->m_last_user_dict_checkpoint_activity_tick; }

  TkxHostServiceFixture fx;
  std::u16string path;
};

TEST_F(HostCheckpoint, RunsOnlyAfterFiveIdleSecondsSinceNewActivityWithNoActiveClient) {
  struct Case {
    const char* name;
    std::uint64_t idle_ms;
    bool no_activity;
    bool active_client;
    bool no_file;
    bool expect_attempt;
  };
  const Case cases[] = {
      {"idle 4999 ms", 4999, false, false, false, false},
      {"idle 5000 ms", 5000, false, false, false, true},
      {"no activity since start", 60000, true, false, false, false},
      {"a client is active", 600000, false, true, false, false},
      {"no user dictionary", 60000, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Zero means "never" for these ticks. Clearing them gives each case a fresh start, so a
    // nonzero attempt afterwards belongs to this case.
    fx.host->m_last_user_dict_checkpoint_attempt_tick = 0;
    fx.host->m_last_user_dict_checkpoint_activity_tick = 0;
    fx.host->m_last_user_activity_tick = 0;
    fx.host->mark_session_active(u"client", c.active_client);
    if (c.no_file) {
      // Moved and not deleted, so the same database can be put back for the cases that follow.
      ASSERT_TRUE(move_file_replace(u8(path), u8(path) + ".moved"));
    }
    if (c.no_activity) {
      fx.host->m_last_user_activity_tick = 0;
      fx.clock.advance(c.idle_ms);
    } else {
      typed_then_idle(c.idle_ms);
    }
    fx.host->checkpoint_user_dictionary();
    EXPECT_EQ(attempt() != 0, c.expect_attempt);
    if (c.no_file) {
      ASSERT_TRUE(move_file_replace(u8(path) + ".moved", u8(path)));
    }
    fx.host->mark_session_active(u"client", false);
  }
}

TEST_F(HostCheckpoint, ASuccessCoversItsActivityAndNothingRunsAgainUntilNewActivity) {
  typed_then_idle(5000);
  const std::uint64_t activity = fx.host->m_last_user_activity_tick;
  // The log size before the call; log_since then shows only what the call added.
  const std::size_t mark = fx.log_text().size();
  fx.host->checkpoint_user_dictionary();
  EXPECT_EQ(attempt(), fx.clock.now_ms());
  EXPECT_EQ(covered(), activity);
  EXPECT_NE(fx.log_since(mark).find("[DEBUG] user_dict wal_checkpoint busy=0 "), std::string::npos);
  EXPECT_NE(fx.log_since(mark).find(" idle=5000"), std::string::npos);

  const std::uint64_t first_attempt = attempt();
  // An hour passes without input. Both time limits are long met, so only the covered activity
  // holds the checkpoint back.
  fx.clock.advance(3600000);
  fx.host->checkpoint_user_dictionary();
  EXPECT_EQ(attempt(), first_attempt);

  // New activity makes it due again after the next pause.
  typed_then_idle(5000);
  fx.host->checkpoint_user_dictionary();
  EXPECT_EQ(attempt(), fx.clock.now_ms());
  EXPECT_EQ(covered(), fx.host->m_last_user_activity_tick);
}

TEST_F(HostCheckpoint, AFailedCheckpointIsRetriedNoSoonerThanFiveSecondsLater) {
  // Not a database: the checkpoint fails with SQLite's message.
  ASSERT_TRUE(atomic_write_file(u8(path), std::string(4096, 'x')));
  // Removes the old log too, so SQLite has nothing but the overwritten file to read.
  delete_file(u8(path) + "-wal");
  typed_then_idle(6000);
  const std::size_t mark = fx.log_text().size();
  fx.host->checkpoint_user_dictionary();
  const std::uint64_t first = attempt();
  EXPECT_EQ(first, fx.clock.now_ms());
  EXPECT_EQ(covered(), 0u);
  EXPECT_NE(fx.log_since(mark).find("[DEBUG] user_dict wal_checkpoint skipped busy="), std::string::npos);
  EXPECT_NE(fx.log_since(mark).find(" err="), std::string::npos);

  // The user has been idle for more than 5000 ms by now, so the retry limit alone decides: 4999 ms
  // after the first attempt is refused, 5000 ms is allowed.
  fx.clock.advance(4999);
  fx.host->checkpoint_user_dictionary();
  EXPECT_EQ(attempt(), first);
  fx.clock.advance(1);
  fx.host->checkpoint_user_dictionary();
  EXPECT_EQ(attempt(), fx.clock.now_ms());
}

TEST_F(HostCheckpoint, WithDebugModeOffNothingIsLogged) {
  debug(false);
  typed_then_idle(5000);
  const std::size_t mark = fx.log_text().size();
  fx.host->checkpoint_user_dictionary();
  // Proves that the checkpoint ran, so the silent log is not due to an early return.
  EXPECT_NE(attempt(), 0u);
  ASSERT_TRUE(atomic_write_file(u8(path), std::string(4096, 'x')));
  // The first attempt was made at the present tick, so this pause also satisfies the 5000 ms retry
  // limit, and the failing path is reached.
  typed_then_idle(5000);
  fx.host->checkpoint_user_dictionary();
  EXPECT_EQ(fx.log_since(mark).find("wal_checkpoint"), std::string::npos);
}

TEST_F(HostCheckpoint, AnotherProcessCheckpointingMeansNoAttemptIsRecorded) {
  TkxNamedMutex other("Local\\VireluneImeUserDictCheckpoint");
  ASSERT_EQ(other.acquire(0), TkxMutexWait::mw_acquired);
  typed_then_idle(5000);
  fx.host->checkpoint_user_dictionary();
  EXPECT_EQ(attempt(), 0u);
  other.release();
  // Runs at the same tick as the refused call: with no attempt recorded, there is no retry time to
  // wait out.
  fx.host->checkpoint_user_dictionary();
  EXPECT_NE(attempt(), 0u);
}

TEST_F(HostCheckpoint, TheMaintenanceCycleRunsItAfterTheClientDeactivates) {
  fx.host->acquire_session(u"client");
  fx.host->mark_session_active(u"client", true);
  fx.clock.advance(10000);
  fx.host->run_maintenance_cycle();
  EXPECT_EQ(attempt(), 0u);
  // The clock stands still between the two cycles, so the active client was the only obstacle, and
  // deactivating it does not restart the idle time.
  fx.host->mark_session_active(u"client", false);
  fx.host->run_maintenance_cycle();
  EXPECT_EQ(attempt(), fx.clock.now_ms());
}

}  // namespace
}  // namespace kx
