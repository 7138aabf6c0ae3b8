/*
 * Exercises the kept-statement handles and their registry on real read-only connections. Two
 * connections to one database file show that finalising by connection touches only that
 * connection's handles. The other tests cover failed prepares and the per-size set.
 */
#include "dictionary/kx_store_statements.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dictionary/testing/kx_fixture_dictionary.h"

namespace kx {
namespace {

class KeptStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    m_path = m_fx.write_base({{{u"ni", u"你", 300}}, {}});
    m_base_db = std::make_unique<TkxSqliteConnection>(m_path);
    m_other_db = std::make_unique<TkxSqliteConnection>(m_path);
    // prepare never opens a connection, so both must be open before a test starts.
    ASSERT_TRUE(m_base_db->open(k_sqlite_open_readonly));
    ASSERT_TRUE(m_other_db->open(k_sqlite_open_readonly));
  }
  TkxFixtureDictionary m_fx;
  std::u16string m_path;
  std::unique_ptr<TkxSqliteConnection> m_base_db, m_other_db;
};

TEST_F(KeptStatements, APreparedStatementIsKeptUntilItsConnectionIsFinalised) {
  TkxKeptStatements owner;
  // The unused handle counts in size() but not in held_on(), which looks only at held statements.
  TkxKeptStatement a(owner), b(owner), unused(owner);
  EXPECT_EQ(owner.size(), 3u);
  ASSERT_TRUE(a.prepare(*m_base_db, u"SELECT text FROM dict_base WHERE pinyin = ?1"));
  ASSERT_TRUE(b.prepare(*m_other_db, u"SELECT 1"));
  TkxSqliteStmt* first = a.get();
  // A held statement answers at once, whatever the SQL.
  EXPECT_TRUE(a.prepare(*m_base_db, u"not even sql"));
  // The same pointer proves that the second SQL text was never compiled.
  EXPECT_EQ(a.get(), first);
  EXPECT_EQ(owner.held_on(m_base_db.get()), 1u);
  EXPECT_EQ(owner.held_on(m_other_db.get()), 1u);

  // The handle converts to the raw statement, so it can be passed straight to the connection's
  // calls.
  ASSERT_TRUE(m_base_db->bind_text(a, 1, u"ni"));
  ASSERT_EQ(m_base_db->step(a), k_sqlite_row);
  EXPECT_EQ(m_base_db->column_text(a, 0), u"你");
  m_base_db->reset(a);

  owner.finalize_on(m_base_db.get());
  EXPECT_FALSE(a.held());
  EXPECT_TRUE(b.held());
  EXPECT_EQ(owner.held_on(m_base_db.get()), 0u);
}

TEST_F(KeptStatements, AFailedPrepareHoldsNothing) {
  TkxKeptStatements owner;
  TkxKeptStatement stmt(owner);
  EXPECT_FALSE(stmt.prepare(*m_base_db, u"SELECT FROM nowhere"));
  EXPECT_FALSE(stmt.held());
  EXPECT_EQ(stmt.get(), nullptr);
  // Constructed but never opened, which makes prepare fail before it looks at the SQL.
  TkxSqliteConnection closed(m_path);
  EXPECT_FALSE(stmt.prepare(closed, u"SELECT 1"));  // never opens the connection itself
  EXPECT_FALSE(closed.opened());
}

TEST_F(KeptStatements, OnePerBatchSize) {
  TkxKeptStatements owner;
  TkxKeptStatementsBySize by_size(owner, {1, 8, 16});
  // The set registers one handle per listed size, prepared or not.
  EXPECT_EQ(owner.size(), 3u);
  ASSERT_NE(by_size.find(8), nullptr);
  EXPECT_EQ(by_size.find(2), nullptr);
  EXPECT_NE(by_size.find(1), by_size.find(16));
  ASSERT_TRUE(by_size.find(8)->prepare(*m_base_db, u"SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8"));
  // Preparing size 8 leaves the handles for 1 and 16 empty.
  EXPECT_EQ(owner.held_on(m_base_db.get()), 1u);
}

}  // namespace
}  // namespace kx
