#pragma once
// A dictionary store over a generated base in a fresh temporary folder, for
// the store benchmarks. The folder goes with the object.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "platform/kx_guid.h"

namespace kx {

class TkxBenchStore {
 public:
  // write_base fills the base database at the path it is given.
  TkxBenchStore(const std::string& prefix, const std::function<void(const std::u16string&)>& write_base) {
    m_folder = std::filesystem::temp_directory_path() / (prefix + "_" + new_guid_string());
    std::filesystem::create_directories(m_folder);
    const std::u16string base = u16((m_folder / "dict_sc.db").string());
    write_base(base);
    m_store = std::make_unique<TkxSqliteDictionary>(base, u16((m_folder / "user_dict.db").string()), false);
    m_store->set_create_missing_base(false);
    m_store->open();
  }
  ~TkxBenchStore() {
    m_store.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  TkxBenchStore(const TkxBenchStore&) = delete;
  TkxBenchStore& operator=(const TkxBenchStore&) = delete;

  TkxSqliteDictionary& store() { return *m_store; }

 private:
  std::filesystem::path m_folder;
  std::unique_ptr<TkxSqliteDictionary> m_store;
};

}  // namespace kx
