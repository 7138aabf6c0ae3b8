#pragma once
// The base dictionary's query paths as one read-only table: every query
// pinyin of dict_base_query_path, and under each the bonuses of its weighted
// paths. A query is found through a string table; its paths lie together
// after it, so a path's key does not spell its query again and the set of
// queries needs no table of its own. Built whole by TkxQueryPathTableBuilder
// and then only read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/kx_store_string_table.h"

namespace kx {

class TkxQueryPathTable {
 public:
  // The bonus of the path under the query; null when the query or its path
  // is not there.
  const std::int32_t* find(std::u16string_view query, std::u16string_view path) const;
  bool has_query(std::u16string_view query) const { return m_queries.find(query) != nullptr; }
  std::size_t count(std::u16string_view query) const { return has_query(query) ? 1 : 0; }
  // Queries, with and without paths.
  std::size_t size() const { return m_queries.size(); }
  bool empty() const { return m_queries.empty(); }
  std::size_t path_count() const { return m_bonuses.size(); }
  std::size_t bytes() const;

  // Calls f(query) for every query, in the order they were first added.
  template <typename F>
  void for_each_query(F&& f) const {
    m_queries.for_each([&f](std::u16string_view query, const TkxPathRange&) { f(query); });
  }
  // Calls f(query, path, bonus) for every path.
  template <typename F>
  void for_each_path(F&& f) const {
    m_queries.for_each([this, &f](std::u16string_view query, const TkxPathRange& range) {
      for (std::uint32_t i = range.first; i < range.first + range.count; ++i) f(query, path_at(i), m_bonuses[i]);
    });
  }

 private:
  friend class TkxQueryPathTableBuilder;
  struct TkxPathRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool operator==(const TkxPathRange&) const = default;
  };

  std::u16string_view path_at(std::size_t index) const {
    return std::u16string_view(m_path_chars)
        .substr(m_path_starts[index], m_path_starts[index + 1] - m_path_starts[index]);
  }

  TkxStringTable<TkxPathRange> m_queries;
  std::u16string m_path_chars;               // every path, back to back, grouped by query
  std::vector<std::uint32_t> m_path_starts;  // where each path starts, and one past the last
  std::vector<std::int32_t> m_bonuses;       // by path
};

class TkxQueryPathTableBuilder {
 public:
  // The query is known, whether or not it gets a path.
  void add_query(std::u16string_view query);
  // The path's bonus under the query; a path added again under the same
  // query keeps the larger bonus.
  void add_path(std::u16string_view query, std::u16string_view path, std::int32_t bonus);
  // The table of what was added; the builder is empty afterwards.
  TkxQueryPathTable build();

 private:
  struct TkxPendingPath {
    std::uint32_t query = 0;  // the query's place in m_queries
    std::uint32_t start = 0;  // in m_chars
    std::uint32_t size = 0;
    std::int32_t bonus = 0;
  };
  std::uint32_t query_index(std::u16string_view query);

  TkxStringTable<std::uint32_t> m_queries;  // query -> its place in order of first adding
  std::u16string m_chars;
  std::vector<TkxPendingPath> m_paths;
};

}  // namespace kx
