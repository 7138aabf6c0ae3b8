/*
 * Checks that class membership takes exactly one UTF-16 unit, at run time over a table of edge
 * cases and once at compile time.
 */
#include "engine/kit/kx_kit_char_sets.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kx {
namespace {

TEST(KitCharSets, OnlyASingleUnitOfTheClassIsInIt) {
  constexpr std::u16string_view kParticles = u"吧吗呢啊";
  const struct {
    const char* note;
    std::u16string text;
    bool in_class;
  } cases[] = {
      {"a member", u"吗", true},
      {"the first member", u"吧", true},
      {"the last member", u"啊", true},
      {"not a member", u"的", false},
      {"empty", u"", false},
      {"two members", u"吧吗", false},
      {"a member with a blank", u"吗 ", false},
      {"a surrogate pair", u"\U00020000", false},
  };
  // U+20000 takes two UTF-16 units, so it fails the length test just as 吧吗 does, before the class
  // is searched.
  for (const auto& c : cases) EXPECT_EQ(one_unit_of(c.text, kParticles), c.in_class) << c.note;
  EXPECT_FALSE(one_unit_of(u"吗", u"")) << "an empty class holds nothing";
  // Fails the build if one_unit_of stops being usable in constant expressions.
  static_assert(one_unit_of(u"呢", u"吧吗呢啊"));
}

}  // namespace
}  // namespace kx
