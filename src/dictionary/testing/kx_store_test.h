#pragma once
// A test of the SQLite store: a fresh fixture's base and user files and a
// store over them (not read-only). open_store writes the base, and any user
// tables, then opens the store; open_with_user does the same over a base the
// test wrote before; user_int reads a number out of the user file. TkxTraditionalStore is a store of the
// traditional script over a user file that may hold the other script's
// spelling.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/testing/kx_fixture_dictionary.h"

namespace kx::testing {

class TkxStoreTest : public ::testing::Test {
 protected:
  void open_store(const TkxFixtureBase& base, const std::vector<TkxFixtureTable>& user_tables = {}) {
    fx.write_base(base);
    open_with_user(user_tables);
  }
  void open_with_user(const std::vector<TkxFixtureTable>& user_tables = {}) {
    if (!user_tables.empty()) fx.write_user(user_tables);
    ASSERT_TRUE(dict.open());
  }
  std::int64_t user_int(const std::u16string& sql) { return fx.query_int(fx.user_path(), sql); }
  TkxSqliteStore& s() { return dict.store(); }

  TkxFixtureDictionary fx;
  TkxSqliteDictionary dict{fx.base_path(), fx.user_path(), false};
};

// A store whose base (dict_tc.db) holds 電腦 of diannao alone, over the
// given user tables, with the user data read as traditional text.
struct TkxTraditionalStore {
  explicit TkxTraditionalStore(const std::vector<TkxFixtureTable>& user_tables) {
    fx.write_base({{{u"diannao", u"電腦", 600}}}, u"dict_tc.db");
    fx.write_user(user_tables);
    dict = std::make_unique<TkxSqliteDictionary>(fx.base_path(), fx.user_path(), false);
    dict->set_user_dictionary_variant(dv_traditional);
    opened = dict->open();
  }
  std::int64_t user_count(const std::u16string& sql) { return fx.query_int(fx.user_path(), sql); }

  TkxFixtureDictionary fx;
  std::unique_ptr<TkxSqliteDictionary> dict;
  bool opened = false;
};

}  // namespace kx::testing
