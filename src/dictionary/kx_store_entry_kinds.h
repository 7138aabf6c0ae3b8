#pragma once
// What kind of pinyin and text pair the store holds: a base word, a word the
// user owns, a text the pinyin can be read as. The engine, the main lookup
// and learning all ask these before they trust, promote or learn a pair.
//
// Below, a pinyin is trimmed (units up to U+0020 dropped at both ends) and
// lower-cased before use, a text is trimmed. The base and user tests keep
// their answers in bounded clear-all caches of the store (16384 base, 8192
// user entries); every write to user data empties the user one, a close the
// base ones.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/kx_types.h"
#include "dictionary/kx_store_caches.h"
#include "dictionary/kx_store_lru_cache.h"
#include "dictionary/kx_store_string_table.h"

namespace kx {

struct TkxSqliteStore;

// Bounds of the alignment answers (least recently used out first).
inline constexpr std::size_t k_alignment_cache_limit = 16384;
inline constexpr std::size_t k_alignment_cache_bytes = std::size_t{2} << 20;

struct TkxPinyinShape {
  std::u16string compact;
  std::vector<std::u16string> syllables;
};

// The pinyin shapes already made, by the pinyin as asked: each shape's
// compact letters and syllables lie back to back in one buffer, found
// through a string table: about 100 bytes a shape, where a hash map of
// shapes (a node, the key, the letters and a vector of syllables, each
// syllable a string) took about 250.
// Emptied whole, like a map.
class TkxPinyinShapeTable {
 public:
  // The shape of the key into `out`; false when it is not there.
  bool find(std::u16string_view key, TkxPinyinShape& out) const;
  // Adds the key's shape, or replaces the one it had.
  void add(std::u16string_view key, const TkxPinyinShape& shape);
  std::size_t count(std::u16string_view key) const { return m_shapes.count(key); }
  std::size_t size() const { return m_shapes.size(); }
  bool empty() const { return m_shapes.empty(); }
  void clear();
  std::size_t bytes() const;

 private:
  // A shape's parts, the compact letters first, then its syllables.
  struct TkxShapeParts {
    std::uint32_t first = 0;  // in m_part_ends
    std::uint32_t count = 0;
    bool operator==(const TkxShapeParts&) const = default;
  };
  std::u16string_view part(std::size_t index) const;

  TkxStringTable<TkxShapeParts> m_shapes;
  std::u16string m_chars;                  // every part, back to back
  std::vector<std::uint32_t> m_part_ends;  // where each part ends in m_chars
};

// Entry tests of both databases and the pinyin shapes they use. State the store
// keeps across calls, held as TkxSqliteStore::m_entry_tests; every cache
// registers the events that empty it.
struct TkxEntryTestsState : TkxStoreTopicState {
  using TkxStoreTopicState::TkxStoreTopicState;

  TkxStoreCache<TkxPinyinShapeTable> m_pinyin_shape_cache{m_registries.m_caches, u"m_pinyin_shape_cache", 0};
  // Answers of is_exact_base_entry and is_normalized_base_entry. They read
  // the base database alone, which does not change while it is open, so a
  // change of user data leaves them; closing the store empties them.
  // Each answer is 1 (an entry) or 0, under (pinyin, U+0001, text); each
  // table is emptied whole at its bound.
  TkxStoreCache<TkxStringTable<std::uint8_t>> m_exact_base_entry_cache{m_registries.m_caches,
                                                                       u"m_exact_base_entry_cache", sce_close};
  TkxStoreCache<TkxStringTable<std::uint8_t>> m_normalized_base_entry_cache{
      m_registries.m_caches, u"m_normalized_base_entry_cache", sce_close};
  TkxStoreCache<TkxStringTable<std::uint8_t>> m_explicit_user_entry_cache{
      m_registries.m_caches, u"m_explicit_user_entry_cache", sce_user_derived};
  // Answers of aligns_pinyin_with_text while the base is open. They read the
  // base database alone, so a change of user data leaves them; closing the
  // store empties them.
  TkxStoreCache<TkxFlatLruCache<bool>> m_alignment_cache{m_registries.m_caches, u"m_alignment_cache", sce_close,
                                                         k_alignment_cache_limit, k_alignment_cache_bytes};
  TkxKeptStatement m_stmt_base_multi_char_word{m_registries.m_statements};
  TkxKeptStatement m_stmt_exact_base_entry{m_registries.m_statements};
  TkxKeptStatement m_stmt_base_readings_of_text{m_registries.m_statements};
  TkxKeptStatement m_stmt_explicit_user_entry{m_registries.m_statements};
};

// Bounds of the entry-test caches: a cache holding this many entries is
// emptied before the next insert.
inline constexpr std::size_t k_base_entry_cache_limit = 16384;
inline constexpr std::size_t k_explicit_user_entry_cache_limit = 8192;
inline constexpr std::size_t k_pinyin_shape_cache_limit = 16384;

// The number of code points when every one is a Han ideograph (the CJK
// unified blocks, their extensions A to G and the compatibility blocks; a
// surrogate pair is decoded first); -1 for an empty text, a backtick, a high
// surrogate without its low one, or any other character. Needs no store.
int count_han_characters(std::u16string_view text);

// The full syllables of a pinyin when every parse piece is a full syllable
// and together they cover its letters (apostrophes aside); else empty.
std::vector<std::u16string> split_full_pinyin_syllables(std::u16string_view pinyin);

// A base word of two or more characters is stored under exactly this pinyin.
bool has_base_multi_char_word(TkxSqliteStore& s, std::u16string_view pinyin);
// The base holds the pair with exactly this pinyin spelling.
bool is_exact_base_entry(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text);
// The base holds the text under a pinyin with the same letters (xian finds a
// stored xi'an, lue a stored lve). This is what provider slot 69 answers.
bool is_normalized_base_entry(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text);
// dict_user holds the pair under exactly this pinyin (text in its stored
// spelling).
bool is_explicit_user_entry(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text);

// The compact letters and full syllables of a pinyin key, cached for the
// life of the store.
TkxPinyinShape get_pinyin_shape(TkxSqliteStore& s, const std::u16string& key);

// The pinyin can be read as the text one character at a time (erhua such as
// huar for a text ending in 儿 is read as hua'er).
bool aligns_pinyin_with_text(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text);
// aligns_pinyin_with_text for the pinyin and text of a base row just read,
// when the row stores them as TEXT in exactly this spelling (the pinyin
// trimmed and in lower case, the text trimmed): the row shows that the base
// holds the pair, so the exact-entry probe runs no statement. Only for such
// a row: it answers as aligns_pinyin_with_text does because the row exists.
bool aligns_base_row_with_text(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text);
// The pinyin is full pinyin and either a base reading of the text or one
// that aligns character by character.
bool is_valid_text_reading(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text);

}  // namespace kx
