#pragma once
// Typed-run memory: a small in-memory table of 2- to 4-character grams of the
// Chinese runs the user committed, one per user dictionary database in the
// process, and the continuation it proposes for the text being typed.
//
// A gram is stored only at its second sighting within a session (or on any
// sighting once stored), so one-off input leaves no trace. Rows are persisted
// by the store in dict_user_typed_gram; the memory reports the rows it changed
// (take_changed) and a pending self-cut (take_pruned) so the store can mirror
// them.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dictionary/kx_key_counts.h"

namespace kx {

class TkxSqliteConnection;

// A row as stored and exchanged.
struct TkxTypedGram {
  std::u16string text;  // 2 to 4 accepted units
  std::int32_t count = 0;
  std::int32_t followed = 0;
  std::int64_t last_used = 0;  // Unix seconds
  friend bool operator==(const TkxTypedGram&, const TkxTypedGram&) = default;
};

// The result of a lookup.
struct TkxTypedContinuation {
  std::u16string suffix;          // at most 8 units
  std::int32_t anchor_chars = 0;  // anchor length (2 or 3) of the first step
  std::int32_t support = 0;       // count of the first step's gram
  std::int32_t total = 0;         // the first step's denominator
};

// Only units in U+3400..U+9FFF are learned or used as an anchor.
constexpr bool is_typed_memory_char(char16_t unit) { return unit >= 0x3400 && unit <= 0x9FFF; }

// Packs `length` (1 to 4) units of text starting at the 1-based position
// `start`, 16 bits a unit, the first unit lowest. Units outside the text are
// not packed.
std::uint64_t pack_typed_gram_key(std::u16string_view text, int start, int length);
// 0 to 4, read from the highest non-zero 16-bit group.
int typed_gram_key_length(std::uint64_t key);
std::u16string unpack_typed_gram_key(std::uint64_t key);

class TkxTypedMemory {
 public:
  struct TRow {
    std::int32_t count = 0;     // sightings as a gram
    std::int32_t followed = 0;  // sightings as an anchor
    std::int64_t last_used = 0;
  };

  static constexpr int k_max_rows = 80000;            // loaded at most; a learn beyond it cuts
  static constexpr int k_pruned_rows = 72000;         // rows kept by the cut
  static constexpr int k_session_char_limit = 32768;  // session maps emptied beyond it
  static constexpr int k_max_continuation_units = 8;

  TkxTypedMemory() = default;
  TkxTypedMemory(const TkxTypedMemory&) = delete;
  TkxTypedMemory& operator=(const TkxTypedMemory&) = delete;

  // Forgets everything, the session included; the next use loads again.
  void clear();
  // Replaces the rows (the session stays). Rows with a text of other than 2
  // to 4 accepted units are skipped, as is everything past k_max_rows; a
  // later duplicate text overwrites an earlier one.
  void load(const std::vector<TkxTypedGram>& rows);
  bool loaded() const { return m_loaded.load(); }
  int row_count() const;
  // Learns a committed run. new_from is the 1-based position of the first
  // newly committed unit; the units before it are earlier context. A run
  // holding any unit outside the accepted range changes nothing.
  void learn(std::u16string_view run, int new_from, std::int64_t now);
  // Rows changed since the last call; empties the changed set.
  std::vector<TkxTypedGram> take_changed();
  // A self-cut since the last call: keep is the row count it cut to.
  bool take_pruned(std::int32_t& keep);
  // Rows changed or a cut made that take_changed / take_pruned would hand out.
  bool has_changes() const;
  // The best learned continuation of the trailing accepted characters of
  // typed. A non-empty allowed_first constrains the first unit only.
  bool continue_text(std::u16string_view typed, std::u16string_view allowed_first,
                     TkxTypedContinuation& continuation) const;

 private:
  void drop_oldest();
  void rebuild_next_index();
  void add_next_char(std::uint64_t anchor_key, char16_t unit);

  mutable std::mutex m_lock;
  std::unordered_map<std::uint64_t, TRow> m_rows;
  std::unordered_map<std::uint64_t, std::u16string> m_next;
  std::unordered_map<std::uint64_t, bool> m_changed;
  // Sightings in this session, by gram and by anchor.
  TkxKeyCounts m_session_grams;
  TkxKeyCounts m_session_anchors;
  std::int32_t m_session_chars = 0;
  // Read without the lock by the store to decide whether to load.
  std::atomic<bool> m_loaded{false};
  std::int32_t m_pruned_to = 0;
};

// The process-wide memory of a user database path (trimmed, ASCII
// lower-cased); created on first request, owned by the registry, never null.
TkxTypedMemory* shared_typed_memory(std::u16string_view user_db_path);

}  // namespace kx
