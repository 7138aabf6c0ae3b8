#pragma once
// JSON documents read into a small tree of the project's own, so that no
// unit outside this layer includes the JSON library.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx {

struct TkxJsonValue {
  enum class Kind { null_value, boolean, integer, unsigned_integer, floating, string, array, object };
  Kind kind = Kind::null_value;
  bool boolean = false;
  std::int64_t integer = 0;  // also set for unsigned values that fit
  std::uint64_t unsigned_integer = 0;
  double floating = 0.0;
  std::string text;  // UTF-8
  std::vector<TkxJsonValue> items;
  // In file order; a name given twice keeps its last value.
  std::vector<std::pair<std::string, TkxJsonValue>> members;

  bool is_object() const { return kind == Kind::object; }
  bool is_array() const { return kind == Kind::array; }
  bool is_string() const { return kind == Kind::string; }
  bool is_null() const { return kind == Kind::null_value; }
  bool is_integer() const { return kind == Kind::integer || kind == Kind::unsigned_integer; }
  // The member of that name, or nullptr.
  const TkxJsonValue* member(std::string_view name) const;
  // The value written as JSON (strings without their quotes when raw).
  std::string dump(bool raw_strings = false) const;
};

// Parses UTF-8 JSON text; nullopt when it does not parse.
std::optional<TkxJsonValue> parse_json(std::string_view text);

}  // namespace kx
