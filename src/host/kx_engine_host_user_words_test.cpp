// The user-dictionary commands: a change through one session reaches every
// other engine, empties every stored page and hides every window before the
// request returns; a failure touches nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/kx_user_word_import.h"
#include "common/kx_virtual_keys.h"
#include "engine/core/kx_engine_state.h"
#include "host/kx_engine_host_user_words.h"
#include "host/testing/kx_host_service_fixture.h"
#include "host/testing/kx_host_test_helpers.h"
#include "platform/kx_file_ops.h"
#include "platform/testing/kx_test_wait.h"

namespace kx {
namespace {

using testing::count_of;
using testing::fake_candidate;
using testing::TkxHostServiceFixture;
using testing::TkxProviderProbe;
using testing::TkxRecordingProvider;

// What every provider of the test answers for the user-dictionary calls.
struct TkxUserStore {
  bool ok = true;
  bool raise = false;
  std::int32_t import_limit = 1000000;  // entries the store takes over a whole import
  std::int32_t imported = 0;
  std::vector<TkxUserWordImportEntry> words;        // what exists, for forget and export
  std::vector<TkxCandidatePenaltyEntry> penalties;  // what exists, for listing and removing
  std::vector<std::size_t> forget_batches;          // the size of every forget call
  std::vector<std::size_t> import_batches;          // the size of every import call
  std::vector<std::int32_t> import_counts;          // the counts in the order they were written
  int calls = 0;
  // Import and forget calls that find the store locked by another process
  // (they change nothing and say so) before the store takes them again.
  int locked_calls = 0;
  bool locked_now = false;
  std::function<void()> on_locked;  // inside every call that finds the lock
  // Runs inside every import call, after it is noted in the events.
  std::function<void()> on_import;
  std::function<void(std::size_t)> on_import_entries;  // with the batch's size, inside the batch
  std::mutex events_lock;
  std::vector<std::string> events;  // "import" / "imported" around every import call
  void note(const std::string& event) {
    std::lock_guard lock(events_lock);
    events.push_back(event);
  }
};

class TkxUserWordsProvider : public TkxRecordingProvider {
 public:
  TkxUserWordsProvider(TkxProviderProbe* probe, TkxUserStore& store) : TkxRecordingProvider(probe), m_store(store) {}
  bool clear_user_dictionary() override {
    answer();
    if (m_store.ok) m_store.words.clear();
    return m_store.ok;
  }
  bool import_user_choices(const std::vector<TkxUserWordImportEntry>& entries, std::int32_t& imported) override {
    answer();
    imported = 0;
    if (found_lock()) return false;
    m_store.note("import");
    if (m_store.on_import) m_store.on_import();
    if (m_store.on_import_entries) m_store.on_import_entries(entries.size());
    m_store.import_batches.push_back(entries.size());
    for (const auto& entry : entries) m_store.import_counts.push_back(entry.count);
    // The limit counts over every batch of an import.
    imported = m_store.ok ? std::min<std::int32_t>(static_cast<std::int32_t>(entries.size()),
                                                   std::max<std::int32_t>(0, m_store.import_limit - m_store.imported))
                          : 0;
    m_store.imported += imported;
    m_store.note("imported");
    return m_store.ok;
  }
  // A commit's learning runs inside the key's engine work: its mark shows
  // where the key ran, whenever the key's thread gets to note its end.
  void begin_learning_batch() override {
    m_store.note("learn");
    TkxRecordingProvider::begin_learning_batch();
  }
  bool export_user_choices(std::vector<TkxUserWordImportEntry>& entries) override {
    answer();
    entries = m_store.words;
    return m_store.ok;
  }
  bool export_candidate_penalties(std::vector<TkxCandidatePenaltyEntry>& entries) override {
    answer();
    entries = m_store.penalties;
    return m_store.ok;
  }
  bool remove_candidate_penalties(const std::vector<TkxCandidatePenaltyEntry>& entries,
                                  std::int32_t& removed) override {
    answer();
    removed = 0;
    for (const auto& entry : entries)
      for (const auto& p : m_store.penalties)
        if (p.pinyin == entry.pinyin && p.text == entry.text && p.path == entry.path) ++removed;
    return m_store.ok;
  }
  bool forget_user_choices(const std::vector<TkxUserWordImportEntry>& entries, std::int32_t& removed) override {
    answer();
    removed = 0;
    if (found_lock()) return false;
    m_store.forget_batches.push_back(entries.size());
    for (const auto& entry : entries)
      for (const auto& word : m_store.words)
        if (word.pinyin == entry.pinyin && word.text == entry.text) ++removed;
    return m_store.ok;
  }

  bool user_data_was_locked() const override { return m_store.locked_now; }

 private:
  void answer() {
    ++m_store.calls;
    if (m_store.raise) throw std::runtime_error("database is locked");
  }
  bool found_lock() {
    m_store.locked_now = m_store.locked_calls > 0;
    if (!m_store.locked_now) return false;
    --m_store.locked_calls;
    if (m_store.on_locked) m_store.on_locked();
    return true;
  }
  TkxUserStore& m_store;
};

class HostUserWords : public ::testing::Test {
 protected:
  void SetUp() override {
    fx.make_provider = [this](TkxProviderProbe* probe) -> std::unique_ptr<TkxRecordingProvider> {
      auto provider = std::make_unique<TkxUserWordsProvider>(probe, store);
      provider->m_lookup[u"ni"] = {fake_candidate(u"你", 900)};
      provider->m_exact[u"ni"] = provider->m_lookup[u"ni"];
      return provider;
    };
    for (const char16_t* id : {u"a", u"b"}) {
      fx.type(id, u"ni");
      TkxHostSessionPtr s = fx.host->acquire_session(id);
      {
        std::lock_guard lock(fx.host->m_lock);
        s->store_candidates(s->m_engine->get_candidates(), 0, 1, 0, u"ni", {});
        ASSERT_FALSE(s->m_candidates.empty());
      }
      s->warm_candidate_window();
    }
    ASSERT_EQ(fx.windows.size(), 2u);
    store.calls = 0;
  }

  // Runs the request on a pipe thread while this thread is the main loop;
  // notes the hides that had happened when the request returned.
  template <typename Request>
  bool request(Request body) {
    return fx.on_pipe_thread([&] {
      const bool result = body();
      hides_at_return = fx.windows[0]->m_hide_count + fx.windows[1]->m_hide_count;
      return result;
    });
  }
  bool stored(const std::u16string& id) {
    std::lock_guard lock(fx.host->m_lock);
    return !fx.session(id)->m_candidates.empty();
  }
  // What the engine holds, read without a lookup: asking for candidates would
  // build them again for the composition.
  bool engine_page(const std::u16string& id) {
    std::lock_guard lock(fx.host->m_lock);
    return !engine_state(*fx.session(id)->m_engine).candidates.m_candidates.empty();
  }
  void expect_untouched() {
    EXPECT_TRUE(stored(u"a"));
    EXPECT_TRUE(stored(u"b"));
    EXPECT_TRUE(engine_page(u"b"));
    EXPECT_EQ(fx.windows[0]->m_hide_count + fx.windows[1]->m_hide_count, 0);
  }
  void expect_every_session_refreshed() {
    EXPECT_FALSE(stored(u"a"));
    EXPECT_FALSE(stored(u"b"));
    EXPECT_FALSE(engine_page(u"b"));  // the other engine dropped what it built from user data
    EXPECT_EQ(hides_at_return, 2);
    EXPECT_EQ(fx.host->m_last_user_activity_tick, fx.clock.now_ms());
  }
  std::u16string words_file(const std::u16string& name, int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += u8(std::u16string(1, char16_t(0x4E00 + i))) + ",yi,1\n";
    const std::string path = fx.folder() + "/" + u8(name);
    EXPECT_TRUE(atomic_write_file(path, text));
    return u16(path);
  }

  TkxHostServiceFixture fx;
  TkxUserStore store;
  std::int32_t hides_at_return = -1;
};

TEST_F(HostUserWords, AnEmptySessionIdChangesNothing) {
  std::int32_t a = -1, b = -1;
  EXPECT_FALSE(fx.host->clear_user_dictionary(u""));
  EXPECT_FALSE(fx.host->import_user_words(u"", words_file(u"w.txt", 3), a, b));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_FALSE(fx.host->export_user_words(u"", u16(fx.folder() + "/out.txt"), a));
  EXPECT_FALSE(fx.host->forget_user_words(u"", {{u"ni", u"你", 1}}, a));
  EXPECT_EQ(store.calls, 0);
  expect_untouched();
}

TEST_F(HostUserWords, ClearingThroughOneSessionRefreshesEverySession) {
  const std::size_t mark = fx.log_text().size();
  ASSERT_TRUE(request([&] { return fx.host->clear_user_dictionary(u"a"); }));
  EXPECT_EQ(store.calls, 1);
  expect_every_session_refreshed();
  EXPECT_NE(fx.log_since(mark).find("[INFO] user dictionary cleared"), std::string::npos);
}

TEST_F(HostUserWords, AnImportAnswersBothCountsAndRefreshesEverySession) {
  store.import_limit = 100;
  const std::u16string path = words_file(u"words.txt", 120);
  std::int32_t entries = 0, imported = 0;
  ASSERT_TRUE(request([&] { return fx.host->import_user_words(u"b", path, entries, imported); }));
  EXPECT_EQ(entries, 120);
  EXPECT_EQ(imported, 100);
  EXPECT_FALSE(stored(u"a"));
  EXPECT_FALSE(engine_page(u"a"));
  EXPECT_FALSE(stored(u"b"));
  EXPECT_EQ(hides_at_return, 2);
  EXPECT_NE(fx.log_text().find("[INFO] user words imported: 100 of 120"), std::string::npos);
}

TEST_F(HostUserWords, AnImportRefusesWhatIsNotARegularFileOfBoundedSizeWithoutBlocking) {
  const std::string fifo = fx.folder() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = fx.folder() + "/huge.txt";
  ASSERT_TRUE(atomic_write_file(huge, std::string(kx_user_words_file_max_bytes + 1, '\n')));
  struct Case {
    std::string path;
    const char* logged;
  };
  const Case cases[] = {{fifo, "not a regular file"}, {"/dev/zero", "not a regular file"}, {huge, "larger than"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::int32_t entries = -1, imported = -1;
    auto done = std::async(std::launch::async,
                           [&] { return fx.host->import_user_words(u"a", u16(c.path), entries, imported); });
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      // A blocking open of the FIFO waits for a writer: give it one.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      done.wait();
      if (fd >= 0) ::close(fd);
      ADD_FAILURE() << "the import blocked";
    }
    EXPECT_FALSE(done.get());
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(imported, 0);
    EXPECT_NE(fx.log_text().find(std::string("user words import refused: ") + c.logged), std::string::npos);
  }
  EXPECT_EQ(store.calls, 0);
  expect_untouched();
}

TEST_F(HostUserWords, ALargeImportRunsInBatchesInCountOrder) {
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += u8(std::u16string(1, char16_t(0x4E00 + i))) + ",yi," + std::to_string(1000 - i) + "\n";
  const std::string path = fx.folder() + "/many.txt";
  ASSERT_TRUE(atomic_write_file(path, text));
  std::int32_t entries = 0, imported = 0;
  ASSERT_TRUE(request([&] { return fx.host->import_user_words(u"a", u16(path), entries, imported); }));
  EXPECT_EQ(entries, 1000);
  EXPECT_EQ(imported, 1000);
  // Batches that take no time on the host's clock grow from the first size.
  EXPECT_EQ(store.import_batches,
            (std::vector<std::size_t>{kx_import_first_batch_entries, 2 * kx_import_first_batch_entries,
                                      4 * kx_import_first_batch_entries, 8 * kx_import_first_batch_entries,
                                      1000 - 15 * kx_import_first_batch_entries}));
  EXPECT_TRUE(std::is_sorted(store.import_counts.begin(), store.import_counts.end()));
  expect_every_session_refreshed();
  EXPECT_NE(fx.log_text().find("[INFO] user words imported: 1000 of 1000"), std::string::npos);
}

TEST_F(HostUserWords, ImportBatchesAreSizedToTheirTimeBudget) {
  // A dictionary whose writes take 1 ms per 10 entries at first and, from
  // the 3000th entry on, 1 ms per entry, as a large one slows down.
  std::string text;
  for (int i = 0; i < 4000; ++i)
    text += u8(std::u16string(1, char16_t(0x4E00 + i))) + ",yi," + std::to_string(i + 1) + "\n";
  const std::string path = fx.folder() + "/timed.txt";
  ASSERT_TRUE(atomic_write_file(path, text));
  std::size_t written = 0;
  std::vector<std::uint64_t> batch_ms;
  std::vector<int> batch_pace;  // 1 fast, 2 slow, 3 both
  store.on_import_entries = [&](std::size_t entries) {
    std::uint64_t tenths = 0;
    int pace = 0;
    for (std::size_t k = 0; k < entries; ++k, ++written) {
      tenths += written >= 3000 ? 10 : 1;
      pace |= written >= 3000 ? 2 : 1;
    }
    fx.clock.advance(tenths / 10);
    batch_ms.push_back(tenths / 10);
    batch_pace.push_back(pace);
  };
  std::int32_t entries = 0, imported = 0;
  ASSERT_TRUE(request([&] { return fx.host->import_user_words(u"a", u16(path), entries, imported); }));
  EXPECT_EQ(imported, 4000);
  ASSERT_GT(batch_ms.size(), 4u);
  // The first batch is small; a batch written at the pace of the one before
  // it fits the budget, however slow that pace is.
  EXPECT_EQ(store.import_batches.front(), kx_import_first_batch_entries);
  for (std::size_t k = 1; k < batch_ms.size(); ++k) {
    if (batch_pace[k] == batch_pace[k - 1] && batch_pace[k] != 3) {
      EXPECT_LE(batch_ms[k], kx_import_batch_budget_ms) << k;
    }
  }
  // On the slow part a batch is 20 entries, on the fast one 200.
  EXPECT_EQ(store.import_batches[2], 200u);
  EXPECT_EQ(store.import_batches[store.import_batches.size() - 2], 20u);
  EXPECT_EQ(next_import_batch_entries(100, 0), 200u);
  EXPECT_EQ(next_import_batch_entries(100, 40), 50u);
  EXPECT_EQ(next_import_batch_entries(100, 10), 200u);  // at most twice the last
  EXPECT_EQ(next_import_batch_entries(3, 1000), 1u);    // at least one entry
  EXPECT_EQ(next_import_batch_entries(4000, 0), kx_import_batch_max_entries);
}

TEST_F(HostUserWords, AnotherSessionsKeyRunsBetweenImportBatchesNeverDuringOne) {
  // Every engine writes the user database through a connection of its own:
  // a key of another session (whose commit learns) that ran during a batch
  // would find the database locked by it and its commit would go unlearned.
  std::string text;
  for (std::size_t i = 0; i < 2 * kx_import_first_batch_entries; ++i)
    text += u8(std::u16string(1, char16_t(0x4E00 + i))) + ",yi,1\n";
  const std::string path = fx.folder() + "/two_batches.txt";
  ASSERT_TRUE(atomic_write_file(path, text));
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> first_batch_running{false};
  store.on_import = [&, first = true]() mutable {
    if (!first) return;
    first = false;
    first_batch_running = true;
    released.wait();
  };
  std::atomic<bool> imported{false}, key_done{false};
  std::thread importer([&] {
    std::int32_t entries = 0, count = 0;
    EXPECT_TRUE(fx.host->import_user_words(u"a", u16(path), entries, count));
    imported = true;
  });
  ASSERT_TRUE(testing::wait_until([&] { return first_batch_running.load(); }));
  std::thread typist([&] {
    TkxKeyRequest request;
    request.session_id = u"b";
    request.key_code = VK_SPACE;
    TkxKeyReply reply;
    EXPECT_TRUE(fx.host->process_key(request, reply));
    store.note("key");
    key_done = true;
  });
  // Long enough for the key to finish if nothing held it back.
  testing::wait_until(
      [&] {
        fx.loop.process_pending();
        return key_done.load();
      },
      std::chrono::milliseconds(2000));
  release.set_value();
  EXPECT_TRUE(testing::wait_until([&] {
    fx.loop.process_pending();
    return imported.load() && key_done.load();
  }));
  importer.join();
  typist.join();
  std::lock_guard lock(store.events_lock);
  ASSERT_NE(std::find(store.events.begin(), store.events.end(), "key"), store.events.end());
  const auto key = std::find(store.events.begin(), store.events.end(), "learn");
  const auto first_done = std::find(store.events.begin(), store.events.end(), "imported");
  ASSERT_NE(key, store.events.end());
  EXPECT_GT(key, first_done) << "the key ran during the first batch";
  // Never inside a batch: every "import" before the key is closed before it.
  EXPECT_EQ(std::count(store.events.begin(), key, "import"), std::count(store.events.begin(), key, "imported"));
}

TEST_F(HostUserWords, AStrayByteInAUtf8FileCostsOneLineAndTheLogNamesIt) {
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += (i == 16 ? "\xFF" : "") + u8(std::u16string(1, char16_t(0x4E00 + i))) + ",yi,1\n";
  const std::string path = fx.folder() + "/stray.txt";
  ASSERT_TRUE(atomic_write_file(path, text));
  std::int32_t entries = 0, imported = 0;
  ASSERT_TRUE(request([&] { return fx.host->import_user_words(u"a", u16(path), entries, imported); }));
  EXPECT_EQ(entries, 999);
  EXPECT_EQ(imported, 999);
  EXPECT_NE(fx.log_text().find("1 line(s) not UTF-8 left out, the first is line 17"), std::string::npos);
}

TEST_F(HostUserWords, AFailedChangeTouchesNoSessionAndLogsNoCounts) {
  struct Case {
    const char* name;
    bool file_missing;
    bool store_fails;
  };
  const Case cases[] = {{"unreadable file", true, false}, {"database write fails", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.ok = !c.store_fails;
    const std::u16string path = c.file_missing ? u16(fx.folder() + "/missing.txt") : words_file(u"w.txt", 5);
    std::int32_t entries = -1, imported = -1;
    EXPECT_FALSE(request([&] { return fx.host->import_user_words(u"a", path, entries, imported); }));
    EXPECT_EQ(imported, 0);
    if (c.store_fails) {
      EXPECT_FALSE(fx.host->clear_user_dictionary(u"a"));
    }
    expect_untouched();
  }
  EXPECT_EQ(fx.log_text().find("user words imported"), std::string::npos);
  EXPECT_EQ(fx.log_text().find("user dictionary cleared"), std::string::npos);
}

TEST_F(HostUserWords, AForgetAnswersTheEntriesRemovedOfThoseGiven) {
  store.words = {{u"ni", u"你", 3}, {u"hao", u"好", 1}};
  std::int32_t removed = -1;
  const std::vector<TkxUserWordImportEntry> entries = {{u"ni", u"你", 1}, {u"hao", u"好", 1}, {u"ma", u"吗", 1}};
  ASSERT_TRUE(request([&] { return fx.host->forget_user_words(u"a", entries, removed); }));
  EXPECT_EQ(removed, 2);
  expect_every_session_refreshed();
  EXPECT_NE(fx.log_text().find("[INFO] user words forgotten: 2 of 3"), std::string::npos);
}

TEST_F(HostUserWords, ALargeForgetRunsInBatchesEachUnderTheLockOnItsOwn) {
  store.words = {{u"ni", u"你", 3}, {u"hao", u"好", 1}};
  std::vector<TkxUserWordImportEntry> entries(3000, {u"ma", u"吗", 1});
  entries[0] = {u"ni", u"你", 1};
  entries[2999] = {u"hao", u"好", 1};
  std::int32_t removed = -1;
  ASSERT_TRUE(request([&] { return fx.host->forget_user_words(u"a", entries, removed); }));
  EXPECT_EQ(removed, 2);  // summed over the batches
  // Small at first, growing as an import's batches do while they take no
  // time, never past the client's batch size; every entry once.
  ASSERT_GT(store.forget_batches.size(), 4u);
  EXPECT_EQ(store.forget_batches.front(), kx_forget_first_batch_entries);
  std::size_t total = 0;
  for (std::size_t k = 0; k < store.forget_batches.size(); ++k) {
    EXPECT_LE(store.forget_batches[k], kx_forget_batch_entries);
    if (k > 0) {
      EXPECT_LE(store.forget_batches[k], 2 * store.forget_batches[k - 1]);
    }
    total += store.forget_batches[k];
  }
  EXPECT_EQ(total, 3000u);
  EXPECT_EQ(store.forget_batches[5], kx_forget_batch_entries);
  EXPECT_NE(fx.log_text().find("[INFO] user words forgotten: 2 of 3000"), std::string::npos);
  expect_every_session_refreshed();
}

// Another process holding the user dictionary's lock (a second host, an
// sqlite3 shell, a backup) makes a batch change nothing: it is tried again,
// with none of the host's locks held, and nothing is lost or written twice.
TEST_F(HostUserWords, ABatchThatFindsTheUserDictionaryLockedIsTriedAgain) {
  store.locked_calls = 3;
  std::int32_t entries = 0, imported = 0;
  ASSERT_TRUE(request([&] { return fx.host->import_user_words(u"a", words_file(u"w.txt", 80), entries, imported); }));
  EXPECT_EQ(imported, 80);
  EXPECT_EQ(store.import_counts.size(), 80u);
  EXPECT_EQ(store.locked_calls, 0);
  EXPECT_EQ(count_of(fx.log_text(), "[WARN] user dictionary locked by another process; waiting for it"), 1u);

  store.words = {{u"ni", u"你", 3}};
  store.locked_calls = 2;
  std::int32_t removed = -1;
  ASSERT_TRUE(request([&] { return fx.host->forget_user_words(u"a", {{u"ni", u"你", 1}}, removed); }));
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(store.forget_batches.size(), 1u);
}

// One that stays locked past the host's patience (on its clock) fails; so
// does every batch of a host that is stopping, which stops at once.
TEST_F(HostUserWords, ALockHeldPastThePatienceOrAStoppingHostEndsTheCommand) {
  store.locked_calls = 1000000;
  int tries = 0;
  store.on_locked = [&] {
    ++tries;
    fx.clock.advance(kx_user_command_lock_patience_ms / 4);
  };
  std::int32_t entries = 0, imported = 0;
  EXPECT_FALSE(request([&] { return fx.host->import_user_words(u"a", words_file(u"w.txt", 10), entries, imported); }));
  EXPECT_EQ(imported, 0);
  EXPECT_EQ(tries, 5);
  EXPECT_NE(fx.log_text().find("[WARN] user dictionary stayed locked by another process"), std::string::npos);

  store.locked_calls = 0;
  fx.host->m_stopping = true;
  const int calls = store.calls;
  EXPECT_FALSE(request([&] { return fx.host->import_user_words(u"a", words_file(u"v.txt", 10), entries, imported); }));
  std::int32_t removed = -1;
  EXPECT_FALSE(request([&] { return fx.host->forget_user_words(u"a", {{u"ni", u"你", 1}}, removed); }));
  EXPECT_EQ(store.calls, calls);
  EXPECT_NE(fx.log_text().find("[WARN] user words import stopped, the host is stopping: 0 of 10 entries written"),
            std::string::npos);
  fx.host->m_stopping = false;
}

TEST_F(HostUserWords, PenaltiesAreListedWithoutTouchingASessionAndRemovedLikeForgottenWords) {
  store.penalties = {{u"nihao", u"拟好", 24, false}, {u"woxianzai", u"我\x0003先在", 192, true}};
  std::vector<TkxCandidatePenaltyEntry> listed;
  ASSERT_TRUE(fx.host->list_candidate_penalties(u"a", listed));
  EXPECT_EQ(listed, store.penalties);
  expect_untouched();
  EXPECT_FALSE(fx.host->list_candidate_penalties(u"", listed));
  EXPECT_TRUE(listed.empty());

  std::int32_t removed = -1;
  EXPECT_FALSE(fx.host->remove_candidate_penalties(u"a", {}, removed));
  EXPECT_EQ(removed, 0);
  expect_untouched();
  const std::vector<TkxCandidatePenaltyEntry> chosen = {{u"woxianzai", u"我\x0003先在", 0, true},
                                                        {u"woxianzai", u"我\x0003先在", 0, false}};
  ASSERT_TRUE(request([&] { return fx.host->remove_candidate_penalties(u"a", chosen, removed); }));
  EXPECT_EQ(removed, 1);  // only the path: no word penalty of that text
  expect_every_session_refreshed();
  EXPECT_NE(fx.log_text().find("[INFO] penalties removed: 1 of 2"), std::string::npos);
}

TEST_F(HostUserWords, AnExportLeavesEverySessionAsItWas) {
  store.words = {{u"ni", u"你", 3}, {u"hao", u"好", 1}};
  const std::u16string path = u16(fx.folder() + "/export.txt");
  std::int32_t exported = -1;
  ASSERT_TRUE(fx.host->export_user_words(u"a", path, exported));
  EXPECT_EQ(exported, 2);
  EXPECT_TRUE(file_exists(u8(path)));
  expect_untouched();
  EXPECT_NE(fx.log_text().find("[INFO] user words exported: 2"), std::string::npos);

  EXPECT_FALSE(fx.host->export_user_words(u"a", u"", exported));
  EXPECT_EQ(exported, 0);
}

// What another local user can plant in a shared folder such as /tmp: a link
// to a folder or a file of the user's, or a file of their own.
TEST_F(HostUserWords, ImportAndExportFollowNoLinkTakeNoRelativePathAndNoOtherUsersFile) {
  store.words = {{u"ni", u"你", 3}, {u"hao", u"好", 1}};
  const std::string shared = fx.folder() + "/shared";
  const std::string home = fx.folder() + "/home";
  ASSERT_TRUE(force_directories(shared));
  ASSERT_TRUE(force_directories(home));
  const std::string secret = home + "/words.txt";  // the user's own private list
  ASSERT_TRUE(atomic_write_file(secret, "你好,nihao,3\n"));
  ASSERT_EQ(::symlink(home.c_str(), (shared + "/folder").c_str()), 0);
  ASSERT_EQ(::symlink(secret.c_str(), (shared + "/list.txt").c_str()), 0);
  const bool root = ::geteuid() == 0;
  const std::string theirs = shared + "/theirs.txt";
  ASSERT_TRUE(atomic_write_file(theirs, "你好,nihao,3\n"));
  if (root) {
    ASSERT_EQ(::chown(theirs.c_str(), 4321, 4321), 0);
  }

  struct Case {
    const char* name;
    std::string path;
    const char* reason;
  };
  const Case imports[] = {
      {"through a linked folder", shared + "/folder/words.txt", "a symbolic link in the path"},
      {"a linked file", shared + "/list.txt", "a symbolic link in the path"},
      {"a relative path", "words.txt", "not an absolute path"},
      {"another user's file", theirs, "another user's file"},
  };
  for (const Case& c : imports) {
    SCOPED_TRACE(c.name);
    if (!root && std::string(c.name) == "another user's file") continue;  // only root can plant it
    std::int32_t entries = -1, imported = -1;
    EXPECT_FALSE(fx.host->import_user_words(u"a", u16(c.path), entries, imported));
    EXPECT_EQ(entries, 0);
    EXPECT_NE(fx.log_text().find(std::string("user words import refused: ") + c.reason + " path="), std::string::npos)
        << fx.log_text();
  }
  EXPECT_EQ(store.calls, 0);

  const std::string before = read_file_bytes(secret).value_or("");
  const Case exports[] = {
      {"through a linked folder", shared + "/folder/export.txt", "a symbolic link in the path"},
      {"over a linked file", shared + "/list.txt", "a symbolic link in the path"},
      {"a relative path", "export.txt", "not an absolute path"},
      {"over another user's file", theirs, "the file there is another user's"},
  };
  for (const Case& c : exports) {
    SCOPED_TRACE(c.name);
    if (!root && std::string(c.name) == "over another user's file") continue;
    std::int32_t exported = -1;
    EXPECT_FALSE(fx.host->export_user_words(u"a", u16(c.path), exported));
    EXPECT_EQ(exported, 0);
  }
  // Nothing reached the user's folder through the links.
  EXPECT_FALSE(file_exists(home + "/export.txt"));
  EXPECT_EQ(read_file_bytes(secret).value_or(""), before);
  EXPECT_TRUE(std::filesystem::is_symlink(shared + "/list.txt"));
  EXPECT_NE(fx.log_text().find("[WARN] user words export failed path="), std::string::npos);
  // A plain absolute path still works, and what is written is the user's alone.
  std::int32_t exported = -1;
  ASSERT_TRUE(fx.host->export_user_words(u"a", u16(shared + "/export.txt"), exported));
  EXPECT_EQ(exported, 2);
  EXPECT_EQ(file_mode_bits(shared + "/export.txt"), 0600u);
  expect_untouched();
}

TEST_F(HostUserWords, AnErrorInsideTheEngineReachesTheCallerAndReleasesTheHostLock) {
  store.raise = true;
  EXPECT_THROW(fx.host->clear_user_dictionary(u"a"), std::runtime_error);
  std::atomic<bool> locked{false};
  std::thread other([&] {
    std::unique_lock lock(fx.host->m_lock, std::try_to_lock);
    locked = lock.owns_lock();
  });
  other.join();
  EXPECT_TRUE(locked.load());
  store.raise = false;
  expect_untouched();
}

}  // namespace
}  // namespace kx
