#pragma once
// Rows of the user dictionary's tables for TkxFixtureDictionary::write_user,
// of the base tables the tests add beside the words, and the texts of a
// result list, shared by the store's tests and the engine's.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/testing/kx_fixture_dictionary.h"

namespace kx::testing {

// Seconds in a day, for last-used and created-at times.
inline constexpr std::int64_t k_day = 86400;

// Learned words: pinyin, text, weight, last used.
inline TkxFixtureTable user_words(std::vector<TkxFixtureRow> rows) {
  return {u"dict_user", {u"pinyin", u"text", u"weight", u"last_used"}, std::move(rows)};
}

// Commit counts: pinyin, text, commit count, last used.
inline TkxFixtureTable user_stats(std::vector<TkxFixtureRow> rows) {
  return {u"dict_user_stats", {u"pinyin", u"text", u"commit_count", u"last_used"}, std::move(rows)};
}

// Words the user added as typed: pinyin, abbreviation, text, created at.
inline TkxFixtureTable literal_words(std::vector<TkxFixtureRow> rows) {
  return {u"dict_user_literal", {u"pinyin", u"jianpin", u"text", u"created_at"}, std::move(rows)};
}

// The base's character n-grams: n-gram, score, back-off.
inline TkxFixtureTable base_char_ngrams(std::vector<TkxFixtureRow> rows) {
  return {u"dict_base_char_lm", {u"ngram", u"score", u"backoff"}, std::move(rows)};
}

// The base's query paths: query pinyin, path text, weight.
inline TkxFixtureTable base_query_paths(std::vector<TkxFixtureRow> rows) {
  return {u"dict_base_query_path", {u"query_pinyin", u"path_text", u"weight"}, std::move(rows)};
}

// The texts of a list of candidates or completions, in order.
template <typename List>
std::vector<std::u16string> texts_of(const List& list) {
  std::vector<std::u16string> out;
  for (const auto& c : list) out.push_back(c.text);
  return out;
}

// The first entry of a list with the text, or null.
template <typename List>
const typename List::value_type* find_text(const List& list, const std::u16string& text) {
  for (const auto& c : list)
    if (c.text == text) return &c;
  return nullptr;
}

}  // namespace kx::testing
