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
#include "host/testing/kx_host_test_helpers.h"
#include "platform/kx_child_process.h"
#include "platform/kx_environment.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_message_pipe.h"
#include "platform/kx_process.h"
#include "platform/testing/kx_small_file_system.h"
#include "platform/testing/kx_test_environment.h"
#include "platform/testing/kx_test_wait.h"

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
    EXPECT_TRUE(install_base());
    EXPECT_FALSE(file_exists(u8(user_dict_path())));
  }
  ~TkxFreshProfile() { m_host.reset(); }

  std::string log() const { return m_profile.log(); }
  std::string output() const { return m_profile.output(); }

  // The folder of the user database (and, in this profile, of the base).
  static std::string data_folder() { return std::filesystem::path(u8(user_dict_path())).parent_path().string(); }
  bool install_base() { return m_profile.install_base_dictionary(m_dictionary.base_path()); }

  TkxChildProcess* start_host() {
    m_host = m_profile.start(m_program);
    return m_host.get();
  }

  bool wait_until_serving() {
    bool answered = false;
    testing::wait_until([&] { return !m_host || !m_host->running() || (answered = request(u"PING") == "OK"); });
    return answered;
  }

  std::string request(const std::u16string& text, int timeout_ms = testing::kx_host_wait_ms) {
    return testing::host_request(text, engine_pipe_name(), timeout_ms);
  }

  // The committed text of the key's reply, empty when nothing was committed
  // (or the host did not answer).
  std::u16string key(const std::u16string& session, int virtual_key, bool& answered) {
    const std::vector<std::u16string> reply = split_text(
        u16(request(u"PROCESS_KEY\t" + session + u"\t" + u16(std::to_string(virtual_key)) + u"\t0\t0\t0\t0\t0")),
        u'\t');
    answered = reply.size() >= 3 && reply[0] == u"OK";
    return answered ? decode_ipc_text(reply[2]) : std::u16string();
  }

  // Types the word and Space; the committed text, empty when nothing was
  // committed or the host did not answer.
  std::u16string commit(const TkxWord& word, bool& answered) {
    answered = true;
    for (const char* letter = word.letters; *letter != 0 && answered; ++letter) key(u"app1", *letter, answered);
    return answered ? key(u"app1", 32, answered) : std::u16string();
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

// SQLite's own check of the whole file: "ok", or what is wrong.
std::u16string integrity_of(const std::u16string& user_db) {
  TkxSqliteConnection db(user_db);
  if (!db.open(k_sqlite_open_readwrite)) return u"cannot open";
  TkxSqliteStatement stmt(db, u"PRAGMA integrity_check");
  if (!stmt.ok() || db.step(stmt.get()) != k_sqlite_row) return u"cannot check";
  return db.column_text(stmt.get(), 0);
}

using testing::count_of;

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
    ASSERT_TRUE(host->wait_for_exit(testing::kx_host_wait_ms, code));
    EXPECT_EQ(code, 128 + SIGKILL);

    // Started again, the host serves on the same profile; stopped, every
    // acknowledged commit is in its user database.
    host = profile.start_host();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(profile.wait_until_serving()) << profile.output();
    ASSERT_TRUE(host->request_stop());
    ASSERT_TRUE(host->wait_for_exit(testing::kx_host_wait_ms, code));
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
  auto commit_word = [&](const TkxWord& word) { return profile.commit(word, answered); };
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
  ASSERT_TRUE(host->wait_for_exit(testing::kx_host_wait_ms, code));

  host = profile.start_host();
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(profile.wait_until_serving()) << profile.output();
  ASSERT_TRUE(host->request_stop());
  ASSERT_TRUE(host->wait_for_exit(testing::kx_host_wait_ms, code));
  for (const auto& [text, count] : acknowledged)
    EXPECT_GE(learned_count(user_dict_path(), text), count)
        << u8(text) << " acknowledged " << count << " times after the folder was deleted\n"
        << profile.log();
}

TEST(HostDurability, AHostKilledWhileTheDiskIsFullSaidSoAndKeepsWhatItHadLearned) {
  const std::string program = testing::host_program_path();
  if (program.empty() || !file_exists(program)) GTEST_SKIP() << "host program not built";
  TkxFreshProfile profile(program);
  // The data folder on a file system of its own, small enough to fill.
  TkxSmallFileSystem disk(TkxFreshProfile::data_folder(), 4 << 20);
  if (!disk.available()) GTEST_SKIP() << disk.reason();
  ASSERT_TRUE(profile.install_base());
  TkxChildProcess* host = profile.start_host();
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(profile.wait_until_serving()) << profile.output();

  bool answered = true;
  std::map<std::u16string, std::int64_t> learned_before;
  for (const TkxWord& word : k_words) {
    const std::u16string committed = profile.commit(word, answered);
    ASSERT_TRUE(answered);
    ASSERT_EQ(committed, word.text);
    ++learned_before[committed];
  }
  ASSERT_EQ(count_of(profile.log(), "learning failed"), 0u) << profile.log();

  ASSERT_TRUE(disk.fill()) << "the small file system did not fill up";
  // The host keeps answering keys and committing text; the first commit
  // that cannot be learned is logged with SQLite's reason, once.
  int commits = 0;
  for (int n = 0; n < 300 && count_of(profile.log(), "learning failed") == 0; ++n) {
    const std::u16string committed = profile.commit(k_words[n % std::size(k_words)], answered);
    ASSERT_TRUE(answered) << "the host stopped answering on a full disk\n" << profile.log();
    EXPECT_FALSE(committed.empty());
    ++commits;
  }
  for (int n = 0; n < 8; ++n) {
    EXPECT_FALSE(profile.commit(k_words[n % std::size(k_words)], answered).empty());
    ASSERT_TRUE(answered);
    ++commits;
  }
  const std::string full_log = profile.log();
  EXPECT_EQ(count_of(full_log, "learning failed: database or disk is full (1 learning batch lost"), 1u)
      << commits << " commits on the full disk\n"
      << full_log;
  EXPECT_EQ(count_of(full_log, "learning failed"), 1u) << full_log;

  ::kill(host->pid(), SIGKILL);
  int code = 0;
  ASSERT_TRUE(host->wait_for_exit(testing::kx_host_wait_ms, code));
  EXPECT_EQ(code, 128 + SIGKILL);

  // Room again: the database is whole, what was learned before the disk
  // filled is there, and the host started on it learns again.
  disk.free_space();
  EXPECT_EQ(integrity_of(user_dict_path()), u"ok");
  host = profile.start_host();
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(profile.wait_until_serving()) << profile.output();
  const TkxWord& again = k_words[1];
  ASSERT_EQ(profile.commit(again, answered), again.text);
  ASSERT_TRUE(host->request_stop());
  ASSERT_TRUE(host->wait_for_exit(testing::kx_host_wait_ms, code));
  EXPECT_EQ(code, 0) << profile.output();
  EXPECT_EQ(integrity_of(user_dict_path()), u"ok");
  for (const auto& [text, count] : learned_before)
    EXPECT_GE(learned_count(user_dict_path(), text), count + (text == again.text ? 1 : 0))
        << u8(text) << " learned " << count << " times before the disk filled\n"
        << profile.log();
  EXPECT_EQ(count_of(profile.log(), "learning is off"), 0u) << profile.log();
}

}  // namespace
}  // namespace kx
