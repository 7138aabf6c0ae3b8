/*
 * Parses short documents and checks the resulting tree, the refusal of malformed or empty text,
 * and the text that dump writes back.
 */
#include "platform/kx_json.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(JsonTest, ObjectsKeepFileOrderAndTheLastOfARepeatedName) {
  const auto v = parse_json(R"({"b": 1, "a": [true, null, 2.5, "x"], "b": 3, "big": 18446744073709551615})");
  ASSERT_TRUE(v && v->is_object());
  // Four pairs give three members: the second "b" replaces the value of the first and keeps its
  // place at the front.
  ASSERT_EQ(v->members.size(), 3U);
  EXPECT_EQ(v->members[0].first, "b");
  EXPECT_EQ(v->member("b")->integer, 3);
  const TkxJsonValue* a = v->member("a");
  ASSERT_TRUE(a && a->is_array());
  ASSERT_EQ(a->items.size(), 4U);
  EXPECT_TRUE(a->items[0].boolean);
  EXPECT_TRUE(a->items[1].is_null());
  EXPECT_EQ(a->items[2].floating, 2.5);
  EXPECT_EQ(a->items[3].text, "x");
  // This is 2^64 - 1, too large for a signed 64-bit integer.
  EXPECT_EQ(v->member("big")->kind, TkxJsonValue::Kind::unsigned_integer);
  EXPECT_EQ(v->member("missing"), nullptr);
}

TEST(JsonTest, TextsThatDoNotParseAndDumps) {
  EXPECT_FALSE(parse_json("not json"));
  EXPECT_FALSE(parse_json("{\"a\": }"));
  EXPECT_FALSE(parse_json(""));
  const auto v = parse_json(R"({"q": "int8", "n": 8, "o": {"k": [1]}})");
  ASSERT_TRUE(v);
  // Raw mode drops the quotes of a string only; a number reads the same either way.
  EXPECT_EQ(v->member("q")->dump(true), "int8");
  EXPECT_EQ(v->member("q")->dump(), "\"int8\"");
  EXPECT_EQ(v->member("n")->dump(true), "8");
  EXPECT_EQ(v->member("o")->dump(), "{\"k\":[1]}");
}

}  // namespace
}  // namespace kx
