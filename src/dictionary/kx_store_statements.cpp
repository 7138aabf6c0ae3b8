/*
 * Keeps prepared SQLite statements for reuse and finalises them by connection. Each handle
 * registers with its owner on construction, prepares on first use and remembers its connection, so
 * the owner can release just the handles of a connection about to close.
 */
#include "dictionary/kx_store_statements.h"

namespace kx {

// The owner stores a bare pointer and has no way to remove it, so it must not walk its list once a
// handle is gone.
TkxKeptStatement::TkxKeptStatement(TkxKeptStatements& owner) { owner.add(this); }

bool TkxKeptStatement::prepare(TkxSqliteConnection& connection, std::u16string_view sql) {
  if (m_stmt != nullptr) return true;
  if (!connection.opened()) return false;
  TkxSqliteStmt* stmt = nullptr;
  if (!connection.prepare(sql, stmt) || stmt == nullptr) {
    if (stmt != nullptr) connection.finalize(stmt);
    return false;
  }
  // Set only after success, so a failed prepare can be tried again.
  m_connection = &connection;
  m_stmt = stmt;
  return true;
}

void TkxKeptStatement::finalize() {
  if (m_stmt != nullptr && m_connection != nullptr) m_connection->finalize(m_stmt);
  m_stmt = nullptr;
  m_connection = nullptr;
}

void TkxKeptStatements::finalize_on(const TkxSqliteConnection* connection) {
  for (TkxKeptStatement* statement : m_statements)
    if (statement->held() && statement->connection() == connection) statement->finalize();
}

std::size_t TkxKeptStatements::held_on(const TkxSqliteConnection* connection) const {
  std::size_t n = 0;
  for (const TkxKeptStatement* statement : m_statements)
    if (statement->held() && statement->connection() == connection) ++n;
  return n;
}

TkxKeptStatementsBySize::TkxKeptStatementsBySize(TkxKeptStatements& owner, std::initializer_list<std::size_t> sizes)
    : m_sizes(sizes) {
  // Held by pointer because the registered addresses must not move when the vector grows.
  for (std::size_t i = 0; i < m_sizes.size(); ++i) m_statements.push_back(std::make_unique<TkxKeptStatement>(owner));
}

TkxKeptStatement* TkxKeptStatementsBySize::find(std::size_t size) {
  for (std::size_t i = 0; i < m_sizes.size(); ++i)
    if (m_sizes[i] == size) return m_statements[i].get();
  return nullptr;
}

}  // namespace kx
