// Learning batches that could not take the user dictionary's write lock:
// kept as the provider calls that make their writes, journalled beside the
// database, written in order by the next batch that gets the lock.
#include "dictionary/kx_store_deferred_learning.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>

#include "common/kx_log.h"
#include "common/kx_text.h"
#include "dictionary/kx_dictionary_intf.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/kx_store_log.h"
#include "dictionary/kx_store_typed_runs.h"
#include "platform/kx_clock.h"
#include "platform/kx_locked_file.h"
#include "platform/kx_process.h"
#include "platform/kx_text_codec.h"

namespace kx {

namespace {

std::uint64_t now_tick() { return current_clock().now_ms(); }

// Base64 contains no comma, tab or newline, the three separators of the journal, so a text with
// such characters cannot break a line apart.
std::string text_field(const std::u16string& text) { return base64_encode(utf16_to_utf8(text)); }

// Bytes that do not decode or are not valid UTF-8 are refused, and text is then left as it was.
bool read_text_field(std::string_view field, std::u16string& text) {
  const std::optional<std::string> bytes = base64_decode(field);
  if (!bytes || !is_valid_utf8(*bytes)) return false;
  text = utf8_to_utf16(*bytes);
  return true;
}

// Eleven characters are enough for the longest 32-bit number, -2147483648, and too few to overflow
// the 64-bit sum. A number outside the range is still stored in value before false is returned, so
// callers may use value only after true.
bool read_number_field(std::string_view field, std::int64_t low, std::int64_t high, std::int64_t& value) {
  if (field.empty() || field.size() > 11) return false;
  std::int64_t n = 0;
  std::size_t i = 0;
  const bool negative = field[0] == '-';
  if (negative) i = 1;
  if (i == field.size()) return false;
  for (; i < field.size(); ++i) {
    if (field[i] < '0' || field[i] > '9') return false;
    n = n * 10 + (field[i] - '0');
  }
  value = negative ? -n : n;
  return value >= low && value <= high;
}

// Empty parts are kept: text that ends in the separator gives a last empty part, and empty text
// gives one. The parts are views into text, which must outlive them.
std::vector<std::string_view> split_view(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// The journal's name: "<database>-deferred-", this process and a number of
// the store's own.
std::string journal_prefix(const TkxSqliteStore& s) {
  // For /data/user.db this gives user.db-deferred-, the common start by which the journals of the
  // same database are found again.
  const std::string path = u8(s.m_user_db_path);
  const std::size_t slash = path.rfind('/');
  return (slash == std::string::npos ? path : path.substr(slash + 1)) + "-deferred-";
}

std::string database_folder(const TkxSqliteStore& s) {
  const std::string path = u8(s.m_user_db_path);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // A database directly under the root keeps the slash as its folder, since cutting before it
  // would leave an empty path.
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string own_journal_path(const TkxSqliteStore& s) {
  // Shared by all stores of the process, so two stores on the same database get different names:
  // process 4321 makes user.db-deferred-4321-1, then a name ending in -2.
  static std::atomic<std::uint64_t> serial{0};
  return database_folder(s) + "/" + journal_prefix(s) + std::to_string(current_process_id()) + "-" +
         std::to_string(serial.fetch_add(1) + 1);
}

// The pid a journal's name carries; 0 when it carries none.
std::uint32_t journal_process(std::string_view name, std::string_view prefix) {
  // The name must start with the prefix, as names from the folder search do; substr throws on a
  // shorter one. From 4321-1 the part before the dash gives 4321.
  const std::string_view rest = name.substr(prefix.size());
  const std::size_t dash = rest.find('-');
  std::int64_t pid = 0;
  if (dash == std::string_view::npos || !read_number_field(rest.substr(0, dash), 1, 0x7FFFFFFF, pid)) return 0;
  return static_cast<std::uint32_t>(pid);
}

// A newline also ends the last batch, so a later append starts on a line of its own.
std::string journal_text(const std::deque<TkxLearningOps>& batches) {
  std::string text;
  for (const TkxLearningOps& ops : batches) {
    text += encode_learning_ops(ops);
    text += '\n';
  }
  return text;
}

// The journal holds what is kept now: appended to for a new batch, rewritten
// when batches left, removed when none is left. A journal that cannot be
// written leaves the batches kept in memory only.
void append_to_journal(TkxSqliteStore& s, const TkxLearningOps& ops) {
  // Expects ops to be the last entry of m_pending already.
  TkxDeferredLearningState& d = s.m_deferred;
  if (!d.m_journal) {
    d.m_journal = TkxLockedFile::create(own_journal_path(s));
    if (!d.m_journal) return;
    if (d.m_pending.size() > 1) {
      // A journal first created now lacks the batches kept before it. They go in first, without
      // the last one, which the append below adds: of three pending batches, two are written here
      // and the third there.
      std::deque<TkxLearningOps> before(d.m_pending.begin(), d.m_pending.end() - 1);
      d.m_journal->append(journal_text(before));
    }
  }
  d.m_journal->append(encode_learning_ops(ops) + "\n");
}

void rewrite_journal(TkxSqliteStore& s) {
  TkxDeferredLearningState& d = s.m_deferred;
  if (d.m_pending.empty()) {
    // An empty journal would be of no use to a later opener, so the file goes away with the last
    // batch.
    if (d.m_journal) d.m_journal->remove();
    d.m_journal.reset();
    return;
  }
  if (!d.m_journal) d.m_journal = TkxLockedFile::create(own_journal_path(s));
  if (d.m_journal) d.m_journal->replace(journal_text(d.m_pending));
}

void keep_batch(TkxSqliteStore& s, TkxLearningOps ops) {
  TkxDeferredLearningState& d = s.m_deferred;
  if (ops.empty()) return;
  // At the bound the oldest batch makes room for the new one. Its line stands at the front of the
  // journal, so appending will not do and the whole file is rewritten.
  if (d.m_pending.size() >= kx_deferred_batches_max) {
    d.m_pending.pop_front();
    note_learning_failed(s, u"the user dictionary stayed locked; the oldest kept learning batch was dropped");
    d.m_pending.push_back(std::move(ops));
    rewrite_journal(s);
    return;
  }
  d.m_pending.push_back(std::move(ops));
  ++d.m_batches_kept;
  append_to_journal(s, d.m_pending.back());
  // One warning covers the whole stretch of deferring; settle_written_batches and
  // close_deferred_learning arm it again.
  if (!d.m_announced) {
    d.m_announced = true;
    store_log(ll_warn, u"user dictionary locked by another connection: learning is kept until it is free path=" +
                           escape_log_text(s.m_user_db_path));
  }
}

bool take_write_lock(TkxSqliteStore& s, int wait_ms, bool& busy) {
  TkxSqliteConnection& user = *s.m_user_connection;
  user.set_busy_timeout(wait_ms);
  // IMMEDIATE asks for the write lock at the start of the transaction, so a lock held elsewhere is
  // noticed here and not halfway through a batch's writes.
  const bool locked = user.exec(u"BEGIN IMMEDIATE TRANSACTION;");
  // The low byte is the primary result code: the extended code 517, a form of busy, becomes 5. It
  // is read before the timeout is set back, so that it still belongs to the BEGIN.
  const int code = user.last_result() & 0xFF;
  busy = !locked && (code == k_sqlite_busy || code == k_sqlite_locked);
  // Later statements on this connection get the ordinary wait back, whatever wait this attempt
  // used.
  user.set_busy_timeout(kx_learning_lock_wait_ms);
  return locked;
}

// Writes the first kept batches, at most a transaction's share, counting
// them. A batch whose writes raise is dropped (and said so): it would raise
// again at every attempt.
bool write_some_kept_batches(TkxSqliteStore& s) {
  TkxDeferredLearningState& d = s.m_deferred;
  const std::size_t most = std::min(d.m_pending.size(), kx_deferred_batches_per_transaction);
  // While this is set, TkxLearningWrite neither opens a batch nor keeps the call, so the replayed
  // provider calls write straight into the open transaction and are not deferred again.
  d.m_replaying = true;
  // Continues behind batches already written in this transaction, which stay in m_pending until
  // the commit and would otherwise be written twice.
  std::size_t i = d.m_written_in_transaction;
  try {
    for (; i < most; ++i)
      for (const TkxLearningOp& op : d.m_pending[i]) replay_learning_op(s, op);
  } catch (const std::exception&) {
    d.m_replaying = false;
    // Batch i is the one that raised. Those before it stay pending, because the caller rolls their
    // writes back and has to make them again.
    d.m_pending.erase(d.m_pending.begin() + static_cast<std::ptrdiff_t>(i));
    rewrite_journal(s);
    note_learning_failed(s, u"a kept learning batch could not be written and was dropped");
    return false;
  }
  d.m_replaying = false;
  // Just a count for now: settle_written_batches removes the batches once the commit has
  // succeeded.
  d.m_written_in_transaction = i;
  return true;
}

void adopt_journal(TkxSqliteStore& s, const std::string& path, bool same_process, std::size_t& batches) {
  // A journal that cannot be claimed is left alone, file and all.
  const std::unique_ptr<TkxLockedFile> journal = TkxLockedFile::claim(path);
  if (!journal) return;
  const std::optional<std::string> text = journal->read_all();
  if (!text) return;
  std::deque<TkxLearningOps> found;
  for (std::string_view line : split_view(*text, '\n')) {
    TkxLearningOps ops;
    // A line that does not decode is skipped by itself, so one torn line does not cost the batches
    // around it. The part after the last newline is empty and is skipped too.
    if (line.empty() || !decode_learning_ops(line, ops)) continue;
    // Another run's memory of typed runs never learned them: this one must.
    if (!same_process)
      for (TkxLearningOp& op : ops)
        if (op.kind == lok_typed_run) op.flag = false;
    found.push_back(std::move(ops));
  }
  TkxDeferredLearningState& d = s.m_deferred;
  batches += found.size();
  // Adopted batches go ahead of this store's own and keep their order, so they are replayed first.
  d.m_pending.insert(d.m_pending.begin(), found.begin(), found.end());
  // This store's journal takes the batches over before the old file is removed. In the opposite
  // order, a stop between the two steps would lose them.
  rewrite_journal(s);
  journal->remove();
}

}  // namespace

TkxDeferredLearningState::TkxDeferredLearningState() = default;
TkxDeferredLearningState::~TkxDeferredLearningState() = default;

// One batch becomes one line, with tabs between calls and commas between the six fields of a call.
// Kind 2 with the flag set and number -5 starts 2,1,-5, and the three texts follow. The kind is
// stored as its number, so renumbering the kinds would change what existing journals mean.
std::string encode_learning_ops(const TkxLearningOps& ops) {
  std::string line;
  for (const TkxLearningOp& op : ops) {
    if (!line.empty()) line += '\t';
    line += std::to_string(static_cast<int>(op.kind)) + ',' + (op.flag ? '1' : '0') + ',' + std::to_string(op.number) +
            ',' + text_field(op.a) + ',' + text_field(op.b) + ',' + text_field(op.c);
  }
  return line;
}

// All or nothing: one bad field refuses the line and leaves ops empty, because half a batch must
// not be replayed.
bool decode_learning_ops(std::string_view line, TkxLearningOps& ops) {
  ops.clear();
  if (line.empty()) return false;
  for (std::string_view field : split_view(line, '\t')) {
    const std::vector<std::string_view> parts = split_view(field, ',');
    std::int64_t kind = 0, flag = 0, number = 0;
    TkxLearningOp op;
    // The count of parts is tested first, which keeps the indexes below it in range. The upper
    // bound on kind makes the later cast yield a real kind.
    if (parts.size() != 6 || !read_number_field(parts[0], 0, lok_count - 1, kind) ||
        !read_number_field(parts[1], 0, 1, flag) || !read_number_field(parts[2], INT32_MIN, INT32_MAX, number) ||
        !read_text_field(parts[3], op.a) || !read_text_field(parts[4], op.b) || !read_text_field(parts[5], op.c)) {
      ops.clear();
      return false;
    }
    op.kind = static_cast<TkxLearningOpKind>(kind);
    op.flag = flag == 1;
    op.number = static_cast<std::int32_t>(number);
    ops.push_back(std::move(op));
  }
  return true;
}

TkxBatchStart start_learning_transaction(TkxSqliteStore& s) {
  TkxDeferredLearningState& d = s.m_deferred;
  // With batches already waiting, the lock is tried without a wait, so a lock held for long does
  // not delay every new batch by the full time.
  int wait_ms = d.m_pending.empty() ? kx_learning_lock_wait_ms : 0;
  if (d.m_wait_override_ms >= 0) wait_ms = d.m_wait_override_ms;
  // The override serves one start; -1 means none, so that 0 can stand for no wait at all.
  d.m_wait_override_ms = -1;
  bool busy = false;
  if (take_write_lock(s, wait_ms, busy)) {
    d.m_written_in_transaction = 0;
    return bs_locked;
  }
  // Deferring is for a busy lock. Another error would not pass by waiting, so it is reported as a
  // failure and nothing is kept.
  if (!busy) return bs_failed;
  // From here until the batch ends, TkxLearningWrite collects the calls in m_open in place of
  // their writes.
  d.m_deferring = true;
  d.m_open.clear();
  return bs_deferred;
}

// Needs the transaction that start_learning_transaction opened. Suppose A, B and C wait and B
// raises: B is dropped, A's writes are rolled back, and the next attempt writes A and C. After
// four raises the loop ends in a fresh transaction, with the remaining batches still pending.
void write_kept_batches(TkxSqliteStore& s) {
  TkxDeferredLearningState& d = s.m_deferred;
  if (d.m_pending.empty()) return;
  // A batch that raised is gone; the rest is written in a fresh transaction.
  for (int attempt = 0; attempt < 4 && !write_some_kept_batches(s); ++attempt) {
    s.m_user_connection->exec(u"ROLLBACK;");
    clear_after_rollback(s);
    // The rollback undid the batches counted so far, so the next attempt must start from the first
    // again.
    d.m_written_in_transaction = 0;
    bool busy = false;
    if (!take_write_lock(s, 0, busy)) {
      // The lock is gone to another connection: the open batch keeps its writes too.
      d.m_deferring = true;
      d.m_open.clear();
      return;
    }
  }
}

void keep_deferred_batch(TkxSqliteStore& s) {
  TkxDeferredLearningState& d = s.m_deferred;
  d.m_deferring = false;
  keep_batch(s, std::move(d.m_open));
  // A moved-from container may hold anything, so it is emptied explicitly before the next deferred
  // batch uses it.
  d.m_open.clear();
}

// The counterpart of keep_deferred_batch for a batch rolled back: its collected calls vanish,
// while batches kept earlier stay.
void drop_deferred_batch(TkxSqliteStore& s) {
  s.m_deferred.m_deferring = false;
  s.m_deferred.m_open.clear();
}

void settle_written_batches(TkxSqliteStore& s, bool committed) {
  TkxDeferredLearningState& d = s.m_deferred;
  const std::size_t written = std::min(d.m_written_in_transaction, d.m_pending.size());
  // Reset on either outcome, since the count belongs to the transaction that has just ended.
  // Without a commit the batches remain pending for another try.
  d.m_written_in_transaction = 0;
  if (!committed || written == 0) return;
  d.m_pending.erase(d.m_pending.begin(), d.m_pending.begin() + static_cast<std::ptrdiff_t>(written));
  rewrite_journal(s);
  // Reported once nothing is left: with ten batches pending and four written, six remain and the
  // message waits for a later commit.
  if (d.m_pending.empty() && d.m_announced) {
    d.m_announced = false;
    store_log(ll_info, u"kept learning written to the user dictionary (" +
                           int_to_text(static_cast<std::int64_t>(d.m_batches_kept)) + u" batches)");
    d.m_batches_kept = 0;
  }
}

void adopt_orphaned_learning(TkxSqliteStore& s, bool force) {
  TkxDeferredLearningState& d = s.m_deferred;
  if (s.m_user_db_path.empty()) return;
  const std::uint64_t now = now_tick();
  if (!force && d.m_last_orphan_check_tick != 0 && now - d.m_last_orphan_check_tick < kx_deferred_orphan_check_ms)
    return;
  // Zero means that no check has been made, so a clock reading of 0 is stored as 1; otherwise the
  // interval would not hold back the next check.
  d.m_last_orphan_check_tick = now == 0 ? 1 : now;
  const std::string prefix = journal_prefix(s);
  const std::string folder = database_folder(s);
  std::size_t batches = 0;
  for (const std::string& name : folder_entries_with_prefix(folder, prefix)) {
    const std::string path = folder + "/" + name;
    // This store's own journal matches the prefix as well, but its batches are already in
    // m_pending.
    if (d.m_journal && d.m_journal->path() == path) continue;
    // A journal with this process's number comes from another store of the same run, whose typed
    // runs need no second learning in memory.
    adopt_journal(s, path, journal_process(name, prefix) == current_process_id(), batches);
  }
  if (batches > 0)
    store_log(ll_info, u"learning kept by a closed session or an earlier run taken over: " +
                           int_to_text(static_cast<std::int64_t>(batches)) + u" batches");
}

void close_deferred_learning(TkxSqliteStore& s) {
  TkxDeferredLearningState& d = s.m_deferred;
  // The last attempt is made outside a write batch and with a usable user database; otherwise the
  // batches go straight to the next opener.
  if (!d.m_pending.empty() && s.m_write_batch_depth == 0 && user_usable(s))
    s.m_self.flush_deferred_learning(kx_deferred_close_wait_ms);
  // What is still kept stays in the journal for the next opener.
  d.m_journal.reset();
  // Cleared without rewrite_journal, which would take the empty list as a reason to remove the
  // file that the next opener needs.
  d.m_pending.clear();
  d.m_open.clear();
  d.m_deferring = false;
  d.m_announced = false;
}

void discard_deferred_learning(TkxSqliteStore& s) {
  TkxDeferredLearningState& d = s.m_deferred;
  d.m_pending.clear();
  d.m_open.clear();
  d.m_written_in_transaction = 0;
  // With nothing pending this removes the journal, so discarded learning cannot come back at the
  // next opening as it does after a close.
  rewrite_journal(s);
}

// Lives for the length of one provider call. Outside a batch it opens one for that call; inside a
// deferred batch it records the call and sets m_kept. The count of exceptions in flight is taken
// now, so that the destructor can recognise one raised later.
TkxLearningWrite::TkxLearningWrite(TkxSqliteStore& s, TkxLearningOp op)
    : m_store(s), m_exceptions(std::uncaught_exceptions()) {
  TkxDeferredLearningState& d = s.m_deferred;
  if (d.m_replaying) return;
  if (s.m_write_batch_depth == 0) {
    s.m_self.begin_learning_batch();
    // Opening a batch can fail and leave the depth at 0; then there is nothing for the destructor
    // to end.
    m_own_batch = s.m_write_batch_depth > 0;
  }
  if (s.m_write_batch_depth > 0 && d.m_deferring) {
    d.m_open.push_back(std::move(op));
    m_kept = true;
  }
}

TkxLearningWrite::~TkxLearningWrite() {
  if (!m_own_batch) return;
  // A higher count means that the call is being left by an exception of its own. Comparing counts,
  // and not testing for any exception, lets a call made during another unwinding still commit.
  if (std::uncaught_exceptions() > m_exceptions)
    m_store.m_self.rollback_learning_batch();
  else
    m_store.m_self.commit_learning_batch();
}

// Runs inside write_some_kept_batches with m_replaying set. What a, b, c, flag and number hold
// depends on the kind, so a new kind needs its case here to match the order in which its fields
// were recorded.
void replay_learning_op(TkxSqliteStore& s, const TkxLearningOp& op) {
  TkxDictionaryProvider& p = s.m_self;
  switch (op.kind) {
    case lok_completion_accept: p.record_one_key_completion_accept(op.a, op.b, op.c); return;
    case lok_completion_reject: p.record_one_key_completion_reject(op.a, op.b, op.c); return;
    case lok_long_completion_accept: p.record_long_one_key_completion_accept(op.a, op.b); return;
    case lok_long_completion_reject: p.record_long_one_key_completion_reject(op.a, op.b); return;
    case lok_fuzzy_choice: p.record_fuzzy_choice(op.a, op.b); return;
    case lok_literal_word: p.record_literal_user_word(op.a, op.b); return;
    case lok_typed_run:
      // With the flag set, the run is already in this process's memory and just the changed grams
      // are written. Learning it again would count it twice; adopt_journal clears the flag for
      // another process's runs.
      if (op.flag)
        write_changed_typed_grams(s);
      else
        p.learn_typed_run(op.a, op.number);
      return;
    case lok_commit: p.record_commit(op.a, op.b, op.flag); return;
    case lok_short_phrase: p.record_selected_short_phrase(op.a, op.b); return;
    case lok_raw_input_choice: p.record_raw_input_choice(op.a, op.b); return;
    case lok_context_query_choice: p.record_context_query_choice(op.a, op.b, op.c); return;
    case lok_segment_path_penalty: p.record_query_segment_path_penalty(op.a, op.b); return;
    case lok_candidate_penalty: p.record_candidate_penalty(op.a, op.b); return;
    case lok_remove_entry: p.remove_user_entry(op.a, op.b); return;
    case lok_clear_committed_penalties: p.clear_committed_penalties(op.a, op.b); return;
    // The bound of the enumeration, not a call; decode_learning_ops refuses it.
    case lok_count: return;
  }
}

}  // namespace kx
