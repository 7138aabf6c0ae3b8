// Durability of learning: the real host program on a fresh profile, words
// typed and committed over its socket, the host killed with SIGKILL at a
// random moment and started again. Every commit the host acknowledged must
// be in the user database afterwards. A few rounds by default; set
// VIRELUNE_DURABILITY_ROUNDS for more.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/kx_config.h"
#include "common/kx_ipc_common.h"
#include "common/kx_text.h"
#include "dictionary/kx_sqlite.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "host/testing/kx_host_program_profile.h"
#include "platform/kx_child_process.h"
#include "platform/kx_environment.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_message_pipe.h"
#include "platform/kx_process.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

struct TkxWord {
  const char* letters;
  std::u16string text;
};

const TkxWord k_words[] = {{"NIHAO", u"你好"}, {"SHIJIE", u"世界"}, {"PENGYOU", u"朋友"}, {"ZHONGGUO", u"中国"}};

int rounds_from_environment() {
  const auto value = system_environment().get("VIRELUNE_DURABILITY_ROUNDS");
  if (!value) return 3;
  const int rounds = std::atoi(value->c_str());
  return rounds > 0 ? rounds : 3;
}

// One fresh profile: its own run-time, data and configuration folders.
class TkxFreshProfile {
 public:
  explicit TkxFreshProfile(const std::string& program) : m_program(program) {
    m_dictionary.write_base({{{u"nihao", u"你好", 900, {u"nh"}},
                              {u"shijie", u"世界", 900},
                              {u"pengyou", u"朋友", 900},
                              {u"zhongguo", u"中国", 900},
                              {u"ni", u"你", 800},
                              {u"hao", u"好", 700}}});
    // Only the base dictionary: no user database yet.
    EXPECT_TRUE(m_profile.install_base_dictionary(m_dictionary.base_path()));
    EXPECT_FALSE(file_exists(u8(user_dict_path())));
  }
  ~TkxFreshProfile() { m_host.reset(); }

  std::string log() const { return m_profile.log(); }
  std::string output() const { return m_profile.output(); }

  TkxChildProcess* start_host() {
    m_host = m_profile.start(m_program);
    return m_host.get();
  }

  bool wait_until_serving() {
    for (int i = 0; i < 600 && m_host && m_host->running(); ++i) {
      if (request(u"PING", 2000) == "OK") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string request(const std::u16string& text, int timeout_ms = 20000) {
    return testing::host_request(text, engine_pipe_name(), timeout_ms);
  }

  // The committed text of the key's reply, empty when nothing was committed
  // (or the host did not answer).
  std::u16string key(const std::u16string& session, int virtual_key, bool& answered) {
    const std::vector<std::u16string> reply =
        split_text(u16(request(u"PROCESS_KEY\t" + session + u"\t" + u16(std::to_string(virtual_key)) +
                               u"\t0\t0\t0\t0\t0")),
                   u'\t');
    answered = reply.size() >= 3 && reply[0] == u"OK";
    return answered ? decode_ipc_text(reply[2]) : std::u16string();
  }

  TkxChildProcess* host() { return m_host.get(); }

 private:
  std::string m_program;
  TkxFixtureDictionary m_dictionary;
  testing::TkxHostProgramProfile m_profile{"kx_host_durability"};
  std::unique_ptr<TkxChildProcess> m_host;
};

// How many times the user database records the text as committed.
std::int64_t learned_count(const std::u16string& user_db, const std::u16string& text) {
  TkxSqliteConnection db(user_db);
  if (!db.open(k_sqlite_open_readwrite)) return -1;  // read-write: a WAL left by the kill is recovered
  TkxSqliteStatement stmt(db, u"SELECT COALESCE(SUM(commit_count), 0) FROM dict_user_stats WHERE text = ?1");
  if (!stmt.ok() || !db.bind_text(stmt.get(), 1, text) || db.step(stmt.get()) != k_sqlite_row) return -1;
  return db.column_int64(stmt.get(), 0);
}

TEST(HostDurability, EveryAcknowledgedCommitOnAFreshProfileSurvivesAKill) {
  const std::string program = testing::host_program_path();
  if (program.empty() || !file_exists(program)) GTEST_SKIP() << "host program not built";

  std::mt19937 random(std::random_device{}());
  const int rounds = rounds_from_environment();
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TkxFreshProfile profile(program);
    TkxChildProcess* host = profile.start_host();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(profile.wait_until_serving()) << profile.output();

    // The kill comes at a random moment after the first acknowledged commit
    // while commits go on, also in the middle of a request.
    const int kill_after_ms = std::uniform_int_distribution<int>(0, 1500)(random);
    const std::int32_t pid = host->pid();
    std::atomic<bool> killed{false};
    std::thread killer;
    std::map<std::u16string, std::int64_t> acknowledged;
    bool answered = true;
    for (int n = 0; answered && !killed && n < 400; ++n) {
      const TkxWord& word = k_words[n % std::size(k_words)];
      for (const char* letter = word.letters; *letter != 0 && answered; ++letter)
        profile.key(u"app1", *letter, answered);
      if (!answered) break;
      const std::u16string committed = profile.key(u"app1", 32, answered);
      if (!answered || committed.empty()) continue;
      ++acknowledged[committed];
      if (!killer.joinable())
        killer = std::thread([&killed, pid, kill_after_ms] {
          std::this_thread::sleep_for(std::chrono::milliseconds(kill_after_ms));
          ::kill(pid, SIGKILL);
          killed = true;
        });
    }
    ASSERT_TRUE(killer.joinable()) << "no commit acknowledged\n" << profile.log();
    killer.join();
    int code = 0;
    ASSERT_TRUE(host->wait_for_exit(20000, code));
    EXPECT_EQ(code, 128 + SIGKILL);

    // Started again, the host serves on the same profile; stopped, every
    // acknowledged commit is in its user database.
    host = profile.start_host();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(profile.wait_until_serving()) << profile.output();
    ASSERT_TRUE(host->request_stop());
    ASSERT_TRUE(host->wait_for_exit(20000, code));
    EXPECT_EQ(code, 0) << profile.output();
    for (const auto& [text, count] : acknowledged)
      EXPECT_GE(learned_count(user_dict_path(), text), count)
          << u8(text) << " acknowledged " << count << " times, killed after " << kill_after_ms << " ms\n"
          << profile.log();
  }
}

TEST(HostDurability, CommitsAfterTheUserFolderWasDeletedSurviveAKill) {
  const std::string program = testing::host_program_path();
  if (program.empty() || !file_exists(program)) GTEST_SKIP() << "host program not built";
  TkxFreshProfile profile(program);
  TkxChildProcess* host = profile.start_host();
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(profile.wait_until_serving()) << profile.output();
  bool answered = true;
  auto commit_word = [&](const TkxWord& word) {
    for (const char* letter = word.letters; *letter != 0 && answered; ++letter) profile.key(u"app1", *letter, answered);
    return answered ? profile.key(u"app1", 32, answered) : std::u16string();
  };
  ASSERT_FALSE(commit_word(k_words[0]).empty());
  // Past the engine's own check of the file (every 1.5 s), which then is the
  // first to see the folder gone.
  std::this_thread::sleep_for(std::chrono::milliseconds(1700));
  // The folder goes with everything in it. The base dictionary of this
  // profile lives there too (installed ones live beside the program), so
  // it is put back at once: what is tested is the user database.
  const std::filesystem::path folder = std::filesystem::path(u8(user_dict_path())).parent_path();
  const std::filesystem::path base = folder / "dict_sc.db";
  const std::filesystem::path kept = folder.parent_path() / "dict_sc.db.kept";
  std::filesystem::copy_file(base, kept);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::rename(kept, base);
  std::map<std::u16string, std::int64_t> acknowledged;
  for (int n = 0; n < 12 && answered; ++n) {
    const std::u16string committed = commit_word(k_words[n % std::size(k_words)]);
    if (!committed.empty()) ++acknowledged[committed];
    if (n == 5) std::this_thread::sleep_for(std::chrono::milliseconds(1700));  // the engine's check again
  }
  ASSERT_FALSE(acknowledged.empty());
  ::kill(host->pid(), SIGKILL);
  int code = 0;
  ASSERT_TRUE(host->wait_for_exit(20000, code));

  host = profile.start_host();
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(profile.wait_until_serving()) << profile.output();
  ASSERT_TRUE(host->request_stop());
  ASSERT_TRUE(host->wait_for_exit(20000, code));
  for (const auto& [text, count] : acknowledged)
    EXPECT_GE(learned_count(user_dict_path(), text), count)
        << u8(text) << " acknowledged " << count << " times after the folder was deleted\n"
        << profile.log();
}

}  // namespace
}  // namespace kx
