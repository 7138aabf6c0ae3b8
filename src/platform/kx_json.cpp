/*
 * Keeps the JSON library behind two recursive functions: convert turns a parsed document into the
 * project's tree, and back rebuilds a library value from it. Parsing runs text through the library
 * and then convert; dumping runs the tree through back and then the library's writer.
 */
#include "platform/kx_json.h"

#include <nlohmann/json.hpp>

namespace kx {

namespace {
using TkxOrderedJson = nlohmann::ordered_json;

TkxJsonValue convert(const TkxOrderedJson& j) {
  TkxJsonValue v;
  switch (j.type()) {
    case nlohmann::json::value_t::boolean:
      v.kind = TkxJsonValue::Kind::boolean;
      v.boolean = j.get<bool>();
      break;
    case nlohmann::json::value_t::number_integer:
      v.kind = TkxJsonValue::Kind::integer;
      v.integer = j.get<std::int64_t>();
      break;
    case nlohmann::json::value_t::number_unsigned:
      v.kind = TkxJsonValue::Kind::unsigned_integer;
      v.unsigned_integer = j.get<std::uint64_t>();
      // A value above the signed range wraps here, 18446744073709551615 to -1, so a reader of
      // integer must check the kind or the range first.
      v.integer = static_cast<std::int64_t>(v.unsigned_integer);
      break;
    case nlohmann::json::value_t::number_float:
      v.kind = TkxJsonValue::Kind::floating;
      v.floating = j.get<double>();
      break;
    case nlohmann::json::value_t::string:
      v.kind = TkxJsonValue::Kind::string;
      v.text = j.get<std::string>();
      break;
    case nlohmann::json::value_t::array:
      v.kind = TkxJsonValue::Kind::array;
      for (const auto& item : j) v.items.push_back(convert(item));
      break;
    case nlohmann::json::value_t::object:
      v.kind = TkxJsonValue::Kind::object;
      for (auto it = j.begin(); it != j.end(); ++it) v.members.emplace_back(it.key(), convert(it.value()));
      break;
    // JSON null lands here and keeps the default kind, null_value.
    default: break;
  }
  return v;
}

TkxOrderedJson back(const TkxJsonValue& v) {
  switch (v.kind) {
    case TkxJsonValue::Kind::boolean: return v.boolean;
    case TkxJsonValue::Kind::integer: return v.integer;
    case TkxJsonValue::Kind::unsigned_integer: return v.unsigned_integer;
    case TkxJsonValue::Kind::floating: return v.floating;
    case TkxJsonValue::Kind::string: return v.text;
    case TkxJsonValue::Kind::array: {
      TkxOrderedJson a = TkxOrderedJson::array();
      for (const auto& item : v.items) a.push_back(back(item));
      return a;
    }
    case TkxJsonValue::Kind::object: {
      TkxOrderedJson o = TkxOrderedJson::object();
      // Assignment by name means a repeated name is written once, at its first place and with its
      // last value.
      for (const auto& [name, value] : v.members) o[name] = back(value);
      return o;
    }
    default: return nullptr;
  }
}
}  // namespace

// Searches to the end so that the last of several equal names wins. The pointer refers into this
// value's members and is good only while they stay unchanged.
const TkxJsonValue* TkxJsonValue::member(std::string_view name) const {
  const TkxJsonValue* found = nullptr;
  for (const auto& [n, value] : members)
    if (n == name) found = &value;
  return found;
}

std::string TkxJsonValue::dump(bool raw_strings) const {
  if (raw_strings && kind == Kind::string) return text;
  // Indent -1 writes everything on one line, false leaves non-ASCII text unescaped, and the
  // replace handler puts U+FFFD for invalid UTF-8 instead of throwing.
  return back(*this).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<TkxJsonValue> parse_json(std::string_view text) {
  // The last argument turns exceptions off, so a syntax error comes back as a discarded value.
  TkxOrderedJson j = TkxOrderedJson::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return convert(j);
}

}  // namespace kx
