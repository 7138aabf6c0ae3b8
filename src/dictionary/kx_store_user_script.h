#pragma once
// The store's user-text script: every user text read for display or
// comparison goes through to_user_script_text, every text written to or
// looked up in a user table through to_user_storage_text. Both leave the
// text unchanged until set_user_dictionary_variant has run.
#include <optional>
#include <string>

#include "dictionary/kx_sqlite_store.h"

namespace kx {

std::u16string to_user_script_text(TkxSqliteStore& s, const std::u16string& pinyin, const std::u16string& text);
// `table` is one of the store's own table names dict_user, dict_user_literal
// or dict_user_stats, never outside input.
// `stored_row` as for TkxUserScript::to_user_storage_text.
std::u16string to_user_storage_text(TkxSqliteStore& s, const std::u16string& table, const std::u16string& pinyin,
                                    const std::u16string& text, std::optional<bool>* stored_row = nullptr);

}  // namespace kx
