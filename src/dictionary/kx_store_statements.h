#pragma once
// Prepared statements the store keeps across calls. Each is a
// TkxKeptStatement member of the topic state that runs it, registered on
// construction with the store's TkxKeptStatements; it is finalised when the
// connection it was prepared on closes (the registry finalises every handle
// of that connection) and at the latest when the handle is destroyed.
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "dictionary/kx_sqlite.h"

namespace kx {

class TkxKeptStatements;

class TkxKeptStatement {
 public:
  explicit TkxKeptStatement(TkxKeptStatements& owner);
  ~TkxKeptStatement() { finalize(); }
  TkxKeptStatement(const TkxKeptStatement&) = delete;
  TkxKeptStatement& operator=(const TkxKeptStatement&) = delete;

  // Prepares the SQL on the connection unless a statement is held already.
  // True when a statement is held afterwards; a failed prepare holds none.
  bool prepare(TkxSqliteConnection& connection, std::u16string_view sql);
  void finalize();
  bool held() const { return m_stmt != nullptr; }
  const TkxSqliteConnection* connection() const { return m_connection; }
  TkxSqliteStmt* get() const { return m_stmt; }
  operator TkxSqliteStmt*() const { return m_stmt; }

 private:
  TkxSqliteConnection* m_connection = nullptr;
  TkxSqliteStmt* m_stmt = nullptr;
};

// The store's kept statements, fixed when the store is built.
class TkxKeptStatements {
 public:
  TkxKeptStatements() = default;
  TkxKeptStatements(const TkxKeptStatements&) = delete;
  TkxKeptStatements& operator=(const TkxKeptStatements&) = delete;

  void add(TkxKeptStatement* statement) { m_statements.push_back(statement); }
  // Finalises every held statement prepared on the connection (before it closes).
  void finalize_on(const TkxSqliteConnection* connection);
  std::size_t held_on(const TkxSqliteConnection* connection) const;
  std::size_t size() const { return m_statements.size(); }

 private:
  std::vector<TkxKeptStatement*> m_statements;
};

// One kept statement per batch size, for an SQL text that differs only in
// its number of parameters.
class TkxKeptStatementsBySize {
 public:
  TkxKeptStatementsBySize(TkxKeptStatements& owner, std::initializer_list<std::size_t> sizes);
  // The handle of a size in the list, else null.
  TkxKeptStatement* find(std::size_t size);
  const std::vector<std::size_t>& sizes() const { return m_sizes; }

 private:
  std::vector<std::size_t> m_sizes;
  std::vector<std::unique_ptr<TkxKeptStatement>> m_statements;
};

}  // namespace kx
