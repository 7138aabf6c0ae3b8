#pragma once
// The store's caches, each registered with the events that empty it. A cache
// is declared as a TkxStoreCache (a container) or a TkxStoreCacheValue (a
// probed flag or count) and registers itself on construction, so a cache
// cannot be added without saying when it is emptied; the clear operations of
// the store's lifecycle fire an event and the registry empties exactly the
// caches registered for it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/kx_types.h"
#include "dictionary/kx_store_statements.h"

namespace kx {

// Cache mechanics used throughout the store:
// - bounded FIFO cache: a TkxFifoTextTable (kx_store_fifo_table.h), a key
//   stored again updated in place; fifo_cache_store() is the map-and-queue
//   form (a key stored twice is queued twice, and its first copy removes the
//   entry although it was refreshed);
// - clear-all cache: a map emptied whole when, before an insertion, it holds
//   more than its limit (clear_all_cache_store()), or a TkxStringTable
//   emptied the same way;
// - least-recently-used cache: TkxLruCache, or TkxFlatLruCache for plain
//   values (kx_store_lru_cache.h);
// - caches of answer lists, packed: TkxPackedListTable (clear-all) and
//   TkxPackedLruCache (kx_store_list_table.h).
// Composite keys join their parts with U+0001 (a context suffix and its query
// with U+0002); the single-character weight cache joins with a TAB.
inline constexpr char16_t kx_key_sep = u'\u0001';
inline constexpr char16_t kx_context_key_sep = u'\u0002';

template <typename V>
using TkxStringMap = std::unordered_map<std::u16string, V>;
using TkxKeyQueue = std::deque<std::u16string>;

template <typename V>
void fifo_cache_store(TkxStringMap<V>& map, TkxKeyQueue& order, std::size_t limit, const std::u16string& key, V value) {
  while (map.size() >= limit) {
    if (order.empty()) {
      map.clear();
      break;
    }
    map.erase(order.front());
    order.pop_front();
  }
  map.insert_or_assign(key, std::move(value));
  order.push_back(key);
}

template <typename V>
void clear_all_cache_store(TkxStringMap<V>& map, std::size_t limit, const std::u16string& key, V value) {
  if (map.size() > limit) map.clear();
  map.insert_or_assign(key, std::move(value));
}

// Looks a key up; copies the value out.
template <typename V>
bool cache_get(const TkxStringMap<V>& map, const std::u16string& key, V& out) {
  auto it = map.find(key);
  if (it == map.end()) return false;
  out = it->second;
  return true;
}

// The events that empty caches. A cache names each event it must not survive.
enum TkxStoreCacheEvent : std::uint32_t {
  // User data changed: written through this store, by another store of the
  // process, committed by another connection, or the user database reloaded.
  sce_user_data_change = 1u << 0,
  // A learning batch rolled back (or its commit failed): rows the writers
  // read or wrote are gone.
  sce_rollback = 1u << 1,
  // The store closed both databases; the next open may see other files.
  sce_close = 1u << 2,
  // The fuzzy-pinyin switch or rules changed.
  sce_fuzzy_rules_change = 1u << 3,
};

// Every cache derived from user data: emptied on each event that changes
// what the user database answers, and on close.
inline constexpr std::uint32_t sce_user_derived = sce_user_data_change | sce_rollback | sce_close;

class TkxStoreCacheRegistry {
 public:
  struct TkxEntry {
    std::u16string_view name;
    std::uint32_t events = 0;
    std::function<void()> clear;
    // The entries the cache holds now; null for a cached scalar.
    std::function<std::size_t()> size;
    // An estimate of the bytes it holds (store_cache_bytes); null where
    // none is kept.
    std::function<std::size_t()> bytes;
  };

  TkxStoreCacheRegistry() = default;
  TkxStoreCacheRegistry(const TkxStoreCacheRegistry&) = delete;
  TkxStoreCacheRegistry& operator=(const TkxStoreCacheRegistry&) = delete;

  // `name` must outlive the registry (a literal).
  void add(std::u16string_view name, std::uint32_t events, std::function<void()> clear,
           std::function<std::size_t()> size = nullptr, std::function<std::size_t()> bytes = nullptr);
  // Empties every cache registered for the event, in registration order.
  void clear_for(TkxStoreCacheEvent event) const;
  const std::vector<TkxEntry>& entries() const { return m_entries; }

 private:
  std::vector<TkxEntry> m_entries;
};

// An estimate of the bytes a cache container holds, for the benchmarks: the
// map's buckets and nodes, strings and vectors by their capacity, the
// strings of candidate rows; other records count their own size.
namespace store_cache_bytes_detail {
inline constexpr std::size_t k_node_overhead = 2 * sizeof(void*);  // a map node's link and hash
template <typename T>
std::size_t heap_of(const T&) {
  return 0;
}
inline std::size_t heap_of(const std::u16string& text) {
  return text.capacity() > 7 ? (text.capacity() + 1) * sizeof(char16_t) : 0;
}
inline std::size_t heap_of(const TkxCandidate& candidate) {
  return heap_of(candidate.text) + heap_of(candidate.comment);
}
template <typename T>
std::size_t heap_of(const std::vector<T>& items) {
  std::size_t bytes = items.capacity() * sizeof(T);
  for (const T& item : items) bytes += heap_of(item);
  return bytes;
}
}  // namespace store_cache_bytes_detail

template <typename V>
std::size_t store_cache_bytes(const TkxStringMap<V>& map) {
  using namespace store_cache_bytes_detail;
  std::size_t bytes = map.bucket_count() * sizeof(void*);
  for (const auto& [key, value] : map)
    bytes += k_node_overhead + sizeof(std::pair<const std::u16string, V>) + heap_of(key) + heap_of(value);
  return bytes;
}
template <typename T>
std::size_t store_cache_bytes(const std::deque<T>& queue) {
  std::size_t bytes = queue.size() * sizeof(T);
  for (const T& item : queue) bytes += store_cache_bytes_detail::heap_of(item);
  return bytes;
}
// Containers that say what they hold (the least-recently-used cache, the
// shared base tables).
// A container whose bound counts estimated bytes says what its buffers hold.
template <typename Container>
requires requires(const Container& c) { c.bytes(); }
std::size_t store_cache_bytes(const Container& container) {
  if constexpr (requires { container.buffer_bytes(); }) {
    return container.buffer_bytes();
  } else {
    return container.bytes();
  }
}

// A cache container (map, queue, vector, least-recently-used cache) emptied
// by clear() on its events. It is the container otherwise, so the cache
// helpers take it as one; arguments after the events go to the container.
template <typename Container>
class TkxStoreCache : public Container {
 public:
  template <typename... Args>
  TkxStoreCache(TkxStoreCacheRegistry& registry, std::u16string_view name, std::uint32_t events, Args&&... args)
      : Container(std::forward<Args>(args)...) {
    registry.add(
        name, events, [this] { this->clear(); }, [this] { return static_cast<std::size_t>(this->size()); },
        [this] { return store_cache_bytes(static_cast<const Container&>(*this)); });
  }
  TkxStoreCache(const TkxStoreCache&) = delete;
  TkxStoreCache& operator=(const TkxStoreCache&) = delete;
  using Container::operator=;
};

// A cached scalar (a probe's answer: -1 unknown, a "missing" flag) set back
// to its initial value on its events.
template <typename T>
class TkxStoreCacheValue {
 public:
  TkxStoreCacheValue(TkxStoreCacheRegistry& registry, std::u16string_view name, std::uint32_t events, T initial)
      : m_value(initial), m_initial(initial) {
    registry.add(name, events, [this] { m_value = m_initial; });
  }
  TkxStoreCacheValue(const TkxStoreCacheValue&) = delete;
  TkxStoreCacheValue& operator=(const TkxStoreCacheValue&) = delete;
  TkxStoreCacheValue& operator=(T value) {
    m_value = value;
    return *this;
  }
  operator T() const { return m_value; }
  T& value() { return m_value; }

 private:
  T m_value;
  T m_initial;
};

// The registries every topic state is built with: the store's caches and
// its kept statements.
struct TkxStoreRegistries {
  TkxStoreCacheRegistry m_caches;
  TkxKeptStatements m_statements;
};

// The base of every topic state: the registries its caches and kept
// statements join as they are built. A state is never copied, since a copy
// would hold caches no registry empties.
struct TkxStoreTopicState {
  explicit TkxStoreTopicState(TkxStoreRegistries& registries) : m_registries(registries) {}
  TkxStoreTopicState(const TkxStoreTopicState&) = delete;
  TkxStoreTopicState& operator=(const TkxStoreTopicState&) = delete;

  TkxStoreRegistries& m_registries;
};

}  // namespace kx
