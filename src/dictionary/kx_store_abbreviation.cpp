/*
 * Bounds the work of jianpin lookups by deciding which keys to try for a typed key and how many
 * rows each may cost. Keys come out as the typed one first, then collapsed or expanded digraph
 * readings, and the row limits shrink for readings that match too widely. The inner limit is
 * derived from the outer one. A separate helper repairs a query with two neighbouring letters
 * swapped. Nothing here keeps state between calls.
 */
#include "dictionary/kx_store_abbreviation.h"

#include <algorithm>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"

namespace kx {

namespace {

bool holds_digraph(std::u16string_view key) { return count_retroflex_digraphs(key) > 0; }

// A key with a digraph and at most four letters: short enough that its
// one-letter readings match a great many rows.
bool is_short_digraph_key(std::u16string_view key) { return holds_digraph(key) && key.size() <= 4; }

// Keeps insertion order and drops empty keys; of spellings that differ only in ASCII case, the
// first one added stays.
void add_key(std::vector<std::u16string>& keys, std::u16string_view key) {
  if (key.empty()) return;
  for (const std::u16string& known : keys)
    if (same_text_ascii_ci(known, key)) return;
  keys.emplace_back(key);
}

}  // namespace

std::int32_t jianpin_scan_limit(std::u16string_view query, bool query_is_full, std::int32_t row_limit,
                                std::u16string_view jianpin_key) {
  if (query_is_full || !is_plain_letter_query(query)) return row_limit;
  std::int32_t limit = row_limit;
  const std::size_t length = query.size();
  if (length <= 2)
    limit = std::max(6 * row_limit, 1024);
  else if (length == 3)
    limit = std::max(4 * row_limit, 768);
  else if (length == 4)
    limit = std::max(3 * row_limit, 512);
  else if (length <= 6)
    limit = std::max(2 * row_limit, 384);
  // Applied last so that it overrides the floors above: with row_limit 100, a three-letter query
  // gets 768, but a three-letter digraph key cuts that to 96.
  if (is_short_digraph_key(jianpin_key)) limit = std::min(limit, jianpin_key.size() == 4 ? 128 : 96);
  return limit;
}

std::vector<std::u16string> build_jianpin_keys(std::u16string_view key, bool short_forms) {
  std::vector<std::u16string> keys;
  add_key(keys, key);
  const int digraphs = count_retroflex_digraphs(key);
  if (digraphs == 0) return keys;
  if (key.size() > 4) add_key(keys, collapse_retroflex_digraphs(key));
  if (!short_forms && key.size() < 5) return keys;
  // Variants are expanded only for a single digraph in at most five letters. A five-letter key can
  // therefore yield both collapsed and expanded forms, a six-letter one only the collapsed form.
  if (digraphs >= 2 || key.size() > 5) return keys;
  for (const std::u16string& variant : expand_retroflex_jianpin_variants(key)) add_key(keys, variant);
  return keys;
}

std::int32_t jianpin_outer_limit(std::u16string_view key, std::u16string_view k, std::int32_t jianpin_limit) {
  const std::int32_t l = jianpin_limit;
  if (same_text_ascii_ci(k, key)) {
    if (is_retroflex_initial(key)) return std::min(l, 128);
    if (is_short_digraph_key(key)) return std::min(l, key.size() <= 3 ? 96 : 128);
  }
  if (!is_retroflex_collapse_of(key, k)) return l;
  if (is_retroflex_initial(key)) return std::min(l, 64);
  if (key.size() <= 3) return std::min(l, 32);
  if (key.size() == 4) return std::min(l, 48);
  return std::min(l, 128);
}

std::int32_t jianpin_inner_limit(std::u16string_view key, std::u16string_view k, bool like,
                                 std::int32_t jianpin_limit) {
  const std::int32_t b = jianpin_outer_limit(key, k, jianpin_limit);
  if (is_short_digraph_key(key)) {
    // The lower bound can lift the result above the outer limit: b = 10 gives 128, while b = 96
    // gives 192 with like and 160 without.
    if (same_text_ascii_ci(k, key)) return std::clamp(2 * b, 128, like ? 192 : 160);
    if (is_retroflex_collapse_of(key, k)) return std::clamp(2 * b, 64, 96);
  }
  return like ? std::max(4 * b, 256) : std::max(3 * b, 192);
}

bool skip_collapsed_jianpin_key(std::u16string_view key, std::u16string_view k, std::int32_t count) {
  if (!holds_digraph(key) || !is_retroflex_collapse_of(key, k)) return false;
  // A count of exactly 7 still lets the collapsed key run; 8 skips it.
  if (is_retroflex_initial(key)) return count > 7;
  if (key.size() > 4) return count > 11;
  return count > 5;
}

std::u16string repair_adjacent_transposition(std::u16string_view text) {
  if (text.size() <= 5) return {};
  if (!std::all_of(text.begin(), text.end(), [](char16_t c) { return is_ascii_lower(c); })) return {};
  std::u16string swapped(text);
  // Tries pairs from the right end, so the rightmost swap that yields full pinyin wins. The
  // decrement inside the test makes the first i size - 2, keeping i + 1 in range.
  for (std::size_t i = text.size() - 1; i-- > 0;) {
    if (text[i] == text[i + 1]) continue;
    std::swap(swapped[i], swapped[i + 1]);
    if (is_full_pinyin_query(swapped)) return swapped;
    // Undone before moving on, so each candidate differs from the input by one swap.
    std::swap(swapped[i], swapped[i + 1]);
  }
  return {};
}

}  // namespace kx
