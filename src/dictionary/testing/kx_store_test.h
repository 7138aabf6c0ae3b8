#pragma once
// A test of the SQLite store: a fresh fixture's base and user files and a
// store over them (not read-only). open_store writes the base, and any user
// tables, then opens the store.
#include <gtest/gtest.h>

#include <vector>

#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/testing/kx_fixture_dictionary.h"

namespace kx::testing {

class TkxStoreTest : public ::testing::Test {
 protected:
  void open_store(const TkxFixtureBase& base, const std::vector<TkxFixtureTable>& user_tables = {}) {
    fx.write_base(base);
    if (!user_tables.empty()) fx.write_user(user_tables);
    ASSERT_TRUE(dict.open());
  }
  TkxSqliteStore& s() { return dict.store(); }

  TkxFixtureDictionary fx;
  TkxSqliteDictionary dict{fx.base_path(), fx.user_path(), false};
};

}  // namespace kx::testing
