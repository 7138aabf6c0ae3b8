// The real host program under contention: another process holding the
// user dictionary's write lock, a flood of silent connections past the
// connection cap, sessions whose requests all wait for their engines. Each
// asserts what the user gets (the key's reply, the text committed and later
// learned, every request answered), never how fast; every wait is bounded
// generously in wall-clock time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/kx_config.h"
#include "common/kx_ipc_common.h"
#include "common/kx_text.h"
#include "dictionary/kx_sqlite.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "host/testing/kx_host_program_profile.h"
#include "host/testing/kx_host_test_helpers.h"
#include "platform/kx_child_process.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_message_pipe.h"
#include "platform/testing/kx_test_wait.h"

namespace kx {
namespace {

using testing::count_of;

// A profile with a small base dictionary and the host program started on it.
class TkxContendedHost {
 public:
  TkxContendedHost() {
    m_dictionary.write_base(
        {{{u"nihao", u"你好", 900, {u"nh"}}, {u"shijie", u"世界", 900}, {u"ni", u"你", 800}, {u"hao", u"好", 700}}});
    EXPECT_TRUE(m_profile.install_base_dictionary(m_dictionary.base_path()));
  }
  ~TkxContendedHost() { m_host.reset(); }

  // descriptors: the host's RLIMIT_NOFILE (0: this process's), which its
  // connection cap follows.
  bool start(rlim_t descriptors = 0) {
    rlimit before{};
    ::getrlimit(RLIMIT_NOFILE, &before);
    if (descriptors != 0) {
      rlimit lowered = before;
      lowered.rlim_cur = std::min(descriptors, before.rlim_max);
      ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    m_host = m_profile.start(testing::host_program_path());
    ::setrlimit(RLIMIT_NOFILE, &before);
    return m_host && testing::wait_host_serving(*m_host, engine_pipe_name());
  }
  TkxChildProcess& host() { return *m_host; }
  std::string log() const { return m_profile.log(); }
  std::string folder() const { return m_profile.local_dir(); }

  std::string request(const std::u16string& text) {
    return testing::host_request(text, engine_pipe_name(), testing::kx_host_wait_ms);
  }
  // The committed text of the key's reply; answered tells whether it came.
  std::u16string key(const std::u16string& session, int virtual_key, bool& answered) {
    const std::vector<std::u16string> reply = split_text(
        u16(request(u"PROCESS_KEY\t" + session + u"\t" + u16(std::to_string(virtual_key)) + u"\t0\t0\t0\t0\t0")),
        u'\t');
    answered = reply.size() >= 3 && reply[0] == u"OK";
    return answered ? decode_ipc_text(reply[2]) : std::u16string();
  }
  // Types the letters and Space; the committed text.
  std::u16string commit(const std::u16string& session, const char* letters, bool& answered) {
    answered = true;
    for (const char* letter = letters; *letter != 0 && answered; ++letter) key(session, *letter, answered);
    return answered ? key(session, 32, answered) : std::u16string();
  }
  // Makes the session and with it the user dictionary.
  bool open_session(const std::u16string& session) {
    bool answered = false;
    key(session, 'N', answered);
    key(session, 27, answered);
    return answered && testing::wait_until([] { return file_exists(u8(user_dict_path())); });
  }

 private:
  TkxFixtureDictionary m_dictionary;
  testing::TkxHostProgramProfile m_profile{"kx_host_contention"};
  std::unique_ptr<TkxChildProcess> m_host;
};

// How many times the user dictionary records the text as committed.
std::int64_t contention_commits_of(const std::u16string& text) {
  TkxSqliteConnection db(user_dict_path());
  if (!db.open(k_sqlite_open_readwrite)) return -1;
  TkxSqliteStatement stmt(db, u"SELECT COALESCE(SUM(commit_count), 0) FROM dict_user_stats WHERE text = ?1");
  if (!stmt.ok() || !db.bind_text(stmt.get(), 1, text) || db.step(stmt.get()) != k_sqlite_row) return -1;
  return db.column_int64(stmt.get(), 0);
}

// Another process's transaction on the user dictionary, as an sqlite3 shell
// or a backup tool holds it.
class TkxHeldUserDictionary {
 public:
  TkxHeldUserDictionary() : m_db(user_dict_path()) {
    // The host may be writing this moment: its batches are short.
    m_held = m_db.open(k_sqlite_open_readwrite) && m_db.set_busy_timeout(testing::kx_host_wait_ms) &&
             m_db.exec(u"BEGIN IMMEDIATE;");
  }
  ~TkxHeldUserDictionary() { release(); }
  bool held() const { return m_held; }
  void release() {
    if (m_held) m_db.exec(u"ROLLBACK;");
    m_held = false;
  }

 private:
  TkxSqliteConnection m_db;
  bool m_held = false;
};

bool host_program_built() {
  const std::string program = testing::host_program_path();
  return !program.empty() && file_exists(program);
}

// The user presses Space while another process holds the user dictionary:
// the reply comes while the lock is still held, commits the text, and the
// text is learned once the lock is free.
TEST(HostContention, ACommitUnderAnotherProcesssLockIsAnsweredAndLearnedLater) {
  if (!host_program_built()) GTEST_SKIP() << "host program not built";
  TkxContendedHost fx;
  ASSERT_TRUE(fx.start()) << fx.log();
  ASSERT_TRUE(fx.open_session(u"app1")) << fx.log();
  TkxHeldUserDictionary lock;
  ASSERT_TRUE(lock.held());
  bool answered = false;
  EXPECT_EQ(fx.commit(u"app1", "NIHAO", answered), u"你好");
  EXPECT_TRUE(answered);
  EXPECT_EQ(fx.commit(u"app1", "SHIJIE", answered), u"世界");
  EXPECT_EQ(contention_commits_of(u"你好"), 0);
  lock.release();
  EXPECT_TRUE(testing::wait_until([] { return contention_commits_of(u"你好") == 1; })) << fx.log();
  EXPECT_TRUE(testing::wait_until([] { return contention_commits_of(u"世界") == 1; })) << fx.log();
  EXPECT_EQ(count_of(fx.log(), "learning failed"), 0u) << fx.log();
}

// Killed while its learning waits for the lock, the host loses none of it:
// the next run writes it.
TEST(HostContention, LearningKeptUnderALockSurvivesAKill) {
  if (!host_program_built()) GTEST_SKIP() << "host program not built";
  TkxContendedHost fx;
  ASSERT_TRUE(fx.start()) << fx.log();
  ASSERT_TRUE(fx.open_session(u"app1")) << fx.log();
  {
    TkxHeldUserDictionary lock;
    ASSERT_TRUE(lock.held());
    bool answered = false;
    for (int n = 0; n < 2; ++n) EXPECT_EQ(fx.commit(u"app1", "NIHAO", answered), u"你好");
    ::kill(fx.host().pid(), SIGKILL);
    int code = 0;
    ASSERT_TRUE(fx.host().wait_for_exit(testing::kx_host_wait_ms, code));
  }
  ASSERT_TRUE(fx.start()) << fx.log();
  EXPECT_TRUE(testing::wait_until([] { return contention_commits_of(u"你好") == 2; })) << fx.log();
  ASSERT_TRUE(fx.host().request_stop());
  int code = -1;
  ASSERT_TRUE(fx.host().wait_for_exit(testing::kx_host_wait_ms, code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(contention_commits_of(u"你好"), 2);
}

// More silent connections than the host's cap, those it lets go made again
// at once: another client's every request is still answered (it may wait a
// moment for room, it is never turned away or cut off).
TEST(HostContention, AClientIsAnsweredWhileSilentConnectionsHoldTheCap) {
  if (!host_program_built()) GTEST_SKIP() << "host program not built";
  TkxContendedHost fx;
  // A limit of 224 descriptors: a cap of 48 connections.
  ASSERT_TRUE(fx.start(224)) << fx.log();
  constexpr std::size_t k_silent = 100;
  std::atomic<bool> done{false};
  std::thread flood([&done] {
    std::vector<std::unique_ptr<TkxPipeConnection>> silent(k_silent);
    std::uint32_t error = 0;
    while (!done.load()) {
      for (auto& connection : silent)
        if (!connection || connection->has_input()) connection = pipe_connect(u8(engine_pipe_name()), error);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  ASSERT_TRUE(testing::wait_until([&] { return count_of(fx.log(), "pipe connections at their cap of") > 0; }))
      << fx.log();
  int failed = 0;
  std::string first_failure;
  for (int n = 0; n < 600; ++n) {
    const std::string reply = fx.request(u"GET_STATE\tapp1");
    if (reply.rfind("OK\t", 0) == 0) continue;
    if (failed++ == 0) first_failure = reply;
  }
  done = true;
  flood.join();
  EXPECT_EQ(failed, 0) << "the first failure: " << first_failure;
}

// Every session busy, each with a request waiting behind the running one:
// the host still answers PING at once; once the engines are free, every
// request is answered.
TEST(HostContention, BusySessionsLeaveThreadsForEveryoneElse) {
  if (!host_program_built()) GTEST_SKIP() << "host program not built";
  TkxContendedHost fx;
  ASSERT_TRUE(fx.start()) << fx.log();
  ASSERT_TRUE(fx.open_session(u"warm")) << fx.log();
  const std::string words = fx.folder() + "/words.txt";
  ASSERT_TRUE(atomic_write_file(words, "你好,nihao,3\n世界,shijie,2\n"));
  // Each import waits for the user dictionary another process holds, a key
  // of its session waits behind it.
  TkxHeldUserDictionary lock;
  ASSERT_TRUE(lock.held());
  constexpr int k_sessions = 8;
  std::vector<std::future<std::string>> imports, keys;
  for (int s = 0; s < k_sessions; ++s) {
    const std::u16string session = u"busy" + u16(std::to_string(s));
    imports.push_back(std::async(std::launch::async, [&fx, session, &words] {
      return fx.request(u"IMPORT_USER_WORDS\t" + session + u"\t" + encode_ipc_text(u16(words)));
    }));
  }
  ASSERT_TRUE(testing::wait_until([&] { return count_of(fx.log(), "waiting for it") > 0; })) << fx.log();
  for (int s = 0; s < k_sessions; ++s) {
    const std::u16string session = u"busy" + u16(std::to_string(s));
    keys.push_back(std::async(std::launch::async, [&fx, session] {
      return fx.request(u"PROCESS_KEY\t" + session + u"\t78\t0\t0\t0\t0\t0");
    }));
  }
  const auto replied = [](std::vector<std::future<std::string>>& list) {
    int count = 0;
    for (auto& f : list)
      if (f.wait_for(std::chrono::seconds(0)) == std::future_status::ready) ++count;
    return count;
  };
  for (int n = 0; n < 20; ++n) EXPECT_EQ(fx.request(u"PING"), "OK");
  // Nothing could end while the lock was held: PING did not wait for them.
  EXPECT_EQ(replied(imports), 0);
  lock.release();
  for (auto& f : imports) {
    ASSERT_EQ(f.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_EQ(f.get(), "OK\t2\t2");
  }
  for (auto& f : keys) {
    ASSERT_EQ(f.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_EQ(f.get().rfind("OK\t1", 0), 0u);
  }
  // Each import added its counts once.
  EXPECT_EQ(contention_commits_of(u"你好"), 3 * k_sessions);
}

}  // namespace
}  // namespace kx
