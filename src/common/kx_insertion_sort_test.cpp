#include "common/kx_insertion_sort.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

struct TkxTagged {
  int key;
  char tag;
};

std::string tags(const std::vector<TkxTagged>& items) {
  std::string out;
  for (const TkxTagged& t : items) out += t.tag;
  return out;
}

TEST(InsertionSort, EqualItemsKeepTheirOrder) {
  const struct {
    const char* note;
    std::vector<TkxTagged> items;
    std::string expected;
  } cases[] = {
      {"empty", {}, ""},
      {"one item", {{5, 'a'}}, "a"},
      {"already in order", {{3, 'a'}, {2, 'b'}, {1, 'c'}}, "abc"},
      {"reversed", {{1, 'a'}, {2, 'b'}, {3, 'c'}}, "cba"},
      {"ties stay in input order", {{1, 'a'}, {2, 'b'}, {1, 'c'}, {2, 'd'}, {2, 'e'}}, "bdeac"},
      {"all equal", {{7, 'a'}, {7, 'b'}, {7, 'c'}}, "abc"},
  };
  for (const auto& c : cases) {
    std::vector<TkxTagged> items = c.items;
    insertion_sort(items, [](const TkxTagged& a, const TkxTagged& b) { return a.key > b.key; });
    EXPECT_EQ(tags(items), c.expected) << c.note;
  }
}

// An order that is not transitive (each beats the next, round the ring): an
// item stops at the first earlier one it does not beat, so the answer is the
// insertion's and no other.
TEST(InsertionSort, AnOrderThatIsNotTransitiveGetsTheInsertionAnswer) {
  const auto beats = [](char a, char b) {
    return (a == 'p' && b == 'r') || (a == 's' && b == 'p') || (a == 'r' && b == 's');
  };
  const struct {
    std::string items;
    std::string expected;
  } cases[] = {
      {"rps", "prs"},  // s does not beat r, so it stays behind it
      {"spr", "spr"},  // r beats s but not p, which stands between
      {"psr", "spr"},  // s moves past p; r does not beat p
      {"rrp", "prr"},  // p passes both r
  };
  for (const auto& c : cases) {
    std::vector<char> items(c.items.begin(), c.items.end());
    insertion_sort(items, beats);
    EXPECT_EQ(std::string(items.begin(), items.end()), c.expected) << c.items;
  }
}

TEST(InsertionSort, ItemsAreMovedNotCopied) {
  std::vector<std::unique_ptr<int>> items;
  for (int v : {2, 9, 4, 9}) items.push_back(std::make_unique<int>(v));
  const int* first_nine = items[1].get();
  insertion_sort(items, [](const std::unique_ptr<int>& a, const std::unique_ptr<int>& b) { return *a > *b; });
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].get(), first_nine);
  EXPECT_EQ(*items[1], 9);
  EXPECT_EQ(*items[2], 4);
  EXPECT_EQ(*items[3], 2);
}

}  // namespace
}  // namespace kx
