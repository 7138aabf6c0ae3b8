/*
 * Learns which character follows the last two or three in committed runs and proposes the
 * likeliest continuation of typed text. Grams are packed into 64-bit keys; learn counts them first
 * in the session maps and moves them to m_rows on the second sighting, while m_next lists the
 * units that can follow each anchor so that continue_text need not scan the rows. Changed keys and
 * a pending cut wait until take_changed and take_pruned hand them over. One mutex guards the
 * tables, and the private helpers rely on their caller holding it.
 */
#include "dictionary/kx_typed_memory.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "common/kx_text.h"

namespace kx {

// The loop stops at the first position outside the text, so a request past the end yields a
// shorter key: start 3, length 4 on a four-unit text packs two units, and start 5 gives 0.
std::uint64_t pack_typed_gram_key(std::u16string_view text, int start, int length) {
  std::uint64_t key = 0;
  for (int k = 0; k < length && k < 4; ++k) {
    const int index = start - 1 + k;
    if (index < 0 || index >= static_cast<int>(text.size())) break;
    key |= static_cast<std::uint64_t>(text[static_cast<std::size_t>(index)]) << (16 * k);
  }
  return key;
}

int typed_gram_key_length(std::uint64_t key) {
  if (key >= (std::uint64_t{1} << 48)) return 4;
  if (key >= (std::uint64_t{1} << 32)) return 3;
  if (key >= (std::uint64_t{1} << 16)) return 2;
  return key != 0 ? 1 : 0;
}

// Reads the lowest group first, which restores the text order. The loop ends once the rest is
// zero, so the round trip needs non-zero units; the accepted range has none that are zero.
std::u16string unpack_typed_gram_key(std::uint64_t key) {
  std::u16string text;
  while (key != 0) {
    text.push_back(static_cast<char16_t>(key & 0xFFFF));
    key >>= 16;
  }
  return text;
}

namespace {

// Key of an anchor of `anchor_length` units followed by one more unit.
std::uint64_t extend_key(std::uint64_t anchor_key, int anchor_length, char16_t unit) {
  // Works by OR, so the group above the anchor must still be empty: with two anchor units the new
  // one lands in bits 32 to 47.
  return anchor_key | (static_cast<std::uint64_t>(unit) << (16 * anchor_length));
}

bool all_accepted(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return is_typed_memory_char(c); });
}

}  // namespace

void TkxTypedMemory::clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_rows.clear();
  m_next.clear();
  m_changed.clear();
  m_session_grams.clear();
  m_session_anchors.clear();
  m_session_chars = 0;
  m_pruned_to = 0;
  m_loaded.store(false);
}

void TkxTypedMemory::load(const std::vector<TkxTypedGram>& rows) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_rows.clear();
  m_changed.clear();
  for (const TkxTypedGram& row : rows) {
    const std::size_t n = row.text.size();
    if (n < 2 || n > 4 || !all_accepted(row.text)) continue;
    if (m_rows.size() >= static_cast<std::size_t>(k_max_rows)) continue;
    TRow& r = m_rows[pack_typed_gram_key(row.text, 1, static_cast<int>(n))];
    r.count = std::max(row.count, 0);
    r.followed = std::max(row.followed, 0);
    r.last_used = row.last_used;
  }
  // m_next is derived from m_rows and has to be rebuilt whenever rows are replaced or removed.
  rebuild_next_index();
  m_loaded.store(true);
}

int TkxTypedMemory::row_count() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_rows.size());
}

// Keeps units free of duplicates, so continue_text adds each gram's count once.
void TkxTypedMemory::add_next_char(std::uint64_t anchor_key, char16_t unit) {
  std::u16string& units = m_next[anchor_key];
  if (units.find(unit) == std::u16string::npos) units.push_back(unit);
}

void TkxTypedMemory::rebuild_next_index() {
  m_next.clear();
  for (const auto& [key, row] : m_rows) {
    // A row with count 0 serves just as an anchor and must not be proposed as a gram.
    if (row.count <= 0) continue;
    const int n = typed_gram_key_length(key);
    if (n != 3 && n != 4) continue;
    const int shift = 16 * (n - 1);
    // For a three-unit key the shift is 32: the low 32 bits are the anchor and the rest is the
    // following unit.
    const std::uint64_t anchor = key & ((std::uint64_t{1} << shift) - 1);
    add_next_char(anchor, static_cast<char16_t>(key >> shift));
  }
}

void TkxTypedMemory::learn(std::u16string_view run, int new_from, std::int64_t now) {
  const int nf = std::max(new_from, 1);
  const int len = static_cast<int>(run.size());
  if (len < nf || !all_accepted(run)) return;

  std::lock_guard<std::mutex> guard(m_lock);
  // Positions are 1-based; i is the unit being predicted, which needs an
  // anchor of at least 2 units before it.
  for (int i = std::max(nf, 3); i <= len; ++i) {
    const char16_t unit = run[static_cast<std::size_t>(i - 1)];
    for (int j = 2; j <= 3 && i - j >= 1; ++j) {
      const std::uint64_t anchor = pack_typed_gram_key(run, i - j, j);
      const std::uint64_t gram = extend_key(anchor, j, unit);

      bool anchor_established = false;
      // An established anchor is counted on each sighting, even when the unit after it is new, so
      // followed can exceed the sum of its stored grams.
      if (auto it = m_rows.find(anchor); it != m_rows.end() && it->second.followed > 0) {
        ++it->second.followed;
        it->second.last_used = now;
        m_changed[anchor] = true;
        anchor_established = true;
      }

      if (auto it = m_rows.find(gram); it != m_rows.end() && it->second.count > 0) {
        ++it->second.count;
        it->second.last_used = now;
        m_changed[gram] = true;
      } else {
        const std::int32_t sightings = m_session_grams.count(gram);
        if (sightings > 0) {
          // The session already held the earlier sightings, so the second one stores a count of 2.
          // A three-unit row may exist as an anchor already; its followed value stays.
          TRow& g = m_rows[gram];
          g.count = sightings + 1;
          g.last_used = now;
          m_changed[gram] = true;
          add_next_char(anchor, unit);
          if (!anchor_established) {
            const std::int32_t anchor_sightings = m_session_anchors.count(anchor);
            TRow& ar = m_rows[anchor];
            ar.followed = std::max(anchor_sightings + 1, 2);
            ar.last_used = now;
            m_changed[anchor] = true;
          }
        }
      }

      m_session_grams.add_one(gram);
      m_session_anchors.add_one(anchor);
    }
  }

  m_session_chars += len - nf + 1;
  // Checked after counting, so the run that crosses the limit is forgotten as well. Stored rows
  // stay.
  if (m_session_chars > k_session_char_limit) {
    m_session_grams.clear();
    m_session_anchors.clear();
    m_session_chars = 0;
  }
  if (m_rows.size() > static_cast<std::size_t>(k_max_rows)) drop_oldest();
}

// The final comparison by key makes the order total, so equal rows are cut the same way whatever
// the map's iteration order.
void TkxTypedMemory::drop_oldest() {
  std::vector<std::pair<std::uint64_t, TRow>> rows(m_rows.begin(), m_rows.end());
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    if (a.second.last_used != b.second.last_used) return a.second.last_used > b.second.last_used;
    if (a.second.count != b.second.count) return a.second.count > b.second.count;
    return a.first < b.first;
  });
  for (std::size_t i = k_pruned_rows; i < rows.size(); ++i) {
    m_rows.erase(rows[i].first);
    m_changed.erase(rows[i].first);
  }
  m_pruned_to = k_pruned_rows;
  rebuild_next_index();
}

std::vector<TkxTypedGram> TkxTypedMemory::take_changed() {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<TkxTypedGram> out;
  out.reserve(m_changed.size());
  for (const auto& entry : m_changed) {
    const auto it = m_rows.find(entry.first);
    if (it == m_rows.end()) continue;
    out.push_back({unpack_typed_gram_key(entry.first), it->second.count, it->second.followed, it->second.last_used});
  }
  m_changed.clear();
  return out;
}

bool TkxTypedMemory::has_changes() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return !m_changed.empty() || m_pruned_to > 0;
}

bool TkxTypedMemory::take_pruned(std::int32_t& keep) {
  std::lock_guard<std::mutex> guard(m_lock);
  keep = m_pruned_to;
  m_pruned_to = 0;
  return keep > 0;
}

bool TkxTypedMemory::continue_text(std::u16string_view typed, std::u16string_view allowed_first,
                                   TkxTypedContinuation& continuation) const {
  continuation = TkxTypedContinuation{};
  std::size_t start = typed.size();
  while (start > 0 && typed.size() - start < 3 && is_typed_memory_char(typed[start - 1])) --start;
  // At most three trailing units are kept, the longest anchor learned.
  std::u16string tail(typed.substr(start));
  if (tail.size() < 2) return false;

  std::lock_guard<std::mutex> guard(m_lock);
  std::u16string& suffix = continuation.suffix;
  while (static_cast<int>(suffix.size()) < k_max_continuation_units) {
    const bool first_step = suffix.empty();
    bool accepted = false;
    // The longer anchor is tried first; a failed test on its best unit falls through to the
    // shorter one.
    for (int k = static_cast<int>(std::min<std::size_t>(tail.size(), 3)); k >= 2 && !accepted; --k) {
      const std::uint64_t anchor = pack_typed_gram_key(tail, static_cast<int>(tail.size()) - k + 1, k);
      const auto next = m_next.find(anchor);
      if (next == m_next.end()) continue;
      std::int64_t sum = 0;
      std::int32_t best_count = 0;
      char16_t best_unit = 0;
      for (char16_t c : next->second) {
        const auto row = m_rows.find(extend_key(anchor, k, c));
        if (row == m_rows.end()) continue;
        sum += row->second.count;
        if (row->second.count > best_count || (row->second.count == best_count && c < best_unit)) {
          best_count = row->second.count;
          best_unit = c;
        }
      }
      // The larger of the two totals is used, since followed also counts continuations not yet
      // stored as grams. With best 4 and followed 9 the first step fails, as 8 < 9; with followed
      // 8 it passes.
      std::int64_t total = sum;
      if (const auto a = m_rows.find(anchor); a != m_rows.end() && a->second.followed > total)
        total = a->second.followed;
      if (best_count < 3) continue;
      // The first step needs half the total, later ones six tenths, so a guess built on a guess
      // meets a stricter test.
      if (first_step) {
        if (2 * std::int64_t{best_count} < total) continue;
        if (!allowed_first.empty() && allowed_first.find(best_unit) == std::u16string_view::npos) continue;
        continuation.anchor_chars = k;
        continuation.support = best_count;
        continuation.total = static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
      } else if (10 * std::int64_t{best_count} < 6 * total) {
        continue;
      }
      suffix.push_back(best_unit);
      tail.push_back(best_unit);
      if (tail.size() > 3) tail.erase(0, tail.size() - 3);
      accepted = true;
    }
    if (!accepted) break;
  }
  return !suffix.empty();
}

TkxTypedMemory* shared_typed_memory(std::u16string_view user_db_path) {
  // Lives until the process ends; every store on the same user database
  // shares one memory.
  static std::mutex registry_lock;
  static std::unordered_map<std::u16string, std::unique_ptr<TkxTypedMemory>> registry;
  const std::u16string key = ascii_lower(trim_view(user_db_path));
  std::lock_guard<std::mutex> guard(registry_lock);
  // The unique_ptr keeps the memory's address fixed when the map rehashes, so pointers handed out
  // stay valid.
  std::unique_ptr<TkxTypedMemory>& memory = registry[key];
  if (!memory) memory = std::make_unique<TkxTypedMemory>();
  return memory.get();
}

}  // namespace kx
