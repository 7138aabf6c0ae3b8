// User-dictionary commands. All sessions share one user dictionary, so a
// change made through one engine must reach every other engine's caches and
// leave no stale candidate on screen.
#include "host/kx_engine_host_user_words.h"

#include <shared_mutex>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "common/kx_log.h"
#include "common/kx_text.h"
#include "common/kx_user_word_import.h"
#include "dictionary/kx_dictionary_intf.h"
#include "engine/core/kx_engine_intf.h"
#include "host/kx_engine_host.h"
#include "host/kx_engine_host_format.h"
#include "host/kx_host_log.h"
#include "host/kx_host_session.h"

namespace kx {

TkxUserDictionaryLockWait::TkxUserDictionaryLockWait(TkxEngineHost& host) : m_host(host) {}

bool TkxUserDictionaryLockWait::pause() {
  const std::uint64_t now = m_host.tick_now();
  if (m_first_tick == 0) m_first_tick = now == 0 ? 1 : now;
  if (m_host.m_stopping.load() || now - m_first_tick >= kx_user_command_lock_patience_ms) {
    write_engine_host_log(ll_warn,
                          u"[WARN] user dictionary stayed locked by another process; the change was not "
                          u"made");
    return false;
  }
  if (!m_said) {
    m_said = true;
    write_engine_host_log(ll_warn, u"[WARN] user dictionary locked by another process; waiting for it");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(kx_user_command_lock_retry_ms));
  return true;
}

std::size_t next_import_batch_entries(std::size_t last_entries, std::uint64_t last_ms) {
  const std::size_t most = std::min(kx_import_batch_max_entries, std::max<std::size_t>(1, last_entries) * 2);
  if (last_ms == 0) return most;
  const std::uint64_t fitting = static_cast<std::uint64_t>(last_entries) * kx_import_batch_budget_ms / last_ms;
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(fitting, 1, most));
}

bool TkxEngineHost::change_user_dictionary(const std::u16string& session_id,
                                           const std::function<bool(TkxEngine&)>& action) {
  if (session_id.empty()) return false;
  if (!acquire_session(session_id)) return false;
  std::vector<TkxHostSessionRef> hide_list;
  TkxHostSessionPtr requesting;
  {
    // The table's object from here on: a reclaim may have replaced ours.
    std::unique_lock<std::recursive_mutex> engine_lock;
    requesting = lock_session_engine(session_id, engine_lock);
    if (!requesting || !action(*requesting->m_engine)) return false;
    std::lock_guard lock(m_lock);
    requesting->clear_candidates();
    hide_list.push_back(requesting->ref());
    // The idle-time checkpoint becomes due again once the user pauses.
    m_last_user_activity_tick = tick_now();
  }
  // Every other engine drops what it built from the old data, each under its
  // own engine lock; the requesting engine notified itself.
  for (const TkxHostSessionPtr& each : sessions_snapshot()) {
    if (each == requesting) continue;
    std::unique_lock<std::recursive_mutex> engine_lock;
    if (!lock_session_engine(each->m_session_id, engine_lock, each->m_instance_id)) continue;
    each->m_engine->notify_user_dictionary_cleared();
    std::lock_guard lock(m_lock);
    each->clear_candidates();
    hide_list.push_back(each->ref());
  }
  run_on_main_thread([this, &hide_list] { hide_listed_candidate_windows(hide_list); });
  return true;
}

bool TkxEngineHost::clear_user_dictionary(const std::u16string& session_id) {
  const bool ok = change_user_dictionary(session_id, [](TkxEngine& engine) { return engine.clear_user_dictionary(); });
  if (ok) host_log_info(u"[INFO] user dictionary cleared");
  return ok;
}

bool TkxEngineHost::import_user_words(const std::u16string& session_id, const std::u16string& path,
                                      std::int32_t& entries, std::int32_t& imported) {
  entries = 0;
  imported = 0;
  if (session_id.empty()) return false;
  // The file is the client's to name: it is read and parsed with no lock
  // held, without blocking, and only when it is a regular file of bounded
  // size, so a FIFO, a device or a huge file costs no other session a key.
  TkxUserWordsFile file;
  if (!read_user_words_file(path, file)) {
    write_engine_host_log(
        ll_warn, u"[WARN] user words import refused: " + u16(file.failure) + u" path=" + escape_log_text(path));
    return false;
  }
  if (!file.bad_utf8_lines.empty())
    write_engine_host_log(ll_warn,
                          host_format("[WARN] user words import: %d line(s) not UTF-8 left out, the first is line %d",
                                      static_cast<int>(file.bad_utf8_lines.size()), file.bad_utf8_lines.front()));
  std::vector<TkxUserWordImportEntry> list;
  std::int32_t invalid_lines = 0;
  if (!parse_user_words(file.text, list, invalid_lines)) return false;
  // The store replays entries by ascending count, so the largest count of a
  // reading becomes its latest choice: the order holds across the batches.
  std::stable_sort(list.begin(), list.end(),
                   [](const TkxUserWordImportEntry& a, const TkxUserWordImportEntry& b) { return a.count < b.count; });

  // One batch at a time, each under the requesting session's engine lock on
  // its own, as FORGET does; the requesting engine's provider does the
  // writing. A batch that finds the user dictionary locked by another
  // process is tried again (no lock held in between); a host that is asked
  // to stop stops at the next batch.
  bool ok = true;
  bool stopped = false;
  std::int32_t imported_count = 0;
  std::size_t start = 0;
  std::size_t batch_entries = kx_import_first_batch_entries;
  TkxUserDictionaryLockWait lock_wait(*this);
  while (ok && start < list.size()) {
    if (m_stopping.load()) {
      stopped = true;
      break;
    }
    const std::size_t end = std::min(list.size(), start + batch_entries);
    const std::vector<TkxUserWordImportEntry> batch(list.begin() + static_cast<std::ptrdiff_t>(start),
                                                    list.begin() + static_cast<std::ptrdiff_t>(end));
    std::int32_t batch_imported = 0;
    bool locked = false;
    const TkxHostSessionPtr session = acquire_session(session_id);
    {
      const std::unique_lock<std::shared_mutex> user_words_gate(m_user_words_gate);
      std::unique_lock<std::recursive_mutex> engine_lock;
      const TkxHostSessionPtr current = session ? lock_session_engine(session_id, engine_lock) : nullptr;
      const std::uint64_t batch_start = tick_now();
      std::unique_ptr<TkxDictionaryProvider> provider =
          current != nullptr ? current->m_engine->detach_dictionary_provider() : nullptr;
      ok = provider != nullptr && provider->import_user_choices(batch, batch_imported);
      locked = !ok && provider != nullptr && provider->user_data_was_locked();
      if (current != nullptr) current->m_engine->set_dictionary_provider(std::move(provider));
      if (!locked) batch_entries = next_import_batch_entries(batch.size(), tick_now() - batch_start);
    }
    if (locked && lock_wait.pause()) {
      ok = true;
      continue;
    }
    if (ok) imported_count += batch_imported;
    if (ok || start > 0) start = end;
  }
  // What was imported reaches every session once, also when a later batch
  // failed; a first batch that failed changed nothing.
  if (start > 0)
    change_user_dictionary(session_id, [](TkxEngine& engine) {
      engine.notify_user_dictionary_cleared();
      return true;
    });
  if (stopped) {
    write_engine_host_log(ll_warn, host_format("[WARN] user words import stopped, the host is stopping: %d of %d "
                                               "entries written",
                                               imported_count, static_cast<int>(list.size())));
    return false;
  }
  if (!ok) return false;
  entries = static_cast<std::int32_t>(list.size());
  imported = imported_count;
  host_log_info(host_format("[INFO] user words imported: %d of %d", imported, entries));
  return true;
}

bool TkxEngineHost::export_user_words(const std::u16string& session_id, const std::u16string& path,
                                      std::int32_t& exported) {
  exported = 0;
  if (session_id.empty() || path.empty()) return false;
  const TkxHostSessionPtr session = acquire_session(session_id);
  bool ok = false;
  {
    // Reading only: no other session is touched, no candidate cleared.
    std::unique_lock<std::recursive_mutex> engine_lock;
    if (const TkxHostSessionPtr current = session ? lock_session_engine(session_id, engine_lock) : nullptr)
      ok = current->m_engine->export_user_words(path, exported);
  }
  if (ok) {
    host_log_info(host_format("[INFO] user words exported: %d", exported));
  } else {
    // A relative path, a link on the way or another user's file there: the
    // file a client names is written only where it says, as the user's.
    // Nothing reached the file, whatever the list held.
    exported = 0;
    write_engine_host_log(ll_warn, u"[WARN] user words export failed path=" + escape_log_text(path));
  }
  return ok;
}

bool TkxEngineHost::list_candidate_penalties(const std::u16string& session_id,
                                             std::vector<TkxCandidatePenaltyEntry>& entries) {
  entries.clear();
  if (session_id.empty()) return false;
  const TkxHostSessionPtr session = acquire_session(session_id);
  // Reading only, as an export: no other session is touched.
  std::unique_lock<std::recursive_mutex> engine_lock;
  const TkxHostSessionPtr current = session ? lock_session_engine(session_id, engine_lock) : nullptr;
  return current != nullptr && current->m_engine->export_candidate_penalties(entries);
}

bool TkxEngineHost::remove_candidate_penalties(const std::u16string& session_id,
                                               const std::vector<TkxCandidatePenaltyEntry>& entries,
                                               std::int32_t& removed) {
  removed = 0;
  if (entries.empty()) return false;
  // Every session drops what it derived from the penalties and hides its
  // candidates, as after forgetting words.
  const bool ok = change_user_dictionary(
      session_id, [&](TkxEngine& engine) { return engine.remove_candidate_penalties(entries, removed); });
  if (!ok) {
    removed = 0;
    return false;
  }
  host_log_info(host_format("[INFO] penalties removed: %d of %d", removed, static_cast<int>(entries.size())));
  return true;
}

bool TkxEngineHost::forget_user_words(const std::u16string& session_id,
                                      const std::vector<TkxUserWordImportEntry>& entries, std::int32_t& removed) {
  removed = 0;
  if (session_id.empty() || entries.empty()) return false;
  // One batch at a time, each under the session's engine lock and the
  // user-words gate on its own and sized to a short time as an import's
  // are, so a long request holds no key back for long; a batch that finds
  // the user dictionary locked by another process is tried again, and a
  // host that is stopping stops at the next batch.
  bool ok = true;
  std::size_t start = 0;
  std::size_t batch_entries = kx_forget_first_batch_entries;
  TkxUserDictionaryLockWait lock_wait(*this);
  while (ok && start < entries.size()) {
    if (m_stopping.load()) {
      ok = false;
      break;
    }
    const std::size_t end = std::min(entries.size(), start + batch_entries);
    const std::vector<TkxUserWordImportEntry> batch(entries.begin() + static_cast<std::ptrdiff_t>(start),
                                                    entries.begin() + static_cast<std::ptrdiff_t>(end));
    std::int32_t batch_removed = 0;
    bool locked = false;
    const TkxHostSessionPtr session = acquire_session(session_id);
    {
      const std::unique_lock<std::shared_mutex> user_words_gate(m_user_words_gate);
      std::unique_lock<std::recursive_mutex> engine_lock;
      const TkxHostSessionPtr current = session ? lock_session_engine(session_id, engine_lock) : nullptr;
      const std::uint64_t batch_start = tick_now();
      ok = current != nullptr && current->m_engine->forget_user_words(batch, batch_removed);
      locked = !ok && current != nullptr && current->m_engine->user_dictionary_was_locked();
      if (!locked)
        batch_entries =
            std::min(kx_forget_batch_entries, next_import_batch_entries(batch.size(), tick_now() - batch_start));
    }
    if (locked && lock_wait.pause()) {
      ok = true;
      continue;
    }
    if (!ok) break;
    removed += batch_removed;
    start = end;
  }
  // What was forgotten leaves every session and every screen, also when a
  // later batch failed.
  if (start > 0 && !change_user_dictionary(session_id, [](TkxEngine&) { return true; })) ok = false;
  if (!ok) {
    removed = 0;
    return false;
  }
  host_log_info(host_format("[INFO] user words forgotten: %d of %d", removed, static_cast<int>(entries.size())));
  return true;
}

}  // namespace kx
