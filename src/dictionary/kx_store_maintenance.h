#pragma once
// Open-time maintenance of the user database, the table prunes, the Bloom
// filter of base pinyin and the small Han-text tests several topics share.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/kx_types.h"
#include "dictionary/kx_store_caches.h"

namespace kx {

struct TkxSqliteStore;

// What the open reads from every base pinyin: the Bloom filter of their
// letter keys and those of the aliases (empty when a scan failed), and
// whether some base pinyin holds an ASCII capital letter.
struct TkxBasePinyinBloom {
  std::vector<std::uint8_t> bits;
  bool has_capitals = true;
};

// Open maintenance: the base pinyin Bloom filter and the prewarm of short
// lookups. State the store keeps across calls, held as
// TkxSqliteStore::m_maintenance; every cache registers the events that empty
// it.
struct TkxMaintenanceState : TkxStoreTopicState {
  explicit TkxMaintenanceState(TkxStoreRegistries& registries) : TkxStoreTopicState(registries) {
    m_registries.m_caches.add(u"m_base_exact_pinyin_bloom", sce_close, [this] { m_base_exact_pinyin_bloom.reset(); });
  }

  // Shared with the other stores open on the same base file (read by the
  // first, kx_store_shared_tables.h); emptying lets go of this store's share.
  std::shared_ptr<const TkxBasePinyinBloom> m_base_exact_pinyin_bloom;
  TkxStoreCacheValue<bool> m_base_exact_pinyin_bloom_ready{m_registries.m_caches, u"m_base_exact_pinyin_bloom_ready",
                                                           sce_close, false};
  TkxStoreCacheValue<bool> m_short_lookup_cache_prewarmed{m_registries.m_caches, u"m_short_lookup_cache_prewarmed",
                                                          sce_close, false};
};

// Every UTF-16 unit in U+4E00..U+9FFF, U+3400..U+4DBF or U+F900..U+FAFF; false
// for an empty text (so any surrogate gives false).
bool is_bmp_han_text(std::u16string_view text);
// count_han_characters of the text is 1 to 10, resp. 2 to 4.
bool is_one_to_ten_han_chars(std::u16string_view text);
bool is_two_to_four_han_chars(std::u16string_view text);

// "SELECT COUNT(1) FROM dict_user"; false when the connection is missing or
// not open or no row comes back.
bool count_user_words(TkxSqliteConnection* connection, std::int32_t& count);
// Copies the base file's own dict_user rows (2 to 4 Han characters) into an
// empty user dict_user.
void seed_user_words_from_base(TkxSqliteStore& s);
// Deletes learned words that the base dictionary holds under the same pinyin
// letters.
void drop_user_words_found_in_base(TkxSqliteStore& s);

// Table prunes. Unforced, each counts down from 64 and acts only when its
// countdown reaches 0; acting means counting the table and, above its high
// mark, deleting the oldest rows down to its low mark. Nothing while the user
// database is not ready.
void prune_bigrams(TkxSqliteStore& s, bool force);
void prune_trigrams(TkxSqliteStore& s, bool force);
void prune_query_paths(TkxSqliteStore& s, bool force);
void prune_query_path_penalties(TkxSqliteStore& s, bool force);
void prune_context_query_choices(TkxSqliteStore& s, bool force);

// Bloom filter of every base pinyin and alias by letter key: 2^22 bits, four
// probes. Built only over a base database opened read-only.
inline constexpr std::uint32_t k_base_pinyin_bloom_bits = 1u << 22;
void build_base_pinyin_bloom(TkxSqliteStore& s);
// False means "surely not in the base" (no base pinyin or alias has these
// letters); true whenever the filter is not ready.
bool base_pinyin_may_exist(const TkxSqliteStore& s, std::u16string_view pinyin);
// True when the filter is ready and no base pinyin holds an ASCII capital
// letter: a pinyin then begins with a literal text, in LIKE's ASCII case
// folding, exactly when it begins with that text in lower case.
bool base_pinyin_has_no_capitals(const TkxSqliteStore& s);

}  // namespace kx
