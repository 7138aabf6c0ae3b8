#pragma once
// The built-in dictionary schema: the batch applied to every database the
// store initialises, and each of its CREATE statements on one line.
#include <span>
#include <string_view>

namespace kx {

struct TkxSchemaStatement {
  std::u16string_view name;  // the table or index it creates
  std::u16string_view sql;   // "CREATE ... IF NOT EXISTS ...;" on one line
};

// Schema version 24; lines end with CR LF.
std::u16string_view builtin_schema_text();

// Every CREATE TABLE and CREATE INDEX of the built-in text, in its order.
std::span<const TkxSchemaStatement> builtin_schema_statements();

}  // namespace kx
