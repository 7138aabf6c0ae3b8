#pragma once
// Learning that waits for the user dictionary's write lock instead of the
// key that learns it. Another process (a second host on the profile, an
// sqlite3 shell, a backup tool) may hold the lock for seconds: a learning
// batch that cannot take it within a short wait keeps its writes here, as
// the provider calls that would have made them, and the text it learns from
// is handed out at once. The next batch that gets the lock writes the kept
// batches first, in order, in its own transaction; the host's maintenance
// retries in between (flush_deferred_learning).
//
// Kept batches are also appended to a journal beside the user database
// ("<file>-deferred-<pid>-<n>"), held under an exclusive lock by its store:
// when the store closes or its process dies with batches still kept, the
// next store that opens the user database (in this process or the next
// run) takes the journal over and writes them. Nothing is synced, as the
// database's own commits in its write-ahead log are not: what was learned
// survives a killed process, not a power cut.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx {

struct TkxSqliteStore;
class TkxDictionaryProvider;
class TkxLockedFile;

// The provider writes a batch can keep.
enum TkxLearningOpKind : std::uint8_t {
  lok_completion_accept,          // a, b, c: typed prefix, full pinyin, text
  lok_completion_reject,          // the same
  lok_long_completion_accept,     // a, b: anchor path, suffix text
  lok_long_completion_reject,     // the same
  lok_fuzzy_choice,               // a, b: pinyin, text
  lok_literal_word,               // a, b: full pinyin, text
  lok_typed_run,                  // a: run, number: where the new text begins
  lok_commit,                     // a, b: pinyin, text; flag: an explicit choice
  lok_short_phrase,               // a, b: pinyin, text
  lok_raw_input_choice,           // a, b: input key, text
  lok_context_query_choice,       // a, b, c: context suffix, query, text
  lok_segment_path_penalty,       // a, b: query, encoded path
  lok_candidate_penalty,          // a, b: pinyin, text
  lok_remove_entry,               // a, b: pinyin, text
  lok_clear_committed_penalties,  // a, b: pinyin, text
  lok_count
};

struct TkxLearningOp {
  TkxLearningOpKind kind = lok_commit;
  std::u16string a, b, c;
  std::int32_t number = 0;
  bool flag = false;

  bool operator==(const TkxLearningOp&) const = default;
};
using TkxLearningOps = std::vector<TkxLearningOp>;

inline TkxLearningOp learning_op(TkxLearningOpKind kind, std::u16string a, std::u16string b = {}, std::u16string c = {},
                                 std::int32_t number = 0, bool flag = false) {
  TkxLearningOp op;
  op.kind = kind;
  op.a = std::move(a);
  op.b = std::move(b);
  op.c = std::move(c);
  op.number = number;
  op.flag = flag;
  return op;
}

// One batch as one journal line (no line break inside, none at the end),
// and back; false for a line that is not one (a torn last line).
std::string encode_learning_ops(const TkxLearningOps& ops);
bool decode_learning_ops(std::string_view line, TkxLearningOps& ops);

// A learning batch waits at most this long for another connection's write
// lock before its writes are kept instead (a sibling session's commit holds
// it for a few milliseconds); while batches are kept, later ones do not
// wait at all.
inline constexpr int kx_learning_lock_wait_ms = 100;
// A store that closes with batches kept waits this long for the lock, then
// leaves them to its journal.
inline constexpr int kx_deferred_close_wait_ms = 250;
// Kept batches one transaction writes at most: a key that finds many kept
// writes a part, the host's retries the rest.
inline constexpr std::size_t kx_deferred_batches_per_transaction = 64;
// Batches kept at most; past it the oldest are lost (and said so).
inline constexpr std::size_t kx_deferred_batches_max = 10000;
// How often a store looks for the journals of closed stores and ended runs.
inline constexpr std::uint64_t kx_deferred_orphan_check_ms = 10000;

struct TkxDeferredLearningState {
  TkxDeferredLearningState();
  ~TkxDeferredLearningState();
  TkxDeferredLearningState(const TkxDeferredLearningState&) = delete;
  TkxDeferredLearningState& operator=(const TkxDeferredLearningState&) = delete;

  // The open batch did not get the write lock: its writes are kept in m_open.
  bool m_deferring = false;
  // Kept batches are being written: the writes run.
  bool m_replaying = false;
  TkxLearningOps m_open;
  std::deque<TkxLearningOps> m_pending;
  // Kept batches the open transaction wrote (they leave m_pending once it commits).
  std::size_t m_written_in_transaction = 0;
  // The next outermost batch waits this long for the lock (-1: the default rule).
  int m_wait_override_ms = -1;
  std::unique_ptr<TkxLockedFile> m_journal;
  std::uint64_t m_last_orphan_check_tick = 0;
  // "kept until the lock is free" was logged for the batches kept now.
  bool m_announced = false;
  std::uint64_t m_batches_kept = 0;
};

// How the outermost batch began.
enum TkxBatchStart : std::uint8_t {
  bs_locked,    // a write transaction is open
  bs_deferred,  // the lock was taken elsewhere: the batch keeps its writes
  bs_failed     // BEGIN failed otherwise (the connection's errmsg says why)
};
TkxBatchStart start_learning_transaction(TkxSqliteStore& s);
// With the transaction open: writes kept batches (at most a transaction's
// share) before the batch's own writes.
void write_kept_batches(TkxSqliteStore& s);
// The outermost batch ended while deferring: its writes are kept.
void keep_deferred_batch(TkxSqliteStore& s);
// A deferred batch was rolled back: its writes are dropped.
void drop_deferred_batch(TkxSqliteStore& s);
// The transaction ended: the kept batches it wrote leave (committed) or stay.
void settle_written_batches(TkxSqliteStore& s, bool committed);
// Takes over the journals that closed stores and ended runs left beside the
// user database (not more often than kx_deferred_orphan_check_ms unless
// forced).
void adopt_orphaned_learning(TkxSqliteStore& s, bool force);
// The store closes: a last attempt, then the journal is let go.
void close_deferred_learning(TkxSqliteStore& s);
// Forgets every kept batch and the journal (the user dictionary was cleared).
void discard_deferred_learning(TkxSqliteStore& s);

// The guard at the top of each write of the provider: inside a deferred
// batch the write is kept and the writer returns at once (kept()); outside
// any batch the write gets one of its own, so it never waits on the lock
// either. Kept writes run again through the provider when they are written.
class TkxLearningWrite {
 public:
  TkxLearningWrite(TkxSqliteStore& s, TkxLearningOp op);
  ~TkxLearningWrite();
  TkxLearningWrite(const TkxLearningWrite&) = delete;
  TkxLearningWrite& operator=(const TkxLearningWrite&) = delete;

  bool kept() const { return m_kept; }

 private:
  TkxSqliteStore& m_store;
  bool m_own_batch = false;
  bool m_kept = false;
  int m_exceptions = 0;
};

// The write of a kept op, through the provider's own slot. A typed run the
// process's memory learned already only has its changed rows written.
void replay_learning_op(TkxSqliteStore& s, const TkxLearningOp& op);

}  // namespace kx
