// Typed-run memory of the store: the process-wide memory of the user
// database, loaded from dict_user_typed_gram on first use and mirrored back
// row by row as it learns.
#include "dictionary/kx_store_typed_runs.h"

#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_deferred_learning.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/kx_typed_memory.h"
#include "dictionary/kx_typed_memory_rows.h"

namespace kx {

namespace {

// The memory of the user database; null when the user database is not
// usable.
TkxTypedMemory* ensure_typed_memory(TkxSqliteStore& s) {
  if (s.m_user_db_path.empty() || !ensure_dictionary_ready(s) || !s.m_user_ready || !s.m_user_connection)
    return nullptr;
  if (s.m_typed_runs.m_typed_memory == nullptr) s.m_typed_runs.m_typed_memory = shared_typed_memory(s.m_user_db_path);
  // Loaded even when the table cannot be read, so the memory then counts as
  // loaded and empty instead of retrying at every keystroke.
  if (!s.m_typed_runs.m_typed_memory->loaded())
    s.m_typed_runs.m_typed_memory->load(read_typed_grams(*s.m_user_connection));
  return s.m_typed_runs.m_typed_memory;
}

}  // namespace

void write_changed_typed_grams(TkxSqliteStore& s) {
  TkxTypedMemory* memory = s.m_typed_runs.m_typed_memory;
  if (memory == nullptr || !user_usable(s)) return;
  const std::vector<TkxTypedGram> changed = memory->take_changed();
  if (!changed.empty()) write_typed_grams(*s.m_user_connection, changed);
  std::int32_t keep = 0;
  if (memory->take_pruned(keep)) delete_typed_grams_beyond(*s.m_user_connection, keep);
}

void TkxSqliteDictionary::learn_typed_run(const std::u16string& run, std::int32_t new_from) {
  TkxSqliteStore& s = *m_store;
  TkxTypedMemory* memory = ensure_typed_memory(s);
  if (memory == nullptr || run.empty()) return;
  memory->learn(run, new_from, current_unix_seconds());
  if (!memory->has_changes()) return;
  // The memory has learned the run: a batch that keeps its writes keeps
  // only the note to write the memory's changed rows (flag), which stay
  // marked until some batch of this process writes them.
  const TkxLearningWrite write(s, learning_op(lok_typed_run, run, {}, {}, new_from, true));
  if (write.kept()) return;
  write_changed_typed_grams(s);
}

bool TkxSqliteDictionary::lookup_typed_continuation(const std::u16string& typed, const std::u16string& allowed_first,
                                                    std::u16string& suffix, std::int32_t& anchor_chars,
                                                    std::int32_t& support, std::int32_t& total) {
  suffix.clear();
  anchor_chars = 0;
  support = 0;
  total = 0;
  TkxTypedMemory* memory = ensure_typed_memory(*m_store);
  if (memory == nullptr) return false;
  TkxTypedContinuation continuation;
  if (!memory->continue_text(typed, allowed_first, continuation)) return false;
  suffix = continuation.suffix;
  anchor_chars = continuation.anchor_chars;
  support = continuation.support;
  total = continuation.total;
  return true;
}

}  // namespace kx
